#!/bin/sh
# Remakes the short demos the README links to: factory programs playing the
# example phrase through veltrane-render, as Ogg Vorbis files in docs/sounds/,
# each with a spectrogram picture (0 to 8 kHz) beside it.
#   tools/make-demos.sh [BUILD_DIR]     (default build/, after ./dev test)
# Needs oggenc (vorbis-tools) and sox, which ./dev installs.
set -eu
cd "$(dirname "$0")/.."
render="${1:-build}/tools/veltrane-render"
out=docs/sounds
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# program number, file name, title
while IFS='|' read -r program name title; do
    "$render" --program "$program" tools/examples/phrase.mid "$work/$name.wav"
    # oggenc remarks on the WAV's padding chunk even when quiet: keep its words for failures
    oggenc --quiet --quality 5 --title "Veltrane: $title" --output "$out/$name.ogg" "$work/$name.wav" \
        2>"$work/oggenc.log" || { cat "$work/oggenc.log" >&2; exit 1; }
    sox -V1 "$work/$name.wav" -n remix 1 rate 16k \
        spectrogram -x 800 -y 257 -z 90 -t "Veltrane: $title (program $program)" -c "tools/make-demos.sh" \
        -o "$out/$name.png"
    echo "$out/$name.ogg"
done <<'PROGRAMS'
2|round-sub-bass|Round Sub Bass
4|fat-detuned-saws|Fat Detuned Saws
6|acid-squelch|Acid Squelch
16|portamento-saw|Portamento Saw
49|warm-analog-bass|Warm Analog Bass
PROGRAMS
