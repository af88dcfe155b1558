"""A desktop that is not the phone's, for the tests of the phone screen's
frame: an X display of the test's own (Xvfb, 1024x768) with a window manager
(openbox, with taskbar margins at the top and left of the work area), and a
Wine prefix of the test's own with no virtual desktop, its server and its
desktop process up."""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from waiting import wait_until  # noqa: E402

def frame_arguments():
    """The command line both frame tests take: the program, the probe, the
    desktop keeper, the prefix's environment script and a work folder."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--keeper", required=True, help="desktop_keeper.exe")
    parser.add_argument("--wine-env", required=True)
    parser.add_argument("--work", required=True)
    return parser.parse_args()


# A minimized window's placement is in workspace coordinates, off by these.
TOP_MARGIN = 40
LEFT_MARGIN = 30


class FrameDesktop:
    def __init__(self, work, exe, wine_env):
        self.work = os.path.abspath(work)
        self.wine_env = wine_env
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.log_path = os.path.join(self.work, "log")
        self.log = open(self.log_path, "ab")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("KIVLODE_")}
        self.env.update(WINEPREFIX=os.path.join(self.work, "prefix"), KIVLODE_GPS="gpsd://127.0.0.1:9",
                        KIVLODE_BUBBLE="device", KIVLODE_EXE="Z:" + os.path.abspath(exe).replace("/", "\\"))
        self.programs = []
        self.xvfb = None
        self.window_manager = None

    def start(self, keeper):
        """The display, the window manager, the prefix's server and its
        desktop process; what failed, or None."""
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=[write_fd], stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=self.log)
        os.close(write_fd)
        # Xvfb writes the number and its line end in two writes, and ends when
        # the second finds the pipe closed: read through the line end.
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_fd, 64)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        if not number.strip():
            return "Xvfb gave no display number"
        self.env["DISPLAY"] = ":" + number.decode().strip()
        with open("/etc/xdg/openbox/rc.xml") as config:
            openbox_config = config.read()
        margins = "<margins><top>%d</top><bottom>0</bottom><left>%d</left><right>0</right></margins>" % (
            TOP_MARGIN, LEFT_MARGIN)
        openbox_config, found = re.subn(r"<margins>.*?</margins>", margins, openbox_config, flags=re.S)
        if found != 1:
            return "no margins in openbox's rc.xml to set"
        config_path = os.path.join(self.work, "openbox-rc.xml")
        with open(config_path, "w") as config:
            config.write(openbox_config)
        self.window_manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config_path],
                                               env=self.env, stdin=subprocess.DEVNULL, stdout=self.log,
                                               stderr=self.log)
        if not wait_until(self.window_manager_up, timeout=120):
            return "the window manager did not come up"
        if self.shell("wine_start_server") != 0:
            return "the test prefix did not boot"
        # The desktop process first, holding no probe's output pipe.
        ready = os.path.join(self.work, "keeper.ready")
        self.popen("wine", keeper, "Z:" + ready.replace("/", "\\"))
        if not wait_until(lambda: os.path.exists(ready), timeout=180):
            return "the desktop keeper did not come up"
        return None

    def window_manager_up(self):
        return "window id" in self.output("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")

    def shell(self, command, timeout=240):
        """A bash command with scripts/wine-env sourced; its exit code."""
        return subprocess.run(["bash", "-c", 'source "$0" && ' + command, self.wine_env], env=self.env,
                              stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                              timeout=timeout).returncode

    def output(self, *command, timeout=60):
        done = subprocess.run(list(command), env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=timeout)
        return done.stdout

    def run(self, *command, timeout=60):
        return subprocess.run(list(command), env=self.env, stdin=subprocess.DEVNULL, stdout=self.log,
                              stderr=self.log, timeout=timeout)

    def popen(self, *command):
        """A program ended (killed if need be) when the desktop stops."""
        program = subprocess.Popen(list(command), env=self.env, stdin=subprocess.DEVNULL, stdout=self.log,
                                   stderr=self.log)
        self.programs.append(program)
        return program

    def stop(self):
        for program in self.programs:
            if program.poll() is None:
                program.kill()
        self.shell("wine_stop_server", timeout=60)
        for process in (self.window_manager, self.xvfb):
            if process is not None:
                process.kill()

    def x_origin(self, window):
        info = self.output("xwininfo", "-id", window)
        x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
        y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
        return (int(x.group(1)), int(y.group(1))) if x and y else None

    def x_mapped(self, window):
        return "IsViewable" in self.output("xwininfo", "-id", window)

    def xdotool(self, *command):
        self.run("xdotool", *command)


def probe_report(desktop, probe, command):
    """The probe's "key value" lines as a dict."""
    report = {}
    for line in desktop.output("wine", probe, command).splitlines():
        key, _, rest = line.strip().partition(" ")
        report[key] = rest
    return report


def numbers(text):
    return [int(n) for n in text.split()]
