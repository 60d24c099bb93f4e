"""What the client does once a download has ended, by the file's name: a "print.pdf" goes to the
print dialog (printed here to a file, as a person would with the only printer there is), a
"paction.txt" is run as an action file, any other file goes to the system opener, and a
download that broke off is reported and left alone."""
import os
import re
import subprocess
import tempfile
import unittest

from download_support import DownloadSession, download_routes, read_bytes
from harness import CONVERT, content_box, holds_for, pixel, wait_until

PRINT_DIALOG_TITLE = "Print"  # GTK's own dialog, in the session's language
PT_PER_MM = 72 / 25.4


def locale_paper_pt():
    """(width, height) in points of the paper the client's locale names, which is the paper the
    print dialog starts with (the client sets none)."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": os.environ.get("LANG", "C.UTF-8")}
    out = subprocess.run(["locale", "-k", "LC_PAPER"], env=env, capture_output=True, text=True, timeout=10).stdout
    mm = dict(re.findall(r"^(width|height)=(\d+)", out, re.M))
    return int(mm["width"]) * PT_PER_MM, int(mm["height"]) * PT_PER_MM


def pdf_page_sizes(path):
    """[(width, height)] in points, one per page; None while the file is not a whole PDF yet."""
    result = subprocess.run(["pdfinfo", "-f", "1", "-l", "999", path], capture_output=True, text=True, timeout=10)
    if result.returncode != 0:
        return None
    pages = int(re.search(r"^Pages:\s+(\d+)", result.stdout, re.M).group(1))
    sizes = [(float(w), float(h)) for w, h in re.findall(r"^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)", result.stdout, re.M)]
    return sizes if len(sizes) == pages else None


class PrintTest(unittest.TestCase):
    def test_print_pdf_is_printed_through_the_print_dialog_fitted_to_the_paper(self):
        with DownloadSession("print", "completion.html") as s:
            s.open_page()
            s.click_link("print")
            dialog = s.wait_for_dialog(PRINT_DIALOG_TITLE, "completion-print-dialog")
            self.assertEqual(read_bytes(s.startup_path("x-print.pdf")), download_routes.PRINT_PDF)
            self.assertEqual(s.opened(), [], "a file to print went to the opener")

            # "Print to File" is the only printer: select it in the list, which has the focus,
            # then Print. Its output file is the dialog's default, output.pdf in Documents.
            s.key("Down")
            s.screenshot("completion-print-dialog-printer", dialog)
            s.key("alt+p")
            wait_until(lambda: not s.window_mapped(dialog), 15, "the print dialog to close")
            output = os.path.join(s.documents_dir, "output.pdf")
            sizes = wait_until(lambda: os.path.exists(output) and pdf_page_sizes(output), 30,
                               f"the printed file {output}")

            paper = locale_paper_pt()
            self.assertEqual(len(sizes), 2, "one printed page per page of the document")
            for number, size in enumerate(sizes, 1):
                self.assertAlmostEqual(size[0], paper[0], delta=1, msg=f"page {number} width")
                self.assertAlmostEqual(size[1], paper[1], delta=1, msg=f"page {number} height")

            # At 72 dpi a pixel is a point: the landscape page is turned to match the portrait
            # paper at its own size (never enlarged), and the oversized square is shrunk to
            # fit, still square and whole.
            with tempfile.TemporaryDirectory() as tmp:
                subprocess.run(["pdftoppm", "-r", "72", "-png", output, os.path.join(tmp, "page")], check=True, timeout=60)
                images = sorted(os.path.join(tmp, f) for f in os.listdir(tmp))
                boxes = [content_box(path, 0, 0, round(paper[0]), round(paper[1])) for path in images]
                centres = [pixel(path, x + w // 2, y + h // 2) for path, (x, y, w, h) in zip(images, boxes)]
                subprocess.run([CONVERT, *images, "+append", os.path.join(s.artifacts, "completion-printed-pages.png")],
                               check=True, timeout=60)
            (_, _, w1, h1), (x2, y2, w2, h2) = boxes
            small_w, small_h = download_routes.PRINT_LANDSCAPE
            self.assertEqual(centres[0], (255, 0, 0))
            self.assertAlmostEqual(w1, small_h, delta=2, msg="landscape page not turned, or scaled")
            self.assertAlmostEqual(h1, small_w, delta=2, msg="landscape page not turned, or scaled")
            self.assertEqual(centres[1], (0, 0, 255))
            self.assertAlmostEqual(w2, h2, delta=2, msg="oversized page lost its shape (cut off?)")
            self.assertTrue(0.8 * paper[0] <= w2 <= paper[0] and x2 > 0 and y2 > 0,
                            f"oversized page not fitted on the paper: {w2}x{h2}+{x2}+{y2}")

            # The print has returned: the client goes on with the next download.
            s.click_link("notes")
            self.assertEqual(s.wait_opened(1), [[s.startup_path("notes.csv")]])
            self.assertEqual(s.find_windows(PRINT_DIALOG_TITLE), [], "printed twice")

    def test_cancelled_print_dialog_prints_nothing_and_the_client_goes_on(self):
        with DownloadSession("print-cancel", "completion.html") as s:
            s.open_page()
            s.click_link("print")
            dialog = s.wait_for_dialog(PRINT_DIALOG_TITLE, "completion-print-dialog-cancel")
            s.key("Down")  # the file printer chosen, so that a print would have somewhere to go
            s.key("Escape")
            wait_until(lambda: not s.window_mapped(dialog), 15, "the print dialog to close")
            s.click_link("notes")
            self.assertEqual(s.wait_opened(1), [[s.startup_path("notes.csv")]])
            self.assertEqual(os.listdir(s.documents_dir), [], "printed although cancelled")
            self.assertEqual(s.find_windows(PRINT_DIALOG_TITLE), [])


# (link on completion.html, what the opener must receive, files the download folder gets: name -> served path)
OPENED = [
    ("capital-print", "Print.pdf", {"Print.pdf": "/dl/files/Print.pdf"}),  # letter case counts: not printed
    ("capital-action", "Paction.txt", {"Paction.txt": "/dl/files/Paction.txt"}),  # not read as an action file
    ("notes", "notes.csv", {"notes.csv": "/dl/files/notes.csv"}),
]


class OpenedTest(unittest.TestCase):
    def test_names_that_are_neither_printed_nor_run_go_to_the_opener(self):
        with DownloadSession("opened", "completion.html") as s:
            s.open_page()
            for number, (link, opened, files) in enumerate(OPENED, 1):
                with self.subTest(link=link):
                    s.click_link(link)
                    self.assertEqual(s.wait_opened(number)[-1], [s.startup_path(opened)])
                    for name, served in files.items():
                        self.assertEqual(read_bytes(s.startup_path(name)), s.body(served))
            self.assertTrue(holds_for(lambda: len(s.opened()) == len(OPENED), 1.5), f"opened: {s.opened()}")
            # Paction.txt names a link; as an ordinary file it is opened, never followed.
            self.assertEqual(s.requests_to("/dl/must-not-be-read"), [])
            self.assertEqual(s.find_windows(PRINT_DIALOG_TITLE), [])


# (link, action file, what the opener must receive ("line": the first line; else that file in the
# download folder), files fetched into the download folder: name -> served path)
ACTIONS = [
    ("action-msg", "msg-paction.txt", "line", {}),  # messaging marker, CR LF
    ("action-callback", "callback-paction.txt", "line", {}),  # callback marker mid-line, UTF-16 with its mark
    ("action-fetch", "fetch-paction.txt", "report.pdf", {"report.pdf": "/dl/files/report.pdf"}),
    ("action-query", "query-paction.txt", "get?id=7", {"get?id=7": "/dl/get"}),  # the query is part of the name
    ("action-case", "case-paction.txt", "caso.txt", {"caso.txt": download_routes.case_fetch_path()}),  # marker in capitals
    ("action-fetch-print", "fetch-print-paction.txt", "x-print.pdf", {"x-print.pdf": "/dl/files/x-print.pdf"}),  # not printed
    ("action-blank-end", "blank-end-paction.txt", "notes.csv ", {"notes.csv ": "/dl/files/notes.csv"}),
    ("action-missing", "missing-paction.txt", "nada.pdf", {"nada.pdf": "/dl/missing/nada.pdf"}),  # the 404 page
]


class ActionFileTest(unittest.TestCase):
    def test_first_line_with_a_marker_is_opened_and_any_other_is_fetched_then_opened(self):
        with DownloadSession("actions", "completion.html") as s:
            s.open_page()
            lines = download_routes.action_lines(s.port)
            messaging, callback = download_routes.markers()
            self.assertIn(messaging, lines["msg-paction.txt"])
            self.assertIn(callback, lines["callback-paction.txt"])
            for number, (link, action_file, opened, fetched) in enumerate(ACTIONS, 1):
                with self.subTest(link=link):
                    s.click_link(link)
                    expected = [lines[action_file]] if opened == "line" else [s.startup_path(opened)]
                    self.assertEqual(s.wait_opened(number)[-1], expected)
                    self.assertEqual(read_bytes(s.startup_path(action_file)), s.body("/dl/action/" + action_file))
                    for name, served in fetched.items():
                        self.assertEqual(read_bytes(s.startup_path(name)), s.body(served))
                        self.assertEqual(len(s.requests_to(served)), 1, f"{served} fetched more or less than once")
            self.assertTrue(holds_for(lambda: len(s.opened()) == len(ACTIONS), 1.5), f"opened: {s.opened()}")
            self.assertEqual(s.find_windows(PRINT_DIALOG_TITLE), [])
            self.assertEqual(s.startup_new_files(),
                             sorted([a for _, a, _, _ in ACTIONS] + [n for *_, f in ACTIONS for n in f]))


class OverlappingDownloadsTest(unittest.TestCase):
    def test_two_downloads_at_once_are_each_opened_once_when_their_own_file_is_whole(self):
        # lento.csv starts first and ends last; notes.csv starts while it runs and ends first.
        with DownloadSession("overlap", "completion.html") as s:
            s.open_page()
            s.click_link("two-at-once")
            slow, quick = s.startup_path("lento.csv"), s.startup_path("notes.csv")
            self.assertEqual(s.wait_opened(1), [[quick]])
            self.assertEqual(s.wait_opened(2, timeout=download_routes.SLOW_SECONDS + 20), [[quick], [slow]])
            self.assertEqual(read_bytes(slow), s.body(download_routes.SLOW))
            self.assertEqual(read_bytes(quick), s.body("/dl/files/notes.csv"))
            self.assertTrue(holds_for(lambda: len(s.opened()) == 2, 1.5), f"opened: {s.opened()}")


# (link on completion.html, the file saved for it, a request that must come first, if any): after
# each the client prints, fetches and opens nothing.
NOTHING_TO_DO = [
    ("bad-print", "bad-print.pdf", "/dl/files/bad-print.pdf", None),  # no PDF document: nothing printed
    ("action-empty", "empty-paction.txt", "/dl/action/empty-paction.txt", None),  # no line
    ("action-bom", "bom-paction.txt", "/dl/action/bom-paction.txt", None),  # only a byte-order mark: no line
    ("action-blank-first", "blank-first-paction.txt", "/dl/action/blank-first-paction.txt", None),  # "" cannot be fetched
    ("action-fetch-broken", "fetch-broken-paction.txt", "/dl/action/fetch-broken-paction.txt", "/dl/broken/roto-fetch.pdf"),
]


class NothingToDoTest(unittest.TestCase):
    def test_downloads_that_ask_for_nothing_that_can_be_done_print_fetch_and_open_nothing(self):
        with DownloadSession("nothing", "completion.html") as s:
            s.open_page()
            for link, name, served, request in NOTHING_TO_DO:
                with self.subTest(link=link):
                    s.click_link(link)
                    path = s.startup_path(name)
                    wait_until(lambda: os.path.exists(path) and read_bytes(path) == s.body(served), 15, f"{name} to be saved")
                    if request:
                        wait_until(lambda: s.requests_to(request), 15, f"the client to fetch {request}")
                    self.assertTrue(holds_for(lambda: not s.opened() and not s.find_windows(PRINT_DIALOG_TITLE), 2.5),
                                    f"printed or opened: {s.opened()}")
            # Only the downloads themselves: nothing was fetched after an empty first line, and
            # a fetch that broke off left no part of its file behind.
            self.assertEqual(s.startup_new_files(), sorted(name for _, name, _, _ in NOTHING_TO_DO))
            self.assertEqual(s.requests_to("/dl/files/report.pdf"), [])
            # The client goes on: the next download is opened as usual.
            s.click_link("notes")
            self.assertEqual(s.wait_opened(1), [[s.startup_path("notes.csv")]])


class FailedDownloadTest(unittest.TestCase):
    def test_download_that_breaks_off_is_reported_once_and_not_acted_on(self):
        # A file of the same name from before must survive the failed download.
        def keep_an_earlier_file(s):
            with open(os.path.join(s.startup, "roto.pdf"), "wb") as f:
                f.write(b"the earlier roto.pdf")

        with DownloadSession("broken", "completion.html", before_start=keep_an_earlier_file) as s:
            s.open_page()
            for link, name in (("broken", "roto.pdf"), ("broken-print", "roto-print.pdf"),
                               ("broken-action", "roto-paction.txt")):
                with self.subTest(link=link):
                    s.click_link(link)
                    wait_until(lambda: s.stderr_lines(name), 20, f"a report of the failed {name} on stderr")
                    self.assertTrue(holds_for(lambda: not s.opened() and not s.find_windows(PRINT_DIALOG_TITLE), 2),
                                    f"acted on a failed download: {s.opened()}")
                    self.assertEqual(len(s.stderr_lines(name)), 1, s.stderr_lines(name))
            self.assertEqual(read_bytes(os.path.join(s.startup, "roto.pdf")), b"the earlier roto.pdf")
            self.assertEqual(sorted(os.listdir(s.startup)), ["roto.pdf"], "nothing partial is left behind")
            # The client goes on: a whole download is opened as usual.
            s.click_link("notes")
            self.assertEqual(s.wait_opened(1), [[s.startup_path("notes.csv")]])

    def test_download_whose_target_is_the_download_folder_itself_harms_nothing(self):
        # "/.profile" of a type without extension: the name is empty, so the target is the
        # download folder. It cannot be saved there, and the folder must keep what it holds.
        def keep_a_file(s):
            with open(os.path.join(s.startup, "guardado.txt"), "w") as f:
                f.write("ya estaba")

        with DownloadSession("folder-target", "completion.html", before_start=keep_a_file) as s:
            s.open_page()
            s.click_link("folder-target")
            wait_until(lambda: s.requests_to("/dl/files/.profile"), 15, "the download to start")
            self.assertTrue(holds_for(lambda: not s.opened() and not s.find_windows(PRINT_DIALOG_TITLE), 3),
                            f"acted on it: {s.opened()}")
            self.assertTrue(os.path.isdir(s.startup))
            self.assertEqual(os.listdir(s.startup), ["guardado.txt"])
            self.assertEqual(read_bytes(os.path.join(s.startup, "guardado.txt")), b"ya estaba")
            s.click_link("notes")
            self.assertEqual(s.wait_opened(1), [[s.startup_path("notes.csv")]])


if __name__ == "__main__":
    unittest.main()
