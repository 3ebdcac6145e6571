#!/usr/bin/env bash
# The real program under KWin's Wayland compositor (kwin_wayland on a virtual output, with its Xwayland),
# as a player on Plasma's Wayland session meets it: on the X11 path (the default there) and natively, the
# splash at start gives way to the game window on a key and, in another run, on a click, with the splash's
# empty title. Input goes through KWin, from its fake-input interface; KWin's own scripting says which
# windows it manages and which holds the keyboard.
#
# usage: kwin_wayland_end_to_end.sh THUMPALOO KWIN_FAKE_INPUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../leash.sh"
source "$here/kwin_scripting.sh"
leash_self "$@"
program=$1
input=$2

for tool in kwin_wayland dbus-daemon dbus-send xprop; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done
scratch=$(mktemp -d)
leash_on_exit 'rm -rf "$scratch"'
APP_PID=
fail() {
  echo "FAIL: $*"
  [ -s "$scratch/stderr" ] && sed 's/^/  program: /' "$scratch/stderr"
  grep -av 'thumpaloo-query' "$scratch/kwin.log" 2>/dev/null | tail -n 20 | sed 's/^/  kwin: /'
  exit 1
}
wait_for() { local i; for ((i = 0; i < $1; i++)); do eval "$2" && return 0; sleep 0.1; done; return 1; }

export XDG_RUNTIME_DIR=$scratch/runtime XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache \
  XDG_DATA_HOME=$scratch/data
mkdir -m 0700 "$XDG_RUNTIME_DIR"
mkdir "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION
# KWin's scripting answers on a bus of its own; the program gets none, as in the rest of the suite.
leash dbus-daemon --session --nofork --address="unix:path=$scratch/bus" >"$scratch/bus.log" 2>&1
wait_for 100 '[ -S "$scratch/bus" ]' || fail "the session bus did not start"
on_bus=(env DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/bus")
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus

# The installed binary carries a file capability, which a container's bounding set may lack (the kernel then
# refuses to run it); a copy has none.
cp "$(command -v kwin_wayland)" "$scratch/kwin_wayland"
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
# KWin's first client writes out the Xwayland display it gives its clients.
printf '#!/bin/sh\necho "$DISPLAY" >"%s/display.new" && mv "%s/display.new" "%s/display"\n' \
  "$scratch" "$scratch" "$scratch" >"$scratch/first-client"
chmod +x "$scratch/first-client"
export WAYLAND_DISPLAY=thumpaloo-kwin-test
leash "${on_bus[@]}" KWIN_COMPOSE=Q KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES=kwin_scripting.debug=true \
  "$scratch/kwin_wayland" --virtual --xwayland --socket "$WAYLAND_DISPLAY" --width 1280 --height 1024 \
  "$scratch/first-client" >"$scratch/kwin.log" 2>&1
kwin_pid=$LEASH_PID
for _ in $(seq 1200); do
  [ -s "$scratch/display" ] && break
  kill -0 "$kwin_pid" 2>/dev/null || fail "kwin_wayland ended at start"
  sleep 0.1
done
[ -s "$scratch/display" ] || fail "kwin_wayland did not start within 120 s"
xdisplay=$(cat "$scratch/display")
# A virtual output has no input devices until the first fake input; Xwayland must be up (KWin 6 starts it
# for its first X client) when the seat gains them, since Qt 6.8's xcb crashes when Xwayland's pointer
# changes under it.
DISPLAY=$xdisplay xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || true
"$input" move 1270 1014 wait 100 click key 42 || fail "KWin took no fake input"

# KWin's view of the program's windows, one a line: caption|x y w h|stacking order|active (1 or 0).
windows() { kwin_windows_of "$scratch" "$APP_PID" "${on_bus[@]}"; }
# Prints the geometry of the program's window captioned $1; with $2 = active, only while it is the active one.
window() { windows | awk -F'|' -v t="$1" -v a="${2:-}" '$1 == t && (a == "" || $4 == 1) { print $2; found = 1; exit } END { exit !found }'; }

start() {
  leash env QT_QPA_PLATFORM="$1" DISPLAY="$xdisplay" "$program" >"$scratch/stdout" 2>"$scratch/stderr"
  APP_PID=$LEASH_PID
}
stop() {
  leash_stop "$APP_PID"
  APP_PID=
}

passed=0
# run PLATFORM PATH HOW: the splash at start, then a key (HOW = key) or a click on it.
run() {
  local platform=$1 path=$2 how=$3 splash x y
  start "$platform"
  wait_for 300 'splash=$(window "")' || fail "$path: no splash without a caption"
  # A key pressed before the splash holds the keyboard would go to whatever held it: a player sees the
  # splash first. A click needs no keyboard.
  if [ "$how" = key ]; then
    wait_for 300 'window "" active >/dev/null' || fail "$path: KWin gave the splash no keyboard"
    "$input" key 30
  else
    read -r x y _ <<<"$splash"
    "$input" move $((x + 17)) $((y + 13)) wait 100 click
  fi
  wait_for 300 'window Thumpaloo >/dev/null' || {
    kill -0 "$APP_PID" 2>/dev/null || fail "$path: the program ended after a $how on the splash"
    fail "$path: a $how on the splash did not bring the game window"
  }
  wait_for 100 '! window "" >/dev/null' || fail "$path: a $how left the splash up"
  wait_for 100 'window Thumpaloo active >/dev/null' || fail "$path: the game window did not get the keyboard"
  # Nothing on stderr, but that there is no sound: the suite's machine may have no sound device.
  if grep -qv '^thumpaloo: no sound' "$scratch/stderr"; then fail "$path: the program wrote to stderr"; fi
  stop
  echo "ok: $path: a $how on the splash at start brings the game window"
  passed=$((passed + 1))
}

run xcb "X11 (Xwayland)" key
run xcb "X11 (Xwayland)" click
run wayland "native Wayland" key
run wayland "native Wayland" click
echo "$passed passed, 0 failed"
