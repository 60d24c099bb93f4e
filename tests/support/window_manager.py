"""Starts a real window manager on an X display, for tests that need windows framed, placed and
stacked the way a desktop user meets them (the other tests run with no window manager at all)."""
import os
import subprocess
import time

WINDOW_MANAGERS = {
    # --sm-disable: no session manager to talk to; the default configuration from /etc/xdg.
    "openbox": ["openbox", "--sm-disable"],
}


def _running(display):
    """Whether a window manager has announced itself on the root window (EWMH's check window)."""
    result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=dict(os.environ, DISPLAY=display),
                            capture_output=True, timeout=10)
    return result.returncode == 0 and b"window id #" in result.stdout


def start_window_manager(name, display, home, timeout=15):
    """Starts the window manager `name` on `display` with `home` as its home folder (it may write
    its state there) and returns its process once it manages the screen."""
    if name not in WINDOW_MANAGERS:
        raise ValueError(f"unknown window manager {name!r}; known: {sorted(WINDOW_MANAGERS)}")
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"))
    log = os.path.join(home, f"{name}.log")
    with open(log, "wb") as out:
        proc = subprocess.Popen(WINDOW_MANAGERS[name], env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    deadline = time.monotonic() + timeout
    while not _running(display):
        if proc.poll() is not None:
            with open(log, encoding="utf-8", errors="replace") as f:
                raise RuntimeError(f"{name} ended with status {proc.returncode}: {f.read()[-2000:]}")
        if time.monotonic() > deadline:
            proc.kill()
            proc.wait(timeout=5)
            raise RuntimeError(f"{name} did not take over display {display} within {timeout} s")
        time.sleep(0.1)
    return proc
