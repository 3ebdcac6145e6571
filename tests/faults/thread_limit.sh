#!/usr/bin/env bash
# Under a per-user limit on processes and threads, as an ordinary user, the real program either plays
# (after Start and a few ticks it answers Esc with its quit question) or ends with a report and status
# 1: never a hang, never a signal. Qt draws and converts large pictures on a thread pool, and the
# sound has a thread of its own; none of them may be waited on when it could not start.
# usage: thread_limit.sh BIN_DIR LIMIT [MAIN_PICTURE]
#   LIMIT: a number, or past-cores (twice the cores, and four more); MAIN_PICTURE replaces main.bmp.
# Skips (77) where it cannot change user: the limit binds only a user other than root.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$1 limit=$2 picture=${3:-}
source "$here/../leash.sh"
leash_self "$@"
source "$here/xdriver.sh"

[ "$limit" = past-cores ] && limit=$(($(nproc) * 2 + 4))
if [ "$(id -u)" -ne 0 ] || ! setpriv --reuid=1 --regid=1 --clear-groups true 2>/dev/null; then
  echo "SKIP: changing user needs root; a limit on our own user would count every other process of the suite"
  exit 77
fi
# A user of its own, so that no other process counts against the limit.
uid=
for try in $(seq 50); do
  candidate=$((1900000000 + (RANDOM * 32768 + RANDOM) % 100000000))
  if ! ps -u "$candidate" >/dev/null 2>&1; then uid=$candidate; break; fi
done
[ -n "$uid" ] || { echo "FAIL: no unused user id found"; exit 1; }

what="limit $limit${picture:+, main.bmp $(basename "$picture")}"
open_run "$bin" "$what"
chmod 755 "$scratch"
[ -n "$picture" ] && cp "$picture" "$scratch/app/main.bmp"
chmod -R a+rX "$scratch/app"
mkdir "$scratch/home"
chown "$uid:$uid" "$scratch/home"
x_start "$scratch"
if [ -n "${XAUTHORITY:-}" ] && [ -r "$XAUTHORITY" ]; then
  cp "$XAUTHORITY" "$scratch/xauth" && chown "$uid:$uid" "$scratch/xauth" && export XAUTHORITY=$scratch/xauth
fi
export HOME=$scratch/home
unset XDG_RUNTIME_DIR PULSE_SERVER PIPEWIRE_REMOTE
# The parent-death signal is cleared when the user changes; the second setpriv sets it again.
start_app setpriv --reuid="$uid" --regid="$uid" --clear-groups --pdeathsig KILL -- prlimit --nproc="$limit" --

# Waits up to $1 tenths of a second for the program to end with a report: status 1 and "error" on stderr.
ended_with_report() {
  wait_end "$1" || return 1
  [ "$APP_STATUS" -lt 128 ] || fail "ended by signal $((APP_STATUS - 128))"
  [ "$APP_STATUS" -eq 1 ] && grep -q "thumpaloo: error:" "$scratch/stderr" && return 0
  fail "ended with status $APP_STATUS and no report"
}
report_box_or_end() {
  # A report box waits for its answer; the program must end after it.
  local box
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do [ "$id" != "${GAME_WIN:-}" ] && box=$id; done
  [ -n "${box:-}" ] && answer_box "$box" Return
  ended_with_report 10 && { echo "ok ($what): ended with a report, status 1"; exit 0; }
}

if ! leave_splash >/dev/null; then
  alive || { ended_with_report 1 && { echo "ok ($what): ended with a report before its window, status 1"; exit 0; }; }
  fail "no window within 10 s (if the process lives on, it waits for a thread that never started)"
fi
press_start
sleep 1.5  # a few ticks at 200 ms
alive || { ended_with_report 1 && { echo "ok ($what): ended with a report after Start, status 1"; exit 0; }; }
grep -q "thumpaloo: error:" "$scratch/stderr" && report_box_or_end
xdotool windowfocus --sync "$GAME_WIN" 2>/dev/null || true
xdotool key Escape
box=
for _ in $(seq 100); do
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do [ "$id" != "$GAME_WIN" ] && box=$id; done
  [ -n "$box" ] && break
  alive || break
  sleep 0.1
done
if [ -z "$box" ]; then
  alive || { ended_with_report 1 && { echo "ok ($what): ended with a report, status 1"; exit 0; }; }
  fail "no answer to Esc within 10 s: the program hangs"
fi
grep -q "thumpaloo: error:" "$scratch/stderr" && report_box_or_end
answer_box "$box" Return  # yes, quit
wait_end 10 || fail "the quit question was answered, and the program went on"
[ "$APP_STATUS" -lt 128 ] || fail "ended by signal $((APP_STATUS - 128))"
[ "$APP_STATUS" -eq 0 ] || fail "quit with status $APP_STATUS"
APP_PID=
sound=$(grep -m1 "no sound" "$scratch/stderr" || true)
echo "ok ($what): answered Esc and quit${sound:+; $sound}"
