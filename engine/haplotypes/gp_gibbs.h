// The pseudo-Gibbs sampler of gametic phase of the ZWB algorithm (Stephens,
// Smith and Donnelly 2001): one update re-decides the phase of one
// heterozygous site of an ambiguous individual relative to a window of
// neighbouring sites, from the numbers of identical and nearly identical
// sub-haplotypes among the current gametes of every other individual. The
// windows are kept per heterozygous site and grow or shrink as the run goes
// on. After a burn-in the phases of all individuals are recorded at a fixed
// interval; an individual's recorded phases give its posterior distribution
// and its modal phase.
//
// Alleles are coded by their position in their locus of the allele data
// base, a missing allele by -1. Only the kept loci (at least two observed
// alleles besides the entry at position 0) are sampled; per-locus arrays of
// gametes and individuals are indexed by kept-locus number.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"

class settings;
class TAllele;
class TAlleleDB;
class TPhenDB;
class TGenotSample;

// One gamete: an allele code per kept locus and, for microsatellite data, an
// allele size per kept locus (-1 where the allele is missing).
class TGamete {
  public:
    TGamete() = default;
    TGamete(const TGamete& g);
    ~TGamete();
    // Copies TGamete::numLoci allele codes (and sizes, for microsatellite
    // data) into arrays of its own, and the haplotype number and copies.
    TGamete& operator=(const TGamete& g);
    // All numLoci codes equal, missing codes included.
    bool operator==(const TGamete& g) const;

    int* alleles = nullptr;
    int* sizes = nullptr;
    // Position of the gamete's haplotype in the estimated haplotype list.
    int32_t haplotype_number = 0;
    // Gene copies of a listed haplotype.
    int32_t copies = 0;

    // Number of kept loci of every gamete of the current sampler.
    static int32_t numLoci;
};

// A window of consecutive window positions around a heterozygous site, and
// the heterozygous sites it covers.
struct GibbsWindow {
    int32_t start = -1;
    int32_t length = -1;
    int32_t het_sites = 0;
};

// One diploid individual of the sampler: its phase as two gametes, its
// heterozygous sites and their windows.
class TGenotIndividual {
  public:
    TGenotIndividual() = default;
    TGenotIndividual(const TGenotIndividual& g);
    ~TGenotIndividual();
    // The phase of g (count, gametes, flags, heterozygous positions and window
    // map); windows, scores, visiting order and marks are not copied. A copy
    // is a recorded phase: it never takes part in counting.
    TGenotIndividual& operator=(const TGenotIndividual& g);
    // 1 when g carries the same phase at every kept locus where this
    // individual has both alleles, directly or crosswise.
    int operator==(const TGenotIndividual& g) const;

    // Fresh per-locus arrays for K kept loci (both static locus counts := K).
    void allocateLoci(const int& K);
    // Finds the heterozygous sites and the window positions (influence zone
    // winAroundHetSites); returns whether more than one site is heterozygous.
    bool checkIfAmbiguousAndFillArrays();
    // Replaces the class's site weights by a copy of the n given.
    static void createAndFillSiteWeight(const double* weights, const int& n);
    // One update of every heterozygous site in a random order: the plain
    // update (windows that grow and shrink) and the update whose later visits
    // try exchanging the gametes' ends instead.
    void buildLocalGenotypeAroundHetLoci(TGenotSample* sample, const int& self);
    void buildLocalGenotypeAroundHetLociWithRecStep(TGenotSample* sample, const int& self);
    // Exchanges the two gametes' alleles at kept locus l.
    void switch_phase_at(int l);

    TGamete first;
    TGamete second;
    // In a list of recorded phases: how often this phase was recorded.
    int32_t count = 0;
    // More than one heterozygous site.
    int32_t ambiguous = 1;
    bool has_missing = false;
    int32_t H = 0;
    int32_t W = 0;
    // Window position of each heterozygous site, increasing.
    int* het_positions = nullptr;
    // Kept-locus number of each window position.
    int* window_map = nullptr;
    bool* het_marks = nullptr;
    int* visiting_order = nullptr;
    GibbsWindow* first_windows = nullptr;
    GibbsWindow* second_windows = nullptr;
    double* first_scores = nullptr;
    double* second_scores = nullptr;
    // What comparisons read: the gametes' codes, or their sizes for
    // microsatellite data.
    const int* view1 = nullptr;
    const int* view2 = nullptr;

