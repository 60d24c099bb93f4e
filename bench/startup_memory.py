#!/usr/bin/python3
"""Start-up time and memory of the client against the engine's floor (a bare WebKitGTK shell,
bench/engine_shell.c), surf and `chromium --app`, on Xvfb, every window at 1280x720.

    startup_memory.py [--bundle PATH] [--shell PATH] [--port N] [--rounds N] [--json FILE]

--bundle is a fixture build of the client (its start URL, http://127.0.0.1:<port>, is compiled
in, so --port must be the one it was built with: PELLORY_FIXTURE_PORT). Each launch gets a fresh
Xvfb; the fixture start page reports its `load` event to the service (GET /__loaded), which
stamps the arrival on the monotonic clock (bench/beacon_service.py).

Figures per launch (ms from the monotonic reading taken just before the spawn):
  exec      the program's own exec, stamped by the kernel (process-events connector; root)
  window    the first ordinary top-level window mapped (for the client: the splash)
  splash, main  the client's two windows mapped
  engine processes  the exec of every process the program started (WebKit's network and web
            processes; chromium's zygotes, renderer, GPU and utility processes...), kernel stamps
  request   the start page's request arriving at the service
  load      the start page's load beacon arriving at the service
  footprint the process tree's resident memory with every physical page counted once (the union
            of the page frames of all its processes), --settle s after load
  PSS       the same processes' proportional set sizes, summed (a second figure: it moves with
            whatever else on the machine maps the same libraries)
Window times come from MapNotify events on the root window (SubstructureNotify), stamped when
the event is read: sub-millisecond resolution, no polling.

cold = a fresh HOME, every cache inside it (XDG_CACHE_HOME and Mesa's shader cache included;
chromium's --user-data-dir too); warm = the next launch with the same HOME. The page cache is not
dropped (that needs more than a fresh HOME). Each round runs cold then warm for each program, the
programs' order rotating from round to round; the figures are medians over the rounds.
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
SHELL_TITLE = "engine_shell"
WINDOW_SIZE = (1280, 720)  # every program's window: the client's main window size
CHROMIUM_FLAGS = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]
# The client's figure over each peer's, at most: (figure, peer) -> limit.
TARGETS = {
    ("load", "shell"): 1.1, ("load", "surf"): 0.8, ("load", "chromium"): 1.0,
    ("window", "surf"): 0.6,
    ("footprint_kib", "shell"): 1.05, ("footprint_kib", "surf"): 0.75, ("footprint_kib", "chromium"): 0.65,
}


def start_url(port):
    return f"http://127.0.0.1:{port}/?p=mac&n={APP_NAME}"


class Browser:
    """How to start one of the programs in a given HOME."""
    name = ""
    size = WINDOW_SIZE
    resize_on_map = False  # no command-line option for the size: the benchmark resizes it
    titles = {}  # window title -> figure name, for windows timed on their own

    def prepare(self, home):
        """Called once per HOME, before its cold launch, outside the timed span."""

    def argv(self, home, url):
        raise NotImplementedError


class Client(Browser):
    name = "client"
    titles = {SPLASH_TITLE: "splash", MAIN_TITLE: "main"}

    def __init__(self, bundle, name="client"):
        self.bundle = bundle
        self.name = name

    def prepare(self, home):
        # A bundle copy per HOME, as the end-to-end tests do: the client writes into its own
        # bundle (downloads, start-up copy), so runs must not share one.
        shutil.copytree(self.bundle, os.path.join(home, "app", f"{APP_NAME}.app"), symlinks=True)

    def argv(self, home, url):
        return [os.path.join(home, "app", f"{APP_NAME}.app", "Contents", "MacOS", APP_NAME)]


class EngineShell(Browser):
    name = "shell"

    def __init__(self, path):
        self.path = path

    def argv(self, home, url):
        return [self.path, url]


class Surf(Browser):
    name = "surf"
    resize_on_map = True  # surf opens at 800x600 and takes no size option

    def argv(self, home, url):
        return [shutil.which("surf") or "surf", url]


class Chromium(Browser):
    name = "chromium"

    def argv(self, home, url):
        return [shutil.which("chromium") or "chromium", f"--app={url}", *CHROMIUM_FLAGS,
                f"--window-size={self.size[0]},{self.size[1]}",
                f"--user-data-dir={os.path.join(home, 'chromium-profile')}"]


class BeaconService:
    """The fixture service on the client's compiled-in port, stamping start-page requests and
    load beacons."""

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
        """Forgets what arrived so far (a late beacon from a previous launch)."""
        while self._line(0) is not None:
            pass

    def take(self):
        """[(kind, monotonic ns)] of the stamps read now: kind is "REQUEST" or "LOADED"."""
        stamps = []
        while True:
            line = self._line(0)
            if line is None:
                return stamps
            kind, _, value = line.partition(" ")
            if kind in ("REQUEST", "LOADED"):
                stamps.append((kind, int(value)))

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


def launch_env(home, display_name, extra_env):
    run_dir = os.path.join(home, "run")
    os.makedirs(run_dir, mode=0o700, exist_ok=True)
    cache = os.path.join(home, ".cache")
    return {
        "HOME": home, "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display_name,
        "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11", "XDG_RUNTIME_DIR": run_dir,
        "LANG": os.environ.get("LANG", "C.UTF-8"),
        # Every cache in the HOME of the launch, so that cold is cold for every program: Mesa
        # finds its shader cache through the user database, not HOME, unless told.
        "XDG_CACHE_HOME": cache, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "MESA_SHADER_CACHE_DIR": os.path.join(cache, "mesa_shader_cache"),
        # As in the end-to-end tests: no session bus to autolaunch, for any of them.
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(run_dir, "no-bus"),
        **(extra_env or {}),
    }


def launch(browser, home, url, service, events, settle, timeout, extra_env=None):
    """One launch on a fresh Xvfb: returns the figures (ms, KiB) or raises on failure."""
    xvfb, display_name = benchlib.start_xvfb(f"{SCREEN[0]}x{SCREEN[1]}x24")
    display = proc = None
    try:
        display = Xlib.display.Display(display_name)
        display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        display.sync()
        env = launch_env(home, display_name, extra_env)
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
        # The session and tree found in /proc now, and whatever the process events saw it start
        # (a helper that double-forked out of the session included).
        pids = set(benchlib.process_tree(proc.pid)) | (events.descendants(proc.pid) if events else set())
        total, parts = benchlib.tree_pss_of(pids)
        figures.update(pss_kib=total, footprint_kib=benchlib.tree_footprint_kib([p for p, _, _ in parts]),
                       processes=[{"pid": p, "name": n, "pss_kib": k} for p, n, k in parts])
        figures["root_pid"] = proc.pid
        if events:
            # The program's own exec (and a wrapper script's exec of the real program), then the
            # creation of each process it started that is still there: the engine's processes.
            execs = events.execs_of({proc.pid}, t0)
            figures["exec"] = (execs[0][0] - t0) / 1e6 if execs else None
            figures["execs"] = [{"ms": (t - t0) / 1e6, "label": os.path.basename(c[0]) if c else "?"} for t, _, c in execs]
            figures["spawned"] = sorted(
                ({"ms": (events.fork_time(p) - t0) / 1e6, "pid": p, "label": benchlib.process_label(p, benchlib.command_line(p))}
                 for p, _, _ in parts if p != proc.pid and events.fork_time(p) is not None), key=lambda e: e["ms"])
        del figures["load_ns"]
        return figures
    finally:
        if proc is not None:
            benchlib.end_session(proc)
        if display is not None:
            display.close()
        benchlib.stop_process(xvfb)


def watch(browser, display, proc, service, t0, timeout):
    """Reads window maps and the service's stamps until the launch has shown what it must."""
    ms = lambda ns: (ns - t0) / 1e6  # noqa: E731
    figures = {"load": None, "window": None, "request": None}
    figures.update({key: None for key in browser.titles.values()})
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
                if browser.resize_on_map:
                    # No window manager on Xvfb: the request takes effect as it is.
                    event.window.configure(width=browser.size[0], height=browser.size[1])
                    display.flush()
                    width, height = browser.size
                sizes["window_size"] = [width, height]
            key = browser.titles.get(window_name(display, event.window))
            if key and figures[key] is None:
                figures[key] = ms(now)
                sizes[f"{key}_size"] = [width, height]
        for kind, stamp in service.take():
            if kind == "REQUEST" and figures["request"] is None:
                figures["request"] = ms(stamp)
            elif kind == "LOADED" and figures["load"] is None:
                figures["load"], figures["load_ns"] = ms(stamp), stamp
    figures.update(sizes)
    return figures


