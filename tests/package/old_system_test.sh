#!/bin/bash
# The tarball's install.sh where its binaries cannot run, as a new user meets
# it: a minimal Debian 11 root (glibc 2.31, GCC 10's C++ runtime, none of the
# libraries Veltrane links but the runtimes and zlib). There it must refuse,
# naming the C library and C++ runtime versions and every library this root
# lacks, exit non-zero and leave the home exactly as it was; --force installs
# anyway. A binary built for another processor is refused too (checked on this
# system, with one binary's header made to say arm64). Where everything is
# there, Debian 12 with the package's dependencies, installed_test.sh installs
# the tarball.
# The Debian 11 root is made with debootstrap once per machine (30 s to 1.5
# minutes, 215 MB on disk) and kept in /var/cache/veltrane-tests; a run
# that finds it takes about a second.
# Argument: the tarball. Needs root (debootstrap, chroot).
. "$(dirname "$0")/lib.sh"
tarball="$(realpath "$1")"
[ "$(id -u)" = 0 ] || unavailable "debootstrap and chroot need root"
need debootstrap chroot flock objdump

debian_root amd64 bullseye
root="$DEBIAN_ROOT"

# Everything this run adds to the root is in one folder, removed at exit.
work="$(mktemp -d "$root/tmp/veltrane-test.XXXXXX")"
at_exit "rm -rf '$work'"
chmod 755 "$work"
tar -xzf "$tarball" -C "$work"
unpacked="$(echo "$work"/veltrane-*-linux-*)"
[ -x "$unpacked/install.sh" ] || fail "no install.sh in $tarball"

# A user's home in the root, with a plug-in of the user's own that must stay.
home="$work/home"
mkdir -p "$home/.lv2/Theirs.lv2"
echo "theirs" >"$home/.lv2/Theirs.lv2/manifest.ttl"
nobody=65534:65534
chown -R "$nobody" "$home"
inside() { echo "${1#"$root"}"; }
in_root() { chroot --userspec="$nobody" "$root" env -i HOME="$(inside "$home")" PATH=/usr/bin:/bin "$@"; }
install_sh() { in_root "$(inside "$unpacked")/install.sh" "$@"; }
home_state() { (cd "$home" && find . | sort && find . -type f -exec cksum {} + | sort); }
home_before="$(home_state)"

# What the refusal must name, read off the binaries with objdump, not from
# install.sh: the newest C library and C++ runtime versions they need, and
# each library they link that the root does not have.
binaries="$(find "$unpacked" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)"
[ -n "$binaries" ] || fail "no binaries in $tarball"
newest() { echo "$binaries" | xargs objdump -T | grep -o "$1[0-9.]*" | sort -uV | tail -1; }
expected="$(newest GLIBC_2.) $(newest GLIBCXX_3.)"
in_root /sbin/ldconfig -p >"$work/root-libraries"
for soname in $(echo "$binaries" | xargs objdump -p | sed -n 's/^ *NEEDED *//p' | sort -u); do
    awk -v lib="$soname" '$1 == lib { found = 1 } END { exit !found }' "$work/root-libraries" \
        || expected="$expected $soname"
done
case " $expected " in
*" libpng16.so.16 "*) ;;
*) fail "$root is not the minimal Debian 11 this test needs: it has libpng16.so.16" ;;
esac

install_sh >"$work/refused.log" 2>&1
status=$?
[ "$status" = 1 ] || fail "install.sh on Debian 11 exited with $status, not 1: $(cat "$work/refused.log")"
for missing in $expected "Debian/Ubuntu: libpng16-16" "Nothing was installed"; do
    grep -qF "$missing" "$work/refused.log" || fail "the refusal does not name $missing: $(cat "$work/refused.log")"
done
[ "$(home_state)" = "$home_before" ] || fail "install.sh refused but changed the home: $(home_state)"
echo "install.sh on Debian 11 refuses:"
sed 's/^/    /' "$work/refused.log"

install_sh --force >"$work/forced.log" 2>&1 || fail "install.sh --force: $(cat "$work/forced.log")"
for said in "^--force: installing anyway" "^Veltrane installed for "; do
    grep -q "$said" "$work/forced.log" || fail "install.sh --force did not say '$said': $(cat "$work/forced.log")"
done
echo "install.sh --force on Debian 11:"
sed 's/^/    /' "$work/forced.log"
for path in .local/bin/veltrane-render .lv2/Veltrane.lv2/manifest.ttl .lv2/Theirs.lv2/manifest.ttl; do
    [ -e "$home/$path" ] || fail "install.sh --force did not leave ~/$path"
done
# The refusal was right: what --force installed cannot run here.
in_root "$(inside "$home")/.local/bin/veltrane-render" --version >/dev/null 2>&1 \
    && fail "the forced veltrane-render runs on Debian 11, yet install.sh refused it"
install_sh --uninstall >/dev/null || fail "install.sh --uninstall on Debian 11"
[ "$(home_state)" = "$home_before" ] || fail "install.sh --uninstall did not leave the home as it was"

# On this system, a tarball whose veltrane-render says it is built for arm64
# (e_machine 183) is refused for that binary.
other="$work/other-processor"
cp -R "$unpacked" "$other"
printf '\267' | dd of="$other/bin/veltrane-render" bs=1 seek=18 conv=notrunc status=none
mkdir "$work/host-home"
env -i HOME="$work/host-home" PATH=/usr/bin:/bin "$other/install.sh" >"$work/other.log" 2>&1 \
    && fail "install.sh installed a tarball holding an arm64 binary: $(cat "$work/other.log")"
grep -q "bin/veltrane-render is built for arm64, this system is $(uname -m)" "$work/other.log" \
    || fail "the refusal does not name the arm64 binary: $(cat "$work/other.log")"
[ -z "$(ls -A "$work/host-home")" ] || fail "install.sh refused the arm64 binary but wrote into the home"
echo "PASSED"
