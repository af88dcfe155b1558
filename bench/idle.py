#!/usr/bin/env python3
"""Idle cost: the guidance window against a real gpsd that has no receiver,
so no GPS data comes. Goals: the GPS worker wakes at most once a second, and
the process uses under 0.1% of a core. Expects WINEPREFIX with a running
wineserver and DISPLAY.

Each wait of a Wine thread is one request to the wineserver (a writev) and
two blocking reads, so kernel context switches count each wake twice; the
worker's wakes are counted as its server requests, with strace. The worker
is the process's second thread (the user-interface thread makes it first)."""
import os
import signal
import subprocess
import sys
import time

from bench_support import TICK, cpu_ticks, free_port, program_pids

exe = os.path.abspath(sys.argv[1])
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 40.0
port = free_port()
gpsd = subprocess.Popen(["gpsd", "-N", "-S", str(port)], stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)


def wakeups(pid):
    counts = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        counts[tid] = int(line.split()[1])
        except OSError:
            pass
    return counts


program = None
try:
    time.sleep(0.5)
    env = dict(os.environ, KIVLODE_GPS="gpsd://127.0.0.1:%d" % port)
    program = subprocess.Popen(["wine", exe], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pid = None
    for _ in range(100):
        pids = program_pids(os.environ["WINEPREFIX"], exe)
        if pids:
            pid = pids[0]
            break
        time.sleep(0.1)
    if pid is None:
        sys.exit("idle: kivlode.exe did not start")
    time.sleep(4)  # start-up and first paint done
    threads = sorted(os.listdir("/proc/%d/task" % pid), key=int)
    worker = threads[1] if len(threads) > 1 else None
    tracer = None
    if worker:
        tracer = subprocess.Popen(["strace", "-c", "-e", "trace=writev", "-o", "/dev/stdout",
                                   "-p", worker], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        time.sleep(0.5)
    ticks0, wakes0, t0 = cpu_ticks(pid), wakeups(pid), time.monotonic()
    time.sleep(seconds)
    ticks1, wakes1, t1 = cpu_ticks(pid), wakeups(pid), time.monotonic()
    requests = None
    if tracer:
        tracer.send_signal(signal.SIGINT)
        summary = tracer.communicate(timeout=10)[0]
        requests = sum(int(line.split()[3]) for line in summary.splitlines()
                       if line.strip().endswith("writev"))
    elapsed = t1 - t0
    share = (ticks1 - ticks0) / TICK / elapsed * 100.0
    # Threads in the order they were made: the user-interface thread first.
    order = sorted(wakes1, key=int)
    rates = [(wakes1[t] - wakes0.get(t, 0)) / elapsed for t in order]
    print("idle over %.0f s: process CPU %.3f%% of a core; kernel wake-ups a second per thread, "
          "oldest first: %s" % (elapsed, share, " ".join("%.2f" % r for r in rates)))
    print("ratio CPU/goal (0.1%%): %.3f  %s" % (share / 0.1, "within goal" if share < 0.1 else "OVER GOAL"))
    if requests is None:
        print("worker wake-ups: not measured (no second thread)")
    else:
        # strace ran a little longer than the window: about half a second.
        rate = requests / (elapsed + 0.5)
        print("worker wake-ups: %d wineserver requests in %.1f s, %.2f a second" % (requests, elapsed + 0.5, rate))
        print("ratio worker wake-ups/goal (1 a second): %.3f  %s"
              % (rate, "within goal" if rate <= 1.05 else "OVER GOAL"))
finally:
    if program and program.poll() is None:
        program.terminate()
        program.wait()
    os.killpg(gpsd.pid, signal.SIGTERM)
    gpsd.wait()
