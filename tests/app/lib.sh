# Helpers for tests that run the real application the way a user does: under
# Xvfb, with a dummy JACK server as the audio device, in a private home folder.
# Source it, then call app_setup with the application's path. make_test_dir,
# start_jack and started serve other tests that drive real programs.

APP=""
APP_PID=""
TEST_DIR=""
SETTINGS=""
_XVFB_PID=""
_JACK_PID=""
_STARTED_PIDS=""
# How long the waits for the application below last at least, in seconds:
# 20 by default, more where it runs slowly (under emulation).
WAIT_SECONDS=${WAIT_SECONDS:-20}

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

# unavailable REASON: this machine cannot run the test (no display or audio
# server, a tool missing). CTest would count a skip as a pass, so that fails,
# unless a person asks for a skip with VELTRANE_ALLOW_SKIP=1.
unavailable() {
    [ "${VELTRANE_ALLOW_SKIP:-0}" = 1 ] && skip "$*"
    fail "$* (VELTRANE_ALLOW_SKIP=1 makes this a skip)"
}

# _stop PID...: asks each process to end; kills what is left after 5 s.
_stop() {
    [ -z "$*" ] && return
    kill "$@" 2>/dev/null
    for _ in $(seq 25); do
        alive=""
        for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ -z "$alive" ] && return
        sleep 0.2
    done
    kill -9 "$@" 2>/dev/null
}

# _cleanup: ends what the test started and removes its folder; safe to run
# again (at exit, after a test ran it itself).
_cleanup() {
    # JACK clients first: one whose server has gone may hang while closing.
    _stop $APP_PID $_STARTED_PIDS
    _stop $_JACK_PID $_XVFB_PID
    wait 2>/dev/null
    [ -n "$TEST_DIR" ] && rm -rf "$TEST_DIR"
    APP_PID="" _STARTED_PIDS="" _JACK_PID="" _XVFB_PID="" TEST_DIR=""
}

# at_exit COMMAND: runs COMMAND when the test exits, whichever way, before
# the commands registered earlier (the last set up is the first taken down).
# Every clean-up goes through here: a second `trap ... EXIT` would replace
# the first, and what that one cleans up would be left behind.
_AT_EXIT=""
at_exit() {
    _AT_EXIT="$1${_AT_EXIT:+; $_AT_EXIT}"
    # shellcheck disable=SC2064 # the list as it stands now
    trap "$_AT_EXIT" EXIT
}

# started PID: a process this test started, ended with the others at exit.
started() { _STARTED_PIDS="$_STARTED_PIDS $1"; }

# need TOOL...: every tool is installed, or the test cannot run.
need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || unavailable "$tool is not installed (./dev test installs it)"
    done
}

# make_test_dir: a private folder, removed at exit, with HOME inside it.
make_test_dir() {
    TEST_DIR="$(mktemp -d)"
    at_exit _cleanup
    export HOME="$TEST_DIR/home"
    mkdir -p "$HOME/.config"
}

# start_jack: a dummy JACK server at 48 kHz of this test's own, which no
# other JACK client of the machine sees; JACK_PORT_MAX=N limits its ports. JACK keeps at most 8 servers in its
# registry and frees the entry of one that died without stopping only when a
# server of the same name starts: the name is the test script's, not the run's.
start_jack() {
    export JACK_DEFAULT_SERVER="veltrane-test-$(printf %s "$(realpath "$0")" | cksum | cut -d' ' -f1)"
    jackd -n "$JACK_DEFAULT_SERVER" ${JACK_PORT_MAX:+-p "$JACK_PORT_MAX"} -d dummy -r 48000 -p 512 >"$TEST_DIR/jack.log" 2>&1 &
    _JACK_PID=$!
    for _ in $(seq 150); do
        jack_lsp >/dev/null 2>&1 && return 0
        kill -0 "$_JACK_PID" 2>/dev/null || unavailable "jackd cannot run here: $(cat "$TEST_DIR/jack.log")"
        sleep 0.2
    done
    unavailable "jackd did not answer within 30 s"
}

