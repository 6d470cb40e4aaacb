#!/bin/sh
# What the Windows installer put in place, used as a musician would use it:
# run by windows_installer_test.sh after it installed everything, in its Wine
# prefix and display, with the installed locations in VELTRANE_INSTALLED_*.
# Our hosts (build-windows, ./dev test-windows builds them) play the example
# phrase through the installed VST3, CLAP and LV2, each against the installed
# veltrane-render.exe, and open and close their panels; the installed
# Veltrane.exe opens with its display lit, plays from the computer keyboard
# and saves on closing.
set -eu
cd "$(dirname "$0")/../.."
VELTRANE_VST3_BUNDLE="$VELTRANE_INSTALLED_VST3" VELTRANE_CLAP_PLUGIN="$VELTRANE_INSTALLED_CLAP" \
    VELTRANE_LV2_BUNDLE="$VELTRANE_INSTALLED_LV2" VELTRANE_RENDER="$VELTRANE_INSTALLED_APP/veltrane-render.exe" \
    VELTRANE_STATE_TOOL="$VELTRANE_INSTALLED_APP/veltrane-state.exe" \
    ctest --test-dir build-windows --output-on-failure --no-tests=error -R '^(Formats/PluginHost|ClapHost|ClapPanel)'
tests/app/windows/app_test.sh "$VELTRANE_INSTALLED_APP/Veltrane.exe"
