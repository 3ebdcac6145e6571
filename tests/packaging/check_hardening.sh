#!/usr/bin/env bash
# The packaged executable and the one `cmake --install` copies carry every protection of the release flags, as
# scripts/check_hardening.sh reads them, and lintian names no hardening tag on the package.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ "$THUMPALOO_RELEASE_FLAGS" != ON ]; then
  echo "built with THUMPALOO_RELEASE_FLAGS=$THUMPALOO_RELEASE_FLAGS: no hardening to look for"
  exit 77
fi
if [ "$THUMPALOO_OPTIMISED" != ON ]; then
  echo "built as ${THUMPALOO_BUILD_TYPE:-no build type} without optimisation: _FORTIFY_SOURCE has no effect there, no hardening to look for"
  exit 77
fi
deb=$THUMPALOO_DEB_DIR/thumpaloo_${THUMPALOO_VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { fail "no package $deb"; finish; }

install_tree /usr "$scratch/installed"
for target in "$deb" "$scratch/installed/usr/lib/thumpaloo/thumpaloo"; do
  bash "$THUMPALOO_SOURCE_DIR/scripts/check_hardening.sh" "$target" || fail "hardening of ${target#"$scratch/"} (above)"
done

# lintian complains on stderr about running as root, which CI does; that note is not a finding.
lintian --display-info --pedantic "$deb" >"$scratch/lintian.out" 2>/dev/null || true
if grep ': hardening-' "$scratch/lintian.out" >&2; then
  fail "lintian names hardening tags (above)"
fi
finish
