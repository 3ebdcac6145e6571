#!/usr/bin/env bash
# The real program under Xvfb, as a player meets it: the splash first, a click brings the game
# window, Esc asks "마침" and Esc there keeps the game, About and a close request to the splash
# bring the game back, the close box asks "마침" and Enter ends with 0.
set -euo pipefail
source "$(dirname "$0")/../leash.sh"
source "$(dirname "$0")/../faults/xdriver.sh"
leash_self "$@"
program=$1
closer=$2

if [ -z "${THUMPALOO_E2E_INSIDE:-}" ]; then
  export THUMPALOO_E2E_INSIDE=1
  exec timeout 100 "$(dirname "$0")/../with_xvfb.sh" "$0" "$@"
fi

export QT_QPA_PLATFORM=xcb
leash "$program" >/dev/null 2>&1
pid=$LEASH_PID

fail() {
  echo "FAIL: $*"
  exit 1
}

# Prints the first visible window whose title matches $1, within about 10 s.
wait_for_window() {
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# The splash: the program's only visible window, with no caption.
splash=$(APP_PID=$pid window_of "") || fail "no splash window"
[ -z "$(xdotool getwindowname "$splash")" ] || fail "the splash has a caption"
sleep 0.5
xdotool search --onlyvisible --name '^Thumpaloo$' >/dev/null 2>&1 && fail "the game window shows before the splash is dismissed"
# With no window manager to move them, the clients sit where they were placed: the splash's
# 492 x 283 client (inside a 3-pixel dialog border) at 261, 215.
eval "$(xdotool getwindowgeometry --shell "$splash")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "258,212,498,289" ] || fail "the splash is at $X,$Y size ${WIDTH}x$HEIGHT"
props=$(xprop -id "$splash" _NET_WM_STATE _NET_WM_WINDOW_TYPE)
grep -q '_NET_WM_STATE_SKIP_TASKBAR' <<<"$props" || fail "the splash would show in the task bar"
grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_SPLASH' <<<"$props" || fail "the splash is not a splash window"
echo "ok: splash first, game window hidden"

# A click on the splash's bare surface brings the game window.
xdotool mousemove 275 225 click 1
game=$(wait_for_window '^Thumpaloo$') || fail "a click on the splash did not bring the game window"
xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$splash" && fail "the splash stayed"
# The game's 592 x 487 client, below the menu bar, at 212, 152.
eval "$(xdotool getwindowgeometry --shell "$game")"
[ "$X" -eq 212 ] && [ "$WIDTH" -eq 592 ] && [ $((Y + HEIGHT)) -eq $((152 + 487)) ] ||
  fail "the game window is at $X,$Y size ${WIDTH}x$HEIGHT"
# A close box but no minimise or maximise box, and no way to resize.
read -r _ _ flags functions decorations _ <<<"$(xprop -id "$game" _MOTIF_WM_HINTS | tr -d ',')"
[ $((flags & 3)) -eq 3 ] && [ $((functions & 0x38)) -eq $((0x20)) ] && [ $((decorations & 0x60)) -eq 0 ] ||
  fail "the game window's frame hints are $flags $functions $decorations"
hints=$(xprop -id "$game" WM_NORMAL_HINTS)
min=$(sed -n 's/.*minimum size: \(.*\)/\1/p' <<<"$hints")
max=$(sed -n 's/.*maximum size: \(.*\)/\1/p' <<<"$hints")
[ -n "$min" ] && [ "$min" = "$max" ] || fail "the game window can be resized ($min .. $max)"
echo "ok: a click brings the game window"

# Esc on the game window asks "마침"; Esc on the question keeps the game.
xdotool windowfocus --sync "$game"
xdotool key Escape
box=$(wait_for_window '^마침$') || fail "Esc showed no window titled 마침"
xdotool windowfocus --sync "$box"
xdotool key Escape
wait_gone '^마침$' || fail "Esc did not close the question"
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "the program ended on No"
xdotool search --onlyvisible --name '^Thumpaloo$' >/dev/null || fail "the game window went away on No"
echo "ok: Esc asks, and No keeps the game"

# Help > About shows the splash again; a close request to it (Alt+F4) dismisses it like a click.
xdotool mousemove --window "$game" 112 9 click 1
menu=""
for _ in $(seq 50); do
  menu=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$game" | head -n 1 || true)
  [ -n "$menu" ] && break
  sleep 0.1
done
[ -n "$menu" ] || fail "the Help menu did not open"
xdotool mousemove --window "$menu" 20 10 click 1
about=""
for _ in $(seq 50); do
  about=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -vx "$game" | head -n 1 || true)
  [ -n "$about" ] && [ -z "$(xdotool getwindowname "$about")" ] && [ "$about" = "$splash" ] && break
  about=""
  sleep 0.1
done
[ -n "$about" ] || fail "Help > About did not show the splash"
xprop -id "$splash" _NET_WM_STATE | grep -q '_NET_WM_STATE_SKIP_TASKBAR' || fail "the About splash would show in the task bar"
"$closer" "$splash"
for _ in $(seq 50); do
  xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$splash" || break
  sleep 0.1
done
xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -qx "$splash" && fail "a close request left the splash up"
kill -0 "$pid" 2>/dev/null || fail "a close request to the splash ended the program"
xdotool search --onlyvisible --name '^Thumpaloo$' >/dev/null || fail "no window is left after the splash closed"
echo "ok: About shows the splash, and closing it brings the game back"

# The close box asks "마침"; Enter (Yes) ends the program with status 0.
"$closer" "$game"
box=$(wait_for_window '^마침$') || fail "the close box showed no window titled 마침"
xdotool windowfocus --sync "$box"
xdotool key Return
APP_PID=$pid wait_end 10 || fail "Enter on the close question did not end the program"
[ "$APP_STATUS" -eq 0 ] || fail "the program ended with status $APP_STATUS"
echo "ok: the close box asks, and Yes ends with status 0"
echo "5 passed, 0 failed"
