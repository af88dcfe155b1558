#!/usr/bin/env python3
"""-GETLOC wall time, start to exit, while a real gpsd (fed a capture at a
receiver's 1 Hz by gpsfake) already holds a current fix. Goal: median under
0.5 s. Expects WINEPREFIX with a running wineserver."""
import os
import signal
import socket
import statistics
import subprocess
import sys
import time

exe = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
# The shared captures beside the project, else where this workplace keeps them.
nmea = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "nmea",
                    "haicom-305N.log")
if not os.path.isfile(nmea):
    nmea = "/work/shared/nmea/haicom-305N.log"

with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
# About five sentences an epoch: 0.2 s apart makes one epoch a second.
gpsfake = subprocess.Popen(["gpsfake", "-q", "-P", str(port), "-c", "0.2", "-n", nmea],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, start_new_session=True)
try:
    # A client of our own keeps gpsd reading; wait until it reports a fix.
    time.sleep(1)
    watcher = socket.create_connection(("127.0.0.1", port), timeout=20)
    watcher.sendall(b'?WATCH={"enable":true,"json":true}\n')
    deadline = time.monotonic() + 60
    seen = b""
    while b'"mode":3' not in seen and b'"mode":2' not in seen and time.monotonic() < deadline:
        seen = seen[-4096:] + watcher.recv(65536)
    # Wine's services start with the first program and keep the descriptors
    # they were given: give them none of ours, or capturing output would
    # wait for them.
    subprocess.run(["wine", "reg", "query", r"HKCU\Software"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, KIVLODE_GPS="gpsd://127.0.0.1:%d" % port)
    times, codes, recorded = [], [], 0
    for _ in range(runs):
        start = time.monotonic()
        done = subprocess.run(["wine", exe, "-GETLOC"], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
        codes.append(done.returncode)
        # The run must have recorded, not given up: what it printed of its
        # own bubble says which.
        recorded += b"kivLODE data recorded!" in done.stdout
        watcher.setblocking(False)
        try:
            while watcher.recv(65536):
                pass
        except BlockingIOError:
            pass
        time.sleep(0.3)
    watcher.close()
finally:
    os.killpg(gpsfake.pid, signal.SIGTERM)
    gpsfake.wait()

median = statistics.median(times)
print("-GETLOC wall time over %d runs (exit codes %s, %d recorded a fix): median %.3f s, min %.3f s, max %.3f s"
      % (runs, sorted(set(codes)), recorded, median, min(times), max(times)))
print("ratio median/goal (0.5 s): %.3f  %s" % (median / 0.5, "within goal" if median < 0.5 else "OVER GOAL"))
