"""The installed kivlode in a terminal: words it does not know, the settings
that persist, status --watch in a pipe, and messages that say what to do,
each problem also in the log."""
import json
import math
import os
import pty
import re
import select
import signal
import subprocess
import time
import unittest

from installed import NO_RECEIVER, ROOT, InstalledCase
from kivlode_e2e import NMEA_DIR, Gpsfake, epoch, seconds_hms, sentence, write_fixture


def gpsd_errors(capture):
    """{"HH:MM:SS": eph} of the fixes gpsd reported for a capture, by time of
    day: a capture of an earlier GPS era may be dated otherwise here."""
    errors = {}
    with open(os.path.join(NMEA_DIR, capture + ".chk"), encoding="utf-8", errors="replace") as chk:
        for line in chk:
            report = json.loads(line) if line.startswith("{") else {}
            if report.get("class") == "TPV" and report.get("mode", 0) >= 2 and "time" in report and \
                    report.get("eph"):
                errors.setdefault(report["time"][11:19], set()).add(report["eph"])
    return errors


def uncertainty_texts(metres):
    """The u a geo: URI may give for gpsd's error: rounded up to the
    decimetre, from the centimetre either side (the receiver's HDOP is a
    float on its way)."""
    centimetres = round(metres * 100)
    return {"%.1f" % (math.ceil(c / 10) / 10) for c in (centimetres - 1, centimetres, centimetres + 1)}


# Where the arrival cases record the place, and how far a degree north is there.
ARRIVAL_PLACE = (47.25, 8.5)
METRES_PER_DEGREE_NORTH = 111180.0


def way_walk(name, start_hour, ways):
    """A capture of fixes a second apart, each about ways[i] metres north of
    ARRIVAL_PLACE."""
    return write_fixture(name, [epoch(seconds_hms(start_hour * 3600, s),
                                      (ARRIVAL_PLACE[0] + way / METRES_PER_DEGREE_NORTH, ARRIVAL_PLACE[1]))
                                for s, way in enumerate(ways)])


def walk(name, start_hour, seconds):
    """A capture of fixes a second apart, each at its own place."""
    return write_fixture(name, [epoch(seconds_hms(start_hour * 3600, s), (47.25 + s * 1e-4, 8.5))
                                for s in range(seconds)])


