#include "hpopdb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <ostream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "colout.h"
#include "dmcommon.h"

using datamodel_detail::largest_float;
using datamodel_detail::out_of_memory;

namespace {
const char* name_of(const TAllele* a) {
    return a ? a->name.c_str() : "";
}

// One allele of a haplotype in a result table, with the locus separator
// after it when one is in use; both come from the project.
void put_allele(std::ostream& out, const TAllele* a, char separator) {
    out << project_text(name_of(a));
    if (separator) {
        const char text[2] = {separator, '\0'};
        out << project_text(text);
    }
}
} // namespace

// ---------------------------------------------------------------------------
// TPopHaplotype

TPopHaplotype::TPopHaplotype()
    : freq(0.0), prev_freq(0.0), freq_sd(0.0), freq_sum(0.0), alleles(9, 50), separator(' '), D(0.0),
      D_prime(0.0), recessive(0), inbreeding_weight(0.0), homozygote_count(0), visited(0), number(-1) {
    alleles.owns_elements = 0;
}

TPopHaplotype::TPopHaplotype(const TPopHaplotype& h) : TPopHaplotype() {
    *this = h;
}

TPopHaplotype::~TPopHaplotype() = default;

void TPopHaplotype::copy_alleles(const TPopHaplotype& h) {
    if (this == &h) return;
    const int32_t n = h.alleles.count;
    alleles.Flush();
    alleles.owns_elements = 0;
    if (alleles.capacity < n + 1) {
        try {
            alleles.Reallocate(n);
        } catch (const std::bad_alloc&) {
            out_of_memory("TPopHaplotype::operator=()");
        }
    }
    std::memcpy(alleles.table, h.alleles.table, sizeof(TAllele*) * n);
    alleles.count = n;
}

TPopHaplotype& TPopHaplotype::operator=(const TPopHaplotype& h) {
    if (this == &h) return *this;
    id = h.id;
    freq = h.freq;
    prev_freq = h.prev_freq;
    freq_sd = h.freq_sd;
    freq_sum = h.freq_sum;
    copy_alleles(h);
    separator = h.separator;
    D = h.D;
    D_prime = h.D_prime;
    recessive = h.recessive;
    inbreeding_weight = h.inbreeding_weight;
    homozygote_count = h.homozygote_count;
    visited = h.visited;
    number = h.number;
    return *this;
}

int TPopHaplotype::operator==(const TPopHaplotype& h) const {
    const int32_t n = alleles.count;
    if (n != h.alleles.count) return 0;
    for (int32_t l = 0; l < n; ++l)
        if (alleles.table[l] != h.alleles.table[l]) return 0;
    return 1;
}

int TPopHaplotype::operator<(const TPopHaplotype& h) const {
    const int32_t n = h.alleles.count < alleles.count ? h.alleles.count : alleles.count;
    for (int32_t l = 0; l < n; ++l) {
        int c = std::strcmp(name_of(alleles.table[l]), name_of(h.alleles.table[l]));
        if (c != 0) return c < 0 ? 1 : 0;
    }
    return 0;
}

bool sorts_before(const TPopHaplotype& p, const TPopHaplotype& q) {
    if (q.alleles.count == 0) return false;
    return p < q;
}

void TPopHaplotype::reset_empty() {
    id = "UNKNOWN";
    freq = prev_freq = freq_sd = freq_sum = 0.0;
    alleles.Flush();
    alleles.owns_elements = 0;
    separator = ' ';
    D = D_prime = 0.0;
    recessive = 0;
    inbreeding_weight = 0.0;
    homozygote_count = 0;
    visited = 0;
    number = -1;
}

void TPopHaplotype::start_restricted_copy(const TPopHaplotype& h) {
    id = h.id;
    freq = h.freq;
    prev_freq = h.prev_freq;
    freq_sd = h.freq_sd;
    freq_sum = h.freq_sum;
    separator = h.separator;
    D = D_prime = 0.0;
    alleles.Flush();
    try {
        alleles.Reallocate(h.alleles.count);
    } catch (const std::bad_alloc&) {
        out_of_memory("TPopHaplotype::operator=()");
    }
}

TPopHaplotype& TPopHaplotype::copy_restricted_hapl(const int* sel, const TPopHaplotype& h) {
    if (this == &h) {
        TPopHaplotype source(h);
        return copy_restricted_hapl(sel, source);
    }
    start_restricted_copy(h);
    for (int k = 1; k <= sel[0]; ++k)
        if (!alleles.Add(h.alleles.table[sel[k]])) out_of_memory("TPopHaplotype::operator=()");
    return *this;
}

