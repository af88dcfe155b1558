"""With no fix for 60 s, -GETLOC shows the time-out bubble, logs the last
cause the driver saw, leaves the stored destination alone and ends with 1."""
import time
import unittest

import kivlode_e2e as e2e


class GetLocTimeOut(unittest.TestCase):
    def test_a_receiver_without_a_fix_times_out_after_sixty_seconds(self):
        # A receiver that talks all the time but never gets a fix.
        epochs = [e2e.epoch(e2e.seconds_hms(8 * 3600, s)) for s in range(20)]
        path = e2e.write_fixture("no_fix.nmea", epochs)
        e2e.write_sentinel()
        logged_before = len(e2e.log())
        started = time.monotonic()
        report = e2e.run_program("-GETLOC", gps=e2e.file_source(path, ",loop"), timeout_ms=90000)
        elapsed = time.monotonic() - started
        self.assertEqual(report.get("exit"), "1", report)
        self.assertGreaterEqual(elapsed, 60.0)
        self.assertLess(elapsed, 75.0)
        self.assertEqual(e2e.destination(), e2e.SENTINEL)
        bubble = e2e.bubble()
        self.assertEqual(bubble["title"], "kivLODE error!")
        self.assertEqual(bubble["html"], "<html><body>Sorry, getting GPS fix timed out!</body></html>")
        # The receiver talks: what is missing is the fix. The path is the
        # one the setting gave.
        self.assertIn("] kivLODE: no GPS fix came within 60 s: no position fix from the capture file " +
                      e2e.windows_path(path) + "\n", e2e.log()[logged_before:].replace("\r\n", "\n"))


if __name__ == "__main__":
    unittest.main()
