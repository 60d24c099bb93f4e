"""Downloads as the web application hands them over, clicked like a person would: each lands in
the client's download folder under the name made of the link's file name and the extension of
the response's type, with the bytes the service sent, and is handed to the system opener; a
"download.pdf" is first placed by the user in the save dialog."""
import os
import re
import shutil
import subprocess
import unittest

from download_support import (SAVE_DIALOG_TITLE, DownloadSession, download_routes, read_bytes, share_of_color,
                              write_files)
from harness import MAIN_TITLE, SPLASH_TITLE, holds_for, wait_until

PDF_GREEN = (0, 128, 0)  # the fixture's PDF pages are one green box

# (link on kinds.html, what the service serves, name the file gets in the download folder)
KINDS = [
    ("link-pdf", "/dl/files/report.pdf", "report.pdf"),  # <a download>
    ("link-csv", "/dl/files/listado.csv", "listado.csv"),
    ("link-zip", "/dl/files/paquete.zip", "paquete.zip"),  # the link's own download="otro.zip" is not used
    ("link-json", "/dl/files/data", "data.json"),  # no extension in the link: the type gives it
    ("attachment", "/dl/files/nota.php", "nota.txt"),  # text/plain as an attachment; its filename is not used
    ("nav-pdf", "/dl/files/my%20file.pdf", "my%20file.pdf"),  # navigation to a PDF: saved, not shown
    ("nav-gzip", "/dl/files/archive.tar.gz", "archive.tar.gz"),
    ("nav-unknown", "/dl/files/muestra.bin", "muestra"),  # a type nobody knows: no extension
    ("nav-query", "/dl/get/file.pdf", "file.pdf"),  # ...?id=7 is cut off with the last "."
    ("nav-dot-query", "/dl/files/doc.php", "doc.php?v=1.pdf"),  # ...?v=1.2: the last "." is in the query
    ("nav-folder", "/dl/files/", ".pdf"),  # nothing after the last "/"
    ("nav-capital", "/dl/files/Download.pdf", "Download.pdf"),  # letter case counts: no save dialog
    ("nav-no-ext", "/dl/raw/download.pdf", "download"),  # no extension from the type: no save dialog
    ("nav-large", "/dl/files/grande.zip", "grande.zip"),  # 3 MB
]


class DownloadKindsTest(unittest.TestCase):
    def test_every_kind_of_download_is_saved_under_its_computed_name_and_opened(self):
        with DownloadSession("kinds", "kinds.html") as s:
            s.open_page()
            for number, (link, served, name) in enumerate(KINDS, 1):
                with self.subTest(link=link, name=name):
                    s.click_link(link)
                    calls = s.wait_opened(number)
                    self.assertEqual(calls[number - 1], [s.startup_path(name)])
                    self.assertEqual(read_bytes(s.startup_path(name)), s.body(served))
                    self.assertEqual(s.find_windows(SAVE_DIALOG_TITLE), [], "a save dialog was shown")

            # A second download of the same name replaces the first: same path, no numbered copy.
            again = s.startup_path("veces.pdf")
            for number in (1, 2):
                s.click_link("again")
                self.assertEqual(s.wait_opened(len(KINDS) + number)[-1], [again])
                served = len(s.requests_to(download_routes.COUNTED))
                self.assertEqual(read_bytes(again), download_routes.counted_body(served))
            self.assertEqual(served, 2)

            # A file the page made itself (a blob: link): named after the link's last part, an id
            # the web view chose, plus the type's extension; the page's download="..." is not used.
            s.click_link("blob")
            blob = wait_until(lambda: s.reports("blob"), 10, "the page to make its file")[0]
            made = s.startup_path(blob["url"].rsplit("/", 1)[1] + ".csv")
            self.assertEqual(s.wait_opened(len(KINDS) + 3)[-1], [made])
            self.assertEqual(read_bytes(made), blob["text"].encode("utf-8"))

            s.screenshot("downloads-kinds-done", s.main)
            # One call per download, nothing else in the folder, and the page was never left:
            # navigations that became downloads did not load anything in its place.
            self.assertEqual(s.opened(), [[s.startup_path(name)] for _, _, name in KINDS] + [[again]] * 2 + [[made]])
            self.assertEqual(s.startup_new_files(),
                             sorted([name for _, _, name in KINDS] + ["veces.pdf", os.path.basename(made)]))
            self.assertEqual(len(s.requests_to("/__loaded")), 1, "the page was reloaded or left")
            self.assertEqual(os.listdir(s.downloads_dir), [], "something went to the Downloads folder")

    def test_download_started_by_the_first_page_as_it_loads_is_saved_and_opened(self):
        with DownloadSession("autostart", "autostart.html") as s:
            self.assertEqual(s.wait_opened(1, timeout=30), [[s.startup_path("listado.csv")]])
            self.assertEqual(read_bytes(s.startup_path("listado.csv")), s.body("/dl/files/listado.csv"))
            wait_until(lambda: not s.find_windows(SPLASH_TITLE, visible=False), 10, "the splash window to go away")


