"""The launcher where it must answer before Wine starts: paths and settings
it cannot use, words used wrongly, a settings file that is not one or that
a full disk will not take. Each case ends within its bound, names what is
wrong, and starts no Wine (no prefix is made)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import waiting

LAUNCHER = sys.argv.pop(1)
BOUND_S = 20


def wait_until(predicate, what, timeout=60):
    if not waiting.wait_until(predicate, timeout):
        raise AssertionError("timed out waiting for " + what)


def read(path):
    with open(path) as f:
        return f.read()


class LauncherRows(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kivlode-rows-")
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        # Readable by the other users some cases run as.
        os.chmod(self.work, 0o755)
        program = os.path.join(self.work, "program.exe")
        open(program, "w").close()
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("KIVLODE_", "XDG_", "WINE", "DBUS"))}
        # Programs that are there, which no case may reach.
        self.env.update(HOME=self.home, KIVLODE_EXE=program, KIVLODE_CLI=program, PATH=os.environ["PATH"])

    def tearDown(self):
        subprocess.run(["umount", os.path.join(self.work, "small")], capture_output=True)
        shutil.rmtree(self.work, ignore_errors=True)

    def kivlode(self, *arguments, as_user=None, **variables):
        env = dict(self.env, **variables)
        for name in [n for n, v in env.items() if v is None]:
            del env[name]
        command = [LAUNCHER, *arguments]
        if as_user:
            command = ["setpriv", "--reuid=" + as_user, "--regid=nogroup", "--clear-groups", *command]
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=BOUND_S)

    def settings(self, text):
        folder = os.path.join(self.home, ".config", "kivlode")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "environment"), "w") as f:
            f.write(text)
        return os.path.join(folder, "environment")

    def assertNoPrefix(self):
        made = [os.path.join(d, n) for d, dirs, files in os.walk(self.work) for n in dirs + files
                if n in ("system.reg", "dosdevices") or ".setting-up." in n]
        self.assertEqual(made, [])

    def test_a_prefix_path_wine_cannot_take_is_refused_at_once(self):
        # (KIVLODE_PREFIX, what the sentence says)
        cases = [("/", "the Wine prefix cannot be /"),
                 ("wine", "KIVLODE_PREFIX must be an absolute path, not 'wine'"),
                 ("/proc/kivlode/wine", "(KIVLODE_PREFIX names it) cannot be made"),
                 ("/dev/null/wine", "/dev/null is a file, not a folder")]
        cases += [(os.path.join(self.work, "a%sb" % c, "wine"), "holds '%s', which Wine takes in no path" % c)
                  for c in '"\\*?|<>:']
        cases += [(os.path.join(self.work, "a\tb"), "holds 'a control character'")]
        for prefix, says in cases:
            for word in ("-GETLOC", "record", "where", "status", "undo"):
                with self.subTest(prefix=prefix, word=word):
                    done = self.kivlode(word, KIVLODE_PREFIX=prefix)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn(says, done.stderr)
                    self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
        self.assertNoPrefix()

    @unittest.skipUnless(os.geteuid() == 0, "needs root to become the nobody user")
    def test_a_home_that_is_not_there_is_named(self):
        # The nobody user's HOME, and the top folder of a path not there.
        for variables in (dict(HOME="/nonexistent"), dict(XDG_DATA_HOME="/no-such-top/data"),
                          dict(KIVLODE_PREFIX="/no-such-top/wine")):
            with self.subTest(**variables):
                done = self.kivlode("where", as_user="nobody", **variables)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("cannot be made: ", done.stderr)
                self.assertIn("set KIVLODE_PREFIX to a folder you may write", done.stderr)
        self.assertFalse(os.path.exists("/no-such-top"))

    def test_a_setting_is_checked_only_by_the_words_that_use_it(self):
        path = self.settings("KIVLODE_SCREEN=huge\n")
        for word in ("--help", "--version"):
            with self.subTest(word=word):
                self.assertEqual(self.kivlode(word).returncode, 0)
        listed = self.kivlode("config", "screen")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertRegex(listed.stdout, r"^screen +huge +set in %s; cannot be used: the screen is qvga" % path)
        for word in ("-GETLOC", "record", ""):
            with self.subTest(word=word):
                done = self.kivlode(*[w for w in (word,) if w], DISPLAY=":99")
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("KIVLODE_SCREEN must be qvga or vga, not 'huge' (set in %s" % path, done.stderr)
        # A screen in any case, as the bubble is.
        self.assertEqual(self.kivlode("config", "screen", "VGA").returncode, 0)
        self.assertIn("KIVLODE_SCREEN=vga\n", read(path))
        self.assertNoPrefix()

    def test_a_settings_file_that_is_not_a_file_is_named(self):
        path = os.path.join(self.home, ".config", "kivlode", "environment")
        os.makedirs(path)
        self.assertEqual(self.kivlode("--version").returncode, 0)
        for arguments, code in ((["config"], 1), (["config", "screen", "vga"], 1), (["where"], 2)):
            with self.subTest(arguments=arguments):
                done = self.kivlode(*arguments)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn("%s is a folder, not a settings file; move it away" % path, done.stderr)
        self.assertTrue(os.path.isdir(path))
        # No HOME at all: the password database's home, as a login has it.
        done = self.kivlode("config", "screen", HOME=None, XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        self.assertEqual(done.returncode, 0, done.stderr)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to become another user")
    def test_an_unreadable_settings_file_is_named_and_help_still_answers(self):
        path = self.settings("KIVLODE_SCREEN=vga\n")
        os.chmod(path, 0)
        subprocess.run(["chown", "-R", "nobody", self.home], check=True)
        for arguments, code in ((["--help"], 0), (["--version"], 0), (["config"], 1), (["where"], 2)):
            with self.subTest(arguments=arguments):
                done = self.kivlode(*arguments, as_user="nobody")
                self.assertEqual(done.returncode, code, done.stderr)
                if code:
                    self.assertIn("%s cannot be read (Permission denied)" % path, done.stderr)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to mount a small disk")
    def test_a_full_disk_leaves_the_settings_as_they_were(self):
        small = os.path.join(self.work, "small")
        os.makedirs(small)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", small], check=True)
        config = os.path.join(small, "config")
        self.assertEqual(self.kivlode("config", "bubble", "device", XDG_CONFIG_HOME=config).returncode, 0)
        path = os.path.join(config, "kivlode", "environment")
        with open(path, "a") as f:
            f.write("KIVLODE_GPS=gpsd://127.0.0.1:2947\n")
        before = read(path)
        filler = os.open(os.path.join(small, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(filler, b"x" * 512):
                pass
        except OSError:
            pass
        os.close(filler)
        done = self.kivlode("config", "screen", "vga", XDG_CONFIG_HOME=config)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("could not be written (No space left on device); %s is unchanged" % path, done.stderr)
        self.assertEqual(read(path), before)
        self.assertEqual(os.listdir(os.path.dirname(path)), ["environment"])

    def test_link_takes_only_serial_ports(self):
        prefix = os.path.join(self.work, "wine")
        cases = [(["link", "COM3", "/dev/null"], 2, "/dev/null is not a serial port"),
                 (["link", "COM3", "/dev/tty"], 2, "/dev/tty is a terminal, not a serial port"),
                 (["link", "COM3", self.work], 2, "is not a character device"),
                 (["link", "COM3", "/dev/no-such"], 2, "no device /dev/no-such"),
                 (["link", "COM256", "/dev/null"], 2, "'COM256' is not a serial port COM1 to COM255"),
                 (["link", "--unset", "COM3"], 0, ""),
                 (["link", "--unset"], 64, "kivlode link: --unset takes one serial port")]
        for arguments, code, says in cases:
            with self.subTest(arguments=arguments):
                done = self.kivlode(*arguments, KIVLODE_PREFIX=prefix)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(says, done.stderr)
        self.assertNoPrefix()

    def test_car_writes_the_autostart_entry_and_off_removes_it(self):
        # An installed layout in a folder whose name the entry must quote.
        top = os.path.join(self.work, 'we "ird $x\\back')
        lib = os.path.join(top, "lib", "kivlode")
        os.makedirs(lib)
        os.makedirs(os.path.join(top, "bin"))
        launcher = os.path.join(top, "bin", "kivlode")
        shutil.copy(LAUNCHER, launcher)
        open(os.path.join(lib, "kivlode.exe"), "w").close()
        ran = os.path.join(self.work, "recorder-ran")
        with open(os.path.join(lib, "kivlode-car-recorder"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$0" "$@" >\'%s\'\n' % ran)
        os.chmod(os.path.join(lib, "kivlode-car-recorder"), 0o755)
        entry = os.path.join(self.home, ".config", "autostart", "kivlode-car.desktop")
        # Each: the arguments, XDG_CONFIG_HOME, the exit code, what it says.
        cases = [(["car", "00:11:22:33:44:5G"], None, 2, "'00:11:22:33:44:5G' is not a Bluetooth address"),
                 (["car", "00:11:22:33:44"], None, 2, "is not a Bluetooth address"),
                 (["car", "--off"], None, 0, "The car recorder was off"),
                 (["car", "aa:bb:cc:dd:ee:ff"], "relative/ignored", 0, "The car recorder is on for AA:BB:CC:DD:EE:FF")]
        for arguments, config_home, code, says in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run([launcher, *arguments], env=dict(self.env, XDG_CONFIG_HOME=config_home or ""),
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=BOUND_S)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(says, done.stdout + done.stderr)
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        # The entry's Exec as a desktop reads it starts the recorder with the
        # address. On a bus of its own, as a desktop has one: without, GLib
        # would start a bus for the asking that outlives the test.
        subprocess.run(["dbus-run-session", "--", "gio", "launch", entry], env=self.env, check=True,
                       stdin=subprocess.DEVNULL, timeout=BOUND_S)
        wait_until(lambda: os.path.exists(ran) and read(ran).endswith("\n"), "the recorder")
        self.assertEqual(read(ran).splitlines(), [os.path.join(lib, "kivlode-car-recorder"), "AA:BB:CC:DD:EE:FF"])
        # Another place for the settings: XDG_CONFIG_HOME, the address replaced.
        config_home = os.path.join(self.work, "config")
        done = self.kivlode("car", "00:11:22:33:44:55", XDG_CONFIG_HOME=config_home)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(" 00:11:22:33:44:55\n", read(os.path.join(config_home, "autostart", "kivlode-car.desktop")))
        done = self.kivlode("car", "--off", XDG_CONFIG_HOME=config_home)
        self.assertIn("The car recorder is off", done.stdout)
        self.assertEqual(os.listdir(os.path.join(config_home, "autostart")), [])
        self.assertTrue(os.path.exists(entry))

    def test_arriving_takes_metres_and_a_watch(self):
        prefix = os.path.join(self.work, "wine")
        cases = [(["status", "--watch", "--arrive", "0"], "--arrive takes metres, more than 0 up to 20000000, not '0'"),
                 (["status", "--watch", "--arrive", "1,5"], "--arrive takes metres"),
                 (["status", "--arrive", "5"], "--arrive follows the fix: give --watch too"),
                 (["status", "--watch", "--arrive", "5", "--arrive"], "--arrive is given twice")]
        for arguments, says in cases:
            with self.subTest(arguments=arguments):
                done = self.kivlode(*arguments, KIVLODE_PREFIX=prefix)
                self.assertEqual(done.returncode, 64, done.stderr)
                self.assertIn(says, done.stderr)
        self.assertNoPrefix()

    def test_the_guidance_window_without_a_display_is_named(self):
        done = self.kivlode(DISPLAY=None, KIVLODE_PREFIX=os.path.join(self.work, "wine"))
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("the guidance window needs a display, and DISPLAY is not set", done.stderr)
        self.assertNoPrefix()

    def test_a_start_that_meets_its_server_ending_is_made_again(self):
        # Wine's client, when the prefix's server closes the connection as it
        # is made (the server was ending): a stand-in, since the race cannot
        # be had on demand. It fails so the first N times, then runs.
        stand_in = os.path.join(self.work, "bin")
        os.makedirs(stand_in)
        count = os.path.join(self.work, "starts")
        with open(os.path.join(stand_in, "wine"), "w") as f:
            f.write('#!/bin/sh\necho >>"%s"\n'
                    'if [ "$(wc -l <"%s")" -le "$FAILS" ]; then\n'
                    '  echo "wine client error:0: recvmsg: Connection reset by peer" >&2; exit 1\nfi\n'
                    'echo "the program ran"; echo "its own error" >&2; exit 3\n' % (count, count))
        os.chmod(os.path.join(stand_in, "wine"), 0o755)
        prefix = os.path.join(self.work, "wine")
        os.makedirs(prefix)
        open(os.path.join(prefix, ".kivlode-set-up"), "w").close()
        # (failing starts, exit code, standard output, standard error, starts)
        for fails, code, out, err, starts in ((1, 3, "the program ran\n", "its own error\n", 2),
                                              (2, 1, "", "wine client error:0: recvmsg: Connection reset by peer\n", 2),
                                              (0, 3, "the program ran\n", "its own error\n", 1)):
            with self.subTest(fails=fails):
                if os.path.exists(count):
                    os.remove(count)
                done = self.kivlode("where", KIVLODE_PREFIX=prefix, FAILS=str(fails),
                                    PATH=stand_in + ":" + os.environ["PATH"])
                self.assertEqual((done.returncode, done.stdout, done.stderr), (code, out, err))
                self.assertEqual(len(read(count).splitlines()), starts)

    def test_uninstall_from_the_source_tree_says_what_to_run(self):
        done = self.kivlode("--uninstall")
        self.assertEqual(done.returncode, 1)
        self.assertIn("is not installed", done.stderr)


if __name__ == "__main__":
    unittest.main()
