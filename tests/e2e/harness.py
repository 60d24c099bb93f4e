"""Runs the real client on a private X server against the fixture service and observes it the
way a person would: windows, stacking, keys, mouse, clipboard, screenshots, requests.

    with ClientSession("splash") as s:
        splash = s.wait_for_window(SPLASH_TITLE)
        ...

Every wait is bounded, every tool call has a timeout, and __exit__ always tears down the client
(its whole process group), the fixture service and the X server. When the block fails, the
client's output and the request log are kept under $PD_ARTIFACTS/<name>-logs/.
"""
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(TESTS, "support"))
from with_weston import start_weston  # noqa: E402
from with_xvfb import start_xvfb  # noqa: E402
from window_manager import start_window_manager  # noqa: E402

SERVICE = os.path.join(TESTS, "fixture", "service.py")
# /usr/local/bin may hold other programs of these names; the Debian ImageMagick ones are meant.
IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"
SCREEN = (1920, 1080)
MAIN_TITLE = "Pellory Dadev"
SPLASH_TITLE = "FormSplash"
TOOL_TIMEOUT = 10

# The fixture's start page (tests/fixture/pages/index.html), in the page's own pixels.
PAGE_BACKGROUND = (0xF4, 0xF1, 0xE8)
PAGE_BANNER = (0x1E, 0x64, 0xC8)  # its top 48 rows, full width
PARA_TEXT = "Texto de prueba del cliente"
PARA_AT = (60, 95)  # a point on the paragraph
FIELD_AT = (200, 155)  # a point in the text field

# A stand-in for the system opener: records its arguments (one JSON list a call), opens nothing.
OPENER_STUB = """#!{python}
import json, sys
with open({log!r}, "a", encoding="utf-8") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
"""


def wait_until(predicate, timeout, message="condition", interval=0.1):
    """Polls predicate until it gives a true value, which is returned; fails after timeout s.
    message may be a function, so that it can describe the state at the time of failure."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {message() if callable(message) else message}")
        time.sleep(interval)


def holds_for(predicate, seconds, interval=0.2):
    """True when predicate stays true for the whole span (checked every interval s)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not predicate():
            return False
        time.sleep(interval)
    return bool(predicate())


