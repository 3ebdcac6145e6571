#!/usr/bin/env bash
# The installed launcher, started by name from an unrelated directory, maps a window under X and keeps running.
# Usage: check_launch.sh ENV install|deb
source "$(dirname "$0")/common.sh"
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
# Runs inside the X server: start the game, wait for its window, see that it stays, then end it.
set -u
cd "$HOME"
thumpaloo >"$RESULT.log" 2>&1 &
pid=$!
if ! window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1) || [ -z "$window" ]; then
  if kill -0 "$pid" 2>/dev/null; then
    echo "no visible window within 30 s" >"$RESULT"
    kill -KILL "$pid"
  else
    wait "$pid"
    echo "exited with status $? before showing a window" >"$RESULT"
  fi
  exit 0
fi
xprop -id "$window" WM_CLASS >"$RESULT.class" 2>&1
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "exited with status $? right after showing its window" >"$RESULT"
  exit 0
fi
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo ok >"$RESULT"
SESSION
chmod +x "$scratch/session.sh"

# xvfb-run -a can lose a race for a display number with another X server starting at the same moment; try again then.
result=$scratch/result
for attempt in 1 2 3; do
  rm -f "$result"
  # The suite runs with Qt's offscreen platform; this check is about a real X display, and no sound card is there.
  env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" PATH="$bindir:/usr/bin:/bin" \
    SDL_AUDIODRIVER=dummy RESULT="$result" \
    timeout 90 xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' "$scratch/session.sh" >"$scratch/xvfb.log" 2>&1 || true
  [ -f "$result" ] && break
  sleep $((attempt * 2))
done

if [ ! -f "$result" ]; then
  cat "$scratch/xvfb.log" >&2
  fail "the X server did not start"
elif [ "$(cat "$result")" != ok ]; then
  fail "thumpaloo $(cat "$result")"
  cat "$result.log" >&2
else
  echo "window mapped: $(cat "$result.class")"
  grep -q '"thumpaloo"$' "$result.class" ||
    fail "window class is not the menu entry's StartupWMClass thumpaloo: $(cat "$result.class")"
fi

finish
