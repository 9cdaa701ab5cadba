#include "gp_gibbs.h"

#include <cstring>

#include "../project/profile.h"

int32_t TGamete::numLoci = 0;

namespace {
// A copy of the n values of source, or null for no source or no value.
int* copy_of(const int* source, int32_t n) {
    if (!source || n <= 0) return nullptr;
    int* copy = new int[n];
    std::memcpy(copy, source, sizeof(int) * n);
    return copy;
}
} // namespace

TGamete::TGamete(const TGamete& g) {
    *this = g;
}

TGamete::~TGamete() {
    delete[] alleles;
    delete[] sizes;
}

TGamete& TGamete::operator=(const TGamete& g) {
    if (this == &g) return *this;
    int* codes = copy_of(g.alleles, numLoci);
    int* lengths = ProfileSettings::DataType == MICROSAT ? copy_of(g.sizes, numLoci) : nullptr;
    delete[] alleles;
    delete[] sizes;
    alleles = codes;
    sizes = lengths;
    return *this;
}

TGenotIndividual::TGenotIndividual(const TGenotIndividual& g) {
    *this = g;
}

TGenotIndividual& TGenotIndividual::operator=(const TGenotIndividual& g) {
    if (this == &g) return *this;
    first = g.first;
    second = g.second;
    count = g.count;
    ambiguous = g.ambiguous;
    return *this;
}

bool sorts_before(const TGenotIndividual& u, const TGenotIndividual& v) {
    return u.count > v.count;
}
