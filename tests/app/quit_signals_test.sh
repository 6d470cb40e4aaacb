#!/bin/bash
# Every way out keeps the sound. After a real edit (one step of the Memory
# Select wheel: program 12 becomes 13), SIGTERM, SIGHUP and SIGINT quit as the
# close button does, with status 0 and the edit and the audio setup saved.
# SIGKILL cannot be caught, nor the display server vanishing under the
# application: the edit survives them because the application has written it
# on its own a moment after the change.
. "$(dirname "$0")/lib.sh"
app_setup "$1"

state="$(state_tool encode --program 12 --set cutoff=1234)" || fail "cannot encode a state"

for signal in TERM HUP INT KILL DISPLAY; do
    write_settings "<VALUE name=\"filterState\" val=\"$state\"/>"
    start_app
    next_program 13
    if [ "$signal" = KILL ] || [ "$signal" = DISPLAY ]; then
        if [ "$signal" = KILL ]; then
            kill -KILL "$APP_PID"
        else
            stop_display
        fi
        wait "$APP_PID" 2>/dev/null
        APP_PID=""
    else
        kill "-$signal" "$APP_PID"
        wait_exit
        grep -q 'deviceType="JACK"' "$SETTINGS" || fail "SIG$signal: the audio setup was not kept"
    fi
    [ "$(saved_program)" = 13 ] || fail "SIG$signal: the settings file holds program '$(saved_program)', not the edit (13)"
done
echo "PASSED"
