#!/usr/bin/env bash
# Adds CLI11, the command line's argument parser, to the Windows libraries' prefix: its headers
# from Debian's source package for this machine's suite, as scripts/windows-deps.sh brings in the
# others. CLI11 is header-only, so nothing is compiled. Only adds to the prefix: what
# windows-deps.sh built there is left as it is, and a prefix that already has this version of
# CLI11 is left alone.
#
# Needs the prefix that scripts/windows-deps.sh makes, and the deb-src entries it adds for
# apt-get source.
#
# Usage: scripts/windows-cli11.sh [prefix]   (default build/windows-deps/prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh
# shellcheck source=scripts/debian-sources.sh
source scripts/debian-sources.sh

prefix=${1:-$windows_deps_prefix}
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

dir=$(fetch_source cli11 "$work/src" "$version")
[ -f "$dir/include/CLI/CLI.hpp" ] || { echo "apt-get source cli11 left no headers" >&2; exit 1; }

# Into a fresh folder first, then one rename: a run cut short never leaves half the headers.
rm -rf "$prefix/include/CLI.new"
cp -R "$dir/include/CLI" "$prefix/include/CLI.new"
rm -rf "$prefix/include/CLI"
mv "$prefix/include/CLI.new" "$prefix/include/CLI"
mkdir -p "$(dirname "$licence")"
install -m 644 "$dir/debian/copyright" "$licence"
echo "$version" >"$stamp"
echo "CLI11: $version installed in $prefix"
