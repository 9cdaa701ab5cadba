// Per-sample population-genetics analyses: the layer of a sample between the
// sample object and the four data-type samples. A PopGenetics object carries
// the results of its estimators and tests as plain members, which the
// data-type drivers print after calling the computing operations:
//   - theta estimators (Watterson's Theta(S), Tajima's Theta(pi), Ewens'
//     Theta(k) with its confidence limits, Theta(Hom) from the homozygosity),
//     gene diversity and the Ewens sampling probabilities they rest on;
//   - coalescent replicates of the sample for the null distributions of the
//     neutrality statistics;
//   - Tajima's (1989) D and Fu's (1997) Fs;
//   - the Ewens-Watterson homozygosity test with Slatkin's exact test, and
//     Chakraborty's test of the number of alleles;
//   - Rogers and Harpending's mismatch distribution with the moment fit of a
//     sudden expansion.
//
// A value of -1 marks a result not computed; the largest float and its
// negative stand for infinite values; a simulated P value is the fraction of
// simulated statistics not above the observed one. The number of distinct
// haplotypes of a sample is the number of entries of its haplotype list; the
// reports' number of original haplotypes is the count from before identical
// haplotypes were merged (Population::unpooled_haplotype_count).
//
// Its methods lie in files by concern:
//   popgen.cpp             the sample's own members, the theta estimators and
//                          homozygosity, the coalescent replicates, the
//                          mismatch distribution
//   popgen_neutrality.cpp  Tajima's D, Fu's Fs, the Ewens-Watterson and
//                          Chakraborty tests
//   popgen_linkage.cpp     linkage disequilibrium of a sample of known phase
//   popgen_tables.cpp      haplotype and allele tables, per-locus checks, allele
//                          frequencies per locus, the sample's distance matrix
//   popgen_detail.h        the helpers these files share
#pragma once

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "../datamodel/alldb.h"
#include "../datamodel/popbase.h"
#include "../foundation/bnum.h"
#include "../foundation/containers.h"
#include "../foundation/platform.h"
#include "../foundation/recmat.h"
#include "../foundation/trimat.h"
#include "../foundation/typed_rows.h"
// The sample holds its coalescent tree by value; genealgy.h needs nothing
// above the foundation, so no higher subsystem comes in with it.
#include "../demography/genealgy.h"

class settings;
// The Gibbs sampler's phase sample, defined by the haplotype-estimation
// subsystem, which the sample only holds and hands back for release.
class TGenotSample;

// The largest float: what an infinite Theta(Hom) or Fu's Fs is written as.
constexpr double largest_float = 3.4028234663852886e38;

// The largest distance the mismatch distribution takes: twice a sequence of
// a million sites, so that every count of differences of such sequences
// fits. Its observed and expected arrays of 2D + 1 classes then take at most
// 64 MB; a larger distance (longer sequences that differ at more sites, a
// correction that diverges, sizes far apart) refuses the distribution.
constexpr int max_mismatch_distance = 1 << 21;

// One allele class of the infinite-allele tests. Before averaging, value is
// an absolute count (or the sum of the counts over random samples) and
// square its square (or the sum of squares); calc_mean_freq turns the sums
// into the mean relative frequency, its s.d., the mean count and its s.d.
// A class list given to the tests may also hold relative frequencies: a value
// below 1 is a frequency, any other a count.
class AHaplFreq {
  public:
    AHaplFreq() = default;
    AHaplFreq(double count, double count_square) : value(count), square(count_square) {}

    // Sums over R random samples of n gene copies into the averaged form;
    // returns n.
    int calc_mean_freq(int const& R, int const& n);
    // Adds the first two values of other.
    AHaplFreq& operator+=(const AHaplFreq& other);

    double value = 0.0;
    double square = 0.0;
    double mean_count = 0.0;
    double sd_count = 0.0;
};

// Class lists are kept in descending order of their first value.
inline bool sorts_before(const AHaplFreq& u, const AHaplFreq& v) {
    return u.value > v.value;
}

