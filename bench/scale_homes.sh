#!/usr/bin/env bash
# Makes COUNT homes of the intake shape in DIR as a shell user would, each with its message
# file, and writes DIR/commands: one line per home with the tool command that runs there, for
#   xargs -a DIR/commands -P THREADS -L 1 env
#
#   scale_homes.sh COUNT DIR JEX
set -euo pipefail
count=$1 dir=$2 jex=$3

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
for h in "${homes[@]}"; do printf '%s\0%s\0%s\0' "$h" "$h/.claude" "$h/spt"; done | xargs -0 mkdir

settings='{"env":{"JEX":"'$jex'","LIVE":"'$jex' live"},"hooks":{}}'
for h in "${homes[@]}"; do
  printf '%s' "$settings" >"$h/.claude/settings.json"
  printf '{"ids":[],"last_used":""}' >"$h/.claude/LIVE_AGENT_IDS.json"
  printf 'reminder from file\n' >"$h/msg.txt"
  printf 'HOME=%s USERPROFILE=%s SPT_HOME=%s/spt %s new-alarm test-id +1h --message-file %s/msg.txt\n' \
    "$h" "$h" "$h" "$jex" "$h"
done >"$dir/commands"
# Written out now, so that the timed run that follows does not share the machine with the
# writing back of the homes.
sync -f "$dir"
