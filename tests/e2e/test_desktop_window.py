"""The window that holds the phone screen on Linux, through the launcher:
Wine's virtual desktop, as the user's desktop sees it, is titled kivLODE,
carries the program's icon, and its class is the one the desktop entries
name (StartupWMClass), so a dock groups the window with its entry."""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import kivlode_e2e as e2e

ROOT = os.path.dirname(e2e.SAMPLES_DIR)
LAUNCHER = os.path.join(ROOT, "scripts", "kivlode")
sys.path.insert(0, os.path.join(ROOT, "app", "art"))
import make_art  # noqa: E402


def xprop(window, *names):
    return subprocess.run(["xprop", "-id", window, "-notype", *names], capture_output=True, text=True).stdout


def our_windows(prefix):
    """The top-level windows of the display whose process runs in prefix."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    found = []
    for window in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M):
        pid = re.search(r"_NET_WM_PID = (\d+)", xprop(window, "_NET_WM_PID"))
        try:
            with open("/proc/%s/environ" % pid.group(1), "rb") as f:
                ours = ("WINEPREFIX=" + prefix).encode() in f.read().split(b"\0")
        except (AttributeError, OSError):
            ours = False
        if ours:
            found.append(window)
    return found


class DesktopWindow(unittest.TestCase):
    def test_the_phone_screen_is_named_as_the_program(self):
        prefix = tempfile.mkdtemp(dir=e2e.WORK_DIR, prefix="desktop-window-") + "/wine"
        env = dict(os.environ, KIVLODE_PREFIX=prefix, KIVLODE_EXE=e2e.KIVLODE_EXE, KIVLODE_GPS="gpsd://127.0.0.1:9")
        with tempfile.TemporaryFile() as errors:
            run = subprocess.Popen([LAUNCHER], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=errors)
            try:
                # A first start sets the prefix up: minutes on a busy machine.
                deadline = time.monotonic() + 240
                named = []
                while not named and time.monotonic() < deadline and run.poll() is None:
                    named = [w for w in our_windows(prefix) if 'WM_CLASS = "kivlode", "kivLODE"' in xprop(w, "WM_CLASS")]
                    time.sleep(0.2)
                errors.seek(0)
                self.assertTrue(named, "no window of class kivLODE; the launcher said: " + errors.read().decode())
                window = named[0]
                self.assertIn('WM_NAME = "kivLODE"', xprop(window, "WM_NAME"))
                self.assertIn('_NET_WM_NAME = "kivLODE"', xprop(window, "_NET_WM_NAME"))
                # The icon: each size of the program's, pixel for pixel.
                text = xprop(window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
                values = [int(v) for v in re.findall(r"\d+", text.partition("=")[2])]
                expected = []
                for size in make_art.APP_ICON_SIZES:
                    image = make_art.shown_8bpp(make_art.car_image(size))
                    expected += [size, size] + [(round(a) << 24) | (round(r) << 16) | (round(g) << 8) | round(b)
                                                for row in image for r, g, b, a in row]
                self.assertEqual(values, expected)
                self.assertEqual(len([w for w in our_windows(prefix) if "Wine desktop" in xprop(w, "WM_NAME")]), 0)
            finally:
                run.send_signal(signal.SIGTERM)
                code = run.wait(timeout=30)
                subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                               stdin=subprocess.DEVNULL, capture_output=True)
        self.assertEqual(code, 128 + signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
