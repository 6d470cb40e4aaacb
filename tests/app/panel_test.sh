#!/bin/bash
# The front panel as a user sees it: the window opens 1440 wide with the
# display lit, and "ADDITIONAL CONTROLS" folds out the grid below. Screenshots
# of both states, cropped to the window, go to $PANEL_SCREENSHOTS (default:
# the test's own folder, removed afterwards), e.g.
#   PANEL_SCREENSHOTS=docs tests/app/panel_test.sh build/app/.../Veltrane
. "$(dirname "$0")/lib.sh"
out="${PANEL_SCREENSHOTS:-}"
[ -n "$out" ] && out="$(cd "$out" && pwd)"
app_setup "$1"
out="${out:-$TEST_DIR}"

write_settings
start_app

editor_origin
left=$EDITOR_X
top=$EDITOR_Y
# Display line 1 ("Research Init") lights the display window, whose
# surroundings in the picture stay dark. The first paint may take a moment on
# a busy machine.
for _ in $(seq 20); do
    sleep 0.5
    window_shot "$out/panel.png"
    lit="$(brightest "$out/panel.png" $DISPLAY_LINE_1)"
    awk "BEGIN { exit !($lit > 0.6) }" && break
done
awk "BEGIN { exit !($lit > 0.6) }" || fail "the display shows no text (brightest $lit)"

# The "ADDITIONAL CONTROLS" button: x 590..850, y 493..521 in the editor.
xdotool mousemove $((X + left + 720)) $((Y + top + 507)) click 1
for _ in $(seq 25); do
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    [ "$HEIGHT" -eq $((top + 741 + border)) ] && break
    sleep 0.2
done
[ "$HEIGHT" -eq $((top + 741 + border)) ] || fail "the window did not grow to show the additional controls (height $HEIGHT)"
xdotool mousemove $((X + left + 5)) $((Y + top + 5))
sleep 0.5
window_shot "$out/panel-additional.png"

# Pointing at the resonance knob shows it on display line 2, where the
# cutoff was, and nothing else changes line 2 meanwhile; then turning the
# Memory Select knob's wheel loads program 1, whose name replaces line 1.
# The resonance knob's panel centre (1780, 195) times s = 0.703125.
# changed_since BEFORE X Y W H: whether an area of the editor differs from BEFORE now.
changed_since() {
    before="$1"
    shift
    window_shot "$TEST_DIR/now.png"
    changed "$before" "$TEST_DIR/now.png" "$@"
}
window_shot "$TEST_DIR/before-pointing.png"
xdotool mousemove $((X + left + 1252)) $((Y + top + 137))
for _ in $(seq 20); do
    sleep 0.25
    changed_since "$TEST_DIR/before-pointing.png" $DISPLAY_LINE_2 && break
done
changed_since "$TEST_DIR/before-pointing.png" $DISPLAY_LINE_2 || fail "display line 2 did not follow the knob under the pointer"
changed_since "$TEST_DIR/before-pointing.png" $DISPLAY_LINE_1 && fail "display line 1 changed when only the pointer moved"
cp "$TEST_DIR/now.png" "$TEST_DIR/before-wheel.png"
memory_select_up
for _ in $(seq 20); do
    sleep 0.5
    changed_since "$TEST_DIR/before-wheel.png" $DISPLAY_LINE_1 && break
done
changed_since "$TEST_DIR/before-wheel.png" $DISPLAY_LINE_1 || fail "display line 1 did not follow the program chosen with Memory Select"

close_window
wait_exit
echo "PASSED"
