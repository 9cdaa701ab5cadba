#!/bin/sh
# Checks that the engine's includes point down its layers, then builds the
# engine and its tests twice, optimised and with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, and runs the whole suite on
# each build. The sanitized build uses SANITIZE_CXX where that is set, else
# clang where it is installed (it compiles the instrumented tests in half the
# time g++ takes), else the default compiler. QEL_JOBS sets the parallelism (default:
# every processor).
set -eu
cd "$(dirname "$0")/.."
jobs=${QEL_JOBS:-$(nproc 2>/dev/null || echo 2)}

tools/check_layers.sh

run_suite() {
    dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

run_suite build/release -DCMAKE_BUILD_TYPE=Release -DQEL_WERROR=ON
# clang serves where it links a sanitized program (its sanitizer runtimes
# come in a package of their own).
sanitize_cxx=${SANITIZE_CXX:-}
if [ -z "$sanitize_cxx" ] && command -v clang++ >/dev/null 2>&1 &&
    echo 'int main() { return 0; }' | clang++ -x c++ -fsanitize=address,undefined - -o /dev/null 2>/dev/null; then
    sanitize_cxx=clang++
fi
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 CXX=${sanitize_cxx:-${CXX:-c++}} \
    run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_BENCHMARKS=OFF -DQEL_WERROR=ON
echo "All tests passed (optimised and sanitized builds)."