// The four values of an averaged class: mean relative frequency and its s.d.
// (widths 12, 7 decimals), mean count and its s.d. (widths 16 and 12, 4
// decimals).
std::ostream& operator<<(std::ostream& out, const AHaplFreq& c);

using AlleleClasses = MY_TISArrayAsVector<AHaplFreq>;

class PopGenetics : public Population {
  public:
    PopGenetics();
    PopGenetics(const PopGenetics&) = delete;
    // Releases what the sample owns and empties the simulator's per-site hit
    // counters when the sample's tree has tips, so that the next sample's
    // simulations size them afresh.
    ~PopGenetics() override;

    // Gives the B-number table its memory back (5 x 5); the tests that need
    // more rebuild it.
    void clean_bnum() override;
    // Overridden by the data types; nothing here.
    virtual int check_data();
    virtual int compute_distance_matrix(std::ofstream* out, settings* s, int unused);
    virtual int evaluate_polymorphism(const settings& s);

    // Every result to its default (the Population part included); what the
    // sample owns is released.
    void initialize();
    // Copies the sample and its results except Fu's Fs, the mismatch summary,
    // the table summaries, the expansion results, the tree, the reference
    // haplotype, the work arrays and the Gibbs phase sample. The per-locus
    // arrays, the mismatch counts and the distance matrix become copies of
    // their own.
    PopGenetics& operator=(const PopGenetics& P);
    // The loci of the first haplotype definition (0 without entries).
    int& num_loci();
    // Whether the analyses use locus (or site) l: its missing data are
    // within the allowed level. Every locus is used until the loci are
    // checked.
    bool locus_usable(int l) const;
    // Per-locus check of a genotypic sample: a locus is polymorphic when two
    // different non-missing alleles occur among the gene copies of its
    // individuals. Sets the polymorphic flags (locus_markers) and counts them.
    int compare_phenotypes();

    // The Gibbs phase section of a sample of unknown phase (defined with the
    // haplotype estimation): a new phase sampler of the individuals, its run
    // and its results. false when the run was stopped.
    bool comp_gam_phase_Gibbs(settings& s);

    // ---------------------------------------------------------------------
    // Theta estimators and homozygosity

    // Watterson's estimator from S segregating sites in n gene copies.
    double& theta_S(int const& n, int const& S);
    // Tajima's estimator: the mean number of pairwise differences, with its
    // s.d. under the standard neutral model.
    double& theta_pi(double const& pi);
    // E[k] = sum theta/(theta + i), i = 0 .. n-1: the expected number of
    // alleles in n gene copies; stored.
    double k_est(double const& theta, int const& n);
    // Ewens' estimator: the theta at which E[k] equals the k alleles
    // observed, with limits at the 1 - alpha level from Ewens' sampling
    // distribution of the number of alleles. Not computed (-1, limits
    // too) when k > n, where no finite theta gives k alleles.
    double& theta_k(int const& n, int const& k, double const& alpha);
    // P(K < k) and P(K = k) in n gene copies under Ewens' sampling
    // distribution. The B-number table must hold row n.
    long double proba_less_than_k(int const& k, int const& n, double const& theta);
    double proba_exactly_k(int const& k, int const& n, double const& theta);
    // Homozygosity and Nei's unbiased gene diversity of the sample's
    // haplotypes; the list form returns the homozygosity without storing it.
    double& calc_sample_homozygosity();
    double calc_sample_homozygosity(const AlleleClasses& classes);
    // Nei's standard deviation of the gene diversity.
    double& calc_sample_sd_heterozygosity();
    // Zouros' (1979) estimator: the theta whose expected homozygosity
    // 1/(1 + g(theta)) matches the observed one, with its s.d.
    double& calc_theta_Hom();
    double calc_theta_Hom(const AlleleClasses& classes);
    // Sum of squared relative frequencies of the sample's haplotypes, or of
    // a class list (stored apart).
    double& calc_F();
    double calc_F(const AlleleClasses& classes);
    // Builds the standard 200 x 80 B-number table once; 0 when it cannot.
    static int get_B_num_mat();

