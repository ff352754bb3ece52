# Sourced by the scripts that run the Windows build under Wine (scripts/windows-tests.sh and
# scripts/windows-package-test.sh): finds Wine and its server, and points Wine at a prefix of the
# caller's own, 64-bit, quiet, with no Mono or Gecko installers and no entries in this machine's
# own menus for the shortcuts that programs make.
#
# Usage: source scripts/wine-prefix.sh PREFIX
# Sets wine and wineserver (wine is empty when Wine is not installed) and exports WINEPREFIX,
# WINEARCH, WINEDEBUG and WINEDLLOVERRIDES.
wine=
for candidate in "$(command -v wine64 || true)" /usr/lib/wine/wine64 "$(command -v wine || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        wine=$candidate
        break
    fi
done
wineserver=
if [ -n "$wine" ]; then
    wineserver=$(dirname "$wine")/wineserver
    [ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
fi
export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
