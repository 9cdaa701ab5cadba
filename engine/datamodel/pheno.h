// Phenotypes and genotypes of a sample of genotypic data. A phenotype is what
// is observed of one individual (or of a class of identical individuals): two
// gametes in the phase as read. A genotype is one resolution of a phenotype
// into an ordered pair of candidate haplotypes, with its probability under the
// current haplotype frequencies. The phenotype list of a sample carries the
// expectation and maximisation steps of the EM estimation of haplotype
// frequencies, the log-likelihoods, the resampling and the test statistics.
// TGenotype and TPhenotype are defined in pheno.cpp, TPhenDB in pheno_db.cpp.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../project/profile.h"
#include "alldb.h"
#include "hpopdb.h"

struct TGenotype {
    // Two candidate haplotypes, borrowed from a candidate list; may be one.
    TPopHaplotype* first = nullptr;
    TPopHaplotype* second = nullptr;
    // p² or 2pq under the current haplotype frequencies.
    double exp_freq = 0.0;
    // The genotype's share of its phenotype's probability.
    double rel_freq = 0.0;

    // The expected frequency divided by total, and both haplotypes.
    std::ostream& print_genot(std::ostream& os, const double& total);
    // Row k (from 0) of a phenotype's genotype table: shares, the numbers the
    // haplotype table gave both haplotypes and the haplotypes.
    std::ostream& printGenotFreqs(std::ostream& os, const int& k, const double& total);
};

// Genotypes sort by decreasing expected frequency.
bool sorts_before(const TGenotype& u, const TGenotype& v);

// The genotype and phenotype writers serve the result document: identifiers
// go through project_text, the gene copies through the haplotype writer,
// which escapes them too.
std::ostream& operator<<(std::ostream& os, const TGenotype& g);

class TPhenotype {
  public:
    // A phenotype with no gametes, identifier "UNKNOWN" and every number 0.
    TPhenotype();
    // Gametes copied from h1 and h2 (either may be null), identifier k in
    // decimal, count 1.
    TPhenotype(const TPopHaplotype* h1, const TPopHaplotype* h2, const int& k);
    TPhenotype(const TPhenotype& p);
    ~TPhenotype();
    // Deep copy: own gametes and genotypes (which point to the same
    // candidate haplotypes as p's).
    TPhenotype& operator=(const TPhenotype& p);

    // Empties the phenotype for refilling: gametes without alleles, texts and
    // identifier empty, no genotypes.
    void delete_pheno();
    void kill_gen_list();

    // Equal when the unordered allele pairs agree at every locus.
    bool operator==(const TPhenotype& q) const;
    // Loci whose two gametes carry different alleles (also stored).
    int count_hetero_loci();
    // Adds 1 to the base-2 number in bits (least significant digit first);
    // an overflow of the n digits sets bits[n].
    static void binary_inc(int* bits, const int& n);

    // The loci of both gametes (the shorter gamete's number).
    int32_t shared_loci() const;
    // How many configurations an expansion in `recessive` mode tries:
    // 2^(H-1) for H heterozygous loci in phase mode (or the number fixed by
    // an earlier expansion), 2^L in recessive mode; in 64 bits, held at
    // INT64_MAX. 0 without both gametes.
    int64_t configuration_count(const int& recessive) const;
    // The individuals the phenotype stands for when split one per
    // individual: the whole part of its count (0 below 1).
    int64_t individuals_one_by_one() const;

    // Expands the phenotype into every compatible genotype, inserting both
    // haplotypes of each configuration into `candidates` (weight 1 each). With
    // `recessive` set a homozygous-looking locus may hide the recessive
    // allele (position 0 of its locus in `alleles`); `alt` finds that locus
    // through the alleles' haplotype positions instead of their locus indices.
    void build_genotypes(TPopHaploDB& candidates, TAlleleDB* alleles, const int& recessive, bool alt);
    // The zipper's expansion (defined with the haplotype estimation): only
    // the configurations whose two haplotypes, cut down to the loci whose
    // locus index has a non-zero entry in lociMask, are both in `reference`
    // with a frequency above minFrequency. In phase mode the configurations
    // are found from the reference, whatever the number of heterozygous
    // loci; otherwise each is tried, at most 2^31 - 1 (message 114).
    void build_compatible_genotypes(TPopHaploDB& reference, int* lociMask, TPopHaploDB& candidates,
                                    TAlleleDB* alleles, const int& recessive, const double& minFrequency);

