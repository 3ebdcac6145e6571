#!/usr/bin/env bash
# What the game's sound costs the whole desktop while it plays, measured from outside: the real program
# and its floor (the same build with its waves removed) in turn, under a private Xvfb with openbox, on a
# private sound server with a null sink: PulseAudio, then PipeWire with pipewire-pulse and wireplumber; with
# "alsa" among the servers, a desktop with no sound server where the game looks for one, whose ALSA default
# device (a private ALSA configuration) is a 48 kHz device played in real time by a PulseAudio of its own,
# through ALSA's pulse plugin.
# Each run: level 4 chosen from the menu, Start pressed, 2 s, then 10 s measured:
#   CPU time of the game and of the sound server (all threads, schedstat), the server's and the game's context
#   switches (voluntary + involuntary, all threads), and the latency the server runs at while the game plays.
# Then Stop, 4 s of rest, and the onset probe: clicks on the window's surface (each a miss shot) through
# XTEST, timed against the null sink's monitor; the first click comes after 7 s of rest (the stream closed,
# or on PipeWire out of the graph), the others 0.9 s apart.
# Over the probe, the game's and the server's context switches a second (the recorder's are the server's).
# Last, 4 s later, the rest: is a stream still open, or still playing, and the game's and the server's
# context switches over 3 s.
#
# usage: bench/play_cost.sh [BUILD_DIR ...]     (default: build beside this script's folder)
#   Several builds are measured side by side, each with its own floor, in the same alternating runs.
#   THUMPALOO_PLAY_RUNS (default 3), THUMPALOO_PLAY_SERVERS (default "pulseaudio pipewire"; also "alsa"),
#   THUMPALOO_PLAY_CLICKS (default 12), THUMPALOO_ASSET_LIST (the build tree's assets/asset_files.txt).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
builds=()
for b in "${@:-$root/build}"; do builds+=("$(cd "$b" && pwd)"); done
# The files to copy beside each program: the list of the first build that has one, unless one is given.
if [ -z "${THUMPALOO_ASSET_LIST:-}" ]; then
  for b in "${builds[@]}"; do
    [ -r "$b/assets/asset_files.txt" ] && { export THUMPALOO_ASSET_LIST=$b/assets/asset_files.txt; break; }
  done
fi
runs=${THUMPALOO_PLAY_RUNS:-3}
servers=${THUMPALOO_PLAY_SERVERS:-pulseaudio pipewire}
clicks=${THUMPALOO_PLAY_CLICKS:-12}
for tool in "${builds[@]/%//bin/thumpaloo}" "${builds[0]}/bench/thumpaloo-onset-probe"; do
  [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 1; }
done
# Beyond scripts/setup.sh's packages: apt-get install openbox linux-perf
for tool in Xvfb openbox xdotool xwininfo pactl; do
  command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install openbox (the rest is in scripts/setup.sh)" >&2; exit 1; }
done
probe=${builds[0]}/bench/thumpaloo-onset-probe
use_perf=
if command -v perf >/dev/null && perf stat -e task-clock -- true >/dev/null 2>&1; then use_perf=1; fi

scratch=$(mktemp -d)
source "$root/tests/leash.sh"  # x_start and x_stop leash the X server
source "$root/tests/faults/xdriver.sh"
APP_PID=
wm_pid=
server_pids=()
bus_pid=
cleanup() {
  # A run's program is started in a subshell: its pid is kept in a file the trap can read.
  [ -s "$scratch/app.pid" ] && kill -9 "$(cat "$scratch/app.pid")" 2>/dev/null || true
  server_stop
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  x_stop
  if [ -n "${THUMPALOO_PLAY_KEEP:-}" ]; then echo "kept $scratch" >&2; else rm -rf "$scratch"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP PIPE

calc() { awk "BEGIN { printf \"%.3f\", $* }"; }
median() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "nan"; else print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
p95() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) print "nan"; else {i=int(0.95*(NR-1)+0.5)+1; print a[i]}}'; }

