// Two comparisons of a project's samples run by the run control: the exact
// test of population differentiation (DiffInterPop, diffpop.cpp) and the
// genotype assignment test (IndLikelihood, diffpop_assignment.cpp).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

class settings;
class Samples;
class Population;

// Raymond and Rousset's (1995) exact test of differentiation: a Markov chain
// over the contingency tables (samples x classes) with the observed margins
// estimates the probability of a table no more probable than the observed
// one under the hypergeometric distribution, over all samples at once and
// for every pair. The classes are the haplotype definitions met in the
// samples, or, for genotypic data of unknown phase, the distinct
// multi-locus genotypes. Built on the caller's stack for one
// make_all_tests.
class DiffInterPop {
  public:
    DiffInterPop(settings* s, Samples* compared) : settingsRef(s), samples(compared) {}
    ~DiffInterPop();
    DiffInterPop(const DiffInterPop&) = delete;
    DiffInterPop& operator=(const DiffInterPop&) = delete;

    // The section of the result document: the global test, the matrix of
    // pairwise P values and, when asked, the table of significant differences
    // with its histogram.
    void make_all_tests();
    // The global test over all samples and the test of the pair (pop_i,
    // pop_j); each stores p_value, p_value_sd and steps_done, or stores
    // nothing (p_stored false) when it made no chain.
    void make_sample_test();
    void make_diff_test();

    // The haplotype table and the genotype table of two samples (the first
    // one row 0) or of all samples (one row each, in order) into `table` and
    // num_classes; 0, with no table, when fewer than two classes are met.
    int build_all_table(Population* first, Population* second);
    int build_pheno_table(Population* first, Population* second);
    int build_all_table();
    int build_pheno_table();

    // One step of the chain on a two-row table and on the table of every
    // sample: the probability ratio of the move when it is made, 1.0 when
    // it is not.
    double swap_in_table(int32_t& seed, const long& classes);
    double swap_in_table2(int32_t& seed, const long& classes);

    // Free a two-row table and a table of one row per sample.
    void clean_table();
    void clean_big_table();

    // The current table: rows of num_classes counts; owned, null when none.
    int** table = nullptr;
    // The pair under test: rows 0 and 1 of a pair table, row and column of
    // the P value matrix.
    int pop_i = 0;
    int pop_j = 0;
    int num_classes = 0;
    // What the last test stored; p_stored tells whether it stored at all
    // (the section writes "n.d." for a test that did not).
    double p_value = 0.0;
    double p_value_sd = 0.0;
    bool p_stored = false;
    // Counted steps of the last test, dememorisation excluded.
    int steps_done = 0;
    // Set when a table could not be built; never cleared by the tests.
    int test_failed = 0;
    settings* settingsRef;
    Samples* samples;

  private:
    // Rows of the current table; freeing needs nothing else.
    int table_rows = 0;
    // The chain of one test on the table its builder made.
    void run_chain(bool pair_test);
    // The classes of the given rows into a freshly made table.
    int build_table(Population* const* rows, int count, bool genotypes, const char* place);
    void free_table();
    // After the global test: the warning that most classes of the table hold
    // a single gene copy or individual, and how many individuals lacking an
    // allele were left out of the genotype classes.
    void describe_classes(std::ostream& out);
};

// The log-likelihood of every individual's multi-locus genotype in every
// sample (Paetkau et al. 1995): from the sample's allele frequencies under
// Hardy-Weinberg and linkage equilibrium for genotypic data of unknown
// phase, from its haplotype frequencies when the phase is known. An allele
// or haplotype absent from a sample of n individuals counts with frequency
// 1 - 0.95^(1/(2n)).
class IndLikelihood {
  public:
    IndLikelihood(double unseen, settings* s, Samples* scored)
        : unseen_freq(unseen), settingsRef(s), samples(scored) {}
    IndLikelihood(const IndLikelihood&) = delete;
    IndLikelihood& operator=(const IndLikelihood&) = delete;

    // The whole section; 1, or 0 when its lists cannot be made.
    int run();
    // The per-population allele frequencies (unknown phase) or each sample's
    // own haplotypes with their frequencies (known phase).
    void calc_alleles_freqs();
    // The rows of one sample's matrix: its individuals by the samples.
    void likelihood_in_a_pop(Population* scored);
    // The frequencies from every individual, as calc_alleles_freqs; the two
    // arguments are not read.
    void calc_alleles_freqs_without_one_individual(const int& sample, const int& individual);

    // The frequency of what a sample lacks, set anew for each sample scored
    // against.
    double unseen_freq;
    int col_width = 10;
    settings* settingsRef;
    Samples* samples;

  private:
    // Per locus of the allele data base (unknown phase): -1 when every
    // sample has a typed gene copy there, else the first sample without one;
    // such a locus is left out of every value.
    std::vector<int> lacking_sample;
};
