# Sourced by the packaging checks (after their own `set -euo pipefail`): settings of the build tree, a scratch
# directory, and the expected layout.
source "$(dirname "${BASH_SOURCE[0]}")/../leash.sh"
leash_self "$@"

# shellcheck source=/dev/null
source "$1"
shift

scratch=$(mktemp -d "${TMPDIR:-/tmp}/thumpaloo-packaging.XXXXXX")
leash_on_exit 'rm -rf "$scratch"'

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
app_id=io.github.thumpaloo.Thumpaloo
# From the build tree's list of asset files, one "Role name Kind Place width height" a line.
[ -r "$THUMPALOO_ASSET_LIST" ] || { echo "FAIL: no list of asset files at $THUMPALOO_ASSET_LIST" >&2; exit 1; }
mapfile -t runtime_files < <(awk '$4 == "Runtime" { print $2 }' "$THUMPALOO_ASSET_LIST")
declare -A runtime_kind
while read -r _ name kind place _; do
  [ "$place" = Runtime ] && runtime_kind[$name]=$kind
done <"$THUMPALOO_ASSET_LIST"
mapfile -t icon_sizes < <(awk '$4 == "Icons" { print $5 }' "$THUMPALOO_ASSET_LIST")
((${#runtime_files[@]} && ${#icon_sizes[@]})) || { echo "FAIL: $THUMPALOO_ASSET_LIST lists no files" >&2; exit 1; }

# install_tree PREFIX [DESTDIR]: what `cmake --install` lays out for a user.
install_tree() {
  local prefix=$1 destdir=${2:-}
  DESTDIR=$destdir "$THUMPALOO_CMAKE" --install "$THUMPALOO_BUILD_DIR" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; echo "FAIL: cmake --install into $destdir$prefix" >&2; exit 1; }
}

# The files of one installed tree, one "kind mode path[ -> target]" a line, launcher directory given.
expected_layout() {
  local bindir=$1 f n
  echo "l $bindir/thumpaloo -> ../lib/thumpaloo/thumpaloo"
  echo "f 755 lib/thumpaloo/thumpaloo"
  for f in "${runtime_files[@]}"; do echo "f 644 lib/thumpaloo/$f"; done
  for n in "${icon_sizes[@]}"; do echo "f 644 share/icons/hicolor/${n}x${n}/apps/thumpaloo.png"; done
  echo "f 644 share/applications/$app_id.desktop"
  echo "f 644 share/metainfo/$app_id.metainfo.xml"
  echo "f 644 share/man/man6/thumpaloo.6.gz"
  echo "f 644 share/man/ko/man6/thumpaloo.6.gz"
  echo "f 644 share/doc/thumpaloo/copyright"
  echo "f 644 share/doc/thumpaloo/changelog.gz"
}

# actual_layout ROOT: the same listing of a real tree; directories must all be 755 and are checked apart.
actual_layout() {
  local root=$1
  find "$root" -mindepth 1 ! -type d -printf '%y %m %P -> %l\n' |
    sed -e 's/^l [0-7]* /l /' -e 's/ -> $//'
  find "$root" -mindepth 1 -type d ! -perm 755 -printf 'd %m %P (directories must be 755)\n'
}

# compare_lists NAME EXPECTED ACTUAL: reports every line that differs.
compare_lists() {
  local name=$1 diffs
  if ! diffs=$(diff <(sort <<<"$2") <(sort <<<"$3")); then
    fail "$name differs from what is expected ('<' expected, '>' found):"
    echo "$diffs" >&2
  fi
}