    // ---------------------------------------------------------------------
    // Coalescent replicates of the sample. Parameters: theta (per unit of
    // branch length of the simulator's time scale), the number of sites, the
    // mutation model, the gamma shape a of the site rates (0: equal rates),
    // the rate b and fraction f of the rate builder (used when a is
    // negative), and the transition ratio of the four-state model. The
    // caller allocates the tree for the sample's size beforehand and empties
    // TNode::hits after a series.

    // A Kingman genealogy of the sample's gene copies with its mutations; 0
    // when the genealogy cannot be built on the tree or the hit counters of
    // another series refuse the mutations (warning 177).
    int simulate_sample(double theta, int sites, Mut_Type model, double a, double b, double f, double ratio);
    // The same after a sudden change of size t units ago (the older part of
    // the genealogy stretched by factor), scaled to N generations.
    int simulate_sample_exp(double theta, int sites, Mut_Type model, double a, double b, double f,
                            double ratio, double t, double factor, int N);
    // The genealogy of one deme of a range expansion T units ago with
    // migration M, scaled to N generations.
    int simulate_range_exp(double theta, int sites, Mut_Type model, double a, double b, double f,
                           double ratio, double T, double M, int N);
    // Mutations on the current genealogy; the number placed.
    int& sprinkle_mutations(double theta, int sites, Mut_Type model, double a, double b, double f,
                            double ratio);
    // The tips of tree as this sample's haplotypes: one definition per
    // distinct sequence appended to list (identifier: the 1-based number of
    // its first tip) and one entry per definition. 0 (error 147) when the
    // counts do not add up to the tips.
    int read_simulated_sample(TTree& tree, Haplo_DB& list, Mut_Type const& model);
    // The same with each sequence restricted to the sites the last placement
    // hit (TNode::hits), the only ones where the tips can differ, or to the
    // first site when none was hit: the haplotypes, their counts and every
    // statistic of differences and of segregating sites are those of the
    // whole sequences, at a cost that follows the mutations rather than the
    // length (replicates of sequences of a million sites).
    int read_simulated_hit_sites(TTree& tree, Haplo_DB& list, Mut_Type const& model);
    // The three genealogies above without mutations; fast_build_tree
    // answers the builder's result.
    int fast_build_tree();
    int build_tree_fast_one_pop(double t, double factor, int const& N);
    int build_tree_fast_range_exp(double T, double M, int const& N);

    // ---------------------------------------------------------------------
    // Tajima's D and Fu's Fs

    // Tajima's (1989) D from the mean number of pairwise differences and the
    // number of segregating sites; P -1 when D cannot be computed.
    double& tajimaD(int const& n, double const& pi, double const& S);
    // The same for the simulated replicates, without the tests of exact
    // equality and of a vanishing variance term.
    double& fast_tajimaD(int const& n, double const& pi, double const& S);
    // Fu's (1997) Fs = ln(S'/(1 - S')), S' = P(K >= k | theta): 1 when Fs is
    // finite, otherwise 0 (Fs infinite or unchanged). report switches the
    // warnings on.
    int Fu_Fs(double const& theta, int const& k, double& Fs, bool report);
    // The Fs test did not run on the sample (or could not): Fs 0, its P -1,
    // neither Fs nor its expected number of alleles computed.
    void fu_test_not_computed();

    // ---------------------------------------------------------------------
    // Ewens-Watterson and Chakraborty tests

