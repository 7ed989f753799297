#!/usr/bin/env bash
# Runs the suite against a misbehaving fake tool the given number of times: stopped by
# fail-fast, with a report reader that goes away, interrupted at a random moment, and with
# tools that leave children running. Afterwards it counts the homes left in the temporary
# directories, the tool processes still running and the runs that ended with a wrong
# status; every count must be 0.
#
#   scripts/stress_containment.sh BUILD [RUNS]     (STRESS_JOBS, STRESS_SEED as stress.sh)
set -uo pipefail
build=${1:-build}
runs=${2:-300}
jobs=${STRESS_JOBS:-$(nproc)}
seed=${STRESS_SEED:-$(( $(date +%s) % 32768 ))}
bin=$(cd "$build/bin" && pwd)
# Nothing of the calling shell's settings reaches a run; each run sets what it chooses.
. "$build/setting_names.sh"
intake_clear_settings
work=$(mktemp -d "${TMPDIR:-/tmp}/intake-containment.XXXXXX")
trap '[ -n "${keep:-}" ] || rm -rf "$work"' EXIT
echo "containment: $runs runs, seed $seed, $jobs at a time, in $work"
RANDOM=$seed
kinds=(fail-fast reader-gone interrupt background)

# Runs one suite. Writes the run's kind, its status and what it expected to "$dir/verdict".
one_run() {
  local dir=$1 kind=$2 r1=$3 r2=$4 r3=$5
  mkdir -p "$dir/tmp" "$dir/pids"
  local -a env=(INTAKE_BIN_jex="$bin/fake_tool" FAKE_TOOL_STDERR=NEW-ALARM-SCHEDULED
    FAKE_TOOL_PIDS="$dir/pids" FAKE_TOOL_LINGER_MS=20000 FAKE_TOOL_FAST_WITH=--
    FAKE_TOOL_SLEEP_MS=$((r1 % 300)) TMPDIR="$dir/tmp" INTAKE_ENABLE_UNSTABLE=1)
  [ $((r2 % 2)) = 0 ] && env+=(FAKE_TOOL_BACKGROUND=1)
  local -a args=(--test-threads $((r3 % 4 + 1)))
  local status=0 want=101
  # Started with the interrupts at their defaults: a shell's background job ignores SIGINT.
  local -a run=(env --default-signal=INT,TERM,HUP
    "${env[@]}" "$bin/intake_suite")
  case $kind in
    fail-fast)
      "${run[@]}" -Z unstable-options --fail-fast "${args[@]}" >"$dir/out" 2>"$dir/err" </dev/null ||
        status=$?
      ;;
    reader-gone)
      # The reader takes a few bytes and goes; the suite must notice, not die of SIGPIPE.
      { "${run[@]}" "${args[@]}" 2>"$dir/err" </dev/null; echo $? >"$dir/status"; } |
        head -c $((r3 % 120)) >/dev/null
      status=$(cat "$dir/status")
      ;;
    interrupt)
      local signals=(INT TERM HUP) signal=${signals[$((r2 % 3))]}
      "${run[@]}" "${args[@]}" >"$dir/out" 2>"$dir/err" </dev/null &
      local pid=$!
      sleep "0.$(printf '%03d' $((r1 % 400)))"
      kill -"$signal" "$pid" 2>/dev/null
      # The shell's note on how the job died is not wanted.
      { wait "$pid"; } 2>/dev/null || status=$?
      # Too late for the run is no fault: it ended as usual. Too early for the suite to
      # watch for interrupts is none either: it had not started a tool yet.
      if [ "$status" != 101 ]; then
        want=$((128 + $(kill -l "$signal")))
        if [ -n "$(ls -A "$dir/pids")" ] && ! grep -q '^error: interrupted$' "$dir/err"; then
          want="$want with the message"
        fi
      fi
      ;;
    background)
      "${run[@]}" "${args[@]}" >"$dir/out" 2>"$dir/err" </dev/null || status=$?
      grep -q '^test result: FAILED. 2 passed; 1 failed;' "$dir/out" || want="101 with 2 passed"
      ;;
  esac
  echo "$kind $status $want" >"$dir/verdict"
}

running_tool() {  # pid -> true when a fake tool with that id still runs (zombies do not)
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  [[ $stat == *"(fake_tool)"* ]] || return 1
  [[ ${stat##*) } != Z* ]]
}

started=$(date +%s)
for n in $(seq 1 "$runs"); do
  kind=${kinds[$((RANDOM % ${#kinds[@]}))]}
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  one_run "$work/run-$n" "$kind" $RANDOM $RANDOM $RANDOM &
done
wait
# A survivor would go on writing into its home; give it the chance to show.
sleep 1
homes=0 processes=0 statuses=0 interrupted=0
declare -A per_kind
for n in $(seq 1 "$runs"); do
  dir=$work/run-$n
  read -r kind status want <"$dir/verdict" || { kind=unknown status=none want=a-verdict; }
  per_kind[$kind]=$(( ${per_kind[$kind]:-0} + 1 ))
  [ "$kind" != interrupt ] || [ "$status" = 101 ] || interrupted=$((interrupted + 1))
  left=$(find "$dir/tmp" -mindepth 1 -maxdepth 1 | wc -l)
  alive=0
  for file in "$dir"/pids/*.pid; do
    [ -e "$file" ] || continue
    if running_tool "$(cat "$file")"; then alive=$((alive + 1)); fi
  done
  homes=$((homes + left))
  processes=$((processes + alive))
  if [ "$status" != "$want" ]; then
    statuses=$((statuses + 1))
    echo "containment: run $n ($kind): status $status, expected $want"
    sed -n '1,5p' "$dir/err"
  fi
  [ "$left" = 0 ] || echo "containment: run $n ($kind): $left homes left"
  [ "$alive" = 0 ] || echo "containment: run $n ($kind): $alive tool processes still running"
done
summary=""
for kind in "${kinds[@]}"; do summary+=" $kind ${per_kind[$kind]:-0},"; done
echo "containment: $runs runs (${summary%,}; $interrupted ended by the interrupt)," \
  "$homes homes left, $processes processes left, $statuses wrong statuses, seed $seed," \
  "$(($(date +%s) - started)) s"
if [ "$homes" != 0 ] || [ "$processes" != 0 ] || [ "$statuses" != 0 ]; then
  keep=1
  echo "containment: the runs are kept in $work"
  exit 1
fi