class SaveDialogTest(unittest.TestCase):
    """place.html: links whose names end in "download.pdf" once the type's extension is added."""

    def open_dialog(self, s, link, screenshot):
        before = s.opened()
        s.click_link(link)
        dialog = s.wait_for_dialog(SAVE_DIALOG_TITLE, screenshot)
        self.assertEqual(s.opened(), before, "opened before the user answered")
        return dialog

    def assert_nothing_else_written(self, s, *allowed):
        """The download folder got nothing (the user placed the file), and home only allowed files."""
        self.assertEqual(s.startup_new_files(), [])
        found = []
        for folder, dirs, files in os.walk(s.home):
            if folder == s.home:  # not the toolkit's hidden caches and settings
                dirs[:] = [d for d in dirs if not d.startswith(".")]
            found += [os.path.join(folder, f) for f in files]
        self.assertEqual(sorted(found), sorted(allowed))

    def test_download_pdf_goes_where_the_user_types_and_that_file_is_opened(self):
        with DownloadSession("place-typed", "place.html") as s:
            s.open_page()
            chosen_dir = os.path.join(s.home, "elegidos")
            os.makedirs(chosen_dir)
            fresh = os.path.join(chosen_dir, "mi informe ñ.pdf")
            existing = os.path.join(chosen_dir, "anterior.pdf")
            with open(existing, "w") as f:
                f.write("contenido anterior")
            # (link, what it serves, path typed; an existing file is replaced once the user confirms)
            cases = [("download-pdf", "/dl/files/download.pdf", fresh),
                     ("mydownload-aspx", "/dl/files/mydownload.aspx", existing)]
            for number, (link, served, chosen) in enumerate(cases, 1):
                with self.subTest(chosen=chosen):
                    dialog = self.open_dialog(s, link, f"downloads-save-dialog-{number}")
                    s.key("ctrl+a")  # over the proposed name, as a person replacing it would
                    s.type_text(chosen)
                    s.screenshot(f"downloads-save-dialog-{number}-typed")
                    windows = s.mapped_windows()
                    s.key("Return")
                    if chosen == existing:
                        wait_until(lambda: set(s.mapped_windows()) - set(windows), 10, "the question to replace")
                        s.screenshot(f"downloads-save-dialog-{number}-replace")
                        s.key("alt+r")  # GTK's "_Replace"
                    wait_until(lambda: not s.window_mapped(dialog), 10, "the save dialog to close")
                    self.assertEqual(s.wait_opened(number)[-1], [chosen])
                    self.assertEqual(read_bytes(chosen), s.body(served))
            self.assertTrue(holds_for(lambda: len(s.opened()) == 2, 1.5), f"opened again: {s.opened()}")
            self.assert_nothing_else_written(s, fresh, existing)

    def test_dialog_proposes_descarga_with_the_extension_of_the_type(self):
        # Accepting the proposal as it stands puts the file in the dialog's starting folder
        # (the user's Downloads folder) under the proposed name.
        cases = [("mydownload-aspx", "/dl/files/mydownload.aspx", "descarga.pdf"),  # mydownload + .pdf
                 ("download-pdf-bin", "/dl/files/download.pdf.bin", "descarga")]  # download.pdf + no extension
        with DownloadSession("place-proposal", "place.html") as s:
            s.open_page()
            for number, (link, served, proposed) in enumerate(cases, 1):
                with self.subTest(link=link):
                    dialog = self.open_dialog(s, link, f"downloads-save-dialog-{link}")
                    s.key("Return")
                    wait_until(lambda: not s.window_mapped(dialog), 10, "the save dialog to close")
                    target = os.path.join(s.downloads_dir, proposed)
                    self.assertEqual(s.wait_opened(number)[-1], [target])
                    self.assertEqual(read_bytes(target), s.body(served))
            self.assert_nothing_else_written(s, *(os.path.join(s.downloads_dir, p) for _, _, p in cases))

    def test_cancelled_dialog_saves_nothing_and_opens_nothing(self):
        # A download the page starts itself (a link with the download attribute): cancelled,
        # nothing is saved and the page stays.
        with DownloadSession("place-cancel", "place.html") as s:
            s.open_page()
            dialog = self.open_dialog(s, "download-pdf-attr", "downloads-save-dialog-cancel")
            s.key("Escape")
            wait_until(lambda: not s.window_mapped(dialog), 10, "the save dialog to close")
            self.assertTrue(holds_for(lambda: s.opened() == [], 2.0), f"opened: {s.opened()}")
            self.assert_nothing_else_written(s)
            # The client goes on: the next download is saved and opened as usual.
            s.click_link("after")
            self.assertEqual(s.wait_opened(1), [[s.startup_path("notes.csv")]])
            self.assertEqual(s.startup_new_files(), ["notes.csv"])
            self.assertEqual(s.part_files(), {})

    def test_engine_lost_while_the_dialog_is_open_leaves_nothing_in_the_chosen_folder(self):
        with DownloadSession("place-engine-lost", "place.html") as s:
            s.open_page()
            chosen_dir = os.path.join(s.home, "elegidos")
            os.makedirs(chosen_dir)
            dialog = self.open_dialog(s, "download-pdf-attr", "downloads-save-dialog-engine-lost")
            s.kill_network_process()
            s.key("ctrl+a")
            s.type_text(os.path.join(chosen_dir, "informe.pdf"))
            s.key("Return")
            wait_until(lambda: not s.window_mapped(dialog), 10, "the save dialog to close")
            lines = wait_until(lambda: s.stderr_lines("download.pdf"), 20, "a report of the lost download")
            self.assertTrue(holds_for(lambda: not s.opened() and len(s.stderr_lines("download.pdf")) == 1, 2),
                            f"opened {s.opened()}, said {s.stderr_lines('download.pdf')}")
            self.assertIn("the download failed (the web engine's network process ended)", lines[0])
            self.assertEqual(os.listdir(chosen_dir), [], "something was left in the chosen folder")
            self.assertEqual(s.startup_new_files(), [])
            # The engine starts a new network process: the client goes on.
            s.click_link("after")
            self.assertEqual(s.wait_opened(1), [[s.startup_path("notes.csv")]])

    def test_cancelled_dialog_for_a_navigation_lets_the_web_view_show_it(self):
        # A link followed to a "download.pdf": with the dialog cancelled the navigation goes on,
        # and the web view shows the PDF document as it shows any (its page is a green box).
        with DownloadSession("place-cancel-navigation", "place.html") as s:
            main = s.open_page()
            before = share_of_color(s.screenshot("downloads-navigation-before", main), PDF_GREEN)
            dialog = self.open_dialog(s, "download-pdf", "downloads-save-dialog-cancel-navigation")
            s.key("Escape")
            wait_until(lambda: not s.window_mapped(dialog), 10, "the save dialog to close")
            shown = wait_until(lambda: share_of_color(s.screenshot("downloads-navigation-shown", main), PDF_GREEN) > 0.02,
                               20, "the web view to show the PDF document", interval=0.5)
            self.assertTrue(shown and before < 0.001, f"green before the navigation: {before}")
            self.assertEqual(len(s.requests_to("/dl/files/download.pdf")), 1, "fetched again instead of shown")
            self.assertTrue(holds_for(lambda: s.opened() == [], 2.0), f"opened: {s.opened()}")
            self.assert_nothing_else_written(s)
            self.assertEqual(s.find_windows(SAVE_DIALOG_TITLE), [], "asked twice")
            self.assertEqual(s.part_files(), {})


