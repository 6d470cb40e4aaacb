#!/bin/sh
# The player's manual's check and HTML build, on a copy of docs/manual:
#   tests/tools/manual_check_test.sh BUILD
# The check passes on the manual as committed, and fails, naming them, on one
# changed number of a plot, one changed cell of a table and a version other
# than the project's; the HTML page is
# built with its pictures, and a link to a section the manual lacks fails it.
set -eu
build=$(realpath "$1")
repo=$(cd "$(dirname "$0")/../.." && pwd)
manual="$repo/tools/manual/manual.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cp -R "$repo/docs/manual" "$work/manual"
export VELTRANE_MANUAL="$work/manual"
"$manual" check "$build" || fail "the check fails on the manual as committed"

sed -i '2s/^\([^,]*\),[^,]*/\1,-99/' "$work/manual/data/filter.csv"
sed -i '0,/^| Output gain |/s/^| Output gain |/| Output level |/' "$work/manual/panel.md"
sed -i 's/^Version .*/Version 9.9.9/' "$work/manual/index.md"
if "$manual" check "$build" 2>"$work/check.log"; then
    fail "the check passes a changed plot, a changed table and another version"
fi
grep -q '^plot filter (filter.csv), 1 numbers differ, first: .*manual shows -99' "$work/check.log" \
    || fail "the check does not name the changed plot: $(cat "$work/check.log")"
grep -q '^table controls: ' "$work/check.log" || fail "the check does not name the changed table: $(cat "$work/check.log")"
grep -q 'index.md:[0-9]* names version 9.9.9' "$work/check.log" \
    || fail "the check does not name the other version: $(cat "$work/check.log")"
[ "$(grep -c '^\(plot\|table\) ' "$work/check.log")" -eq 2 ] || fail "the check names more than what changed: $(cat "$work/check.log")"

"$manual" html "$work/html" || fail "the HTML page is not built"
grep -q '<h1 id="panel">' "$work/html/index.html" || fail "the page has no section for panel.md"
grep -q 'href="#panel"' "$work/html/index.html" || fail "the links to panel.md do not lead into the page"
for picture in $(grep -o 'src="pictures/[^"]*"' "$work/html/index.html" | cut -d'"' -f2); do
    [ -f "$work/html/$picture" ] || fail "the page shows $picture, which is not beside it"
done
echo 'See [nowhere](#no-such-section).' >>"$work/manual/troubleshooting.md"
if "$manual" html "$work/html" 2>"$work/html.log"; then
    fail "the HTML build passes a link to a missing section"
fi
grep -q 'no-such-section' "$work/html.log" || fail "the HTML build does not name the broken link: $(cat "$work/html.log")"
echo "PASSED: the manual's check and HTML build"
