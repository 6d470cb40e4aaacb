#!/bin/sh
# Prints the version a package built from this tree carries: the CMake
# project's, with +dirty where the tree has uncommitted changes, so that such
# a build can never pass for a release.
set -eu
cd "$(dirname "$0")/.."
version="$(sed -n 's/^project(Veltrane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -z "$(git status --porcelain 2>/dev/null)" ] || version="$version+dirty"
echo "$version"
