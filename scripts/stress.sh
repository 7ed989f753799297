#!/usr/bin/env bash
# Runs the suite and the sample runner many times with random seeds, thread counts from 1 to
# 16 and every format, and checks each run against what it must be.
#
#   scripts/stress.sh [BUILD_DIR] [RUNS]        (defaults: build, 300)
#
# STRESS_SEED fixes the random choices (the seed is printed either way), STRESS_JOBS the
# number of runs at once (default: the processor count).
#
# What must hold for every run:
# - the exit status is 0 when the summary counts no failure and 101 otherwise, and no run
#   ends by a signal;
# - the results are the same as those of a plain run of the same cases in the same format
#   on one thread (each case once with the same outcome, the same summary counts), whatever
#   the thread count, order or timing;
# - the summary counts agree with the number of result lines and with the pretty report;
# - every JSON line parses (jq) and every test that started has one result; the JUnit
#   document is one line and well-formed (xmllint);
# - the log file, when asked for, has one line per result;
# - no ".tmp" home is left in the temporary directory (each run has a fresh one);
# - the sample runner's fd::count case finds as many descriptors after the suite's tool run,
#   repeated, as before it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-300}
jobs=${STRESS_JOBS:-$(nproc)}
seed=${STRESS_SEED:-$(( $(date +%s) % 32768 ))}
for tool in jq xmllint; do
  command -v "$tool" >/dev/null || { echo "stress: $tool is needed" >&2; exit 2; }
done
bin=$(cd "$build/bin" && pwd)
# Nothing of the calling shell's settings reaches a run; each run sets what it chooses.
. "$build/setting_names.sh"
intake_clear_settings
# Failing runs are kept here with their outputs.
kept=$(cd "$build" && pwd)/stress-failures
rm -rf "$kept"
work=$(mktemp -d "${TMPDIR:-/tmp}/intake-stress.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "stress: $runs runs, seed $seed, $jobs at a time, in $work"
RANDOM=$seed

# Selections: program, then its arguments; the environment comes from `selection_env`.
selections=(
  "suite jex|"
  "suite fake-scheduled|"
  "suite fake-invalid|"
  "sample all|"
  "sample groups|pass:: fail:: thread:: status::"
  "sample many|many::"
  "sample ignored-included|--include-ignored ignore:: expect::"
  "sample ignored-only|--ignored"
  "sample skips|--skip many:: --skip bench"
  "sample descriptors|fd::"
  "sample exact|--exact pass::plain"
)
formats=(pretty terse json junit)

selection_env() {  # name -> lines NAME=VALUE
  case "$1" in
    jex) echo "INTAKE_BIN_jex=$bin/jex" ;;
    fake-scheduled)
      echo "INTAKE_BIN_jex=$bin/fake_tool"
      echo "FAKE_TOOL_STDERR=NEW-ALARM-SCHEDULED" ;;
    fake-invalid)
      echo "INTAKE_BIN_jex=$bin/fake_tool"
      echo "FAKE_TOOL_EXIT=3"
      echo "FAKE_TOOL_STDERR=NEW-ALARM-INVALID" ;;
    *) echo "INTAKE_BIN_jex=$bin/jex" ;;
  esac
}

