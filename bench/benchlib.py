"""What the benchmarks share: where things are, statistics, process trees, the machine's
description and the printed table."""
import array
import json
import os
import platform
import signal
import statistics
import subprocess
import sys
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from with_xvfb import start_xvfb  # noqa: E402,F401  (re-exported for the benchmarks)

DEFAULT_BUILD = os.path.join(REPO, "build")
DEFAULT_BUNDLE = os.path.join(DEFAULT_BUILD, "fixture", "PelloryDadev.app")
DEFAULT_PORT = 47811
MIB = 1024 * 1024


# ----- statistics -----
def median(values):
    return statistics.median(values) if values else float("nan")


def ratio(ours, theirs):
    return ours / theirs if theirs else float("nan")


def summary(values):
    """median, min, max and count of a list of figures."""
    if not values:
        return {"median": None, "min": None, "max": None, "n": 0}
    return {"median": median(values), "min": min(values), "max": max(values), "n": len(values)}


def verdict(value, limit, higher_is_better=False):
    if value != value:  # NaN: nothing measured
        return "n/a"
    met = value >= limit if higher_is_better else value <= limit
    return "met" if met else "MISSED"


def print_table(title, header, rows):
    """Prints rows (lists of cells) under a header, columns aligned."""
    cells = [header] + [[str(c) for c in row] for row in rows]
    widths = [max(len(row[i]) for row in cells) for i in range(len(header))]
    print(f"\n{title}")
    for n, row in enumerate(cells):
        print("  " + "  ".join(c.rjust(w) if i else c.ljust(w) for i, (c, w) in enumerate(zip(row, widths))))
        if n == 0:
            print("  " + "  ".join("-" * w for w in widths))


def write_json(path, data):
    if not path:
        return
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f, indent=2)
        f.write("\n")
    os.replace(tmp, path)


# ----- processes -----
def _stat_fields(pid):
    """(ppid, session id) of a process, or None when it is gone or a zombie (which holds no
    memory and takes no signal)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            data = f.read().decode(errors="replace")
    except OSError:
        return None
    rest = data[data.rindex(")") + 2:].split()  # the command name may hold blanks and ')'
    if rest[0] in ("Z", "X"):
        return None
    return int(rest[1]), int(rest[3])


def process_tree(root):
    """The root and every process below it, plus every process of the session it leads (a
    helper that double-forked away from its parent still belongs to the browser that way)."""
    parents, members = {}, set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        fields = _stat_fields(int(entry))
        if fields is None:
            continue
        parents[int(entry)] = fields[0]
        if fields[1] == root:
            members.add(int(entry))
    if root in parents:
        members.add(root)
    grew = True
    while grew:
        grew = False
        for pid, ppid in parents.items():
            if ppid in members and pid not in members:
                members.add(pid)
                grew = True
    return sorted(members)


def proc_kib(pid, file, field):
    """A "Field: N kB" figure of /proc/<pid>/<file>, None when the process (or field) is gone."""
    try:
        with open(f"/proc/{pid}/{file}", encoding="utf-8") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def pss_kib(pid):
    """Proportional set size of one process in KiB."""
    return proc_kib(pid, "smaps_rollup", "Pss")


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return "?"


def tree_pss(root):
    """(total PSS in KiB, [(pid, name, PSS KiB)]) over the process tree of root."""
    return tree_pss_of(process_tree(root))


def tree_pss_of(pids):
    """(total PSS in KiB, [(pid, name, PSS KiB)]) over the processes of pids still there."""
    parts = []
    for pid in sorted(pids):
        value = pss_kib(pid)
        if value is not None:
            parts.append((pid, process_name(pid), value))
    return sum(p[2] for p in parts), parts


_PFN_MASK = (1 << 55) - 1
_PAGE_PRESENT = 1 << 63


def _resident_ranges(pid):
    """(start, end) of the mappings of a process that have resident pages, from smaps."""
    ranges, current = [], None
    with open(f"/proc/{pid}/smaps", encoding="utf-8", errors="replace") as f:
        for line in f:
            head = line.split(" ", 1)[0]
            if "-" in head and not head.endswith(":"):
                start, end = head.split("-")
                current = (int(start, 16), int(end, 16))
            elif head == "Rss:" and current and int(line.split()[1]) > 0:
                ranges.append(current)
    return ranges


def tree_footprint_kib(pids):
    """Resident memory of a set of processes with every physical page counted once, however many
    of them (or of the other processes on the machine) map it: unlike PSS it does not shrink when
    other programs share the same libraries. Needs root (page frame numbers); None without."""
    frames, page = set(), os.sysconf("SC_PAGE_SIZE")
    for pid in pids:
        try:
            ranges = _resident_ranges(pid)
            with open(f"/proc/{pid}/pagemap", "rb") as f:
                for start, end in ranges:
                    f.seek(start // page * 8)
                    entries = array.array("Q", f.read((end - start) // page * 8))
                    frames.update(e & _PFN_MASK for e in entries if e & _PAGE_PRESENT)
        except OSError:
            continue  # gone meanwhile
    frames.discard(0)  # what an unprivileged reader sees for every page
    return len(frames) * page // 1024 if frames else None


def end_session(leader, timeout=5.0):
    """Ends a process we started in a session of its own, and everything in that session:
    SIGTERM, then SIGKILL for whatever is left after timeout s. Only the ids found in the
    leader's tree and session are signalled."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = process_tree(leader.pid)
        if not pids and leader.poll() is not None:
            break
        for pid in pids:
            try:
                os.kill(pid, sig)
            except (ProcessLookupError, PermissionError):
                pass
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            leader.poll()
            if not process_tree(leader.pid):
                break
            time.sleep(0.05)
    try:
        leader.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        pass


