# Sourced after tests/leash.sh by every script that starts an X server of its own:
#
#   xvfb_start "$scratch" 1024x768x24   # sets DISPLAY and XVFB_PID; its log is "$scratch/xvfb.log"
#
# Xvfb's own choice of a number (-displayfd) is not enough when servers start and end side by side: an
# ending server closes its sockets and only then unlinks its socket file, so a new server that takes the
# number in between loses its file, and at its next reset it remakes its listener and may stop answering
# (a client then waits for ever).
# Here a number is ours only under a lock of our own, which the server itself holds (an inherited
# descriptor) until it has exited, so no server of ours starts on a number before the last one on it is
# gone. A number with any trace of another server (socket, file or X lock) is passed over, and the
# numbers start well above those that Xvfb -displayfd (from 0) and xvfb-run -a (from 99) pick.

XVFB_LOCK_DIR=${THUMPALOO_XVFB_LOCK_DIR:-/tmp/thumpaloo-displays}
XVFB_FIRST_DISPLAY=300
XVFB_DISPLAYS=700

# True when no X server, live or dead, has left a trace of display $1.
xvfb_display_free() {
  local n=$1
  [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ] &&
    ! grep -q " @/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null
}

xvfb_start() {
  local dir=$1 screen=${2:-1024x768x24} n lock fd
  command -v Xvfb >/dev/null || { echo "Xvfb is missing (scripts/setup.sh installs it: xvfb)" >&2; return 1; }
  mkdir -p "$XVFB_LOCK_DIR" 2>/dev/null && chmod 1777 "$XVFB_LOCK_DIR" 2>/dev/null
  for ((n = XVFB_FIRST_DISPLAY; n < XVFB_FIRST_DISPLAY + XVFB_DISPLAYS; n++)); do
    xvfb_display_free "$n" || continue
    lock=$XVFB_LOCK_DIR/$n.lock
    [ -e "$lock" ] || : >"$lock" 2>/dev/null
    # Braced, so that the 2>/dev/null is the open's alone and not the shell's from here on.
    { exec {fd}<"$lock"; } 2>/dev/null || continue
    # Checked again under the lock: a server of ours may have ended on this number just before.
    if ! flock -n "$fd" || ! xvfb_display_free "$n"; then
      exec {fd}<&-
      continue
    fi
    : >"$dir/display"
    # -noreset: a server that resets when its last client leaves drops a client connecting just then
    # (the program starting while xdotool polls gets "could not connect to display").
    leash Xvfb ":$n" -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log"
    XVFB_PID=$LEASH_PID
    exec {fd}<&-  # the server's copy holds the lock from here on
    for _ in $(seq 400); do
      [ -s "$dir/display" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      [ "$(awk '{print $3}' "/proc/$XVFB_PID/stat" 2>/dev/null)" = Z ] && break
      sleep 0.05
    done
    if [ -s "$dir/display" ]; then
      export DISPLAY=:$n
      return 0
    fi
    # Another program's server took the number first, or this one could not start: the next number.
    leash_stop "$XVFB_PID"
    XVFB_PID=
    grep -q "already active\|server already running" "$dir/xvfb.log" 2>/dev/null || break
  done
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2 2>/dev/null
  return 1
}
