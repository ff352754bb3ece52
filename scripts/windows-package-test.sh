#!/usr/bin/env bash
# Tests the Windows packages end to end as a user meets them, under Wine on a virtual display
# (Xvfb), in a fresh Wine prefix: builds them (scripts/windows-package.sh), then runs the tests
# below in turn, each a function named for what it checks: what the zip holds; a silent install;
# the installed window, started from its Start-menu shortcut and driven with the keyboard, a file
# dropped on it, a folder named in Cyrillic and CJK characters (pasted: Wine takes no such letters
# from a virtual keyboard) and both choosers; Explorer's menu entry, which opens the window with
# the path filled in; a silent install that refuses to replace a running Quenwick; a silent
# uninstall that must leave nothing of the program; upgrades over an installed copy in another
# folder; and the zip's command line. The window after its first run is saved as
# docs/window-windows.png.
#
# Needs Wine (wine64), Xvfb with xvfb-run and xauth, xdotool, unzip, NSIS and python3-xlib
# (scripts/setup.sh installs them); where one is missing it says so and does nothing, and under CI
# (CI=true) it fails.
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
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh
use_wine_prefix "$work/wineprefix"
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
boot_wine_prefix "$log" || fail "wineboot"
trap '"$wineserver" -k 2>/dev/null || true' EXIT
drive_c=$WINEPREFIX/drive_c
# Wine draws the windows' frames, title bars and icons itself, as Windows does: there is no
# window manager on this display.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >>"$log" 2>&1
export LC_ALL=C.UTF-8
unicode_folder='Миссии 任務'
unicode_archive='Операция 作戦.miz'
program_files='C:\Program Files\Quenwick'
shortcut=$drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Quenwick.lnk
desktop_shortcut=$drive_c/users/Public/Desktop/Quenwick.lnk
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenwick'
miz_verb='HKLM\Software\Classes\SystemFileAssociations\.miz\shell\Quenwick.Clean'
folder_verb='HKLM\Software\Classes\Directory\shell\Quenwick.Clean'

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

# Where a path of drive C: is on this machine.
unix_path() {
    local rest=${1#C:\\}
    echo "$drive_c/${rest//\\//}"
}

# The default value of a registry key; nothing when the key does not exist.
registry_default() {
    "$wine" reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^    (Default)    REG_SZ    //p'
}
registry_value() {
    "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^    $2    REG_[A-Z_]*    //p"
}
registry_has() { "$wine" reg query "$1" >/dev/null 2>&1; }

# Whether the version resource of the program gives the key a value that begins so.
has_version_string() {
    "$python" - "$@" <<'PY'
import sys
exe, key, text = open(sys.argv[1], "rb").read(), sys.argv[2], sys.argv[3]
wide = lambda s: s.encode("utf-16-le")
# A version string: its key, up to two bytes that align the value, the value.
at = exe.find(wide(key + "\0"))
sys.exit(0 if at >= 0 and wide(text) in exe[at:at + len(wide(key)) + 6 + len(wide(text))] else 1)
PY
}

# The silent setup, with its arguments; fails the test when it fails.
install_silently() {
    say "installing $(basename "$setup") silently $*"
    "$wine" "$setup" /S "$@" >>"$log" 2>&1 || fail "the setup $* failed"
    "$wineserver" -w
}

# The installed window, started as the command line would start it; its window is $window, its
# process $quenwick_pid.
start_window() {
    "$wine" "$@" >>"$log" 2>&1 &
    quenwick_pid=$!
    wait_for 120 window_exists "Quenwick V3" || fail "the window \"Quenwick V3\" did not open"
    window=$(window_named "Quenwick V3")
    sleep 1
}
close_window() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key --clearmodifiers alt+F4
    wait_for 30 window_gone "Quenwick V3" || fail "the window does not close with Alt+F4"
    wait "$quenwick_pid" || fail "quenwick.exe ended with a failure"
}

# --- The tests, in the order they run (at the end).

