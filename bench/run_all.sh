#!/bin/bash
# Runs the benchmarks (start-up and memory, then fetch) and writes their figures to bench/results/.
#
#   bench/run_all.sh [BUILD_DIR] [PORT]
#
# BUILD_DIR (default: build/ beside bench/) is a build of this tree with the bench targets on;
# PORT (default 47811) is the PELLORY_FIXTURE_PORT it was configured with, because the fixture
# client's start URL has it compiled in. ROUNDS (default 9) sets the rounds of each benchmark,
# OUT (default bench/results) where the figures go. bench/setup.sh installs the peers and tools
# it needs (Debian's surf, chromium, busybox, python3-xlib, curl).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
port=${2:-47811}
rounds=${ROUNDS:-9}
out=${OUT:-$here/results}
python=/usr/bin/python3  # the system one: python3-xlib is a Debian package

"$here/setup.sh" || exit 1
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here/.." -B "$build" -G Ninja >/dev/null || exit 1
cmake --build "$build" --target PelloryDadevFixture fetch_bench || exit 1
mkdir -p "$out"
status=0
"$python" "$here/startup_memory.py" --bundle "$build/fixture/PelloryDadev.app" --port "$port" --rounds "$rounds" \
  --json "$out/startup_memory.json" | tee "$out/startup_memory.txt" || status=1
"$python" "$here/fetch.py" --fetch-bench "$build/bench/fetch_bench" --rounds "$rounds" \
  --json "$out/fetch.json" | tee "$out/fetch.txt" || status=1
echo "figures written to $out"
exit $status
