"""A private headless Wayland compositor (weston) for the end-to-end tests.

    weston = start_weston(runtime_dir, (1920, 1080))
    env = dict(XDG_RUNTIME_DIR=runtime_dir, WAYLAND_DISPLAY=weston.socket)
    ...
    weston.screenshot("/path/shot.png")
    weston.stop()

weston runs its desktop shell on the headless backend with the software renderer, listening on a
socket of its own name in the given runtime folder, so parallel tests never meet. It is started
with its debug protocols on: its screenshooter needs them.
"""
import os
import shutil
import subprocess
import tempfile
import time
import uuid

START_TIMEOUT = 20
SCREENSHOT_TIMEOUT = 20


class Weston:
    def __init__(self, proc, runtime_dir, socket, log_path):
        self.proc = proc
        self.runtime_dir = runtime_dir
        self.socket = socket
        self.log_path = log_path

    def client_env(self):
        """What a client needs to reach this compositor and nothing else."""
        return {"XDG_RUNTIME_DIR": self.runtime_dir, "WAYLAND_DISPLAY": self.socket}

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def screenshot(self, path):
        """Saves the whole output as a PNG at path (weston-screenshooter writes into its working
        folder under a name of its own; a fresh folder each time keeps shots apart)."""
        if self.proc.poll() is not None:
            raise RuntimeError(f"weston has ended ({self.proc.returncode}): {self.log()[-2000:]}")
        folder = tempfile.mkdtemp(prefix="pd-weston-shot-")
        try:
            result = subprocess.run(["weston-screenshooter"], cwd=folder, capture_output=True,
                                    env=dict(os.environ, **self.client_env()), timeout=SCREENSHOT_TIMEOUT)
            shots = [name for name in os.listdir(folder) if name.endswith(".png")]
            if result.returncode != 0 or len(shots) != 1:
                raise RuntimeError(f"weston-screenshooter failed ({result.returncode}): "
                                   f"{result.stderr.decode(errors='replace')}")
            shutil.move(os.path.join(folder, shots[0]), path)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        return path

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)


def start_weston(runtime_dir, size=(1920, 1080)):
    """Starts weston with its desktop shell in runtime_dir (a folder of mode 0700) and returns a
    Weston once clients can connect and its shell is up."""
    socket = f"pd-wayland-{uuid.uuid4().hex[:12]}"
    log_path = os.path.join(runtime_dir, f"{socket}.log")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime_dir)
    for name in ("WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"):
        env.pop(name, None)  # never nested in, or beside, another display server
    proc = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={size[0]}", f"--height={size[1]}",
         f"--socket={socket}", "--shell=desktop-shell.so", "--no-config", "--idle-time=0", "--debug",
         f"--log={log_path}"],
        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    weston = Weston(proc, runtime_dir, socket, log_path)
    # Ready when its socket listens and it has started the shell's own client (the panel and
    # background), which it does once the shell is loaded.
    deadline = time.monotonic() + START_TIMEOUT
    while True:
        if proc.poll() is not None:
            log = weston.log() if os.path.exists(log_path) else ""
            raise RuntimeError(f"weston ended at start ({proc.returncode}): {log[-2000:]}")
        if os.path.exists(os.path.join(runtime_dir, socket)) and os.path.exists(log_path) \
                and "weston-desktop-shell" in weston.log():
            return weston
        if time.monotonic() > deadline:
            weston.stop()
            raise RuntimeError("weston did not start")
        time.sleep(0.1)
