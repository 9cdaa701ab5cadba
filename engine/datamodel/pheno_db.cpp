// The phenotypes of a sample (TPhenDB): copies and restrictions, the
// expansion into genotypes and the likelihoods, the redundancy check, the
// writers, resampling and the test statistics. The single phenotype and its
// genotypes are in pheno.cpp.
#include "pheno.h"

#include <cmath>
#include <new>
#include <ostream>

#include "../foundation/public.h"
#include "../settings/settings.h"
#include "colout.h"
#include "dmcommon.h"
#include "hashpos.h"

using datamodel_detail::out_of_memory;
using datamodel_detail::recessive_allele;

namespace {
// The log-likelihood of a sample with an impossible phenotype: the largest
// single-precision value, negated.
constexpr double impossible_ln_likelihood = -datamodel_detail::largest_float;

// n ln n, 0 for an empty class.
double n_ln_n(double n) {
    // The logarithm of 0 is minus infinity, and 0 times that is NaN, which would spoil any sum it
    // entered. The limit 0 is returned instead.
    return n > 0.0 ? n * std::log(n) : 0.0;
}
} // namespace

// ---------------------------------------------------------------------------
// TPhenDB

TPhenDB::TPhenDB() : MY_TIArrayAsVector<TPhenotype>(9, 100) {}

TPhenDB::TPhenDB(int32_t size, int32_t delta) : MY_TIArrayAsVector<TPhenotype>(size, delta) {}

// Replaces the contents with deep copies of d's phenotypes, so the two lists never share an
// element. Assigning a list to itself must stop before Flush, which would empty the source.
TPhenDB& TPhenDB::operator=(const TPhenDB& d) {
    if (this == &d) return *this;
    Flush();
    for (int32_t i = 0; i < d.count; ++i) {
        stop_point();
        TPhenotype* p = new TPhenotype(*d.table[i]);
        if (!Add(p)) {
            delete p;
            out_of_memory("TPhenDB::operator=()");
        }
    }
    ln_likelihood = d.ln_likelihood;
    inbreeding = d.inbreeding;
    phased_individuals = d.phased_individuals;
    correctly_phased = d.correctly_phased;
    return *this;
}

// Has to run before the first update_genotypes, since the expectation step works on the genotype
// lists that this expansion fills.
int TPhenDB::build_all_genotypes(TPopHaploDB& candidates, TAlleleDB* alleles, const int& recessive) {
    for (int32_t i = 0; i < count; ++i)
        table[i]->build_genotypes(candidates, alleles, recessive, false);
    return 1;
}

// Reads the present candidate frequencies and leaves each phenotype with its probability and
// genotype shares. calc_ln_likelihood and update_hapl_freq both use these results, so call this
// first whenever the frequencies have changed.
void TPhenDB::update_genotypes() {
    for (int32_t i = 0; i < count; ++i)
        table[i]->update_gen_prob();
}

void TPhenDB::update_hapl_freq(TPopHaploDB& candidates) {
    // The phenotypes only add to the frequencies, so the old values must be cleared first.
    candidates.reset_freq();
    for (int32_t i = 0; i < count; ++i)
        table[i]->update_hapl_freq_in_genotypes();
}

// Uses the probabilities stored by the last update_genotypes and does not recompute them. A
// phenotype of count 3 and probability 0.25 contributes 3 ln 0.25, about -4.16.
double TPhenDB::calc_ln_likelihood() {
    double value = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const TPhenotype* p = table[i];
        // Written as a negated comparison so that NaN is caught along with zero and negative
        // values. One such phenotype fixes the result for the whole sample, whatever was summed
        // before it.
        if (!(p->prob > 0.0)) {
            value = impossible_ln_likelihood;
            break;
        }
        value += p->count * std::log(p->prob);
    }
    ln_likelihood = value;
    return value;
}

// Same sum as calc_ln_likelihood, but with probabilities worked out afresh from the allele counts.
// The result is only returned, so ln_likelihood keeps its value.
double TPhenDB::link_equil_ln_likelihood() {
    double value = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const double p = table[i]->link_equil_pheno_prob();
        if (!(p > 0.0)) return impossible_ln_likelihood;
        value += table[i]->count * std::log(p);
    }
    return value;
}

