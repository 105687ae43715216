#!/usr/bin/env bash
# The program started where the desktop's services never answer: with no session bus at all in
# an X session (a bus is then started on demand, whose keyring can never show its prompt), and
# on a bus whose Secret Service and notification service take every call and never reply. In
# each, with a protected and with a plain password in setting.ini, the window must show, and a
# SIGTERM must end the program with setting.ini written and the password never in the clear.
# Prints the times it measured. Skips without xvfb-run or xdotool.
# Usage: program_without_answers.sh PROGRAM SILENT_SERVICE PRIVATE_BUS
set -euo pipefail
program=$1 silent=$2 private_bus=$3
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mark=tollmere-sealed-v1:
# Made under a key that no store of this run holds.
sealed=${mark}bm90LWEtcmVhbC1rZXktanVzdC1ieXRlcy1mb3ItdGhlLXRlc3Q=

# Starts the program, waits for its window, ends it with SIGTERM; prints both times.
cat >"$work/drive" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
program=$1
now() { date +%s%N; }
start=$(now)
"$program" &
pid=$!
trap 'kill -9 "$pid" 2>/dev/null || true' EXIT
shown=
while [ $(( ($(now) - start) / 1000000 )) -lt 30000 ]; do
  kill -0 "$pid" 2>/dev/null || { echo "FAIL: the program exited at start" >&2; exit 1; }
  if xdotool search --onlyvisible --name '^Tollmere$' >/dev/null 2>&1; then shown=$(now); break; fi
  sleep 0.05
done
[ -n "$shown" ] || { echo "FAIL: no window after 30 s" >&2; exit 1; }
sleep 1
kill -TERM "$pid"
closed=$(now)
ended=
while [ $(( ($(now) - closed) / 1000000 )) -lt 30000 ]; do
  if ! kill -0 "$pid" 2>/dev/null; then ended=$(now); break; fi
  sleep 0.05
done
[ -n "$ended" ] || { echo "FAIL: still running 30 s after SIGTERM" >&2; exit 1; }
trap - EXIT
wait "$pid" || { echo "FAIL: the program ended with status $?" >&2; exit 1; }
echo "window after $(( (shown - start) / 1000000 )) ms, exit after $(( (ended - closed) / 1000000 )) ms"
INNER
# Runs the drive on a bus with silent stand-ins for the two services.
cat >"$work/silent-bus" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
silent=$1
shift
"$silent" org.freedesktop.secrets org.freedesktop.Notifications >"$HOME/ready" &
trap 'kill $! 2>/dev/null || true' EXIT
for _ in $(seq 300); do [ -s "$HOME/ready" ] && break; sleep 0.1; done
[ -s "$HOME/ready" ] || { echo "FAIL: the stand-in services did not start" >&2; exit 1; }
"$@"
INNER
chmod +x "$work/drive" "$work/silent-bus"

run_case() {
  local bus=$1 password=$2 case=$work/$1-$2
  mkdir -p "$case/cwd" "$case/home"
  mkdir -m 0700 "$case/runtime"
  local stored=$sealed
  [ "$password" = plain ] && stored=plain-pass
  printf '[Report]\r\nURL=http://radio.example/\r\nPassword=%s\r\n\r\n' "$stored" >"$case/cwd/setting.ini"
  local drive=("$work/drive" "$program")
  [ "$bus" = silent ] && drive=("$private_bus" "$work/silent-bus" "$silent" "${drive[@]}")
  # No session bus and none at the usual place: the conditions of a bare X session.
  # A display that another X server took at the same moment is tried again on another.
  local attempt
  for attempt in 1 2 3; do
    (cd "$case/cwd" &&
      env -u DBUS_SESSION_BUS_ADDRESS HOME="$case/home" XDG_DATA_HOME="$case/home/data" \
        XDG_CONFIG_HOME="$case/home/config" XDG_CACHE_HOME="$case/home/cache" \
        XDG_STATE_HOME="$case/home/state" XDG_RUNTIME_DIR="$case/runtime" QT_QPA_PLATFORM=xcb \
        TOLLMERE_AUDIO_SINK=fakesink GST_REGISTRY="$work/gst-registry.bin" \
        xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" "${drive[@]}") \
      >"$case/log" 2>&1 && break
    grep -q "could not connect to display" "$case/log" && [ "$attempt" -lt 3 ] && continue
    cat "$case/log" >&2
    fail "$bus bus, $password password"
  done
  echo "$bus bus, $password password: $(grep '^window after' "$case/log")"
  local written
  written=$(cat "$case/cwd/setting.ini")
  case $password in
    protected)
      grep -qF "Password=$sealed"$'\r' "$case/cwd/setting.ini" ||
        fail "$bus bus: the protected password did not keep its text: $written"
      ;;
    plain)
      grep -q "Password=$mark" "$case/cwd/setting.ini" ||
        fail "$bus bus: the plain password was not written protected: $written"
      ! grep -q plain-pass "$case/cwd/setting.ini" || fail "$bus bus: the password is in the clear"
      local key=$case/home/data/tollmere/key
      [ -f "$key" ] || fail "$bus bus: no key file"
      [ "$(stat -c %a "$key")" = 600 ] || fail "$bus bus: the key file has mode $(stat -c %a "$key")"
      ;;
  esac
}

# The cases share one plugin registry, made once here where the tool is installed, so that the
# times show the program, not GStreamer's first scan of its plugins.
GST_REGISTRY="$work/gst-registry.bin" gst-inspect-1.0 >/dev/null 2>&1 || true
for bus in none silent; do
  for password in protected plain; do run_case "$bus" "$password"; done
done
echo "start and end without answers: ok"