# start_display [NUMBER...]: an Xvfb display of this test's own (after
# make_test_dir), on the first of these display numbers that no other server
# holds (by default one number drawn from the test's process ID); exports
# DISPLAY once the server answers.
start_display() {
    need Xvfb xdotool
    for display in "${@:-$((100 + $$ % 400))}"; do
        [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
        Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$TEST_DIR/xvfb.log" 2>&1 &
        _XVFB_PID=$!
        for _ in $(seq 150); do
            # Our server still running first: xdotool must not answer from another one.
            kill -0 "$_XVFB_PID" 2>/dev/null || break
            if DISPLAY=":$display" xdotool getmouselocation >/dev/null 2>&1 && kill -0 "$_XVFB_PID" 2>/dev/null; then
                export DISPLAY=":$display"
                return 0
            fi
            sleep 0.2
        done
        kill -0 "$_XVFB_PID" 2>/dev/null && unavailable "Xvfb did not answer within 30 s"
        wait "$_XVFB_PID" 2>/dev/null
        _XVFB_PID=""
        [ $# -gt 1 ] || unavailable "Xvfb cannot run here: $(cat "$TEST_DIR/xvfb.log")"
    done
    unavailable "no free display among $(printf ':%s ' "$@")"
}

# app_setup APP: starts a display and an audio server of this test's own,
# and gives ALSA a configuration of the test's own: the devices of ALSA's
# plug-ins, as on most desktops, none of which opens (tests/app/alsa), so that
# what ALSA lists on this machine changes nothing.
app_setup() {
    APP="$1"
    [ -x "$APP" ] || fail "no application at $APP"
    need jackd jack_lsp
    export ALSA_CONFIG_PATH
    ALSA_CONFIG_PATH="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/alsa/plugin-devices.conf"
    make_test_dir
    SETTINGS="$HOME/.config/Veltrane.settings"
    start_display
    start_jack
}

# write_settings [VALUE lines...]: a settings file that plays through JACK,
# plus whatever entries are given.
write_settings() {
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<PROPERTIES>'
        echo '  <VALUE name="audioSetup"><DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/></VALUE>'
        for line in "$@"; do echo "  $line"; done
        echo '</PROPERTIES>'
    } >"$SETTINGS"
}

# launch_app [COMMAND...]: starts the application in the background, or
# COMMAND, which must become the application (chroot and env do, by exec), so
# that APP_PID is the application's.
launch_app() {
    "${@:-$APP}" >"$TEST_DIR/app.log" 2>&1 &
    APP_PID=$!
}

# wait_begin, then `while waiting; do ... sleep 0.2; done`: a wait's polls,
# 100 of them (20 s, and longer where a poll takes time), and more until
# WAIT_SECONDS have passed since wait_begin.
wait_begin() { _polls=0 _wait_start=$SECONDS; }
waiting() {
    _polls=$((_polls + 1))
    [ "$_polls" -le 100 ] || [ $((SECONDS - _wait_start)) -lt "$WAIT_SECONDS" ]
}

# wait_window TITLE-REGEX: waits for the main window under that title, at the
# front panel's size (at least 1000 wide), and sets WINDOW to it.
wait_window() {
    wait_begin
    while waiting; do
        WINDOW="$(xdotool search --name "$1" 2>/dev/null | head -1)"
        if [ -n "$WINDOW" ] && eval "$(xdotool getwindowgeometry --shell "$WINDOW" 2>/dev/null)"; then
            [ "$WIDTH" -ge 1000 ] && return 0
        fi
        kill -0 "$APP_PID" 2>/dev/null || fail "the application exited: $(cat "$TEST_DIR/app.log")"
        sleep 0.2
    done
    fail "no window titled $1, 1000 or more wide, within $WAIT_SECONDS s"
}

# wait_for WHAT COMMAND...: waits up to 20 s for COMMAND to succeed; fails
# saying WHAT did not happen.
wait_for() {
    what="$1"
    shift
    for _ in $(seq 100); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    fail "$what within 20 s"
}

_ports_connected() { jack_lsp -c | grep -A1 '^Veltrane:out_1' | grep -q 'system:playback_1'; }
_midi_port_there() { jack_lsp -t | grep -A1 '^Veltrane:midi_in$' | grep -q 'midi'; }

# wait_ports: waits for the application's JACK ports, connected to the device.
wait_ports() { wait_for "no JACK ports of the application, connected to the playback device," _ports_connected; }

# wait_midi_port: waits for the application's JACK MIDI input.
wait_midi_port() { wait_for "no JACK MIDI input Veltrane:midi_in" _midi_port_there; }

# start_app: starts the application and waits for its window and its JACK ports.
start_app() {
    launch_app
    wait_window '^Veltrane$'
    wait_ports
}

# stop_jack: kills this test's JACK server, as a crash would.
stop_jack() {
    kill -9 "$_JACK_PID"
    wait "$_JACK_PID" 2>/dev/null
    _JACK_PID=""
}

# stop_display: ends this test's display server under the running application.
stop_display() {
    kill "$_XVFB_PID"
    wait "$_XVFB_PID" 2>/dev/null
    _XVFB_PID=""
}

# editor_origin: sets LEFT and TOP to the editor's top-left corner in screen
# coordinates: the window frames it with a border and a title bar above it.
# The editor is 1440 by 531, or 741 high with the additional controls shown;
# the on-screen keys, when shown, take STRIP_HEIGHT more below it, and
# STRIP_SHOWN says whether they are.
STRIP_HEIGHT=80
editor_origin() {
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    border=$(((WIDTH - 1440) / 2))
    [ "$border" -ge 0 ] && [ "$border" -lt 10 ] || fail "the window is $WIDTH wide, expected the editor's 1440 and a border"
    LEFT=$((X + border))
    for STRIP_SHOWN in 0 1; do
        for editor in 531 741; do
            title=$((HEIGHT - border - editor - STRIP_SHOWN * STRIP_HEIGHT))
            [ "$title" -ge "$border" ] && [ "$title" -lt 60 ] && break 2
        done
    done
    [ "$title" -ge "$border" ] && [ "$title" -lt 60 ] || fail "the window is $HEIGHT high, expected the editor's 531 or 741, a title bar and perhaps the keys"
    TOP=$((Y + title))
    EDITOR_X=$border
    EDITOR_Y=$title
    EDITOR_HEIGHT=$editor
}

# window_shot FILE: the main window alone.
window_shot() {
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    screenshot "$TEST_DIR/screen.png"
    convert "$TEST_DIR/screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

# changed BEFORE AFTER X Y W H: whether an area of the editor (after
# editor_origin) differs between two window shots.
changed() {
    crop="$5x$6+$(($3 + EDITOR_X))+$(($4 + EDITOR_Y))"
    convert "$1" -crop "$crop" +repage "$TEST_DIR/before-area.png"
    convert "$2" -crop "$crop" +repage "$TEST_DIR/after-area.png"
    pixels="$(compare -metric AE "$TEST_DIR/before-area.png" "$TEST_DIR/after-area.png" null: 2>&1)"
    [[ "$pixels" =~ ^[0-9]+$ ]] || fail "cannot compare screenshots: $pixels"
    [ "$pixels" -gt 0 ]
}

# The display's first line, the program name, in editor coordinates (panel
# box 70,330,450,32 at scale 0.703125), and its third (70,401,450,20).
DISPLAY_LINE_1="49 232 316 22"
DISPLAY_LINE_3="49 282 316 14"

# memory_select_up: one step of the mouse wheel on the Memory Select knob,
# which loads the next program (panel centre 1798, 578 at scale 0.703125).
memory_select_up() {
    editor_origin
    xdotool mousemove $((LEFT + 1264)) $((TOP + 406)) click 4
}

# brightest SHOT X Y W H: the brightest grey level (0..1) in an area of the
# editor (after editor_origin) in a window shot.
brightest() {
    convert "$1" -crop "$4x$5+$(($2 + EDITOR_X))+$(($3 + EDITOR_Y))" +repage -colorspace gray -format '%[fx:maxima]' info:
}

# wait_display_lit: waits until the display's first line shows text, which
# lights the display window whose surroundings stay dark: the first paint may
# take a while on a busy machine.
wait_display_lit() {
    editor_origin
    wait_begin
    while waiting; do
        window_shot "$TEST_DIR/display.png"
        lit="$(brightest "$TEST_DIR/display.png" $DISPLAY_LINE_1)"
        awk "BEGIN { exit !($lit > 0.6) }" && return 0
        sleep 0.2
    done
    fail "the display shows no text within $WAIT_SECONDS s (brightest $lit)"
}

# The display's second line, the control last pointed at (panel box
# 70,363,450,27 at scale 0.703125).
DISPLAY_LINE_2="49 259 316 19"

# wait_takes_input: waits until the window answers the pointer. The pointer
# goes back and forth between the Resonance and Cutoff knobs (panel centres
# (1780, 195) and (1620, 195) at scale 0.703125) until display line 2 changes
# between two shots: each knob shows itself there once the window takes input.
wait_takes_input() {
    editor_origin
    window_shot "$TEST_DIR/pointing-before.png"
    for i in $(seq 40); do
        xdotool mousemove $((LEFT + (i % 2 ? 1252 : 1139))) $((TOP + 137))
        sleep 0.5
        window_shot "$TEST_DIR/pointing-after.png"
        changed "$TEST_DIR/pointing-before.png" "$TEST_DIR/pointing-after.png" $DISPLAY_LINE_2 && return 0
        mv "$TEST_DIR/pointing-after.png" "$TEST_DIR/pointing-before.png"
    done
    fail "the window did not answer the pointer within 20 s (display line 2 never changed)"
}

# next_program [PROGRAM]: one Memory Select step, sent once the display is lit
# and the window takes input, and seen on the display; with PROGRAM, also
# read back from the settings file, which the application writes a moment
# after a change. One step only: a step lost or doubled fails here.
next_program() {
    wait_display_lit
    wait_takes_input
    window_shot "$TEST_DIR/program-before.png"
    memory_select_up
    for _ in $(seq 100); do
        sleep 0.3
        window_shot "$TEST_DIR/program-after.png"
        changed "$TEST_DIR/program-before.png" "$TEST_DIR/program-after.png" $DISPLAY_LINE_1 && break
    done
    changed "$TEST_DIR/program-before.png" "$TEST_DIR/program-after.png" $DISPLAY_LINE_1 \
        || fail "the display did not show the next program within 30 s of one Memory Select step"
    [ -z "${1:-}" ] && return 0
    for _ in $(seq 100); do
        [ "$(saved_program)" = "$1" ] && return 0
        sleep 0.2
    done
    fail "the settings file holds program '$(saved_program)' after one Memory Select step, not $1"
}

# saved_program: the program of the state in the settings file.
saved_program() {
    state_tool decode "$SETTINGS" 2>/dev/null | sed -n 's/^program //p'
}

# close_window: clicks the close button at the right end of the title bar.
close_window() {
    # A click can go astray while the window is still settling: try again
    # until the application quits.
    for _ in $(seq 5); do
        kill -0 "$APP_PID" 2>/dev/null || return 0
        if eval "$(xdotool getwindowgeometry --shell "$WINDOW" 2>/dev/null)"; then
            xdotool mousemove $((X + WIDTH - 15)) $((Y + 13)) click 1
        fi
        for _ in $(seq 20); do
            kill -0 "$APP_PID" 2>/dev/null || return 0
            sleep 0.2
        done
    done
}

# wait_exit: waits for the application to quit by itself, expecting success.
wait_exit() {
    wait_begin
    while waiting; do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            wait "$APP_PID"
            status=$?
            APP_PID=""
            [ "$status" -eq 0 ] || fail "the application exited with status $status"
            return 0
        fi
        sleep 0.2
    done
    fail "the application did not quit within $WAIT_SECONDS s"
}

# screenshot FILE.png: the whole screen.
screenshot() {
    xwd -root -silent | convert xwd:- "$1"
}

# find_window: sets WINDOW to the main window again (a reset to the default
# state gives it a new one).
find_window() { wait_window '^Veltrane$'; }

# options_menu save|load|reset|keys: opens the title bar's Options menu and
# picks "Save current state...", "Load a saved state...", "Reset to default
# state" or "Show on-screen keys".
options_menu() {
    case "$1" in
    save) item_y=43 ;;
    load) item_y=65 ;;
    reset) item_y=97 ;;
    keys) item_y=129 ;;
    *) fail "options_menu: no item $1" ;;
    esac
    find_window
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    xdotool mousemove $((X + 37)) $((Y + 15)) click 1
    sleep 0.7
    xdotool mousemove $((X + 37 + 88)) $((Y + 15 + item_y)) click 1
    sleep 0.7
}

