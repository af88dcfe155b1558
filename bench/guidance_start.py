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

Usage: guidance_start.py KIVLODE_EXE WINDOW_EXE LAUNCHER [ROUNDS]. Expects
WINEPREFIX (a prefix of the benchmark's own: its server is stopped and
started here) and DISPLAY."""
import ctypes
import datetime
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from bench_support import QUIET, GpsfakeWithFix, prefix_processes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples"))
from make_walk import nmea_angle, sentence  # noqa: E402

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
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("guidance_start: no X display")
        self.root = self.x.XDefaultRootWindow(self.display)
        # A window that goes while it is read is no reason to end.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.x.XSetErrorHandler.argtypes = [handler]
        self.ignore_errors = handler(lambda d, e: 0)
        self.x.XSetErrorHandler(self.ignore_errors)

    def desktop(self, window=None):
        """The X window named "kivLODE - Wine desktop", or None."""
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
                if name.value.startswith(b"kivLODE - Wine desktop"):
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


def stationary_capture():
    """Epochs a second apart at one place from now on, five sentences each,
    so gpsfake plays them at the receiver's pace and gpsd's held fix is
    current, as a receiver's is: the program takes a held fix only then."""
    lat, ns = nmea_angle(47.25, True)
    lon, ew = nmea_angle(8.5, False)
    start = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    lines = []
    for s in range(3000):
        t = start + datetime.timedelta(seconds=s)
        hms, dmy = t.strftime("%H%M%S"), t.strftime("%d%m%y")
        lines.append(sentence("GPRMC,%s.00,A,%s,%s,%s,%s,0.000,0.0,%s,,,A" % (hms, lat, ns, lon, ew, dmy)))
        lines.append(sentence("GPGGA,%s.00,%s,%s,%s,%s,1,08,0.90,100.0,M,47.0,M,," % (hms, lat, ns, lon, ew)))
        lines.append(sentence("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.8,0.9,1.5"))
        lines.append(sentence("GPVTG,0.0,T,,M,0.000,N,0.000,K,A"))
        lines.append(sentence("GPGSV,1,1,04,04,40,083,46,05,22,150,44,09,60,300,47,12,30,200,45"))
    path = os.path.join(tempfile.mkdtemp(prefix="kivlode-guidance-start-"), "stationary.nmea")
    with open(path, "w", newline="") as f:
        f.write("".join(lines))
    return path


def programs_of(path):
    """The measured program's processes; not the hidden window that keeps
    the desktop up."""
    folder = os.fsencode(os.path.dirname(os.path.abspath(path)))
    return prefix_processes(prefix, lambda argv: (folder in argv[0] or folder.replace(b"/", b"\\") in argv[0])
                            and b"hidden" not in argv)


def end(path):
    for pid in programs_of(path):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    deadline = time.monotonic() + 30
    while programs_of(path) and time.monotonic() < deadline:
        time.sleep(0.02)


def stop_prefix():
    subprocess.run(["wineserver", "-k"], **QUIET)
    deadline = time.monotonic() + 30
    while prefix_processes(prefix, lambda argv: True) and time.monotonic() < deadline:
        time.sleep(0.05)


def calibrate(command, env, path):
    """The rows of the block that stay the same while the program shows
    its steady picture, as {row: pixels}."""
    process = subprocess.Popen(command, env=env, **QUIET)
    deadline = time.monotonic() + 60
    window = None
    while window is None and time.monotonic() < deadline:
        window = screen.desktop()
        time.sleep(0.1)
    time.sleep(3)
    samples = [screen.block(window) for _ in range(25) if time.sleep(0.12) is None]
    end(path)
    process.wait(timeout=30)
    if None in samples:
        raise SystemExit("guidance_start: the desktop window could not be read")
    steady = {row: samples[0][row] for row in range(len(samples[0]))
              if all(s[row] == samples[0][row] for s in samples) and samples[0][row] != samples[0][row][:4] * BLOCK[2]}
    if len(steady) < 8:
        raise SystemExit("guidance_start: %s shows no steady text where the current location goes" % path)
    return steady


def start(command, env, path, steady):
    """Seconds from the start until the steady rows are on the display."""
    # The last run's picture must be gone first.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        window = screen.desktop()
        rows = screen.block(window) if window else None
        if not rows or not all(rows[row] == pixels for row, pixels in steady.items()):
            break
        time.sleep(0.02)
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, **QUIET)
    deadline = started + 60
    seen = None
    window = None
    while time.monotonic() < deadline:
        window = window or screen.desktop()
        rows = screen.block(window) if window else None
        if rows and all(rows[row] == pixels for row, pixels in steady.items()):
            seen = time.monotonic() - started
            break
        time.sleep(0.002)
    end(path)
    process.wait(timeout=30)
    return seen


capture = stationary_capture()
with GpsfakeWithFix(capture) as gpsd:
    env = dict(os.environ, KIVLODE_GPS="gpsd://127.0.0.1:%d" % gpsd.port, KIVLODE_PREFIX=prefix)
    programs = {"kivlode": (exe, dict(env, KIVLODE_EXE=exe)),
                "window program": (window_program, dict(env, KIVLODE_EXE=window_program))}
    # The launcher sets the prefix up on its first run; that is not a start.
    steady = {}
    for name, (path, program_env) in programs.items():
        steady[name] = calibrate([launcher], program_env, path)
        gpsd.drain()

    results = {}
    failed = []
    for _ in range(rounds):
        for name, (path, program_env) in programs.items():
            stop_prefix()
            seen = start([launcher], program_env, path, steady[name])
            gpsd.drain()
            (results.setdefault("cold " + name, []) if seen else failed).append(seen or "cold " + name)

    stop_prefix()
    subprocess.run(["wineserver", "-p"], **QUIET)
    keeper = subprocess.Popen(["wine", window_program, "hidden"], env=env, **QUIET)
    time.sleep(3)
    for _ in range(rounds * 2):
        for name, (path, program_env) in programs.items():
            time.sleep(0.3)
            seen = start(["wine", path], env, path, steady[name])
            gpsd.drain()
            (results.setdefault("warm " + name, []) if seen else failed).append(seen or "warm " + name)
    keeper.kill()
    keeper.wait(timeout=30)
    stop_prefix()
shutil.rmtree(os.path.dirname(capture))

for name, values in sorted(results.items()):
    print("%-22s min %.3f  median %.3f  max %.3f s  (%d)" % (name, min(values), statistics.median(values),
                                                            max(values), len(values)))
worst = 0
for way in ("cold", "warm"):
    mine, anchor = results.get(way + " kivlode"), results.get(way + " window program")
    if mine and anchor:
        ratio = statistics.median(mine) / statistics.median(anchor)
        worst = max(worst, ratio)
        print("%s: kivlode to its first frame with a fix / window program's first paint: %.2f (goal %.1f)"
              % (way, ratio, GOAL))
for what in failed:
    print("no frame seen within 60 s:", what)
sys.exit(0 if worst and worst <= GOAL and not failed else 1)