    // What the two expansions report from: the refusal and the work arrays,
    // and the addition of a genotype.
    struct ExpansionPlaces {
        const char* refusal;
        const char* addition;
    };
    // Decides whether the configuration w1/w2 (full haplotypes) is kept.
    using ConfigurationFilter = bool (*)(const TPopHaplotype& w1, const TPopHaplotype& w2, void* context);
    // Phase-mode configurations chosen by the caller, in counting order:
    // `count` of them, `words` 64-bit words each; bit k (word k / 64)
    // exchanges the alleles of heterozygous locus k + 1.
    struct ConfigurationList {
        const uint64_t* bits;
        int32_t words;
        int64_t count;
    };
    // The expansion both builders share: every configuration of the
    // phenotype that `accept` keeps (all of them when it is null), or in
    // phase mode every configuration `listed` when it is given, enters the
    // candidates and, unless its pair is there already, the genotype list.
    void expand_configurations(TPopHaploDB& candidates, TAlleleDB* alleles, const int& recessive, bool alt,
                               const ExpansionPlaces& places, ConfigurationFilter accept, void* context,
                               const ConfigurationList* listed = nullptr);
    // Expectation step: expected frequencies of the genotypes, their sum as
    // the phenotype probability and each genotype's share of it.
    void update_gen_prob();
    // Maximisation contribution: each genotype's share times the count added
    // to the frequency of both its haplotypes.
    void update_hapl_freq_in_genotypes();
    // Probability under linkage equilibrium from the allele counts.
    double link_equil_pheno_prob();

    // which 0: the first gamete becomes a copy of h; 1: the second.
    void set_pseudo_hapl(const TPopHaplotype& h, const int& which);
    // p restricted to the loci whose index has a non-zero entry in mask.
    TPhenotype& build_sub_phenotype(const int* mask, const TPhenotype& p);
    // p restricted to the gamete positions listed in sel (a count, then the
    // positions); keeps p's number of heterozygous loci.
    TPhenotype& copy_restricted_pheno(const int* sel, const TPhenotype& p);
    // A random two-locus individual numbered k: alleles drawn from the
    // cumulative frequency tables of the two single-locus lists, recessive
    // alleles masked by the other allele of their locus.
    void build_resam_pheno(const int& n, const int& k, double* cumA, const int& lenA, double* cumB,
                           const int& lenB, TPopHaploDB& dbA, TPopHaploDB& dbB, int32_t& seed,
                           TAlleleDB* alleles, TAllele* recA, TAllele* recB);
    // Reads and checks one allele text of the data type; keeps nothing.
    bool read_data(std::istream& in, TDataType type, char missing);

    // The identifier, the count and the two genotypes with their shares.
    std::ostream& print_detailed_genotypes(std::ostream& os);
    // The genotype table of phenotype k (from 0), rows whose share exceeds
    // the threshold; leaves the genotypes in decreasing order.
    std::ostream& printGenotypeFreqs(std::ostream& os, const int& k, const double& threshold);

    int num_loci() const { return gamete1 ? gamete1->alleles.count : 0; }

    my_string id;
    // Number of individuals with this phenotype.
    double count;
    // count over the total count of the sample.
    double rel_freq;
    // Sum of the expected frequencies of the genotypes.
    double prob;
    // Genotypes added by the last expansion; a non-zero value fixes the
    // number of configurations of the next expansion in phase mode.
    int32_t num_configurations;
    // The two gene copies, one allele per locus; owned, may be null.
    TPopHaplotype* gamete1;
    TPopHaplotype* gamete2;
    // The allele texts of the two gene copies as read.
    my_string text1;
    my_string text2;
    MY_TIArrayAsVector<TGenotype> genotypes;
    TGenotype** cursor;
    // Set when the redundancy check merged this phenotype into an earlier one.
    int32_t duplicate;
    int32_t hetero_loci;
    // No heterozygous locus and no recessive allele considered: one genotype.
    int32_t homozygous;

