#!/usr/bin/env bash
# Cross-builds Qt (qtbase) for 64-bit Windows (MinGW-w64) from Debian's own qt6-base source
# package, the version of the build machine's Qt, whose code generators (moc, rcc, uic) it uses.
# Only what the window and its tests need: Core, Gui, Widgets and Test, the windows and offscreen
# platform plugins and the windowsvista style.
#
# The prefix is kept in the user's cache folder, outside any checkout, so every clone on this
# machine shares it. Its name carries a stamp of this script, the toolchain file, the compiler
# and the Qt version: a change to any of them builds a new one. A run that finds it does nothing.
# Prints the prefix as its last line (on standard output; everything else goes to standard
# error).
#
# Usage: scripts/windows-qt.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
toolchain=$source_dir/cmake/toolchains/mingw-w64-x86_64.cmake
cache=${XDG_CACHE_HOME:-$HOME/.cache}/quenwick

say() { echo "Qt for Windows: $*" >&2; }

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
[ -n "$qt_version" ] || { say "the build machine's Qt (qt6-base-dev) is not installed"; exit 1; }
compiler=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || true)
[ -n "$compiler" ] || { say "MinGW-w64 (g++-mingw-w64-x86-64-posix) is not installed"; exit 1; }
stamp=$({
    cat "$source_dir/scripts/windows-qt.sh" "$toolchain"
    echo "$qt_version $compiler"
} | sha256sum | cut -c1-16)
prefix=$cache/qt-${qt_version%%+*}-mingw-w64-$stamp

if [ -f "$prefix/.complete" ]; then
    say "up to date in $prefix"
    echo "$prefix"
    exit 0
fi

# One build at a time on this machine: a second run waits for the first and then finds its
# prefix. The lock is the kernel's, so a run that was killed never leaves it held.
mkdir -p "$cache"
exec 9>"$cache/qt.lock"
if ! flock -n 9; then
    say "waiting for another run that is building Qt"
    flock 9
fi
if [ -f "$prefix/.complete" ]; then
    say "up to date in $prefix"
    echo "$prefix"
    exit 0
fi

# The lock is ours, so no other build is running: what an interrupted one left is removed.
rm -rf "$cache"/qt-*.partial-* "$cache"/qt-work-*
work=$(mktemp -d "$cache/qt-work-XXXXXX")
staging=$prefix.partial-$$
trap 'rm -rf "$work" "$staging" "$staging.tree"' EXIT

# shellcheck source=scripts/debian-sources.sh
source "$source_dir/scripts/debian-sources.sh"
ensure_deb_src
say "fetching the qt6-base $qt_version source package"
src=$(fetch_source qt6-base "$work/src" "$qt_version")

# The configuration: shared libraries, optimised for size, and every module, plugin, widget and
# format that the window does not use left out, which keeps the build short. Third-party
# libraries are Qt's own copies, so that nothing of the build machine is linked in.
options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DFEATURE_optimize_size=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_pkg_config=OFF -DFEATURE_androiddeployqt=OFF
    # Modules
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
    # OpenGL stays out only with both of these. Direct2D stays in, as Qt's DirectWrite text needs
    # it, but not the Direct2D platform plugin (direct2d1_1), which the window does not use.
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d1_1=OFF
    # Debian's source leaves out the Wintab headers that tablet events need.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_fontconfig=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF
    -DFEATURE_system_libb2=OFF
    # Formats and classes the window never uses
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF -DFEATURE_pdf=OFF -DFEATURE_movie=OFF
    -DFEATURE_textodfwriter=OFF -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_sessionmanager=OFF -DFEATURE_systemtrayicon=OFF -DFEATURE_itemmodeltester=OFF
    -DFEATURE_jalalicalendar=OFF -DFEATURE_islamiccivilcalendar=OFF -DFEATURE_hijricalendar=OFF
    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF
    -DFEATURE_datetimeedit=OFF -DFEATURE_lcdnumber=OFF -DFEATURE_dial=OFF -DFEATURE_wizard=OFF
    -DFEATURE_fontdialog=OFF -DFEATURE_colordialog=OFF -DFEATURE_keysequenceedit=OFF
    -DFEATURE_undoview=OFF -DFEATURE_columnview=OFF -DFEATURE_splashscreen=OFF
    -DFEATURE_commandlinkbutton=OFF -DFEATURE_toolbox=OFF -DFEATURE_tablewidget=OFF
)

jobs=$(nproc)
log=$work/build.log
started=$SECONDS
say "configuring (the log: $cache/qt-build.log if it fails)"
on_failure() {
    cp "$log" "$cache/qt-build.log" 2>/dev/null || true
    tail -n 40 "$log" >&2
    say "the build failed; the whole log is in $cache/qt-build.log"
    exit 1
}
cmake -S "$src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUENWICK_WINDOWS_DEPS_PREFIX=/usr/x86_64-w64-mingw32 \
    -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >"$log" 2>&1 || on_failure
say "building with $jobs jobs"
cmake --build "$work/build" -j "$jobs" >>"$log" 2>&1 || on_failure
# Installed under a temporary name and renamed into place whole: a prefix under the real name is
# always complete.
DESTDIR=$staging cmake --install "$work/build" --strip >>"$log" 2>&1 || on_failure
mv "$staging$prefix" "$staging.tree"
# The licences of Qt and of the libraries it bundles, for the packages that ship it.
mkdir -p "$staging.tree/share/licenses"
cp "$src/LICENSES/LGPL-3.0-only.txt" "$src/LICENSES/GPL-3.0-only.txt" "$src/debian/copyright" \
    "$staging.tree/share/licenses/"
echo "qt6-base $qt_version" >"$staging.tree/share/licenses/source-package"
echo "$stamp" >"$staging.tree/.complete"
rm -rf "$staging"
mv "$staging.tree" "$prefix"
trap 'rm -rf "$work"' EXIT
say "built in $((SECONDS - started)) s on $jobs cores, installed in $prefix"
echo "$prefix"
