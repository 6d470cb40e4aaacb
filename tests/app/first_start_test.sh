#!/bin/bash
# A first start, with no audio setup saved, plays where a musician expects:
# through our JACK device and its MIDI input when a JACK server answers,
# whatever ALSA lists beside it; otherwise through the first output that
# opens; and where none opens, it says so in the window title and on standard
# error, and takes the JACK server that starts later. An audio setup is saved
# only once a device has played: a setup without one would read as a choice
# of no device at the next start. Each case runs with an ALSA of its own
# (tests/app/alsa), not the machine's.
. "$(dirname "$0")/lib.sh"
app_setup "$1"
alsa="$(cd "$(dirname "$0")/alsa" && pwd)"

# first_start ALSA-CONFIG: starts the application with no settings file.
first_start() {
    rm -f "$SETTINGS"
    export ALSA_CONFIG_PATH="$alsa/$1.conf"
    launch_app
}

# case: the ALSA configuration; whether a JACK server runs at the start;
# the device type the settings keep after closing.
while read -r config server kept; do
    what="$config, JACK server $server"
    if [ "$server" = running ]; then
        [ -n "$_JACK_PID" ] || start_jack
    else
        [ -z "$_JACK_PID" ] || stop_jack
    fi
    first_start "$config"
    if [ "$kept" = none ]; then
        wait_window '^Veltrane - no audio device, waiting for it$'
        grep -q 'no audio device' "$TEST_DIR/app.log" || fail "$what: nothing said on standard error: $(cat "$TEST_DIR/app.log")"
        sleep 3 # an autosave or two, which must not keep a setup without a device
        close_window
        wait_exit
        ! grep -q 'audioSetup' "$SETTINGS" || fail "$what: a setup without a device was saved: $(grep audioSetup "$SETTINGS")"
        continue
    fi
    if [ "$kept" = JACK ]; then
        wait_window '^Veltrane$'
        wait_ports
        wait_midi_port
    else
        wait_window '^Veltrane$'
        # plays through ALSA, and says nothing of a missing device
        sleep 3
        ! grep -q 'no audio device' "$TEST_DIR/app.log" || fail "$what: $(cat "$TEST_DIR/app.log")"
    fi
    close_window
    wait_exit
    grep -q "deviceType=\"$kept\"" "$SETTINGS" || fail "$what: the settings keep $(grep -o '<DEVICESETUP[^>]*' "$SETTINGS"), not a $kept device"
    grep -q 'audioOutputDeviceName=""' "$SETTINGS" && fail "$what: the saved setup names no output device"
done <<'CASES'
plugin-devices running JACK
no-devices running JACK
default-opens running JACK
default-opens stopped ALSA
plugin-devices stopped none
no-devices stopped none
CASES

# Started with no device, it takes the JACK server that starts later.
first_start plugin-devices
wait_window '^Veltrane - no audio device'
start_jack
wait_ports
wait_midi_port
wait_window '^Veltrane$'
close_window
wait_exit
grep -q 'deviceType="JACK"' "$SETTINGS" || fail "the JACK device found after the start was not kept"
echo "PASSED"
