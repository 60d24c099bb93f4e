#!/usr/bin/python3
"""The client's fetch (DownloadFile) against `curl -o`, both pulling the same file from the same
loopback server into the same folder.

    fetch.py [--fetch-bench PATH] [--rounds N] [--size BYTES] [--dir FOLDER] [--server busybox|python]

--fetch-bench is bench/fetch_bench from a build (built with the client when PELLORY_BUILD_BENCH
is on). The server is `busybox httpd` (Debian: busybox) on a free port, serving a file of random
bytes from the page cache; `--server python` uses `python3 -m http.server` instead. Before the
rounds, curl -o /dev/null measures what the server can send at all, so a server that is the
bottleneck shows.

Figures per fetch:
  throughput   bytes over the transfer's time inside the process (fetch_bench: the GetToFile
               call; curl: its own time_total), MiB/s
  peak RSS     the process's VmHWM: fetch_bench reads its own at the end (and its RSS before
               the fetch, so the fetch's own share shows); curl's is read every 5 ms while it runs
  longest gap  (client only) the longest time between two main-loop iterations while the fetch
               ran, from a GLib source whose prepare() runs at the start of every iteration
Rounds alternate which of the two goes first; the figures are medians over the rounds.
"""
import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import benchlib
from benchlib import MIB, median, ratio, summary, verdict

TARGET_RATIO = 1.2
TARGET_PEAK_RSS_MIB = 16
TARGET_GAP_MS = 20


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_file(path, size):
    """A file of random bytes (nothing along the way can make it smaller), then read once so
    that it is in the page cache before the first round."""
    chunk = 16 * MIB
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(os.urandom(min(chunk, left)))
            left -= chunk
    with open(path, "rb") as f:
        while f.read(chunk):
            pass


def start_server(kind, root, port):
    if kind == "busybox":
        argv = [shutil.which("busybox") or "busybox", "httpd", "-f", "-p", f"127.0.0.1:{port}", "-h", root]
    else:
        argv = [sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "--directory", root]
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) == 0:
                return proc
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    benchlib.stop_process(proc)
    raise RuntimeError(f"{kind} server did not start on port {port}")


def run_with_usage(argv):
    """Runs argv to its end; returns (stdout, wall seconds, rusage, peak RSS KiB). The peak is
    the process's VmHWM read every 5 ms while it runs (ru_maxrss would not do: on Linux it
    keeps the RSS this script had when it forked the child)."""
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    peak = 0
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        peak = max(peak, benchlib.proc_kib(proc.pid, "status", "VmHWM") or 0)
        time.sleep(0.005)
    wall = time.monotonic() - t0
    proc.returncode = os.waitstatus_to_exitcode(status)
    out, err = proc.stdout.read(), proc.stderr.read()  # a line or two: the pipes never filled
    proc.stdout.close()
    proc.stderr.close()
    if proc.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({proc.returncode}): {err.decode(errors='replace')[-500:]}")
    return out.decode(), wall, usage, peak


def fetch_client(fetch_bench, url, folder):
    out, wall, _, _ = run_with_usage([fetch_bench, url, folder])
    figures = json.loads(out.strip().splitlines()[-1])
    figures["wall_s"] = wall
    return figures


def fetch_curl(url, folder, name):
    target = os.path.join(folder, name)
    try:
        out, wall, usage, peak = run_with_usage(["curl", "-sS", "-o", target, "-w", "%{size_download} %{time_total}", url])
        size, seconds = out.split()
        return {"bytes": int(size), "seconds": float(seconds), "mib_per_s": int(size) / MIB / float(seconds),
                "peak_rss_kib": peak, "user_s": usage.ru_utime, "system_s": usage.ru_stime, "wall_s": wall}
    finally:
        if os.path.exists(target):
            os.unlink(target)


