#!/usr/bin/env bash
# Runs the suite against a misbehaving fake tool the given number of times: stopped by
# fail-fast, with a report reader that goes away, interrupted at a random moment (SIGQUIT
# among others), past a time limit, ended by an uncaught failure (the sample runner's case that
# fails while a tool runs), and with tools that leave children running. In a third of the runs
# the tools join the suite's own group, in another third what they leave running starts a
# session of its own. Afterwards it counts the homes left in the temporary directories, the
# tool processes still running (those that left their groups included) and the runs that ended
# with a wrong status; every count must be 0. As root where a mount namespace can be made, some
# runs have tools that bind-mount a folder from outside into their homes or over them, in the
# suite's own namespace: no file outside may be removed or changed, and each such home stays
# only as far as the mount holds it (counted apart).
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
# No core files from the runs that SIGQUIT and the uncaught failures end.
ulimit -c 0
kinds=(fail-fast reader-gone interrupt quit time-limit uncaught background)
if [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
  kinds+=(mount)
fi
escapes=(none group session)

# Runs one suite. Writes the run's kind, its status and what it expected to "$dir/verdict".
one_run() {
  local dir=$1 kind=$2 escape=$3 r1=$4 r2=$5 r3=$6
  mkdir -p "$dir/tmp" "$dir/pids"
  local -a env=(INTAKE_BIN_jex="$bin/fake_tool" FAKE_TOOL_STDERR=NEW-ALARM-SCHEDULED
    FAKE_TOOL_PIDS="$dir/pids" FAKE_TOOL_LINGER_MS=20000 FAKE_TOOL_FAST_WITH=--
    FAKE_TOOL_SLEEP_MS=$((r1 % 300)) TMPDIR="$dir/tmp" INTAKE_ENABLE_UNSTABLE=1)
  local background=0
  # A session of its own is what a tool's child starts: the tool leaves one running then.
  if [ $((r2 % 2)) = 0 ] || [ "$escape" = session ]; then
    env+=(FAKE_TOOL_BACKGROUND=1)
    background=1
  fi
  [ "$escape" = none ] || env+=(FAKE_TOOL_ESCAPE="$escape")
  local -a args=(--test-threads $((r3 % 4 + 1)))
  local status=0 want=101
  # Started with the interrupts at their defaults: a shell's background job ignores SIGINT.
  local -a run=(env --default-signal=INT,TERM,HUP,QUIT,USR1,ALRM "${env[@]}")
  local suite=$bin/intake_suite
  case $kind in
    fail-fast)
      "${run[@]}" "$suite" -Z unstable-options --fail-fast "${args[@]}" >"$dir/out" 2>"$dir/err" </dev/null ||
        status=$?
      ;;
    reader-gone)
      # The reader takes a few bytes and goes; the suite must notice, not die of SIGPIPE.
      { "${run[@]}" "$suite" "${args[@]}" 2>"$dir/err" </dev/null; echo $? >"$dir/status"; } |
        head -c $((r3 % 120)) >/dev/null
      status=$(cat "$dir/status")
      ;;
    interrupt | quit)
      local signals=(INT TERM HUP USR1 ALRM) signal=QUIT
      [ "$kind" = quit ] || signal=${signals[$((r2 % 5))]}
      "${run[@]}" "$suite" "${args[@]}" >"$dir/out" 2>"$dir/err" </dev/null &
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
    time-limit)
      # The tools outlast the limit, save the one that ends at once.
      "${run[@]}" INTAKE_TOOL_TIMEOUT=0.$((r3 % 5 + 1)) FAKE_TOOL_HANG_MS=20000 "$suite" \
        "${args[@]}" >"$dir/out" 2>"$dir/err" </dev/null || status=$?
      grep -q '^test result: FAILED. 0 passed; 3 failed;' "$dir/out" || want="101 with 3 failed"
      ;;
    uncaught)
      # The sample runner's case fails uncaught once its tool (and the tool's child) runs.
      # The shell's note on how the run died is not wanted.
      { "${run[@]}" SAMPLE_UNCAUGHT_WITH_TOOL=$((background + 1)) FAKE_TOOL_HANG_MS=20000 \
        "$bin/sample_runner" "${args[@]}" --exact uncaught::while_a_tool_runs pass::plain \
        >"$dir/out" 2>"$dir/err" </dev/null || status=$?; } 2>/dev/null
      want=$((128 + $(kill -l ABRT)))
      ;;
    background)
      "${run[@]}" "$suite" "${args[@]}" >"$dir/out" 2>"$dir/err" </dev/null || status=$?
      grep -q '^test result: FAILED. 2 passed; 1 failed;' "$dir/out" || want="101 with 2 passed"
      ;;
    mount)
      local leave=mount
      [ $((r1 % 2)) = 0 ] || leave=mount-home
      echo "$leave" >"$dir/leave"
      mkdir -p "$dir/outside/sub"
      for f in a b sub/c sub/d; do echo "outside $f $r1" >"$dir/outside/$f"; done
      manifest "$dir/outside" >"$dir/manifest"
      unshare -m --propagation private env FAKE_TOOL_LEAVE=$leave \
        FAKE_TOOL_LINK_TARGET="$dir/outside" "${run[@]}" "$suite" "${args[@]}" >"$dir/out" \
        2>"$dir/err" </dev/null || status=$?
      grep -q '^test result: FAILED. 2 passed; 1 failed;' "$dir/out" || want="101 with 2 passed"
      ;;
  esac
  echo "$kind $escape $status $want" >"$dir/verdict"
}

