"""A -GETLOC run while the guidance window is open shares the window's
named events: it must store a fix of its own receiver only, and must not
stop the window's worker."""
import unittest

import kivlode_e2e as e2e

WINDOW_PLACE = (47.25, 8.5)
RUN_PLACE = (-33.75, 151.125)


class GetLocBesideWindow(unittest.TestCase):
    def test_run_stores_its_own_fix_and_the_window_keeps_updating(self):
        window_track = e2e.write_fixture(
            "window_track.nmea",
            [e2e.epoch(e2e.seconds_hms(7 * 3600, s), WINDOW_PLACE, 90.0) for s in range(40)])
        # The run's receiver needs a few seconds for its fix: meanwhile the
        # window's worker keeps signalling the shared fix event.
        run_track = e2e.write_fixture(
            "run_track.nmea",
            [e2e.epoch(e2e.seconds_hms(10 * 3600 + 20 * 60, s)) for s in range(5)]
            + [e2e.epoch(e2e.seconds_hms(10 * 3600 + 20 * 60, s), RUN_PLACE) for s in range(5, 15)])
        e2e.write_sentinel()
        with e2e.Program(gps=e2e.file_source(window_track, ",loop")) as window:
            self.assertIsNotNone(e2e.wait_for_window())
            self.assertTrue(e2e.screen_updates("beside_start.bmp"), "the window's worker gives no fixes")
            report = e2e.run_program("-GETLOC", gps=e2e.file_source(run_track))
            self.assertEqual(report.get("exit"), "1", report)

            record = e2e.destination()
            self.assertEqual((record["lat"][2], record["long"][2]), RUN_PLACE)
            self.assertEqual((record["TimeHour"][2], record["TimeMin"][2], record["TimeSec"][2]),
                             (10, 20, 5))
            self.assertEqual(e2e.bubble()["title"], "kivLODE data recorded!")

            # The run has ended; the window's worker still delivers fixes.
            self.assertTrue(e2e.screen_updates("beside_after.bmp"), "the guidance screen stopped updating")
            self.assertIsNone(window.exit_code(timeout=0.5))


if __name__ == "__main__":
    unittest.main()