    // The Ewens-Watterson homozygosity test and Slatkin's exact test of the
    // class list by NumIterationsNeutralityTests random samples of Ewens'
    // distribution given n and the number of classes; writes the results and
    // the observed and expected class tables into out.
    void EW_neutrality_tests(settings& s, std::ostream& out, const AlleleClasses& classes);
    // One random sample: its counts are added position by position to the
    // expected classes; countF and countS count the samples whose F and
    // Ewens probability are not above the observed ones. class_counts is the
    // caller's work array of n + 1 ints. Returns the sample's F.
    double compute_rand_frequencies_and_F(AlleleClasses& expected, double Fobs, double& countF,
                                          int* class_counts, double& countS);
    // The count of the first allele of a random sample of n gene copies in k
    // alleles, also stored with its square in c.
    int get_first_rand_freq(AHaplFreq& c, int k, int n);
    void print_exp_freq(std::ostream& out, const AlleleClasses& expected);
    // Chakraborty's (1990) test: P(k or more alleles) given Theta(Hom), on
    // the sample's own haplotypes or on a class list.
    void Chakraborty_neutr_test(std::ostream& out);
    void Chakraborty_neutr_test(std::ostream& out, const AlleleClasses& classes);

    // ---------------------------------------------------------------------
    // Mismatch distribution

    // Rogers and Harpending's mismatch distribution from the distance matrix
    // and the haplotype counts, its moments and raggedness, the sudden
    // expansion's moment estimates with the expected distribution and a
    // chi-square fit. When f is in a good state every pairwise distance is
    // listed into it, one line per gene copy. 0 when the sample has no
    // haplotypes or its largest distance passes max_mismatch_distance
    // (message 166, the arrays left empty), else 1.
    int compute_mm_distr(std::ostream& f, settings& s);

    // ---------------------------------------------------------------------
    // Haplotype estimation and linkage (defined with the haplotype
    // estimation)

    // The EM section of a sample of unknown phase: the zipper, the
    // conventional one-pass estimate with its s.d.'s, tables and two-locus
    // estimates, and the single-locus estimates, as the settings ask. 1, or
    // -1000 when stopped.
    int comp_gam_phase_EM(settings& s);
    // Marks the loci in linkage disequilibrium with more than a share
    // `threshold` of the loci at level `level` (2 starts, 1000
    // permutations, 500 iterations).
    void select_loci_in_LD(double level, double threshold, int* marks);

    // ---------------------------------------------------------------------
    // Results and work storage

