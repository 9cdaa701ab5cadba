// Haplotype frequencies of genotypic data of unknown gametic phase by maximum
// likelihood: the expectation-maximisation of Dempster, Laird and Rubin
// (1977) applied to haplotype frequencies as by Long, Williams and Urbanek
// (1995), run from random starts,
// with an optional inbreeding coefficient, the parametric bootstrap of its
// estimates, the zipper (progressive extension of an estimate over windows
// of loci) and the estimates of every pair of loci and of every locus.
//
// The estimators are members of Population and PopGenetics and are declared
// with those classes. This header holds what they share with the
// likelihood-ratio test of linkage disequilibrium: the working form of one
// estimation, in which the iterations run.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>

#include "../datamodel/hpopdb.h"
#include "../datamodel/pheno.h"
#include "../foundation/containers.h"

class settings;
class Population;

// A settings key and the value the run holds for it.
struct SettingsKeyValue {
    const char* key;
    int value;
};
// Reports that the EM algorithm cannot run (message 211 at `place`), after a
// log line naming each key given whose value is below 1.
void report_em_keys_below_one(const char* place, std::initializer_list<SettingsKeyValue> keys);

// The largest float negated: the log-likelihood of data that a start cannot
// explain (a phenotype of probability 0), below every attainable value.
constexpr double impossible_ln_likelihood = -3.4028234663852886e38;

// The most configurations one EM estimation tries over a sample's
// phenotypes: 2^(h-1) for an individual of h heterozygous loci. Each may
// bring two candidate haplotypes and a genotype of its own, near a kilobyte
// together, so that the bound holds the expansion to about a gigabyte;
// beyond it the zipper estimates the loci window by window.
constexpr int64_t max_em_configurations = int64_t(1) << 20;
// The most individuals a bootstrap replicate of the EM estimates draws. It
// draws them one by one, each an entry of its own with at least one genotype,
// as many as the sample holds: beyond the configurations one estimation
// takes, a replicate could not be estimated (unless identical individuals
// are merged first), and its entries alone would fill gigabytes. A sample
// of more individuals (counts of a billion) gets no standard deviations.
constexpr int64_t max_bootstrap_individuals = max_em_configurations;

// The most individuals an analysis takes one by one (the Gibbs sampler, the
// permutations and resamples of the linkage test): each is an object of its
// own, visited by every update or replicate, whatever the counts of the
// data say.
constexpr int64_t max_individuals_one_by_one = 100000;

// The line that stands in the result document for an estimate that reached
// no likelihood (l, the estimator's result, at impossible_ln_likelihood),
// or null when it was reached or stopped. Without a start run (distinct 0)
// the estimator refused the expansion and reported it; with starts run and
// none explaining every phenotype, message 117 from `place` and a log line
// naming the sample, `what` was estimated and an individual of probability 0.
const char* no_estimate(const Population& sample, double l, int distinct, const TPhenDB& phenotypes,
                        const char* place, const char* what);

// One EM estimation as plain arrays: the phenotypes that take part (their
// numbers of individuals and the range of their genotypes), each genotype
// as the indices of its two candidate haplotypes, and the candidates'
// frequencies. A problem is filled once per estimation and keeps its
// storage when emptied, so that neither an iteration nor the refilling of
// the next problem of a permutation test allocates.
class EMProblem {
  public:
    EMProblem() = default;
    EMProblem(const EMProblem&) = delete;
    EMProblem& operator=(const EMProblem&) = delete;

    // No phenotype, genotype or candidate; the storage stays.
    void clear();
    // The problem of the phenotypes' genotype lists over the candidates.
    // A phenotype without a genotype (every configuration refused) cannot be
    // explained by any frequencies: it is left out, with its gene copies, and
    // the log says so.
    void load(TPhenDB& phenotypes, const TPopHaploDB& candidates, double sample_size);
    // What the estimation leaves in the objects it was loaded from: the
    // candidates' frequencies (the best start's, or those of the start a
    // stop interrupted; none when no start was saved), the last start's
    // genotype and phenotype probabilities and inbreeding terms, and the
    // coefficient that goes with the frequencies.
    void write_back(TPhenDB& phenotypes, TPopHaploDB& candidates, int nInit);
    // A candidate haplotype; one carrying the recessive allele starts with
    // the smallest weight. Returns its index.
    int32_t add_candidate(int32_t null_allele);
    // Opens a phenotype of `count` individuals; its genotypes follow. A
    // homozygous phenotype has exactly one genotype, two copies of one
    // candidate.
    void add_phenotype(double count, int32_t homozygous);
    void add_genotype(int32_t first, int32_t second);

