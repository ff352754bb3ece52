#!/usr/bin/env bash
# Configures the Windows cross build (MinGW-w64) of everything: the library, the window
# (quenwick.exe), the command line (quenwick-cli.exe), the tests and the packages. Builds first
# what it needs and lacks: the codec libraries and CLI11 (scripts/windows-deps.sh,
# scripts/windows-cli11.sh, in the build tree) and Qt (scripts/windows-qt.sh, in the user's
# cache folder). scripts/windows-tests.sh and scripts/windows-package.sh share it, so that they
# share one build. Needs what scripts/setup.sh installs (MinGW-w64, CMake, Ninja, the machine's
# Qt for its code generators, deb-src access for Debian's source packages).
#
# Usage: scripts/windows-configure.sh [build folder]   (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh

build=${1:-$source_dir/build/windows}
prefix=$windows_deps_prefix
toolchain=$windows_toolchain

bash scripts/windows-deps.sh "$prefix"
bash scripts/windows-cli11.sh "$prefix"
qt_prefix=$(bash scripts/windows-qt.sh | tail -n1)

# A build made against another Qt prefix (a new stamp) holds that prefix's paths in its cache:
# it is configured afresh.
fresh=()
if [ -f "$build/CMakeCache.txt" ] &&
    ! grep -qxF "QUENWICK_WINDOWS_QT_PREFIX:PATH=$qt_prefix" "$build/CMakeCache.txt"; then
    fresh=(--fresh)
fi

# Tests run under Wine, so their test lists are read when they run, not after each link.
# -O2 rather than -O3: GCC 12's -O3 reports false -Wrestrict faults inside std::string.
cmake "${fresh[@]}" -S . -B "$build" -G Ninja --log-level=WARNING \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUENWICK_WINDOWS_DEPS_PREFIX="$prefix" \
    -DQUENWICK_WINDOWS_QT_PREFIX="$qt_prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQUENWICK_WERROR=ON \
    -DQUENWICK_BUILD_TESTS=ON -DQUENWICK_BUILD_GUI=ON -DQUENWICK_BUILD_CLI=ON \
    -DQUENWICK_BUILD_BENCH=OFF -DQUENWICK_BUILD_FUZZ=OFF \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