# CPU time in ns of all threads of the given processes, from their schedstat.
cpu_ns() {
  local total=0 pid t ns
  for pid in "$@"; do
    for t in /proc/"$pid"/task/*; do
      read -r ns _ < "$t/schedstat" 2>/dev/null || continue
      total=$((total + ns))
    done
  done
  echo "$total"
}
# Each thread of a process: "tid name cpu_ns", from its schedstat.
thread_ns() {
  local t ns name
  for t in /proc/"$1"/task/*; do
    read -r ns _ < "$t/schedstat" 2>/dev/null || continue
    read -r name < "$t/comm" 2>/dev/null || continue
    echo "${t##*/} $name $ns"
  done
}
# The game's threads that play its sound: the player's worker, and the output's threads (libpipewire's loop
# and data loop, libpulse's loop, the ALSA feeder). Their CPU is the game's side of the sound alone, without
# the main thread's drawing, whose own spread between rounds is larger than the sound's whole cost.
sound_thread_names='^(thumpaloo-sound|thumpaloo-pw|thumpaloo-alsa|data-loop\..*|pw-data-loop|threaded-ml)$'
# The CPU in ms each thread took between two thread_ns lists, "name ms" a thread, to $3; prints the sound
# threads' sum.
thread_delta_ms() {
  awk -v re="$sound_thread_names" -v out="$3" '
    NR == FNR { was[$1] = $3; next }
    { ms = ($3 - ($1 in was ? was[$1] : 0)) / 1e6; printf "%s %.3f\n", $2, ms > out; if ($2 ~ re) sum += ms }
    END { printf "%.3f\n", sum }' "$1" "$2"
}
# Context switches, voluntary and not, of all threads of the given processes: each is a wakeup.
switches() {
  local total=0 pid t n
  for pid in "$@"; do
    for t in /proc/"$pid"/task/*; do
      n=$(awk '/ctxt_switches:/ {s += $2} END {print s + 0}' "$t/status" 2>/dev/null) || continue
      total=$((total + n))
    done
  done
  echo "$total"
}

# --- sound servers, each in a runtime directory of its own ---
server_stop() {
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  server_pids=()
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; wait "$bus_pid" 2>/dev/null || true; fi
  bus_pid=
}

wait_for_server() {
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the sound server did not answer" >&2
  return 1
}

server_start() {
  local kind=$1
  export XDG_RUNTIME_DIR=$scratch/run-$kind
  mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
  export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
  export HOME=$scratch/home-$kind
  mkdir -p "$HOME"
  unset ALSA_CONFIG_PATH
  game_env=()
  case $kind in
    alsa)
      # The server's socket is where neither the game nor libpulse looks: only ALSA's device leads there.
      export PULSE_RUNTIME_PATH=$scratch/pulse-behind-alsa
      export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
      mkdir -p "$PULSE_RUNTIME_PATH"
      pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$scratch/pa.log" \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
        -L "module-null-sink sink_name=bench rate=48000" -L module-always-sink 2>>"$scratch/pa.log" &
      server_pids=($!)
      wait_for_server
      # A sound card's mixer as ALSA's default: its own rate, which the game takes, and nothing resampled.
      printf 'pcm.!default { type plug slave { pcm { type pulse server "%s" } rate 48000 } }\n' "$PULSE_SERVER" \
        >"$scratch/asound.conf"
      export ALSA_CONFIG_PATH=$scratch/asound.conf
      game_env=(-u PULSE_SERVER -u PULSE_RUNTIME_PATH)
      ;;
    pulseaudio)
      pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$scratch/pa.log" \
        -L "module-native-protocol-unix auth-anonymous=1" -L "module-null-sink sink_name=bench" \
        -L module-always-sink 2>>"$scratch/pa.log" &
      server_pids=($!)
      wait_for_server
      ;;
    pipewire)
      # wireplumber needs a session bus, and the private display has none: one of its own, not measured.
      dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" >/dev/null 2>&1 &
      bus_pid=$!
      pipewire >"$scratch/pw.log" 2>&1 &
      server_pids=($!)
      sleep 0.3
      DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus" wireplumber >"$scratch/wp.log" 2>&1 &
      server_pids+=($!)
      pipewire-pulse >"$scratch/pwp.log" 2>&1 &
      server_pids+=($!)
      wait_for_server
      pactl load-module module-null-sink sink_name=bench >/dev/null
      ;;
  esac
  pactl set-default-sink bench
  local pid
  for pid in "${server_pids[@]}"; do kill -0 "$pid" 2>/dev/null || { echo "$kind ended at start" >&2; return 1; }; done
  echo "$kind: $(pactl info | awk -F': ' '/^Server Name|^Default Sample/ {printf "%s; ", $2}')" >&2
}

# The latency the server runs at for the game, in ms: on PulseAudio the null sink's configured latency
# (pactl list sinks), on PipeWire the node.latency of the game's stream (pw-dump).
sink_latency_ms() {
  if [ "$server" = pipewire ]; then
    pw-dump 2>/dev/null | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    p = (o.get("info") or {}).get("props") or {}
    if p.get("application.name") == "Thumpaloo" and p.get("media.class") == "Stream/Output/Audio" and "node.latency" in p:
        n, d = p["node.latency"].split("/")
        print(1000 * int(n) / int(d))
        break
'
  else
    pactl list sinks 2>/dev/null | awk '/^[ \t]*Latency:/ {for (i=1;i<=NF;i++) if ($i=="configured") {print $(i+1)/1000; exit}}'
  fi
}
streams() { pactl list short sink-inputs 2>/dev/null | wc -l; }
# Of those, the ones that still play: on PipeWire the game's nodes the graph runs, elsewhere those not corked.
running_streams() {
  if [ "$server" = pipewire ]; then
    pw-dump 2>/dev/null | python3 -c '
import json, sys
print(sum(1 for o in json.load(sys.stdin)
          if ((o.get("info") or {}).get("props") or {}).get("application.name") == "Thumpaloo"
          and (o.get("info") or {}).get("props", {}).get("media.class") == "Stream/Output/Audio"
          and (o.get("info") or {}).get("state") == "running"))'
  else
    pactl list sink-inputs 2>/dev/null | grep -c 'Corked: no' || true
  fi
}
# --- one run of one program ---
# Prints "game_ms server_ms server_switches latency_ms rest_streams rest_switches game_switches
# clicking_game_switches_per_s clicking_server_switches_per_s rest_running_streams rest_server_switches
# sound_threads_ms" and onset lines to $2.
run_one() {
  local app=$1 onsets=$2 c0 s0 w0 c1 s1 w1 g0 g1 lat rest running r0 r1 rs0 rs1 k0 k1 kw0 kw1 t0 t1 clicking="0 0"
  local sound_ms
  # PipeWire keeps its graph running a few seconds after the last stream: each run starts once it is idle.
  if [ "$server" = pipewire ]; then sleep 6; fi
  env "${game_env[@]}" "$app/thumpaloo" >"$scratch/stdout" 2>"$scratch/stderr" &
  APP_PID=$!
  echo "$APP_PID" >"$scratch/app.pid"
  leave_splash >&2 || { echo "no game window" >&2; return 1; }
  menu_choose 1 0 4
  sleep 0.5
  press_start
  sleep 2
  if [ -n "${THUMPALOO_PLAY_SHOT:-}" ]; then import -window root "$THUMPALOO_PLAY_SHOT" 2>/dev/null || true; fi
  thread_ns "$APP_PID" >"$scratch/threads0"
  if [ -n "$use_perf" ]; then
    # perf counts every thread, those that end inside the window too; /proc would lose them.
    perf stat -x, -e task-clock,context-switches -p "$APP_PID" -o "$scratch/perf-game" -- sleep 10 2>/dev/null &
    local pg=$!
    perf stat -x, -e task-clock,context-switches -p "$(IFS=,; echo "${server_pids[*]}")" -o "$scratch/perf-server" -- sleep 10 2>/dev/null &
    local ps=$!
    sleep 5; lat=$(sink_latency_ms); lat=${lat:-0}
    wait "$pg" "$ps" || true
    c0=0; s0=0; w0=0; g0=0
    c1=$(awk -F, '$3 ~ /task-clock/ {printf "%d", $1 * 1e6}' "$scratch/perf-game")
    g1=$(awk -F, '$3 ~ /context-switches/ {printf "%d", $1}' "$scratch/perf-game")
    s1=$(awk -F, '$3 ~ /task-clock/ {printf "%d", $1 * 1e6}' "$scratch/perf-server")
    w1=$(awk -F, '$3 ~ /context-switches/ {printf "%d", $1}' "$scratch/perf-server")
  else
    c0=$(cpu_ns "$APP_PID"); s0=$(cpu_ns "${server_pids[@]}"); w0=$(switches "${server_pids[@]}"); g0=$(switches "$APP_PID")
    sleep 5
    lat=$(sink_latency_ms); lat=${lat:-0}
    sleep 5
    c1=$(cpu_ns "$APP_PID"); s1=$(cpu_ns "${server_pids[@]}"); w1=$(switches "${server_pids[@]}"); g1=$(switches "$APP_PID")
  fi
  thread_ns "$APP_PID" >"$scratch/threads1"
  sound_ms=$(thread_delta_ms "$scratch/threads0" "$scratch/threads1" "$scratch/threads-$(basename "$app")-$server-$run")
  press_stop
  alive || { echo "the game ended while playing" >&2; return 1; }
  if [ -n "$onsets" ]; then
    sleep 4
    k0=$(switches "$APP_PID"); kw0=$(switches "${server_pids[@]}"); t0=$(date +%s%N)
    "$probe" $((CX + 20)) $((CY + 300)) "$clicks" 900 "$app/$miss_shot" 3000 "$fragment_ms" $timing >"$onsets" 2>&1 || cat "$onsets" >&2
    k1=$(switches "$APP_PID"); kw1=$(switches "${server_pids[@]}"); t1=$(date +%s%N)
    clicking="$(calc "($k1 - $k0) * 1e9 / ($t1 - $t0)") $(calc "($kw1 - $kw0) * 1e9 / ($t1 - $t0)")"
  fi
  sleep 4
  rest=$(streams); running=$(running_streams)
  r0=$(switches "$APP_PID"); rs0=$(switches "${server_pids[@]}"); sleep 3
  r1=$(switches "$APP_PID"); rs1=$(switches "${server_pids[@]}")
  kill "$APP_PID"; wait "$APP_PID" 2>/dev/null || true
  APP_PID=
  : >"$scratch/app.pid"
  echo "$(calc "($c1 - $c0) / 1e6") $(calc "($s1 - $s0) / 1e6") $((w1 - w0)) $lat $rest $((r1 - r0)) $((g1 - g0)) $clicking $running $((rs1 - rs0)) $sound_ms"
}

# PipeWire's own player, pw-play, at the game's period (512 frames) for 10 s of a steady tone: what any
# client of the graph costs at that period, beside the game. Prints "client_ms server_ms server_switches
# client_switches".
reference_one() {
  local c0 c1 s0 s1 w0 w1 g0 g1 pid
  sleep 6
  pw-play --latency=512 --media-role=Game "$scratch/tone.wav" >/dev/null 2>&1 &
  pid=$!
  sleep 2
  c0=$(cpu_ns "$pid"); s0=$(cpu_ns "${server_pids[@]}"); w0=$(switches "${server_pids[@]}"); g0=$(switches "$pid")
  sleep 10
  c1=$(cpu_ns "$pid"); s1=$(cpu_ns "${server_pids[@]}"); w1=$(switches "${server_pids[@]}"); g1=$(switches "$pid")
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  echo "$(calc "($c1 - $c0) / 1e6") $(calc "($s1 - $s0) / 1e6") $((w1 - w0)) $((g1 - g0))"
}

# With a window manager's frame, xdotool's geometry is off by the frame: the client's own position is taken.
game_origin() {
  local x y h
  x=$(xwininfo -id "$GAME_WIN" | awk '/Absolute upper-left X/ {print $NF}')
  y=$(xwininfo -id "$GAME_WIN" | awk '/Absolute upper-left Y/ {print $NF}')
  h=$(xwininfo -id "$GAME_WIN" | awk '/^ *Height:/ {print $NF}')
  CX=$x
  CY=$((y + h - 487))
  MENU_TOP=$y
}

x_start "$scratch"
openbox >"$scratch/openbox.log" 2>&1 &
wm_pid=$!
sleep 0.5
unset QT_QPA_PLATFORMTHEME

miss_shot=$(asset_file MissShot)
if [ -n "${THUMPALOO_PLAY_REFERENCE:-}" ]; then
  python3 - "$scratch/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    frame = [struct.pack("<hh", v, v) for v in (int(8000 * math.sin(2 * math.pi * 440 * i / 48000)) for i in range(48000))]
    w.writeframes(b"".join(frame) * 14)
PY
fi
# Each build's program, and its floor: the same directory without a single wave.
for i in "${!builds[@]}"; do
  copy_program "${builds[$i]}/bin" "$scratch/app$i"
  copy_program "${builds[$i]}/bin" "$scratch/floor$i"
  for name in $(runtime_files Wave); do rm -f "$scratch/floor$i/$name"; done
done

for server in $servers; do
  # The recorder's fragment: small on PulseAudio, whose null sink then stays near real time and rewinds
  # as a device would; on PipeWire just over the longest period the game asks for (512 frames, 10.7 ms),
  # so the graph runs at the game's while it plays, and the recorder's timing is still that fine. (A
  # 100 ms fragment holds the graph at 2048-frame periods between sounds, and every onset waits for one.)
  # On PipeWire the recording is timed by the monotonic clock alone, not by pipewire-pulse's timing of
  # the monitor, which wanders by several ms over a run (onsets below 0).
  fragment_ms=2
  timing=
  if [ "$server" = pipewire ]; then fragment_ms=${THUMPALOO_PLAY_PW_FRAGMENT_MS:-11}; timing=linear; fi
  if ! server_start "$server"; then
    echo "# $server: could not run here; its logs:" >&2
    tail -n 20 "$scratch"/p*.log "$scratch"/wp.log 2>/dev/null >&2 || true
    server_stop
    continue
  fi
  declare -A rows=()
  for run in $(seq "$runs"); do
    for i in "${!builds[@]}"; do
      rows[game$i]+="$(run_one "$scratch/app$i" "$scratch/onset-$server-$i-$run")"$'\n'
      rows[floor$i]+="$(run_one "$scratch/floor$i" "")"$'\n'
      echo "$server run $run ${builds[$i]}: game $(echo "${rows[game$i]}" | sed '/^$/d' | tail -n1)," \
        "floor $(echo "${rows[floor$i]}" | sed '/^$/d' | tail -n1)" >&2
    done
    if [ -n "${THUMPALOO_PLAY_REFERENCE:-}" ] && [ "$server" = pipewire ]; then
      rows[reference]+="$(reference_one)"$'\n'
      echo "$server run $run pw-play: $(echo "${rows[reference]}" | sed '/^$/d' | tail -n1)" >&2
    fi
  done
  for i in "${!builds[@]}"; do
    game_rows=$(echo "${rows[game$i]}" | sed '/^$/d')
    floor_rows=$(echo "${rows[floor$i]}" | sed '/^$/d')
    # Per run: (game + server) of the game minus that of its floor, in % of a core over the 10 s.
    overhead_rounds=$(paste -d' ' <(echo "$game_rows") <(echo "$floor_rows") | awk '{n = NF / 2; printf "%.2f\n", (($1 + $2) - ($(n + 1) + $(n + 2))) / 100}')
    overhead=$(echo "$overhead_rounds" | median)
    # The same without the main thread: the game's sound threads, and the server over its floor's.
    direct_rounds=$(paste -d' ' <(echo "$game_rows") <(echo "$floor_rows") | awk '{n = NF / 2; printf "%.2f\n", ($12 + $2 - $(n + 2)) / 100}')
    threads_rounds=$(echo "$game_rows" | awk '{printf "%.3f\n", $12 / 100}')
    col() { echo "$1" | awk -v c="$2" '{print $c}' | median; }
    onset_warm=$(cat "$scratch"/onset-"$server"-"$i"-* | awk '$1 == "click" && $2 > 0 && $3 != "none" {print $3}')
    onset_cold=$(cat "$scratch"/onset-"$server"-"$i"-* | awk '$1 == "click" && $2 == 0 && $3 != "none" {print $3}')
    heard=$(cat "$scratch"/onset-"$server"-"$i"-* | awk '$1 == "click" {n++; w += ($4 == 1)} END {printf "%d/%d", w, n}')
    echo "# $server, ${builds[$i]}"
    printf 'game_cpu_pct: %.2f %% (floor %.2f %%)\n' "$(calc "$(col "$game_rows" 1) / 100")" "$(calc "$(col "$floor_rows" 1) / 100")"
    printf 'server_cpu_pct: %.2f %% (floor %.2f %%)\n' "$(calc "$(col "$game_rows" 2) / 100")" "$(calc "$(col "$floor_rows" 2) / 100")"
    printf 'sound_cpu_overhead_pct: %.2f %% (rounds: %s)\n' "$overhead" "$(echo $overhead_rounds)"
    printf 'sound_threads_cpu_pct: %.3f %% (rounds: %s)\n' "$(echo "$threads_rounds" | median)" "$(echo $threads_rounds)"
    printf 'sound_cpu_direct_pct: %.2f %% (rounds: %s)\n' "$(echo "$direct_rounds" | median)" "$(echo $direct_rounds)"
    printf 'server_wakeups_per_s: %.0f /s (floor %.0f /s)\n' "$(calc "$(col "$game_rows" 3) / 10")" "$(calc "$(col "$floor_rows" 3) / 10")"
    printf 'game_wakeups_per_s: %.0f /s (floor %.0f /s)\n' "$(calc "$(col "$game_rows" 7) / 10")" "$(calc "$(col "$floor_rows" 7) / 10")"
    printf 'requested_latency_ms: %.1f ms\n' "$(col "$game_rows" 4)"
    printf 'onset_median_ms: %.1f ms\n' "$(echo "$onset_warm" | median)"
    printf 'onset_p95_ms: %.1f ms\n' "$(echo "$onset_warm" | p95)"
    printf 'onset_after_rest_ms: %.1f ms (rounds: %s)\n' "$(echo "$onset_cold" | median)" "$(echo $onset_cold)"
    printf 'whole_plays: %s\n' "$heard"
    printf 'clicking_wakeups_per_s: game %.0f /s, server %.0f /s\n' "$(col "$game_rows" 8)" "$(col "$game_rows" 9)"
    printf 'rest_streams_open: %s (playing %s)\n' "$(col "$game_rows" 5)" "$(col "$game_rows" 10)"
    printf 'rest_game_wakeups_per_s: %.1f /s\n' "$(calc "$(col "$game_rows" 6) / 3")"
    printf 'rest_server_wakeups_per_s: %.1f /s (floor %.1f /s)\n' "$(calc "$(col "$game_rows" 11) / 3")" "$(calc "$(col "$floor_rows" 11) / 3")"
  done
  if [ -n "${rows[reference]:-}" ]; then
    ref_rows=$(echo "${rows[reference]}" | sed '/^$/d')
    # Against the floor of the first build: the graph idle, the server's own.
    floor_rows=$(echo "${rows[floor0]}" | sed '/^$/d')
    ref_rounds=$(paste -d' ' <(echo "$ref_rows") <(echo "$floor_rows") | awk '{printf "%.2f\n", ($1 + $2 - $6) / 100}')
    echo "# $server, pw-play --latency=512 (a steady tone)"
    printf 'reference_cpu_pct: %.2f %% (rounds: %s): client %.3f %%, server %.2f %%\n' "$(echo "$ref_rounds" | median)" \
      "$(echo $ref_rounds)" "$(calc "$(col "$ref_rows" 1) / 100")" "$(calc "$(col "$ref_rows" 2) / 100")"
    printf 'reference_wakeups_per_s: server %.0f /s, client %.0f /s\n' "$(calc "$(col "$ref_rows" 3) / 10")" "$(calc "$(col "$ref_rows" 4) / 10")"
  fi
  unset rows
  server_stop
done
