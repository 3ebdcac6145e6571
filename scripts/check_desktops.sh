#!/usr/bin/env bash
# Runs the game on each desktop this machine can start headless, as a player would, and reports per
# desktop and path: the splash's and the game window's titles, who draws the title bars, whether a key
# dismisses the splash at start, where the question box comes up against the game window, peak memory
# and the libraries of Mesa's GL stack mapped. Everything runs on private displays and sockets.
#
#   scripts/check_desktops.sh [BUILD_DIR]                  # on this machine (default build/)
#   scripts/check_desktops.sh --release trixie [BUILD_DIR] # the same in a root of that release
#                                                          # (scripts/debian_root.sh; --root DIR keeps it)
#   scripts/check_desktops.sh --shots DIR ...              # and screenshots of each step under kwin_wayland
#                                                          # (in a root, DIR is in its source tree)
#
# The desktops: KWin's X11 window manager on Xvfb, as is and as in a Plasma 6 session; weston (nested in
# Xvfb) natively with Qt's own title bars, as is, as in a Plasma 6 session and as in a GNOME session with
# no session bus; KWin's Wayland compositor on a virtual output, through its Xwayland and natively, as is
# and as in a Plasma session, driven through its fake-input interface.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

arguments=("$@")
release=
keep=()
shots=
while (($#)); do
  case $1 in
    --release) release=${2:?--release needs a suite name}; shift 2 ;;
    --root) keep=(--root "${2:?--root needs a directory}"); shift 2 ;;
    --shots) shots=${2:?--shots needs a directory}; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ -n "$release" ]; then
  # The root builds the game alone in its own build/, then runs this script there.
  exec "$root/scripts/debian_root.sh" --release "$release" "${keep[@]}" -- bash -c '
    source scripts/setup.sh
    thumpaloo_install_packages "${THUMPALOO_PACKAGES[@]}" xvfb xauth xdotool x11-utils weston kwin-x11 \
      kwin-wayland xwayland dbus-daemon
    # The Plasma 6 theme for Qt 6; KWin 6 does not start without it and Breeze.
    grep -qsx "VERSION_CODENAME=bookworm" /etc/os-release || thumpaloo_install_packages plasma-integration breeze
    [ -z "$1" ] || thumpaloo_install_packages imagemagick
    [ -f build/CMakeCache.txt ] || cmake --preset play >/dev/null
    cmake --build build -j"$(nproc)" --target thumpaloo >/dev/null
    scripts/check_desktops.sh ${1:+--shots "$1"} build' bash "$shots"
fi
if [ -n "$shots" ]; then
  command -v import >/dev/null || { echo "missing import (imagemagick), which takes the screenshots" >&2; exit 1; }
  mkdir -p "$shots"
  shots=$(cd "$shots" && pwd)
fi

build=$(cd "${1:-$root/build}" && pwd)
program=$build/bin/thumpaloo
[ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
for tool in Xvfb xdotool xprop weston weston-debug kwin_x11 dbus-daemon dbus-send c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

source "$root/tests/leash.sh"
source "$root/tests/xvfb.sh"
leash_self "${arguments[@]}"
scratch=$(mktemp -d)
leash_on_exit 'rm -rf "$scratch"'
export XDG_RUNTIME_DIR=$scratch/runtime DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORMTHEME QT_WAYLAND_DISABLE_WINDOWDECORATION QT_WAYLAND_DECORATION XDG_CURRENT_DESKTOP \
  KDE_FULL_SESSION KDE_SESSION_VERSION
plasma6=(XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=6)

xvfb_start "$scratch" 1280x1024x24 || exit 1
wait_for() { local i; for ((i = 0; i < $1; i++)); do eval "$2" && return 0; sleep 0.1; done; return 1; }
gl_libraries() { { grep -o -E '/[^ ]*(libEGL_mesa|libGLX_mesa|_dri|gallium|libLLVM|libgbm|libglapi|wayland-egl)[^ /]*\.so[^ ]*' "/proc/$1/maps" || true; } | sort -u | wc -l; }
hwm_mib() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status"; }
# Where rectangle "x y w h" $1 sits against $2: within it (and how far its centre is from the other's), or not.
placed() {
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, r, " "); split(b, g, " ");
    dx = (r[1] + r[3] / 2) - (g[1] + g[3] / 2); dy = (r[2] + r[4] / 2) - (g[2] + g[4] / 2)
    if (r[1] >= g[1] && r[2] >= g[2] && r[1] + r[3] <= g[1] + g[3] && r[2] + r[4] <= g[2] + g[4])
      printf "over the game, centre %+d,%+d\n", dx, dy
    else printf "not within the game window (at %d,%d)\n", r[1], r[2] }'
}
report=()
row() { report+=("$(printf '%s|' "$@")"); }

