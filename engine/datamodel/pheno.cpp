// A phenotype and its genotypes (TGenotype, TPhenotype): copies, the
// expansion of a phenotype into its possible genotypes, restrictions to loci,
// resampled phenotypes, reading and the writers. The phenotypes of a sample
// (TPhenDB) are in pheno_db.cpp.
#include "pheno.h"

#include <climits>
#include <istream>
#include <new>
#include <ostream>

#include "../foundation/public.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "colout.h"
#include "dmcommon.h"
#include "hashpos.h"

using datamodel_detail::out_of_memory;
using datamodel_detail::recessive_allele;

namespace {
// Work storage of the phenotype expansion, kept from one expansion to the
// next so that expanding a sample allocates only what it stores (the engine
// runs one computation at a time).
struct ExpansionWork {
    // A base-2 counter with the lowest digit first; binary_inc may carry one place past the last
    // locus, so it is longer than the number of loci.
    int* digits = nullptr;
    int32_t* het = nullptr;
    TAllele** recessive = nullptr;
    // The starting value -1 makes even a phenotype of 0 loci allocate the arrays, because 0 > -1.
    int32_t room = -1;
    TPopHaplotype w1;
    TPopHaplotype w2;
    // Genotypes of the phenotype being expanded, by their unordered pair.
    HashedPositions pairs;

    // The recessive array holds borrowed allele pointers, so the array is freed and the alleles
    // are not.
    ~ExpansionWork() {
        delete[] digits;
        delete[] het;
        delete[] recessive;
    }

    // Arrays for `loci` loci: the base-2 counter (with room for the carry)
    // zeroed, the heterozygous positions and the recessive allele per locus.
    void prepare(int32_t loci) {
        if (loci > room) {
            delete[] digits;
            delete[] het;
            delete[] recessive;
            // The pointers and room are reset before the new allocations, so that if one of them
            // throws, the next prepare or the destructor finds null or valid arrays and never
            // frees one twice.
            digits = nullptr;
            het = nullptr;
            recessive = nullptr;
            room = -1;
            digits = new int[loci + 6];
            het = new int32_t[loci + 1];
            recessive = new TAllele*[loci + 1];
            room = loci;
        }
        for (int32_t k = 0; k < loci + 6; ++k)
            digits[k] = 0;
        w1.reset_empty();
        w2.reset_empty();
    }
};

// There is one shared instance, built on first use. A ConfigurationFilter called during an
// expansion must not start another expansion, which would overwrite the counter and both work
// haplotypes.
ExpansionWork& expansion_work() {
    static ExpansionWork work;
    return work;
}

// The two addresses are put in order first, so (a, b) and (b, a) hash alike, as same_pair
// requires. The hash depends on addresses and holds only while the candidates stay where they are.
uint64_t pair_hash(const TPopHaplotype* a, const TPopHaplotype* b) {
    if (b < a) {
        const TPopHaplotype* t = a;
        a = b;
        b = t;
    }
    return hash_step(hash_pointer(a), reinterpret_cast<uintptr_t>(b));
}

// Comparing addresses is enough because TPopHaploDB::insert returns the same stored candidate for
// equal allele vectors.
bool same_pair(const TGenotype* g, const TPopHaplotype* s1, const TPopHaplotype* s2) {
    return (g->first == s1 && g->second == s2) || (g->first == s2 && g->second == s1);
}
} // namespace

// ---------------------------------------------------------------------------
// TGenotype

bool sorts_before(const TGenotype& u, const TGenotype& v) {
    // The larger expected frequency counts as coming first, so sorting with this order lists
    // genotypes by decreasing frequency.
    return u.exp_freq > v.exp_freq;
}

// Prints the genotype's share of total, which must not be 0; print_detailed_genotypes passes the
// phenotype's prob. The blank field of width 13 puts the second haplotype under the first.
std::ostream& TGenotype::print_genot(std::ostream& os, const double& total) {
    set_fixed_flags(os, 5);
    put_fixed(os, exp_freq / total, 13, 5);
    os << " " << *first << "\n";
    put_right(os, " ", 13);
    os << " " << *second << std::endl;
    return os;
}

std::ostream& operator<<(std::ostream& os, const TGenotype& g) {
    set_fixed_flags(os, 5);
    put_fixed(os, g.exp_freq, 13, 5);
    os << " " << *g.first << "\n";
    put_right(os, " ", 13);
    os << " " << *g.second << "\n";
    return os;
}

