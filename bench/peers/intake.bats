#!/usr/bin/env bats
# The three intake cases as a Bats user writes them: a home made by mktemp in setup, the
# tool run with `run --separate-stderr`, the markers looked for in its standard error.
#
#   PEER_JEX=/path/to/jex bats bench/peers/intake.bats

bats_require_minimum_version 1.5.0

setup() {
  HOME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/.tmpXXXXXX")
  mkdir "$HOME_DIR/.claude" "$HOME_DIR/spt"
  printf '{"env":{"JEX":"%s","LIVE":"%s live"},"hooks":{}}' "$PEER_JEX" "$PEER_JEX" \
    >"$HOME_DIR/.claude/settings.json"
  printf '{"ids":[],"last_used":""}' >"$HOME_DIR/.claude/LIVE_AGENT_IDS.json"
}

teardown() {
  rm -rf "$HOME_DIR"
}

run_jex() {
  HOME=$HOME_DIR USERPROFILE=$HOME_DIR SPT_HOME=$HOME_DIR/spt \
    run --separate-stderr "$PEER_JEX" new-alarm test-id +1h "$@"
}

@test "stdin_body_accepted" {
  run_jex < <(printf '%s' "stdin reminder body")
  [ "$status" -eq 0 ]
  [[ "$stderr" == *NEW-ALARM-SCHEDULED* ]]
}

@test "message_file_body_accepted" {
  printf 'reminder from file\n' >"$HOME_DIR/msg.txt"
  run_jex --message-file "$HOME_DIR/msg.txt" </dev/null
  [ "$status" -eq 0 ]
  [[ "$stderr" == *NEW-ALARM-SCHEDULED* ]]
}

@test "positional_mangled_body_rejected" {
  run_jex -- "C:/Program Files/Git/gsd-plan-phase 19" </dev/null
  [ "$status" -ne 0 ]
  [[ "$stderr" == *MSYS-mangled* || "$stderr" == *NEW-ALARM-INVALID* ]]
}
