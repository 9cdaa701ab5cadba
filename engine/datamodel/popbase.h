// One sample of a project: its name and place among the samples, its own copy
// of the project profile, the haplotypes or phenotypes read from its data
// block, the candidate haplotypes of its estimations and the per-sample
// numbers the analyses share. It is the polymorphic root of the sample family:
// PopGenetics derives from it and the four data-type samples from PopGenetics.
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
    int build_allele_vectors(const char& separator);
    void make_all_blanks(const char& separator);

    // For genotypic data of known phase: the individuals as pairs of whole
    // multi-locus haplotypes, their numbers of heterozygotes and homozygotes
    // and the observed and expected heterozygosity, written into the result
    // document. Works on the sample's own phenotypes (the list given is not
    // read).
    void compute_phenotype_heterozygosity(settings& s, const TPhenDB& phenotypes_given);

    // AMOVA permutation work vectors of n entries each, zeroed.
    void CreatePermutationVectors(const int& n);
    // The AMOVA's operations on the sample (defined with the AMOVA).
    void SetUpVectorOfExistingHaplotypes();
    void SetUpVectorsAfterPermutation();
    double* ComputeSSDWP(const DistMat& d);
    double* SSDWP_div_freq(const DistMat& d);
    double ComputeSSDAP(const Population* other, const DistMat& d);

    // One int per locus: the linkage test tests a pair of loci only when
    // both markers are non-zero. Owned; may be null.
    int* locus_markers;
    ProfileSettings profile;
    my_string name;
    // Position of the sample in [[Samples]], counted from 0; -1 before.
    int32_t sample_index;
    // The sample's haplotypes: entries pointing to definitions of the
    // project's haplotype list, with their numbers of gene copies. Owning.
    MY_TIArrayAsVector<PHaploDef> haplotypes;
    // One entry of count 1 per gene copy, for AMOVA and pairwise FST on
    // genotypic data. Owning.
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
    // AMOVA permutation work vectors (owned): gene copies per haplotype of
    // the project's list, and the indices of the non-zero ones.
    double* permutation_counts;
    int* present_haplotypes;
    int32_t number_present;
    int32_t permutation_length;
    // Entries added to the haplotype list (haplotypic data) or gene-copy
    // lines read (genotypic data).
    int32_t number_of_entries;
    // Distinct haplotypes once identical ones are merged (set by the sample list).
    int32_t number_of_distinct_haplotypes;
    // Gene copies of the sample (twice the individuals for genotypic data).
    double sample_size;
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

class AlleleNameIndex;

// What build_allele_vectors hands to the pseudo-haplotype builders. The index
// of the alleles' names, when given, stands for the data base's own look-up.
struct PseudoHaplotypeContext {
    TAlleleDB* alleles;
    char separator;
    AlleleNameIndex* index = nullptr;
};
