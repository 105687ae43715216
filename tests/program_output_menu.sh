#!/usr/bin/env bash
# The output menus of the program itself with real input: a right click on the main player's title
# bar, then the menu key once the title bar has the focus (a left click gives it), then both on
# the "!" button; each must open a menu. Runs inside x_program_session.sh.
# Usage: program_output_menu.sh PROGRAM
set -euo pipefail
program=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
# How many of the program's windows are mapped.
mapped() {
  local w count=0
  for w in $(xwininfo -root -tree | awk '/\("tollmere" "Tollmere"\)/ { print $1 }'); do
    xwininfo -id "$w" | grep -q 'Map State: IsViewable' && count=$((count + 1))
  done
  echo "$count"
}
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Tollmere$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the main window never showed"
sleep 1
xdotool windowfocus --sync "$window" || true
before=$(mapped)
# Opens a menu by `how` on the point (x, y) of the window and checks that one showed.
expect_menu() {
  local what=$1 x=$2 y=$3 how=$4
  if [ "$how" = pointer ]; then
    xdotool mousemove --window "$window" "$x" "$y" click 3
  else
    # The focus first goes to the report switch, which has no menu of its own, so that only a
    # target that takes the focus from the click can open a menu by the key.
    xdotool mousemove --window "$window" 500 423 click 1
    sleep 0.3
    xdotool mousemove --window "$window" "$x" "$y" click 1
    sleep 0.5
    xdotool key Menu
  fi
  for _ in $(seq 50); do
    [ "$(mapped)" -gt "$before" ] && break
    sleep 0.1
  done
  [ "$(mapped)" -gt "$before" ] || fail "no menu on the $what by $how"
  echo "the $what's menu opened by $how"
  xdotool key Escape
  for _ in $(seq 50); do
    [ "$(mapped)" -le "$before" ] && break
    sleep 0.1
  done
}
# Positions in the window's design: the main player's title bar at 473, 25 (24 high), the sub
# player's at 473, 321, "!" at 392, 24 inside the alert group at 24, 424, the report switch at
# 488, 415.
expect_menu "main player's title bar" 560 37 pointer
expect_menu "main player's title bar" 560 37 key
expect_menu "sub player's title bar" 560 333 key
expect_menu '"!" button' 430 458 pointer
expect_menu '"!" button' 430 458 key
kill -TERM "$pid"
wait "$pid"
