"""A record said to be recorded is on disk; one the disk will not take is
said not to be, and leaves the previous record. The prefix's registry
files sit on a small tmpfs of the test's own, which is filled up or
remounted read-only, and the runs go through scripts/kivlode and a real
Wine server, as a user's do. Its drive C stays on the build disk, so the
log can still be written and read.
Usage: disk_failure_test.py LAUNCHER KIVLODE.exe KIVLODE-CLI.exe PROBE.exe WALK.nmea WORK_DIR"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIP = 77
LAUNCHER, KIVLODE_EXE, KIVLODE_CLI, PROBE, WALK, WORK = sys.argv[1:7]
MOUNT = os.path.join(WORK, "mnt")
PREFIX = os.path.join(MOUNT, "wine")
# Made once by the launcher; its registry files are copied onto the mount.
ORIGIN = os.path.join(WORK, "origin")
TOP_FILES = ("system.reg", "user.reg", "userdef.reg", ".update-timestamp", ".kivlode-set-up")
PREVIOUS = 1  # the probe's fix 1: 2026-12-31 23:00:01 UTC
LATER = 2  # the record an undo is to replace
LOG = os.path.join(ORIGIN, "drive_c", "users", os.environ.get("USER", "root"), "AppData", "Local", "kivLODE",
                   "kivlode.log")


def run(command, check=False, **kwargs):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, check=check, **kwargs)


def wine_env(prefix):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX")}
    env.update(WINEPREFIX=prefix, WINEDEBUG="-all", KIVLODE_PREFIX=prefix, KIVLODE_EXE=KIVLODE_EXE,
               KIVLODE_CLI=KIVLODE_CLI, KIVLODE_GPS="file:" + WALK + ",rate=8", KIVLODE_BUBBLE="device")
    return env


def launch(prefix, word):
    return run([LAUNCHER, word], env=wine_env(prefix), timeout=300)


def probe(*args):
    return run(["wine", PROBE, *args], env=wine_env(PREFIX), timeout=120)


def end_server(prefix):
    """Lets the server end as it does after a run, writing the registry."""
    run(["wineserver", "-w"], env=wine_env(prefix), timeout=120)


def mounted():
    return run(["mountpoint", "-q", MOUNT]).returncode == 0


def unmount():
    """Ends the prefix's server, whose folder is on the mount, then the mount."""
    if not mounted():
        return
    run(["wineserver", "-k"], env=wine_env(PREFIX), timeout=120)
    end_server(PREFIX)
    if run(["umount", MOUNT]).returncode != 0:
        run(["umount", "-l", MOUNT])


def record_on_disk(prefix):
    """The record's time values as system.reg holds them: {name: number}."""
    values = {}
    with open(os.path.join(prefix, "system.reg"), encoding="utf-8", errors="replace") as f:
        inside = False
        for line in f:
            if line.startswith("["):
                inside = line.startswith("[Software\\\\Orm Instruments\\\\kivLODE]")
            elif inside:
                m = re.match(r'"(Time\w+)"=dword:([0-9a-f]{8})$', line.strip())
                if m:
                    values[m.group(1)] = int(m.group(2), 16)
    return values


def time_of(year, month, day, hour, minute, second):
    return {"TimeYear": year, "TimeMonth": month, "TimeDay": day, "TimeHour": hour, "TimeMin": minute,
            "TimeSec": second}


PREVIOUS_TIME = time_of(2026, 12, 31, 23, 0, PREVIOUS)


def recorded_time(word, output):
    """The UTC time, or the part of it, that the run says it recorded."""
    if word == "record":
        m = re.search(r"^recorded +(\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+) UTC", output, re.M)
        return time_of(*map(int, m.groups())) if m else None
    m = re.search(r"^  Time: (\d+):(\d+):(\d+) UTC", output, re.M)
    return dict(zip(("TimeHour", "TimeMin", "TimeSec"), map(int, m.groups()))) if m else None


def logged(reason):
    """How many lines of the log say that system.reg could not be written."""
    if not os.path.exists(LOG):
        return 0
    with open(LOG, encoding="utf-8", errors="replace") as f:
        return sum("system.reg: " + reason in line for line in f)


