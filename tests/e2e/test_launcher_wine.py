"""scripts/kivlode when Wine or its prefix fails it: a prefix that cannot be
made, a first start cut short, a prefix an older set-up left damaged, and a
Wine server that ends under a run. Each case has prefixes of its own and no
display (no bubble on the shared one)."""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import kivlode_e2e as e2e
from waiting import wait_until

ROOT = os.path.dirname(e2e.SAMPLES_DIR)
LAUNCHER = os.path.join(ROOT, "scripts", "kivlode")
WALK = "file:" + os.path.join(e2e.SAMPLES_DIR, "walk.nmea") + ",rate=8"
RECORDED = "kivLODE data recorded!"
WINE_FAILED = 69


def launcher_env(prefix, **settings):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WINEPREFIX", "XDG_DATA_HOME")}
    env.update(KIVLODE_EXE=e2e.KIVLODE_EXE, KIVLODE_CLI=os.environ["KIVLODE_CLI_LINUX"], KIVLODE_GPS=WALK)
    if prefix is not None:
        env["KIVLODE_PREFIX"] = prefix
    env.update(settings)
    return env


def launch(prefix, *arguments, timeout=200, **settings):
    """Runs the launcher to its end. Its output goes to files: a Wine process
    left holding a pipe would keep a reader waiting past the time-out."""
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as errors:
        process = subprocess.Popen([LAUNCHER, *arguments], env=launcher_env(prefix, **settings),
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=errors, text=True)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise AssertionError("kivlode %s did not end within %d s" % (" ".join(arguments), timeout))
        out.seek(0)
        errors.seek(0)
        return subprocess.CompletedProcess(process.args, process.returncode, out.read(), errors.read())


def wine_processes(prefix):
    """Pids of the Wine processes (loader or server) whose WINEPREFIX is prefix."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                environ = f.read().split(b"\0")
            exe = os.readlink("/proc/%s/exe" % name)
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in environ and os.path.basename(exe).startswith("wine"):
            found.append(int(name))
    return found


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def wine_server(prefix):
    for pid in wine_processes(prefix):
        try:
            if os.path.basename(os.readlink("/proc/%d/exe" % pid)).startswith("wineserver"):
                return pid
        except OSError:
            pass
    return None


def kill_all(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def stop_prefix(prefix):
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), stdin=subprocess.DEVNULL,
                   capture_output=True)
    kill_all(wine_processes(prefix))
    # Gone, so that none writes into a prefix removed after.
    wait_until(lambda: not wine_processes(prefix), 30)


def boot_plain_prefix(prefix):
    """A Wine prefix as wineboot makes it, with nothing of kivLODE's in it."""
    env = dict(launcher_env(None), WINEPREFIX=prefix)
    subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def cut_short(command, env, seconds, prefixes):
    """Starts command, then after seconds kills it and every Wine process of
    the prefixes (a path, or a folder whose set-up asides count too), as a
    machine that powers off would."""
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    time.sleep(seconds)
    os.killpg(process.pid, signal.SIGKILL)
    process.wait()
    for prefix in prefixes():
        kill_all(wine_processes(prefix))


