#!/bin/sh
# Runs a command with an X display: the caller's, or a virtual one of its own.
if [ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null; then
    exec "$@"
fi
# A bare server has no window manager, so the window-manager atoms JUCE only
# looks up (never creates) would be missing and its first window would fail;
# setting them on the root window creates them, as a window manager would
# (the server must then not reset when that client leaves).
exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24 -noreset" sh -c '
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
                _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_WINDOW_TYPE_NORMAL; do
        xprop -root -f "$atom" 8s -set "$atom" ""
    done
    # ends before ctest would kill the server and leave the test running on
    exec timeout --kill-after=5 110 "$@"' with-display "$@"