std::ostream& TGenotype::printGenotFreqs(std::ostream& os, const int& k, const double& total) {
    set_fixed_flags(os, 6);
    put_int(os, k + 1, 5);
    os << "\t";
    put_fixed(os, exp_freq / total, 12, 6);
    os << "\t";
    put_fixed(os, exp_freq, 12, 6);
    os << "\t";
    // This is the row number given by the last TPopHaploDB::print, so that table has to be printed
    // first for the numbers to match; a negative number marks a haplotype it did not list.
    put_int(os, first->number, 12);
    os << "\t" << *first << "\n";
    put_right(os, " ", 5);
    os << "\t";
    put_right(os, " ", 12);
    os << "\t";
    put_right(os, " ", 12);
    os << "\t";
    put_int(os, second->number, 12);
    os << "\t" << *second << "\n";
    return os;
}

// ---------------------------------------------------------------------------
// TPhenotype: construction and copies

TPhenotype::TPhenotype()
    : id("UNKNOWN"), count(0.0), rel_freq(0.0), prob(0.0), num_configurations(0), gamete1(nullptr),
      gamete2(nullptr), genotypes(15, 50), cursor(nullptr), duplicate(0), hetero_loci(0), homozygous(0) {}

// Makes its own haplotype objects from h1 and h2, while the alleles in them stay shared. A null
// argument leaves that gamete null, and k in decimal becomes the identifier.
TPhenotype::TPhenotype(const TPopHaplotype* h1, const TPopHaplotype* h2, const int& k) : TPhenotype() {
    char number[16];
    my_itoa(k, number, sizeof number, 10);
    id = number;
    count = 1.0;
    try {
        if (h1) gamete1 = new TPopHaplotype(*h1);
        if (h2) gamete2 = new TPopHaplotype(*h2);
    } catch (const std::bad_alloc&) {
        out_of_memory("TPhenotype::TPhenotype(TPopHaplotype* , TPopHaplotype* , int)");
    }
}

// Delegating to the default constructor first gives null gametes and an empty genotype list, which
// the assignment reads and clears.
TPhenotype::TPhenotype(const TPhenotype& p) : TPhenotype() {
    id = "";
    *this = p;
}

TPhenotype::~TPhenotype() {
    delete_pheno();
    delete gamete1;
    delete gamete2;
}

namespace {
// target becomes a copy of source (null when source is null), reusing the
// target's object when both exist.
void copy_gamete(TPopHaplotype*& target, const TPopHaplotype* source) {
    // The target is a reference to the member pointer, so deleting or allocating here changes the
    // phenotype itself.
    if (!source) {
        delete target;
        target = nullptr;
    } else if (target) {
        *target = *source;
    } else {
        target = new TPopHaplotype(*source);
    }
}
} // namespace

TPhenotype& TPhenotype::operator=(const TPhenotype& p) {
    // Without this test a self-assignment would empty the genotype list before copying from it.
    if (this == &p) return *this;
    id = p.id;
    count = p.count;
    rel_freq = p.rel_freq;
    prob = p.prob;
    num_configurations = p.num_configurations;
    hetero_loci = p.hetero_loci;
    homozygous = p.homozygous;
    try {
        copy_gamete(gamete1, p.gamete1);
        copy_gamete(gamete2, p.gamete2);
    } catch (const std::bad_alloc&) {
        // Both gametes are dropped when either copy fails, so the phenotype never holds one new
        // and one old gamete.
        delete gamete1;
        delete gamete2;
        gamete1 = gamete2 = nullptr;
        out_of_memory("TPhenotype::operator=()");
    }
    // This also sets the cursor to null; the cursor of p is not carried over.
    kill_gen_list();
    for (int32_t i = 0; i < p.genotypes.count; ++i) {
        TGenotype* g = new TGenotype(*p.genotypes.table[i]);
        if (!genotypes.Add(g)) {
            delete g;
            out_of_memory("TPhenotype::operator=()");
        }
    }
    text1 = p.text1;
    text2 = p.text2;
    duplicate = p.duplicate;
    return *this;
}

// Empties the texts, the genotypes and the allele tables, but keeps the gamete objects for reuse
// and leaves numbers such as count and prob as they were.
void TPhenotype::delete_pheno() {
    if (gamete1) gamete1->alleles.Flush();
    if (gamete2) gamete2->alleles.Flush();
    id = "";
    text1 = "";
    text2 = "";
    kill_gen_list();
}

void TPhenotype::kill_gen_list() {
    genotypes.Flush();
    cursor = nullptr;
}

