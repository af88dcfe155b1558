"""What the end-to-end tests share: running kivlode.exe and the probe under
the test run's Wine prefix, NMEA fixtures, and a real gpsd through gpsfake.
It puts tests/support on the path: the tests take wait_until from there."""
import glob
import os
import re
import signal
import socket
import subprocess
import sys
import time

KIVLODE_EXE = os.environ["KIVLODE_EXE_LINUX"]
PROBE_EXE = os.environ["KIVLODE_PROBE"]
NMEA_DIR = os.environ["KIVLODE_NMEA_DIR"]
SAMPLES_DIR = os.environ["KIVLODE_SAMPLES_DIR"]
sys.path.insert(0, SAMPLES_DIR)
from make_walk import nmea_angle, sentence  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import free_port, wait_until  # noqa: E402
WORK_DIR = os.environ["KIVLODE_E2E_WORK"]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_env(gps=None, screen=None):
    env = dict(os.environ)
    env["KIVLODE_EXE"] = windows_path(KIVLODE_EXE)
    if gps is not None:
        env["KIVLODE_GPS"] = gps
    if screen is not None:
        env["KIVLODE_SCREEN"] = screen
    return env


def probe(*args, gps=None, timeout=60):
    """Runs one probe command; returns its output lines as {first word: rest}.
    Wine now and then hangs a process that starts while the prefix's desktop
    process is shutting down: such a start is ended and tried once more."""
    for attempt in (1, 2):
        try:
            done = subprocess.run(["wine", PROBE_EXE, *args], env=wine_env(gps),
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=timeout)
            break
        except subprocess.TimeoutExpired:
            if attempt == 2:
                raise
    result = {}
    for line in done.stdout.splitlines():
        key, _, rest = line.strip().partition(" ")
        result.setdefault(key, rest)
        result.setdefault("_lines", []).append(line.strip())
    return result


def build_slow_exit(folder):
    """A library that, preloaded, makes Wine processes slow to exit (see
    slow_exit.c); built into folder, its path returned."""
    library = os.path.join(folder, "slow_exit.so")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_exit.c")
    subprocess.run(["cc", "-shared", "-fPIC", "-o", library, source], check=True)
    return library


def run_program(arguments, gps=None, timeout_ms=90000):
    """Starts kivlode.exe with exactly these arguments; closes a window that
    comes up; returns the probe's report."""
    return probe("run", str(timeout_ms), arguments, gps=gps, timeout=timeout_ms / 1000 + 30)


def wait_for_window(timeout_ms=20000):
    """The probe's report on the guidance window once it is shown, or None."""
    report = probe("wait-window", str(timeout_ms))
    return report if "window" in report else None


def capture(name):
    """The guidance window's pixels, as the bytes of a BMP file in WORK_DIR."""
    path = os.path.join(WORK_DIR, name)
    report = probe("capture", windows_path(path))
    assert "window" in report, report
    with open(path, "rb") as f:
        return f.read()


def screen_updates(name, timeout=30):
    """Whether the guidance screen changes within timeout seconds, as it does
    while its worker signals fixes."""
    first = capture(name)
    return wait_until(lambda: capture(name) != first, timeout, interval=0.5)


class Program:
    """kivlode.exe left running under wine; wine hands back its exit code."""

    def __init__(self, *arguments, gps=None, screen=None):
        self.process = subprocess.Popen(["wine", KIVLODE_EXE, *arguments], env=wine_env(gps, screen),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def exit_code(self, timeout=20):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            probe("close")
            if self.exit_code(10) is None:
                self.process.kill()
                self.process.wait()


def log():
    """The program's log in the test prefix, or "" before the first problem."""
    found = glob.glob(os.path.join(os.environ["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Local",
                                   "kivLODE", "kivlode.log"))
    if not found:
        return ""
    with open(found[0], encoding="utf-8", errors="replace") as f:
        return f.read()


def destination():
    """The registry record as {name: (type, size, value)}, or None without a key."""
    report = probe("destination")
    if report.get("key") != "present":
        return None
    record = {}
    for line in report["_lines"][1:]:
        m = re.match(r"(\w+) type (\d+) size (\d+) value (\S+)$", line)
        if m:
            name, kind, size, value = m.groups()
            record[name] = (int(kind), int(size), float(value) if name in ("lat", "long") else int(value))
        else:
            record[line.split()[0]] = None
    return record


def bubble():
    """Title, HTML and first soft key of the save-location bubble, which is
    then taken off the screen, where it would cover the next test's menu bar."""
    report = probe("bubble")
    assert probe("dismiss-bubble").get("bubble") == "gone", "the bubble stays on the screen"
    return {"title": report.get("Title"), "html": report.get("HTML"), "soft_key": report.get("SoftKey1")}


SENTINEL = {
    "TimeYear": (4, 4, 1999), "TimeMonth": (4, 4, 12), "TimeDay": (4, 4, 31),
    "TimeHour": (4, 4, 23), "TimeMin": (4, 4, 59), "TimeSec": (4, 4, 58),
    "lat": (3, 8, -12.25), "long": (3, 8, 130.5),
}


def write_sentinel():
    probe("sentinel-destination")
    assert destination() == SENTINEL


# --- NMEA fixtures --------------------------------------------------------------

# sentence() and nmea_angle() are the sample track generator's own.


def epoch(hms, position=None, course=None):
    """RMC and GGA of one epoch at "hhmmss"; no position: no fix yet."""
    if position is None:
        return (sentence("GPRMC,%s.00,V,,,,,,,010624,,,N" % hms)
                + sentence("GPGGA,%s.00,,,,,0,00,99.99,,,,,," % hms))
    lat, ns = nmea_angle(position[0], True)
    lon, ew = nmea_angle(position[1], False)
    cog = "%.1f" % course if course is not None else ""
    return (sentence("GPRMC,%s.00,A,%s,%s,%s,%s,0.500,%s,010624,,,A" % (hms, lat, ns, lon, ew, cog))
            + sentence("GPGGA,%s.00,%s,%s,%s,%s,1,08,0.90,100.0,M,47.0,M,," % (hms, lat, ns, lon, ew)))


def write_fixture(name, epochs):
    path = os.path.join(WORK_DIR, name)
    with open(path, "w", newline="") as f:
        f.write("".join(epochs))
    return path


def seconds_hms(start_seconds, offset):
    t = start_seconds + offset
    return "%02d%02d%02d" % (t // 3600 % 24, t // 60 % 60, t % 60)


def file_source(path, options=""):
    return "file:" + windows_path(path) + options


def parse_nmea_degrees(text, hemisphere):
    width = 2 if hemisphere in "NS" else 3
    value = int(text[:width]) + float(text[width:]) / 60.0
    return -value if hemisphere in "SW" else value


# --- gpsd ----------------------------------------------------------------------

class Gpsfake:
    """A real gpsd fed a capture over and over by gpsfake, on a loopback port
    of its own. gpsfake starts feeding when the first client connects."""

    def __init__(self, log, cycle=0.1):
        if not os.path.isfile(log):
            raise FileNotFoundError(log)
        self.port = free_port()
        self.process = subprocess.Popen(
            ["gpsfake", "-q", "-P", str(self.port), "-c", str(cycle), "-n", log],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)

    def connect(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while True:
            try:
                return socket.create_connection(("127.0.0.1", self.port), timeout=1)
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise
                time.sleep(0.1)

    @property
    def source(self):
        return "gpsd://127.0.0.1:%d" % self.port

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
