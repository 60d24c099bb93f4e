"""Start-up as a person sees it: the splash window, the main window, the start page request,
the splash going away with the first finished load (and only then), the start-up copy, and a
display that cannot be opened. A start page that cannot be loaded: test_start_page_failures.py."""
import os
import unittest

from harness import (MAIN_TITLE, PAGE_BACKGROUND, PAGE_BANNER, SCREEN, SPLASH_TITLE, ClientSession,
                     content_box, holds_for, pixel, wait_until)

SPLASH_SIZE = (440, 320)
MAIN_SIZE = (1280, 720)
LOGO_AREA = (189, 93)  # the logo is fitted into this area in the middle of the splash window
WHITE = (255, 255, 255)
OUTLINE = (0xDC, 0xDC, 0xDC)


def centred(size):
    return {"x": (SCREEN[0] - size[0]) // 2, "y": (SCREEN[1] - size[1]) // 2, "width": size[0], "height": size[1]}


class StartUpTest(unittest.TestCase):
    def assert_above(self, session, upper, lower):
        order = session.stacking_order()  # top-most first
        self.assertLess(order.index(upper), order.index(lower), "splash window is not above the main window")

    def test_splash_floats_above_main_window_until_start_page_has_loaded(self):
        # The start page answers late, so the splash window can be looked at while it loads.
        with ClientSession("splash", service_env={"PD_FIXTURE_START_DELAY_MS": "8000"}) as s:
            splash = s.wait_for_window(SPLASH_TITLE)
            main = s.wait_for_window(MAIN_TITLE)
            self.assertEqual(s.requests_to("/__loaded"), [], "start page loaded too early for this test")

            self.assertEqual(s.window_geometry(splash), centred(SPLASH_SIZE))
            # _MOTIF_WM_HINTS: flags, functions, decorations, ...; flag 2 says decorations count.
            hints = [int(v, 0) for v in s.window_property(splash, "_MOTIF_WM_HINTS").split(",")]
            self.assertTrue(hints[0] & 2 and hints[2] == 0, f"splash window has decorations: {hints}")
            self.assertIn("_NET_WM_STATE_ABOVE", s.window_property(splash, "_NET_WM_STATE") or "")
            self.assert_above(s, splash, main)

            # White with a light grey outline, and the logo (nothing else: no status text) centred.
            def logo_drawn():
                path = s.screenshot("startup-splash", splash)
                box = content_box(path, 1, 1, SPLASH_SIZE[0] - 2, SPLASH_SIZE[1] - 2)
                return box and (path, box)
            path, (x, y, w, h) = wait_until(logo_drawn, 10, "the logo on the splash window")
            for corner in ((0, 0), (SPLASH_SIZE[0] - 1, 0), (0, SPLASH_SIZE[1] - 1), (SPLASH_SIZE[0] - 1, SPLASH_SIZE[1] - 1)):
                self.assertEqual(pixel(path, *corner), OUTLINE, f"outline at {corner}")
            self.assertEqual(pixel(path, 2, 2), WHITE)
            left, top = (SPLASH_SIZE[0] - LOGO_AREA[0]) // 2, (SPLASH_SIZE[1] - LOGO_AREA[1]) // 2
            self.assertTrue(left <= x and x + w <= left + LOGO_AREA[0] + 1 and top <= y and y + h <= top + LOGO_AREA[1] + 1,
                            f"splash content {w}x{h}+{x}+{y} is not just the logo in the middle")
            self.assertGreater(w * h, LOGO_AREA[0] * LOGO_AREA[1] // 4, "logo is missing or tiny")
            s.screenshot("startup-splash-over-main")

            # Still there, still on top, until the page finishes loading; then gone for good.
            self.assertTrue(s.window_mapped(splash))
            self.assert_above(s, splash, main)
            s.wait_for_page_load(timeout=30)
            wait_until(lambda: not s.window_exists(splash), 10, "the splash window to go away")
            self.assertEqual(s.find_windows(SPLASH_TITLE, visible=False), [])
            self.assertTrue(s.window_mapped(main))

    def test_main_window_requests_start_page_and_shows_it(self):
        with ClientSession("main") as s:
            main = s.wait_for_window(MAIN_TITLE)
            self.assertEqual(s.window_geometry(main), centred(MAIN_SIZE))
            self.assertIn('"PelloryDadev"', s.window_property(main, "WM_CLASS"))

            beacon = s.wait_for_page_load()
            first = s.requests()[0]
            self.assertEqual((first["method"], first["path"], first["query"]), ("GET", "/", "p=mac&n=PelloryDadev"))
            self.assertEqual(first["raw"], "/?p=mac&n=PelloryDadev")
            self.assertEqual(beacon["query"], "p=mac&n=PelloryDadev", "the page saw another query")
            wait_until(lambda: not s.find_windows(SPLASH_TITLE, visible=False), 10, "the splash window to go away")

            # The menu bar on top, the page below it filling the rest of the window.
            path, page_top = s.wait_for_page_shown(main, "startup-main-window")
            self.assertGreater(page_top, 10, "no room for the menu bar above the page")
            self.assertNotIn(pixel(path, 640, page_top // 2), (PAGE_BANNER, PAGE_BACKGROUND))
            for corner in ((0, page_top), (MAIN_SIZE[0] - 1, page_top)):
                self.assertEqual(pixel(path, *corner), PAGE_BANNER, f"page does not reach {corner}")
            for corner in ((0, MAIN_SIZE[1] - 1), (MAIN_SIZE[0] - 1, MAIN_SIZE[1] - 1)):
                self.assertEqual(pixel(path, *corner), PAGE_BACKGROUND, f"page does not reach {corner}")

    def test_start_up_copy_fills_home_before_the_windows_and_keeps_existing_files(self):
        def put_files(s):
            startup = os.path.join(s.bundle, "Contents", "Resources", "StartUp")
            files = {os.path.join(startup, "nuevo.txt"): "from bundle",
                     os.path.join(startup, "guardado.txt"): "from bundle",
                     os.path.join(startup, "carpeta", "dentro.txt"): "nested",
                     os.path.join(s.home, "guardado.txt"): "already at home"}
            for path, text in files.items():
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)

        def read(path):
            with open(path) as f:
                return f.read()

        # The copy comes before any window: the files are there once the splash window is.
        with ClientSession("startup-copy", before_start=put_files, service_env={"PD_FIXTURE_START_DELAY_MS": "5000"}) as s:
            s.wait_for_window(SPLASH_TITLE)
            self.assertEqual(read(os.path.join(s.home, "nuevo.txt")), "from bundle")
            self.assertEqual(read(os.path.join(s.home, "carpeta", "dentro.txt")), "nested")
            self.assertEqual(read(os.path.join(s.home, "guardado.txt")), "already at home")

    def test_display_that_cannot_be_opened_ends_with_status_217(self):
        display = ":9999"
        self.assertFalse(os.path.exists("/tmp/.X11-unix/X9999"), "display :9999 exists here")
        with ClientSession("no-display", service=False, client_display=display) as s:
            self.assertEqual(s.exit_status(timeout=30), 217)
            self.assertIn("display", s.stderr_text().lower())
            self.assertEqual(s.find_windows(SPLASH_TITLE, visible=False) + s.find_windows(MAIN_TITLE, visible=False), [])


if __name__ == "__main__":
    unittest.main()
