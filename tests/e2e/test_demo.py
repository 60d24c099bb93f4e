"""The demo a newcomer starts with scripts/run.sh: the client on the demo page, every button on
it clicked as a person would, and the README's pictures taken on the way (splash, main window,
save dialog, print dialog; scripts/refresh-screenshots.sh copies them into docs/images/)."""
import html
import os
import unittest
import urllib.request

from demo_support import PRINT_DIALOG_TITLE, SAVE_DIALOG_TITLE, DemoSession, demo_routes, read_bytes
from harness import MAIN_TITLE, SPLASH_TITLE, holds_for, wait_until


class DemoTest(unittest.TestCase):
    def test_every_button_on_the_demo_page_does_what_it_says(self):
        with DemoSession("demo", start_delay_ms=8000) as s:
            splash = s.wait_for_window(SPLASH_TITLE)
            s.picture("demo-splash", splash)

            # The demo page, showing what the client put into the start page's query.
            s.main = s.wait_for_window(MAIN_TITLE)
            self.assertEqual(s.wait_for_page_load()["query"], "p=mac&n=PelloryDadev")
            report = wait_until(lambda: s.reports("places"), 10, "the page to report its places")[-1]
            self.assertEqual(report["shown"], {"p": "mac", "n": "PelloryDadev"})
            s.places = report["places"]
            wait_until(lambda: not s.find_windows(SPLASH_TITLE, visible=False), 10, "the splash window to go away")
            s.wait_for_page_shown(s.main, "demo-main-window")
            s.xtool("xdotool", "mousemove", "0", "0")  # no button under the pointer in the picture
            s.picture("demo-main-window", s.main)

            lines = {os.path.basename(path): line for path, line in demo_routes.action_lines(s.port).items()}
            messaging, callback = demo_routes.markers()
            self.assertIn(messaging, lines["mensajeria-paction.txt"])
            self.assertIn(callback, lines["retorno-paction.txt"])
            fetched = "/demo/archivos/leeme.txt"
            self.assertNotIn(messaging, lines["traer-paction.txt"])
            self.assertNotIn(callback, lines["traer-paction.txt"])
            # (button, what the opener must receive, file downloaded into the client's folder)
            opened = [
                ("open", [s.startup_path("folleto.pdf")], "/demo/archivos/folleto.pdf"),
                ("action-messaging", [lines["mensajeria-paction.txt"]], "/demo/acciones/mensajeria-paction.txt"),
                ("action-callback", [lines["retorno-paction.txt"]], "/demo/acciones/retorno-paction.txt"),
                ("action-fetch", [s.startup_path("leeme.txt")], "/demo/acciones/traer-paction.txt"),
            ]
            for number, (button, expected, served) in enumerate(opened, 1):
                with self.subTest(button=button):
                    s.click_place(button)
                    self.assertEqual(s.wait_opened(number)[-1], expected)
                    self.assertEqual(read_bytes(s.startup_path(os.path.basename(served))),
                                     demo_routes.body_of(served, s.port))
            # The link without a marker was fetched, once, into the file that was opened.
            self.assertEqual(read_bytes(s.startup_path("leeme.txt")), demo_routes.body_of(fetched, s.port))
            self.assertEqual(len(s.requests_to(fetched)), 1)
            # The links with a marker lead to a page of the demo's, which a browser would show.
            for name, marker in (("mensajeria-paction.txt", messaging), ("retorno-paction.txt", callback)):
                with urllib.request.urlopen(lines[name], timeout=10) as answer:
                    self.assertIn(html.escape(marker), answer.read().decode())
            calls = len(opened)

            # "download.pdf": the user places it; accepting the proposal saves descarga.pdf in
            # the Downloads folder, which is then opened.
            s.click_place("save")
            dialog = s.wait_for_window(SAVE_DIALOG_TITLE)
            s.picture("demo-save-dialog", dialog)
            self.assertEqual(len(s.opened()), calls, "opened before the user answered")
            s.key("Return")
            wait_until(lambda: not s.window_mapped(dialog), 10, "the save dialog to close")
            placed = os.path.join(s.downloads_dir, "descarga.pdf")
            calls += 1
            self.assertEqual(s.wait_opened(calls)[-1], [placed])
            self.assertEqual(read_bytes(placed), demo_routes.body_of("/demo/archivos/download.pdf", s.port))

            # "...print.pdf": the print dialog; cancelling it prints nothing and opens nothing.
            s.click_place("print")
            dialog = s.wait_for_window(PRINT_DIALOG_TITLE)
            s.picture("demo-print-dialog", dialog)
            self.assertEqual(read_bytes(s.startup_path("muestra-print.pdf")),
                             demo_routes.body_of("/demo/archivos/muestra-print.pdf", s.port))
            s.key("Escape")
            wait_until(lambda: not s.window_mapped(dialog), 15, "the print dialog to close")
            self.assertTrue(holds_for(lambda: len(s.opened()) == calls, 1.0), f"opened: {s.opened()}")

            # Copiar, Pegar and Cortar on the paragraph and the field (their shortcuts).
            paragraph = report["paragraph"]
            s.click_place("paragraph", clicks=3)  # a triple click selects it
            s.key("ctrl+c")
            wait_until(lambda: (s.clipboard_get() or "").strip() == paragraph, 10,
                       lambda: f"the paragraph on the clipboard; it holds {s.clipboard_get()!r}")
            s.click_place("field")
            s.key("ctrl+v")
            wait_until(lambda: [r for r in s.reports("field") if r["value"].strip() == paragraph], 10,
                       lambda: f"the paragraph pasted into the field; the page reported {s.reports('field')}")
            s.clipboard_set("otra cosa")
            s.key("ctrl+a")
            s.key("ctrl+x")
            wait_until(lambda: s.reports("field")[-1]["value"] == "", 10, "the field to be emptied")
            self.assertEqual(s.clipboard_get().strip(), paragraph)


if __name__ == "__main__":
    unittest.main()
