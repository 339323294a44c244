#!/usr/bin/env bash
# The main road from opening a 3288 x 2472 model-0 raw file to the first
# complete display at fit zoom (800 x 600 and 1024 x 768 panes) and to the
# end of the conversion, against direct single-thread references of the same
# run (see bench/pipeline/ZfPipelineTiming.mm for the ratios). Runs the
# program twice, with two workers and with one worker per processor (as the
# application runs), and prints each run's JSON line; fails when a ratio of
# either run is missed (status 1) or a run fails (status 2). Run by
# tools/run-benchmarks.sh with BUILD_DIR set; extra arguments go to the
# program (for example --rounds 3); with --workers N only that one run is
# made.
set -euo pipefail
program="${BUILD_DIR:?}/ZelvaFramework/zf_pipeline_timing"
[ -x "$program" ] || { echo "pipeline: $program not built" >&2; exit 1; }
root=$(cd "$(dirname "$0")/../.." && pwd)

runs=("--workers 2" "--workers $(nproc)")
for argument in "$@"; do
    [ "$argument" = "--workers" ] && runs=("")
done
[ "$(nproc)" -le 2 ] && [ "${runs[0]}" != "" ] && runs=("--workers 2")

status=0
for run in "${runs[@]}"; do
    code=0
    # shellcheck disable=SC2086  # the run's arguments are words on purpose
    "$root/tools/isolated-env.sh" "$program" $run "$@" || code=$?
    if [ "$code" -gt "$status" ]; then status=$code; fi
done
exit "$status"
