#!/usr/bin/env bash
# Builds the codec libraries (libdeflate, zlib, bzip2, liblzma) and GoogleTest as static libraries
# for 64-bit Windows (MinGW-w64), from Debian's own source packages for this machine's suite, into
# a prefix inside the build tree. A run that finds the prefix complete does nothing. Needs
# MinGW-w64, CMake and Ninja (scripts/setup.sh), and adds the deb-src entries that apt-get source
# needs when the machine has none.
#
# Usage: scripts/windows-deps.sh [prefix]   (default build/windows-deps/prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh

prefix=${1:-$windows_deps_prefix}
work=$(dirname "$prefix")
host=$windows_host
toolchain=$windows_toolchain
source_packages=(libdeflate zlib bzip2 xz-utils googletest)

# The stamp names this script and the toolchain file: a change to either rebuilds the prefix.
stamp_text=$(cat "$0" "$toolchain" | sha256sum | cut -d' ' -f1)
if [ -f "$prefix/.complete" ] && [ "$(cat "$prefix/.complete")" = "$stamp_text" ]; then
    echo "Windows libraries: up to date in $prefix"
    exit 0
fi

jobs=$(nproc)

# shellcheck source=scripts/debian-sources.sh
source "$source_dir/scripts/debian-sources.sh"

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
    src_of[$pkg]=$(fetch_source "$pkg" "$work/src")
done

mkdir -p "$prefix/share/licenses"
for pkg in "${source_packages[@]}"; do
    src=${src_of[$pkg]}
    echo "Windows libraries: building $(basename "$src")"
    # Debian's copyright file holds the licence texts, for the packages that ship the library.
    install -m 644 "$src/debian/copyright" "$prefix/share/licenses/$pkg.txt"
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
