#!/usr/bin/env python3
"""Bad input is cheap: a -GETLOC run against sources that never give a fix
but send as much as they can (a gpsd-like server flooding no-fix or
malformed reports or one endless line, a device of endless bytes). Goal: under 5% of a core on
average, and the bad input reported once on standard error. Prints, per
source, the run's CPU share over the measured window and the GPS lines it
wrote. Expects WINEPREFIX with a running wineserver.

bench/flood.py KIVLODE_EXE [SECONDS]"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from gpsd_like import GpsdLike, endless_line, malformed_flood, no_fix_flood  # noqa: E402
from bench_support import TICK, cpu_ticks, program_pids  # noqa: E402

exe = os.path.abspath(sys.argv[1])
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
prefix = os.environ["WINEPREFIX"]
GOAL = 5.0  # % of a core

# name, gpsd-like behaviour or a file: setting
SOURCES = [
    ("gpsd flooding no-fix reports", no_fix_flood),
    ("gpsd flooding malformed reports", malformed_flood),
    ("gpsd sending one endless line", endless_line),
    ("file:/dev/zero", "file:/dev/zero"),
    ("file:/dev/urandom", "file:/dev/urandom"),
]


def measure(source):
    before = set(program_pids(prefix, exe))
    errors = tempfile.TemporaryFile()
    env = dict(os.environ, KIVLODE_GPS=source)
    run = subprocess.Popen(["wine", exe, "-GETLOC"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=errors)
    pid = None
    for _ in range(100):
        fresh = set(program_pids(prefix, exe)) - before
        if fresh:
            pid = fresh.pop()
            break
        time.sleep(0.1)
    if pid is None:
        run.kill()
        sys.exit("flood: kivlode.exe did not start")
    time.sleep(3)  # start-up done, the flood under way
    ticks0, t0 = cpu_ticks(pid), time.monotonic()
    time.sleep(seconds)
    ticks1, t1 = cpu_ticks(pid), time.monotonic()
    run.terminate()
    run.wait()
    errors.seek(0)
    lines = [l for l in errors.read().decode(errors="replace").splitlines() if l.startswith("kivLODE GPS:")]
    return (ticks1 - ticks0) / TICK / (t1 - t0) * 100.0, lines


worst = 0.0
for name, source in SOURCES:
    if callable(source):
        with GpsdLike(source) as server:
            share, lines = measure(server.source)
    else:
        share, lines = measure(source)
    worst = max(worst, share)
    print("%-34s CPU %6.2f%% of a core over %.0f s; %d GPS line(s) on stderr%s"
          % (name, share, seconds, len(lines), (": " + lines[0]) if lines else ""))
print("ratio worst CPU/goal (%.0f%%): %.3f  %s" % (GOAL, worst / GOAL, "within goal" if worst < GOAL else "OVER GOAL"))
