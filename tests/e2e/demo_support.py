"""What the demo tests add to the harness: the client against the demo service (the page
scripts/run.sh shows, tests/fixture/demo/), the page's buttons found where it says they are,
and the calls of the system opener waited for.

    with DemoSession("demo") as s:
        s.open_demo_page()
        s.click_place("open")
        s.wait_opened(1)
"""
import hashlib
import os
import subprocess
import sys

from harness import CONVERT, MAIN_TITLE, SPLASH_TITLE, ClientSession, content_box, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(os.path.dirname(HERE), "fixture")
sys.path.insert(0, FIXTURE)
import demo_routes  # noqa: E402,F401  (what the demo service sends; the tests read it through here)

DEMO_PAGES = os.path.join(FIXTURE, "demo")
SAVE_DIALOG_TITLE = "Guardar como"
PRINT_DIALOG_TITLE = "Print"  # GTK's own dialog, in the session's language


class DemoSession(ClientSession):
    """The client against the demo service, as scripts/run.sh starts it. The home folder names
    its Downloads folder ("Descargas"), where the save dialog starts.

    start_delay_ms: how late the start page answers (the splash window can be photographed
    meanwhile). before_start: as for ClientSession, called after the session's own set-up."""

    def __init__(self, name, start_delay_ms=0, before_start=None):
        self._more_before_start = before_start
        env = {"PD_FIXTURE_START_DELAY_MS": str(start_delay_ms)} if start_delay_ms else {}
        super().__init__(name, service_args=["--root", DEMO_PAGES], service_env=env, before_start=self._prepare)

    def _prepare(self, s):
        self.startup = os.path.join(self.bundle, "Contents", "Resources", "StartUp")
        self.downloads_dir = os.path.join(self.home, "Descargas")
        os.makedirs(os.path.join(self.home, ".config"))
        os.makedirs(self.downloads_dir)
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Descargas"\n')
        if self._more_before_start:
            self._more_before_start(s)

    def startup_path(self, name):
        return os.path.join(self.startup, name)

    def open_demo_page(self, timeout=30):
        """Waits for the main window on the demo page (its load beacon, its buttons reported, the
        splash window gone, the page on the screen); returns the page's report of its places."""
        self.main = self.wait_for_window(MAIN_TITLE, timeout)
        self.wait_for_page_load(timeout)
        report = wait_until(lambda: self.reports("places"), 10, "the page to report its places")[-1]
        self.places = report["places"]
        wait_until(lambda: not self.find_windows(SPLASH_TITLE, visible=False), 10, "the splash window to go away")
        self.wait_for_page_shown(self.main, f"{self.name}-main-window")
        return report

    def wait_opened(self, count, timeout=20):
        """All calls of the opener, once there are count of them."""
        def enough():
            self._fail_if_client_ended(f"call {count} of the opener")
            return len(self.opened()) >= count and self.opened()
        return wait_until(enough, timeout, lambda: f"{count} opener calls; got {self.opened()}\n"
                          f"client stderr:\n{self.stderr_text()[-2000:]}")

    def picture(self, name, window, timeout=15):
        """Waits until the window shows something and has stopped changing (images, fonts and
        dialog widgets arrive a moment after the window), and keeps that screenshot."""
        last = [None]

        def settled():
            path = self.screenshot(name, window)
            size = self.window_geometry(window)
            if not content_box(path, 0, 0, size["width"], size["height"]):
                return None
            pixels = subprocess.run([CONVERT, path, "rgb:-"], capture_output=True, check=True, timeout=30).stdout
            digest, last[0] = last[0], hashlib.sha256(pixels).digest()
            return digest == last[0] and path
        return wait_until(settled, timeout, f"a steady picture of {name}", interval=0.5)

    def click_place(self, place, clicks=1):
        """Clicks the middle of one of the page's buttons or editing places."""
        x, y, w, h = self.places[place]
        self.focus(self.main)
        self.xtool("xdotool", "mousemove", "--window", str(self.main), str(x + w // 2), str(self.page_top + y + h // 2))
        self.xtool("xdotool", "click", "--repeat", str(clicks), "--delay", "80", "1")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()
