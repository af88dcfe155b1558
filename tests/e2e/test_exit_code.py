"""The programs' exit codes reach whoever started them, however slow the
Unix side of their exit: Wine's server kills a process that has left it and
is still there half a second later, and its starter sees SIGKILL (137 in a
shell) in place of the code."""
import os
import shutil
import subprocess
import tempfile
import unittest

from kivlode_e2e import KIVLODE_EXE, build_slow_exit, wine_env

KIVLODE_CLI = os.environ["KIVLODE_CLI_LINUX"]
NO_RECEIVER = "gpsd://127.0.0.1:9"


class ExitCode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kivlode-exit-")
        cls.slow_exit = build_slow_exit(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_each_code_survives_a_slow_exit(self):
        # (program, arguments, exit code, text in standard output or error)
        cases = [
            (KIVLODE_CLI, ["--version"], 0, "kivlode-cli "),
            (KIVLODE_CLI, ["where", "--nonsense"], 64, "unknown option --nonsense"),
            (KIVLODE_CLI, ["status", "--timeout", "+100"], 64, "--timeout takes whole seconds"),
            (KIVLODE_CLI, ["status", "--timeout", " 100"], 64, "--timeout takes whole seconds"),
            # No display: the guidance start's own code.
            (KIVLODE_EXE, [], 2, "the guidance window could not be created"),
        ]
        for program, arguments, code, text in cases:
            with self.subTest(program=os.path.basename(program), arguments=arguments):
                env = wine_env(NO_RECEIVER)
                env.pop("DISPLAY", None)
                env["LD_PRELOAD"] = self.slow_exit
                done = subprocess.run(["wine", program, *arguments], env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                self.assertIn(text, done.stdout + done.stderr)


if __name__ == "__main__":
    unittest.main()