// The total must be complete before the first division, hence two passes. Counts 3 and 1 become
// relative frequencies 0.75 and 0.25, and the counts themselves stay as they are.
void TPhenDB::convert_freq_to_real() {
    double total = 0.0;
    for (int32_t i = 0; i < count; ++i)
        total += table[i]->count;
    for (int32_t i = 0; i < count; ++i)
        table[i]->rel_freq = table[i]->count / total;
}

// Each count is cut to its whole part before it is added, so two phenotypes of count 1.5 give 2,
// not 3.
int TPhenDB::nb_individuals() {
    int n = 0;
    for (int32_t i = 0; i < count; ++i)
        n += static_cast<int>(table[i]->count);
    return n;
}

// The first phenotype speaks for the whole list; the others are not compared with it.
int TPhenDB::num_loci() const {
    if (count == 0 || !table[0]) return 0;
    return table[0]->num_loci();
}

int64_t TPhenDB::individuals_one_by_one() const {
    int64_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t k = table[i]->individuals_one_by_one();
        // The room left is tested before adding, because signed overflow is undefined. The sum
        // stays at INT64_MAX once it gets there. This relies on k not being negative.
        n = k > INT64_MAX - n ? INT64_MAX : n + k;
    }
    return n;
}

// Splits each phenotype into copies of count 1 that share its relative frequency equally. Count 3
// with relative frequency 0.3 becomes three phenotypes of count 1 and 0.1 each; count 2.7 becomes
// two, and the fraction is lost.
void TPhenDB::explode_base() {
    // The copies are appended to the same list while the loop runs, so the original length is kept
    // to stop it from visiting them.
    const int32_t present = count;
    int64_t individuals = 0;
    for (int32_t i = 0; i < present; ++i) {
        TPhenotype* p = table[i];
        const int64_t n = p->individuals_one_by_one();
        individuals += n;
        if (n < 1) {
            // No whole individual: the phenotype is dropped below rather than
            // standing for one individual it does not have.
            continue;
        }
        // The frequency and the count are set before copying, so that each copy takes over the
        // values for one individual.
        if (n > 1) p->rel_freq /= static_cast<double>(n);
        p->count = 1.0;
        for (int64_t m = 1; m < n; ++m) {
            TPhenotype* copy = new TPhenotype(*table[i]);
            if (!Add(copy)) {
                delete copy;
                out_of_memory("TPhenDB::explode_base()");
            }
        }
    }
    // Only original positions are tested. Phenotypes that were split now have count 1 and stay, as
    // do the copies behind them.
    remove_where([this, present](int i) { return i < present && table[i]->individuals_one_by_one() < 1; });
    cursor = nullptr;
    // The list length must equal the 64-bit sum of individuals taken before the split; a
    // difference is reported as an error.
    if (count != individuals) E.error(ERROR, "TPhenDB::explode_base()", 120);
}

namespace {
// The redundancy check's match: the same unordered allele pair at every
// locus of p; without gametes, the same count.
bool same_phenotype(const TPhenotype& p, const TPhenotype& q) {
    return p == q;
}

// True when every phenotype has both gametes and all gametes have the same number of loci, at
// least one. An empty list also gives true, with loci left at -1, which is harmless because there
// is then no phenotype to hash.
bool uniform_gametes(const TPhenDB& d, int32_t& loci) {
    loci = -1;
    for (int32_t i = 0; i < d.count; ++i) {
        const TPhenotype* p = d.table[i];
        if (!p->gamete1 || !p->gamete2) return false;
        const int32_t n = p->gamete1->alleles.count;
        if (n < 1 || p->gamete2->alleles.count != n || (loci >= 0 && n != loci)) return false;
        loci = n;
    }
    return true;
}

// Each pair of allele addresses is put in ascending order before hashing, so A/B and B/A give the
// same value. The loci are chained in sequence, so the same pairs at other loci lead to a
// different chain.
uint64_t unordered_hash(const TPhenotype& p, int32_t loci) {
    uint64_t x = mix_bits(static_cast<uint64_t>(loci));
    for (int32_t l = 0; l < loci; ++l) {
        uintptr_t a = reinterpret_cast<uintptr_t>(p.gamete1->alleles.table[l]);
        uintptr_t b = reinterpret_cast<uintptr_t>(p.gamete2->alleles.table[l]);
        x = hash_step(hash_step(x, a < b ? a : b), a < b ? b : a);
    }
    return x;
}
} // namespace

