#!/bin/sh
# Runs the whole test suite RUNS times (default 5) at -j$(nproc) while
# stress-ng keeps every CPU busy, as on a machine shared with other work,
# and sums up the runs. No test may fail even once.
#   scripts/stress-test.sh [RUNS] [ctest arguments...]
# Builds first (scripts/build.sh); LUMBREL_BUILD_DIR as for scripts/test.sh.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMBREL_BUILD_DIR:-$root/build}
runs=5
case "${1:-}" in
    ''|*[!0-9]*) ;;
    *) runs=$1; shift ;;
esac
"$root/scripts/deps.sh" --stress
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"

cpus=$(nproc)
stress-ng --cpu "$cpus" --timeout 0 --quiet &
hog=$!
trap 'kill "$hog" 2>/dev/null || true' EXIT INT TERM

logs=$(mktemp -d "${TMPDIR:-/tmp}/stress-test.XXXXXX")
failed_runs=0
i=1
while [ "$i" -le "$runs" ]; do
    log="$logs/run-$i.log"
    started=$(date +%s)
    if ctest --output-on-failure -j"$cpus" --timeout 600 "$@" >"$log" 2>&1; then
        outcome=passed
    else
        outcome=FAILED
        failed_runs=$((failed_runs + 1))
    fi
    summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary")
    echo "run $i/$runs: $outcome in $(( $(date +%s) - started )) s: $summary"
    sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' || true
    i=$((i + 1))
done
echo "$((runs - failed_runs)) of $runs runs passed under stress-ng --cpu $cpus (logs in $logs)"
[ "$failed_runs" -eq 0 ]
