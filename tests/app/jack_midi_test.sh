#!/bin/bash
# The application's JACK MIDI input. A JACK client of ours sends a phrase to
# Veltrane:midi_in and records the application's outputs in the same cycles:
# every note starts at the frame its event carries, at the right pitch, and
# the recording equals what veltrane-render makes of the same events (see
# jack_client.py for how the running engine is made comparable with a fresh
# render). After the JACK server is killed and started again, the port comes
# back by itself and plays the same. A server that refuses the port leaves the
# audio playing and the title saying so.
. "$(dirname "$0")/lib.sh"
app_setup "$1"
need_jack_python
[ -x "${VELTRANE_RENDER_TOOL:-}" ] || unavailable "VELTRANE_RENDER_TOOL does not name the veltrane-render tool"
client="$(dirname "$0")/jack_client.py"

# shellcheck disable=SC2086 # PLAIN_SOUND is a list of options
write_settings "<VALUE name=\"filterState\" val=\"$(state_tool encode $PLAIN_SOUND)\"/>"
start_app
wait_midi_port
phrase() {
    # shellcheck disable=SC2086
    "$DEBIAN_PYTHON" "$client" phrase "$VELTRANE_RENDER_TOOL" "$TEST_DIR" $PLAIN_SOUND || fail "$1"
}
phrase "the phrase through the JACK MIDI port"

stop_jack
wait_window '^Veltrane - audio device lost'
start_jack
wait_ports
wait_midi_port
wait_window '^Veltrane$'
phrase "the phrase after the JACK server came back"

close_window
wait_exit

# A server with no port to spare for the MIDI input: the dummy device's four
# ports, one held by another client and the application's two outputs fill
# it (JACK keeps one of its maximum to itself). The audio plays on (the computer keyboard is heard once the other
# client has let its port go) and the title says why MIDI is missing.
stop_jack
JACK_PORT_MAX=8 start_jack
"$DEBIAN_PYTHON" -c 'import jack, sys, time
client = jack.Client("vt-hold", no_start_server=True)
client.inports.register("in")
client.activate()
open(sys.argv[1], "w").close()
time.sleep(600)' "$TEST_DIR/holding" &
holder=$!
started $holder
wait_for "no client holding a port" test -e "$TEST_DIR/holding"
launch_app
wait_window '^Veltrane - MIDI input unavailable'
wait_ports
jack_lsp | grep -q '^Veltrane:midi_in$' && fail "a MIDI port beyond the server's limit"
kill $holder
wait $holder 2>/dev/null
xdotool windowfocus --sync "$WINDOW"
listen_start
xdotool keydown z sleep 0.3 keyup z sleep 1.5 # the default release is a quarter of a second
listen_stop
heard_notes "$(hz 36)"
close_window
wait_exit
echo "PASSED"
