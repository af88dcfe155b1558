"""-GETLOC records a fix of a capture: the eight registry values are that
fix, the bubble shows it, and the exit code is 1."""
import json
import os
import socket
import threading
import time
import unittest

import kivlode_e2e as e2e


class GpsdWatcher(threading.Thread):
    """A second client of the same gpsd: what it reports, kivLODE was sent."""

    def __init__(self, gpsd):
        super().__init__(daemon=True)
        self.sock = gpsd.connect()
        self.sock.sendall(b'?WATCH={"enable":true,"json":true}\n')
        self.reports = []
        self.stopped = False
        self.start()

    def run(self):
        buffer = b""
        self.sock.settimeout(0.5)
        while not self.stopped:
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                break
            buffer += data
            while b"\n" in buffer:
                line, buffer = buffer.split(b"\n", 1)
                report = json.loads(line)
                if report.get("class") == "TPV" and report.get("mode", 0) >= 2:
                    self.reports.append(report)

    def stop(self):
        self.stopped = True
        self.join(5)
        self.sock.close()


def time_fields(iso):
    date, clock = iso.rstrip("Z").split("T")
    year, month, day = map(int, date.split("-"))
    hour, minute, second = clock.split(":")
    return year, month, day, int(hour), int(minute), int(float(second))


def recorded_html(record):
    return ("<html><body> Fix recorded!<br/>Time: %d:%d:%d UTC<br/>Lat: %.6f <br/>Long:%.6f</body></html>"
            % (record["TimeHour"][2], record["TimeMin"][2], record["TimeSec"][2],
               record["lat"][2], record["long"][2]))


class GetLoc(unittest.TestCase):
    def assert_recorded_bubble(self, record):
        bubble = e2e.bubble()
        self.assertEqual(bubble["title"], "kivLODE data recorded!")
        self.assertEqual(bubble["html"], recorded_html(record))

    def test_records_a_fix_that_gpsd_reports_from_a_capture(self):
        e2e.write_sentinel()
        with e2e.Gpsfake(os.path.join(e2e.NMEA_DIR, "haicom-305N.log"), cycle=0.05) as gpsd:
            watcher = GpsdWatcher(gpsd)
            # The capture starts without a fix; record once gpsd holds one.
            deadline = time.monotonic() + 30
            while not watcher.reports and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertTrue(watcher.reports, "gpsd reported no fix")
            report = e2e.run_program("-GETLOC", gps=gpsd.source)
            time.sleep(0.5)
            watcher.stop()
        self.assertEqual(report.get("exit"), "1", report)
        self.assertNotIn("window", report)
        record = e2e.destination()
        self.assertIsNotNone(record)
        self.assertEqual(set(record), set(e2e.SENTINEL))
        for name in e2e.SENTINEL:
            self.assertEqual(record[name][:2], e2e.SENTINEL[name][:2], name)
        stored = tuple(record[n][2] for n in
                       ("TimeYear", "TimeMonth", "TimeDay", "TimeHour", "TimeMin", "TimeSec"))
        matching = [r for r in watcher.reports if time_fields(r["time"]) == stored]
        self.assertTrue(matching, "no fix of %s in what gpsd reported" % (stored,))
        # gpsd prints nine decimals: the stored doubles agree to that.
        self.assertAlmostEqual(record["lat"][2], matching[0]["lat"], places=8)
        self.assertAlmostEqual(record["long"][2], matching[0]["lon"], places=8)
        self.assert_recorded_bubble(record)

    def test_any_case_records_the_first_fix_of_the_sample_walk(self):
        with open(os.path.join(e2e.SAMPLES_DIR, "walk.nmea")) as f:
            first_fix = next(line for line in f if line.startswith("$GPRMC") and ",A," in line)
        fields = first_fix.split(",")
        expected_lat = e2e.parse_nmea_degrees(fields[3], fields[4])
        expected_lon = e2e.parse_nmea_degrees(fields[5], fields[6])
        hms, date = fields[1], fields[9]
        for line in ["-getloc", "-GetLoc", "-GETLOC"]:
            with self.subTest(line=line):
                e2e.write_sentinel()
                # 500 ms to the next fix, beyond the run's 250 ms look at its
                # own worker when a test's probe beside it took the signal.
                source = e2e.file_source(os.path.join(e2e.SAMPLES_DIR, "walk.nmea"), ",rate=2")
                report = e2e.run_program(line, gps=source)
                self.assertEqual(report.get("exit"), "1", report)
                record = e2e.destination()
                self.assertEqual(
                    [record[n][2] for n in ("TimeYear", "TimeMonth", "TimeDay",
                                            "TimeHour", "TimeMin", "TimeSec")],
                    [2000 + int(date[4:6]), int(date[2:4]), int(date[0:2]),
                     int(hms[0:2]), int(hms[2:4]), int(hms[4:6])])
                self.assertAlmostEqual(record["lat"][2], expected_lat, places=9)
                self.assertAlmostEqual(record["long"][2], expected_lon, places=9)
                self.assert_recorded_bubble(record)


if __name__ == "__main__":
    unittest.main()
