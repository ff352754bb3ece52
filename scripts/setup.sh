#!/usr/bin/env bash
# Installs every build, test and benchmark dependency from Debian's packages when it is missing.
# Safe to run again: when everything is there it only asks dpkg and returns. Needs Debian 12 (or
# Ubuntu) with apt, and sudo when not run as root.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config git
    qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core fonts-noto-cjk xvfb xauth
    zlib1g-dev libdeflate-dev libbz2-dev liblzma-dev libcli11-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang-14 libclang-rt-14-dev
    zip unzip p7zip-full python3
)
# The Lua interpreter loads edited missions in the tests.
packages+=(lua5.4)
# The Windows cross build and its test run under Wine; the installer (NSIS), and the window
# driven on a virtual display (keys, a file dropped on it, a screenshot).
packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 dpkg-dev xz-utils)
packages+=(nsis xdotool python3-xlib)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
