// Helpers shared by the sources of the candidate haplotypes and of the
// phenotypes: the report of an exhausted memory and the largest
// single-precision value, which both use as a sentinel.
#pragma once

#include <new>

#include "../settings/settings.h"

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
} // namespace datamodel_detail
