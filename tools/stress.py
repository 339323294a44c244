#!/usr/bin/env python3
"""Runs a build's tests many times, several copies at once, to catch the
faults that show once in many runs (races, waits on an order of scheduling,
time limits that load reaches).

The tests are the build's CTest tests, as `ctest` runs them: the same
command (through tools/isolated-env.sh, so the sanitizer options and
suppressions apply), working folder, environment, labels and grouping of
suites. A GoogleTest program runs with --gtest_shuffle and a
--gtest_random_seed of its own per run, printed with any failure. Runs of
all the selected tests are interleaved; each copy that hangs is stopped
after a guard (its threads' stacks are kept in its log when gdb is there)
and listed as a hang. The run ends with every failure: program, test, seed
and the kept log; the exit status is 1 when anything failed. SIGINT,
SIGTERM or SIGHUP ends every run still going (its whole process group) and
the stress-ng load, then prints what was found so far; the exit status is
then 128 plus the signal's number.

Examples:
  tools/stress.py                               every test of build/, 20 runs each
  tools/stress.py --sanitize thread -n 50       the threads-labelled tests of build-thread/
  tools/stress.py -R ZelvaFramework_tests -f 'ZfDocumentControllerRequestsTest.*' -n 500 --load 2x
"""
import argparse
import fnmatch
import json
import os
import queue
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORES = os.cpu_count() or 2


def parse_arguments():
    p = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0].replace("\n", " "),
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    p.add_argument("-b", "--build", help="build folder (default: build, or build-<sanitizer> with --sanitize)")
    p.add_argument("--sanitize", choices=["address", "thread"], help="use the sanitizer build's folder")
    p.add_argument("-R", "--tests-regex", metavar="REGEX", help="CTest tests whose names match (as ctest -R)")
    p.add_argument("-E", "--exclude-regex", metavar="REGEX", help="leave out CTest tests whose names match")
    p.add_argument("-L", "--label", metavar="REGEX",
                   help="CTest tests with a matching label (the thread build: 'threads' unless given)")
    p.add_argument("-LE", "--label-exclude", metavar="REGEX", help="leave out CTest tests with a matching label")
    p.add_argument("-f", "--gtest-filter", metavar="FILTER",
                   help="run these GoogleTest tests instead of the groups: each selected program that has "
                        "a suite the filter names runs with it")
    p.add_argument("-n", "--repeat", type=int, default=20, help="runs of each test (default 20)")
    p.add_argument("-j", "--copies", type=int, default=2 * CORES,
                   help="runs at once (default twice the cores: %d)" % (2 * CORES))
    p.add_argument("--load", default="0", metavar="N|Nx",
                   help="load the machine meanwhile with N stress-ng CPU workers (Nx: N times the cores)")
    p.add_argument("--gtest-repeat", type=int, default=1, metavar="N",
                   help="--gtest_repeat of each GoogleTest run (default 1)")
    p.add_argument("--seed", type=int, metavar="S",
                   help="the same --gtest_random_seed for every run (to repeat a failure's order)")
    p.add_argument("--no-shuffle", action="store_true", help="keep GoogleTest's order")
    p.add_argument("--guard", type=float, metavar="SECONDS",
                   help="a run still going after this long is a hang (default: the longer of 5 minutes and "
                        "8 times the longest passing run of that test so far, at most its CTest timeout; "
                        "30 minutes before any run passed)")
    p.add_argument("--logs", metavar="DIR", help="where the logs go (default: a new folder under $TMPDIR)")
    p.add_argument("--keep-all", action="store_true", help="keep the logs of passing runs too")
    p.add_argument("--include-build-checks", action="store_true",
                   help="also run the tests labelled build_check (they build targets of the build folder)")
    p.add_argument("--list", action="store_true", help="list the selected tests and stop")
    args = p.parse_args()
    if args.repeat < 1 or args.copies < 1 or args.gtest_repeat < 1:
        p.error("--repeat, --copies and --gtest-repeat take a positive number")
    m = re.fullmatch(r"(\d+)(x?)", args.load)
    if not m:
        p.error("--load takes N or Nx")
    args.load_workers = int(m.group(1)) * (CORES if m.group(2) else 1)
    return args


