#!/usr/bin/python3
"""Start-up time and memory of the client against surf and `chromium --app`, on Xvfb.

    startup_memory.py [--bundle PATH] [--port N] [--rounds N] [--json FILE]

--bundle is a fixture build of the client (its start URL, http://127.0.0.1:<port>, is compiled
in, so --port must be the one it was built with: PELLORY_FIXTURE_PORT). Each launch gets a fresh
Xvfb; the fixture start page reports its `load` event to the service (GET /__loaded), which
stamps the arrival on the monotonic clock (bench/beacon_service.py).

Figures per launch:
  load      exec -> the start page's load beacon at the service
  splash    exec -> the splash window mapped (client only)
  main      exec -> the main window mapped (client only)
  window    exec -> the first ordinary top-level window mapped (every browser; for context)
  PSS       proportional set size summed over the launched process's tree and session (UI,
            web, network, GPU, zygote... processes), read from /proc/<pid>/smaps_rollup
            --settle seconds (2) after the load beacon
Window times come from MapNotify events on the root window (SubstructureNotify), stamped when
the event is read: sub-millisecond resolution, no polling.

cold = a fresh HOME (and, for chromium, a fresh --user-data-dir inside it); warm = the next
launch with the same HOME. The page cache is not dropped (that needs more than a fresh HOME).
Each round runs cold then warm for each browser, the browsers' order rotating from round to
round; the figures are medians over the rounds.
"""
import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

import benchlib
from benchlib import median, ratio, summary, verdict

sys.path.insert(0, os.path.join(benchlib.REPO, "tests", "e2e"))
from harness import MAIN_TITLE, SCREEN, SPLASH_TITLE  # noqa: E402

import Xlib.display  # noqa: E402  (Debian: python3-xlib)
import Xlib.error  # noqa: E402
from Xlib import X  # noqa: E402

APP_NAME = "PelloryDadev"
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]
TARGETS = {"surf": 1.0, "chromium": 0.5}  # the client's figure over the peer's, at most


def start_url(port):
    return f"http://127.0.0.1:{port}/?p=mac&n={APP_NAME}"


class Browser:
    """How to start one of the three in a given HOME."""
    name = ""
    size = None  # (width, height) the peer's window is given, None: its own default
    resize_on_map = False  # no command-line option for the size: the benchmark resizes it

    def prepare(self, home):
        """Called once per HOME, before its cold launch, outside the timed span."""

    def argv(self, home, url):
        raise NotImplementedError


class Client(Browser):
    name = "client"

    def __init__(self, bundle):
        self.bundle = bundle

    def prepare(self, home):
        # A bundle copy per HOME, as the end-to-end tests do: the client writes into its own
        # bundle (downloads, start-up copy), so runs must not share one.
        shutil.copytree(self.bundle, os.path.join(home, "app", f"{APP_NAME}.app"), symlinks=True)

    def argv(self, home, url):
        return [os.path.join(home, "app", f"{APP_NAME}.app", "Contents", "MacOS", APP_NAME)]


class Surf(Browser):
    name = "surf"
    resize_on_map = True

    def argv(self, home, url):
        return [shutil.which("surf") or "surf", url]


class Chromium(Browser):
    name = "chromium"

    def argv(self, home, url):
        size = [f"--window-size={self.size[0]},{self.size[1]}"] if self.size else []
        return [shutil.which("chromium") or "chromium", f"--app={url}", *CHROMIUM_FLAGS, *size,
                f"--user-data-dir={os.path.join(home, 'chromium-profile')}"]


