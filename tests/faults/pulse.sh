# Sourced by the fault runs, after tests/leash.sh: a private PulseAudio with a null sink, and a
# recorder of what the sink plays; both end with the run, however it ends.

# Starts the server in $1 and points PULSE_SERVER at it; records the sink's monitor to $2.
pulse_start() {
  local dir=$1 heard=$2
  mkdir -p "$dir/pulse-run"; chmod 700 "$dir/pulse-run"
  export PULSE_SERVER=unix:$dir/pulse.sock
  leash env XDG_RUNTIME_DIR="$dir/pulse-run" HOME="$dir/pulse-run" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/pulse.sock" \
    -L "module-null-sink sink_name=null rate=44100" >"$dir/pulse.log" 2>&1
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || { echo "FAIL: PulseAudio did not start"; cat "$dir/pulse.log"; return 1; }
  leash parec --device=null.monitor --format=s16le --channels=2 --rate=44100 --raw \
    --latency-msec=5 >"$heard" 2>/dev/null
}
