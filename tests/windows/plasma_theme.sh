#!/usr/bin/env bash
# The real program as in a Plasma 6 session, on a private Xvfb: Qt's plain theme, none of Plasma's theme
# plugin, the KDE libraries it brings, Qt Quick or Mesa's GL stack mapped; a QT_QPA_PLATFORMTHEME of the
# player's own still loads Plasma's plugin where plasma-integration is installed (Debian 13 on).
#
# usage: plasma_theme.sh THUMPALOO
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../leash.sh"
source "$here/../faults/xdriver.sh"
leash_self "$@"
program=$1

scratch=$(mktemp -d)
leash_on_exit 'rm -rf "$scratch"'
APP_PID=
fail() {
  echo "FAIL: $*"
  [ -s "$scratch/stderr" ] && sed 's/^/  program: /' "$scratch/stderr"
  exit 1
}

x_start "$scratch" || exit 1
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=6
unset QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE

plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || true)
installed=
compgen -G "$plugins/platformthemes/KDEPlasmaPlatformTheme*.so" >/dev/null && installed=yes

# Starts the program with the extra environment "$@" and waits for its splash to be mapped.
run() {
  leash env "$@" "$program" >"$scratch/stdout" 2>"$scratch/stderr"
  APP_PID=$LEASH_PID
  window_of "" 300 >/dev/null || fail "no splash"
}

# What of Plasma's theme and its dependencies the program has mapped, one a line.
mapped() { grep -o -E '/[^ ]*(KDEPlasmaPlatformTheme|libKF[56]|libQt6Quick|_dri|gallium|libGLX_mesa|libEGL_mesa)[^ /]*\.so[^ ]*' "/proc/$APP_PID/maps" | sort -u || true; }

run
loaded=$(mapped)
[ -z "$loaded" ] || fail "as on Plasma 6 the program mapped: $(echo $loaded)"
[ ! -s "$scratch/stderr" ] || fail "the program wrote to stderr"
leash_stop "$APP_PID"
echo "ok: as on Plasma 6, no theme plugin, KDE library or GL stack"

if [ -n "$installed" ]; then
  run QT_QPA_PLATFORMTHEME=kde
  mapped | grep -q KDEPlasmaPlatformTheme || fail "the player's QT_QPA_PLATFORMTHEME=kde did not load Plasma's theme"
  leash_stop "$APP_PID"
  echo "ok: the player's QT_QPA_PLATFORMTHEME still loads Plasma's theme"
else
  echo "ok: (plasma-integration for Qt 6 is not installed: the player's choice is not tried)"
fi
echo "2 passed, 0 failed"