manifest() {  # dir -> its files with their checksums, sorted
  (cd "$1" && find . -type f -exec md5sum {} + | sort)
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
  escape=${escapes[$((RANDOM % ${#escapes[@]}))]}
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  one_run "$work/run-$n" "$kind" "$escape" $RANDOM $RANDOM $RANDOM &
done
wait
# A survivor would go on writing into its home; give it the chance to show.
sleep 1
homes=0 processes=0 statuses=0 interrupted=0 kept=0 touched=0
declare -A per_kind per_escape
for n in $(seq 1 "$runs"); do
  dir=$work/run-$n
  read -r kind escape status want <"$dir/verdict" ||
    { kind=unknown escape=unknown status=none want=a-verdict; }
  per_kind[$kind]=$(( ${per_kind[$kind]:-0} + 1 ))
  per_escape[$escape]=$(( ${per_escape[$escape]:-0} + 1 ))
  case $kind in
    interrupt | quit) [ "$status" = 101 ] || interrupted=$((interrupted + 1)) ;;
  esac
  left=$(find "$dir/tmp" -mindepth 1 -maxdepth 1 | wc -l)
  if [ "$kind" = mount ]; then
    # A home stays as far as the mount holds it: an empty mount point alone, or the home that
    # was mounted over.
    held=0
    while IFS= read -r home; do
      if [ "$(cat "$dir/leave")" = mount-home ] ||
        { [ "$(ls -A "$home")" = mounted ] && [ -z "$(ls -A "$home/mounted")" ]; }; then
        held=$((held + 1))
      fi
    done < <(find "$dir/tmp" -mindepth 1 -maxdepth 1)
    kept=$((kept + held))
    left=$((left - held))
    gone=$(manifest "$dir/outside" | comm -23 "$dir/manifest" - | wc -l)
    touched=$((touched + gone))
    [ "$gone" = 0 ] || echo "containment: run $n (mount): $gone files outside removed or changed"
  fi
  alive=0
  for file in "$dir"/pids/*.pid; do
    [ -e "$file" ] || continue
    if running_tool "$(cat "$file")"; then alive=$((alive + 1)); fi
  done
  homes=$((homes + left))
  processes=$((processes + alive))
  if [ "$status" != "$want" ]; then
    statuses=$((statuses + 1))
    echo "containment: run $n ($kind, $escape): status $status, expected $want"
    sed -n '1,5p' "$dir/err"
  fi
  [ "$left" = 0 ] || echo "containment: run $n ($kind, $escape): $left homes left"
  [ "$alive" = 0 ] ||
    echo "containment: run $n ($kind, $escape): $alive tool processes still running"
done
summary=""
for kind in "${kinds[@]}"; do summary+=" $kind ${per_kind[$kind]:-0},"; done
mounts="no mount runs (they need root and a mount namespace)"
if [ -n "${per_kind[mount]:-}" ]; then
  mounts="$touched files outside the homes removed or changed, $kept homes kept by mounts"
fi
left_by=""
for escape in group session; do left_by+=" $escape ${per_escape[$escape]:-0},"; done
echo "containment: $runs runs (${summary%,}; $interrupted ended by the interrupt;" \
  "tools that left by${left_by%,})," \
  "$homes homes left, $processes processes left, $statuses wrong statuses, $mounts," \
  "seed $seed, $(($(date +%s) - started)) s"
if [ "$homes" != 0 ] || [ "$processes" != 0 ] || [ "$statuses" != 0 ] || [ "$touched" != 0 ]; then
  keep=1
  echo "containment: the runs are kept in $work"
  exit 1
fi