    // Usable loci that are polymorphic.
    int num_polymorphic_loci;
    double tajima_D;
    double tajima_P;
    double fu_Fs;
    double fu_P;
    // Fs is a finite statistic: Fu_Fs computed it from a probability strictly
    // between 0 and 1. Otherwise fu_Fs holds a stand-in (0 when the test did
    // not run, the largest float for an infinite Fs, or an earlier value)
    // that no summary shows as a value.
    bool fu_Fs_finite;
    // E[k] at Theta(pi), the expected number of alleles of the Fs test; -1
    // until the test computes it.
    double fu_expected_alleles;
    // Sum of squared haplotype frequencies of the sample.
    double sum_squared_freq;
    double thetaK;
    double thetaK_lower;
    double thetaK_upper;
    double thetaS;
    double thetaS_sd;
    double thetaHom;
    double thetaHom_sd;
    double thetaPi;
    double thetaPi_sd;
    // Slatkin's exact test runs with the Ewens-Watterson test; nothing
    // clears it.
    int exact_test;
    double homozygosity;
    double gene_diversity;
    double gene_diversity_sd;
    double slatkin_P;
    // F of the last class list given to calc_F or the homozygosity of a
    // list.
    double F_classes;
    // Mean F of the Ewens random samples.
    double expected_F;
    double ewens_watterson_P;
    // P(k or more alleles) of the Chakraborty test on the own haplotypes.
    double chakraborty_P_own;
    // -ln of the observed configuration's Ewens probability, up to its
    // constant: the statistic of Slatkin's exact test.
    double observed_exact_stat;
    // Reference haplotype built by the DNA and RFLP samples.
    HaploDef arbitrary_haplotype;
    // Per locus (or site): the fraction of missing data and whether the
    // locus is usable. Owned.
    double* missing_data_fractions;
    double allowed_missing_level;
    int* usable_loci;
    // Entries of the two arrays above (0 when there are none).
    int locus_array_size = 0;
    // The number of usable loci; the sites of the simulations.
    int num_usable_loci;
    int number_of_loci;
    // The largest entry of the distance matrix, truncated: the mismatch
    // distribution has 2 x largest_distance + 1 classes.
    int largest_distance;
    // Last class whose expected mismatch count is above 1e-5.
    int last_expected_class;
    // Haplotypes x haplotypes in list order: distances below the diagonal.
    // Owned.
    RectMat* distance_matrix;
    // When set, the sample fills this triangle in place of distance_matrix,
    // which is then left null: the project's matrix of thousands of
    // haplotypes is made once, at a fraction of the memory. A data type
    // whose distances are whole numbers fills its whole-number cells; DNA
    // and RFLP samples fill rows of doubles with their distances, without
    // the standard deviations. Not owned.
    TriMat* whole_distances = nullptr;
    // Set with whole_distances when the pass wants to know which usable loci
    // (sites) each haplotype is typed at: the distance computation fills it
    // when some haplotype lacks one, and leaves it empty otherwise. Not
    // owned.
    TypedRows* typed_rows = nullptr;
    // The genealogy of the simulations.
    TTree tree;
    // Mutations placed by the last simulation.
    int num_mutations;
    double mean_pairwise_diff;
    double mean_pairwise_diff_sd;
    // Owned; released through release_gibbs_sample.
    TGenotSample* gibbs_sample;
    double mismatch_mean;
    double mismatch_variance;
    double mismatch_theta0;
    double mismatch_tau;
    double raggedness;
    double mismatch_chi2;
    double mismatch_chi2_P;
    int mismatch_df;
    // Observed and expected numbers of pairs of gene copies at 0 .. 2D
    // differences; n gene copies make n(n - 1)/2 pairs, which pass the
    // 32-bit range from n = 65,537 on. Owned.
    int64_t* observed_mismatch;
    double* expected_mismatch;

    // Per-locus work arrays of the allele-frequency and heterozygosity
    // tables.
    MY_TArrayAsVector<int> locusGeneCopies;
    MY_TArrayAsVector<int> locusNumAlleles;
    MY_TArrayAsVector<double> locusObsHet;
    MY_TArrayAsVector<double> locusExpHet;
    MY_TArrayAsVector<int> locusAllelicRange;
    MY_TArrayAsVector<double> locusGWStat;
    MY_TArrayAsVector<double> meanAlleleSizes;
    MY_TArrayAsVector<int> locusMinAlleleSize;
    MY_TArrayAsVector<int> locusMaxAlleleSize;
    // Emptied by the microsatellite table, which fills nothing into it.
    MY_TArrayAsVector<double> locusExtraValues;
    // Means and s.d.'s over loci of those tables.
    double meanGeneCopies;
    double sdGeneCopies;
    double meanNumAlleles;
    double sdNumAlleles;
    double meanObsHet;
    double sdObsHet;
    double meanExpHet;
    double sdExpHet;
    double meanAllelicRange;
    double sdAllelicRange;
    double meanGWStat;
    double sdGWStat;
    // E[k] of the last evaluation of the expected number of alleles (by
    // either neutrality test or by Theta(k)).
    double expected_num_alleles;
    // E[k] at Theta(Hom), the expected number of alleles of either
    // Chakraborty test; -1 until a test computes it. Kept apart from the Fs
    // test's own, which would otherwise replace it when both tests run.
    double chakraborty_expected_alleles;
    // P(k or more alleles) of either Chakraborty test.
    double chakraborty_P;
    // Estimates of the demographic and spatial expansion fits; -1 until a
    // fit stores them.
    double demographic_expansion[19];
    double spatial_expansion[19];
    // The modified Garza-Williamson index over loci, filled by the summary
    // tables across samples: its sum and sum of squares while the table is
    // written, its mean and s.d. afterwards.
    double meanModGWStat;
    double sdModGWStat;
    // Substitution sites polymorphic in this sample alone among the samples
    // of its pass (DNA), counted by the summary tables across samples.
    int num_private_subst_sites;

