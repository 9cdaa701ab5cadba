// Candidate haplotypes of a sample: the multi-locus haplotypes on which the
// haplotype-frequency estimations work, each a vector of allele pointers into
// an allele data base with its current and previous frequency, bootstrap sums
// and a few marks, and the list that holds them in the order they were found.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "alldb.h"
#include "hashpos.h"

class TPopHaplotype {
  public:
    // Identifier empty, every number 0, separator a blank, number -1, no
    // alleles (a non-owning vector of capacity 10, growth step 50).
    TPopHaplotype();
    TPopHaplotype(const TPopHaplotype& h);
    ~TPopHaplotype();

    // Copies every field; the alleles are shared, not copied.
    TPopHaplotype& operator=(const TPopHaplotype& h);
    // 1 when both have the same number of loci and the same allele object at
    // every locus.
    int operator==(const TPopHaplotype& h) const;
    // Allele names compared locus by locus (strcmp order); the first locus
    // where they differ decides.
    int operator<(const TPopHaplotype& h) const;

    // This haplotype becomes h restricted to the loci listed in sel (a count
    // followed by that many positions in h, taken in that order).
    TPopHaplotype& copy_restricted_hapl(const int* sel, const TPopHaplotype& h);
    // This haplotype becomes h restricted to the loci whose locus index has a
    // non-zero entry in mask; each kept allele records its position in h.
    TPopHaplotype& build_sub_haplotype(const int* mask, const TPopHaplotype& h);
    // A two-locus haplotype (a, b) named k, every number 0; returns 2.
    int build_sampled_haplo(int k, TAllele* a, TAllele* b);

    int num_loci() const { return alleles.count; }
    // Back to the state of a fresh work haplotype ("UNKNOWN", every number 0,
    // blank separator, number -1, no alleles), keeping the pointer table.
    void reset_empty();
    // The alleles of h in place of this haplotype's own, reusing the pointer
    // table when it is large enough.
    void copy_alleles(const TPopHaplotype& h);

    my_string id;
    // The current estimate; after the phenotype expansion the number of times
    // the haplotype occurred.
    double freq;
    double prev_freq;
    // While bootstrap replicates are accumulated the sum of their squared
    // frequencies; afterwards their standard deviation.
    double freq_sd;
    double freq_sum;
    // One allele per locus, borrowed from an allele data base.
    MY_TIArrayAsVector<TAllele> alleles;
    // Written after each allele name when not 0.
    char separator;
    // Linkage disequilibrium of the haplotype and its normalised form.
    double D;
    double D_prime;
    // Set by the expansion when the haplotype received the recessive allele.
    int32_t recessive;
    double inbreeding_weight;
    // Individuals homozygous for this haplotype (estimation with inbreeding).
    int32_t homozygote_count;
    // Marks a haplotype already matched by the similarity coefficient.
    char visited;
    // Row number in the last printed table: 1, 2, ... for listed haplotypes,
    // -1, -2, ... for the others.
    int32_t number;

  private:
    // The identifier, frequencies and separator of h, D values cleared and
    // an empty allele table with room for h's alleles: the start of a
    // restricted copy.
    void start_restricted_copy(const TPopHaplotype& h);
};

// The order of the sorted haplotype arrays: p before q by allele names; a
// haplotype without alleles has nothing before it.
bool sorts_before(const TPopHaplotype& p, const TPopHaplotype& q);

// The allele names, each followed by the separator when it is not 0, as the
// result tables show them: through project_text.
std::ostream& operator<<(std::ostream& out, const TPopHaplotype& h);

// The argument of `shrink`: the number of loci and one flag per locus.
struct TShrinkMask {
    int32_t n;
    int* flags;
};

// Removes from h the alleles of the loci whose flag is 0; p points to a
// TShrinkMask.
void shrink(TPopHaplotype& h, void* p);

class TPopHaploDB {
  public:
    // The list a sample holds: capacity 10, growth step 100, owning.
    TPopHaploDB();
    TPopHaploDB(int32_t size, int32_t delta);
    ~TPopHaploDB();
    TPopHaploDB(const TPopHaploDB&) = delete;
    // Deep copy of the candidates, the reference haplotype and the flags.
    TPopHaploDB& operator=(const TPopHaploDB& db);