    static int32_t numLoci;
    static int32_t winAroundHetSites;
    static double alpha;
    static double epsilon;
    static double gamma;
    static double* siteWeight;

  private:
    void release();
    void set_views();
    // The decision of the phase at the focal site from P (current) and P'
    // (switched) of a window.
    void decide(int l, double P, double P_switched);
    void first_visit(TGenotSample* sample, int self, int h);
};

// Recorded phases sort by decreasing count.
bool sorts_before(const TGenotIndividual& u, const TGenotIndividual& v);

// P, P', the evidence ratio and the score of a window (step of scoring).
struct WindowScore {
    double P = 0.0;
    double P_switched = 0.0;
    double ratio = 1.0;
    double score = 0.0;
};

// The sampler of one sample.
class TGenotSample {
  public:
    TGenotSample(const TPhenDB& phenotypes, TAlleleDB* alleles, settings& s, char missing);
    ~TGenotSample();
    TGenotSample(const TGenotSample&) = delete;
    TGenotSample& operator=(const TGenotSample&) = delete;

    // Kept loci and reference alleles; returns K.
    int constructReferenceHaplotype();
    // Burn-in, sampling, modal phases and the sampled phase files.
    void performGibbs();
    // Exact and one-mismatch counts of the four sub-haplotypes of the window
    // (start, length) of individual x around focal position: without missing
    // data, and weighted by the share of compared sites with missing data.
    void computeSubHaplFreqsHetAndHom(const int& start, int* map, const int& x, const int& length,
                                      const int& focal);
    void computeSubHaplFreqsNoHetMissData(const int& start, int* map, const int& x, const int& length,
                                          const int& focal);
    // Counts and scores one window of individual x.
    WindowScore score_window(int x, const GibbsWindow& w, int focal);
    // The distinct haplotypes of the modal phases with their copies.
    void constructEstimatedHaploDB();
    // The section text into out, the modal phases into phase file 0.
    void writeResults(std::ostream* out);
    // Every current individual (no analysis calls it).
    void writeSample(std::ostream& out, TAlleleDB& alleles);
    // The allele texts of a gamete over the L loci, each followed by a blank;
    // escaped for the result document, as they are for a project file.
    void write_alleles(std::ostream& out, const TGamete& g, bool document) const;

    // Indices of the eight counts.
    enum { exact_h1, exact_h1s, exact_h2s, exact_h2, one_h1, one_h1s, one_h2s, one_h2 };

    const TPhenDB& phenotypes;
    TAlleleDB* allele_db;
    settings* s;
    TAllele** reference_alleles = nullptr;
    unsigned char* kept = nullptr;
    int32_t K = 0;
    int32_t L = 0;
    int32_t N = 0;
    TGenotIndividual* individuals = nullptr;
    TGenotIndividual* modal = nullptr;
    double counts[8] = {};
    double prior_alpha = 0.0;
    double posterior_alpha_sum = 0.0;
    int32_t A = 0;
    MY_TArrayAsVector<TGamete> estimated_haplotypes{1, 10};
    char missing;
    int32_t missing_code = -1;
    bool missing_present = false;
    // The names of the individuals, kept for the output after the phenotype
    // list is gone.
    MY_TArrayAsVector<my_string> names{1, 10};
};

// Fisher-Yates shuffle of n values with ran3.
void permute(int* values, int n);
// Records phase x in an individual's list of distinct phases: 1 more to the
// count of the first phase equal to it (seen from that phase), or x appended
// with count 1. The list doubles when full. False, with nothing recorded,
// when it cannot grow.
bool record_phase(MY_TArrayAsVector<TGenotIndividual>& phases, const TGenotIndividual& x);
// A phase drawn with probability count/total from the list; the first when
// none is reached.
TGenotIndividual* getRandomPhase(MY_TArrayAsVector<TGenotIndividual>& phases, int const& total);
