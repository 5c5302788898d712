#!/bin/sh
# Runs a window test on a display of its own with a window manager, so that
# windows get frames as on a desktop: Xvfb on a free display number, openbox
# on it, then the program under QT_QPA_PLATFORM=xcb. Never the machine's own
# display.
#   with_window_manager.sh PROGRAM [ARG...]
set -u
tmp=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT INT TERM
for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install xvfb openbox x11-utils)" >&2; exit 1; }
done

Xvfb -displayfd 3 -screen 0 1280x900x24 -dpi 96 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
i=0
while [ ! -s "$tmp/display" ]; do
    i=$((i + 1))
    if [ $i -gt 600 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(cat "$tmp/display")"
export DISPLAY
unset WAYLAND_DISPLAY XAUTHORITY

# openbox with the test's own folders (no user configuration).
XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" HOME="$tmp" openbox --sm-disable >"$tmp/wm.log" 2>&1 &
wm=$!
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    i=$((i + 1))
    if [ $i -gt 600 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "openbox did not start:" >&2; cat "$tmp/wm.log" >&2; exit 1
    fi
    sleep 0.05
done

QT_QPA_PLATFORM=xcb "$@"
rc=$?
exit $rc
