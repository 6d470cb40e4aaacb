#!/bin/bash
# Ardour 7, headless, plays the phrase through the plug-in on a MIDI track,
# with a factory preset and controls set from its Lua (some beyond their
# range); its export must equal, sample for sample, what veltrane-render
# makes of the same MIDI file with the same program and settings.
# Arguments: LV2 or VST3, the plug-in's bundle, the veltrane-render tool, and
# optionally a session that an earlier release saved (sessions/), which is
# played as it was saved instead of a new one, against the settings it was
# saved with (its render-settings).
. "$(dirname "$0")/lib.sh"
format="$1" bundle="$2" render="$3" saved="${4:-}"
need ardour7-lua ardour7-export
[ -x "$render" ] || fail "no veltrane-render at $render"
daw_setup

preset="ROM block 05 (approx.)" program=6
case "$format" in
LV2)
    use_lv2 "$bundle" # the only LV2 plug-in Ardour finds, unless it is the installed one
    plugin="$LV2_URI"
    # LV2 control ports, by their names, in the parameters' own units, two
    # beyond their ports' range, which Ardour passes on as they are and the
    # plug-in must clamp. (Ardour holds a control port set to NaN at its
    # maximum: the plug-in never sees it; the plug-in host tests send it.)
    controls=("Filter Hz=700" "Chorus mix=0" "Sub oscillator=1e9" "OSC2 detune cents=-1e9")
    settings=(--set cutoff=700 --set chorus=0 --set sub=1 --set detune=-50)
    ;;
VST3)
    [ -d "$bundle/Contents" ] || fail "no VST3 bundle at $bundle"
    scanner=/usr/lib/ardour7/ardour-vst3-scanner
    [ -x "$scanner" ] || unavailable "this Ardour has no VST3 scanner"
    # The package's bundle is played where it is installed, found as a
    # user's Ardour finds it; the build's is copied where only this test looks.
    copy="$bundle"
    if [ "$(dirname "$bundle")" != /usr/lib/vst3 ]; then
        mkdir -p "$HOME/.vst3"
        cp -r "$bundle" "$HOME/.vst3/"
        copy="$HOME/.vst3/$(basename "$bundle")"
        # ardour7-lua only reads Ardour's plug-in cache, which its scanner
        # fills; Ardour takes an entry only when the plug-in is older than
        # it, to the second (an installed one is as old as its package).
        find "$copy" -exec touch -d "1 minute ago" {} +
    fi
    LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" "$copy" >"$TEST_DIR/scan.log" 2>&1 \
        || fail "Ardour's VST3 scanner: $(cat "$TEST_DIR/scan.log")"
    plugin=Veltrane
    # VST3 parameters, normalised (these two are 0..1 in their own units
    # too), one beyond the normalised range and one NaN, which Ardour passes
    # on as it is.
    controls=("Chorus mix=0" "Sub oscillator=0.6" "OSC2 detune cents=-3" "Resonance=nan")
    settings=(--set chorus=0 --set sub=0.6 --set detune=-50 --set res=0.25)
    ;;
*) fail "the format is LV2 or VST3, not $format" ;;
esac

session="$TEST_DIR/session"
py phrase.py "$TEST_DIR/phrase.mid" || fail "cannot write the phrase"
if [ -n "$saved" ]; then
    [ -f "$saved/phrase.ardour" ] || fail "no saved session at $saved"
    # The settings the session was saved with, as veltrane-render's options,
    # one to a line.
    mapfile -t settings <"$saved/render-settings" || fail "no render-settings beside $saved/phrase.ardour"
    cp -R "$saved" "$session"
else
    ardour7-lua "$DAW_DIR/ardour_session.lua" "$session" phrase "$format" "$plugin" "$preset" 4 "${controls[@]}" \
        >"$TEST_DIR/session.log" 2>&1 || fail "ardour7-lua could not build the session: $(cat "$TEST_DIR/session.log")"
fi
mapfile -t region_files < <(find "$session/interchange" -path '*/midifiles/*.mid')
[ "${#region_files[@]}" = 1 ] || fail "not one MIDI file in the session: ${region_files[*]}"
cp "$TEST_DIR/phrase.mid" "${region_files[0]}"

ardour7-export -b float -o "$TEST_DIR/ardour.wav" "$session" phrase >"$TEST_DIR/export.log" 2>&1 \
    || fail "ardour7-export: $(cat "$TEST_DIR/export.log")"
"$render" --program $program "${settings[@]}" --tail 3 "$TEST_DIR/phrase.mid" "$TEST_DIR/reference.wav" \
    >"$TEST_DIR/render.log" 2>&1 || fail "veltrane-render: $(cat "$TEST_DIR/render.log")"
# No offset, no gain: any difference beyond rounding is a fault. The gain may
# stray from 1 by no more than the residual may (-100 dB, 1e-5): a float
# export at unity fader and centred panner carries the samples unchanged, and
# even a 0.1 dB level fault (1.2e-2) is a thousand times beyond it.
py compare.py "$TEST_DIR/ardour.wav" "$TEST_DIR/reference.wav" 0 0.99999 -100 1e-5 || fail "Ardour's export differs"
echo "PASSED"