class Terminal(InstalledCase):
    def settings_path(self):
        return os.path.join(self.home, ".config", "kivlode", "environment")

    def setUp(self):
        if os.path.exists(self.settings_path()):
            os.remove(self.settings_path())

    def settings(self):
        """The settings file's bytes, or None when there is none."""
        try:
            with open(self.settings_path(), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def test_words_it_does_not_know(self):
        # (arguments, what standard error says)
        cases = [
            (["wehre"], "kivlode: 'wehre' is not a kivlode word; did you mean 'where'?"),
            (["help"], "did you mean '--help'?"),
            (["--verison"], "did you mean '--version'?"),
            (["Status"], "did you mean 'status'?"),
            (["linc"], "did you mean 'link'?"),
            (["xyzzy"], "kivlode: 'xyzzy' is not a kivlode word; see kivlode --help\n"),
            ([""], "kivlode: '' is not a kivlode word; see kivlode --help\n"),
            (["x" * 5000], "kivlode: '" + "x" * 37 + "...' is not a kivlode word; see kivlode --help\n"),
            (["-GETLOC", "now"], "kivlode -GETLOC: 'now' is not an argument that -GETLOC takes (it takes none)"),
            (["where", "--jsn"], "kivlode where: unknown option --jsn; did you mean '--json'?\n"),
            (["--version", "x"], "kivlode --version: 'x' is not an argument that --version takes"),
            (["-GETLOC "], "did you mean '-GETLOC'?"),
            (["config", "gsp"], "'gsp' is not a kivlode setting; did you mean 'gps'?"),
            (["config", "gps", "gpsd://127.0.0.1:2947", "extra"], "kivlode config: too many arguments"),
            (["status", "--wacth"], "unknown option --wacth"),
        ]
        for arguments, says in cases:
            with self.subTest(arguments=arguments[:2]):
                done = self.kivlode(*arguments, gps=NO_RECEIVER)
                self.assertEqual(done.returncode, 64, done.stderr)
                self.assertIn(says, done.stderr.decode())
                # One line, and no usage text on standard output.
                self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
                self.assertEqual(done.stdout, b"")
        # The program's own command line, in any case, still reaches it.
        fixture = walk("terminal-getloc.nmea", 10, 5)
        for word in ("-GETLOC", "-getloc"):
            with self.subTest(word=word):
                done = self.kivlode(word, gps="file:" + fixture)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("kivLODE data recorded!", done.stdout.decode())

    def test_the_usage_lists_every_word(self):
        help_text = self.kivlode("--help").stdout.decode()
        words = set(re.findall(r"(?m)^  kivlode (\S+)", help_text))
        self.assertEqual({"-GETLOC", "record", "undo", "where", "status", "link", "config", "car", "--help", "--uninstall"},
                         words)
        # The manual page, the README and the completion know each of them.
        with open(os.path.join(ROOT, "docs", "kivlode.1.scd")) as f:
            synopsis = set(re.findall(r"(?m)^\*kivlode (\S+?)\*", f.read()))
        with open(os.path.join(ROOT, "README.md")) as f:
            readme = f.read()
        offered = subprocess.run(
            ["bash", "-c", 'source /usr/share/bash-completion/bash_completion; source "$0"; COMP_WORDS=(kivlode "");'
             ' COMP_CWORD=1; COMP_LINE="kivlode "; COMP_POINT=8; _kivlode; printf "%s\\n" "${COMPREPLY[@]}"',
             os.path.join(ROOT, "scripts", "kivlode-completion.bash")], capture_output=True, text=True).stdout
        for word in sorted(words):
            with self.subTest(word=word):
                self.assertIn(word, synopsis | {"--help"})
                self.assertIn("kivlode " + word, readme)
                self.assertIn(word, offered.split())

    def test_config_lists_checks_and_keeps_the_settings(self):
        self.assertIsNone(self.settings())
        listed = self.kivlode("config").stdout.decode()
        self.assertRegex(listed, r"(?m)^gps +gpsd://127\.0\.0\.1:2947 +the default$")
        self.assertRegex(listed, r"(?m)^screen +qvga +the default$")
        self.assertRegex(listed, r"(?m)^bubble .*the default")
        self.assertRegex(listed, r"(?m)^remind +10m +the default$")

        # Lines of the user's own stay as they are, in their place.
        os.makedirs(os.path.dirname(self.settings_path()), exist_ok=True)
        with open(self.settings_path(), "w") as f:
            f.write("# mine\nKIVLODE_CAR_POLL=10\n")
        fixture = walk("terminal config $walk `1`.nmea", 11, 30)
        stored = [("screen", "vga", b"KIVLODE_SCREEN=vga\n"),
                  ("bubble", "Device", b"KIVLODE_BUBBLE=device\n"),
                  ("bubble", "desktop", b"KIVLODE_BUBBLE=desktop\n"),
                  ("remind", "15m", b"KIVLODE_REMIND=15m\n"),
                  ("gps", "file:" + fixture + ",loop",
                   ('KIVLODE_GPS="file:%s,loop"\n' % fixture.replace("$", "\\$").replace("`", "\\`")).encode())]
        for name, value, line in stored:
            with self.subTest(stored=(name, value)):
                done = self.kivlode("config", name, value)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(line, self.settings())
                self.assertTrue(self.settings().startswith(b"# mine\nKIVLODE_CAR_POLL=10\n"))
        self.assertEqual(self.settings().count(b"KIVLODE_BUBBLE"), 1)

        # Values the program cannot use leave the file as it is.
        before = self.settings()
        refused = [("screen", "xga", "the screen is qvga (240x320) or vga (480x640)"),
                   ("gps", "", "it is empty; 'kivlode config gps --unset' takes a setting out"),
                   ("bubble", "popup", "the bubble is desktop"),
                   ("remind", "0m", "'0m' is no time at all"),
                   ("remind", "15", "'15' has no unit after 15 (h, m or s)"),
                   ("gps", "gpsd:localhost", 'gpsd needs "//"'),
                   ("gps", "serial:COM77", "there is no serial port COM77; make it the receiver's device with: "
                                          "kivlode link COM77 /dev/ttyUSB0"),
                   ("gps", "file:/no/such/walk.nmea,fast", 'unknown option "fast"'),
                   ("gps", "gpsd://127.0.0.1:2947\nKIVLODE_SCREEN=vga", "one line of printable text")]
        for name, value, says in refused:
            with self.subTest(refused=(name, value)):
                done = self.kivlode("config", name, value)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(says, done.stderr.decode())
                self.assertIn("is unchanged", done.stderr.decode())
                self.assertEqual(self.settings(), before)

        # What the file says is what runs, and where it came from is listed;
        # a variable the caller sets wins.
        listed = self.kivlode("config").stdout.decode()
        self.assertRegex(listed, r"(?m)^screen +vga +set in %s$" % re.escape(self.settings_path()))
        done = self.kivlode("status", "--json", "--timeout", "30", **{"KIVLODE_GPS": ""})
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertAlmostEqual(json.loads(done.stdout)["longitude"], 8.5)
        done = self.kivlode("status", "--timeout", "2", gps=NO_RECEIVER)
        self.assertEqual(done.returncode, 3, done.stderr)
        listed = self.kivlode("config", "gps", gps=NO_RECEIVER).stdout.decode()
        self.assertRegex(listed, r"^gps +gpsd://127\.0\.0\.1:9 +set by your environment \(KIVLODE_GPS\)\n$")

        for name in ("gps", "screen", "bubble", "remind"):
            with self.subTest(unset=name):
                self.assertEqual(self.kivlode("config", name, "--unset").returncode, 0)
        self.assertEqual(self.settings(), b"# mine\nKIVLODE_CAR_POLL=10\n")
        done = self.kivlode("config", "screen", "--unset")
        self.assertIn("screen was not set", done.stdout.decode())

    def test_config_twice_at_once_keeps_both(self):
        # Each run writes its own setting; none may lose another's.
        values = [("screen", "vga"), ("bubble", "device")] * 4
        runs = [subprocess.Popen([self.bin, "config", name, value], env=self.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE) for name, value in values]
        for run in runs:
            err = run.communicate(timeout=120)[1]
            self.assertEqual(run.returncode, 0, err)
        text = self.settings().decode()
        self.assertEqual(sorted(text.splitlines()), ["KIVLODE_BUBBLE=device", "KIVLODE_SCREEN=vga"])
        folder = os.listdir(os.path.dirname(self.settings_path()))
        self.assertEqual(folder, ["environment"])
        for name in ("screen", "bubble"):
            self.kivlode("config", name, "--unset")

    def test_watch_ends_when_its_reader_goes(self):
        with Gpsfake(os.path.join(NMEA_DIR, "haicom-305N.log")) as gpsd:
            # (source, reader): a source whose fixes keep coming, and one
            # that never answers, so no line is ever written.
            for source, reader in [(gpsd.source, "head -1"), (NO_RECEIVER, "true")]:
                with self.subTest(source=source):
                    pipeline = subprocess.Popen(
                        ["bash", "-c", '"$0" status --watch | %s; echo "${PIPESTATUS[0]}"' % reader, self.bin],
                        env=dict(self.env, KIVLODE_GPS=source), stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
                    try:
                        out, err = pipeline.communicate(timeout=60)
                    except subprocess.TimeoutExpired:
                        os.killpg(pipeline.pid, signal.SIGINT)
                        pipeline.communicate(timeout=30)
                        raise
                    lines = out.decode().splitlines()
                    self.assertEqual(lines[-1], "141", err)
                    if reader == "head -1":
                        self.assertRegex(lines[0], r"^\d\d:\d\d:\d\d UTC ")

    def test_watch_prints_each_fix_once_beside_another_run(self):
        # The other run's source delivers fast, and every one of its sentences
        # signals the refresh that every kivLODE process shares.
        mine = walk("terminal-watch-mine.nmea", 12, 12)
        other = write_fixture("terminal-watch-other.nmea",
                              [epoch(seconds_hms(13 * 3600, s)) for s in range(600)])
        beside = subprocess.Popen([self.bin, "status", "--watch", "--timeout", "20"],
                                  env=dict(self.env, KIVLODE_GPS="file:%s,loop,rate=50" % other),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            done = self.kivlode("status", "--watch", "--json", "--timeout", "10", gps="file:%s" % mine)
        finally:
            beside.wait(timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        times = [json.loads(line)["utc"] for line in done.stdout.decode().splitlines()]
        self.assertGreater(len(times), 3, times)
        self.assertEqual(len(times), len(set(times)), times)

    def test_messages_say_what_to_do_and_the_log_keeps_them(self):
        fixture = walk("terminal-messages.nmea", 14, 3)
        # (arguments, source, exit code, what standard error says, what the log gets)
        cases = [
            (["status", "--timeout", "2"], NO_RECEIVER, 3,
             "kivlode status: no fix from gpsd://127.0.0.1:9 within 2 s: no answer from gpsd at 127.0.0.1:9: "
             "connection refused; is gpsd running there",
             "kivLODE status: no fix from gpsd://127.0.0.1:9 within 2 s"),
            (["status"], "serial:COM77", 2,
             "there is no serial port COM77; make it the receiver's device with: kivlode link COM77 /dev/ttyUSB0",
             "kivLODE status: the GPS source set by KIVLODE_GPS cannot be used: there is no serial port COM77"),
            (["record"], "serial:COM77", 2, "kivlode link COM77 /dev/ttyUSB0",
             "kivLODE: the GPS source set by KIVLODE_GPS cannot be used: there is no serial port COM77"),
            (["-GETLOC"], "file:%s,fast" % fixture, 1, "",
             'kivLODE: the GPS source set by KIVLODE_GPS cannot be used: unknown option "fast" (a file takes '
             "loop and rate=N), or no file %s,fast" % fixture),
            (["status"], "nonsense", 2, "use gpsd://HOST:PORT",
             'kivLODE status: the GPS source set by KIVLODE_GPS cannot be used: "nonsense" is not a GPS source'),
        ]
        for arguments, source, code, says, logged in cases:
            with self.subTest(arguments=arguments, source=source):
                before = self.log()
                done = self.kivlode(*arguments, gps=source)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(says, done.stderr.decode())
                self.assertIn(logged, self.log()[len(before):])


    def test_a_screen_value_that_cannot_be_used_stops_only_the_screens_words(self):
        os.makedirs(os.path.dirname(self.settings_path()), exist_ok=True)
        with open(self.settings_path(), "w") as f:
            f.write("KIVLODE_SCREEN=huge\n")
        for arguments in (["where"], ["status", "--timeout", "1"]):
            with self.subTest(arguments=arguments):
                done = self.kivlode(*arguments, gps=NO_RECEIVER)
                self.assertIn(done.returncode, (0, 3), done.stderr)
                self.assertNotIn(b"KIVLODE_SCREEN", done.stderr)
        done = self.kivlode("record", gps=NO_RECEIVER)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn(b"KIVLODE_SCREEN must be qvga or vga, not 'huge'", done.stderr)

    def test_where_hands_the_place_on_as_a_qr_code_and_as_gpx(self):
        self.clear_record()
        nothing = self.kivlode("where", "--qr")
        self.assertEqual(nothing.returncode, 3, nothing.stderr)
        self.assertEqual(nothing.stdout, b"")
        fixture = walk("terminal-qr.nmea", 12, 5)
        self.assertEqual(self.kivlode("record", gps="file:" + fixture).returncode, 0)
        link = json.loads(self.kivlode("where", "--json").stdout)["openstreetmap"]
        done = self.kivlode("where", "--qr")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = [re.sub(r"\x1b\[[0-9;]*m", "", line) for line in done.stdout.decode().split("\n")]
        self.assertIn(link, lines)
        blocks = [line for line in lines if line and set(line) <= set(" \u2588\u2580\u2584")]
        # Each line two rows of modules; an image of them, as a camera sees the terminal.
        rows = []
        for line in blocks:
            rows += [[c in "\u2588\u2580" for c in line], [c in "\u2588\u2584" for c in line]]
        scale = 4
        pixels = b"".join((b"".join((b"\0" if dark else b"\xff") * scale for dark in row)) * scale for row in rows)
        image = os.path.join(self.work, "where-qr.pgm")
        with open(image, "wb") as f:
            f.write(b"P5 %d %d 255\n" % (len(rows[0]) * scale, len(rows) * scale) + pixels)
        read = subprocess.run(["zbarimg", "-q", "--raw", image], capture_output=True, text=True)
        self.assertEqual(read.stdout.strip(), link, read.stderr)
        # Dark modules on a light ground that the code sets itself, and a
        # quiet zone of light modules around.
        self.assertTrue(all(line.startswith("\x1b[30;47m") for line in done.stdout.decode().split("\n")[:len(blocks)]))
        self.assertFalse(any(rows[0]) or any(rows[-1]) or any(row[0] or row[-1] for row in rows))

        # As GPX, read by gpsbabel: one waypoint at the fix, with its time.
        place = json.loads(self.kivlode("where", "--json").stdout)
        gpx = self.kivlode("where", "--gpx")
        self.assertEqual(gpx.returncode, 0, gpx.stderr)
        document = os.path.join(self.work, "where.gpx")
        with open(document, "wb") as f:
            f.write(gpx.stdout)
        read = subprocess.run(["gpsbabel", "-i", "gpx", "-f", document, "-o", "unicsv,utc=0", "-F", "-"],
                              capture_output=True, text=True)
        self.assertEqual(read.returncode, 0, read.stderr)
        header, *waypoints = read.stdout.strip().splitlines()
        self.assertEqual(len(waypoints), 1, read.stdout)
        fields = dict(zip(header.split(","), waypoints[0].split(",")))
        self.assertEqual(fields["Name"].strip('"'), "kivLODE")
        self.assertAlmostEqual(float(fields["Latitude"]), place["latitude"], places=6)
        self.assertAlmostEqual(float(fields["Longitude"]), place["longitude"], places=6)
        self.assertEqual(fields["Date"].replace("/", "-") + "T" + fields["Time"] + "Z", place["utc"])
        self.assertIn(b'<gpx version="1.1" creator="kivLODE" xmlns="http://www.topografix.com/GPX/1/1">', gpx.stdout)

    def test_the_place_and_the_fix_say_how_far_off_they_may_be(self):
        # Captures whose receivers' HDOP, times the nominal range error, is
        # gpsd's eph: plain GPS (19 m) and, for the MT3339, DGPS (4.75 m).
        for capture in ("ch-4701.log", "mt3339.log", "sirfstarv-nmea.log", "ublox-8.log"):
            with self.subTest(capture=capture):
                errors = gpsd_errors(capture)
                source = "file:%s,rate=20" % os.path.join(NMEA_DIR, capture)
                self.clear_record()
                recorded = self.kivlode("record", gps=source)
                self.assertEqual(recorded.returncode, 0, recorded.stderr)
                place = json.loads(self.kivlode("where", "--json").stdout)
                said = set().union(*(uncertainty_texts(e) for e in errors[place["utc"][11:19]]))
                self.assertIn(place["geo_uri"], {"geo:%.6f,%.6f;u=%s" % (place["latitude"], place["longitude"], u)
                                                 for u in said})
                self.assertIn("%.1f" % place["accuracy_m"], said)
                text = self.kivlode("where").stdout.decode()
                self.assertIn("geo        " + place["geo_uri"] + "\n", text)

                fix = json.loads(self.kivlode("status", "--json", "--timeout", "30", gps=source).stdout)
                self.assertIn("%.1f" % fix["accuracy_m"], set().union(*(uncertainty_texts(e)
                                                                       for e in errors[fix["utc"][11:19]])))
                shown = self.kivlode("status", "--timeout", "30", gps=source).stdout.decode()
                self.assertRegex(shown, r"\naccuracy   \u00b1\d+\.\d m \(95%\)\n")

        # A record of an older version: the eight values, and no uncertainty.
        self.reg("delete", r"HKLM\Software\Orm Instruments\kivLODE", "/v", "UncertaintyCm")
        place = json.loads(self.kivlode("where", "--json").stdout)
        self.assertEqual(place["geo_uri"], "geo:%.6f,%.6f" % (place["latitude"], place["longitude"]))
        self.assertIsNone(place["accuracy_m"])
        # A fix without an HDOP: the source does not say.
        bare = write_fixture("terminal-no-hdop.nmea",
                             [sentence("GPRMC,120000.00,A,4715.000,N,00830.000,E,0.5,,010624,,,A")])
        shown = self.kivlode("status", "--timeout", "30", gps="file:" + bare).stdout.decode()
        self.assertIn("\naccuracy   not given by the source\n", shown)

    def watch_arriving(self, track, *arrive, seconds=0):
        """status --watch --arrive ARRIVE... over the track, to its end and
        then for seconds more: the exit code and the lines printed."""
        done = self.kivlode("status", "--watch", "--json", "--arrive", *arrive, "--timeout", str(seconds),
                            gps="file:%s,rate=2" % track)
        return done.returncode, [json.loads(line) for line in done.stdout.decode().splitlines()], done.stderr

    def test_the_watch_ends_on_arriving_after_having_been_far(self):
        self.clear_record()
        place = way_walk("terminal-arrival-place.nmea", 11, [0, 0, 0])
        self.assertEqual(self.kivlode("record", gps="file:" + place).returncode, 0)
        # (what, about how far each fix is, METRES, whether it arrives, after how many fixes at least);
        # the last fix of each is there three times, in case one goes by unseen.
        cases = [
            ("never far, then near", [35, 38, 30, 10, 3, 3, 3], [], False, 0),
            ("far, then near", [120, 80, 50, 30, 12, 12, 12], [], True, 5),
            ("starting near, then far, then near", [5, 8, 60, 45, 10, 10, 10], [], True, 5),
            ("far, then near with its own METRES", [400, 300, 120, 90, 90, 90], ["100"], True, 4),
            ("far, then never near enough for its METRES", [400, 300, 120, 90, 90, 90], ["50"], False, 0),
        ]
        for number, (what, ways, arrive, arrives, after) in enumerate(cases):
            with self.subTest(what):
                track = way_walk("terminal-arrival-%d.nmea" % number, 12 + number, ways)
                code, lines, said = self.watch_arriving(track, *arrive, seconds=len(ways) + 10)
                fixes = [line for line in lines if "utc" in line]
                if arrives:
                    self.assertEqual(code, 0, said)
                    self.assertEqual(lines[-1]["arrived"], True, lines)
                    self.assertGreaterEqual(len(fixes), after, lines)
                    limit = float(arrive[0]) if arrive else 20
                    self.assertLessEqual(fixes[-1]["destination"]["distance_m"], limit)
                    self.assertTrue(any(f["destination"]["distance_m"] > 2 * limit for f in fixes), lines)
                else:
                    self.assertEqual(code, 3, said)
                    self.assertFalse(any("arrived" in line for line in lines), lines)
                    self.assertIn(b"not arrived within", said)

        # Arriving at exactly METRES, as status measures the way, and not a
        # hair short of it.
        track = way_walk("terminal-arrival-exact.nmea", 18, [150, 15, 15, 15])
        code, lines, said = self.watch_arriving(track, "1", seconds=14)
        near = lines[-1]["destination"]["distance_m"]
        for metres, arrives in ((repr(near), True), (repr(math.nextafter(near, 0)), False)):
            with self.subTest(metres=metres):
                code, lines, said = self.watch_arriving(track, metres, seconds=14)
                self.assertEqual(code, 0 if arrives else 3, said)
                self.assertEqual(lines[-1].get("arrived", False), arrives, lines)

        # In text, the line that says so; a word for the installed program,
        # before Wine and in kivlode-cli alike.
        done = self.kivlode("status", "--watch", "--arrive", "--timeout", "20",
                            gps="file:%s,rate=2" % way_walk("terminal-arrival-text.nmea", 19, [100, 5, 5, 5]))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.decode().splitlines()[-1], "arrived")
        for metres in ("0", "-5", "x", "1e3", "20m"):
            with self.subTest(metres=metres):
                refused = self.kivlode("status", "--watch", "--arrive", metres)
                self.assertEqual(refused.returncode, 64, refused.stderr)
                self.assertIn(b"--arrive takes metres", refused.stderr)
                cli = subprocess.run(["wine", os.path.join(self.lib, "kivlode-cli.exe"), "status", "--watch",
                                      "--arrive", metres], env=self.wine_env(), stdin=subprocess.DEVNULL,
                                     capture_output=True, timeout=120)
                self.assertEqual(cli.returncode, 64, cli.stderr)
                self.assertIn(b"--arrive takes metres", cli.stderr)
        self.clear_record()
        nowhere = self.kivlode("status", "--watch", "--arrive", gps="file:" + place)
        self.assertEqual(nowhere.returncode, 3, nowhere.stderr)
        self.assertIn(b"no place is recorded to arrive at", nowhere.stderr)

    def test_undo_brings_back_the_place_the_last_record_replaced_once(self):
        self.clear_record()
        places = []
        # (what happens, exit code, the place where then shows: None for nothing)
        for step, hour in (("nothing recorded", None), ("first record", 13), ("second record", 14),
                           ("undo", None), ("undo again", None)):
            with self.subTest(step=step):
                if hour is not None:
                    fixture = walk("terminal-undo-%d.nmea" % hour, hour, 5)
                    self.assertEqual(self.kivlode("record", gps="file:" + fixture).returncode, 0)
                    places.append(json.loads(self.kivlode("where", "--json").stdout))
                    continue
                done = self.kivlode("undo")
                if step == "undo":
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertRegex(done.stdout.decode(), r"^restored   \S+ \S+ UTC  ")
                    where = json.loads(self.kivlode("where", "--json").stdout)
                    self.assertEqual((where["utc"], where["latitude"], where["longitude"]),
                                     (places[0]["utc"], places[0]["latitude"], places[0]["longitude"]))
                else:
                    self.assertEqual(done.returncode, 3, done.stderr)
                    self.assertIn(b"kivlode undo: there is nothing to undo", done.stderr)
                    self.assertEqual(done.stdout, b"")

    def test_a_wait_for_a_fix_is_said_on_a_terminal_only(self):
        for arguments, says in ((["status", "--timeout", "2"], "waiting for a fix from gpsd at 127.0.0.1:9, up to 2 s"),
                                (["record"], "waiting for a fix from gpsd at 127.0.0.1:9, up to 60 s")):
            with self.subTest(arguments=arguments):
                env = dict(self.env, KIVLODE_GPS=NO_RECEIVER)
                leader, follower = pty.openpty()
                run = subprocess.Popen([self.bin, *arguments], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=follower)
                os.close(follower)
                # The line comes at once, before the wait.
                seen = b""
                deadline = time.monotonic() + 60
                while b"waiting" not in seen and time.monotonic() < deadline:
                    if select.select([leader], [], [], 1)[0]:
                        seen += os.read(leader, 4096)
                run.send_signal(signal.SIGINT)
                run.wait(timeout=30)
                os.close(leader)
                lines = [line for line in seen.decode().split("\r\n") if "setting up the Wine prefix" not in line]
                self.assertEqual(lines[0], "kivlode: " + says)
        quiet = self.kivlode("status", "--timeout", "2", gps=NO_RECEIVER)
        self.assertNotIn(b"waiting for a fix", quiet.stderr)

if __name__ == "__main__":
    unittest.main()
