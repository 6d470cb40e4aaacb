#!/bin/sh
# Builds the Debian package and the tarball for other distributions from the
# working tree (./dev package runs this once the build tools are installed):
#   dist/veltrane_<version>_amd64.deb
#   dist/veltrane-<version>-linux-x86_64.tar.gz
# or, given arm64 (./dev package arm64, cross-built, its build-time helpers
# run under qemu), the same for arm64 and the LV2 bundle alone in a zip, as
# the Raspberry Pi plug-in platforms take it:
#   dist/veltrane_<version>_arm64.deb
#   dist/veltrane-<version>-linux-aarch64.tar.gz
#   dist/Veltrane-<version>-lv2-aarch64.zip
# Each carries the player's manual (the package in
# /usr/share/doc/veltrane/manual, the others in a folder manual).
# The version is tools/version.sh's: the CMake project's, <version>+dirty
# for a tree with uncommitted changes.
set -eu
cd "$(dirname "$0")/.."
root="$PWD"

arch="${1:-amd64}"
case "$arch" in
amd64) processor=x86_64 ;;
arm64) processor=aarch64 ;;
*)
    echo "tools/package.sh builds for amd64 or arm64, not $arch" >&2
    exit 2
    ;;
esac

version="$(tools/version.sh)"
release="${version%+dirty}"
logged="$(dpkg-parsechangelog -S Version)"
if [ "$logged" != "$release" ]; then
    echo "debian/changelog's newest entry is $logged but the project's version is $release:" >&2
    echo "add a changelog entry for $release (dch -v $release)." >&2
    exit 1
fi

# The package is built from a copy of the tree as it stands (uncommitted
# changes included, ignored files left out), so dpkg-buildpackage's files
# stay out of the working tree.
work="$root/build-package"
[ "$arch" = amd64 ] || work="$work-$arch" # amd64's keeps the path the compiler cache knows
stage="$work/source" # one path for every version, so the compiler cache serves them all
rm -rf "$work"
mkdir -p "$stage"
git ls-files -z --cached --others --exclude-standard \
    | tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$stage"
sed -i "1s/($logged)/($version)/" "$stage/debian/changelog"

# debhelper gives the build a home of its own; keep using the user's compiler cache.
CCACHE_DIR="$(ccache --get-config cache_dir)" CCACHE_BASEDIR="$stage" \
    sh -c "cd '$stage' && dpkg-buildpackage -b -us -uc -a '$arch'"

deb="veltrane_${version}_$arch.deb"
echo "lintian:"
lintian --info --display-info --fail-on error "$work"/veltrane_"${version}"_"$arch".changes

# The tarball: what the package installs, arranged for install.sh.
name="veltrane-$version-linux-$processor"
tree="$work/$name"
installed="$stage/debian/veltrane/usr"
mkdir -p "$tree/share"
cp -R "$installed/bin" "$tree/bin"
cp -R "$installed/lib/lv2" "$tree/lv2"
cp -R "$installed/lib/vst3" "$tree/vst3"
cp -R "$installed/lib/clap" "$tree/clap"
cp -R "$installed/share/man" "$installed/share/applications" "$installed/share/icons" "$tree/share/"
cp -R "$installed/share/doc/veltrane/manual" "$tree/manual"
cp LICENSE README.md app/linux/install.sh "$tree/"

mkdir -p "$root/dist"
rm -f "$root"/dist/veltrane_*_"$arch".deb "$root"/dist/veltrane-*-linux-"$processor".tar.gz
cp "$work/$deb" "$root/dist/"
tar -C "$work" --owner=0 --group=0 -czf "$root/dist/$name.tar.gz" "$name"
if [ "$arch" = arm64 ]; then
    zip="$root/dist/Veltrane-$version-lv2-$processor.zip"
    rm -f "$root"/dist/Veltrane-*-lv2-"$processor".zip
    cp -R "$tree/manual" "$tree/lv2/manual"
    (cd "$tree/lv2" && cmake -E tar cf "$zip" --format=zip Veltrane.lv2 manual)
    rm -r "$tree/lv2/manual"
fi
echo "Built in $root/dist:"
ls -l "$root/dist"
