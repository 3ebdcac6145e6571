# Sourced by the fault and monkey runs, after tests/leash.sh: a private Xvfb, the real program started in a scratch copy of
# its directory, and the player's moves through xdotool. Positions are those of the game's fixed layout.

source "$(dirname "${BASH_SOURCE[0]}")/../xvfb.sh"

# Starts an X server of our own (tests/xvfb.sh) and points DISPLAY at it; the program gets a private
# runtime directory and no session bus, so it reaches no one else's sound server or bus.
x_start() {
  local scratch=$1
  xvfb_start "$scratch" 1024x768x24 || { echo "FAIL: Xvfb did not start"; return 1; }
  export QT_QPA_PLATFORM=xcb
  export XDG_RUNTIME_DIR=$scratch/runtime
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  # No session bus belongs to a private display; without this, libdbus would autolaunch one for the
  # program, and its dbus-launch would outlive the test.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/thumpaloo-test-bus
}

# Waits for window $1 to keep its geometry for a second, polling every 0.2 s up to $2 times (300): a window
# manager that draws frames reparents and places a new window after it is mapped, and a click or a reading
# before that finds it where the client put it. Non-zero if it never settled.
x_settled() {
  local last="" now same=0 i
  for ((i = 0; i < ${2:-300}; i++)); do
    now=$(xdotool getwindowgeometry "$1" 2>/dev/null | tr -d '\n' || true)
    if [ -n "$now" ] && [ "$now" = "$last" ]; then
      same=$((same + 1))
      ((same < 5)) || return 0
    else
      same=0
    fi
    last=$now
    sleep 0.2
  done
  return 1
}

x_stop() {
  leash_stop "${XVFB_PID:-}"
  XVFB_PID=
}

# The build tree's list of asset files, named by THUMPALOO_ASSET_LIST: one "Role name Kind Place width height" a line.
asset_rows() {
  [ -r "${THUMPALOO_ASSET_LIST:-}" ] || { echo "FAIL: THUMPALOO_ASSET_LIST names no readable list" >&2; return 1; }
  cat "$THUMPALOO_ASSET_LIST"
}

# The names of the files read beside the program, of kind $1 (Bitmap, Wave) or all, one a line.
runtime_files() { asset_rows | awk -v kind="${1:-}" '$4 == "Runtime" && (kind == "" || $3 == kind) { print $2 }'; }

# The file name of the role $1, as assets/asset_names.h calls it (MissShot, PanelBitmap...).
asset_file() { asset_rows | awk -v role="$1" '$1 == role { print $2; found = 1 } END { exit !found }'; }

# The role of the file named $1.
asset_role() { asset_rows | awk -v name="$1" '$2 == name { print $1; found = 1 } END { exit !found }'; }

# Copies the program and the files it reads beside it into $2.
copy_program() {
  local bin=$1 dest=$2 names name
  names=$(runtime_files) || return 1
  mkdir -p "$dest"
  cp "$bin/thumpaloo" "$dest/"
  for name in $names; do
    cp "$bin/$name" "$dest/"
  done
}

# The opening of a fault run, after its arguments: a scratch directory that ends with the run, the program
# of $1 copied into "$scratch/app", and fail, which names the run ($2) and shows what the program said.
open_run() {
  local bin=$1
  RUN_WHAT=$2
  scratch=$(mktemp -d)
  APP_PID=
  leash_on_exit 'rm -rf "$scratch"'
  fail() { echo "FAIL ($RUN_WHAT): $*"; [ -s "$scratch/stderr" ] && sed 's/^/  stderr: /' "$scratch/stderr"; exit 1; }
  copy_program "$bin" "$scratch/app"
}

# Starts the copied program behind the command words $@ (none, or a change of user and a limit), its
# output in "$scratch"; sets APP_PID.
start_app() {
  leash "$@" "$scratch/app/thumpaloo" >"$scratch/stdout" 2>"$scratch/stderr"
  APP_PID=$LEASH_PID
}

alive() { kill -0 "$APP_PID" 2>/dev/null; }

# The first visible window of the program whose title matches $1 (any title when empty), within $2 tenths of a second.
window_of() {
  local pattern=$1 tries=${2:-100} id
  for _ in $(seq "$tries"); do
    if [ -n "$pattern" ]; then
      id=$(xdotool search --all --onlyvisible --pid "$APP_PID" --name "$pattern" 2>/dev/null | head -n1 || true)
    else
      id=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | head -n1 || true)
    fi
    [ -n "$id" ] && { echo "$id"; return 0; }
    alive || return 1
    sleep 0.1
  done
  return 1
}

# Number of the program's visible windows titled $1.
count_windows() { xdotool search --all --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null | wc -l; }

# Leaves the splash with a click on its bare corner; sets GAME_WIN and the client's origin CX, CY.
leave_splash() {
  local splash
  splash=$(window_of "") || { echo "FAIL: no splash window"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$splash")"
  xdotool mousemove --sync $((X + 12)) $((Y + 12)) click 1
  GAME_WIN=$(window_of '^Thumpaloo$') || { echo "FAIL: the splash did not give way to the game window"; return 1; }
  game_origin
}

# The client area sits below the menu bar, at the bottom of the window.
game_origin() {
  eval "$(xdotool getwindowgeometry --shell "$GAME_WIN")"
  CX=$X
  CY=$((Y + HEIGHT - 487))
  MENU_TOP=$Y
}

click_at() { xdotool mousemove $((CX + $1)) $((CY + $2)) click --delay 1 "${3:-1}"; }

# The buttons and holes, by their centres in the client area.
press_start() { click_at 96 400; }
press_stop() { click_at 192 400; }
press_exit() { click_at 288 400; }
press_hole() { click_at $((98 + 96 * ($1 % 3))) $((122 + 96 * ($1 / 3))) "${2:-1}"; }
click_surface() { click_at 20 20; }

# One sweep over the nine holes: whichever is enabled with the mole up takes the hit.
sweep_holes() {
  local i
  for i in 0 1 2 3 4 5 6 7 8; do press_hole "$i"; done
}

# Opens menu $1 (0 File, 1 Option, 2 Help) and takes its item $2 (0-based, separators skipped),
# and for Option > Level the level $3 (1-4).
menu_choose() {
  local menu=$1 item=$2 level=${3:-}
  local xs=(14 52 102)
  xdotool mousemove --sync $((CX + ${xs[$menu]})) $((MENU_TOP + 10)) click 1
  sleep 0.15
  xdotool key --delay 30 $(printf 'Down %.0s' $(seq $((item + 1))))
  if [ -n "$level" ]; then
    xdotool key --delay 30 Right $(printf 'Down %.0s' $(seq $((level - 1)))) Return
  else
    xdotool key Return
  fi
}

# Answers the focused message box with the key $1 (Return for Yes or OK, Escape for No).
answer_box() {
  local box=$1 key=$2
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key "$key"
}

# Waits up to $1 seconds for the program to end; sets APP_STATUS.
wait_end() {
  local tenths=$(($1 * 10))
  for _ in $(seq "$tenths"); do alive || break; sleep 0.1; done
  alive && return 1
  APP_STATUS=0
  wait "$APP_PID" || APP_STATUS=$?
  return 0
}

# Peak resident memory of the program so far, in KB.
peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$APP_PID/status" 2>/dev/null || echo 0; }
