#!/usr/bin/env bash
# A batch run of 12 model-0 sensor files (3296 x 2472) into JPEG at the
# "high" quality step, from ValidateAndPrepare to the batch's end, against
# mogrify (ImageMagick 6) converting the same 12 images, as 8-bit RGB TIFFs
# of 3264 x 2448 written by our own TIFF writer (a batch run into TIFF), into
# JPEG at the same quality with 4:2:2 sampling, in one run:
#   batch <= 2 x mogrify
#   batch <= 1.15 x the same files opened and exported one by one through
#            the document controller in the same process
#   resident memory after file 12 <= 1.1 x after file 2
# The direct path's split per file (read, develop, encode, replace) is always
# printed, and so are the CPU times of the batch, the direct path and
# mogrify (less disturbed by other load than the times). Times are single runs of the program (each converts 12 files) and
# the best of three mogrify runs. Run by tools/run-benchmarks.sh with
# BUILD_DIR set.
set -euo pipefail
bench="${BUILD_DIR:?}/ZelvaFramework/ZelvaFramework_bench"
[ -x "$bench" ] || { echo "batch: $bench not built" >&2; exit 1; }
mogrify=mogrify-im6.q16
identify=identify-im6.q16
for c in "$mogrify" "$identify"; do
  command -v "$c" > /dev/null || { echo "batch: $c missing (imagemagick)" >&2; exit 1; }
done
out=$(mktemp -d "${TMPDIR:-/tmp}/batch-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT

ZF_BENCH_BATCH_TIFF_DIR="$out/tiff" "$bench" --benchmark_filter='BM_Batch12|BM_Direct12|BM_DirectSplit' \
  --benchmark_format=json --benchmark_out="$out/result.json" --benchmark_out_format=json > /dev/null

count=$(find "$out/tiff" -name '*.TIF' | wc -l)
[ "$count" -eq 12 ] || { echo "batch: $count TIFF files made, not 12" >&2; exit 1; }
size=$("$identify" -format '%w x %h %z-bit\n' "$out/tiff/IMG_0001.TIF" | head -n 1)

quality=$(python3 -c '
import json, sys
for r in json.load(open(sys.argv[1]))["benchmarks"]:
    if "quality" in r:
        print(int(r["quality"])); break
' "$out/result.json")

mkdir -p "$out/peer"
best=0
for i in 1 2 3; do
  rm -f "$out/peer"/*
  start=$(date +%s%N)
  "$mogrify" -path "$out/peer" -format jpg -quality "$quality" -sampling-factor 2x1 "$out/tiff"/*.TIF
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 ))
  if [ "$best" -eq 0 ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done

# The CPU time (all threads) of one more mogrify run, beside the batch's.
peer_cpu=$(python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True)
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print(int((u.ru_utime + u.ru_stime) * 1000))
' "$mogrify" -path "$out/peer" -format jpg -quality "$quality" -sampling-factor 2x1 "$out/tiff"/*.TIF)

python3 - "$out/result.json" "$best" "$quality" "$size" "$peer_cpu" << 'PY'
import json, sys
runs = {r["run_name"].split("/")[0]: r for r in json.load(open(sys.argv[1]))["benchmarks"]
        if r.get("run_type", "iteration") == "iteration"}
peer, quality, size = float(sys.argv[2]), sys.argv[3], sys.argv[4]
batch, direct = runs.get("BM_Batch12"), runs.get("BM_Direct12")
if not batch or not direct or batch.get("error_occurred") or direct.get("error_occurred"):
    print("batch: no result")
    sys.exit(1)
b, d = batch["real_time"], direct["real_time"]
ok = True
def line(text, passed):
    global ok
    ok = ok and passed
    print("%-78s %s" % (text, "ok" if passed else "MISSED"))
line("batch 12 files -> JPEG (quality %s) %8.0f ms   mogrify %s x 12 %6.0f ms  ratio %.2f (<= 2)"
     % (quality, b, size, peer, b / peer), b <= 2 * peer)
line("batch %8.0f ms   direct open + export %8.0f ms   ratio %.2f (<= 1.15)" % (b, d, b / d), b <= 1.15 * d)
r2, r12 = batch.get("rss_file2_mb"), batch.get("rss_file12_mb")
if r2 and r12:
    line("resident memory after file 2 %6.0f MB, after file 12 %6.0f MB  ratio %.2f (<= 1.10)" % (r2, r12, r12 / r2),
         r12 <= 1.1 * r2)
else:
    line("resident memory: no samples", False)
if "cpu_ms" in batch and "cpu_ms" in direct:
    print("  CPU time (all threads): batch %.0f ms, direct %.0f ms, mogrify %s ms (ratio batch / mogrify %.2f)"
          % (batch["cpu_ms"], direct["cpu_ms"], sys.argv[5], batch["cpu_ms"] / max(1.0, float(sys.argv[5]))))
split = runs.get("BM_DirectSplit", {})
if "read_ms" in split:
    print("  per file (direct): read %.0f ms, develop %.0f ms, encode %.0f ms, replace %.0f ms"
          % (split["read_ms"], split["develop_ms"], split["encode_ms"], split["replace_ms"]))
sys.exit(0 if ok else 1)
PY
