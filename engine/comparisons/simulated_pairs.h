// The file of pre-simulated loci that the scan for loci under selection may
// read in place of its own simulations (UseSimFileForFDist2,
// SimFileNameForFDist2): its first line is a header and is skipped, every
// later line holds one simulated locus, blank lines aside.
//
// Layouts of a line (whitespace-separated numbers; the second field may be
// NA, as the scan writes it for DNA and RFLP data):
//   island model        at least 3 numbers: FST, one ignored, HetBP (the
//                       scan's own "fdist2_simOut.txt" is of this layout);
//   hierarchical model  7 numbers or more: FST 1st, HetBP 5th; or the 5 of
//                       the scan's own file: FST, target heterozygosity,
//                       HetBP, HetWP, mutations on the genealogy. The first
//                       locus's line chooses between the two, and every
//                       later line must hold the same.
// A record is read within its line only: a line that holds no record of the
// layout refuses the whole file.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>

struct SimulatedPairsRead {
    // Loci read and handed over.
    int64_t loci = 0;
    // The line (from 1) that holds no record of the layout, 0 when every
    // line holds one; `expected` then says what the line should hold.
    int64_t bad_line = 0;
    std::string expected;
};

// Reads `in` under the layout of the model (several_groups: the
// hierarchical one) and hands each locus's FST and HetBP to `take`, in the
// order of the file, until the end or the first line that holds no record.
// Loci handed over before a bad line are the caller's to drop.
SimulatedPairsRead read_simulated_pairs(std::istream& in, bool several_groups,
                                        const std::function<void(double fst, double het)>& take);
