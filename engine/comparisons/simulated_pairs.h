// The file of pre-simulated loci that the scan for loci under selection may
// read in place of its own simulations (UseSimFileForFDist2,
// SimFileNameForFDist2): its first line is a header and is skipped, every
// later line holds one simulated locus, blank lines aside.
//
// Layouts of a line (whitespace-separated numbers; the second field may be
// NA, as the scan writes it for DNA and RFLP data):
//   island model        3 numbers or more: FST, one ignored, HetBP (the
//                       scan's own "fdist2_simOut.txt" is of this layout),
//                       words after them aside; the first locus's line
//                       gives the count of numbers, and every later line
//                       holds as many (a file of 3 numbers a line that goes
//                       on with lines of the hierarchical 7 would read
//                       their third number as HetBP);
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
    // The line (from 1) being read when the stream failed (a read error of
    // the disk or of the file system, which is no end of the file); 0 when
    // none did.
    int64_t failed_line = 0;
    // A stop ended the reading.
    bool stopped = false;
    // The column (from 1) that the loci's HetBP were read from; 0 before the
    // first locus.
    int het_column = 0;
};

// Lines read between two looks at the stop: a file of millions of loci
// takes seconds to read, under an emulator far more.
constexpr int64_t simulated_lines_between_stop_looks = 4096;

// Reads `in` under the layout of the model (several_groups: the
// hierarchical one) and hands each locus's FST and HetBP to `take`, in the
// order of the file, until the end, the first line that holds no record, a
// read error, or `stopped` (asked before the first line and then every
// simulated_lines_between_stop_looks lines; an empty one is never asked)
// answering true. Loci handed over before a bad line, a read error or a
// stop are the caller's to drop.
SimulatedPairsRead read_simulated_pairs(std::istream& in, bool several_groups,
                                        const std::function<void(double fst, double het)>& take,
                                        const std::function<bool()>& stopped = {});
