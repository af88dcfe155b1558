"""Only the whole command line "-GETLOC", in any case, records; anything
else, the empty line included, opens the guidance window."""
import unittest

from kivlode_e2e import run_program

NO_RECEIVER = "gpsd://127.0.0.1:9"


class CommandLine(unittest.TestCase):
    def test_other_command_lines_open_the_guidance_window(self):
        for line in ["-GETLOC ", "/GETLOC", "", "-GETLOC now", "GETLOC"]:
            with self.subTest(line=line):
                report = run_program(line, gps=NO_RECEIVER, timeout_ms=20000)
                self.assertIn("window", report, report)
                self.assertEqual(report.get("exit"), "0", report)

    def test_window_fills_the_work_area_above_the_menu_bar(self):
        report = run_program("", gps=NO_RECEIVER, timeout_ms=20000)
        # QVGA: 240x320 below a 26-pixel taskbar, above the soft key bar.
        left, top, right, bottom = map(int, report["window"].split())
        x, y = map(int, report["screen"].split())
        left, top, right, bottom = left - x, top - y, right - x, bottom - y
        self.assertEqual((left, top, right), (0, 26, 240), report)
        self.assertLess(bottom, 320, report)
        self.assertGreater(bottom, 260, report)
        self.assertEqual(report.get("exit"), "0", report)


if __name__ == "__main__":
    unittest.main()
