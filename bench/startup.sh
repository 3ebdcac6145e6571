#!/usr/bin/env bash
# Start-up and rest, measured from outside under a private Xvfb: the real thumpaloo and a bare Qt window
# in turn, a warm-up and then five runs each. For every run: exec to first window mapped, peak resident
# memory (VmHWM) at 3 s, and CPU time and voluntary context switches of all threads from 3 s to 13 s while
# the first window sits there. The game then has its splash dismissed by a click, and the same is taken
# over 10 s on the paused game window. Last come the medians and the game's ratios to the bare window.
#
# The game runs again on native Wayland, under a weston nested in the same Xvfb (a private runtime
# directory and socket), in two ways: with Qt's own window frames, as on compositors that draw none
# (GNOME, weston; Qt 6.4 loads EGL and Mesa to draw them, Qt 6.8 does not), and with the compositor's
# frames, as the game asks of Qt where the compositor offers them (QT_WAYLAND_DISABLE_WINDOWDECORATION=1).
# There the first frame is the first buffer weston's protocol log shows the game attach. Their peak memory
# is set beside the X11 game's, and the libraries of Mesa's GL stack each run has mapped are counted.
#
# Last, the game runs as in a Plasma 6 session (the variables that name one: kde_game on X11, kde_wl_game on
# weston with Qt's frames), where Qt would load Plasma's platform theme from plasma-integration when it is
# installed; plasma_theme_installed says whether it is.
#
# usage: bench/startup.sh [BUILD_DIR]        (default: build beside this script's folder)
#        THUMPALOO_STARTUP_BASELINE=OTHER_BUILD_DIR bench/startup.sh ...   adds that build's game, on X11 and
#        on Wayland with Qt's frames, to the same run (base_game, base_wl_game), for a before and after.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
game=$build/bin/thumpaloo
bare=$build/bench/thumpaloo-bare-window
watch=$build/bench/thumpaloo-map-watch
runs=${THUMPALOO_STARTUP_RUNS:-5}
base=
if [ -n "${THUMPALOO_STARTUP_BASELINE:-}" ]; then
  base=$(cd "$THUMPALOO_STARTUP_BASELINE" && pwd)/bin/thumpaloo
  [ -x "$base" ] || { echo "missing $base" >&2; exit 1; }
fi
for tool in "$game" "$bare" "$watch"; do
  [ -x "$tool" ] || { echo "missing $tool: build first (cmake --build $build)" >&2; exit 1; }
done
for tool in Xvfb xdotool weston weston-debug; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

source "$root/tests/leash.sh"
source "$root/tests/xvfb.sh"
leash_self "$@"
scratch=$(mktemp -d)
xvfb_pid=
weston_pid=
child=
protolog_pid=
cleanup() {
  local pid
  for pid in "$child" "$protolog_pid" "$weston_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
  done
  # The programs are started by thumpaloo-map-watch, which leaves them, and measured in subshells:
  # each one's pid goes into a file, and whatever of them still runs now is ended.
  while read -r pid; do
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in
      "$(readlink -f "$game")" | "$(readlink -f "$bare")" | "$(readlink -f "${base:-$game}")") kill -KILL "$pid" 2>/dev/null ;;
    esac
  done <"$scratch/started"
  rm -rf "$scratch"
}
: >"$scratch/started"
leash_on_exit cleanup

# A display of our own (tests/xvfb.sh).
xvfb_start "$scratch" 1280x1024x24 || exit 1
xvfb_pid=$XVFB_PID
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME QT_WAYLAND_DISABLE_WINDOWDECORATION QT_WAYLAND_CLIENT_BUFFER_INTEGRATION

# weston in a window of the Xvfb (the X11 runs map above it); no panel, keyboard or animations, so
# the game is its only client that draws.
export XDG_RUNTIME_DIR=$scratch/runtime WAYLAND_DISPLAY=thumpaloo-bench
mkdir -m 0700 "$XDG_RUNTIME_DIR"
printf '%s\n' '[core]' 'idle-time=0' '[shell]' 'panel-position=none' 'locking=false' 'animation=none' \
  'close-animation=none' 'startup-animation=none' 'focus-animation=none' '[input-method]' 'path=' >"$scratch/weston.ini"
