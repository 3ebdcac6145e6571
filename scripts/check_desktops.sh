#!/usr/bin/env bash
# Runs the game on each desktop this machine can start headless, as a player would, and reports per
# desktop and path: the splash's and the game window's titles, who draws the title bars, whether a key
# dismisses the splash at start, where the question box comes up against the game window, peak memory
# and the libraries of Mesa's GL stack mapped. Everything runs on private displays and sockets.
#
#   scripts/check_desktops.sh [BUILD_DIR]                  # on this machine (default build/)
#   scripts/check_desktops.sh --release trixie [BUILD_DIR] # the same in a root of that release
#                                                          # (scripts/debian_root.sh; --root DIR keeps it)
#
# The desktops: KWin's X11 window manager on Xvfb, as is and as in a Plasma 6 session; weston (nested in
# Xvfb) natively with Qt's own title bars, as is, as in a Plasma 6 session and as in a GNOME session with
# no session bus. gnome-shell and kwin_wayland are not started here.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

release=
keep=()
while (($#)); do
  case $1 in
    --release) release=${2:?--release needs a suite name}; shift 2 ;;
    --root) keep=(--root "${2:?--root needs a directory}"); shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ -n "$release" ]; then
  # The root builds the game alone in its own build/, then runs this script there.
  exec "$root/scripts/debian_root.sh" --release "$release" "${keep[@]}" -- bash -c '
    source scripts/setup.sh
    thumpaloo_install_packages "${THUMPALOO_PACKAGES[@]}" xvfb xauth xdotool x11-utils weston kwin-x11
    grep -qsx "VERSION_CODENAME=bookworm" /etc/os-release || thumpaloo_install_packages plasma-integration
    [ -f build/CMakeCache.txt ] || cmake --preset play >/dev/null
    cmake --build build -j"$(nproc)" --target thumpaloo >/dev/null
    scripts/check_desktops.sh build'
fi

build=$(cd "${1:-$root/build}" && pwd)
program=$build/bin/thumpaloo
[ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
for tool in Xvfb xdotool xprop weston weston-debug kwin_x11; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

source "$root/tests/leash.sh"
source "$root/tests/xvfb.sh"
leash_self "$@"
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

qt=$(qtpaths6 --qt-version 2>/dev/null || echo "?")
echo "Qt $qt, $(. /etc/os-release && echo "$PRETTY_NAME")"
{
  echo "desktop|path|titles: splash / game|title bars drawn by|a key dismisses the splash|the question box|peak memory|Mesa libraries|stderr lines|"
  printf '%s\n' "${report[@]}"
} | awk -F'|' '{ for (i = 1; i < NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NF }
    END { for (r = 1; r <= NR; r++) { line = ""; for (i = 1; i < n; i++) line = line sprintf("%-*s  ", w[i], cell[r, i]); print line } }'
