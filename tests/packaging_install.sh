#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the layout the desktop expects, and starts
# the installed program through bin/tollmere to see that it runs from its private folder.
# Usage: packaging_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in lib/tollmere/tollmere lib/tollmere/sound.wav share/applications/tollmere.desktop \
         share/icons/hicolor/scalable/apps/tollmere.svg; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/lib/tollmere/tollmere" ] || fail "lib/tollmere/tollmere is not executable"
ls "$prefix"/share/metainfo/*.metainfo.xml >/dev/null || fail "no metainfo in share/metainfo"
[ -L "$prefix/bin/tollmere" ] || fail "bin/tollmere is not a link"
target=$(readlink "$prefix/bin/tollmere")
[ "${target#/}" = "$target" ] || fail "bin/tollmere links to the absolute $target, which breaks under DESTDIR"
[ "$(readlink -f "$prefix/bin/tollmere")" = "$(readlink -f "$prefix/lib/tollmere/tollmere")" ] ||
  fail "bin/tollmere leads to $(readlink -f "$prefix/bin/tollmere")"

# Started through the link, the process's own executable is the private one, where the chime
# is looked up; it must keep running (no missing library or resource at start).
mkdir "$work/cwd" "$work/home"
cd "$work/cwd"
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config \
  QT_QPA_PLATFORM=offscreen TOLLMERE_AUDIO_SINK=fakesink \
  "$prefix/bin/tollmere" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 30); do
  kill -0 "$pid" 2>/dev/null || { cat "$work/log" >&2; fail "the installed program exited at start"; }
  sleep 0.1
done
exe=$(readlink "/proc/$pid/exe")
[ "$exe" = "$(readlink -f "$prefix/lib/tollmere/tollmere")" ] || fail "the program runs as $exe"
[ -f "$(dirname "$exe")/sound.wav" ] || fail "no chime beside $exe"
echo "installed layout and start: ok"
