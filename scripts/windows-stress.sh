#!/usr/bin/env bash
# Many parallel runs of the Windows sample runner and suite under wine, each checked:
#
#   scripts/windows-stress.sh [BUILD_DIR] [SAMPLE_RUNS] [SUITE_RUNS]   (build-windows, 200, 100)
#
# STRESS_JOBS runs at once (default 6). Every sample run (`--test-threads 4 --show-output`,
# the whole table) must end with 101 and the summary of a reference run on one thread, every
# suite run with 0 and three passed cases; a run that outlasts its time limit has hung. The
# counts of crashes (a Windows exception code as status), hangs and other wrong endings are
# printed, and any of them fails the script. The runs use a wine prefix of their own, so that
# the Windows tests can run at the same time.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
sample_runs=${2:-200}
suite_runs=${3:-100}
jobs=${STRESS_JOBS:-6}
limit=${STRESS_RUN_LIMIT:-120}
. scripts/wine-prefix.sh
if [ ! -x "$wine" ]; then
  echo "windows stress skipped: wine64 is not installed"
  exit 0
fi
bin=$(cd "$dir/bin" && pwd)
prefix=$(cd "$dir" && pwd)/wine-prefix-stress
work=$(mktemp -d "${TMPDIR:-/tmp}/intake-windows-stress.XXXXXX")
# The outputs of wrong runs are kept here.
kept=$(cd "$dir" && pwd)/windows-stress-failures
rm -rf "$kept"
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$work"' EXIT
use_wine_prefix "$prefix"

# One run in a clean environment: program, name of the run, arguments.
run() {
  local program=$1 name=$2
  shift 2
  local status=0
  env -i PATH=/usr/bin:/bin HOME="$HOME" WINEDEBUG=-all WINEPREFIX="$prefix" \
    WINEDLLOVERRIDES="mscoree,mshtml=" \
    timeout -k 10 "$limit" "$wine" "$bin/$program" "$@" \
    </dev/null >"$work/$name.out" 2>"$work/$name.err" || status=$?
  echo "$status" >"$work/$name.status"
}
export -f run
export bin prefix work limit wine HOME

failed_cases() {  # file -> the names in the last list under "failures:", one a line
  awk '/^failures:$/ { n = 0; listing = 1; next }
       listing && /^    / { names[n++] = $0; next }
       { listing = 0 }
       END { for (i = 0; i < n; i++) print names[i] }' "$1"
}

summary() {  # file -> its summary line without the time
  grep -a '^test result: ' "$1" | sed 's/; finished in .*//' || true
}

run sample_runner.exe reference --test-threads 1 --show-output
expected_sample=$(summary "$work/reference.out")
if [ -z "$expected_sample" ] || [ "$(cat "$work/reference.status")" != 101 ]; then
  echo "windows stress: the reference run ended with $(cat "$work/reference.status"):" >&2
  tail -n 20 "$work/reference.out" "$work/reference.err" >&2
  exit 1
fi
expected_suite="test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out"
echo "windows stress: $sample_runs sample runs, $suite_runs suite runs, $jobs at a time"
echo "expected of the sample runner: 101, $expected_sample"

{
  for i in $(seq 1 "$sample_runs"); do echo "sample_runner.exe sample-$i --test-threads 4 --show-output"; done
  for i in $(seq 1 "$suite_runs"); do echo "intake_suite.exe suite-$i"; done
} | xargs -P "$jobs" -L 1 bash -c 'run "$@"' _

crashes=0 hangs=0 wrong=0 spawn_1359=0
check() {  # name, expected status, expected summary
  local status
  status=$(cat "$work/$1.status")
  if grep -aq 'error 1359\|code: 1359' "$work/$1.out" "$work/$1.err"; then
    spawn_1359=$((spawn_1359 + 1))
  fi
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    hangs=$((hangs + 1))
  elif [ "$status" != "$2" ] && [ "$status" -ge 2 ] && [ "$status" != 101 ]; then
    # wine hands a Windows exception code on as its low byte (0xC0000005 gives 5).
    crashes=$((crashes + 1))
  elif [ "$status" != "$2" ] || [ "$(summary "$work/$1.out")" != "$3" ]; then
    wrong=$((wrong + 1))
  else
    return 0
  fi
  echo "--- $1 ended with $status; its output is kept in $kept" >&2
  mkdir -p "$kept"
  cp "$work/$1.out" "$work/$1.err" "$kept/"
  # The cases that failed, less those of the reference run.
  diff <(failed_cases "$work/reference.out") <(failed_cases "$work/$1.out") >&2 || true
  tail -n 3 "$work/$1.err" >&2
}
for i in $(seq 1 "$sample_runs"); do check "sample-$i" 101 "$expected_sample"; done
for i in $(seq 1 "$suite_runs"); do check "suite-$i" 0 "$expected_suite"; done
echo "windows stress: $((sample_runs + suite_runs)) runs: $crashes crashed, $hangs hung," \
  "$wrong ended otherwise wrong; spawn error 1359 in $spawn_1359"
[ "$crashes" = 0 ] && [ "$hangs" = 0 ] && [ "$wrong" = 0 ]
