#!/bin/bash
# The arm64 Debian package as a Raspberry Pi user gets it, on this machine
# under qemu: a minimal arm64 Debian 12 root, the package installed there with
# apt (which fetches its arm64 dependencies), lv2ls on arm64 listing the
# plug-in from /usr/lib/lv2, the installed bundle passing the LV2 metadata
# test (lv2_validate, lv2info) on this machine, veltrane-render from PATH rendering
# the example phrase bit for bit as the build tree's veltrane-render does, in
# the exact form and the fast one, and apt purge leaving no file it installed.
# The root is made with debootstrap once per machine (about 1.5 minutes) and
# kept in /var/cache/veltrane-tests; each run works in a copy of it, removed
# at exit. Emulation proves behaviour, not speed.
# Usage: arm64_installed_test.sh DEB BUILD
# The arm64 package, and a build tree (of any processor) whose veltrane-render
# the installed one is held against. Needs root (debootstrap, chroot) and
# arm64 programs running through binfmt_misc (./dev installed-test-arm64).
. "$(dirname "$0")/lib.sh"
[ $# = 2 ] || fail "usage: $0 DEB BUILD"
deb="$(realpath "$1")" build="$(realpath "$2")"
phrase="$(realpath "$(dirname "$0")/../../tools/examples/phrase.mid")"
[ "$(id -u)" = 0 ] || unavailable "debootstrap and chroot need root"
need debootstrap chroot flock dpkg-deb
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$deb is not an arm64 package"
/lib/ld-linux-aarch64.so.1 --version >/dev/null 2>&1 || unavailable "arm64 programs do not run here (binfmt_misc, qemu-user-static)"

debian_root arm64 bookworm
pristine="$DEBIAN_ROOT"

work="$(mktemp -d)"
at_exit "rm -rf '$work'"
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
echo "installed $(in_root dpkg-query -W -f='${Package} ${Version} ${Architecture}' veltrane) in the arm64 root"

in_root lv2ls | grep -qxF "https://veltrane.dev/lv2/veltrane" || fail "lv2ls does not list the plug-in: $(in_root lv2ls)"
"$(dirname "$0")/../daw/lv2_metadata_test.sh" "$root/usr/lib/lv2/Veltrane.lv2" "$build/tools/veltrane-render" \
    >"$work/metadata.log" 2>&1 || fail "the installed arm64 bundle's metadata: $(cat "$work/metadata.log")"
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
echo "the installed arm64 veltrane-render renders the phrase bit for bit as $build's, in both forms"

in_root apt-get purge -y -q veltrane >"$work/purge.log" 2>&1 || fail "apt-get purge: $(cat "$work/purge.log")"
left=""
while read -r path; do
    [ -e "$root$path" ] && ! grep -qxF "$path" "$work/there-before" && left="$left $path"
done <"$work/contents"
[ -z "$left" ] || fail "apt purge left:$left"
echo "purged, nothing left"
