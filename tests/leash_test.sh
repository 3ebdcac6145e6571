#!/usr/bin/env bash
# A process started through leash.sh ends with the script that started it, however the script ends:
# its own end, a failure, SIGTERM, SIGKILL, or the death of the script's own parent.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# The child script leashes a sleeper, writes its pid, then ends as told.
cat >"$dir/child.sh" <<CHILD
#!/usr/bin/env bash
set -eu
source "$here/leash.sh"
leash_self "\$@"
leash sleep 600
echo "\$LEASH_PID" >"$dir/sleeper.\$1"
case \$1 in
  success) exit 0 ;;
  failure) false ;;
  *) leash sleep 600; wait \$LEASH_PID ;;  # a trap runs at once during wait, only after a foreground command
esac
CHILD
chmod +x "$dir/child.sh"

gone_within() {  # pid, tenths
  for _ in $(seq "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ] && return 0
    sleep 0.1
  done
  return 1
}

check() {  # how the child ends
  local how=$1 child sleeper
  case $how in
    parent)
      # A middle shell stands for ctest: it starts the child and is killed under it.
      bash -c "'$dir/child.sh' parent & echo \$! >'$dir/child.parent'; wait" &
      local middle=$!
      ;;
    *) "$dir/child.sh" "$how" & child=$! ;;
  esac
  for _ in $(seq 50); do [ -s "$dir/sleeper.$how" ] && break; sleep 0.1; done
  sleeper=$(cat "$dir/sleeper.$how" 2>/dev/null)
  [ -n "$sleeper" ] || { echo "FAIL ($how): the child did not start its sleeper"; failures=$((failures + 1)); return; }
  case $how in
    TERM | KILL) kill "-$how" "$child" ;;
    parent) kill -KILL "$middle" ;;
  esac
  if gone_within "$sleeper" 50; then
    echo "ok: $how: the leashed process ended"
  else
    echo "FAIL ($how): the leashed process $sleeper still runs"
    kill -KILL "$sleeper" 2>/dev/null
    failures=$((failures + 1))
  fi
  [ "$how" = parent ] && { local c; c=$(cat "$dir/child.parent"); gone_within "$c" 50 || { echo "FAIL (parent): the child script still runs"; kill -KILL "$c"; failures=$((failures + 1)); }; }
  wait "${child:-${middle:-}}" 2>/dev/null
}

for how in success failure TERM KILL parent; do check "$how"; done
((failures == 0))
