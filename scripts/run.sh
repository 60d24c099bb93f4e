#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client on the demo: a small web service on
# this machine (tests/fixture/service.py serving tests/fixture/demo/) that the client's
# end-to-end build talks to, with one button per thing the client does. The client as it ships
# talks to the real service instead, which a fresh machine cannot reach (README: building for
# the real service). The demo service stops when the client ends, and so does this script.
#
# The client runs from its own copy of that build, <build folder>/demo/PelloryDadev.app, made
# afresh at every start: the client copies its download folder into the home folder when it
# starts, so an emptied copy keeps the files of the last demo out of the home folder, and the
# tests' build never collects them. Extra arguments go to the CMake configure; PD_BUILD_DIR
# and PELLORY_FIXTURE_PORT: see build-folder.sh.
set -euo pipefail
source "$(dirname "$0")/build-folder.sh"

# Before anything takes time: without a display there is nothing to show the client on.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display to show the client on; on a machine without one, run it under a virtual display: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

scripts/setup.sh
configure "$@"

# The end-to-end build's settings: the port it expects the service on, and the action-file
# markers, which the demo's action files must carry.
port=$(setting PELLORY_FIXTURE_PORT)
PD_MESSAGING_API_MARKER=$(setting PELLORY_MESSAGING_API_MARKER)
PD_CALLBACK_MARKER=$(setting PELLORY_CALLBACK_MARKER)
export PD_MESSAGING_API_MARKER PD_CALLBACK_MARKER

# Someone already answering there would get the client's requests in place of the demo.
if timeout 5 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null; then
  echo "run: port $port on 127.0.0.1 is already in use (another demo, or the end-to-end tests?); stop that, or pick another port: PELLORY_FIXTURE_PORT=<port> scripts/run.sh" >&2
  exit 1
fi

# Only the client the demo runs: the full build (tests, benchmarks) is scripts/build.sh's.
cmake --build "$build" --target PelloryDadevFixture

demo="$build/demo"
rm -rf "${demo:?}"
mkdir -p "$demo"
cp -a "$build/fixture/PelloryDadev.app" "$demo/"

# Without a session bus (a virtual display, a remote shell) GLib cannot reach its settings
# store and warns at every setting the toolkit writes (the save dialog writes several): the
# demo keeps them in memory instead, so that its terminal shows what the client says.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
  export GSETTINGS_BACKEND=memory
fi

work=$(mktemp -d)
service="" client=""
# Ends a process of ours: politely, then for sure; never waits for long.
stop() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  trap - EXIT INT TERM
  stop "$client"
  stop "$service"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

python3 tests/fixture/service.py --port "$port" --root tests/fixture/demo --port-file "$work/port" \
  >"$work/service.log" 2>&1 &
service=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  if ! kill -0 "$service" 2>/dev/null; then
    echo "run: the demo service did not start: $(tail -n 1 "$work/service.log")" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  echo "run: the demo service did not start within 10 s" >&2
  exit 1
fi

echo "run: demo service on http://127.0.0.1:$port/ until the client ends"
# In the background, so that INT and TERM reach this script's traps while the client runs.
"$demo/PelloryDadev.app/Contents/MacOS/PelloryDadev" &
client=$!
status=0
wait "$client" || status=$?
client=""
exit "$status"
