"""-GETLOC with a GPS source setting that can never work ends at once, well
under the 60 s wait, with the error bubble saying what is wrong in words;
the stored destination stays as it was."""
import os
import time
import unittest

import kivlode_e2e as e2e

MISSING = os.path.join(e2e.WORK_DIR, "no such folder", "walk.nmea")


class GetLocUnusableSetting(unittest.TestCase):
    def test_each_unusable_setting_ends_the_run_at_once_in_words(self):
        cases = [
            ("gpsd:127.0.0.1:29470", ['"gpsd:127.0.0.1:29470" is not a GPS source', 'gpsd needs "//"']),
            ("gpsd://127.0.0.1:99999", ['the port "99999" is not a number from 1 to 65535']),
            ("gpsd://" + "a" * 40000 + ":2947", ["longer than a host name can be", "aaa...aaa"]),
            # A Linux path stays as the user wrote it.
            ("file:" + MISSING + ",loop", ["no file " + MISSING]),
            ("serial:COM77", ["there is no serial port COM77"]),
        ]
        e2e.write_sentinel()
        for setting, words in cases:
            with self.subTest(setting=setting[:40]):
                started = time.monotonic()
                report = e2e.run_program("-GETLOC", gps=setting, timeout_ms=90000)
                elapsed = time.monotonic() - started
                self.assertEqual(report.get("exit"), "1", report)
                # Wine's start-up included; the wait it skips is 60 s.
                self.assertLess(elapsed, 20.0)
                bubble = e2e.bubble()
                self.assertEqual(bubble["title"], "kivLODE error!")
                html = bubble["html"]
                self.assertTrue(html.startswith(
                    "<html><body>Sorry, the GPS source setting cannot be used: "), html)
                self.assertTrue(html.endswith("<br/>Setting: KIVLODE_GPS</body></html>"), html)
                for word in words:
                    self.assertIn(word, html)
                self.assertLess(len(html), 600)
                self.assertNotIn("Z:", html)
                self.assertEqual(bubble["soft_key"], "Dismiss")
        self.assertEqual(e2e.destination(), e2e.SENTINEL)


if __name__ == "__main__":
    unittest.main()
