"""The README's run command itself, as a newcomer types it: scripts/run.sh with a build folder
and a port of its own (PD_BUILD_DIR, PELLORY_FIXTURE_PORT), on a virtual display, with nothing
else set up for it: no session bus, no settings backend chosen, the system opener found on PATH.
It builds, starts the demo service and the client; a demo button clicked downloads its file,
which goes to the opener; closing the client ends the script and the service. Without a display,
or with the port taken, it says so before building anything."""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

from demo_support import demo_routes, read_bytes
from harness import (MAIN_TITLE, OPENER_STUB, SPLASH_TITLE, _tool, rows_of_color, send_wm_delete, start_xvfb,
                     wait_until)

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUTTON_BLUE = (0x1E, 0x64, 0xC8)  # the demo page's top edge and the buttons of its first row
OPEN_COLUMN, SAVE_COLUMN = 100, 1180  # in the main window: through "Abrir folleto.pdf", "Guardar download.pdf"
WINDOW_HEIGHT = 720
SAVE_DIALOG_TITLE = "Guardar como"
BUILD_TIMEOUT = 480  # configuring and building the client the demo runs, from nothing


def free_port():
    """A loopback port nobody listens on, outside the range the tests' own builds use."""
    while True:
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if not 47800 <= port < 47900:
            return port


class RunScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="pd-e2e-run-script-")
        # Relative, as the README's own "build" is: the client is then started by a relative path.
        cls.build = os.path.relpath(os.path.join(cls.tmp, "build"), REPO)
        cls.port = free_port()
        cls.home = os.path.join(cls.tmp, "home")
        cls.bin = os.path.join(cls.tmp, "bin")
        cls.opener_log = os.path.join(cls.tmp, "opened.log")
        for folder in (cls.home, cls.bin, os.path.join(cls.home, ".config")):
            os.makedirs(folder)
        with open(os.path.join(cls.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Descargas"\n')
        os.makedirs(os.path.join(cls.home, "Descargas"))
        opener = os.path.join(cls.bin, "xdg-open")
        with open(opener, "w") as f:
            f.write(OPENER_STUB.format(python=sys.executable, log=cls.opener_log))
        os.chmod(opener, 0o755)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def environment(self, **more):
        """A terminal's environment: this test's build folder and port, the recording opener
        first on PATH, a home of its own; no bus and no settings backend chosen."""
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND",
                              "XDG_RUNTIME_DIR", "PD_BUNDLE", "PD_FIXTURE_PORT")}
        env.update(PD_BUILD_DIR=self.build, PELLORY_FIXTURE_PORT=str(self.port), HOME=self.home,
                   PATH=self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"), **more)
        return env

    def run_script(self, env, timeout=120):
        result = subprocess.run(["scripts/run.sh"], cwd=REPO, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=timeout)
        return result.returncode, result.stdout + result.stderr

    def wait_opened(self, count, text):
        """The opener's calls (one argument list each), once there are count of them."""
        def calls():
            if not os.path.exists(self.opener_log):
                return None
            with open(self.opener_log, encoding="utf-8") as f:
                found = [json.loads(line) for line in f if line.strip()]
            return len(found) >= count and found
        return wait_until(calls, 30, lambda: f"{count} calls of the opener; run.sh said:\n{text()[-3000:]}")

    def click_button(self, main, column, display, tool_env):
        """Clicks the demo page's button of the first row that the column crosses, found on the
        screen: the second run of its blue down the column (the first is the page's top edge)."""
        shot = os.path.join(self.tmp, "main.png")

        def runs():
            _tool(["/usr/bin/import", "-display", display, "-window", str(main), shot], timeout=30)
            rows = rows_of_color(shot, column, BUTTON_BLUE, WINDOW_HEIGHT)
            found = []
            for row in rows:
                if found and found[-1][1] == row - 1:
                    found[-1][1] = row
                else:
                    found.append([row, row])
            return len(found) >= 2 and found
        top, bottom = wait_until(runs, 20, "the demo page's buttons on the screen", interval=0.3)[1]
        _tool(["xdotool", "mousemove", "--window", str(main), str(column), str((top + bottom) // 2)], env=tool_env)
        _tool(["xdotool", "click", "1"], env=tool_env)

    def built_client(self):
        return os.path.join(REPO, self.build, "fixture", "PelloryDadev.app", "Contents", "MacOS", "PelloryDadev")

    def test_1_without_a_display_it_says_so_before_building(self):
        status, output = self.run_script(self.environment())
        self.assertEqual(status, 1, output)
        self.assertIn("run: no display to show the client on", output)
        self.assertIn("xvfb-run -a scripts/run.sh", output)
        self.assertFalse(os.path.exists(os.path.join(REPO, self.build)), "it configured or built first")

    def test_2_with_the_port_taken_it_says_so_before_building(self):
        with socket.socket() as taken:
            taken.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            taken.bind(("127.0.0.1", self.port))
            taken.listen()
            status, output = self.run_script(self.environment(DISPLAY=":0"), timeout=BUILD_TIMEOUT)
        self.assertEqual(status, 1, output)
        self.assertIn(f"run: port {self.port} on 127.0.0.1 is already in use", output)
        self.assertFalse(os.path.exists(self.built_client()), "it built the client first")

    def test_3_the_demo_runs_its_buttons_files_are_opened_and_closing_the_client_ends_it(self):
        xvfb, display = start_xvfb()
        tool_env = dict(os.environ, DISPLAY=display)
        output_path = os.path.join(self.tmp, "run.out")
        with open(output_path, "w") as output:
            script = subprocess.Popen(["scripts/run.sh"], cwd=REPO, env=self.environment(DISPLAY=display),
                                      stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                      start_new_session=True)
        try:
            def text():
                with open(output_path, encoding="utf-8", errors="replace") as f:
                    return f.read()

            def windows(title):
                self.assertIsNone(script.poll(), f"run.sh ended:\n{text()[-3000:]}")
                found = _tool(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=tool_env, check=False)
                return [int(w) for w in found.stdout.split()]

            main = wait_until(lambda: windows(MAIN_TITLE), BUILD_TIMEOUT, "the main window")[0]
            wait_until(lambda: not windows(SPLASH_TITLE), 30, "the demo page to load (the splash to go)")
            self.assertIn(f"run: demo service on http://127.0.0.1:{self.port}/ until the client ends", text())

            _tool(["xdotool", "windowfocus", "--sync", str(main)], env=tool_env)

            # A plain download: saved in the demo copy's download folder, named from the
            # repository's root (the script's folder, and the client's), handed to the opener.
            self.click_button(main, OPEN_COLUMN, display, tool_env)
            opened = os.path.join(self.build, "demo", "PelloryDadev.app", "Contents", "Resources", "StartUp",
                                  "folleto.pdf")
            self.assertEqual(self.wait_opened(1, text), [[opened]])
            self.assertEqual(read_bytes(os.path.join(REPO, opened)),
                             demo_routes.body_of("/demo/archivos/folleto.pdf", self.port))

            # "download.pdf": the save dialog (which writes the toolkit's settings), its proposal
            # accepted, and the placed file opened.
            self.click_button(main, SAVE_COLUMN, display, tool_env)
            dialog = wait_until(lambda: windows(SAVE_DIALOG_TITLE), 20, "the save dialog")[0]
            _tool(["xdotool", "windowfocus", "--sync", str(dialog)], env=tool_env)
            _tool(["xdotool", "key", "Return"], env=tool_env)
            placed = os.path.join(self.home, "Descargas", "descarga.pdf")
            self.assertEqual(self.wait_opened(2, text)[-1], [placed])
            self.assertEqual(read_bytes(placed), demo_routes.body_of("/demo/archivos/download.pdf", self.port))

            send_wm_delete(display, main)
            self.assertEqual(script.wait(timeout=30), 0, text()[-3000:])
            with socket.socket() as s:
                self.assertNotEqual(s.connect_ex(("127.0.0.1", self.port)), 0, "the demo service still runs")
            # The terminal showed the script's and the client's lines, not the toolkit's warnings.
            noise = [line for line in text().splitlines() if "-WARNING **" in line or "-CRITICAL **" in line]
            self.assertEqual(noise, [])
        finally:
            if script.poll() is None:
                os.killpg(script.pid, signal.SIGKILL)
                script.wait(timeout=10)
            xvfb.terminate()
            xvfb.wait(timeout=10)


if __name__ == "__main__":
    unittest.main()
