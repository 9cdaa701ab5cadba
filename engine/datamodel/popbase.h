// One sample of a project: its name and place among the samples, its own copy
// of the project profile, the haplotypes or phenotypes read from its data
// block, the candidate haplotypes of its estimations and the per-sample
// numbers the analyses share. It is the polymorphic root of the sample family:
// PopGenetics derives from it and the four data-type samples from PopGenetics.
// popbase.cpp holds its members, pooling and the conversions between
// phenotypes and haplotypes; popbase_lines.cpp the readers and the writer of
// its data block.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../project/profile.h"
#include "hapdef.h"
#include "hapldb.h"
#include "hpopdb.h"
#include "pheno.h"

class settings;
class DistMat;
class line_counter;

// The most gene copies a sample may hold. The analyses count gene copies in
// 32-bit ints (haplotype counts, the n of the estimators and of the neutrality
// tests, the tips of a coalescent tree) and pairs of them in 64 bits, which
// hold the n(n - 1)/2 pairs of this many. The readers refuse a sample beyond
// it, and the per-sample drivers a pool of samples beyond it.
constexpr double max_gene_copies = 2147483647.0;

// Gene copies per row of a stretch of n distance-matrix rows (one per gene
// copy) into counts, the rows met listed in increasing order into present
// (number_present of them, the rows listed before cleared first), with
// `bits`, a bit per row clear between two recounts, to order them. The
// position in the stretch of a row outside [0, length), the vectors then
// left empty and clear; -1 when every row is inside. The AMOVA's populations
// recount into their own vectors, its parallel permutation tests into a set
// per thread.
int recount_rows(const int* stretch, int n, int length, double* counts, int* present, uint64_t* bits,
                 int32_t& number_present);

class Population {
  public:
    // Every member constructed empty, the current list pointed at the
    // haplotype list, then initialize().
    Population();
    // An empty sample assigned from other.
    Population(const Population& other);
    virtual ~Population();

    // The per-sample analysis driver of the data-type samples; empty here.
    virtual void test_methods(settings& s);
    virtual void clean_bnum();

    // Name "", sample index -1, counts, pointers and flags 0; then clean().
    void initialize();
    // Releases the derived data: permutation vectors, phenotypes, both
    // haplotype lists, candidate haplotypes, locus markers and work buffer.
    void clean();
    // Copies the sample's data; haplotype entries are new objects pointing to
    // the same definitions. Not copied: the gene-copy list, the permutation
    // vectors, the allele data base pointer, the work buffer and the
    // converted flag.
    Population& operator=(const Population& src);
    // Pools another sample into this one (the group-level pass).
    Population& operator+=(const Population& other);

    void DeletePermutationVectors();
    // A label of at most nine characters for matrix headings: the first six
    // characters of the name and, for names longer than eight, the last three
    // non-blank characters read backwards.
    my_string get_small_name() const;
    int evaluate_nb_loci() const;
    // Adds the sample's work units to the progress total: the sum of the
    // terms of the analyses it runs (defined with the run, run/work_estimate.cpp).
    void evaluate_work(settings* s);
    // Cuts s at its first '#', then removes trailing blanks and tabs (never
    // the first character).
    static void rm_blanks_at_end(my_string& s);
    // Lists the haplotypes of this sample at distance 0 from haplotypes of
    // other (the pairs after this one when other is this sample). Always 1.
    int print_out_redondant(Population* other, std::ostream* out, const DistMat& d);
    // The sample's anchor in the result document and its entry in the
    // navigation script.
    void print_population_anchor(int level, settings& s, const char* label);
    void convertAlleleStringsToHaplotypes();

    // Readers of a SampleData block (haplotypic and genotypic); 1 read, 0
    // refused (reported, with a line naming the line read: see line_counter).
    int New_read_gametic_data(std::istream& in, Haplo_DB& haplotypes, int external, line_counter& line,
                              my_string& buffer);
    int New_read_genotypic_data(std::istream& in, int external, line_counter& line, my_string& buffer);
    // The older token-based readers of the same blocks.
    int read_gametic_data(std::istream& in, Haplo_DB& haplotypes, int external);
    int read_genotypic_data(std::istream& in, int external);