TPopHaplotype& TPopHaplotype::build_sub_haplotype(const int* mask, const TPopHaplotype& h) {
    if (this == &h) {
        TPopHaplotype source(h);
        return build_sub_haplotype(mask, source);
    }
    start_restricted_copy(h);
    for (int32_t i = 0; i < h.alleles.count; ++i) {
        TAllele* a = h.alleles.table[i];
        if (!a || !mask[a->locus_index]) continue;
        if (!alleles.Add(a)) out_of_memory("TPopHaplotype::operator=()");
        // The genotype builders that work on restricted haplotypes find the
        // allele's place in the full haplotype here.
        a->hap_position = i;
    }
    return *this;
}

int TPopHaplotype::build_sampled_haplo(int k, TAllele* a, TAllele* b) {
    char number_text[16];
    my_itoa(k, number_text, sizeof number_text, 10);
    id = number_text;
    freq = prev_freq = freq_sd = freq_sum = 0.0;
    separator = ' ';
    D = D_prime = 0.0;
    alleles.Flush();
    if (!alleles.Add(a) || !alleles.Add(b)) out_of_memory("TPopHaplotype::build_sampled_haplo()");
    return alleles.count;
}

std::ostream& operator<<(std::ostream& out, const TPopHaplotype& h) {
    for (int32_t l = 0; l < h.alleles.count; ++l)
        put_allele(out, h.alleles.table[l], h.separator);
    return out;
}

void shrink(TPopHaplotype& h, void* p) {
    const TShrinkMask* m = static_cast<const TShrinkMask*>(p);
    // One pass that keeps the alleles of the flagged loci in order: the same
    // result as removing the unflagged ones one at a time.
    h.alleles.remove_where([m](int i) { return i < m->n && m->flags[i] == 0; });
}

uint64_t hash_alleles(const TPopHaplotype& h) {
    uint64_t x = mix_bits(static_cast<uint64_t>(h.alleles.count) + 1);
    for (int32_t l = 0; l < h.alleles.count; ++l)
        x = hash_step(x, reinterpret_cast<uintptr_t>(h.alleles.table[l]));
    return x;
}

// ---------------------------------------------------------------------------
// TPopHaploDB

TPopHaploDB::TPopHaploDB() : candidates(9, 100) {}

TPopHaploDB::TPopHaploDB(int32_t size, int32_t delta) : candidates(size, delta) {}

TPopHaploDB::~TPopHaploDB() {
    delete[] polymorphic;
    delete reference;
}

void TPopHaploDB::sync_index() const {
    const int32_t n = candidates.count;
    bool rebuild = index_stale_ || indexed_count_ > n ||
                   (indexed_count_ > 0 && candidates.table[indexed_count_ - 1] != last_indexed_);
    if (rebuild) {
        index_.clear(n);
        indexed_count_ = 0;
        index_stale_ = false;
    }
    for (int32_t k = indexed_count_; k < n; ++k) {
        const TPopHaplotype* c = candidates.table[k];
        if (!c) continue;
        uint64_t hash = hash_alleles(*c);
        if (position_of(*c, hash) < 0) index_.add(hash, k);
    }
    indexed_count_ = n;
    last_indexed_ = n > 0 ? candidates.table[n - 1] : nullptr;
}

int32_t TPopHaploDB::position_of(const TPopHaplotype& h, uint64_t hash) const {
    TPopHaplotype* const* table = candidates.table;
    return index_.find(hash, [&](int32_t k) { return *table[k] == h; });
}

TPopHaplotype* TPopHaploDB::insert(const TPopHaplotype& h, const double& f) {
    sync_index();
    const uint64_t hash = hash_alleles(h);
    const int32_t k = position_of(h, hash);
    if (k >= 0) {
        candidates.table[k]->freq += f;
        return candidates.table[k];
    }
    TPopHaplotype* copy = new TPopHaplotype(h);
    copy->freq = f;
    if (!candidates.Add(copy)) {
        delete copy;
        out_of_memory("TPopHaploDB::insert()");
    }
    index_.add(hash, candidates.count - 1);
    indexed_count_ = candidates.count;
    last_indexed_ = copy;
    return copy;
}

TPopHaplotype* TPopHaploDB::find(const TPopHaplotype& h) const {
    sync_index();
    const int32_t k = position_of(h, hash_alleles(h));
    return k >= 0 ? candidates.table[k] : nullptr;
}

