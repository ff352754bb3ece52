#!/usr/bin/env bash
# Installs what is missing, builds the dev build (sanitizers, warnings as errors) and the release
# build of the programs, and runs every test: the unit and peer tests with ctest, a bounded
# fuzzing run, and the Windows build and packages under Wine. Needs what scripts/setup.sh needs;
# CI (CI=true) runs it through .ci/run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# The Windows build under Wine, and its packages installed and used as a user would. Under CI
# a missing cross compiler fails the run instead of leaving Windows untested.
windows=
if [ "${CI:-}" = true ] || command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    windows=yes
    # Qt for Windows takes longest, where its cache lacks it: it is built meanwhile, at a lower
    # priority, and scripts/windows-tests.sh waits for it.
    mkdir -p build
    setsid nice -n 10 bash scripts/windows-qt.sh >build/windows-qt.log 2>&1 &
    qt_build=$!
    trap 'kill -- -"$qt_build" 2>/dev/null || true' EXIT
fi

cmake --preset dev
cmake --build --preset dev

# The window and the command line as scripts/start.sh builds them: the optimiser warns where the
# dev build does not.
cmake --preset release
cmake --build --preset release --target quenwick quenwick-cli

cmake --preset fuzz
cmake --build --preset fuzz
bash scripts/fuzz.sh build/fuzz "${QUENWICK_FUZZ_SECONDS:-60}"

ctest --preset dev -j "$(nproc)"

if [ -n "$windows" ]; then
    bash scripts/windows-tests.sh
    bash scripts/windows-package-test.sh
fi
