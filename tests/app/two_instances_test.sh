#!/bin/bash
# Two instances with one settings file: the first keeps it; the second says
# once that it will not save there, and quitting it leaves the file as it
# was, so the first one's edit is what the file holds in the end.
. "$(dirname "$0")/lib.sh"
app_setup "$1"

state="$(state_tool encode --program 12 --set cutoff=1234)" || fail "cannot encode a state"
write_settings "<VALUE name=\"filterState\" val=\"$state\"/>"
cp "$SETTINGS" "$TEST_DIR/written"
start_app
first_pid=$APP_PID
first_window=$WINDOW
# The first instance's first autosave adds the audio setup it opened.
for _ in $(seq 50); do
    cmp -s "$TEST_DIR/written" "$SETTINGS" || break
    sleep 0.2
done
cmp -s "$TEST_DIR/written" "$SETTINGS" && fail "the first instance did not autosave its settings within 10 s"
cp "$SETTINGS" "$TEST_DIR/before"

"$APP" >"$TEST_DIR/second.log" 2>&1 &
second_pid=$!
started $second_pid
for _ in $(seq 50); do
    grep -q 'Another Veltrane is running' "$TEST_DIR/second.log" && break
    sleep 0.2
done
sleep 2 # long enough for an autosave, which the second must not make
kill -TERM "$second_pid"
wait "$second_pid" || fail "the second instance exited with status $?"
[ "$(grep -c 'Another Veltrane is running' "$TEST_DIR/second.log")" = 1 ] \
    || fail "the second instance did not say once that it leaves the settings alone: $(cat "$TEST_DIR/second.log")"
cmp -s "$TEST_DIR/before" "$SETTINGS" || fail "the second instance wrote the settings file"

APP_PID=$first_pid
WINDOW=$first_window
next_program 13
kill -TERM "$APP_PID"
wait_exit
[ "$(state_tool decode "$SETTINGS" | sed -n 's/^program //p')" = 13 ] || fail "the first instance's edit was not saved"
echo "PASSED"
