#!/usr/bin/env bash
# The windows' responsiveness: the real application on a private X server,
# driven through XTEST by the same input in every run, on all cores (at
# most 8) and on 2 (taskset), with an empty GNUstep window as the reference
# in the same run (see bench/responsive/ZmResponsiveDriver.h for the
# scenarios and the figures). The fixtures are written once into a
# temporary folder: 1,000 files (500 JPEGs of 2560 x 1920, 50 raw files,
# 450 other files) by the browser driver's fixture maker, and a full-size
# raw. Each run prints its table and a line "RESPONSIVENESS_JSON {...}",
# with the load (uptime) beside it. Exit status 1 when a goal is missed, 2
# when a scenario could not run. Run by tools/run-benchmarks.sh with
# BUILD_DIR set.
#
# Options (before any others): --cores "8 2" the runs to make; --only
# a,b,... the scenarios; --hold S seconds of held and dragged input;
# --small fixtures of 100 files (40 JPEGs of 640 x 480, 5 raws), for a
# quick look at the output.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="${BUILD_DIR:?}"
program="$build/app/bench/TervalonResponsiveness.app/TervalonResponsiveness"
fixtures="$build/ZelvanoBrowser/zb_browser_driver"
raw_fixture="$build/raw_engine/raw_fixture"
for p in "$program" "$fixtures" "$raw_fixture"; do
  [ -x "$p" ] || { echo "responsiveness: $p not built" >&2; exit 2; }
done

cores="8 2"
options=()
small=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --only) options+=(--only "$2"); shift 2 ;;
    --hold) options+=(--hold "$2"); shift 2 ;;
    --small) small=1; shift ;;
    *) break ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zm-responsive.XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ "$small" = 1 ]; then
  "$root/tools/isolated-env.sh" "$fixtures" --make-fixtures "$work/folder" --count 40 --raw 5 --others 55 \
    --size 640x480 > /dev/null
  # A model no camera has: the only kind that takes a mosaic this small.
  "$raw_fixture" "$work/full.wjx" --size 2048 1536 --model 7 > /dev/null
  shown=45
else
  "$root/tools/isolated-env.sh" "$fixtures" --make-fixtures "$work/folder" --count 500 --raw 50 --others 450 \
    > /dev/null
  "$raw_fixture" "$work/full.wjx" --full-size > /dev/null
  shown=550
fi

available=$(nproc)
status=0
for n in $cores; do
  [ "$n" -gt "$available" ] && n=$available
  # The first n processors this script may run on (not 0 to n-1: a
  # script itself kept to some processors would run the program beside
  # them on others).
  cpus=$(python3 -c 'import os, sys; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:int(sys.argv[1])])))' "$n")
  note="cores: $n ($cpus); uptime: $(uptime)"
  echo "== responsiveness on $n cores: $cpus ($(uptime))"
  rc=0
  taskset -c "$cpus" "$root/tools/isolated-env.sh" "$program" --folder "$work/folder" --shown "$shown" \
    --raw "$work/full.wjx" --note "$note" "${options[@]}" "$@" || rc=$?
  echo "== uptime after the run: $(uptime)"
  [ "$rc" -gt "$status" ] && status=$rc
done
exit "$status"