    // Conversions between phenotypes, haplotypes and pseudo-haplotypes.
    void phen_to_gam(Haplo_DB* haplotypes, ProfileSettings* profile, settings* s);
    void h_pop_db_to_gam(Haplo_DB* haplotypes, MY_TIArrayAsVector<PHaploDef>* target);
    void haplotype_transf(Haplo_DB& haplotypes);
    int check_phaplodef_redond();
    // The unpooled count that the reports call the number of original
    // haplotypes: the entries before identical haplotypes were merged.
    int unpooled_haplotype_count() const {
        return number_of_original_haplotypes > 0 ? number_of_original_haplotypes : number_of_entries;
    }
    int build_allele_vectors(const char& separator);
    void make_all_blanks(const char& separator);

    // ---------------------------------------------------------------------
    // Hardy-Weinberg exact test (defined with the haplotype estimation).
    // Every routine reads the sample's own phenotypes. A table index is two
    // ints: [1] selects the locus (from 0) or, as -1, whole haplotypes; [0]
    // receives the number of classes k of the table built (0 when none).

    // The section below its heading: every locus (and, for phased data when
    // TypeOfTestHW asks for it, the haplotypes) tested with a chain of S
    // steps, into out and the hw.sum rows. The list given is not read.
    void make_all_hw(std::ostream& out, const TPhenDB& phenotypes_given, const int64_t& S, settings& s);
    // The genotype table of the classes into contingency_table: (k + 2)^2
    // ints, entry (i, j), i <= j, the individuals of genotype {i, j}, classes
    // in order of first appearance. At locus level individuals with a missing
    // allele are left out and fewer than two alleles sets monomorphic_locus
    // and gives false; at haplotype level fewer than two classes give true
    // with no table. false on an index error too.
    bool make_hw_table(int* index);
    // Guo and Thompson's (1992) Markov chain on the genotype tables with the
    // class counts of the observed one: the P value, the share of visited
    // tables not more probable than the observed one under Levene's
    // probability. test2 runs one chain of floor(sqrt(S)) blocks of steps,
    // its s.d. from the means of contiguous batches of the chain; test3 as
    // many independent sub-chains, stopping once their s.d. falls below
    // PrecisionOnPValueHW. No s.d. is below 1/steps (ChainBatches). It goes to
    // PrecisionOnPValueHW, the P value to LastHWPValue; 1 with no step when
    // no chain runs, -1000 when stopped.
    double make_hw_test2(const int64_t& S, settings& s, int64_t& steps_done, int* index);
    double make_hw_test3(const int64_t& S, settings& s, int64_t& steps_done, int* index);
    // One step of that chain: the probability ratio of the table after the
    // step to the table before it, 1 when it did not change.
    double swap_in_table2(int* index, int32_t& seed);
    // Frees the table; nothing when none exists.
    void clear_table(int* index);
    // Observed and expected (Nei's unbiased) heterozygosity at a locus over
    // the N individuals without a missing allele there.
    void compute_locus_heterozygosity(const int& locus, double& observed, double& expected, int& N);
    // The likelihood-ratio chi-square statistic of Hardy-Weinberg proportions
    // at the locus selection[1] (selection[0] loci selected) into statistic;
    // its degrees of freedom into LD_degrees_of_freedom. No analysis calls it.
    int make_hw_test1(const TPhenDB& phenotypes_given, double& statistic, settings& s, int* selection);

  private:
    bool no_hw_chain(const int64_t& S, settings& s, int* index);

  public:
    // For genotypic data of known phase: the individuals as pairs of whole
    // multi-locus haplotypes, their numbers of heterozygotes and homozygotes
    // and the observed and expected heterozygosity, written into the result
    // document. Works on the sample's own phenotypes (the list given is not
    // read).
    void compute_phenotype_heterozygosity(settings& s, const TPhenDB& phenotypes_given);

    // ---------------------------------------------------------------------
    // Haplotype estimation (EM) and the likelihood-ratio test of linkage
    // disequilibrium; defined with the haplotype estimation.

