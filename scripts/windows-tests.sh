#!/usr/bin/env bash
# Cross-builds the core library, the window (quenwick.exe), the command line (quenwick-cli.exe)
# and their tests for 64-bit Windows (MinGW-w64) and runs every test executable under Wine,
# headless, the window's tests on Qt's offscreen platform as on Linux. Fails when any test
# fails; the last line counts the tests.
#
# The Windows libraries (scripts/windows-deps.sh), the build and the Wine prefix are kept in the
# build tree, Qt for Windows in the user's cache folder (scripts/windows-qt.sh), so a second run
# only rebuilds what changed. Needs what scripts/setup.sh installs (MinGW-w64, Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

build=${QUENWICK_WINDOWS_BUILD:-$source_dir/build/windows}
started=$SECONDS

bash scripts/windows-configure.sh "$build"
cmake --build "$build"
qt_prefix=$(sed -n 's/^QUENWICK_WINDOWS_QT_PREFIX:PATH=//p' "$build/CMakeCache.txt")

# Every executable that the build links under tests/ is a GoogleTest program.
# (The screenshot tool is not: it renders the window once, below.)
mapfile -t tests < <(ninja -C "$build" -t targets all |
    sed -n 's/^\(tests\/[^:]*\.exe\): CXX_EXECUTABLE_LINKER.*/\1/p' | grep -v '_screenshot\.exe$' | sort)