# --- X11, under kwin_x11.
KWIN_COMPOSE=N leash kwin_x11 >"$scratch/kwin.log" 2>&1
kwin=$LEASH_PID
wm_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/ { print $NF }')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q KWin
}
wait_for 1200 wm_ready || { echo "kwin_x11 did not start" >&2; exit 1; }
kwin_version=$(kwin_x11 --version 2>/dev/null | awk '{ print $NF; exit }')

x_geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$X $Y $WIDTH $HEIGHT"; }
x_case() {
  local name=$1 pid splash game box title frame key=no
  shift
  leash env QT_QPA_PLATFORM=xcb "$@" "$program" >/dev/null 2>"$scratch/stderr"
  pid=$LEASH_PID
  wait_for 300 'splash=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1); [ -n "$splash" ]' || {
    row "$name" "X11" "no splash"; leash_stop "$pid"; return; }
  title=$(xdotool getwindowname "$splash")
  wait_for 100 '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$splash" ]' || true
  xdotool key a
  wait_for 100 'game=$(xdotool search --onlyvisible --name "^Thumpaloo$" 2>/dev/null | head -n 1); [ -n "$game" ]' && key=yes
  if [ "$key" = no ]; then
    xdotool mousemove 275 225 click 1
    wait_for 100 'game=$(xdotool search --onlyvisible --name "^Thumpaloo$" 2>/dev/null | head -n 1); [ -n "$game" ]' || {
      row "$name" "X11" "'$title'" "no game window"; leash_stop "$pid"; return; }
  fi
  frame=$(xprop -id "$game" _NET_FRAME_EXTENTS 2>/dev/null | awk -F', ' '/=/ { print ($3 > 0) ? "KWin" : "none" }')
  xdotool windowfocus --sync "$game" 2>/dev/null || true
  xdotool key Escape
  wait_for 100 'box=$(xdotool search --onlyvisible --name "^마침$" 2>/dev/null | head -n 1); [ -n "$box" ]' || box=
  local where="no box"
  if [ -n "$box" ]; then
    where=$(placed "$(x_geometry "$box")" "$(x_geometry "$game")")
    # The window manager's stacking order, bottom first.
    local order
    local id n=0 pb=0 pg=0
    for id in $(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | grep -o '0x[0-9a-f]*'); do
      n=$((n + 1))
      [ $((id)) -eq "$box" ] && pb=$n
      [ $((id)) -eq "$game" ] && pg=$n
    done
    order=below
    [ "$pb" -gt "$pg" ] && order=above
    where="$order, $where"
  fi
  row "$name" "X11" "'$title' / '$(xdotool getwindowname "$game")'" "${frame:-none}" "$key" "$where" \
    "$(hwm_mib "$pid") MiB" "$(gl_libraries "$pid")" "$(wc -l <"$scratch/stderr")"
  leash_stop "$pid"
}
x_case "KWin $kwin_version" 
x_case "KWin $kwin_version, Plasma 6 session" "${plasma6[@]}"
leash_stop "$kwin"

# --- Native Wayland, under weston nested in the Xvfb.
export WAYLAND_DISPLAY=thumpaloo-desktops
printf '%s\n' '[core]' 'idle-time=0' '[shell]' 'panel-position=none' 'locking=false' 'animation=none' \
  'close-animation=none' 'startup-animation=none' 'focus-animation=none' '[input-method]' 'path=' >"$scratch/weston.ini"
leash weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 --socket="$WAYLAND_DISPLAY" \
  --config="$scratch/weston.ini" --debug --idle-time=0 >"$scratch/weston.log" 2>&1
