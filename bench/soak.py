#!/usr/bin/env python3
"""Soak: nothing grows with use. Two runs, each with resident memory, kernel
handles and GDI objects at its start and its end:

  guidance   the window fed a generated walk of 21 minutes at ten fixes a
             second (file:,rate=10), from shortly after start to the end
  getloc     200 -GETLOC runs one after another against a gpsd-like server
             that gives each its own fix: the processes that outlive the
             runs (the notification host, the wineserver)

Expects WINEPREFIX with a running wineserver and DISPLAY (bench/program soak
sets them up). Under Wine GetGuiResources is not implemented: GDI objects
then show as "-".

bench/soak.py KIVLODE_EXE PROCESS_COUNTS_EXE"""
import os
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "support"))
sys.path.insert(0, os.path.join(here, "..", "samples"))
from gpsd_like import GpsdLike, distinct_fix, tpv  # noqa: E402
from bench_support import prefix_processes  # noqa: E402

exe = os.path.abspath(sys.argv[1])
counts_exe = os.path.abspath(sys.argv[2])
prefix = os.environ["WINEPREFIX"]
PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024


def linux_pid(name):
    """The process of this Wine prefix whose command names `name`."""
    def named(argv):
        base = argv[0].replace(b"\\", b"/").rsplit(b"/", 1)[-1].lower()
        return base.startswith(name.lower().encode())
    found = prefix_processes(prefix, named)
    return found[0] if found else None


def rss_kib(pid):
    try:
        with open("/proc/%d/statm" % pid) as f:
            return int(f.read().split()[1]) * PAGE_KIB
    except (OSError, TypeError):
        return None


def windows_counts(name):
    out = subprocess.run(["wine", counts_exe, name], stdin=subprocess.DEVNULL, capture_output=True,
                         text=True, timeout=60).stdout.split()
    # NAME PID handles N gdi M
    return (out[3], out[5]) if len(out) >= 6 else ("?", "?")


def snapshot(name):
    handles, gdi = windows_counts(name)
    rss = rss_kib(linux_pid(name))
    return "RSS %s KiB, handles %s, GDI %s" % (rss if rss is not None else "?", handles, gdi)


def guidance_soak():
    track = tempfile.NamedTemporaryFile(suffix=".nmea", delete=False)
    track.write(subprocess.run([sys.executable, os.path.join(here, "..", "samples", "make_walk.py"),
                                "--minutes", "21"], check=True, capture_output=True).stdout)
    track.close()
    epochs = sum(1 for line in open(track.name) if "RMC" in line)
    env = dict(os.environ, KIVLODE_GPS="file:%s,rate=10" % track.name)
    window = subprocess.Popen(["wine", exe], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    began = time.monotonic()
    try:
        time.sleep(5)
        print("guidance, %d epochs (%.0f min of track) at 10 a second" % (epochs, epochs / 60.0))
        print("  start (5 s): %s" % snapshot("kivlode.exe"), flush=True)
        played = epochs / 10.0
        # Every 30 s, and just before the track's end.
        for at in list(range(35, int(played) - 10, 30)) + [played - 3]:
            time.sleep(max(0.0, began + at - time.monotonic()))
            print("  %5.0f s:     %s" % (time.monotonic() - began, snapshot("kivlode.exe")), flush=True)
    finally:
        window.terminate()
        window.wait()
        os.unlink(track.name)


def getloc_soak(runs=200):
    # Fixes of a few places in turn, each a valid position.
    with GpsdLike(lambda k, send: send(tpv(distinct_fix(k % 50)))) as server:
        env = dict(os.environ, KIVLODE_GPS=server.source)

        def run():
            done = subprocess.run(["wine", exe, "-GETLOC"], env=env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=120)
            if "recorded" not in done.stdout:
                print("  a run did not record: %s %s" % (done.stdout.strip()[:80], done.stderr.strip()[:200]),
                      flush=True)
            return done.returncode

        run()  # the notification host starts with the first bubble
        print("getloc, %d runs one after another" % runs)
        start_host, start_server = snapshot("kivlode-shell-host.exe"), rss_kib(linux_pid("wineserver"))
        print("  start: host %s; wineserver RSS %s KiB" % (start_host, start_server), flush=True)
        began = time.monotonic()
        codes, times = [], []
        for _ in range(runs):
            started = time.monotonic()
            codes.append(run())
            times.append(time.monotonic() - started)
        took = time.monotonic() - began
        print("  end:   host %s; wineserver RSS %s KiB" % (snapshot("kivlode-shell-host.exe"),
                                                         rss_kib(linux_pid("wineserver"))))
        times.sort()
        print("  %d runs in %.0f s, exit codes %s; a run took %.2f s median, %.2f s at most"
              % (runs, took, sorted(set(codes)), times[len(times) // 2], times[-1]))


names = sys.argv[3:] or ["guidance", "getloc"]
if "guidance" in names:
    guidance_soak()
if "getloc" in names:
    getloc_soak()