# Runs one program. Arguments: run dir, selection index, format, threads, then extra words
# for the command line and NAME=VALUE words for the environment after a lone "--env".
run_program() {
  local dir=$1 index=$2 format=$3 threads=$4
  shift 4
  local entry=${selections[$index]}
  local head=${entry%%|*} words=${entry#*|}
  local program=${head%% *} name=${head#* }
  local exe=$bin/intake_suite
  [ "$program" = sample ] && exe=$bin/sample_runner
  # The gate is open in every run, baselines included, so that options and settings behind
  # it can be chosen freely.
  local -a args=(-Z unstable-options --format "$format" --test-threads "$threads") env=()
  local in_env=0
  for word in "$@"; do
    if [ "$word" = --env ]; then in_env=1; continue; fi
    if [ $in_env = 1 ]; then env+=("$word"); else args+=("$word"); fi
  done
  # shellcheck disable=SC2206
  args+=($words)
  while IFS= read -r line; do env+=("$line"); done < <(selection_env "$name")
  mkdir -p "$dir/tmp"
  printf '%q ' env "${env[@]}" "$exe" "${args[@]}" >"$dir/command"
  local status=0
  env INTAKE_ENABLE_UNSTABLE=1 TMPDIR="$dir/tmp" TMP="$dir/tmp" TEMP="$dir/tmp" \
    "${env[@]}" "$exe" "${args[@]}" >"$dir/out" 2>"$dir/err" </dev/null || status=$?
  echo "$status" >"$dir/status"
}

# The results of one run in a form that does not depend on order, timing or thread ids:
# "counts P F I M N" first, then one sorted line per result. Fails on a malformed report.
normalize() {
  local dir=$1 format=$2 out=$1/out
  case "$format" in
    pretty | terse)
      local summary
      summary=$(grep -a '^test result: ' "$out" | tail -1)
      [ -n "$summary" ] || { echo "no summary line"; return 1; }
      echo "$summary" | sed -E 's/^test result: [A-Za-z]+\. ([0-9]+) passed; ([0-9]+) failed; ([0-9]+) ignored; ([0-9]+) measured; ([0-9]+) filtered out; finished in [0-9]+\.[0-9]{2}s$/counts \1 \2 \3 \4 \5/' |
        grep -E '^counts( [0-9]+){5}$' || { echo "bad summary: $summary"; return 1; }
      read -r _ p f i m _ <<<"$(sed -E 's/^test result: [A-Za-z]+\. ([0-9]+) passed; ([0-9]+) failed; ([0-9]+) ignored; ([0-9]+) measured; ([0-9]+) filtered out;.*/x \1 \2 \3 \4 \5/' <<<"$summary")"
      local results
      if [ "$format" = pretty ]; then
        # Result lines stand before "failures:" or the summary; captured output after them.
        results=$(sed -n '/^running [0-9]* tests\?/,/^\(failures:\|test result: \)/p' "$out" |
          grep -a '^test .* \.\.\. ' | sed -E 's/ <[0-9.]+s>$//; s/(\.\.\. bench:).*/\1/' | LC_ALL=C sort)
        echo "$results"
        [ "$(grep -c . <<<"$results")" = $((p + f + i + m)) ] ||
          { echo "$(grep -c . <<<"$results") result lines for $((p + f + i + m)) results"; return 1; }
      else
        local dots passed ignored
        dots=$(grep -aE '^[.i]+( [0-9]+/[0-9]+)?$' "$out" | sed -E 's/ [0-9]+\/[0-9]+$//' | tr -d '\n')
        passed=$(tr -cd . <<<"$dots" | wc -c)
        ignored=$(tr -cd i <<<"$dots" | wc -c)
        results=$(grep -a ' --- FAILED' "$out" | sed -E 's/ <[0-9.]+s>$//' | LC_ALL=C sort)
        echo "marks $passed $ignored"
        [ -z "$results" ] || echo "$results"
        [ "$passed" = $((p + m)) ] && [ "$ignored" = "$i" ] && [ "$(grep -c . <<<"$results")" = "$f" ] ||
          { echo "marks $passed and $ignored and $(grep -c . <<<"$results") failures for $p $f $i $m"; return 1; }
      fi
      ;;
    json)
      jq -e -c . "$out" >/dev/null 2>&1 || { echo "a line is no JSON"; return 1; }
      jq -r 'select(.type == "suite" and .event != "started")
             | "counts \(.passed) \(.failed) \(.ignored) \(.measured) \(.filtered_out)"' "$out"
      jq -r 'select(.type != "suite" and .event != "started") | "\(.type) \(.name) \(.event)"' \
        "$out" | LC_ALL=C sort
      local total results
      total=$(jq -r 'select(.type == "suite" and .event != "started")
                     | .passed + .failed + .ignored + .measured' "$out")
      results=$(jq -r 'select(.type != "suite" and .event != "started") | .name' "$out" | grep -c . || true)
      [ "$total" = "$results" ] || { echo "$results results for a total of $total"; return 1; }
      local started finished
      started=$(jq -r 'select(.type != "suite" and .event == "started") | .name' "$out" | LC_ALL=C sort)
      finished=$(jq -r 'select(.type != "suite" and .event != "started") | .name' "$out" | LC_ALL=C sort)
      [ "$started" = "$finished" ] || { echo "started and finished tests differ"; return 1; }
      ;;
    junit)
      [ "$(wc -l <"$out")" -le 1 ] || { echo "the document spans lines"; return 1; }
      xmllint --noout "$out" 2>&1 || { echo "not well-formed"; return 1; }
      local tests failures skipped
      tests=$(xmllint --xpath 'string(//testsuite/@tests)' "$out")
      failures=$(xmllint --xpath 'string(//testsuite/@failures)' "$out")
      skipped=$(xmllint --xpath 'string(//testsuite/@skipped)' "$out")
      echo "junit $tests $failures $skipped"
      local cases failed
      cases=$(xmllint --xpath 'count(//testcase)' "$out")
      failed=$(xmllint --xpath 'count(//testcase[failure])' "$out")
      [ "$failed" = "$failures" ] || { echo "$failed failed testcases, $failures in the suite"; return 1; }
      [ "$cases" = $((tests - skipped)) ] || { echo "$cases testcases of $tests, $skipped skipped"; return 1; }
      # An empty selection is no error here.
      { xmllint --xpath '//testcase/@name' "$out" 2>/dev/null | grep -o 'name="[^"]*"' | sed 's/^/case /' || true
        xmllint --xpath '//testcase[failure]/@name' "$out" 2>/dev/null | grep -o 'name="[^"]*"' | sed 's/^/failed /' || true
      } | LC_ALL=C sort
      ;;
  esac
}

