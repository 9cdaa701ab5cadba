#include "sample.h"

Samples::Samples() : samples(20, 20), number_of_distinct_haplotypes(0), pooled(false), last_mutation_result(0) {}

Samples::~Samples() { clean(); }

void Samples::clean() { samples.Flush(); }
