#!/usr/bin/env bash
# Runs a command under an X server of its own. Xvfb picks its display number itself (-displayfd), so the
# servers that parallel tests start side by side never race for one, as xvfb-run -a can.
# The server and the command end with this script, however it ends (tests/leash.sh).
# THUMPALOO_XVFB_SCREEN sets the screen (default 1024x768x24).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/leash.sh"
leash_self "$@"
dir=$(mktemp -d)
leash_on_exit 'rm -rf "$dir"'
leash Xvfb -displayfd 3 -screen 0 "${THUMPALOO_XVFB_SCREEN:-1024x768x24}" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log"
xvfb=$LEASH_PID
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(cat "$dir/display")"
# No session bus belongs to a private display; without this, libdbus would autolaunch one for the
# program, and its dbus-launch would outlive the test.
export DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-unix:path=/nonexistent/thumpaloo-test-bus}
# In the background, so that a signal to this script runs its trap at once instead of after the command.
leash "$@"
status=0
wait "$LEASH_PID" || status=$?
exit "$status"
