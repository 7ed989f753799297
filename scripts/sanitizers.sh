#!/usr/bin/env bash
# Builds the native programs and tests with sanitizers and runs the whole ctest suite.
#
#   scripts/sanitizers.sh address|thread BUILD_DIR [JOBS]
#
# "address" also checks undefined behaviour. Every report counts, also one from a program
# that a test started and whose status the test does not look at: the programs stop at the
# first report and write it into BUILD_DIR/sanitizer-reports, and any file there fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?address or thread}
dir=${2:?build folder}
jobs=${3:-$(nproc)}

case "$kind" in
  address) sanitize=address,undefined ;;
  thread) sanitize=thread ;;
  *) echo "unknown sanitizer kind: $kind" >&2; exit 2 ;;
esac

# -O1 keeps the instrumented tests quick and the build short; -g1 is enough for the line
# numbers of a report.
cmake -S . -B "$dir" -G Ninja -DINTAKE_SANITIZE="$sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DINTAKE_WARNINGS_AS_ERRORS="${WARNINGS_AS_ERRORS:-OFF}" \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all >/dev/null
cmake --build "$dir" -j "$jobs"

reports="$(cd "$dir" && pwd)/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
common="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="$common:detect_leaks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="$common:log_path=$reports/ubsan"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:log_path=$reports/tsan"

status=0
ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  for report in "$reports"/*; do
    echo "=== $report"
    cat "$report"
  done
  echo "$kind sanitizer: reports above" >&2
  status=1
fi
exit "$status"
