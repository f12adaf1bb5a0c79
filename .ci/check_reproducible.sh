#!/usr/bin/env bash
# Builds the Debian package of the commit at HEAD twice, from two clones in
# folders of different names and depths, and fails unless the two packages
# are the same bytes. The maintainer comes from the environment, as for
# any build (TROVANE_MAINTAINER, or DEBFULLNAME and DEBEMAIL).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(mktemp -d /tmp/trovane-repro.XXXXXX)
trap 'rm -rf "$top"' EXIT
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
maintainer=()
[ -z "${TROVANE_MAINTAINER:-}" ] || maintainer=(-DTROVANE_MAINTAINER="$TROVANE_MAINTAINER")
build() {
  git clone -q --no-hardlinks . "$1"
  cmake -S "$1" -B "$1/build" -DTROVANE_CROSS=OFF -DTROVANE_TESTS=OFF "${maintainer[@]}"
  cmake --build "$1/build" --parallel "$jobs"
  (cd "$1/build" && cpack -G DEB)
}
for dir in "$top/a" "$top/second/copy"; do
  if ! build "$dir" > "$top/build.log" 2>&1; then
    cat "$top/build.log" >&2
    exit 1
  fi
done
first=$(echo "$top"/a/build/trovane_*.deb)
second=$(echo "$top"/second/copy/build/trovane_*.deb)
if ! cmp -s "$first" "$second"; then
  echo "check_reproducible: two builds of $(git rev-parse --short HEAD) differ:" >&2
  if command -v diffoscope >/dev/null; then diffoscope "$first" "$second" >&2 || true; fi
  exit 1
fi
echo "check_reproducible: two builds of $(git rev-parse --short HEAD) give the same $(basename "$first")" \
     "($(sha256sum < "$first" | cut -c1-16))"
