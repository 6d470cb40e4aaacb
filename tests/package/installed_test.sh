#!/bin/bash
# The Debian package as a user gets it: installed with apt (so that its
# dependencies resolve), then, with no LV2_PATH and nothing in ~/.lv2 or
# ~/.vst3, found by the LV2 tools, played from /usr/lib by Ardour and by our
# JUCE host, its tools run from PATH, its application started from its menu
# entry; purged at the end, whatever happened, leaving no file it installed.
# The tarball's install.sh is checked in a home of its own.
# Usage: installed_test.sh [--replace-installed] DEB TARBALL BUILD
# The package (.deb), the tarball, the build tree (whose veltrane-render and
# host tests the installed files are held against). Needs root. A Veltrane
# package already installed is someone's: the test fails naming it, unless
# --replace-installed (CI's machines are its own) lets it purge that first.
. "$(dirname "$0")/../daw/lib.sh"
replace_installed=""
[ "${1:-}" = --replace-installed ] && replace_installed=yes && shift
[ $# = 3 ] || fail "usage: $0 [--replace-installed] DEB TARBALL BUILD"
deb="$(realpath "$1")" tarball="$(realpath "$2")" build="$(realpath "$3")"
daw="$(dirname "$0")/../daw"
[ "$(id -u)" = 0 ] || unavailable "installing a package needs root"
package_installed() { dpkg-query -W -f='${Status}' veltrane 2>/dev/null | grep -q "ok installed"; }
if package_installed; then
    there="veltrane $(dpkg-query -W -f='${Version}' veltrane)"
    [ -n "$replace_installed" ] || fail "$there is installed; this test installs and purges a package of its own (apt purge veltrane, or --replace-installed)"
    echo "purging $there, left installed on this machine"
    apt-get purge -y -q veltrane >/dev/null || fail "apt-get purge of the $there found installed"
fi
need apt-get lv2ls desktop-file-validate appstreamcli
unset LV2_PATH VST3_PATH
work="$(mktemp -d)"

purge() {
    if package_installed; then
        apt-get purge -y -q veltrane >"$work/purge.log" 2>&1 || echo "apt-get purge failed: $(cat "$work/purge.log")"
    fi
    rm -rf "$work"
}
at_exit purge

# What the package would add to the file system, and which of its folders
# were there before it (/usr/bin and the like, which stay).
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's|/$||' | grep . >"$work/contents"
while read -r path; do [ -e "$path" ] && echo "$path"; done <"$work/contents" >"$work/there-before"

apt-get install -y -q "$deb" >"$work/install.log" 2>&1 || fail "apt-get install: $(cat "$work/install.log")"
version="$(dpkg-query -W -f='${Version}' veltrane)"
echo "installed veltrane $version"

# One version everywhere: the package's, less a "+dirty" mark (the JUCE host
# below checks the VST3's).
for tool in veltrane-render veltrane-state; do
    [ "$(command -v $tool)" = "/usr/bin/$tool" ] || fail "$tool is not /usr/bin/$tool on PATH"
    [ "$($tool --version)" = "$tool ${version%+dirty}" ] || fail "$tool --version says '$($tool --version)', the package is $version"
done
# LV2 numbers a release by a minor and a micro version alone; DPF writes our
# minor one as it is while the major one is 0, and 2 above it after.
IFS=. read -r major minor micro <<<"${version%+dirty}"
[ "$major" -gt 0 ] && minor=$((minor + 2))
grep -q "lv2:microVersion $micro ;" /usr/lib/lv2/Veltrane.lv2/Veltrane.ttl \
    && grep -q "lv2:minorVersion $minor \." /usr/lib/lv2/Veltrane.lv2/Veltrane.ttl \
    || fail "the LV2's release is not ${version%+dirty} (minor $minor, micro $micro)"
grep -q "release version=\"${version%+dirty}\"" /usr/share/metainfo/dev.veltrane.Veltrane.metainfo.xml \
    || fail "the AppStream release is not ${version%+dirty}"
desktop-file-validate /usr/share/applications/dev.veltrane.Veltrane.desktop || fail "desktop-file-validate"

# The player's manual, with every picture it shows.
manual=/usr/share/doc/veltrane/manual
[ -f "$manual/index.html" ] || fail "the package installs no $manual/index.html"
pictures="$(grep -o 'src="pictures/[^"]*"' "$manual/index.html" | cut -d'"' -f2)"
[ "$(echo "$pictures" | grep -c .)" -ge 6 ] || fail "the installed manual shows fewer than 6 pictures: $pictures"
for picture in $pictures; do
    [ -f "$manual/$picture" ] || fail "the installed manual shows $picture, which is not installed"
done
appstreamcli validate --no-net /usr/share/metainfo/dev.veltrane.Veltrane.metainfo.xml >"$work/appstream.log" 2>&1 \
    || fail "appstreamcli validate: $(cat "$work/appstream.log")"

# The example phrase from PATH, bit for bit as the build tree renders it.
phrase="$(dirname "$0")/../../tools/examples/phrase.mid"
veltrane-render --program 6 "$phrase" "$work/installed.wav" >/dev/null || fail "the installed veltrane-render failed"
"$build/tools/veltrane-render" --program 6 "$phrase" "$work/built.wav" >/dev/null || fail "the built veltrane-render failed"
cmp "$work/installed.wav" "$work/built.wav" || fail "the installed veltrane-render renders the phrase differently"

# Real hosts on the installed bundles (each test keeps a home of its own).
"$daw/lv2_metadata_test.sh" /usr/lib/lv2/Veltrane.lv2 /usr/bin/veltrane-render || fail "the LV2 tools on the installed bundle"
for format in lv2 vst3; do
    "$daw/ardour_test.sh" "${format^^}" "/usr/lib/$format/Veltrane.$format" /usr/bin/veltrane-render \
        || fail "Ardour on the installed ${format^^}"
done

# The application from its menu entry's command, then our JUCE host on the
# installed plug-ins, on the same display and in the same empty home.
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/dev.veltrane.Veltrane.desktop)"
[ "$(command -v "$exec_line")" = /usr/bin/veltrane ] || fail "the menu entry runs '$exec_line', not /usr/bin/veltrane"
app_setup "$(command -v "$exec_line")"
write_settings
start_app
next_program # the panel is up and its display answers the Memory Select knob
close_window
wait_exit

[ ! -e "$HOME/.lv2" ] && [ ! -e "$HOME/.vst3" ] && [ ! -e "$HOME/.clap" ] || fail "the test's home has plug-in folders of its own"
host_tests="$(find "$build/tests/host" -name veltrane-host-tests -type f -perm -u+x | head -1)"
[ -n "$host_tests" ] || fail "no veltrane-host-tests in $build"
VELTRANE_VST3_BUNDLE=/usr/lib/vst3/Veltrane.vst3 "$host_tests" \
    --gtest_filter='*SeesAnInstrument*:*SeesEveryProgramByName*:*PlaysThePhraseAsTheRenderToolDoes*:*StateRoundTrips*' \
    >"$work/host.log" 2>&1 || fail "the JUCE host on the installed plug-ins: $(tail -30 "$work/host.log")"
grep -q '\[  PASSED  \] 8 tests' "$work/host.log" || fail "the JUCE host ran other than 8 tests: $(tail -5 "$work/host.log")"
[ -f /usr/lib/clap/Veltrane.clap ] || fail "the package installs no /usr/lib/clap/Veltrane.clap"
VELTRANE_CLAP_PLUGIN=/usr/lib/clap/Veltrane.clap "$host_tests" --gtest_filter='ClapPluginHost.*' \
    >"$work/clap.log" 2>&1 || fail "our CLAP host on the installed CLAP: $(tail -30 "$work/clap.log")"
grep -q '\[  PASSED  \] 7 tests' "$work/clap.log" || fail "the CLAP host ran other than 7 tests: $(tail -5 "$work/clap.log")"

# The tarball, installed for a user twice and removed; the user's own
# plug-in beside it stays.
mkdir -p "$work/tar" "$work/user/.lv2/Theirs.lv2"
echo "theirs" >"$work/user/.lv2/Theirs.lv2/manifest.ttl"
tar -xzf "$tarball" -C "$work/tar"
unpacked="$(echo "$work"/tar/veltrane-*-linux-x86_64)"
listing() { (cd "$work/user" && find . | sort); }
listing >"$work/user-before"
as_user() { env -i HOME="$work/user" PATH=/usr/bin:/bin "$@" "$unpacked/install.sh" ${option:-}; }
option="" as_user >"$work/tar-install.log" || fail "install.sh: $(cat "$work/tar-install.log")"
grep -q "skipped the menu entry" "$work/tar-install.log" || fail "install.sh without a desktop did not say what it skipped"
[ ! -e "$work/user/.local/share/applications" ] || fail "install.sh without a desktop installed a menu entry"
for i in 1 2; do
    option="" as_user XDG_CURRENT_DESKTOP=test >"$work/tar-install.log" || fail "install.sh: $(cat "$work/tar-install.log")"
    listing >"$work/user-installed-$i"
done
cmp -s "$work/user-installed-1" "$work/user-installed-2" || fail "install.sh run twice left different files"
manifest="$work/user/.local/share/veltrane/installed-files"
[ -z "$(sort "$manifest" | uniq -d)" ] || fail "install.sh listed files twice"
for path in .local/bin/veltrane .local/bin/veltrane-render .local/bin/veltrane-state \
    .lv2/Veltrane.lv2/manifest.ttl .vst3/Veltrane.vst3/Contents/x86_64-linux/Veltrane.so .clap/Veltrane.clap \
    .local/share/man/man1/veltrane-render.1.gz .local/share/icons/hicolor/scalable/apps/dev.veltrane.Veltrane.svg \
    .local/share/doc/veltrane/manual/index.html .local/share/doc/veltrane/manual/pictures/filter.png; do
    [ -e "$work/user/$path" ] || fail "install.sh did not install ~/$path"
done
grep -qx "Exec=$work/user/.local/bin/veltrane" "$work/user/.local/share/applications/dev.veltrane.Veltrane.desktop" \
    || fail "the user's menu entry does not start ~/.local/bin/veltrane"
[ "$(env -i HOME="$work/user" "$work/user/.local/bin/veltrane-render" --version)" = "veltrane-render ${version%+dirty}" ] \
    || fail "the tarball's veltrane-render does not run"
option=--uninstall as_user >/dev/null || fail "install.sh --uninstall"
listing | diff "$work/user-before" - || fail "install.sh --uninstall did not leave the home as it was"

# Purged, nothing the package installed is left.
_cleanup
apt-get purge -y -q veltrane >"$work/purge.log" 2>&1 || fail "apt-get purge: $(cat "$work/purge.log")"
left="$(while read -r path; do
    [ -e "$path" ] && ! grep -qxF "$path" "$work/there-before" && echo "$path"
done <"$work/contents")"
[ -z "$left" ] || fail "left after apt-get purge: $left"
echo "PASSED"
