#!/usr/bin/env bash
# Installs what is missing, builds the dev build (sanitizers, warnings as errors) and the release
# build of the programs, and runs every test: the unit and peer tests with ctest, a bounded
# fuzzing run, and the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake --preset dev
cmake --build --preset dev

# The window and the command line as scripts/start.sh builds them: the optimiser warns where the
# dev build does not.
cmake --preset release
cmake --build --preset release --target quenwick quenwick-cli

cmake --preset fuzz
cmake --build --preset fuzz
bash scripts/fuzz.sh build/fuzz "${QUENWICK_FUZZ_SECONDS:-60}"

if [ -x scripts/windows-tests.sh ] && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    bash scripts/windows-tests.sh
fi

ctest --preset dev -j "$(nproc)"