# state_file save|load FILE: answers the "Save current state" or "Load a saved
# state" dialog of the Options menu with FILE, opening the menu again when a
# click went astray. FILE goes into the file name box of JUCE's dialog; the
# first Return may only enter the folder, so Return is pressed until the
# dialog has gone.
state_file() {
    case "$1" in
    save) title="Save current state" ;;
    load) title="Load a saved state" ;;
    *) fail "state_file: no dialog for $1" ;;
    esac
    dialog=""
    for _ in $(seq 4); do
        xdotool key Escape # a menu left open by a stray click
        options_menu "$1"
        for _ in $(seq 25); do
            dialog="$(xdotool search --name "^$title\$" 2>/dev/null | head -1)"
            [ -n "$dialog" ] && break 2
            sleep 0.2
        done
    done
    [ -n "$dialog" ] || fail "no dialog titled \"$title\""
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 65)) click 1
    xdotool key ctrl+a
    xdotool type --delay 10 "$2"
    for _ in $(seq 10); do
        xdotool key Return
        sleep 0.5
        xdotool search --name "^$title\$" >/dev/null 2>&1 || return 0
    done
    fail "the dialog \"$title\" did not close"
}

# Debian's Python, which has the python3-jack-client and python3-numpy packages.
DEBIAN_PYTHON=/usr/bin/python3
need_jack_python() {
    "$DEBIAN_PYTHON" -c 'import jack, numpy' 2>/dev/null \
        || unavailable "python3-jack-client and python3-numpy are not installed (./dev test installs them)"
}

