#!/usr/bin/env bash
# Runs a command on a Wayland compositor of its own: weston's headless backend drawing with pixman, on a
# private 0700 runtime directory and socket, with its debug interface on so the command can read the
# scene graph. weston and the command end with this script, however it ends (tests/leash.sh).
set -u
source "$(dirname "${BASH_SOURCE[0]}")/leash.sh"
leash_self "$@"
command -v weston >/dev/null || { echo "weston is missing (scripts/setup.sh installs it)" >&2; exit 1; }
dir=$(mktemp -d)
leash_on_exit 'rm -rf "$dir"'
export XDG_RUNTIME_DIR=$dir/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=thumpaloo-test
printf '%s\n' '[shell]' 'panel-position=none' 'locking=false' 'animation=none' 'startup-animation=none' \
  '[input-method]' 'path=' >"$dir/weston.ini"
leash weston --backend=headless-backend.so --use-pixman --idle-time=0 --socket="$WAYLAND_DISPLAY" \
  --config="$dir/weston.ini" --debug >"$dir/weston.log" 2>&1
weston_pid=$LEASH_PID
for _ in $(seq 200); do
  weston-debug -l >/dev/null 2>&1 && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.05
done
if ! weston-debug -l >/dev/null 2>&1; then
  echo "weston did not start:" >&2
  cat "$dir/weston.log" >&2
  exit 1
fi
unset DISPLAY
# In the background, so that a signal to this script runs its trap at once instead of after the command.
leash "$@"
status=0
wait "$LEASH_PID" || status=$?
exit "$status"
