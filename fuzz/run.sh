#!/usr/bin/env bash
# Runs every fuzz target (or the ones named) for a bounded time each, a few at once.
#
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
#
# Each target starts from its committed seeds (fuzz/corpus/TARGET) and the corpus it grew
# in earlier runs (BUILD_DIR/corpus/TARGET). An input that breaks a target is kept in
# BUILD_DIR/artifacts; rerun the target with that file as its only argument to see it again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?build folder}
seconds=${2:?seconds per target}
shift 2
jobs=${FUZZ_JOBS:-$(nproc)}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

mkdir -p "$build/artifacts" "$build/logs"
run_one() {
  local target=$1
  local dict=()
  [ -f "fuzz/$target.dict" ] && dict=("-dict=fuzz/$target.dict")
  mkdir -p "$build/corpus/$target"
  # Help goes to standard output; closing it keeps the logs to what the fuzzer says.
  "$build/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
    "${dict[@]}" "$build/corpus/$target" "fuzz/corpus/$target" \
    >"$build/logs/$target.log" 2>&1
}

# Each verdict goes to a file: a finished job's status cannot be asked for by pid later,
# since pids may have been reused by then.
for target in "${targets[@]}"; do
  [ -x "$build/bin/$target" ] || { echo "no fuzz target $build/bin/$target" >&2; exit 2; }
done
rm -f "$build"/logs/*.verdict
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  { if run_one "$target"; then echo ok; else echo failed; fi >"$build/logs/$target.verdict"; } &
done
wait

status=0
printf '%-24s %12s %10s  %s\n' target executions corpus result
for target in "${targets[@]}"; do
  result=ok
  if [ "$(cat "$build/logs/$target.verdict" 2>/dev/null)" != ok ]; then
    result="FAILED (see $build/logs/$target.log)"
    status=1
  fi
  log="$build/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  corpus=$(find "$build/corpus/$target" -type f | wc -l)
  printf '%-24s %12s %10s  %s\n' "$target" "${runs:-?}" "$corpus" "$result"
  if [ "$result" != ok ]; then
    grep -E 'property broken|ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 >&2 || true
  fi
done
exit "$status"