def say(text):
    print("stress: " + text, flush=True)


class Test:
    """One CTest test, or one program with the --gtest-filter."""

    def __init__(self, name, command, cwd, properties):
        self.name = name
        self.command = command
        self.cwd = cwd or os.getcwd()
        self.properties = properties
        self.labels = properties.get("LABELS", [])
        self.timeout = float(properties.get("TIMEOUT", 1500))
        self.locks = properties.get("RESOURCE_LOCK", [])
        self.environment = dict(item.split("=", 1) for item in properties.get("ENVIRONMENT", []) if "=" in item)
        self.gtest = any(a.startswith("--gtest_filter=") for a in command)
        # The program: the one the wrapper starts, else the test's own name.
        program = command[1] if len(command) > 1 and command[0].endswith("isolated-env.sh") else None
        self.program = os.path.basename(program) if program and self.gtest else name
        self.passed_seconds = []
        self.runs = self.failures = 0


def read_cache_value(build, key):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                if line.startswith(key + ":"):
                    return line.split("=", 1)[1].strip()
    except OSError:
        pass
    return None


def ctest_tests(build, args):
    command = ["ctest", "--show-only=json-v1"]
    for option, value in (("-R", args.tests_regex), ("-E", args.exclude_regex), ("-L", args.label),
                          ("-LE", args.label_exclude)):
        if value:
            command += [option, value]
    listing = subprocess.run(command, cwd=build, capture_output=True, text=True)
    if listing.returncode != 0:
        sys.exit("stress: ctest could not list the tests of %s:\n%s" % (build, listing.stderr))
    tests = []
    for t in json.loads(listing.stdout).get("tests", []):
        properties = {p["name"]: p["value"] for p in t.get("properties", [])}
        if properties.get("DISABLED") or "command" not in t:
            continue
        if "build_check" in properties.get("LABELS", []) and not args.include_build_checks:
            continue
        if t["name"].endswith("_NOT_BUILT"):
            sys.exit("stress: %s: a test program is not built; build it first" % t["name"])
        tests.append(Test(t["name"], t["command"], properties.get("WORKING_DIRECTORY"), properties))
    return tests


def suites_of(test):
    """The GoogleTest suites a CTest test of a program runs, from its name
    ("<program>.<SuiteA>.*:<SuiteB>.*", or "<program>.<Suite>.<Test>")."""
    prefix = test.program + "."
    rest = test.name[len(prefix):] if test.name.startswith(prefix) else ""
    return [part.rsplit(".", 1)[0] for part in rest.split(":") if "." in part]


def filtered_programs(tests, gtest_filter):
    """One test per program that has a suite the filter's positive patterns
    name, running the program with that filter."""
    positive = gtest_filter.split("-", 1)[0].split(":") if not gtest_filter.startswith("-") else ["*"]
    wanted = [p.split(".", 1)[0] if "." in p else p for p in positive if p]
    programs = {}
    for t in tests:
        if not t.gtest or t.program in programs:
            continue
        if any(fnmatch.fnmatchcase(suite, pattern) for suite in suites_of(t) for pattern in wanted):
            command = [a for a in t.command if not a.startswith("--gtest_filter=")]
            programs[t.program] = Test("%s:%s" % (t.program, gtest_filter), command + ["--gtest_filter=" + gtest_filter],
                                       t.cwd, t.properties)
    return list(programs.values())


def start_load(workers):
    if workers <= 0:
        return None
    if shutil.which("stress-ng") is None:
        subprocess.run([os.path.join(ROOT, "scripts", "install-deps.sh"), "--stress"], check=True)
    return subprocess.Popen(["stress-ng", "--cpu", str(workers), "--quiet"], start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def group_members(pgid):
    """The processes of a process group, read from /proc."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == pgid:
            members.append(int(entry))
    return members


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as comm:
            return comm.read().strip()
    except OSError:
        return ""


# Helpers a run starts beside its test program; their stacks tell nothing.
HELPERS = {"bash", "sh", "Xvfb", "xdotool", "python3", "gdb", "sleep"}


def end_hung_run(process, log):
    """Keeps the stacks of the hung program's threads in the log, then ends
    the run: every process of it but the private-home wrapper first, so that
    the wrapper still ends the run's daemons and removes its home."""
    members = [pid for pid in group_members(process.pid) if pid != process.pid]
    if shutil.which("gdb"):
        for pid in [p for p in members if process_name(p) not in HELPERS][:3]:
            log.write("\nstress: the run is hung: the threads of %s (%d):\n" % (process_name(pid), pid))
            log.flush()
            try:
                subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "thread apply all bt"],
                               stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=180)
            except subprocess.TimeoutExpired:
                log.write("stress: gdb took too long\n")
    end_runs([process], 60)


