// The allele data base: the loci of a project and the distinct alleles met at
// each of them. Haplotypes, candidate haplotypes and phenotypes hold pointers
// into it and compare alleles by address, never by name, so emptying a data
// base invalidates every such pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "bulk_memory.h"

// One allele at one locus, owned by its locus.
class TAllele {
  public:
    TAllele();
    TAllele(const TAllele& other);
    ~TAllele();
    // Copies everything but the haplotype position. Each frequency vector is
    // copied at the source's own length, which the target then records.
    TAllele& operator=(const TAllele& other);

    // Data of 10^4 to 10^6 loci make an allele per locus and allele state.
    static void* operator new(std::size_t size) { return pooled_new<TAllele>(size); }
    static void operator delete(void* p, std::size_t size) { pooled_delete<TAllele>(p, size); }

    // Replaces the population vector by n zeros (false when it cannot be made).
    bool make_pop_freqs(int n);
    void free_pop_freqs();
    bool make_group_freqs(int n);
    void free_group_freqs();
    // The allele that stands for a gene copy not typed: its name begins with
    // the project's missing-data character.
    bool is_missing(char missing) const { return missing != '\0' && name.length() > 0 && name[0] == missing; }

    // The allele's text: one character for data without a locus separator.
    my_string name;
    // Sum of the weights of every insertion of this name at this locus.
    double count = 0.0;
    // The locus index the allele was created for.
    int32_t locus_index = 0;
    // Position within a candidate haplotype restricted to some loci.
    int32_t hap_position = 0;
    int32_t present = 0;
    // Per-population values (pop_freq_length of them), or null.
    double* pop_freqs = nullptr;
    int32_t pop_freq_length = 0;
    // Per-group values (group_freq_length of them), or null.
    double* group_freqs = nullptr;
    int32_t group_freq_length = 0;
    double exp_freq = 0.0;
    // Expected number of individuals homozygous by descent for this allele,
    // accumulated by the haplotype estimation with inbreeding.
    double ibd_accumulator = 0.0;

    // Length of the population and of the group vectors last created, in
    // either data base.
    static int32_t numPop;
    static int32_t numGroup;
};

// Alleles sort by name (strcmp order).
bool sorts_before(const TAllele& u, const TAllele& v);

// The name as it is: a value that project files and the console may take;
// the result tables write allele names through project_text.
std::ostream& operator<<(std::ostream& out, const TAllele& a);

// One locus: its alleles in insertion order. An allele's position never
// changes while the locus exists.
class TLocus {
  public:
    TLocus();
    // "Locus " followed by the index.
    explicit TLocus(int32_t index);
    explicit TLocus(const my_string& locus_name);
    TLocus(const TLocus&) = delete;
    // Deep copy: the target's alleles are replaced by copies of the source's.
    TLocus& operator=(const TLocus& other);

    // First allele whose name begins with c (a longer name beginning with c
    // matches too); null when none.
    TAllele* find_allele_by_name(const char& c);
    // First allele whose whole name is s; null when none.
    TAllele* find_allele_by_name(const my_string& s);
    int find_allele_pos_by_name(const char& c);
    int find_allele_pos_by_name(const my_string& s);
    // Position of the allele with that very address; -1 when not here.
    int get_allele_index(TAllele* a);
    // For a locus whose position 0 holds the blank allele: 1 when it holds
    // more than one real allele. With three alleles only the one at position
    // 2 is compared with the missing-data symbol.
    int is_polymorph(char missing);
    // 1 when more than one allele remains once the missing-data allele and
    // every allele named `excluded` are left out.
    int is_polymorph(char missing, const my_string& excluded);

    MY_TIArrayAsVector<TAllele> alleles;
    my_string name;
    // Width of this locus's column in the printed data base.
    int32_t print_width = 0;
    // Per-locus statistics; the locus-by-locus AMOVA keeps its results in
    // stats[2] to stats[11].
    double stats[12] = {};
};

class TAlleleDB {
  public:
    TAlleleDB();
    ~TAlleleDB();
    TAlleleDB(const TAlleleDB&) = delete;
    TAlleleDB& operator=(const TAlleleDB& other);

    // Insert or count an allele at locus i (not negative); the result is the
    // allele's position in its locus. When i is not below the number of loci
    // one locus is appended, named after i, and receives the allele. The
    // character forms match on the first character of the names only.
    int InsertAllPos(const int& i, const my_string& allele, double w);
    int InsertAllPos(const int& i, const char& c, double w);
    int InsertAllPos(const int& i, const my_string& allele, double& w, const int& ignored);
    int InsertAllPos(const int& i, const char& c, double& w, const int& ignored);
    // The same by locus name; an absent locus is appended.
    int InsertAllPos(const my_string& locus_name, const my_string& allele, double w);
    // The new-allele step of InsertAllPos (text form), for a caller that
    // knows locus i holds no allele of that name: the allele is appended
    // without a search. The result is its position.
    int AppendAllele(const int& i, const my_string& allele, double w);

    // Look-ups; null when the locus or the allele is absent.
    TAllele* operator()(const int& i, const my_string& allele);
    TAllele* operator()(const my_string& locus_name, const my_string& allele);
    TAllele* operator()(const my_string& locus_name, const int& k);

    // Every allele gets a fresh vector of n zeros; TAllele::numPop becomes n.
    // On failure (n negative or no memory) every population vector is freed
    // and a memory error is reported.
    void create_pop_freq_vector(const int& n);
    void flush_pop_freq_vector();
    void reset_all_pop_freqs() { flush_pop_freq_vector(); }
    void create_group_freq_vector(const int& n);
    void flush_group_freq_vector();

    // Expected frequencies drawn from ran3 and normalised per locus.
    void assign_rand_exp_freq();
    void reset_exp_freq();
    // One update of the expected frequencies under inbreeding, from the
    // observed copies (pop_freqs[0]) and the previous estimate (pop_freqs[1])
    // of each allele, d being the number of gene copies less the
    // identity-by-descent weight. Returns the total absolute change, -1 when d
    // is not above 0.
    double update_all_freq_with_inbreeding(const double& d);

    // Deletes every allele and locus; the blank alleles are no longer placed.
    void destroy();

    MY_TIArrayAsVector<TLocus> loci;
    // 1 once every locus holds the recessive-allele name at position 0.
    int32_t blank_alleles_placed = 0;

  private:
    TLocus* locus_for_insertion(int i);
    TLocus* find_locus(const my_string& locus_name) const;
};

// The whole data base as a table: one row per allele position, one cell per
// locus with the allele's name (through project_text, padded by its length as
// read) and 100 times its count. Sets every locus's print width.
std::ostream& operator<<(std::ostream& out, TAlleleDB& db);
