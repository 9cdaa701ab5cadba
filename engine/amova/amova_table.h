// The records of a locus-by-locus AMOVA, one per polymorphic locus, and the
// tables the result document shows of them: a row per locus with the
// variance components, their percentages and the fixation indices with
// their P values, laid out by the design that made the records, and the
// population-specific indices per locus.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "../foundation/containers.h"
#include "amova.h"

class settings;

class AMOVA_table {
  public:
    AMOVA_table() : tolerance(tie_tolerance), locusResults(10, 10), columnWidth(15) {}
    ~AMOVA_table() = default;
    AMOVA_table(const AMOVA_table&) = delete;
    AMOVA_table& operator=(const AMOVA_table&) = delete;

    // The two header lines of the main table (nothing without a record).
    void print_table_header(std::ostream& out);
    // A row per record whose total variance exceeds 1e-17.
    void print_table(std::ostream& out);
    // A row per record whose total sum of squares is positive: its index
    // and each population's value in `width` characters, absolute or as the
    // deviation from the locus's index in percent (`relative`).
    void print_Fst_per_pop_table(std::ostream& out, int width, bool relative);
    void print_Fis_per_pop_table(std::ostream& out, int width, bool relative);
    // The AMOVA averaged over the loci of the table: sums of squares and
    // components summed over the loci, fixation indices as ratios of summed
    // components, from 6 loci a bootstrap over loci of these indices, and
    // the test of each component against the sum of the loci's null
    // distributions. The anchor of the bootstrap goes to the samples of `s`.
    void print_average_loci(std::ostream& out, settings* s);

    // The test of the average over loci sums the null distributions of the
    // loci permutation by permutation. Each record not yet summed adds its
    // values to the sums, in locus order, and gives back their memory: the
    // loci then hold the sums and one locus's values, whatever their
    // number. The first record fixes the number of permutations.
    void sum_null_distributions();
    // No test of the average over loci: error 0 and a log line give
    // `reason` once, and the document in the place of the test.
    void refuse_summed_nulls(const std::string& reason);

    double tolerance;
    // One record per polymorphic locus analysed, in locus order; owned.
    MY_TIArrayAsVector<amova_results> locusResults;
    // Width of the numeric columns of the main table.
    int columnWidth;
    // Per component (Va to Vd), the sum over the records summed of their
    // k-th permuted value; the number of permutations (-1 before the first
    // record); the records summed; why the test is refused ("" when not).
    std::vector<double> summedNulls[4];
    int summedPermutations = -1;
    int summedRecords = 0;
    std::string summedNullsRefused;
};
