#!/usr/bin/env python3
"""The guidance screen's start: `kivlode` until its first frame painted with
a fix is on the display, against a minimal window program (the same text in
the same place, nothing else) until its first paint, started the same way in
the same run, while a real gpsd (gpsfake) holds a fix that stays in place.

  cold    no Wine process in the prefix; through scripts/kivlode.
  warm    a persistent server, and the phone-sized desktop kept up by a
          hidden window program; wine started directly.
Goal: each within 1.3 x the window program's start.

The display is watched from the X side (XGetImage of the Wine desktop's
window), so no Wine process of the watcher's own changes what is cold. A
frame counts as painted with the fix when the rows of the current-location
text that do not change while the fix stays (its latitude and longitude, not
its time) look as a calibration run saw them.

Each start is printed as it is seen. Every wait has its bound, and the run
as a whole one of 40 minutes: a start whose frame does not come within 60 s
ends the run, saying what it waited for and what the display showed (and
what the launcher said), with a picture of the display beside the prefix.

Usage: guidance_start.py KIVLODE_EXE WINDOW_EXE LAUNCHER [ROUNDS]. Expects
WINEPREFIX (a prefix of the benchmark's own: its server is stopped and
started here) and DISPLAY."""
import contextlib
import ctypes
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from bench_support import QUIET, current_gpsd, prefix_processes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from waiting import wait_until  # noqa: E402

