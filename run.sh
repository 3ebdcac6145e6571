#!/usr/bin/env bash
# Installs what building and playing need, builds, and starts the game.
set -euo pipefail
THUMPALOO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$THUMPALOO_ROOT/scripts/setup.sh"

thumpaloo_install_packages "${THUMPALOO_PACKAGES[@]}"
cd "$THUMPALOO_ROOT"
thumpaloo_utf8_characters
# A new tree holds the game alone; one that test.sh made keeps its tests, so neither script undoes the other's build.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build
else
  cmake --preset play
fi
cmake --build --preset play --parallel "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built $THUMPALOO_ROOT/build/bin/thumpaloo, but there is no display to show it on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Start it from a desktop session, or try: xvfb-run $THUMPALOO_ROOT/build/bin/thumpaloo" >&2
  exit 1
fi
exec "$THUMPALOO_ROOT/build/bin/thumpaloo"
