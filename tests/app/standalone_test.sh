#!/bin/bash
# The application starts, plays through the audio device with no audio inputs,
# two outputs and a MIDI input, and on a close request quits cleanly, keeping
# its settings.
. "$(dirname "$0")/lib.sh"
app_setup "$1"

write_settings
start_app

ports="$(jack_lsp | grep '^Veltrane:' | sort | tr '\n' ' ')"
[ "$ports" = "Veltrane:midi_in Veltrane:out_1 Veltrane:out_2 " ] || fail "expected two output ports, the MIDI input and no audio inputs, got: $ports"
jack_lsp -c | grep -A1 '^Veltrane:out_1' | grep -q 'system:playback_1' || fail "out_1 is not connected to the playback device"

close_window
wait_exit

grep -q '<VALUE name="filterState" val="[0-9]*\.' "$SETTINGS" || fail "no filterState in the settings file"
grep -q '<VALUE name="audioSetup">' "$SETTINGS" || fail "no audioSetup in the settings file"
grep -q 'deviceType="JACK"' "$SETTINGS" || fail "the audio setup was not kept"
echo "PASSED"
