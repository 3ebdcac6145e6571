#!/usr/bin/env bash
# Damaged waves are silence and the game plays on. All ten waves are damaged the same way at once;
# A private PulseAudio's null sink records whatever the program played, and the record must hold no sound.
# The intact run is the control: the same moves with whole files do make sound.
# Given one WAVE, only that wave is damaged: the others still sound, and the game must play on all the same.
# usage: wave_fault.sh BIN_DIR FAULT [WAVE]      FAULT: intact | missing | empty | random
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bin=$1 fault=$2 only=${3:-}
source "$here/../leash.sh"
leash_self "$@"
source "$here/xdriver.sh"
source "$here/make_fault.sh"
source "$here/pulse.sh"

open_run "$bin" "waves $fault${only:+ $only}"
if [ -n "$only" ]; then
  make_fault "$scratch/app/$only" "$fault"
elif [ "$fault" != intact ]; then
  waves=$(runtime_files Wave)
  for wave in $waves; do
    make_fault "$scratch/app/$wave" "$fault"
  done
fi
x_start "$scratch"
pulse_start "$scratch" "$scratch/heard.raw" || exit 1
start_app

leave_splash || fail "could not reach the game window"
# Every sound the game has: the button shot, the calls on the ticks, the cries of hits, the miss shot.
press_start
sleep 1
for _ in $(seq 6); do sweep_holes; done
click_surface
press_stop
press_start
sleep 0.5
alive || fail "the program ended while playing"
grep -qi error "$scratch/stderr" && fail "an error was reported"

# The game is still whole: Exit asks, and Yes ends it with status 0.
press_exit
box=$(window_of '^마침$' 50) || fail "Exit asked nothing"
answer_box "$box" Return
wait_end 10 || fail "Yes on the question did not end the program"
APP_PID=
[ "$APP_STATUS" -eq 0 ] || fail "ended with status $APP_STATUS"

# What was played before the program ended is all in the record once a mark played after it is.
heard=$(pulse_heard) || fail "a mark played after the run never reached the record"
if [ -n "$only" ] || [ "$fault" = intact ]; then
  # Whole waves sound: all of them in the control, the others beside the damaged one.
  [ "$heard" -gt 0 ] || fail "whole waves made no sound: the check cannot tell sound from silence"
else
  [ "$heard" -eq 0 ] || fail "damaged waves made sound"
fi
echo "ok: waves $fault${only:+ ($only only)}: played on, ended by Exit with status 0, $([ "$heard" -gt 0 ] && echo sound || echo silence)"
