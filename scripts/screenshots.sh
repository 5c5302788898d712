#!/usr/bin/env bash
# Writes the desktop's screenshots into docs/ (or the folder given): the
# program starts under Xvfb, opens data/exemple.PIM and draws every window,
# page and dialog that registers a shot (src/shell/screenshots/shots_*.cpp).
#   scripts/screenshots.sh [OUTPUT-FOLDER] [SHOT...]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs}"
shift || true
build="${MERIVO_BUILD:-build}"
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target merivo-screenshots >/dev/null
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The pictures show a Catalan desktop: its number and date forms.
env -u DBUS_SESSION_BUS_ADDRESS -u LC_ALL LANG=ca_ES.UTF-8 XDG_CONFIG_HOME="$tmp/config" \
    XDG_RUNTIME_DIR="$tmp" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96" \
    "$build/bin/merivo-screenshots" "$out" "$PWD" "$@"
