"""The windows as a desktop user meets them, under a real window manager (openbox) that frames,
places and stacks them: the main window's size and place count its frame and title bar, the
splash window floats unframed above it while the start page loads, and the dialogs the client
opens come up on top of it. The other window tests run with no window manager at all."""
import unittest

from download_support import SAVE_DIALOG_TITLE, DownloadSession
from harness import MAIN_TITLE, SCREEN, SPLASH_TITLE, ClientSession, holds_for, pixel, wait_until
from test_completion import PRINT_DIALOG_TITLE

WINDOW_MANAGER = "openbox"
MAIN_SIZE = (1280, 720)
SPLASH_SIZE = (440, 320)
OUTLINE = (0xDC, 0xDC, 0xDC)  # the splash window's outline


def centred(size):
    return {"x": (SCREEN[0] - size[0]) // 2, "y": (SCREEN[1] - size[1]) // 2, "width": size[0], "height": size[1]}


def frame_extents(s, window):
    """(left, right, top, bottom) as the window manager announced them."""
    value = s.window_property(window, "_NET_FRAME_EXTENTS")
    return tuple(int(v) for v in value.split(",")) if value else None


def assert_above(test, s, upper, lower, what):
    """upper's frame is higher in the root window's stacking than lower's."""
    order = s.stacking_order()  # top-most first; under a window manager these are the frames
    test.assertLess(order.index(s.frame_of(upper)), order.index(s.frame_of(lower)), what)


class MainAndSplashWindowTest(unittest.TestCase):
    def test_main_window_is_1280_by_720_with_its_frame_and_the_splash_floats_above_it_while_loading(self):
        with ClientSession("wm-start-up", window_manager=WINDOW_MANAGER,
                           service_env={"PD_FIXTURE_START_DELAY_MS": "8000"}) as s:
            splash = s.wait_for_window(SPLASH_TITLE)
            main = s.wait_for_window(MAIN_TITLE)
            self.assertEqual(s.requests_to("/__loaded"), [], "start page loaded too early for this test")

            # Framed, with a title bar: the frame and title bar are inside the 1280 x 720.
            left, right, top, bottom = wait_until(lambda: frame_extents(s, main), 10, "the main window's frame")
            self.assertGreater(top, 0, "the window manager gave the main window no title bar")
            wait_until(lambda: s.outer_geometry(main) == centred(MAIN_SIZE), 10,
                       lambda: f"main window framed at 1280x720, centred; it is {s.outer_geometry(main)}")
            inner = s.window_geometry(main)
            self.assertEqual((inner["width"], inner["height"]), (MAIN_SIZE[0] - left - right, MAIN_SIZE[1] - top - bottom))

            # The splash: no frame, centred at 440 x 320, above the main window, and seen there.
            self.assertEqual(s.outer_geometry(splash), centred(SPLASH_SIZE))
            self.assertEqual(s.window_geometry(splash), centred(SPLASH_SIZE), "the splash window has a frame")
            assert_above(self, s, splash, main, "splash window is not above the main window")
            screen = s.screenshot("wm-splash-over-main")
            corner = centred(SPLASH_SIZE)
            self.assertEqual(pixel(screen, corner["x"], corner["y"]), OUTLINE, "the splash window is not what is seen")
            # Clicking the main window (what a user does while waiting) does not bury the splash.
            s.click(640, 400, window=main)
            self.assertTrue(holds_for(lambda: s.window_mapped(splash), 1.0))
            assert_above(self, s, splash, main, "a click on the main window raised it over the splash window")

            s.wait_for_page_load(timeout=30)
            wait_until(lambda: not s.window_exists(splash), 10, "the splash window to go away")
            self.assertTrue(s.window_mapped(main))
            self.assertEqual(s.outer_geometry(main), centred(MAIN_SIZE), "the main window moved or changed size")
            s.screenshot("wm-main-window")

            # Closed from its title bar's close button's message: the client ends.
            s.close_window(main)
            self.assertEqual(s.exit_status(timeout=15), 0, s.stderr_text()[-2000:])


class FramedDownloadSession(DownloadSession):
    """A download session whose X server runs the window manager."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.window_manager = WINDOW_MANAGER


class DialogTest(unittest.TestCase):
    CASES = [
        # (page, link, dialog title)
        ("place.html", "download-pdf", SAVE_DIALOG_TITLE),
        ("completion.html", "print", PRINT_DIALOG_TITLE),
    ]

    def test_save_and_print_dialogs_come_up_on_top_of_the_main_window(self):
        for page, link, title in self.CASES:
            with self.subTest(dialog=title):
                with FramedDownloadSession(f"wm-dialog-{link}", page) as s:
                    main = s.open_page()
                    s.click_link(link)
                    dialog = s.wait_for_dialog(title, f"wm-dialog-{link}")
                    assert_above(self, s, dialog, main, f"the {title!r} dialog is below the main window")
                    # What the screen shows in the middle of the dialog is the dialog.
                    own = s.screenshot(f"wm-dialog-{link}-own", dialog)
                    screen = s.screenshot(f"wm-dialog-{link}-screen")
                    where = s.window_geometry(dialog)
                    middle = (where["width"] // 2, where["height"] // 2)
                    self.assertEqual(pixel(screen, where["x"] + middle[0], where["y"] + middle[1]), pixel(own, *middle))
                    s.focus(dialog)
                    s.key("Escape")
                    wait_until(lambda: not s.window_mapped(dialog), 15, f"the {title!r} dialog to close")
                    self.assertTrue(s.window_mapped(main))
                    self.assertEqual(s.opened(), [], "cancelled, yet something was opened")
