#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test.
# Usage: tools/build-and-test.sh [build-dir] [extra cmake args...]
#   XP_SANITIZE=address|thread selects a sanitizer build (own build folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

san=${XP_SANITIZE:-}
build=${1:-$root/build${san:+-$san}}
shift || true
jobs=${XP_JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S "$root" -B "$build" -DXP_SANITIZE="$san" -DXP_WERROR=ON -DXP_BUILD_TESTS=ON -DXP_BUILD_BENCHMARKS=ON "$@"
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/tools/tsan.supp second_deadlock_stack=1}
cd "$build"
ctest --output-on-failure -j "$jobs"
