"""The bubbles as desktop notifications: a real dunst on a session bus of the
test's own (run under dbus-run-session), on the tests' X display. What the
service was sent is read from dbus-monitor, what it kept from dunstctl."""
import json
import os
import re
import select
import signal
import subprocess
import threading
import time
import unittest

import kivlode_e2e as e2e
import waiting
from test_getloc import recorded_html

WALK = os.path.join(e2e.SAMPLES_DIR, "walk.nmea")
# dunst's context menu is a program of the test's own (its dmenu), which
# picks the entry that begins as the CHOICE file says, as a person would.
STAND_INS = os.path.join(e2e.WORK_DIR, "desktop-bubble-stand-ins")
CHOICE = os.path.join(STAND_INS, "choice")
STARTED = os.path.join(STAND_INS, "started")  # what the stand-ins were started with
PLACE_ACTIONS = ["default", "Open kivLODE", "map", "Open map", "undo", "Undo"]
SOURCE_DIR = os.path.dirname(e2e.SAMPLES_DIR)
HOST_NAME = "kivlode-shell-host.exe"
MESSAGE = re.compile(r"(method call|method return|signal|error) time=\S+ sender=(\S+) -> destination=(\S+) "
                     r"serial=(\d+)(?: reply_serial=(\d+))?(?:.*member=(\w+))?")
ARGUMENT = re.compile(r"   (string|uint32|int32|array|boolean|byte|variant|struct|dict entry)\b ?(.*)")


def wait_until(predicate, what, timeout=60):
    """The shared wait, failing the test with what it waited for."""
    found = waiting.wait_until(predicate, timeout)
    if not found:
        raise AssertionError("timed out waiting for " + what)
    return found


class Message:
    def __init__(self, kind, sender, destination, serial, reply_serial, member):
        self.kind, self.sender, self.destination = kind, sender, destination
        self.serial, self.reply_serial, self.member = serial, reply_serial, member
        self.lines = []

    def arguments(self):
        """The top-level arguments as (type, text); a string's text unquoted,
        its further lines joined to it."""
        found = []
        for line in self.lines:
            m = ARGUMENT.match(line)
            if m:
                found.append([m.group(1), m.group(2)])
            elif found and not line.startswith("   ") and found[-1][0] == "string":
                found[-1][1] += "\n" + line
        return [(kind, text[1:-1] if kind == "string" else text) for kind, text in found]


