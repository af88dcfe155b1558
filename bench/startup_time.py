#!/usr/bin/env python3
"""-GETLOC start-up, each way it is started, against a trivial cross-built
program (int main(){return 1;}) started the same way in the same run, while
a real gpsd holds a current fix: gpsfake plays one place, dated so that its
fixes reach gpsd as a receiver's would, as the program's ?POLL needs them.

  cold    no Wine process in the prefix; through scripts/kivlode. The fix is
          stored when the run writes its outcome (the first line of its
          output); the whole run ends when the caller's pipe does.
          Goals: stored within 1.3 x, whole run within 1.6 x the trivial
          program's cold start through the launcher.
  warm    the prefix's server and processes up. Goals: directly within 2 x,
          through the launcher within 3 x the trivial program run directly
          (its output read, as out=$(kivlode -GETLOC) does; and its errors
          too, which the launcher then copies through a file of its own).
  first   a persistent server with no desktop process: the first program
          after the server started, a program after the desktop process of
          the last one has ended, and the first program in a prefix just
          booted by scripts/wine-env. Goal: no stall, within 2 x the trivial
          program started the same way.

Beside each anchor, the floor the run's own first step sets: a program that
only loads the program's icon (LoadIconW of icon 129, as the bubble needs
it), started the same way. Its ratios show how much of each figure is Wine
bringing in the window system, not the run's work.

Usage: startup_time.py KIVLODE_EXE TRIVIAL_EXE LAUNCHER ICON_EXE [ROUNDS].
Expects
WINEPREFIX (a prefix of the benchmark's own: its server is stopped and
started here) and DISPLAY."""
import contextlib
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

from bench_support import QUIET, current_gpsd, prefix_processes

exe, trivial, launcher, icon = sys.argv[1:5]
rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 5
prefix = os.environ["WINEPREFIX"]


def prefix_wine_processes(name=None):
    """This prefix's Wine processes (whose name has name)."""
    def wanted(argv):
        program = argv[0].decode(errors="replace")
        return ("wineserver" in program or program.lower().endswith(".exe")) and (name is None or name in program)
    return prefix_processes(prefix, wanted)


def wait_until_gone(name, timeout=30):
    deadline = time.monotonic() + timeout
    while prefix_wine_processes(name) and time.monotonic() < deadline:
        time.sleep(0.05)
    return not prefix_wine_processes(name)


def stop_prefix():
    subprocess.run(["wineserver", "-k"], **QUIET)
    if not wait_until_gone(None):
        # A server that went first leaves its device processes behind.
        for pid in prefix_wine_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        wait_until_gone(None)


