#!/bin/bash
# jalv hosts the LV2 plug-in on a dummy JACK server: its console lists every
# parameter as a control and the programs as presets; the plug-in is silent
# while no note plays, sounds on both outputs while jack_midiseq plays a note
# into its MIDI input, and falls silent when the console sets its output gain
# to 0. Argument: the LV2 bundle.
. "$(dirname "$0")/lib.sh"
need jackd jack_lsp jack_connect jack_midiseq jack_capture jalv
daw_setup
use_lv2 "$1" with-schemas
start_jack

# jalv reads console commands from a pipe that this script holds open, and
# answers line by line (its output is a file, which C buffers in blocks).
client="veltrane-jalv-$$"
mkfifo "$TEST_DIR/console"
stdbuf -oL jalv -x -n "$client" "$LV2_URI" <"$TEST_DIR/console" >"$TEST_DIR/jalv.log" 2>&1 &
jalv_pid=$!
started $jalv_pid
exec 3>"$TEST_DIR/console"
for _ in $(seq 50); do
    [ "$(jack_lsp "$client:" | sort | tr '\n' ' ')" = "$client:lv2_audio_out_1 $client:lv2_audio_out_2 $client:lv2_events_in " ] && break
    kill -0 $jalv_pid 2>/dev/null || fail "jalv exited: $(cat "$TEST_DIR/jalv.log")"
    sleep 0.2
done
[ "$(jack_lsp "$client:" | wc -l)" = 3 ] || fail "jalv's ports: $(jack_lsp "$client:")"

# console COMMAND PATTERN COUNT: sends the command and waits until jalv's
# answer holds COUNT lines matching PATTERN; the answer is then in $ANSWER.
console() {
    local before
    before="$(wc -l <"$TEST_DIR/jalv.log")"
    echo "$1" >&3
    for _ in $(seq 50); do
        ANSWER="$(tail -n +"$((before + 1))" "$TEST_DIR/jalv.log" | sed 's/^> //')" # without its prompts
        [ "$(grep -cE "$2" <<<"$ANSWER")" -ge "$3" ] && return 0
        sleep 0.1
    done
    fail "jalv answered \"$1\" with fewer than $3 lines like /$2/: $ANSWER"
}

# Every parameter, by its ID, at its default ("ID = VALUE" in jalv 1.6).
console controls '^[a-z0-9]+ = ' 43
ids="$(grep -oE '^[a-z0-9]+ = ' <<<"$ANSWER" | cut -d' ' -f1 | sort | tr '\n' ' ')"
[ "$(wc -w <<<"$ids")" = 43 ] || fail "jalv lists not 43 controls: $ids"
grep -qx 'cutoff = 1800\.0*' <<<"$ANSWER" || fail "cutoff is not at its default 1800: $(grep cutoff <<<"$ANSWER")"
console presets 'ROM block 49 \(approx\.\)' 1
[ "$(grep -cE '(Research Init|ROM block [0-4][0-9] \(approx\.\))' <<<"$ANSWER")" = 51 ] \
    || fail "jalv lists not the 51 programs as presets: $ANSWER"

# record SECONDS FILE: both outputs in 32-bit float.
record() {
    jack_capture --daemon -d "$1" -p "$client:lv2_audio_out_1" -p "$client:lv2_audio_out_2" "$2" \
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
jack_connect notes:out "$client:lv2_events_in" || fail "cannot connect jack_midiseq: $(cat "$TEST_DIR/midiseq.log")"
record 2 "$TEST_DIR/notes.wav"
py level.py "$TEST_DIR/notes.wav" sounding || fail "no sound from the notes"

# The output gain set to 0 from the console silences the notes; set back, they sound.
echo "volume = 0" >&3
sleep 0.5 # the release of the last note, and the gain's smoothing
record 2 "$TEST_DIR/no-gain.wav"
py level.py "$TEST_DIR/no-gain.wav" silent || fail "the notes still sound with the output gain at 0"
echo "volume = 0.22" >&3
record 2 "$TEST_DIR/gain.wav"
py level.py "$TEST_DIR/gain.wav" sounding || fail "no sound once the output gain is back"
kill -0 $jalv_pid 2>/dev/null || fail "jalv exited: $(cat "$TEST_DIR/jalv.log")"
echo "PASSED"
