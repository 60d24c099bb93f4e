#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and
# runs the unit and component tests and the fuzz seed replays there; the first finding stops
# the test it is in. Extra arguments go to ctest (e.g. -R StartUp).
# PD_SANITIZE_BUILD_DIR picks another folder; PELLORY_FIXTURE_PORT: see build-folder.sh.
set -euo pipefail
source "$(dirname "$0")/build-folder.sh"
build=${PD_SANITIZE_BUILD_DIR:-build-asan}  # never the ordinary build folder
scripts/setup.sh
configure -DPD_SANITIZE=ON -DPELLORY_BUILD_BENCH=OFF
cmake --build "$build"
# Leaks inside GTK, WebKit, fontconfig and GLib's type system (memory they keep for the life of
# the process) are suppressed by name in tests/sanitizer/lsan.supp; the client's own are not.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --test-dir "$build" --output-on-failure -j "${PD_TEST_JOBS:-$(nproc)}" -L 'unit|component|fuzz' "$@"
