#!/bin/sh
# Configures and builds the project into ./build (or $LUMBREL_BUILD_DIR).
# Any arguments are passed to the build (for example --target NAME).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMBREL_BUILD_DIR:-$root/build}
# A developer's rebuilds go through ccache where it is installed; CI builds
# from scratch.
launcher=
if [ -z "${CI:-}" ] && command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher >/dev/null
cmake --build "$build" -j"$(nproc)" "$@"
