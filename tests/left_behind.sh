#!/usr/bin/env bash
# Fails when a process of ours outlived the tests: every process whose environment holds MARK
# (NAME=VALUE), other than this check and the ones that started it, is listed, ended and reported.
# usage: left_behind.sh NAME=VALUE
set -u
mark=$1
unset "${mark%%=*}"  # what this check starts does not carry the mark

declare -A mine
pid=$$
while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
  mine[$pid]=1
  pid=$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null)
done

marked() {
  local dir pid self=$BASHPID  # this subshell, a fork that still shows the mark
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ -n "${mine[$pid]:-}" ] || [ "$pid" = "$self" ] && continue
    grep -qzxF -- "$mark" "$dir/environ" 2>/dev/null || continue
    [ "$(awk '{print $3}' "$dir/stat" 2>/dev/null)" = Z ] || echo "$pid"
  done
  return 0
}

# What a test's end has just killed may take a moment to go.
left=()
for _ in $(seq 20); do
  mapfile -t left < <(marked)
  ((${#left[@]} == 0)) && { echo "ok: no process left behind ($mark)"; exit 0; }
  sleep 0.25
done
echo "FAIL: ${#left[@]} processes left behind ($mark):"
for pid in "${left[@]}"; do ps -o pid=,ppid=,etime=,args= -p "$pid" 2>/dev/null | sed 's/^/  /'; done
for pid in "${left[@]}"; do kill -KILL "$pid" 2>/dev/null; done
exit 1
