#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite headless; non-zero on any failure.
THUMPALOO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$THUMPALOO_ROOT/scripts/setup.sh"

thumpaloo_install_packages
thumpaloo_build "$THUMPALOO_ROOT/build"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$THUMPALOO_ROOT/build" --output-on-failure --parallel "$(nproc)" --timeout 600
