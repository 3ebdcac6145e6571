#!/usr/bin/env bash
# Builds the Debian package once, apart from the build tree's own cpack output, for the checks that inspect it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

rm -rf "$THUMPALOO_DEB_DIR"
mkdir -p "$THUMPALOO_DEB_DIR"
cd "$THUMPALOO_DEB_DIR"
if ! "$THUMPALOO_CPACK" -G DEB --config "$THUMPALOO_BUILD_DIR/CPackConfig.cmake" -B "$THUMPALOO_DEB_DIR" >cpack.log 2>&1; then
  cat cpack.log >&2
  fail "cpack -G DEB"
fi
deb=thumpaloo_${THUMPALOO_VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "cpack made no $deb: $(ls)"
echo "built $THUMPALOO_DEB_DIR/$deb"
finish
