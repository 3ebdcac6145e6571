#!/usr/bin/env bash
# The installed launcher, started by name from an unrelated directory, shows its windows under X, plays on the
# installed pictures and quits with status 0.
# Usage: check_launch.sh ENV install|deb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
mode=$1

case $mode in
  install)
    install_tree "$scratch/prefix"
    bindir=$scratch/prefix/bin ;;
  deb)
    deb=$THUMPALOO_DEB_DIR/thumpaloo_${THUMPALOO_VERSION}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || { fail "no package $deb"; finish; }
    dpkg-deb -x "$deb" "$scratch/root"
    bindir=$scratch/root/usr/games ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac

# The player's working directory holds none of the game's files.
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
cat >"$scratch/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Runs inside the X server as a player would: dismiss the greeting, press Start, let the mole run, quit by Esc.
set -u
cd "$HOME"
: >"$RESULT.started"
# No xdotool call may hang the session: each one waits 10 s at most.
xdo() { timeout 10 xdotool "$@"; }
source "$LEASH_LIB"
leash thumpaloo >"$RESULT.log" 2>&1
pid=$LEASH_PID
verdict() { echo "$*" >"$RESULT"; kill -KILL "$pid" 2>/dev/null; exit 0; }
gone() { wait "$pid"; verdict "exited with status $? $1"; }
# window_named PATTERN: the program's visible window with that title, within 10 s.
window_named() {
  local id
  for _ in $(seq 100); do
    id=$(xdo search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

first=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1)
if [ -z "$first" ]; then
  kill -0 "$pid" 2>/dev/null || gone "before showing a window"
  verdict "showed no window within 30 s"
fi
xprop -id "$first" WM_CLASS >"$RESULT.class" 2>&1

# Any key leaves the greeting for the game window.
xdo windowfocus --sync "$first" key space
game=$(window_named '^Thumpaloo$') || { kill -0 "$pid" 2>/dev/null || gone "after the greeting"; verdict "no game window after a key on the greeting"; }

# Start sits 87 px above the bottom edge and 96 px from the left; each tick then reads a picture from the install.
height=$(xdo getwindowgeometry --shell "$game" | sed -n 's/^HEIGHT=//p')
xdo mousemove --window "$game" 96 $((height - 87)) click 1
sleep 2
kill -0 "$pid" 2>/dev/null || gone "while the mole ran"
grep -q '^thumpaloo: error' "$RESULT.log" && verdict "reported an error while the mole ran"
[ "$(xdo search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" = 1 ] || verdict "opened another window while the mole ran"

# Esc asks whether to quit; Enter says yes, and the game ends cleanly.
xdo windowfocus --sync "$game" key Escape
box=$(window_named '^마침$') || verdict "Esc brought no question"
xdo windowfocus --sync "$box" key Return
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && verdict "still running after Yes to quitting"
wait "$pid"
status=$?
[ "$status" = 0 ] || verdict "ended with status $status after Yes to quitting"
echo ok >"$RESULT"
SESSION
chmod +x "$scratch/session.sh"

# A server that fails to start is worth another try.
result=$scratch/result
for attempt in 1 2 3; do
  rm -f "$result" "$result.started"
  # The suite runs with Qt's offscreen platform; this check is about a real X display, and no sound card is there.
  # In the background, so that this script's end ends the session too.
  leash env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" PATH="$bindir:/usr/bin:/bin" \
    RESULT="$result" LEASH_LIB="$here/../leash.sh" \
    timeout 90 "$here/../with_xvfb.sh" "$scratch/session.sh" >"$scratch/xvfb.log" 2>&1
  wait "$LEASH_PID" || true
  # Only a server that never started is worth another try.
  [ -f "$result" ] || [ -f "$result.started" ] && break
  sleep $((attempt * 2))
done

if [ ! -f "$result.started" ]; then
  cat "$scratch/xvfb.log" >&2
  fail "the X server did not start"
elif [ ! -f "$result" ]; then
  cat "$scratch/xvfb.log" "$result.log" >&2
  fail "the session under Xvfb did not finish within 90 s"
elif [ "$(cat "$result")" != ok ]; then
  fail "thumpaloo $(cat "$result")"
  cat "$result.log" >&2
else
  echo "played and quit; first window: $(cat "$result.class")"
  grep -q '"thumpaloo"$' "$result.class" ||
    fail "window class is not the menu entry's StartupWMClass thumpaloo: $(cat "$result.class")"
fi

finish
