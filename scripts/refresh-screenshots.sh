#!/usr/bin/env bash
# Retakes the README's pictures from the current code: builds the client the demo runs, runs the
# demo's end-to-end test (which photographs it on a private X server while it clicks through the
# demo page) and copies the pictures into docs/images/. PD_BUILD_DIR and PELLORY_FIXTURE_PORT:
# see build-folder.sh.
set -euo pipefail
source "$(dirname "$0")/build-folder.sh"
pictures=(splash main-window save-dialog print-dialog)

scripts/setup.sh
configure
cmake --build "$build" --target PelloryDadevFixture
# Pictures of an earlier run must not pass for new ones.
for name in "${pictures[@]}"; do rm -f "$build/test-artifacts/demo-$name.png"; done
ctest --test-dir "$build" -R '^e2e\.test_demo$' --output-on-failure
mkdir -p docs/images
for name in "${pictures[@]}"; do
  # Without the time stamps ImageMagick writes, an unchanged picture stays the same file.
  /usr/bin/convert "$build/test-artifacts/demo-$name.png" -strip "docs/images/$name.png"
done
echo "refresh-screenshots: docs/images/{$(IFS=,; echo "${pictures[*]}")}.png"