def stop_process(proc, timeout=5.0):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=timeout)


# ----- the machine -----
def _package_version(name):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def machine():
    """A short description of the machine the figures were taken on."""
    cpu = "?"
    with open("/proc/cpuinfo", encoding="utf-8") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as f:
        mem_kib = int(next(line for line in f if line.startswith("MemTotal:")).split()[1])
    debian = open("/etc/debian_version").read().strip() if os.path.exists("/etc/debian_version") else "?"
    return {
        "nproc": os.cpu_count(), "cpu": cpu, "memory_gib": round(mem_kib / MIB, 1),
        "kernel": platform.release(), "debian": debian,
        "packages": {name: _package_version(name) for name in
                     ("libwebkit2gtk-4.1-0", "surf", "chromium", "curl", "libcurl4", "xvfb")},
    }


# ----- process events -----
class ProcessEvents:
    """Every fork and exec on the machine, stamped by the kernel on the monotonic clock, from the
    process-events connector (netlink; needs root). Read on a thread of its own from start() on,
    so nothing is lost while the benchmark waits elsewhere. The stamps are the kernel's own, so
    the reader's delay does not show in them; the command line is read when the event is read
    (a process that is gone by then keeps its exec time, with an empty name)."""
    NETLINK_CONNECTOR, CN_IDX_PROC, CN_VAL_PROC = 11, 1, 1
    PROC_CN_MCAST_LISTEN, NLMSG_DONE = 1, 3
    PROC_EVENT_FORK, PROC_EVENT_EXEC = 0x1, 0x2

    def __init__(self):
        import socket
        import struct
        import threading
        self._struct = struct
        self.sock = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, self.NETLINK_CONNECTOR)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 * MIB)
        self.sock.bind((0, self.CN_IDX_PROC))
        op = struct.pack("=I", self.PROC_CN_MCAST_LISTEN)
        cn = struct.pack("=IIIIHH", self.CN_IDX_PROC, self.CN_VAL_PROC, 0, 0, len(op), 0) + op
        self.sock.send(struct.pack("=IHHII", 16 + len(cn), self.NLMSG_DONE, 0, 0, 0) + cn)
        self.lock = threading.Lock()
        self.children = {}  # parent pid -> set of child pids (processes, not threads)
        self.forked = {}  # pid -> monotonic ns of its fork
        self.execs = []  # (monotonic ns, pid, command line)
        self.lost = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    @staticmethod
    def available():
        return os.geteuid() == 0

    def _read(self):
        unpack = self._struct.unpack_from
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:  # ENOBUFS: events were dropped; closed: we are done
                if self.sock.fileno() < 0:
                    return
                self.lost = True
                continue
            offset = 0
            while offset + 16 <= len(data):
                length = unpack("=I", data, offset)[0]
                event = offset + 16 + 20  # nlmsghdr, cn_msg
                what, _cpu, stamp = unpack("=IIQ", data, event)
                if what == self.PROC_EVENT_FORK:
                    _ppid, ptgid, pid, tgid = unpack("=IIII", data, event + 16)
                    if pid == tgid:
                        with self.lock:
                            self.children.setdefault(ptgid, set()).add(pid)
                            self.forked[pid] = stamp
                elif what == self.PROC_EVENT_EXEC:
                    pid, tgid = unpack("=II", data, event + 16)
                    if pid == tgid:
                        command = command_line(pid)
                        with self.lock:
                            self.execs.append((stamp, pid, command))
                offset += max(16, (length + 3) & ~3)

    def descendants(self, root):
        """root and every process forked below it since start(), gone or not."""
        with self.lock:
            found, todo = {root}, [root]
            while todo:
                for child in self.children.get(todo.pop(), ()):
                    if child not in found:
                        found.add(child)
                        todo.append(child)
        return found

    def execs_of(self, pids, since_ns):
        """[(monotonic ns, pid, command line)] of the execs of those processes since since_ns."""
        with self.lock:
            return [(t, p, c) for t, p, c in self.execs if p in pids and t >= since_ns]

    def fork_time(self, pid):
        with self.lock:
            return self.forked.get(pid)

    def close(self):
        self.sock.close()


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return []


def process_label(pid, command):
    """A short name for a process of a browser: its program, and the role a multi-process
    browser gives it (--type=renderer...; chromium's zygote children rewrite their command line
    into one string without it, so their role is read from the flags that only it gets)."""
    # The program's file name (comm is cut at 15 characters), unless the process rewrote its
    # command line into one string.
    name = os.path.basename(command[0]) if command and " " not in command[0] else process_name(pid)
    text = " ".join(command)
    for role, marks in (("", ("--type=",)), ("renderer", ("--renderer-client-id=",)),
                        ("gpu-process", ("--gpu-preferences=",)), ("utility", ("--utility-sub-type=",))):
        for mark in marks:
            if mark in text:
                return f"{name}:{role or text.split(mark, 1)[1].split(' ', 1)[0]}"
    return name
