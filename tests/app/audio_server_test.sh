#!/bin/bash
# The audio server comes and goes. When the JACK server dies, the window title
# says the audio device is lost; when a server starts again, the application
# reopens its device by itself: its ports come back, connected to the
# playback device, and the title is plain again. Started with no server, it
# says so and connects when one appears. The chosen audio setup is kept.
. "$(dirname "$0")/lib.sh"
app_setup "$1"

write_settings
start_app

stop_jack
wait_window '^Veltrane - audio device lost'
start_jack
wait_ports
wait_window '^Veltrane$'

close_window
wait_exit
grep -q 'deviceType="JACK"' "$SETTINGS" || fail "the audio setup was not kept"

stop_jack
launch_app
wait_window '^Veltrane - no audio device'
start_jack
wait_ports
wait_window '^Veltrane$'
grep -q 'no audio device' "$TEST_DIR/app.log" || fail "nothing said on standard error: $(cat "$TEST_DIR/app.log")"

close_window
wait_exit
grep -q 'deviceType="JACK"' "$SETTINGS" || fail "the audio setup was not kept after starting without a server"
echo "PASSED"