def fill_up():
    with open(os.path.join(MOUNT, "filler"), "wb") as f:
        try:
            while True:
                f.write(b"\0" * 65536)
                f.flush()
        except OSError:
            pass


def read_only():
    run(["mount", "-o", "remount,ro", MOUNT], check=True)


def mend_full():
    os.remove(os.path.join(MOUNT, "filler"))


def mend_read_only():
    run(["mount", "-o", "remount,rw", MOUNT], check=True)


# How the disk is broken, mended, and what the run says of it.
BREAKS = {
    "full": (fill_up, mend_full, "the disk is full"),
    "read-only": (read_only, mend_read_only, "the registry's folder may not be written"),
}


class DiskFailure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(ORIGIN, ".kivlode-set-up")):
            shutil.rmtree(ORIGIN, ignore_errors=True)
            made = launch(ORIGIN, "where")
            end_server(ORIGIN)
            assert os.path.isfile(os.path.join(ORIGIN, "system.reg")), made.stderr

    def setUp(self):
        unmount()
        os.makedirs(MOUNT, exist_ok=True)
        run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", MOUNT], check=True)
        self.addCleanup(unmount)
        os.mkdir(PREFIX)
        for name in TOP_FILES:
            shutil.copy2(os.path.join(ORIGIN, name), PREFIX)
        shutil.copytree(os.path.join(ORIGIN, "dosdevices"), os.path.join(PREFIX, "dosdevices"), symlinks=True)
        os.symlink(os.path.join(ORIGIN, "drive_c"), os.path.join(PREFIX, "drive_c"))
        stored = probe("store", str(PREVIOUS))
        self.assertEqual(stored.returncode, 0, stored.stderr)
        end_server(PREFIX)
        self.assertEqual(record_on_disk(PREFIX), PREVIOUS_TIME, "the previous record is not on disk")

    def test_a_record_said_recorded_is_on_disk_when_the_run_ends(self):
        for word, said in (("record", "recorded "), ("-GETLOC", "kivLODE data recorded!")):
            with self.subTest(word=word):
                done = launch(PREFIX, word)
                self.assertIn(said, done.stdout, done.stderr)
                self.assertEqual(done.returncode, 0 if word == "record" else 1, done.stderr)
                # Read before the server ends, which would write it anyway.
                time = recorded_time(word, done.stdout)
                self.assertIsNotNone(time, done.stdout)
                on_disk = record_on_disk(PREFIX)
                self.assertEqual({name: on_disk.get(name) for name in time}, time,
                                 "said recorded, but system.reg holds another record")
                end_server(PREFIX)
                probe("store", str(PREVIOUS))
                end_server(PREFIX)

    def test_runs_at_once_each_find_the_record_on_disk(self):
        env = wine_env(PREFIX)
        with tempfile.TemporaryFile("w+") as first, tempfile.TemporaryFile("w+") as second:
            runs = [subprocess.Popen([LAUNCHER, "record"], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=subprocess.STDOUT, text=True) for out in (first, second)]
            for run_, out in zip(runs, (first, second)):
                run_.wait(timeout=300)
                out.seek(0)
                said = out.read()
                self.assertEqual(run_.returncode, 0, said)
                self.assertEqual(record_on_disk(PREFIX), recorded_time("record", said))
        self.assertEqual([name for name in os.listdir(PREFIX) if name.endswith(".tmp")], [])

    def test_a_branch_file_that_is_a_link_stays_one_and_gets_the_record(self):
        # Wine's server writes such a file in place, and so must the run.
        target = os.path.join(MOUNT, "elsewhere", "system.reg")
        os.mkdir(os.path.dirname(target))
        os.rename(os.path.join(PREFIX, "system.reg"), target)
        os.symlink(target, os.path.join(PREFIX, "system.reg"))
        done = launch(PREFIX, "record")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue(os.path.islink(os.path.join(PREFIX, "system.reg")), "system.reg is no longer a link")
        time = recorded_time("record", done.stdout)
        self.assertIsNotNone(time, done.stdout)
        self.assertEqual(record_on_disk(PREFIX), time, "said recorded, but the linked file holds another record")

    def test_a_disk_that_will_not_take_the_record_says_so_and_keeps_the_previous(self):
        for state, (damage, mend, reason) in BREAKS.items():
            for word in ("record", "-GETLOC"):
                with self.subTest(disk=state, word=word):
                    log_before = logged(reason)
                    damage()
                    try:
                        self.check_not_recorded(word, reason, log_before)
                    finally:
                        end_server(PREFIX)
                        mend()

    def test_an_undo_the_disk_will_not_take_changes_nothing(self):
        for state, (damage, mend, reason) in BREAKS.items():
            with self.subTest(disk=state):
                self.assertEqual(probe("store", str(LATER)).returncode, 0)
                end_server(PREFIX)
                log_before = logged(reason)
                damage()
                try:
                    done = launch(PREFIX, "undo")
                    self.assertEqual(done.returncode, 4, done.stdout + done.stderr)
                    self.assertEqual(done.stdout, "")
                    self.assertIn("could not be kept on disk; the recorded place is unchanged", done.stderr)
                    self.assertIn("system.reg: " + reason, done.stderr)
                    self.assertEqual(probe("check", str(LATER)).returncode, 0, probe("show").stdout)
                    # The registry, while its server runs, keeps what undo would bring back.
                    kept = run(["wine", "reg", "query", r"HKLM\Software\Orm Instruments\kivLODE\Previous"],
                               env=wine_env(PREFIX), timeout=120).stdout
                    for name in ("TimeYear", "TimeSec", "lat", "long", "StoreOrder", "ReplacedBy"):
                        self.assertIn(name, kept)
                finally:
                    end_server(PREFIX)
                    mend()
                self.assertEqual(logged(reason), log_before + 1, "the log has no new line of it")
                # What it would have brought back is still kept for the next undo.
                done = launch(PREFIX, "undo")
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertEqual(probe("check", str(PREVIOUS)).returncode, 0, probe("show").stdout)
                end_server(PREFIX)
                self.assertEqual(record_on_disk(PREFIX), PREVIOUS_TIME)

    def check_not_recorded(self, word, reason, log_before):
        done = launch(PREFIX, word)
        if word == "record":
            self.assertEqual(done.returncode, 4, done.stdout + done.stderr)
            self.assertNotIn("recorded ", done.stdout)
        else:
            self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
            self.assertNotIn("kivLODE data recorded!", done.stdout)
            self.assertIn("kivLODE error!", done.stdout, done.stderr)
            # The bubble's own words, and no more: the cause is on standard error.
            self.assertEqual(done.stdout, "kivLODE error!\n  Sorry, the location could not be saved!\n")
        self.assertIn("could not be kept on disk; the recorded place is unchanged", done.stderr)
        self.assertIn("system.reg: " + reason, done.stderr)
        # What the registry shows while the server runs...
        self.assertEqual(probe("check", str(PREVIOUS)).returncode, 0, probe("show").stdout)
        end_server(PREFIX)
        self.assertEqual(logged(reason), log_before + 1, "the log has no new line of it")
        # ...is what the disk keeps, and what the next start reads.
        self.assertEqual(record_on_disk(PREFIX), PREVIOUS_TIME)
        self.assertEqual(probe("check", str(PREVIOUS)).returncode, 0, probe("show").stdout)


def can_mount():
    os.makedirs(WORK, exist_ok=True)
    trial = tempfile.mkdtemp(dir=WORK)
    try:
        if run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", trial]).returncode != 0:
            return False
        run(["umount", trial])
        return True
    finally:
        os.rmdir(trial)


if __name__ == "__main__":
    if os.geteuid() != 0 or not can_mount():
        print("SKIP: this test mounts a tmpfs of its own and needs root with mount rights, which it has not")
        sys.exit(SKIP)
    try:
        result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    finally:
        unmount()
    sys.exit(0 if result.wasSuccessful() else 1)
