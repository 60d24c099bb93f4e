"""Action files' fetches run side by side: one that hangs holds up no other. And the client ends when asked, whatever runs: its main window closed, or SIGTERM / SIGINT, while
an action file's fetch is under way or while the system opener still runs. Nothing is opened
afterwards and no part file stays in the download folder."""
import os
import signal
import sys
import time
import unittest

from download_support import SAVE_DIALOG_TITLE, DownloadSession
from harness import wait_until

PRINT_DIALOG_TITLE = "Print"
CLOSE_BOUND = 3  # seconds: a bound for the wait, not a measurement (the time is printed)
FETCHED = "grande.bin"

# An opener that, like xdg-open without a desktop, lasts as long as the application it starts.
LASTING_OPENER = """#!/bin/sh
echo $$ > "{pid_file}"
exec sleep 60
"""


def read_text(path):
    with open(path) as f:
        return f.read()


def part_files(folder):
    return [name for name in os.listdir(folder) if name.endswith(".part")]


class SideBySideTest(unittest.TestCase):
    def test_a_hung_fetch_started_later_does_not_hold_up_the_opening_of_an_earlier_one(self):
        with DownloadSession("hung-after-healthy", "transfers.html") as s:
            s.open_page()
            s.click_link("slow-action")
            wait_until(lambda: s.requests_to("/slow/3000/300000"), 20, "the healthy fetch to start")
            s.click_link("hang-action")
            wait_until(lambda: s.requests_to("/hang/stuck.bin"), 20, "the hung fetch to start")
            # The healthy one (about 3 s) is opened while the other still hangs (the client
            # gives up on a silent server only after a minute).
            self.assertEqual(s.wait_opened(1, timeout=30), [[s.startup_path("300000")]])
            self.assertEqual(os.path.getsize(s.startup_path("300000")), 300000)
            self.assertFalse(os.path.exists(s.startup_path("stuck.bin")))
            self.assertEqual(s.stderr_text(), "", "the hung fetch ended already")


class EndDuringWorkTest(unittest.TestCase):
    def _end_during_fetch(self, name, end):
        with DownloadSession(name, "transfers.html") as s:
            s.open_page()
            s.click_link("stall-action")
            # The fetch has begun and part of its body is on disk.
            wait_until(lambda: part_files(s.startup), 20,
                       lambda: f"the fetch's part file; stderr:\n{s.stderr_text()[-2000:]}")
            started = time.monotonic()
            end(s)
            status = s.exit_status(timeout=CLOSE_BOUND)
            elapsed = time.monotonic() - started
            print(f"\n{name}: client gone {elapsed:.3f} s after being asked to end", file=sys.stderr)
            self.assertIsNotNone(status, f"still running {CLOSE_BOUND} s after being asked to end")
            self.assertEqual(status, 0, s.stderr_text()[-2000:])
            self.assertEqual(part_files(s.startup), [], "a part file stayed behind")
            self.assertFalse(os.path.exists(s.startup_path(FETCHED)))
            self.assertEqual(s.opened(), [])
            self.assertEqual(s.stderr_text(), "", "printed something while ending")

    def test_closing_the_main_window_during_a_fetch_ends_the_client(self):
        self._end_during_fetch("close-fetch", lambda s: s.close_window(s.main))

    def test_sigterm_during_a_fetch_ends_the_client(self):
        self._end_during_fetch("sigterm-fetch", lambda s: s.client.send_signal(signal.SIGTERM))

    def test_sigint_during_a_fetch_ends_the_client(self):
        self._end_during_fetch("sigint-fetch", lambda s: s.client.send_signal(signal.SIGINT))

    def test_closing_the_main_window_while_the_opener_runs_ends_the_client_and_leaves_the_opener(self):
        def lasting_opener(s):
            s.opener_pid_file = os.path.join(s.tmp, "opener.pid")
            with open(os.path.join(s.tmp, "bin", "xdg-open"), "w") as f:
                f.write(LASTING_OPENER.format(pid_file=s.opener_pid_file))

        with DownloadSession("close-opener", "transfers.html", before_start=lasting_opener) as s:
            s.open_page()
            s.click_link("notes")
            pid = int(wait_until(lambda: os.path.exists(s.opener_pid_file) and read_text(s.opener_pid_file).strip(),
                                 20, "the opener to start"))
            started = time.monotonic()
            s.close_window(s.main)
            status = s.exit_status(timeout=CLOSE_BOUND)
            elapsed = time.monotonic() - started
            print(f"\nclose-opener: client gone {elapsed:.3f} s after its window was closed", file=sys.stderr)
            self.assertIsNotNone(status, f"still running {CLOSE_BOUND} s after its window was closed")
            self.assertEqual(status, 0, s.stderr_text()[-2000:])
            os.kill(pid, 0)  # the opener runs on by itself (raises when it is gone)
            os.kill(pid, signal.SIGKILL)


    def _sigterm_with_dialog_open(self, name, link, title):
        with DownloadSession(name, "transfers.html") as s:
            s.open_page()
            s.click_link(link)
            s.wait_for_dialog(title, f"transfers-{name}")
            started = time.monotonic()
            s.client.send_signal(signal.SIGTERM)
            status = s.exit_status(timeout=CLOSE_BOUND)
            print(f"\n{name}: client gone {time.monotonic() - started:.3f} s after SIGTERM", file=sys.stderr)
            self.assertIsNotNone(status, f"still running {CLOSE_BOUND} s after SIGTERM")
            self.assertEqual(status, 0, s.stderr_text()[-2000:])
            self.assertEqual(s.opened(), [])
            self.assertEqual(os.listdir(s.downloads_dir), [], "saved although the dialog was never answered")
            self.assertEqual(os.listdir(s.documents_dir), [], "printed although the dialog was never answered")
            self.assertEqual(part_files(s.startup), [])

    def test_sigterm_with_the_save_dialog_open_ends_the_client_and_saves_nothing(self):
        self._sigterm_with_dialog_open("sigterm-save", "download-pdf", SAVE_DIALOG_TITLE)

    def test_sigterm_with_the_print_dialog_open_ends_the_client_and_prints_nothing(self):
        self._sigterm_with_dialog_open("sigterm-print", "print", PRINT_DIALOG_TITLE)


if __name__ == "__main__":
    unittest.main()