// ---------------------------------------------------------------------------
// TPhenotype: phase and genotypes

bool TPhenotype::operator==(const TPhenotype& q) const {
    // Without a first gamete there are no alleles to compare, and the counts decide.
    if (!gamete1) return count == q.count;
    const int32_t loci = gamete1->alleles.count;
    if (loci <= 0) return true;
    if (!gamete2 || !q.gamete1 || !q.gamete2) return false;
    // The loops below run over the loci of this phenotype's first gamete, so the three other
    // tables must be at least that long.
    if (gamete2->alleles.count < loci || q.gamete1->alleles.count < loci || q.gamete2->alleles.count < loci)
        return false;
    TAllele* const* a = gamete1->alleles.table;
    TAllele* const* b = gamete2->alleles.table;
    TAllele* const* c = q.gamete1->alleles.table;
    TAllele* const* d = q.gamete2->alleles.table;
    // Each locus is compared as an unordered pair, so phase does not matter: gametes (a, x) and
    // (b, y) equal gametes (a, y) and (b, x).
    for (int32_t l = 0; l < loci; ++l)
        if (!((a[l] == c[l] && b[l] == d[l]) || (c[l] == b[l] && a[l] == d[l]))) return false;
    return true;
}

// Alleles are compared by address over the loci both gametes have. The result is stored in
// hetero_loci as well as returned, and is 0 when a gamete is missing.
int TPhenotype::count_hetero_loci() {
    int h = 0;
    if (gamete1 && gamete2) {
        const int32_t loci =
            gamete1->alleles.count < gamete2->alleles.count ? gamete1->alleles.count : gamete2->alleles.count;
        for (int32_t l = 0; l < loci; ++l)
            if (gamete1->alleles.table[l] != gamete2->alleles.table[l]) ++h;
    }
    hetero_loci = h;
    return h;
}

// Adds 1 to a binary number whose lowest digit is bits[0]: 1,1,0 becomes 0,0,1. When the first n
// digits are all 1 the carry is written to bits[n], so the array needs at least n + 1 entries.
void TPhenotype::binary_inc(int* bits, const int& n) {
    int i = 0;
    while (i < n && bits[i] == 1)
        bits[i++] = 0;
    bits[i] = 1;
}

int32_t TPhenotype::shared_loci() const {
    if (!gamete1 || !gamete2) return 0;
    return gamete1->alleles.count < gamete2->alleles.count ? gamete1->alleles.count : gamete2->alleles.count;
}

int64_t TPhenotype::configuration_count(const int& recessive) const {
    if (!gamete1 || !gamete2) return 0;
    const int32_t loci = shared_loci();
    int32_t H = 0;
    for (int32_t l = 0; l < loci; ++l)
        if (gamete1->alleles.table[l] != gamete2->alleles.table[l]) ++H;
    // Phase mode enumerates the phases of the heterozygous loci, the first one
    // fixed (2^(H-1) configurations); recessive mode also lets every
    // homozygous-looking locus carry the recessive allele (2^L).
    if (H == loci || recessive == 0) {
        // A non-zero count left by an earlier expansion is returned instead of a new one. Code
        // that changes the loci therefore sets it to 0, as copy_restricted and build_resam_pheno
        // do.
        if (num_configurations != 0) return num_configurations;
        if (H <= 1) return 1;
        // Four heterozygous loci give 2^3 = 8. The bound keeps the shift inside a signed 64-bit
        // number, and INT64_MAX stands for a count too large to expand.
        return H - 1 < 63 ? int64_t(1) << (H - 1) : INT64_MAX;
    }
    return loci < 63 ? int64_t(1) << loci : INT64_MAX;
}

int64_t TPhenotype::individuals_one_by_one() const {
    // The count of a class of individuals may come out of a division a hair
    // below a whole number.
    const double n = count + 0.0001;
    // Written as a negated comparison so that a count that is not a number also gives 0. A count
    // of 2.99995 becomes 3.00005 and yields 3.
    if (!(n >= 1.0)) return 0;
    // The limit lies below 2^63, about 9.22e18, so the conversion cannot overflow.
    return n < 9.0e18 ? static_cast<int64_t>(n) : INT64_MAX;
}

void TPhenotype::build_genotypes(TPopHaploDB& candidates, TAlleleDB* alleles, const int& recessive,
                                 bool alt) {
    const ExpansionPlaces places{"TPhenotype::build_genotypes()", "TPhenotype::build_genotypes"};
    expand_configurations(candidates, alleles, recessive, alt, places, nullptr, nullptr);
}

