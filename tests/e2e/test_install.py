"""scripts/install into a throwaway HOME, from a copy of the source tree that
is then deleted: the installed kivlode and its words under real Wine and a
real gpsd, the desktop entries and icons, the Bluetooth recorder against a
stand-in bluetoothctl, and --uninstall removing exactly what was put there."""
import json
import math
import os
import re
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

from installed import NO_RECEIVER, ROOT, InstalledCase, tree
from kivlode_e2e import NMEA_DIR, Gpsfake, epoch, seconds_hms, write_fixture
import private_bus  # from tests/support, on the path once kivlode_e2e is imported
from waiting import wait_until


def png_pixels(path):
    """RGBA rows of an 8-bit RGBA PNG without filters, as make_art writes."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    return [[tuple(raw[y * stride + 1 + 4 * x:y * stride + 5 + 4 * x]) for x in range(width)]
            for y in range(height)]


def ico_pixels(path, size):
    """RGBA rows of the 8-bit image of that size in an .ico: palette colour
    where the mask is clear, transparent where it is set."""
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack("<H", data[4:6])[0]
    for i in range(count):
        w, _, _, _, _, bits, length, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        if (w or 256) == size and bits == 8:
            image = data[offset:offset + length]
            table = image[40:40 + 1024]
            xor = image[1064:1064 + size * size]
            mask_stride = (size + 31) // 32 * 4
            mask = image[1064 + size * size:]
            rows = []
            for y in range(size):
                src = size - 1 - y
                row = []
                for x in range(size):
                    clear = mask[src * mask_stride + x // 8] & (0x80 >> (x % 8))
                    b, g, r, _ = table[4 * xor[src * size + x]:4 * xor[src * size + x] + 4]
                    row.append((0, 0, 0, 0) if clear else (r, g, b, 255))
                rows.append(row)
            return rows
    raise AssertionError("no %d-pixel 8-bit image in %s" % (size, path))


CAR = "00:11:22:33:44:55"


class Installed(InstalledCase):
    install_arguments = ["--with-car", CAR.lower()]

    def test_1_words_of_the_installed_kivlode(self):
        # A serial port as a receiver's simulator has one: a pseudo-terminal.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        port = os.ttyname(slave)
        with Gpsfake(os.path.join(NMEA_DIR, "haicom-305N.log")) as gpsd:
            # (arguments, source, exit code, text in standard output, text in standard error)
            cases = [
                (["link", "COM3", port], None, 0, "COM3 is now " + port, ""),
                (["link", "COM4", "/dev/null"], None, 2, "", "/dev/null is not a serial port"),
                (["link", "COM4", "/dev/tty"], None, 2, "", "/dev/tty is a terminal, not a serial port"),
                (["link", "COM3", "/dev/no-such-device"], None, 2, "", "no device /dev/no-such-device"),
                (["link", "LPT1", "/dev/null"], None, 2, "", "not a serial port COM1 to COM255"),
                (["link", "COM256", "/dev/null"], None, 2, "", "'COM256' is not a serial port COM1 to COM255"),
                (["link", "COM0", "/dev/null"], None, 2, "", "not a serial port COM1 to COM255"),
                (["link", "COM6", "/tmp"], None, 2, "", "/tmp is not a character device"),
                (["link", "COM6", "/etc/hostname"], None, 2, "", "/etc/hostname is not a character device"),
                (["link", "COM3", port, "extra"], None, 64, "", "kivlode link: it takes a serial port and a device"),
                (["link"], None, 64, "", "kivlode link: it takes a serial port and a device"),
                (["link", "com255", port], None, 0, "COM255 is now " + port, ""),
                (["link", "--unset", "COM255"], None, 0, "COM255 is no longer linked", ""),
                (["link", "--unset", "COM255"], None, 0, "COM255 was not linked", ""),
                (["--version"], None, 0, "kivlode " + self.version, ""),
                (["--help"], None, 0, "kivlode status [--json] [--watch [--arrive [METRES]]] [--timeout S]", ""),
                (["where"], None, 3, "", "no place is recorded yet"),
                (["where", "--json"], None, 3, "", "no place is recorded yet"),
                (["where", "--nonsense"], None, 64, "", "kivlode where: unknown option --nonsense"),
                (["status", "--timeout", "abc"], None, 64, "", "kivlode status: --timeout takes whole seconds"),
                (["record", "now"], None, 64, "", "kivlode record: 'now' is not an argument that record takes"),
                (["status"], "gpsd:127.0.0.1:29470", 2, "", "cannot be used"),
                (["status", "--timeout", "2"], NO_RECEIVER, 3, "", "no fix from gpsd://127.0.0.1:9 within 2 s"),
                (["status", "--timeout", "0"], NO_RECEIVER, 64, "", "--timeout takes whole seconds"),
                (["status", "--timeout", "30"], gpsd.source, 0, "way        no place recorded", ""),
                # The path as the user wrote it, relative ones made absolute.
                (["record"], "file:/no/such/walk.nmea", 2, "", "no file /no/such/walk.nmea;"),
                (["record"], "file:no-such-walk.nmea", 2, "", "no file %s/no-such-walk.nmea;" % os.getcwd()),
                (["record"], gpsd.source, 0, "recorded   ", ""),
                (["status", "--timeout", "30"], gpsd.source, 0, "to the recorded place", ""),
            ]
            for arguments, gps, code, out, err in cases:
                with self.subTest(arguments=arguments, gps=gps):
                    done = self.kivlode(*arguments, gps=gps)
                    stdout, stderr = done.stdout.decode(), done.stderr.decode()
                    self.assertEqual(done.returncode, code, stdout + stderr)
                    self.assertIn(out, stdout)
                    self.assertIn(err, stderr)
                    # The user typed kivlode: no text names the program behind it.
                    self.assertNotIn("kivlode-cli", stdout + stderr)
            self.assertEqual(os.readlink(os.path.join(self.prefix, "dosdevices", "com3")), port)
            self.assertFalse(os.path.lexists(os.path.join(self.prefix, "dosdevices", "com255")))

            # The place just recorded, as text and as JSON, is the registry's.
            stored = self.registry()
            # The eight, and the fix's uncertainty: gpsd gave one.
            self.assertEqual(len(stored), 9, stored)
            self.assertGreater(stored["UncertaintyCm"], 0)
            geo = "geo:%.6f,%.6f;u=%.1f" % (stored["lat"], stored["long"], math.ceil(stored["UncertaintyCm"] / 10) / 10)
            report = json.loads(self.kivlode("where", "--json").stdout)
            self.assertEqual(report["latitude"], stored["lat"])
            self.assertEqual(report["longitude"], stored["long"])
            self.assertEqual(report["utc"], "%04d-%02d-%02dT%02d:%02d:%02dZ" % tuple(
                stored[n] for n in ("TimeYear", "TimeMonth", "TimeDay", "TimeHour", "TimeMin", "TimeSec")))
            self.assertEqual(report["geo_uri"], geo)
            self.assertIn("mlat=%.6f&mlon=%.6f" % (stored["lat"], stored["long"]), report["openstreetmap"])
            self.assertGreater(report["seconds_ago"], 0)
            text = self.kivlode("where").stdout
            self.assertRegex(text.decode(), r"(?m)^recorded   %s UTC\nlocal      \d{4}-\d\d-\d\d \d\d:\d\d:\d\d "
                             r"\(UTC[+-]\d\d:\d\d\)\nago        \d+ (s|min \d+ s|h \d+ min|d \d+ h)$"
                             % report["utc"].replace("T", " ").rstrip("Z"))
            self.assertIn(("latitude   %.6f\u00b0\n" % stored["lat"]).encode("utf-8"), text)
            self.assertIn(("geo        %s\n" % geo).encode(), text)

            # A fix from the same receiver: the way back is short, and named.
            status = json.loads(self.kivlode("status", "--json", "--timeout", "30", gps=gpsd.source).stdout)
            self.assertIn(status["fix_type"], ("2D", "3D"))
            self.assertEqual(status["destination"]["latitude"], stored["lat"])
            self.assertLess(status["destination"]["distance_m"], 1000)
            self.assertIn(status["destination"]["compass"], ["N", "NE", "E", "SE", "S", "SW", "W", "NW"])
            watch = self.kivlode("status", "--watch", "--json", "--timeout", "4", gps=gpsd.source)
            lines = watch.stdout.decode().splitlines()
            self.assertEqual(watch.returncode, 0, watch.stderr)
            self.assertGreater(len(lines), 1, lines)
            self.assertTrue(all("latitude" in json.loads(line) for line in lines))
            watch = self.kivlode("status", "--watch", "--timeout", "3", gps=gpsd.source)
            self.assertEqual(watch.returncode, 0, watch.stderr)
            for line in watch.stdout.decode().splitlines():
                # The accuracy where gpsd's report of that moment gave one.
                self.assertRegex(line, "^\\d\\d:\\d\\d:\\d\\d UTC  -?\\d+\\.\\d{6}\u00b0  -?\\d+\\.\\d{6}\u00b0"
                                       "(  \u00b1\\d+\\.\\d m)?  [23]D  "
                                       "\\d+( m|\\.\\d\\d km) (N|NE|E|SE|S|SW|W|NW) \\(\\d+\u00b0\\) to the recorded place$")

        # A damaged record is named, never shown as a place.
        key = r"HKLM\Software\Orm Instruments\kivLODE"
        for value, kind, data, problem in [("lat", "REG_DWORD", "7", "lat is missing"),
                                           ("TimeMonth", "REG_DWORD", "13", "TimeMonth is 13")]:
            with self.subTest(damaged=value):
                self.reg("add", key, "/v", value, "/t", kind, "/d", data)
                for word in ("where", "status"):
                    logged = len(self.log())
                    done = self.kivlode(word, gps=NO_RECEIVER)
                    self.assertEqual(done.returncode, 5, (word, done.stdout))
                    self.assertIn(problem, done.stderr.decode())
                    self.assertIn("kivLODE %s: the recorded place is damaged: " % word, self.log()[logged:])
                self.reg("delete", key)

    def test_1_help_and_guides_say_what_the_program_takes(self):
        done = self.kivlode("status", gps="nonsense")
        self.assertEqual(done.returncode, 2, done.stderr)
        forms = re.search(r"use (gpsd://\S+), (serial:\S+) or (file:\S+)$", done.stderr.decode().strip())
        self.assertIsNotNone(forms, done.stderr)
        help_text = self.kivlode("--help").stdout.decode()
        with open(os.path.join(ROOT, "README.md")) as f:
            readme = f.read()
        with open(os.path.join(ROOT, "docs", "windows.txt")) as f:
            windows_guide = f.read()
        for form in forms.groups():
            for name, text in [("--help", help_text), ("README.md", readme), ("docs/windows.txt", windows_guide)]:
                with self.subTest(form=form, text=name):
                    self.assertIn(form, text)
        # The exit codes of each word, as --help, the README's table and the
        # manual page's EXIT STATUS give them.
        with open(os.path.join(ROOT, "docs", "kivlode.1.scd")) as f:
            manual = f.read()
        for word in ("record", "undo", "where", "status", "car"):
            with self.subTest(word=word):
                entry = re.search(r"(?ms)^  kivlode %s\b.*?(?=^  kivlode |^\n)" % word, help_text).group(0)
                row = re.search(r"(?m)^\| `kivlode %s\b[^|]*\|[^|]*\| ([^|]*) \|$" % word, readme).group(1)
                status = re.search(r"(?ms)^\*%s\*: (.*?)\n\n" % word, manual).group(1)
                codes = set(re.findall(r"\b(\d)\b", entry.split("exit", 1)[1]))
                self.assertEqual(codes, set(re.findall(r"(?:^|; )(\d)\b", row)), (entry, row))
                self.assertEqual(codes, set(re.findall(r"(?:^|; )(\d)\b", status)), (entry, status))

    def test_3_record_without_a_fix_in_time(self):
        started = time.monotonic()
        done = self.kivlode("record", gps=NO_RECEIVER, timeout=150)
        self.assertEqual(done.returncode, 3, done.stderr)
        # The cause, as -GETLOC's bubble and status give it, and what to do.
        self.assertIn("no GPS fix came within 60 s: no answer from gpsd at 127.0.0.1:9: connection refused; "
                      "the recorded place is unchanged; is gpsd running there", done.stderr.decode())
        self.assertIn("kivlode config gps gpsd://HOST:PORT", done.stderr.decode())
        self.assertGreaterEqual(time.monotonic() - started, 59)
        self.assertRegex(self.log(), r"\] kivLODE: no GPS fix came within 60 s: no answer from gpsd at "
                                     r"127.0.0.1:9: connection refused\r?\n")

    def test_3_manual_page_and_completion(self):
        # man-db finds the page from the PATH alone, as it would for the user.
        env = {k: v for k, v in self.env.items() if k not in ("MANPATH",)}
        env["PATH"] = os.path.dirname(self.bin) + os.pathsep + "/usr/bin:/bin"
        env["MANPAGER"] = env["PAGER"] = "cat"
        env["MANWIDTH"] = "200"
        found = subprocess.run(["man", "-w", "kivlode"], env=env, capture_output=True, text=True)
        self.assertEqual(found.stdout.strip(), os.path.join(self.home, ".local", "share", "man", "man1", "kivlode.1"),
                         found.stderr)
        page = subprocess.run(["man", "kivlode"], env=env, capture_output=True, text=True).stdout
        help_text = self.kivlode("--help").stdout.decode()
        words = set(re.findall(r"(?m)^  kivlode (\S+)", help_text)) - {"|"}
        self.assertTrue({"-GETLOC", "record", "undo", "where", "status", "link", "config", "--help"} <= words, words)
        settings = {"gps", "screen", "bubble", "KIVLODE_GPS", "KIVLODE_SCREEN", "KIVLODE_BUBBLE", "KIVLODE_PREFIX"}
        for item in sorted(words | settings | {"64", "141", "kivlode.log", ".config/kivlode/environment"}):
            with self.subTest(manual=item):
                self.assertIn(item, page)
        # bash-completion loads it by the command's name from the user's folder.
        script = ("source /usr/share/bash-completion/bash_completion; __load_completion kivlode || exit 9;"
                  'for line in "$@"; do read -ra COMP_WORDS <<<"$line"; [[ $line == *" " ]] && COMP_WORDS+=("");'
                  'COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _kivlode; echo "${COMPREPLY[*]}"; done')
        cases = [("kivlode ", "where status record undo link config car -GETLOC --help --version --uninstall"),
                 ("kivlode car ", "--off"),
                 ("kivlode st", "status"), ("kivlode where ", "--json --gpx --qr --clear-limit"),
                 ("kivlode record ", "--for --until"), ("kivlode record --for ", ""),
                 ("kivlode status --w", "--watch"), ("kivlode config ", "gps screen bubble remind"),
                 ("kivlode config remind ", "5m 10m 15m 30m --unset"),
                 ("kivlode config screen ", "qvga vga --unset"), ("kivlode config bubble d", "desktop device")]
        done = subprocess.run(["bash", "-c", script, "complete", *[line for line, _ in cases]],
                              env=dict(self.env, PATH=env["PATH"]), capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        for (line, expected), got in zip(cases, done.stdout.splitlines()):
            with self.subTest(completing=line):
                self.assertEqual(got.split(), expected.split())

    def test_3_desktop_entries_and_icons(self):
        applications = os.path.join(self.home, ".local", "share", "applications")
        for name, title, exec_line in [("kivlode.desktop", "kivLODE", '"%s"' % self.bin),
                                       ("kivlode-record.desktop", "kivLODE: record location",
                                        '"%s" record' % self.bin)]:
            with self.subTest(entry=name):
                path = os.path.join(applications, name)
                done = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                with open(path) as f:
                    lines = f.read().splitlines()
                self.assertIn("Name=" + title, lines)
                self.assertIn("Exec=" + exec_line, lines)
                self.assertIn("Icon=kivlode", lines)
                # The class the launcher gives the window that holds the phone screen.
                self.assertIn("StartupWMClass=kivLODE", lines)
        for size in (16, 24, 32, 48):
            with self.subTest(icon=size):
                png = os.path.join(self.home, ".local", "share", "icons", "hicolor", "%dx%d" % (size, size),
                                   "apps", "kivlode.png")
                self.assertEqual(png_pixels(png), ico_pixels(os.path.join(ROOT, "app", "art", "kivlode.ico"), size))
        # --with-car: the recorder's autostart entry, as kivlode car writes it.
        entry = os.path.join(self.home, ".config", "autostart", "kivlode-car.desktop")
        done = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        with open(entry) as f:
            lines = f.read().splitlines()
        self.assertIn('Exec="%s/kivlode-car-recorder" %s' % (self.lib, CAR), lines)
        self.assertIn("TryExec=%s/kivlode-car-recorder" % self.lib, lines)

    def test_2_car_recorder_records_through_the_installed_kivlode(self):
        # The installed recorder, as its entry starts it, against BlueZ on a
        # system bus of the test's own; it finds the installed kivlode, whose
        # record reads the source from the settings file.
        fixture = write_fixture("install-car.nmea", [epoch(seconds_hms(9 * 3600, s), (47.25, 8.5)) for s in range(5)])
        self.clear_record()
        configured = self.kivlode("config", "gps", "file:" + fixture)
        self.assertEqual(configured.returncode, 0, configured.stderr)
        self.addCleanup(self.kivlode, "config", "gps", "--unset")
        bus, address = private_bus.start_bus(tempfile.mkdtemp(dir=self.work) + "/system")
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        bluez = private_bus.Mock(address, "bluez5", "org.bluez")
        self.addCleanup(bluez.stop)
        private_bus.call(address, "org.bluez", "/org/bluez", "org.bluez.Mock.AddAdapter", "hci0", "install-test")
        device = private_bus.call(address, "org.bluez", "/org/bluez", "org.bluez.Mock.AddDevice", "hci0", CAR,
                                  "Car").split("'")[1]
        private_bus.call(address, "org.bluez", device, "org.bluez.Device1.Connect")
        env = {k: v for k, v in self.env.items() if k not in ("KIVLODE_GPS", "KIVLODE_COMMAND")}
        # A session's runtime folder, where the recorder keeps its lock.
        env.update(DBUS_SYSTEM_BUS_ADDRESS=address, KIVLODE_CAR_AWAY="1", XDG_RUNTIME_DIR=tempfile.mkdtemp(dir=self.work))
        recorder = subprocess.Popen([os.path.join(self.lib, "kivlode-car-recorder"), CAR], env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            # Its first line says it listens: a disconnect now is heard.
            first = recorder.stdout.readline().decode()
            self.assertIn("watching %s: a disconnect that lasts 1 s records the place with %s record" % (CAR, self.bin),
                          first)
            private_bus.call(address, "org.bluez", device, "org.bluez.Device1.Disconnect")
            deadline = time.monotonic() + 150
            while self.registry().get("lat") != 47.25 and time.monotonic() < deadline:
                time.sleep(0.5)
        finally:
            recorder.terminate()
            log = first + recorder.communicate(timeout=30)[0].decode()
        self.assertEqual(self.registry().get("lat"), 47.25, log)
        self.assertEqual(log.count("kivlode record recorded the place"), 1, log)

    def test_4_uninstall_removes_exactly_what_was_put_there(self):
        with open(os.path.join(self.lib, "installed-files")) as f:
            listed = {os.path.relpath(line.split(" ", 1)[1], self.home) for line in f.read().splitlines()}
        self.assertIn(os.path.join(".local", "bin", "kivlode"), listed)
        # A time limit with its reminder waiting: that process goes with the
        # program, the limit's file stays with what is the user's.
        walk = write_fixture("install-limit.nmea", [epoch("1200%02d" % i, (47.25, 8.5)) for i in range(3)])
        recorded = self.kivlode("record", "--for", "2h", gps="file:" + walk)
        self.assertEqual(recorded.returncode, 0, recorded.stderr)
        limit_file = os.path.join(self.home, ".local", "state", "kivlode", "limit")
        with open(limit_file) as f:
            reminder = int(re.search(r"^KIVLODE_LIMIT_REMINDER=(\d+)$", f.read(), re.M).group(1))
        self.assertTrue(os.path.exists("/proc/%d" % reminder))
        installed = tree(self.home)
        # The installed launcher removes it, with no source tree.
        done = subprocess.run([self.bin, "--uninstall"], env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("The parking time limit's reminder is ended.", done.stdout)
        self.assertIn("the parking time limit: %s\n    (rm '%s' removes it)" % (limit_file, limit_file), done.stdout)
        self.assertTrue(wait_until(lambda: not os.path.exists("/proc/%d" % reminder), 10), "the reminder stays")
        self.assertIn("the Wine prefix, with the recorded place: %s\n    (rm -rf '%s' removes it)" %
                      (self.prefix, self.prefix), done.stdout)
        settings = os.path.join(self.home, ".config", "kivlode", "environment")
        self.assertEqual("the settings: " + settings in done.stdout, os.path.exists(settings), done.stdout)
        self.assertIn("the car recorder's autostart entry, which starts nothing now: %s" %
                      os.path.join(self.home, ".config", "autostart", "kivlode-car.desktop"), done.stdout)
        left = tree(self.home)
        # Folders the install made go only when nothing else is in them.
        self.assertEqual(installed - left, {p for p in listed if p not in left})
        self.assertEqual({p for p in listed if p in left},
                         {p for p in listed if os.path.isdir(os.path.join(self.home, p)) and
                          os.listdir(os.path.join(self.home, p))})
        self.assertTrue(self.home_before <= left)
        self.assertTrue(os.path.isdir(self.prefix), "the prefix, with the recorded place, stays")
        # Nothing else stays: the prefix, and the settings the user wrote.
        kept = [os.path.relpath(self.prefix, self.home), os.path.join(".config", "kivlode"),
                os.path.join(".config", "autostart", "kivlode-car.desktop"), os.path.join(".local", "state", "kivlode")]
        stray = {p for p in left - self.home_before
                 if not any(p == k or p.startswith(k + os.sep) or k.startswith(p + os.sep) for k in kept)}
        self.assertEqual(stray, set())


if __name__ == "__main__":
    unittest.main()