# listen_start: records the application's output with jack_client.py until
# listen_stop, which prints the notes heard (see jack_client.py listen).
listen_start() {
    rm -f "$TEST_DIR/stop" "$TEST_DIR/listening"
    "$DEBIAN_PYTHON" "$(dirname "$0")/jack_client.py" listen "$TEST_DIR" >"$TEST_DIR/heard.txt" 2>&1 &
    _LISTEN_PID=$!
    started $_LISTEN_PID
    for _ in $(seq 100); do
        [ -e "$TEST_DIR/listening" ] && return 0
        kill -0 $_LISTEN_PID 2>/dev/null || fail "the listening client ended: $(cat "$TEST_DIR/heard.txt")"
        sleep 0.1
    done
    fail "the listening client did not start within 10 s"
}
listen_stop() {
    touch "$TEST_DIR/stop"
    wait $_LISTEN_PID || fail "the listening client failed: $(cat "$TEST_DIR/heard.txt")"
    cat "$TEST_DIR/heard.txt"
}

# The default sound with only its first oscillator (no sub-oscillator, no
# second one), no chorus and no glide: its period is the note's, at once.
PLAIN_SOUND="--set sub=0 --set level2=0 --set chorus=0 --set glide=0"

# hz NOTE: the frequency of a MIDI note number.
hz() { awk -v n="$1" 'BEGIN { printf "%.2f", 440 * 2 ^ ((n - 69) / 12) }'; }

