#!/bin/sh
# Runs the command on the display given (DISPLAY) with openbox managing its
# windows: the window manager is started first and waited for, so that every
# window the command opens is framed and placed by it.
set -eu
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
# openbox owns the display's window-manager selection once it runs.
i=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    i=$((i + 1))
    if [ "$i" -gt 600 ]; then
        echo "openbox did not start" >&2
        exit 1
    fi
    sleep 0.05
done
"$@"
