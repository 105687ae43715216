#!/usr/bin/env bash
# Checks the desktop entry and the AppStream metainfo: the validators where installed, and that
# the files name each other, the icon and the command as installed.
# Usage: packaging_desktop.sh SOURCE_DIR
set -euo pipefail
src=$1
desktop=$src/app/desktop/tollmere.desktop
metainfo=$(echo "$src"/app/desktop/*.metainfo.xml)
fail() { echo "FAIL: $*" >&2; exit 1; }

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = tollmere ] || fail "Exec is '$(key Exec)', not the installed command tollmere"
[ "$(key Icon)" = tollmere ] || fail "Icon is '$(key Icon)', not the installed icon tollmere"
[ -n "$(key 'GenericName\[ja\]')" ] || fail "no Japanese GenericName"
[ -n "$(key 'Comment\[ja\]')" ] || fail "no Japanese Comment"
grep -q '<launchable type="desktop-id">tollmere.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch tollmere.desktop"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$(basename "$metainfo") is not named after its id $id"

ran=0
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  ran=$((ran + 1))
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
  ran=$((ran + 1))
fi
if [ $ran -lt 2 ]; then
  echo "SKIP: desktop-file-validate or appstreamcli is not installed"
  exit 77
fi