def _tool(args, env=None, check=True, timeout=TOOL_TIMEOUT):
    result = subprocess.run(args, env=env, capture_output=True, timeout=timeout)
    if check and result.returncode != 0:
        raise RuntimeError(f"{args[0]} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result


def _recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("X server closed the connection")
        data += chunk
    return data


def send_wm_delete(display, window):
    """Asks a window to close the way a window manager's close button does: a WM_DELETE_WINDOW
    client message (the command-line tools here can only destroy a window outright)."""
    number = display.lstrip(":").split(".")[0]
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(TOOL_TIMEOUT)
        s.connect(f"/tmp/.X11-unix/X{number}")
        s.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))  # little-endian, no auth
        head = _recv_exact(s, 8)
        if head[0] != 1:
            raise ConnectionError("X server refused the connection")
        _recv_exact(s, struct.unpack("<H", head[6:8])[0] * 4)
        atoms = []
        for name in (b"WM_PROTOCOLS", b"WM_DELETE_WINDOW"):
            padded = name + b"\0" * (-len(name) % 4)
            s.sendall(struct.pack("<BBHHxx", 16, 0, 2 + len(padded) // 4, len(name)) + padded)  # InternAtom
            reply = _recv_exact(s, 32)
            if reply[0] != 1:
                raise RuntimeError("InternAtom failed")
            atoms.append(struct.unpack("<I", reply[8:12])[0])
        event = struct.pack("<BBHII5I", 33, 32, 0, window, atoms[0], atoms[1], 0, 0, 0, 0)  # ClientMessage
        s.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)  # SendEvent to the window's owner
        s.sendall(struct.pack("<BxH", 43, 1))  # GetInputFocus: a round trip, so the event went out
        if _recv_exact(s, 32)[0] != 1:
            raise RuntimeError(f"SendEvent to window {window:#x} failed")


class ClientSession:
    """One run of the client in its own temporary world (HOME, bundle copy, X server, service).

    service: start the fixture service (False: the start page can never load).
    service_env: extra environment for the service (e.g. PD_FIXTURE_START_DELAY_MS).
    service_args: extra arguments for the service (e.g. ["--root", folder] for other pages).
    client_display: the DISPLAY the client gets (default: the private X server).
    before_start: called with the session once its home folder and bundle copy exist, just
    before the client starts (to put files in place, or to choose how the client is started:
    start_path is the program path it is started by, which becomes its argv[0] exactly as
    written, and start_cwd the folder it starts in; by default the executable's absolute path,
    from the session's temporary folder).
    wayland: a private headless Wayland compositor (weston) in place of the X server; the client
    then finds only WAYLAND_DISPLAY (no DISPLAY, no GDK_BACKEND), the X tools have nothing to
    work on, and screenshot() without a window takes the compositor's whole output.
    window_manager: a window manager to run on the X server before the client starts (e.g.
    "openbox", see tests/support/window_manager.py); None runs the client without one.
    """

    def __init__(self, name, service=True, service_env=None, client_display=None, before_start=None,
                 service_args=(), wayland=False, window_manager=None):
        self.name = name
        self.wayland = wayland
        self.before_start = before_start
        self.want_service = service
        self.service_env = service_env or {}
        self.service_args = list(service_args)
        self.client_display = client_display
        self.window_manager = window_manager
        self.wm = None
        self.bundle_source = os.environ["PD_BUNDLE"]
        self.port = int(os.environ.get("PD_FIXTURE_PORT", "47811"))
        self.artifacts = os.environ.get("PD_ARTIFACTS") or os.path.join(tempfile.gettempdir(), "pd-e2e-artifacts")
        self.xvfb = self.compositor = self.service = self.client = None
        self.clipboard_owners = []

    # ----- set-up and tear-down -----
    def __enter__(self):
        self.tmp = tempfile.mkdtemp(prefix=f"pd-e2e-{self.name}-")
        try:
            self._start()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _start(self):
        self.home = self._mkdir("home")
        self.run_dir = self._mkdir("run", 0o700)
        bin_dir = self._mkdir("bin")
        self.opener_log = os.path.join(self.tmp, "opened.log")
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write(OPENER_STUB.format(python=sys.executable, log=self.opener_log))
        os.chmod(opener, 0o755)
        self.request_log = os.path.join(self.tmp, "requests.log")
        self.stdout_path = os.path.join(self.tmp, "client.stdout")
        self.stderr_path = os.path.join(self.tmp, "client.stderr")

        if self.wayland:
            self.compositor = start_weston(self.run_dir, SCREEN)
            self.display, self.compositor_log = None, self.compositor.log_path
        else:
            self.xvfb, self.display = start_xvfb(f"{SCREEN[0]}x{SCREEN[1]}x24")
            self.tool_env = dict(os.environ, DISPLAY=self.display)
            if self.window_manager:
                self.wm = start_window_manager(self.window_manager, self.display, self._mkdir("wm-home"))
        # The port is fixed in the client; another run on this machine may still hold it.
        wait_until(self._port_closed, 120, f"port {self.port} to be free", interval=0.5)
        if self.want_service:
            self._start_service()
        # A bundle of its own, so each run has its own download folder.
        self.bundle = os.path.join(self.tmp, "app", "PelloryDadev.app")
        shutil.copytree(self.bundle_source, self.bundle, symlinks=True)
        self.executable = os.path.join(self.bundle, "Contents", "MacOS", "PelloryDadev")
        self.start_path, self.start_cwd = self.executable, self.tmp
        if self.before_start:
            self.before_start(self)
        env = {
            "HOME": self.home, "PATH": bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": self.client_display or self.display, "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11",
            "XDG_RUNTIME_DIR": self.run_dir, "LANG": os.environ.get("LANG", "C.UTF-8"),
            # A bus address that leads nowhere: without one, GLib would autolaunch a session bus
            # (and the accessibility bus after it) that outlives the test.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.run_dir, "no-bus"),
            # With no bus, GTK's settings (the file chooser's, for one) cannot reach dconf; keep
            # them in memory so stderr holds only what the client itself says.
            "GSETTINGS_BACKEND": "memory",
        }
        if self.compositor:
            del env["DISPLAY"], env["GDK_BACKEND"]
            env.update(self.compositor.client_env())
        self.client_env = env  # for a test that starts the client again
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            # A relative start_path is found from start_cwd (POSIX subprocess semantics).
            self.client = subprocess.Popen([self.start_path], cwd=self.start_cwd, env=env, stdin=subprocess.DEVNULL,
                                           stdout=out, stderr=err, start_new_session=True)

    def _mkdir(self, name, mode=0o755):
        path = os.path.join(self.tmp, name)
        os.makedirs(path)
        os.chmod(path, mode)
        return path

    def start_service(self):
        """Starts the fixture service once the client runs (a session made with service=False):
        the service coming up after the client."""
        self._start_service()

    def _start_service(self):
        env = dict(os.environ, **self.service_env)
        self.service = subprocess.Popen(
            [sys.executable, SERVICE, "--port", str(self.port), "--log", self.request_log, *self.service_args],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        ready, _, _ = select.select([self.service.stdout], [], [], 15)
        line = self.service.stdout.readline().decode() if ready else ""
        if not line.startswith("PORT "):
            self.service.kill()
            err = self.service.stderr.read().decode(errors="replace")
            raise RuntimeError(f"fixture service did not start on port {self.port}: {err}")

    def _port_closed(self):
        with socket.socket() as s:
            s.settimeout(2)
            return s.connect_ex(("127.0.0.1", self.port)) != 0

    def __exit__(self, exc_type, exc, tb):
        try:
            self.stop()
        finally:
            if exc_type is not None:
                self._keep_logs()
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def _keep_logs(self):
        folder = os.path.join(self.artifacts, f"{self.name}-logs")
        os.makedirs(folder, exist_ok=True)
        for path in (getattr(self, n, None) for n in ("stdout_path", "stderr_path", "request_log", "opener_log",
                                                          "compositor_log")):
            if path and os.path.exists(path):
                shutil.copy(path, folder)

    def stop(self):
        """Ends the client (SIGTERM to its process group, then SIGKILL), the clipboard holders,
        the service and the X server. Safe to call twice."""
        if self.client is not None:
            if self.client.poll() is None:
                self._signal_client(signal.SIGTERM)
                try:
                    self.client.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    pass
            self._signal_client(signal.SIGKILL)  # helper processes left in its group
            self.client.wait(timeout=5)
        if self.compositor is not None:
            self.compositor.stop()
        for proc in self.clipboard_owners + [self.service, self.wm, self.xvfb]:
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait(timeout=5)
        self.clipboard_owners = []
        if self.service is not None:
            self.service.stdout.close()
            self.service.stderr.close()

    def _signal_client(self, sig):
        try:
            os.killpg(self.client.pid, sig)
        except (ProcessLookupError, PermissionError):
            pass

    # ----- the client process -----
    def exit_status(self, timeout):
        """The client's exit status, or None when it still runs after timeout s."""
        try:
            return self.client.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr_text(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def opened(self):
        """What the client handed to the system opener: one argument list per call."""
        if not os.path.exists(self.opener_log):
            return []
        with open(self.opener_log, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    # ----- windows -----
    def xtool(self, *args, check=True):
        """Runs an X tool on the private display; returns its stdout as text."""
        return _tool(list(args), env=self.tool_env, check=check).stdout.decode(errors="replace")

    def find_windows(self, title, visible=True):
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", f"^{re.escape(title)}$"]
        return [int(w) for w in self.xtool(*args, check=False).split()]

    def wait_for_window(self, title, timeout=30):
        """The id of the first mapped window with exactly this title."""
        def found():
            self._fail_if_client_ended(f"window {title!r}")
            return self.find_windows(title)
        return wait_until(found, timeout, f"window {title!r}")[0]

    def _fail_if_client_ended(self, what):
        if self.client.poll() is not None:
            raise AssertionError(f"client ended with status {self.client.returncode} while waiting for "
                                 f"{what}; stderr:\n{self.stderr_text()[-3000:]}")

    def window_exists(self, window):
        return _tool(["xwininfo", "-id", str(window)], env=self.tool_env, check=False).returncode == 0

    def window_mapped(self, window):
        info = _tool(["xwininfo", "-id", str(window)], env=self.tool_env, check=False)
        return info.returncode == 0 and b"Map State: IsViewable" in info.stdout

    def window_geometry(self, window):
        """Absolute position and size of the window itself (without any frame): x, y, width, height."""
        info = self.xtool("xwininfo", "-id", str(window))
        fields = {"x": "Absolute upper-left X", "y": "Absolute upper-left Y", "width": "Width", "height": "Height"}
        return {key: int(re.search(rf"^\s*{label}:\s*(-?\d+)", info, re.M).group(1)) for key, label in fields.items()}

    def frame_of(self, window):
        """The root window's child that holds the window: the window manager's frame around it,
        or the window itself where nothing frames it."""
        while True:
            tree = self.xtool("xwininfo", "-tree", "-id", str(window))
            root = int(re.search(r"Root window id: (0x[0-9a-f]+)", tree).group(1), 16)
            parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", tree).group(1), 16)
            if parent in (root, 0):
                return window
            window = parent

    def outer_geometry(self, window):
        """Position and size of the window as a person sees it, frame and title bar included:
        the geometry of its frame with the frame's own X border (xwininfo's upper-left corner is
        already the border's)."""
        frame = self.frame_of(window)
        info = self.xtool("xwininfo", "-id", str(frame))
        border = int(re.search(r"^\s*Border width:\s*(\d+)", info, re.M).group(1))
        geometry = self.window_geometry(frame)
        return dict(geometry, width=geometry["width"] + 2 * border, height=geometry["height"] + 2 * border)

    def window_property(self, window, name):
        """The property's value as xprop prints it after '=' (or ':'), None when it is not set."""
        out = self.xtool("xprop", "-id", str(window), name).strip()
        if "not found" in out or "no such atom" in out:
            return None
        return re.split(r"\s[=:]\s?", out, maxsplit=1)[1].strip()

    def stacking_order(self):
        """Ids of the root window's children, top-most first (xwininfo lists them in that order)."""
        out = self.xtool("xwininfo", "-root", "-children")
        return [int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+)\s", out, re.M)]

    def close_window(self, window):
        send_wm_delete(self.display, window)

    # ----- input -----
    def focus(self, window):
        """Gives the window X input focus; without a window manager that is what makes it active."""
        self.xtool("xdotool", "windowfocus", "--sync", str(window))

    def key(self, combo):
        self.xtool("xdotool", "key", "--clearmodifiers", combo)

    def type_text(self, text):
        self.xtool("xdotool", "type", "--clearmodifiers", "--delay", "30", text)

    def click(self, x, y, window=None, button=1):
        """A click (left; button=3: right) at (x, y), relative to window when given, else to the screen."""
        where = ["--window", str(window)] if window else []
        self.xtool("xdotool", "mousemove", *where, str(x), str(y))
        self.xtool("xdotool", "click", str(button))

    # ----- clipboard -----
    def clipboard_get(self):
        """The clipboard's text, or None when nobody holds it (or it has no text)."""
        result = _tool(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"], env=self.tool_env, check=False)
        return result.stdout.decode("utf-8", errors="replace") if result.returncode == 0 else None

    def clipboard_set(self, text):
        """Puts text on the clipboard, held by an xclip of ours in the foreground until stop()."""
        proc = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], env=self.tool_env,
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        proc.stdin.write(text.encode("utf-8"))
        proc.stdin.close()
        self.clipboard_owners.append(proc)
        wait_until(lambda: self.clipboard_get() == text, 10, "the clipboard to hold the text")

    # ----- screenshots -----
    def screenshot(self, name, window=None):
        """Saves the window (or the whole screen) as $PD_ARTIFACTS/<name>.png and returns the path."""
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, f"{name}.png")
        if self.compositor and not window:
            return self.compositor.screenshot(path)
        target = str(window) if window else "root"
        _tool([IMPORT, "-display", self.display, "-window", target, path], timeout=30)
        return path

    # ----- the fixture service's view -----
    def requests(self):
        """Every request the service saw, in order (POST bodies as method "POST-BODY")."""
        if not os.path.exists(self.request_log):
            return []
        with open(self.request_log, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def requests_to(self, path, method="GET"):
        return [r for r in self.requests() if r["method"] == method and r["path"] == path]

    def reports(self, kind=None):
        """What the start page's script reported (JSON bodies posted to /__report)."""
        found = [json.loads(r["body"]) for r in self.requests_to("/__report", "POST-BODY")]
        return [r for r in found if kind is None or r.get("kind") == kind]

    def wait_for_page_load(self, timeout=30):
        """Waits for the start page's load beacon and returns its request."""
        def loaded():
            self._fail_if_client_ended("the start page's load beacon")
            return self.requests_to("/__loaded")
        return wait_until(loaded, timeout, "the start page's load beacon")[0]

    def wait_for_page_shown(self, window, name, timeout=20):
        """Waits until the window shows the start page and saves that screenshot as <name>.png.
        Returns (screenshot path, y of the page's top edge inside the window)."""
        height = self.window_geometry(window)["height"]

        def shown():
            path = self.screenshot(name, window)
            rows = rows_of_color(path, 640, PAGE_BANNER, height)
            return rows and (path, rows[0])
        path, self.page_top = wait_until(shown, timeout, "the start page on the screen", interval=0.3)
        return path, self.page_top

    def click_page(self, window, point):
        """Clicks a point given in page pixels (after wait_for_page_shown)."""
        self.click(point[0], self.page_top + point[1], window=window)


# ----- images (ImageMagick) -----
def _pixels(path, x, y, width, height):
    """[(x, y, (r, g, b))] of an area, coordinates relative to the area."""
    out = _tool([CONVERT, path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-depth", "8", "txt:-"]).stdout.decode()
    return [(int(m[1]), int(m[2]), (int(m[3], 16), int(m[4], 16), int(m[5], 16)))
            for m in re.finditer(r"^(\d+),(\d+):.*?#([0-9A-F]{2})([0-9A-F]{2})([0-9A-F]{2})", out, re.M)]


def pixel(path, x, y):
    """(r, g, b) of one pixel, 0..255."""
    return _pixels(path, x, y, 1, 1)[0][2]


def content_box(path, x, y, width, height):
    """Bounding box (x, y, w, h) of what differs from the background inside the given area, in
    the image's own coordinates; None when the area is plain."""
    out = _tool([CONVERT, path, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-format", "%@", "info:"]).stdout.decode()
    w, h, bx, by = (int(v) for v in re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out).groups())
    if w == 0 or h == 0:  # ImageMagick's answer for a plain area
        return None
    return (x + bx, y + by, w, h)


def rows_of_color(path, column, color, height):
    """The y values (0..height-1) at which the given column has exactly this colour."""
    return [y for _, y, rgb in _pixels(path, column, 0, 1, height) if rgb == color]
