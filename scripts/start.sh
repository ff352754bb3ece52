#!/usr/bin/env bash
# Installs what is missing, builds the release build (the window and the command line) and opens
# the window. Needs what scripts/setup.sh needs, and a desktop to show the window on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release
cmake --build --preset release --target quenwick quenwick-cli
echo "The command line: build/release/src/cli/quenwick-cli --help"
exec build/release/src/window/quenwick
