#!/usr/bin/env bash
# Saving a 6000 x 4000 JPEG document as JPEG at the "high" quality step,
# from the call to the saved notification (output conversion, encode and
# the flushed replacement of the target included), against cjpeg encoding
# the same pixels from a PPM (4:2:2, float DCT, the same quality), plus the
# save of a 16 x 16 document (the fixed cost of a save), in one run:
#   save <= 1.5 x cjpeg + small save.
# The share of the save spent in fsync is reported. Times are the best of a
# few runs. Run by tools/run-benchmarks.sh with BUILD_DIR set.
set -euo pipefail
bench="${BUILD_DIR:?}/ZelvaFramework/ZelvaFramework_bench"
tool="${BUILD_DIR}/imaging/image_fixture"
for f in "$bench" "$tool"; do [ -x "$f" ] || { echo "document-save: $f not built" >&2; exit 1; }; done
for c in cjpeg djpeg; do
  command -v "$c" > /dev/null || { echo "document-save: $c missing (libjpeg-turbo-progs)" >&2; exit 1; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/document-save-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT

jpeg="$out/large.jpg"
"$tool" "$jpeg" --size 6000 4000 > /dev/null
djpeg -pnm "$jpeg" > "$out/large.ppm"

ZF_BENCH_JPEG="$jpeg" "$bench" --benchmark_filter='BM_SaveJpeg' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=false --benchmark_format=json --benchmark_out="$out/result.json" \
  --benchmark_out_format=json > /dev/null

# The quality the save used, so that cjpeg does the same work.
quality=$(python3 -c '
import json, sys
for r in json.load(open(sys.argv[1]))["benchmarks"]:
    if r.get("run_type") == "iteration" and "quality" in r:
        print(int(r["quality"])); break
' "$out/result.json")

best=0
for i in 1 2 3; do
  start=$(date +%s%N)
  cjpeg -quality "$quality" -sample 2x1 -dct float "$out/large.ppm" > "$out/cjpeg.jpg"
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  if [ "$best" -eq 0 ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done

python3 - "$out/result.json" "$best" "$quality" << 'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
best, fsync = {}, {}
for r in runs:
    if r.get("run_type") != "iteration" or r.get("error_occurred"):
        continue
    name = r["run_name"].split("/")[0]
    ms = r["real_time"]
    if ms < best.get(name, float("inf")):
        best[name] = ms
        fsync[name] = r.get("fsync_ms", 0.0)
cjpeg = float(sys.argv[2])
large, small = best.get("BM_SaveJpegLarge"), best.get("BM_SaveJpegSmall", 0.0)
if large is None:
    print("JPEG save 6000 x 4000: no result")
    sys.exit(1)
limit = 1.5 * cjpeg + small
verdict = "ok" if large <= limit else "MISSED"
print("JPEG save 6000 x 4000 (quality %s) %8.1f ms  limit %8.1f ms (1.5 x cjpeg %.0f ms + small save %.1f ms)  %s"
      % (sys.argv[3], large, limit, cjpeg, small, verdict))
for name in ("BM_SaveJpegLarge", "BM_SaveJpegSmall"):
    if name in best and best[name] > 0:
        print("  %-18s fsync %6.1f ms of %8.1f ms (%.0f %%)" % (name, fsync[name], best[name], 100.0 * fsync[name] / best[name]))
sys.exit(0 if large <= limit else 1)
PY
