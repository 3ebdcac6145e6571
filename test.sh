#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite headless; non-zero on any failure.
#   ./test.sh          # both trees
#   ./test.sh plain    # build/ alone (asan: build-asan/ alone)
# A second tree, build-asan, runs the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# The trees, their flags and their ctest settings are the presets plain and asan of CMakePresets.json.
set -euo pipefail
THUMPALOO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$THUMPALOO_ROOT/scripts/setup.sh"
source "$THUMPALOO_ROOT/tests/run_mark.sh"

thumpaloo_install_packages "${THUMPALOO_PACKAGES[@]}" "${THUMPALOO_TEST_PACKAGES[@]}"
cd "$THUMPALOO_ROOT"
thumpaloo_utf8_characters

export QT_QPA_PLATFORM=offscreen

# Every process a run starts carries its mark; any still running after ctest is reported and ended.
# suite_run PRESET: configures, builds and tests that preset's tree; non-zero if any of it failed.
# Called where its status is tested, so `set -e` does not hold inside: each step says itself.
suite_run() {
  local preset=$1 status=0 start=$SECONDS
  cmake --preset "$preset" || { echo "test.sh: $preset: configuring failed" >&2; return 1; }
  cmake --build --preset "$preset" --parallel "$(nproc)" || { echo "test.sh: $preset: the build failed" >&2; return 1; }
  echo "test.sh: $preset built in $((SECONDS - start)) s"
  start=$SECONDS
  export THUMPALOO_SUITE_RUN="$preset:$(run_mark $$)"
  ctest --preset "$preset" --parallel "$(nproc)" || status=$?
  bash "$THUMPALOO_ROOT/tests/left_behind.sh" "THUMPALOO_SUITE_RUN=$THUMPALOO_SUITE_RUN" || status=1
  unset THUMPALOO_SUITE_RUN
  echo "test.sh: $preset tested in $((SECONDS - start)) s"
  return "$status"
}

# The trees named, both unless told (`./test.sh plain` runs build/ alone); each runs whatever the one before
# gave, since the sanitizer tree's failures are no less worth seeing.
presets=("$@")
((${#presets[@]})) || presets=(plain asan)
for preset in "${presets[@]}"; do
  case $preset in
    plain | asan) ;;
    *) echo "test.sh: no tree '$preset' (plain, asan)" >&2; exit 2 ;;
  esac
done
failed=()
for preset in "${presets[@]}"; do
  suite_run "$preset" || failed+=("$preset")
done
if ((${#failed[@]})); then
  echo "test.sh: FAILED in ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: ${presets[*]} passed"
