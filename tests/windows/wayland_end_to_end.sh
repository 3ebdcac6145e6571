#!/usr/bin/env bash
# The real program on native Wayland, as a player meets it, and every title exactly as the compositor
# receives it: the splash first with no title, a click brings the game window "Thumpaloo", Esc asks
# "마침" (a dialog of the game window) and Esc there keeps the game, whose keyboard Esc then reaches
# again, About shows the splash again as a dialog of the game window, and once it is dismissed Esc,
# with no click on the game, then Enter on "마침" ends with 0. Every fixed-size window gives
# the compositor one size as both minimum and maximum. With Qt's frames off, as the game asks where
# the compositor draws frames, no GL stack is loaded. In a Wayland session with an X server and no
# QT_QPA_PLATFORM the game comes up on X11; a QT_QPA_PLATFORM of the player's own stands.
#
# weston runs on its X11 backend inside a private Xvfb, so xdotool drives a real seat; its debug
# scene graph says where each window is and what title it has.
#
# usage: wayland_end_to_end.sh PROGRAM
set -euo pipefail
program=$1

for tool in Xvfb weston weston-debug xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

if [ -z "${THUMPALOO_WL_E2E_INSIDE:-}" ]; then
  export THUMPALOO_WL_E2E_INSIDE=1
  # An X server of our own, numbered by itself, for weston's window and for the X11 run.
  exec timeout -k 5 150 env THUMPALOO_XVFB_SCREEN=1280x1024x24 "$(dirname "$0")/../with_xvfb.sh" "$0" "$@"
fi

# The servers and the game end with this script, however it ends (tests/leash.sh).
source "$(dirname "$0")/../leash.sh"
source "$(dirname "$0")/../faults/xdriver.sh"
leash_self "$@"
scratch=$(mktemp -d)
leash_on_exit 'rm -rf "$scratch"'
game=

fail() {
  echo "FAIL: $*"
  [ -s "$scratch/weston.log" ] && { echo "--- weston log"; tail -n 20 "$scratch/weston.log"; }
  exit 1
}

# A compositor of our own: private runtime directory and socket, no panel, no keyboard, no animations.
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=thumpaloo-e2e
cat >"$scratch/weston.ini" <<'INI'
[core]
idle-time=0
[shell]
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
[input-method]
path=
INI
leash weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 --socket="$WAYLAND_DISPLAY" \
  --config="$scratch/weston.ini" --debug --idle-time=0 >"$scratch/weston.log" 2>&1
weston_pid=$LEASH_PID
for _ in $(seq 200); do
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && weston-debug -l >/dev/null 2>&1 && break
  kill -0 "$weston_pid" 2>/dev/null || fail "weston did not start"
  sleep 0.05
done
weston-debug -l >/dev/null 2>&1 || fail "weston's debug interface did not come up"

# The game's top-level windows as the compositor holds them: "x y width height<TAB>title", one a line.
toplevels() {
  timeout 5 weston-debug scene-graph 2>/dev/null | awk -v pid="PID $1," '
    /role xdg_toplevel/ && index($0, pid) {
      title = $0; sub(/.*top-level window \x27/, "", title); sub(/\x27 of .*/, "", title); want = 1; next }
    want && /position:/ {
      gsub(/[(),]/, " "); print $2, $3, $5 - $2, $6 - $3 "\t" title; want = 0 }'
}
# Waits (about 10 s) for a window of the game titled exactly $2 and prints its "x y width height".
wait_for_title() {
  local line
  for _ in $(seq 100); do
    line=$(toplevels "$1" | awk -F'\t' -v t="$2" '$2 == t { print $1; exit }')
    [ -n "$line" ] && { echo "$line"; return 0; }
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
wait_no_title() {
  for _ in $(seq 100); do
    toplevels "$1" | awk -F'\t' -v t="$2" '$2 == t { found = 1 } END { exit !found }' || return 0
    sleep 0.1
  done
  return 1
}
# weston's X11 backend moves its pointer by the X pointer's steps, but sets it where the X pointer
# enters its window: so the pointer leaves the window and comes back in at the spot.
click_at() {
  xdotool mousemove 1200 1000
  sleep 0.1
  xdotool mousemove "$1" "$2"
  sleep 0.2
  xdotool click 1
}
key() {
  sleep 0.2
  xdotool key "$1"
}
gl_libraries() { grep -o -E '/[^ ]*(libEGL_mesa|_dri|libLLVM|libgbm|wayland-egl)[^ /]*\.so[^ ]*' "/proc/$1/maps" | sort -u || true; }
hwm_mib() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }

unset QT_WAYLAND_DISABLE_WINDOWDECORATION QT_WAYLAND_CLIENT_BUFFER_INTEGRATION QT_QPA_PLATFORMTHEME

# --- The whole way through, on Wayland, with every request the game sends to the compositor logged.
leash env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$program" >/dev/null 2>"$scratch/protocol.log"
game=$LEASH_PID

read -r x y w h < <(wait_for_title "$game" "") || fail "no splash with an empty title"
[ "$w,$h" = "498,289" ] || fail "the splash is ${w}x$h"
sleep 0.5
[ "$(toplevels "$game" | wc -l)" -eq 1 ] || fail "windows besides the splash: $(toplevels "$game" | cut -f2 | tr '\n' '|')"
grep -q 'set_app_id("io.github.thumpaloo.Thumpaloo")' "$scratch/protocol.log" || fail "no app id for the menu entry"
echo "ok: splash first with no title, the game window hidden"

click_at $((x + 12)) $((y + 12))
read -r gx gy gw gh < <(wait_for_title "$game" "Thumpaloo") || fail "a click on the splash did not bring the game window"
wait_no_title "$game" "" || fail "the splash stayed"
echo "ok: a click brings the game window 'Thumpaloo'"

# Qt's title bar offers a maximise button (right of centre, the second from the right edge) even on a
# window of fixed size. The game withdraws Qt's request at once, so the compositor never grants it: weston
# would end the connection at the next frame of the fixed size in a maximised state, and let go of the
# state only at a change of focus. The window keeps its place and size, and its next frames are fine.
[ $((gh - 506)) -gt 0 ] || fail "Qt drew no title bar on a compositor that draws none"
game_toplevel=$(grep 'set_title("Thumpaloo")' "$scratch/protocol.log" | tail -n 1 | grep -o -E 'xdg_toplevel[@#][0-9]+')
[ -n "$game_toplevel" ] || fail "no title Thumpaloo in the protocol log"
before=$(wc -l <"$scratch/protocol.log")
click_at $((gx + gw - 40)) $((gy + 15))
for _ in $(seq 100); do
  grep -q 'unset_maximized()' "$scratch/protocol.log" && break
  sleep 0.1
done
grep -q 'set_maximized()' "$scratch/protocol.log" || fail "the maximise button asked nothing of the compositor"
grep -q 'unset_maximized()' "$scratch/protocol.log" || fail "the maximised request was not withdrawn"
# A frame of the game window after the click: the Stop button's press and release repaint it.
sleep 0.5
stop_mark=$(wc -l <"$scratch/protocol.log")
click_at $((gx + 194)) $((gy + (gh - 506) + 418))
for _ in $(seq 100); do
  tail -n +"$stop_mark" "$scratch/protocol.log" | grep -q -E 'wl_surface[@#][0-9]+\.commit\(\)' && break
  sleep 0.1
done
# A configure with a size of its own is the maximised state granted (the others leave the size to us).
! tail -n +"$before" "$scratch/protocol.log" | grep -E "${game_toplevel}\.configure\([1-9]" >&2 ||
  fail "the compositor granted the maximised state (above)"
tail -n +"$stop_mark" "$scratch/protocol.log" | grep -q -E 'wl_surface[@#][0-9]+\.commit\(\)' ||
  fail "no frame of the game window after the click on Stop"
for _ in $(seq 50); do
  [ "$(wait_for_title "$game" "Thumpaloo")" = "$gx $gy $gw $gh" ] && break
  sleep 0.1
done
[ "$(wait_for_title "$game" "Thumpaloo")" = "$gx $gy $gw $gh" ] ||
  fail "after maximise the game window is at $(wait_for_title "$game" "Thumpaloo"), not $gx $gy $gw $gh"
kill -0 "$game" 2>/dev/null ||
  fail "the game ended at a frame after the maximise button: $(grep -m1 'error' "$scratch/protocol.log")"