# (link on cut.html, file name): bodies cut short by an orderly close.
CUT = [("corto-http10", "corto-http10.pdf"), ("corto-http11", "corto-http11.pdf"), ("corto-chunked", "corto-chunked.pdf")]
# The same framings sent whole: saved and opened as usual.
WHOLE = [("entero-http10", "entero-http10.pdf", "/dl/cut/entero-http10.pdf"),
         ("entero-chunked", "entero-chunked.pdf", "/dl/cut/entero-chunked.pdf"),
         ("entero-chunked-csv", "entero-chunked.csv", "/dl/cut/entero-chunked.csv")]


class CutDownloadTest(unittest.TestCase):
    def test_body_cut_by_an_orderly_close_fails_keeps_the_older_file_and_opens_nothing(self):
        older = {name: f"the older {name}, kept".encode() for _, name in CUT}

        with DownloadSession("cut", "cut.html", before_start=lambda s: write_files(s.startup, older)) as s:
            s.open_page()
            for link, name in CUT:
                with self.subTest(link=link):
                    s.click_link(link)
                    lines = wait_until(lambda: s.stderr_lines(name), 20, f"a report of the cut {name} on stderr")
                    self.assertTrue(holds_for(lambda: not s.opened(), 2), f"acted on a cut download: {s.opened()}")
                    self.assertEqual(len(s.stderr_lines(name)), 1, s.stderr_lines(name))
                    self.assertRegex(lines[0], r"the download failed \(.+\); nothing is printed, run or opened")
                    self.assertEqual(read_bytes(s.startup_path(name)), older[name])
            for number, (link, name, served) in enumerate(WHOLE, 1):
                with self.subTest(link=link):
                    s.click_link(link)
                    self.assertEqual(s.wait_opened(number)[-1], [s.startup_path(name)])
                    self.assertEqual(read_bytes(s.startup_path(name)), s.body(served))
            self.assertEqual(s.startup_new_files(), sorted(name for _, name, _ in WHOLE), "something partial is left")
            self.assertEqual(s.part_files(), {})

    def test_download_whose_engine_dies_on_its_way_fails_and_leaves_nothing(self):
        older = {"grande-lento.zip": b"the older grande-lento.zip"}
        with DownloadSession("engine-dies", "cut.html", before_start=lambda s: write_files(s.startup, older)) as s:
            s.open_page()
            s.click_link("slow-big")
            wait_until(lambda: sum(s.part_files().values()) > 100_000, 30, "the download to be under way")
            s.kill_network_process()
            lines = wait_until(lambda: s.stderr_lines("grande-lento.zip"), 20, "a report of the lost download")
            self.assertIn("the download failed (the web engine's network process ended)", lines[0])
            self.assertTrue(holds_for(lambda: not s.opened() and len(s.stderr_lines("grande-lento.zip")) == 1, 2),
                            f"opened {s.opened()}, said {s.stderr_lines('grande-lento.zip')}")
            self.assertEqual(s.part_files(), {})
            self.assertEqual(read_bytes(s.startup_path("grande-lento.zip")), b"the older grande-lento.zip")
            s.click_link("notes")
            self.assertEqual(s.wait_opened(1), [[s.startup_path("notes.csv")]])

    @unittest.skipUnless(os.geteuid() == 0, "mounting a small file system for the download folder needs root")
    def test_download_that_fills_the_disk_fails_with_the_reason(self):
        def small_download_folder(s):
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "pd-e2e-full", s.startup], check=True, timeout=10)
            self.addCleanup(lambda: (subprocess.run(["umount", "-l", s.startup], timeout=10),
                                     shutil.rmtree(s.tmp, ignore_errors=True)))
            write_files(s.startup, {"grande.zip": b"the older grande.zip"})

        with DownloadSession("disk-full", "kinds.html", before_start=small_download_folder) as s:
            s.open_page()
            s.click_link("nav-large")  # 3 MB into 1 MB
            lines = wait_until(lambda: s.stderr_lines("grande.zip"), 20, "a report of the failed download")
            self.assertIn("No space left on device", lines[0])
            self.assertTrue(holds_for(lambda: not s.opened() and len(s.stderr_lines("grande.zip")) == 1, 2),
                            f"opened {s.opened()}, said {s.stderr_lines('grande.zip')}")
            self.assertEqual(os.listdir(s.startup), ["grande.zip"], "something was left behind")
            self.assertEqual(read_bytes(s.startup_path("grande.zip")), b"the older grande.zip")

    def test_download_that_fails_before_it_is_named_is_reported(self):
        with DownloadSession("gone", "cut.html") as s:
            s.open_page()
            s.service.terminate()  # the service is gone: the download cannot even begin
            s.service.wait(timeout=10)
            s.click_link("notes")
            link = f"http://127.0.0.1:{s.port}/dl/files/notes.csv"
            lines = wait_until(lambda: s.stderr_lines(link), 20, "a report of the failed download on stderr")
            self.assertTrue(holds_for(lambda: len(s.stderr_lines(link)) == 1 and not s.opened(), 2),
                            f"reported {s.stderr_lines(link)}, opened {s.opened()}")
            self.assertRegex(lines[0], r"^PelloryDadev: download of " + re.escape(link) + r": \S")
            self.assertEqual(s.startup_new_files(), [])


