#!/usr/bin/env bash
# Builds the fuzz targets (clang++, ASan + UBSan, folder build-fuzz) and runs
# each for the given seconds, then prints per target the executions, the CPU
# time, the coverage reached and the findings.
#
# Usage: tools/run-fuzz.sh [seconds-per-target] [target...]
#   seconds   default 60
#   targets   default all (names as in fuzz/targets, e.g. fuzz_jpeg)
#   XP_FUZZ_JOBS=N runs N targets at a time (default 1); XP_JOBS=N limits the
#   build jobs (default: all cores).
#   XP_FUZZ_RUNS=N fuzzes each target for N inputs from a fixed random seed
#   instead of for a time: the same build then runs the same inputs every
#   time, so a CI run cannot fail on a finding another run would not make.
#   XP_FUZZ_KEEP_GOING=1 fuzzes on after a finding (libFuzzer's fork mode with
#   one worker), for long runs; every finding is still kept and reported.
#
# Every run first replays the regression inputs in fuzz/regress/<target>/
# (each must pass), then fuzzes with the seeds made at build time, the
# regression inputs and the corpus kept in build-fuzz/fuzz/corpus/<target>/
# (new inputs go there). Findings land in build-fuzz/fuzz/findings/<target>/.
# Exits non-zero when a regression input fails or anything was found.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

seconds=${1:-60}
shift || true
build=${XP_FUZZ_BUILD:-$root/build-fuzz}
jobs=${XP_FUZZ_JOBS:-1}

# The build's own compiler-cache launcher (cmake/XpBuild.cmake) hashes paths
# relative to the checkout, so a fresh clone reuses earlier compiles; a plain
# "ccache" launcher would key every compile on the clone's absolute path
# (one that an older version of this script left in the folder's cache is
# dropped).
cmake -S "$root" -B "$build" -DXP_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -UCMAKE_C_COMPILER_LAUNCHER -UCMAKE_CXX_COMPILER_LAUNCHER -UCMAKE_OBJCXX_COMPILER_LAUNCHER >/dev/null
jobs_build=${XP_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --build "$build" -j "$jobs_build" --target fuzz_all

fuzz=$build/fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$root"/fuzz/targets/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

dict_of() {
  case $1 in
    fuzz_raw_tiff|fuzz_wjx|fuzz_wj2) echo raw ;;
    fuzz_tiff_tags|fuzz_tiff_image) echo tiff ;;
    fuzz_jpeg) echo jpeg ;;
    fuzz_icc) echo icc ;;
    fuzz_plist) echo plist ;;
    fuzz_disk_cache) echo disk_cache ;;
    fuzz_exif_date) echo exif_date ;;
    *) echo "run-fuzz: unknown target $1" >&2; return 1 ;;
  esac
}

# The raw-reader and disk-cache targets write every input to a file: keep
# the private homes (and so those files) in memory where the system offers it.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:${LSAN_OPTIONS:-}"
limits=(-rss_limit_mb=2048 -timeout=10)
budget=(-max_total_time="$seconds")
if [ -n "${XP_FUZZ_RUNS:-}" ]; then budget=(-runs="$XP_FUZZ_RUNS" -seed=1); fi
going=()
if [ "${XP_FUZZ_KEEP_GOING:-0}" = 1 ]; then
  going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi

# One target: replay, then fuzz; the summary line goes to $fuzz/logs/<t>.sum.
run_target() {
  local t=$1 bin=$fuzz/bin/$1 log=$fuzz/logs/$1.log sum=$fuzz/logs/$1.sum
  local regress=$root/fuzz/regress/$t corpus=$fuzz/corpus/$t findings=$fuzz/findings/$t
  mkdir -p "$corpus" "$findings" "$regress"
  : > "$log"
  touch "$fuzz/logs/$t.start"
  local replay=ok
  local inputs=("$regress"/*)
  if [ -e "${inputs[0]}" ]; then
    if ! "$root/tools/isolated-env.sh" "$bin" "${limits[@]}" "${inputs[@]}" >>"$log" 2>&1; then replay=FAILED; fi
  fi
  local dict
  dict=$(dict_of "$t")
  local cpu rc=0 TIMEFORMAT='%3U %3S'
  # CPU time (user + system) of the fuzzer and its threads.
  { time "$root/tools/isolated-env.sh" "$bin" "${limits[@]}" "${budget[@]}" -print_final_stats=1 "${going[@]}" \
      -dict="$root/fuzz/dict/$dict.dict" -artifact_prefix="$findings/" \
      "$corpus" "$fuzz/seeds/$t" "$regress" >>"$log" 2>&1 || rc=$?; } 2> "$fuzz/logs/$t.time"
  cpu=$(awk '{printf "%.0f", $1 + $2}' "$fuzz/logs/$t.time")
  local execs cov total found
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # Fork mode reports the total on its progress lines ("#N: cov: ...").
  [ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\): cov:.*/\1/p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}')
  total=$(sed -n 's/.*Loaded 1 modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -1)
  found=$(find "$findings" -type f -newer "$fuzz/logs/$t.start" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  [ "$rc" -ne 0 ] && [ "$found" -eq 0 ] && found="exit $rc"
  printf '%-17s %12s %8s %7s/%-7s %-8s %s\n' "$t" "${execs:-?}" "${cpu:-?}" "${cov:-?}" "${total:-?}" "$replay" "$found" > "$sum"
}

mkdir -p "$fuzz/logs"
running=0
for t in "${targets[@]}"; do
  dict_of "$t" >/dev/null
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait

printf '%-17s %12s %8s %15s %-8s %s\n' target executions cpu-s "coverage(edges)" replay findings
bad=0
for t in "${targets[@]}"; do
  cat "$fuzz/logs/$t.sum"
  if ! grep -qE ' ok +0$' "$fuzz/logs/$t.sum"; then bad=1; fi
done
if [ "$bad" -ne 0 ]; then
  echo "run-fuzz: findings or failed regression inputs; logs in $fuzz/logs, inputs in $fuzz/findings"
  exit 1
fi