    // B(n, k) = |s(n, k)| k!/n! of the tests on the number of alleles.
    static BnumMat BMat;
    // 1 once get_B_num_mat has built the standard table; 0 after a failed
    // rebuild.
    static int _B_num_exist;
    // Allele counts pooled across the samples of a project for the
    // allele-frequency exports, the site-frequency spectra and the summary
    // statistics; the batch driver and every project run empty it.
    static TAlleleDB globalAllelicDB;
    // One byte per site, non-zero where some sample carries a substitution.
    static MY_TArrayAsVector<char> globalSubstPolymSites;
    // Releases a Gibbs phase sample; set by the subsystem that defines it.
    static void (*release_gibbs_sample)(TGenotSample*);

    // =====================================================================
    // Linkage disequilibrium of a sample of known phase, its haplotype and
    // allele tables, per-locus checks and tables, and the sample's
    // inter-haplotype distance matrix with its minimum spanning network.

    // ---------------------------------------------------------------------
    // Exact test of linkage disequilibrium between every pair of polymorphic
    // loci by Guo and Thompson's (1992) Markov chain on the two-locus
    // contingency table, with the coefficient tables of every pair. A pair
    // descriptor holds three ints: [0] 2, [1] and [2] the two loci (from 0);
    // building a table puts its rows and columns in [0] and [1], and every
    // routine below that builds one puts the input values back.

    // The whole analysis into out (and the significance table into the
    // settings' result document): the test of every pair with a chain of
    // chain_length steps (none when MakeExactTestLD is 0 or the length is
    // not positive), the significance table and the linked-loci histogram,
    // then the coefficient tables of every pair, the batch summary rows and
    // the linkage values of the summary-statistics table. A stop request
    // leaves the interrupted pair without a line and writes neither the
    // tables nor the histogram nor the coefficients.
    void calc_all_gam_des(std::ostream& out, int64_t chain_length, settings& s);
    // The table of the pair's haplotype counts: rows the alleles of the first
    // locus, columns those of the second, each in order of first occurrence;
    // haplotypes with missing data at either locus left out. false, with no
    // table, when a locus shows fewer than two alleles (no_variation set) or
    // a locus lies beyond a haplotype (error 60).
    bool make_all_table(int* pair);
    // One Metropolis step on the current table: the probability ratio of the
    // swapped table, or 1 when the swap is rejected.
    double swap_in_table(int* pair, int32_t& seed);
    // The chains: P, the fraction of visited tables not more probable than
    // the observed one (counted within 1e-6 in log probability, so that a
    // return to a table as probable as the observed one counts whatever the
    // rounding); its s.d. and P go to the settings (PrecisionOnPValueLD and
    // LastLDPValue). P 1 with no step for a pair without variation, -1000 on
    // a stop request, 0 when memory runs out. The short chain runs
    // floor(sqrt(L)) blocks of floor(L/floor(sqrt(L))) + 1 steps, the s.d.
    // from the means of contiguous batches of the chain; the long one runs
    // batches of 20,000 steps from the observed table until the s.d. of the
    // batches falls below PrecisionOnPValueLD. Neither s.d. is below 1/steps
    // (ChainBatches).
    double calc_gam_des_prob2(int* pair, int64_t& chain_length, settings& s, int64_t& steps_done);
    double calc_gam_des_prob3(int* pair, int64_t& chain_length, settings& s, int64_t& steps_done);
    // The table of locus [1] against the rest of the haplotype (columns:
    // classes of haplotypes alike at every other locus) and the short chain
    // on it. No analysis calls them.
    bool make_all_table4(int* pair);
    double calc_gam_des_prob4(int* pair, int64_t& chain_length, settings& s, int64_t& steps_done);

