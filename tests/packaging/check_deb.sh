#!/usr/bin/env bash
# The .deb declares what the game needs at run time and nothing for building, and holds exactly the installed tree as root's.
set -euo pipefail
source "$(dirname "$0")/common.sh"

deb=$THUMPALOO_DEB_DIR/thumpaloo_${THUMPALOO_VERSION}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { fail "no package $deb"; finish; }
field() { dpkg-deb -f "$deb" "$1"; }

while IFS='|' read -r key want; do
  got=$(field "$key")
  [ "$got" = "$want" ] || fail "$key is '$got', expected '$want'"
done <<TABLE
Package|thumpaloo
Version|$THUMPALOO_VERSION
Architecture|$(dpkg --print-architecture)
Section|games
Priority|optional
TABLE
field Maintainer | grep -Eqx '[^<>]+ <[^@<> ]+@[^@<> ]+>' || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
[ "$(field Description | wc -l)" -ge 3 ] || fail "Description lacks an extended description"

# Package names in Depends, alternatives included, versions dropped.
depends=$(field Depends | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/:any//' | tr -d ' ' | sed '/^$/d' | sort -u)
echo "Depends: $(tr '\n' ' ' <<<"$depends")"
# What no linker sees: libpulse, opened at the first sound, plays them; the platform plugins and the faces.
for pkg in libpulse0 qt6-qpa-plugins fonts-nanum fonts-liberation fonts-dejavu-core; do
  grep -qx -- "$pkg" <<<"$depends" || fail "Depends lacks $pkg"
done
# The libraries it links, as this release's dpkg-shlibdeps names them (Qt's packages were renamed for
# 64-bit time_t), each with its version; Qt's GUI library also brings the JPEG and ICO readers.
mkdir -p "$scratch/shlibs/debian/thumpaloo"
touch "$scratch/shlibs/debian/control"
dpkg-deb -x "$deb" "$scratch/shlibs/debian/thumpaloo"
shlibs=$(cd "$scratch/shlibs" && dpkg-shlibdeps -O debian/thumpaloo/usr/lib/thumpaloo/thumpaloo) ||
  fail "dpkg-shlibdeps on the packaged executable"
clauses() { sed 's/^shlibs:Depends=//' | sed 's/, */\n/g' | sed '/^$/d' | sort -u; }
missing=$(comm -23 <(clauses <<<"$shlibs") <(dpkg-deb -f "$deb" Depends | clauses))
[ -z "$missing" ] || fail "Depends lacks what dpkg-shlibdeps gives: $(echo $missing)"
if grep -Ex -- '.*-dev|cmake|gcc(-[0-9]+)?|g\+\+(-[0-9]+)?|build-essential|pkg-config|qt6-base-dev-tools|libgtest.*|libgmock.*|libbenchmark.*|dpkg-dev|lintian' <<<"$depends"; then
  fail "Depends names build tools (above)"
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$scratch/control"
binary=$root/usr/lib/thumpaloo/thumpaloo

# Every library the executable links is promised by a package in Depends.
while read -r soname; do
  owners=$(dpkg -S "*/$soname" 2>/dev/null | grep -v '^diversion' | sed 's|: /.*||' | tr ',' '\n' |
           sed -e 's/:.*//' -e 's/ //g' | sed '/^$/d' | sort -u)
  [ -n "$owners" ] || { fail "no installed package holds $soname"; continue; }
  comm -12 <(echo "$owners") <(echo "$depends") | grep -q . || fail "$soname comes from $(echo $owners), none of which is in Depends"
done < <(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}')

# The file list, in dpkg's own notation: Debian puts the launcher of a game in /usr/games.
expected=$(expected_layout games | sed -e 's|^f 755 |-rwxr-xr-x usr/|' -e 's|^f 644 |-rw-r--r-- usr/|' -e 's|^l |lrwxrwxrwx usr/|')
listing=$(dpkg-deb -c "$deb")
actual=$(awk '$1 !~ /^d/ { path = $6; sub(/^\.\//, "", path); rest = ""; for (i = 7; i <= NF; i++) rest = rest " " $i; print $1 " " path rest }' <<<"$listing")
compare_lists "package file list" "$expected" "$actual"
awk '$2 != "root/root" {print}' <<<"$listing" | grep . && fail "files not owned by root/root (above)"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print}' <<<"$listing" | grep . && fail "directories not drwxr-xr-x (above)"

# What lintian would also catch, said plainly here.
file -b "$binary" | grep -q ', stripped' || fail "the executable is not stripped: $(file -b "$binary")"
readelf -S "$binary" | grep -q ' \.comment ' && fail "the executable keeps its .comment section"
(cd "$root" && md5sum --quiet -c "$scratch/control/md5sums") || fail "md5sums do not match the files"
[ "$(find "$root" -type f | wc -l)" = "$(wc -l <"$scratch/control/md5sums")" ] || fail "md5sums does not list every file"
[ "$(zcat "$root/usr/share/doc/thumpaloo/changelog.gz" | dpkg-parsechangelog -l - -S Version)" = "$THUMPALOO_VERSION" ] ||
  fail "the changelog's newest entry is not version $THUMPALOO_VERSION"
head -1 "$root/usr/share/doc/thumpaloo/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "copyright is not in the machine-readable format"

# The packaged menu entry starts the game by its full path and is still valid.
entry=$root/usr/share/applications/$app_id.desktop
grep -qx 'Exec=/usr/games/thumpaloo' "$entry" || fail "packaged entry does not run /usr/games/thumpaloo: $(grep '^Exec=' "$entry")"
out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate on the packaged entry: $out"

finish
