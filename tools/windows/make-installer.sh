#!/bin/sh
# Compiles Veltrane's Windows installer (installer.nsi, with NSIS's makensis)
# from a tree laid out as the zip is: VST3/, CLAP/, LV2/, Veltrane/ and
# LICENSE.txt (tools/windows/package.sh makes both).
#   tools/windows/make-installer.sh TREE VERSION OUTPUT
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
[ $# -eq 3 ] || { echo "usage: $0 TREE VERSION OUTPUT" >&2; exit 2; }
tree=$(cd "$1" && pwd)
version=$2
output=$3

for tool in makensis:nsis rsvg-convert:librsvg2-bin convert:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || {
        echo "${tool%%:*} is missing: install the package ${tool#*:} (./dev package windows does)" >&2
        exit 1
    }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What the uninstaller deletes is what the tree holds, listed here file by
# file; and the bundle folders, which an upgrade clears before it copies.
for folder in "$tree"/*/; do
    name=$(basename "$folder")
    echo "!macro RemoveFiles_$name ROOT"
    (cd "$folder" && find . -type f | sort) | sed 's|^\./||; s|/|\\|g; s|.*|    Delete "${ROOT}\\&"|'
    (cd "$folder" && find . -mindepth 1 -type d | sort -r) | sed 's|^\./||; s|/|\\|g; s|.*|    RMDir "${ROOT}\\&"|'
    echo "!macroend"
    echo "!macro ClearBundles_$name ROOT"
    (cd "$folder" && find . -mindepth 1 -maxdepth 1 -type d | sort) | sed 's|^\./||; s|.*|    RMDir /r "${ROOT}\\&"|'
    echo "!macroend"
done >"$work/file-lists.nsh"

# The icon, from the one the Linux desktop shows.
for size in 16 24 32 48 256; do
    rsvg-convert -w $size -h $size "$repo/app/linux/dev.veltrane.Veltrane.svg" -o "$work/icon-$size.png"
done
convert "$work"/icon-16.png "$work"/icon-24.png "$work"/icon-32.png "$work"/icon-48.png "$work"/icon-256.png "$work/veltrane.ico"

# The version resource takes four numbers: 0.2.2+dirty gives 0.2.2.0.
numbers=${version%%+*}
while [ "$(echo "$numbers" | tr -cd . | wc -c)" -lt 3 ]; do numbers="$numbers.0"; done

makensis -V2 -WX -NOCD \
    "-DTREE=$tree" "-DVERSION=$version" "-DFILE_VERSION=$numbers" "-DICON=$work/veltrane.ico" \
    "-DFILE_LISTS=$work/file-lists.nsh" "-DOUTPUT=$work/veltrane.exe" "$here/installer.nsi"
mv "$work/veltrane.exe" "$output"
