#!/bin/sh
# Builds the 64-bit console engine and runs it on the example DNA project of
# examples/dna, then prints where the results are. The project is run from a
# scratch copy, in its folder.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target qelecore64

programs="$root/build/release/programs"
scratch="$root/build/example"
rm -rf "$scratch"
mkdir -p "$scratch"
cp examples/dna/dna.qep examples/dna/dna.qes "$scratch/"

cd "$scratch"
"$programs/qelecore64" dna.qep dna.qes </dev/null

echo
echo "Results: $scratch/dna.res/"
echo "  open $scratch/dna.res/dna_main.htm in a web browser;"
echo "  the log of the run is $scratch/dna.res/Qelevand_log.txt"
