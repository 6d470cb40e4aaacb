#!/bin/bash
# Playing the application without a MIDI cable, as xdotool's key presses and
# clicks reach it under Xvfb, heard by a JACK client of ours:
# - the computer keyboard plays the right notes, "=" shifts the octave and the
#   display shows it; a key held under X11's auto-repeat plays one note;
# - a window losing the focus releases the notes it started, and a barrage of
#   presses and all keys at once leave no note hanging;
# - the on-screen keys, shown from the Options menu, play the note clicked and
#   hang no note after a drag across them; they are still shown after a restart.
. "$(dirname "$0")/lib.sh"
app_setup "$1"
need xclock
need_jack_python

focus_app() {
    find_window
    xdotool windowfocus --sync "$WINDOW"
}

# A plucked sound (no sustain) makes every retriggered note a new onset out of
# silence; a held one (full sustain) sounds until released. Both let go at once.
# shellcheck disable=SC2086 # PLAIN_SOUND is a list of options
pluck="$(state_tool encode $PLAIN_SOUND --set sustain=0 --set decay=0.08 --set release=0.005)"
# shellcheck disable=SC2086
held="$(state_tool encode $PLAIN_SOUND --set sustain=1 --set release=0.005)"

write_settings "<VALUE name=\"filterState\" val=\"$pluck\"/>"
start_app
focus_app
editor_origin
sleep 0.5 # the first paint
window_shot "$TEST_DIR/octave-before.png"
listen_start
xdotool key equal equal # two octaves up: Z plays C4, Q plays C5
xdotool keydown z sleep 0.2 keyup z sleep 0.3 keydown e sleep 0.2 keyup e sleep 0.3
xdotool keydown x
sleep 1.5 # auto-repeat starts after 0.66 s and repeats 25 times a second
xdotool keyup x
sleep 0.4
listen_stop
heard_notes "$(hz 60)" "$(hz 76)" "$(hz 62)"
window_shot "$TEST_DIR/octave-after.png"
changed "$TEST_DIR/octave-before.png" "$TEST_DIR/octave-after.png" $DISPLAY_LINE_3 || fail "the display does not show the octave"
close_window
wait_exit

write_settings "<VALUE name=\"filterState\" val=\"$held\"/>"
start_app
focus_app
listen_start
xdotool keydown c # E2
sleep 0.5
xclock -geometry 100x100+0+0 &
started $!
wait_for "no xclock window" xdotool search --name '^xclock$'
xdotool windowfocus --sync "$(xdotool search --name '^xclock$' | head -1)"
sleep 0.3
listen_stop
heard_notes "$(hz 40)"
# The key is still down, but the application no longer has the focus.
listen_start
sleep 0.5
listen_stop
grep -q '^NOTE' "$TEST_DIR/heard.txt" && fail "a note sounded after the focus was lost"
heard_silence_at_end
xdotool keyup c

focus_app
listen_start
for _ in $(seq 10); do
    xdotool key --delay 2 z s x d c v g b h n j m q 2 w 3 e r 5 t 6 y 7 u
done
xdotool keydown z s x d c v g b h n j m q 2 w 3 e r 5 t 6 y 7 u
xdotool keyup z s x d c v g b h n j m q 2 w 3 e r 5 t 6 y 7 u
sleep 0.5
listen_stop
heard_silence_at_end

# The on-screen keys: shown from the Options menu, the window grows by them.
# A click that reached the menu before it was drawn (a busy machine) is tried
# again once the window has had time to grow.
_strip_shown() { editor_origin && [ "$STRIP_SHOWN" -eq 1 ]; }
for _ in 1 2 3; do
    options_menu keys
    for _ in $(seq 25); do
        (_strip_shown) 2>/dev/null && break 2
        sleep 0.2
    done
done
editor_origin
[ "$STRIP_SHOWN" -eq 1 ] || fail "the on-screen keys are not shown (window $WIDTH x $HEIGHT)"
# 43 white keys from C1 across the strip; C4 is the 22nd.
key_width=$(((WIDTH - 2 * EDITOR_X) / 43))
strip_top=$((TOP + EDITOR_HEIGHT))
white_y=$((strip_top + STRIP_HEIGHT - 12))
listen_start
xdotool mousemove $((LEFT + 21 * key_width + key_width / 2)) $white_y mousedown 1
sleep 0.4
xdotool mouseup 1
sleep 0.3
# A drag across three octaves, then the button let go.
xdotool mousemove $((LEFT + 7 * key_width)) $white_y mousedown 1 \
    $(for x in $(seq $((LEFT + 7 * key_width)) 9 $((LEFT + 36 * key_width))); do echo mousemove "$x" $white_y; done) \
    mouseup 1
sleep 0.5
listen_stop
grep '^NOTE' "$TEST_DIR/heard.txt" | head -1 | grep -q . || fail "the on-screen keys played nothing"
first="$(grep '^NOTE' "$TEST_DIR/heard.txt" | head -1 | cut -d' ' -f3)"
awk -v g="$first" -v w="$(hz 60)" 'BEGIN { exit !(g / w > 0.99 && g / w < 1.01) }' || fail "the click on C4 played $first Hz"
heard_silence_at_end

close_window
wait_exit
grep -q 'name="showKeys" val="1"' "$SETTINGS" || fail "the settings file does not keep the keys shown"
start_app
editor_origin
[ "$STRIP_SHOWN" -eq 1 ] || fail "the on-screen keys are not shown after a restart"
close_window
wait_exit
echo "PASSED"