    // The EM estimate of haplotype frequencies from nInit random starts: builds the
    // genotypes of every phenotype into `candidates` (with a reference, only
    // those compatible with it on the loci of lociMask: the zipper) and
    // leaves the best start's frequencies there. F: a fixed inbreeding
    // coefficient, or 0 to estimate it when estimateF is set (then the best
    // start's estimate). Returns the best log-likelihood, -1000 when stopped,
    // and the no-estimate value (nDistinct 0, nothing built) when the
    // phenotypes' configurations pass the bound of one estimation.
    double calc_ML_hapl_freq_hill95_LD(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                                       int& nDistinct, const int& estimateF, double& F,
                                       TPopHaploDB* reference, int* lociMask, const int& compact,
                                       const int& nInit, const int& maxIter, const double& epsilon);
    double calc_ML_hapl_freq_hill95_LD(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                                       int& nDistinct, const int& estimateF, double& F, const int& compact,
                                       const int& nInit, const int& maxIter, const double& epsilon);
    // Parametric bootstrap: nBoot samples drawn from the estimates, each
    // estimated again (NumInitCondBootstrapEM starts; nInit is not used);
    // each estimate gets the s.d. of its replicates.
    void calc_sd_hapl_freq(TPhenDB& phenotypes, TPopHaploDB& estimates, settings& s, const int& nInit,
                           const int& nBoot, const int& maxIter, const double& epsilon);
    // The estimate of the loci listed in subset (a count, then 0-based loci)
    // with its bootstrap, written into out; every pair of loci (1,2), (1,3),
    // (2,3), (1,4) ...; every locus.
    void calc_subset_hapl_freq(std::ostream& out, const int* subset, const TPhenDB& phenotypes, settings& s,
                               const int& nInit, const int& nBoot, const int& maxIter, const double& epsilon);
    void calc_all_pairs(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& nInit,
                        const int& nBoot, const int& maxIter, const double& epsilon);
    void calc_all_sites(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& nInit,
                        const int& nBoot, const int& maxIter, const double& epsilon);

    // Variants of the estimator that no analysis calls: haplotype
    // frequencies as products of allele frequencies (linkage equilibrium),
    // with or without a reference; the inbreeding coefficient found by a
    // secant search; the earlier estimator without inbreeding.
    double calc_ML_hapl_freq_hill95_LE(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                                       int& nDistinct, const int& estimateF, double& F,
                                       TPopHaploDB* reference, int* lociMask, const int& compact,
                                       const int& nInit, const int& maxIter, const double& epsilon);
    double calc_ML_hapl_freq_HWD_LE(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s, int& nDistinct,
                                    const int& estimateF, double& F, const int& compact, const int& nInit,
                                    const int& maxIter, const double& epsilon);
    double calc_ML_hapl_freq_HWD_LD(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s, int& nDistinct,
                                    const int& estimateF, double& F, const int& compact, const int& nInit,
                                    const int& maxIter, const double& epsilon);
    double calc_ML_hapl_freq(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s, int& nDistinct,
                             const int& compact, const int& nInit, const int& maxIter, const double& epsilon);
    // Does nothing.
    void get_profile_lHood(const TPopHaplotype& h, const int& k, const TPhenDB& phenotypes,
                           TPopHaploDB& candidates, const MY_TArrayAsVector<double>& values);

