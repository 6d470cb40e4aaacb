#!/bin/sh
# Installs Veltrane from this folder for the current user, no root needed:
#   programs        ~/.local/bin
#   plug-ins        ~/.lv2/Veltrane.lv2, ~/.vst3/Veltrane.vst3
#   manual pages    ~/.local/share/man/man1
#   menu entry, icons (only where a desktop is running, or with --desktop)
#                   ~/.local/share/applications, ~/.local/share/icons/hicolor
# Every path it writes is listed in ~/.local/share/veltrane/installed-files;
# running it again first removes what that list holds, and --uninstall removes
# exactly that and nothing else.
#
#   ./install.sh [--desktop]    install (again)
#   ./install.sh --uninstall    remove what an earlier run installed
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
manifest="$data/veltrane/installed-files"

uninstall() {
    [ -f "$manifest" ] || return 0
    # Deepest paths first, so a folder goes after what it holds; a folder is
    # removed only when it is empty (the user's own files stay).
    paths="$(sort -r "$manifest")"
    rm -f "$manifest"
    printf '%s\n' "$paths" | while IFS= read -r path; do
        if [ -d "$path" ] && [ ! -L "$path" ]; then
            rmdir "$path" 2>/dev/null || true
        else
            rm -f "$path"
        fi
    done
}

# The folders from $1 upwards that do not exist yet, outermost first.
missing_folders() {
    folder="$1" missing=""
    while [ ! -d "$folder" ]; do
        missing="$folder
$missing"
        folder="$(dirname "$folder")"
    done
    printf '%s' "$missing"
}

# Copies $1 (a file or a folder of this package) to $2, recording every path
# it creates, folders it had to make included.
put() {
    missing_folders "$(dirname "$2")" | while IFS= read -r folder; do
        mkdir "$folder" && echo "$folder" >>"$manifest"
    done
    rm -rf "$2"
    cp -R "$1" "$2"
    find "$2" >>"$manifest"
}

case "${1:-}" in
--uninstall)
    uninstall
    echo "Veltrane removed."
    exit 0
    ;;
--desktop) desktop=yes ;;
"") desktop="" ;;
*)
    sed -n '2,13p' "$0"
    exit 2
    ;;
esac

uninstall
created="$(missing_folders "$data/veltrane")"
mkdir -p "$data/veltrane"
{ [ -z "$created" ] || printf '%s\n' "$created"; } >"$manifest"

for program in "$here"/bin/*; do
    put "$program" "$HOME/.local/bin/$(basename "$program")"
done
put "$here/lv2/Veltrane.lv2" "$HOME/.lv2/Veltrane.lv2"
put "$here/vst3/Veltrane.vst3" "$HOME/.vst3/Veltrane.vst3"
for page in "$here"/share/man/man1/*; do
    put "$page" "$data/man/man1/$(basename "$page")"
done

if [ -z "$desktop" ] && [ -z "${XDG_CURRENT_DESKTOP:-}${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop is running (XDG_CURRENT_DESKTOP, DISPLAY and WAYLAND_DISPLAY are unset):"
    echo "skipped the menu entry and the icons (./install.sh --desktop installs them anyway)."
else
    entry="$data/applications/dev.veltrane.Veltrane.desktop"
    put "$here/share/applications/dev.veltrane.Veltrane.desktop" "$entry"
    # The menu may not search ~/.local/bin: start the program by its full path.
    sed -i "s|^Exec=veltrane|Exec=$HOME/.local/bin/veltrane|" "$entry"
    (cd "$here/share/icons" && find hicolor -type f) | while IFS= read -r icon; do
        put "$here/share/icons/$icon" "$data/icons/$icon"
    done
fi

echo "Veltrane installed for $(id -un): $(grep -c . "$manifest") paths, listed in $manifest"
case ":$PATH:" in
*":$HOME/.local/bin:"*) ;;
*) echo "Note: $HOME/.local/bin is not on your PATH; add it to start veltrane by name." ;;
esac
