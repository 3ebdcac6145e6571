#!/usr/bin/env bash
# Start-up and rest, measured from outside under a private Xvfb: the real thumpaloo and a bare Qt window
# in turn, a warm-up and then five runs each. For every run: exec to first window mapped, peak resident
# memory (VmHWM) at 3 s, and CPU time and voluntary context switches of all threads from 3 s to 13 s while
# the first window sits there. The game then has its splash dismissed by a click, and the same is taken
# over 10 s on the paused game window. Last come the medians and the game's ratios to the bare window.
#
# usage: bench/startup.sh [BUILD_DIR]        (default: build beside this script's folder)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
game=$build/bin/thumpaloo
bare=$build/bench/thumpaloo-bare-window
watch=$build/bench/thumpaloo-map-watch
runs=${THUMPALOO_STARTUP_RUNS:-5}
for tool in "$game" "$bare" "$watch"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

source "$root/tests/leash.sh"
leash_self "$@"
scratch=$(mktemp -d)
child=
# The programs are started by thumpaloo-map-watch, which leaves them, and measured in subshells: each
# one's pid goes into a file, and whatever of them still runs when this script ends is ended.
end_started() {
  local pid
  while read -r pid; do
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in
      "$(readlink -f "$game")" | "$(readlink -f "$bare")") kill -KILL "$pid" 2>/dev/null ;;
    esac
  done <"$scratch/started"
}
: >"$scratch/started"
leash_on_exit 'end_started; rm -rf "$scratch"'

# A display of our own, numbered by the server itself.
leash Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log"
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(cat "$scratch/display")
export QT_QPA_PLATFORM=xcb
unset SDL_AUDIODRIVER QT_QPA_PLATFORMTHEME

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.3f\", $* }"; }
sleep_until() { local left; left=$(calc "$1 - $(now)"); if awk "BEGIN { exit !($left > 0) }"; then sleep "$left"; fi; }

# CPU time in ms (all threads, from their schedstat, nanoseconds; stat's ticks where that is missing).
cpu_ms() {
  local pid=$1 total=0 t ns
  for t in /proc/"$pid"/task/*; do
    if [ -r "$t/schedstat" ]; then
      read -r ns _ < "$t/schedstat" 2>/dev/null || continue
      total=$((total + ns))
    else
      local fields
      fields=$(sed 's/^.*) //' "$t/stat" 2>/dev/null) || continue
      set -- $fields
      total=$((total + (${12} + ${13}) * 10000000))
    fi
  done
  calc "$total / 1000000"
}
# Voluntary context switches of all threads: each is a sleep that something woke.
wakeups() {
  local pid=$1 total=0 t n
  for t in /proc/"$pid"/task/*; do
    n=$(awk '/^voluntary_ctxt_switches:/ {print $2}' "$t/status" 2>/dev/null) || continue
    total=$((total + ${n:-0}))
  done
  echo "$total"
}
hwm_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }

# Runs one program; prints "map_ms hwm_kb cpu_ms wakeups [paused_cpu_ms paused_wakeups]".
measure() {
  local kind=$1 program=$2 start line map hwm c0 w0 c1 w1
  start=$(now)
  line=$("$watch" "$program") || { echo "no window from $program" >&2; return 1; }
  child=${line%% *}
  echo "$child" >>"$scratch/started"
  map=${line#* }
  sleep_until "$(calc "$start + 3")"
  hwm=$(hwm_kb "$child")
  c0=$(cpu_ms "$child"); w0=$(wakeups "$child")
  sleep_until "$(calc "$start + 13")"
  c1=$(cpu_ms "$child"); w1=$(wakeups "$child")
  local result="$map $hwm $(calc "$c1 - $c0") $((w1 - w0))"
  if [ "$kind" = game ]; then
    # A click on the splash's bare top-left corner brings up the game window, paused.
    local splash
    splash=$(xdotool search --onlyvisible --pid "$child" 2>/dev/null | head -n1)
    eval "$(xdotool getwindowgeometry --shell "$splash")"
    xdotool mousemove --sync $((X + 12)) $((Y + 12)) click 1
    xdotool search --sync --onlyvisible --name '^Thumpaloo$' >/dev/null
    sleep 2
    c0=$(cpu_ms "$child"); w0=$(wakeups "$child")
    sleep 10
    c1=$(cpu_ms "$child"); w1=$(wakeups "$child")
    result="$result $(calc "$c1 - $c0") $((w1 - w0))"
    xdotool mousemove 0 0
  fi
  kill "$child"; wait "$child" 2>/dev/null || true
  child=
  echo "$result"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

declare -A rows
for kind in bare game; do
  program=$bare; [ "$kind" = game ] && program=$game
  # The warm-up fills the page cache and the font cache; it is not counted.
  start=$(now); line=$("$watch" "$program"); child=${line%% *}; echo "$child" >>"$scratch/started"; sleep 1; kill "$child"; wait "$child" 2>/dev/null || true; child=
  for run in $(seq "$runs"); do
    rows[$kind]+="$(measure "$kind" "$program")"$'\n'
    echo "$kind run $run: $(echo "${rows[$kind]}" | sed '/^$/d' | tail -n1)" >&2
  done
done

col() { echo "${rows[$1]}" | sed '/^$/d' | awk -v c="$2" '{print $c}' | median; }
bare_map=$(col bare 1); game_map=$(col game 1)
bare_hwm=$(col bare 2); game_hwm=$(col game 2)
printf 'startup_bare_map_ms: %.1f ms\n' "$bare_map"
printf 'startup_game_map_ms: %.1f ms\n' "$game_map"
printf 'startup_map_ratio: %.2f x\n' "$(calc "$game_map / $bare_map")"
printf 'peak_rss_bare_mib: %.1f MiB\n' "$(calc "$bare_hwm / 1024")"
printf 'peak_rss_game_mib: %.1f MiB\n' "$(calc "$game_hwm / 1024")"
printf 'peak_rss_ratio: %.2f x\n' "$(calc "$game_hwm / $bare_hwm")"
printf 'idle_cpu_bare_ms: %.1f ms\n' "$(col bare 3)"
printf 'idle_wakeups_bare: %s\n' "$(col bare 4)"
printf 'idle_cpu_splash_ms: %.1f ms\n' "$(col game 3)"
printf 'idle_wakeups_splash: %s\n' "$(col game 4)"
printf 'idle_cpu_paused_ms: %.1f ms\n' "$(col game 5)"
printf 'idle_wakeups_paused: %s\n' "$(col game 6)"
