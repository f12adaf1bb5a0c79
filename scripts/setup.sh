#!/usr/bin/env bash
# Installs every package the builds and tests need on a fresh Debian machine.
# Safe to run again: apt skips what is already there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends \
  cmake g++ make libgtest-dev googletest \
  gcc-multilib g++-multilib \
  g++-mingw-w64-i686 gnulib \
  wine wine32:i386 \
  dosbox \
  hyperfine ripgrep sd time python3-matplotlib >/dev/null
