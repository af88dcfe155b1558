"""record --for and --until: the installed kivlode keeps a parking time limit
beside the record, shows it in where, and its waiting process shows the
reminders on a real dunst of the test's own bus (run under dbus-run-session).
Its environment has no XDG_RUNTIME_DIR, so no user manager is found and
the waiting process is what is tested (test_limit_timers: the timers)."""
import calendar
import contextlib
import json
import os
import re
import signal
import subprocess
import time

from installed import NO_RECEIVER, InstalledCase
from kivlode_e2e import epoch, seconds_hms, write_fixture
from test_desktop_bubble import Monitor, notice, server_information, wait_until


def walk(name, start_hour):
    """A capture of its own for each record: a record is known by its time and place."""
    return "file:" + write_fixture(name, [epoch(seconds_hms(start_hour * 3600, s), (47.25 + s * 1e-4, 8.5))
                                          for s in range(20)])


def utc_seconds(iso):
    return calendar.timegm(time.strptime(iso, "%Y-%m-%dT%H:%M:%SZ"))


@contextlib.contextmanager
def full_state_folder(work):
    """A state folder on a full disk of its own (a small tmpfs), with an
    empty kivlode folder in it."""
    state = os.path.join(work, "full-state")
    os.makedirs(state, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", state], check=True)
    try:
        os.makedirs(os.path.join(state, "kivlode"))
        try:
            with open(os.path.join(state, "filler"), "wb") as f:
                while True:
                    f.write(b"\0" * 4096)
                    f.flush()
        except OSError:
            pass
        yield state
    finally:
        subprocess.run(["umount", state])


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rpartition(")")[2].split()[0] != "Z"
    except OSError:
        return False


class NoticesCase(InstalledCase):
    """The installed kivlode, with a real dunst on the test's bus and a
    monitor of what it is sent."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dunst = subprocess.Popen(["dunst", "-config", "/dev/null"], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Asked before it owns the name, the bus would start a dunst itself.
        wait_until(lambda: "true" in subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"],
            stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout, "dunst on the bus")
        cls.monitor = Monitor()
        wait_until(lambda: server_information() and cls.monitor.calls("GetServerInformation"), "dunst and the monitor")
        # The test's own bus; the record's own bubbles stay on the device.
        cls.env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        cls.env["KIVLODE_BUBBLE"] = "device"
        cls.limit_path = os.path.join(cls.home, ".local", "state", "kivlode", "limit")

    @classmethod
    def tearDownClass(cls):
        for pid in cls.reminders():
            os.kill(pid, signal.SIGTERM)
        cls.monitor.stop()
        cls.dunst.kill()
        cls.dunst.wait()
        super().tearDownClass()

    @classmethod
    def reminders(cls):
        """The waiting processes of this test's HOME."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    words = f.read()
                with open("/proc/%s/environ" % pid, "rb") as f:
                    environment = f.read().split(b"\0")
            except OSError:
                continue
            if words == b"kivlode\0--limit-reminder\0" and ("HOME=" + cls.home).encode() in environment \
                    and alive(int(pid)):
                found.append(int(pid))
        return found

    def where_json(self):
        done = self.kivlode("where", "--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def record(self, *options, gps, **variables):
        done = self.kivlode("record", *options, gps=gps, timeout=180, **variables)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def tearDown(self):
        self.kivlode("where", "--clear-limit")


class ParkingLimit(NoticesCase):
    def test_reminder_then_run_out(self):
        self.assertEqual(self.kivlode("config", "remind", "50s").returncode, 0)
        try:
            since = self.monitor.seen()
            before = int(time.time())
            done = self.record("--for", "1m", gps=walk("limit-reminded.nmea", 8))
            after = int(time.time())
            self.assertRegex(done.stdout.decode(), r"\nlimit      \d\d:\d\d \(\S+Z\), (1 min 0 s|\d+ s) left\nreminder   ")
            place = self.where_json()
            limit = utc_seconds(place["limit_utc"])
            self.assertTrue(before + 60 <= limit <= after + 60, (before, place, after))
            self.assertEqual(utc_seconds(place["remind_utc"]), limit - 50)
            text = self.kivlode("where").stdout.decode()
            self.assertRegex(text, r"\nlimit      %s \(%s\), " % (time.strftime("%H:%M", time.localtime(limit)),
                                                                  place["limit_utc"]))

            # Its own session, no terminal: closing the terminal sends it nothing.
            [reminder] = self.reminders()
            with open("/proc/%d/stat" % reminder) as f:
                fields = f.read().rpartition(")")[2].split()
            self.assertEqual((int(fields[3]), int(fields[4])), (reminder, 0))

            ends = time.strftime("%H:%M", time.localtime(limit))
            shown = wait_until(lambda: self.monitor.calls("Notify", since), "the reminder", timeout=120)
            first = notice(shown[0])
            self.assertEqual(first["summary"], "kivLODE: parking time ends at " + ends)
            self.assertIn("byte 1", "\n".join(shown[0].lines))
            self.assertGreaterEqual(time.time(), limit - 50 - 1)
            self.assertLess(time.time(), limit)
            calls = wait_until(lambda: self.monitor.calls("Notify", since)[1:], "the second reminder", timeout=120)
            self.assertGreaterEqual(time.time(), limit)
            self.assertEqual(notice(calls[0])["summary"], "kivLODE: parking time has run out (%s)" % ends)
            self.assertIn("byte 2", "\n".join(calls[0].lines))
            wait_until(lambda: not alive(reminder), "the waiting process to end")
            self.assertRegex(self.kivlode("where").stdout.decode(), r"\nlimit .*, ran out \d+ s ago\n")
        finally:
            self.kivlode("config", "remind", "--unset")

    def test_less_left_than_remind_reminds_at_once(self):
        # remind is 10m by default; the limit is a minute away.
        since = self.monitor.seen()
        before = int(time.time())
        self.record("--for", "1m", gps=walk("limit-at-once.nmea", 22))
        place = self.where_json()
        limit = utc_seconds(place["limit_utc"])
        self.assertEqual(utc_seconds(place["remind_utc"]), limit - 60)
        self.assertGreaterEqual(limit - 60, before)
        shown = wait_until(lambda: self.monitor.calls("Notify", since), "the reminder", timeout=60)
        self.assertLess(time.time(), limit)
        self.assertEqual(notice(shown[0])["summary"],
                         "kivLODE: parking time ends at " + time.strftime("%H:%M", time.localtime(limit)))
        calls = wait_until(lambda: self.monitor.calls("Notify", since)[1:], "the second reminder", timeout=120)
        self.assertGreaterEqual(time.time(), limit)
        self.assertIn("byte 2", "\n".join(calls[0].lines))

    def test_a_record_made_otherwise_leaves_the_reminder_silent(self):
        self.assertEqual(self.kivlode("config", "remind", "30s").returncode, 0)
        try:
            since = self.monitor.seen()
            self.record("--for", "1m", gps=walk("limit-silenced.nmea", 20))
            [reminder] = self.reminders()
            done = self.kivlode("-GETLOC", gps=walk("limit-silencing.nmea", 21), timeout=180)
            self.assertIn("kivLODE data recorded!", done.stdout.decode())
            self.assertNotIn("limit_utc", self.where_json())
            # It ends once the limit has run out, having said nothing at either time.
            wait_until(lambda: not alive(reminder), "the waiting process to end", timeout=150)
            self.assertEqual(self.monitor.calls("Notify", since), [])
        finally:
            self.kivlode("config", "remind", "--unset")

    def test_a_new_record_ends_the_limit(self):
        # (how the next record is made, whether it keeps a limit of its own)
        cases = [(["record"], False), (["record", "--until", "23:59"], True), (["-GETLOC"], False)]
        for hour, (making, keeps) in enumerate(cases, start=10):
            with self.subTest(making=making):
                self.record("--for", "2h", gps=walk("limit-old-%d.nmea" % hour, hour))
                [old] = self.reminders()
                self.assertIn("limit_utc", self.where_json())
                done = self.kivlode(*making, gps=walk("limit-new-%d.nmea" % hour, hour + 5), timeout=180)
                self.assertIn(done.returncode, (0, 1), done.stderr)
                place = self.where_json()
                self.assertTrue(place["utc"].startswith("2024-06-01T%02d:" % (hour + 5)), place)
                self.assertEqual("limit_utc" in place, keeps, place)
                self.assertEqual("remind_utc" in place, keeps, place)
                self.assertEqual("\nlimit " in self.kivlode("where").stdout.decode(), keeps)
                if making[0] == "-GETLOC":
                    # -GETLOC's path is not touched: its reminder finds the limit void when it is due.
                    self.assertEqual(self.reminders(), [old])
                else:
                    wait_until(lambda: not alive(old), "the old reminder to end")
                    self.assertEqual(len(self.reminders()), 1 if keeps else 0)
                done = self.kivlode("where", "--clear-limit")
                self.assertEqual(done.returncode, 0, done.stderr)
                wait_until(lambda: not self.reminders(), "the reminders to end")
        done = self.kivlode("where", "--clear-limit")
        self.assertEqual(done.stdout, b"there is no time limit\n")

    def test_two_records_at_once_keep_one_limit(self):
        runs = [subprocess.Popen([self.bin, "record", "--for", duration], env=dict(self.env, KIVLODE_GPS=gps),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for duration, gps in (("1h", walk("limit-a.nmea", 14)), ("2h", walk("limit-b.nmea", 16)))]
        outputs = [run.communicate(timeout=240) for run in runs]
        for run, (out, err) in zip(runs, outputs):
            self.assertEqual(run.returncode, 0, err)
        place = self.where_json()
        # The limit of the record kept, and one waiting process, its own.
        kept = [i for i, (out, _) in enumerate(outputs) if place["utc"][11:19] in out.decode()]
        self.assertEqual(len(kept), 1, (place, outputs))
        self.assertIn("limit_utc", place)
        self.assertIn(place["limit_utc"], outputs[kept[0]][0].decode())
        reminders = self.reminders()
        self.assertEqual(len(reminders), 1, reminders)
        with open(self.limit_path) as f:
            self.assertIn("KIVLODE_LIMIT_REMINDER=%d\n" % reminders[0], f.read())

    def test_what_it_says_when_it_cannot_remind_or_keep(self):
        # No notification service: said on the terminal, the limit kept.
        done = self.record("--for", "30m", gps=walk("limit-no-bus.nmea", 18), DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.assertIn("no notification service answers on the session bus, so the reminders cannot show; "
                      "the limit is kept", done.stderr.decode())
        self.assertIn("limit_utc", self.where_json())
        [kept] = self.reminders()
        # A remind setting that cannot be used: said before Wine, nothing recorded.
        done = self.kivlode("record", "--for", "30m", gps=NO_RECEIVER, KIVLODE_REMIND="5x")
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("KIVLODE_REMIND cannot be used: '5x': 'x' is not a unit", done.stderr.decode())
        # A full disk under the limit's file: the place is recorded all the same.
        with full_state_folder(self.work) as state:
            done = self.kivlode("record", "--for", "30m", gps=walk("limit-full.nmea", 19), XDG_STATE_HOME=state,
                                timeout=180)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("recorded   2024-06-01 19:00:0", done.stdout.decode())
            self.assertRegex(done.stderr.decode(), r"^kivlode record: the place is recorded, but its time limit "
                                                   r"could not be kept: %s/kivlode/limit could not be written \(No "
                                                   r"space left on device\)\n$" % re.escape(state))
            self.assertTrue(self.where_json()["utc"].startswith("2024-06-01T19:00:0"))
            self.assertEqual(os.listdir(os.path.join(state, "kivlode")), [])
            # The waiting process started for it ends, finding no limit of its own.
            wait_until(lambda: self.reminders() == [kept], "only the kept limit's waiting process")
