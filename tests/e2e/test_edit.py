"""The Edit menu on the start page, as a person uses it: select, Ctrl+C, Ctrl+V into the text
field, Ctrl+X out of it, and the same through the menu with the mouse. The page's script reports
what it sees (selection, field value, clipboard events) to the fixture service; the clipboard is
read with xclip."""
import unittest
from contextlib import contextmanager

from harness import FIELD_AT, MAIN_TITLE, PARA_AT, PARA_TEXT, ClientSession, content_box, holds_for, wait_until

ENTRIES = ("Copiar", "Cortar", "Pegar")  # the Edit menu, top to bottom


class EditMenuTest(unittest.TestCase):
    @contextmanager
    def page_session(self, name):
        """A client showing the start page, its main window active."""
        with ClientSession(name) as s:
            main = s.wait_for_window(MAIN_TITLE)
            s.wait_for_page_load()
            s.wait_for_page_shown(main, f"edit-{name}-page")
            s.focus(main)
            yield s, main

    def choose(self, s, main, entry, screenshot=None):
        """Opens "Editar" with the mouse and clicks the entry, as a person would."""
        bar = s.screenshot(f"edit-{s.name}-bar", main)
        x, y, w, h = content_box(bar, 0, 0, 300, s.page_top - 2)  # "Editar" is the bar's only label
        s.click(x + w // 2, y + h // 2, window=main)

        def popup():
            return [w for w in s.stacking_order() if w != main and s.window_mapped(w)]
        menu = wait_until(popup, 5, "the Edit menu to open")[0]
        if screenshot:
            s.screenshot(screenshot)
        box = s.window_geometry(menu)
        row_height = box["height"] / len(ENTRIES)
        s.click(box["x"] + box["width"] // 3, box["y"] + int(row_height * (ENTRIES.index(entry) + 0.5)))
        wait_until(lambda: not popup(), 5, "the Edit menu to close")

    def wait_for_report(self, s, kind, predicate=lambda r: True, timeout=10):
        return wait_until(lambda: [r for r in s.reports(kind) if predicate(r)], timeout,
                          lambda: f"the page to report {kind!r}; it reported {s.reports()}")[-1]

    def assert_once(self, s, kind):
        """Exactly one such clipboard event, also a moment later (a shortcut handled both by the
        menu and by the page itself would act twice)."""
        self.assertTrue(holds_for(lambda: len(s.reports(kind)) == 1, 1.0), f"{kind} events: {s.reports(kind)}")

    def test_copy_puts_the_selected_text_on_the_clipboard(self):
        with self.page_session("copy") as (s, main):
            s.clipboard_set("antes")  # so that a copy that does nothing cannot pass
            s.click_page(main, PARA_AT)
            self.wait_for_report(s, "selected", lambda r: r["text"] == PARA_TEXT)
            s.key("ctrl+c")
            wait_until(lambda: s.clipboard_get() == PARA_TEXT, 10,
                       lambda: f"the paragraph on the clipboard; it holds {s.clipboard_get()!r}")
            self.assert_once(s, "copy")

    def test_paste_puts_the_clipboard_into_the_focused_field(self):
        text = "Pegado desde el portapapeles ñ"
        with self.page_session("paste") as (s, main):
            s.clipboard_set(text)
            s.click_page(main, FIELD_AT)
            self.wait_for_report(s, "focus")
            s.key("ctrl+v")
            self.wait_for_report(s, "field", lambda r: r["value"] == text)
            self.assert_once(s, "paste")
            self.assertEqual(s.reports("field")[-1]["value"], text)

            # Keep a picture with the pasted text drawn in the field (drawing lags the report).
            def text_drawn():
                shot = s.screenshot("edit-paste-main-window", main)
                box = content_box(shot, 30, s.page_top + FIELD_AT[1] - 10, 400, 20)  # right of the caret
                return box and box[2] > 100
            wait_until(text_drawn, 10, "the pasted text on the screen")

    def test_cut_moves_the_selected_field_text_to_the_clipboard(self):
        with self.page_session("cut") as (s, main):
            s.click_page(main, FIELD_AT)
            self.wait_for_report(s, "focus")
            s.type_text("cortame")
            self.wait_for_report(s, "field", lambda r: r["value"] == "cortame")
            s.key("ctrl+a")
            s.key("ctrl+x")
            self.wait_for_report(s, "field", lambda r: r["value"] == "")
            self.assert_once(s, "cut")
            self.assertEqual(s.reports("field")[-1]["value"], "", "field not empty after the cut")
            wait_until(lambda: s.clipboard_get() == "cortame", 10,
                       lambda: f"the cut text on the clipboard; it holds {s.clipboard_get()!r}")

    def test_menu_entries_chosen_with_the_mouse_do_the_same(self):
        text = "Desde el menu"
        with self.page_session("menu") as (s, main):
            s.clipboard_set(text)
            s.click_page(main, FIELD_AT)
            self.wait_for_report(s, "focus")
            self.choose(s, main, "Pegar", screenshot="edit-menu-open")
            self.wait_for_report(s, "field", lambda r: r["value"] == text)

            s.key("ctrl+a")
            self.choose(s, main, "Cortar")
            self.wait_for_report(s, "field", lambda r: r["value"] == "")
            wait_until(lambda: s.clipboard_get() == text, 10, "the cut text on the clipboard")

            s.click_page(main, PARA_AT)
            self.wait_for_report(s, "selected")
            self.choose(s, main, "Copiar")
            wait_until(lambda: s.clipboard_get() == PARA_TEXT, 10, "the paragraph on the clipboard")
            for kind in ("paste", "cut", "copy"):
                self.assert_once(s, kind)


if __name__ == "__main__":
    unittest.main()
