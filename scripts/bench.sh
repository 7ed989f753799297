#!/usr/bin/env bash
# Builds the benchmarks in their own build directory, runs them and writes bench/RESULTS.md.
#   scripts/bench.sh [BUILD_DIR] [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
args=()
for a in "$@"; do
  case "$a" in
    --*) args+=("$a") ;;
    *) build=$a ;;
  esac
done

# Installs those of the named packages that are missing; fails as apt-get fails.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "bench: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${missing[@]}"
}

install_missing cmake ninja-build g++ lld libgtest-dev libbenchmark-dev hyperfine time python3
# The peers the intake cases are compared with. Without one the bench still runs, and says
# which is missing and that the comparison is not complete.
install_missing python3-pytest bats ||
  echo "bench: a peer could not be installed; its row will say missing" >&2

# Optimised, with the symbols a profile needs.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTAKE_BUILD_BENCH=ON \
  -DINTAKE_WARNINGS_AS_ERRORS="${WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build "$build" --target intake_suite jex fake_tool bench_many_cases bench_thread_floor \
  bench_sleeping_tests bench_static_tool bench_bare_case bench_bare_program bench_scale_cases \
  bench_peer_gtest bench_micro
# The build's own work is still going on when it returns: its files are being written out and
# its load lingers. The first rows measure fractions of a millisecond, so let that settle first
# (at most two minutes; the results name the load at the start either way).
sync
for _ in $(seq 24); do
  awk '{ exit !($1 < 1.0) }' /proc/loadavg && break
  sleep 5
done
python3 bench/run_bench.py "$build" bench/RESULTS.md "${args[@]}"
