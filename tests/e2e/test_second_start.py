"""A second start brings the open window, with its About dialog, to the
front and ends with 0."""
import unittest

import kivlode_e2e as e2e

NO_RECEIVER = "gpsd://127.0.0.1:9"


class SecondStart(unittest.TestCase):
    def test_second_start_raises_the_first_window_with_its_about_dialog(self):
        with e2e.Program(gps=NO_RECEIVER) as first:
            self.assertIsNotNone(e2e.wait_for_window())
            about = e2e.probe("keys", "ctrl+a")["foreground"]
            self.assertTrue(about.endswith("|About kivLODE|owner KIVLODE"), about)

            report = e2e.probe("second-start")
            covered, raised = report["_lines"][0], report["_lines"][2]
            self.assertEqual(covered, "foreground Static|probe cover|owner -", report)
            self.assertEqual(report["exit"], "0", report)
            self.assertEqual(raised, "foreground " + about, report)
            self.assertIsNone(first.exit_code(timeout=1), "the first window must stay")

    def test_second_start_without_about_raises_the_window(self):
        with e2e.Program(gps=NO_RECEIVER):
            self.assertIsNotNone(e2e.wait_for_window())
            report = e2e.probe("second-start")
            self.assertEqual(report["exit"], "0", report)
            # Owned by the phone screen's frame where the desktop is not the screen.
            self.assertRegex(report["_lines"][2], r"^foreground KIVLODE\|kivLODE\|owner (-|kivLODE\.Shell\.Screen)$",
                             report)


if __name__ == "__main__":
    unittest.main()
