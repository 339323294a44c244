#!/usr/bin/env bash
# Builds (Release) and runs every benchmark: each Google Benchmark program
# (`*_bench`, with its own reference cases in the same run) and every script
# in a `bench` folder at any depth below a library folder (for example
# ZelvaFramework/bench/x.sh). Arguments are Google Benchmark options
# and go to the benchmark programs only; scripts get BUILD_DIR.
# A failing benchmark does not stop the others: the run ends with the list of
# failures and a non-zero status.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --benchmarks
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "${XP_JOBS:-$(nproc 2>/dev/null || echo 2)}"

failed=()
run() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    echo "== $name FAILED"
    failed+=("$name")
  fi
}

while IFS= read -r b; do
  run "$(basename "$b")" "$root/tools/isolated-env.sh" "$b" "$@"
done < <(find "$build" -name '*_bench' -type f -perm -u+x | sort)

# Scripts in the source folders only (build folders and hidden folders are
# skipped).
for top in "$root"/*/; do
  case "$(basename "$top")" in build*) continue ;; esac
  while IFS= read -r s; do
    [ "$(basename "$(dirname "$s")")" = bench ] || continue
    run "${s#"$root"/}" env BUILD_DIR="$build" bash "$s"
  done < <(find "$top" \( -name 'build*' -o -name '.*' \) -prune -o -path '*/bench/*.sh' -type f -print | sort)
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "== ${#failed[@]} benchmark(s) failed:"
  printf '   %s\n' "${failed[@]}"
  exit 1
fi
echo "== all benchmarks passed"
