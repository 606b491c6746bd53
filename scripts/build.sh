#!/bin/sh
# Configures and builds the project into ./build (or $LUMBREL_BUILD_DIR).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMBREL_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