def run(args):
    browsers = [Client(os.path.abspath(args.bundle))]
    if args.baseline:
        browsers.append(Client(os.path.abspath(args.baseline), "baseline"))
    for peer in (EngineShell(os.path.abspath(args.shell)), Surf(), Chromium()):
        if peer.name not in args.peers:
            continue
        if peer.name == "shell" and not os.access(peer.path, os.X_OK):
            print(f"warning: no engine shell at {peer.path} (build the target engine_shell); running without it",
                  file=sys.stderr)
        elif peer.name != "shell" and not shutil.which(peer.name):
            print(f"warning: {peer.name} is not installed (bench/setup.sh); running without it", file=sys.stderr)
        else:
            browsers.append(peer)
    names = [b.name for b in browsers]
    url = start_url(args.port)
    results = {b.name: {"cold": [], "warm": []} for b in browsers}
    failures = []
    events = benchlib.ProcessEvents() if benchlib.ProcessEvents.available() else None
    if events is None:
        print("warning: not root: no process events (exec times) and no footprint", file=sys.stderr)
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
                            figures = launch(browser, home, url, service, events, args.settle, args.timeout, args.env)
                        except RuntimeError as e:
                            failures.append(f"round {n + 1} {browser.name} {kind}: {e}")
                            print(f"  FAILED {failures[-1]}", flush=True)
                            break
                        results[browser.name][kind].append(figures)
                        extra = "".join(f", {k} {figures[k]:.0f}" for k in ("splash", "main") if k in figures)
                        print(f"  round {n + 1} {browser.name:8} {kind}: load {figures['load']:6.1f} ms, request "
                              f"{figures['request']:.0f}, window {figures['window']:.0f}{extra}; footprint "
                              f"{(figures['footprint_kib'] or 0) / 1024:5.1f} MiB, PSS {figures['pss_kib'] / 1024:5.1f} "
                              f"MiB in {len(figures['processes'])} processes; load average "
                              f"{figures['load_average']:.2f}", flush=True)
                finally:
                    shutil.rmtree(home, ignore_errors=True)
    finally:
        service.stop()
        if events:
            if events.lost:
                print("warning: the process-events socket overflowed; some exec times may be missing",
                      file=sys.stderr)
            events.close()
    return names, results, failures


