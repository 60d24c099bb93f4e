"""What the download tests add to the harness: a session that starts on one of the pages in
tests/fixture/pages/downloads/, clicks that page's links where the page says they are, and
waits for the calls of the system opener.

    with DownloadSession("kinds", "kinds.html") as s:
        main = s.open_page()
        s.click_link("link-pdf")
        s.wait_opened(1)
"""
import os
import sys

from harness import MAIN_TITLE, ClientSession, content_box, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fixture"))
import download_routes  # noqa: E402  (the bodies the service sends)

SAVE_DIALOG_TITLE = "Guardar como"


class DownloadSession(ClientSession):
    """A client session that starts on pages/downloads/<page>.

    Its home folder names its own Downloads ("Descargas") and Documents ("Documentos") folders
    through the XDG user-dirs file, so that the save dialog's starting folder and the print-to-
    file default are known places inside the session."""

    def __init__(self, name, page, before_start=None, service_env=None):
        env = dict(service_env or {}, PD_FIXTURE_START_REDIRECT=f"/downloads/{page}")
        self._more_before_start = before_start
        super().__init__(name, service_env=env, before_start=self._prepare)

    def _prepare(self, s):
        self.startup = os.path.join(self.bundle, "Contents", "Resources", "StartUp")
        self.downloads_dir = os.path.join(self.home, "Descargas")
        self.documents_dir = os.path.join(self.home, "Documentos")
        for folder in (self.downloads_dir, self.documents_dir, os.path.join(self.home, ".config")):
            os.makedirs(folder, exist_ok=True)
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Descargas"\nXDG_DOCUMENTS_DIR="$HOME/Documentos"\n')
        if self._more_before_start:
            self._more_before_start(s)
        self.startup_before = sorted(os.listdir(self.startup))

    # ----- the page -----
    def open_page(self, timeout=30):
        """Waits for the main window showing the page, makes it active and returns its id."""
        main = self.wait_for_window(MAIN_TITLE, timeout)
        self.wait_for_page_load(timeout)
        self.links = wait_until(lambda: self.reports("links"), 10, "the page to report its links")[-1]["links"]
        self.wait_for_page_shown(main, f"downloads-{self.name}-page")
        self.main = main
        self.focus(main)
        return main

    def click_link(self, link_id):
        """Clicks the middle of the page's link with that id."""
        x, y, w, h = self.links[link_id]
        self.focus(self.main)
        self.click_page(self.main, (x + w // 2, y + h // 2))

    def body(self, path):
        """The bytes the service sends for a /dl/ path."""
        return download_routes.body_of(path, self.port)

    # ----- the opener -----
    def wait_opened(self, count, timeout=20):
        """Waits until the opener has been called count times and returns all calls."""
        def enough():
            self._fail_if_client_ended(f"call {count} of the opener")
            calls = self.opened()
            return calls if len(calls) >= count else None
        return wait_until(enough, timeout, lambda: f"{count} opener calls; got {self.opened()}\n"
                          f"client stderr:\n{self.stderr_text()[-2000:]}")

    # ----- files and output -----
    def startup_path(self, name):
        return os.path.join(self.startup, name)

    def startup_new_files(self):
        """Names in the download folder that were not there when the client started."""
        return sorted(set(os.listdir(self.startup)) - set(self.startup_before))

    def stderr_lines(self, *parts):
        """Lines of the client's stderr that hold every one of parts."""
        return [line for line in self.stderr_text().splitlines() if all(p in line for p in parts)]

    def mapped_windows(self):
        """Ids of the top-level windows on the screen, top-most first."""
        return [w for w in self.stacking_order() if self.window_mapped(w)]

    def wait_for_dialog(self, title, name, timeout=20):
        """Waits for a mapped window with that title, screenshots it as <name>.png, returns its id."""
        window = self.wait_for_window(title, timeout)

        def drawn():  # its widgets appear a moment after it is mapped
            path = self.screenshot(name, window)
            size = self.window_geometry(window)
            return content_box(path, 0, 0, size["width"], size["height"])
        wait_until(drawn, 10, f"the {title!r} window to be drawn", interval=0.3)
        return window


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()
