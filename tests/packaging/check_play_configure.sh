#!/usr/bin/env bash
# With BUILD_TESTING=OFF the game, its install rules and its package configure without ever asking for what only
# the tests, the bench and the packaging checks use, so a player needs none of the test packages.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# What only the tests and the bench look for: GoogleTest, Qt's Test module, Xlib and XTest, and SDL2, whose
# dummy and disk drivers the tests and the bench play on.
test_only=(GTest Qt6Test X11 SDL2)
absent=()
for pkg in "${test_only[@]}"; do absent+=("-DCMAKE_DISABLE_FIND_PACKAGE_$pkg=ON"); done

# configure DIR ARGS...: a fresh tree of the sources in DIR, its output in DIR.log.
configure() {
  local dir=$1; shift
  "$THUMPALOO_CMAKE" -S "$THUMPALOO_SOURCE_DIR" -B "$dir" "$@" >"$dir.log" 2>&1
}

play=$scratch/play
if ! configure "$play" -DBUILD_TESTING=OFF "${absent[@]}"; then
  cat "$play.log" >&2
  fail "the game does not configure without ${test_only[*]}"
  finish
fi
# A package the build looks for, though it may be missing, would be found here and not used.
for pkg in "${test_only[@]}"; do
  grep -q "CMAKE_DISABLE_FIND_PACKAGE_$pkg\$" "$play.log" ||
    fail "the build without tests still looks for $pkg (cmake did not list the switch as unused)"
done
[ -f "$play/cmake_install.cmake" ] || fail "no install rules without the tests"
[ -f "$play/CPackConfig.cmake" ] || fail "no package configuration without the tests"
[ -f "$play/windows/Makefile" ] || [ -f "$play/build.ninja" ] || fail "the game's windows are not in the tree"
for dir in tests bench; do
  [ ! -e "$play/$dir" ] || fail "$dir/ is configured though BUILD_TESTING is OFF"
done
tests=$(cd "$play" && ctest -N 2>&1 | sed -n 's/^Total Tests: //p')
[ "$tests" = 0 ] || fail "the tree without tests has ${tests:-an unknown number of} tests"

# The same switches must stop a tree with the tests, or the check above proves nothing.
if configure "$scratch/tests" -DBUILD_TESTING=ON "${absent[@]}"; then
  fail "a tree with the tests configured without ${test_only[*]}: the switches are not honoured"
fi

finish
