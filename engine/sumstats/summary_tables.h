// The summary tables across the samples of a pass: one column per sample,
// then the mean and the s.d. over the samples. Samples::WriteSummaryStatistics
// and Samples::computeNumPrivateSubstSitesPerPop are defined with them.
#pragma once

#include <iosfwd>

class TLocus;

// A rule of `width` dashes and a newline; the newline alone for a width of 0
// or less.
void printLine(std::ostream& out, int width);

// Nei's unbiased gene diversity of a locus of the cross-sample allele data
// base, every allele pooled over the samples whatever its name:
// (1 - sum (c_i/N)^2) N/(N - 1), 0 when N <= 1.
double computeHeterozygosity(const TLocus& locus);

// The mean of n values and their s.d. sqrt(n/(n - 1) (sum x^2/n - mean^2)),
// the s.d. 0 when n < 2 or the quantity under the root is not above 0; both
// 0 when n is 0.
struct RowStatistics {
    double mean = 0.0;
    double sd = 0.0;
};
RowStatistics row_statistics(const double* x, int n);
