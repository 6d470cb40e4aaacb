#!/bin/sh
# Proves the Windows installer and zip that ./dev package windows writes, the
# installer run silently under Wine in a prefix of its own (and a mount
# namespace of its own, where a folder can be made read-only):
#   tests/package/windows_installer_test.sh SETUP.exe ZIP
# The zip must hold exactly the files below; then, in one prefix, in turn:
# an older version (built here from the zip's files, numbered 0.0.1, with
# files of its own) installed, and a file copied into its VST3 by hand; the new version refused while a folder it
# writes is read-only, the old one left whole; the new version installed over
# the old (no file of the old nor the copied one left, the new version registered, the installed
# files the zip's byte for byte), then again over itself; its uninstaller
# (/S _?=) leaving nothing; an install of some components only; an unknown
# component refused; the uninstaller as Windows' Apps list runs it
# (QuietUninstallString) leaving nothing; and a file where the application's
# folder must be, and a read-only plug-in folder with nothing installed, each
# refused with nothing changed. A refused install exits with status 2 and
# names the cause on standard error.
#
# After the silent install of every component, VELTRANE_INSTALLED_TEST_COMMAND,
# where set, runs through sh in the prefix (WINEPREFIX set), with the
# installed plug-ins and application folder, as this machine's paths, in
# VELTRANE_INSTALLED_VST3, VELTRANE_INSTALLED_CLAP, VELTRANE_INSTALLED_LV2 and
# VELTRANE_INSTALLED_APP: host tests load the plug-ins from there. Its failure
# fails this test.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/lib.sh"

# The files of the zip, each with the component that installs it.
PAYLOAD="vst3 VST3/Veltrane.vst3/Contents/x86_64-win/Veltrane.vst3
clap CLAP/Veltrane.clap
lv2 LV2/Veltrane.lv2/Veltrane.dll
lv2 LV2/Veltrane.lv2/manifest.ttl
lv2 LV2/Veltrane.lv2/Veltrane.ttl
lv2 LV2/Veltrane.lv2/presets.ttl
app Veltrane/Veltrane.exe
app Veltrane/veltrane-render.exe
app Veltrane/veltrane-state.exe
app Veltrane/manual/index.html
app Veltrane/manual/pictures/envelopes.png
app Veltrane/manual/pictures/filter.png
app Veltrane/manual/pictures/glide.png
app Veltrane/manual/pictures/lfo.png
app Veltrane/manual/pictures/oscillators.png
app Veltrane/manual/pictures/panel-callouts.png"
ALL=vst3,clap,lv2,app
# What the older version has that this one has not.
OLD_ONLY="Veltrane/veltrane-old-tool.exe
LV2/Veltrane.lv2/old-presets.ttl"