// Writes each configuration into two work haplotypes, inserts both into candidates and appends a
// genotype pointing to the stored pair unless that pair is already listed. Genotypes from earlier
// calls are kept. Each accepted configuration adds 1 to both candidates' frequencies, even when
// its genotype is known, so these end as occurrence counts.
void TPhenotype::expand_configurations(TPopHaploDB& candidates, TAlleleDB* alleles, const int& recessive,
                                       bool alt, const ExpansionPlaces& places, ConfigurationFilter accept,
                                       void* context, const ConfigurationList* listed) {
    if (!gamete1 || !gamete2) return;
    const int32_t loci = shared_loci();
    TAllele* const* g1 = gamete1->alleles.table;
    TAllele* const* g2 = gamete2->alleles.table;

    int32_t H = 0;
    for (int32_t l = 0; l < loci; ++l)
        if (g1[l] != g2[l]) ++H;
    hetero_loci = H;
    // In recessive mode a phenotype that looks homozygous may still hide a recessive allele, so
    // the flag, which lets update_gen_prob look at a single genotype, is set only without one.
    homozygous = (H == 0 && recessive == 0) ? 1 : 0;
    // When every locus is heterozygous a recessive allele has nowhere to hide, so phases alone are
    // enumerated even in recessive mode.
    const bool phase_mode = H == loci || recessive == 0;
    // Configurations listed by the caller are visited whatever their number
    // of heterozygous loci: only the enumeration of all of them is bounded.
    if (!phase_mode) listed = nullptr;
    if (H > 32 && !listed) {
        E.error(ERROR, places.refusal, 114);
        return;
    }

    const int64_t configurations = listed ? listed->count : configuration_count(recessive);
    // A count that does not fit the signed 32-bit counter is beyond any
    // expansion: refused, like too many heterozygous loci.
    if (configurations > INT32_MAX) {
        // Counted afresh, 32 heterozygous loci pass the test above but give 2^31 = 2147483648, one
        // more than INT32_MAX, and are refused here.
        num_configurations = 0;
        E.error(ERROR, places.refusal, 114);
        return;
    }
    const int32_t C = static_cast<int32_t>(configurations);

    ExpansionWork& work = expansion_work();
    try {
        work.prepare(loci);
    } catch (const std::bad_alloc&) {
        out_of_memory(places.refusal);
    }
    int* b = work.digits;
    int32_t* het = work.het;
    // The positions come out in ascending order; het[0] is the locus whose phase stays fixed.
    for (int32_t l = 0, k = 0; l < loci; ++l)
        if (g1[l] != g2[l]) het[k++] = l;
    // The recessive allele is looked up once per locus rather than once per configuration.
    // Heterozygous loci get null, which is never read because they take the swapping branch.
    if (!phase_mode)
        for (int32_t l = 0; l < loci; ++l)
            work.recessive[l] = g1[l] == g2[l] ? recessive_allele(alleles, g1[l], alt) : nullptr;

    // Few genotypes are compared directly; more go through an index of pairs.
    const bool indexed = genotypes.count + C > 16;
    if (indexed) {
        // The share of new configurations in the size is capped at 4096, so a very large count
        // does not ask for a matching amount of memory up front.
        work.pairs.clear(genotypes.count + (C < 4096 ? C : 4096));
        // Genotypes already in the list are entered first, so that pairs found by an earlier
        // expansion are recognised. The index stores positions in the genotype table, so that
        // table must not be reordered during the loop.
        for (int32_t i = 0; i < genotypes.count; ++i) {
            const TGenotype* g = genotypes.table[i];
            if (work.pairs.find(pair_hash(g->first, g->second), [&](int32_t k) {
                    return same_pair(genotypes.table[k], g->first, g->second);
                }) < 0)
                work.pairs.add(pair_hash(g->first, g->second), i);
        }
    }

    // Reset only now because configuration_count above reads the old value. From here on it counts
    // the genotypes this call adds.
    num_configurations = 0;
    TPopHaplotype& w1 = work.w1;
    TPopHaplotype& w2 = work.w2;
    for (int32_t c = 0; c < C; ++c) {
        if (listed) {
            // Each listed configuration is a row of 64-bit words with bit k as digit k; digit 70
            // is bit 6 of word 1. The digits are rewritten on every turn, so the increment at the
            // loop's end has no effect on them.
            const uint64_t* bits = listed->bits + static_cast<int64_t>(c) * listed->words;
            for (int32_t k = 0; k + 1 < H; ++k)
                b[k] = static_cast<int>((bits[k / 64] >> (k % 64)) & 1u);
        }
        // Both work haplotypes start again from the gametes, since the previous turn swapped
        // alleles in them. The table pointers are taken after the copy because it may replace the
        // tables.
        w1 = *gamete1;
        w2 = *gamete2;
        // The copy also brings over the gamete's own mark, which would otherwise pass for one set
        // by this configuration.
        w1.recessive = 0;
        w2.recessive = 0;
        TAllele** a1 = w1.alleles.table;
        TAllele** a2 = w2.alleles.table;
        if (phase_mode) {
            // The first heterozygous locus keeps its phase, so each unordered
            // pair is met once and configuration 0 is the phase as read.
            for (int32_t k = 0; k + 1 < H; ++k) {
                if (b[k] != 1) continue;
                // Digit k governs heterozygous locus k + 1. With heterozygous loci 1, 3 and 4, the
                // digits 1,0 swap locus 3 only, and two digits give the 4 phases.
                const int32_t l = het[k + 1];
                TAllele* t = a1[l];
                a1[l] = a2[l];
                a2[l] = t;
            }
        } else {
            // Here each locus has its own digit, so mirrored pairs turn up twice and are caught by
            // the search for known pairs. With A/B at one locus, C/C at the next and recessive R,
            // the four configurations give three genotypes: AC with BC (met twice), AC with BR,
            // and BC with AR.
            for (int32_t l = 0; l < loci; ++l) {
                if (b[l] != 1) continue;
                if (a1[l] != a2[l]) {
                    TAllele* t = a1[l];
                    a1[l] = a2[l];
                    a2[l] = t;
                } else {
                    // Heterozygous for the observed and the recessive allele.
                    // A locus without a recessive allele, or showing it, stays.
                    TAllele* r = work.recessive[l];
                    if (r && a1[l] != r) {
                        a2[l] = r;
                        // When the haplotype is new, the mark goes into the copy that insert
                        // stores, and assign_rand_init_freq then gives that candidate the fixed
                        // weight 1.
                        w2.recessive = 1;
                    }
                }
            }
        }

        if (accept && !accept(w1, w2, context)) {
            // A rejected configuration must still advance the counter, or the next turn would
            // build the same one again. It leaves nothing in candidates, because the filter runs
            // before the insertions.
            binary_inc(b, loci);
            continue;
        }
        // The second haplotype goes in first, which fixes the order of the candidates and so which
        // random number each receives in assign_rand_init_freq. Equal haplotypes yield the same
        // pointer twice, and this is how later steps recognise a homozygote.
        TPopHaplotype* s2 = candidates.insert(w2, 1.0);
        TPopHaplotype* s1 = candidates.insert(w1, 1.0);

        bool known = false;
        const uint64_t hash = indexed ? pair_hash(s1, s2) : 0;
        if (indexed) {
            known =
                work.pairs.find(hash, [&](int32_t k) { return same_pair(genotypes.table[k], s1, s2); }) >= 0;
        } else {
            for (int32_t i = 0; i < genotypes.count && !known; ++i)
                known = same_pair(genotypes.table[i], s1, s2);
        }
        if (!known) {
            TGenotype* g = new TGenotype;
            g->first = s1;
            g->second = s2;
            if (!genotypes.Add(g)) {
                delete g;
                out_of_memory(places.addition);
            }
            if (indexed) work.pairs.add(hash, genotypes.count - 1);
            ++num_configurations;
        }
        binary_inc(b, loci);
    }
    // The work haplotypes keep no pointers into this sample's alleles.
    w1.alleles.Flush();
    w2.alleles.Flush();
}

