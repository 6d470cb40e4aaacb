# Helpers for the tests that run the plug-ins in real hosts; the app tests'
# helpers (skip, fail, a private folder and JACK server, cleanup) come along.
# Source it from a test script in this folder.
DAW_DIR="$(cd "$(dirname "$0")" && pwd)"
. "$DAW_DIR/../app/lib.sh"

LV2_URI="https://veltrane.dev/lv2/veltrane"

# daw_setup: the private folder, and Debian's Python with numpy for the
# helpers in this folder.
daw_setup() {
    /usr/bin/python3 -c "import numpy" 2>/dev/null || skip "python3-numpy is not installed (./dev test installs it)"
    make_test_dir
}

py() { /usr/bin/python3 "$DAW_DIR/$1" "${@:2}"; }

# use_lv2 BUNDLE: a copy of the bundle that is the only plug-in on LV2_PATH,
# besides the LV2 schema bundles in /usr/lib/lv2 when "with-schemas" follows
# (lilv takes plug-in classes such as "Instrument Plugin" from them). A bundle
# the package installed is used where it is, found as hosts find it, with no
# LV2_PATH.
use_lv2() {
    [ -f "$1/manifest.ttl" ] || fail "no LV2 bundle at $1"
    if [ "$(dirname "$1")" = /usr/lib/lv2 ]; then
        BUNDLE="$1"
        unset LV2_PATH
        return 0
    fi
    mkdir -p "$TEST_DIR/lv2"
    cp -r "$1" "$TEST_DIR/lv2/"
    BUNDLE="$TEST_DIR/lv2/$(basename "$1")"
    export LV2_PATH="$TEST_DIR/lv2"
    [ "${2:-}" = with-schemas ] && export LV2_PATH="$LV2_PATH:/usr/lib/lv2"
    return 0
}
