#!/usr/bin/env bash
# The installed menu entry is valid, named after the AppStream id, and its command and icon exist in the same tree.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_tree "$scratch/prefix"
entry=$scratch/prefix/share/applications/$app_id.desktop
[ -f "$entry" ] || { fail "no desktop entry $app_id.desktop"; finish; }

if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi

# value KEY: the value of KEY in the [Desktop Entry] group.
value() {
  sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$(sed 's/[][]/\\&/g' <<<"$1")"'=//p}' "$entry"
}

while IFS='|' read -r key want; do
  got=$(value "$key")
  [ "$got" = "$want" ] || fail "$key is '$got', expected '$want'"
done <<'TABLE'
Type|Application
Name|Thumpaloo
Categories|Game;ArcadeGame;
Icon|thumpaloo
Exec|thumpaloo
Terminal|false
StartupWMClass|thumpaloo
TABLE

# The comment a Korean desktop shows must be Korean text, not a copy of the English one.
comment_ko=$(value 'Comment[ko]')
grep -qP '\p{Hangul}' <<<"$comment_ko" || fail "Comment[ko] has no Korean text: '$comment_ko'"
[ -n "$(value Comment)" ] || fail "no Comment for other languages"

# The command the menu runs is the installed launcher.
PATH=$scratch/prefix/bin:/usr/bin:/bin command -v "$(value Exec)" | grep -qx "$scratch/prefix/bin/thumpaloo" ||
  fail "Exec '$(value Exec)' does not resolve to the installed bin/thumpaloo"
for n in "${icon_sizes[@]}"; do
  [ -f "$scratch/prefix/share/icons/hicolor/${n}x${n}/apps/$(value Icon).png" ] || fail "no ${n}x${n} icon for Icon=$(value Icon)"
done

finish
