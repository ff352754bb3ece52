#!/usr/bin/env bash
# Builds the Windows packages: Quenwick-<version>-win64.zip (portable) and
# Quenwick-<version>-win64-setup.exe (the installer), cross-built with MinGW-w64, into
# build/windows-package/. Installs what is missing first, and builds Qt for Windows once when the
# cache lacks it (see scripts/windows-qt.sh). The last two lines are the packages' paths. Needs
# what scripts/setup.sh installs (MinGW-w64, NSIS, CMake with CPack).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

build=${QUENWICK_WINDOWS_BUILD:-$source_dir/build/windows}
out=$source_dir/build/windows-package

bash scripts/setup.sh
bash scripts/windows-configure.sh "$build"
cmake --build "$build" --target quenwick quenwick-cli
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$out/Quenwick-$version-win64.zip
setup=$out/Quenwick-$version-win64-setup.exe
mkdir -p "$out"
rm -f "$zip" "$setup"
(cd "$build" && cpack -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
# cpack's staging folder is of no use once the packages are made.
rm -rf "$out/_CPack_Packages"
[ -f "$zip" ] && [ -f "$setup" ] || { echo "cpack made no $zip or $setup" >&2; exit 1; }
echo "$zip"
echo "$setup"
