#!/usr/bin/env bash
# Adds CLI11, the command line's argument parser, to the Windows libraries' prefix: its headers
# from Debian's source package for this machine's suite, as scripts/windows-deps.sh brings in the
# others. CLI11 is header-only, so nothing is compiled. Only adds to the prefix: what
# windows-deps.sh built there is left as it is, and a prefix that already has this version of
# CLI11 is left alone.
#
# Usage: scripts/windows-cli11.sh [prefix]   (default build/windows-deps/prefix; run after
# scripts/windows-deps.sh, which creates it and the deb-src entries apt-get source needs)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

prefix=${1:-$source_dir/build/windows-deps/prefix}
work=$(dirname "$prefix")
stamp=$prefix/.cli11-complete
[ -f "$prefix/.complete" ] || { echo "No complete Windows prefix in $prefix" >&2; exit 1; }

version=$(apt-cache showsrc --only-source cli11 | awk '/^Version:/ { print $2 }' | sort -Vr | head -n1)
[ -n "$version" ] || { echo "apt-cache knows no source package cli11 (deb-src entries?)" >&2; exit 1; }
licence=$prefix/share/licenses/cli11.txt
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -f "$prefix/include/CLI/CLI.hpp" ] &&
    [ -f "$licence" ]; then
    echo "CLI11: $version up to date in $prefix"
    exit 0
fi

mkdir -p "$work/src"
dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "cli11-*" -print -quit)
if [ -z "$dir" ]; then
    (cd "$work/src" && apt-get source -qq "cli11=$version" >"$work/src/cli11.log" 2>&1) ||
        { cat "$work/src/cli11.log" >&2; exit 1; }
    dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "cli11-*" -print -quit)
fi
[ -n "$dir" ] && [ -f "$dir/include/CLI/CLI.hpp" ] || { echo "apt-get source cli11 left no headers" >&2; exit 1; }

# Into a fresh folder first, then one rename: a run cut short never leaves half the headers.
rm -rf "$prefix/include/CLI.new"
cp -R "$dir/include/CLI" "$prefix/include/CLI.new"
rm -rf "$prefix/include/CLI"
mv "$prefix/include/CLI.new" "$prefix/include/CLI"
mkdir -p "$(dirname "$licence")"
install -m 644 "$dir/debian/copyright" "$licence"
echo "$version" >"$stamp"
echo "CLI11: $version installed in $prefix"
