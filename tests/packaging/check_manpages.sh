#!/usr/bin/env bash
# The English and Korean manual pages render without a warning, name the command for apropos, and carry the version.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_tree "$scratch/prefix"
for page in share/man/man6/thumpaloo.6.gz share/man/ko/man6/thumpaloo.6.gz; do
  f=$scratch/prefix/$page
  [ -f "$f" ] || { fail "no $page"; continue; }
  # The same call lintian makes: any output on stderr is a fault in the page.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$f" 2>&1 >/dev/null) ||
    fail "$page does not render"
  [ -z "$warnings" ] || fail "$page renders with warnings: $warnings"
  whatis=$(lexgrog "$f" 2>&1) || fail "$page has no usable NAME line: $whatis"
  grep -q 'thumpaloo - .' <<<"$whatis" || fail "$page's NAME line does not describe thumpaloo: $whatis"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$f" 2>/dev/null)
  grep -q "Thumpaloo $THUMPALOO_VERSION" <<<"$text" || fail "$page does not show version $THUMPALOO_VERSION"
done
grep -qP '\p{Hangul}' <(zcat "$scratch/prefix/share/man/ko/man6/thumpaloo.6.gz") || fail "the Korean page has no Korean text"

finish