    // The observed and expected two-locus tables of the pair and, with
    // ComputeDvalues, Lewontin's D and D' = D/Dmax, r2, the chi-square and
    // its P for every pair of alleles; ends the pair's l_d_val.sum row (with
    // the values of the last pair of alleles when they were computed).
    // |D'| and r2 of that cell go to the summary-statistics lists, and into
    // dPrime and rSquare when their means over all pairs are selected; first
    // and last are the loci of the flank pair. 1, or 0 after an index error.
    int calc_d_sd_values(int* pair, settings& s, double& dPrime, double& rSquare, int first, int last);
    // Per polymorphic locus the number of loci in significant disequilibrium
    // with it, by the threshold y (1 to 5) on the count of the second most
    // frequent allele of both loci, and the same as percentages: into out,
    // the side file LDDistanceFile and link_dis.sum.
    void print_ld_histo(int np, const int* loci, const TriMat& p_values, settings& s, std::ostream& out);
    // The count of the second most frequent allele of each of the n loci
    // (missing data left out; a tie gives the tied count, one allele 0).
    void init_all_min_allele(int& n, const int* loci, int* counts);

    // ---------------------------------------------------------------------
    // Haplotype and allele tables and per-locus checks

    // The haplotype frequencies of a sample of known phase and, with
    // ComputeAllAllelesEM, the allele frequencies of every locus, into the
    // settings' result document and the sample's allele_freqs.sum row, which
    // it always ends.
    void calc_hapl_dat_hapl_freq(settings& s);
    // Per-locus check of a haplotypic sample: missing-data fractions, usable
    // loci (fraction at most the allowed level) and polymorphic loci. 0 for
    // an empty haplotype list.
    int compare_haplotypes();
    // Pools the haplotypes at distance 0 in d (each joins the class of the
    // first earlier one at distance 0) into classes; 1 when their counts add
    // up to the sample size.
    int check_hapl_freqs(const RectMat& d, AlleleClasses& classes);
    // Merges into every haplotype the later ones at distance 0 from it. No
    // analysis calls it.
    int check_hapl_redond(const RectMat& d);

    // ---------------------------------------------------------------------
    // Allele frequencies, allele numbers and heterozygosity per locus

    // Counts the gene copies of every locus into globalAllelicDB, storing
    // each allele's relative frequency at the sample's index, the copies and
    // the alleles of each locus (missing data, and in DNA the IUPAC ambiguity
    // codes, left out unless ComputeMissDataFreq). The genotypic form counts
    // the sample's own individuals (the list given is not read).
    void computeAlleFreqDipl(TPhenDB& phenotypes, const settings& s);
    void computeAlleFreqHapl(const settings& s);
    // Mean microsatellite allele size (repeat number) per locus; the number
    // of loci.
    int computeMeanAlleleSizes();
    // The same counting (missing data always left out) with the observed
    // (genotypic form) and expected heterozygosity, for microsatellites the
    // allelic range and the Garza-Williamson statistic, stored per locus
    // with their means and s.d.'s, and the table of the polymorphic loci.
    // The genotypic form writes the dash lines and the microsatellite
    // columns in the extended layout (a or b) and the table when print is
    // set; the haplotypic form always writes the extended table.
    void OutputAllelelNumberAndHetPerLocusDipl(TPhenDB& phenotypes, std::ostream& out, const settings& s,
                                               bool a, bool b, bool print);
    void OutputAllelelNumberAndHetPerLocusHapl(std::ostream& out, const settings& s, bool a, bool b,
                                               bool print);
    // Adds the gene copies of locus l that these tables count (missing data
    // left out) to `copies`, per allele of globalAllelicDB: an allele is the
    // same object in every sample, so that samples can be pooled.
    void add_locus_copies(int l, bool genotypic, std::vector<std::pair<const TAllele*, int64_t>>& copies);

    // ---------------------------------------------------------------------
    // The sample's distance matrix between its haplotypes

