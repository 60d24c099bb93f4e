#!/usr/bin/env python3
"""Runs a command on a private Xvfb display: with_xvfb.py COMMAND [ARGS...]

Xvfb picks a free display number itself (-displayfd), so parallel tests never collide.
The command's exit status is this script's exit status.
"""
import os
import subprocess
import sys


def start_xvfb(screen="1920x1080x24"):
    """Starts Xvfb and returns (process, display name such as ':5')."""
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    data = b""
    with os.fdopen(read_fd, "rb") as r:
        while not data.endswith(b"\n"):
            chunk = r.read(1)
            if not chunk:
                break
            data += chunk
    if not data.strip():
        proc.kill()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + data.decode().strip()


def main():
    if len(sys.argv) < 2:
        print("usage: with_xvfb.py COMMAND [ARGS...]", file=sys.stderr)
        return 2
    proc, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", GDK_BACKEND="x11")
    try:
        return subprocess.call(sys.argv[1:], env=env)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()


if __name__ == "__main__":
    sys.exit(main())