if [ ${#tests[@]} -eq 0 ]; then
    echo "Wine: no test executable was built" >&2
    exit 1
fi

# Wine, with a prefix of its own in the build tree; no display.
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh
use_wine_prefix "$build/wineprefix"
[ -n "$wine" ] || { echo "Wine (wine64) is not installed" >&2; exit 1; }
unset DISPLAY WAYLAND_DISPLAY
# The programs load Qt's DLLs and the compiler's runtime from where they are on this machine.
runtime_dirs=("$qt_prefix/bin"
    "$(dirname "$("$windows_host-g++-posix" -print-file-name=libstdc++-6.dll)")"
    "$(dirname "$("$windows_host-g++-posix" -print-file-name=libwinpthread-1.dll)")")
WINEPATH=
for d in "${runtime_dirs[@]}"; do WINEPATH+="${WINEPATH:+;}$(windows_path "$(realpath "$d")")"; done
export WINEPATH
# On the offscreen platform Qt reads the fonts of one folder: this machine's own.
fonts=$build/offscreen-fonts
rm -rf "$fonts"
mkdir -p "$fonts"
for f in /usr/share/fonts/truetype/dejavu/*.ttf /usr/share/fonts/opentype/noto/NotoSansCJK-*.ttc; do
    if [ -f "$f" ]; then ln -s "$f" "$fonts/"; fi
done
export QT_QPA_FONTDIR
QT_QPA_FONTDIR=$(windows_path "$fonts")
# A server left behind by an interrupted run of ours would outlive this one.
"$wineserver" -k >/dev/null 2>&1 || true
boot_wine_prefix "$build/wineboot.log"
# Wine's COM1 is the machine's first serial port: every device name that a test may reach (COM1
# to COM9, LPT1 to LPT9, AUX, PRN) is pointed at an empty file of this run's own, through the
# registry (which Wine's mount manager reads when it starts) and the links in dosdevices. The
# files must stay empty: nothing is ever written to a device.
devices=$build/wine-devices
rm -rf "$devices"
mkdir -p "$devices"
device_names=(aux prn)
for n in 1 2 3 4 5 6 7 8 9; do device_names+=("com$n" "lpt$n"); done
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
    for name in "${device_names[@]}"; do
        : >"$devices/$name"
        case $name in com* | lpt*) printf '"%s"="%s"\r\n' "${name^^}" "$devices/$name" ;; esac
    done
} >"$build/wine-ports.reg"
"$wine" reg.exe import "$(windows_path "$build/wine-ports.reg")" >"$build/wine-ports.log" 2>&1 ||
    { cat "$build/wine-ports.log" >&2; exit 1; }
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w
# One server for the whole run instead of one per test program; ended on every way out.
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
for name in "${device_names[@]}"; do ln -sfn "$devices/$name" "$WINEPREFIX/dosdevices/$name"; done
"$wine" cmd.exe /c exit >/dev/null 2>&1 || true # the mount manager starts and reads the ports
for name in "${device_names[@]}"; do
    if [ "$(readlink "$WINEPREFIX/dosdevices/$name")" != "$devices/$name" ]; then
        echo "Wine: dosdevices/$name does not point at $devices/$name" >&2
        exit 1
    fi
done
export QUENWICK_TEST_DEVICE_FILES=$(windows_path "$devices")
# A folder that lists two names that differ only in case, which no program under Wine can make.
case_folder=$build/wine-case-folder
rm -rf "$case_folder"
mkdir -p "$case_folder"
: >"$case_folder/Op.miz"
: >"$case_folder/OP.miz"
export QUENWICK_TEST_CASE_FOLDER=$(windows_path "$case_folder")
# The same in a folder whose path passes 300 characters.
long_case_folder=$case_folder
for letter in l m n; do long_case_folder+=/$(printf "$letter%.0s" {1..100}); done
mkdir -p "$long_case_folder"
: >"$long_case_folder/Op.miz"
: >"$long_case_folder/OP.miz"
export QUENWICK_TEST_LONG_CASE_FOLDER=$(windows_path "$long_case_folder")

passed=0 failed=0 skipped=0 broken=()
for t in "${tests[@]}"; do
    exe=$build/$t
    log=$build/$t.wine.log
    echo "=== $t"
    # Into a file, not a pipe: Wine's background services inherit the output and would hold a
    # pipe open after the test ends.
    rc=0
    # Qt's offscreen platform on Windows reads its fonts with FreeType from QT_QPA_FONTDIR, and
    # under Wine it finds none and draws every letter as a box: the window's sizes and the
    # chooser's columns, which are counted in letters, are checked on Linux.
    filter=
    [ "$t" != tests/window/quenwick_window_tests.exe ] || filter=--gtest_filter=-StartUp.*:Layout.*:QtChooser.*
    (cd "$(dirname "$exe")" && timeout 900 "$wine" "$exe" --gtest_color=no $filter) >"$log.raw" 2>&1 || rc=$?
    tr -d '\r' <"$log.raw" >"$log"
    rm -f "$log.raw"
    cat "$log"
    p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -n1)
    f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:.*/\1/p' "$log" | tail -n1)
    s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below:.*/\1/p' "$log" | tail -n1)
    passed=$((passed + ${p:-0}))
    skipped=$((skipped + ${s:-0}))
    if [ "$rc" -ne 0 ] || [ -z "$p" ]; then
        # A crash or a time-out leaves no summary: the program counts as one failure.
        failed=$((failed + ${f:-1}))
        broken+=("$t (exit $rc)")
    fi
done

for name in "${device_names[@]}"; do
    if [ -s "$devices/$name" ]; then
        echo "Wine: a test wrote to the device ${name^^}"
        failed=$((failed + 1))
    fi
done
# The screenshot tool renders the window after a real run, as docs/window.png shows it on Linux.
echo "=== the window rendered offscreen after a run"
if (cd "$build/tests/window" && timeout 300 "$wine" quenwick_screenshot.exe offscreen.png) \
    >"$build/screenshot.wine.log" 2>&1 && [ -s "$build/tests/window/offscreen.png" ]; then
    echo "rendered into $build/tests/window/offscreen.png"
else
    cat "$build/screenshot.wine.log"
    failed=$((failed + 1))
    broken+=("tests/window/quenwick_screenshot.exe")
fi

echo
echo "Wine: ${#tests[@]} test programs in $((SECONDS - started)) s"
for b in "${broken[@]}"; do echo "Wine: FAILED $b"; done
echo "Wine: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