leash weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 --socket="$WAYLAND_DISPLAY" \
  --config="$scratch/weston.ini" --debug --idle-time=0 >"$scratch/weston.log" 2>&1
weston_pid=$LEASH_PID
for _ in $(seq 200); do weston-debug -l >/dev/null 2>&1 && break; sleep 0.05; done
weston-debug -l >/dev/null 2>&1 || { echo "weston did not start" >&2; cat "$scratch/weston.log" >&2; exit 1; }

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
# How many libraries of Mesa's GL stack the process has mapped (glvnd's small dispatchers are not counted).
gl_libraries() { { grep -o -E '/[^ ]*(libEGL_mesa|libGLX_mesa|_dri|libLLVM|libgbm|libglapi|wayland-egl)[^ /]*\.so[^ ]*' "/proc/$1/maps" || true; } | sort -u | wc -l; }

# The game's top-level windows on weston: "x y width height<TAB>title", one a line.
toplevels() {
  timeout 5 weston-debug scene-graph 2>/dev/null | awk -v pid="PID $1," '
    /role xdg_toplevel/ && index($0, pid) {
      title = $0; sub(/.*top-level window \x27/, "", title); sub(/\x27 of .*/, "", title); want = 1; next }
    want && /position:/ { gsub(/[(),]/, " "); print $2, $3, $5 - $2, $6 - $3 "\t" title; want = 0 }'
}
# Starts the program on weston with the extra environment "$@"; prints "PID MS", MS from the exec to
# the first buffer it attaches, as weston logs it (to the millisecond).
wl_launch() {
  local program=$1 log=$scratch/proto.log start pid stamp
  shift
  : >"$log"
  weston-debug proto >"$log" 2>/dev/null &
  protolog_pid=$!
  sleep 0.3
  start=$(now)
  env QT_QPA_PLATFORM=wayland "$@" "$program" >/dev/null 2>&1 &
  pid=$!
  # A client that ended just before may still have its last frame logged; the stamps (fixed width,
  # to the millisecond) are compared as text.
  local since
  since=$(date -d "@$start" '+%Y-%m-%d %H:%M:%S.%3N')
  for _ in $(seq 400); do
    stamp=$(awk -v since="$since" '/attach\(wl_buffer/ {
      s = substr($0, 2, 23); if (s >= since) { print s; exit } }' "$log")
    [ -n "$stamp" ] && break
    sleep 0.05
  done
  kill "$protolog_pid" 2>/dev/null; wait "$protolog_pid" 2>/dev/null || true
  protolog_pid=
  [ -n "$stamp" ] || { echo "$pid -1"; return 1; }
  echo "$pid $(calc "($(date -d "$stamp" +%s.%N) - $start) * 1000")"
}

# What makes a session Plasma 6's to Qt.
plasma6=(XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=6)

# Starts one kind of run; prints "PID MS".
launch() {
  case $1 in
    bare) "$watch" "$bare" ;;
    game) "$watch" "$game" ;;
    kde_game) env "${plasma6[@]}" "$watch" "$game" ;;
    kde_wl_game) wl_launch "$game" "${plasma6[@]}" ;;
    wl_game) wl_launch "$game" ;;
    wl_game_cf) wl_launch "$game" QT_WAYLAND_DISABLE_WINDOWDECORATION=1 ;;
    base_game) "$watch" "$base" ;;
    base_wl_game) wl_launch "$base" ;;
  esac
}

# A click on the splash's bare top-left corner brings up the game window, paused.
dismiss_splash() {
  local x y
  if [ "$1" = game ] || [ "$1" = base_game ] || [ "$1" = kde_game ]; then
    local splash
    splash=$(xdotool search --onlyvisible --pid "$child" 2>/dev/null | head -n1)
    eval "$(xdotool getwindowgeometry --shell "$splash")"
    xdotool mousemove --sync $((X + 12)) $((Y + 12)) click 1
    xdotool search --sync --onlyvisible --name '^Thumpaloo$' >/dev/null
    return
  fi
  # The splash is the program's only window then, whatever title it holds.
  read -r x y _ < <(toplevels "$child" | head -n 1)
  # weston's X11 backend places its pointer where the X pointer enters its window.
  xdotool mousemove 1279 1023
  sleep 0.1
  xdotool mousemove $((x + 12)) $((y + 12))
  sleep 0.2
  xdotool click 1
  for _ in $(seq 100); do
    toplevels "$child" | awk -F'\t' '$2 == "Thumpaloo" { found = 1 } END { exit !found }' && return
    sleep 0.1
  done
  echo "the splash did not give way on weston" >&2
  return 1
}