weston=$LEASH_PID
wait_for 200 'weston-debug -l >/dev/null 2>&1' || { echo "weston did not start" >&2; exit 1; }
weston_version=$(weston --version 2>/dev/null | awk '{ print $NF; exit }')
toplevels() {
  timeout 5 weston-debug scene-graph 2>/dev/null | awk -v pid="PID $1," '
    /role xdg_toplevel/ && index($0, pid) {
      title = $0; sub(/.*top-level window \x27/, "", title); sub(/\x27 of .*/, "", title); want = 1; next }
    want && /position:/ { gsub(/[(),]/, " "); print $2, $3, $5 - $2, $6 - $3 "\t" title; want = 0 }'
}
titled() { toplevels "$1" | awk -F'\t' -v t="$2" '$2 == t { print $1; exit }'; }
wl_click() { xdotool mousemove 1200 1000; sleep 0.1; xdotool mousemove "$1" "$2"; sleep 0.2; xdotool click 1; }
wl_case() {
  local name=$1 pid splash game box key=no
  shift
  leash env QT_QPA_PLATFORM=wayland "$@" "$program" >/dev/null 2>"$scratch/stderr"
  pid=$LEASH_PID
  wait_for 300 'splash=$(titled "$pid" ""); [ -n "$splash" ]' || { row "$name" "Wayland" "no splash"; leash_stop "$pid"; return; }
  # weston gives the keyboard to the window under the pointer's last click; a new window gets it on map.
  sleep 0.5
  xdotool key a
  wait_for 50 'game=$(titled "$pid" Thumpaloo); [ -n "$game" ]' && key=yes
  if [ "$key" = no ]; then
    read -r x y _ <<<"$splash"
    wl_click $((x + 12)) $((y + 12))
    wait_for 100 'game=$(titled "$pid" Thumpaloo); [ -n "$game" ]' || { row "$name" "Wayland" "no game window"; leash_stop "$pid"; return; }
  fi
  local frame=compositor
  [ "$(awk '{ print $4 }' <<<"$game")" -gt 506 ] && frame=Qt
  sleep 0.3
  xdotool key Escape
  wait_for 100 'box=$(titled "$pid" 마침); [ -n "$box" ]' || box=
  local where="no box"
  if [ -n "$box" ]; then
    # weston's scene graph lists the views top first.
    local order
    order=$(toplevels "$pid" | awk -F'\t' '$2 == "마침" && !b { b = NR } $2 == "Thumpaloo" && !g { g = NR } END { print (b < g) ? "above" : "below" }')
    where="$order, $(placed "$box" "$game")"
  fi
  row "$name" "Wayland" "'' / 'Thumpaloo'" "$frame" "$key" "$where" "$(hwm_mib "$pid") MiB" "$(gl_libraries "$pid")" \
    "$(wc -l <"$scratch/stderr")"
  leash_stop "$pid"
}
wl_case "weston $weston_version"
wl_case "weston $weston_version, Plasma 6 session" "${plasma6[@]}"
wl_case "weston $weston_version, GNOME session, no bus" XDG_CURRENT_DESKTOP=GNOME
leash_stop "$weston"

