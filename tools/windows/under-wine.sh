#!/bin/sh
# Runs a command (ctest over the Windows build, or a program through wine) in
# a Wine prefix of its own, made for the run and removed afterwards, with a
# virtual X display for what opens a window. Exits with the command's status.
#   tools/windows/under-wine.sh COMMAND [ARGUMENT...]
set -eu

for program in wine wineboot wineserver:wine xvfb-run:xvfb; do
    command -v "${program%%:*}" >/dev/null || {
        echo "${program%%:*} is missing: install the packages wine, wine64 and xvfb (./dev test-windows does)" >&2
        exit 1
    }
done

WINEPREFIX=$(mktemp -d)
export WINEPREFIX
trap 'rm -rf "$WINEPREFIX"' EXIT
# Wine quiet; and no offer to install its .NET and HTML engines, a dialog that
# would wait for an answer: nothing here uses them.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The prefix's Wine processes end before the display they drew on.
status=0
# The screen as large as the Linux tests' (tests/host/with-display.sh): a
# plug-in's panel is wider than xvfb-run's usual 1280.
# (wineboot's complaint that a 32-bit rundll32 is missing is Wine's own: it
# runs 64-bit programs without wine32.)
xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24" sh -c '
    wineboot -i >/dev/null 2>&1 || { echo "wineboot could not make the prefix" >&2; exit 1; }
    # No window manager runs on the display: Wine, expecting one, would wait
    # two seconds for it on every window it hides.
    wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1 ||
        { echo "wine reg could not set the prefix up" >&2; exit 1; }
    status=0
    "$@" || status=$?
    wineserver -k
    wineserver -w
    exit $status' under-wine "$@" || status=$?
exit $status
