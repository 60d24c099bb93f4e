"""The client started the ways a person starts it from a terminal: by a relative path from the
folder above its bundle, as ./PelloryDadev from its own folder, and through a symbolic link.
Its download folder and the name in the start page's query follow argv[0] exactly as written
(relative when it is relative); every kind of download still works: a file lands and is opened,
an action file's link is fetched and opened, a "download.pdf" is placed, a "print.pdf" reaches
the print dialog."""
import os
import unittest

from demo_support import PRINT_DIALOG_TITLE, SAVE_DIALOG_TITLE, DemoSession, demo_routes, read_bytes
from harness import wait_until


def start_above_the_bundle(s):
    return os.path.dirname(s.bundle), "PelloryDadev.app/Contents/MacOS/PelloryDadev"


def start_in_its_own_folder(s):
    return os.path.dirname(s.executable), "./PelloryDadev"


def start_through_a_link(s):
    links = os.path.join(s.tmp, "links")
    os.makedirs(links)
    os.symlink(s.executable, os.path.join(links, "pellory"))
    return s.home, "../links/pellory"


# (how it is started: the folder it starts in and its argv[0], both from the session; the download
# folder as the client names it; the application name in the start page's query)
CASES = [
    ("above the bundle", start_above_the_bundle, "PelloryDadev.app/Contents/Resources/StartUp/", "PelloryDadev"),
    ("its own folder", start_in_its_own_folder, "./", ""),  # no ".app/Contents/MacOS/" in "./"
    ("symbolic link", start_through_a_link, "../links/", ""),  # the link's path counts, not its target's
]


class StartPathTest(unittest.TestCase):
    def test_every_kind_of_download_works_whatever_path_the_client_was_started_by(self):
        for how, start, folder, name in CASES:
            with self.subTest(how):
                self.check_downloads(how.replace(" ", "-"), start, folder, name)

    def check_downloads(self, session_name, start, folder, name):
        def choose_start(s):
            s.start_cwd, s.start_path = start(s)
        with DemoSession(f"start-{session_name}", before_start=choose_start) as s:
            report = s.open_demo_page()
            self.assertEqual(report["shown"], {"p": "mac", "n": name})

            def landed(file_name):
                """The name the opener gets, and the file it names from the client's folder."""
                return folder + file_name, os.path.join(s.start_cwd, folder, file_name)

            # A plain download: saved in the download folder, then opened by that name.
            opened, path = landed("folleto.pdf")
            s.click_place("open")
            self.assertEqual(s.wait_opened(1)[-1], [opened])
            self.assertEqual(read_bytes(path), demo_routes.body_of("/demo/archivos/folleto.pdf", s.port))

            # An action file with a plain link: the link is fetched into the folder and opened.
            opened, path = landed("leeme.txt")
            s.click_place("action-fetch")
            self.assertEqual(s.wait_opened(2)[-1], [opened])
            self.assertEqual(read_bytes(path), demo_routes.body_of("/demo/archivos/leeme.txt", s.port))

            # "download.pdf": placed where the save dialog says (its proposal accepted), then opened.
            s.click_place("save")
            dialog = s.wait_for_window(SAVE_DIALOG_TITLE)
            s.key("Return")
            wait_until(lambda: not s.window_mapped(dialog), 10, "the save dialog to close")
            placed = os.path.join(s.downloads_dir, "descarga.pdf")
            self.assertEqual(s.wait_opened(3)[-1], [placed])
            self.assertEqual(read_bytes(placed), demo_routes.body_of("/demo/archivos/download.pdf", s.port))

            # "print.pdf": saved, then read as a document and offered in the print dialog.
            _, path = landed("muestra-print.pdf")
            s.click_place("print")
            dialog = s.wait_for_window(PRINT_DIALOG_TITLE)
            self.assertEqual(read_bytes(path), demo_routes.body_of("/demo/archivos/muestra-print.pdf", s.port))
            s.key("Escape")
            wait_until(lambda: not s.window_mapped(dialog), 15, "the print dialog to close")
            self.assertEqual(len(s.opened()), 3, f"opened: {s.opened()}")
            self.assertNotIn("download", s.stderr_text(), "a download was reported as failing")


if __name__ == "__main__":
    unittest.main()
