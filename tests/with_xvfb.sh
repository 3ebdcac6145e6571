#!/usr/bin/env bash
# Runs a command under an X server of its own, on a display number no other server can take over while it
# runs or ends (tests/xvfb.sh), with a private runtime directory and no session bus, so the command reaches
# no one else's sound server or bus either. The server and the command end with this script, however it
# ends (tests/leash.sh). THUMPALOO_XVFB_SCREEN sets the screen (default 1024x768x24).
set -u
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/leash.sh"
source "$here/xvfb.sh"
leash_self "$@"
dir=$(mktemp -d)
leash_on_exit 'rm -rf "$dir"'
xvfb_start "$dir" "${THUMPALOO_XVFB_SCREEN:-1024x768x24}" || exit 1
export XDG_RUNTIME_DIR=$dir/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# No session bus belongs to a private display; without this, libdbus would autolaunch one for the
# program, and its dbus-launch would outlive the test.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/thumpaloo-test-bus
# In the background, so that a signal to this script runs its trap at once instead of after the command.
leash "$@"
status=0
wait "$LEASH_PID" || status=$?
exit "$status"
