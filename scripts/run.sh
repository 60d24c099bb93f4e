#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; start it under a virtual one with: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec build/PelloryDadev.app/Contents/MacOS/PelloryDadev