    // Each allele's count becomes its frequency in the sample (gene copies of
    // the individuals, or of the haplotypes); always 0.
    double update_allele_freq();
    // The likelihood-ratio test of linkage
    // disequilibrium between the two loci of selection ({2, i, j}): S =
    // |-2 (lnL_LD - lnL_LE)|, its P value from N permutations of the first
    // locus's alleles among the gene copies (in classes, for its s.d.). The
    // P value and its s.d. also go to LastLDPValue and LastLDPValueSD.
    // Returns the P value, 1 for an untested pair, -1000 when stopped. A pair
    // whose likelihoods are not finite is not tested: lnL_LD comes back as
    // impossible_ln_likelihood.
    double calc_link_dis_prob(int* selection, const TPhenDB& phenotypes, settings& s, int64_t& done,
                              double& S, double& lnL_LD, double& lnL_LE, const int& unused, const int64_t& N,
                              const int& maxIter, const double& epsilon);
    // The same for recessive data: samples drawn under linkage equilibrium
    // from the two loci's estimated allele frequencies instead.
    double calc_link_dis_recess(int* selection, const TPhenDB& phenotypes, settings& s, int64_t& done,
                                double& S, double& lnL_LD, double& lnL_LE, const int& unused,
                                const int64_t& N, const int& maxIter, const double& epsilon);
    // Every pair of loci, the histogram of linked loci per locus (also
    // appended to LDDistanceFile when asked) and the table of significant
    // pairs, written into out.
    void calc_all_link_dis(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& unused,
                           const int64_t& N, const int& maxIter, const double& epsilon);
    // The pairs, the histogram and the table of calc_all_link_dis for M loci.
    void write_all_link_dis(std::ostream& out, const TPhenDB& phenotypes, settings& s, int M, int64_t N,
                            int maxIter, double epsilon);
    // Appends the histogram of linked loci of this sample to the file `name`.
    void make_xl_file(const char* name, int loci, const int* counts);
    // The pair test without classes on the phenotypes as they are (not one
    // per individual), nInit starts per estimation.
    double calc_pairwise_LD(int* selection, const TPhenDB& phenotypes, settings& s, int64_t& done, double& S,
                            double& lnL_LD, double& lnL_LE, const int& nInit, const int64_t& N,
                            const int& maxIter, const double& epsilon);
    // marks[k] := 1 for each locus whose share of significant pairs exceeds
    // threshold; writes nothing.
    void calc_all_pairwise_LDs(const TPhenDB& phenotypes, settings& s, int* marks, const double& level,
                               const double& threshold, const int& nInit, const int64_t& N,
                               const int& maxIter, const double& epsilon);
    // The pair test with an inbreeding coefficient, linkage equilibrium
    // estimated by EM too; a row to l_d_proIBD.sum when selected.
    double calc_link_dis_prob_fast(int* selection, const TPhenDB& phenotypes, settings& s, int64_t& done,
                                   double& S, const int& estimateF, const double& F, const int& compact,
                                   const int& nInit, const int64_t& N, const int& maxIter,
                                   const double& epsilon);
    // Every pair by the test above, without inbreeding and without compaction.
    void calc_all_link_dis_fast(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& nInit,
                                const int64_t& N, const int& maxIter, const double& epsilon);

    // AMOVA permutation work vectors of n entries each, zeroed.
    void CreatePermutationVectors(const int& n);
    // The AMOVA's operations on the sample (defined with the AMOVA).
    // The present rows from the counts, in increasing row order.
    void SetUpVectorOfExistingHaplotypes();
    // The counts and present rows of the sample's stretch of the AMOVA's
    // haplotype index vector (one distance-matrix row per gene copy).
    void SetUpVectorsAfterPermutation(int* stretch);
    // The same from a list of haplotypes with their counts: a step per
    // haplotype, whatever the number of gene copies.
    void SetUpVectorsFromList(const MY_TIArrayAsVector<PHaploDef>& list);

  private:
    // The steps of the two above: clearing the rows of the last count,
    // marking a row met, listing the marked rows in increasing order, and
    // the report of a row outside the vectors, which ends the run.
    void clear_present_rows();
    void mark_present_row(int r, int& lowest, int& highest);
    void list_present_rows(int lowest, int highest);
    void report_abnormal_row(int i, int r);

  public:
    // The sum over pairs of the sample's gene copies of their distance in d
    // (stored in SSD_within, and per gene copy in SSD_within_per_copy).
    double* ComputeSSDWP(const DistMat& d);
    double* SSDWP_div_freq(const DistMat& d);
    // The sum over pairs of one gene copy of this sample and one of other.
    double ComputeSSDAP(const Population* other, const DistMat& d);

