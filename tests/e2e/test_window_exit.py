"""Ctrl+Q and the Exit soft key end the guidance window with exit code 0."""
import unittest

import kivlode_e2e as e2e

NO_RECEIVER = "gpsd://127.0.0.1:9"


class WindowExit(unittest.TestCase):
    def test_control_q_ends_with_zero(self):
        with e2e.Program(gps=NO_RECEIVER) as program:
            self.assertIsNotNone(e2e.wait_for_window())
            e2e.probe("keys", "ctrl+q")
            self.assertEqual(program.exit_code(), 0)

    def test_exit_soft_key_ends_with_zero(self):
        with e2e.Program(gps=NO_RECEIVER) as program:
            self.assertIsNotNone(e2e.wait_for_window())
            self.assertIn("clicked", e2e.probe("click-exit"))
            self.assertEqual(program.exit_code(), 0)

    def test_control_a_opens_about_over_the_window_and_the_window_stays(self):
        with e2e.Program(gps=NO_RECEIVER) as program:
            self.assertIsNotNone(e2e.wait_for_window())
            report = e2e.probe("keys", "ctrl+a")
            self.assertRegex(report["foreground"], r"\|About kivLODE\|owner KIVLODE$")
            self.assertIsNone(program.exit_code(timeout=1))


if __name__ == "__main__":
    unittest.main()
