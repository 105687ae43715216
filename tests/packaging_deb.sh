#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks what it installs and what it
# depends on, so that installing it on a fresh machine gives a program that starts and plays.
# Usage: packaging_deb.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/log" 2>&1 ||
  { cat "$work/log" "$work"/_CPack_Packages/*/DEB/*.log >&2 2>/dev/null; fail "cpack"; }
debs=("$work"/tollmere_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one tollmere_*.deb, found: ${debs[*]}"
deb=${debs[0]}

# Every file and link, and nothing else (no headers, tests or build-tree files).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
  sort >"$work/files"
sort >"$work/expected" <<'LIST'
./usr/bin/tollmere -> ../lib/tollmere/tollmere
./usr/lib/tollmere/sound.wav
./usr/lib/tollmere/tollmere
./usr/share/applications/tollmere.desktop
./usr/share/icons/hicolor/scalable/apps/tollmere.svg
./usr/share/metainfo/org.tollmere.Tollmere.metainfo.xml
LIST
diff -u "$work/expected" "$work/files" || fail "the package's file list differs (- expected, + packaged)"

# The libraries it links (found by dpkg-shlibdeps) and what it loads at run time.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libqt6svg6 \
               libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 \
               gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-pulseaudio \
               libcurl4 libsodium23 libsecret-1-0 libexpat1 libebur128-1 fonts-noto-cjk; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package"
done
if grep -Eq "(^|, )lib[^ ,]*-dev( |,|$)" <<<"$depends"; then fail "Depends names a -dev package"; fi

# The installed program must not look for libraries in the build tree.
dpkg-deb -x "$deb" "$work/root"
if readelf -d "$work/root/usr/lib/tollmere/tollmere" | grep -Eq "RPATH|RUNPATH"; then
  fail "the packaged program keeps a library search path: $(readelf -d "$work/root/usr/lib/tollmere/tollmere" | grep -E 'RPATH|RUNPATH')"
fi
echo "package $(basename "$deb"): ok"
