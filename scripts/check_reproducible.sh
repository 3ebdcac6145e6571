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

# made NAME COMMAND...: runs COMMAND, which makes the package NAME, with its output in $scratch/NAME.log, shown if
# it fails. Not as a condition: that would turn off `set -e` inside.
made() {
  local name=$1 status
  shift
  set +e
  (set -e; "$@") >"$scratch/$name.log" 2>&1
  status=$?
  set -e
  if ((status)); then
    tail -n 40 "$scratch/$name.log" >&2
    echo "FAIL: the $name package was not made (log above)" >&2
    exit 1
  fi
}

# clone_and_pack DIR UMASK TZ LANG: the package of $commit from a fresh clone in DIR, left in DIR/build.
clone_and_pack() {
  local dir=$1
  umask "$2"
  export TZ=$3 LANG=$4 LC_ALL=$4
  mkdir -p "$(dirname "$dir")"
  git clone --quiet --no-hardlinks --no-checkout "$root" "$dir"
  git -C "$dir" checkout --quiet --detach "$commit"
  cd "$dir"
  cmake --preset play
  cmake --build --preset play --parallel "$jobs"
  cd build
  cpack -G DEB
}

# pack_tree: the package of the given build tree, brought up to date, left in $scratch/first-cpack.
pack_tree() {
  cmake --build "$tree" --parallel "$jobs"
  cd "$scratch"
  cpack -G DEB --config "$tree/CPackConfig.cmake" -B "$scratch/first-cpack"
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
  echo "first: the build tree $tree"
  made first pack_tree
  cp "$scratch/first-cpack/$deb" "$scratch/first.deb"
else
  echo "first: a clone in $scratch/a/thumpaloo (umask 022, TZ=UTC, LANG=C.UTF-8)"
  made first clone_and_pack "$scratch/a/thumpaloo" 022 UTC C.UTF-8
  cp "$scratch/a/thumpaloo/build/$deb" "$scratch/first.deb"
fi
# Another directory, of another depth, minutes later, under another umask, time zone and locale.
second=$scratch/second-build/of/the/same/commit
echo "second: a clone in $second (umask 002, TZ=KST-9, LANG=C)"
made second clone_and_pack "$second" 002 KST-9 C
cp "$second/build/$deb" "$scratch/second.deb"
if cmp -s "$scratch/first.deb" "$scratch/second.deb"; then
  echo "reproducible: both builds of $commit gave $deb, sha256 $(sha256sum <"$scratch/first.deb" | cut -d' ' -f1)"
  exit 0
fi
echo "FAIL: two builds of $commit gave different packages:" >&2
explain
exit 1
