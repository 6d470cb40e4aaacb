#!/bin/sh
# STAND-INS, for as long as the CLAP, the LV2 and the application are not
# built for Windows: packs the Windows build in build-windows as it stands
# (the VST3, veltrane-render and veltrane-state), with a stand-in file for
# each part not built yet, into a folder of its own (never dist/), and runs
# windows_installer_test.sh on that installer and zip. Delete this once
# ./dev package windows builds every part.
#   tests/package/windows_installer_standins.sh
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
build="$repo/build-windows"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

release=app/Veltrane_artefacts/Release
for part in $release/VST3/Veltrane.vst3 tools/veltrane-render.exe tools/state/veltrane-state.exe; do
    [ -e "$build/$part" ] || { echo "$build/$part is not built" >&2; exit 1; }
    mkdir -p "$(dirname "$work/build/$part")"
    cp -R "$build/$part" "$work/build/$part"
done
mkdir -p "$work/build/$release/CLAP" "$work/build/$release/LV2/Veltrane.lv2" "$work/build/$release/Standalone"
for part in CLAP/Veltrane.clap LV2/Veltrane.lv2/Veltrane.dll LV2/Veltrane.lv2/manifest.ttl \
    LV2/Veltrane.lv2/Veltrane.ttl LV2/Veltrane.lv2/presets.ttl Standalone/Veltrane.exe; do
    echo "STAND-IN for $part, made by $0: not a Veltrane binary" >"$work/build/$release/$part"
done

"$repo/tools/windows/package.sh" "$work/build" "$work/dist"
version=$("$repo/tools/version.sh")
"$repo/tests/package/windows_installer_test.sh" "$work/dist/Veltrane-$version-windows-x64-setup.exe" \
    "$work/dist/Veltrane-$version-windows-x64.zip"
