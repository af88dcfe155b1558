"""A guidance start with nothing to show its window on says why on standard
error and ends with exit code 2, neither a guidance window's 0 nor a
save-location run's 1."""
import subprocess
import unittest

from kivlode_e2e import KIVLODE_EXE, wine_env

NO_RECEIVER = "gpsd://127.0.0.1:9"


class NoDisplay(unittest.TestCase):
    def test_guidance_start_without_a_display_fails_in_words(self):
        env = wine_env(NO_RECEIVER)
        env.pop("DISPLAY", None)
        for arguments in ([], ["--help"]):
            with self.subTest(arguments=arguments):
                done = subprocess.run(["wine", KIVLODE_EXE, *arguments], env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("kivLODE: the guidance window could not be created", done.stderr)


if __name__ == "__main__":
    unittest.main()
