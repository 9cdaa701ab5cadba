#!/bin/sh
# Builds the 64-bit console engine and runs it on an example project of
# examples/ (the DNA project of examples/dna unless another example is named,
# as in "tools/run_example.sh microsat"), then prints where the engine and the
# results are.
# The project is run from a scratch copy, in its folder.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
example=${1:-dna}
if [ ! -f "examples/$example/$example.qep" ]; then
    echo "No example named '$example'; the examples are: $(ls examples | tr '\n' ' ')" >&2
    exit 1
fi
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target qelecore64

programs="$root/build/release/bin"
scratch="$root/build/example"
rm -rf "$scratch"
mkdir -p "$scratch"
cp "examples/$example/$example.qep" "examples/$example/$example.qes" "$scratch/"

cd "$scratch"
"$programs/qelecore64" "$example.qep" "$example.qes" </dev/null

echo
echo "Engine: $programs/qelecore64"
echo "  to run it by name: export PATH=\"$programs:\$PATH\""
echo "Results: $scratch/$example.res/"
echo "  open $scratch/$example.res/${example}_main.htm in a web browser;"
echo "  the log of the run is $scratch/$example.res/Qelevand_log.txt"