// Expected genotype frequencies from the current haplotype frequencies under random mating: p
// squared for a homozygote, 2pq otherwise. With p = 0.3 and q = 0.2 a heterozygote gets 0.12; if
// the only other genotype has 0.04, prob is 0.16 and the relative frequencies are 0.75 and 0.25.
void TPhenotype::update_gen_prob() {
    prob = 0.0;
    TGenotype** table = genotypes.table;
    const int32_t n = genotypes.count;
    if (homozygous) {
        if (n > 0) {
            const double p = table[0]->first->freq;
            table[0]->exp_freq = p * p;
            prob = p * p;
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            TGenotype* g = table[i];
            const double p1 = g->first->freq;
            const double e = g->first == g->second ? p1 * p1 : 2.0 * p1 * g->second->freq;
            g->exp_freq = e;
            prob += e;
        }
    }
    // When no genotype has a positive expectation the division is skipped and the relative
    // frequencies keep their earlier values.
    if (prob != 0.0)
        for (int32_t i = 0; i < n; ++i)
            table[i]->rel_freq = table[i]->exp_freq / prob;
}

// Shares the phenotype's count among its haplotypes by the relative frequencies, which
// update_gen_prob must have set. With count 10 and share 0.75 both haplotypes gain 7.5, and a
// homozygote gains it twice. The amounts are added to whatever the candidates already hold.
void TPhenotype::update_hapl_freq_in_genotypes() {
    TGenotype** table = genotypes.table;
    for (int32_t i = 0; i < genotypes.count; ++i) {
        TGenotype* g = table[i];
        const double w = g->rel_freq * count;
        g->second->freq += w;
        g->first->freq += w;
    }
}