// Later duplicates add their count and relative frequency to the first of their kind and are then
// removed, so the survivors keep their order. A/B, C/C and B/A with count 1 each become A/B with
// count 2 and C/C with count 1.
void TPhenDB::check_pheno_redundancy() {
    // A flag still set from before would get its phenotype skipped in the pairwise search and
    // removed at the end without its count being added anywhere.
    for (int32_t i = 0; i < count; ++i)
        table[i]->duplicate = 0;
    int32_t loci;
    if (uniform_gametes(*this, loci)) {
        // Matching is then an equivalence: each phenotype joins the first of
        // its class, found by the hash of its unordered allele pairs.
        HashedPositions first_of_class;
        try {
            first_of_class.clear(count);
            for (int32_t i = 0; i < count; ++i) {
                TPhenotype* q = table[i];
                const uint64_t hash = unordered_hash(*q, loci);
                // The hash only narrows the search; the full comparison decides, so two different
                // phenotypes with the same hash are not merged.
                const int32_t head = first_of_class.find(hash, [&](int32_t k) { return *table[k] == *q; });
                if (head < 0) {
                    first_of_class.add(hash, i);
                    continue;
                }
                table[head]->count += q->count;
                table[head]->rel_freq += q->rel_freq;
                q->duplicate = 1;
            }
        } catch (const std::bad_alloc&) {
            out_of_memory("TPhenDB::check_pheno_redundancy()");
        }
    } else {
        // With missing or unequal gametes the hash cannot be used, so every remaining pair is
        // compared directly. The time grows with the square of the list length.
        for (int32_t i = 0; i < count; ++i) {
            TPhenotype* p = table[i];
            // A merged phenotype has already given its count away. Letting it collect others would
            // lose their counts when it is removed.
            if (p->duplicate) continue;
            for (int32_t j = i + 1; j < count; ++j) {
                TPhenotype* q = table[j];
                if (q->duplicate || !same_phenotype(*p, *q)) continue;
                p->count += q->count;
                p->rel_freq += q->rel_freq;
                q->duplicate = 1;
            }
        }
    }
    remove_where([this](int i) { return table[i]->duplicate != 0; });
    cursor = nullptr;
}

// Builds each element empty and lets the given member function fill it from the matching phenotype
// of d, which keeps the order of d.
TPhenDB& TPhenDB::copy_restricted(const int* loci, const TPhenDB& d, RestrictPhenotype restrict,
                                  const char* place) {
    // Flush would destroy the phenotypes still to be read, so a list restricted from itself works
    // from a temporary copy. The inner call sees two different lists and does not come back here.
    if (this == &d) {
        TPhenDB source(d.count, 10);
        source = d;
        return copy_restricted(loci, source, restrict, place);
    }
    Flush();
    for (int32_t i = 0; i < d.count; ++i) {
        TPhenotype* p = nullptr;
        try {
            p = new TPhenotype;
        } catch (const std::bad_alloc&) {
            out_of_memory(place);
        }
        (p->*restrict)(loci, *d.table[i]);
        if (!Add(p)) {
            delete p;
            out_of_memory(place);
        }
    }
    // This is the value of the unrestricted list. It describes the restricted one only after
    // calc_ln_likelihood has been run again.
    ln_likelihood = d.ln_likelihood;
    return *this;
}

TPhenDB& TPhenDB::create_temp_PhenDB(const int* sel, const TPhenDB& d) {
    return copy_restricted(sel, d, &TPhenotype::copy_restricted_pheno, "TPhenDB::create_temp_PhenDB()");
}

TPhenDB& TPhenDB::build_sub_PhenDB(const int* mask, const TPhenDB& d) {
    // Both restricted copies report under the name of the first.
    return copy_restricted(mask, d, &TPhenotype::build_sub_phenotype, "TPhenDB::create_temp_PhenDB()");
}

void TPhenDB::print_all_genotypes(std::ostream& os) {
    os << "\n\nList of detailed genotypes"
       << "\n==========================\n\n";
    for (int32_t i = 0; i < count; ++i)
        table[i]->print_detailed_genotypes(os);
}

