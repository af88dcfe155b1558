"""What the program's benchmarks share: the processes of one Wine prefix,
found in /proc, and their CPU time; the receiver capture; a real gpsd fed by
gpsfake that holds a fix, and one whose held fix is current."""
import contextlib
import datetime
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from make_walk import nmea_angle, sentence  # noqa: E402
from waiting import free_port  # noqa: E402

QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
TICK = os.sysconf("SC_CLK_TCK")


def prefix_processes(prefix, wanted):
    """Ids of the processes of Wine prefix `prefix` whose command line (a
    list of bytes) wanted() accepts; other prefixes, and other builds of the
    program, may run beside."""
    marker = b"WINEPREFIX=" + os.fsencode(prefix)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if marker not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and wanted(argv):
            found.append(int(entry))
    return found


def program_pids(prefix, exe):
    """This build's exe running in the prefix."""
    target = os.fsencode(os.path.abspath(exe))
    return prefix_processes(prefix, lambda argv: argv[0] == target)


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def capture(name="haicom-305N.log"):
    """A receiver capture, where the build finds them: KIVLODE_NMEA_DIR, else
    the shared folder beside the project."""
    here = os.path.dirname(os.path.abspath(__file__))
    folders = [os.environ.get("KIVLODE_NMEA_DIR", ""), os.path.join(here, "..", "..", "shared", "nmea")]
    for folder in filter(None, folders):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return path
    raise SystemExit("no receiver capture %s in %s" % (name, ", ".join(filter(None, folders))))


class GpsfakeWithFix:
    """gpsfake playing a capture at a receiver's 1 Hz on a free loopback
    port, entered once gpsd reports a fix. A client of our own (`watcher`,
    non-blocking then; drain() empties it) keeps gpsd reading."""

    def __init__(self, nmea, timeout=60):
        self.port = free_port()
        self.nmea = nmea
        self.timeout = timeout

    def __enter__(self):
        # About five sentences an epoch: 0.2 s apart makes one epoch a second.
        self.process = subprocess.Popen(["gpsfake", "-q", "-P", str(self.port), "-c", "0.2", "-n", self.nmea],
                                        start_new_session=True, **QUIET)
        try:
            deadline = time.monotonic() + self.timeout
            self.watcher = None
            while self.watcher is None:
                try:
                    self.watcher = socket.create_connection(("127.0.0.1", self.port), timeout=20)
                except OSError:
                    if time.monotonic() > deadline:
                        raise
                    time.sleep(0.2)
            self.watcher.sendall(b'?WATCH={"enable":true,"json":true}\n')
            seen = b""
            while b'"mode":3' not in seen and b'"mode":2' not in seen:
                if time.monotonic() > deadline:
                    raise SystemExit("gpsd reported no fix within %d s" % self.timeout)
                try:
                    seen = seen[-4096:] + self.watcher.recv(65536)
                except TimeoutError:
                    raise SystemExit("gpsd sent nothing for 20 s, and no fix") from None
            self.watcher.setblocking(False)
        except BaseException:
            self._stop()
            raise
        return self

    def drain(self):
        try:
            while self.watcher.recv(65536):
                pass
        except BlockingIOError:
            pass

    def __exit__(self, *_):
        if self.watcher is not None:
            self.watcher.close()
        self._stop()

    def _stop(self):
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=30)


# How far a fix lags the clock as gpsd hands it out: a receiver's report
# comes a moment after its fix.
kFixLag = 0.3
# Beyond it gpsd's held fix no longer counts for the program (2 s).
kMostFixLag = 1.5