    // One int per locus: the linkage test tests a pair of loci only when
    // both markers are non-zero. Owned; may be null.
    int* locus_markers;
    ProfileSettings profile;
    my_string name;
    // Position of the sample in [[Samples]], counted from 0; -1 before. The
    // AMOVA pass numbers the samples anew (the members of the genetic
    // structure 0, 1, ... group by group, then the others): the AMOVA index.
    int32_t sample_index;
    // The sample's haplotypes: entries pointing to definitions of the
    // project's haplotype list, with their numbers of gene copies. Owning.
    MY_TIArrayAsVector<PHaploDef> haplotypes;
    // The gene copies of the individuals of genotypic data, for AMOVA and
    // pairwise FST, in the order of the individuals: each class of k
    // identical individuals as two entries of count k, its first and its
    // second gene copies (PHaploDef::pairs_with_next). Owning.
    MY_TIArrayAsVector<PHaploDef> gene_copies;
    // The list the AMOVA code reads: the haplotype list of this object.
    MY_TIArrayAsVector<PHaploDef>* current_list;
    // The individuals of a genotypic sample.
    TPhenDB phenotypes;
    // The project's allele data base; not owned.
    TAlleleDB* allele_db;
    // Candidate haplotypes used and produced by the estimations.
    TPopHaploDB candidates;
    // AMOVA sums of squared distances: within the sample, per gene copy,
    // within individuals.
    double SSD_within;
    double SSD_within_per_copy;
    double SSD_within_individuals;
    // AMOVA permutation work vectors (owned): gene copies per row of the
    // distance matrix, the rows with copies in increasing order, and a bit
    // per row, clear between two recounts, that orders them.
    double* permutation_counts;
    int* present_haplotypes;
    uint64_t* present_bits;
    int32_t number_present;
    int32_t permutation_length;
    // The number of haplotypes: entries added to the haplotype list
    // (haplotypic data) or gene-copy lines read (genotypic data); once
    // identical haplotypes are merged, the entries left.
    int32_t number_of_entries;
    // The entries before identical haplotypes were merged; 0 while they have
    // not been (the count is then number_of_entries).
    int32_t number_of_original_haplotypes;
    // Gene copies of the sample (twice the individuals for genotypic data).
    double sample_size;
    // Individuals of genotypic data missing at every locus, which the
    // samples' check removes: no analysis has them, and the linkage test
    // counts them among those it leaves out.
    double untyped_individuals = 0.0;
    // The gene copies as the analyses count them: the sample size truncated
    // (individuals of fractional counts may give a fractional size). Within
    // max_gene_copies for every sample a driver analyses.
    int gene_copy_count() const { return static_cast<int>(sample_size); }
    // The SampleSize a project file declares for the sample: its individuals
    // for genotypic data, its gene copies otherwise.
    int64_t declared_sample_size() const {
        return static_cast<int64_t>(profile.GenotypicData ? sample_size / 2 : sample_size);
    }
    double inverse_size;
    int32_t LD_degrees_of_freedom;
    // 1 once the phenotypes have been converted into haplotypes.
    int32_t phenotypes_converted;
    // A buffer of the analyses; owned, may be null.
    double* work_buffer;
    // True for the union of a group's samples.
    bool pooled_group;
    // Geographic position and its label (geographic distances only).
    double coordinate_x;
    double coordinate_y;
    my_string location_label;
    // Allele or haplotype table of the exact tests, and its size.
    int** contingency_table;
    // Copy of the setting RecessiveAllelesEM, stored by evaluate_work.
    int32_t recessive_EM;
    int32_t table_dimension;
    // Set by make_hw_table when the locus shows fewer than two alleles.
    int32_t monomorphic_locus = 0;
};

// The sample as a block of a project file, its texts as they are (never the
// result document, which takes project text through project_text).
std::ostream& operator<<(std::ostream& os, const Population& p);
// out = in with every run of consecutive d reduced to one d.
void rm_mult_delim(const my_string& in, my_string& out, char d);
// Pseudo-haplotypes of a phenotype's two gamete texts over the allele data
// base named by the context (a PseudoHaplotypeContext): one character per
// locus, or pieces between separators.
void build_pseudo_hapl0(TPhenotype& p, void* context);
void build_pseudo_hapl1(TPhenotype& p, void* context);

// The haplotypes that a samples section defines again, on a line of their
// own, where an earlier line defined them (warning 146, "data already
// defined"): the first `shown` are logged, each with its warning, then one
// line tells how many more (a file of 10^5 copies that repeat the
// haplotypes of its first sample would log each of them). A samples reader
// keeps one for its section; the closing line is written when it ends.
class defined_again_notes {
  public:
    static constexpr long long shown = 1000;
    defined_again_notes();
    ~defined_again_notes();
    defined_again_notes(const defined_again_notes&) = delete;
    defined_again_notes& operator=(const defined_again_notes&) = delete;
    // Counts the haplotype `id` of the sample `sample` defined again:
    // whether it is to be logged (every one outside a section).
    static bool note(const my_string& id, const my_string& sample);

  private:
    // Whether a section is being read: outside one, every haplotype is
    // logged.
    static bool open_;
    static long long count_;
    static my_string last_id_, last_sample_;
};

// What build_allele_vectors hands to the pseudo-haplotype builders.
struct PseudoHaplotypeContext {
    TAlleleDB* alleles;
    char separator;
};