# heard_notes HZ...: the last listen heard exactly these notes, in order,
# each within 1 % (a sixth of a semitone), and silence at its end.
heard_notes() {
    notes="$(grep '^NOTE' "$TEST_DIR/heard.txt" | cut -d' ' -f3 | tr '\n' ' ')"
    [ "$(echo $notes | wc -w)" -eq $# ] || fail "heard notes at $notes Hz, expected $* Hz"
    i=1
    for want in "$@"; do
        got="$(echo $notes | cut -d' ' -f$i)"
        awk -v g="$got" -v w="$want" 'BEGIN { exit !(g / w > 0.99 && g / w < 1.01) }' || fail "note $i at $got Hz, expected $want Hz (all: $notes)"
        i=$((i + 1))
    done
    heard_silence_at_end
}

# heard_silence_at_end: the last listen ended in silence: no note hangs.
heard_silence_at_end() {
    end="$(grep '^END' "$TEST_DIR/heard.txt" | cut -d' ' -f2)"
    awk -v e="$end" 'BEGIN { exit !(e < 0.0001) }' || fail "still sounding at the end (peak $end): a note hangs"
}

# state_tool: the veltrane-state tool that CTest names.
state_tool() {
    [ -x "${VELTRANE_STATE_TOOL:-}" ] || unavailable "VELTRANE_STATE_TOOL does not name the veltrane-state tool"
    "$VELTRANE_STATE_TOOL" "$@"
}
