"""-GETLOC runs that share the program's named events: many at once, each
with its own receiver that sends one fix and then falls silent, alone or
beside an open guidance window. Every run records (a run that missed its
fix would wait the full 60 s), and the stored record is always one
connection's fix whole. Each run prints its own outcome: the fix its own
connection sent, whatever another run has put in the shared bubble since;
so does the command-line companion's record, whatever another run has put
in the shared record since.
Also: a later epoch with a time alone never dates an
older position."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import kivlode_e2e as e2e

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from gpsd_like import GpsdLike, distinct_fix, one_fix_each  # noqa: E402

WINDOW_PLACE = (47.25, 8.5)
# A run that records ends long before the 60-s time-out.
RECORDED_WITHIN_S = 40

CLI_EXE = os.environ["KIVLODE_CLI_LINUX"]


def bubble_fix(output):
    """The fix a -GETLOC run printed from its bubble, as the record holds it."""
    found = re.search(r"^kivLODE data recorded!\n.*^  Time: (\d+):(\d+):(\d+) UTC\n  Lat: (-?[\d.]+) ?\n"
                      r"  Long: ?(-?[\d.]+)$", output, re.M | re.S)
    if found is None:
        return None
    hour, minute, second, lat, lon = found.groups()
    return round(float(lat), 6), round(float(lon), 6), (int(hour), int(minute), int(second))


def record_word_fix(output):
    """The fix kivlode-cli record said it recorded."""
    found = re.search(r"^recorded   \d{4}-\d\d-\d\d (\d\d):(\d\d):(\d\d) UTC  (-?[\d.]+)\u00b0  (-?[\d.]+)\u00b0$",
                      output, re.M)
    if found is None:
        return None
    hour, minute, second, lat, lon = found.groups()
    return round(float(lat), 6), round(float(lon), 6), (int(hour), int(minute), int(second))


# the command, its exit code when it recorded, how its output names the fix
GETLOC = ([e2e.KIVLODE_EXE, "-GETLOC"], 1, bubble_fix)
RECORD_WORD = ([CLI_EXE, "record"], 0, record_word_fix)

# name, runs at once, rounds, guidance window open, seconds between the fixes, run
CASES = [
    ("ten runs at once", 10, 3, False, 0.3, GETLOC),
    ("ten runs whose fixes come together", 10, 3, False, 0.0, GETLOC),
    ("runs beside a window", 4, 2, True, 0.3, GETLOC),
    ("ten record words whose fixes come together", 10, 2, False, 0.0, RECORD_WORD),
]


def start_run(source, command):
    """The run, its errors going to a file (Wine's own processes that it
    starts would hold a pipe open past the run's end)."""
    env = e2e.wine_env(gps=source)
    errors = tempfile.TemporaryFile()
    program = subprocess.Popen(["wine", *command], env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=errors)
    program.errors = errors
    return program


def errors_of(program):
    program.errors.seek(0)
    return program.errors.read().decode("utf-8", "replace")


def record_fix(record):
    return (record["lat"][2], record["long"][2],
            (record["TimeHour"][2], record["TimeMin"][2], record["TimeSec"][2]))


def sent_fix(k, round_number):
    lat, lon, when = distinct_fix(k, round_number)
    clock = when.split("T")[1].rstrip("Z").split(":")
    return lat, lon, (int(clock[0]), int(clock[1]), int(float(clock[2])))


class GetLocTogether(unittest.TestCase):
    def run_rounds(self, runs, rounds, gap, run=GETLOC):
        command, recorded_code, printed_fix = run
        for round_number in range(rounds):
            e2e.write_sentinel()
            with GpsdLike(one_fix_each(round_number, together=runs, gap=gap)) as server:
                started = time.monotonic()
                programs = [start_run(server.source, command) for _ in range(runs)]
                took = []
                outputs = []
                for program in programs:
                    outputs.append(program.communicate(timeout=120)[0].decode("utf-8", "replace"))
                    took.append(time.monotonic() - started)
                    self.assertEqual(program.returncode, recorded_code,
                                     "%s\nerrors: %s" % (outputs[-1], errors_of(program)))
                connections = server.connections
            printed = [printed_fix(output.replace("\r\n", "\n")) for output in outputs]
            for fix, output, program in zip(printed, outputs, programs):
                self.assertIsNotNone(fix, "round %d: a run printed %r; errors: %s"
                                     % (round_number, output, errors_of(program)))
            self.assertGreaterEqual(connections, runs)
            self.assertLess(max(took), RECORDED_WITHIN_S,
                            "round %d: a run waited for a fix its own receiver had sent (%s)"
                            % (round_number, ", ".join("%.1f" % t for t in took)))
            stored = record_fix(e2e.destination())
            whole = [sent_fix(k, round_number) for k in range(connections)]
            self.assertIn(stored, whole, "round %d: the record is no connection's fix" % round_number)
            # Each connection sent a fix of its own, so runs that each print
            # their own print as many different fixes, one of them the last
            # writer's, the record's.
            rounded = [(round(lat, 6), round(lon, 6), when) for lat, lon, when in whole]
            for fix in printed:
                self.assertIn(fix, rounded, "round %d: a run printed no connection's fix" % round_number)
            self.assertEqual(len(set(printed)), runs, "round %d: runs printed the same fix: %s" % (round_number, printed))
            self.assertIn((round(stored[0], 6), round(stored[1], 6), stored[2]), printed)
            self.assertEqual(e2e.bubble()["title"], "kivLODE data recorded!")

    def test_every_run_records_a_whole_fix_of_its_own(self):
        for name, runs, rounds, window_open, gap, run in CASES:
            with self.subTest(name):
                if not window_open:
                    self.run_rounds(runs, rounds, gap, run)
                    continue
                track = e2e.write_fixture(
                    "together_window.nmea",
                    [e2e.epoch(e2e.seconds_hms(7 * 3600, s), WINDOW_PLACE, 90.0) for s in range(40)])
                with e2e.Program(gps=e2e.file_source(track, ",loop")):
                    self.assertIsNotNone(e2e.wait_for_window())
                    self.assertTrue(e2e.screen_updates("together_start.bmp"), "the window's worker gives no fixes")
                    self.run_rounds(runs, rounds, gap, run)

    def test_a_later_time_alone_dates_no_older_position(self):
        # RMC with a fix but no date; 2 s later a ZDA only; then a dated fix.
        first = e2e.sentence("GPRMC,101500.00,A,5000.0000,N,00800.0000,E,0.5,90.0,,,,A")
        zda = e2e.sentence("GPZDA,101502.00,01,06,2024,00,00")
        later = e2e.sentence("GPRMC,101503.00,A,5100.0000,N,00900.0000,E,0.5,90.0,010624,,,A")
        path = e2e.write_fixture("zda_after_rmc.nmea", [first, zda, later])
        e2e.write_sentinel()
        report = e2e.run_program("-GETLOC", gps=e2e.file_source(path))
        self.assertEqual(report.get("exit"), "1", report)
        self.assertEqual(record_fix(e2e.destination()), (51.0, 9.0, (10, 15, 3)))
        self.assertEqual(e2e.bubble()["title"], "kivLODE data recorded!")


if __name__ == "__main__":
    unittest.main()
