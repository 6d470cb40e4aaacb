#!/bin/sh
# Builds the Debian package and the tarball for other distributions from the
# working tree (./dev package runs this once the build tools are installed):
#   dist/veltrane_<version>_amd64.deb
#   dist/veltrane-<version>-linux-x86_64.tar.gz
# The version is the CMake project's; a tree with uncommitted changes gives
# <version>+dirty, so such a build can never pass for a release.
set -eu
cd "$(dirname "$0")/.."
root="$PWD"

version="$(sed -n 's/^project(Veltrane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
logged="$(dpkg-parsechangelog -S Version)"
if [ "$logged" != "$version" ]; then
    echo "debian/changelog's newest entry is $logged but the project's version is $version:" >&2
    echo "add a changelog entry for $version (dch -v $version)." >&2
    exit 1
fi
[ -z "$(git status --porcelain 2>/dev/null)" ] || version="$version+dirty"

# The package is built from a copy of the tree as it stands (uncommitted
# changes included, ignored files left out), so dpkg-buildpackage's files
# stay out of the working tree.
work="$root/build-package"
stage="$work/veltrane-$version"
rm -rf "$work"
mkdir -p "$stage"
git ls-files -z --cached --others --exclude-standard \
    | tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$stage"
sed -i "1s/($logged)/($version)/" "$stage/debian/changelog"

# debhelper gives the build a home of its own; keep using the user's compiler cache.
CCACHE_DIR="$(ccache --get-config cache_dir)" CCACHE_BASEDIR="$stage" \
    sh -c "cd '$stage' && dpkg-buildpackage -b -us -uc"

deb="veltrane_${version}_amd64.deb"
echo "lintian:"
lintian --info --display-info --fail-on error "$work"/veltrane_"${version}"_amd64.changes

# The tarball: what the package installs, arranged for install.sh.
name="veltrane-$version-linux-x86_64"
tree="$work/$name"
installed="$stage/debian/veltrane/usr"
mkdir -p "$tree/share"
cp -R "$installed/bin" "$tree/bin"
cp -R "$installed/lib/lv2" "$tree/lv2"
cp -R "$installed/lib/vst3" "$tree/vst3"
cp -R "$installed/share/man" "$installed/share/applications" "$installed/share/icons" "$tree/share/"
cp LICENSE README.md app/linux/install.sh "$tree/"

mkdir -p "$root/dist"
rm -f "$root"/dist/veltrane_*.deb "$root"/dist/veltrane-*-linux-x86_64.tar.gz
cp "$work/$deb" "$root/dist/"
tar -C "$work" --owner=0 --group=0 -czf "$root/dist/$name.tar.gz" "$name"
echo "Built in $root/dist:"
ls -l "$root/dist"
