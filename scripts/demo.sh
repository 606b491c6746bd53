#!/bin/sh
# Installs what is missing, builds, starts the local lab and starts the
# program against it. Without a display it runs under Xvfb.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMBREL_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh"

state=$build/demo-lab
/usr/bin/python3 "$root/lab/lab.py" start --state-dir "$state" --duration 14400
trap '/usr/bin/python3 "$root/lab/lab.py" stop --state-dir "$state"' EXIT
trap 'exit 130' INT TERM

# The demo keeps its own application-data folder, so it never touches the
# user's real preferences; it survives between demo runs.
export XDG_DATA_HOME="$build/demo-data"
export TESSARY_LUMBREL_CONFIG="$state/tessary-lumbrel.ini"
program="$build/bin/tessary-lumbrel-client"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$program" "$@"
else
    echo "No display: running under Xvfb (xvfb-run)."
    xvfb-run -a -s "-screen 0 1600x1000x24" "$program" "$@"
fi