    // Replaces the distance matrix by the 0/1 distances of conventional
    // F-statistics (microsatellite and standard data: 1 when the haplotypes
    // differ at a usable locus where neither is missing); lists it into out
    // only when out is open and writable. 1, or 0 after an error or a stop.
    int compute_dist_mat_for_conventional_FST(output_file& out, settings* s);
    // The matrix (PrintHaplDistMat), the list of haplotypes, and the minimum
    // spanning tree and network (PrintMinSpannNetworkPop) into out.
    void print_out_dist_mat(std::ostream* out, settings& s);

    // Set by make_all_table when a locus of the pair shows fewer than two
    // alleles.
    int no_variation = 0;

  protected:
    // Fresh per-locus arrays of the checks for `loci` loci, zeroed: the
    // missing-data fractions, the usable-locus and the polymorphic-locus
    // flags. false, with none left, when memory runs out.
    bool make_locus_arrays(int loci);
    void release_locus_arrays();

  private:
    using TableBuilder = bool (PopGenetics::*)(int*);
    // The alleles of the rows and of the columns of the current contingency
    // table, and the block of its cells (null when the table is not one of
    // the linkage test's).
    MY_TArrayAsVector<TAllele*> table_rows{1, 10};
    MY_TArrayAsVector<TAllele*> table_cols{1, 10};
    int* table_cells = nullptr;
    // A zeroed rows x cols contingency table.
    void allocate_contingency_table(int rows, int cols, const char* place);
    void release_contingency_table();
    double short_chain(int* pair, int64_t length, settings& s, int64_t& steps_done, TableBuilder build,
                       const char* place);
    // The loci of the per-locus tables: the stored count, else that of the
    // first haplotype, else that of the first individual.
    int loci_of_tables();
    // The gene copies of one locus, per allele.
    struct LocusTally;
    // Counts the gene copies of locus l into globalAllelicDB and tally, and
    // stores each counted allele's frequency at the sample's index.
    void tally_locus(int l, bool genotypic, bool count_missing, LocusTally& tally);
    void count_allele_frequencies(bool genotypic, bool count_missing);
    void allele_number_and_heterozygosity(std::ostream& out, bool genotypic, bool extended, bool print);

  private:
    // The per-locus arrays, the distance matrix and the mismatch counts;
    // release_owned also the Gibbs phase sample.
    void release_arrays();
    void release_owned();
    // Theta(Hom) and its s.d. from a homozygosity h.
    double theta_from_homozygosity(double h);
    // Draws the count of one allele among r alleles left in m gene copies.
    int draw_allele_count(int m, int r);
    // P(k or more alleles) given theta t, stored as the Chakraborty P, with
    // P(exactly k alleles) and E[k].
    double chakraborty_probabilities(int k, double t, double& exactly);
    // The two readings of simulated tips: whole sequences, or the hit sites.
    int read_simulated_tips(TTree& tree, Haplo_DB& list, Mut_Type const& model, bool hit_sites_only);
};

// The observed allele-class table of a sample; with XML output inside an
// element "obsHapFreq" naming the sample.
void print_obs_hapl_freq(std::ostream& out, const AlleleClasses& classes, int n, const my_string& name);
// The same table of haplotype entries, one class per entry, without the
// sample's name and the total line.
void print_obs_hapl_freq(std::ostream& out, const MY_TIArrayAsVector<PHaploDef>& entries, int n);

// The beta density of Tajima's D between Dmin and Dmax.
double Tajima_D_density(double const& alpha, double const& beta, double const& Dmin, double const& Dmax,
                        double const& D);

// Chi-square fit of expected to observed mismatch counts over the classes 0
// .. last: classes expecting fewer than 5 are pooled in order into the first
// of them until it expects 5; classes left below 5 take no part. df is the
// number of classes expecting more than 1, less 2; P is -1 without a degree
// of freedom.
void mismatch_goodness_of_fit(const int64_t* observed, const double* expected, int last, double& chi2,
                              int& df, double& P);
