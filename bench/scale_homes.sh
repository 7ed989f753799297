#!/usr/bin/env bash
# The shell's side of the scale benchmark, as a shell user would script it.
#
#   scale_homes.sh COUNT DIR JEX            makes COUNT homes of the intake shape in DIR, each
#                                           with its message file, and writes DIR/commands: one
#                                           line per home with the tool command that runs there
#   scale_homes.sh COUNT DIR JEX THREADS    the same, then runs the commands THREADS at a time
#                                           with xargs and removes the homes: the whole job
set -euo pipefail
count=$1 dir=$2 jex=$3 threads=${4:-}

alphabet=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789
rm -rf "$dir"
mkdir -p "$dir"
homes=()
declare -A taken
for ((i = 0; i < count; i++)); do
  while :; do
    name=.tmp
    for ((k = 0; k < 6; k++)); do name+=${alphabet:RANDOM % 62:1}; done
    [ -z "${taken[$name]:-}" ] && break
  done
  taken[$name]=1
  homes+=("$dir/$name")
done
# One mkdir for all the directories: a process per home would cost more than the homes.
for h in "${homes[@]}"; do printf '%s\0%s\0%s\0' "$h" "$h/.claude" "$h/spt"; done |
  xargs -0 -r mkdir

settings='{"env":{"JEX":"'$jex'","LIVE":"'$jex' live"},"hooks":{}}'
for h in "${homes[@]}"; do
  printf '%s' "$settings" >"$h/.claude/settings.json"
  printf '{"ids":[],"last_used":""}' >"$h/.claude/LIVE_AGENT_IDS.json"
  printf 'reminder from file\n' >"$h/msg.txt"
  printf 'HOME=%s USERPROFILE=%s SPT_HOME=%s/spt %s new-alarm test-id +1h --message-file %s/msg.txt\n' \
    "$h" "$h" "$h" "$jex" "$h"
done >"$dir/commands"

if [ -n "$threads" ]; then
  # `env` sets each home's variables; every tool run must succeed.
  xargs -r -a "$dir/commands" -P "$threads" -L 1 env >/dev/null
  rm -rf "$dir"
fi
