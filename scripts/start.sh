#!/usr/bin/env bash
# Installs what is missing, builds the release build and opens the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release
cmake --build --preset release --target quenwick
exec build/release/src/window/quenwick