  private:
    // A gamete operation that restricts a haplotype to some of its loci.
    using RestrictGamete = TPopHaplotype& (TPopHaplotype::*)(const int*, const TPopHaplotype&);
    // This phenotype becomes p with both gametes restricted by `restrict`
    // with `loci`, hetero heterozygous loci and no genotype list.
    TPhenotype& copy_restricted(const int* loci, const TPhenotype& p, RestrictGamete restrict, int hetero,
                                const char* place);
};

std::ostream& operator<<(std::ostream& os, const TPhenotype& p);

// The phenotypes of a sample, owned.
class TPhenDB : public MY_TIArrayAsVector<TPhenotype> {
  public:
    // The list a sample holds: capacity 10, growth step 100.
    TPhenDB();
    TPhenDB(int32_t size, int32_t delta);
    // A random sample of n individuals, both gametes drawn from the
    // frequencies of db.
    TPhenDB(const int& n, const TPopHaploDB& db);
    TPhenDB(const TPhenDB&) = delete;
    TPhenDB& operator=(const TPhenDB& d);

    // Expands every phenotype into its genotypes; returns 1.
    int build_all_genotypes(TPopHaploDB& candidates, TAlleleDB* alleles, const int& recessive);
    // Expectation step over all phenotypes.
    void update_genotypes();
    // Maximisation step: the candidate frequencies become the expected
    // numbers of gene copies of each haplotype (not normalised).
    void update_hapl_freq(TPopHaploDB& candidates);
    // Sum of count × ln(probability); stored.
    double calc_ln_likelihood();
    double link_equil_ln_likelihood();
    void convert_freq_to_real();
    int nb_individuals();
    int num_loci() const;
    // One phenotype per individual; phenotypes of no whole individual are
    // dropped.
    void explode_base();
    // The phenotypes explode_base would make, in 64 bits.
    int64_t individuals_one_by_one() const;
    // Merges phenotypes with the same unordered allele pairs into the first.
    void check_pheno_redundancy();
    // This list becomes d restricted to the gamete positions in sel (d must
    // be another list).
    TPhenDB& create_temp_PhenDB(const int* sel, const TPhenDB& d);
    // This list becomes d restricted to the loci selected by mask.
    TPhenDB& build_sub_PhenDB(const int* mask, const TPhenDB& d);
    void print_all_genotypes(std::ostream& os);
    void printGenotypeFrequencies(std::ostream& os, const double& threshold);

    // n random two-locus individuals from the allele frequencies of the two
    // single-locus lists (linkage equilibrium).
    void resample(const int& n, TPopHaploDB& dbA, TPopHaploDB& dbB, int32_t& seed, TAlleleDB* alleles);
    // Empties the list.
    void resample(const int& n, TPopHaploDB& db, int32_t& seed, TAlleleDB* alleles);
    // Shuffles the first-locus alleles of all gene copies among them.
    void permute_alleles(const int* nloci, int32_t& seed);
    // ln(N!) - sum of ln(n_i!).
    double calc_ln_multinom();
    // Likelihood-ratio statistic of Hardy-Weinberg proportions at one locus;
    // -1000 unless every phenotype has one locus.
    double hw_chi_stat(TAlleleDB* alleles, int locus, char missing, int& dof);
    // Degrees of freedom of the two-locus linkage test.
    int get_num_of_deg_freed();
    // 1 - D/2, D the total difference between the phase-as-read haplotype
    // frequencies and those of db.
    double compute_IF_coeff(TPopHaploDB* db);
    // Share of the individuals whose most likely genotype is the phase as
    // read.
    double percent_correct_gametic_phase(std::ostream& os);

    TPhenotype** cursor = nullptr;
    double ln_likelihood = 0.0;
    double inbreeding = 0.0;
    double if_coeff = 0.0;
    // Individuals with at least two heterozygous loci, and those of them
    // whose most likely genotype is the phase as read.
    int32_t phased_individuals = 0;
    int32_t correctly_phased = 0;

  private:
    using RestrictPhenotype = TPhenotype& (TPhenotype::*)(const int*, const TPhenotype&);
    // This list becomes d with every phenotype restricted by `restrict` with
    // `loci`.
    TPhenDB& copy_restricted(const int* loci, const TPhenDB& d, RestrictPhenotype restrict,
                             const char* place);
};

std::ostream& operator<<(std::ostream& os, const TPhenDB& d);
