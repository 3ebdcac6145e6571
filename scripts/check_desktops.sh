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
#                                                          # and GNOME Shell (THUMPALOO_DESKTOP_SHOTS=DIR too)
#                                                          # (from a root kept with --root)
#
# The desktops: KWin's X11 window manager on Xvfb, as is and as in a Plasma 6 session; weston (nested in
# Xvfb) natively with Qt's own title bars, as is, as in a Plasma 6 session and as in a GNOME session with
# no session bus; KWin's Wayland compositor on a virtual output, through its Xwayland and natively, as is
# and as in a Plasma session, driven through its fake-input interface; gnome-shell headless (mutter
# inside) natively and through its Xwayland, where it is installed (THUMPALOO_DESKTOP_CHECK_PACKAGES in
# scripts/setup.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

arguments=("$@")
release=
keep=()
keep_dir=
shots=${THUMPALOO_DESKTOP_SHOTS:-}
while (($#)); do
  case $1 in
    --release) release=${2:?--release needs a suite name}; shift 2 ;;
    --root) keep=(--root "${2:?--root needs a directory}"); keep_dir=$2; shift 2 ;;
    --shots) shots=${2:?--shots needs a directory}; shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ -n "$release" ]; then
  # The root builds the game alone in its own build/, then runs this script there. Screenshots
  # come out of a kept root only.
  shots_inside=
  [ -n "$shots" ] && [ -n "$keep_dir" ] && shots_inside=/src/thumpaloo/build/desktop-shots
  status=0
  "$root/scripts/debian_root.sh" --release "$release" "${keep[@]}" -- env THUMPALOO_DESKTOP_SHOTS="$shots_inside" bash -c '
    source scripts/setup.sh
    thumpaloo_install_packages "${THUMPALOO_PACKAGES[@]}" xvfb xauth xdotool x11-utils weston kwin-x11 \
      kwin-wayland xwayland dbus-daemon
    # The Plasma 6 theme for Qt 6; KWin 6 does not start without it and Breeze.
    grep -qsx "VERSION_CODENAME=bookworm" /etc/os-release || thumpaloo_install_packages plasma-integration breeze
    thumpaloo_install_packages "${THUMPALOO_DESKTOP_CHECK_PACKAGES[@]}"
    [ -z "$THUMPALOO_DESKTOP_SHOTS" ] || thumpaloo_install_packages imagemagick
    [ -f build/CMakeCache.txt ] || cmake --preset play >/dev/null
    cmake --build build -j"$(nproc)" --target thumpaloo >/dev/null
    rm -rf build/desktop-shots
    scripts/check_desktops.sh build' || status=$?
  if [ -n "$shots_inside" ]; then
    mkdir -p "$shots" && cp -r "$keep_dir$shots_inside/." "$shots/" 2>/dev/null || true
  fi
  exit "$status"
fi
if [ -n "$shots" ]; then
  command -v import >/dev/null || { echo "missing import (imagemagick), which takes the screenshots" >&2; exit 1; }
  mkdir -p "$shots"
  shots=$(cd "$shots" && pwd)
  export THUMPALOO_DESKTOP_SHOTS=$shots
fi

build=$(cd "${1:-$root/build}" && pwd)
program=$build/bin/thumpaloo
[ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
for tool in Xvfb xdotool xprop weston weston-debug kwin_x11 dbus-daemon dbus-send c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 1; }
done

source "$root/tests/leash.sh"
source "$root/tests/xvfb.sh"
source "$root/tests/faults/xdriver.sh"
source "$root/tests/windows/kwin_scripting.sh"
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
  x_settled "$game" 50 || true
  frame=$(xprop -id "$game" _NET_FRAME_EXTENTS 2>/dev/null | awk -F', ' '/=/ { print ($3 > 0) ? "KWin" : "none" }')
  xdotool windowfocus --sync "$game" 2>/dev/null || true
  xdotool key Escape
  wait_for 100 'box=$(xdotool search --onlyvisible --name "^마침$" 2>/dev/null | head -n 1); [ -n "$box" ]' || box=
  local where="no box"
  if [ -n "$box" ]; then
    x_settled "$box" 50 || true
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

