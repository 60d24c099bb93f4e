#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, component and end-to-end.
# Extra arguments go to ctest (e.g. -L unit, -R Download).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