echo "ok: Qt's maximise button leaves the fixed-size game window as it was"

key Escape
wait_for_title "$game" "마침" >/dev/null || fail "Esc showed no window titled 마침"
key Escape
wait_no_title "$game" "마침" || fail "Esc did not close the question"
sleep 0.3
kill -0 "$game" 2>/dev/null || fail "the program ended on No"
wait_for_title "$game" "Thumpaloo" >/dev/null || fail "the game window went away on No"
echo "ok: Esc asks 마침, and No keeps the game"

# The keyboard comes back to the game window with the question gone, with no click.
key Escape
wait_for_title "$game" "마침" >/dev/null || fail "Esc after the question showed no window titled 마침"
key Escape
wait_no_title "$game" "마침" || fail "Esc did not close the second question"
echo "ok: the game window has the keyboard again after a question"

# The question box's title bar is the game's own, as Qt's would offer minimise and maximise: clicks where
# Qt has them ask nothing of the compositor and leave the box as it was, and its close button answers as
# Esc does.
key Escape
read -r bx by bw bh < <(wait_for_title "$game" "마침") || fail "Esc showed no third question"
before=$(wc -l <"$scratch/protocol.log")
click_at $((bx + bw - 40)) $((by + 12))
click_at $((bx + bw - 63)) $((by + 12))
sleep 0.3
[ "$(wait_for_title "$game" "마침")" = "$bx $by $bw $bh" ] ||
  fail "the box is at $(wait_for_title "$game" "마침") after clicks on its title bar, not $bx $by $bw $bh"
! tail -n +"$before" "$scratch/protocol.log" | grep -E 'set_(maximized|minimized)\(\)' >&2 ||
  fail "a click on the box's title bar asked the compositor (above)"
click_at $((bx + bw - 13)) $((by + 12))
wait_no_title "$game" "마침" || fail "the box's close button did not close it"
sleep 0.3
kill -0 "$game" 2>/dev/null || fail "the program ended at the box's close button"
echo "ok: the question box's title bar has no minimise or maximise, and its close button answers No"

# Help > About: the menu bar sits under whatever title bar Qt draws (the window's height beyond 506).
frame=$((gh - 506))
click_at $((gx + 115)) $((gy + frame + 9))
sleep 0.5
click_at $((gx + 143)) $((gy + frame + 30))
read -r x y w h < <(wait_for_title "$game" "") || fail "Help > About did not show the splash"
click_at $((x + 12)) $((y + 12))
wait_no_title "$game" "" || fail "a click did not dismiss the About splash"
wait_for_title "$game" "Thumpaloo" >/dev/null || fail "no game window after About"
echo "ok: About shows the splash, and a click brings the game back"

# No click on the game first: the splash gone, the keyboard is the game window's again.
key Escape
wait_for_title "$game" "마침" >/dev/null || fail "Esc after About showed no window titled 마침"
key Return
APP_PID=$game wait_end 10 || fail "Enter on the question did not end the program"
game=
[ "$APP_STATUS" -eq 0 ] || fail "the program ended with status $APP_STATUS"
echo "ok: Yes ends the program with status 0"

