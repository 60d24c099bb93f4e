#!/bin/bash
# Runs the benchmarks (start-up and memory, then fetch) and writes their figures to bench/results/.
#
#   bench/run_all.sh [BUILD_DIR] [PORT]
#
# BUILD_DIR (default: build/ beside bench/) is a build of this tree with the bench targets on;
# PORT (default 47811) is its PELLORY_FIXTURE_PORT, because the fixture client's start URL has it
# compiled in: a BUILD_DIR that does not exist yet is configured with it, and one configured with
# another port is refused. ROUNDS (default 9) sets the rounds of each benchmark, OUT (default
# bench/results) where the figures go. bench/setup.sh installs the peers and tools it needs
# (Debian's surf, chromium, busybox, python3-xlib, curl). Run it as root: the exec times come from
# the kernel's process events and the footprint from page frame numbers, both root-only.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
port=${2:-47811}
rounds=${ROUNDS:-9}
out=${OUT:-$here/results}
python=/usr/bin/python3  # the system one: python3-xlib is a Debian package

"$here/setup.sh" || exit 1
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here/.." -B "$build" -G Ninja -DPELLORY_FIXTURE_PORT="$port" >/dev/null || exit 1
fi
built_port=$(sed -n 's/^PELLORY_FIXTURE_PORT:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$built_port" != "$port" ]; then
  echo "run_all.sh: $build is configured with PELLORY_FIXTURE_PORT=$built_port, not $port:" \
       "pass that port, or another build folder" >&2
  exit 1
fi
cmake --build "$build" --target PelloryDadevFixture engine_shell fetch_bench || exit 1
mkdir -p "$out"
status=0
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$python" "$here/startup_memory.py" --bundle "$build/fixture/PelloryDadev.app" --shell "$build/bench/engine_shell" \
  --port "$port" --rounds "$rounds" --json "$out/startup_memory.json" | tee "$out/startup_memory.txt" || status=1
"$python" "$here/fetch.py" --fetch-bench "$build/bench/fetch_bench" --rounds "$rounds" \
  --json "$out/fetch.json" | tee "$out/fetch.txt" || status=1
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "figures written to $out"
exit $status