    // nInit random starts of at most maxIter iterations each, an iteration
    // ending once the frequencies move by less than epsilon in total. With
    // estimateF the genotype probabilities include the inbreeding
    // coefficient F: estimated when F is 0 on entry (then returned as the
    // best start's), fixed otherwise. `candidates_freq` then holds the best
    // start's frequencies when a start was saved, the last start's
    // otherwise. Adds 100 work units per start; returns the best
    // log-likelihood, or -1000 as soon as the stop flag is found set, within
    // a start or after it. nDistinct: the log-likelihoods reached that differ
    // by 1e-6 or more.
    double estimate(settings& s, int nInit, int maxIter, double epsilon, int estimateF, double& F,
                    int& nDistinct);
    // The same without inbreeding, its start weights made from draws taken
    // beforehand: `draws` holds start_draws() values u per start, start
    // after start, in the order random_start takes them from the stream.
    // Nothing is added to the work done, and neither progress nor the stop
    // flag is looked at: the caller accounts for the starts, so that
    // estimates can run side by side.
    double estimate_from(const double* draws, int nInit, int maxIter, double epsilon, int& nDistinct);
    // One start without inbreeding from the given weights (one per
    // candidate), scaled to a sum of 1; its log-likelihood, or
    // impossible_ln_likelihood when the weights are all 0. As estimate_from,
    // it looks at neither the work done nor the stop flag.
    double estimate_at(const double* weights, int maxIter, double epsilon);
    // The values one random start draws: one per candidate that does not
    // carry the recessive allele.
    int32_t start_draws() const;

    int32_t phenotype_count() const { return count.count; }
    int32_t genotype_count() const { return first.count; }
    int32_t candidate_count() const { return freq.count; }

    // Gene copies (the divisor of the frequencies) and individuals (that of
    // the inbreeding coefficient) of the phenotypes taking part.
    double gene_copies = 0.0;
    int32_t individuals = 0;
    // Iterations run by the last estimate, over all its starts.
    int64_t iterations = 0;

    // Per phenotype.
    MY_TArrayAsVector<double> count;
    MY_TArrayAsVector<int32_t> homozygous;
    // One past the phenotype's last genotype.
    MY_TArrayAsVector<int32_t> genotypes_end;
    MY_TArrayAsVector<double> probability;
    // Per genotype.
    MY_TArrayAsVector<int32_t> first;
    MY_TArrayAsVector<int32_t> second;
    MY_TArrayAsVector<double> genotype_probability;
    // Per candidate: frequency, previous frequency, the expected number of
    // individuals homozygous by descent for it, the recessive-allele mark.
    MY_TArrayAsVector<double> freq;
    MY_TArrayAsVector<double> prev_freq;
    MY_TArrayAsVector<double> inbreeding_term;
    MY_TArrayAsVector<int32_t> null_allele;

    // The pieces of an estimation, for the estimators that put them
    // together otherwise. A random start (weights 1 + 1000 u, or 1 for a
    // candidate carrying the recessive allele).
    void random_start(int32_t& seed);
    // Sets the inbreeding terms of the haplotypes of the homozygous
    // phenotypes at coefficient F; returns their sum T.
    double inbreeding_step(double F);
    // Genotype and phenotype probabilities (E step).
    void expectation(bool with_inbreeding, double F);
    // The expected gene copies of every candidate (M step).
    void maximisation();
    // The frequencies divided by the gene copies (less the inbreeding terms
    // and T with inbreeding); returns the total change since the last call.
    double normalise(bool with_inbreeding, double T);
    // Sum of count x ln(probability); impossible_ln_likelihood when a
    // phenotype has probability 0.
    double ln_likelihood() const;
    // Before the first start: no best, no log-likelihood reached.
    void begin_starts();
    // After a start of log-likelihood l and coefficient F: a strictly better
    // start is saved (with the previous frequencies when asked), and l joins
    // the distinct values unless one lies within `tolerance`.
    void record_start(double l, double F, double tolerance, bool keep_previous);
    // The best start's frequencies back in freq (nothing when none was saved).
    void restore_best();
    int32_t distinct_count() const { return distinct.count; }

    // After the starts: whether a start became best, whether the stop flag
    // ended them, the best and the last start's log-likelihood and
    // coefficient.
    bool saved = false;
    bool stopped = false;
    double best_ln_likelihood = impossible_ln_likelihood;
    double last_ln_likelihood = impossible_ln_likelihood;
    double last_F = 0.0;
    double best_F = 0.0;
    MY_TArrayAsVector<double> best_freq;
    MY_TArrayAsVector<double> best_prev_freq;

  private:
    // The weights 1 + 1000 u of a start, u = next() for each candidate that
    // does not carry the recessive allele.
    template <class Next> void set_start(Next next);
    // The starts of estimate: start() sets the frequencies of a start and
    // returns its inbreeding coefficient, after_start() is called after
    // each and returns false to stop the starts. stop_asked() is looked at
    // within a start, about every genotypes_between_stop_looks genotypes
    // visited, so that a stop ends a start of many slow iterations; a start
    // it ends goes on to after_start().
    template <class Start, class AfterStart, class StopAsked>
    double run_starts(int nInit, int maxIter, double epsilon, int estimateF, double& F, int& nDistinct,
                      Start start, AfterStart after_start, StopAsked stop_asked);
    static constexpr int64_t genotypes_between_stop_looks = 65536;

    MY_TArrayAsVector<double> distinct;
    // The loaded phenotypes that take part, in the order of the problem.
    MY_TArrayAsVector<TPhenotype*> taking_part;
};

// Appends x to a, doubling the storage when it is full (the arrays'
// own growth step is linear).
template <class T> void push_back(MY_TArrayAsVector<T>& a, const T& x) {
    if (a.count == a.capacity) a.delta = a.capacity;
    a.Add(x);
}

// Placeholders of a comparison of estimated and true gametic phases; every
// comparison answers 1 and does nothing else.
class TCompGamPhase {
  public:
    double compare_phase(std::ostream& out);
    double compare_hapl_freq(std::ostream& out);
};