// Printing sorts the genotypes of each phenotype, so anything that relies on their order from the
// expansion, such as percent_correct_gametic_phase, has to run before this.
void TPhenDB::printGenotypeFrequencies(std::ostream& os, const double& threshold) {
    os << "\n\n-------------------------------------------"
       << "\nMaximum-likelihood frequencies of genotypes"
       << "\n-------------------------------------------\n\n"
       << "(Haplotypes that are not listed above have a negative id)\n\n";
    for (int32_t k = 0; k < count; ++k)
        table[k]->printGenotypeFreqs(os, k, threshold);
}

std::ostream& operator<<(std::ostream& os, const TPhenDB& d) {
    for (int32_t i = 0; i < d.count; ++i)
        os << *d.table[i] << std::endl;
    return os;
}

// ---------------------------------------------------------------------------
// Resampling and test statistics

TPhenDB::TPhenDB(const int& n, const TPopHaploDB& db) : MY_TIArrayAsVector<TPhenotype>(10, 10) {
    int32_t seed = 1;
    int k = 0;
    int failures = 0;
    while (count < n) {
        // The two gametes are drawn independently of each other, which gives genotypes in
        // Hardy-Weinberg proportions on average.
        const TPopHaplotype* h1 = db.select_haplotype(ran3(&seed));
        const TPopHaplotype* h2 = db.select_haplotype(ran3(&seed));
        if (h1 && h2) {
            TPhenotype* p = new TPhenotype(h1, h2, k);
            if (!Add(p)) {
                delete p;
                E.error(MEMORY, "TPhenDB::create_random_list()", 0);
                return;
            }
            ++k;
        } else {
            E.error(ERROR, "TPhenDB::create_random_list()", 116);
            // The 101st failed draw ends the construction, so the list can hold fewer than n
            // individuals. Failed draws use up no identifier.
            if (++failures > 100) return;
        }
    }
}

namespace {
// The recessive allele of the locus of db's first haplotype: position 0 of
// that locus in the allele data base.
TAllele* recessive_of_first(const TPopHaploDB& db, TAlleleDB* alleles) {
    if (db.candidates.count == 0) return nullptr;
    const TPopHaplotype* h = db.candidates.table[0];
    if (h->alleles.count == 0) return nullptr;
    return recessive_allele(alleles, h->alleles.table[0], false);
}

// cum[0] = 0, cum[i + 1] = the sum of the first i + 1 frequencies; false when
// they do not sum to 1 within 0.001.
bool cumulate(const TPopHaploDB& db, double* cum) {
    // The array needs one entry more than there are candidates. Frequencies 0.2, 0.3 and 0.5 give
    // 0, 0.2, 0.5 and 1. An empty list sums to 0 and is therefore refused.
    cum[0] = 0.0;
    for (int32_t i = 0; i < db.candidates.count; ++i)
        cum[i + 1] = cum[i] + db.candidates.table[i]->freq;
    return std::fabs(cum[db.candidates.count] - 1.0) <= 0.001;
}
} // namespace

// The old contents are dropped before the frequencies are checked, so a refusal leaves the list
// empty. Both lists must hold normalised frequencies, not the raw numbers left by
// update_hapl_freq.
void TPhenDB::resample(const int& n, TPopHaploDB& dbA, TPopHaploDB& dbB, int32_t& seed, TAlleleDB* alleles) {
    Flush();
    cursor = nullptr;
    TAllele* recA = recessive_of_first(dbA, alleles);
    TAllele* recB = recessive_of_first(dbB, alleles);
    const int lenA = dbA.candidates.count;
    const int lenB = dbB.candidates.count;
    double* cumA = new double[lenA + 1];
    double* cumB = new double[lenB + 1];
    if (!cumulate(dbA, cumA) || !cumulate(dbB, cumB)) {
        aos() << "     TPhenDB::resample:  summ of freqs is not 1" << std::endl;
        delete[] cumA;
        delete[] cumB;
        return;
    }
    for (int i = 0; i < n; ++i) {
        TPhenotype* p = new TPhenotype;
        p->build_resam_pheno(n, 2 * i, cumA, lenA, cumB, lenB, dbA, dbB, seed, alleles, recA, recB);
        if (!Add(p)) {
            delete p;
            delete[] cumA;
            delete[] cumB;
            out_of_memory("TPhenDB::resample()");
        }
    }
    delete[] cumA;
    delete[] cumB;
}

