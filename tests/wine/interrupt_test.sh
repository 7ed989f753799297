#!/usr/bin/env bash
# An interrupt that reaches the Windows suite while its tools run: wine hands a SIGINT from the
# Unix side to a console program as Ctrl-C. Every tool and what it left running must end, every
# home must go, and the suite must say so and end with STATUS_CONTROL_C_EXIT (0xC000013A, of
# which wine passes the low byte, 58, back to the Unix side). The JUnit document of
# XML_OUTPUT_FILE is complete, with the three running cases failed as interrupted, and the log
# file holds whole lines only.
#   interrupt_test.sh WINE SUITE_EXE FAKE_TOOL_EXE SETTING_NAMES_SH
set -euo pipefail
wine=$1
suite=$2
tool=$3
# Nothing of the calling shell's settings reaches the suite (wine hands it the environment).
. "$4"
intake_clear_settings

work=$(mktemp -d)
suite_pid=
cleanup() {
  [ -n "$suite_pid" ] && kill -KILL "$suite_pid" 2>/dev/null || true
  pkill -KILL -f "$marker" 2>/dev/null || true
  rm -rf "$work"
}
# A copy under a name of its own, so that its processes can be told from every other test's.
marker="interrupt_tool_$$_$RANDOM"
trap cleanup EXIT
cp "$tool" "$work/$marker.exe"
mkdir "$work/records"

fail() {
  echo "FAIL: $*" >&2
  echo "--- suite stdout" >&2; cat "$work/out" >&2 || true
  echo "--- suite stderr" >&2; cat "$work/err" >&2 || true
  exit 1
}

export INTAKE_BIN_jex="Z:$work/$marker.exe"
export FAKE_TOOL_RECORD="Z:$work/records"
export FAKE_TOOL_STDERR=NEW-ALARM-SCHEDULED
export FAKE_TOOL_HANG_MS=120000
export FAKE_TOOL_BACKGROUND=1
export FAKE_TOOL_LINGER_MS=120000
export XML_OUTPUT_FILE="Z:$work/test.xml"

# Three tools at once, whatever the number of processors.
"$wine" "$suite" --test-threads 3 --logfile "Z:$work/run.log" >"$work/out" 2>"$work/err" &
suite_pid=$!

# Three tools, each with the child it left running.
for _ in $(seq 600); do
  records=$(find "$work/records" -name '*.record' | wc -l)
  processes=$(pgrep -fc "$marker" || true)
  [ "$records" -ge 3 ] && [ "$processes" -ge 6 ] && break
  sleep 0.1
done
[ "$records" -ge 3 ] || fail "the tools did not start ($records records)"
[ "$processes" -ge 6 ] || fail "the tools did not leave their children ($processes processes)"
homes=$(find "$work/records" -name '*.record' -printf '%f\n' | sed 's/\.record$//')
prefix=${WINEPREFIX:?the wine prefix of the tests}
for home in $homes; do
  [ -n "$(find "$prefix/drive_c" -maxdepth 6 -name "$home" -print -quit)" ] ||
    fail "home $home not found under the wine prefix"
done

kill -INT "$suite_pid"
status=0
wait "$suite_pid" || status=$?
suite_pid=
[ "$status" -eq 58 ] || fail "exit status $status, expected 58 (0xC000013A)"
[ "$(tail -c 19 "$work/err")" = "error: interrupted" ] || fail "no 'error: interrupted' at the end"
[ -f "$work/test.xml" ] || fail "no JUnit document at XML_OUTPUT_FILE"
xml=$(cat "$work/test.xml")
[[ $xml == '<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite '*'</testsuite></testsuites>' ]] ||
  fail "the JUnit document is not whole: $xml"
[[ $xml == *' failures="3" tests="3" skipped="0" >'* ]] || fail "the document's counts: $xml"
[ "$(grep -o 'type="interrupted"' <<<"$xml" | wc -l)" -eq 3 ] ||
  fail "the document does not name the three running cases as interrupted: $xml"
if command -v xmllint >/dev/null; then
  xmllint --noout "$work/test.xml" || fail "the JUnit document is not well-formed"
fi
[ ! -s "$work/run.log" ] || [ "$(tail -c 1 "$work/run.log" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "the log file ends inside a line"
[ -z "$(find "$work" -maxdepth 1 -name 'test.xml.*')" ] || fail "a partial document was left"

for _ in $(seq 100); do
  left=$(pgrep -fc "$marker" || true)
  [ "$left" -eq 0 ] && break
  sleep 0.1
done
[ "$left" -eq 0 ] || fail "$left tool processes outlived the suite"
for home in $homes; do
  found=$(find "$prefix/drive_c" -maxdepth 6 -name "$home" -print -quit)
  [ -z "$found" ] || fail "home $found was left behind"
done
echo "interrupted: 3 homes removed, 6 tool processes ended, status 58"
