#!/usr/bin/env bash
# lintian finds no error in the .deb; its warnings and notes are shown for the maintainer to read.
set -euo pipefail
source "$(dirname "$0")/common.sh"

deb=$THUMPALOO_DEB_DIR/thumpaloo_${THUMPALOO_VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { fail "no package $deb"; finish; }
# lintian complains on stderr about running as root, which CI does; that note is not a finding.
if ! lintian --fail-on error --display-info --pedantic "$deb" 2>"$scratch/lintian.err"; then
  fail "lintian reports errors"
fi
grep -v 'running with root privileges is not recommended' "$scratch/lintian.err" >&2 || true
finish
