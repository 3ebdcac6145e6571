# Sourced by every test script that starts a long-lived process (the game, an X, Wayland or sound
# server, a bus): what the script starts ends with it, however it ends: success, failure, a signal,
# or the SIGKILL that ctest sends at a timeout.
#
#   source "$here/../leash.sh"       # also traps EXIT, INT, TERM and HUP
#   leash_self "$@"                  # first line after sourcing: this script ends with its parent (ctest)
#   leash weston --socket="$name" ... >"$dir/weston.log" 2>&1
#   WESTON_PID=$LEASH_PID            # like `cmd &` and $!, redirections included
#   leash_on_exit 'rm -rf "$scratch"'
#   leash_stop "$WESTON_PID"         # TERM, 3 s, then KILL; done for every leashed process on exit
#
# Each process is started under `setpriv --pdeathsig KILL`: the kernel kills it when this script dies,
# even by SIGKILL, when no trap runs. Call `leash` from the script's own shell, never inside $( ) or a
# pipeline, whose subshell would end at once and take the process with it.

LEASH_PIDS=()
LEASH_EXIT_COMMANDS=()

leash_self() {
  # The script itself ends (with its EXIT trap) when whatever started it dies: a ctest that is
  # stopped leaves its tests running otherwise.
  if [ -z "${LEASH_SELF_DONE:-}" ]; then
    export LEASH_SELF_DONE=1
    exec setpriv --pdeathsig TERM -- "$BASH" "$0" "$@"
  fi
  unset LEASH_SELF_DONE
}

leash() {
  setpriv --pdeathsig KILL -- "$@" &
  LEASH_PID=$!
  LEASH_PIDS+=("$LEASH_PID")
}

leash_on_exit() { LEASH_EXIT_COMMANDS+=("$1"); }

# Stops one process: TERM, up to 3 s to end, then KILL; reaps it if it is our child.
leash_stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  # Only a child of this shell: a pid reaped earlier may since belong to someone else.
  [ "$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null)" = "$$" ] || { wait "$pid" 2>/dev/null || true; return 0; }
  kill -TERM "$pid" 2>/dev/null || true
  local i
  for i in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    # A zombie child counts as ended.
    [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ] && break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

_leash_cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  set +e
  local command i
  # The program before the servers it talks to, the newest first.
  for ((i = ${#LEASH_PIDS[@]} - 1; i >= 0; i--)); do leash_stop "${LEASH_PIDS[i]}"; done
  for command in "${LEASH_EXIT_COMMANDS[@]}"; do eval "$command" || true; done
  return "$status"
}

trap _leash_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
