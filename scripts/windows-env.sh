# Sourced by every script that cross-builds Quenwick for 64-bit Windows (MinGW-w64) or runs that
# build under Wine: the toolchain, the Windows libraries' prefix, the paths that Windows programs
# see, and Wine with a prefix of the caller's own. Needs source_dir (the checkout) set first;
# Wine (wine64) only for the Wine part.
#
#   windows_host, windows_toolchain, windows_deps_prefix
#   windows_path PATH        PATH as Windows programs under Wine name it (drive Z: is the root)
#   wine, wineserver         Wine's programs; wine is empty when Wine is not installed
#   use_wine_prefix PREFIX   points Wine at PREFIX: 64-bit, quiet, with no Mono or Gecko
#                            installers and no entries in this machine's own menus for the
#                            shortcuts that programs make (exports WINEPREFIX, WINEARCH,
#                            WINEDEBUG and WINEDLLOVERRIDES)
#   boot_wine_prefix LOG     creates that prefix when it has none yet (wineboot's output to LOG)
# shellcheck shell=bash disable=SC2034

windows_host=x86_64-w64-mingw32
windows_toolchain=$source_dir/cmake/toolchains/mingw-w64-x86_64.cmake
windows_deps_prefix=$source_dir/build/windows-deps/prefix

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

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

use_wine_prefix() {
    export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

boot_wine_prefix() {
    local log=$1
    [ ! -f "$WINEPREFIX/system.reg" ] || return 0
    echo "Wine: creating the prefix $WINEPREFIX"
    "$wine" wineboot.exe --init >"$log" 2>&1 || { cat "$log" >&2; return 1; }
    "$wineserver" -w
}
