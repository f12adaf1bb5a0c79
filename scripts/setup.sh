#!/usr/bin/env bash
# Installs every package the builds, tests and packages need on a fresh
# Debian machine. Safe to run again: apt skips what is already there.
# With --check it installs nothing and only tells, by its exit code,
# whether everything is there (0) or something is missing (1).
set -euo pipefail
packages=(
  cmake g++ make python3 libgtest-dev googletest
  gcc-multilib g++-multilib
  g++-mingw-w64-i686 gnulib patch
  wine wine32:i386
  dosbox bochs bochsbios vgabios bochs-sdl
  groff-base man-db dpkg-dev lintian
  parallel
  hyperfine ripgrep sd time python3-matplotlib
)

# Succeeds when every package is installed.
all_installed() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}\n' "${packages[@]}" 2>/dev/null) || return 1
  ! grep -qvx installed <<<"$status"
}

if [ "${1:-}" = --check ]; then
  command -v dpkg-query >/dev/null && all_installed
  exit
fi

export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
