# Sourced by the KWin Wayland test and the desktops' check: what KWin's compositor itself sees of a
# program's windows, read through KWin's scripting on its bus.

# kwin_windows_of DIR PID [CMD...]: the windows of process PID, one a line: caption|x y w h|stacking
# order|active (1 or 0). The script goes in DIR, whose kwin.log holds KWin's output; CMD (e.g. env with
# the bus's address) runs dbus-send. Called in command substitutions, where no counter would survive, so
# each query is tagged with its own pid and time.
kwin_windows_of() {
  local dir=$1 pid=$2 tag i
  shift 2
  tag=thumpaloo-query-$BASHPID-$(date +%s%N)
  cat >"$dir/$tag.js" <<EOF
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
var active = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
for (var i = 0; i < all.length; ++i) {
  var w = all[i], g = w.frameGeometry;
  print("$tag|" + w.pid + "|" + w.caption + "|" + g.x + " " + g.y + " " + g.width + " " + g.height + "|" + w.stackingOrder + "|" + (w === active ? 1 : 0));
}
print("$tag|end");
EOF
  "$@" dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript string:"$dir/$tag.js" string:"$tag" >/dev/null 2>&1 || return 0
  "$@" dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null 2>&1
  for ((i = 0; i < 100; i++)); do
    grep -aq "$tag|end" "$dir/kwin.log" && break
    sleep 0.1
  done
  "$@" dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.unloadScript string:"$tag" >/dev/null 2>&1 || true
  grep -a "$tag|" "$dir/kwin.log" | sed -e "s/^.*$tag|//" | awk -F'|' -v pid="$pid" '$1 == pid' | cut -d'|' -f2- || true
}
