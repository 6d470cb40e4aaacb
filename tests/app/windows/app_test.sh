#!/bin/bash
# The Windows application as a user meets it, under Wine (run inside
# tools/windows/under-wine.sh, which gives a prefix of its own and a display):
# - with a sound card (ALSA's default device, through Wine's audio driver,
#   writes what it is given to a file here) the front panel opens, titled
#   plainly, with the display lit; the computer keyboard's Z sounds a note;
#   the window's close request (what taskkill and the taskbar send) quits with
#   status 0 and the sound and the audio setup are saved in
#   %APPDATA%\Veltrane\Veltrane.settings;
# - without one, the title says so and no audio setup is saved.
# A screenshot of the panel goes to $PANEL_SCREENSHOTS/windows-panel.png when
# that is set.
#   tests/app/windows/app_test.sh PATH/TO/Veltrane.exe
. "$(dirname "$0")/../lib.sh"
APP="$1"
[ -f "$APP" ] || fail "no application at $APP"
[ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] || fail "run this inside tools/windows/under-wine.sh"
out="${PANEL_SCREENSHOTS:-}"
[ -n "$out" ] && out="$(cd "$out" && pwd)"
need wine xdotool convert python3
make_test_dir
settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Veltrane/Veltrane.settings"
# The settings are the test's to make and to take away: the prefix may be
# checked for what an uninstaller left afterwards.
[ -e "$(dirname "$settings")" ] && fail "the prefix already holds Veltrane's settings: run in a fresh one"
at_exit 'rm -rf "$(dirname "$settings")"'
sound="$TEST_DIR/sound-card.raw"

# alsa_with_card yes|no: ALSA's whole configuration for Wine, with a default
# device that writes to $sound, or with no device at all.
alsa_with_card() {
    export ALSA_CONFIG_PATH="$TEST_DIR/alsa-$1.conf"
    if [ "$1" = yes ]; then
        printf 'pcm.!default {\n type file\n slave { pcm { type null } }\n file "%s"\n format "raw"\n}\n' "$sound"
    else
        echo "# no devices"
    fi >"$ALSA_CONFIG_PATH"
}

launch() {
    rm -f "$sound"
    wine "$APP" >"$TEST_DIR/app.log" 2>&1 &
    APP_PID=$!
}

# quit: what taskkill sends, a close request to the window; the application
# must save and exit with status 0.
quit() {
    wine taskkill /IM "$(basename "$APP")" >/dev/null 2>&1 || fail "taskkill found no application to close"
    wait_exit
}

# Bytes of the sound card's file past OFFSET that are not zero: silence is
# zero in every sample format.
sounding_bytes() {
    python3 -c 'import sys; d = open(sys.argv[1], "rb").read()[int(sys.argv[2]):]; print(len(d) - d.count(0))' "$sound" "$1"
}

# With a sound card.
alsa_with_card yes
launch
wait_window '^Veltrane'
wait_display_lit
[ -n "$out" ] && window_shot "$out/windows-panel.png"
title="$(xdotool getwindowname "$WINDOW")"
[ "$title" = Veltrane ] || fail "with a sound card the title reads \"$title\""
[ -s "$sound" ] || fail "the sound card was never opened"
xdotool windowfocus --sync "$WINDOW"
sleep 0.5
before=$(stat -c %s "$sound")
[ "$(sounding_bytes 0)" -eq 0 ] || fail "the sound card heard something before a key was pressed"
xdotool keydown z sleep 0.5 keyup z sleep 0.5
heard=$(sounding_bytes "$before")
[ "$heard" -gt 1000 ] || fail "the Z key sounded no note ($heard bytes of sound)"
quit
grep -q '<VALUE name="filterState"' "$settings" || fail "no sound saved in $settings"
grep -q 'audioOutputDeviceName="[^"]' "$settings" || fail "no audio device saved in $settings: $(cat "$settings")"

# Without one.
rm -f "$settings"
alsa_with_card no
launch
wait_window '^Veltrane - no audio device, waiting for it$'
quit
grep -q '<VALUE name="filterState"' "$settings" || fail "no sound saved in $settings"
! grep -q audioSetup "$settings" || fail "an audio setup was saved while no device played"
echo "PASSED"
