"""What the tests of the installed kivlode share: scripts/install into a
throwaway HOME, from a copy of the source tree that is then deleted, and no
display, so the bubbles stay off the shared screen."""
import glob
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from kivlode_e2e import KIVLODE_EXE

ROOT = os.environ["KIVLODE_SOURCE_DIR"]
CLI_EXE = os.environ["KIVLODE_CLI_LINUX"]
LAUNCHER = os.environ["KIVLODE_LAUNCHER_LINUX"]
CAR_RECORDER = os.path.join(os.path.dirname(os.path.dirname(LAUNCHER)), "car", "kivlode-car-recorder")
NO_RECEIVER = "gpsd://127.0.0.1:9"


def tree(path):
    found = set()
    for folder, dirs, files in os.walk(path):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), path))
    return found


class InstalledCase(unittest.TestCase):
    """scripts/install into a HOME of the class's own; the tests run the
    installed kivlode there, as its user would."""

    install_arguments = []

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kivlode-installed-")
        cls.home = os.path.join(cls.work, "home")
        # A user's cache folder, there in every home, which GLib's programs
        # (gdbus, for the bubbles) make when it is missing.
        os.makedirs(os.path.join(cls.home, ".cache"))
        cls.home_before = tree(cls.home)
        # A new user's environment: none of kivLODE's settings, and no session
        # bus, so no bubble reaches the desktop of whoever runs the tests.
        cls.env = {k: v for k, v in os.environ.items()
                   if k not in ("WINEPREFIX", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DISPLAY", "KIVLODE_EXE",
                                "KIVLODE_GPS", "KIVLODE_SCREEN", "KIVLODE_BUBBLE", "DBUS_SESSION_BUS_ADDRESS",
                                "XDG_RUNTIME_DIR", "PREFIX")}
        cls.env["HOME"] = cls.home
        cls.env["WINEDEBUG"] = "-all"
        # A user's own Wine overrides, which kivLODE's prefix must not let
        # Wine's menu builder loose with.
        cls.env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
        # No display: the bubbles stay off the shared screen; the runs
        # complete all the same.
        # This build's programs, so the install needs no second build.
        binaries = os.path.join(cls.work, "binaries")
        os.makedirs(binaries)
        for program in (KIVLODE_EXE, CLI_EXE, os.path.join(os.path.dirname(CLI_EXE), "kivlode-shell-host.exe"),
                        LAUNCHER, CAR_RECORDER):
            shutil.copy2(program, binaries)
        cls.env["KIVLODE_BINARIES"] = binaries
        source = os.path.join(cls.work, "source")
        files = subprocess.run(["git", "-C", ROOT, "ls-files", "-co", "--exclude-standard"],
                               capture_output=True, text=True, check=True).stdout.split("\n")
        for name in filter(None, files):
            if os.path.isfile(os.path.join(ROOT, name)):
                os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
                shutil.copy2(os.path.join(ROOT, name), os.path.join(source, name))
        done = subprocess.run([os.path.join(source, "scripts", "install"), *cls.install_arguments],
                              env=cls.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=600)
        assert done.returncode == 0, done.stdout + done.stderr
        shutil.rmtree(source)
        cls.bin = os.path.join(cls.home, ".local", "bin", "kivlode")
        cls.lib = os.path.join(cls.home, ".local", "lib", "kivlode")
        cls.prefix = os.path.join(cls.home, ".local", "share", "kivlode", "wine")
        with open(os.path.join(ROOT, "VERSION")) as f:
            cls.version = f.read().strip()

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=dict(cls.env, WINEPREFIX=cls.prefix), stdin=subprocess.DEVNULL,
                       capture_output=True)
        shutil.rmtree(cls.work, ignore_errors=True)

    def kivlode(self, *arguments, gps=None, timeout=120, **variables):
        env = dict(self.env, **variables)
        if gps is not None:
            env["KIVLODE_GPS"] = gps
        return subprocess.run([self.bin, *arguments], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)

    def wine_env(self):
        """For wine run here in the prefix, as the launcher runs it: without
        the menu builder, which would leave its folders in HOME."""
        return dict(self.env, WINEPREFIX=self.prefix,
                    WINEDLLOVERRIDES="winemenubuilder.exe=d;" + self.env["WINEDLLOVERRIDES"])

    def registry(self):
        """The destination record as the prefix's registry holds it."""
        done = subprocess.run(["wine", "reg", "query", r"HKLM\Software\Orm Instruments\kivLODE"],
                              env=self.wine_env(), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True)
        values = {}
        for line in done.stdout.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[1] == "REG_DWORD":
                values[parts[0]] = int(parts[2], 16)
            elif len(parts) == 3 and parts[1] == "REG_BINARY":
                values[parts[0]] = struct.unpack("<d", bytes.fromhex(parts[2]))[0]
        return values

    def clear_record(self):
        subprocess.run(["wine", "reg", "delete", r"HKLM\Software\Orm Instruments\kivLODE", "/f"],
                       env=self.wine_env(), stdin=subprocess.DEVNULL, capture_output=True)

    def reg(self, *arguments):
        subprocess.run(["wine", "reg", *arguments, "/f"], env=self.wine_env(),
                       stdin=subprocess.DEVNULL, capture_output=True, check=True)

    def log(self):
        """The program's log in the prefix, or "" before the first problem."""
        found = glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "AppData", "Local", "kivLODE",
                                       "kivlode.log"))
        if not found:
            return ""
        with open(found[0], encoding="utf-8") as f:
            return f.read()
