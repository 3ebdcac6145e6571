# Sourced by the fault runs, after tests/leash.sh: a private PulseAudio with a null sink, and a
# recorder of what the sink plays; both end with the run, however it ends.
#
#   pulse_start "$scratch" "$scratch/heard.raw" || exit 1   # before the program starts
#   ...                                                      # the program plays, and ends
#   sound=$(pulse_heard) || fail "..."                       # bytes of sound in the record

# Starts the server in $1 and points PULSE_SERVER at it; records the sink's monitor to $2, and returns
# once the recorder hears the sink as it plays.
pulse_start() {
  local dir=$1
  PULSE_HEARD=$2
  mkdir -p "$dir/pulse-run"; chmod 700 "$dir/pulse-run"
  export PULSE_SERVER=unix:$dir/pulse.sock
  leash env XDG_RUNTIME_DIR="$dir/pulse-run" HOME="$dir/pulse-run" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/pulse.sock" \
    -L "module-null-sink sink_name=null rate=44100" >"$dir/pulse.log" 2>&1
  for _ in $(seq 400); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || { echo "FAIL: PulseAudio did not start"; cat "$dir/pulse.log"; return 1; }
  leash parec --device=null.monitor --format=s16le --channels=2 --rate=44100 --raw \
    --latency-msec=5 >"$PULSE_HEARD" 2>/dev/null
  # A null sink with no client renders seconds ahead, and its monitor hands that on in lumps; what the
  # program plays is heard as it plays only once the sink has come down to the recorder's latency.
  for _ in $(seq 400); do
    pulse_settled && return 0
    sleep 0.05
  done
  echo "FAIL: the null sink never came down to a short latency"
  LC_ALL=C pactl list sinks
  return 1
}

# True when the recorder is connected and the null sink's latency is under 20 ms.
pulse_settled() {
  local latency
  latency=$(LC_ALL=C pactl list sinks 2>/dev/null | awk '$1 == "Latency:" { print $2; exit }')
  [ -n "$latency" ] && [ "$latency" -lt 20000 ] && [ -n "$(LC_ALL=C pactl list short source-outputs 2>/dev/null)" ]
}

# After the program has ended: plays a mark, waits (up to 20 s) until the record holds it, so that
# all that was played before it is in, and prints the bytes of sound before the mark. The mark is a
# tenth of a second of the sample 0x0101, a level no real sound holds for 32 bytes on end.
pulse_heard() {
  head -c 17640 /dev/zero | tr '\0' '\1' |
    timeout 20 pacat --playback --raw --format=s16le --channels=2 --rate=44100 --device=null 2>/dev/null || return 1
  local at
  for _ in $(seq 200); do
    at=$(LC_ALL=C grep -boaP '\x01{32}' "$PULSE_HEARD" 2>/dev/null | head -n1 | cut -d: -f1)
    if [ -n "$at" ]; then
      head -c "$at" "$PULSE_HEARD" | tr -d '\000' | wc -c
      return 0
    fi
    sleep 0.1
  done
  return 1
}
