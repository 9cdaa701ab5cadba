// Helpers shared by the sources of the candidate haplotypes and of the
// phenotypes: the report of an exhausted memory, the largest
// single-precision value, which both use as a sentinel, and the recessive
// allele of a locus.
#pragma once

#include <new>

#include "../settings/settings.h"
#include "alldb.h"

namespace datamodel_detail {
// A memory report ends the run: the reporter throws once a log is open, and
// without a log the allocation failure itself is passed on.
[[noreturn]] inline void out_of_memory(const char* where) {
    E.error(MEMORY, where, 0);
    throw std::bad_alloc();
}

// The largest single-precision value (FLT_MAX as a double): the smallest
// frequency of an empty candidate list, and, negated, the log-likelihood of
// a sample holding an impossible phenotype.
constexpr double largest_float = 3.4028234663852886e38;

// The recessive allele of the locus that a's locus index (or, with `alt`,
// its position in a restricted haplotype) designates: position 0 of that
// locus; null when there is none.
inline TAllele* recessive_allele(TAlleleDB* db, const TAllele* a, bool alt) {
    if (!db || !a) return nullptr;
    const int32_t index = alt ? a->hap_position : a->locus_index;
    if (index < 0 || index >= db->loci.count) return nullptr;
    TLocus* locus = db->loci.table[index];
    return locus->alleles.count > 0 ? locus->alleles.table[0] : nullptr;
}
} // namespace datamodel_detail