// Probability of the phenotype if the loci were independent: the product of both alleles' count
// values, taken as frequencies, doubled at each heterozygous locus. Values 0.5 and 0.2 at one
// locus give 2 * 0.5 * 0.2 = 0.2. An allele that is null or not present contributes no factor and
// raises a warning.
double TPhenotype::link_equil_pheno_prob() {
    if (!gamete1 || !gamete2) return 1.0;
    const int32_t loci =
        gamete1->alleles.count < gamete2->alleles.count ? gamete1->alleles.count : gamete2->alleles.count;
    double p = 1.0;
    for (int32_t l = 0; l < loci; ++l) {
        const TAllele* a = gamete1->alleles.table[l];
        const TAllele* b = gamete2->alleles.table[l];
        bool skipped = false;
        if (a && a->present)
            p *= a->count;
        else
            skipped = true;
        if (b && b->present)
            p *= b->count;
        else
            skipped = true;
        if (a != b) p *= 2.0;
        if (skipped) E.error(WARNING, "TPhenotype::link_equil_pheno_prob()", 115);
    }
    return p;
}

void TPhenotype::set_pseudo_hapl(const TPopHaplotype& h, const int& which) {
    // Any other value of which is ignored without a message.
    if (which != 0 && which != 1) return;
    TPopHaplotype*& g = which == 0 ? gamete1 : gamete2;
    try {
        copy_gamete(g, &h);
    } catch (const std::bad_alloc&) {
        delete g;
        g = nullptr;
        out_of_memory("TPhenotype::set_pseudo_hapl()");
    }
}

TPhenotype& TPhenotype::copy_restricted(const int* loci, const TPhenotype& p, RestrictGamete restrict,
                                        int hetero, const char* place) {
    // Restricting a phenotype to part of itself works from a temporary copy, because the gametes
    // are emptied below before the source is read.
    if (this == &p) {
        TPhenotype source(p);
        return copy_restricted(loci, source, restrict, hetero, place);
    }
    try {
        if (!gamete1) gamete1 = new TPopHaplotype;
        if (!gamete2) gamete2 = new TPopHaplotype;
    } catch (const std::bad_alloc&) {
        out_of_memory(place);
    }
    // Emptied first, so that a gamete p does not have ends up empty here instead of keeping old
    // alleles.
    gamete1->reset_empty();
    gamete2->reset_empty();
    id = p.id;
    count = p.count;
    rel_freq = p.rel_freq;
    prob = p.prob;
    num_configurations = 0;
    // The value passed in is stored without a recount on the kept loci; count_hetero_loci and
    // expand_configurations set it from the alleles.
    hetero_loci = hetero;
    if (p.gamete1) (gamete1->*restrict)(loci, *p.gamete1);
    if (p.gamete2) (gamete2->*restrict)(loci, *p.gamete2);
    text1 = p.text1;
    text2 = p.text2;
    duplicate = 0;
    // The old genotypes point to haplotypes over the former loci and no longer fit.
    kill_gen_list();
    return *this;
}

TPhenotype& TPhenotype::build_sub_phenotype(const int* mask, const TPhenotype& p) {
    return copy_restricted(mask, p, &TPopHaplotype::build_sub_haplotype, 0,
                           "TPhenotype::build_sub_phenotype()");
}

TPhenotype& TPhenotype::copy_restricted_pheno(const int* sel, const TPhenotype& p) {
    return copy_restricted(sel, p, &TPopHaplotype::copy_restricted_hapl, p.hetero_loci,
                           "TPhenotype::copy_restricted_pheno()");
}

