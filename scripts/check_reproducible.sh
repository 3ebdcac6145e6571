#!/usr/bin/env bash
# Builds the Debian package of the last commit twice, each from a clean clone, one after the other, in two
# directories of different names and depths, under different umasks, time zones and locales, and checks that the
# two .deb files are the same bytes. When they are not, it says which member of the package and which files differ
# (with diffoscope where it is installed).
#
# usage: scripts/check_reproducible.sh [BUILD_DIR]
#        BUILD_DIR: a configured tree of this checkout (./test.sh's build/, say) packs the first of the two instead
#                   of a clone, which saves one build: CI hands it the tree of its own clean clone. The checkout
#                   must then hold no change to the commit's files.
#        THUMPALOO_REPRO_JOBS=N   build jobs (default: the number of cores)
#        THUMPALOO_REPRO_KEEP=1   leave the trees and packages in the scratch directory it names
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/setup.sh"
thumpaloo_install_packages "${THUMPALOO_PACKAGES[@]}" git

jobs=${THUMPALOO_REPRO_JOBS:-$(nproc)}
commit=$(git -C "$root" rev-parse HEAD)
tree=
if (($#)); then
  tree=$(cd "$1" && pwd)
  [ -f "$tree/CPackConfig.cmake" ] || { echo "error: $tree is not a configured build tree" >&2; exit 2; }
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$tree/CMakeCache.txt")
  [ "$home" -ef "$root" ] || { echo "error: $tree is a tree of ${home:-no sources}, not of $root" >&2; exit 2; }
  changes=$(git -C "$root" status --porcelain --untracked-files=no)
  if [ -n "$changes" ]; then
    echo "error: the checkout differs from $commit; commit the changes, or leave out $1:" >&2
    echo "$changes" >&2
    exit 2
  fi
fi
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

# pack_tree: the package of the given build tree, brought up to date, copied to $scratch/first.deb.
pack_tree() {
  local log=$scratch/first.log
  echo "first: the build tree $tree"
  if ! (
    cmake --build "$tree" --parallel "$jobs"
    cd "$scratch"
    cpack -G DEB --config "$tree/CPackConfig.cmake" -B "$scratch/first-cpack"
  ) >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "FAIL: $tree did not make a package (log above)" >&2
    exit 1
  fi
  cp "$scratch/first-cpack/$deb" "$scratch/first.deb"
}

# explain: which member, which file, which bytes of the two packages differ.
explain() {
  local a=$scratch/first.deb b=$scratch/second.deb side member part file
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$a" "$b" | head -n 300 >&2 || true
    return
  fi
  for side in first second; do
    mkdir -p "$scratch/x/$side" && (cd "$scratch/x/$side" && ar x "../../$side.deb")
  done
  diff <(ar tv "$a") <(ar tv "$b") >&2 && echo "the members' names, modes, dates and sizes agree" >&2
  for member in $(ar t "$a"); do
    cmp -s "$scratch/x/first/$member" "$scratch/x/second/$member" && continue
    echo "member $member differs" >&2
    [[ $member == *.tar* ]] || continue
    # Owners, modes, dates and order of the entries, then the contents of each file.
    diff <(tar -tvf "$scratch/x/first/$member" --full-time) <(tar -tvf "$scratch/x/second/$member" --full-time) >&2 ||
      true
    part=${member%%.*}
    for side in first second; do
      mkdir -p "$scratch/x/$side/$part" && tar -xf "$scratch/x/$side/$member" -C "$scratch/x/$side/$part"
    done
    diff -r --brief --no-dereference "$scratch/x/first/$part" "$scratch/x/second/$part" >&2 || true
    while read -r file; do
      [ -f "$scratch/x/second/$part/$file" ] || continue
      cmp -s "$scratch/x/first/$part/$file" "$scratch/x/second/$part/$file" ||
        echo "  $file: $(cmp -l "$scratch/x/first/$part/$file" "$scratch/x/second/$part/$file" | wc -l) bytes differ" >&2
    done < <(cd "$scratch/x/first/$part" && find . -type f)
  done
}

if [ -n "$tree" ]; then
  pack_tree
else
  build first "$scratch/a/thumpaloo" 022 UTC C.UTF-8
fi
build second "$scratch/second-build/of/the/same/commit" 002 KST-9 C
if cmp -s "$scratch/first.deb" "$scratch/second.deb"; then
  echo "reproducible: both builds of $commit gave $deb, sha256 $(sha256sum <"$scratch/first.deb" | cut -d' ' -f1)"
  exit 0
fi
echo "FAIL: two builds of $commit gave different packages:" >&2
explain
exit 1
