#!/bin/sh
# Prints the version a package built from this tree carries: the CMake
# project's, with +dirty where the tree has uncommitted changes, so that such
# a build can never pass for a release.
# A command that builds a package and then tests it fixes the version for
# both in VELTRANE_PACKAGE_VERSION, so that a file edited meanwhile cannot
# make the two look for different names.
set -eu
if [ -n "${VELTRANE_PACKAGE_VERSION:-}" ]; then
    echo "$VELTRANE_PACKAGE_VERSION"
    exit 0
fi
cd "$(dirname "$0")/.."
version="$(sed -n 's/^project(Veltrane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -z "$(git status --porcelain 2>/dev/null)" ] || version="$version+dirty"
echo "$version"
