#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the layout the desktop expects, and starts
# the installed program through bin/tollmere to see that it runs from its private folder and
# finds its chime there.
# Usage: packaging_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
# is looked up. On a virtual X server the test also presses "!" (try the alert; the chime is the
# alert at start) and reads in GStreamer's log which file the chime opened.
mkdir "$work/cwd" "$work/home"
mkdir -m 0700 "$work/runtime"
cd "$work/cwd"
run() {
  env -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_STATE_HOME="$work/home/state" \
    XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/runtime" \
    TOLLMERE_AUDIO_SINK=fakesink GST_DEBUG=filesrc:4 GST_DEBUG_NO_COLOR=1 "$@"
}
cat >"$work/drive" <<'INNER'
#!/usr/bin/env bash
# Runs the program, checks what it runs as, and with an X server presses "!".
set -euo pipefail
program=$1 expected=$2 x11=$3
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 30); do
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the installed program exited at start" >&2; exit 1; }
  sleep 0.1
done
exe=$(readlink "/proc/$pid/exe")
[ "$exe" = "$expected" ] || { echo "FAIL: the program runs as $exe" >&2; exit 1; }
[ "$x11" = yes ] || exit 0
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Tollmere$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window named Tollmere" >&2; exit 1; }
sleep 0.5
xdotool mousemove --window "$window" 428 458 click 1  # "!" of the advance alert group
sleep 2
INNER
chmod +x "$work/drive"
private=$(readlink -f "$prefix/lib/tollmere/tollmere")
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  run QT_QPA_PLATFORM=xcb xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" \
    "$work/drive" "$prefix/bin/tollmere" "$private" yes >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "the installed program"; }
  chime=$(dirname "$private")/sound.wav
  grep -q "opening file $chime" "$work/log" ||
    { grep -i "filesrc\|error" "$work/log" >&2 || true; fail "the chime was not played from $chime"; }
  echo "the chime played from $chime"
else
  run QT_QPA_PLATFORM=offscreen "$work/drive" "$prefix/bin/tollmere" "$private" no >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "the installed program"; }
  echo "no xvfb-run or xdotool: the chime was not tried"
fi
echo "installed layout and start: ok"
