#!/usr/bin/env bash
# The main road from opening a 3288 x 2472 model-0 raw file to the first
# complete display at fit zoom (800 x 600 and 1024 x 768 panes) and to the
# end of the conversion, against direct single-thread references of the same
# run (see bench/pipeline/ZfPipelineTiming.mm for the ratios). Prints the
# program's JSON line; fails when a ratio is missed. Run by
# tools/run-benchmarks.sh with BUILD_DIR set; extra arguments go to the
# program (for example --rounds 3 or --workers 4).
set -euo pipefail
program="${BUILD_DIR:?}/ZelvaFramework/zf_pipeline_timing"
[ -x "$program" ] || { echo "pipeline: $program not built" >&2; exit 1; }
root=$(cd "$(dirname "$0")/../.." && pwd)
exec "$root/tools/isolated-env.sh" "$program" "$@"
