#!/bin/bash
# Clean-ups compose: a test that registers one of its own (the installed-
# package test purges its package) and then sets up a private folder and a
# JACK server still gets both taken down when it fails between the two, last
# set up first. Each case runs a small test script of its own and looks at
# what it left.
. "$(dirname "$0")/lib.sh"
need jackd jack_lsp
lib="$(realpath "$(dirname "$0")/lib.sh")"
record="$(mktemp)"
at_exit "rm -f '$record'"

for failing_at in "after make_test_dir" "after start_jack"; do
    : >"$record"
    bash -c '
        . "$1"
        at_exit "echo own clean-up, the folder gone: \$([ -e \"\$folder\" ] || echo yes) >>\"$2\""
        make_test_dir
        folder="$TEST_DIR"
        echo "folder $folder" >>"$2"
        if [ "$3" = "after start_jack" ]; then
            start_jack
            echo "jack $_JACK_PID" >>"$2"
        fi
        fail "on purpose, $3"
    ' case "$lib" "$record" "$failing_at" >/dev/null && fail "the case script did not fail ($failing_at)"
    grep -q "^own clean-up" "$record" || fail "$failing_at: the test's own clean-up did not run: $(cat "$record")"
    grep -qx "own clean-up, the folder gone: yes" "$record" || fail "$failing_at: the test's own clean-up ran before the folder's"
    folder="$(sed -n 's/^folder //p' "$record")"
    [ -n "$folder" ] && [ ! -e "$folder" ] || fail "$failing_at: the private folder '$folder' was left"
    jack="$(sed -n 's/^jack //p' "$record")"
    if [ -n "$jack" ] && kill -0 "$jack" 2>/dev/null; then
        kill "$jack"
        fail "$failing_at: the JACK server $jack was left running"
    fi
done
echo PASSED
