// The one call by which the pairwise comparisons of the AMOVA hand their FST
// matrix to the Mantel test: a declaration, no class.
#pragma once

#include <iosfwd>

class Mantel;
class TriMat;
class Population;

// The Mantel test of `data` (Mantel::do_mantel_test) on the pairwise FSTs of
// the n samples `pops` (by population index), written into `document`, with
// `permutations` permutations.
double run_mantel_test(Mantel& data, TriMat& fst, Population** pops, int n, std::iostream* document,
                       int permutations);
