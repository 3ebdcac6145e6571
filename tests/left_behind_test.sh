#!/usr/bin/env bash
# The end-of-run check ends what its own run left behind and nothing of another run beside it, though both
# run the same tests at the same path: two shells stand in for two ctest runs, each starting a test that
# leaves a process behind, and one of them runs the check as ctest runs processes_left_behind.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$(mktemp -d)
runs=()
cleanup() {
  local pid
  for pid in "${runs[@]}" $(cat "$dir"/*.pid 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Run A: its test leaves a sleeper, then (once told) it runs the check.
bash -c "bash '$here/marked.sh' sleep 600 & echo \$! >'$dir/a.pid'
  while [ ! -e '$dir/go' ]; do sleep 0.1; done
  bash '$here/left_behind.sh' --ctest >'$dir/check.out' 2>&1
  echo \$? >'$dir/check.status'" 2>"$dir/a.err" &
runs+=($!)
# Run B, beside it: the same test, its sleeper still running when A's check runs.
bash -c "bash '$here/marked.sh' sleep 600 & echo \$! >'$dir/b.pid'; wait" 2>"$dir/b.err" &
runs+=($!)

for _ in $(seq 100); do [ -s "$dir/a.pid" ] && [ -s "$dir/b.pid" ] && break; sleep 0.1; done
a=$(cat "$dir/a.pid" 2>/dev/null) b=$(cat "$dir/b.pid" 2>/dev/null)
[ -n "$a" ] && [ -n "$b" ] || { echo "FAIL: the runs' tests did not start"; exit 1; }
# Both carry a mark, each their own run's.
mark_of() { tr '\0' '\n' <"/proc/$1/environ" | grep '^THUMPALOO_TEST_RUN='; }
for _ in $(seq 100); do [ -n "$(mark_of "$a")" ] && [ -n "$(mark_of "$b")" ] && break; sleep 0.1; done
[ -n "$(mark_of "$a")" ] || fail "run A's process carries no mark"
[ "$(mark_of "$a")" != "$(mark_of "$b")" ] || fail "both runs carry one mark: $(mark_of "$a")"

touch "$dir/go"
for _ in $(seq 300); do [ -s "$dir/check.status" ] && break; sleep 0.1; done
status=$(cat "$dir/check.status" 2>/dev/null)
[ "$status" = 1 ] || fail "run A's check gave '$status', not 1 for the process left behind: $(cat "$dir/check.out")"
grep -qw -- "$a" "$dir/check.out" || fail "run A's check did not name its process $a: $(cat "$dir/check.out")"
if grep -qw -- "$b" "$dir/check.out"; then fail "run A's check named run B's process $b"; fi
for _ in $(seq 50); do kill -0 "$a" 2>/dev/null || break; [ "$(awk '{print $3}' "/proc/$a/stat" 2>/dev/null)" = Z ] && break; sleep 0.1; done
if kill -0 "$a" 2>/dev/null && [ "$(awk '{print $3}' "/proc/$a/stat" 2>/dev/null)" != Z ]; then fail "run A's process $a still runs"; fi
kill -0 "$b" 2>/dev/null || fail "run B's process $b was ended by run A's check"
((failures == 0)) && echo "ok: the check ended its own run's process and left the other run's alone"
((failures == 0))
