#!/bin/sh
# Fuzzes the parsers that take outside input: builds every driver of fuzz/
# with clang as a libFuzzer program under AddressSanitizer and UBSan (into
# ./build-fuzz, or $LUMBREL_FUZZ_BUILD_DIR), runs each for the given number
# of seconds, and prints, per driver, the inputs it ran and the crashes,
# leaks and time-outs it found. Exits 1 when any was found.
#
#   scripts/fuzz.sh [SECONDS [DRIVER...]]     default: 60 s, every driver
#
# Each driver starts from its corpus (fuzz/corpus/<name>) and the inputs of
# faults found before (fuzz/reproducers/<name>); what it learns stays in
# build-fuzz/corpus/<name> for the next run. An input that broke something
# is kept in build-fuzz/findings/<name>/: add it to fuzz/reproducers/<name>
# once the fault is mended, so that the test run (CTest, fuzz.<name>) keeps
# checking it. Up to $LUMBREL_FUZZ_JOBS drivers run at once (default 1);
# inputs grow to $LUMBREL_FUZZ_MAX_LEN bytes (default 16384); with
# $LUMBREL_FUZZ_RUNS a driver also stops after that many inputs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LUMBREL_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
[ $# -gt 0 ] && shift
jobs=${LUMBREL_FUZZ_JOBS:-1}
max_len=${LUMBREL_FUZZ_MAX_LEN:-16384}
runs=${LUMBREL_FUZZ_RUNS:+-runs=$LUMBREL_FUZZ_RUNS}

"$root/scripts/deps.sh" --fuzz

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=""
if command -v ccache >/dev/null 2>&1; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"; fi
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMBREL_FUZZ=ON -DLUMBREL_BUILD_TESTS=OFF -DLUMBREL_BUILD_BENCH=OFF $launcher \
    -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" --target lumbrel_fuzzers -j"${LUMBREL_JOBS:-4}" >"$build/fuzz-build.log" 2>&1 || {
    tail -40 "$build/fuzz-build.log"
    exit 2
}

drivers="$*"
if [ -z "$drivers" ]; then
    drivers=$(cd "$build/fuzz" && ls -- *_fuzz | sed 's/_fuzz$//' | tr '\n' ' ')
fi

# One driver: its run, its log and its findings in its own folders.
run_driver() {
    name=$1
    work="$build/corpus/$name"
    findings="$build/findings/$name"
    rm -rf "$findings"
    mkdir -p "$work" "$findings"
    seeds=""
    for d in "$root/fuzz/corpus/$name" "$root/fuzz/reproducers/$name"; do
        [ -d "$d" ] && seeds="$seeds $d"
    done
    # Leaks are looked for after every input; an input that takes longer
    # than 10 s is a time-out, one that takes more than 2 GB is out of memory.
    # shellcheck disable=SC2086
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" $runs -timeout=10 -rss_limit_mb=2048 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$findings/" \
        "$work" $seeds >"$build/$name.log" 2>&1 || true
}

for name in $drivers; do
    if [ ! -x "$build/fuzz/${name}_fuzz" ]; then
        echo "fuzz: no driver named $name" >&2
        exit 2
    fi
done
echo "Fuzzing for $seconds s per driver: $drivers"
running=0
for name in $drivers; do
    run_driver "$name" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

found=0
printf '%-22s %12s %10s %8s %7s %9s\n' driver inputs inputs/s crashes leaks timeouts
for name in $drivers; do
    log="$build/$name.log"
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    crashes=$(find "$build/findings/$name" -name 'crash-*' -o -name 'oom-*' -o -name 'deadly-*' | wc -l)
    leaks=$(find "$build/findings/$name" -name 'leak-*' | wc -l)
    timeouts=$(find "$build/findings/$name" -name 'timeout-*' | wc -l)
    if [ -z "$inputs" ]; then
        # The driver stopped before its statistics: what it said is the finding.
        inputs="?"
        crashes=$((crashes > 0 ? crashes : 1))
        tail -20 "$log"
    fi
    printf '%-22s %12s %10s %8s %7s %9s\n' "$name" "$inputs" "${speed:-?}" "$crashes" "$leaks" "$timeouts"
    if [ $((crashes + leaks + timeouts)) -gt 0 ]; then found=1; fi
done
if [ "$found" -ne 0 ]; then
    echo "Findings are in $build/findings/ (logs: $build/<driver>.log)."
fi
exit "$found"
