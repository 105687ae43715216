#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked GNOME Keyring, its XDG folders in
# a temporary folder that is removed afterwards.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p -m 0700 "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
export TOLLMERE_SECRET_SERVICE_TEST=1
dbus-run-session -- bash -c '
  eval "$(printf tollmere | gnome-keyring-daemon --unlock --components=secrets)"
  "$@"' bash "$@"
