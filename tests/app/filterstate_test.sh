#!/bin/bash
# The application restores the settings file's "filterState" at start and
# saves it again on closing: an edited ROM program comes back as it was.
. "$(dirname "$0")/lib.sh"
app_setup "$1"

state="$(state_tool encode --program 12 --set cutoff=1234 --set wave1=2)" || fail "cannot encode a state"
write_settings "<VALUE name=\"filterState\" val=\"$state\"/>"
state_tool decode "$SETTINGS" >"$TEST_DIR/before.txt" || fail "cannot decode the state written"
grep -qx 'program 12' "$TEST_DIR/before.txt" && grep -qx 'cutoff 1234' "$TEST_DIR/before.txt" \
    || fail "the state written is not the edited program 12: $(cat "$TEST_DIR/before.txt")"

start_app
close_window
wait_exit

grep -q '<VALUE name="windowX"' "$SETTINGS" || fail "the application did not write its settings"
state_tool decode "$SETTINGS" >"$TEST_DIR/after.txt" || fail "no saved state in the settings file"
diff "$TEST_DIR/before.txt" "$TEST_DIR/after.txt" || fail "the state saved on closing differs from the state restored"
echo "PASSED"