class BeaconService:
    """The fixture service on the client's compiled-in port, stamping load beacons."""

    def __init__(self, port):
        self.proc = subprocess.Popen(
            [sys.executable, os.path.join(benchlib.BENCH, "beacon_service.py"), "--port", str(port)],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.fd = self.proc.stdout.fileno()
        self.buffer = b""
        line = self._line(15)
        if not line or not line.startswith("PORT "):
            benchlib.stop_process(self.proc)
            raise RuntimeError(f"fixture service did not start on port {port} (is it taken?)")

    def _line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                return None
            chunk = os.read(self.fd, 4096)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode()

    def drain(self):
        """Forgets beacons that arrived so far (a late one from a previous launch)."""
        while self._line(0) is not None:
            pass

    def take_loaded(self):
        """The monotonic ns of a load beacon read now, or None."""
        while True:
            line = self._line(0)
            if line is None:
                return None
            if line.startswith("LOADED "):
                return int(line.split()[1])

    def stop(self):
        benchlib.stop_process(self.proc)
        self.proc.stdout.close()


def window_name(display, window):
    """The window's title (_NET_WM_NAME, else WM_NAME), "" when it has none or is gone."""
    try:
        utf8 = display.intern_atom("UTF8_STRING")
        prop = window.get_full_property(display.intern_atom("_NET_WM_NAME"), utf8)
        if prop is not None:
            value = prop.value
            return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
        return window.get_wm_name() or ""
    except Xlib.error.XError:
        return ""


def window_size(window):
    try:
        geometry = window.get_geometry()
        return geometry.width, geometry.height
    except Xlib.error.XError:
        return 0, 0


def launch(browser, home, url, service, settle, timeout, extra_env=None):
    """One launch on a fresh Xvfb: returns the figures (ms, KiB) or raises on failure."""
    xvfb, display_name = benchlib.start_xvfb(f"{SCREEN[0]}x{SCREEN[1]}x24")
    display = proc = None
    try:
        display = Xlib.display.Display(display_name)
        display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        display.sync()
        run_dir = os.path.join(home, "run")
        os.makedirs(run_dir, mode=0o700, exist_ok=True)
        env = {
            "HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display_name,
            "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11", "XDG_RUNTIME_DIR": run_dir,
            "LANG": os.environ.get("LANG", "C.UTF-8"),
            # As in the end-to-end tests: no session bus to autolaunch, for any of the three.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(run_dir, "no-bus"),
            **(extra_env or {}),
        }
        argv = browser.argv(home, url)
        service.drain()
        log = open(os.path.join(home, f"{browser.name}.log"), "ab")
        load_average = os.getloadavg()[0]
        t0 = time.monotonic_ns()
        proc = subprocess.Popen(argv, cwd=home, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                start_new_session=True)
        log.close()
        figures = watch(browser, display, proc, service, t0, timeout)
        figures["load_average"] = load_average
        # Memory a settled while after the load, whatever the launch took to get there.
        time.sleep(max(0.0, (figures["load_ns"] + settle * 1e9 - time.monotonic_ns()) / 1e9))
        total, parts = benchlib.tree_pss(proc.pid)
        figures.update(pss_kib=total, footprint_kib=benchlib.tree_footprint_kib([p for p, _, _ in parts]),
                       processes=[{"pid": p, "name": n, "pss_kib": k} for p, n, k in parts])
        del figures["load_ns"]
        return figures
    finally:
        if proc is not None:
            benchlib.end_session(proc)
        if display is not None:
            display.close()
        benchlib.stop_process(xvfb)


def watch(browser, display, proc, service, t0, timeout):
    """Reads window maps and the load beacon until the launch has shown what it must."""
    ms = lambda ns: (ns - t0) / 1e6  # noqa: E731
    figures = {"load": None, "window": None}
    if browser.name == "client":
        figures.update(splash=None, main=None)
    wanted = {SPLASH_TITLE: "splash", MAIN_TITLE: "main"} if browser.name == "client" else {}
    sizes = {}
    deadline = time.monotonic() + timeout
    xfd = display.fileno()
    while any(v is None for v in figures.values()):
        if proc.poll() is not None:
            raise RuntimeError(f"{browser.name} ended with status {proc.returncode} before {figures}")
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError(f"{browser.name}: timed out; so far {figures}")
        if not display.pending_events():
            select.select([xfd, service.fd], [], [], min(left, 0.5))
        now = time.monotonic_ns()
        while display.pending_events():
            event = display.next_event()
            if event.type != X.MapNotify or event.override:
                continue
            width, height = window_size(event.window)
            if figures["window"] is None and width > 1 and height > 1:
                figures["window"] = ms(now)
                sizes["window_size"] = [width, height]
                if browser.size and browser.resize_on_map:
                    # No window manager on Xvfb: the request takes effect as it is.
                    event.window.configure(width=browser.size[0], height=browser.size[1])
                    display.flush()
                    sizes["window_size"] = list(browser.size)
            key = wanted.get(window_name(display, event.window))
            if key and figures[key] is None:
                figures[key] = ms(now)
                sizes[f"{key}_size"] = [width, height]
        loaded = service.take_loaded()
        if loaded is not None and figures["load"] is None:
            figures["load"], figures["load_ns"] = ms(loaded), loaded
    figures.update(sizes)
    return figures


def run(args):
    browsers = [Client(os.path.abspath(args.bundle))]
    for peer in (Surf(), Chromium()):
        if peer.name not in args.peers:
            continue
        peer.size = args.peer_size
        if shutil.which(peer.name):
            browsers.append(peer)
        else:
            print(f"warning: {peer.name} is not installed (apt-get install {peer.name}); running without it",
                  file=sys.stderr)
    names = [b.name for b in browsers]
    url = start_url(args.port)
    results = {b.name: {"cold": [], "warm": []} for b in browsers}
    failures = []
    service = BeaconService(args.port)
    try:
        for n in range(args.rounds):
            order = browsers[n % len(browsers):] + browsers[:n % len(browsers)]
            for browser in order:
                home = tempfile.mkdtemp(prefix=f"pd-bench-{browser.name}-")
                try:
                    browser.prepare(home)
                    for kind in ("cold", "warm"):
                        try:
                            figures = launch(browser, home, url, service, args.settle, args.timeout, args.env)
                        except RuntimeError as e:
                            failures.append(f"round {n + 1} {browser.name} {kind}: {e}")
                            print(f"  FAILED {failures[-1]}", flush=True)
                            break
                        results[browser.name][kind].append(figures)
                        extra = "".join(f", {k} {figures[k]:.0f} ms" for k in ("splash", "main") if k in figures)
                        print(f"  round {n + 1} {browser.name:8} {kind}: load {figures['load']:7.1f} ms{extra}, "
                              f"window {figures['window']:.0f} ms, PSS {figures['pss_kib'] / 1024:6.1f} MiB "
                              f"in {len(figures['processes'])} processes", flush=True)
                finally:
                    shutil.rmtree(home, ignore_errors=True)
    finally:
        service.stop()
    return names, results, failures


def report(names, results, failures, args):
    def values(name, kind, key):
        return [r[key] for r in results[name][kind] if r.get(key) is not None]

    def cell(name, kind, key, scale=1.0, fmt="{:.0f}"):
        v = [x * scale for x in values(name, kind, key)]
        return f"{fmt.format(median(v))} [{fmt.format(min(v))}-{fmt.format(max(v))}]" if v else "-"

    peers = [n for n in names if n != "client"]
    header = ["", *names, *[f"client/{p}" for p in peers]]
    ratios = {}
    for title, key, scale in (("Start-up, exec -> load event (ms)", "load", 1.0),
                              (f"Memory, PSS of the process tree {args.settle:g} s after load (MiB)", "pss_kib", 1 / 1024),
                              ("Memory, footprint of the same processes: each resident page once (MiB)",
                               "footprint_kib", 1 / 1024)):
        if not any(values(n, "cold", key) for n in names):
            continue
        rows = []
        for kind in ("cold", "warm"):
            row = [kind] + [cell(n, kind, key, scale) for n in names]
            for p in peers:
                r = ratio(median(values("client", kind, key)), median(values(p, kind, key)))
                ratios[f"{key}.{kind}.{p}"] = r
                row.append(f"{r:.3f} (target <= {TARGETS[p]}: {verdict(r, TARGETS[p])})")
            rows.append(row)
        benchlib.print_table(f"{title}: median [min-max] over {args.rounds} rounds", header, rows)
    benchlib.print_table("Client windows, exec -> mapped (ms), MapNotify read as it arrives",
                         ["", "splash", "main window", "first window of each: " + ", ".join(names)],
                         [[kind, cell("client", kind, "splash"), cell("client", kind, "main"),
                           ", ".join(cell(n, kind, "window") for n in names)] for kind in ("cold", "warm")])
    if failures:
        print("\nFailed launches:\n  " + "\n  ".join(failures))
    loads = [r["load_average"] for n in names for kind in ("cold", "warm") for r in results[n][kind]]
    if loads:
        print(f"\n1-minute load average at the launches: {min(loads):.2f} to {max(loads):.2f} on {os.cpu_count()} CPUs "
              "(other work on the machine shows here; PSS also shrinks when other programs share its libraries)")
    summaries = {n: {kind: {key: summary(values(n, kind, key))
                            for key in ("load", "window", "splash", "main", "pss_kib", "footprint_kib")}
                     for kind in ("cold", "warm")} for n in names}
    return {"rounds": args.rounds, "settle_s": args.settle, "url": start_url(args.port), "extra_env": args.env,
            "peer_size": args.peer_size,
            "chromium_flags": CHROMIUM_FLAGS, "summaries": summaries, "ratios": ratios,
            "failures": failures, "runs": results, "machine": benchlib.machine()}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bundle", default=benchlib.DEFAULT_BUNDLE, help="fixture build of the client (PelloryDadev.app)")
    ap.add_argument("--port", type=int, default=benchlib.DEFAULT_PORT, help="the port the bundle was built for")
    ap.add_argument("--rounds", type=int, default=7, help="launches per browser and kind (at least 5)")
    ap.add_argument("--settle", type=float, default=2.0, help="seconds after the load event to read PSS")
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds a launch may take to load")
    ap.add_argument("--peers", default="surf,chromium", help="which peers to run, comma-separated")
    ap.add_argument("--peer-size", metavar="WxH",
                    help="give the peers' windows this size (the client's main window is 1280x720); "
                         "default: each its own")
    ap.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                    help="extra environment for all three (e.g. WEBKIT_DISABLE_COMPOSITING_MODE=1), repeatable")
    ap.add_argument("--json", help="write every figure here")
    args = ap.parse_args()
    args.peers = [p for p in args.peers.split(",") if p]
    if args.peer_size:
        try:
            args.peer_size = tuple(int(v) for v in args.peer_size.lower().split("x"))
        except ValueError:
            ap.error("--peer-size takes WIDTHxHEIGHT")
    try:
        args.env = dict(item.split("=", 1) for item in args.env)
    except ValueError:
        ap.error("--env takes NAME=VALUE")
    if not os.path.isdir(args.bundle):
        ap.error(f"no client bundle at {args.bundle}: build it, or pass --bundle")
    names, results, failures = run(args)
    benchlib.write_json(args.json, report(names, results, failures, args))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
