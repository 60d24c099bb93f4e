#!/usr/bin/env bash
# Configures and builds everything into the build folder (extra arguments go to the CMake
# configure). PD_BUILD_DIR and PELLORY_FIXTURE_PORT: see build-folder.sh.
set -euo pipefail
source "$(dirname "$0")/build-folder.sh"
configure "$@"
cmake --build "$build"
