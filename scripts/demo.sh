#!/bin/sh
# Installs what is missing, builds the program (and nothing else: no test,
# benchmark or fuzz driver), starts the local demo lab and starts the
# program against it. Without a display it runs under Xvfb.
#
#   scripts/demo.sh [--fresh-lab] [PROGRAM ARGUMENTS...]
#   scripts/demo.sh --targets      prints the build targets the demo needs
#
# The demo lab keeps its state between demo runs (its cipher key, its
# installation configuration, its server folders and its mail), so an order
# interrupted in one demo run resumes in the next. --fresh-lab starts it
# afresh instead.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMBREL_BUILD_DIR:-$root/build}

# The program; it builds its resources folder beside it.
targets="tessary-lumbrel-client"
keep="--keep"
case "${1:-}" in
--targets)
    echo "$targets"
    exit 0
    ;;
--fresh-lab)
    keep=""
    shift
    ;;
esac

"$root/scripts/deps.sh"
# shellcheck disable=SC2086
"$root/scripts/build.sh" --target $targets

state=$build/demo-lab
# Where cpack has made the program's tarball, the lab's product page offers it.
linux_build=
for f in "$build"/TessaryLumbrelClient-*-Linux64.tar.gz; do
    [ -f "$f" ] && linux_build=$f
done
# shellcheck disable=SC2086
/usr/bin/python3 "$root/lab/lab.py" start --state-dir "$state" --duration 14400 $keep \
    ${linux_build:+--linux-build "$linux_build"}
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