# Each xdg_toplevel the game made, in order: its final title, its parent, and its size limits.
# Object ids are reused, so a get_toplevel starts a new record. An object is "interface@id" in older
# libwayland's log and "interface#id" in newer ones.
awk '
  function flush() { if (id != "") printf "%s|%s|%s|%s\n", title, parent, min, max; id = "" }
  function object_id(text) { sub(/.*xdg_toplevel[@#]/, "", text); sub(/[^0-9].*/, "", text); return text }
  match($0, /get_toplevel\(new id xdg_toplevel[@#][0-9]+\)/) {
    flush(); id = object_id(substr($0, RSTART, RLENGTH)); ids[id] = ++n; title = "?"; parent = "-"; min = max = "" }
  id != "" && match($0, /-> xdg_toplevel[@#][0-9]+\./) && object_id(substr($0, RSTART, RLENGTH)) == id {
    if (match($0, /set_title\(".*"\)/)) title = substr($0, RSTART + 11, RLENGTH - 13)
    if (match($0, /set_parent\(xdg_toplevel[@#][0-9]+\)/)) parent = "toplevel " ids[object_id(substr($0, RSTART, RLENGTH))]
    if (match($0, /set_min_size\([0-9]+, [0-9]+\)/)) min = substr($0, RSTART + 13, RLENGTH - 14)
    if (match($0, /set_max_size\([0-9]+, [0-9]+\)/)) max = substr($0, RSTART + 13, RLENGTH - 14)
    if (index($0, ".destroy()")) flush()
  }
  END { flush() }' "$scratch/protocol.log" >"$scratch/toplevels"
cut -d'|' -f1,2 "$scratch/toplevels" >"$scratch/titles"
printf '%s\n' '|-' 'Thumpaloo|-' '마침|toplevel 2' '마침|toplevel 2' '마침|toplevel 2' '|toplevel 2' '마침|toplevel 2' >"$scratch/expected"
diff -u "$scratch/expected" "$scratch/titles" >&2 ||
  fail "the compositor's last titles and parents differ (above: expected, then sent)"
while IFS='|' read -r title _ min max; do
  [ -n "$min" ] && [ "$min" = "$max" ] || fail "the window '$title' can be resized ($min .. $max)"
done <"$scratch/toplevels"
echo "ok: the compositor holds every title exactly, boxes and About are dialogs of the game window, no window resizes"

# --- As in a GNOME session with no session bus: Qt's title bar still has a close button (the rightmost),
# which asks "마침".
leash env QT_QPA_PLATFORM=wayland XDG_CURRENT_DESKTOP=GNOME "$program" >/dev/null 2>"$scratch/gnome.log"
game=$LEASH_PID
read -r x y _ < <(wait_for_title "$game" "") || fail "no splash as on GNOME"
click_at $((x + 12)) $((y + 12))
read -r gx gy gw gh < <(wait_for_title "$game" "Thumpaloo") || fail "no game window as on GNOME"
[ $((gh - 506)) -gt 0 ] || fail "Qt drew no title bar as on GNOME"
click_at $((gx + gw - 17)) $((gy + 15))
wait_for_title "$game" "마침" >/dev/null || fail "Qt's title bar as on GNOME with no bus has no close button"
key Return
APP_PID=$game wait_end 10 || fail "Enter on the question did not end the program"
game=
[ ! -s "$scratch/gnome.log" ] || fail "the program wrote to stderr: $(head -n 3 "$scratch/gnome.log")"
echo "ok: as on GNOME with no session bus, Qt's title bar closes the game window"

# --- Where the compositor draws the frames (as the game asks of Qt then): no GL stack at all.
leash env QT_QPA_PLATFORM=wayland QT_WAYLAND_DISABLE_WINDOWDECORATION=1 "$program" >/dev/null 2>&1
game=$LEASH_PID
read -r x y _ < <(wait_for_title "$game" "") || fail "no splash without Qt's frames"
click_at $((x + 12)) $((y + 12))
wait_for_title "$game" "Thumpaloo" >/dev/null || fail "no game window without Qt's frames"
sleep 0.5
libs=$(gl_libraries "$game")
[ -z "$libs" ] || fail "GL libraries loaded by a raster program: $libs"
echo "ok: no GL stack without Qt's frames (peak memory $(hwm_mib "$game") MiB at the game window)"
kill "$game"
wait "$game" 2>/dev/null || true
game=

# --- A Wayland session with an X server, and the player chose no plugin: the game comes up on X11.
leash env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland "$program" >/dev/null 2>&1
game=$LEASH_PID
splash=$(APP_PID=$game window_of "") || fail "no splash on the X server in a Wayland session with one"
[ -z "$(toplevels "$game")" ] || fail "the game also showed a Wayland window"
echo "ok: in a Wayland session with an X server the game runs on X11"

# The player's own choice stands: QT_QPA_PLATFORM=wayland in that session stays on Wayland.
kill "$game"
wait "$game" 2>/dev/null || true
leash env QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland "$program" >/dev/null 2>&1
game=$LEASH_PID
wait_for_title "$game" "" >/dev/null || fail "QT_QPA_PLATFORM=wayland did not bring a Wayland splash"
echo "ok: the player's QT_QPA_PLATFORM wins"
echo "13 passed, 0 failed"
