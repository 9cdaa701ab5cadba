/*
 * Stores allele counts and frequencies in three levels: a data base holds loci, each locus holds
 * alleles, and copying goes down all levels. Insertion finds the locus by index or name, then adds
 * weight to a matching allele or appends a new one. Population and group vectors are made
 * afterwards over the alleles present, so an allele inserted later has none until they are made
 * again. Expected frequencies start from random draws and are refined by
 * update_all_freq_with_inbreeding, which uses the population vector as work space.
 */
#include "alldb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <ostream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/settings.h"
#include "../settings/xml.h"

// Lengths of the vectors last made successfully, shared by all data bases. Freeing the vectors
// does not reset them, so an allele's own length is the one to trust for indexing.
int32_t TAllele::numPop = 0;
int32_t TAllele::numGroup = 0;

namespace {
// Whole-name equality, as strcmp tells it, compared in place: allele names
// are a few characters, and a locus's names are compared one after the
// other for every allele placed.
bool same_name(const char* a, const char* b) {
    // The loop ends at the first difference or at the end of a. For "12" and "123" it ends with
    // the terminator against '3', so a prefix does not pass as equal.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool same_name(const my_string& a, const my_string& b) {
    return same_name(a.c_str(), b.c_str());
}

bool same_name(const my_string& a, const char* b) {
    return same_name(a.c_str(), b);
}

// A fresh array of n zeros, or null when n is negative or memory is short.
double* zeros(int n) {
    if (n < 0) return nullptr;
    // The parentheses zero the array. A length of 0 still gives a non-null pointer, so an empty
    // vector counts as made.
    return new (std::nothrow) double[n]();
}

// A copy of the n values of source; null for no source.
double* copy_of(const double* source, int n) {
    if (!source) return nullptr;
    // This allocation throws when memory is short, unlike the one in zeros, so a null result can
    // only mean that there was no source.
    double* copy = new double[n];
    std::memcpy(copy, source, sizeof(double) * n);
    return copy;
}

// Appends n blanks to out.
void pad(std::ostream& out, int n) {
    for (int k = 0; k < n; ++k)
        out << ' ';
}
} // namespace

// ---------------------------------------------------------------------------
// TAllele

TAllele::TAllele() = default;

// The assignment deletes the old vectors, so both pointers must already be null when it runs on a
// new object.
TAllele::TAllele(const TAllele& other) {
    *this = other;
}

TAllele::~TAllele() {
    delete[] pop_freqs;
    delete[] group_freqs;
}

TAllele& TAllele::operator=(const TAllele& other) {
    if (this == &other) return *this;
    name = other.name;
    count = other.count;
    locus_index = other.locus_index;
    present = other.present;
    exp_freq = other.exp_freq;
    ibd_accumulator = other.ibd_accumulator;
    // The vectors keep the length they were made with: the static lengths may
    // have changed since (another data base created vectors of another length),
    // and copying at those lengths would read past a shorter source.
    double* pops = copy_of(other.pop_freqs, other.pop_freq_length);
    // The old vector goes only after its copy exists, so a throwing allocation leaves this
    // allele's pointer valid. The group vector below follows the same order.
    delete[] pop_freqs;
    pop_freqs = pops;
    pop_freq_length = pops ? other.pop_freq_length : 0;
    double* groups = copy_of(other.group_freqs, other.group_freq_length);
    delete[] group_freqs;
    group_freqs = groups;
    group_freq_length = groups ? other.group_freq_length : 0;
    return *this;
}

// The old vector is freed first, so a failure leaves the allele with no vector and length 0, never
// with the previous values.
bool TAllele::make_pop_freqs(int n) {
    free_pop_freqs();
    pop_freqs = zeros(n);
    if (!pop_freqs) return false;
    pop_freq_length = n;
    return true;
}

void TAllele::free_pop_freqs() {
    delete[] pop_freqs;
    pop_freqs = nullptr;
    pop_freq_length = 0;
}

