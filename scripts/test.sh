#!/usr/bin/env bash
# Builds every build this machine has the tools for and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B out -DTROVANE_CROSS=ON
cmake --build out -j"$jobs"
ctest --test-dir out --output-on-failure -j"$jobs"