void TPhenDB::resample(const int& n, TPopHaploDB& db, int32_t& seed, TAlleleDB* alleles) {
    (void)n;
    (void)db;
    (void)seed;
    (void)alleles;
    Flush();
    cursor = nullptr;
}

// Gathers the first allele of each gamete, shuffles them and puts them back. The allele counts of
// the locus stay the same while its association with the other loci is broken up. Other loci are
// not touched.
void TPhenDB::permute_alleles(const int* nloci, int32_t& seed) {
    const int selected = *nloci;
    if (selected != 1 && selected != 2) {
        // A number above 2 is reported but the shuffle still goes ahead; zero or a negative number
        // ends it here.
        E.error(ERROR, "TPhenDB::permute_alleles()", 118);
        if (selected <= 0) return;
    }
    const int32_t M = 2 * count;
    TAllele** v = new TAllele*[M > 0 ? M : 1];
    auto has_locus = [](const TPopHaplotype* g) { return g && g->alleles.count > 0; };
    int32_t collected = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (has_locus(table[i]->gamete1)) v[collected++] = table[i]->gamete1->alleles.table[0];
        if (has_locus(table[i]->gamete2)) v[collected++] = table[i]->gamete2->alleles.table[0];
    }
    for (int32_t l = 0; l < collected; ++l) {
        // Position l is exchanged with a random position from l to the end, so entries before l
        // are final. With 4 alleles, l = 1 and a draw of 0.5, 1 + 0.5 * 3 = 2.5 selects position
        // 2.
        const int32_t j = static_cast<int32_t>(l + ran3(&seed) * (collected - l));
        // A draw of exactly 1 would point one past the end. Leaving at this point changes no
        // gamete, since nothing has been written back yet.
        if (j >= collected) {
            E.error(ERROR, "TPhenDB::permute_alleles()", 107);
            delete[] v;
            return;
        }
        TAllele* t = v[l];
        v[l] = v[j];
        v[j] = t;
    }
    // Must visit the gametes in the same order and with the same test as the collecting loop, so
    // that exactly the collected alleles are handed out again.
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (has_locus(table[i]->gamete1)) table[i]->gamete1->alleles.table[0] = v[written++];
        if (has_locus(table[i]->gamete2)) table[i]->gamete2->alleles.table[0] = v[written++];
    }
    delete[] v;
    if (collected < M) E.error(WARNING, "TPhenDB::permute_alleles", 118);
    if (written < M) E.error(ERROR, "TPhenDB::permute_alleles()", 119);
}

// Logarithm of the number of ways to arrange the individuals among the phenotypes. Counts 2, 1 and
// 1 give ln 4! - ln 2! = ln 12, about 2.48. Fractions of a count are cut off.
double TPhenDB::calc_ln_multinom() {
    int total = 0;
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const int n = static_cast<int>(table[i]->count);
        total += n;
        sum += factln(n);
    }
    return factln(total) - sum;
}

