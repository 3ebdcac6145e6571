#!/usr/bin/env bash
# A damaged bitmap ends the real program the first time it is loaded: a report naming the file, a
# non-zero status, no signal, and peak memory under 200 MB.
# usage: bitmap_fault.sh BIN_DIR FILE FAULT      FILE: a Runtime Bitmap of THUMPALOO_ASSET_LIST (main.bmp...)
#                                               FAULT: missing | empty | truncated | random | huge
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$1 file=$2 fault=$3
source "$here/../leash.sh"
leash_self "$@"
source "$here/xdriver.sh"
source "$here/make_fault.sh"

open_run "$bin" "$file $fault"
role=$(asset_role "$file") || fail "not in the list of asset files"
make_fault "$scratch/app/$file" "$fault"
x_start "$scratch"
start_app

leave_splash || fail "could not reach the game window"
# Nothing reads the file before its moment: not the splash, not the paused game, not the ticks.
[ "$role" = PanelBitmap ] || { press_start; sleep 0.5; press_stop; }
sleep 0.2
alive || fail "ended before the file's first load"
grep -q "$file" "$scratch/stderr" && fail "reported before the file's first load"
# Bring about the first load of the file.
case $role in
  PanelBitmap) press_start ;;  # the first tick reads it
  HoleBitmap) if [ "$fault" = truncated ]; then menu_choose 1 0 3; else menu_choose 0 0; fi ;;  # Level 3 or New Game
  PunchBitmap | HitPanelBitmap)
    press_start
    for _ in $(seq 200); do
      grep -q "$file" "$scratch/stderr" 2>/dev/null && break
      alive || break
      sweep_holes
      sleep 0.02
    done
    ;;
  *) fail "no first load known for $role" ;;
esac

# The report: on stderr first, then in a box; the program waits on the box.
for _ in $(seq 100); do
  grep -q "$file" "$scratch/stderr" 2>/dev/null && break
  alive || break
  sleep 0.1
done
grep -q "$file" "$scratch/stderr" || fail "no report naming $file"
box=
for _ in $(seq 50); do
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do [ "$id" != "$GAME_WIN" ] && box=$id; done
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no report box beside the game window"
peak=$(peak_kb)
[ "$peak" -lt $((200 * 1024)) ] || fail "peak memory ${peak} KB"
answer_box "$box" Return
wait_end 10 || { answer_box "$box" space; wait_end 5 || fail "the program went on after the report"; }
[ "$APP_STATUS" -ne 0 ] || fail "exit status 0 after the report"
[ "$APP_STATUS" -lt 128 ] || fail "ended by signal $((APP_STATUS - 128))"
APP_PID=
echo "ok: $file $fault: reported "$(grep -m1 "$file" "$scratch/stderr")", status $APP_STATUS, peak $((peak / 1024)) MB"
