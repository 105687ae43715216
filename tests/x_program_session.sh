#!/usr/bin/env bash
# Runs DRIVER PROGRAM on an X server of its own under the private session bus, with a home, XDG
# folders and a runtime folder of its own and the sound sent to fakesink, so that nothing of the
# desktop the tests run on takes part. The driver's exit status is the test's. Skips without
# xvfb-run, xdotool or xwininfo. Usage: x_program_session.sh PRIVATE_BUS DRIVER PROGRAM
set -euo pipefail
private_bus=$1 driver=$2 program=$3
for tool in xvfb-run xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/home"
mkdir -m 0700 "$work/runtime"
cd "$work/cwd"
env -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_STATE_HOME="$work/home/state" \
  XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache" \
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb TOLLMERE_AUDIO_SINK=fakesink \
  xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" \
  "$private_bus" "$driver" "$program"