# Checks what holds for every run, whatever it selected. Writes problems to stdout.
check_common() {
  local dir=$1 format=$2 counts_line=$3 index=$4
  local status
  status=$(cat "$dir/status")
  if [ "$status" -ge 128 ]; then echo "ended by signal $((status - 128))"; fi
  local leftover
  leftover=$(ls -A "$dir/tmp")
  [ -z "$leftover" ] || echo "left in the temporary directory: $leftover"
  read -r _ p f i m _ <<<"$counts_line"
  local want=0
  [ "$f" -gt 0 ] && want=101
  [ "$status" = "$want" ] || echo "exit status $status with $f failed"
  # The format's own counts agree with the pretty report's.
  if [ "$format" = junit ]; then
    local junit
    junit=$(grep '^junit ' "$dir/normal" || true)
    [ "$junit" = "junit $((p + f + i + m)) $f $i" ] || echo "JUnit counts '$junit' for $counts_line"
  else
    [ "$(head -1 "$dir/normal")" = "$counts_line" ] ||
      echo "counts '$(head -1 "$dir/normal")' where the pretty report has '$counts_line'"
  fi
  if [ -f "$dir/log" ]; then
    # Entries may spread over lines (messages with line breaks); order and durations aside,
    # the log is that of a one-thread run.
    if ! diff -q "$(baseline_log "$index")" <(sed -E 's/ <[0-9.]+s>$//' "$dir/log" | LC_ALL=C sort) >/dev/null; then
      echo "the log differs from the one-thread run's"
    fi
  fi
}

baseline_log() {  # index -> path of the sorted log of a one-thread run
  local dir=$work/baseline-$1-log
  if [ ! -f "$dir/sorted" ]; then
    mkdir -p "$dir"
    run_program "$dir" "$1" pretty 1 --logfile "$dir/log" --env SAMPLE_FD_RUNS=3
    LC_ALL=C sort "$dir/log" >"$dir/sorted"
  fi
  echo "$dir/sorted"
}

baseline() {  # index format -> path of its normalized baseline, made on first use
  local key="$1-$2" dir=$work/baseline-$1-$2
  if [ ! -f "$dir/normal" ]; then
    mkdir -p "$dir"
    run_program "$dir" "$1" "$2" 1 --env SAMPLE_FD_RUNS=3
    baseline_counts "$1" >/dev/null
    normalize "$dir" "$2" >"$dir/normal" || {
      echo "stress: baseline $key is malformed:" >&2
      cat "$dir/normal" "$dir/err" >&2
      exit 1
    }
    local problems
    problems=$(check_common "$dir" "$2" "$(baseline_counts "$1")" "$1")
    [ -z "$problems" ] || { echo "stress: baseline $key: $problems" >&2; exit 1; }
  fi
  echo "$dir/normal"
}

baseline_counts() {  # index -> "counts P F I M N" of its pretty baseline
  local dir=$work/baseline-$1-pretty
  if [ ! -f "$dir/normal" ]; then
    mkdir -p "$dir"
    run_program "$dir" "$1" pretty 1 --env SAMPLE_FD_RUNS=3
    normalize "$dir" pretty >"$dir/normal" || { echo "stress: pretty baseline $1 fails" >&2; exit 1; }
  fi
  head -1 "$dir/normal"
}