def timeline(runs):
    """Median ms of each step of a program's launches: its exec, first window, the first exec of
    each kind of process it started, the start page's request and the load beacon."""
    steps = {}
    for r in runs:
        marks = {"exec": r.get("exec"), "first window mapped": r.get("window"),
                 "request at the service": r.get("request"), "load": r.get("load")}
        for key in ("splash", "main"):
            if r.get(key) is not None:
                marks[f"{key} window mapped"] = r[key]
        for e in r.get("execs", [])[1:]:
            marks.setdefault(f"exec {e['label']}", e["ms"])
        for e in r.get("spawned", []):
            marks.setdefault(f"spawned {e['label']}", e["ms"])
        for key, value in marks.items():
            if value is not None:
                steps.setdefault(key, []).append(value)
    return sorted(((median(v), key, len(v)) for key, v in steps.items()), key=lambda x: x[0])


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
                              ("First window mapped, exec -> MapNotify (ms; the client's is its splash)", "window", 1.0),
                              (f"Memory, footprint of the process tree {args.settle:g} s after load: every physical "
                               "page once (MiB)", "footprint_kib", 1 / 1024),
                              ("Memory, PSS of the same processes (MiB; second figure, no target)", "pss_kib", 1 / 1024)):
        if not any(values(n, "cold", key) for n in names):
            continue
        rows = []
        for kind in ("cold", "warm"):
            row = [kind] + [cell(n, kind, key, scale) for n in names]
            for p in peers:
                r = ratio(median(values("client", kind, key)), median(values(p, kind, key)))
                ratios[f"{key}.{kind}.{p}"] = r
                limit = TARGETS.get((key, p))
                row.append(f"{r:.3f}" + (f" (<= {limit}: {verdict(r, limit)})" if limit else ""))
            rows.append(row)
        benchlib.print_table(f"{title}: median [min-max] over {args.rounds} rounds", header, rows)
    for kind in ("cold", "warm"):
        for n in names:
            steps = timeline(results[n][kind])
            if steps:
                benchlib.print_table(f"Timeline of {n}, {kind}: median ms after the spawn (n = launches seen)",
                                     ["step", "ms", "n"], [[key, f"{value:.1f}", count] for value, key, count in steps])
    sizes = {n: sorted({tuple(r.get("main_size") or r.get("window_size") or ()) for kind in ("cold", "warm") for r in results[n][kind]})
             for n in names}
    print("\nWindow sizes seen: " + "; ".join(f"{n} {', '.join('x'.join(map(str, s)) for s in v)}"
                                              for n, v in sizes.items()))
    if failures:
        print("\nFailed launches:\n  " + "\n  ".join(failures))
    loads = [r["load_average"] for n in names for kind in ("cold", "warm") for r in results[n][kind]]
    if loads:
        print(f"\n1-minute load average at the launches: median {median(loads):.2f}, {min(loads):.2f} to "
              f"{max(loads):.2f} on {os.cpu_count()} CPUs")
    summaries = {n: {kind: {key: summary(values(n, kind, key))
                            for key in ("exec", "load", "request", "window", "splash", "main", "pss_kib",
                                        "footprint_kib")}
                     for kind in ("cold", "warm")} for n in names}
    return {"rounds": args.rounds, "settle_s": args.settle, "url": start_url(args.port), "extra_env": args.env,
            "window_size": WINDOW_SIZE, "chromium_flags": CHROMIUM_FLAGS, "summaries": summaries,
            "ratios": ratios, "targets": {f"{k}.{p}": v for (k, p), v in TARGETS.items()},
            "load_average": summary(loads), "failures": failures, "runs": results, "machine": benchlib.machine()}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bundle", default=benchlib.DEFAULT_BUNDLE, help="fixture build of the client (PelloryDadev.app)")
    ap.add_argument("--shell", default=os.path.join(benchlib.DEFAULT_BUILD, "bench", "engine_shell"),
                    help="the bare engine shell (build target engine_shell)")
    ap.add_argument("--baseline", metavar="BUNDLE",
                    help="another fixture build of the client (same port) to run beside it as a peer, "
                         "e.g. an older commit's")
    ap.add_argument("--port", type=int, default=benchlib.DEFAULT_PORT, help="the port the bundle was built for")
    ap.add_argument("--rounds", type=int, default=7, help="launches per program and kind (at least 5)")
    ap.add_argument("--settle", type=float, default=2.0, help="seconds after the load event to read memory")
    ap.add_argument("--timeout", type=float, default=60.0, help="seconds a launch may take to load")
    ap.add_argument("--peers", default="shell,surf,chromium", help="which peers to run, comma-separated")
    ap.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                    help="extra environment for every program (e.g. WEBKIT_DISABLE_COMPOSITING_MODE=1), repeatable")
    ap.add_argument("--json", help="write every figure here")
    args = ap.parse_args()
    args.peers = [p for p in args.peers.split(",") if p]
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
