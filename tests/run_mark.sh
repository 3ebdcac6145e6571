# Sourced: run_mark PID prints the mark of the run that process PID leads (a ctest, or test.sh): the
# machine's boot, the PID namespace it runs in, its pid and its start time. No two runs share it, on
# one machine or many, whatever path, root or mount namespace they run in.
run_mark() {
  local pid=$1 stat boot pidns fields
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  boot=$(cat /proc/sys/kernel/random/boot_id 2>/dev/null) || return 1
  pidns=$(readlink "/proc/$pid/ns/pid" 2>/dev/null) || return 1
  # The fields after the command's name, which may hold spaces and parentheses; the start time is the 22nd.
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo "$boot:${pidns//[^0-9]/}:$pid:${fields[19]}"
}