# The zip holds the programs, exactly the DLLs they load (stripped), the programs' resources, the
# README, its headings underlined to their length, and the licences, Quenwick's own among them.
test_the_zip_holds_what_it_ships() {
    unzip -q "$zip" -d "$work/portable"
    portable=$work/portable/Quenwick-$version-win64
    (cd "$portable" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/zip-files.txt"
    grep -i '\.dll$' "$work/zip-files.txt" >"$work/zip-dlls.txt" || true
    printf '%s\n' Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libgcc_s_seh-1.dll libstdc++-6.dll \
        libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll |
        LC_ALL=C sort >"$work/expected-dlls.txt"
    diff -u "$work/expected-dlls.txt" "$work/zip-dlls.txt" >&2 || fail "the zip's DLLs are not those the programs load"
    local f
    for f in quenwick.exe quenwick-cli.exe README.txt licenses/Quenwick.txt licenses/Qt.txt \
        licenses/LGPL-3.0.txt licenses/GPL-3.0.txt licenses/zlib.txt licenses/libdeflate.txt \
        licenses/bzip2.txt licenses/xz.txt licenses/CLI11.txt licenses/MinGW-w64-GCC-runtime.txt \
        licenses/MinGW-w64-runtime.txt; do
        grep -qxF "$f" "$work/zip-files.txt" || fail "the zip holds no $f"
    done
    # Quenwick's licence is the checkout's, with Windows' line ends.
    sed 's/$/\r/' LICENSE | cmp -s - "$portable/licenses/Quenwick.txt" ||
        fail "licenses\\Quenwick.txt is not the text of LICENSE"
    "$python" - "$portable/README.txt" <<'PY' || fail "README.txt's headings are not underlined to their length"
import sys
text = open(sys.argv[1], encoding="utf-8", newline="").read()
lines = text.split("\r\n")
bad = [f"line {i + 1}: {lines[i - 1]!r} over {len(line)} marks"
       for i, line in enumerate(lines)
       if i > 0 and len(line) >= 3 and set(line) <= {"=", "-"} and len(line) != len(lines[i - 1])]
if "\n" in text.replace("\r\n", ""): bad.append("a line does not end in CR LF")
for b in bad: print(f"README.txt: {b}", file=sys.stderr)
sys.exit(1 if bad else 0)
PY
    local objdump=${windows_host}-objdump headers sections
    # (Read whole, not through grep -q, which would cut objdump's output short.)
    headers=$("$objdump" -p "$portable/quenwick.exe")
    grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" ||
        fail "quenwick.exe is not a GUI program: it would open a console window"
    for f in quenwick.exe quenwick-cli.exe Qt6Core.dll libstdc++-6.dll; do
        sections=$("$objdump" -h "$portable/$f")
        ! grep -q '\.debug_' <<<"$sections" || fail "$f is not stripped"
    done
    # The version resource, the icon (IDI_ICON1) and the manifest, as the exe carries them.
    "$python" - "$portable/quenwick.exe" <<'PY' || fail "quenwick.exe lacks its resources"
import sys
exe = open(sys.argv[1], "rb").read()
wanted = {"icon": "IDI_ICON1".encode("utf-16-le"),
          "DPI awareness": b"PerMonitorV2",
          "long paths": b"<longPathAware",
          "UTF-8 code page": b">UTF-8</activeCodePage>",
          "supported systems": b"supportedOS"}
missing = [k for k, v in wanted.items() if v not in exe]
for k in missing: print(f"quenwick.exe: no {k}", file=sys.stderr)
sys.exit(1 if missing else 0)
PY
    has_version_string "$portable/quenwick.exe" ProductName Quenwick || fail "quenwick.exe: no ProductName"
    has_version_string "$portable/quenwick.exe" ProductVersion "$version" ||
        fail "quenwick.exe: no ProductVersion $version"
    has_version_string "$portable/quenwick.exe" LegalCopyright Copyright ||
        fail "quenwick.exe: no LegalCopyright"
    has_version_string "$setup" FileDescription "Quenwick setup" || fail "the setup is not described as the setup"
}

# A silent install into Program Files\Quenwick: the programs, the licence, the Start-menu
# shortcut, the entry in the list of installed programs, Explorer's menu entry for .miz files and
# folders (the .miz type itself left alone), and an uninstaller that its version resource names.
test_a_silent_install() {
    install_silently
    installed=$(unix_path "$program_files")
    local f
    for f in quenwick.exe quenwick-cli.exe Uninstall.exe Qt6Widgets.dll platforms/qwindows.dll \
        licenses/Quenwick.txt; do
        [ -f "$installed/$f" ] || fail "the setup installed no $f into Program Files\\Quenwick"
    done
    [ -f "$shortcut" ] || fail "the setup made no Start-menu shortcut"
    [ ! -e "$desktop_shortcut" ] || fail "the silent setup made a desktop shortcut, which is left to the user"
    [ "$(registry_value "$uninstall_key" UninstallString)" = "\"$program_files\\Uninstall.exe\"" ] ||
        fail "the entry in the list of installed programs names no uninstaller"
    [ "$(registry_value "$uninstall_key" InstallLocation)" = "$program_files" ] ||
        fail "the entry gives no InstallLocation"
    has_version_string "$installed/Uninstall.exe" FileDescription "Quenwick uninstaller" ||
        fail "Uninstall.exe is not described as the uninstaller"
    local verb
    for verb in "$miz_verb" "$folder_verb"; do
        [ "$(registry_default "$verb")" = "Clean mod requirements with Quenwick" ] ||
            fail "no \"Clean mod requirements with Quenwick\" in $verb"
        [ "$(registry_default "$verb\\command")" = "\"$program_files\\quenwick.exe\" \"%1\"" ] ||
            fail "$verb\\command does not start quenwick.exe with the path"
    done
    ! registry_has 'HKCR\.miz' || fail "the setup took over the .miz type"
}

# The installed window, started from its Start-menu shortcut: a folder's path typed and Alt+S, a
# file dropped on it, a folder named in Cyrillic and CJK characters pasted, both choosers opened
# and cancelled, and Alt+F4.
test_the_installed_window() {
    make_missions "$drive_c/Missions" "Red Flag.miz" "Night Patrol.miz"
    cp -a "$drive_c/Missions" "$work/missions-before"
    say "starting Quenwick from the Start menu"
    start_window start /wait /unix "$shortcut"

    say "typing C:\\Missions, Alt+S"
    type_path "$window" 'C:\Missions'
    run_from_keyboard "$window"
    sleep 1
    "${desktop[@]}" screenshot "$window" "$source_dir/docs/window-windows.png"
    close_notice
    local name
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

    make_missions "$drive_c/$unicode_folder" "$unicode_archive"
    cp -a "$drive_c/$unicode_folder" "$work/unicode-before"
    say "pasting C:\\$unicode_folder, Alt+S"
    paste_path "$window" "C:\\$unicode_folder"
    run_from_keyboard "$window"
    close_notice
    check_cleaned "$drive_c/$unicode_folder/$unicode_archive" "$work/unicode-before/$unicode_archive"

    # The choosers are the system's (Wine's) own; Escape cancels them. (Qt gives them no title of
    # their own and Wine's show none: a chooser is the window that was not there before.)
    local keys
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
    close_window
}
visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
new_window() { comm -13 "$work/windows-before.txt" <(visible_windows) | head -n1; }
chooser_open() { chooser=$(new_window) && [ -n "$chooser" ]; }
chooser_closed() { ! visible_windows | grep -qx "$chooser"; }

# Explorer's "Clean mod requirements with Quenwick" of a .miz file: the command it registered
# opens the window with that file's path, and nothing is done before Alt+S, which cleans that
# file alone. (Wine's Explorer shows no such menu: the command is run as Explorer runs it.)
test_explorer_menu_opens_the_window_with_the_path() {
    make_missions "$drive_c/Menu" "Picked.miz" "Left alone.miz"
    cp -a "$drive_c/Menu" "$work/menu-before"
    local command program
    command=$(registry_default "$miz_verb\\command")
    program=${command%\" \"%1\"}
    program=${program#\"}
    [ "$command" = "\"$program\" \"%1\"" ] || fail "$miz_verb\\command is not a program and \"%1\": $command"
    say "Clean mod requirements with Quenwick: C:\\Menu\\Picked.miz"
    start_window "$program" 'C:\Menu\Picked.miz'
    [ -z "$(find "$drive_c/Menu" -name '*.backup')" ] || fail "the window started a run by itself"
    run_from_keyboard "$window"
    close_notice
    check_cleaned "$drive_c/Menu/Picked.miz" "$work/menu-before/Picked.miz"
    [ ! -e "$drive_c/Menu/Left alone.miz.backup" ] || fail "the window did not take the path it was given"
    close_window
}

# A silent setup over a running Quenwick fails, with a non-zero exit status, and replaces nothing.
test_a_running_quenwick_stops_the_silent_setup() {
    local before rc=0
    before=$(md5sum "$installed/quenwick.exe")
    start_window "$program_files\\quenwick.exe"
    say "installing silently while quenwick.exe runs"
    "$wine" "$setup" /S >>"$log" 2>&1 || rc=$?
    [ "$rc" -ne 0 ] || fail "the silent setup replaced a running Quenwick (exit status 0)"
    [ "$(md5sum "$installed/quenwick.exe")" = "$before" ] || fail "the setup changed the running quenwick.exe"
    [ -f "$installed/Uninstall.exe" ] && [ -f "$installed/Qt6Core.dll" ] ||
        fail "the refused setup removed files of the installed copy"
    window_exists "Quenwick V3" || fail "the setup closed the running window"
    close_window
}

# A silent uninstall (of the copy in the folder given) leaves nothing of the program: not its
# files, shortcuts, entry or Explorer's menu entry; the user's archives stay.
test_the_uninstall_leaves_nothing() {
    local folder=$1 leftovers
    say "uninstalling $folder silently"
    "$wine" "$folder\\Uninstall.exe" /S >>"$log" 2>&1 || fail "the uninstaller failed"
    # The uninstaller goes on from a copy of itself in the temporary folder.
    "$wineserver" -w
    [ ! -e "$(unix_path "$folder")" ] ||
        fail "the uninstall left $(find "$(unix_path "$folder")" | head -n5 | tr '\n' ' ')"
    [ ! -e "$shortcut" ] || fail "the uninstall left the Start-menu shortcut"
    [ ! -e "$desktop_shortcut" ] || fail "the uninstall left the desktop shortcut"
    ! registry_has "$uninstall_key" || fail "the uninstall left its registry entry"
    ! registry_has "$miz_verb" && ! registry_has "$folder_verb" || fail "the uninstall left Explorer's menu entry"
    ! registry_has 'HKLM\Software\Classes\SystemFileAssociations\.miz' ||
        fail "the uninstall left the key of .miz files that only its menu entry needed"
    if grep -il quenwick "$WINEPREFIX"/*.reg >/dev/null; then
        grep -i -B2 quenwick "$WINEPREFIX"/*.reg >&2
        fail "the registry still names Quenwick"
    fi
    leftovers=$(find "$drive_c" -iname '*quenwick*' ! -path "$drive_c/Missions/*" | head -n5)
    [ -z "$leftovers" ] || fail "the uninstall left $leftovers"
    [ -f "$drive_c/Missions/Red Flag.miz.backup" ] || fail "the uninstall touched the user's archives"
}

# The setup over an installed copy in another folder installs there, in place of it, and keeps
# the user's choices (a desktop shortcut, no menu entry) and files; one that is told another
# folder (/D) moves the copy there, leaving none behind. Either way one copy stands for one entry.
test_an_upgrade_replaces_the_installed_copy_where_it_is() {
    install_silently '/D=C:\Other'
    echo "the user's own" >"$drive_c/Other/notes.txt"
    cp "$shortcut" "$desktop_shortcut"
    "$wine" reg delete "$miz_verb" /f >>"$log" 2>&1
    "$wine" reg delete "$folder_verb" /f >>"$log" 2>&1

    install_silently
    [ ! -e "$(unix_path "$program_files")" ] || fail "the upgrade installed a second copy into Program Files"
    [ -f "$drive_c/Other/quenwick.exe" ] && [ -f "$drive_c/Other/Uninstall.exe" ] ||
        fail "the upgrade left no program in C:\\Other"
    [ "$(registry_value "$uninstall_key" InstallLocation)" = 'C:\Other' ] ||
        fail "the upgraded entry does not give C:\\Other"
    grep -qaF 'C:\Other\quenwick.exe' "$shortcut" || fail "the Start-menu shortcut does not start C:\\Other\\quenwick.exe"
    [ -f "$drive_c/Other/notes.txt" ] || fail "the upgrade removed the user's file"
    [ -f "$desktop_shortcut" ] || fail "the upgrade dropped the desktop shortcut the user had"
    ! registry_has "$miz_verb" || fail "the upgrade brought back the menu entry the user had left out"

    install_silently '/D=C:\Elsewhere'
    [ -f "$drive_c/Elsewhere/quenwick.exe" ] || fail "the setup did not install into C:\\Elsewhere"
    [ "$(cd "$drive_c/Other" && ls)" = notes.txt ] ||
        fail "the move to C:\\Elsewhere left in C:\\Other: $(cd "$drive_c/Other" && ls | tr '\n' ' ')"
    [ "$(registry_value "$uninstall_key" InstallLocation)" = 'C:\Elsewhere' ] ||
        fail "the entry does not give C:\\Elsewhere"
    test_the_uninstall_leaves_nothing 'C:\Elsewhere'
}

# The portable zip: its command line cleans a folder where the zip is unpacked.
test_the_portable_command_line() {
    say "cleaning a folder with the zip's quenwick-cli.exe"
    make_missions "$drive_c/Portable" "Convoy.miz"
    cp -a "$drive_c/Portable" "$work/portable-before"
    local rc=0
    "$wine" "$portable/quenwick-cli.exe" clean 'C:\Portable' --mods VPC_Objects >"$work/cli.out" \
        2>"$work/cli.err.raw" || rc=$?
    tr -d '\r' <"$work/cli.err.raw" >"$work/cli.err"
    grep -q '^Processing finished successfully\.$' "$work/cli.err" ||
        { cat "$work/cli.out" "$work/cli.err" >&2; fail "quenwick-cli.exe clean (exit $rc)"; }
    check_cleaned "$drive_c/Portable/Convoy.miz" "$work/portable-before/Convoy.miz"
}

test_the_zip_holds_what_it_ships
test_a_silent_install
test_the_installed_window
test_explorer_menu_opens_the_window_with_the_path
test_a_running_quenwick_stops_the_silent_setup
test_the_uninstall_leaves_nothing "$program_files"
test_an_upgrade_replaces_the_installed_copy_where_it_is
test_the_portable_command_line

say "all checks passed in $((SECONDS - started)) s"