# --- GNOME: gnome-shell headless (mutter inside, software rendering), natively and through its Xwayland.
# It runs in namespaces of its own: a private /tmp, so that its Xwayland's display (above :9) and its lock
# are nobody else's, a network of its own for the abstract X sockets, and a PID namespace that ends every
# process it started with it. Input goes in through mutter's remote-desktop interface on the private bus;
# screenshots through GNOME Shell's own, which gnome-screenshot asks for.
gnome_input() {
  # Reads commands on stdin: key KEYSYM, down KEYSYM, up KEYSYM, to X Y (absolute, pointer), click.
  /usr/bin/python3 -c '
import sys, time
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(path, iface, method, args=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, iface, method, args, None, 0, 5000, None)
path = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession").unpack()[0]
S = "org.gnome.Mutter.RemoteDesktop.Session"
call(path, S, "Start")
def key(k, down): call(path, S, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (k, down)))
def button(down): call(path, S, "NotifyPointerButton", GLib.Variant("(ib)", (0x110, down)))
key(0xffe1, True); key(0xffe1, False)  # the virtual keyboard drops its very first key
for line in sys.stdin:
    w = line.split()
    if w[0] == "key": key(int(w[1], 0), True); time.sleep(0.03); key(int(w[1], 0), False)
    elif w[0] in ("down", "up"): key(int(w[1], 0), w[0] == "down")
    elif w[0] == "to":  # no absolute motion without a screen cast: from the top-left corner on
        call(path, S, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (-5000.0, -5000.0)))
        call(path, S, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (float(w[1]), float(w[2]))))
    elif w[0] == "click": button(True); time.sleep(0.05); button(False)
    print("ok", flush=True)