def server_ceiling(url, tries=3):
    """MiB/s of curl -o /dev/null: the most the server sends over loopback here."""
    speeds = []
    for _ in range(tries):
        out, _, _, _ = run_with_usage(["curl", "-sS", "-o", "/dev/null", "-w", "%{speed_download}", url])
        speeds.append(float(out) / MIB)
    return speeds


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--fetch-bench", default=os.path.join(benchlib.DEFAULT_BUILD, "bench", "fetch_bench"))
    ap.add_argument("--rounds", type=int, default=7, help="fetches by each of the two (at least 5)")
    ap.add_argument("--size", type=int, default=1024 * MIB, help="bytes in the file (1 GiB)")
    ap.add_argument("--dir", default=tempfile.gettempdir(), help="folder the downloads are written into")
    ap.add_argument("--server", choices=("busybox", "python"), default="busybox" if shutil.which("busybox") else "python")
    ap.add_argument("--port", type=int, default=0, help="server port (0: a free one)")
    ap.add_argument("--json", help="write every figure here")
    args = ap.parse_args()
    if not os.access(args.fetch_bench, os.X_OK):
        ap.error(f"no fetch_bench at {args.fetch_bench}: build the target fetch_bench, or pass --fetch-bench")

    work = tempfile.mkdtemp(prefix="pd-bench-fetch-")
    downloads = tempfile.mkdtemp(prefix="pd-bench-downloads-", dir=args.dir)
    server = None
    try:
        name = "download.bin"
        print(f"making a file of {args.size} random bytes ...", flush=True)
        make_file(os.path.join(work, name), args.size)
        port = args.port or free_port()
        server = start_server(args.server, work, port)
        url = f"http://127.0.0.1:{port}/{name}"
        ceiling = server_ceiling(url)
        print(f"server ({args.server}) to curl -o /dev/null: " + ", ".join(f"{s:.0f}" for s in ceiling) + " MiB/s",
              flush=True)
        # One of each first, not counted: the first pass over a fresh file's pages is slower.
        fetch_client(args.fetch_bench, url, downloads)
        fetch_curl(url, downloads, name)
        runs = {"client": [], "curl": []}
        for n in range(args.rounds):
            for who in (("client", "curl") if n % 2 == 0 else ("curl", "client")):
                figures = fetch_client(args.fetch_bench, url, downloads) if who == "client" else fetch_curl(url, downloads, name)
                if figures["bytes"] != args.size:
                    raise RuntimeError(f"{who} fetched {figures['bytes']} bytes, not {args.size}")
                if who == "client":
                    # The control right after: the same meter and wake-ups with no fetch, as long.
                    out, _, _, _ = run_with_usage([args.fetch_bench, "--idle", f"{figures['seconds']:.3f}"])
                    figures["idle_gap_ms"] = json.loads(out.strip().splitlines()[-1])["longest_gap_ms"]
                runs[who].append(figures)
                gap = (f", longest gap {figures['longest_gap_ms']:.1f} ms (no fetch: {figures['idle_gap_ms']:.1f} ms)"
                       if who == "client" else "")
                print(f"  round {n + 1} {who:6}: {figures['mib_per_s']:7.1f} MiB/s in {figures['seconds']:.3f} s, "
                      f"peak RSS {figures['peak_rss_kib'] / 1024:.1f} MiB{gap}", flush=True)
    finally:
        benchlib.stop_process(server)
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(downloads, ignore_errors=True)

    def values(who, key):
        return [r[key] for r in runs[who]]

    client_speed, curl_speed = median(values("client", "mib_per_s")), median(values("curl", "mib_per_s"))
    speed_ratio = ratio(client_speed, curl_speed)
    peak_rss = max(values("client", "peak_rss_kib")) / 1024
    rss_growth = max(r["peak_rss_kib"] - r["rss_before_kib"] for r in runs["client"]) / 1024
    worst_gap = max(values("client", "longest_gap_ms"))

    def cell(who, key, scale=1.0, fmt="{:.1f}"):
        v = [x * scale for x in values(who, key)]
        return f"{fmt.format(median(v))} [{fmt.format(min(v))}-{fmt.format(max(v))}]"

    benchlib.print_table(
        f"Fetch of {args.size / MIB:.0f} MiB over loopback ({args.server} httpd) into {args.dir}: "
        f"median [min-max] over {args.rounds} rounds",
        ["", "client (GetToFile)", "curl -o", "client/curl"],
        [["throughput (MiB/s)", cell("client", "mib_per_s"), cell("curl", "mib_per_s"),
          f"{speed_ratio:.3f} (target >= {TARGET_RATIO}: {verdict(speed_ratio, TARGET_RATIO, True)})"],
         ["peak RSS (MiB)", cell("client", "peak_rss_kib", 1 / 1024), cell("curl", "peak_rss_kib", 1 / 1024),
          f"client max {peak_rss:.1f} (target <= {TARGET_PEAK_RSS_MIB}: {verdict(peak_rss, TARGET_PEAK_RSS_MIB)})"],
         ["CPU user+system (s)", f"{median([r['user_s'] + r['system_s'] for r in runs['client']]):.2f}",
          f"{median([r['user_s'] + r['system_s'] for r in runs['curl']]):.2f}", ""],
         ["longest main-loop gap (ms)", cell("client", "longest_gap_ms"), "-",
          f"worst {worst_gap:.1f} (target <= {TARGET_GAP_MS}: {verdict(worst_gap, TARGET_GAP_MS)})"],
         ["  the same, no fetch (control)", cell("client", "idle_gap_ms"), "-",
          f"worst {max(values('client', 'idle_gap_ms')):.1f}: the machine's own wake-up delays"]])
    print(f"  client RSS growth during the fetch: at most {rss_growth:.1f} MiB; server ceiling "
          f"(curl -o /dev/null) median {median(ceiling):.0f} MiB/s")
    benchlib.write_json(args.json, {
        "size": args.size, "rounds": args.rounds, "server": args.server, "folder": args.dir,
        "server_ceiling_mib_per_s": ceiling, "throughput_ratio": speed_ratio,
        "client_peak_rss_mib": peak_rss, "client_rss_growth_mib": rss_growth, "worst_gap_ms": worst_gap,
        "worst_idle_gap_ms": max(values("client", "idle_gap_ms")), "load_average": list(os.getloadavg()),
        "summaries": {who: {key: summary(values(who, key)) for key in ("mib_per_s", "seconds", "peak_rss_kib")}
                      for who in runs},
        "runs": runs, "machine": benchlib.machine()})
    return 0


if __name__ == "__main__":
    sys.exit(main())