# --- KWin's Wayland compositor on a virtual output: natively and through its Xwayland.
# The installed kwin_wayland carries a file capability (cap_sys_resource on KWin 5.27, cap_sys_nice on 6.x);
# where the caller's bounding set lacks it, as in many containers, the kernel refuses to run it at all
# ("Operation not permitted"). A copy without the capability runs the same as any user would run it.
# KWin starts its Xwayland on the first display from :0 that no server holds, taking the lock and socket
# files X servers use; it talks to its clients on a socket of its own, its scripts on a bus of its own.
kwin_wayland_block() {
  local dir=$scratch/kwin-wayland
  mkdir -p "$dir/config" "$dir/cache" "$dir/data"
  cp "$(command -v kwin_wayland)" "$dir/kwin_wayland"
  [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
  leash dbus-daemon --session --nofork --address="unix:path=$dir/bus" >"$dir/bus.log" 2>&1
  local bus=$LEASH_PID
  # KWin and the screenshots keep their settings and caches here, not in the caller's home.
  # Nor does KWin see the Xvfb or weston of the blocks above.
  local to_kwin=(env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" XDG_CONFIG_HOME="$dir/config"
    XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data")
  wait_for 100 '[ -S "$dir/bus" ]' || { echo "the bus for kwin_wayland did not start" >&2; leash_stop "$bus"; return 1; }
  # Its first client writes out the Xwayland display KWin gives its clients, then ends.
  printf '#!/bin/sh\necho "$DISPLAY" >"%s/display.new" && mv "%s/display.new" "%s/display"\n' "$dir" "$dir" "$dir" >"$dir/first-client"
  chmod +x "$dir/first-client"
  # QPainter compositing, KWin's lightest; its scripts' print() reaches its log; fake input from any client.
  # For screenshots KWin draws its output into a window on the Xvfb instead, which import reads: KWin 6
  # takes screenshots of itself only with OpenGL compositing, which a virtual output has only on a GPU.
  local output=(--virtual)
  [ -n "$shots" ] && output=(--x11-display "$DISPLAY")
  leash "${to_kwin[@]}" KWIN_COMPOSE=Q KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 QT_LOGGING_RULES='kwin_scripting.debug=true' \
    "$dir/kwin_wayland" "${output[@]}" --xwayland --socket thumpaloo-kwin --width 1280 --height 1024 \
    "$dir/first-client" >"$dir/kwin.log" 2>&1
  local kwin=$LEASH_PID
  wait_for 1200 '[ -s "$dir/display" ] || ! kill -0 "$kwin" 2>/dev/null'
  if [ ! -s "$dir/display" ]; then
    echo "kwin_wayland did not start:" >&2; tail -n 5 "$dir/kwin.log" >&2
    leash_stop "$kwin"; leash_stop "$bus"; return 1
  fi
  local xdisplay
  xdisplay=$(cat "$dir/display")
  local kwin_wl_version
  kwin_wl_version=$("$dir/kwin_wayland" --version 2>/dev/null | awk '{ print $NF; exit }')
  local input=$dir/fake_input
  c++ -std=c++17 -O1 -o "$input" "$root/tests/windows/kwin_fake_input.cpp" $(pkg-config --cflags --libs wayland-client) || {
    echo "cannot build the fake-input client" >&2; leash_stop "$kwin"; leash_stop "$bus"; return 1; }
  press() { WAYLAND_DISPLAY=thumpaloo-kwin "$input" "$@"; }
  # A virtual output has no input devices: KWin's seat gains a pointer and a keyboard with the first fake
  # input. That must happen before the game starts, with Xwayland up (KWin 6 starts it for its first X
  # client), since Qt 6.8's xcb crashes in its XInput2 code when Xwayland's pointer changes under a running
  # program (a seat with a real mouse has one from the start).
  DISPLAY=$xdisplay xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || true
  press move 1270 1014 wait 100 click key 42

  # KWin's view of the windows of process $1, one a line: caption|x y w h|stacking order|active.
  kwin_windows() {
    # Called in command substitutions, where no counter would survive: a tag of its own for each query.
    local tag
    tag=thumpaloo-query-$BASHPID-$(date +%s%N)
    cat >"$dir/$tag.js" <<EOF
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
var active = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
for (var i = 0; i < all.length; ++i) {
  var w = all[i], g = w.frameGeometry;
  print("$tag|" + w.pid + "|" + w.caption + "|" + g.x + " " + g.y + " " + g.width + " " + g.height + "|" + w.stackingOrder + "|" + (w === active ? 1 : 0));
}
print("$tag|end");
EOF
    "${to_kwin[@]}" dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
      org.kde.kwin.Scripting.loadScript string:"$dir/$tag.js" string:"$tag" >/dev/null 2>&1 || return 0
    "${to_kwin[@]}" dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null 2>&1
    wait_for 100 'grep -aq "$tag|end" "$dir/kwin.log"' || true
    "${to_kwin[@]}" dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
      org.kde.kwin.Scripting.unloadScript string:"$tag" >/dev/null 2>&1 || true
    grep -a "$tag|" "$dir/kwin.log" | sed -e "s/^.*$tag|//" | awk -F'|' -v pid="$1" '$1 == pid' | cut -d'|' -f2- || true
  }
  # The geometry "x y w h" of $1's window captioned $2, and whether it is the active one.
  kwin_window() { kwin_windows "$1" | awk -F'|' -v t="$2" '$1 == t { print $2; exit }'; }
  kwin_active() { kwin_windows "$1" | awk -F'|' -v t="$2" '$1 == t && $4 == 1 { found = 1 } END { exit !found }'; }
  shoot() {
    [ -n "$shots" ] || return 0
    sleep 0.3  # KWin's next frame
    import -window root "$shots/$1.png" 2>/dev/null || echo "no screenshot $1" >&2
  }

  kwin_case() {
    local name=$1 qpa=$2 pid splash game box key=no frame where="no box" path=X11
    shift 2
    [ "$qpa" = wayland ] && path=Wayland
    local shot
    shot=$(echo "$name-$path" | sed -e 's/, Plasma session/-plasma/' -e 's/ /-/g')
    leash env QT_QPA_PLATFORM="$qpa" DISPLAY="$xdisplay" WAYLAND_DISPLAY=thumpaloo-kwin "$@" "$program" \
      >/dev/null 2>"$scratch/stderr"
    pid=$LEASH_PID
    wait_for 300 'splash=$(kwin_window "$pid" ""); [ -n "$splash" ]' || { row "$name" "$path" "no splash"; leash_stop "$pid"; return; }
    # A key pressed before the splash holds the keyboard would go to whatever held it.
    wait_for 50 'kwin_active "$pid" ""' || true
    shoot "$shot-splash"
    press key 30
    wait_for 100 'game=$(kwin_window "$pid" Thumpaloo); [ -n "$game" ]' && key=yes
    if [ "$key" = no ]; then
      read -r x y _ <<<"$splash"
      press move $((x + 17)) $((y + 13)) wait 100 click
      wait_for 100 'game=$(kwin_window "$pid" Thumpaloo); [ -n "$game" ]' || {
        local status=running
        kill -0 "$pid" 2>/dev/null || { wait "$pid" && status="ended, status 0" || status="ended, status $?"; }
        [ -n "$shots" ] && cp "$scratch/stderr" "$shots/$shot.stderr"
        row "$name" "$path" "'' / ?" "?" no "no game window (the program: $status)"; leash_stop "$pid"; return; }
    fi
    wait_for 50 'kwin_active "$pid" Thumpaloo' || true
    shoot "$shot-game"
    # KWin's frame is wider than the 592 pixels of the game's client area; Qt's own bar only taller.
    read -r _ _ w h <<<"$game"
    if [ "$w" -gt 592 ]; then frame=KWin; elif [ "$h" -gt 516 ]; then frame=Qt; else frame=none; fi
    press key 1
    wait_for 100 'box=$(kwin_window "$pid" 마침); [ -n "$box" ]' || box=
    if [ -n "$box" ]; then
      local order
      order=$(kwin_windows "$pid" | awk -F'|' '$1 == "마침" { b = $3 } $1 == "Thumpaloo" { g = $3 } END { print (b > g) ? "above" : "below" }')
      where="$order, $(placed "$box" "$game")"
      shoot "$shot-box"
      press key 1
      wait_for 100 '[ -z "$(kwin_window "$pid" 마침)" ]' || true
    fi
    # Help, then About: the splash again, over the game window.
    read -r x y _ <<<"$game"
    # The client area's top: below KWin's title bar, above its bottom border (as wide as the side ones).
    local top=$((y + h - 506 - (w - 592) / 2))
    local left=$((x + (w - 592) / 2))
    if [ "$path" = X11 ]; then
      # KWin 6.3 passes no click of its fake pointer on to a window of Xwayland but the first (the
      # splash's); XTest straight into Xwayland stands in for the menu's clicks.
      DISPLAY=$xdisplay xdotool mousemove $((left + 112)) $((top + 9)) click 1 sleep 0.5 \
        mousemove $((left + 120)) $((top + 29)) click 1
    else
      press move $((left + 112)) $((top + 9)) wait 200 click wait 500 move $((left + 120)) $((top + 29)) wait 200 click
    fi
    local about=no
    if wait_for 100 'kwin_active "$pid" ""'; then
      shoot "$shot-about"
      press key 57
      wait_for 100 'kwin_active "$pid" Thumpaloo' && about=yes
    else
      about="no About splash"
    fi
    [ -n "$shots" ] && cp "$scratch/stderr" "$shots/$shot.stderr"
    row "$name" "$path" "'' / 'Thumpaloo'" "$frame" "$key, About: $about" "$where" "$(hwm_mib "$pid") MiB" "$(gl_libraries "$pid")" \
      "$(wc -l <"$scratch/stderr")"
    leash_stop "$pid"
  }
  local session=(XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=6)
  grep -qsx 'VERSION_CODENAME=bookworm' /etc/os-release && session=(XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5)
  kwin_case "kwin_wayland $kwin_wl_version" xcb
  kwin_case "kwin_wayland $kwin_wl_version, Plasma session" xcb "${session[@]}"
  kwin_case "kwin_wayland $kwin_wl_version" wayland
  kwin_case "kwin_wayland $kwin_wl_version, Plasma session" wayland "${session[@]}"
  leash_stop "$kwin"
  if [ -n "$shots" ]; then cp "$dir/kwin.log" "$shots/kwin_wayland.log"; fi
  leash_stop "$bus"
}
if command -v kwin_wayland >/dev/null; then
  kwin_wayland_block || row "kwin_wayland" "-" "did not start"
else
  row "kwin_wayland" "-" "not installed (kwin-wayland)"
fi

qt=$(qtpaths6 --qt-version 2>/dev/null || echo "?")
echo "Qt $qt, $(. /etc/os-release && echo "$PRETTY_NAME")"
{
  echo "desktop|path|titles: splash / game|title bars drawn by|a key dismisses the splash|the question box|peak memory|Mesa libraries|stderr lines|"
  printf '%s\n' "${report[@]}"
} | awk -F'|' '{ for (i = 1; i < NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NF }
    END { for (r = 1; r <= NR; r++) { line = ""; for (i = 1; i < n; i++) line = line sprintf("%-*s  ", w[i], cell[r, i]); print line } }'
