#!/usr/bin/env bash
# Builds the codec libraries (libdeflate, zlib, bzip2, liblzma) and GoogleTest as static libraries
# for 64-bit Windows (MinGW-w64), from Debian's own source packages for this machine's suite, into
# a prefix inside the build tree. A run that finds the prefix complete does nothing.
#
# Usage: scripts/windows-deps.sh [prefix]   (default build/windows-deps/prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

prefix=${1:-$source_dir/build/windows-deps/prefix}
work=$(dirname "$prefix")
host=x86_64-w64-mingw32
toolchain=$source_dir/cmake/toolchains/mingw-w64-x86_64.cmake
source_packages=(libdeflate zlib bzip2 xz-utils googletest)

# The stamp names this script and the toolchain file: a change to either rebuilds the prefix.
stamp_text=$(cat "$0" "$toolchain" | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$stamp_text" ]; then
    echo "Windows libraries: up to date in $prefix"
    exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
jobs=$(nproc)

# apt-get source needs deb-src entries; the machine's own Debian entries are copied as deb-src,
# so the sources are those of the binaries installed here.
ensure_deb_src() {
    local known
    known=$(apt-cache showsrc --only-source zlib 2>/dev/null || true)
    if grep -q '^Package: zlib$' <<<"$known"; then return; fi
    # shellcheck disable=SC1091
    . /etc/os-release
    local code=${VERSION_CODENAME:?cannot tell the Debian suite from /etc/os-release}
    local entries
    entries=$(mktemp)
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822 stanzas of Debian's own archives for this suite (and its -updates, -security).
        awk -v RS= -v ORS='\n\n' -v code="$code" '
            $0 ~ ("\nSuites:[^\n]*[ \t]" code "(-[a-z]+)?([ \t\n]|$)") &&
            $0 ~ /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ && $0 ~ /\nURIs:[^\n]*\/debian/ {
                sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
            }' "$f" >>"$entries"
    done
    local list_file=/etc/apt/sources.list.d/quenwick-deb-src.sources
    if [ ! -s "$entries" ]; then
        # One-line sources.list entries, or none at all: fall back to the standard archive.
        local line
        line=$(grep -hE "^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+/debian/?[[:space:]]+${code}[[:space:]]" \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | head -n1 || true)
        if [ -n "$line" ]; then
            list_file=/etc/apt/sources.list.d/quenwick-deb-src.list
            echo "deb-src${line#deb}" >"$entries"
        else
            printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
                "$code" "$code" >"$entries"
        fi
    fi
    echo "Adding Debian source entries ($code) as $list_file"
    "${sudo[@]}" install -m 644 "$entries" "$list_file"
    rm -f "$entries"
    "${sudo[@]}" apt-get update -qq
}

# The unpacked source tree of a package, fetched once into $work/src.
fetch() {
    local pkg=$1 dir
    dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" -print -quit)
    if [ -z "$dir" ]; then
        # The newest version first; when its files cannot be had (a pocket whose sources the
        # mirror does not carry), the suite's next one.
        local version fetched=
        for version in $(apt-cache showsrc --only-source "$pkg" | awk '/^Version:/ { print $2 }' | sort -Vru); do
            if (cd "$work/src" && apt-get source -qq "$pkg=$version" >"$work/src/$pkg.log" 2>&1); then
                fetched=yes
                break
            fi
        done
        [ -n "$fetched" ] || { cat "$work/src/$pkg.log" >&2; exit 1; }
        dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" -print -quit)
    fi
    [ -n "$dir" ] || { echo "apt-get source $pkg left no source tree" >&2; exit 1; }
    echo "$dir"
}

cmake_build() {
    local name=$1 src=$2
    shift 2
    cmake -S "$src" -B "$work/build/$name" -G Ninja --log-level=WARNING -Wno-dev -Wno-deprecated \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUENWICK_WINDOWS_DEPS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
    cmake --build "$work/build/$name" -j "$jobs" >/dev/null
    cmake --install "$work/build/$name" >/dev/null
}

ensure_deb_src
rm -rf "$prefix" "$work/build"
mkdir -p "$work/src" "$prefix/include" "$prefix/lib"

declare -A src_of
for pkg in "${source_packages[@]}"; do
    src_of[$pkg]=$(fetch "$pkg")
done

for pkg in "${source_packages[@]}"; do
    src=${src_of[$pkg]}
    echo "Windows libraries: building $(basename "$src")"
    case $pkg in
    libdeflate)
        # This version builds with its own makefile, which knows MinGW by the compiler's target.
        make -s -C "$src" CC="$host-gcc-posix" AR="$host-ar" -j "$jobs" libdeflatestatic.lib
        install -m 644 "$src/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
        install -m 644 "$src/libdeflate.h" "$prefix/include/"
        make -s -C "$src" clean >/dev/null
        ;;
    zlib)
        # Only the static library is wanted, under the name that FindZLIB looks for.
        cmake -S "$src" -B "$work/build/zlib" -G Ninja --log-level=WARNING -Wno-dev -Wno-deprecated \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUENWICK_WINDOWS_DEPS_PREFIX="$prefix" \
            -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$work/build/zlib" --target zlibstatic -j "$jobs" >/dev/null
        install -m 644 "$work/build/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
        install -m 644 "$src/zlib.h" "$work/build/zlib/zconf.h" "$prefix/include/"
        ;;
    bzip2)
        # bzip2 builds its Windows library with MSVC only; its seven sources need nothing special.
        mkdir -p "$work/build/bzip2"
        for c in blocksort huffman crctable randtable compress decompress bzlib; do
            "$host-gcc-posix" -O2 -D_FILE_OFFSET_BITS=64 -c "$src/$c.c" -o "$work/build/bzip2/$c.o"
        done
        "$host-ar" rcs "$prefix/lib/libbz2.a" "$work/build/bzip2"/*.o
        install -m 644 "$src/bzlib.h" "$prefix/include/"
        ;;
    xz-utils)
        cmake_build xz "$src"
        ;;
    googletest)
        cmake_build googletest "$src" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
        ;;
    esac
done

echo "$stamp_text" >"$prefix/.complete"
echo "Windows libraries: installed in $prefix"
