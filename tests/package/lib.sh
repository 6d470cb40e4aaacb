# Helpers for the tests of what a user installs; the app tests' helpers (skip,
# fail, at_exit) come along. Source it from a test script in this folder.
. "$(dirname "$0")/../app/lib.sh"

# debian_root ARCH SUITE: sets DEBIAN_ROOT to a minimal Debian root of that
# architecture and release, made with debootstrap once per machine and kept in
# /var/cache/veltrane-tests. A root is complete only once it has been renamed
# into place, so an interrupted debootstrap leaves a .partial folder, never a
# root to reuse. Runs at once wait here for the one that makes it.
debian_root() {
    cache=/var/cache/veltrane-tests
    DEBIAN_ROOT="$cache/debian-$2-$1"
    mkdir -p "$cache"
    exec 9>"$cache/lock"
    flock 9
    if [ ! -d "$DEBIAN_ROOT" ]; then
        rm -rf "$DEBIAN_ROOT.partial"
        mirror="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)"
        echo "making the $1 Debian $2 root $DEBIAN_ROOT (once per machine)"
        log="$cache/debootstrap-$2-$1.log"
        debootstrap --arch="$1" --variant=minbase "$2" "$DEBIAN_ROOT.partial" "${mirror:-http://deb.debian.org/debian}" \
            >"$log" 2>&1 || fail "debootstrap: $(tail -5 "$log")"
        mv "$DEBIAN_ROOT.partial" "$DEBIAN_ROOT"
    fi
    flock -u 9
}
