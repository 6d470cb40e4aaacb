#!/bin/sh
# Compares the C library's functions that the exact form calls, glibc's on
# this machine (A) against MinGW-w64's under Wine (B): see LibmValues.cpp.
#   tools/windows/compare-libm.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Built as the engine is: no contraction, no fast math, the baseline set.
flags="-std=c++17 -O2 -ffp-contract=off"
# shellcheck disable=SC2086 # flags are words
g++ $flags -o "$work/libm-values" "$here/LibmValues.cpp"
# shellcheck disable=SC2086
x86_64-w64-mingw32-g++-posix $flags -static -o "$work/libm-values.exe" "$here/LibmValues.cpp"

"$work/libm-values" write "$work/linux.bin"
"$here/under-wine.sh" wine "$work/libm-values.exe" write "$work/windows.bin"
"$work/libm-values" compare "$work/linux.bin" "$work/windows.bin"
