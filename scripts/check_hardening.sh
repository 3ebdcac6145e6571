#!/usr/bin/env bash
# Reads the hardening of the game's executable with hardening-check (devscripts): the installed one, that of a .deb,
# or any other given. Exits non-zero when a protection is missing.
# usage: scripts/check_hardening.sh [EXECUTABLE | PACKAGE.deb]      (default: /usr/lib/thumpaloo/thumpaloo)
set -euo pipefail
target=${1:-/usr/lib/thumpaloo/thumpaloo}
for tool in hardening-check objdump; do
  command -v "$tool" >/dev/null || { echo "error: $tool is missing (packages devscripts and binutils)" >&2; exit 2; }
done
scratch=
trap '[ -z "$scratch" ] || rm -rf "$scratch"' EXIT
binary=$target
if [[ $target == *.deb ]]; then
  scratch=$(mktemp -d)
  dpkg-deb -x "$target" "$scratch"
  binary=$scratch/usr/lib/thumpaloo/thumpaloo
fi
[ -f "$binary" ] || { echo "error: no executable at $binary" >&2; exit 2; }

arch=$(dpkg --print-architecture 2>/dev/null || uname -m)
# hardening-check looks for control-flow protection in the ELF mark that the linker writes only when every object
# has it, and Debian's C start files lack it: the landing pads in the code are counted below instead.
skips=(--nocfprotection)
# A newer hardening-check asks every executable for branch protection, which only arm64 has.
if [ "$arch" != arm64 ] && grep -q -- --nobranchprotection <<<"$(hardening-check --help 2>&1 || true)"; then
  skips+=(--nobranchprotection)
fi
status=0
hardening-check "${skips[@]}" "$binary" || status=1
case $arch in
  amd64 | i386 | x86_64)
    # With the protection nearly every function starts with a landing pad; without it only the few that the C
    # library links in statically have one. One pad for every two returns tells the two apart.
    code=$(objdump -d --no-show-raw-insn "$binary")
    pads=$(grep -c $'\tendbr' <<<"$code" || true)
    returns=$(grep -c $'\tret' <<<"$code" || true)
    if ((pads * 2 >= returns)); then
      echo " Control-flow landing pads: yes ($pads, for $returns returns)"
    else
      echo " Control-flow landing pads: no, only $pads for $returns returns!"
      status=1
    fi
    ;;
esac
exit "$status"
