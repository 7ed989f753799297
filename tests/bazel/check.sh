#!/usr/bin/env bash
# Runs the built suite under Bazel in three shards and checks Bazel's verdicts and the JUnit
# file each shard left: a plain run, a failing tool, --test_filter, --test_runner_fail_fast,
# and a tool that hangs past Bazel's time limit.
#
#   tests/bazel/check.sh BUILD_DIR
#
# Exits 0 when every check holds, 77 (skipped) without bazel, jq or xmllint, 1 otherwise.
set -uo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
for program in bazel jq xmllint; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "skipped: $program is not on PATH"
    exit 77
  fi
done
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
logs=$build/bazel/base/execroot/intake_bazel/bazel-out/k8-fastbuild/testlogs/intake_suite
events=$build/bazel/check-events.json
# run.sh makes the rest of this folder; the check's own files go there from the first run on.
mkdir -p "$build/bazel"
cases=(message_file_body_accepted positional_mangled_body_rejected stdin_body_accepted)
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# bazel test with the given options; sets `status` to Bazel's exit status.
bazel_test() {
  echo "== bazel test $*"
  rm -f "$events"
  "$here/run.sh" "$build" --build_event_json_file="$events" "$@" >"$build/bazel/check.log" 2>&1
  status=$?
}

expect_status() {
  [ "$status" -eq "$1" ] || { fail "bazel exited with $status, expected $1"; tail -20 "$build/bazel/check.log"; }
}

# Bazel's verdict on shard N (counting from 1; an unsharded run is shard 1) of the last run.
verdict() {
  jq -r --argjson shard "$1" \
    'select(.id.testResult and .id.testResult.shard == $shard) | .testResult.status' "$events"
}

# The case names in shard N's JUnit file, one a line.
names_in() {
  xmllint --xpath '//testcase/@name' "$logs/shard_$1_of_3/test.xml" 2>/dev/null |
    grep -o 'name="[^"]*"' | sed 's/^name="//; s/"$//'
}

# Every shard touched its status file, did not end early, and left our JUnit document (Bazel
# writes one of its own, with a case named after the shard, when the program writes none).
check_shard_files() {
  for n in 1 2 3; do
    local dir=$logs/shard_${n}_of_3
    [ -e "$dir/test.shard" ] || fail "shard $n has no test.shard"
    [ ! -e "$dir/test.exited_prematurely" ] || fail "shard $n exited prematurely"
    if ! xmllint --noout "$dir/test.xml" 2>/dev/null; then
      fail "shard $n: test.xml is not well-formed"
      continue
    fi
    [ "$(xmllint --xpath 'string(/testsuites/testsuite/@name)' "$dir/test.xml")" = test ] ||
      fail "shard $n: test.xml is not the suite's JUnit document"
    ! names_in "$n" | grep -q '^intake_suite_shard_' ||
      fail "shard $n: test.xml is the one Bazel generates"
  done
}

# The case names over all three shards, sorted.
all_names() {
  for n in 1 2 3; do names_in "$n"; done | sort
}

# 1. Three passing shards that together run each case exactly once.
bazel_test
expect_status 0
for n in 1 2 3; do
  [ "$(verdict "$n")" = PASSED ] || fail "shard $n: verdict $(verdict "$n"), expected PASSED"
done
check_shard_files
[ "$(all_names)" = "$(printf '%s\n' "${cases[@]}")" ] ||
  fail "the shards' cases are [$(all_names | tr '\n' ' ')], expected each case once"

# 2. A tool that fails only the positional case fails exactly the shard that ran it.
bazel_test --test_env=INTAKE_BIN_jex="$build/bin/fake_tool" --test_env=FAKE_TOOL_STDERR=NEW-ALARM-SCHEDULED
expect_status 3
ran_it=""
for n in 1 2 3; do
  names_in "$n" | grep -qx positional_mangled_body_rejected && ran_it=$n
done
if [ -z "$ran_it" ]; then
  fail "no shard's test.xml holds positional_mangled_body_rejected"
