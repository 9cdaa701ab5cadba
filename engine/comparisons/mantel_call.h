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
// In place of the section of a Mantel test that the run could not make, the
// reason, in the document (when there is one) and in the log.
void mantel_test_not_made(std::ostream* document, const char* reason);
// Whether the Mantel test of `data` derives its Y from the pairwise FSTs (any
// Y type but "custom").
bool mantel_uses_fst(const Mantel& data);
