#!/usr/bin/env bash
# Builds every build this machine has the tools for and runs all tests.
# On Debian it first installs what the builds and tests need when some of
# it is missing (scripts/setup.sh); TROVANE_NO_SETUP=1 skips that, and the
# builds and tests that lack their tools are then skipped with a note.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${TROVANE_NO_SETUP:-0}" != 1 ] && command -v apt-get >/dev/null \
   && ! bash scripts/setup.sh --check; then
  echo "test.sh: installing the missing packages with scripts/setup.sh"
  bash scripts/setup.sh
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B out -DTROVANE_CROSS=ON
cmake --build out --parallel "$jobs"
ctest --test-dir out --output-on-failure -j"$jobs"
