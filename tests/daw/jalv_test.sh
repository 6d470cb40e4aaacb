#!/bin/bash
# jalv hosts the LV2 plug-in on a dummy JACK server: silent while no note
# plays, sounding on both outputs while jack_midiseq plays a note into its
# MIDI input. Argument: the LV2 bundle.
. "$(dirname "$0")/lib.sh"
need jackd jack_lsp jack_connect jack_midiseq jack_capture jalv
daw_setup
use_lv2 "$1" with-schemas
start_jack

client="veltrane-jalv-$$"
jalv -i -x -n "$client" "$LV2_URI" >"$TEST_DIR/jalv.log" 2>&1 &
jalv_pid=$!
started $jalv_pid
for _ in $(seq 50); do
    [ "$(jack_lsp "$client:" | sort | tr '\n' ' ')" = "$client:audio_out_1 $client:audio_out_2 $client:in " ] && break
    kill -0 $jalv_pid 2>/dev/null || fail "jalv exited: $(cat "$TEST_DIR/jalv.log")"
    sleep 0.2
done
[ "$(jack_lsp "$client:" | wc -l)" = 3 ] || fail "jalv's ports: $(jack_lsp "$client:")"

# record SECONDS FILE: both outputs in 32-bit float.
record() {
    jack_capture --daemon -d "$1" -p "$client:audio_out_1" -p "$client:audio_out_2" "$2" \
        || fail "jack_capture could not record $2"
}

record 1 "$TEST_DIR/before.wav"
py level.py "$TEST_DIR/before.wav" silent || fail "sound with no note played"

# A2 (45) held for 0.375 s of every half second, on MIDI channel 1.
jack_midiseq notes 24000 0 45 18000 >"$TEST_DIR/midiseq.log" 2>&1 &
started $!
for _ in $(seq 50); do
    jack_lsp | grep -qx notes:out && break
    sleep 0.1
done
jack_connect notes:out "$client:in" || fail "cannot connect jack_midiseq: $(cat "$TEST_DIR/midiseq.log")"
record 2 "$TEST_DIR/notes.wav"
py level.py "$TEST_DIR/notes.wav" sounding || fail "no sound from the notes"
kill -0 $jalv_pid 2>/dev/null || fail "jalv exited: $(cat "$TEST_DIR/jalv.log")"
echo "PASSED"