double TPopHaploDB::assign_rand_init_freq(const int& k) {
    int32_t seed = 1;
    double total = 0.0;
    for (int32_t i = 0; i < candidates.count; ++i) {
        TPopHaplotype* c = candidates.table[i];
        c->freq = c->recessive ? 1.0 : 1.0 + k * ran3(&seed);
        total += c->freq;
    }
    double smallest = largest_float;
    for (int32_t i = 0; i < candidates.count; ++i) {
        TPopHaplotype* c = candidates.table[i];
        c->freq /= total;
        c->prev_freq = c->freq;
        if (c->freq < smallest) smallest = c->freq;
    }
    return smallest;
}

int TPopHaploDB::convergence(const double& eps) {
    double moved = 0.0;
    for (int32_t i = 0; i < candidates.count; ++i) {
        TPopHaplotype* c = candidates.table[i];
        moved += std::fabs(c->freq - c->prev_freq);
        c->prev_freq = c->freq;
    }
    return moved < eps ? 1 : 0;
}

TPopHaplotype* TPopHaploDB::select_haplotype(const double& r) const {
    double sum = 0.0;
    for (int32_t i = 0; i < candidates.count; ++i) {
        sum += candidates.table[i]->freq;
        if (sum > r) return candidates.table[i];
    }
    return nullptr;
}

void TPopHaploDB::reset_freq() {
    for (int32_t i = 0; i < candidates.count; ++i)
        candidates.table[i]->freq = 0.0;
}

void TPopHaploDB::reset_homo_count() {
    for (int32_t i = 0; i < candidates.count; ++i)
        candidates.table[i]->homozygote_count = 0;
}

double TPopHaploDB::sum_homoz_inbreeding(const double& f) {
    double sum = 0.0;
    for (int32_t i = 0; i < candidates.count; ++i) {
        const TPopHaplotype* c = candidates.table[i];
        if (c->homozygote_count == 0) continue;
        sum += c->homozygote_count / ((1.0 - c->freq) * f + c->freq);
    }
    return sum;
}

void TPopHaploDB::comp_link_equil_hapl_freq() {
    if (candidates.count == 0) return;
    const int32_t loci = candidates.table[0]->alleles.count;
    for (int32_t i = 0; i < candidates.count; ++i) {
        TPopHaplotype* c = candidates.table[i];
        double product = 1.0;
        for (int32_t l = 0; l < loci; ++l)
            product *= c->alleles.table[l]->exp_freq;
        c->freq = product;
    }
}

