#!/bin/bash
# The LV2's panel in jalv.gtk3, embedded in jalv's window (the panel lives in
# the plug-in's binary and reaches the plug-in through LV2's instance-access):
# jalv's window takes the panel's size, the panel draws the front panel with
# its display lit, and a drag up on the Cutoff knob turns the parameter up
# where jalv, the host, holds it: the state jalv saves (its File menu) has
# the control at its default before the drag and above it after. jalv's
# window grows with the panel when its additional controls fold out, and
# jalv quits cleanly with the panel open. Arguments: the LV2 bundle, and
# where to keep the screenshot of the panel.
. "$(dirname "$0")/lib.sh"
need jalv.gtk3 xwd convert
app_setup "$(command -v jalv.gtk3)"
use_lv2 "$1" with-schemas
shot="$2"

jalv.gtk3 --jack-name "veltrane-panel-$$" "$LV2_URI" >"$TEST_DIR/jalv.log" 2>&1 &
jalv_pid=$!
started $jalv_pid

# jalv's window: its menu bar above the panel, 1440 by 531 as the editor opens.
for _ in $(seq 100); do
    WINDOW="$(xdotool search --name '^Veltrane$' 2>/dev/null | head -1)"
    if [ -n "$WINDOW" ] && eval "$(xdotool getwindowgeometry --shell "$WINDOW" 2>/dev/null)"; then
        [ "$WIDTH" -eq 1440 ] && [ "$HEIGHT" -gt 531 ] && break
    fi
    kill -0 $jalv_pid 2>/dev/null || fail "jalv exited: $(cat "$TEST_DIR/jalv.log")"
    sleep 0.2
done
[ "$WIDTH" -eq 1440 ] && [ "$HEIGHT" -gt 531 ] && [ "$HEIGHT" -lt 600 ] \
    || fail "jalv's window is ${WIDTH:-?} by ${HEIGHT:-?}, not the panel's 1440 by 531 and a menu bar"
EDITOR_X=0
EDITOR_Y=$((HEIGHT - 531))

for _ in $(seq 100); do
    window_shot "$shot"
    lit="$(brightest "$shot" $DISPLAY_LINE_1)"
    awk "BEGIN { exit !($lit > 0.6) }" && break
    sleep 0.2
done
awk "BEGIN { exit !($lit > 0.6) }" || fail "the panel's display shows no text within 20 s (brightest $lit); see $shot"
echo "The LV2's panel in jalv.gtk3: $shot"

# saved_cutoff NAME: the Cutoff control's value in the state jalv saves into
# $TEST_DIR/NAME through File > Save. The panel keeps the keyboard focus it
# took when clicked (there is no window manager to move it), so the dialog is
# given the focus before its name is typed.
saved_cutoff() {
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    xdotool mousemove $((X + 20)) $((Y + 12)) click 1
    sleep 0.5
    xdotool mousemove $((X + 40)) $((Y + 37)) click 1
    wait_for "File > Save opened no \"Save State\" dialog" xdotool search --onlyvisible --name '^Save State$'
    dialog="$(xdotool search --onlyvisible --name '^Save State$' | head -1)"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool windowfocus "$dialog"
    xdotool type --delay 10 "$TEST_DIR/$1"
    # The Save button, pressed again while a click goes astray (the name's
    # completion may still be showing).
    for _ in $(seq 10); do
        sleep 0.5
        xdotool mousemove $((X + WIDTH - 50)) $((Y + HEIGHT - 32)) click 1
        sleep 0.5
        [ -f "$TEST_DIR/$1/state.ttl" ] && ! xdotool search --onlyvisible --name '^Save State$' >/dev/null 2>&1 && break
    done
    awk '/lv2:symbol "cutoff"/ { getline; print $2 }' "$TEST_DIR/$1/state.ttl" 2>/dev/null
}

before="$(saved_cutoff before)"
default="$(awk '/lv2:symbol "cutoff"/ { found = 1 } found && /lv2:default/ { print $2; exit }' "$BUNDLE/Veltrane.ttl")"
[ -n "$before" ] && awk "BEGIN { exit !($before == $default) }" \
    || fail "jalv's saved Cutoff is '$before' before the drag, not its default $default"

# The Cutoff knob's panel centre (1620, 195) at scale 0.703125.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
knob_x=$((X + EDITOR_X + 1139))
knob_y=$((Y + EDITOR_Y + 137))
xdotool mousemove $knob_x $knob_y mousedown 1
sleep 0.2
for step in 1 2 3 4; do
    xdotool mousemove $knob_x $((knob_y - 10 * step))
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5

after="$(saved_cutoff after)"
[ -n "$after" ] && awk "BEGIN { exit !($after > $before) }" \
    || fail "jalv's saved Cutoff is '$after' after a drag up on the knob, not above $before"
echo "jalv holds Cutoff $before before the drag and $after after"

# ADDITIONAL CONTROLS (x 590..850, y 493..521 on the panel) grows the panel to
# 741 high, and jalv's window with it.
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
xdotool mousemove $((X + 720)) $((Y + EDITOR_Y + 507)) click 1
grown() {
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    [ "$HEIGHT" -eq $((EDITOR_Y + 741)) ]
}
wait_for "jalv's window did not grow with the panel (${HEIGHT} high)" grown

kill -TERM $jalv_pid
for _ in $(seq 50); do
    kill -0 $jalv_pid 2>/dev/null || break
    sleep 0.2
done
kill -0 $jalv_pid 2>/dev/null && fail "jalv did not quit within 10 s with the panel open"
wait $jalv_pid
status=$?
[ $status -eq 0 ] || fail "jalv quit with status $status: $(tail -5 "$TEST_DIR/jalv.log")"
echo "PASSED"
