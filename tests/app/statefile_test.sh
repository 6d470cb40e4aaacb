#!/bin/bash
# State files: "Save current state..." writes the processor's state; after
# "Reset to default state", "Load a saved state..." brings it back; loading a
# file that is not a saved state (text, or a saved state cut short) changes
# nothing. What the application saves on closing shows the outcome.
. "$(dirname "$0")/lib.sh"
app_setup "$1"

# The processor's default state, as the settings file keeps it.
write_settings "<VALUE name=\"filterState\" val=\"$(state_tool encode)\"/>"
state_tool decode "$SETTINGS" >"$TEST_DIR/default.txt" || fail "cannot decode the default state"

state="$(state_tool encode --program 12 --set cutoff=1234 --set wave1=2)" || fail "cannot encode a state"
write_settings "<VALUE name=\"filterState\" val=\"$state\"/>"
start_app

saved="$TEST_DIR/edited program 12.state"
state_file save "$saved"
for _ in $(seq 25); do [ -s "$saved" ] && break; sleep 0.2; done
state_tool decode "$saved" >"$TEST_DIR/saved.txt" || fail "the saved file holds no state"
grep -qx 'program 12' "$TEST_DIR/saved.txt" && grep -qx 'cutoff 1234' "$TEST_DIR/saved.txt" \
    || fail "the saved file is not the edited program 12: $(cat "$TEST_DIR/saved.txt")"

# The reset reaches the settings file with the next autosave.
cmp -s "$TEST_DIR/default.txt" "$TEST_DIR/saved.txt" && fail "the edited state is the default one: the reset would go unseen"
options_menu reset
for _ in $(seq 50); do
    state_tool decode "$SETTINGS" >"$TEST_DIR/reset.txt" 2>/dev/null && cmp -s "$TEST_DIR/reset.txt" "$TEST_DIR/default.txt" && break
    sleep 0.2
done
cmp -s "$TEST_DIR/reset.txt" "$TEST_DIR/default.txt" || fail "\"Reset to default state\" did not reset: $(diff "$TEST_DIR/default.txt" "$TEST_DIR/reset.txt")"
state_file load "$saved"

echo "not a saved state" >"$TEST_DIR/notes.txt"
head -c 200 "$saved" >"$TEST_DIR/cut short.state"
for junk in "$TEST_DIR/notes.txt" "$TEST_DIR/cut short.state"; do
    state_file load "$junk"
done

find_window
close_window
wait_exit
state_tool decode "$SETTINGS" >"$TEST_DIR/after.txt" || fail "no saved state in the settings file"
diff "$TEST_DIR/saved.txt" "$TEST_DIR/after.txt" || fail "the loaded state did not survive"
echo "PASSED"