class LeftoverPartFileTest(unittest.TestCase):
    # Part files of the client's own shapes, and names that only look like them.
    LEFTOVERS = [".download-a1B2c3.part", ".download-a1B2c3.part.wkdownload", ".fetch-0123456789.part"]
    KEPT = [".download-a1B2c.part", ".download-a1B2c34.part", "download-a1B2c3.part", ".download-a1B2c3.part.bak",
            ".fetch-012345678.part", ".download-a-B2c3.part", "informe.pdf"]

    def test_part_files_left_by_a_killed_run_are_removed_at_the_next_start(self):
        def plant(s):
            write_files(s.startup, {name: b"left by an earlier run " + name.encode() for name in self.LEFTOVERS + self.KEPT})
            os.makedirs(os.path.join(s.startup, ".download-zzzzzz.part"))  # a folder: not a part file
            os.makedirs(os.path.join(s.startup, "sub"))
            write_files(os.path.join(s.startup, "sub"), {".download-a1B2c3.part": b"not in the download folder itself"})

        with DownloadSession("leftovers", "cut.html", before_start=plant) as s:
            s.wait_for_window(MAIN_TITLE)
            self.assertEqual(sorted(os.listdir(s.startup)), sorted(self.KEPT + [".download-zzzzzz.part", "sub"]))
            for name in self.KEPT:
                self.assertEqual(read_bytes(s.startup_path(name)), b"left by an earlier run " + name.encode())
            self.assertEqual(os.listdir(os.path.join(s.startup, "sub")), [".download-a1B2c3.part"])

    def test_part_files_of_a_client_killed_mid_download_are_removed_at_the_next_start(self):
        with DownloadSession("killed", "cut.html", before_start=lambda s: write_files(s.startup, {"mio.txt": b"mine"})) as s:
            s.open_page()
            s.click_link("slow-big")
            # The engine writes beside the client's part file; wait until it holds some bytes.
            left = wait_until(lambda: sum(s.part_files().values()) > 100_000 and s.part_files(), 30,
                              lambda: f"the download to be under way: {s.part_files()}")
            s.kill_client_and_engine()
            self.assertEqual(set(s.part_files()), set(left), "the kill itself removed the part files")
            s.start_again()
            s.wait_for_window(MAIN_TITLE)
            self.assertEqual(s.part_files(), {})
            self.assertEqual(sorted(os.listdir(s.startup)), ["mio.txt"])
            self.assertEqual(read_bytes(s.startup_path("mio.txt")), b"mine")


if __name__ == "__main__":
    unittest.main()