# What the suite itself must report, whatever the comparison says.
absolute_check() {
  local index=$1 counts=$2
  case "${selections[$index]%%|*}" in
    "suite jex") [ "$counts" = "counts 3 0 0 0 0" ] || echo "the stand-in tool gives $counts" ;;
    "suite fake-scheduled") [ "$counts" = "counts 2 1 0 0 0" ] || echo "got $counts" ;;
    "suite fake-invalid") [ "$counts" = "counts 1 2 0 0 0" ] || echo "got $counts" ;;
  esac
}

# Make every baseline first, one at a time, and check them against each other.
for index in "${!selections[@]}"; do
  counts=$(baseline_counts "$index")
  problem=$(absolute_check "$index" "$counts")
  [ -z "$problem" ] || { echo "stress: ${selections[$index]%%|*}: $problem" >&2; exit 1; }
  for format in "${formats[@]}"; do
    baseline "$index" "$format" >/dev/null
  done
  baseline_log "$index" >/dev/null
done

one_run() {
  local n=$1 index=$2 format=$3 threads=$4
  shift 4
  local dir=$work/run-$n
  mkdir -p "$dir"
  local -a extra=("$@")
  # A log file is named inside the run dir; its path replaces the LOG placeholder.
  for k in "${!extra[@]}"; do
    [ "${extra[$k]}" = LOG ] && extra[$k]=$dir/log
  done
  run_program "$dir" "$index" "$format" "$threads" "${extra[@]}"
  local problems=""
  if ! normalize "$dir" "$format" >"$dir/normal"; then
    problems="malformed report: $(tail -1 "$dir/normal")"
  else
    local counts
    counts=$(baseline_counts "$index")
    if ! diff -q "$(baseline "$index" "$format")" "$dir/normal" >/dev/null; then
      problems="results differ from the one-thread run: $(diff "$(baseline "$index" "$format")" "$dir/normal" | head -5 | tr '\n' ' ')"
    fi
    problems+=$(check_common "$dir" "$format" "$counts" "$index")
  fi
  if [ -n "$problems" ]; then
    echo "FAIL run $n (${selections[$index]%%|*}, $format, $threads threads): $problems"
    echo "     command: $(cat "$dir/command")"
    mkdir -p "$kept"
    cp -r "$dir" "$kept/run-$n" 2>/dev/null || true
    return 1
  fi
  rm -rf "$dir"
}

failures=0
done_runs=0
started=$(date +%s)
for n in $(seq 1 "$runs"); do
  index=$((RANDOM % ${#selections[@]}))
  format=${formats[$((RANDOM % 4))]}
  threads=$((RANDOM % 16 + 1))
  extra=()
  case $((RANDOM % 4)) in
    0) extra+=(--shuffle-seed "$((RANDOM * 32768 + RANDOM))") ;;
    1) extra+=(--env INTAKE_SHUFFLE=1 "INTAKE_SHUFFLE_SEED=$RANDOM") ;;
  esac
  # Options after the environment words would be taken for variables: put them first.
  case $((RANDOM % 4)) in
    0) extra=(--logfile LOG "${extra[@]}") ;;
    1) extra=(--report-time "${extra[@]}") ;;
  esac
  if [[ " ${extra[*]} " != *" --env "* ]]; then extra+=(--env); fi
  extra+=("SAMPLE_FD_RUNS=$((RANDOM % 20 + 1))" "FAKE_TOOL_SLEEP_MS=$((RANDOM % 30))")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  # The verdict goes to a file: with this many processes, pids are reused and the shell
  # cannot be asked for a finished run's status later.
  {
    verdict=failed
    if one_run "$n" "$index" "$format" "$threads" "${extra[@]}"; then verdict=ok; fi
    echo "$verdict" >"$work/verdict-$n"
  } >"$work/result-$n" 2>&1 &
done
wait
for n in $(seq 1 "$runs"); do
  if [ "$(cat "$work/verdict-$n" 2>/dev/null)" = ok ]; then
    done_runs=$((done_runs + 1))
  else
    failures=$((failures + 1))
    cat "$work/result-$n"
  fi
done
echo "stress: $((done_runs + failures)) runs, $failures failed, seed $seed, $(($(date +%s) - started)) s"
[ "$failures" -eq 0 ] || echo "stress: the failing runs are kept in $kept"
# Then as many runs against tools that misbehave.
"$(dirname "$0")/stress_containment.sh" "$build" "$runs" || failures=$((failures + 1))
[ "$failures" -eq 0 ]