// The gametes are read at their only position, while locus is the index in the allele data base
// and serves to count copies of each allele. Without a valid index no copies are counted, and the
// result is 0 with dof 0.
double TPhenDB::hw_chi_stat(TAlleleDB* alleles, int locus, char missing, int& dof) {
    dof = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TPhenotype* p = table[i];
        if (!p->gamete1 || !p->gamete2 || p->gamete1->alleles.count != 1 || p->gamete2->alleles.count != 1) {
            E.error(ERROR, "TPhenDB::hw_chi_stat", 118);
            return -1000.0;
        }
    }
    TLocus* the_locus =
        (alleles && locus >= 0 && locus < alleles->loci.count) ? alleles->loci.table[locus] : nullptr;
    const int32_t kinds = the_locus ? the_locus->alleles.count : 0;
    double* copies = new (std::nothrow) double[kinds > 0 ? kinds : 1]();
    if (!copies) {
        E.error(ERROR, "TPhenDB::hw_chi_stat(AllDB, sel_loci,   miss_data)", 0);
        return 0.0;
    }
    auto is_missing = [&](const TAllele* a) { return !a || a->name.c_str()[0] == missing; };
    auto add_copies = [&](const TAllele* a, double n) {
        if (!the_locus) return;
        const int pos = the_locus->find_allele_pos_by_name(a->name);
        if (pos >= 0) copies[pos] += n;
    };

    double N = 0.0;
    double G1 = 0.0;
    double het = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const TPhenotype* p = table[i];
        const TAllele* a = p->gamete1->alleles.table[0];
        const TAllele* b = p->gamete2->alleles.table[0];
        // One missing allele excludes the whole phenotype, so N, the genotype term and the allele
        // copies all describe the same individuals.
        if (is_missing(a) || is_missing(b)) continue;
        const double n = p->count;
        N += n;
        // Each list entry is taken as a genotype class of its own. Equal phenotypes must have been
        // merged beforehand, as check_pheno_redundancy does, or this term comes out too small.
        G1 += n_ln_n(n);
        if (!(*p->gamete1 == *p->gamete2)) het += n;
        add_copies(a, n);
        add_copies(b, n);
    }
    int k = 0;
    double A = 0.0;
    for (int32_t j = 0; j < kinds; ++j) {
        if (copies[j] > 0.0) {
            ++k;
            A += n_ln_n(copies[j]);
        }
    }
    delete[] copies;
    // With fewer than two alleles present there is nothing to test, and dof stays 0.
    if (k < 2) return 0.0;
    // k alleles form k(k + 1)/2 genotypes. Taking off 1 for the fixed total and k - 1 for the
    // estimated allele frequencies leaves k(k - 1)/2, for example 3 for three alleles.
    dof = k * (k - 1) / 2;
    const double ln2 = std::log(2.0);
    // Twice the log-likelihood with free genotype frequencies minus that under Hardy-Weinberg
    // proportions, where each heterozygote adds ln 2 for its two orders. Ten AA and ten BB give 2
    // * (-20 ln 2 + 40 ln 2), about 27.7.
    return 2.0 * ((G1 - n_ln_n(N)) - (A + het * ln2 - 2.0 * N * std::log(2.0 * N)));
}

int TPhenDB::get_num_of_deg_freed() {
    if (count == 0) return 1;
    // Each phenotype brings at most two new alleles per locus, hence four entries each. Both loci
    // share this array, while each has its own hash table of positions in it.
    TAllele** distinct = new TAllele*[4 * count];
    HashedPositions seen[2];
    seen[0].clear(2 * count);
    seen[1].clear(2 * count);
    int32_t found = 0;
    int32_t kinds[2] = {0, 0};
    // Counts an allele the first time it turns up at a locus. Alleles are told apart by address,
    // not by name.
    auto note = [&](int locus, TAllele* a) {
        const uint64_t hash = hash_pointer(a);
        if (seen[locus].find(hash, [&](int32_t k) { return distinct[k] == a; }) >= 0) return;
        distinct[found] = a;
        seen[locus].add(hash, found++);
        ++kinds[locus];
    };
    for (int32_t i = 0; i < count; ++i) {
        const TPhenotype* p = table[i];
        if (!p->gamete1 || !p->gamete2 || p->gamete1->alleles.count < 2 || p->gamete2->alleles.count < 2) {
            delete[] distinct;
            return 1;
        }
        note(0, p->gamete1->alleles.table[0]);
        note(0, p->gamete2->alleles.table[0]);
        note(1, p->gamete1->alleles.table[1]);
        note(1, p->gamete2->alleles.table[1]);
    }
    delete[] distinct;
    // Three alleles at the first locus and four at the second give 2 * 3 = 6. A locus with a
    // single allele gives 0.
    return (kinds[0] - 1) * (kinds[1] - 1);
}

