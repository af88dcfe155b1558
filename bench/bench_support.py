"""What the program's benchmarks share: the processes of one Wine prefix,
found in /proc, and their CPU time; the receiver capture; a real gpsd fed by
gpsfake that holds a fix."""
import os
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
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