    // Adds f to the frequency of the candidate equal to h, or appends a copy
    // of h with frequency f; returns the stored candidate.
    TPopHaplotype* insert(const TPopHaplotype& h, const double& f);
    // The first candidate equal to h; null when none.
    TPopHaplotype* find(const TPopHaplotype& h) const;

    // Random start of the EM estimation: weight 1 + k u (u from ran3), or 1
    // for a candidate carrying the recessive allele, normalised. Returns the
    // smallest frequency (the largest float when the list is empty).
    double assign_rand_init_freq(const int& k);
    // 1 when the frequencies moved by less than eps in total since the last
    // call; the previous frequencies take the current ones.
    int convergence(const double& eps);
    // The first candidate at which the running sum of the frequencies exceeds
    // r; null when none does.
    TPopHaplotype* select_haplotype(const double& r) const;
    void reset_freq();
    void reset_homo_count();
    // Sum over the candidates with c homozygotes of c / ((1 - p) f + p).
    double sum_homoz_inbreeding(const double& f);
    // Each frequency becomes the product of its alleles' expected frequencies.
    void comp_link_equil_hapl_freq();
    // D and D' of every candidate; returns 1.
    int update_lk_equil();
    // Sum of ln(c!) over the candidates, c the frequency as a count.
    double calc_hapl_lk_dis();
    // Shuffles the alleles of each of the first *nloci loci among the
    // candidates.
    void permute(int* nloci);
    // Merges equal candidates into the first of them.
    void check_redundancy();
    // A candidate of count k becomes k candidates of frequency 1.
    void explode_base();
    void flush_haplotypes();
    // Deletes every candidate whose frequency is below the threshold.
    void cleanDB(double& threshold);
    // Deletes every candidate and the flags and reference haplotype.
    void empty();

    // The flags of the polymorphic loci of db and the reference haplotype
    // (one allele per locus; the first allele that is not the missing-data
    // symbol c at a polymorphic locus). Nothing when db has no polymorphic
    // locus.
    void build_reference_haplotype(TAlleleDB* db, const char& c);
    // Reduces every candidate to the polymorphic loci of db; returns the
    // number of candidates.
    int compact(TAlleleDB* db, const char& c);
    // A placeholder reference haplotype of *nloci alleles named "UNDEF".
    void init_ref_hapl(const int* nloci);

    // Bootstrap: adds the frequencies of one replicate to the sums of the
    // candidates whose frequency exceeds x.
    void sums_hapl_frequencies(TPopHaploDB& replicate, double x);
    // Turns the sums of n replicates into standard deviations (0 for n < 2).
    void calc_sd(const int& n);
    // The table of the candidates whose frequency exceeds x, ordered by
    // allele names; numbers the candidates. full: the compacted candidates
    // written over all loci with the reference haplotype.
    void print(std::ostream& out, int full, double x);

    // Must be called after the alleles of stored candidates have been changed
    // other than through this class (the look-up index is rebuilt).
    void reindex() { index_stale_ = true; }

    // The candidates in the order they were added.
    MY_TIArrayAsVector<TPopHaplotype> candidates;
    TPopHaplotype** cursor = nullptr;
    // One flag per locus of the allele data base, 1 for a polymorphic locus.
    int* polymorphic = nullptr;
    TPopHaplotype* reference = nullptr;
    // Filled by the genotype assignment; owned elsewhere.
    MY_TIArrayAsVector<TPopHaplotype>* own_haplotypes = nullptr;

  private:
    // Brings the index of first occurrences up to date with the candidates.
    void sync_index() const;
    int32_t position_of(const TPopHaplotype& h, uint64_t hash) const;

    // Look-up index of the candidates by their alleles, kept beside the list
    // (which stays in insertion order): for each distinct haplotype the
    // position of its first occurrence.
    mutable HashedPositions index_;
    mutable int32_t indexed_count_ = 0;
    mutable TPopHaplotype* last_indexed_ = nullptr;
    mutable bool index_stale_ = true;
};

std::ostream& operator<<(std::ostream& out, const TPopHaploDB& db);

// Hash of a haplotype's allele vector (equal haplotypes hash alike).
uint64_t hash_alleles(const TPopHaplotype& h);