def end_runs(processes, grace):
    """Ends runs: every process of each run's group but the private-home
    wrapper is sent SIGTERM, so that the wrapper still ends the run's
    daemons and removes its home; what is left of a group after the grace
    (seconds, for all the runs together) is killed."""
    for process in processes:
        for pid in group_members(process.pid):
            if pid == process.pid:
                continue
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    deadline = time.monotonic() + grace
    for process in processes:
        try:
            process.wait(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            pass
    for process in processes:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for process in processes:
        process.wait()


SANITIZER_REPORT = re.compile(r"==\d+==ERROR: \w+Sanitizer: .*|WARNING: ThreadSanitizer: .*|.*: runtime error: .*")
GTEST_FAILURE = re.compile(r"^(.*:\d+): Failure$")


def analyse(test, text, status, hung):
    """The failures of one run: (kind, test, seed, what) for each, kind
    FAIL or HANG, from the GoogleTest output, the exit status and the
    sanitizer reports."""
    failures = []
    seed = running = None
    what = {}
    lines = text.splitlines()
    report = next((m.group(0) for m in map(SANITIZER_REPORT.search, lines) if m), None)
    for i, line in enumerate(lines):
        m = re.match(r"Note: Randomizing tests' orders with a seed of (\d+) \.", line)
        if m:
            seed = m.group(1)
            continue
        m = re.match(r"\[ RUN      \] (\S+)", line)
        if m:
            running = m.group(1)
            continue
        m = GTEST_FAILURE.match(line)
        if m and running and running not in what:
            detail = next((l.strip() for l in lines[i + 1:i + 4] if l.strip()), "")
            what[running] = "%s: %s" % (os.path.basename(m.group(1)), detail)
            continue
        if re.match(r"\[       OK \] |\[  SKIPPED \] ", line):
            running = None
            continue
        m = re.match(r"\[  FAILED  \] (\S+) \(\d+ ms\)$", line)
        if m:
            failures.append(("FAIL", m.group(1), seed, what.get(m.group(1), "failed")))
            running = None
    if hung:
        failures.append(("HANG", running or "(no test running)", seed, "ended after the guard"))
    elif status != 0 and not failures or report:
        if status < 0:
            how = "killed by %s" % signal.Signals(-status).name
        elif status > 128 and status - 128 in signal.valid_signals():
            how = "exit status %d (%s)" % (status, signal.Signals(status - 128).name)
        else:
            how = "exit status %d" % status
        if report:
            how += ": " + report.strip()
        elif not test.gtest:
            tail = [l.strip() for l in lines if l.strip()][-1:]
            how += (": " + tail[0][:200]) if tail else ""
        name = running or ("(outside any test)" if test.gtest else test.name)
        if not any(f[1] == name for f in failures):
            failures.append(("FAIL", name, seed, how))
    return failures


def ctest_verdict(test, text, status):
    """Whether CTest would pass the run (its pass and fail expressions,
    WILL_FAIL and SKIP_RETURN_CODE)."""
    p = test.properties
    if "SKIP_RETURN_CODE" in p and status == int(p["SKIP_RETURN_CODE"]):
        return True
    if p.get("PASS_REGULAR_EXPRESSION"):
        ok = any(re.search(r, text) for r in p["PASS_REGULAR_EXPRESSION"])
    else:
        ok = status == 0
    if p.get("FAIL_REGULAR_EXPRESSION") and any(re.search(r, text) for r in p["FAIL_REGULAR_EXPRESSION"]):
        ok = False
    return ok != bool(p.get("WILL_FAIL"))


class Run:
    def __init__(self, test, number, seed):
        self.test, self.number, self.seed = test, number, seed
        self.status = self.seconds = None
        self.hung = False
        self.failures = []
        self.log = None


def guard_for(test, args):
    if args.guard:
        return args.guard * args.gtest_repeat
    if test.passed_seconds:
        return min(max(300.0, 8 * max(test.passed_seconds)), test.timeout * args.gtest_repeat)
    return min(1800.0, test.timeout) * args.gtest_repeat


def execute(run, args, logs, done, processes):
    test = run.test
    command = list(test.command)
    if test.gtest:
        if not args.no_shuffle:
            command.append("--gtest_shuffle")
        command.append("--gtest_random_seed=%d" % run.seed)
        if args.gtest_repeat > 1:
            command.append("--gtest_repeat=%d" % args.gtest_repeat)
    safe = re.sub(r"[^A-Za-z0-9_.-]+", "_", test.name)[:120]
    run.log = os.path.join(logs, "%s.run%d.seed%s.log" % (safe, run.number, run.seed if test.gtest else "-"))
    environment = dict(os.environ, **test.environment)
    started = time.monotonic()
    with open(run.log, "w") as log:
        log.write("stress: in %s: %s\n\n" % (test.cwd, " ".join(command)))
        log.flush()
        # Started and listed under the lock, so that a stop either sees the
        # run in the list or keeps it from starting.
        with processes.lock:
            if processes.stopping:
                return
            try:
                process = subprocess.Popen(command, cwd=test.cwd, env=environment, stdout=log,
                                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                           start_new_session=True)
            except OSError as e:
                log.write("stress: cannot start: %s\n" % e)
                run.status, run.seconds = 127, 0.0
                done.put(run)
                return
            processes.running[run] = process
        try:
            run.status = process.wait(timeout=guard_for(test, args))
        except subprocess.TimeoutExpired:
            run.hung = True
            end_hung_run(process, log)
            run.status = process.returncode
        with processes.lock:
            processes.running.pop(run, None)
    run.seconds = time.monotonic() - started
    with open(run.log, errors="replace") as log:
        text = log.read()
    if run.hung or not ctest_verdict(test, text, run.status):
        run.failures = analyse(test, text, run.status, run.hung) or [("FAIL", test.name, None, "failed")]
    done.put(run)


class Processes:
    """The test programs' runs going on, and whether the stress run stops."""

    def __init__(self):
        self.lock = threading.Lock()
        self.running = {}
        self.stopping = False


class Stopped(Exception):
    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def stop_on_signal(signum, frame):
    # Once: the ending of the runs is not itself interrupted.
    for s in STOP_SIGNALS:
        signal.signal(s, signal.SIG_IGN)
    raise Stopped(signum)


def main():
    args = parse_arguments()
    build = args.build or os.path.join(ROOT, "build" + ("-" + args.sanitize if args.sanitize else ""))
    build = os.path.abspath(build)
    if not os.path.isfile(os.path.join(build, "CTestTestfile.cmake")):
        sys.exit("stress: %s is no build folder with tests (build it first)" % build)
    sanitizer = read_cache_value(build, "XP_SANITIZE") or ""
    if sanitizer == "thread" and not args.label:
        args.label = "^threads$"
    tests = ctest_tests(build, args)
    if args.gtest_filter:
        tests = filtered_programs(tests, args.gtest_filter)
    if not tests:
        sys.exit("stress: no test selected")
    if args.list:
        for t in tests:
            print(t.name)
        return 0

    logs = os.path.abspath(args.logs or os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                                   "xp-stress-%s-%d" % (time.strftime("%Y%m%d-%H%M%S"), os.getpid())))
    os.makedirs(logs, exist_ok=True)
    rng = random.Random()
    runs = []
    for number in range(1, args.repeat + 1):
        # Each round in its own order, so that different tests meet.
        for t in rng.sample(tests, len(tests)):
            runs.append(Run(t, number, args.seed if args.seed is not None else rng.randint(1, 99999)))
    say("%s (%s build): %d tests, %d runs each, %d at once on %d cores%s" % (
        build, sanitizer or "normal", len(tests), args.repeat, args.copies, CORES,
        ", stress-ng with %d CPU workers" % args.load_workers if args.load_workers else ""))
    say("logs in %s" % logs)

    done = queue.Queue()
    processes = Processes()
    load = None
    stopped = None
    pending = list(runs)
    running = []
    held = set()
    finished = 0
    failed_runs = []
    last_progress = time.monotonic()
    start = time.monotonic()
    for s in STOP_SIGNALS:
        signal.signal(s, stop_on_signal)
    try:
        load = start_load(args.load_workers)
        while pending or running:
            # Start what fits: the first pending runs whose resource locks are free.
            i = 0
            while len(running) < args.copies and i < len(pending):
                run = pending[i]
                if held.intersection(run.test.locks):
                    i += 1
                    continue
                pending.pop(i)
                held.update(run.test.locks)
                running.append(run)
                threading.Thread(target=execute, args=(run, args, logs, done, processes), daemon=True).start()
            try:
                run = done.get(timeout=30)
            except queue.Empty:
                run = None
            if run is not None:
                running.remove(run)
                held.difference_update(run.test.locks)
                finished += 1
                run.test.runs += 1
                if run.failures:
                    run.test.failures += 1
                    failed_runs.append(run)
                    for kind, name, seed, what in run.failures:
                        say("%s %s %s seed %s (run %d, %.0f s): %s\n        log %s" % (
                            kind, run.test.program, name, seed or "-", run.number, run.seconds, what, run.log))
                else:
                    run.test.passed_seconds.append(run.seconds)
                    if not args.keep_all:
                        os.remove(run.log)
            if time.monotonic() - last_progress >= 60:
                last_progress = time.monotonic()
                say("%d of %d runs done, %d failed, %d running, load %.1f, %.0f min" % (
                    finished, len(runs), len(failed_runs), len(running), os.getloadavg()[0],
                    (time.monotonic() - start) / 60))
    except Stopped as e:
        stopped = e.signum
    finally:
        # Whatever ends the loop (a signal, an error of this script), no run
        # and no load worker outlives it.
        for s in STOP_SIGNALS:
            signal.signal(s, signal.SIG_IGN)
        with processes.lock:
            processes.stopping = True
            going = list(processes.running.values())
        if going:
            say("stopped by %s: ending the %d runs still going" % (
                signal.Signals(stopped).name if stopped else "an error", len(going)))
            end_runs(going, 30)
        if load is not None:
            try:
                os.killpg(load.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            load.wait()

    summary = ["%s (%s build): %d of %d runs done in %.0f min, %d at once%s" % (
        build, sanitizer or "normal", finished, len(runs), (time.monotonic() - start) / 60, args.copies,
        ", stress-ng with %d CPU workers" % args.load_workers if args.load_workers else "")]
    summary.append("runs  failed  median s  longest s  test")
    for t in sorted(tests, key=lambda t: t.name):
        times = t.passed_seconds or [0.0]
        summary.append("%4d  %6d  %8.1f  %9.1f  %s" % (t.runs, t.failures, statistics.median(times), max(times),
                                                       t.name))
    count = sum(len(r.failures) for r in failed_runs)
    summary.append("%d failures in %d failed runs:" % (count, len(failed_runs)) if failed_runs else "no failures")
    for run in failed_runs:
        for kind, name, seed, what in run.failures:
            summary.append("  %s  %s  %s  seed %s  %s\n        %s" % (kind, run.test.program, name, seed or "-",
                                                                      run.log, what))
    with open(os.path.join(logs, "summary.txt"), "w") as out:
        out.write("\n".join(summary) + "\n")
    print("\n".join(summary), flush=True)
    say("summary in %s" % os.path.join(logs, "summary.txt"))
    if stopped:
        say("stopped by %s after %d of %d runs" % (signal.Signals(stopped).name, finished, len(runs)))
        return 128 + stopped
    return 1 if failed_runs or finished < len(runs) else 0


if __name__ == "__main__":
    sys.exit(main())
