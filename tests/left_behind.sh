#!/usr/bin/env bash
# Fails when a process of this run outlived its tests: every process whose environment holds the run's
# mark, other than this check and the ones that started it, is listed, ended and reported. A process of
# another run carries another mark and is left alone, wherever that run is.
# usage: left_behind.sh NAME=VALUE   the mark as test.sh sets it for a whole ctest run
#        left_behind.sh --ctest      THUMPALOO_TEST_RUN as tests/marked.sh sets it for the ctest that started this
set -u
if [ "${1:-}" = --ctest ]; then
  source "$(dirname "${BASH_SOURCE[0]}")/run_mark.sh"
  run=$(run_mark "$PPID") || { echo "FAIL: cannot read the mark of ctest ($PPID)"; exit 1; }
  mark=THUMPALOO_TEST_RUN=$run
else
  mark=$1
fi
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