# Runs one kind; prints "map_ms hwm_kb cpu_ms wakeups [paused_cpu_ms paused_wakeups end_hwm_kb gl_libraries]".
measure() {
  local kind=$1 start line map hwm c0 w0 c1 w1
  start=$(now)
  line=$(launch "$kind") || { echo "no window from $kind" >&2; return 1; }
  child=${line%% *}
  echo "$child" >>"$scratch/started"
  map=${line#* }
  sleep_until "$(calc "$start + 3")"
  hwm=$(hwm_kb "$child")
  c0=$(cpu_ms "$child"); w0=$(wakeups "$child")
  sleep_until "$(calc "$start + 13")"
  c1=$(cpu_ms "$child"); w1=$(wakeups "$child")
  local result="$map $hwm $(calc "$c1 - $c0") $((w1 - w0))"
  if [ "$kind" != bare ]; then
    dismiss_splash "$kind"
    sleep 2
    c0=$(cpu_ms "$child"); w0=$(wakeups "$child")
    sleep 10
    c1=$(cpu_ms "$child"); w1=$(wakeups "$child")
    result="$result $(calc "$c1 - $c0") $((w1 - w0)) $(hwm_kb "$child") $(gl_libraries "$child")"
    xdotool mousemove 1279 1023
  fi
  kill "$child"; wait "$child" 2>/dev/null || true
  child=
  echo "$result"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

declare -A rows
kinds=(bare game wl_game wl_game_cf)
[ -n "$base" ] && kinds+=(base_game base_wl_game)
kinds+=(kde_game kde_wl_game)
for kind in "${kinds[@]}"; do
  # The warm-up fills the page cache and the font cache; it is not counted.
  line=$(launch "$kind"); child=${line%% *}; echo "$child" >>"$scratch/started"; sleep 1; kill "$child"; wait "$child" 2>/dev/null || true; child=
done
# The kinds take turns run by run, so a slow spell of the machine falls on all of them alike.
for run in $(seq "$runs"); do
  for kind in "${kinds[@]}"; do
    rows[$kind]+="$(measure "$kind")"$'\n'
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
printf 'peak_rss_game_paused_mib: %.1f MiB\n' "$(calc "$(col game 7) / 1024")"
printf 'gl_libraries_game: %s\n' "$(col game 8)"
# Native Wayland beside the X11 game: with Qt's frames (Qt 6.4 loads EGL and Mesa for them) and with the compositor's.
extra=(wl_game wl_game_cf)
[ -n "$base" ] && extra+=(base_game base_wl_game)
extra+=(kde_game kde_wl_game)
# Plasma's theme plugin, where Qt looks for it.
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
if compgen -G "$plugins/platformthemes/KDEPlasmaPlatformTheme*.so" >/dev/null; then
  echo "plasma_theme_installed: yes"
else
  echo "plasma_theme_installed: no"
fi
for kind in "${extra[@]}"; do
  printf 'startup_%s_map_ms: %.1f ms\n' "$kind" "$(col "$kind" 1)"
  printf 'peak_rss_%s_mib: %.1f MiB\n' "$kind" "$(calc "$(col "$kind" 2) / 1024")"
  printf 'peak_rss_%s_ratio_to_x11: %.2f x\n' "$kind" "$(calc "$(col "$kind" 2) / $game_hwm")"
  printf 'peak_rss_%s_paused_mib: %.1f MiB\n' "$kind" "$(calc "$(col "$kind" 7) / 1024")"
  printf 'idle_cpu_%s_splash_ms: %.1f ms\n' "$kind" "$(col "$kind" 3)"
  printf 'idle_cpu_%s_paused_ms: %.1f ms\n' "$kind" "$(col "$kind" 5)"
  printf 'idle_wakeups_%s_paused: %s\n' "$kind" "$(col "$kind" 6)"
  printf 'gl_libraries_%s: %s\n' "$kind" "$(col "$kind" 8)"
done
