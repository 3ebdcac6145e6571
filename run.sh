#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game.
THUMPALOO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$THUMPALOO_ROOT/scripts/setup.sh"

thumpaloo_install_packages
thumpaloo_build "$THUMPALOO_ROOT/build"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built $THUMPALOO_ROOT/build/bin/thumpaloo, but there is no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Start it from a desktop session, or try: xvfb-run $THUMPALOO_ROOT/build/bin/thumpaloo" >&2
  exit 1
fi
exec "$THUMPALOO_ROOT/build/bin/thumpaloo"