else
  for n in 1 2 3; do
    expected=PASSED
    [ "$n" = "$ran_it" ] && expected=FAILED
    [ "$(verdict "$n")" = "$expected" ] ||
      fail "failing tool, shard $n: verdict $(verdict "$n"), expected $expected"
  done
  xmllint --xpath '//testcase[@name="positional_mangled_body_rejected"]/failure' \
    "$logs/shard_${ran_it}_of_3/test.xml" >/dev/null 2>&1 ||
    fail "the failing case has no failure element in its shard's test.xml"
fi
check_shard_files

# 3. --test_filter selects by name; the shards without a case pass.
bazel_test --test_filter=stdin_body
expect_status 0
[ "$(all_names)" = stdin_body_accepted ] ||
  fail "--test_filter=stdin_body ran [$(all_names | tr '\n' ' ')]"
for n in 1 2 3; do
  [ "$(verdict "$n")" = PASSED ] || fail "filtered, shard $n: verdict $(verdict "$n")"
done
check_shard_files

# 4. --test_runner_fail_fast stops the run at the first failure: unsharded, one case at a time
#    in name order, the failing tool fails the second case and the third is not run.
unsharded_names() {
  xmllint --xpath '//testcase/@name' "$logs/test.xml" 2>/dev/null |
    grep -o 'name="[^"]*"' | sed 's/^name="//; s/"$//'
}
one_process=(--test_sharding_strategy=disabled --test_env=INTAKE_TEST_THREADS=1
  --test_env=INTAKE_BIN_jex="$build/bin/fake_tool" --test_env=FAKE_TOOL_STDERR=NEW-ALARM-SCHEDULED)
bazel_test "${one_process[@]}"
expect_status 3
[ "$(unsharded_names)" = "$(printf '%s\n' "${cases[@]}")" ] ||
  fail "without fail-fast the run holds [$(unsharded_names | tr '\n' ' ')]"
bazel_test "${one_process[@]}" --test_runner_fail_fast
expect_status 3
[ "$(unsharded_names)" = "$(printf '%s\n' message_file_body_accepted positional_mangled_body_rejected)" ] ||
  fail "with fail-fast the run holds [$(unsharded_names | tr '\n' ' ')]"

# 5. A tool that hangs: Bazel's time limit ends the test with SIGTERM, and the suite's own
#    test.xml holds the finished case and names the two hanging ones as failed.
bazel_test --test_sharding_strategy=disabled --test_timeout=3 --test_env=INTAKE_TEST_THREADS=3 \
  --test_env=INTAKE_BIN_jex="$build/bin/fake_tool" --test_env=FAKE_TOOL_STDERR=NEW-ALARM-SCHEDULED \
  --test_env=FAKE_TOOL_HANG_MS=120000 --test_env=FAKE_TOOL_FAST_WITH=--
expect_status 3
[ "$(verdict 1)" = TIMEOUT ] || fail "hanging tool: verdict $(verdict 1), expected TIMEOUT"
xml=$logs/test.xml
if ! xmllint --noout "$xml" 2>/dev/null; then
  fail "hanging tool: test.xml is not well-formed: $(head -c 300 "$xml")"
else
  for name in message_file_body_accepted stdin_body_accepted; do
    xmllint --xpath "//testcase[@name=\"$name\"]/failure[@type=\"interrupted\"]" "$xml" >/dev/null 2>&1 ||
      fail "hanging tool: test.xml does not name $name as interrupted"
  done
  xmllint --xpath '//testcase[@name="positional_mangled_body_rejected"]/failure[@type="assert"]' \
    "$xml" >/dev/null 2>&1 || fail "hanging tool: test.xml lacks the finished, failed case"
  counts=$(xmllint --xpath 'concat(//testsuite/@tests, " ", //testsuite/@failures, " ",
    count(//testcase), " ", count(//testcase[failure]))' "$xml")
  [ "$counts" = "3 3 3 3" ] || fail "hanging tool: tests, failures and cases are $counts"
fi

"$here/run.sh" "$build" --shutdown >/dev/null 2>&1 || fail "bazel shutdown failed"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Bazel checks passed"
