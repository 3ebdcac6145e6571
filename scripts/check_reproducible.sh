#!/usr/bin/env bash
# Builds the Debian package of the last commit twice, each from a clean clone, one after the other, in two
# directories of different names and depths, under different umasks, time zones and locales, and checks that the
# two .deb files are the same bytes. When they are not, it says which member of the package and which files differ
# (with diffoscope where it is installed).
#
# usage: scripts/check_reproducible.sh
#        THUMPALOO_REPRO_JOBS=N   build jobs (default: the number of cores)
#        THUMPALOO_REPRO_KEEP=1   leave the two trees and packages in the scratch directory it names
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/setup.sh"
thumpaloo_install_packages "${THUMPALOO_PACKAGES[@]}" git

jobs=${THUMPALOO_REPRO_JOBS:-$(nproc)}
commit=$(git -C "$root" rev-parse HEAD)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/thumpaloo-repro.XXXXXX")
if [ "${THUMPALOO_REPRO_KEEP:-}" = 1 ]; then
  trap 'echo "kept $scratch"' EXIT
else
  trap 'rm -rf "$scratch"' EXIT
fi
deb=thumpaloo_$(sed -n 's/^project(thumpaloo VERSION \([^ ]*\) .*/\1/p' "$root/CMakeLists.txt")_$(dpkg --print-architecture).deb

# build NAME DIR UMASK TZ LANG: the package of $commit from a fresh clone in DIR, copied to $scratch/NAME.deb.
build() {
  local name=$1 dir=$2 mask=$3 zone=$4 lang=$5 log=$scratch/$1.log
  echo "$name: $dir (umask $mask, TZ=$zone, LANG=$lang)"
  mkdir -p "$(dirname "$dir")"
  if ! (
    umask "$mask"
    export TZ=$zone LANG=$lang LC_ALL=$lang
    git clone --quiet --no-hardlinks --no-checkout "$root" "$dir"
    git -C "$dir" checkout --quiet --detach "$commit"
    cd "$dir"
    cmake --preset play
    cmake --build --preset play --parallel "$jobs"
    cd build
    cpack -G DEB
  ) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "FAIL: the $name build did not make a package (log above)" >&2
    exit 1
  fi
  cp "$dir/build/$deb" "$scratch/$name.deb"
}

# explain: which member, which file, which bytes of the two packages differ.
explain() {
  local a=$scratch/first.deb b=$scratch/second.deb side member
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$a" "$b" | head -n 300 >&2 || true
    return
  fi
  for side in first second; do
    mkdir -p "$scratch/x/$side" && (cd "$scratch/x/$side" && ar x "../../$side.deb")
  done
  diff <(ar tv "$a") <(ar tv "$b") >&2 && echo "the members' names, sizes and dates agree" >&2
  for member in $(ar t "$a"); do
    cmp -s "$scratch/x/first/$member" "$scratch/x/second/$member" && continue
    echo "member $member differs" >&2
    case $member in
      *.tar*)
        # Owners, modes, dates and order of the entries, then the contents of each file.
        diff <(tar -tvf "$scratch/x/first/$member" --full-time) <(tar -tvf "$scratch/x/second/$member" --full-time) >&2 ||
          true
        for side in first second; do
          mkdir -p "$scratch/x/$side/${member%%.*}" && tar -xf "$scratch/x/$side/$member" -C "$scratch/x/$side/${member%%.*}"
        done
        diff -r --brief --no-dereference "$scratch/x/first/${member%%.*}" "$scratch/x/second/${member%%.*}" >&2 || true
        ;;
    esac
  done
}

build first "$scratch/a/thumpaloo" 022 UTC C.UTF-8
build second "$scratch/second-build/of/the/same/commit" 002 KST-9 C
if cmp -s "$scratch/first.deb" "$scratch/second.deb"; then
  echo "reproducible: both builds of $commit gave $deb, sha256 $(sha256sum <"$scratch/first.deb" | cut -d' ' -f1)"
  exit 0
fi
echo "FAIL: two builds of $commit gave different packages:" >&2
explain
exit 1