class LauncherWine(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(dir=e2e.WORK_DIR, prefix="launcher-wine-")
        self.prefix = os.path.join(self.work, "wine")

    def tearDown(self):
        for name in os.listdir(self.work):
            stop_prefix(os.path.join(self.work, name))
        shutil.rmtree(self.work, ignore_errors=True)

    def test_a_prefix_that_cannot_be_made_names_its_setting(self):
        a_file = os.path.join(self.work, "a-file")
        open(a_file, "w").close()
        # name, settings (KIVLODE_PREFIX None: unset), the setting named, the cause named
        cases = [
            ("KIVLODE_PREFIX names a file", dict(KIVLODE_PREFIX=a_file), "KIVLODE_PREFIX",
             a_file + " is a file, not a folder"),
            ("KIVLODE_PREFIX under a file", dict(KIVLODE_PREFIX=a_file + "/wine"), "KIVLODE_PREFIX",
             a_file + " is a file, not a folder"),
            ("XDG_DATA_HOME not writable", dict(XDG_DATA_HOME="/sys/kivlode-data"), "XDG_DATA_HOME, /sys/kivlode-data",
             "cannot be made: "),
            ("HOME not writable", dict(HOME="/sys"), "HOME, /sys", "cannot be made: "),
        ]
        for name, settings, setting, cause in cases:
            for arguments in (["-GETLOC"], ["record"], ["where"]):
                with self.subTest(name, arguments=arguments):
                    done = launch(None, *arguments, **settings)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertEqual(done.stdout, "")
                    self.assertIn(setting, done.stderr)
                    self.assertIn(cause, done.stderr)
                    self.assertIn("set KIVLODE_PREFIX to a folder you may write", done.stderr)
                    self.assertNotIn("mkdir:", done.stderr)

    def test_a_prefix_cut_short_is_made_again_or_named(self):
        # At its own default place, where only kivLODE puts anything.
        data = os.path.join(self.work, "data")
        self.prefix = os.path.join(data, "kivlode", "wine")
        parent = os.path.dirname(self.prefix)
        self.addCleanup(lambda: [stop_prefix(os.path.join(parent, n)) for n in os.listdir(parent)]
                        if os.path.isdir(parent) else None)

        def first_start_killed(seconds):
            def make():
                asides = lambda: [os.path.join(parent, n) for n in os.listdir(parent)]  # noqa: E731
                cut_short([LAUNCHER, "-GETLOC"], launcher_env(None, XDG_DATA_HOME=data), seconds, asides)
            return make

        def older_set_up_killed():
            # An older launcher set the prefix up in place.
            cut_short(["wineboot", "-i"], dict(launcher_env(None), WINEPREFIX=self.prefix), 0.5,
                      lambda: [self.prefix])

        def older_whole():
            boot_plain_prefix(self.prefix)

        def link_to_an_empty_folder():
            os.mkdir(os.path.join(self.work, "elsewhere"))
            os.symlink(os.path.join(self.work, "elsewhere"), self.prefix)

        # name, how the prefix was left, whether the next start records, whether it sets a prefix up
        # (None: either; a set-up 2 s in may be whole and in place)
        cases = [
            ("a link to an empty folder", link_to_an_empty_folder, True, True),
            ("a first start killed 0.5 s in", first_start_killed(0.5), True, True),
            ("a first start killed 2 s in", first_start_killed(2.0), True, None),
            ("a whole prefix of an older launcher", older_whole, True, False),
            ("a prefix an older set-up left cut short", older_set_up_killed, False, False),
        ]
        for name, leave, records, sets_up in cases:
            with self.subTest(name):
                self.tearDown()
                os.makedirs(self.work)
                os.makedirs(parent)
                leave()
                done = launch(None, "-GETLOC", XDG_DATA_HOME=data)
                if records:
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn(RECORDED, done.stdout, done.stderr)
                    self.assertEqual([n for n in os.listdir(parent) if "setting-up" in n], [],
                                     "a set-up aside stays behind")
                    self.assertTrue(os.path.isfile(os.path.join(self.prefix, "system.reg")))
                    if sets_up is not None:
                        self.assertEqual("setting up the Wine prefix" in done.stderr, sets_up, done.stderr)
                    again = launch(None, "-GETLOC", XDG_DATA_HOME=data)
                    self.assertIn(RECORDED, again.stdout, again.stderr)
                    self.assertNotIn("setting up", again.stderr)
                else:
                    self.assertEqual(done.returncode, WINE_FAILED, done.stderr)
                    self.assertIn("the Wine prefix %s is damaged" % self.prefix, done.stderr)
                    self.assertIn("Move it away", done.stderr)
                    self.assertTrue(os.path.isdir(os.path.join(self.prefix, "drive_c")), "the prefix was changed")
                    self.assertTrue(wait_until(lambda: not wine_processes(self.prefix), 30),
                                    "Wine processes of the damaged prefix stay")

    def test_a_folder_that_is_not_kivlodes_prefix_is_left_alone(self):
        def another_programs_prefix():
            boot_plain_prefix(self.prefix)

        def documents():
            os.makedirs(os.path.join(self.prefix, "letters"))
            with open(os.path.join(self.prefix, "notes.txt"), "w") as f:
                f.write("mine\n")

        for name, leave in [("another program's Wine prefix", another_programs_prefix), ("documents", documents)]:
            with self.subTest(name):
                self.tearDown()
                os.makedirs(self.work)
                leave()
                before = {p: os.stat(os.path.join(self.prefix, p)).st_mtime_ns for p in os.listdir(self.prefix)}
                for arguments in (["-GETLOC"], ["where"]):
                    done = launch(self.prefix, *arguments)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn("holds files that are not kivLODE's Wine prefix", done.stderr)
                    self.assertIn("set KIVLODE_PREFIX to another", done.stderr)
                self.assertEqual({p: os.stat(os.path.join(self.prefix, p)).st_mtime_ns
                                  for p in os.listdir(self.prefix)}, before)

    def test_a_signal_ends_the_run_and_the_program_with_it(self):
        self.assertEqual(launch(self.prefix, "where").returncode, 3)
        programs = lambda: [p for p in wine_processes(self.prefix) if "kivlode" in command_line(p)]  # noqa: E731
        # (signal, to the whole group as a terminal's Ctrl-C is, the words, the exit code)
        cases = [(signal.SIGINT, True, ["record"], 130),
                 (signal.SIGINT, True, ["-GETLOC"], 130),
                 (signal.SIGINT, True, ["status", "--watch"], 130),
                 (signal.SIGINT, False, ["record"], 130),
                 (signal.SIGTERM, False, ["record"], 143),
                 (signal.SIGTERM, False, ["-GETLOC"], 143),
                 (signal.SIGHUP, False, ["status"], 129)]
        for number, to_group, arguments, code in cases:
            with self.subTest(signal=number.name, group=to_group, arguments=arguments):
                with tempfile.TemporaryFile() as errors:
                    run = subprocess.Popen([LAUNCHER, *arguments], stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True,
                                           env=launcher_env(self.prefix, KIVLODE_GPS="gpsd://127.0.0.1:9"))
                    self.assertTrue(wait_until(programs, 60), "the program did not start")
                    if to_group:
                        os.killpg(run.pid, number)
                    else:
                        run.send_signal(number)
                    self.assertEqual(run.wait(timeout=30), code)
                    self.assertTrue(wait_until(lambda: not programs(), 10),
                                    "left running: " + "; ".join(command_line(p) for p in programs()))

    def test_a_set_up_tool_killed_at_its_exit_is_run_again(self):
        # Wine's server kills a process slow to exit: the tool did its work, its code is lost.
        slow_exit = e2e.build_slow_exit(self.work)
        # What the launcher waits for: Wine's start.exe, which runs the tool by name.
        for tool in ("wineboot", "regedit"):
            with self.subTest(tool):
                marker = os.path.join(self.work, tool + ".slowed")
                done = launch(self.prefix, "where", LD_PRELOAD=slow_exit, SLOW_EXIT_OF="/exec " + tool,
                              SLOW_EXIT_ONCE=marker)
                self.assertTrue(os.path.exists(marker), "no %s was slow to exit" % tool)
                self.assertEqual(done.returncode, 3, done.stderr)
                self.assertIn("no place is recorded yet", done.stderr)
                self.assertIn("setting up the Wine prefix", done.stderr)
                stop_prefix(self.prefix)
                shutil.rmtree(self.prefix)

    def test_a_run_whose_wine_server_ends_ends_with_it(self):
        refused = "gpsd://127.0.0.1:%d" % e2e.free_port()
        launch(self.prefix, "where", KIVLODE_GPS=refused)  # sets the prefix up
        stop_prefix(self.prefix)
        # name, arguments: each would wait for gpsd far longer than the test
        cases = [
            ("-GETLOC", ["-GETLOC"]),
            ("record", ["record"]),
            ("status --watch", ["status", "--watch"]),
        ]
        for name, arguments in cases:
            with self.subTest(name):
                run = Run(self, arguments, refused)
                try:
                    self.assertTrue(wait_until(lambda: wine_server(self.prefix) is not None, 60), "no Wine server")
                    time.sleep(3)  # the run is waiting for gpsd
                    os.kill(wine_server(self.prefix), signal.SIGKILL)
                    errors = run.errors(timeout=60)
                finally:
                    run.end()
                self.assertEqual(run.process.returncode, WINE_FAILED, errors)
                self.assertIn("the Wine server of %s ended during the run" % self.prefix, errors)
                self.assertTrue(wait_until(lambda: not wine_processes(self.prefix), 30),
                                "Wine processes of the prefix stay: %s" % wine_processes(self.prefix))

    def test_no_wine_process_of_a_run_has_a_random_heap(self):
        # A heap whose start is random may cover the page Wine maps at
        # 0x7ffe0000, and that process ends at once with 1: no process of the
        # run may have one (ADDR_NO_RANDOMIZE, 0x0040000, in its personality).
        refused = "gpsd://127.0.0.1:%d" % e2e.free_port()
        launch(self.prefix, "where", KIVLODE_GPS=refused)  # sets the prefix up
        stop_prefix(self.prefix)
        run = Run(self, ["-GETLOC"], refused)
        try:
            # The run waits for gpsd: its program and the prefix's own are up.
            self.assertTrue(wait_until(lambda: any("kivlode.exe" in command_line(pid)
                                                   for pid in wine_processes(self.prefix)), 60), "no kivlode.exe")
            random = {}
            for pid in wine_processes(self.prefix):
                try:
                    with open("/proc/%d/personality" % pid) as f:
                        personality = int(f.read(), 16)
                except OSError:
                    continue  # ended meanwhile
                if not personality & 0x0040000:
                    random[pid] = command_line(pid)
        finally:
            run.end()
        self.assertEqual(random, {})

    def test_a_run_past_its_bound_is_ended(self):
        launch(self.prefix, "where")  # sets the prefix up
        stop_prefix(self.prefix)
        # A server that no longer answers: where's start hangs.
        env = dict(launcher_env(None), WINEPREFIX=self.prefix)
        subprocess.run(["wineserver", "-p"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        self.assertTrue(wait_until(lambda: wine_server(self.prefix) is not None, 60), "no Wine server")
        server = wine_server(self.prefix)
        os.kill(server, signal.SIGSTOP)
        try:
            run = Run(self, ["where"], WALK)
            try:
                errors = run.errors(timeout=60 + 60)
            finally:
                run.end()
        finally:
            os.kill(server, signal.SIGCONT)
        self.assertEqual(run.process.returncode, WINE_FAILED, errors)
        self.assertIn("the run did not end within 60 s, so it was stopped", errors)


class Run:
    """The launcher started with these arguments; its errors go to a file."""

    def __init__(self, case, arguments, gps):
        self.case = case
        self.file = tempfile.TemporaryFile("w+")
        case.addCleanup(self.file.close)
        self.process = subprocess.Popen([LAUNCHER, *arguments], env=launcher_env(case.prefix, KIVLODE_GPS=gps),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.file,
                                        text=True)

    def errors(self, timeout):
        """What it said once it has ended, or a failure when it does not end in time."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.case.fail("the launcher did not end within %d s" % timeout)
        self.file.seek(0)
        return self.file.read()

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
            stop_prefix(self.case.prefix)

if __name__ == "__main__":
    unittest.main()