namespace {
// The first-locus allele of the haplotype whose cumulative interval
// (cum[i], cum[i+1]] holds u. A draw outside every interval (u = 0, or u
// above a total a little below 1) takes the nearest non-empty interval: the
// first one for u = 0, the last one otherwise.
TAllele* draw_allele(double u, const double* cum, int len, TPopHaploDB& db) {
    int chosen = -1;
    if (u > 0.0) {
        // cum needs len + 1 entries. With cum = 0, 0.2, 0.2, 1 a draw of 0.2 takes haplotype 0 and
        // 0.5 takes haplotype 2; haplotype 1 has an empty interval and is never drawn.
        for (int i = 0; i < len; ++i)
            if (u <= cum[i + 1]) {
                chosen = i;
                break;
            }
        if (chosen < 0)
            for (int i = len - 1; i >= 0; --i)
                if (cum[i + 1] > cum[i]) {
                    chosen = i;
                    break;
                }
    } else {
        // A draw of 0 is handled apart because the test u <= cum[i + 1] would accept a first
        // interval that is empty.
        for (int i = 0; i < len; ++i)
            if (cum[i + 1] > cum[i]) {
                chosen = i;
                break;
            }
    }
    // Null results when every interval is empty or the position lies beyond the stored candidates.
    if (chosen < 0 || chosen >= db.candidates.count) return nullptr;
    const TPopHaplotype* h = db.candidates.table[chosen];
    return h->alleles.count > 0 ? h->alleles.table[0] : nullptr;
}
} // namespace

void TPhenotype::build_resam_pheno(const int& n, const int& k, double* cumA, const int& lenA, double* cumB,
                                   const int& lenB, TPopHaploDB& dbA, TPopHaploDB& dbB, int32_t& seed,
                                   TAlleleDB* alleles, TAllele* recA, TAllele* recB) {
    (void)alleles;
    try {
        if (!gamete1) gamete1 = new TPopHaplotype;
        if (!gamete2) gamete2 = new TPopHaplotype;
    } catch (const std::bad_alloc&) {
        out_of_memory("TPhenotype::build_resam_pheno()");
    }
    gamete1->reset_empty();
    gamete2->reset_empty();
    char number[16];
    my_itoa(k, number, sizeof number, 10);
    id = number;
    count = 1.0;
    prob = 0.0;
    num_configurations = 0;
    hetero_loci = 2;
    rel_freq = 1.0 / n;

    // The draws are separate statements in a fixed order, A, B, A, B, so that a given seed always
    // produces the same phenotype.
    TAllele* a1 = draw_allele(ran3(&seed), cumA, lenA, dbA);
    TAllele* b1 = draw_allele(ran3(&seed), cumB, lenB, dbB);
    TAllele* a2 = draw_allele(ran3(&seed), cumA, lenA, dbA);
    TAllele* b2 = draw_allele(ran3(&seed), cumB, lenB, dbB);
    // A recessive allele is hidden by the other allele of its locus; two
    // recessive alleles show themselves.
    if (a1 == recA) a1 = a2;
    // This test sees the a1 already replaced above: R with X becomes X, X in either order, while R
    // with R stays as it is. The B locus works the same way.
    if (a2 == recA) a2 = a1;
    if (b1 == recB) b1 = b2;
    if (b2 == recB) b2 = b1;
    gamete1->build_sampled_haplo(k, a1, b1);
    gamete2->build_sampled_haplo(k + 1, a2, b2);
    text1 = "";
    text2 = "";
}

// Steps over the data of one phenotype in the stream and reports whether they could be read; no
// field of the phenotype is set.
bool TPhenotype::read_data(std::istream& in, TDataType type, char missing) {
    switch (type) {
    case DNA: {
        my_string word;
        in >> word;
        if (word.is_null()) E.error(ERROR, "TPhenotype::read_data()", 63);
        return true;
    }
    case RFLP:
    case STANDARD: {
        const bool dash = type == RFLP;
        auto allowed = [&](char c) { return c == '0' || c == '1' || (dash && c == '-') || c == missing; };
        char c;
        for (;;) {
            // Characters before the first data symbol are skipped, but the end of the input or a
            // closing brace means that there are no data.
            if (!in.get(c) || c == '}') {
                E.error(ERROR, "TPhenotype::read_data()", 112);
                return false;
            }
            if (allowed(c)) break;
        }
        // Reads through the run of data symbols; the first character after it is consumed too.
        while (allowed(c) && in.get(c)) {
        }
        return true;
    }
    case FREQUENCY:
        return true;
    default:
        E.error(ERROR, "TPhenotype::read_data", 113);
        return false;
    }
}

