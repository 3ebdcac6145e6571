#!/usr/bin/env bash
# The real program's titles as a window manager reads them, whatever locale it starts in: the quit
# question's "마침" in _NET_WM_NAME and in the legacy WM_NAME (compound text), the game window's
# "Thumpaloo" in both, with LANG unset as in many containers, in the C and POSIX locales, in a locale
# that is not installed, and in UTF-8.
set -euo pipefail
source "$(dirname "$0")/../leash.sh"
source "$(dirname "$0")/../faults/xdriver.sh"
leash_self "$@"
program=$1

if [ -z "${THUMPALOO_LOCALE_TITLES_INSIDE:-}" ]; then
  export THUMPALOO_LOCALE_TITLES_INSIDE=1
  exec timeout 150 "$(dirname "$0")/../with_xvfb.sh" "$0" "$@"
fi

export QT_QPA_PLATFORM=xcb
# The environments the program starts in, each the locale variables it sets (none: all unset).
locales=("" "LC_ALL=C" "LANG=POSIX" "LANG=xx_XX.ISO-8859-1" "LC_ALL=C.UTF-8" "LANG=C.UTF-8 LC_CTYPE=C")
failed=0
for locale in "${locales[@]}"; do
  what=${locale:-no locale variable}
  err=$(mktemp)
  # shellcheck disable=SC2086  # the words of $locale are the assignments
  leash env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES $locale "$program" >/dev/null 2>"$err"
  APP_PID=$LEASH_PID
  result=
  if ! leave_splash >/dev/null; then
    result="the splash did not give way to the game window"
  else
    xdotool windowfocus --sync "$GAME_WIN" 2>/dev/null || true
    xdotool key Escape
    if ! box=$(window_of '^마침$' 100); then
      result="Esc showed no window titled 마침"
    else
      want=$'WM_NAME(COMPOUND_TEXT) = "마침"\n_NET_WM_NAME(UTF8_STRING) = "마침"'
      got=$(xprop -id "$box" WM_NAME _NET_WM_NAME 2>&1)
      [ "$got" = "$want" ] || result="the question's titles are: $got"
      want=$'WM_NAME(STRING) = "Thumpaloo"\n_NET_WM_NAME(UTF8_STRING) = "Thumpaloo"'
      got=$(xprop -id "$GAME_WIN" WM_NAME _NET_WM_NAME 2>&1)
      [ "$got" = "$want" ] || result="${result:+$result; }the game window's titles are: $got"
      answer_box "$box" Return
      if ! wait_end 10; then
        result="${result:+$result; }Yes on the question did not end the program"
      elif [ "$APP_STATUS" -ne 0 ]; then
        result="${result:+$result; }ended with status $APP_STATUS"
      fi
    fi
  fi
  if [ -n "$result" ]; then
    echo "FAIL ($what): $result"
    sed 's/^/  stderr: /' "$err"
    failed=$((failed + 1))
  else
    echo "ok ($what)"
  fi
  alive && leash_stop "$APP_PID"
  rm -f "$err"
  # leave_splash's move waits for the pointer to move, and the next splash comes up where this one was.
  xdotool mousemove 0 0
done
echo "$((${#locales[@]} - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
