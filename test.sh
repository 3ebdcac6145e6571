#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite headless; non-zero on any failure.
# A second tree, build-asan, runs the same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
THUMPALOO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$THUMPALOO_ROOT/scripts/setup.sh"

thumpaloo_install_packages
thumpaloo_build "$THUMPALOO_ROOT/build"

export QT_QPA_PLATFORM=offscreen

# Every process a run starts carries its mark; any still running after ctest is reported and ended.
suite_run() {
  local status=0
  export THUMPALOO_SUITE_RUN="$1:$$:$(date +%s%N)"
  ctest --test-dir "$@" || status=$?
  bash "$THUMPALOO_ROOT/tests/left_behind.sh" "THUMPALOO_SUITE_RUN=$THUMPALOO_SUITE_RUN" || status=1
  unset THUMPALOO_SUITE_RUN
  return "$status"
}

suite_run "$THUMPALOO_ROOT/build" --output-on-failure --parallel "$(nproc)" --timeout 600

# The sanitizer tree: no benchmarks; the packaging checks and the fault runs (which cap memory, and
# ASan's shadow would break the cap) stay in the plain tree. Any report ends the process non-zero.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$THUMPALOO_ROOT/tests/sanitizers/lsan.supp:print_suppressions=0"
thumpaloo_build "$THUMPALOO_ROOT/build-asan" \
  -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" \
  "-DCMAKE_CXX_FLAGS=$sanitize" \
  "-DCMAKE_EXE_LINKER_FLAGS=$sanitize" \
  "-DCMAKE_SHARED_LINKER_FLAGS=$sanitize" \
  -DTHUMPALOO_BENCH=OFF
suite_run "$THUMPALOO_ROOT/build-asan" --output-on-failure --parallel "$(nproc)" --timeout 900 \
  --label-exclude 'packaging|faults|bench'
