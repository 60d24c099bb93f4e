#!/usr/bin/env bash
# Runs the libFuzzer targets by hand: scripts/fuzz.sh TARGET|all SECONDS [JOBS]
# Builds them with clang (plus ASan and UBSan) into build-fuzz/, starts from the seed corpus
# tests/fuzz/corpus/TARGET/ (copied: the repository's seeds are never changed) and runs JOBS
# processes for SECONDS each. Inputs found to crash land in build-fuzz/fuzz-work/TARGET/findings/;
# replay one with build-fuzz/tests/fuzz/fuzz_TARGET FILE.
# Targets: text_file path download_naming mime_types completion start_page reported_text.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
target=$1 seconds=$2 jobs=${3:-1}
targets=$(sed -n 's/^set(PD_FUZZ_TARGETS \(.*\))$/\1/p' tests/fuzz/CMakeLists.txt)
[ "$target" = all ] || targets=$target
scripts/setup.sh clang libclang-rt-14-dev
BUILD=$(realpath -m "${PD_FUZZ_BUILD_DIR:-build-fuzz}")
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DPD_FUZZ=ON -DPELLORY_BUILD_BENCH=OFF >/dev/null
for t in $targets; do cmake --build "$BUILD" --target "fuzz_$t"; done
status=0
for t in $targets; do
  work="$BUILD/fuzz-work/$t" fuzzer="$BUILD/tests/fuzz/fuzz_$t"
  mkdir -p "$work/corpus" "$work/findings"
  cp -n tests/fuzz/corpus/"$t"/* "$work/corpus/"
  echo "fuzz: $t for ${seconds}s with $jobs job(s); logs in $work"
  (cd "$work" && "$fuzzer" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
     -artifact_prefix="$work/findings/" -print_final_stats=1 corpus) || status=$?
done
exit $status