exe, window_program, launcher = sys.argv[1:4]
rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
prefix = os.environ["WINEPREFIX"]
GOAL = 1.3
# The current-location text on the QVGA desktop: its client rectangle
# (125, 200)-(235, 250), below the 26-pixel taskbar.
BLOCK = (120, 222, 120, 60)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """The pixels of the block, read from the Wine desktop's X window."""

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 2 + \
            [ctypes.c_ulong, ctypes.c_int]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("guidance_start: no X display")
        self.root = self.x.XDefaultRootWindow(self.display)
        # A window that goes while it is read is no reason to end.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.x.XSetErrorHandler.argtypes = [handler]
        self.ignore_errors = handler(lambda d, e: 0)
        self.x.XSetErrorHandler(self.ignore_errors)

    def window_class(self, window):
        hint = (ctypes.c_char_p * 2)()
        if not self.x.XGetClassHint(self.display, window, hint):
            return b""
        found = hint[1] or b""
        for text in hint:
            if text:
                self.x.XFree(ctypes.cast(text, ctypes.c_void_p))
        return found

    def desktop(self, window=None):
        """Wine's desktop window: named "kivLODE - Wine desktop" by Wine, or
        of class kivLODE, as the launcher names it; None when there is none."""
        window = self.root if window is None else window
        root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), \
            ctypes.c_uint()
        if not self.x.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return None
        found = None
        for i in range(count.value):
            name = ctypes.c_char_p()
            if self.x.XFetchName(self.display, children[i], ctypes.byref(name)) and name.value:
                if name.value.startswith(b"kivLODE - Wine desktop") or (
                        name.value == b"kivLODE" and self.window_class(children[i]) == b"kivLODE"):
                    found = children[i]
                self.x.XFree(name)
            found = found or self.desktop(children[i])
            if found:
                break
        if children:
            self.x.XFree(children)
        return found

    def block(self, window):
        """The block's rows, or None while the window cannot be read."""
        x, y, width, height = BLOCK
        image = self.x.XGetImage(self.display, window, x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        stride = image.contents.bytes_per_line
        data = ctypes.string_at(image.contents.data, stride * height)
        # What XDestroyImage, a macro, does for an image of XGetImage.
        self.x.XFree(image.contents.data)
        self.x.XFree(image)
        return [data[row * stride:row * stride + width * 4] for row in range(height)]


screen = Screen()


def failure(message):
    """Ends the run, saying what it waited for; the prefix and gpsd are
    stopped on the way out."""
    raise SystemExit("guidance_start: " + message)


def wine_processes(wanted=lambda argv: True):
    """The prefix's Wine processes; not gpsd and gpsfake, which carry the
    prefix in their environment too."""
    def wine(argv):
        program = argv[0].decode(errors="replace")
        return ("wineserver" in program or program.lower().endswith(".exe")) and wanted(argv)
    return prefix_processes(prefix, wine)


def programs_of(path):
    """The measured program's processes; not the hidden window that keeps
    the desktop up."""
    folder = os.fsencode(os.path.dirname(os.path.abspath(path)))
    return wine_processes(lambda argv: (folder in argv[0] or folder.replace(b"/", b"\\") in argv[0])
                          and b"hidden" not in argv)


def kill_all(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def errors_of(file):
    file.seek(0)
    text = file.read().decode(errors="replace").strip()
    return "; it said: " + " / ".join(text.splitlines()[-3:]) if text else ""


def reap(process, what, errors=None):
    """Waits for the command that started the program (the launcher, or
    wine) once the program is gone."""
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=30)
        failure("%s did not end within 30 s of its program being stopped%s" % (what, errors_of(errors) if errors else ""))


def end(path, process, what, errors=None):
    kill_all(programs_of(path))
    if not wait_until(lambda: not programs_of(path), 30):
        failure("%s: its processes were still there 30 s after SIGKILL" % what)
    reap(process, what, errors)


def stop_prefix():
    try:
        subprocess.run(["wineserver", "-k"], timeout=60, **QUIET)
    except subprocess.TimeoutExpired:
        pass
    if wait_until(lambda: not wine_processes(), 30):
        return
    # A server that went first leaves its clients behind.
    kill_all(wine_processes())
    if not wait_until(lambda: not wine_processes(), 30):
        failure("the prefix's Wine processes (%s) did not end within 60 s of wineserver -k and SIGKILL"
                % ", ".join(map(str, wine_processes())))


def inked(row):
    """Whether a row of 32-bit pixels has a dark one, as text has."""
    return any(row[i] + row[i + 1] + row[i + 2] < 460 for i in range(0, len(row), 4))


def shown(steady, rows):
    return rows is not None and all(rows[row] == pixels for row, pixels in steady.items())


def screenshot():
    """The display, for a start that failed; the name, or why there is none."""
    path = os.path.join(out, "guidance-start-failure.png")
    try:
        made = subprocess.run(["import", "-window", "root", path], timeout=30, **QUIET).returncode == 0
    except subprocess.TimeoutExpired:
        made = False
    return "the display is in " + path if made else "no picture of the display could be taken"


def calibrate(name, command, env, path, moving):
    """The rows of the block that stay the same while the program shows
    its steady picture, as {row: pixels}. With moving, the picture must
    also change (the fix's time, a new one each second): one that does not
    shows no fix."""
    errors = tempfile.TemporaryFile()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
    # Its first run through the launcher sets the prefix up.
    window = None
    deadline = time.monotonic() + 400
    while window is None and process.poll() is None and time.monotonic() < deadline:
        window = screen.desktop()
        time.sleep(0.1)
    if window is None:
        state = "the launcher ended with %d" % process.returncode if process.poll() is not None else \
            "none within 400 s"
        end(path, process, name, errors)
        failure("calibrating %s: no Wine desktop window appeared (%s)%s"
                % (name, state, errors_of(errors)))
    time.sleep(3)
    samples = [screen.block(window) for _ in range(25) if time.sleep(0.12) is None]
    running = process.poll() is None
    end(path, process, name, errors)
    if None in samples:
        failure("calibrating %s: the desktop window could not be read" % name)
    if not running:
        failure("calibrating %s: the launcher ended with %d while it was watched%s"
                % (name, process.returncode, errors_of(errors)))
    first = samples[0]
    # A line of text counts only when none of its rows changed: the time's
    # line is as wide as its digits ("5:15:3" beside "5:15:30"), so a row of
    # it that stayed while calibrating moves with the seconds later. Lines
    # are runs of rows with ink; the rows between may carry the faint edge
    # pixels of smoothed text, which shift with it.
    steady, line, line_steady = {}, {}, True
    for row in range(len(first) + 1):
        if row == len(first) or not inked(first[row]):
            if line_steady:
                steady.update(line)
            line, line_steady = {}, True
            continue
        line[row] = first[row]
        line_steady = line_steady and all(s[row] == first[row] for s in samples)
    if len(steady) < 8:
        failure("calibrating %s: no steady text where the current location goes (%d rows); %s"
                % (name, len(steady), screenshot()))
    if moving and all(s == first for s in samples):
        failure("calibrating %s: the current location did not change in 3 s, so it shows no fix; %s"
                % (name, screenshot()))
    return steady


def start(what, command, env, path, steady, launched):
    """Seconds from the start until the steady rows are on the display."""
    # The last run's picture must be gone first, or it would be timed.
    def gone():
        window = screen.desktop()
        return not shown(steady, screen.block(window) if window else None)
    if not wait_until(gone, 10, 0.02):
        failure("%s: the last run's picture was still on the display 10 s after it ended" % what)
    errors = tempfile.TemporaryFile() if launched else None
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=errors or subprocess.DEVNULL)
    deadline = started + 60
    window = None
    best = 0
    while time.monotonic() < deadline and process.poll() is None:
        window = window or screen.desktop()
        rows = screen.block(window) if window else None
        if shown(steady, rows):
            seen = time.monotonic() - started
            end(path, process, what, errors)
            return seen
        if rows:
            best = max(best, sum(rows[row] == pixels for row, pixels in steady.items()))
        time.sleep(0.002)
    if process.poll() is not None:
        state = "%s ended with %d before it" % ("the launcher" if launched else "wine", process.returncode)
    elif window is None:
        state = "no Wine desktop window appeared"
    else:
        state = "the desktop window was there; at best %d of the %d rows matched" % (best, len(steady))
    picture = screenshot()
    end(path, process, what, errors)
    failure("%s: no frame with the fix within 60 s: %s; %s%s" % (what, state, picture, errors_of(errors) if errors
                                                                 else ""))