int TPopHaploDB::update_lk_equil() {
    const int32_t n = candidates.count;
    if (n == 0) return 1;
    int32_t most_loci = 0;
    for (int32_t i = 0; i < n; ++i)
        if (candidates.table[i]->alleles.count > most_loci) most_loci = candidates.table[i]->alleles.count;

    // Per candidate: the product of its marginal allele frequencies and the
    // marginals of its first two loci. The marginals of one locus are summed
    // per distinct allele in candidate order.
    double* product = new double[n];
    double* pA = new double[n];
    double* pB = new double[n];
    double* sums = new double[n];
    TAllele** distinct = new TAllele*[n];
    for (int32_t i = 0; i < n; ++i) {
        product[i] = 1.0;
        pA[i] = 1.0;
        pB[i] = 1.0;
    }
    HashedPositions alleles_seen;
    for (int32_t j = 0; j < most_loci; ++j) {
        alleles_seen.clear(n);
        int32_t found = 0;
        for (int32_t i = 0; i < n; ++i) {
            const TPopHaplotype* c = candidates.table[i];
            if (c->alleles.count <= j) continue;
            TAllele* a = c->alleles.table[j];
            uint64_t hash = hash_pointer(a);
            int32_t slot = alleles_seen.find(hash, [&](int32_t k) { return distinct[k] == a; });
            if (slot < 0) {
                slot = found++;
                distinct[slot] = a;
                sums[slot] = 0.0;
                alleles_seen.add(hash, slot);
            }
            sums[slot] += c->freq;
        }
        for (int32_t i = 0; i < n; ++i) {
            const TPopHaplotype* c = candidates.table[i];
            if (c->alleles.count <= j) continue;
            TAllele* a = c->alleles.table[j];
            double p = sums[alleles_seen.find(hash_pointer(a), [&](int32_t k) { return distinct[k] == a; })];
            product[i] *= p;
            if (j == 0) pA[i] = p;
            if (j == 1) pB[i] = p;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        TPopHaplotype* c = candidates.table[i];
        double d;
        double d_max;
        if (c->alleles.count == 0) {
            d = c->freq - 1.0;
            d_max = 0.0;
        } else {
            d = c->freq - product[i];
            const double a = pA[i];
            const double b = pB[i];
            if (d <= 0.0)
                d_max = std::fmin((1.0 - a) * (1.0 - b), a * b);
            else
                d_max = std::fmin((1.0 - a) * b, a * (1.0 - b));
        }
        c->D = d;
        c->D_prime = std::fabs(d_max) > 1e-6 ? d / d_max : 0.0;
    }
    delete[] product;
    delete[] pA;
    delete[] pB;
    delete[] sums;
    delete[] distinct;
    return 1;
}

double TPopHaploDB::calc_hapl_lk_dis() {
    double sum = 0.0;
    for (int32_t i = 0; i < candidates.count; ++i)
        sum += factln(static_cast<int>(candidates.table[i]->freq));
    return sum;
}

void TPopHaploDB::permute(int* nloci) {
    int32_t seed = 1;
    const int32_t n = candidates.count;
    index_stale_ = true;
    for (int i = 0; i < *nloci; ++i) {
        for (int32_t c = 0; c < n; ++c) {
            const int32_t j = static_cast<int32_t>(ran3(&seed) * (n - c) + c);
            if (j >= n) {
                E.error(ERROR, "TPopHaploDB::permute_alleles()", 107);
                return;
            }
            TAllele*& x = candidates.table[c]->alleles.table[i];
            TAllele*& y = candidates.table[j]->alleles.table[i];
            TAllele* t = x;
            x = y;
            y = t;
        }
    }
}

void TPopHaploDB::check_redundancy() {
    const int32_t n = candidates.count;
    if (n < 2) return;
    TPopHaplotype** table = candidates.table;
    // earlier[b]: the nearest earlier candidate equal to candidate b, or -1.
    int32_t* earlier = new int32_t[n];
    HashedPositions last_seen;
    last_seen.clear(n);
    for (int32_t b = 0; b < n; ++b) {
        const uint64_t hash = hash_alleles(*table[b]);
        int32_t* slot = last_seen.find_slot(hash, [&](int32_t k) { return *table[k] == *table[b]; });
        if (slot) {
            earlier[b] = *slot;
            *slot = b;
        } else {
            earlier[b] = -1;
            last_seen.add(hash, b);
        }
    }
    // From the last candidate down, each merges into the nearest earlier equal
    // one, which carries the sum on to its own predecessor in turn.
    for (int32_t b = n - 1; b >= 1; --b) {
        if (earlier[b] < 0) continue;
        table[earlier[b]]->freq += table[b]->freq;
    }
    // Every candidate with an earlier equal one has been merged into it.
    candidates.remove_where([earlier](int b) { return earlier[b] >= 0; });
    delete[] earlier;
    index_stale_ = true;
}

void TPopHaploDB::explode_base() {
    const int32_t present = candidates.count;
    for (int32_t i = 0; i < present; ++i) {
        const double x = candidates.table[i]->freq;
        const int k = static_cast<int>(x + 0.1);
        if (std::fabs(k - x) > 0.0001) E.error(WARNING, "TPopHaploDB::explode_base()", 106);
        if (k > 1) {
            candidates.table[i]->freq = 1.0;
            for (int m = 1; m < k; ++m) {
                TPopHaplotype* copy = new TPopHaplotype(*candidates.table[i]);
                if (!candidates.Add(copy)) {
                    delete copy;
                    out_of_memory("TPopHaploDB::explode_base()");
                }
            }
        }
    }
}

void TPopHaploDB::flush_haplotypes() {
    candidates.Flush();
    cursor = nullptr;
    index_stale_ = true;
}

void TPopHaploDB::cleanDB(double& threshold) {
    TPopHaplotype** table = candidates.table;
    candidates.remove_where([table, threshold](int i) { return table[i]->freq < threshold; });
    index_stale_ = true;
}

void TPopHaploDB::empty() {
    flush_haplotypes();
    delete[] polymorphic;
    polymorphic = nullptr;
    delete reference;
    reference = nullptr;
}

namespace {
// A copy of a reference haplotype; one that owns its placeholder alleles
// gives the copy placeholders of its own.
TPopHaplotype* copy_reference(const TPopHaplotype& r) {
    TPopHaplotype* copy = new TPopHaplotype(r);
    if (r.alleles.owns_elements) {
        for (int32_t l = 0; l < copy->alleles.count; ++l)
            if (copy->alleles.table[l]) copy->alleles.table[l] = new TAllele(*r.alleles.table[l]);
        copy->alleles.owns_elements = 1;
    }
    return copy;
}
} // namespace

TPopHaploDB& TPopHaploDB::operator=(const TPopHaploDB& db) {
    if (this == &db) return *this;
    candidates.Flush();
    for (int32_t i = 0; i < db.candidates.count; ++i) {
        TPopHaplotype* copy = new TPopHaplotype(*db.candidates.table[i]);
        if (!candidates.Add(copy)) {
            delete copy;
            out_of_memory("TPopHaploDB::operator=()");
        }
    }
    index_stale_ = true;
    delete reference;
    reference = db.reference ? copy_reference(*db.reference) : nullptr;
    delete[] polymorphic;
    polymorphic = nullptr;
    if (db.polymorphic && db.reference) {
        const int32_t n = db.reference->alleles.count;
        polymorphic = new int[n + 1];
        for (int32_t j = 0; j < n; ++j)
            polymorphic[j] = db.polymorphic[j];
    }
    return *this;
}

namespace {
bool has_polymorphic_locus(const TAlleleDB* db) {
    if (!db) return false;
    for (int32_t j = 0; j < db->loci.count; ++j)
        if (db->loci.table[j]->alleles.count > 1) return true;
    return false;
}
} // namespace

void TPopHaploDB::build_reference_haplotype(TAlleleDB* db, const char& c) {
    if (!db || db->loci.count < 1 || !has_polymorphic_locus(db)) return;
    const int32_t n = db->loci.count;
    try {
        delete reference;
        reference = nullptr;
        reference = new TPopHaplotype;
        reference->id = "UNKNOWN";
        // The candidates' separator, so that the full rows read alike; a blank
        // while the list is still empty.
        if (candidates.count > 0) reference->separator = candidates.table[0]->separator;
        delete[] polymorphic;
        polymorphic = nullptr;
        polymorphic = new int[n]();
        for (int32_t j = 0; j < n; ++j) {
            TLocus* locus = db->loci.table[j];
            TAllele* a = nullptr;
            if (locus->alleles.count > 1) {
                polymorphic[j] = 1;
                a = locus->alleles.table[0];
                if (a->name.c_str()[0] == c) a = locus->alleles.table[1];
            } else if (locus->alleles.count == 1) {
                a = locus->alleles.table[0];
            }
            if (!reference->alleles.Add(a)) throw std::bad_alloc();
        }
    } catch (const std::bad_alloc&) {
        out_of_memory("TPopHaploDB::build_reference_haplotype ()");
    }
}

int TPopHaploDB::compact(TAlleleDB* db, const char& c) {
    // Without a polymorphic locus there are no flags to compact by: the
    // candidates are left whole.
    if (!db || db->loci.count < 1 || !has_polymorphic_locus(db)) return candidates.count;
    build_reference_haplotype(db, c);
    TShrinkMask mask{db->loci.count, polymorphic};
    for (int32_t i = 0; i < candidates.count; ++i)
        shrink(*candidates.table[i], &mask);
    index_stale_ = true;
    return candidates.count;
}

void TPopHaploDB::init_ref_hapl(const int* nloci) {
    try {
        TPopHaplotype* placeholder = new TPopHaplotype;
        placeholder->id = "UNKNOWN";
        // The "UNDEF" alleles belong to no allele data base: the reference
        // haplotype owns them.
        placeholder->alleles.owns_elements = 1;
        delete reference;
        reference = placeholder;
        for (int l = 0; l < *nloci; ++l) {
            TAllele* undefined = new TAllele;
            undefined->name = "UNDEF";
            undefined->present = 1;
            if (!reference->alleles.Add(undefined)) {
                delete undefined;
                throw std::bad_alloc();
            }
        }
    } catch (const std::bad_alloc&) {
        out_of_memory("TPopHaploDB::init_ref_hapl()");
    }
}

// ---------------------------------------------------------------------------
// Bootstrap and result table

void TPopHaploDB::sums_hapl_frequencies(TPopHaploDB& replicate, double x) {
    for (int32_t i = 0; i < candidates.count; ++i) {
        TPopHaplotype* h = candidates.table[i];
        const TPopHaplotype* g = replicate.find(*h);
        if (g && h->freq > x) {
            h->freq_sum += g->freq;
            h->freq_sd += g->freq * g->freq;
        }
    }
}

void TPopHaploDB::calc_sd(const int& n) {
    for (int32_t i = 0; i < candidates.count; ++i) {
        TPopHaplotype* h = candidates.table[i];
        // Fewer than two replicates give no standard deviation; the field
        // then holds a sum of squares that must not be shown as one.
        if (n < 2 || h->freq <= 0.0) {
            h->freq_sd = 0.0;
            continue;
        }
        const double v = (h->freq_sd - h->freq_sum * h->freq_sum / n) / (n - 1);
        h->freq_sd = v > 0.0 ? std::sqrt(v) : 0.0;
    }
}

void TPopHaploDB::print(std::ostream& out, int full, double x) {
    // The rows in the order of the sorted insertion (by allele names, equal
    // haplotypes in list order), obtained with a stable merge sort of a
    // pointer table: inserting one by one would cost a quadratic number of
    // moves on the tens of thousands of candidates of multi-allelic data.
    MY_TIArrayAsVector<TPopHaplotype> sorted(candidates.count, 10);
    sorted.owns_elements = 0;
    for (int32_t i = 0; i < candidates.count; ++i)
        if (!sorted.Add(candidates.table[i])) out_of_memory("TPopHaploDB::print()");
    std::stable_sort(sorted.table, sorted.table + sorted.count,
                     [](const TPopHaplotype* p, const TPopHaplotype* q) { return sorts_before(*p, *q); });

    const int32_t n = candidates.count;
    out << "\n------------------------------------------\n";
    out << "Maximum-likelihood haplotype frequencies :\n";
    out << "------------------------------------------\n\n";
    out << "Total number of possible haplotypes      :";
    put_int(out, n, 15);
    out << "\n";
    out << "Minimum frequency to reach for output    :";
    char threshold[64];
    c_snprintf(threshold, sizeof threshold, "%#.3g", x);
    put_right(out, threshold, 15);
    out << "\n" << std::endl;
    out << "---------------------------------------\n";
    put_right(out, "#", 5);
    put_right(out, "Haplotype", 12);
    put_right(out, "Freq.", 10);
    put_right(out, "s.d.", 10);
    out << "\n---------------------------------------\n" << std::endl;
    set_fixed_flags(out, 6);

    const bool full_rows = full != 0 && polymorphic != nullptr && reference != nullptr;
    int32_t listed = 0;
    int32_t unlisted = 0;
    double total = 0.0;
    double listed_total = 0.0;
    for (int32_t r = 0; r < sorted.count; ++r) {
        TPopHaplotype* h = sorted.table[r];
        total += h->freq;
        if (!(h->freq > x)) {
            h->number = -(++unlisted);
            continue;
        }
        h->number = ++listed;
        listed_total += h->freq;
        put_int(out, listed, 5);
        out << project_text(h->id, 12);
        if (!full_rows) {
            put_fixed(out, h->freq, 10, 6);
            put_fixed(out, h->freq_sd, 12, 6);
            out << "\t" << *h << "\n";
            continue;
        }
        out << "\t";
        put_fixed(out, h->freq, 10, 6);
        put_fixed(out, h->freq_sd, 10, 6);
        out << "\t";
        // The candidates hold the polymorphic loci only; the reference
        // haplotype gives the alleles of the others.
        int32_t next = 0;
        for (int32_t j = 0; j < reference->alleles.count; ++j) {
            const TAllele* a = nullptr;
            if (polymorphic[j]) {
                if (next < h->alleles.count) a = h->alleles.table[next];
                ++next;
            } else {
                a = reference->alleles.table[j];
            }
            put_allele(out, a, h->separator);
        }
        out << std::endl;
    }

    out << "---------------------------------------\n" << std::endl;
    out << "Sum of all ";
    put_int(out, n, 0);
    out << " haplotype frequencies : ";
    put_fixed(out, total, 0, 6);
    out << "\n" << std::endl;
    out << "Sum of ";
    put_int(out, listed, 0);
    out << " listed frequencies : ";
    put_fixed(out, listed_total, 0, 6);
    out << "\n" << std::endl;
}

std::ostream& operator<<(std::ostream& out, const TPopHaploDB& db) {
    for (int32_t i = 0; i < db.candidates.count; ++i) {
        out << *db.candidates.table[i] << "  ";
        put_in_stream_format(out, db.candidates.table[i]->freq);
        out << "\n";
    }
    return out << std::endl;
}
