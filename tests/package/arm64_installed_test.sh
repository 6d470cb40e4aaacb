#!/bin/bash
# The arm64 Debian package as a Raspberry Pi user gets it, on this machine
# under qemu: a minimal arm64 Debian 12 root, the package installed there with
# apt (which fetches its arm64 dependencies), lv2ls on arm64 listing the
# plug-in from /usr/lib/lv2, the installed bundle passing the LV2 metadata
# test (lv2_validate, lv2info) on this machine, veltrane-render from PATH rendering
# the example phrase bit for bit as the build tree's veltrane-render does, in
# the exact form and the fast one, the application started by a user of the
# root from its menu entry's command and showing its front panel, lit, on an
# Xvfb display of this machine (a screenshot of its window is kept), then
# closed with its close button, and apt purge leaving no file it installed.
# The root is made with debootstrap once per machine (about 1.5 minutes) and
# kept in /var/cache/veltrane-tests; each run works in a copy of it, removed
# at exit, and undoes at exit the mount it makes there. Emulation proves
# behaviour, not speed: each stage says how long it took.
# Usage: arm64_installed_test.sh DEB BUILD [SCREENSHOT]
# The arm64 package, and a build tree (of any processor) whose veltrane-render
# the installed one is held against; the application's window is kept in
# SCREENSHOT (by default arm64-application.png beside the package). Needs
# root (debootstrap, chroot, mount) and arm64 programs running through
# binfmt_misc (./dev installed-test-arm64).
. "$(dirname "$0")/lib.sh"
[ $# = 2 ] || [ $# = 3 ] || fail "usage: $0 DEB BUILD [SCREENSHOT]"
deb="$(realpath "$1")" build="$(realpath "$2")"
shot="$(realpath -m "${3:-$(dirname "$deb")/arm64-application.png}")"
phrase="$(realpath "$(dirname "$0")/../../tools/examples/phrase.mid")"
[ "$(id -u)" = 0 ] || unavailable "debootstrap, chroot and mount need root"
need debootstrap chroot flock dpkg-deb mount umount xwd xwininfo convert desktop-file-validate
# The application under qemu may take many times as long as natively to start,
# paint and quit: the waits of tests/app/lib.sh go on for this long.
# shellcheck disable=SC2034 # read by tests/app/lib.sh
WAIT_SECONDS=300

# stage_done WHAT: says WHAT is done and how long it took since the last stage.
_stage_start=$SECONDS
stage_done() {
    echo "$1 ($((SECONDS - _stage_start)) s)"
    _stage_start=$SECONDS
}
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$deb is not an arm64 package"
/lib/ld-linux-aarch64.so.1 --version >/dev/null 2>&1 || unavailable "arm64 programs do not run here (binfmt_misc, qemu-user-static)"

debian_root arm64 bookworm
pristine="$DEBIAN_ROOT"
stage_done "the arm64 Debian 12 root $pristine is there"

work="$(mktemp -d)"
# Never through a mount left in place: that would remove what it shows.
at_exit "if grep -qF ' $work/' /proc/mounts; then echo 'left $work: something is still mounted there'; else rm -rf '$work'; fi"
root="$work/root"
cp -a "$pristine" "$root"
[ "$(chroot "$root" uname -m)" = aarch64 ] || fail "the root does not run as aarch64"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/veltrane.deb"
cp "$phrase" "$root/tmp/phrase.mid"
in_root() { chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

# What the package would add, and which of its folders the root had before.
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's|/$||' | grep . >"$work/contents"
while read -r path; do [ -e "$root$path" ] && echo "$path"; done <"$work/contents" >"$work/there-before"

in_root apt-get update -q >"$work/apt.log" 2>&1 || fail "apt-get update in the root: $(tail -5 "$work/apt.log")"
in_root apt-get install -y -q --no-install-recommends /tmp/veltrane.deb lilv-utils \
    >"$work/install.log" 2>&1 || fail "apt-get install: $(tail -20 "$work/install.log")"
stage_done "installed $(in_root dpkg-query -W -f='${Package} ${Version} ${Architecture}' veltrane) in the arm64 root"

in_root lv2ls | grep -qxF "https://veltrane.dev/lv2/veltrane" || fail "lv2ls does not list the plug-in: $(in_root lv2ls)"
"$(dirname "$0")/../daw/lv2_metadata_test.sh" "$root/usr/lib/lv2/Veltrane.lv2" "$build/tools/veltrane-render" \
    >"$work/metadata.log" 2>&1 || fail "the installed arm64 bundle's metadata: $(cat "$work/metadata.log")"
stage_done "lv2ls on arm64 lists the plug-in; the installed bundle's LV2 metadata pass"
[ "$(in_root sh -c 'command -v veltrane-render')" = /usr/bin/veltrane-render ] || fail "veltrane-render is not on PATH"
for form in --exact ""; do
    # shellcheck disable=SC2086 # no option for the fast form
    in_root veltrane-render $form /tmp/phrase.mid /tmp/installed.wav >"$work/render.log" 2>&1 \
        || fail "the installed veltrane-render $form: $(cat "$work/render.log")"
    # shellcheck disable=SC2086
    "$build/tools/veltrane-render" $form "$phrase" "$work/built.wav" >/dev/null || fail "the build's veltrane-render $form"
    cmp "$root/tmp/installed.wav" "$work/built.wav" \
        || fail "the installed arm64 veltrane-render ${form:-(fast form)} renders the phrase differently from $build's"
done
stage_done "the installed arm64 veltrane-render renders the phrase bit for bit as $build's, in both forms"

# The application as a user of the root starts it from the menu: its menu
# entry's command, run under qemu with the root's libraries only, drawing on an
# Xvfb display of this machine, whose socket folder the root sees read-only.
# No audio device: no JACK server runs and the root has no sound devices; the
# panel shows all the same.
entry="$root/usr/share/applications/dev.veltrane.Veltrane.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate"
exec_line="$(sed -n 's/^Exec=//p' "$entry")"
# shellcheck disable=SC2016 # the root's shell expands it
[ "$(in_root sh -c 'command -v "$1"' sh "$exec_line")" = /usr/bin/veltrane ] \
    || fail "the menu entry runs '$exec_line', not /usr/bin/veltrane"
in_root useradd --create-home player || fail "useradd in the root"
player="$(in_root id -u player):$(in_root id -g player)"
sockets="$root/tmp/.X11-unix"
mkdir -p "$sockets"
[ -d /tmp/.X11-unix ] || install -d -m 1777 /tmp/.X11-unix
mount --bind /tmp/.X11-unix "$sockets" || fail "cannot bind /tmp/.X11-unix into the root"
at_exit "umount '$sockets' || umount --lazy '$sockets'"
mount -o remount,bind,ro "$sockets" || fail "cannot make the root's /tmp/.X11-unix read-only"
make_test_dir # the application and the display end (at exit too) before that unmount
start_display 71 72 73 74 75 76 77 78 79
launch_app chroot --userspec="$player" "$root" env -i HOME=/home/player USER=player LOGNAME=player \
    PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" "$exec_line"
wait_window '^Veltrane'
xwininfo -id "$WINDOW" | grep -q 'Map State: IsViewable' || fail "the window is not mapped: $(xwininfo -id "$WINDOW")"
stage_done "the window \"$(xdotool getwindowname "$WINDOW")\" is mapped on $DISPLAY"
wait_display_lit # the panel is drawn: its display's first line shows the program's name
mkdir -p "$(dirname "$shot")"
window_shot "$shot"
stage_done "the panel is drawn, its display lit; its window: $shot"
close_window
wait_exit
stage_done "the application closed by its close button, exit status 0"

in_root apt-get purge -y -q veltrane >"$work/purge.log" 2>&1 || fail "apt-get purge: $(cat "$work/purge.log")"
left=""
while read -r path; do
    [ -e "$root$path" ] && ! grep -qxF "$path" "$work/there-before" && left="$left $path"
done <"$work/contents"
[ -z "$left" ] || fail "apt purge left:$left"
stage_done "purged, nothing left"
