#!/usr/bin/env bash
# How long the fixture tool takes to write camera-sized files: later tests
# fill browser folders with them, so this bounds their set-up time.
# Run by tools/run-benchmarks.sh with BUILD_DIR set.
set -euo pipefail
tool="${BUILD_DIR:?}/imaging/image_fixture"
[ -x "$tool" ] || { echo "image-fixture: $tool not built" >&2; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/image-fixture-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT

# One run of the tool: its arguments, then the wall time in milliseconds.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$tool" "$@" > /dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

printf '%-44s %8s\n' "file" "ms"
for spec in "jpg 6000 4000 --icc srgb" "jpg 1920 1280" "tif 6000 4000 --bits 16" "tif 1920 1280"; do
  set -- $spec
  ext=$1 w=$2 h=$3
  shift 3
  ms=$(time_ms "$out/f.$ext" --size "$w" "$h" "$@")
  printf '%-44s %8d\n' "$ext $w x $h $*" "$ms"
done
