#!/bin/bash
# The application starts no other program to show and play its panel: JUCE's
# X11 code would run gsettings and dconf (where they are installed) to ask the
# desktop for its theme and scale. The fork witness, loaded into the
# application, logs every fork it makes, whoever in it calls fork.
. "$(dirname "$0")/lib.sh"
app_setup "$1"
[ -f "${VELTRANE_FORK_WITNESS:-}" ] || fail "no fork witness library (VELTRANE_FORK_WITNESS; CTest sets it)"
# JUCE would run gsettings only where it finds it: without it this proves nothing.
[ -x /usr/bin/gsettings ] || unavailable "gsettings (libglib2.0-bin) is not installed: ./dev installs it"

forks="$TEST_DIR/forks.log"
# The witness itself: a shell that runs a program forks.
env LD_PRELOAD="$VELTRANE_FORK_WITNESS" VELTRANE_FORK_LOG="$forks" bash -c '/bin/true; /bin/true'
grep -q "forked" "$forks" || fail "the fork witness saw no fork of a shell running a program"
rm "$forks"

write_settings
launch_app env LD_PRELOAD="$VELTRANE_FORK_WITNESS" VELTRANE_FORK_LOG="$forks" "$APP"
wait_window '^Veltrane$'
wait_ports
next_program 1
close_window
wait_exit
[ ! -s "$forks" ] || fail "the application started other programs: $(cat "$forks")"
echo "PASSED"
