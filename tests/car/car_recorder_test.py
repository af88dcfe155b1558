"""kivlode-car-recorder against BlueZ and logind as python3-dbusmock serves
them, on a system bus of the test's own, and a real dunst on a session bus
and X display of its own for its notice. The kivlode it runs is a stand-in
(KIVLODE_COMMAND) that logs the words it was run with.

    car_recorder_test.py RECORDER [unittest arguments]"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import private_bus
import waiting

RECORDER = None
CAR = "00:11:22:33:44:55"
OTHER = "66:77:88:99:AA:BB"
AWAY_S = 1
# What the recorder is given, past its wait, to do what it was not meant to.
CHANCE_S = AWAY_S + 2
STAND_IN = """#!/bin/sh
echo "$*" >>'{log}'
"""


def wait_until(predicate, what, timeout=60):
    found = waiting.wait_until(predicate, timeout)
    if not found:
        raise AssertionError("timed out waiting for " + what)
    return found


def start_display():
    """Xvfb on a display number it picks itself."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        raise AssertionError("Xvfb did not start")
    return xvfb, ":" + number


def end(process):
    process.kill()
    process.wait()


class Lines(threading.Thread):
    """A process's standard error, line by line, as it comes."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream, self.lines, self.lock = stream, [], threading.Lock()
        self.start()

    def run(self):
        for line in self.stream:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def count(self, text):
        with self.lock:
            return sum(text in line for line in self.lines)

    def text(self):
        with self.lock:
            return "\n".join(self.lines)


class CarRecorder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="car-recorder-")
        cls.system_bus, cls.system_address = private_bus.start_bus(os.path.join(cls.folder, "system"))
        cls.session_bus, cls.session_address = private_bus.start_bus(os.path.join(cls.folder, "session"))
        cls.xvfb, display = start_display()
        env = dict(os.environ)
        env.pop("DBUS_SYSTEM_BUS_ADDRESS", None)
        env.update(DBUS_SESSION_BUS_ADDRESS=cls.session_address, DISPLAY=display)
        cls.env = env
        cls.dunst = subprocess.Popen(["dunst", "-config", "/dev/null"], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: "true" in cls.session("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"),
                   "dunst on the session bus")

    @classmethod
    def tearDownClass(cls):
        for process in (cls.dunst, cls.xvfb, cls.session_bus, cls.system_bus):
            end(process)
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def session(cls, destination, path, method, *arguments):
        return subprocess.run(["gdbus", "call", "--session", "--dest", destination, "--object-path", path, "--method",
                               method, *arguments], env=cls.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True).stdout

    def system(self, destination, path, method, *arguments):
        return private_bus.call(self.system_address, destination, path, method, *arguments)

    def start_world(self):
        """BlueZ with one adapter and two devices, and logind, new for each
        case; the stand-in's log emptied."""
        self.system_env = dict(self.env, DBUS_SYSTEM_BUS_ADDRESS=self.system_address)
        for template, name in (("bluez5", "org.bluez"), ("logind", "org.freedesktop.login1")):
            self.addCleanup(private_bus.Mock(self.system_address, template, name).stop)
        self.system("org.bluez", "/org/bluez", "org.bluez.Mock.AddAdapter", "hci0", "kivlode-test")
        self.paths = {address: self.add_device(address) for address in (CAR, OTHER)}
        stand_in = os.path.join(self.folder, "kivlode")
        with open(stand_in, "w") as f:
            f.write(STAND_IN.format(log=os.path.join(self.folder, "words.log")))
        os.chmod(stand_in, 0o755)
        self.words_log = os.path.join(self.folder, "words.log")
        if os.path.exists(self.words_log):
            os.remove(self.words_log)
        # No autostart entry but the case's own.
        self.config_home = tempfile.mkdtemp(dir=self.folder)
        self.entry = os.path.join(self.config_home, "autostart", "kivlode-car.desktop")

    def write_entry(self, address):
        """The entry as kivlode car writes it: a new file renamed over the old."""
        os.makedirs(os.path.dirname(self.entry), exist_ok=True)
        with open(self.entry + ".new", "w") as f:
            f.write('[Desktop Entry]\nType=Application\nName=kivLODE car recorder\nExec="%s" %s\n'
                    % (RECORDER, address))
        os.rename(self.entry + ".new", self.entry)

    def add_device(self, address):
        return self.system("org.bluez", "/org/bluez", "org.bluez.Mock.AddDevice", "hci0", address,
                           "Car" if address == CAR else "Headset").split("'")[1]

    def recorder_env(self):
        # The case's own folder for its entry and its lock.
        return dict(self.system_env, KIVLODE_COMMAND=os.path.join(self.folder, "kivlode"), KIVLODE_CAR_AWAY=str(AWAY_S),
                    XDG_CONFIG_HOME=self.config_home, XDG_RUNTIME_DIR=self.config_home)

    def start_recorder(self):
        recorder = subprocess.Popen([RECORDER, CAR.lower()], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True, env=self.recorder_env())
        self.addCleanup(recorder.stderr.close)
        self.addCleanup(end, recorder)
        self.output = Lines(recorder.stderr)
        wait_until(lambda: self.output.count("watching " + CAR), "the recorder to start")
        return recorder

    def words(self):
        if not os.path.exists(self.words_log):
            return []
        with open(self.words_log) as f:
            return f.read().split()

    # What a test does to the mocks, each the signal BlueZ or logind sends.
    def device(self, address, method):
        self.system("org.bluez", self.paths[address], "org.bluez.Device1." + method)

    def powered(self, on):
        self.system("org.bluez", "/org/bluez/hci0", "org.freedesktop.DBus.Properties.Set", "org.bluez.Adapter1",
                    "Powered", "<%s>" % ("true" if on else "false"))

    def remove_car(self):
        self.system("org.bluez", "/org/bluez/hci0", "org.bluez.Adapter1.RemoveDevice", self.paths[CAR])

    def sleep(self, sleeping):
        self.system("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock.EmitSignal",
                    "org.freedesktop.login1.Manager", "PrepareForSleep", "b", "[<%s>]" % ("true" if sleeping else "false"))

    def test_signals(self):
        # Each: what happens, the recorder's line that says it heard the last
        # of it, and the words it ran.
        car_heard = "heard: " + CAR
        cases = [
            ("disconnect and stay away", lambda: (self.device(CAR, "Connect"), self.device(CAR, "Disconnect")),
             car_heard + " disconnected", ["record"]),
            ("reconnect within the wait", lambda: (self.device(CAR, "Connect"), self.device(CAR, "Disconnect"),
                                                   self.device(CAR, "Connect")), car_heard + " connected", []),
            ("adapter powered off after the disconnect", lambda: (self.device(CAR, "Connect"),
                                                                  self.device(CAR, "Disconnect"), self.powered(False)),
             "powered off", []),
            ("adapter powered off, then the disconnect", lambda: (self.device(CAR, "Connect"), self.powered(False),
                                                                  self.device(CAR, "Disconnect")),
             car_heard + " disconnected", []),
            ("suspend after the disconnect", lambda: (self.device(CAR, "Connect"), self.device(CAR, "Disconnect"),
                                                      self.sleep(True)), "going to sleep", []),
            ("disconnect while suspending", lambda: (self.device(CAR, "Connect"), self.sleep(True),
                                                     self.device(CAR, "Disconnect")), car_heard + " disconnected", []),
            ("disconnect just after a resume", lambda: (self.device(CAR, "Connect"), self.sleep(True),
                                                        self.sleep(False), self.device(CAR, "Disconnect")),
             car_heard + " disconnected", []),
            ("device removed", lambda: (self.device(CAR, "Connect"), self.device(CAR, "Disconnect"), self.remove_car()),
             "was removed", []),
            # The car's signal after it, heard, says the other's was too.
            ("another device disconnects", lambda: (self.device(OTHER, "Connect"), self.device(OTHER, "Disconnect"),
                                                    self.device(CAR, "Connect")), car_heard + " connected", []),
            ("the car beside another device", lambda: (self.device(OTHER, "Connect"), self.device(CAR, "Connect"),
                                                       self.device(OTHER, "Disconnect"), self.device(CAR, "Disconnect")),
             car_heard + " disconnected", ["record"]),
        ]
        for name, act, last_heard, words in cases:
            with self.subTest(name):
                try:
                    self.start_world()
                    self.start_recorder()
                    act()
                    wait_until(lambda: self.output.count(last_heard), "the recorder to hear: " + last_heard)
                    if words:
                        wait_until(lambda: self.words(), "the recorder to run kivlode")
                    waiting.wait_until(lambda: False, CHANCE_S)
                    self.assertEqual(self.words(), words, self.output.text())
                finally:
                    self.doCleanups()

    def test_its_autostart_entry_dropping_the_car_ends_it(self):
        # Each: what becomes of the entry that started it, and whether it ends.
        cases = [("removed (kivlode car --off)", lambda: os.remove(self.entry), True),
                 ("naming another car", lambda: self.write_entry(OTHER), True),
                 ("written again for the same car", lambda: self.write_entry(CAR), False)]
        for name, change, ends in cases:
            with self.subTest(name):
                try:
                    self.start_world()
                    self.write_entry(CAR)
                    recorder = self.start_recorder()
                    change()
                    if ends:
                        self.assertEqual(recorder.wait(timeout=60), 0, self.output.text())
                        wait_until(lambda: self.output.count("no longer starts the recorder for " + CAR),
                                   "the recorder to say why it ends")
                    else:
                        waiting.wait_until(lambda: recorder.poll() is not None, CHANCE_S)
                        self.assertIsNone(recorder.poll(), self.output.text())
                finally:
                    self.doCleanups()

    def test_a_second_recorder_leaves_the_car_to_the_first(self):
        self.start_world()
        first = self.start_recorder()
        second = subprocess.run([RECORDER, CAR], env=self.recorder_env(), stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("another kivlode-car-recorder (process %d) is watching already" % first.pid, second.stderr)
        self.device(CAR, "Connect")
        self.device(CAR, "Disconnect")
        wait_until(lambda: self.words(), "the recorder to run kivlode")
        waiting.wait_until(lambda: False, CHANCE_S)
        self.assertEqual(self.words(), ["record"], self.output.text())

    def test_undo_offered_by_the_notice_runs_undo(self):
        self.start_world()
        self.start_recorder()
        self.device(CAR, "Connect")
        self.device(CAR, "Disconnect")
        wait_until(lambda: self.words() == ["record"], "kivlode record")
        wait_until(lambda: self.dunstctl("count", "displayed").strip() == "1", "the notice on the screen")
        # A click on the notice, as dunst's own control gives it: its one action.
        self.dunstctl("action", "0")
        wait_until(lambda: self.words() == ["record", "undo"], "kivlode undo, after record")
        # dunst keeps the notice in its history once the click has closed it.
        kept = wait_until(lambda: [n for n in json.loads(self.dunstctl("history"))["data"][0]
                                   if CAR in n["body"]["data"]], "the notice in dunst's history")
        self.assertEqual([n["summary"]["data"] for n in kept], ["kivLODE: the car's place is recorded"])
        # Nothing more is run: Undo once.
        waiting.wait_until(lambda: False, CHANCE_S)
        self.assertEqual(self.words(), ["record", "undo"], self.output.text())

    def dunstctl(self, *arguments):
        ran = subprocess.run(["dunstctl", *arguments], env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                             text=True)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        return ran.stdout


class CarRecorderRefuses(unittest.TestCase):
    def test_what_it_cannot_use(self):
        folder = tempfile.mkdtemp(prefix="car-recorder-refuses-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        no_bus = "unix:path=" + os.path.join(folder, "no-bus")
        # Each: its arguments, KIVLODE_CAR_AWAY, its exit code and what its message says.
        cases = [
            ([CAR[:-3]], "", 2, "is not a Bluetooth address"),
            (["00:11:22:33:44:5G"], "", 2, "is not a Bluetooth address"),
            (["00-11-22-33-44-55"], "", 2, "is not a Bluetooth address"),
            ([CAR], "0", 2, "KIVLODE_CAR_AWAY is the seconds"),
            ([CAR], "1.5", 2, "not '1.5'"),
            ([CAR], "3601", 2, "a whole number from 1 to 3600"),
            ([CAR], "ten", 2, "not 'ten'"),
            ([], "", 64, "usage: kivlode-car-recorder BLUETOOTH-ADDRESS"),
            ([CAR, OTHER], "", 64, "usage:"),
            ([CAR], "", 69, "the system bus, where BlueZ tells of the car, cannot be reached"),
        ]
        for arguments, away, code, message in cases:
            with self.subTest(arguments=arguments, away=away):
                env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=no_bus, KIVLODE_CAR_AWAY=away, XDG_RUNTIME_DIR=folder)
                ran = subprocess.run([RECORDER, *arguments], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                     text=True, timeout=60)
                self.assertEqual(ran.returncode, code, ran.stderr)
                self.assertIn(message, ran.stderr)
                self.assertEqual(len(ran.stderr.splitlines()), 1, ran.stderr)

    def test_a_system_bus_that_closes_ends_it_with_a_sentence(self):
        folder = tempfile.mkdtemp(prefix="car-recorder-bus-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        bus, address = private_bus.start_bus(os.path.join(folder, "system"))
        self.addCleanup(end, bus)
        recorder = subprocess.Popen([RECORDER, CAR], env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address,
                                                              XDG_CONFIG_HOME=folder, XDG_RUNTIME_DIR=folder),
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    text=True)
        self.addCleanup(recorder.stderr.close)
        self.assertIn("watching " + CAR, recorder.stderr.readline())
        end(bus)
        self.assertEqual(recorder.wait(timeout=60), 69)
        self.assertIn("the system bus closed; BlueZ can tell of the car no more", recorder.stderr.read())


if __name__ == "__main__":
    RECORDER = sys.argv.pop(1)
    unittest.main()
