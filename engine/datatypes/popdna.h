// A DNA sample: its data checks, the site-by-site comparison of its
// sequences, the distances between them, its distance matrix, nucleotide
// composition and molecular diversity.
#pragma once

#include <iosfwd>

#include "../foundation/containers.h"
#include "../popgen/popgen.h"
#include "dna_pairs.h"

class settings;
class SampleDriver;
struct NeutralityMarks;

class PopulDNA : public PopGenetics {
  public:
    PopulDNA();
    // The data-type sample of a freshly read sample.
    explicit PopulDNA(const Population& read);
    PopulDNA(const PopulDNA& other);
    ~PopulDNA() override;
    PopulDNA& operator=(const PopulDNA& other);
    // The read data only (the Population part).
    PopulDNA& operator=(const Population& read);

    // Sample size and number of haplotypes against the entries, equal
    // sequence lengths; 1 when nothing was reported.
    int check_data() override;
    // The distances between every pair of haplotype entries with the stored
    // distance method: distance x f below the diagonal, its standard
    // deviation x f above, f being the number of usable sites when
    // `difference_scale` is not 0 and the method gives per-site distances
    // (else 1). Written as a table into `out` when given. 1 when complete;
    // otherwise (no entries, a pair that failed, a stop) the sample holds no
    // matrix.
    int compute_distance_matrix(std::ofstream* out, settings* s, int difference_scale) override;
    // The reference haplotype and the site statistics, or the polymorphic
    // loci of genotypes of unknown phase.
    int evaluate_polymorphism(const settings& s) override;
    // At each site a character some entry carries there, preferring one that
    // is neither an ambiguity code nor missing; built once per sample.
    virtual int build_arbitrary_haplotype();

    // The per-sample analysis driver: the sections the task mask asks for.
    void test_methods(settings& s) override;
    // The sudden and the spatial expansion fits of the mismatch
    // distribution with their batch fields; the fit's failure flag.
    int est_demog_mis(settings* s, std::ostream& result);
    int est_spatial_mis(settings* s, std::ostream& result);

    // The state of a freshly constructed sample.
    void initialize_DNA();

    // Class of a pair of nucleotide characters: 0 same or undetermined, 1
    // transition, 2 transversion, 3 indel, 4 difference of unknown kind.
    int compare_nucleotides(const char& x, const char& y) const;
    // Every site of every entry against the reference: usable sites, the
    // per-site kinds of difference and the DNA counts. 0 without a reference.
    int compare_DNA_sequences();

    // Distances between two sequences of the sample over its usable sites,
    // left in last_distance and last_variance; 1 on success, 0 (reported)
    // when the correction cannot be applied.
    int diff_dist(const char* s1, const char* s2);
    int p_dist(const char* s1, const char* s2);
    int jk_dist(const char* s1, const char* s2);
    int kim2p_dist(const char* s1, const char* s2);
    int tamura_dist(const char* s1, const char* s2);
    int tajnei_dist(const char* s1, const char* s2);
    int tamnei_dist(const char* s1, const char* s2);
    // The composition of two sequences over the usable sites into
    // nucl_freqs. Always 1.
    int compute_pairwise_nucl_freq(const char* s1, const char* s2);

    // Relative frequencies of C, T, A and G among the bases of all gene
    // copies, and the G+C content; computed once. 0 without entries.
    int comp_nucl_freq();
    // Mean number of pairwise differences and nucleotide diversity with their
    // standard deviations, from the sample's distance matrix (built with
    // difference scale 0 when there is none).
    int compute_molecular_diversity(settings& s);

    // The distance method of a pair's site tally.
    using DistanceRoutine = int (PopulDNA::*)(const SiteTally&);

    // Nucleotide diversity: mean number of pairwise differences per usable
    // site, and its s.d.
    double nucl_diversity;
    double sd_nucl_diversity;
    // A weight above 0 switches its kind of difference on; the weighted
    // distances (DIFF, P_DIST) use the value.
    double deletion_weight;
    double transition_weight;
    double transversion_weight;
    // The counts of the last site-by-site comparison.
    int observed_transitions;
    int observed_transversions;
    int substitutions;
    int observed_indels;
    int transition_sites;
    int transversion_sites;
    int substitution_sites;
    int indel_sites;
    int observed_nucleotide_sites;
    // The IUPAC ambiguity codes R, Y, M, K, S, W, H, B, V, D, N.
    MY_TArrayAsVector<char> ambiguity_codes;
    // Pair counts, then proportions, of the last Tajima-Nei distance, lower
    // triangle in the order C, T, A, G.
    double pair_table[4][4];
    // The sample's nucleotide composition in the order C, T, A, G.
    double nucl_freqs[4];
    // Distance and variance of the last pair.
    double last_distance;
    double last_variance;
    // Counts of the last pair (which ones each method sets is its own).
    int last_compared_sites;
    int last_differences;
    int last_transitions;
    int last_transversions;
    double gc_content;
    // Shape of the gamma distribution of rates among sites; 0 for none.
    double gamma_a;
    DistanceRoutine distance_routine;
    // 0 DIFF, 1 JUKES_CANTOR, 2 KIMURA_2P, 3 P_DIST, 4 TAJIMA_NEI, 5 TAMURA,
    // 6 TAMURA_NEI; any other value computes DIFF.
    int distance_method;
    // Per site: some entry differs from the reference by a transition; by a
    // transversion (2 when two different unambiguous transversion states
    // occur); by an indel; by a difference of unknown kind. Owned.
    int* transition_flags;
    int* transversion_flags;
    int* indel_flags;
    int* unknown_flags;
    // Entries of the per-site arrays (the reference's length when they were
    // made).
    int site_count;

  private:
    // Without the distances (their matrix refused), no Theta(Pi).
    void theta_estimators(SampleDriver& d, bool distances);
    // The neutrality sections; false when the user stopped.
    bool tajima_section(SampleDriver& d);
    bool fu_section(SampleDriver& d, AlleleClasses& classes, NeutralityMarks& marks);
    // The site tally of two texts over the usable sites.
    SiteTally tally_of(const char* s1, const char* s2) const;
    int diff_from(const SiteTally& t);
    int p_from(const SiteTally& t);
    int jk_from(const SiteTally& t);
    int kim2p_from(const SiteTally& t);
    int tamura_from(const SiteTally& t);
    int tajnei_from(const SiteTally& t);
    int tamnei_from(const SiteTally& t);
    // Weighted differences and weighted compared sites (DIFF, P_DIST).
    void weighted_counts(const SiteTally& t, double& differences, double& compared) const;
    // Compared sites of the unweighted methods (JC, K2P, Tamura).
    int unweighted_compared(const SiteTally& t, bool with_gaps_and_missing) const;
    bool is_ambiguity_code(char c) const;
    void release_site_flags();
    void drop_distance_matrix();
};
