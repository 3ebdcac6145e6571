#!/usr/bin/env bash
# `cmake --install` lays out exactly the program's files, with a relative launcher link, under a prefix and under DESTDIR.
set -euo pipefail
source "$(dirname "$0")/common.sh"

check_tree() {
  local label=$1 root=$2
  compare_lists "$label layout" "$(expected_layout bin)" "$(actual_layout "$root")"

  [ "$(readlink -f "$root/bin/thumpaloo")" = "$(readlink -f "$root/lib/thumpaloo/thumpaloo")" ] ||
    fail "$label: bin/thumpaloo does not lead to lib/thumpaloo/thumpaloo"
  file -b "$root/lib/thumpaloo/thumpaloo" | grep -q '^ELF .* executable' ||
    fail "$label: lib/thumpaloo/thumpaloo is not an ELF executable: $(file -b "$root/lib/thumpaloo/thumpaloo")"

  local f n
  for f in "$root"/share/man/man6/thumpaloo.6.gz "$root"/share/man/ko/man6/thumpaloo.6.gz \
           "$root"/share/doc/thumpaloo/changelog.gz; do
    gzip -t "$f" 2>/dev/null || fail "$label: ${f#"$root"/} is not a valid gzip file"
  done
  for n in "${icon_sizes[@]}"; do
    f=$root/share/icons/hicolor/${n}x${n}/apps/thumpaloo.png
    file -b "$f" | grep -q "^PNG image data, $n x $n," ||
      fail "$label: ${f#"$root"/} is not a $n x $n PNG: $(file -b "$f")"
  done
  for f in "${runtime_files[@]}"; do
    case ${runtime_kind[$f]} in
      Bitmap) file -b "$root/lib/thumpaloo/$f" | grep -q '^PC bitmap' || fail "$label: $f is not a bitmap" ;;
      Wave) file -b "$root/lib/thumpaloo/$f" | grep -q 'WAVE audio' || fail "$label: $f is not a wave file" ;;
      *) fail "$label: $f is of no kind this check knows: ${runtime_kind[$f]}" ;;
    esac
  done
}

# A user's prefix.
install_tree "$scratch/prefix"
check_tree "prefix" "$scratch/prefix"

# A distribution's staged install: nothing may escape DESTDIR or point into the build tree.
install_tree /usr "$scratch/stage"
[ "$(cd "$scratch/stage" && find . -mindepth 1 -maxdepth 1)" = "./usr" ] ||
  fail "DESTDIR install wrote outside DESTDIR/usr: $(cd "$scratch/stage" && find . -mindepth 1 -maxdepth 1 | tr '\n' ' ')"
check_tree "DESTDIR" "$scratch/stage/usr"
if grep -rlIF "$THUMPALOO_BUILD_DIR" "$scratch/stage" >/dev/null; then
  fail "installed files mention the build tree: $(grep -rlIF "$THUMPALOO_BUILD_DIR" "$scratch/stage" | tr '\n' ' ')"
fi
if readelf -d "$scratch/stage/usr/lib/thumpaloo/thumpaloo" | grep -Eq '\((RPATH|RUNPATH)\)'; then
  fail "the installed executable keeps a library search path: $(readelf -d "$scratch/stage/usr/lib/thumpaloo/thumpaloo" | grep -E 'R(UN)?PATH')"
fi

finish