bool TAllele::make_group_freqs(int n) {
    free_group_freqs();
    group_freqs = zeros(n);
    if (!group_freqs) return false;
    group_freq_length = n;
    return true;
}

void TAllele::free_group_freqs() {
    delete[] group_freqs;
    group_freqs = nullptr;
    group_freq_length = 0;
}

// Names compare byte by byte and not as numbers, so "10" sorts before "9".
bool sorts_before(const TAllele& u, const TAllele& v) {
    return std::strcmp(u.name.c_str(), v.name.c_str()) < 0;
}

std::ostream& operator<<(std::ostream& out, const TAllele& a) {
    return out << a.name;
}

// ---------------------------------------------------------------------------
// TLocus

TLocus::TLocus() : alleles(0, 5) {}

TLocus::TLocus(int32_t index) : alleles(0, 5) {
    // In one assignment, so that the name takes a buffer of its own length:
    // appended, it would take the append's growth step too, and a sequence
    // of a million sites has a million loci.
    char text[24];
    // The longest result, "Locus -2147483648", takes 17 characters and a terminator, which fits
    // the buffer.
    c_snprintf(text, sizeof text, "Locus %d", static_cast<int>(index));
    name = text;
}

TLocus::TLocus(const my_string& locus_name) : alleles(0, 5), name(locus_name) {}

TLocus& TLocus::operator=(const TLocus& other) {
    name = other.name;
    print_width = other.print_width;
    // Flushing the list on self-assignment would destroy the alleles about to be copied.
    if (this != &other) {
        alleles.Flush();
        for (int k = 0; k < other.alleles.count; ++k) {
            TAllele* copy = new TAllele;
            *copy = *other.alleles.table[k];
            // A refused allele is in no list, so it is deleted here before the exception leaves;
            // the alleles copied so far stay in the locus.
            if (!alleles.Add(copy)) {
                delete copy;
                throw std::bad_alloc();
            }
        }
    }
    for (int k = 0; k < 12; ++k)
        stats[k] = other.stats[k];
    return *this;
}

TAllele* TLocus::find_allele_by_name(const char& c) {
    int k = find_allele_pos_by_name(c);
    return k < 0 ? nullptr : alleles.table[k];
}

TAllele* TLocus::find_allele_by_name(const my_string& s) {
    int k = find_allele_pos_by_name(s);
    return k < 0 ? nullptr : alleles.table[k];
}

// Only the first character of each name is compared, so 'A' also finds an allele named "AB". The
// overload for strings compares whole names.
int TLocus::find_allele_pos_by_name(const char& c) {
    for (int k = 0; k < alleles.count; ++k)
        if (alleles.table[k]->name.c_str()[0] == c) return k;
    return -1;
}

int TLocus::find_allele_pos_by_name(const my_string& s) {
    for (int k = 0; k < alleles.count; ++k)
        if (same_name(alleles.table[k]->name, s)) return k;
    return -1;
}

// Looks for the very object and not for an equal name; a copy of an allele gives -1.
int TLocus::get_allele_index(TAllele* a) {
    for (int k = 0; k < alleles.count; ++k)
        if (alleles.table[k] == a) return k;
    return -1;
}

// Goes by the number of entries, except at exactly three, where the third one's name decides. The
// overload below examines each name instead.
int TLocus::is_polymorph(char missing) {
    if (alleles.count < 3) return 0;
    if (alleles.count > 3) return 1;
    const char missing_text[2] = {missing, '\0'};
    return same_name(alleles.table[2]->name, missing_text) ? 0 : 1;
}

