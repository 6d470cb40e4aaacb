#!/bin/bash
# A damaged settings file is kept, not destroyed: the application keeps a copy
# beside it before anything overwrites it, says so once (standard error and a
# message box), uses what can still be read, and starts with the default sound
# when nothing can. A settings folder it cannot write to is reported once.
. "$(dirname "$0")/lib.sh"
app_setup "$1"

state="$(state_tool encode --program 12 --set cutoff=1234)" || fail "cannot encode a state"
write_settings "<VALUE name=\"filterState\" val=\"$state\"/>" '<VALUE name="windowX" val="10"/>'
whole="$TEST_DIR/whole.settings"
cp "$SETTINGS" "$whole"

# damage CASE: writes the damaged settings file of one case.
damage() {
    case "$1" in
    cut-after-sound) head -c "$(($(grep -bo 'name="windowX"' "$whole" | cut -d: -f1) + 10))" "$whole" ;;
    cut-in-sound) head -c "$(($(grep -bo 'val="' "$whole" | tail -1 | cut -d: -f1) - 200))" "$whole" ;;
    random-bytes) head -c 3000 /dev/urandom ;;
    empty) ;;
    unreadable-sound) sed 's/name="filterState" val="[^"]*"/name="filterState" val="12.notAState"/' "$whole" ;;
    esac >"$SETTINGS"
}

# message_box: waits for the message box and dismisses it with its OK button;
# sets WINDOW to the main window again (a search made while the box opens can
# find the box under the main window's title).
message_box() {
    for _ in $(seq 50); do
        box="$(xdotool search --name '^Veltrane settings$' 2>/dev/null | head -1)"
        [ -n "$box" ] && break
        sleep 0.2
    done
    [ -n "$box" ] || fail "$1: no message box"
    # The box may still be settling when it is first found: click until it goes.
    for _ in $(seq 5); do
        sleep 0.5
        eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null)"
        xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 40)) click 1
        for _ in $(seq 10); do
            xdotool search --name '^Veltrane settings$' >/dev/null 2>&1 || { wait_window '^Veltrane$'; return 0; }
            sleep 0.2
        done
    done
    fail "$1: the message box did not go away"
}

# case, the program saved after the restart, whether the audio setup survives
while read -r case program audio; do
    damage "$case"
    cp "$SETTINGS" "$TEST_DIR/damaged"
    start_app
    message_box "$case"
    [ "$(grep -c 'was damaged' "$TEST_DIR/app.log")" = 1 ] || fail "$case: said $(grep -c 'was damaged' "$TEST_DIR/app.log") times: $(cat "$TEST_DIR/app.log")"
    cmp -s "$TEST_DIR/damaged" "$SETTINGS.damaged" || fail "$case: the damaged file was not kept as it was"
    close_window
    wait_exit
    decoded="$(state_tool decode "$SETTINGS")" || fail "$case: no saved sound in the new settings file"
    [ "$(echo "$decoded" | sed -n 's/^program //p')" = "$program" ] || fail "$case: the saved sound is $(echo "$decoded" | head -1), expected program $program"
    if [ "$audio" = kept ]; then
        grep -q 'deviceType="JACK"' "$SETTINGS" || fail "$case: the audio setup was lost"
    fi
    rm "$SETTINGS.damaged"
done <<'CASES'
cut-after-sound 12 kept
cut-in-sound 0 kept
random-bytes 0 lost
empty 0 lost
unreadable-sound 0 kept
CASES

# A settings folder that cannot be written: "~/.config" is a file here, which
# stops even an administrator. Reported once however many saves fail.
rm -rf "$HOME/.config"
echo "not a folder" >"$HOME/.config"
launch_app
wait_window '^Veltrane$'
message_box unwritable
memory_select_up
sleep 4 # two attempts to save the change
kill -TERM "$APP_PID"
wait_exit
[ "$(grep -c 'cannot write its settings' "$TEST_DIR/app.log")" = 1 ] || fail "unwritable: not said once: $(cat "$TEST_DIR/app.log")"
echo "PASSED"
