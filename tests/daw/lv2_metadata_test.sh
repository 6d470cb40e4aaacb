#!/bin/bash
# The LV2 bundle as hosts read it, offline: lv2_validate finds nothing in its
# Turtle but the complaints explained below; lilv (lv2info, lv2ls) sees an
# instrument by us with a MIDI input, two audio outputs, every parameter as a
# control input and the 51 programs as presets.
# Arguments: the bundle, the veltrane-render tool (for the parameter IDs).
. "$(dirname "$0")/lib.sh"
need lv2_validate sord_validate lv2info lv2ls sordi
[ -x "$2" ] || fail "no veltrane-render at $2"
daw_setup
use_lv2 "$1" with-schemas

# What lv2_validate may say about the Turtle that DPF writes, one pattern per
# complaint (a complaint: "error: MESSAGE | SUBJECT | PREDICATE | OBJECT").
allowed=(
    # The programs interface of KXStudio's extension (a host that knows it,
    # Carla or Qtractor, lists and selects the programs through it), and the
    # panel's, through which such a host tells the panel of its choice, whose
    # schema no Debian package ships: it cannot be known as extension data.
    '^error: Object not in range <http://lv2plug\.in/ns/lv2core#ExtensionData> \| https://veltrane\.dev/lv2/veltrane(#DPF_UI)? \| http://lv2plug\.in/ns/lv2core#extensionData \| http://kxstudio\.sf\.net/ns/lv2ext/programs#(UI)?Interface$'
    # The brand and label that MOD's devices show, from MOD's schema, which no
    # Debian package ships either.
    '^error: (Use of undefined property|Property <http://moddevices\.com/ns/mod#(brand|label)> has no label) \| https://veltrane\.dev/lv2/veltrane \| http://moddevices\.com/ns/mod#(brand|label) \| Veltrane$'
    # lv2_validate names a schema file that Debian's lv2-dev does not ship.
    '^Skipping file /usr/lib/lv2/'
    '^Found [0-9]+ errors among [0-9]+ files'
)
lv2_validate "$BUNDLE"/*.ttl >"$TEST_DIR/validate.txt" 2>&1
# one line per complaint: the message and the triple on the lines under it
complaints="$(awk '/^(error|warning):/ { if (c != "") print c; c = $0; next }
                   /^[ \t]+[^ \t]/ { sub(/^[ \t]+/, ""); c = c " | " $0; next }
                   /^$/ { next }
                   { if (c != "") print c; c = ""; print }
                   END { if (c != "") print c }' "$TEST_DIR/validate.txt")"
unexplained="$complaints"
for pattern in "${allowed[@]}"; do
    unexplained="$(grep -v -E "$pattern" <<<"$unexplained")"
done
[ -z "$unexplained" ] || fail "lv2_validate: $unexplained"
grep -q '^error: Object not in range .* | https://veltrane.dev/lv2/veltrane | ' <<<"$complaints" \
    || fail "lv2_validate ran no check of the bundle: $(cat "$TEST_DIR/validate.txt")"

[ "$(lv2ls | grep -cxF "$LV2_URI")" = 1 ] || fail "lv2ls does not list $LV2_URI once: $(lv2ls)"

lv2info "$LV2_URI" >"$TEST_DIR/lv2info.txt" || fail "lv2info: $(cat "$TEST_DIR/lv2info.txt")"
# Listed once is not enough: lilv reads the first bundle with this URI on its
# path (Debian's searches /usr/lib/x86_64-linux-gnu/lv2 before /usr/lib/lv2),
# which must be the one under test.
# (the plug-in's own "Bundle:" line, indented once; its UI's lines are deeper)
read_from="$(sed -n 's|^\tBundle:[[:space:]]*file://||p' "$TEST_DIR/lv2info.txt")"
[ -n "$read_from" ] && [ "$(realpath "$read_from")" = "$(realpath "$BUNDLE")" ] \
    || fail "lilv read the plug-in from '$read_from', not from $BUNDLE"
for line in "Class: *Instrument Plugin" "Author: *Veltrane" "Author Homepage: *https://veltrane.dev"; do
    grep -qx "[[:space:]]*$line" "$TEST_DIR/lv2info.txt" || fail "lv2info has no line \"$line\""
done
presets="$(sed -n '/^\tPresets:/,/^$/p' "$TEST_DIR/lv2info.txt" | sed '1d;/^$/d;s/^[[:space:]]*//' | sort)"
[ "$(wc -l <<<"$presets")" = 51 ] || fail "51 presets expected, lv2info lists: $presets"
grep -qx "Research Init" <<<"$presets" || fail "no preset \"Research Init\""
[ "$(grep -c '^ROM block [0-4][0-9] (approx.)$' <<<"$presets")" = 50 ] || fail "not 50 ROM block presets: $presets"

lv2info -p "$TEST_DIR/plugin.ttl" "$LV2_URI" >/dev/null || fail "lv2info -p failed"
sordi "$TEST_DIR/plugin.ttl" >"$TEST_DIR/plugin.nt" 2>/dev/null || fail "sordi cannot read lv2info's Turtle"
# Every parameter a control input, its symbol the parameter's ID, in host order.
# The atom ports also carry text, DPF's messages between the panel and the
# plug-in.
ids="$("$2" --print-params | cut -d' ' -f1)"
[ "$(wc -l <<<"$ids")" = 43 ] || fail "veltrane-render lists not 43 parameters: $ids"
expected="port 0 lv2_audio_out_1 AudioPort OutputPort
port 1 lv2_audio_out_2 AudioPort OutputPort
port 2 lv2_events_in AtomPort InputPort supports MidiEvent Position String
port 3 lv2_events_out AtomPort OutputPort supports String
$(awk '{ print "port " NR + 3 " " $1 " ControlPort InputPort" }' <<<"$ids")"
actual="$(py lv2_description.py "$LV2_URI" "$TEST_DIR/plugin.nt")"
[ "$actual" = "$expected" ] || fail "lilv sees:
$actual
expected:
$expected"
echo "PASSED"