def timed(command, env, errors=False):
    """(seconds to the first line of output or None, seconds to the end of
    the output with the command ended, output). Run directly, a program
    hands its standard error on to the prefix's processes that it starts,
    which keep it open: only the launcher's errors (errors=True) are read,
    with its output, as a caller capturing both would."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT if errors else subprocess.DEVNULL)
    lines = []

    def read():
        for line in process.stdout:
            lines.append((time.monotonic() - start, line))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    # A plain wait: one with a time-out polls, and its naps would be timed.
    watchdog = threading.Timer(120, process.kill)
    watchdog.start()
    process.wait()
    watchdog.cancel()
    reader.join(timeout=30)
    if reader.is_alive():
        return None, None, "the output stayed open after the run"
    first = lines[0][0] if lines else None
    return first, time.monotonic() - start, b"".join(line for _, line in lines).decode(errors="replace")


def figures(values):
    return "min %.3f  median %.3f  max %.3f s" % (min(values), statistics.median(values), max(values))


results = {}
failed = []
lags = []
try:
    with contextlib.ExitStack() as stack:
        gpsd, fix_lag = current_gpsd(stack)
        # The bubble on the phone screen: the desktop's would start a D-Bus
        # session and a notification service that outlive the run.
        env = dict(os.environ, KIVLODE_GPS="gpsd://127.0.0.1:%d" % gpsd.port, KIVLODE_PREFIX=prefix,
                   KIVLODE_EXE=exe, KIVLODE_BUBBLE="device")
        trivial_env = dict(env, KIVLODE_EXE=trivial)
        icon_env = dict(env, KIVLODE_EXE=icon)
        getloc_direct = ["wine", exe, "-GETLOC"]
        getloc_launcher = [launcher, "-GETLOC"]
        trivial_direct = ["wine", trivial]
        trivial_launcher = [launcher]
        icon_direct = ["wine", icon]

        def record(name, command, env, errors=False, getloc=False, stored=None):
            """Times a run. A -GETLOC run counts only when it recorded, and
            gpsd's next report must show that its held fix was current for
            it (checked after the run, which it leaves as it was started).
            stored names the figure for its first line of output."""
            first, whole, output = timed(command, env, errors)
            gpsd.drain()
            if getloc:
                lags.append(fix_lag.current(name))
            if whole is None or (getloc and "kivLODE data recorded!" not in output):
                failed.append("%s: %s" % (name, output.strip() or "no output"))
                return
            results.setdefault(name, []).append(whole)
            if stored is not None and first is not None:
                results.setdefault(stored, []).append(first)

        # The launcher sets the prefix up on its first run; that is not a start.
        timed(getloc_launcher, env, True)

        for _ in range(rounds):
            stop_prefix()
            record("cold trivial, launcher", trivial_launcher, trivial_env, True)
            stop_prefix()
            record("cold trivial, direct", trivial_direct, env)
            stop_prefix()
            record("cold icon program, launcher", trivial_launcher, icon_env, True)
            stop_prefix()
            record("cold -GETLOC, launcher", getloc_launcher, env, True, True, "cold -GETLOC, launcher, stored")

        stop_prefix()
        subprocess.run(["wineserver", "-p"], **QUIET)
        timed(getloc_direct, env)
        for _ in range(rounds * 2):
            for name, command, getloc, launched in (("warm trivial, direct", trivial_direct, False, False),
                                                    ("warm icon program, direct", icon_direct, False, False),
                                                    ("warm -GETLOC, direct", getloc_direct, True, False),
                                                    ("warm -GETLOC, launcher", getloc_launcher, True, False),
                                                    ("warm -GETLOC, launcher, errors read", getloc_launcher,
                                                     True, True)):
                time.sleep(0.3)
                record(name, command, env, launched, getloc)

        for _ in range(rounds):
            for name, command, getloc in (("first after server: trivial", trivial_direct, False),
                                          ("first after server: icon program", icon_direct, False),
                                          ("first after server: -GETLOC", getloc_direct, True)):
                stop_prefix()
                subprocess.run(["wineserver", "-p"], **QUIET)
                record(name, command, env, getloc=getloc)
            # The server and the services stay; the desktop process goes.
            if not wait_until_gone("explorer.exe"):
                failed.append("the desktop process did not end")
            record("desktop gone: -GETLOC", getloc_direct, env, getloc=True)
            if not wait_until_gone("explorer.exe"):
                failed.append("the desktop process did not end")
            record("desktop gone: trivial", trivial_direct, env)
            if not wait_until_gone("explorer.exe"):
                failed.append("the desktop process did not end")
            record("desktop gone: icon program", icon_direct, env)

        # A prefix just booted, as the test and benchmark scripts boot theirs:
        # the boot's desktop process is on its way out when the program starts.
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        for _ in range(max(1, rounds // 2)):
            for name, command, getloc in (("after a boot: trivial", trivial_direct, False),
                                          ("after a boot: -GETLOC", getloc_direct, True)):
                booted = dict(env, WINEPREFIX=prefix + "-booted")
                subprocess.run(["rm", "-rf", booted["WINEPREFIX"]])
                subprocess.run(["bash", "-c", 'source "$0/scripts/wine-env" && wine_start_server', root],
                               env=booted, **QUIET)
                record(name, command, booted, getloc=getloc)
                subprocess.run(["wineserver", "-k"], env=booted, **QUIET)
finally:
    stop_prefix()

if lags:
    print("gpsd's fix lagged the clock by %.2f to %.2f s after the -GETLOC runs (a held fix counts up to 2 s)"
          % (min(lags), max(lags)))
for name, values in results.items():
    print("%-38s %s  (%d runs)" % (name, figures(values), len(values)))


def ratio(label, name, anchor, goal):
    if name not in results or anchor not in results:
        print("ratio %-48s no figure" % label)
        return
    value = statistics.median(results[name]) / statistics.median(results[anchor])
    print("ratio %-48s %.2f  goal %.1f  %s" % (label, value, goal, "within goal" if value <= goal else "OVER GOAL"))


ratio("cold -GETLOC stored / cold trivial (launcher)", "cold -GETLOC, launcher, stored",
      "cold trivial, launcher", 1.3)
ratio("cold -GETLOC whole / cold trivial (launcher)", "cold -GETLOC, launcher", "cold trivial, launcher", 1.6)
ratio("warm -GETLOC direct / warm trivial direct", "warm -GETLOC, direct", "warm trivial, direct", 2.0)
ratio("warm -GETLOC launcher / warm trivial direct", "warm -GETLOC, launcher", "warm trivial, direct", 3.0)
ratio("  the same, errors read too", "warm -GETLOC, launcher, errors read", "warm trivial, direct", 3.0)
ratio("first after server: -GETLOC / trivial", "first after server: -GETLOC", "first after server: trivial", 2.0)
ratio("desktop gone: -GETLOC / trivial", "desktop gone: -GETLOC", "desktop gone: trivial", 2.0)
ratio("after a boot: -GETLOC / trivial", "after a boot: -GETLOC", "after a boot: trivial", 2.0)


def floor(label, name, anchor):
    if name in results and anchor in results:
        print("floor %-48s %.2f" % (label, statistics.median(results[name]) / statistics.median(results[anchor])))


floor("cold icon program / cold trivial (launcher)", "cold icon program, launcher", "cold trivial, launcher")
floor("cold -GETLOC stored / cold icon program", "cold -GETLOC, launcher, stored", "cold icon program, launcher")
floor("cold -GETLOC whole / cold icon program", "cold -GETLOC, launcher", "cold icon program, launcher")
floor("warm icon program / warm trivial (direct)", "warm icon program, direct", "warm trivial, direct")
floor("warm -GETLOC direct / warm icon program", "warm -GETLOC, direct", "warm icon program, direct")
floor("warm -GETLOC launcher / warm icon program", "warm -GETLOC, launcher", "warm icon program, direct")
floor("first after server: icon program / trivial", "first after server: icon program",
      "first after server: trivial")
floor("first after server: -GETLOC / icon program", "first after server: -GETLOC", "first after server: icon program")
floor("desktop gone: icon program / trivial", "desktop gone: icon program", "desktop gone: trivial")
floor("desktop gone: -GETLOC / icon program", "desktop gone: -GETLOC", "desktop gone: icon program")
if failed:
    print("runs that did not record: %d" % len(failed))
    for line in failed[:5]:
        print("  " + line)
    sys.exit(1)
