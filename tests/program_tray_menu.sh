#!/usr/bin/env bash
# The about box from the tray icon's menu of the program itself, with a real pointer: the trayer
# panel as the tray host, a right press and release on the icon, a second's wait, then a left
# click on the menu's item. Skips without trayer. Runs inside x_program_session.sh.
# Usage: program_tray_menu.sh PROGRAM
set -euo pipefail
command -v trayer >/dev/null || { echo "no trayer"; exit 77; }
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
# The program's mapped windows: id, width and height, one a line.
windows() {
  local w
  for w in $(xwininfo -root -tree | awk '/\("tollmere" "Tollmere"\)/ { print $1 }'); do
    xwininfo -id "$w" | awk -v id="$w" '/Width:/ { w = $2 } /Height:/ { h = $2 }
      /Map State: IsViewable/ { print id, w, h }'
  done
}
trayer --edge bottom --align right --widthtype request --height 32 --SetDockType false &
host=$!
"$program" &
pid=$!
trap 'kill "$pid" "$host" 2>/dev/null || true' EXIT
icon=
for _ in $(seq 300); do
  icon=$(windows | awk '$2 < 100 && $3 < 100 { print $1 }' | head -n 1)
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || fail "the icon never docked in the tray"
sleep 1
before=$(windows | wc -l)
xdotool mousemove --window "$icon" 5 5 mousedown 3 mouseup 3
sleep 1
menu=$(windows | awk -v icon="$icon" '$1 != icon && $2 < 400 && $3 < 100 { print $1 }' | head -n 1)
[ -n "$menu" ] || fail "no menu open a second after the right click ($(windows | wc -l) windows, $before before)"
geometry=$(xwininfo -id "$menu" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print int(x + w / 2), int(y + h / 2) }')
xdotool mousemove $geometry click 1
box=
for _ in $(seq 100); do
  box=$(xdotool search --onlyvisible --name '^バージョン情報$' 2>/dev/null | head -n 1) && [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no about box after choosing the item"
echo "the about box opened from the tray menu"
# The end signal closes the box and the window alike.
kill -TERM "$pid"
wait "$pid"
