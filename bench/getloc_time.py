#!/usr/bin/env python3
"""-GETLOC wall time, start to exit, while a real gpsd already holds a
current fix (gpsfake plays one place, dated so that its fixes reach gpsd as
a receiver's would). Goal: median under 0.5 s. Expects WINEPREFIX with a
running wineserver."""
import contextlib
import os
import statistics
import subprocess
import sys
import time

from bench_support import QUIET, current_gpsd

exe = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
with contextlib.ExitStack() as stack:
    gpsd, fix_lag = current_gpsd(stack)
    # Wine's services start with the first program and keep the descriptors
    # they were given: give them none of ours, or capturing output would
    # wait for them.
    subprocess.run(["wine", "reg", "query", r"HKCU\Software"], **QUIET)
    # The bubble on the phone screen: the desktop's would start a D-Bus
    # session and a notification service that outlive the run.
    env = dict(os.environ, KIVLODE_GPS="gpsd://127.0.0.1:%d" % gpsd.port, KIVLODE_BUBBLE="device")
    times, codes, recorded, lags = [], [], 0, []
    for _ in range(runs):
        start = time.monotonic()
        done = subprocess.run(["wine", exe, "-GETLOC"], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
        codes.append(done.returncode)
        # The run must have recorded, not given up: what it printed of its
        # own bubble says which.
        recorded += b"kivLODE data recorded!" in done.stdout
        # gpsd's next report shows that its held fix was current for the run.
        lags.append(fix_lag.current("-GETLOC run %d" % len(times)))
        time.sleep(0.3)

median = statistics.median(times)
print("gpsd's fix lagged the clock by %.2f to %.2f s after the runs (a held fix counts up to 2 s)"
      % (min(lags), max(lags)))
print("-GETLOC wall time over %d runs (exit codes %s, %d recorded a fix): median %.3f s, min %.3f s, max %.3f s"
      % (runs, sorted(set(codes)), recorded, median, min(times), max(times)))
print("ratio median/goal (0.5 s): %.3f  %s" % (median / 0.5, "within goal" if median < 0.5 else "OVER GOAL"))
