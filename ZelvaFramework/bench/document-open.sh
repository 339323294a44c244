#!/usr/bin/env bash
# Opening documents to the loaded state against what it cannot do without,
# in one run:
# - a 6000 x 4000 JPEG: at most 1.5 x the time djpeg (float DCT) needs to
#   decode it at scales 1, 1/4 and 1/8, plus the open of a 16 x 16 JPEG
#   (the fixed cost of the reader thread, transaction and notifications);
# - a model-0 raw file: at most 1.2 x the raw library's calls alone, plus
#   the open of a 64 x 48 raw file.
# Times are the best of a few runs. Run by tools/run-benchmarks.sh with
# BUILD_DIR set; a shared machine makes the times noisy, not the ratios.
set -euo pipefail
bench="${BUILD_DIR:?}/ZelvaFramework/ZelvaFramework_bench"
tool="${BUILD_DIR}/imaging/image_fixture"
for f in "$bench" "$tool"; do [ -x "$f" ] || { echo "document-open: $f not built" >&2; exit 1; }; done
command -v djpeg > /dev/null || { echo "document-open: djpeg missing (libjpeg-turbo-progs)" >&2; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/document-open-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT

jpeg="$out/large.jpg"
"$tool" "$jpeg" --size 6000 4000 > /dev/null

# Best of three djpeg runs at one scale, in milliseconds.
djpeg_ms() {
  local best=0 i start end ms
  for i in 1 2 3; do
    start=$(date +%s%N)
    djpeg -dct float -scale "$1" "$jpeg" > /dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ "$best" -eq 0 ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
djpeg_sum=$(( $(djpeg_ms 1/1) + $(djpeg_ms 1/4) + $(djpeg_ms 1/8) ))

ZF_BENCH_JPEG="$jpeg" "$bench" --benchmark_filter='BM_Open|BM_RawLibrary' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=false --benchmark_format=json --benchmark_out="$out/result.json" \
  --benchmark_out_format=json > /dev/null

python3 - "$out/result.json" "$djpeg_sum" << 'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
best = {}
for r in runs:
    if r.get("run_type") != "iteration" or r.get("error_occurred"):
        continue
    name = r["run_name"].split("/")[0]
    ms = r["real_time"]  # milliseconds per iteration
    best[name] = min(best.get(name, ms), ms)
djpeg = float(sys.argv[2])
checks = [
    ("JPEG 6000 x 4000", best.get("BM_OpenJpegLarge"), 1.5 * djpeg + best.get("BM_OpenJpegSmall", 0),
     "1.5 x djpeg %.0f ms + small open %.1f ms" % (djpeg, best.get("BM_OpenJpegSmall", 0))),
    ("raw model 0", best.get("BM_OpenRawModelZero"), 1.2 * best.get("BM_RawLibraryCalls", 0) + best.get("BM_OpenRawSmall", 0),
     "1.2 x library calls %.0f ms + small open %.1f ms" % (best.get("BM_RawLibraryCalls", 0), best.get("BM_OpenRawSmall", 0))),
]
failed = False
for name, took, limit, how in checks:
    if took is None:
        print("%-18s no result" % name)
        failed = True
        continue
    verdict = "ok" if took <= limit else "MISSED"
    failed = failed or took > limit
    print("%-18s %8.1f ms  limit %8.1f ms (%s)  %s" % (name, took, limit, how, verdict))
sys.exit(1 if failed else 0)
PY
