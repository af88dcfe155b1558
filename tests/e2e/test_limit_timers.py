"""record --for with a user manager: a real systemd --user of the test's own
keeps the limit's two notices as transient timers, and their services show
them on the test's dunst. The manager runs in a mount namespace of its own
in which /run/systemd/system is there, as on a machine booted with systemd;
the machine's own /run is left as it is."""
import os
import re
import socket
import subprocess
import time

from test_desktop_bubble import notice, wait_until
from test_parking_limit import NoticesCase, full_state_folder, utc_seconds, walk

SYSTEMD = "/lib/systemd/systemd"


class UserManager:
    """systemd --user for the test's HOME, with its runtime folder."""

    def __init__(self, work, home):
        self.runtime = os.path.join(work, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        booted = os.path.join(work, "booted")
        os.makedirs(os.path.join(booted, "system"))
        self.env = {"PATH": os.environ["PATH"], "HOME": home, "XDG_RUNTIME_DIR": self.runtime}
        self.process = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount --bind "$0" /run/systemd && exec "$1" --user', booted, SYSTEMD],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # is-system-running would ask this namespace's /run, where no systemd booted.
        try:
            wait_until(lambda: self.systemctl("show", "--property=SystemState", "--value").stdout.strip()
                       in ("running", "degraded"), "the user manager")
        except AssertionError:
            self.stop()
            raise

    def systemctl(self, *arguments):
        return subprocess.run(["systemctl", "--user", *arguments], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)

    def limit_units(self):
        """The names of kivLODE's limit units the manager has loaded."""
        listed = self.systemctl("list-units", "--all", "--plain", "--no-legend", "kivlode-limit-*")
        return sorted(line.split()[0] for line in listed.stdout.splitlines() if line.strip())

    def stop(self):
        self.systemctl("exit")
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class ManagedCase(NoticesCase):
    """The installed kivlode with a user manager of its own."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.manager = UserManager(cls.work, cls.home)
        except AssertionError:
            super().tearDownClass()
            raise
        cls.env["XDG_RUNTIME_DIR"] = cls.manager.runtime

    @classmethod
    def tearDownClass(cls):
        cls.manager.stop()
        super().tearDownClass()


class LimitTimers(ManagedCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Something of the session's that is no reminder's business.
        cls.env["KIVLODE_TEST_TOKEN_SECRET"] = "not-for-the-unit"
        cls.env["SOME_ACCESS_TOKEN"] = "not-for-the-unit-either"

    def timers_of_the_limit(self):
        with open(self.limit_path) as f:
            found = re.search(r"^KIVLODE_LIMIT_TIMERS=(kivlode-limit-[0-9a-f]{16})$", f.read(), re.M)
        self.assertTrue(found, "the limit file names no timers")
        return found.group(1)

    def units_of(self, name):
        return [name + "-end.service", name + "-end.timer", name + "-remind.service", name + "-remind.timer"]

    def test_the_manager_shows_both_notices_and_keeps_nothing_after(self):
        self.assertEqual(self.kivlode("config", "remind", "50s").returncode, 0)
        try:
            since = self.monitor.seen()
            self.record("--for", "1m", gps=walk("timers-reminded.nmea", 8))
            place = self.where_json()
            limit = utc_seconds(place["limit_utc"])
            name = self.timers_of_the_limit()
            # No process of kivLODE's waits: the manager holds the two times.
            self.assertEqual(self.reminders(), [])
            self.assertEqual(self.manager.limit_units(), self.units_of(name))
            for notice_name, at in (("remind", limit - 50), ("end", limit)):
                shown = self.manager.systemctl("show", "--property=TimersCalendar", name + "-%s.timer" % notice_name)
                self.assertIn("OnCalendar=%s UTC" % time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(at)), shown.stdout)
            environment = self.manager.systemctl("show", "--property=Environment", name + "-end.service").stdout
            self.assertIn("HOME=%s " % self.home, environment + " ")
            self.assertIn("DBUS_SESSION_BUS_ADDRESS=" + os.environ["DBUS_SESSION_BUS_ADDRESS"], environment)
            self.assertNotIn("not-for-the-unit", environment)

            ends = time.strftime("%H:%M", time.localtime(limit))
            shown = wait_until(lambda: self.monitor.calls("Notify", since), "the reminder", timeout=120)
            self.assertGreaterEqual(time.time(), limit - 50 - 1)
            self.assertLess(time.time(), limit)
            self.assertEqual(notice(shown[0])["summary"], "kivLODE: parking time ends at " + ends)
            self.assertIn("byte 1", "\n".join(shown[0].lines))
            calls = wait_until(lambda: self.monitor.calls("Notify", since)[1:], "the second reminder", timeout=120)
            self.assertGreaterEqual(time.time(), limit)
            self.assertEqual(notice(calls[0])["summary"], "kivLODE: parking time has run out (%s)" % ends)
            self.assertIn("byte 2", "\n".join(calls[0].lines))
            wait_until(lambda: self.manager.limit_units() == [], "the units to go", timeout=60)
            self.assertEqual(len(self.monitor.calls("Notify", since)), 2)
        finally:
            self.kivlode("config", "remind", "--unset")

    def test_what_ends_a_limit_stops_its_timers(self):
        # (what is done, whether a limit is kept after it)
        cases = [(["record"], False), (["record", "--until", "23:59"], True), (["where", "--clear-limit"], False)]
        for hour, (doing, keeps) in enumerate(cases, start=10):
            with self.subTest(doing=doing):
                self.record("--for", "2h", gps=walk("timers-old-%d.nmea" % hour, hour))
                old = self.timers_of_the_limit()
                done = self.kivlode(*doing, gps=walk("timers-new-%d.nmea" % hour, hour + 5), timeout=180)
                self.assertEqual(done.returncode, 0, done.stderr)
                units = self.manager.limit_units()
                self.assertEqual(units, self.units_of(self.timers_of_the_limit()) if keeps else [])
                self.assertNotIn(old + "-end.timer", units)
                self.kivlode("where", "--clear-limit")
                self.assertEqual(self.manager.limit_units(), [])

    def test_a_notice_of_a_record_made_otherwise_says_nothing(self):
        since = self.monitor.seen()
        self.record("--for", "2h", gps=walk("timers-silenced.nmea", 20))
        name = self.timers_of_the_limit()
        done = self.kivlode("-GETLOC", gps=walk("timers-silencing.nmea", 21), timeout=180)
        self.assertIn("kivLODE data recorded!", done.stdout.decode())
        # Each notice, run now as its timer would run it: the record is another's.
        for notice_name in ("remind", "end"):
            started = self.manager.systemctl("start", name + "-%s.service" % notice_name)
            self.assertEqual(started.returncode, 0, started.stderr)
        self.assertEqual(self.monitor.calls("Notify", since), [])

    def test_two_records_at_once_keep_one_limit_and_its_timers(self):
        runs = [subprocess.Popen([self.bin, "record", "--for", duration], env=dict(self.env, KIVLODE_GPS=gps),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                for duration, gps in (("1h", walk("timers-a.nmea", 14)), ("2h", walk("timers-b.nmea", 16)))]
        for run in runs:
            out, err = run.communicate(timeout=240)
            self.assertEqual(run.returncode, 0, err)
        self.assertIn("limit_utc", self.where_json())
        self.assertEqual(self.manager.limit_units(), self.units_of(self.timers_of_the_limit()))
        self.assertEqual(self.reminders(), [])

    def test_without_a_manager_that_answers_the_waiting_process_reminds(self):
        # A runtime folder whose manager is gone, its socket left behind.
        stale = os.path.join(self.work, "stale-runtime")
        os.makedirs(os.path.join(stale, "systemd"), mode=0o700)
        left = socket.socket(socket.AF_UNIX)
        left.bind(os.path.join(stale, "systemd", "private"))
        left.close()
        # (the runtime folder, what it is)
        for runtime, what in ((stale, "a socket no manager listens on"), (None, "no runtime folder")):
            with self.subTest(what=what):
                env = {k: v for k, v in self.env.items() if k != "XDG_RUNTIME_DIR"}
                if runtime:
                    env["XDG_RUNTIME_DIR"] = runtime
                env["KIVLODE_GPS"] = walk("timers-none-%d.nmea" % len(what), 18)
                done = subprocess.run([self.bin, "record", "--for", "30m"], env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=180)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(len(self.reminders()), 1)
                with open(self.limit_path) as f:
                    self.assertNotIn("KIVLODE_LIMIT_TIMERS", f.read())
                self.assertEqual(self.manager.limit_units(), [])
                self.kivlode("where", "--clear-limit")
                wait_until(lambda: not self.reminders(), "the waiting process to end")

    def test_a_full_disk_leaves_no_timers(self):
        with full_state_folder(self.work) as state:
            done = self.kivlode("record", "--for", "30m", gps=walk("timers-full.nmea", 19), XDG_STATE_HOME=state,
                                timeout=180)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("its time limit could not be kept", done.stderr.decode())
            self.assertEqual(self.manager.limit_units(), [])
            self.assertEqual(self.reminders(), [])


class UninstallWithTimers(ManagedCase):
    """In an install of its own, which the test removes."""

    def tearDown(self):
        pass

    def test_the_uninstall_stops_the_timers(self):
        self.record("--for", "2h", gps=walk("timers-uninstall.nmea", 9))
        self.assertEqual(len(self.manager.limit_units()), 4)
        done = subprocess.run([self.bin, "--uninstall"], env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("The parking time limit's reminder is ended.", done.stdout)
        self.assertEqual(self.manager.limit_units(), [])
