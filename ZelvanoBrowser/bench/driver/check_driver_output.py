#!/usr/bin/env python3
"""Smoke test of the headless browser driver: writes a small fixture folder
(100 JPEGs of 320 x 240, 4 raw files; with --sanitized, for a sanitizer
build, 24 JPEGs and 2 raw files), runs one warm pass of the benchmark
without ImageMagick and checks its JSON line (every figure present, every
file one node and one cell in every run, no source decoded on the revisit,
the exit status matching the targets; the times and ratios themselves are
not checked), then runs the soak for the stress budget ($ZF_STRESS_SECONDS,
2 s by default)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

launcher, program = sys.argv[1], sys.argv[2]
sanitized = "--sanitized" in sys.argv[3:]
JPEGS, RAWS = (24, 2) if sanitized else (100, 4)


def run(*arguments, allowed=(0,)):
    done = subprocess.run([launcher, program, *arguments], capture_output=True, text=True, timeout=1800)
    if done.returncode not in allowed:
        sys.exit("driver %s ended with %d:\n%s\n%s" % (" ".join(arguments), done.returncode, done.stdout, done.stderr))
    lines = [line for line in done.stdout.splitlines() if line.strip()]
    if not lines:
        sys.exit("driver %s printed nothing:\n%s" % (" ".join(arguments), done.stderr))
    return done.returncode, json.loads(lines[-1])


def need(record, keys, where):
    missing = [k for k in keys if k not in record]
    if missing:
        sys.exit("%s lacks %s: %r" % (where, ", ".join(missing), record))


work = tempfile.mkdtemp(prefix="zb-driver-smoke.")
try:
    folder = os.path.join(work, "folder")
    done = subprocess.run([launcher, program, "--make-fixtures", folder, "--count", str(JPEGS), "--raw", str(RAWS),
                           "--size", "320x240"], capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        sys.exit("fixtures failed:\n%s" % done.stderr)

    status, result = run("--bench", folder, "--rounds", "1", "--warm-only", "--no-convert", allowed=(0, 1))
    need(result, ["files", "cores", "load_average", "rounds", "cold_available", "cold", "warm", "goals", "all_met",
                  "ok"], "result")
    if result["files"] != {"jpeg_exif_thumbnail": JPEGS // 2, "jpeg": JPEGS // 2, "raw": RAWS, "shown": JPEGS + RAWS}:
        sys.exit("wrong file counts: %r" % result["files"])
    if not result["ok"] or result["cold"] is not None:
        sys.exit("a warm-only run that worked: %r" % result)
    warm = result["warm"]
    runs = ["a", "b_jpeg", "b_all", "c_jpeg", "c_all", "d"]
    need(warm, runs + ["e", "direct_b_ms", "direct_c_ms", "longest_call_ms", "vipsthumbnail_160_ms",
                       "vipsthumbnail_220_ms", "convert_160_ms", "start_enumeration_main_ms", "peak_rss_kb",
                       "targets"], "warm")
    for name in runs:
        need(warm[name], ["enumeration_ms", "first_screen_ms", "thumbnails_ms", "idle_ms", "source_decodes",
                          "small_decodes", "source_decodes_per_jpeg", "nodes_match", "per_file_ms"], name)
        if not warm[name]["nodes_match"]:
            sys.exit("run %s: the files are not one node and one cell each: %r" % (name, warm[name]))
    # Thumbnails: each JPEG once, from its Exif thumbnail or its image; the
    # large images decode every JPEG; the revisit reads the cache only.
    if warm["b_all"]["source_decodes"] != JPEGS // 2 or warm["b_all"]["small_decodes"] != JPEGS // 2:
        sys.exit("thumbnails decoded other than once per JPEG: %r" % warm["b_all"])
    if warm["c_all"]["source_decodes"] < JPEGS:
        sys.exit("large images not decoded from every JPEG: %r" % warm["c_all"])
    if warm["d"]["source_decodes"] != 0:
        sys.exit("the revisit decoded source files: %r" % warm["d"])
    for kind in ("jpeg_exif_thumbnail", "jpeg", "raw"):
        need(warm["b_all"]["per_file_ms"][kind], ["median", "p95", "count"], kind)
    if warm["b_all"]["per_file_ms"]["raw"]["count"] != RAWS:
        sys.exit("raw thumbnails missing: %r" % warm["b_all"])
    # Screens of 24 cells in name order: the JPEGs come first.
    if warm["e"]["jpeg_screens"] != JPEGS // 24:
        sys.exit("the scroll-through showed too few JPEG screens: %r" % warm["e"])
    if warm["convert_160_ms"] is not None:
        sys.exit("convert ran although it was left out")
    names = {t["name"] for t in warm["targets"]}
    if names != {"b_jpeg_vs_vipsthumbnail", "b_exif_per_file_vs_vipsthumbnail", "c_jpeg_vs_two_vipsthumbnail",
                 "b_overhead_vs_direct", "c_overhead_vs_direct", "d_vs_b"}:
        sys.exit("unexpected targets %r" % names)
    for t in warm["targets"]:
        # The driver decides on the unrounded figures (printed to 0.01):
        # where their rounding leaves the comparison open, either is right.
        limit = t["share"] * t["reference"]
        if abs(t["value"] - limit) > 0.005 * (1 + t["share"]) + 1e-9 and \
                t["met"] != (t["reference"] > 0 and t["value"] <= limit):
            sys.exit("target marked against its figures: %r" % t)
    met = all(t["met"] for t in warm["targets"]) and warm["d"]["source_decodes"] == 0
    if result["all_met"] != met or (status == 0) != met:
        sys.exit("exit status %d does not match the targets %r" % (status, warm["targets"]))

    seconds = os.environ.get("ZF_STRESS_SECONDS", "2")
    if not seconds.isdigit() or int(seconds) <= 0:
        seconds = "2"
    _, soak = run("--soak", seconds, "--folder", work)
    if not soak.get("ok") or soak.get("cores", 0) < 2:
        sys.exit("the soak did not replace its core: %r" % soak)
finally:
    shutil.rmtree(work, ignore_errors=True)
print("ok")
