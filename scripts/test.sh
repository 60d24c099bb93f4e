#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, component, end-to-end, and one
# build with CMake's default generator. Extra arguments go to ctest (e.g. -L unit, -R Download).
# PD_BUILD_DIR and PELLORY_FIXTURE_PORT: see build-folder.sh.
set -euo pipefail
source "$(dirname "$0")/build-folder.sh"
scripts/setup.sh
scripts/build.sh
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
