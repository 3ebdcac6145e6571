#!/usr/bin/env bash
# The packaged executable and the one `cmake --install` copies carry every hardening the build asked for, as
# hardening-check reads them, and lintian names no hardening tag on the package.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ -z "$THUMPALOO_HARDENING_FLAGS" ]; then
  echo "built with THUMPALOO_RELEASE_FLAGS=OFF: no hardening to look for"
  exit 77
fi
deb=$THUMPALOO_DEB_DIR/thumpaloo_${THUMPALOO_VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { fail "no package $deb"; finish; }

# hardening-check's switch for each protection, and the flag that asks for it; PIE is the compiler's default.
skips=()
while read -r check flag; do
  grep -qw -- "$flag" <<<" $THUMPALOO_HARDENING_FLAGS " || skips+=("--no$check")
done <<'TABLE'
stackprotector -fstack-protector-strong
fortify -D_FORTIFY_SOURCE=[0-9]
relro -Wl,-z,relro
bindnow -Wl,-z,now
stackclash -fstack-clash-protection
TABLE
((${#skips[@]})) && echo "not asked for by this build's flags: ${skips[*]}"
# hardening-check looks for control-flow protection in the ELF note that marks it, which the linker only writes when
# every object is marked; the C library's start files are not, so it is looked for in the code itself below.
skips+=(--nocfprotection)

dpkg-deb -x "$deb" "$scratch/root"
install_tree /usr "$scratch/installed"
for binary in "$scratch/root/usr/lib/thumpaloo/thumpaloo" "$scratch/installed/usr/lib/thumpaloo/thumpaloo"; do
  hardening-check "${skips[@]}" "$binary" || fail "hardening-check on ${binary#"$scratch/"} (above)"
done
if grep -qw -- -fcf-protection <<<" $THUMPALOO_HARDENING_FLAGS "; then
  case $(dpkg --print-architecture) in
    amd64 | i386)
      # Every function that can be reached indirectly starts with the landing pad.
      pads=$(objdump -d "$scratch/root/usr/lib/thumpaloo/thumpaloo" | grep -c endbr || true)
      ((pads > 0)) || fail "-fcf-protection was asked for, but the packaged executable has no endbr instruction"
      ;;
  esac
fi

# lintian complains on stderr about running as root, which CI does; that note is not a finding.
lintian --display-info --pedantic "$deb" >"$scratch/lintian.out" 2>/dev/null || true
if grep ': hardening-' "$scratch/lintian.out" >&2; then
  fail "lintian names hardening tags (above)"
fi
finish
