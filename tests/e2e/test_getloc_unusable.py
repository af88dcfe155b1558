"""-GETLOC with a GPS source setting that can never work ends at once, well
under the 60 s wait, with the time-out bubble; what is wrong, in words, goes
to standard error and the log. The stored destination stays as it was."""
import os
import subprocess
import time
import unittest

import kivlode_e2e as e2e

MISSING = os.path.join(e2e.WORK_DIR, "no such folder", "walk.nmea")


class GetLocUnusableSetting(unittest.TestCase):
    def test_each_unusable_setting_ends_the_run_at_once_and_says_why_on_the_terminal(self):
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
                logged_before = len(e2e.log())
                started = time.monotonic()
                done = subprocess.run(["wine", e2e.KIVLODE_EXE, "-GETLOC"], env=e2e.wine_env(setting),
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=90)
                elapsed = time.monotonic() - started
                errors = done.stderr.decode("utf-8", "replace")
                self.assertEqual(done.returncode, 1, errors)
                # Wine's start-up included; the wait it skips is 60 s.
                self.assertLess(elapsed, 20.0)
                bubble = e2e.bubble()
                self.assertEqual(bubble["title"], "kivLODE error!")
                self.assertEqual(bubble["html"], "<html><body>Sorry, getting GPS fix timed out!</body></html>")
                self.assertEqual(bubble["soft_key"], "Dismiss")
                self.assertEqual(done.stdout.decode("utf-8", "replace"),
                                 "kivLODE error!\n  Sorry, getting GPS fix timed out!\n")
                said = [line for line in errors.splitlines()
                        if line.startswith("kivLODE: the GPS source set by KIVLODE_GPS cannot be used: ")]
                self.assertEqual(len(said), 1, errors)
                for word in words:
                    self.assertIn(word, said[0])
                self.assertLess(len(said[0]), 600)
                self.assertNotIn("Z:", said[0])
                self.assertIn("] " + said[0] + "\n", e2e.log()[logged_before:].replace("\r\n", "\n"))
        self.assertEqual(e2e.destination(), e2e.SENTINEL)


if __name__ == "__main__":
    unittest.main()
