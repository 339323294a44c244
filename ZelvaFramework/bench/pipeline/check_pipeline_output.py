#!/usr/bin/env python3
"""Smoke test of the pipeline timing command: runs on a small raw file of a
model without a size check, with the default two workers and with one worker
per processor, must end normally (every ratio met, or one missed) and print
one JSON line with every figure the benchmark reports, checked against the
gates of its worker count. No time decides the outcome: the targets may be
met or missed, each only marked as its figures say."""
import json
import subprocess
import sys

launcher, program = sys.argv[1], sys.argv[2]


def run_once(*extra):
    """One run on the small file: its exit status and its JSON record."""
    run = subprocess.run([launcher, program, "--size", "640", "480", "--model", "7", "--rounds", "1", *extra],
                         capture_output=True, text=True, timeout=600)
    if run.returncode not in (0, 1):
        sys.exit("pipeline command failed with %d:\n%s" % (run.returncode, run.stderr))
    lines = [line for line in run.stdout.splitlines() if line.strip()]
    if len(lines) != 1:
        sys.exit("expected one output line, got %d:\n%s" % (len(lines), run.stdout))
    return run.returncode, json.loads(lines[0])


def check_targets(returncode, result, expected):
    """The targets by name with their shares of the reference, the limits
    computed from the references, and the exit status that follows."""
    shares = {t["name"]: t["share"] for t in result["targets"]}
    if shares != expected:
        sys.exit("unexpected targets %r, expected %r" % (shares, expected))
    references = {"first_800x600": result["r1_ms"], "first_1024x768": result["r1_ms"] + result["z_ms"],
                  "full": result["r3_ms"], "overhead_one_worker": result["r1_ms"]}
    for t in result["targets"]:
        # The figures are printed to 0.1 ms: allow for the rounding.
        if abs(t["limit_ms"] - t["share"] * references[t["name"]]) > 0.2:
            sys.exit("limit of %s is not %.2f of its reference: %r" % (t["name"], t["share"], result))
        # The program decides on the unrounded figures: where the rounding
        # of both (0.05 each) leaves the comparison open, either is right.
        if abs(t["ms"] - t["limit_ms"]) > 0.1 and t["met"] != (t["ms"] <= t["limit_ms"]):
            sys.exit("target %s marked %r against its figures: %r" % (t["name"], t["met"], t))
    if result["all_met"] != all(t["met"] for t in result["targets"]) or (returncode == 0) != result["all_met"]:
        sys.exit("exit status %d does not match the targets %r" % (returncode, result["targets"]))


returncode, result = run_once()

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
if result["gates"] != "two_workers":
    sys.exit("two workers are checked against the two-worker gates, got %r" % result["gates"])
check_targets(returncode, result,
              {"first_800x600": 1.0, "first_1024x768": 1.0, "full": 0.75, "overhead_one_worker": 1.15})

# One worker per processor: the machine's gates, without the one-worker run.
cores = result["cores"]
if cores > 2:
    returncode, result = run_once("--workers", str(cores))
    if result["workers"] != cores or result["gates"] != "machine" or result["t_first_one_worker_ms"] is not None:
        sys.exit("a run with one worker per processor is checked against the machine's gates: %r" % result)
    check_targets(returncode, result, {"first_800x600": 0.6, "first_1024x768": 0.7})
print("ok")
