// Which samples share a usable locus at which gene copies of both are typed,
// from the loci the rows of the distance matrix are typed at. The distances
// between gene copies are counted over the loci typed in both and scaled to
// the usable loci: between two samples that share no such locus, every
// distance is over no locus and measures nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "../datamodel/hapdef.h"
#include "../foundation/containers.h"

class DistMat;
class Population;

class SharedLoci {
  public:
    // The samples whose gene copies `lists[0 .. n-1]` give, against the
    // rows of `d`. Every two samples share a locus when the matrix keeps no
    // typed rows (every row typed at every usable locus, or nothing known).
    SharedLoci(const DistMat& d, const MY_TIArrayAsVector<PHaploDef>* const* lists, int n);

    // Whether samples i and j share a typed usable locus.
    bool shared(int i, int j) const;
    // The first pair i < j, in row order, that shares none; false when every
    // two samples share one.
    bool first_unshared(int& i, int& j) const;

  private:
    const DistMat& d_;
    int n_;
    // Per sample, the set of loci some gene copy of it is typed at.
    std::vector<uint64_t> loci_;
};

// What the document and the log say of two samples that share no typed
// usable locus, after "they" or their names.
const char* const no_shared_locus_reason = "have no usable locus at which gene copies of both are typed";
