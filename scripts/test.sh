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
# Each test runs once: a test that fails is a fault to find (in the program
# or in the lab), never one to try again.
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