def timed_out(*_):
    failure("the whole run took more than %d s; it was waiting for %s" % (BUDGET, waiting_for))


# Every wait above has its own bound; this one holds for the whole run,
# however a wait of Wine's, X's or gpsd's ends up.
BUDGET = 40 * 60
waiting_for = "gpsd's first fix"
out = os.path.dirname(os.path.abspath(prefix))
signal.signal(signal.SIGALRM, timed_out)
signal.alarm(BUDGET)
lags = []


def at_a_moment_between_reports(fix_lag):
    """Once gpsd's fix is seen current; then at a moment as random as a
    user's, since a start may wait for the next report."""
    lags.append(fix_lag.current(waiting_for))
    time.sleep(random.uniform(0, 1))


results = {}
try:
    with contextlib.ExitStack() as stack:
        gpsd, fix_lag = current_gpsd(stack)
        env = dict(os.environ, KIVLODE_GPS="gpsd://127.0.0.1:%d" % gpsd.port, KIVLODE_PREFIX=prefix)
        programs = {"kivlode": (exe, dict(env, KIVLODE_EXE=exe)),
                    "window program": (window_program, dict(env, KIVLODE_EXE=window_program))}
        # The launcher sets the prefix up on its first run; that is not a start.
        steady = {}
        for name, (path, program_env) in programs.items():
            waiting_for = "the calibration of " + name
            at_a_moment_between_reports(fix_lag)
            steady[name] = calibrate(name, [launcher], program_env, path, moving=name == "kivlode")

        for number in range(1, rounds + 1):
            for name, (path, program_env) in programs.items():
                what = "cold %s, start %d" % (name, number)
                waiting_for = what
                stop_prefix()
                at_a_moment_between_reports(fix_lag)
                seen = start(what, [launcher], program_env, path, steady[name], launched=True)
                results.setdefault("cold " + name, []).append(seen)
                print("%s: %.3f s" % (what, seen), flush=True)

        waiting_for = "the persistent server and the hidden window that keeps the desktop"
        stop_prefix()
        subprocess.run(["wineserver", "-p"], timeout=60, **QUIET)
        keeper = subprocess.Popen(["wine", window_program, "hidden"], env=env, **QUIET)
        if not wait_until(lambda: screen.desktop() is not None and keeper.poll() is None, 120, 0.1):
            failure("warm: the hidden window program kept no desktop up within 120 s (%s)"
                    % ("it ended with %d" % keeper.returncode if keeper.poll() is not None else "it runs"))
        time.sleep(3)
        for number in range(1, rounds * 2 + 1):
            for name, (path, program_env) in programs.items():
                what = "warm %s, start %d" % (name, number)
                waiting_for = what
                at_a_moment_between_reports(fix_lag)
                seen = start(what, ["wine", path], env, path, steady[name], launched=False)
                results.setdefault("warm " + name, []).append(seen)
                print("%s: %.3f s" % (what, seen), flush=True)
        keeper.kill()
        reap(keeper, "the hidden window program")
finally:
    signal.alarm(0)
    stop_prefix()

print("gpsd's fix lagged the clock by %.2f to %.2f s as it came (a held fix counts up to 2 s)" % (min(lags),
                                                                                              max(lags)))
for name, values in sorted(results.items()):
    print("%-22s min %.3f  median %.3f  max %.3f s  (%d)" % (name, min(values), statistics.median(values),
                                                            max(values), len(values)))
worst = 0
for way in ("cold", "warm"):
    mine, anchor = results[way + " kivlode"], results[way + " window program"]
    ratio = statistics.median(mine) / statistics.median(anchor)
    worst = max(worst, ratio)
    print("%s: kivlode to its first frame with a fix / window program's first paint: %.2f (goal %.1f)"
          % (way, ratio, GOAL))
sys.exit(0 if worst <= GOAL else 1)
