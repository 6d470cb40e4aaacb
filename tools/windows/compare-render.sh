#!/bin/sh
# Renders the example phrase with the Linux build's veltrane-render and with
# the Windows build's under Wine, in the fast and the exact form, and prints
# how far apart each pair lies.
#   tools/windows/compare-render.sh LINUX-BUILD WINDOWS-BUILD [MIDI-FILE]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
linux="$1/tools/veltrane-render"
windows="$2/tools/veltrane-render.exe"
phrase=${3:-$repo/tools/examples/phrase.mid}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for form in fast exact; do
    option=""
    [ $form = exact ] && option=--exact
    "$linux" $option "$phrase" "$work/linux-$form.wav"
    # Wine finds this machine's files through its drive Z:.
    "$here/under-wine.sh" wine "$windows" $option "Z:$phrase" "Z:$work/windows-$form.wav"
done

PYTHONPATH="$repo/tests/daw" /usr/bin/python3 - "$work" <<'EOF'
import sys
import numpy as np
import wav
for form in ("fast", "exact"):
    a = wav.read(f"{sys.argv[1]}/linux-{form}.wav")
    b = wav.read(f"{sys.argv[1]}/windows-{form}.wav")
    same = a[0] == b[0] and a[1].shape == b[1].shape
    differ = int(np.count_nonzero(a[1] != b[1])) if same else -1
    apart = float(np.abs(a[1] - b[1]).max()) if same else float("nan")
    print(f"{form:5}: {a[1].size} samples, {differ} differ, by at most {apart:.3g}")
EOF
