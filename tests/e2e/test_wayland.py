"""The client on a Wayland desktop: a private headless weston with its desktop shell, the client
given only WAYLAND_DISPLAY. There no X tool sees the windows, so the tests read the
compositor's screenshots: the splash window (found by its logo and outline) above the main
window while the start page loads and gone after, and a download handed to the opener."""
import os
import subprocess
import sys
import unittest

from harness import (CONVERT, PAGE_BACKGROUND, PAGE_BANNER, SCREEN, ClientSession, _pixels, content_box,
                     rows_of_color, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fixture"))
import download_routes  # noqa: E402  (the bodies the service sends)

SPLASH_SIZE = (440, 320)
LOGO_AREA = (189, 93)  # the logo is fitted into this area in the middle of the splash window
LOGO_BLUE = (0x1F, 0x6F, 0xEB)  # the logo's mark (resources/logo.png); nothing else on the screen has it
OUTLINE = (0xDC, 0xDC, 0xDC)
WHITE = (255, 255, 255)


def logo_mark(path):
    """Bounding box (x, y, w, h) of the logo's blue on the screen, None when there is none."""
    box = subprocess.run([CONVERT, path, "-fill", "white", "+opaque", "#%02X%02X%02X" % LOGO_BLUE,
                          "-format", "%@", "info:"], capture_output=True, text=True, timeout=30, check=True).stdout
    w, h, x, y = (int(v) for v in box.replace("x", "+").split("+"))
    return (x, y, w, h) if w and h and (w, h) != SCREEN else None


def splash_around(path, mark):
    """The splash window's rectangle (x, y, w, h) around the logo's mark: the nearest light grey
    outline left and right of it, above and below it."""
    cx, cy = mark[0] + mark[2] // 2, mark[1] + mark[3] // 2
    column = [y for _, y, rgb in _pixels(path, cx, 0, 1, SCREEN[1]) if rgb == OUTLINE]
    above, below = [y for y in column if y < cy], [y for y in column if y > cy]
    left = [x for x, _, rgb in _pixels(path, 0, cy, cx, 1) if rgb == OUTLINE]
    if not (above and below and left):
        return None
    top, bottom = above[-1], below[0]
    # To the right, along a row between the outline and the logo (the logo's text is in the way at cy).
    row = top + 4
    right = [cx + x for x, _, rgb in _pixels(path, cx, row, SCREEN[0] - cx, 1) if rgb == OUTLINE]
    if not right:
        return None
    return (left[-1], top, right[0] - left[-1] + 1, bottom - top + 1)


def edges(rect, outset=0):
    """The pixels (x, y) along the four edges of rect, pushed outwards by outset."""
    x, y, w, h = rect[0] - outset, rect[1] - outset, rect[2] + 2 * outset, rect[3] + 2 * outset
    return ([(x + i, y) for i in range(w)] + [(x + i, y + h - 1) for i in range(w)]
            + [(x, y + j) for j in range(h)] + [(x + w - 1, y + j) for j in range(h)])


def colors_at(path, points):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    x0, y0 = min(xs), min(ys)
    area = {(x0 + x, y0 + y): rgb for x, y, rgb in _pixels(path, x0, y0, max(xs) - x0 + 1, max(ys) - y0 + 1)}
    return {area[p] for p in points}


def main_window_around(path, column):
    """The main window's rectangle (x, y, w, h) once it shows the start page: the page's banner
    gives its width, its light title and menu bars above the page its top, the page its bottom."""
    rows = rows_of_color(path, column, PAGE_BANNER, SCREEN[1])
    if not rows:
        return None
    page_top = rows[0]
    banner = [x for x, _, rgb in _pixels(path, 0, page_top, SCREEN[0], 1) if rgb == PAGE_BANNER]
    along = [rgb for _, _, rgb in _pixels(path, column, 0, 1, SCREEN[1])]
    page_rows = [y for y in range(page_top, SCREEN[1]) if along[y] == PAGE_BACKGROUND]
    top = page_top
    while top > 0 and sum(along[top - 1]) > 600:  # the header bar and menu bar are light
        top -= 1
    return (banner[0], top, banner[-1] - banner[0] + 1, page_rows[-1] - top + 1)


def centre(rect):
    return (rect[0] + rect[2] / 2, rect[1] + rect[3] / 2)


def centred_within(inner, outer, slack):
    (ix, iy), (ox, oy) = centre(inner), centre(outer)
    return abs(ix - ox) <= slack and abs(iy - oy) <= slack


class WaylandTest(unittest.TestCase):
    def test_splash_shows_above_the_main_window_until_the_start_page_has_loaded(self):
        # The start page answers late, so the splash window can be looked at while it loads.
        with ClientSession("wayland-splash", wayland=True, service_env={"PD_FIXTURE_START_DELAY_MS": "10000"}) as s:
            # Wanted: the logo, inside its splash window, with the main window (its blank page,
            # white) all round it rather than the desktop.
            def splash_over_main_window():
                s._fail_if_client_ended("the splash window over the main window")
                path = s.screenshot("wayland-while-loading")
                mark = logo_mark(path)
                splash = mark and splash_around(path, mark)
                return splash and colors_at(path, edges(splash, outset=8)) == {WHITE} and (path, splash)
            path, splash = wait_until(splash_over_main_window, 30, "the splash window over the main window",
                                      interval=0.3)
            self.assertEqual(s.requests_to("/__loaded"), [], "start page loaded too early for this test")

            # The whole splash window is to be seen: its outline unbroken, the logo (and nothing
            # else) in its middle at no more than the logo's area.
            self.assertEqual(splash[2:], SPLASH_SIZE)
            self.assertEqual(colors_at(path, edges(splash)), {OUTLINE}, "something covers the splash window")
            x, y, w, h = content_box(path, splash[0] + 1, splash[1] + 1, splash[2] - 2, splash[3] - 2)
            self.assertTrue(centred_within((x, y, w, h), splash, 1) and w <= LOGO_AREA[0] + 1 and h <= LOGO_AREA[1] + 1,
                            f"splash content {w}x{h}+{x}+{y} is not just the logo in the middle of {splash}")
            self.assertGreater(w * h, LOGO_AREA[0] * LOGO_AREA[1] // 4, "logo is missing or tiny")

            # Once the page has loaded: no splash window, the main window where it was, showing
            # the page; the splash window had been centred over it (or on the screen).
            s.wait_for_page_load(timeout=30)

            def page_without_splash():
                after = s.screenshot("wayland-after-load")
                return logo_mark(after) is None and main_window_around(after, int(centre(splash)[0])) and after
            after = wait_until(page_without_splash, 10, "the page on the screen without the splash window",
                               interval=0.3)
            main = main_window_around(after, int(centre(splash)[0]))
            inside = (main[0] <= splash[0] and splash[0] + splash[2] <= main[0] + main[2]
                      and main[1] <= splash[1] and splash[1] + splash[3] <= main[1] + main[3])
            self.assertTrue(inside, f"splash window {splash} was not over the main window {main}")
            self.assertTrue(centred_within(splash, main, 4) or centred_within(splash, (0, 0, *SCREEN), 1),
                            f"splash window {splash} is centred neither over the main window {main} nor on the screen")
            self.assertNotEqual(colors_at(after, edges(splash)), {OUTLINE}, "the splash window's outline is still there")

    def test_download_is_saved_and_handed_to_the_opener(self):
        # The first page starts a download by itself (no input device needed).
        with ClientSession("wayland-download", wayland=True,
                           service_env={"PD_FIXTURE_START_REDIRECT": "/downloads/autostart.html"}) as s:
            saved = os.path.join(s.bundle, "Contents", "Resources", "StartUp", "listado.csv")

            def opened():
                s._fail_if_client_ended("a call of the opener")
                return s.opened()
            self.assertEqual(wait_until(opened, 30, "a call of the opener"), [[saved]])
            with open(saved, "rb") as f:
                self.assertEqual(f.read(), download_routes.body_of("/dl/files/listado.csv", s.port))


if __name__ == "__main__":
    unittest.main()
