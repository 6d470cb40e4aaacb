#!/bin/sh
# Builds the libraries that the Windows x64 build links and Debian does not
# package for MinGW: libjpeg-turbo and libpng (JUCE's graphics read pictures
# through them; Debian's JUCE has its bundled copies removed) and SLEEF (the
# engine's fast form). Each is built, as a static library, from the source
# package of a pinned version in Debian's archive, into a prefix outside the
# repository that later runs reuse. Prints the prefix.
#   tools/windows/build-deps.sh [cache folder]   (run as root)
#   tools/windows/build-deps.sh --add-sources    only adds the source entry
#                                                to apt's list, not updating
set -eu

JPEG_VERSION=1:2.1.5-2           # bookworm's libjpeg-turbo
PNG_VERSION=1.6.39-2+deb12u5     # bookworm's libpng1.6
SLEEF_VERSION=3.9.0-1            # bookworm's 3.5.1 is no longer in the archive

# Debian's source packages: sleef 3.9.0 is found in trixie and sid.
sources=/etc/apt/sources.list.d/veltrane-windows-src.sources
add_sources() {
    cat >"$sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm trixie sid
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
}
if [ "${1:-}" = --add-sources ]; then
    add_sources
    exit 0
fi

repo=$(cd "$(dirname "$0")/../.." && pwd)
cache=${1:-/var/cache/veltrane-windows}/jpeg-${JPEG_VERSION#*:}_png-${PNG_VERSION}_sleef-${SLEEF_VERSION}
prefix="$cache/prefix"
if [ -e "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# Progress goes to standard error; standard output carries the prefix alone.
exec 3>&1 1>&2
rm -rf "$cache"
mkdir -p "$cache/src"
toolchain="$repo/cmake/x86_64-w64-mingw32.cmake"

# The entry may have been added (./dev setup) on a machine whose apt then had
# nothing to install, and so never read the source lists: read them here.
[ -e "$sources" ] || add_sources
apt-get update -q

# Unpacks <package>=<version> into $cache/src/<package>, with Debian's
# patches. apt checks each file it fetches against the archive's index; the
# unpacking is done here because the archive has lost some packages' .dsc
# (sleef 3.9.0-1's), without which `apt-get source` will not unpack.
fetch() { # package version
    dir="$cache/src/$1"
    mkdir -p "$dir/tree"
    (cd "$dir" && apt-get source -q --download-only "$1=$2" || true)
    upstream=${2#*:}
    upstream=${upstream%-*}
    [ -e "$dir/$1_$upstream.orig.tar.gz" ] && [ -e "$dir/$1_${2#*:}.debian.tar.xz" ] || {
        echo "apt-get source $1=$2 fetched nothing: is that version still in Debian's archive?"
        exit 1
    }
    tar -xf "$dir/$1_$upstream.orig.tar.gz" -C "$dir/tree" --strip-components=1
    tar -xf "$dir/$1_${2#*:}.debian.tar.xz" -C "$dir/tree"
    grep -v '^#' "$dir/tree/debian/patches/series" | while read -r patch; do
        [ -n "$patch" ] && patch -d "$dir/tree" -p1 --batch --quiet <"$dir/tree/debian/patches/$patch"
    done
}

build() { # source-dir build-dir cmake-arguments...
    src="$1" dir="$2"
    shift 2
    cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
    cmake --build "$dir" --parallel 2
}

cross() { # as build, for Windows, installed into the prefix
    build "$@" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELTRANE_WINDOWS_DEPS="$prefix"
    cmake --install "$2" >/dev/null
}

fetch libjpeg-turbo "$JPEG_VERSION"
cross "$cache/src/libjpeg-turbo/tree" "$cache/build/jpeg" \
    -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF # no nasm for its SIMD
# JUCE reads jpeglib.h with JPEG_INTERNALS, which includes the private
# jpegint.h: Debian's libjpeg62-turbo-dev installs it too.
cp "$cache/src/libjpeg-turbo/tree/jpegint.h" "$prefix/include/"

fetch libpng1.6 "$PNG_VERSION"
cross "$cache/src/libpng1.6/tree" "$cache/build/png" \
    -DPNG_SHARED=OFF -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include

# SLEEF's build generates sources with programs of its own, which must run
# here: they come from a native build first.
sleef_options="-DSLEEF_BUILD_TESTS=OFF -DSLEEF_BUILD_GNUABI_LIBS=OFF -DSLEEF_BUILD_DFT=OFF -DSLEEF_ENABLE_TLFLOAT=OFF"
fetch sleef "$SLEEF_VERSION"
# shellcheck disable=SC2086 # the options are words
cmake -S "$cache/src/sleef/tree" -B "$cache/build/sleef-native" -G Ninja $sleef_options >/dev/null
cmake --build "$cache/build/sleef-native" --parallel 2 \
    --target addSuffix mkrename mkalias mkdisp
# shellcheck disable=SC2086
cross "$cache/src/sleef/tree" "$cache/build/sleef" $sleef_options \
    -DBUILD_SHARED_LIBS=OFF -DNATIVE_BUILD_DIR="$cache/build/sleef-native"

touch "$prefix/.complete"
echo "$prefix" >&3
