#!/bin/sh
# Installs Veltrane from this folder for the current user, no root needed:
#   programs        ~/.local/bin
#   plug-ins        ~/.lv2/Veltrane.lv2, ~/.vst3/Veltrane.vst3, ~/.clap/Veltrane.clap
#   manual pages    ~/.local/share/man/man1
#   player's manual ~/.local/share/doc/veltrane/manual (index.html)
#   menu entry, icons (only where a desktop is running, or with --desktop)
#                   ~/.local/share/applications, ~/.local/share/icons/hicolor
# Every path it writes is listed in ~/.local/share/veltrane/installed-files;
# running it again first removes what that list holds, and --uninstall removes
# exactly that and nothing else.
#
# Before it writes anything it checks, with ldd, that this system has every
# library the programs and plug-ins link, in the versions they need (the C
# library and the C++ runtime above all); if not, it says what is missing and
# installs nothing.
#
#   ./install.sh [--desktop]    install (again)
#   ./install.sh --force        install even where the check says it cannot run
#   ./install.sh --uninstall    remove what an earlier run installed
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
manifest="$data/veltrane/installed-files"

# Where each library the binaries link comes from, for the message that
# names what is missing.
# soname               Debian/Ubuntu     Fedora                     Arch
PACKAGES='
libc.so.6              libc6             glibc                      glibc
libm.so.6              libc6             glibc                      glibc
libstdc++.so.6         libstdc++6        libstdc++                  gcc-libs
libgcc_s.so.1          libgcc-s1         libgcc                     gcc-libs
libpng16.so.16         libpng16-16       libpng                     libpng
libjpeg.so.62          libjpeg62-turbo   libjpeg-turbo              libjpeg6-turbo
libfreetype.so.6       libfreetype6      freetype                   freetype2
libbrotlidec.so.1      libbrotli1        libbrotli                  brotli
libbrotlicommon.so.1   libbrotli1        libbrotli                  brotli
libz.so.1              zlib1g            zlib                       zlib
libsleef.so.3          libsleef3         sleef                      sleef
libasound.so.2         libasound2        alsa-lib                   alsa-lib
libjack.so.0           libjack-jackd2-0  jack-audio-connection-kit  jack2
'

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

# The processor an ELF file is built for, read off its header (e_machine).
processor() {
    case "$(od -An -tu1 -j18 -N1 "$1" | tr -d ' ')" in
    62) echo x86-64 ;;
    183) echo arm64 ;;
    *) echo "another processor" ;;
    esac
}

# What the binaries here (every ELF file: programs and plug-ins) need and this
# system lacks, as ldd finds it, one line each:
#   lib SONAME            a library they link that is not found
#   lib SONAME VERSION    a symbol version the library here is too old for
#   binary PATH PROCESSOR: WHY    a binary ldd cannot load at all
lacking() {
    find "$here" -type f | while IFS= read -r file; do
        [ "$(od -An -c -N4 "$file" | tr -d ' ')" = 177ELF ] || continue
        report="$(LC_ALL=C ldd "$file" 2>&1)" && loaded=yes || loaded=""
        found="$(printf '%s\n' "$report" | sed -n \
            -e 's/^[[:space:]]*\([^ ]*\) => not found.*/lib \1/p' \
            -e 's/.*\/\([^/: ]*\): version .\([^ ]*\). not found.*/lib \1 \2/p')"
        # On a binary of another processor (or of another C library than
        # glibc) ldd fails without a word about libraries.
        [ -n "$loaded$found" ] \
            || found="binary ${file#"$here"/} $(processor "$file"): $(printf '%s\n' "$report" | sed -n '1s/^[[:space:]]*//p')"
        [ -z "$found" ] || printf '%s\n' "$found"
    done
}

# The refusal (or, with --force, the warning): what is missing, and the
# packages that usually hold it.
describe() { # lacking's lines
    echo "Veltrane's programs and plug-ins cannot run on this system as it is:"
    for soname in $(printf '%s\n' "$1" | sed -n 's/^lib \([^ ]*\).*/\1/p' | uniq); do
        # The newest version it lacks (GLIBC_2.35 implies GLIBC_2.34).
        newest="$(printf '%s\n' "$1" | awk -v lib="$soname" '$2 == lib && $3 { print $3 }' \
            | sort -t. -k1,1 -k2,2n -k3,3n | tail -1)"
        packages="$(printf '%s\n' "$PACKAGES" | awk -v lib="$soname" \
            '$1 == lib { printf "Debian/Ubuntu: %s, Fedora: %s, Arch: %s", $2, $3, $4 }')"
        if [ -n "$newest" ]; then state="too old, needs $newest"; else state="not found"; fi
        echo "  $soname: $state (${packages:-no package known to this script})"
    done
    printf '%s\n' "$1" | sed -n "s/^binary \([^ ]*\) \([^:]*\): /  \1 is built for \2, this system is $(uname -m); ldd: /p"
    if printf '%s\n' "$1" | grep -q '^lib [^ ]*$'; then
        echo "Install the packages named for what is not found."
    fi
    if printf '%s\n' "$1" | grep -q '^lib [^ ]* [^ ]'; then
        echo "The C library here is glibc $(LC_ALL=C ldd --version 2>&1 | sed -n '1s/.* //p'); a newer C library or C++ runtime"
        echo "comes only with a newer system: Debian 12, Ubuntu 22.04, Fedora 36 or later."
    fi
    if printf '%s\n' "$1" | grep -q '^binary '; then
        echo "Take the tarball built for this processor ($(uname -m))."
    fi
}

desktop="" force=""
for option in "$@"; do
    case "$option" in
    --uninstall)
        uninstall
        echo "Veltrane removed."
        exit 0
        ;;
    --desktop) desktop=yes ;;
    --force) force=yes ;;
    *)
        sed -n '2,19p' "$0"
        exit 2
        ;;
    esac
done

if command -v ldd >/dev/null; then
    lacks="$(lacking | sort -u)"
    [ -z "$lacks" ] || describe "$lacks" >&2
else
    lacks="ldd"
    echo "ldd, the C library's tool that lists what a program links, is not on PATH:" >&2
    echo "this system cannot be checked for the libraries Veltrane needs." >&2
fi
if [ -n "$lacks" ]; then
    if [ -z "$force" ]; then
        echo "Nothing was installed; ./install.sh --force installs anyway." >&2
        exit 1
    fi
    echo "--force: installing anyway." >&2
fi

uninstall
created="$(missing_folders "$data/veltrane")"
mkdir -p "$data/veltrane"
{ [ -z "$created" ] || printf '%s\n' "$created"; } >"$manifest"

for program in "$here"/bin/*; do
    put "$program" "$HOME/.local/bin/$(basename "$program")"
done
put "$here/lv2/Veltrane.lv2" "$HOME/.lv2/Veltrane.lv2"
put "$here/vst3/Veltrane.vst3" "$HOME/.vst3/Veltrane.vst3"
put "$here/clap/Veltrane.clap" "$HOME/.clap/Veltrane.clap"
for page in "$here"/share/man/man1/*; do
    put "$page" "$data/man/man1/$(basename "$page")"
done
put "$here/manual" "$data/doc/veltrane/manual"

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