'
}
# The rectangle "x y w h" of the largest block that differs between screenshots $1 and $2 below the top
# bar (all that $2 shows over the empty desktop when $1 is empty), or nothing. A block is a run of rows
# with many changed pixels, so that a title bar that only turned inactive, or a shadow, is not taken.
gnome_changed() {
  /usr/bin/python3 -c '
import sys
from PIL import Image, ImageChops
b = Image.open(sys.argv[2]).convert("RGB")
a = Image.open(sys.argv[1]).convert("RGB") if sys.argv[1] else Image.new("RGB", b.size, b.getpixel((b.size[0] - 4, b.size[1] - 4)))
m = ImageChops.difference(a, b).convert("L").point(lambda v: 1 if v > 24 else 0)
w, h = m.size
px = m.load()
rows = [sum(px[x, y] for x in range(w)) if y >= 40 else 0 for y in range(h)]
best, start = (0, 0), None
for y in range(h + 1):
    if y < h and rows[y] >= 40:
        start = y if start is None else start
    elif start is not None:
        if y - start > best[1] - best[0]: best = (start, y)
        start = None
if best[1] - best[0] >= 24:
    y0, y1 = best
    cols = [sum(px[x, y] for y in range(y0, y1)) for x in range(w)]
    xs = [x for x in range(w) if cols[x] >= (y1 - y0) // 3]
    print(xs[0], y0, xs[-1] - xs[0] + 1, y1 - y0)
' "$@" 2>/dev/null
}
gnome_session() {
  local out=$1 build=$2 shots=$3 n
  set -u
  # Our own /tmp, with the directories we were given bound back into it.
  exec 8<"$build" 9<"$out"
  # In a chroot / is no mount point of its own: there the root's namespace is private already.
  mount --make-rprivate / 2>/dev/null || findmnt -n -o PROPAGATION /tmp 2>/dev/null | grep -qv shared || return
  mount -t tmpfs -o mode=1777,nosuid,nodev gnome-tmp /tmp
  mkdir -p "$build" "$out"
  mount --no-canonicalize --bind /proc/self/fd/8 "$build"
  mount --no-canonicalize --bind /proc/self/fd/9 "$out"
  exec 8<&- 9<&-
  mount -t proc proc /proc
  # Without logind's seats GNOME Shell takes no system login manager, which would want a real seat.
  [ -d /run/systemd ] && mount -t tmpfs -o mode=755 no-logind /run/systemd
  mkdir -m 1777 /tmp/.X11-unix
  # mutter's Xwayland takes the first free display: :0 to :9 are held by this shell's lock files.
  for ((n = 0; n < 10; n++)); do printf '%10d\n' $$ >"/tmp/.X$n-lock"; done
  ip link set lo up 2>/dev/null || true
  export HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime XDG_CONFIG_HOME=/tmp/home/.config XDG_CACHE_HOME=/tmp/home/.cache \
    XDG_DATA_HOME=/tmp/home/.local/share WAYLAND_DISPLAY=thumpaloo-gnome GSETTINGS_BACKEND=dconf NO_AT_BRIDGE=1
  unset DISPLAY XAUTHORITY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
  mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system-bus
  # The system bus is a private one too, with no services: the shell asks it for power and accounts.
  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SYSTEM_BUS_ADDRESS" >/dev/null 2>&1 &
  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >/dev/null 2>&1 &
  wait_for 100 '[ -S "$XDG_RUNTIME_DIR/bus" ] && [ -S "$XDG_RUNTIME_DIR/system-bus" ]' || { echo "GNOME|-|no session bus|" >"$out/rows"; return; }
  # No hot corner for the pointer's trips to the corner, no animations to wait for, and no banner (the
  # shell's word that it cannot lock the screen without GDM) over the windows.
  gsettings set org.gnome.desktop.interface enable-hot-corners false
  gsettings set org.gnome.desktop.interface enable-animations false
  gsettings set org.gnome.desktop.notifications show-banners false
  gsettings set org.gnome.desktop.screensaver lock-enabled false
  gsettings set org.gnome.desktop.lockdown disable-lock-screen true
  gnome-shell --headless --virtual-monitor 1280x1024 --wayland-display="$WAYLAND_DISPLAY" >"$out/gnome-shell.log" 2>&1 &
  local shell=$!
  local version
  version=$(gnome-shell --version 2>/dev/null | awk '{ print $NF }')
  wait_for 600 'gnome-screenshot -f /tmp/ready.png 2>/dev/null' || {
    echo "GNOME Shell $version|-|did not start (see gnome-shell.log)|" >"$out/rows"; return; }
  export DISPLAY XAUTHORITY
  DISPLAY=$(ls /tmp/.X11-unix | sed -n 's/^X/:/p' | sort -t: -k2 -n | head -n 1)
  XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
  mkfifo /tmp/input
  gnome_input </tmp/input >/tmp/input.log 2>&1 &
  exec 7>/tmp/input
  send() { echo "$*" >&7; sleep 0.3; }
  shot() { gnome-screenshot -f "/tmp/$1.png" 2>/dev/null && if [ -n "$shots" ]; then cp "/tmp/$1.png" "$out/$1.png"; fi; }
  # The shell starts in the overview.
  send key 0xff1b
  sleep 1
  shot desktop
  gnome_case "GNOME Shell $version" X11
  gnome_case "GNOME Shell $version" Wayland
  [ -z "$shots" ] || cp /tmp/*.stderr "$out/"
  kill "$shell"
}
gnome_case() {
  local name=$1 path=$2 pid tag game box splash titles frame key=no where="no box"
  tag=gnome-$(tr 'A-Z' 'a-z' <<<"$path")
  # What a GNOME session tells its programs.
  if [ "$path" = Wayland ]; then
    XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland "$program" \
      >/dev/null 2>"/tmp/$tag.stderr" &
  else
    XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland env -u QT_QPA_PLATFORM "$program" >/dev/null 2>"/tmp/$tag.stderr" &
  fi
  pid=$!
  wait_for 300 'shot "$tag-1-splash" && splash=$(gnome_changed /tmp/desktop.png "/tmp/$tag-1-splash.png") && [ -n "$splash" ]' || {
    echo "$name|$path|no splash|" >>"$out/rows"; kill "$pid"; return; }
  sleep 0.5
  send key 0x61
  # The splash is 498 wide, the game window 592 and more.
  seen_game() { shot "$tag-2-game" && game=$(gnome_changed /tmp/desktop.png "/tmp/$tag-2-game.png") && [ "${game%% *}" != "${splash%% *}" ] && [ "$(cut -d' ' -f3 <<<"$game")" -ge 592 ]; }
  wait_for 30 seen_game && key=yes
  if [ "$key" = no ]; then
    read -r x y _ <<<"$splash"
    send to $((x + 12)) $((y + 12))
    send click
    wait_for 30 seen_game || { echo "$name|$path|no game window|" >>"$out/rows"; kill "$pid"; return; }
  fi
  sleep 0.5
  shot "$tag-2-game"
  game=$(gnome_changed /tmp/desktop.png "/tmp/$tag-2-game.png")
  read -r _ _ gw gh <<<"$game"
  if [ "$path" = X11 ]; then
    local gid sid
    gid=$(xdotool search --onlyvisible --name '^Thumpaloo$' 2>/dev/null | head -n 1)
    sid=$(xdotool search --pid "$pid" 2>/dev/null | while read -r w; do [ "$w" != "$gid" ] && [ -z "$(xdotool getwindowname "$w")" ] && echo "$w"; done | head -n 1)
    titles="'$(xdotool getwindowname "$sid" 2>/dev/null)' / '$(xdotool getwindowname "$gid" 2>/dev/null)'"
    # The game window is 592 by 506 inside; what is seen of it beyond that is mutter's frame.
    frame=none
    [ "$gh" -gt 514 ] && frame=mutter
  else
    # The last title each toplevel was given, the splash's and the game window's told by their fixed widths.
    # libwayland 1.21 writes xdg_toplevel@N, 1.23 xdg_toplevel#N.
    titles=$(awk 'match($0, /-> xdg_toplevel[@#][0-9]+\./) { id = substr($0, RSTART + 3, RLENGTH - 4) }
      /-> xdg_toplevel[@#][0-9]+\.set_min_size\(498,/ { splash = id } /-> xdg_toplevel[@#][0-9]+\.set_min_size\(592,/ { game = id }
      /-> xdg_toplevel[@#][0-9]+\.set_title\(/ { t = $0; sub(/.*set_title\("/, "", t); sub(/"\)$/, "", t); last[id] = t }
      END { printf "\x27%s\x27 / \x27%s\x27", last[splash], last[game] }' "/tmp/$tag.stderr")
    frame=compositor
    [ "$gh" -gt 506 ] && frame=Qt
  fi
  send key 0xff1b
  sleep 1.5
  shot "$tag-3-box"
  # The box's own rectangle: what changed, less the game window's title bar turning inactive.
  box=$(gnome_changed "/tmp/$tag-2-game.png" "/tmp/$tag-3-box.png")
  if [ -n "$box" ]; then
    local bw
    bw=$(cut -d' ' -f3 <<<"$box")
    if [ "$bw" -lt "$gw" ]; then where=$(placed "$box" "$game"); else where="seen, but not told from the game window"; fi
  else
    where="not seen (below the game window?)"
  fi
  send key 0xff1b
  sleep 1
  # Help › About from the keyboard: Alt takes the menu bar, Help is its third menu, About its first item.
  send key 0xffe9
  send key 0xff53
  send key 0xff53
  send key 0xff54
  send key 0xff0d
  sleep 1.5
  shot "$tag-4-about"
  local about
  about=$(gnome_changed "/tmp/$tag-2-game.png" "/tmp/$tag-4-about.png")
  about=${about:+$(placed "$about" "$game")}
  send key 0x61
  sleep 1
  shot "$tag-5-back"
  if [ -n "$about" ]; then
    if [ -z "$(gnome_changed "/tmp/$tag-2-game.png" "/tmp/$tag-5-back.png")" ]; then about+=", a key closes it"; else about+=", a key leaves it"; fi
  fi
  echo "$name|$path|$titles|${frame:-none}|$key|$where; About: ${about:-not seen}|$(hwm_mib "$pid") MiB|$(gl_libraries "$pid")|$(grep -cv '^\[' "/tmp/$tag.stderr")|" >>"$out/rows"
  kill "$pid"
  wait "$pid" 2>/dev/null
}
if ! command -v gnome-shell >/dev/null; then
  row "GNOME Shell" "-" "not installed (scripts/setup.sh: THUMPALOO_DESKTOP_CHECK_PACKAGES)"
else
  mkdir -p "$scratch/gnome"
  leash unshare --mount --propagation unchanged --net --pid --fork --kill-child env program="$program" "$BASH" -c \
    "$(declare -f wait_for gl_libraries hwm_mib placed gnome_input gnome_changed gnome_session gnome_case); gnome_session \"\$@\"" \
    gnome "$scratch/gnome" "$build" "${THUMPALOO_DESKTOP_SHOTS:-}" >"$scratch/gnome/session.log" 2>&1
  wait "$LEASH_PID" || true
  if [ -s "$scratch/gnome/rows" ]; then
    while IFS= read -r line; do report+=("$line"); done <"$scratch/gnome/rows"
  else
    row "GNOME Shell" "-" "no report"
    tail -n 20 "$scratch/gnome/session.log" "$scratch/gnome/gnome-shell.log" >&2 2>/dev/null || true
  fi
  if [ -n "${THUMPALOO_DESKTOP_SHOTS:-}" ]; then
    mkdir -p "$THUMPALOO_DESKTOP_SHOTS" && cp "$scratch"/gnome/*.png "$scratch"/gnome/*.stderr "$scratch/gnome/gnome-shell.log" "$THUMPALOO_DESKTOP_SHOTS/" 2>/dev/null || true
  fi
fi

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
  kwin_windows() { kwin_windows_of "$dir" "$1" "${to_kwin[@]}"; }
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
} | awk -F'|' '{ for (i = 1; i < NF; i++) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } if (NF > n) n = NF }
    END { for (r = 1; r <= NR; r++) { line = ""; for (i = 1; i < n; i++) line = line sprintf("%-*s  ", w[i], cell[r, i]); print line } }'
