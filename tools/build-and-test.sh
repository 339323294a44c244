#!/usr/bin/env bash
# Installs the packages, builds everything and runs every test.
# Usage: tools/build-and-test.sh [build-dir] [extra cmake args...]
#   XP_SANITIZE=address|thread selects a sanitizer build (own build folder,
#   no benchmarks, one process per test suite). The address build runs every
#   test; the thread build runs the tests labelled "threads" (the others
#   start no thread, so ThreadSanitizer has nothing to watch there).
#   XP_JOBS=N limits the build and test jobs (default: all cores).
#   XP_BENCHMARKS=OFF leaves the Google Benchmark programs out of the normal
#   build too (nothing here runs them: tools/run-benchmarks.sh builds its
#   own; CI leaves them out).
#   Every build runs each GoogleTest suite whole in one process, suites
#   grouped (a process per test costs more than most tests: the private
#   home, GNUstep's start, a private X server); XP_TESTS_PER_SUITE=OFF gives
#   each GoogleTest test a CTest test and a process of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

san=${XP_SANITIZE:-}
build=${1:-$root/build${san:+-$san}}
shift || true
jobs=${XP_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Line tables only (-g1): a failing test's backtrace has its functions and
# lines; full debug information costs a third of a test source's compile.
# No progress line per compile (CMAKE_RULE_MESSAGES): each is a cmake
# process of its own, a tenth of a second of CPU, about what a compile taken
# from ccache costs; errors and warnings are printed all the same.
options=(-DXP_SANITIZE="$san" -DXP_LINE_TABLES=ON -DXP_WERROR=ON -DXP_BUILD_TESTS=ON -DXP_BUILD_BENCHMARKS="${XP_BENCHMARKS:-ON}"
         -DXP_TESTS_PER_SUITE="${XP_TESTS_PER_SUITE:-ON}" -DCMAKE_RULE_MESSAGES=OFF)
selection=()
case $san in
  "") ;;
  # Benchmarks are timed in the normal build only.
  address) options+=(-DXP_BUILD_BENCHMARKS=OFF) ;;
  thread) options+=(-DXP_BUILD_BENCHMARKS=OFF); selection=(-L threads) ;;
  *) echo "build-and-test: XP_SANITIZE must be empty, address or thread" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" "${options[@]}" "$@"
cmake --build "$build" -j "$jobs"

# The sanitizer options (halt on the first report, suppression files) are
# set by tools/isolated-env.sh, through which every test program runs.
cd "$build"
status=0
ctest --output-on-failure -j "$jobs" "${selection[@]}" || status=$?
if [ "$status" -ne 0 ] && [ -n "$san" ]; then
  # The failing tests' output above holds the reports amid the test log;
  # repeat each report (its first line to its SUMMARY line) at the end.
  echo "build-and-test: sanitizer reports of this run:"
  awk '/^==[0-9]+==ERROR: |^WARNING: ThreadSanitizer: |^==[0-9]+==WARNING: |: runtime error: / { inside = 1 }
       inside { print }
       /^SUMMARY: / { if (inside) print ""; inside = 0 }' Testing/Temporary/LastTest.log
fi
exit "$status"
