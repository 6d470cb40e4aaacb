#!/bin/bash
# The LV2 bundle as hosts read it, offline: lv2_validate finds nothing in its
# Turtle but the complaints explained below; lilv (lv2info, lv2ls) sees an
# instrument by us with a MIDI input, two audio outputs, every parameter as a
# patch:writable property and the 51 programs as presets.
# Arguments: the bundle, the veltrane-render tool (for the parameter IDs).
. "$(dirname "$0")/lib.sh"
need lv2_validate sord_validate lv2info lv2ls sordi
[ -x "$2" ] || fail "no veltrane-render at $2"
daw_setup
use_lv2 "$1" with-schemas

# What lv2_validate may say about JUCE's Turtle, one pattern per complaint
# (a complaint: "error: MESSAGE | SUBJECT | PREDICATE | OBJECT").
allowed=(
    # JUCE's wrapper (juce_LV2_Client.cpp:1059) marks each choice parameter
    # "lv2:portProperty lv2:enumeration", and lv2:portProperty has the domain
    # lv2:Port (lv2core.ttl:367): these parameters are patch properties, not
    # ports. A hint only: the scale points beside it are valid, and Ardour
    # shows the choices.
    '^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> \| https://veltrane\.dev/lv2/veltrane:[a-z0-9]+ \| http://lv2plug\.in/ns/lv2core#portProperty \| http://lv2plug\.in/ns/lv2core#enumeration$'
    # doap:maintainer and doap:release have the domain doap:Project, which
    # lv2core 1.18 no longer makes lv2:Plugin a subclass of (lv2core.ttl:44);
    # lilv reads the plug-in's author from exactly these (lv2info's "Author").
    '^error: Subject not in domain <http://usefulinc\.com/ns/doap#Project> \| https://veltrane\.dev/lv2/veltrane \| http://usefulinc\.com/ns/doap#(maintainer|release) \| b[0-9]+$'
    # ui.ttl lists the feature ui:noUserResize (ui.ttl:95) as extension data
    # (juce_LV2_Client.cpp:1354, "always present in the extension data
    # array"); a host only asks for extension data it knows by that name.
    '^error: Object not in range <http://lv2plug\.in/ns/lv2core#ExtensionData> \| https://veltrane\.dev/lv2/veltrane:UI \| http://lv2plug\.in/ns/lv2core#extensionData \| http://lv2plug\.in/ns/extensions/ui#noUserResize$'
    # ...and the extension data opts:interface (options.ttl:22) as an optional
    # feature (juce_LV2_Client.cpp:1367); the feature it needs, opts:options,
    # is listed too, and a host ignores optional features it does not know.
    '^error: Object not in range <http://lv2plug\.in/ns/lv2core#Feature> \| https://veltrane\.dev/lv2/veltrane:UI \| http://lv2plug\.in/ns/lv2core#optionalFeature \| http://lv2plug\.in/ns/ext/options#interface$'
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
grep -q '^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port>' <<<"$complaints" \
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
for line in "Class: *Instrument Plugin" "Author: *Veltrane" "Author Email: *mailto:contact@veltrane.dev" \
    "Author Homepage: *https://veltrane.dev"; do
    grep -qx "[[:space:]]*$line" "$TEST_DIR/lv2info.txt" || fail "lv2info has no line \"$line\""
done
presets="$(sed -n '/^\tPresets:/,/^$/p' "$TEST_DIR/lv2info.txt" | sed '1d;/^$/d;s/^[[:space:]]*//' | sort)"
[ "$(wc -l <<<"$presets")" = 51 ] || fail "51 presets expected, lv2info lists: $presets"
grep -qx "Research Init" <<<"$presets" || fail "no preset \"Research Init\""
[ "$(grep -c '^ROM block [0-4][0-9] (approx.)$' <<<"$presets")" = 50 ] || fail "not 50 ROM block presets: $presets"

lv2info -p "$TEST_DIR/plugin.ttl" "$LV2_URI" >/dev/null || fail "lv2info -p failed"
sordi "$TEST_DIR/plugin.ttl" >"$TEST_DIR/plugin.nt" 2>/dev/null || fail "sordi cannot read lv2info's Turtle"
ids="$("$2" --print-params | cut -d' ' -f1 | LC_ALL=C sort | tr '\n' ' ')"
[ "$(wc -w <<<"$ids")" = 43 ] || fail "veltrane-render lists not 43 parameters: $ids"
expected="port 0 audio_out_1 AudioPort OutputPort
port 1 audio_out_2 AudioPort OutputPort
port 2 in AtomPort InputPort supports Message MidiEvent Position
port 3 out AtomPort OutputPort supports Message
port 4 latency ControlPort OutputPort
port 5 freeWheeling ControlPort InputPort
port 6 enabled ControlPort InputPort
writable ${ids% }
readable ${ids% }"
actual="$(py lv2_description.py "$LV2_URI" "$TEST_DIR/plugin.nt")"
[ "$actual" = "$expected" ] || fail "lilv sees:
$actual
expected:
$expected"
echo "PASSED"
