#!/usr/bin/env bash
# The AppStream metadata validates, names the menu entry, and carries both languages, the licences, rating and release.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_tree "$scratch/prefix"
metainfo=$scratch/prefix/share/metainfo/$app_id.metainfo.xml
[ -f "$metainfo" ] || { fail "no $app_id.metainfo.xml"; finish; }

# Errors and warnings both fail; infos and pedantic notes are only shown.
for cmd in "validate --no-net $metainfo" "validate-tree --no-net $scratch/prefix"; do
  out=$(appstreamcli $cmd --pedantic 2>&1) || fail "appstreamcli ${cmd%% *} failed"
  echo "$out"
  if grep -Eq '^ *[EW]: ' <<<"$out"; then
    fail "appstreamcli ${cmd%% *} reports errors or warnings"
  fi
done

# The file with its line breaks folded, so that one element reads as one string.
xml=$(tr -s '\n ' '  ' <"$metainfo")
has() { grep -qF -- "$1" <<<"$xml" || fail "metadata lacks $1"; }
has "<component type=\"desktop-application\">"
has "<id>$app_id</id>"
has "<launchable type=\"desktop-id\">$app_id.desktop</launchable>"
has "<metadata_license>CC0-1.0</metadata_license>"
has "<project_license>MIT</project_license>"
has "<name>Thumpaloo</name>"
has '<content_rating type="oars-1.1">'
has "<binary>thumpaloo</binary>"
# Software centres link the homepage, and newer AppStream warns without one: on the domain the id
# reverses (the id less its last part).
domain=$(awk -F. '{ for (i = NF - 1; i >= 1; i--) printf "%s%s", $i, (i > 1 ? "." : "") }' <<<"$app_id")
has "<url type=\"homepage\">https://$domain/"
[ -f "$scratch/prefix/share/applications/$app_id.desktop" ] || fail "the launchable $app_id.desktop is not installed"

# A Korean summary and description beside the English ones.
for element in summary p; do
  grep -qP "<$element>[^<]*\\p{Latin}" <<<"$xml" || fail "no English <$element>"
  grep -qP "<$element xml:lang=\"ko\">[^<]*\\p{Hangul}" <<<"$xml" || fail "no Korean <$element xml:lang=\"ko\">"
done

# The release is the project's version, dated as in the package's changelog.
appstreamcli metainfo-to-news --format yaml "$metainfo" "$scratch/news.yml" >/dev/null
# news_field KEY: the first release's KEY, a YAML scalar that AppStream 1.2 quotes and older releases leave bare.
news_field() {
  sed -n "s/^$1: *\(\"\([^\"]*\)\"\|'\([^']*\)'\|\(.*[^ ]\)\) *\$/\2\3\4/p" "$scratch/news.yml" | head -1
}
release_version=$(news_field Version)
release_date=$(news_field Date)
[ "$release_version" = "$THUMPALOO_VERSION" ] || fail "newest release is '$release_version', the project is $THUMPALOO_VERSION"
changelog_date=$(zcat "$scratch/prefix/share/doc/thumpaloo/changelog.gz" | dpkg-parsechangelog -l - -S Date)
[ "$(date -u -d "$changelog_date" +%F)" = "$release_date" ] ||
  fail "release date $release_date differs from the changelog's $changelog_date"

finish