class Monitor(threading.Thread):
    """Every Notifications call and signal, and every method return, on the bus.
    A message is shown only once it is whole: dbus-monitor writes a long one
    in several pieces, and a test that read it half-way would see half its
    arguments. It is whole when the next begins, or when nothing has come for
    IDLE seconds (dbus-monitor flushes at the end of each message)."""

    IDLE = 0.5

    def __init__(self):
        super().__init__(daemon=True)
        self.process = subprocess.Popen(
            ["dbus-monitor", "--session", "interface='org.freedesktop.Notifications'", "type='method_return'"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.messages = []
        self.whole = 0
        self.lock = threading.Lock()
        self.start()

    def run(self):
        current, pending = None, b""
        stream = self.process.stdout.fileno()
        while True:
            ready, _, _ = select.select([stream], [], [], self.IDLE)
            if not ready:
                with self.lock:
                    self.whole = len(self.messages)
                continue
            chunk = os.read(stream, 65536)
            if not chunk:
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                line = raw.decode("utf-8", "replace")
                m = MESSAGE.match(line)
                if m:
                    current = Message(*m.groups())
                    with self.lock:
                        self.whole = len(self.messages)
                        self.messages.append(current)
                elif current is not None:
                    current.lines.append(line)
        with self.lock:
            self.whole = len(self.messages)

    def snapshot(self):
        with self.lock:
            return self.messages[:self.whole]

    def seen(self):
        """How many messages have begun: where a test's own begin."""
        with self.lock:
            return len(self.messages)

    def calls(self, member, since=0):
        return [m for m in self.snapshot()[since:] if m.kind == "method call" and m.member == member]

    def returned(self, call):
        for m in self.snapshot():
            if m.kind == "method return" and m.destination == call.sender and m.reply_serial == call.serial:
                return m
        return None

    def stop(self):
        self.process.kill()
        self.process.wait()


def actions(call):
    """The strings of a Notify call's first array: the actions."""
    start = call.lines.index("   array [")
    end = call.lines.index("   ]", start)
    return [re.match(r' +string "(.*)"$', line).group(1) for line in call.lines[start + 1:end]]


def notice(call):
    """A Notify call's arguments by name."""
    args = call.arguments()
    return {"actions": actions(call), "app": args[0][1], "replaces": int(args[1][1]), "icon": args[2][1], "summary": args[3][1],
            "body": args[4][1], "expire": int(args[-1][1]),
            "image": 'string "image-data"' in "\n".join(call.lines)}


def hints(call):
    """A Notify call's hints as {name: (type, value text)}."""
    text = "\n".join(call.lines)
    return {name: (kind, value) for name, kind, value in
            re.findall(r'dict entry\(\s*string "([^"]+)"\s*variant\s+(\w+) ?([^\n]*)', text)}


def write_stand_ins():
    """dmenu for dunst; xdg-open, the desktop's, which writes down its
    arguments; and the launcher, which writes down its own and then runs
    the program's word in the test prefix: undo through kivlode-cli, the
    guidance window with none."""
    os.makedirs(STAND_INS, exist_ok=True)
    scripts = {
        "dmenu": 'grep -F -- "$(cat %s)" | head -n 1\n' % CHOICE,
        "xdg-open": 'printf "xdg-open %%s\\n" "$*" >>%s\n' % STARTED,
        "kivlode": ('printf "kivlode %%s\\n" "$*" >>%s\nexport WINEPREFIX=%s DISPLAY=%s\n'
                    'case $* in\n  undo) exec wine %s undo ;;\n  "") exec wine %s ;;\nesac\nexit 9\n'
                    % (STARTED, os.environ["WINEPREFIX"], os.environ["DISPLAY"], os.environ["KIVLODE_CLI_LINUX"],
                       e2e.KIVLODE_EXE)),
    }
    for name, body in scripts.items():
        path = os.path.join(STAND_INS, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
    with open(os.path.join(STAND_INS, "dunstrc"), "w") as f:
        f.write("[global]\n    dmenu = %s\n" % os.path.join(STAND_INS, "dmenu"))


def started():
    try:
        with open(STARTED) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def server_information():
    return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                           "/org/freedesktop/Notifications", "--method",
                           "org.freedesktop.Notifications.GetServerInformation"],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout


def hosts_of(prefix):
    """The notification hosts running in the prefix."""
    found = subprocess.run(["pgrep", "-f", HOST_NAME], capture_output=True, text=True).stdout.split()
    hosts = []
    for pid in found:
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in environment:
            hosts.append(pid)
    return hosts


def left_on_the_bus(spared):
    """The Linux programs on this test's bus that are neither Wine, nor this
    test, nor the test's own (spared: their ids): what a run left."""
    bus = ("DBUS_SESSION_BUS_ADDRESS=" + os.environ["DBUS_SESSION_BUS_ADDRESS"]).encode()
    left = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read().split(b"\0")
            with open("/proc/%s/stat" % pid) as f:
                parent = int(f.read().rpartition(")")[2].split()[1])
            program = os.readlink("/proc/%s/exe" % pid)
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                words = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if (bus not in environment or program.startswith("/usr/lib/wine/") or int(pid) in spared
                or parent == os.getpid()):
            continue
        left.append("%s (%s)" % (words, pid))
    return left


class DesktopBubble(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        write_stand_ins()
        # The notices' actions start the stand-ins, never a kivlode or a
        # browser of the machine's.
        os.environ["PATH"] = STAND_INS + os.pathsep + os.environ["PATH"]
        os.environ["KIVLODE_LAUNCHER"] = os.path.join(STAND_INS, "kivlode")
        cls.dunst = subprocess.Popen(["dunst", "-config", os.path.join(STAND_INS, "dunstrc")],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Asked before it owns the name, the bus would start a dunst itself.
        wait_until(lambda: "true" in subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
             "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"],
            stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout, "dunst on the bus")
        cls.monitor = Monitor()
        # The monitor is in place once it sees a call of ours.
        wait_until(lambda: server_information() and cls.monitor.calls("GetServerInformation"), "the monitor")
        cls.prefix = os.environ["WINEPREFIX"]

    @classmethod
    def tearDownClass(cls):
        cls.monitor.stop()
        cls.dunst.kill()
        cls.dunst.wait()

    def setUp(self):
        # A host left by an earlier test keeps the way it shows bubbles.
        wait_until(lambda: not hosts_of(self.prefix), "the earlier notification host to end")
        os.environ.pop("KIVLODE_BUBBLE", None)
        # dunst's controls act on the notices shown: only this case's.
        subprocess.run(["dunstctl", "close-all"], check=True, stdin=subprocess.DEVNULL)
        self.start = self.monitor.seen()

    def run_notices(self, source, last_summary):
        """-GETLOC with this source; its notices up to the one with this
        summary. They are one notification: the first is new, the others
        replace it. (A host that starts after an update sends only that.)"""
        report = e2e.run_program("-GETLOC", gps=source)
        self.assertEqual(report.get("exit"), "1", report)
        calls = wait_until(lambda: [c for c in self.program_notices() if notice(c)["summary"] == last_summary]
                           and self.program_notices(), "the notice " + last_summary)
        first_id = self.notified_id(calls[0])
        self.assertEqual(notice(calls[0])["replaces"], 0)
        for call in calls[1:]:
            self.assertEqual(notice(call)["replaces"], first_id)
            self.assertEqual(self.notified_id(call), first_id)
        return calls, first_id

    def program_notices(self):
        """This case's Notify calls of the program; a test beside this one
        can post its own notifications to the prefix's host."""
        return [c for c in self.monitor.calls("Notify", self.start) if notice(c)["summary"].startswith("kivLODE")]

    def notified_id(self, call):
        answer = wait_until(lambda: self.monitor.returned(call), "the answer to Notify")
        kind, text = answer.arguments()[0]
        self.assertEqual(kind, "uint32")
        return int(text)

    def assert_removal_closes(self, notice_id):
        self.assertEqual(e2e.probe("dismiss-bubble").get("bubble"), "gone")
        ours = ("uint32", str(notice_id))
        wait_until(lambda: [c for c in self.monitor.calls("CloseNotification", self.start)
                            if c.arguments() == [ours]], "CloseNotification")
        closed = wait_until(lambda: [m for m in self.monitor.snapshot()[self.start:] if m.kind == "signal"
                                     and m.member == "NotificationClosed" and m.arguments()[:1] == [ours]],
                            "NotificationClosed")
        # 3: closed by a call of CloseNotification.
        self.assertEqual(closed[0].arguments(), [ours, ("uint32", "3")])

    def history(self):
        return json.loads(subprocess.run(["dunstctl", "history"], capture_output=True, text=True,
                                         check=True).stdout)["data"][0]

    def test_a_recorded_fix_is_one_notice_updated_in_place_then_closed(self):
        # Eight seconds without a fix: the waiting notice goes out first.
        epochs = [e2e.epoch(e2e.seconds_hms(36000, i)) for i in range(8)]
        epochs += [e2e.epoch(e2e.seconds_hms(36000, i), (46.5, 6.6)) for i in range(8, 20)]
        track = e2e.write_fixture("desktop_bubble_late_fix.nmea", epochs)
        calls, notice_id = self.run_notices(e2e.file_source(track), "kivLODE data recorded!")
        self.assertEqual(len(calls), 2, [notice(c)["summary"] for c in calls])
        first, second = notice(calls[0]), notice(calls[1])
        self.assertEqual((first["app"], first["summary"], first["body"], first["expire"]),
                         ("kivLODE", "kivLODE - Saving Location...", "Waiting for GPS Fix...", 15000))
        self.assertTrue(first["image"], "the program's icon is not sent")
        html = recorded_html(e2e.destination())
        self.assertEqual(second["body"], html[len("<html><body> "):-len("</body></html>")]
                         .replace("<br/>", "\n").replace(" \n", "\n"))
        self.assertTrue(second["image"], "the program's icon is not sent")
        # dunst offers actions: the recorded place's, a click opening the window.
        self.assertEqual((first["actions"], second["actions"]), ([], PLACE_ACTIONS))
        for call in calls:
            self.assertEqual(hints(call).get("desktop-entry"), ("string", '"kivlode"'))
            self.assertNotIn("urgency", hints(call))
        # The registry record is the program's, the same as on the device.
        bubble = e2e.probe("bubble")
        self.assertEqual((bubble.get("Title"), bubble.get("HTML")), ("kivLODE data recorded!", html))
        self.assert_removal_closes(notice_id)
        kept = wait_until(lambda: [n for n in self.history() if n["id"]["data"] == notice_id], "dunst's history")
        self.assertEqual(kept[0]["summary"]["data"], "kivLODE data recorded!")

    def test_an_unusable_path_gives_the_time_out_notice_and_leaves_its_words_to_the_log(self):
        missing = os.path.join(e2e.WORK_DIR, "<b>x&y</b>", "walk.nmea")
        logged_before = len(e2e.log())
        calls, notice_id = self.run_notices("file:" + missing, "kivLODE error!")
        error = notice(calls[-1])
        self.assertEqual(error["body"], "Sorry, getting GPS fix timed out!")
        # An error is critical; the waiting notice before it is not.
        self.assertEqual(hints(calls[-1]).get("urgency"), ("byte", "2"))
        self.assertEqual(hints(calls[-1]).get("desktop-entry"), ("string", '"kivlode"'))
        self.assertTrue(all("urgency" not in hints(c) for c in calls[:-1]))
        self.assert_removal_closes(notice_id)
        kept = wait_until(lambda: [n for n in self.history() if n["id"]["data"] == notice_id], "dunst's history")
        self.assertEqual(kept[0]["body"]["data"], error["body"])
        # The path's words as they are, markup and all, in the log, not the notice.
        self.assertIn("] kivLODE: the GPS source set by KIVLODE_GPS cannot be used: cannot read the file " + missing +
                      ": ", e2e.log()[logged_before:])

    def test_the_soft_key_as_the_notice_action_dismisses_the_bubble(self):
        missing = os.path.join(e2e.WORK_DIR, "no-such-folder", "walk.nmea")
        calls, notice_id = self.run_notices("file:" + missing, "kivLODE error!")
        self.assertEqual(notice(calls[-1])["actions"], ["default", "Dismiss"])
        self.assertEqual(e2e.probe("bubble").get("Title"), "kivLODE error!")
        # A click on the notice, as dunst's own control gives it.
        subprocess.run(["dunstctl", "action", "0"], check=True, stdin=subprocess.DEVNULL)
        invoked = wait_until(lambda: [m for m in self.monitor.snapshot()[self.start:]
                                      if m.kind == "signal" and m.member == "ActionInvoked"], "ActionInvoked")
        self.assertEqual(invoked[0].arguments(), [("uint32", str(notice_id)), ("string", "default")])
        # Dismiss removes the notification: its record goes.
        wait_until(lambda: e2e.probe("bubble").get("Title") == "absent", "the record's removal")
        wait_until(lambda: not hosts_of(self.prefix), "the host to end")

    def choose(self, label):
        """The entry of dunst's context menu for this action, as a person
        picks it; dunst then tells of the action (ActionInvoked)."""
        with open(CHOICE, "w") as f:
            f.write("#%s (" % label)
        subprocess.run(["dunstctl", "context"], check=True, stdin=subprocess.DEVNULL, timeout=30)

    def where(self):
        done = subprocess.run(["wine", os.environ["KIVLODE_CLI_LINUX"], "where", "--json"], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def test_the_recorded_notice_opens_the_map_undoes_and_opens_the_window(self):
        first = e2e.write_fixture("desktop_actions_first.nmea",
                                  [e2e.epoch(e2e.seconds_hms(37000, i), (46.5, 6.6)) for i in range(5)])
        second = e2e.write_fixture("desktop_actions_second.nmea",
                                   [e2e.epoch(e2e.seconds_hms(38000, i), (47.25, -7.125)) for i in range(5)])
        link = "https://www.openstreetmap.org/?mlat=47.250000&mlon=-7.125000#map=17/47.250000/-7.125000"

        def map_opened():
            wait_until(lambda: "xdg-open " + link in started(), "xdg-open with the place's link")
            self.assertEqual(started(), ["xdg-open " + link])
            self.assertEqual(self.where()["latitude"], 47.25)

        def undone():
            wait_until(lambda: started() == ["kivlode undo"], "the launcher's undo")
            # The record the second run replaced, the first run's, is back.
            wait_until(lambda: self.where()["latitude"] == 46.5, "the first place back")
            self.assertEqual(self.where()["longitude"], 6.6)

        def window_opened():
            wait_until(lambda: started() == ["kivlode "], "the launcher with no word")
            self.assertIsNotNone(e2e.wait_for_window(60000), "no guidance window came up")
            e2e.probe("close")

        # (the action's entry in dunst's menu, what it must have done)
        for label, check in (("Open map", map_opened), ("Undo", undone), ("Open kivLODE", window_opened)):
            with self.subTest(action=label):
                for fixture in (first, second):
                    wait_until(lambda: not hosts_of(self.prefix), "the earlier notification host to end")
                    subprocess.run(["dunstctl", "close-all"], check=True, stdin=subprocess.DEVNULL)
                    self.start = self.monitor.seen()
                    calls, notice_id = self.run_notices(e2e.file_source(fixture), "kivLODE data recorded!")
                    if fixture == first:
                        self.assertEqual(e2e.probe("dismiss-bubble").get("bubble"), "gone")
                if os.path.exists(STARTED):
                    os.remove(STARTED)
                self.assertEqual(notice(calls[-1])["actions"], PLACE_ACTIONS)
                self.choose(label)
                invoked = wait_until(lambda: [m for m in self.monitor.snapshot()[self.start:]
                                              if m.kind == "signal" and m.member == "ActionInvoked"], "ActionInvoked")
                self.assertEqual(invoked[0].arguments()[0], ("uint32", str(notice_id)))
                check()
                # The action dismissed the bubble, as its soft key does.
                wait_until(lambda: e2e.probe("bubble").get("Title") == "absent", "the record's removal")

    def test_nothing_of_a_run_outlives_the_host(self):
        # However the host ends: with its last notice closed, or killed, as
        # wineserver -k ends a prefix's processes. After either, nothing on
        # the bus tells of the notice again (paused, dunst lets no notice
        # expire), so nothing but the host's end can end what it started.
        def dismissed(notice_id):
            self.assert_removal_closes(notice_id)

        def killed(notice_id):
            subprocess.run(["dunstctl", "set-paused", "true"], check=True, stdin=subprocess.DEVNULL)
            self.addCleanup(subprocess.run, ["dunstctl", "set-paused", "false"], stdin=subprocess.DEVNULL)
            for pid in hosts_of(self.prefix):
                os.kill(int(pid), signal.SIGKILL)

        spared = {os.getpid(), self.monitor.process.pid, self.dunst.pid}
        for end in (dismissed, killed):
            with self.subTest(end=end.__name__):
                wait_until(lambda: not hosts_of(self.prefix), "the earlier notification host to end")
                self.start = self.monitor.seen()
                calls, notice_id = self.run_notices(e2e.file_source(WALK, ",rate=2"), "kivLODE data recorded!")
                # dunst offers actions, so the host listens to the service.
                self.assertEqual(notice(calls[-1])["actions"], PLACE_ACTIONS)
                self.assertTrue(left_on_the_bus(spared), "the host listens to the service through no program")
                end(notice_id)
                wait_until(lambda: not hosts_of(self.prefix), "the host to end")
                try:
                    wait_until(lambda: not left_on_the_bus(spared), "the run's programs to end", timeout=30)
                except AssertionError:
                    self.fail("left after the host: " + "; ".join(left_on_the_bus(spared)))

    def test_device_keeps_the_bubble_on_the_device_screen(self):
        os.environ["KIVLODE_BUBBLE"] = "device"
        report = e2e.run_program("-GETLOC", gps=e2e.file_source(WALK, ",rate=2"))
        self.assertEqual(report.get("exit"), "1", report)
        shown = wait_until(lambda: subprocess.run(["xdotool", "search", "--classname", HOST_NAME],
                                                  capture_output=True, text=True).stdout.split(),
                           "the bubble's window")
        self.assertTrue(shown)
        self.assertEqual(e2e.bubble()["title"], "kivLODE data recorded!")
        wait_until(lambda: not hosts_of(self.prefix), "the host to end")
        self.assertEqual([m.member for m in self.monitor.snapshot()[self.start:] if m.kind == "method call"], [])

    def test_the_launcher_opens_no_window_and_names_an_unusable_setting(self):
        prefix = os.path.join(e2e.WORK_DIR, "desktop-bubble-prefix")
        env = dict(os.environ, KIVLODE_PREFIX=prefix, KIVLODE_EXE=e2e.KIVLODE_EXE, KIVLODE_BUBBLE="Bogus",
                   KIVLODE_GPS="file:" + WALK + ",rate=2")
        out_path, err_path = (os.path.join(e2e.WORK_DIR, "desktop-bubble." + n) for n in ("out", "err"))
        try:
            with open(out_path, "w") as out, open(err_path, "w") as err:
                run = subprocess.Popen([os.path.join(SOURCE_DIR, "scripts", "kivlode"), "-GETLOC"], env=env,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err)
                # A first run sets the prefix up: minutes on a busy machine.
                deadline = time.monotonic() + 280
                windows = set()
                while run.poll() is None and time.monotonic() < deadline:
                    # Wine's desktop, as Wine or the launcher names it.
                    for search in (["--name", "Wine desktop"], ["--class", "^kivLODE$"]):
                        windows |= set(subprocess.run(["xdotool", "search", *search],
                                                      capture_output=True, text=True).stdout.split())
                    time.sleep(0.2)
                if run.poll() is None:
                    run.kill()
                self.assertEqual(run.wait(), 1)
            with open(out_path) as out, open(err_path) as err:
                output, errors = out.read(), err.read()
            self.assertIn("kivLODE data recorded!", output)
            self.assertIn('KIVLODE_BUBBLE="Bogus" is not a place for bubbles (desktop or device)', errors)
            self.assertEqual(windows, set())
            wait_until(lambda: [c for c in self.monitor.calls("Notify", self.start)
                                if notice(c)["summary"] == "kivLODE data recorded!"], "the recorded notice")
        finally:
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                           stdin=subprocess.DEVNULL, capture_output=True)


    def test_a_start_from_a_key_that_cannot_run_says_so_on_the_desktop(self):
        # A key or a menu entry: no terminal reads standard error.
        env = dict(os.environ, KIVLODE_SCREEN="huge", KIVLODE_PREFIX=os.path.join(e2e.WORK_DIR, "key-prefix"))
        for word in ("-GETLOC", "record"):
            with self.subTest(word=word):
                done = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "kivlode"), word], env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                said = wait_until(lambda: [c for c in self.monitor.calls("Notify", self.start)
                                           if notice(c)["summary"] == "kivLODE could not start"], "the notice")
                self.assertIn("KIVLODE_SCREEN must be qvga or vga, not 'huge'", notice(said[-1])["body"])
                self.start = self.monitor.seen()

    def test_arriving_back_at_the_place_is_a_notice(self):
        # A prefix of the case's own: the launcher's status reads its record.
        prefix = os.path.join(e2e.WORK_DIR, "arrive-prefix")
        env = dict(os.environ, KIVLODE_PREFIX=prefix, KIVLODE_EXE=e2e.KIVLODE_EXE,
                   KIVLODE_CLI=os.environ["KIVLODE_CLI_LINUX"])
        place = (46.5, 6.6)
        here = e2e.write_fixture("desktop_bubble_place.nmea", [e2e.epoch(e2e.seconds_hms(36000, i), place)
                                                              for i in range(3)])
        # 100 m north, then 5 m: arrived within the default 20 m.
        back = e2e.write_fixture("desktop_bubble_back.nmea", [e2e.epoch(e2e.seconds_hms(37000, i),
                                                                        (place[0] + way / 111180.0, place[1]))
                                                              for i, way in enumerate([100, 5, 5, 5])])
        launcher = os.path.join(SOURCE_DIR, "scripts", "kivlode")
        try:
            recorded = subprocess.run([launcher, "record"],
                                      env=dict(env, KIVLODE_GPS="file:" + here, KIVLODE_BUBBLE="device"),
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=280)
            self.assertEqual(recorded.returncode, 0, recorded.stderr)
            self.start = self.monitor.seen()
            done = subprocess.run([launcher, "status", "--watch", "--arrive", "--timeout", "30"],
                                  env=dict(env, KIVLODE_GPS="file:%s,rate=2" % back), stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=280)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stdout.splitlines()[-1], "arrived")
            said = wait_until(lambda: [c for c in self.monitor.calls("Notify", self.start)
                                       if notice(c)["summary"] == "kivLODE: arrived"], "the arrival notice")
            self.assertEqual(len(said), 1)
            self.assertEqual(notice(said[0])["body"], "You are within 20 m of the recorded place.")
            self.assertEqual(notice(said[0])["app"], "kivLODE")
        finally:
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                           stdin=subprocess.DEVNULL, capture_output=True)

    def test_the_launcher_starts_no_bus_of_its_own(self):
        # A session with no bus: no address, and no $XDG_RUNTIME_DIR/bus.
        prefix = os.path.join(e2e.WORK_DIR, "no-bus-prefix")
        home = os.path.join(e2e.WORK_DIR, "no-bus-home")
        os.makedirs(home, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "KIVLODE_BUBBLE")}
        env.update(HOME=home, KIVLODE_PREFIX=prefix, KIVLODE_EXE=e2e.KIVLODE_EXE, KIVLODE_GPS="file:" + WALK + ",rate=2")

        def daemons():
            """The buses and services of this run: other tests on the machine
            start their own, with other homes."""
            found = subprocess.run(["pgrep", "-x", "dbus-daemon|dbus-launch|dunst"], capture_output=True, text=True)
            ours = set()
            for pid in found.stdout.split():
                try:
                    with open("/proc/%s/environ" % pid, "rb") as f:
                        if ("HOME=" + home).encode() in f.read().split(b"\0"):
                            ours.add(pid)
                except OSError:
                    pass
            return ours

        before = daemons()
        try:
            done = subprocess.run([os.path.join(SOURCE_DIR, "scripts", "kivlode"), "-GETLOC"], env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=280)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("kivLODE data recorded!", done.stdout)
            self.assertEqual(daemons() - before, set())
            self.assertFalse(os.path.exists(os.path.join(home, ".dbus")), "a bus was started")
        finally:
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                           stdin=subprocess.DEVNULL, capture_output=True)


if __name__ == "__main__":
    unittest.main()
