#!/usr/bin/env bash
# The real program under KWin's X11 window manager (kwin_x11 on a private Xvfb), as a Plasma player meets
# it: the splash at start gives way to the game window on a key and, in a second run, on a click; the
# About splash does the same; the splash keeps its empty title, its place and its hint to stay out of the
# task bar. KWin takes a left click on a splash window for itself and gives such a window no keyboard.
#
# usage: kwin_end_to_end.sh THUMPALOO
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../leash.sh"
source "$here/../faults/xdriver.sh"
leash_self "$@"
program=$1

command -v kwin_x11 >/dev/null || { echo "FAIL: kwin_x11 is missing (scripts/setup.sh installs kwin-x11)"; exit 1; }
scratch=$(mktemp -d)
leash_on_exit 'rm -rf "$scratch"'
APP_PID=
fail() {
  echo "FAIL: $*"
  [ -s "$scratch/stderr" ] && sed 's/^/  program: /' "$scratch/stderr"
  [ -s "$scratch/kwin.log" ] && sed 's/^/  kwin: /' "$scratch/kwin.log" | tail -n 20
  exit 1
}

x_start "$scratch" || exit 1
export QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME
# No compositing (Xvfb has no GL) and no session bus: KWin manages windows without either.
KWIN_COMPOSE=N leash kwin_x11 >"$scratch/kwin.log" 2>&1
kwin_pid=$LEASH_PID

# KWin is up once its check window names it; a slow machine may take many seconds.
kwin_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"KWin"'
}
for _ in $(seq 1200); do
  kwin_ready && break
  kill -0 "$kwin_pid" 2>/dev/null || fail "kwin_x11 ended at start"
  sleep 0.1
done
kwin_ready || fail "kwin_x11 did not start within 120 s"

start() {
  leash "$program" >"$scratch/stdout" 2>"$scratch/stderr"
  APP_PID=$LEASH_PID
}

stop() {
  leash_stop "$APP_PID"
  APP_PID=
}

# Waits for the program's splash and checks what it is; sets SPLASH. (Set, not printed: a failure in a
# command substitution would end the script with its message swallowed.)
splash_up() {
  local splash="" id
  # The program's one visible window with no caption; the game window stays up under the About splash.
  for _ in $(seq 300); do
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
      [ -z "$(xdotool getwindowname "$id" 2>/dev/null)" ] && splash=$id && break
    done
    [ -n "$splash" ] && break
    alive || fail "the program ended"
    sleep 0.1
  done
  [ -n "$splash" ] || fail "no splash window without a caption"
  xprop -id "$splash" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "the splash would show in the task bar"
  # No frame: a window of the splash type gets none anyway, an ordinary one asks for none.
  if ! xprop -id "$splash" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_SPLASH; then
    local flags decorations
    read -r _ _ flags _ decorations _ <<<"$(xprop -id "$splash" _MOTIF_WM_HINTS | tr -d ',')"
    [ $((${flags:-0} & 2)) -eq 2 ] && [ $((${decorations:-1})) -eq 0 ] || fail "the splash asks for a frame"
  fi
  eval "$(xdotool getwindowgeometry --shell "$splash")"
  [ "$X,$Y,$WIDTH,$HEIGHT" = "258,212,498,289" ] || fail "the splash is at $X,$Y size ${WIDTH}x$HEIGHT"
  SPLASH=$splash
}

# Waits for the splash $1 to hold the keyboard: a key pressed before would go to whatever held it.
wait_focus() {
  for _ in $(seq 300); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "KWin gave the splash no keyboard"
}

# Waits for the splash $2 to go after $1 and the game window to be up; sets GAME.
game_after() {
  local what=$1 splash=$2 game
  game=$(window_of '^Thumpaloo$' 300) || fail "$what on the splash did not bring the game window"
  for _ in $(seq 100); do
    xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | grep -qx "$splash" || break
    sleep 0.1
  done
  xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | grep -qx "$splash" && fail "$what left the splash up"
  GAME=$game
}

about() {
  local game=$1 menu="" about=""
  x_settled "$game" || fail "the game window did not settle"
  # A second click only if the first opened nothing within 10 s (a click on an open menu would close it).
  for _ in 1 2; do
    xdotool mousemove --window "$game" 112 9 click 1
    for _ in $(seq 100); do
      menu=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | grep -vx "$game" | head -n 1 || true)
      [ -n "$menu" ] && break 2
      sleep 0.1
    done
  done
  [ -n "$menu" ] || fail "the Help menu did not open"
  xdotool mousemove --window "$menu" 20 10 click 1
}

# First run: a key on the splash at start, then on the About splash.
start
splash_up
wait_focus "$SPLASH"
xdotool key a
game_after "a key" "$SPLASH"
echo "ok: a key on the splash at start brings the game window"
about "$GAME"
splash_up
wait_focus "$SPLASH"
xdotool key space
game_after "a key on the About splash" "$SPLASH"
echo "ok: a key on the About splash brings the game back"
stop

# Second run: a left click on the splash at start, then on the About splash.
start
splash_up
xdotool mousemove --sync 275 225 click 1
game_after "a click" "$SPLASH"
echo "ok: a click on the splash at start brings the game window"
about "$GAME"
splash_up
xdotool mousemove --sync 275 225 click 1
game_after "a click on the About splash" "$SPLASH"
echo "ok: a click on the About splash brings the game back"
stop
echo "4 passed, 0 failed"
