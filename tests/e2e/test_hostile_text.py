"""What a page, a file or a bundle hands the client never drives the terminal that shows its
log, and the start-up copy never follows a link it finds in the bundle."""
import os
import shutil
import sys
import tempfile
import unittest

from harness import MAIN_TITLE, ClientSession, holds_for, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fixture"))
from hostile_routes import ESC_LINK  # noqa: E402

# The link's file name is refused as a target (it holds control characters) before anything is
# fetched; the report names it, escaped.
ESC_SHOWN = ESC_LINK.rsplit("/", 1)[1].replace("\x1b", "\\x1b").replace("\x07", "\\x07")
START = {"PD_FIXTURE_START_REDIRECT": "/hostile/index.html"}


class HostileTextTest(unittest.TestCase):
    def test_an_action_files_link_reaches_stderr_escaped(self):
        with ClientSession("hostile-esc", service_env=START) as s:
            s.wait_for_window(MAIN_TITLE, 30)
            wait_until(lambda: ESC_SHOWN in s.stderr_text(), 30, "the link's report on stderr")
            with open(s.stderr_path, "rb") as f:
                raw = f.read()
            self.assertNotIn(b"\x1b", raw, raw)
            self.assertNotIn(b"\x07", raw, raw)
            self.assertEqual(s.opened(), [])

    def test_a_link_in_the_bundles_startup_folder_is_reported_and_not_followed(self):
        outside = tempfile.mkdtemp(prefix="pd-e2e-outside-")
        self.addCleanup(shutil.rmtree, outside, ignore_errors=True)
        with open(os.path.join(outside, "secret"), "w") as f:
            f.write("not for the home folder\n")

        def plant(s):
            startup = os.path.join(s.bundle, "Contents", "Resources", "StartUp")
            os.symlink(outside, os.path.join(startup, "etc"))
            os.symlink(os.path.join(outside, "secret"), os.path.join(startup, "secret"))

        with ClientSession("hostile-link", service_env=START, before_start=plant) as s:
            s.wait_for_window(MAIN_TITLE, 30)
            for name in ("etc", "secret"):
                line = f"{os.path.join(s.home, name)}: a symbolic link in the bundle is not followed"
                self.assertIn(line, s.stderr_text())
                self.assertFalse(os.path.lexists(os.path.join(s.home, name)))
            self.assertTrue(holds_for(lambda: s.client.poll() is None, 1), "the client goes on")


if __name__ == "__main__":
    unittest.main()
