#!/usr/bin/env bash
# Many private X servers started and ended side by side, as a loaded ./test.sh starts them: in each test
# a poller connects and leaves over and over, as xdotool does while a test waits for a window, and a
# client connects again and again beside it, as the program does when a test starts it; the client must
# reach its own server every time (each server has a screen height of its own), within 20 s. Not part of
# the suite; rerun it after any change to how the tests start X servers, best on a busy machine:
#
#   taskset -c 0,1 tests/stress/x_servers.sh [TESTS [SIDE_BY_SIDE [CONNECTS]]]
#
# THUMPALOO_STRESS_STARTER=displayfd runs the same with a bare `Xvfb -displayfd` instead of
# tests/with_xvfb.sh, the way the tests once started their servers, for comparison.
# Exits non-zero when any test lost its server, reached another one or hung.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tests=${1:-300} side=${2:-12} connects=${3:-10}
starter=${THUMPALOO_STRESS_STARTER:-with_xvfb}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

case $starter in
  with_xvfb) run_under() { "$here/../with_xvfb.sh" "$@"; } ;;
  displayfd)
    run_under() {
      local dir status=0
      dir=$(mktemp -d)
      Xvfb -displayfd 3 -screen 0 "$THUMPALOO_XVFB_SCREEN" -nolisten tcp 3>"$dir/display" 2>/dev/null &
      local xvfb=$!
      for _ in $(seq 400); do [ -s "$dir/display" ] && break; sleep 0.05; done
      DISPLAY=:$(cat "$dir/display") "$@" || status=$?
      kill "$xvfb" 2>/dev/null
      wait "$xvfb" 2>/dev/null
      rm -rf "$dir"
      return "$status"
    } ;;
  *) echo "unknown THUMPALOO_STRESS_STARTER=$starter" >&2; exit 2 ;;
esac

# The client of test $1: every connection must reach a screen of height $2.
client() {
  local id=$1 height=$2 info dims poller
  ( while :; do xdpyinfo >/dev/null 2>&1; done ) &
  poller=$!
  trap 'kill "$poller" 2>/dev/null' RETURN
  for round in $(seq "$connects"); do
    local status=0
    info=$(timeout 20 xdpyinfo 2>&1) || status=$?
    if [ "$status" != 0 ]; then
      echo "test $id, connection $round on $DISPLAY: $( ((status == 124)) && echo hung || echo lost): ${info%%$'\n'*}"
      return 1
    fi
    dims=$(awk '/dimensions:/ { print $2; exit }' <<<"$info")
    [ "$dims" = "1024x$height" ] || { echo "test $id, connection $round on $DISPLAY: reached another server ($dims)"; return 1; }
    sleep "0.0$((RANDOM % 10))"
  done
}
export -f client run_under
export connects here

one_test() {
  local id=$1 height=$((400 + $1 % 600))
  THUMPALOO_XVFB_SCREEN=1024x${height}x24 run_under bash -c "client $id $height" >"$out/$id.log" 2>&1 || {
    echo "test $id failed:"; cat "$out/$id.log"; }
}
export -f one_test
export out starter

start=$(date +%s)
seq "$tests" | xargs -P "$side" -I{} bash -c 'one_test {}' | tee "$out/failures"
failed=$(grep -c '^test .* failed:' "$out/failures")
echo "$starter: $tests tests, $side side by side, $connects connections each: $failed failed ($(( $(date +%s) - start )) s)"
[ "$failed" = 0 ]
