#!/bin/sh
# Runs the command on the display given (DISPLAY) with openbox managing its
# windows: the window manager is started first and waited for, so that every
# window the command opens is framed and placed by it.
#
# openbox owns the display's window-manager selection early in its start,
# before it takes on the windows already there; a window mapped in between
# is never framed (it stays unmapped). So the wait is for the command that
# openbox runs once it is running, just before it waits for requests.
# The command learns openbox's process id (LUMBREL_WINDOW_MANAGER_PID), so
# that a test may stop it for a while, as a busy machine holds a manager.
set -eu
dir=$(mktemp -d)
openbox --sm-disable --startup "touch '$dir/running'" >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; rm -rf "$dir"' EXIT
until [ -e "$dir/running" ]; do
    if ! kill -0 "$wm" 2>/dev/null; then
        echo "openbox did not start" >&2
        exit 1
    fi
    sleep 0.05
done
LUMBREL_WINDOW_MANAGER_PID=$wm "$@"
