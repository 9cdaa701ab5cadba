#!/bin/sh
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds
# (default 60), from its seed corpus and with its dictionary. A crash, a
# sanitizer report, an input that runs longer than 2 s (a super-linear path)
# or that needs more than 2 GB fails the script; the input is left in
# build/fuzz/artifacts/. New inputs the fuzzers find go to
# build/fuzz/corpus/<target>/, so that a later run goes on from them (the
# targets change their working directory: every path given them is absolute).
# QEL_JOBS sets the parallelism of the build and how many targets run at
# once (default: every processor).
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${QEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
build=$(pwd)/build/fuzz
source=$(pwd)

CXX=${FUZZ_CXX:-clang++} cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQEL_FUZZ=ON -DQEL_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"

# The two builds of the settings reader read the same files, and the
# analyses target runs the project target's projects.
seeds_of() {
    case $1 in
    settings_frontend) echo settings ;;
    analyses) echo project ;;
    *) echo "$1" ;;
    esac
}

mkdir -p "$build/artifacts"
targets="project sample settings settings_frontend run analyses"

# fuzz TARGET: one target for the given time; its log and its status (ok or
# FAILED) go to files of the build folder.
fuzz() {
    target=$1
    seeds=$(seeds_of "$target")
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    # 64 KiB holds a project of many sample blocks. The engine's permutation
    # tests keep to one thread: the targets share the processors.
    if UBSAN_OPTIONS=print_stacktrace=1 OMP_NUM_THREADS=1 \
        "$build/fuzz/fuzz_$target" "$corpus" "$source/fuzz/corpus/$seeds" \
        -dict="$source/fuzz/dict/$seeds.dict" -max_len=65536 -timeout=2 -rss_limit_mb=2048 \
        -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" </dev/null >"$build/fuzz_$target.log" 2>&1; then
        echo ok >"$build/fuzz_$target.status"
    else
        echo FAILED >"$build/fuzz_$target.status"
    fi
}

# A fuzzer works on one processor: as many targets run at once as there are
# jobs.
running=0
for target in $targets; do
    echo "Fuzzing $target for $seconds s ..."
    fuzz "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

failed=""
summary=""
for target in $targets; do
    log="$build/fuzz_$target.log"
    status=$(cat "$build/fuzz_$target.status")
    if [ "$status" != ok ]; then
        failed="$failed $target"
        tail -n 40 "$log"
    fi
    # The last status line: executions, coverage (cov:) and features (ft:).
    line=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    rate=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}' || true)
    summary="$summary
$target: $status, ${rate:-?} exec/s, ${line#*	}"
done
echo "$summary"
if [ -n "$failed" ]; then
    echo "Fuzzing found faults in:$failed (inputs in $build/artifacts/)"
    exit 1
fi
echo "Fuzzing found nothing in $seconds s per target."