// Counts the alleles that are neither missing data nor the excluded name, and stops at the second.
// With '?' as missing, A, ?, G gives 1, but 0 if G is excluded.
int TLocus::is_polymorph(char missing, const my_string& excluded) {
    const char missing_text[2] = {missing, '\0'};
    int remaining = 0;
    for (int k = 0; k < alleles.count; ++k) {
        const my_string& n = alleles.table[k]->name;
        if (same_name(n, missing_text) || same_name(n, excluded)) continue;
        if (++remaining > 1) return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// TAlleleDB

TAlleleDB::TAlleleDB() : loci(10, 100) {}

TAlleleDB::~TAlleleDB() = default;

TAlleleDB& TAlleleDB::operator=(const TAlleleDB& other) {
    if (this != &other) {
        loci.Flush();
        for (int i = 0; i < other.loci.count; ++i) {
            TLocus* locus = new TLocus;
            *locus = *other.loci.table[i];
            if (!loci.Add(locus)) {
                delete locus;
                throw std::bad_alloc();
            }
        }
    }
    blank_alleles_placed = other.blank_alleles_placed;
    return *this;
}

// Only the upper bound is tested, so the index must not be negative. References by index remain
// valid later because new loci go to the end.
TLocus* TAlleleDB::locus_for_insertion(int i) {
    if (i < loci.count) return loci.table[i];
    // Callers insert locus by locus, so i is the next index; a larger one
    // still appends a single locus, named after i.
    TLocus* locus = new TLocus(static_cast<int32_t>(i));
    if (!loci.Add(locus)) {
        delete locus;
        throw std::bad_alloc();
    }
    return locus;
}

// Scans in order and returns the first match, so of two loci with one name the later cannot be
// reached by name.
TLocus* TAlleleDB::find_locus(const my_string& locus_name) const {
    for (int i = 0; i < loci.count; ++i)
        if (same_name(loci.table[i]->name, locus_name)) return loci.table[i];
    return nullptr;
}

namespace {
// Appends a new allele to the locus; returns its position.
int append_allele(TLocus* locus, const my_string& allele, double w, int locus_index) {
    // Does not look for an existing allele of this name; the callers that must avoid duplicates
    // search first.
    TAllele* a = new TAllele;
    a->name = allele;
    a->count = w;
    a->locus_index = locus_index;
    a->present = 1;
    if (!locus->alleles.Add(a)) {
        delete a;
        throw std::bad_alloc();
    }
    return locus->alleles.count - 1;
}
} // namespace

// Inserting "A" with weight 2 and then 3 leaves one allele with count 5 and returns the same
// position twice. As new alleles are appended, positions handed out earlier stay right.
int TAlleleDB::InsertAllPos(const int& i, const my_string& allele, double w) {
    TLocus* locus = locus_for_insertion(i);
    int k = locus->find_allele_pos_by_name(allele);
    if (k >= 0) {
        locus->alleles.table[k]->count += w;
        return k;
    }
    return append_allele(locus, allele, w, i);
}

// Skips the search through the locus, so the caller must know the name is new. A repeated name
// would make a second entry, and lookups by name would find only the first.
int TAlleleDB::AppendAllele(const int& i, const my_string& allele, double w) {
    return append_allele(locus_for_insertion(i), allele, w, i);
}

int TAlleleDB::InsertAllPos(const int& i, const char& c, double w) {
    TLocus* locus = locus_for_insertion(i);
    // Matches by first character alone, so the weight may go to an allele with a longer name that
    // starts with c.
    int k = locus->find_allele_pos_by_name(c);
    if (k >= 0) {
        locus->alleles.table[k]->count += w;
        return k;
    }
    my_string allele;
    allele += c;
    return append_allele(locus, allele, w, i);
}

// The last argument is ignored and w is only read, although it comes by reference.
int TAlleleDB::InsertAllPos(const int& i, const my_string& allele, double& w, const int&) {
    return InsertAllPos(i, allele, static_cast<double>(w));
}

int TAlleleDB::InsertAllPos(const int& i, const char& c, double& w, const int&) {
    return InsertAllPos(i, c, static_cast<double>(w));
}

int TAlleleDB::InsertAllPos(const my_string& locus_name, const my_string& allele, double w) {
    TLocus* locus = find_locus(locus_name);
    if (!locus) {
        locus = new TLocus(locus_name);
        if (!loci.Add(locus)) {
            delete locus;
            throw std::bad_alloc();
        }
    }
    int k = locus->find_allele_pos_by_name(allele);
    if (k >= 0) {
        locus->alleles.table[k]->count += w;
        return k;
    }
    int position = 0;
    // Finds the index to record in the allele. The walk needs no bound, since the locus was either
    // found in this list or just added to it.
    while (loci.table[position] != locus)
        ++position;
    return append_allele(locus, allele, w, position);
}

TAllele* TAlleleDB::operator()(const int& i, const my_string& allele) {
    // Unlike insertion, a lookup never creates a locus: an index out of range gives null, as does
    // an unknown allele.
    if (i < 0 || i >= loci.count) return nullptr;
    return loci.table[i]->find_allele_by_name(allele);
}

TAllele* TAlleleDB::operator()(const my_string& locus_name, const my_string& allele) {
    TLocus* locus = find_locus(locus_name);
    return locus ? locus->find_allele_by_name(allele) : nullptr;
}

TAllele* TAlleleDB::operator()(const my_string& locus_name, const int& k) {
    TLocus* locus = find_locus(locus_name);
    if (!locus || k < 0 || k >= locus->alleles.count) return nullptr;
    return locus->alleles.table[k];
}

// Gives every allele a zeroed vector of n values, replacing any it had. It is all or nothing: if
// one allocation fails, the vectors already made are freed too, the error is reported, and numPop
// keeps its former value.
void TAlleleDB::create_pop_freq_vector(const int& n) {
    for (int i = 0; i < loci.count; ++i) {
        TLocus* locus = loci.table[i];
        for (int k = 0; k < locus->alleles.count; ++k) {
            if (!locus->alleles.table[k]->make_pop_freqs(n)) {
                flush_pop_freq_vector();
                E.error(MEMORY, "TAlleleDB::create_pop_freq_vector", 0);
                return;
            }
        }
    }
    // A negative length is a failure even when there is no allele to give it to.
    if (n < 0) {
        E.error(MEMORY, "TAlleleDB::create_pop_freq_vector", 0);
        return;
    }
    TAllele::numPop = n;
}

void TAlleleDB::flush_pop_freq_vector() {
    for (int i = 0; i < loci.count; ++i) {
        TLocus* locus = loci.table[i];
        for (int k = 0; k < locus->alleles.count; ++k)
            locus->alleles.table[k]->free_pop_freqs();
    }
}

// The group counterpart of create_pop_freq_vector, with the same failure rule; the population
// vectors are not touched.
void TAlleleDB::create_group_freq_vector(const int& n) {
    for (int i = 0; i < loci.count; ++i) {
        TLocus* locus = loci.table[i];
        for (int k = 0; k < locus->alleles.count; ++k) {
            if (!locus->alleles.table[k]->make_group_freqs(n)) {
                flush_group_freq_vector();
                E.error(MEMORY, "TAlleleDB::create_group_freq_vector", 0);
                return;
            }
        }
    }
    if (n < 0) {
        E.error(MEMORY, "TAlleleDB::create_group_freq_vector", 0);
        return;
    }
    TAllele::numGroup = n;
}

void TAlleleDB::flush_group_freq_vector() {
    for (int i = 0; i < loci.count; ++i) {
        TLocus* locus = loci.table[i];
        for (int k = 0; k < locus->alleles.count; ++k)
            locus->alleles.table[k]->free_group_freqs();
    }
}

void TAlleleDB::assign_rand_exp_freq() {
    int32_t seed = 1; // continues the engine's one sequence
    for (int i = 0; i < loci.count; ++i) {
        TLocus* locus = loci.table[i];
        if (locus->alleles.count == 0) continue;
        double sum = 0.0;
        for (int k = 0; k < locus->alleles.count; ++k) {
            double draw = ran3(&seed);
            locus->alleles.table[k]->exp_freq = draw;
            sum += draw;
        }
        // Dividing by the sum makes the frequencies of each locus add up to 1: draws of 0.2 and
        // 0.6 become 0.25 and 0.75.
        for (int k = 0; k < locus->alleles.count; ++k)
            locus->alleles.table[k]->exp_freq /= sum;
    }
}

void TAlleleDB::reset_exp_freq() {
    for (int i = 0; i < loci.count; ++i) {
        TLocus* locus = loci.table[i];
        for (int k = 0; k < locus->alleles.count; ++k) {
            locus->alleles.table[k]->exp_freq = 0.0;
            // The accumulator is cleared as well, since a leftover would be subtracted from the
            // copies in the next update.
            locus->alleles.table[k]->ibd_accumulator = 0.0;
        }
    }
}

// One round of the estimation: it returns the summed absolute change over all alleles, by which a
// caller can judge convergence.
double TAlleleDB::update_all_freq_with_inbreeding(const double& d) {
    // Written as a negation so that a NaN is refused too. The answer -1 cannot be mistaken for a
    // change, which is at least 0.
    if (!(d > 0.0)) return -1.0;
    double change = 0.0;
    for (int i = 0; i < loci.count; ++i) {
        TLocus* locus = loci.table[i];
        for (int k = 0; k < locus->alleles.count; ++k) {
            TAllele* a = locus->alleles.table[k];
            // The work space holds the observed copies and the previous
            // estimate; an allele inserted after it was made has none.
            if (!a->pop_freqs || a->pop_freq_length < 2) continue;
            // With 30 observed copies, 6 accumulated and d = 40, the new frequency is 24 / 40 =
            // 0.6; against a previous 0.55 it adds 0.05 to the change.
            double p = (a->pop_freqs[0] - a->ibd_accumulator) / d;
            a->exp_freq = p;
            change += std::fabs(p - a->pop_freqs[1]);
            a->pop_freqs[1] = p;
            // Emptied so that the next round accumulates from 0.
            a->ibd_accumulator = 0.0;
        }
    }
    return change;
}

void TAlleleDB::destroy() {
    loci.Flush();
    blank_alleles_placed = 0;
}

// Prints one column per locus and one row per allele position. Widths must be known before the
// first row, so a first pass measures the names and stores each width in the locus, which is why
// the data base is not const.
std::ostream& operator<<(std::ostream& out, TAlleleDB& db) {
    int rows = 0;
    for (int i = 0; i < db.loci.count; ++i) {
        TLocus* locus = db.loci.table[i];
        int longest = 0;
        for (int k = 0; k < locus->alleles.count; ++k)
            longest = std::max(longest, shown_length(locus->alleles.table[k]->name));
        locus->print_width = longest + 1;
        if (locus->alleles.count > rows) rows = locus->alleles.count;
    }
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < db.loci.count; ++i) {
            TLocus* locus = db.loci.table[i];
            if (r < locus->alleles.count) {
                const TAllele* a = locus->alleles.table[r];
                // Padding goes before the name, so names end at the same place, and the extra
                // column in print_width keeps at least one blank ahead of the longest.
                pad(out, locus->print_width - shown_length(a->name));
                char percent[32];
                // The count is shown as a proportion in whole percent, cut and not rounded: 0.257
                // prints as 25.
                c_snprintf(percent, sizeof percent, "%4lld", static_cast<long long>(100.0 * a->count));
                out << project_text(a->name) << percent << "%|";
            } else {
                // A locus without an allele in this row fills the name's width and the four places
                // of the percentage, keeping the columns after it aligned.
                pad(out, locus->print_width + 4);
                out << " |";
            }
        }
        out << std::endl;
    }
    return out;
}
