#!/usr/bin/env bash
# A random player on the real program under a private Xvfb: clicks, keys, menu choices and a random answer
# to every question, for a bounded time. The program must either run on or have ended through one of its
# own exits with status 0 (then it is started again); it must never crash and never show two message boxes
# at once. THUMPALOO_MONKEY_SEED repeats a run's choices; THUMPALOO_MONKEY_SECONDS sets its length (120).
# usage: monkey.sh BIN_DIR CLOSE_WINDOW_TOOL
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$1 closer=$2
source "$here/../leash.sh"
leash_self "$@"
source "$here/../faults/xdriver.sh"
[ -x "$bin/thumpaloo" ] && [ -x "$closer" ] || { echo "usage: $0 BIN_DIR CLOSE_WINDOW_TOOL"; exit 2; }

seed=${THUMPALOO_MONKEY_SEED:-$(( $(date +%s%N) % 32768 ))}
seconds=${THUMPALOO_MONKEY_SECONDS:-120}
RANDOM=$seed
echo "monkey: seed $seed, $seconds s (rerun with THUMPALOO_MONKEY_SEED=$seed)"

scratch=$(mktemp -d)
APP_PID=
leash_on_exit 'rm -rf "$scratch"'
steps=0 runs=0 ends=0 answers=0 last="" last_box=""
declare -A titles
fail() {
  echo "FAIL (seed $seed, run $runs, step $steps, after: $last): $*"
  [ -s "$scratch/stderr.$runs" ] && sed 's/^/  stderr: /' "$scratch/stderr.$runs"
  exit 1
}

copy_program "$bin" "$scratch/app"
x_start "$scratch"

start_program() {
  runs=$((runs + 1))
  leash "$scratch/app/thumpaloo" >/dev/null 2>"$scratch/stderr.$runs"
  APP_PID=$LEASH_PID
  window_of "" >/dev/null || fail "no window after start"
}

# The program's open message boxes: its dialog windows.
boxes() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$id"
  done
  return 0
}

pick() { echo $((RANDOM % $1)); }

# One random move of the player while no box is open.
play_move() {
  local r=$(pick 100)
  if ((r < 28)); then last="hole press"; press_hole "$(pick 9)" "$(( $(pick 10) < 8 ? 1 : ($(pick 2) ? 2 : 3) ))"
  elif ((r < 36)); then last="sweep"; sweep_holes
  elif ((r < 48)); then last="Start"; press_start
  elif ((r < 51)); then last="Stop"; press_stop
  elif ((r < 53)); then last="Exit button"; press_exit
  elif ((r < 56)); then last="surface click"; click_surface
  elif ((r < 61)); then last="click anywhere"; xdotool mousemove $((CX + $(pick 592))) $((MENU_TOP + $(pick 506))) click --delay 1 1
  elif ((r < 63)); then last="File > New Game"; menu_choose 0 0
  elif ((r < 64)); then last="File > Exit"; menu_choose 0 1
  elif ((r < 68)); then local n=$(( $(pick 4) + 1 )); last="level $n"; menu_choose 1 0 "$n"
  elif ((r < 70)); then last="About"; menu_choose 2 0
  elif ((r < 75)); then
    local keys=(a s d q w x z space Return Tab 1 2 3 F1 Left Down)
    last="key"; xdotool key "${keys[$(pick ${#keys[@]})]}"
  elif ((r < 77)); then last="Esc"; xdotool key Escape
  elif ((r < 78)); then last="Ctrl+X"; xdotool key ctrl+x
  elif ((r < 79)); then
    last="close box"
    local game
    game=$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Thumpaloo$' 2>/dev/null | head -n1 || true)
    [ -n "$game" ] && "$closer" "$game"
  elif ((r < 85)); then
    last="wait"; sleep "0.$(( $(pick 4) + 1 ))"
  else
    last="hole press"; press_hole "$(pick 9)"
  fi
}

# A steady player: only presses on the holes and short waits, so the ticks reach a checkpoint.
steady_move() {
  local r=$(pick 10)
  if ((r < 5)); then last="sweep"; sweep_holes
  elif ((r < 8)); then last="hole press"; press_hole "$(pick 9)"
  else last="wait"; sleep 0.1
  fi
}

# A random answer to the open box: Yes or OK, No, or a click somewhere on it.
answer_move() {
  local box=$1 r=$(pick 10) title
  answers=$((answers + 1))
  title=$(xdotool getwindowname "$box" 2>/dev/null || true)
  [ "$box" = "$last_box" ] || titles[${title:-(no title)}]=$(( ${titles[${title:-(no title)}]:-0} + 1 ))
  last_box=$box
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  if ((r < 4)); then last="answer Return"; xdotool key Return
  elif ((r < 8)); then last="answer Escape"; xdotool key Escape
  else
    last="click on the box"
    eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null)" || return 0
    xdotool mousemove $((X + $(pick "$WIDTH"))) $((Y + $(pick "$HEIGHT"))) click --delay 1 1
  fi
}

start_program
# The game window's fixed place on a bare server, below its menu bar.
CX=212 CY=152 MENU_TOP=$((152 - 19))
began_at=$(date +%s)
deadline=$((began_at + seconds))
steady=0 checkpoints=0
# Every 30 s: 10 s of anything at all, then 20 s of steady play from level 4 up to its checkpoint.
while (( $(date +%s) < deadline )); do
  steps=$((steps + 1))
  if ! alive; then
    status=0
    wait "$APP_PID" || status=$?
    APP_PID=
    ((status < 128)) || fail "crashed with signal $((status - 128))"
    ((status == 0)) || fail "ended with status $status"
    grep -q "error" "$scratch/stderr.$runs" && fail "an error was reported"
    ends=$((ends + 1))
    start_program
    continue
  fi
  open=$(boxes)
  count=$(printf '%s' "$open" | grep -c . || true)
  ((count <= 1)) || fail "$count message boxes open at once"
  # A move that finds nothing to act on (a window just gone) is no failure of the program.
  began=$(date +%s%N)
  if (( ($(date +%s) - began_at) % 30 >= 10 )); then
    if ((steady == 0 && count == 0)); then
      steady=1
      last="steady play from level 4"
      xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Thumpaloo$' >/dev/null 2>&1 || leave_splash >/dev/null || true
      menu_choose 1 0 4 || true
      press_start || true
      continue
    fi
  else
    steady=0
  fi
  if ((count == 1)) && (( $(pick 10) < 8 )); then
    answer_move "$open" || true
  elif ((steady)); then
    steady_move || true
  else
    play_move || true
  fi
  [ -n "${THUMPALOO_MONKEY_TRACE:-}" ] && echo "  $steps: $last ($(( ($(date +%s%N) - began) / 1000000 )) ms, $count box)"
done
grep -q "error" "$scratch/stderr.$runs" && fail "an error was reported"
echo "ok: seed $seed: $steps moves, $answers answers, $runs runs, $ends ended through the program's own exits with status 0"
for title in "${!titles[@]}"; do echo "  boxes titled \"$title\": ${titles[$title]}"; done
