"""What the download tests add to the harness: a session that starts on one of the pages in
tests/fixture/pages/downloads/, clicks that page's links where the page says they are, and
records every call of the system opener with its arguments kept apart.

    with DownloadSession("kinds", "kinds.html") as s:
        main = s.open_page()
        s.click_link("link-pdf")
        s.wait_opened(1)
"""
import os
import sys

from harness import ClientSession, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "fixture"))
import download_routes  # noqa: E402  (the bodies the service sends)

# Records each call as: the argument count, then each argument, every field ended by a NUL, so
# that an argument holding blanks, quotes or line breaks comes back exactly as it was passed.
# It also keeps the harness's one-line-per-call log, so that its opened() and kept logs work.
ARG_RECORDING_OPENER = """#!/bin/sh
printf '%s\\n' "$*" >> "{log}"
{{ printf '%s\\0' "$#"; for a in "$@"; do printf '%s\\0' "$a"; done; }} >> "{args_log}"
"""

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
        self.opener_args_log = os.path.join(self.tmp, "opened-args.log")
        with open(os.path.join(self.tmp, "bin", "xdg-open"), "w") as f:
            f.write(ARG_RECORDING_OPENER.format(log=self.opener_log, args_log=self.opener_args_log))
        self.startup_before = sorted(os.listdir(self.startup))
        if self._more_before_start:
            self._more_before_start(s)

    # ----- the page -----
    def open_page(self, timeout=30):
        """Waits for the main window showing the page, makes it active and returns its id."""
        main = self.wait_for_window("Pellory Dadev", timeout)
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

    def fetched(self, path):
        """The service's log entries of GET requests for a path."""
        return self.requests_to(path)

    # ----- the opener -----
    def opened_args(self):
        """One list of arguments per call of the opener, in call order."""
        if not os.path.exists(self.opener_args_log):
            return []
        with open(self.opener_args_log, "rb") as f:
            fields = f.read().split(b"\0")[:-1]
        calls = []
        while fields:
            count = int(fields.pop(0))
            calls.append([a.decode("utf-8", "surrogateescape") for a in fields[:count]])
            del fields[:count]
        return calls

    def wait_opened(self, count, timeout=20):
        """Waits until the opener has been called count times and returns all calls."""
        def enough():
            self._fail_if_client_ended(f"call {count} of the opener")
            calls = self.opened_args()
            return calls if len(calls) >= count else None
        return wait_until(enough, timeout, lambda: f"{count} opener calls; got {self.opened_args()}\n"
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

    def wait_for_dialog(self, title, name, timeout=20):
        """Waits for a mapped window with that title, screenshots it as <name>.png, returns its id."""
        window = self.wait_for_window(title, timeout)
        # Its contents are drawn a moment after it is mapped.
        wait_until(lambda: self.window_geometry(window)["width"] > 100, 5, f"{title!r} to get its size")
        return window


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()