def stationary_capture(lead):
    """Epochs a second apart at one place, the first dated `lead` seconds
    from now, five sentences each, so gpsfake plays them at the receiver's
    pace."""
    lat, ns = nmea_angle(47.25, True)
    lon, ew = nmea_angle(8.5, False)
    start = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=lead)
    lines = []
    for s in range(3000):
        t = start + datetime.timedelta(seconds=s)
        hms, dmy = t.strftime("%H%M%S") + ".%02d" % (t.microsecond // 10000), t.strftime("%d%m%y")
        lines.append(sentence("GPRMC,%s,A,%s,%s,%s,%s,0.000,0.0,%s,,,A" % (hms, lat, ns, lon, ew, dmy)))
        lines.append(sentence("GPGGA,%s,%s,%s,%s,%s,1,08,0.90,100.0,M,47.0,M,," % (hms, lat, ns, lon, ew)))
        lines.append(sentence("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.8,0.9,1.5"))
        lines.append(sentence("GPVTG,0.0,T,,M,0.000,N,0.000,K,A"))
        lines.append(sentence("GPGSV,1,1,04,04,40,083,46,05,22,150,44,09,60,300,47,12,30,200,45"))
    path = os.path.join(tempfile.mkdtemp(prefix="kivlode-current-fix-"), "stationary.nmea")
    with open(path, "w", newline="") as f:
        f.write("".join(lines))
    return path


class FixLag:
    """How far gpsd's fixes lag the clock as they come, read from the gpsd
    watcher's reports."""

    def __init__(self, gpsd):
        self.watcher = gpsd.watcher
        self.pending = b""

    def next(self, wait):
        """The lag of the next report with a time, once what came before is
        drained; None when none comes within `wait` seconds."""
        self.watcher.setblocking(False)
        try:
            while self.watcher.recv(65536):
                pass
        except BlockingIOError:
            pass
        self.pending = b""
        deadline = time.monotonic() + wait
        try:
            while time.monotonic() < deadline:
                self.watcher.settimeout(max(deadline - time.monotonic(), 0.01))
                try:
                    data = self.watcher.recv(65536)
                except TimeoutError:
                    break
                if not data:
                    break
                arrived = time.time()
                *lines, self.pending = (self.pending + data).split(b"\n")
                for line in lines:
                    if b'"class":"TPV"' in line and b'"time"' in line:
                        fix = json.loads(line)["time"].replace("Z", "+00:00")
                        return arrived - datetime.datetime.fromisoformat(fix).timestamp()
        finally:
            self.watcher.setblocking(False)
        return None

    def current(self, waiting_for):
        """The lag of gpsd's next report, which must leave its held fix
        current for the program's ?POLL; else the run ends, naming what it
        was about to start."""
        lag = self.next(5)
        if lag is None:
            raise SystemExit("gpsd sent no report for 5 s (waiting to start %s)" % waiting_for)
        if lag > kMostFixLag:
            raise SystemExit("gpsd's fix lags the clock by %.2f s, beyond %.1f s: gpsfake plays the capture too "
                             "slowly for its held fix to count, as a receiver's would (waiting to start %s)"
                             % (lag, kMostFixLag, waiting_for))
        return lag


def current_gpsd(stack):
    """(gpsd, its FixLag): gpsfake playing the stationary capture, its fixes
    current as gpsd hands them out, as a receiver's are: gpsd's answer to the
    program's ?POLL counts only with a fix at most 2 s old by gpsd's clock,
    so a capture that gpsfake starts playing seconds after its first time
    would make the program wait for the next report. The first play shows
    how late gpsfake starts; the capture is then dated that much later.
    Entered into `stack`, which stops gpsd and removes the capture."""
    lead = 0.0
    for _ in range(3):
        with contextlib.ExitStack() as attempt:
            capture = stationary_capture(lead)
            attempt.callback(shutil.rmtree, os.path.dirname(capture))
            gpsd = attempt.enter_context(GpsfakeWithFix(capture))
            lag = FixLag(gpsd)
            seen = lag.next(10)
            if seen is None:
                raise SystemExit("gpsd held a fix but sent no report with a time within 10 s")
            if abs(seen - kFixLag) <= 0.5:
                stack.enter_context(attempt.pop_all())
                return gpsd, lag
            lead += seen - kFixLag
    raise SystemExit("gpsd's fix could not be made current: it lagged the clock by %.2f s" % seen)
