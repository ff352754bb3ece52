#!/usr/bin/env bash
# Tests the Windows packages end to end as a user meets them, under Wine on a virtual display
# (Xvfb): builds them (scripts/windows-package.sh), installs the setup silently into a fresh Wine
# prefix, starts the installed window from its Start-menu shortcut and cleans a folder from it
# with the keyboard alone (its path typed, Alt+S); drops an archive from a file manager onto the
# window and cleans it; cleans a folder with Cyrillic and CJK characters in its name (pasted:
# Wine takes no such letters from a virtual keyboard); opens and cancels both choosers; closes
# the window and uninstalls silently, which must leave nothing of the program.
# Then the zip's command line cleans a folder where the zip is unpacked. The window after the
# first run is saved as docs/window-windows.png.
#
# Where a tool it needs is missing, it says so and does nothing; under CI (CI=true) it fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
work=$source_dir/build/windows-package-test
python=/usr/bin/python3
desktop=("$python" "$source_dir/scripts/x11-desktop.py")
started=$SECONDS

say() { echo "Windows package: $*"; }
fail() {
    echo "Windows package: FAILED: $*" >&2
    # What the display showed then: the windows' titles, and the whole screen as a picture.
    if [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null; then
        echo "Windows on the display:" >&2
        for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
            echo "  $w: $(xdotool getwindowname "$w" 2>/dev/null)" >&2
        done
        if "${desktop[@]}" screenshot root "$work/failure.png" 2>/dev/null; then
            echo "The screen: $work/failure.png" >&2
        fi
    fi
    exit 1
}

# Wine, with a fresh prefix of this test's own (made below).
source scripts/wine-prefix.sh "$work/wineprefix"
missing=()
[ -n "$wine" ] || missing+=(wine64)
for tool in xvfb-run Xvfb xauth xdotool unzip makensis; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
"$python" -c 'import Xlib' 2>/dev/null || missing+=(python3-xlib)
if [ ${#missing[@]} -gt 0 ]; then
    if [ "${CI:-}" = true ]; then fail "missing tools: ${missing[*]}"; fi
    say "skipped, missing tools: ${missing[*]} (scripts/setup.sh installs them)"
    exit 0
fi

# The packages are built first, then the rest runs again on a display of its own.
if [ -z "${QUENWICK_PACKAGE_TEST_DISPLAY:-}" ]; then
    mapfile -t packages < <(bash scripts/windows-package.sh | tail -n2)
    [ ${#packages[@]} -eq 2 ] || fail "scripts/windows-package.sh named no packages"
    exec env QUENWICK_PACKAGE_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        bash "$0" "${packages[@]}"
fi
zip=$1
setup=$2
version=$(basename "$zip" | sed 's/^Quenwick-\(.*\)-win64\.zip$/\1/')

unset WINEPATH
rm -rf "$work"
mkdir -p "$work"
log=$work/wine.log
say "a fresh Wine prefix in $WINEPREFIX"
"$wine" wineboot.exe --init >>"$log" 2>&1 || { cat "$log" >&2; fail "wineboot"; }
"$wineserver" -w
trap '"$wineserver" -k 2>/dev/null || true' EXIT
drive_c=$WINEPREFIX/drive_c
# Wine draws the windows' frames, title bars and icons itself, as Windows does: there is no
# window manager on this display.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >>"$log" 2>&1
export LC_ALL=C.UTF-8
unicode_folder='Миссии 任務'
unicode_archive='Операция 作戦.miz'

# --- Helpers

# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
    local limit=$1
    shift
    local until=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -lt "$until" ] || return 1
        sleep 0.2
    done
}

# The id of the visible top-level window whose title is exactly this, if there is one.
window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
window_exists() { [ -n "$(window_named "$1")" ]; }
window_gone() { [ -z "$(window_named "$1")" ]; }

# Archives of a mission that requires VPC_Objects and Other_Mod, with LF line ends, made with
# Python's zipfile as a mission editor's are.
make_missions() {
    local folder=$1
    shift
    mkdir -p "$folder"
    "$python" - "$folder" "$@" <<'PY'
import sys, zipfile
from pathlib import Path
mission = ('mission = \n{\n    ["requiredModules"] = \n    {\n'
           '        ["VPC_Objects"] = "VPC_Objects",\n        ["Other_Mod"] = "2.1.0",\n'
           '    }, -- end of ["requiredModules"]\n    ["theatre"] = "Caucasus",\n'
           '} -- end of mission\n')
for name in sys.argv[2:]:
    with zipfile.ZipFile(Path(sys.argv[1]) / name, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mission", mission)
        z.writestr("options", "options = {}\n")
PY
}

# The archive was cleaned by a Windows program: VPC_Objects gone, Other_Mod kept, every line of
# `mission` ending in CR LF; its backup beside it holds the bytes it had.
check_cleaned() {
    local archive=$1 original=$2
    [ -f "$archive.backup" ] || fail "no backup beside $archive"
    cmp -s "$archive.backup" "$original" || fail "the backup of $archive is not its old bytes"
    "$python" - "$archive" <<'PY' || fail "$archive is not cleaned as it should be"
import sys, zipfile
text = zipfile.ZipFile(sys.argv[1]).read("mission")
problems = []
if b"VPC_Objects" in text: problems.append("VPC_Objects is still required")
if b'["Other_Mod"] = "2.1.0"' not in text: problems.append("Other_Mod went too")
if text.count(b"\n") != text.count(b"\r\n") or b"\r\n" not in text:
    problems.append("the lines do not end in CR LF")
for p in problems: print(f"{sys.argv[1]}: {p}", file=sys.stderr)
sys.exit(1 if problems else 0)
PY
}

# Types a path into the window's path field, in place of what it held.
type_path() {
    local window=$1 path=$2
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 30 --clearmodifiers "$path"
}

# The same by pasting (Ctrl+V) from the clipboard: letters beyond Latin ones cannot be typed
# into Wine from a virtual keyboard (xdotool gives them keys that Wine reads as other letters).
paste_path() {
    local window=$1 path=$2 ready
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers ctrl+a BackSpace
    coproc clipboard { "${desktop[@]}" clipboard "$path"; }
    read -r ready <&"${clipboard[0]}" || fail "the clipboard could not be taken"
    # Wine looks at the display's clipboard again only after a while.
    sleep 3
    xdotool key --clearmodifiers ctrl+v
    wait "$clipboard_PID" || fail "Ctrl+V did not paste the path"
}

# Alt+S starts a run; the run ends on the notice "Finished", which Return closes.
run_from_keyboard() {
    local window=$1
    xdotool key --clearmodifiers alt+s
    wait_for 120 window_exists Finished || fail "no notice \"Finished\" after Alt+S"
}
close_notice() {
    xdotool windowfocus --sync "$(window_named Finished)" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    wait_for 20 window_gone Finished || fail "the notice does not close with Return"
}

# --- What the packages hold: the programs, exactly the DLLs they load, the README and licences.
unzip -q "$zip" -d "$work/portable"
portable=$work/portable/Quenwick-$version-win64
(cd "$portable" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/zip-files.txt"
grep -i '\.dll$' "$work/zip-files.txt" >"$work/zip-dlls.txt" || true
printf '%s\n' Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libgcc_s_seh-1.dll libstdc++-6.dll \
    libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll |
    LC_ALL=C sort >"$work/expected-dlls.txt"
diff -u "$work/expected-dlls.txt" "$work/zip-dlls.txt" >&2 || fail "the zip's DLLs are not those the programs load"
for f in quenwick.exe quenwick-cli.exe README.txt licenses/Qt.txt licenses/LGPL-3.0.txt \
    licenses/GPL-3.0.txt licenses/zlib.txt licenses/libdeflate.txt licenses/bzip2.txt \
    licenses/xz.txt licenses/CLI11.txt licenses/MinGW-w64-GCC-runtime.txt licenses/MinGW-w64-runtime.txt; do
    grep -qxF "$f" "$work/zip-files.txt" || fail "the zip holds no $f"
done
objdump=x86_64-w64-mingw32-objdump
# (Read whole, not through grep -q, which would cut objdump's output short.)
headers=$("$objdump" -p "$portable/quenwick.exe")
grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" ||
    fail "quenwick.exe is not a GUI program: it would open a console window"
for f in quenwick.exe quenwick-cli.exe Qt6Core.dll libstdc++-6.dll; do
    sections=$("$objdump" -h "$portable/$f")
    ! grep -q '\.debug_' <<<"$sections" || fail "$f is not stripped"
done
# The version resource, the icon (IDI_ICON1) and the manifest, as the exe carries them.
"$python" - "$portable/quenwick.exe" "$version" <<'PY' || fail "quenwick.exe lacks its resources"
import sys
exe, version = open(sys.argv[1], "rb").read(), sys.argv[2]
wide = lambda s: s.encode("utf-16-le")
def value(key, text):
    # A version string: its key, up to two bytes that align the value, the value.
    at = exe.find(wide(key + "\0"))
    return at >= 0 and wide(text) in exe[at:at + len(wide(key)) + 6 + len(wide(text))]
wanted = {"icon": wide("IDI_ICON1"),
          "DPI awareness": b"PerMonitorV2",
          "long paths": b"<longPathAware",
          "UTF-8 code page": b">UTF-8</activeCodePage>",
          "supported systems": b"supportedOS"}
missing = [k for k, v in wanted.items() if v not in exe]
missing += [key for key, text in (("ProductName", "Quenwick"), ("ProductVersion", version),
                                  ("LegalCopyright", "Copyright")) if not value(key, text)]
for k in missing: print(f"quenwick.exe: no {k}", file=sys.stderr)
sys.exit(1 if missing else 0)
PY

# --- The installer, silently
say "installing $(basename "$setup") silently"
"$wine" "$setup" /S >>"$log" 2>&1 || fail "the setup failed"
"$wineserver" -w
installed=$drive_c/Program\ Files/Quenwick
shortcut=$drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Quenwick.lnk
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenwick'
for f in quenwick.exe quenwick-cli.exe Uninstall.exe Qt6Widgets.dll platforms/qwindows.dll; do
    [ -f "$installed/$f" ] || fail "the setup installed no $f into Program Files\\Quenwick"
done
[ -f "$shortcut" ] || fail "the setup made no Start-menu shortcut"
"$wine" reg query "$uninstall_key" /v UninstallString >"$work/uninstall-entry.txt" 2>>"$log" ||
    fail "no entry in the list of installed programs"
grep -q 'Uninstall.exe' "$work/uninstall-entry.txt" || fail "the entry names no uninstaller"

# --- The installed window, started from its shortcut
make_missions "$drive_c/Missions" "Red Flag.miz" "Night Patrol.miz"
cp -a "$drive_c/Missions" "$work/missions-before"
say "starting Quenwick from the Start menu"
"$wine" start /wait /unix "$shortcut" >>"$log" 2>&1 &
quenwick_pid=$!
wait_for 60 window_exists "Quenwick V3" || fail "the window \"Quenwick V3\" did not open"
window=$(window_named "Quenwick V3")
sleep 1

say "typing C:\\Missions, Alt+S"
type_path "$window" 'C:\Missions'
run_from_keyboard "$window"
sleep 1
"${desktop[@]}" screenshot "$window" "$source_dir/docs/window-windows.png"
close_notice
for name in "Red Flag.miz" "Night Patrol.miz"; do
    check_cleaned "$drive_c/Missions/$name" "$work/missions-before/$name"
done

# A file dropped on the window fills the path field: the next run cleans that file alone.
make_missions "$drive_c/Dropped" "Dropped.miz" "Left alone.miz"
cp -a "$drive_c/Dropped" "$work/dropped-before"
say "dropping Dropped.miz on the window, Alt+S"
"${desktop[@]}" drop "$window" "$drive_c/Dropped/Dropped.miz" || fail "the drop did not happen"
run_from_keyboard "$window"
close_notice
check_cleaned "$drive_c/Dropped/Dropped.miz" "$work/dropped-before/Dropped.miz"
[ ! -e "$drive_c/Dropped/Left alone.miz.backup" ] || fail "the drop did not fill the path field"

# A folder named in Cyrillic and CJK characters.
make_missions "$drive_c/$unicode_folder" "$unicode_archive"
cp -a "$drive_c/$unicode_folder" "$work/unicode-before"
say "pasting C:\\$unicode_folder, Alt+S"
paste_path "$window" "C:\\$unicode_folder"
run_from_keyboard "$window"
close_notice
check_cleaned "$drive_c/$unicode_folder/$unicode_archive" "$work/unicode-before/$unicode_archive"

# The choosers are the system's (Wine's) own; Escape cancels them. (Qt gives them no title of
# their own and Wine's show none: a chooser is the window that was not there before.)
visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
new_window() { comm -13 "$work/windows-before.txt" <(visible_windows) | head -n1; }
chooser_open() { chooser=$(new_window) && [ -n "$chooser" ]; }
chooser_closed() { ! visible_windows | grep -qx "$chooser"; }
for keys in alt+f alt+w; do
    visible_windows >"$work/windows-before.txt"
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers "$keys"
    wait_for 30 chooser_open || fail "$keys opened no chooser"
    sleep 1
    xdotool windowfocus --sync "$chooser" 2>/dev/null || true
    xdotool key --clearmodifiers Escape
    wait_for 20 chooser_closed || fail "the chooser of $keys does not close with Escape"
done

say "closing the window (Alt+F4)"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
wait_for 30 window_gone "Quenwick V3" || fail "the window does not close with Alt+F4"
wait "$quenwick_pid" || fail "quenwick.exe ended with a failure"

# --- The silent uninstall leaves nothing of the program; the user's archives stay.
say "uninstalling silently"
"$wine" "$installed/Uninstall.exe" /S >>"$log" 2>&1 || fail "the uninstaller failed"
# The uninstaller goes on from a copy of itself in the temporary folder.
"$wineserver" -w
[ ! -e "$installed" ] || fail "the uninstall left $(find "$installed" | head -n5 | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the uninstall left the Start-menu shortcut"
! "$wine" reg query "$uninstall_key" >/dev/null 2>&1 || fail "the uninstall left its registry entry"
if grep -il quenwick "$WINEPREFIX"/*.reg >/dev/null; then
    grep -i -B2 quenwick "$WINEPREFIX"/*.reg >&2
    fail "the registry still names Quenwick"
fi
leftovers=$(find "$drive_c" -iname '*quenwick*' ! -path "$drive_c/Missions/*" | head -n5)
[ -z "$leftovers" ] || fail "the uninstall left $leftovers"
[ -f "$drive_c/Missions/Red Flag.miz.backup" ] || fail "the uninstall touched the user's archives"

# --- The portable zip: its command line cleans a folder where the zip is unpacked.
say "cleaning a folder with the zip's quenwick-cli.exe"
make_missions "$drive_c/Portable" "Convoy.miz"
cp -a "$drive_c/Portable" "$work/portable-before"
rc=0
"$wine" "$portable/quenwick-cli.exe" clean 'C:\Portable' --mods VPC_Objects >"$work/cli.out" 2>"$work/cli.err.raw" ||
    rc=$?
tr -d '\r' <"$work/cli.err.raw" >"$work/cli.err"
grep -q '^Processing finished successfully\.$' "$work/cli.err" ||
    { cat "$work/cli.out" "$work/cli.err" >&2; fail "quenwick-cli.exe clean (exit $rc)"; }
check_cleaned "$drive_c/Portable/Convoy.miz" "$work/portable-before/Convoy.miz"

say "all checks passed in $((SECONDS - started)) s"
