"""What the download tests add to the harness: a session that starts on one of the pages in
tests/fixture/pages/downloads/, clicks that page's links where the page says they are, and
waits for the calls of the system opener.

    with DownloadSession("kinds", "kinds.html") as s:
        main = s.open_page()
        s.click_link("link-pdf")
        s.wait_opened(1)
"""
import os
import signal
import subprocess
import sys

from harness import CONVERT, MAIN_TITLE, TOOL_TIMEOUT, ClientSession, content_box, wait_until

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


    def part_files(self):
        """The hidden part files in the download folder, name -> size."""
        return {n: os.path.getsize(os.path.join(self.startup, n)) for n in os.listdir(self.startup)
                if n.startswith((".download-", ".fetch-"))}

    # ----- killing and starting again -----
    def kill_network_process(self):
        """Kills the web engine's network process (the client's child of that name) and waits
        until it has ended, as a crash of it would."""
        found = subprocess.run(["pgrep", "-P", str(self.client.pid), "-f", "WebKitNetworkProcess"],
                               capture_output=True, text=True, timeout=TOOL_TIMEOUT).stdout.split()
        assert len(found) == 1, f"network processes of the client: {found}"
        os.kill(int(found[0]), signal.SIGKILL)

        def ended():
            try:
                with open(f"/proc/{found[0]}/stat") as f:
                    return f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except FileNotFoundError:
                return True
        wait_until(ended, 10, "the network process to end")

    def kill_client_and_engine(self):
        """Ends the client and the web engine's processes all at once with SIGKILL (its whole
        process group), as a crash of the session, the out-of-memory killer or a power cut would."""
        self._signal_client(signal.SIGKILL)
        self.client.wait(timeout=10)

    def start_again(self):
        """Starts the client again on the same bundle, home folder and service; its output goes
        to files of its own (stderr_text() then reads the new run's)."""
        self.stdout_path = os.path.join(self.tmp, "client-again.stdout")
        self.stderr_path = os.path.join(self.tmp, "client-again.stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.client = subprocess.Popen([self.executable], cwd=self.tmp, env=self.client_env,
                                           stdin=subprocess.DEVNULL, stdout=out, stderr=err, start_new_session=True)


def share_of_color(path, rgb, fuzz_percent=6):
    """The share (0..1) of an image's pixels that have about this colour."""
    colour = "rgb(%d,%d,%d)" % rgb
    # White first becomes black, so that only the colour asked for ends up white.
    result = subprocess.run([CONVERT, path, "-fuzz", f"{fuzz_percent}%", "-fill", "black", "-opaque", "white",
                             "-fill", "white", "-opaque", colour, "-fill", "black", "+opaque", "white",
                             "-colorspace", "gray", "-format", "%[fx:mean]", "info:"],
                            capture_output=True, timeout=TOOL_TIMEOUT * 3, check=True)
    return float(result.stdout.decode())


def write_files(folder, files):
    """Puts files in a folder: name -> bytes."""
    for name, body in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(body)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()
