#!/usr/bin/env python3
"""Smoke test of the pipeline timing command: one run on a small raw file of a
model without a size check must end normally (every ratio met, or one
missed) and print one JSON line with every figure the benchmark reports.
The times themselves are not checked."""
import json
import subprocess
import sys

launcher, program = sys.argv[1], sys.argv[2]
run = subprocess.run([launcher, program, "--size", "640", "480", "--model", "7", "--rounds", "1"],
                     capture_output=True, text=True, timeout=600)
if run.returncode not in (0, 1):
    sys.exit("pipeline command failed with %d:\n%s" % (run.returncode, run.stderr))
lines = [line for line in run.stdout.splitlines() if line.strip()]
if len(lines) != 1:
    sys.exit("expected one output line, got %d:\n%s" % (len(lines), run.stdout))
result = json.loads(lines[0])

def need(record, keys, where):
    missing = [k for k in keys if k not in record]
    if missing:
        sys.exit("%s lacks %s" % (where, ", ".join(missing)))

need(result, ["workers", "cores", "load_average", "t_open_ms", "t_first_ms", "t_full_ms",
              "t_first_one_worker_ms", "r1_ms", "r3_ms", "z_ms", "split_ms", "pane_800x600",
              "pane_1024x768", "targets", "all_met"], "result")
need(result["split_ms"], ["read", "reduction", "development_l1", "conversion_l1", "development_l3",
                          "conversion_l3"], "split_ms")
for pane in ("pane_800x600", "pane_1024x768"):
    need(result[pane], ["zoom", "level", "t_open_ms", "t_first_ms", "t_full_ms"], pane)
# The fit zoom of a 640 x 480 image is above the level-1 limit in both panes.
if result["pane_800x600"]["level"] != 3 or result["pane_1024x768"]["level"] != 3:
    sys.exit("wrong display level for a 640 x 480 image: %r" % result)
if result["workers"] != 2:
    sys.exit("the benchmark's default is two workers, got %r" % result["workers"])
names = sorted(t["name"] for t in result["targets"])
if names != ["first_1024x768", "first_800x600", "full", "overhead_one_worker"]:
    sys.exit("unexpected targets %r" % names)
if result["all_met"] != all(t["met"] for t in result["targets"]) or (run.returncode == 0) != result["all_met"]:
    sys.exit("exit status %d does not match the targets %r" % (run.returncode, result["targets"]))
print("ok")
