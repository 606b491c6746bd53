#!/bin/sh
# Installs what is missing, builds, and runs every test (the local lab is
# started and stopped by the test run itself).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMBREL_BUILD_DIR:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
# A test that fails is run once more before the run counts it as failed:
# the lab's servers share a machine that may be busy with other work, and
# both outcomes stay in the output, so an intermittent failure is seen.
ctest --output-on-failure -j"$(nproc)" --timeout 600 --repeat until-pass:2 "$@"
