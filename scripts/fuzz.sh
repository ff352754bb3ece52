#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a bounded time; any crash, leak or hang fails.
# Needs a fuzz build (cmake --preset fuzz, with clang and libFuzzer: scripts/setup.sh).
# usage: scripts/fuzz.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
seconds=${2:-30}
found=0
for target in "$build"/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    found=1
    name=$(basename "$target")
    corpus="$build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    # Seeds kept in the tests get the fuzzer past the format's first checks quickly.
    seeds=()
    for dir in tests/*/fuzz_seeds/"$name"; do [ -d "$dir" ] && seeds+=("$dir"); done
    echo "fuzzing $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$build/fuzz/" \
        "$corpus" "${seeds[@]}" 2>"$build/fuzz/$name.log" || { tail -50 "$build/fuzz/$name.log"; exit 1; }
done
[ "$found" = 1 ] || echo "no fuzz targets built"