// ---------------------------------------------------------------------------
// TPhenotype: writers

std::ostream& operator<<(std::ostream& os, const TPhenotype& p) {
    set_fixed_flags(os, 3);
    os << project_text(p.id, 15);
    put_fixed(os, p.count, 13, 3);
    os << " ";
    if (p.gamete1) os << *p.gamete1;
    os << "\n";
    put_right(os, " ", 15);
    put_right(os, " ", 13);
    os << " ";
    if (p.gamete2) os << *p.gamete2;
    os << std::endl;
    return os;
}

std::ostream& TPhenotype::print_detailed_genotypes(std::ostream& os) {
    // Before an expansion there are no genotypes, and the phenotype is written as its two gametes.
    if (genotypes.count == 0) return os << *this;
    os << project_text(id);
    set_fixed_flags(os, 3);
    put_fixed(os, count, 15, 3);
    os << "\n";
    // Leaving out genotypes of expectation 0 also protects the division by prob, which
    // update_gen_prob must have brought up to date.
    for (int32_t i = 0; i < genotypes.count; ++i)
        if (genotypes.table[i]->exp_freq > 0.0) genotypes.table[i]->print_genot(os, prob);
    return os;
}

// Changes the phenotype while printing: prob and the expected frequencies are recomputed and the
// genotypes reordered, so their order of creation is lost.
std::ostream& TPhenotype::printGenotypeFreqs(std::ostream& os, const int& k, const double& threshold) {
    if (genotypes.count == 0) {
        prob = 0.0;
        return os << "\nGenotypes are undefined for this phenotype...\n";
    }
    TGenotype** table = genotypes.table;
    const int32_t n = genotypes.count;
    // Expected frequencies with the inbreeding weights that the estimation
    // left in the haplotypes (0 without inbreeding).
    prob = 0.0;
    // With weight 0 these are the usual p squared and 2pq. A homozygote with p = 0.3 and weight 1
    // gets 0.09 * (1 + 0.3 * 0.7) = 0.1089 instead of 0.09.
    for (int32_t i = 0; i < n; ++i) {
        TGenotype* g = table[i];
        const double p1 = g->first->freq;
        if (g->first == g->second)
            g->exp_freq = p1 * p1 * (1.0 + p1 * (1.0 - p1) * g->first->inbreeding_weight);
        else
            g->exp_freq = 2.0 * p1 * g->second->freq * (1.0 - g->second->inbreeding_weight);
        prob += g->exp_freq;
    }

    set_fixed_flags(os, 6);
    os << "\n================\n"
       << "Phenotype #";
    put_int(os, k + 1, 5);
    os << "\n"
       << "================\n";
    const int width = id.length() + 2;
    put_right(os, "Name", width);
    os << "\t";
    put_right(os, "Abs. Freq.", 12);
    os << "\t";
    put_right(os, "Rel. Freq.\n", 12);
    os << project_text(id, width);
    os << "\t";
    // The cast drops any fraction of the count.
    put_int(os, static_cast<long long>(count), 7);
    os << "\t";
    put_fixed(os, prob, 18, 6);
    os << "\n\n";

    // The most likely genotype first, then the others by decreasing expected
    // frequency.
    int32_t best = 0;
    for (int32_t i = 1; i < n; ++i)
        if (table[i]->exp_freq > table[best]->exp_freq) best = i;
    TGenotype* t = table[0];
    table[0] = table[best];
    table[best] = t;
    // The sort counts from 1, so it orders entries 1 to n - 1 and leaves the best genotype, just
    // moved to entry 0, in place.
    genotypes.heapsort(n - 1, table);

    os << "List of genotypes (";
    put_int(os, n, 5);
    os << ")\n"
       << "-------------------------\n";
    put_right(os, "Gen. #", 5);
    os << "\t";
    put_right(os, "Rel. Freq.", 12);
    os << "\t";
    put_right(os, "Exp. Freq.", 12);
    os << "\t";
    put_right(os, "Hapl. IDs", 12);
    os << "\t"
       << "Haplotypes\n";
    // The threshold applies to the share within the phenotype, and the printed number is the rank
    // after sorting. If prob is 0 the quotient 0/0 compares false and nothing is listed.
    for (int32_t i = 0; i < n; ++i)
        if (table[i]->exp_freq / prob > threshold) table[i]->printGenotFreqs(os, i, prob);
    return os;
}