double TPhenDB::compute_IF_coeff(TPopHaploDB* db) {
    TPopHaploDB read(10, 10);
    for (int32_t i = 0; i < count; ++i) {
        // Each phenotype enters as one individual whatever its count, and the division by 2 *
        // count below relies on that. The list should hold one phenotype per individual, as
        // explode_base leaves it.
        if (table[i]->gamete1) read.insert(*table[i]->gamete1, 1.0);
        if (table[i]->gamete2) read.insert(*table[i]->gamete2, 1.0);
    }
    for (int32_t i = 0; i < read.candidates.count; ++i)
        read.candidates.table[i]->freq /= 2.0 * count;

    double D = 0.0;
    int32_t matched = 0;
    for (int32_t i = 0; i < read.candidates.count; ++i) {
        const TPopHaplotype* h = read.candidates.table[i];
        TPopHaplotype* e = db->find(*h);
        if (e) {
            D += std::fabs(e->freq - h->freq);
            // The mark tells the second pass that this difference is already in D. Marks are not
            // cleared here, so they have to be 0 on entry.
            e->visited = 1;
            ++matched;
        } else {
            D += h->freq;
        }
    }
    // If every haplotype of db was matched, none is left that occurs only there, and the second
    // pass can be left out.
    if (matched != db->candidates.count) {
        for (int32_t i = 0; i < db->candidates.count; ++i) {
            TPopHaplotype* e = db->candidates.table[i];
            if (e->visited) continue;
            const TPopHaplotype* h = read.find(*e);
            if (h) {
                D += std::fabs(e->freq - h->freq);
                e->visited = 1;
            } else {
                D += e->freq;
            }
        }
    }
    // Equal distributions give D = 0 and a coefficient of 1; two with no haplotype in common give
    // D = 2 and 0. Frequencies 0.5 and 0.5 as read against 0.7 and 0.3 give D = 0.4 and 0.8.
    if_coeff = 1.0 - 0.5 * D;
    return if_coeff;
}

// Returns a fraction from 0 to 1, weighted by the whole part of the counts. Needs genotypes with
// current expected frequencies, so the expansion and update_genotypes come first.
double TPhenDB::percent_correct_gametic_phase(std::ostream& os) {
    phased_individuals = 0;
    correctly_phased = 0;
    double total = 0.0;
    double correct = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const TPhenotype* p = table[i];
        // A phenotype that was never expanded has no phase to check.
        if (p->genotypes.count == 0) continue;
        TGenotype* const* g = p->genotypes.table;
        double S = 0.0;
        int32_t best = 0;
        for (int32_t j = 0; j < p->genotypes.count; ++j) {
            S += g[j]->exp_freq;
            // The strict comparison lets the earliest genotype win a tie.
            if (g[j]->exp_freq > g[best]->exp_freq) best = j;
        }
        const TGenotype* b = g[best];
        // The state of the stream governs only the report; the counting goes on when nothing can
        // be written.
        if (os.good()) {
            os << "Phenotype : ";
            put_int(os, i + 1, 0);
            os << " (freq: ";
            put_in_stream_format(os, p->count);
            os << ")\n"
               << "\tCorrect genotype      : \t";
            os.setf(std::ios::fixed, std::ios::floatfield);
            os.precision(5);
            // The first genotype is taken to be the phase as read, so the genotypes must still be
            // in the order of the expansion. The verdict below compares haplotypes and does not
            // depend on this.
            put_in_stream_format(os, g[0]->exp_freq / S);
            os << "\t[";
            if (p->gamete1) os << *p->gamete1;
            os << "] & [";
            if (p->gamete2) os << *p->gamete2;
            os << "]"
               << "\n\tMost likely genotype  : \t";
            put_in_stream_format(os, b->exp_freq / S);
            os << "\t[" << *b->first << "] & [" << *b->second << "]\t";
        }
        // The two haplotypes may match the gametes in either order, since a genotype has no first
        // or second copy in substance.
        bool ok = false;
        if (p->gamete1 && p->gamete2)
            ok = (*b->first == *p->gamete1 && *b->second == *p->gamete2) ||
                 (*b->first == *p->gamete2 && *b->second == *p->gamete1);
        const int n = static_cast<int>(p->count);
        // With fewer than two heterozygous loci there is only one possible phase. Such individuals
        // are left out of these two members but still count in the returned share.
        if (p->hetero_loci >= 2) {
            phased_individuals += n;
            if (ok) correctly_phased += n;
        }
        total += n;
        if (ok) correct += n;
        if (os.good()) os << (ok ? "Phase OK\n" : "Bad phase\n");
    }
    return total > 0.0 ? correct / total : 0.0;
}
