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

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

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

_cleanup() {
    # JACK clients first: one whose server has gone may hang while closing.
    _stop $APP_PID $_STARTED_PIDS
    _stop $_JACK_PID $_XVFB_PID
    wait 2>/dev/null
    [ -n "$TEST_DIR" ] && rm -rf "$TEST_DIR"
}

# started PID: a process this test started, ended with the others at exit.
started() { _STARTED_PIDS="$_STARTED_PIDS $1"; }

# need TOOL...: skips unless every tool is installed.
need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (./dev test installs it)"
    done
}

# make_test_dir: a private folder, removed at exit, with HOME inside it.
make_test_dir() {
    TEST_DIR="$(mktemp -d)"
    trap _cleanup EXIT
    export HOME="$TEST_DIR/home"
    mkdir -p "$HOME/.config"
}

# start_jack: a dummy JACK server at 48 kHz of this test's own, which no
# other JACK client of the machine sees. JACK keeps at most 8 servers in its
# registry and frees the entry of one that died without stopping only when a
# server of the same name starts: the name is the test script's, not the run's.
start_jack() {
    export JACK_DEFAULT_SERVER="veltrane-test-$(printf %s "$(realpath "$0")" | cksum | cut -d' ' -f1)"
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$TEST_DIR/jack.log" 2>&1 &
    _JACK_PID=$!
    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && return 0
        kill -0 "$_JACK_PID" 2>/dev/null || skip "jackd cannot run here: $(cat "$TEST_DIR/jack.log")"
        sleep 0.2
    done
    skip "jackd did not come up"
}

# app_setup APP: starts a display and an audio server of this test's own.
app_setup() {
    APP="$1"
    [ -x "$APP" ] || fail "no application at $APP"
    need Xvfb jackd jack_lsp xdotool
    make_test_dir
    SETTINGS="$HOME/.config/Veltrane.settings"

    display=$(( 100 + $$ % 400 ))
    Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$TEST_DIR/xvfb.log" 2>&1 &
    _XVFB_PID=$!
    export DISPLAY=":$display"
    start_jack
    for _ in $(seq 50); do
        xdotool getmouselocation >/dev/null 2>&1 && return 0
        kill -0 "$_XVFB_PID" 2>/dev/null || skip "Xvfb cannot run here: $(cat "$TEST_DIR/xvfb.log")"
        sleep 0.2
    done
    skip "Xvfb did not come up"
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

# launch_app: starts the application in the background.
launch_app() {
    "$APP" >"$TEST_DIR/app.log" 2>&1 &
    APP_PID=$!
}

# wait_window TITLE-REGEX: waits for the main window under that title, at the
# front panel's size (at least 1000 wide), and sets WINDOW to it.
wait_window() {
    for _ in $(seq 100); do
        WINDOW="$(xdotool search --name "$1" 2>/dev/null | head -1)"
        if [ -n "$WINDOW" ] && eval "$(xdotool getwindowgeometry --shell "$WINDOW" 2>/dev/null)"; then
            [ "$WIDTH" -ge 1000 ] && return 0
        fi
        kill -0 "$APP_PID" 2>/dev/null || fail "the application exited: $(cat "$TEST_DIR/app.log")"
        sleep 0.2
    done
    fail "no window titled $1, 1000 or more wide, within 20 s"
}

# wait_ports: waits for the application's JACK ports, connected to the device.
wait_ports() {
    for _ in $(seq 100); do
        jack_lsp -c 2>/dev/null | grep -A1 '^Veltrane:out_1' | grep -q 'system:playback_1' && return 0
        sleep 0.2
    done
    fail "no JACK ports of the application, connected to the playback device, within 20 s"
}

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
# The editor is 1440 by 531, or 741 high with the additional controls shown.
editor_origin() {
    eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
    border=$(((WIDTH - 1440) / 2))
    [ "$border" -ge 0 ] && [ "$border" -lt 10 ] || fail "the window is $WIDTH wide, expected the editor's 1440 and a border"
    LEFT=$((X + border))
    title=$((HEIGHT - border - 531))
    [ "$title" -ge 60 ] && title=$((HEIGHT - border - 741))
    [ "$title" -ge "$border" ] && [ "$title" -lt 60 ] || fail "the window is $HEIGHT high, expected the editor's 531 or 741 and a title bar"
    TOP=$((Y + title))
    EDITOR_X=$border
    EDITOR_Y=$title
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
# box 70,330,450,32 at scale 0.703125).
DISPLAY_LINE_1="49 232 316 22"

# memory_select_up: one step of the mouse wheel on the Memory Select knob,
# which loads the next program (panel centre 1798, 578 at scale 0.703125).
memory_select_up() {
    editor_origin
    xdotool mousemove $((LEFT + 1264)) $((TOP + 406)) click 4
}

# next_program: a Memory Select step that has reached the panel: returns once
# the display shows another program name.
next_program() {
    sleep 0.5 # the first paint
    editor_origin
    window_shot "$TEST_DIR/program-before.png"
    memory_select_up
    for _ in $(seq 20); do
        sleep 0.3
        window_shot "$TEST_DIR/program-after.png"
        changed "$TEST_DIR/program-before.png" "$TEST_DIR/program-after.png" $DISPLAY_LINE_1 && return 0
    done
    fail "the display did not show the next program"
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
    for _ in $(seq 100); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            wait "$APP_PID"
            status=$?
            APP_PID=""
            [ "$status" -eq 0 ] || fail "the application exited with status $status"
            return 0
        fi
        sleep 0.2
    done
    fail "the application did not quit within 20 s"
}

# screenshot FILE.png: the whole screen.
screenshot() {
    xwd -root -silent | convert xwd:- "$1"
}

# find_window: sets WINDOW to the main window again (a reset to the default
# state gives it a new one).
find_window() { wait_window '^Veltrane$'; }

# options_menu save|load|reset: opens the title bar's Options menu and picks
# "Save current state...", "Load a saved state..." or "Reset to default state".
options_menu() {
    case "$1" in
    save) item_y=43 ;;
    load) item_y=65 ;;
    reset) item_y=97 ;;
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

# state_tool: the veltrane-state tool that CTest names, or a skip.
state_tool() {
    [ -x "${VELTRANE_STATE_TOOL:-}" ] || skip "VELTRANE_STATE_TOOL does not name the veltrane-state tool"
    "$VELTRANE_STATE_TOOL" "$@"
}
