#!/bin/sh
# Packs a Windows x64 build (./dev package windows builds it into
# build-windows, then runs this) into
#   DIST/Veltrane-<version>-windows-x64-setup.exe   the installer (installer.nsi)
#   DIST/Veltrane-<version>-windows-x64.zip         the same files, for copying by hand
#   tools/windows/package.sh BUILD [DIST]    (DIST: dist/ of the repository)
# Every part must be there: a build that lacks one gives no package. Both
# files are made under temporary names and moved into DIST once complete.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD [DIST]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
dist=${2:-$repo/dist}
command -v zip >/dev/null || { echo "zip is missing: install the package zip (./dev package windows does)" >&2; exit 1; }

version=$("$repo/tools/version.sh")
name="Veltrane-$version-windows-x64"

# Each part: where the build puts it (from BUILD), and the folder of the zip
# it goes in, which names where the installer puts it.
artefacts=app/Veltrane_artefacts/Release
parts="$artefacts/VST3/Veltrane.vst3 VST3
$artefacts/CLAP/Veltrane.clap CLAP
$artefacts/LV2/Veltrane.lv2 LV2
$artefacts/Standalone/Veltrane.exe Veltrane
tools/veltrane-render.exe Veltrane
tools/state/veltrane-state.exe Veltrane
manual Veltrane"

missing=$(echo "$parts" | while read -r path folder; do [ -e "$build/$path" ] || echo "  $build/$path"; done)
if [ -n "$missing" ]; then
    echo "The Windows build lacks what the installer must carry:" >&2
    echo "$missing" >&2
    echo "(./dev package windows builds every part; it makes no package without all of them)" >&2
    exit 1
fi

mkdir -p "$dist"
work=$(mktemp -d "$dist/.windows-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree="$work/$name"
echo "$parts" | while read -r path folder; do
    mkdir -p "$tree/$folder"
    cp -R "$build/$path" "$tree/$folder/"
done
# Each program and plug-in may need only DLLs that every Windows 10 and 11
# has: the C and C++ runtimes are linked in, and nothing of MinGW's or of
# this machine may be left to find at run time.
system_dlls=" ADVAPI32.dll comdlg32.dll dxgi.dll GDI32.dll IMM32.dll KERNEL32.dll msvcrt.dll ole32.dll OLEAUT32.dll SHELL32.dll SHLWAPI.dll USER32.dll VERSION.dll WININET.dll WINMM.dll WS2_32.dll WSOCK32.dll "
foreign=$(find "$tree" -type f \( -name '*.exe' -o -name '*.dll' -o -name '*.vst3' -o -name '*.clap' \) | while read -r binary; do
    x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\tDLL Name: //p' | while read -r dll; do
        case "$system_dlls" in *" $dll "*) ;; *) echo "  ${binary#"$tree"/} needs $dll" ;; esac
    done
done)
if [ -n "$foreign" ]; then
    echo "Some of the Windows build needs DLLs that Windows does not bring:" >&2
    echo "$foreign" >&2
    exit 1
fi

# Windows' text files end their lines in CR LF.
sed 's/$/\r/' "$repo/LICENSE" >"$tree/LICENSE.txt"
sed "s/@VERSION@/$version/g; s/\$/\r/" "$here/zip-readme.txt" >"$tree/README.txt"

"$here/make-installer.sh" "$tree" "$version" "$work/$name-setup.exe"
# -X: without the Unix owners and extra time stamps, which Windows does not read.
(cd "$work" && zip -q -r -X "$name.zip" "$name")

rm -f "$dist"/Veltrane-*-windows-x64-setup.exe "$dist"/Veltrane-*-windows-x64.zip
mv "$work/$name-setup.exe" "$work/$name.zip" "$dist/"
echo "Built $dist/$name-setup.exe and $dist/$name.zip"