if [ "${1:-}" != --in-wine ]; then
    [ $# -eq 2 ] || { echo "usage: $0 SETUP.exe ZIP" >&2; exit 2; }
    need wine xvfb-run unshare mount unzip makensis
    [ "$(id -u)" -eq 0 ] || unavailable "it runs as root, to make folders read-only in a mount namespace of its own"
    setup=$(realpath "$1")
    zip=$(realpath "$2")
    make_test_dir

    unzip -q "$zip" -d "$TEST_DIR/zip"
    tree=$(echo "$TEST_DIR"/zip/*)
    name=$(basename "$tree")
    version=${name#Veltrane-}
    version=${version%-windows-x64}
    [ "$(basename "$zip")" = "$name.zip" ] || fail "the zip $zip holds $name"
    {
        echo "$PAYLOAD" | cut -d' ' -f2-
        printf '%s\n' LICENSE.txt README.txt
    } | sort >"$TEST_DIR/expected"
    (cd "$tree" && find . -type f | sed 's|^\./||' | sort) >"$TEST_DIR/zipped"
    diff -u "$TEST_DIR/expected" "$TEST_DIR/zipped" || fail "the zip does not hold exactly the files above"
    grep -q "Veltrane $version for Windows x64" "$tree/README.txt" || fail "README.txt does not name version $version"

    cp -R "$tree" "$TEST_DIR/old"
    echo "$OLD_ONLY" | while read -r path; do echo "a file only the older version has" >"$TEST_DIR/old/$path"; done
    "$repo/tools/windows/make-installer.sh" "$TEST_DIR/old" 0.0.1 "$TEST_DIR/old-setup.exe"

    status=0
    unshare --mount "$repo/tools/windows/under-wine.sh" "$0" --in-wine "$TEST_DIR" "$tree" "$setup" "$version" || status=$?
    [ $status -eq 0 ] && echo "PASSED: the Windows installer and zip"
    exit $status
fi

# In the prefix, as its Wine server's mount namespace.
TEST_DIR=$2 tree=$3 setup=$4 version=$5
C="$WINEPREFIX/drive_c"
COMMON="$C/Program Files/Common Files"
APP_DIR="$C/Program Files/Veltrane"
MENU="ProgramData/Microsoft/Windows/Start Menu/Programs/Veltrane.lnk"
MANUAL_MENU="ProgramData/Microsoft/Windows/Start Menu/Programs/Veltrane manual.lnk"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veltrane'

# place ZIP-PATH: where the installer puts that file, under drive_c.
place() {
    case "$1" in
    Veltrane/*) echo "Program Files/$1" ;;
    *) echo "Program Files/Common Files/$1" ;;
    esac
}

# expected COMPONENTS [EXTRA-ZIP-PATHS]: every file of ours an install of
# those components leaves, under drive_c.
expected() {
    {
        printf '%s\n' "Program Files/Veltrane/LICENSE.txt" "Program Files/Veltrane/uninstall.exe"
        echo "$PAYLOAD" | while read -r component path; do
            case ",$1," in *",$component,"*) place "$path" ;; esac
        done
        [ -z "${2:-}" ] || echo "$2" | while read -r path; do place "$path"; done
        case ",$1," in *,app,*) printf '%s\n' "$MENU" "$MANUAL_MENU" ;; esac
    } | sort
}

# drive_c: every file and folder of drive C:, but the temporary folders
# (where the uninstaller, run as the Apps list runs it, leaves its copy, as
# NSIS's uninstallers do, for Windows to delete at its next start).
drive_c() { (cd "$C" && find . -path './users/*/Temp' -prune -o -print | sed 's|^\./||' | sort); }

# ours: everything in the prefix's drive C: with Veltrane in its path.
ours() { (cd "$C" && find . -ipath '*veltrane*' "$@" | sed 's|^\./||' | sort); }

# installed_exactly EXPECTED-LIST WHEN
installed_exactly() {
    echo "$1" >"$TEST_DIR/want"
    ours -type f >"$TEST_DIR/have"
    diff -u "$TEST_DIR/want" "$TEST_DIR/have" || fail "$2: the installed files are not the ones expected"
}

reg_value() { wine reg query "$KEY" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 \{4\}REG_[A-Z]* \{4\}//p"; }
registered() { wine reg query "$KEY" >/dev/null 2>&1; }

# registered_as VERSION COMPONENTS WHEN [EXTRA-ZIP-PATHS]: the Apps list's
# entry, value for value; its size is that of the files expected (but the
# uninstaller), each rounded up to a kilobyte.
registered_as() {
    location='C:\Program Files\Veltrane'
    kilobytes=$(expected "$2" "${4:-}" | grep -v -e 'uninstall\.exe$' -e '\.lnk$' | while read -r file; do
        stat -c %s "$C/$file"
    done | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')
    printf '%s\n' "DisplayName=Veltrane" "DisplayVersion=$1" "Publisher=Veltrane" \
        "UninstallString=\"$location\\uninstall.exe\"" "QuietUninstallString=\"$location\\uninstall.exe\" /S" \
        "InstallLocation=$location" "DisplayIcon=$location\\uninstall.exe,0" "NoModify=0x1" "NoRepair=0x1" \
        "EstimatedSize=$(printf '0x%x' "$kilobytes")" "Components=$2" | sort >"$TEST_DIR/want"
    wine reg query "$KEY" | tr -d '\r' | sed -n 's/^ \{4\}\([^ ]*\) \{4\}REG_[A-Z]* \{4\}/\1=/p' | sort >"$TEST_DIR/have"
    diff -u "$TEST_DIR/want" "$TEST_DIR/have" || fail "$3: the registry entry is not the one expected"
}

# install INSTALLER WHEN [OPTION...]: a silent install that must succeed.
install() {
    installer=$1 when=$2
    shift 2
    wine "$installer" /S "$@" || fail "$when: the installer exited with status $?"
}

# refused MESSAGE WHEN [OPTION...]: a silent install of this version that must
# fail with status 2, MESSAGE on its standard error, and nothing changed.
refused() {
    message=$1 when=$2
    shift 2
    before=$(ours; reg_value DisplayVersion)
    status=0
    wine "$setup" /S "$@" 2>"$TEST_DIR/stderr" || status=$?
    [ $status -eq 2 ] || fail "$when: the installer exited with status $status, not 2"
    grep -qF "$message" "$TEST_DIR/stderr" || fail "$when: the installer did not say \"$message\" but: $(cat "$TEST_DIR/stderr")"
    [ "$(ours; reg_value DisplayVersion)" = "$before" ] || fail "$when: the refused install changed what was there"
    echo "refused, nothing changed: $when"
}

# read_only FOLDER: made read-only (for root too) until umount, or the exit.
read_only() {
    mount --bind -o ro "$1" "$1"
    at_exit "umount '$1' 2>/dev/null || true"
}

drive_c >"$TEST_DIR/fresh"
install "$TEST_DIR/old-setup.exe" "the older version"
installed_exactly "$(expected $ALL "$OLD_ONLY")" "the older version"
registered_as 0.0.1 $ALL "the older version" "$OLD_ONLY"
# And a file of some other copy, put into the installed bundle by hand.
mkdir "$COMMON/VST3/Veltrane.vst3/Contents/Resources"
echo "copied by hand" >"$COMMON/VST3/Veltrane.vst3/Contents/Resources/moduleinfo.json"

read_only "$COMMON/VST3"
refused 'C:\Program Files\Common Files\VST3 cannot be written' "the VST3 folder read-only, the older version installed"
umount "$COMMON/VST3"

for run in "over the older version" "over itself"; do
    install "$setup" "$run"
    installed_exactly "$(expected $ALL)" "$run"
    registered_as "$version" $ALL "$run"
    echo "installed $run"
done
echo "$PAYLOAD" | while read -r component path; do
    cmp "$tree/$path" "$C/$(place "$path")" || fail "the installed $path is not the zip's"
done
grep -aqF 'C:\Program Files\Veltrane\Veltrane.exe' "$C/$MENU" || fail "the Start menu entry does not start Veltrane.exe"
grep -aqF 'C:\Program Files\Veltrane\manual\index.html' "$C/$MANUAL_MENU" \
    || fail "the Start menu entry \"Veltrane manual\" does not open manual\\index.html"

if [ -n "${VELTRANE_INSTALLED_TEST_COMMAND:-}" ]; then
    VELTRANE_INSTALLED_VST3="$COMMON/VST3/Veltrane.vst3" VELTRANE_INSTALLED_CLAP="$COMMON/CLAP/Veltrane.clap" \
        VELTRANE_INSTALLED_LV2="$COMMON/LV2/Veltrane.lv2" VELTRANE_INSTALLED_APP="$APP_DIR" \
        sh -c "$VELTRANE_INSTALLED_TEST_COMMAND" || fail "VELTRANE_INSTALLED_TEST_COMMAND failed"
fi

# Waited for with _?=, the uninstaller runs where it is and so cannot delete
# itself: its caller does. NSIS reads the folder after _?= unquoted to the end
# of the command line, which wine, given it as an argument, would quote: a
# batch file passes it as written.
printf '%s\r\n' '@"C:\Program Files\Veltrane\uninstall.exe" /S _?=C:\Program Files\Veltrane' >"$C/uninstall-and-wait.bat"
wine cmd /c 'C:\uninstall-and-wait.bat' || fail "the uninstaller exited with status $?"
rm "$C/uninstall-and-wait.bat"
[ "$(ours)" = "$(printf '%s\n' "Program Files/Veltrane" "Program Files/Veltrane/uninstall.exe")" ] ||
    fail "the uninstaller left: $(ours)"
registered && fail "the uninstaller left its registry entry"
rm "$APP_DIR/uninstall.exe"
rmdir "$APP_DIR"
echo "uninstalled (/S _?=)"

install "$setup" "only the VST3 and the LV2" /COMPONENTS=vst3,lv2
installed_exactly "$(expected vst3,lv2)" "only the VST3 and the LV2"
registered_as "$version" vst3,lv2 "only the VST3 and the LV2"
echo "installed only the VST3 and the LV2"
refused "no component named 'vst2'" "an unknown component" /COMPONENTS=vst3,vst2

# As Windows' Apps list runs it: the uninstaller copies itself to the
# temporary folder, starts the copy and returns; the Wine server ends once
# the copy has.
eval "set -- $(reg_value QuietUninstallString | sed 's/\\/\\\\/g')"
wine "$@" || fail "the uninstaller exited with status $?"
wineserver -w
[ -z "$(ours)" ] || fail "the uninstaller left: $(ours)"
registered && fail "the uninstaller left its registry entry"
echo "uninstalled (QuietUninstallString)"

echo "a file" >"$APP_DIR"
refused 'C:\Program Files\Veltrane cannot be written' "a file where the application's folder must be"
rm "$APP_DIR"

mkdir -p "$COMMON/LV2"
read_only "$COMMON/LV2"
refused 'C:\Program Files\Common Files\LV2 cannot be written' "the LV2 folder read-only, nothing installed"
umount "$COMMON/LV2"

# Left: the plug-in folders every host looks in, which other plug-ins share.
{
    cat "$TEST_DIR/fresh"
    printf 'Program Files/Common Files/%s\n' VST3 CLAP LV2
} | sort >"$TEST_DIR/want"
drive_c >"$TEST_DIR/have"
diff -u "$TEST_DIR/want" "$TEST_DIR/have" || fail "after all, drive C: differs from the fresh one"
! registered || fail "the registry entry is left"
