#!/usr/bin/env bash
# Builds (Release) and runs every benchmark program, each with its own
# reference cases in the same run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"
for b in $(find "$build" -name '*_bench' -type f -perm -u+x | sort); do
  echo "== $(basename "$b")"
  "$root/tools/isolated-env.sh" "$b" "$@"
done
for s in "$root"/*/bench/*.sh; do
  [ -x "$s" ] || continue
  echo "== $(basename "$s")"
  BUILD_DIR="$build" "$s"
done
