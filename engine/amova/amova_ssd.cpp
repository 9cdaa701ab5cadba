// Sums of squared deviations of the AMOVA. For n gene copies,
// SSD = (1/n) * the sum over unordered pairs of copies of the squared
// Euclidean distance between their haplotypes (an entry of the distance
// matrix). Every sum here is taken over the distinct haplotypes of a
// population with their counts, never over pairs of gene copies, so that a
// population of n copies of h haplotypes costs h^2 (h in constant mode), and
// the permutation tests recompute only what a shuffle changes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "../datamodel/bulk_memory.h"
#include "../datamodel/popbase.h"
#include "../project/dmat.h"
#include "../project/struct.h"
#include "amova.h"
#include "amova_distances.h"
#include "amova_tests.h"

namespace {

// d(h, k) of the project's matrix, read through its triangular accessor.
struct MatrixRow {
    const DistMat& d;
    int h;
    double operator[](int k) const { return d.value(h, k); }
};

// The pair sum of counts over the listed rows: c(h)(c(h) - 1)/2 d(h, h) for
// the pairs carrying one haplotype, c(h) c(k) d(h, k) for the pairs carrying
// two. count_at(b) is the count of listed row b, row_of(h)[k] the distance
// d(h, k) for k <= h: the rows are listed in increasing order, so that the
// rows before row b lie in its part of a lower triangle. Four partial sums
// keep the additions independent of each other; with whole-number
// distances summed in integers (Sum) they are exact.
template <class Sum, class CountAt, class RowOf>
double pair_sum_over(const int* rows, int n, CountAt count_at, RowOf row_of) {
    double pair = 0.0;
    for (int b = 0; b < n; ++b) {
        const auto row = row_of(rows[b]);
        Sum s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        int a = 0;
        for (; a + 4 <= b; a += 4) {
            s0 += static_cast<Sum>(count_at(a)) * row[rows[a]];
            s1 += static_cast<Sum>(count_at(a + 1)) * row[rows[a + 1]];
            s2 += static_cast<Sum>(count_at(a + 2)) * row[rows[a + 2]];
            s3 += static_cast<Sum>(count_at(a + 3)) * row[rows[a + 3]];
        }
        for (; a < b; ++a)
            s0 += static_cast<Sum>(count_at(a)) * row[rows[a]];
        const double cb = count_at(b);
        pair += cb * (static_cast<double>((s0 + s1) + (s2 + s3)) + 0.5 * (cb - 1.0) * row[rows[b]]);
    }
    return pair;
}

// The same with every two different haplotypes at one distance (constant
// mode): only the numbers of pairs within and across haplotypes matter. The
// pairs across are summed as they come rather than taken from all pairs
// less those within: with a billion copies of one haplotype the difference
// would keep only half the digits.
template <class CountAt>
double constant_pair_sum(int n, CountAt count_at, double diagonal, double off_diagonal) {
    double before = 0.0, within = 0.0, across = 0.0;
    for (int a = 0; a < n; ++a) {
        const double c = count_at(a);
        across += c * before;
        before += c;
        within += 0.5 * c * (c - 1.0);
    }
    return diagonal * within + off_diagonal * across;
}

// The rows of a packed lower triangle of distances, or of codes into a table
// of values: row r from r(r + 1)/2 on.
template <class T> auto triangle_rows(const T* triangle) {
    return [triangle](int r) { return triangle + static_cast<size_t>(r) * (r + 1) / 2; };
}

template <class T> auto coded_rows(const T* triangle, const double* values) {
    return [triangle, values](int r) { return coded_row(triangle, values, r); };
}

// The pair sum of gene copies counted per row (counts) over the rows present.
double pair_sum_of(const double* counts, const int* rows, int present, const DistMat& d) {
    auto count_at = [&](int a) { return counts[rows[a]]; };
    if (d.constant_mode)
        return constant_pair_sum(present, count_at, d.diagonal_constant, d.off_diagonal_constant);
    // Whole-number and coded cells are read in place, row by row of their
    // triangle.
    if (const double* v = d.cell_values()) {
        if (const uint8_t* t = d.coded_bytes())
            return pair_sum_over<double>(rows, present, count_at, coded_rows(t, v));
        if (const uint16_t* t = d.coded_shorts())
            return pair_sum_over<double>(rows, present, count_at, coded_rows(t, v));
    }
    if (const uint8_t* t = d.whole_bytes())
        return pair_sum_over<double>(rows, present, count_at, triangle_rows(t));
    if (const uint16_t* t = d.whole_shorts())
        return pair_sum_over<double>(rows, present, count_at, triangle_rows(t));
    return pair_sum_over<double>(rows, present, count_at, [&](int h) { return MatrixRow{d, h}; });
}

// A population's pair sum under its current counts.
double pair_sum_of(const Population& p, const DistMat& d) {
    return pair_sum_of(p.permutation_counts, p.present_haplotypes, p.number_present, d);
}

// sum over the present rows h of `mine` and k of `theirs` of
// mine(h) theirs(k) distance(h, k).
template <class Distance>
double across_pair_sum(const Population& mine, const Population& theirs, Distance distance) {
    double sum = 0.0;
    for (int a = 0; a < mine.number_present; ++a) {
        const int h = mine.present_haplotypes[a];
        double across = 0.0;
        for (int b = 0; b < theirs.number_present; ++b) {
            const int k = theirs.present_haplotypes[b];
            across += theirs.permutation_counts[k] * distance(h, k);
        }
        sum += mine.permutation_counts[h] * across;
    }
    return sum;
}

} // namespace

// ---------------------------------------------------------------------------
// One population, and two

double* Population::ComputeSSDWP(const DistMat& d) {
    SSD_within = pair_sum_of(*this, d);
    SSD_within_per_copy = sample_size > 0 ? SSD_within / sample_size : 0.0;
    return &SSD_within;
}

double* Population::SSDWP_div_freq(const DistMat& d) {
    ComputeSSDWP(d);
    return &SSD_within_per_copy;
}

double Population::ComputeSSDAP(const Population* other, const DistMat& d) {
    const double* mine = permutation_counts;
    const double* theirs = other->permutation_counts;
    if (d.constant_mode) {
        // Pairs of copies of one haplotype are the only ones at the
        // diagonal distance. Each haplotype's pairs with the other
        // haplotypes are counted apart, not as all pairs less the same
        // ones, which would lose digits to large counts.
        double other_copies = 0.0;
        for (int b = 0; b < other->number_present; ++b)
            other_copies += theirs[other->present_haplotypes[b]];
        double same = 0.0, different = 0.0;
        for (int a = 0; a < number_present; ++a) {
            const int h = present_haplotypes[a];
            const double shared = h < other->permutation_length ? theirs[h] : 0.0;
            same += mine[h] * shared;
            different += mine[h] * (other_copies - shared);
        }
        return d.diagonal_constant * same + d.off_diagonal_constant * different;
    }
    if (const double* v = d.cell_values()) {
        if (const uint8_t* t = d.coded_bytes())
            return across_pair_sum(*this, *other,
                                   [t, v](int h, int k) { return coded_distance(t, v, h, k); });
        if (const uint16_t* t = d.coded_shorts())
            return across_pair_sum(*this, *other,
                                   [t, v](int h, int k) { return coded_distance(t, v, h, k); });
    }
    if (const uint8_t* t = d.whole_bytes())
        return across_pair_sum(*this, *other, [t](int h, int k) { return packed_distance(t, h, k); });
    if (const uint16_t* t = d.whole_shorts())
        return across_pair_sum(*this, *other, [t](int h, int k) { return packed_distance(t, h, k); });
    return across_pair_sum(*this, *other, [&d](int h, int k) { return d(h, k); });
}

// ---------------------------------------------------------------------------
// The structure

double Amova::within_individual_sums(const int* copies, double* by_population) const {
    return with_distances(denseDistances, *distMat, [&](auto distance) {
        double total = 0.0;
        int offset = 0;
        for (int p = 0; p < population_count(); ++p) {
            const Population& pop = *pops[p];
            double sum = 0.0;
            int i = 0;
            if (pop.sample_size > 0) {
                for (; i < pop.sample_size; i += 2)
                    sum += distance(copies[offset + i], copies[offset + i + 1]);
                offset += i;
                sum /= 2;
            }
            by_population[p] = sum;
            total += sum;
        }
        return total;
    });
}

namespace {

// Half the sum, over the individuals of a per-gene-copy list, of the
// distance between their two gene copies: a class of k identical
// individuals counts k times.
template <class Distance>
double within_individuals_of_classes(const MY_TIArrayAsVector<PHaploDef>& list, Distance distance) {
    double sum = 0.0;
    for (int e = 0; e + 1 < list.count; ++e) {
        const PHaploDef& first = *list.table[e];
        if (!first.pairs_with_next) continue;
        const PHaploDef& second = *list.table[++e];
        sum += first.count * distance(first.def->dist_mat_index, second.def->dist_mat_index);
    }
    return sum / 2;
}

} // namespace

double* Amova::compute_SSDWI() {
    const int P = population_count();
    std::vector<double> sums(static_cast<size_t>(P) + 1);
    if (haplIndexVector) {
        SSDWI = within_individual_sums(haplIndexVector, sums.data());
    } else {
        // Beyond the gene copies a test moves there is no index vector: the
        // sums come from the classes of individuals of the lists.
        SSDWI = with_distances(denseDistances, *distMat, [&](auto distance) {
            double total = 0.0;
            for (int p = 0; p < P; ++p)
                total += sums[p] = within_individuals_of_classes(*pops[p]->current_list, distance);
            return total;
        });
    }
    for (int p = 0; p < P; ++p)
        pops[p]->SSD_within_individuals = sums[p];
    return &SSDWI;
}

int Amova::compute_SSDP() {
    const int P = population_count();
    for (int i = 0; i < P; ++i) {
        Population* p = pops[i];
        const int a = p->sample_index;
        popPairSums(a, a) = *p->ComputeSSDWP(*distMat);
        for (int j = i + 1; j < P; ++j)
            popPairSums(a, pops[j]->sample_index) = p->ComputeSSDAP(pops[j], *distMat);
    }
    return 1;
}

void Amova::compute_total_SSD() {
    const int P = population_count();
    pairSumTotal = 0.0;
    for (int i = 0; i < P; ++i)
        for (int j = i; j < P; ++j)
            pairSumTotal += popPairSums(i, j);
}

double* Amova::compute_SSDWP() {
    SSDWP = 0.0;
    for (int p = 0; p < population_count(); ++p)
        if (pops[p]->sample_size > 0) SSDWP += pops[p]->SSD_within / pops[p]->sample_size;
    return &SSDWP;
}

double* Amova::compute_SSDAP() {
    SSDAP = 0.0;
    for (int g = 0; g < group_count(); ++g) {
        if (groupGenes[g] <= 0) continue;
        SSDAP += groupPairSums(g, g) / groupGenes[g];
        for (int m = 0; m < members_of(g); ++m) {
            const Population* p = groupPops[g][m];
            if (p->sample_size > 0) SSDAP -= p->SSD_within / p->sample_size;
        }
    }
    return &SSDAP;
}

Amova* Amova::compute_SSDAG() {
    SSDAG = pairSumTotal / numUnits;
    for (int g = 0; g < group_count(); ++g)
        if (groupGenes[g] > 0) SSDAG -= groupPairSums(g, g) / groupGenes[g];
    return this;
}

Structure* Amova::compute_SSDG_SSDAG() {
    double within = 0.0;
    for (int g = 0; g < group_count(); ++g) {
        groupPairSums(g, g) = group_pair_sum(g);
        groupGenes[g] = 0.0;
        for (int m = 0; m < members_of(g); ++m)
            groupGenes[g] += groupPops[g][m]->sample_size;
        groupWithinSSD[g] = groupGenes[g] > 0 ? groupPairSums(g, g) / groupGenes[g] : 0.0;
        within += groupWithinSSD[g];
    }
    SSDAG = pairSumTotal / numUnits - within;
    return structure;
}

double Amova::group_pair_sum(int g) const {
    double sum = 0.0;
    const int c = members_of(g);
    for (int m = 0; m < c; ++m) {
        const int a = groupPops[g][m]->sample_index;
        sum += popPairSums(a, a);
        for (int n = m + 1; n < c; ++n)
            sum += popPairSums(a, groupPops[g][n]->sample_index);
    }
    return sum;
}

// ---------------------------------------------------------------------------
// The statistic of the permutation loops

void Amova::make_dense_distances() {
    denseDistances.release();
    const int n = distance_rows();
    if (distMat->constant_mode || n <= 0) return;
    denseDistances.make(*distMat, n);
}

namespace {

// The pair sum of gene copies counted per row over the rows present, row_of(r)
// a row of a packed lower triangle of cells (row r holds d(r, 0) to d(r, r)
// from r(r + 1)/2 on). Whole numbers are summed in integers (Sum), the counts
// gathered as such by position in the list of rows; other distances in
// doubles, the counts read where they are: the same products, without a
// conversion per cell.
template <class Sum, class RowOf>
double dense_pair_sum(const double* counts, const int* rows, int present, RowOf row_of, int32_t* gathered) {
    if constexpr (std::is_integral_v<Sum>) {
        for (int a = 0; a < present; ++a)
            gathered[a] = static_cast<int32_t>(counts[rows[a]]);
        return pair_sum_over<Sum>(
            rows, present, [&](int a) { return gathered[a]; }, row_of);
    } else {
        return pair_sum_over<Sum>(
            rows, present, [&](int a) { return counts[rows[a]]; }, row_of);
    }
}

} // namespace

double Amova::pair_sum_now(const Population& pop, int32_t* gathered) const {
    return pair_sum_now(pop.permutation_counts, pop.present_haplotypes, pop.number_present, gathered);
}

double Amova::pair_sum_now(const double* counts, const int* rows, int present, int32_t* gathered) const {
    const DenseDistances& d = denseDistances;
    if (d.values) {
        if (d.bytes)
            return dense_pair_sum<double>(counts, rows, present, coded_rows(d.bytes, d.values), gathered);
        if (d.shorts)
            return dense_pair_sum<double>(counts, rows, present, coded_rows(d.shorts, d.values), gathered);
    }
    if (d.bytes) return dense_pair_sum<int64_t>(counts, rows, present, triangle_rows(d.bytes), gathered);
    if (d.shorts) return dense_pair_sum<int64_t>(counts, rows, present, triangle_rows(d.shorts), gathered);
    if (d.floats) return dense_pair_sum<double>(counts, rows, present, triangle_rows(d.floats), gathered);
    if (d.doubles) return dense_pair_sum<double>(counts, rows, present, triangle_rows(d.doubles), gathered);
    return pair_sum_of(counts, rows, present, *distMat);
}

double Amova::pair_sum_now(const Population& pop) {
    return pair_sum_now(pop.permutation_counts, pop.present_haplotypes, pop.number_present, gatheredCounts);
}

void RecountScratch::make(int rows) {
    const size_t n = rows > 0 ? static_cast<size_t>(rows) : 1;
    counts.assign(n, 0.0);
    present.assign(n, 0);
    bits.assign((n + 63) / 64, 0);
    gathered.assign(n, 0);
    number_present = 0;
    length = rows;
}

double Amova::within_SSD_of(const int* copies, RecountScratch& scratch) const {
    // The sums and their order are those of the populations' own pair sums
    // after a redistribution of the same arrangement: the same bytes out.
    double S = 0.0;
    int offset = 0;
    for (int p = 0; p < population_count(); ++p) {
        const Population& pop = *pops[p];
        const int n = static_cast<int>(pop.sample_size);
        // The rows were checked when the vector was loaded from the
        // populations' lists, and a shuffle only moves them: a row outside
        // the matrix cannot come back here, and would count nothing.
        recount_rows(copies + offset, n, scratch.length, scratch.counts.data(), scratch.present.data(),
                     scratch.bits.data(), scratch.number_present);
        if (pop.sample_size > 0)
            S += pair_sum_now(scratch.counts.data(), scratch.present.data(), scratch.number_present,
                              scratch.gathered.data()) /
                 pop.sample_size;
        offset += n;
    }
    return S;
}

// ---------------------------------------------------------------------------
// The dense copy

namespace {

// The distinct values among the cells of a matrix, told apart by their bits
// (so that each code stands for exactly the double it replaces), each with
// a code in the order first met: at most 65536, for cells of two bytes.
class ValueCodes {
  public:
    static constexpr std::size_t most = 65536;

    // The code of v, a new one when v is new; -1 once `most` are taken.
    int32_t code_of(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        std::size_t slot = ((bits ^ (bits >> 29)) * 0x9E3779B97F4A7C15ull) >> (64 - slot_bits);
        for (; codes_[slot] != 0; slot = (slot + 1) & (slots - 1))
            if (keys_[slot] == bits) return static_cast<int32_t>(codes_[slot] - 1);
        if (values.size() == most) return -1;
        keys_[slot] = bits;
        values.push_back(v);
        codes_[slot] = static_cast<uint32_t>(values.size());
        return static_cast<int32_t>(values.size() - 1);
    }

    std::vector<double> values;

  private:
    // Open addressing, at most half full.
    static constexpr int slot_bits = 17;
    static constexpr std::size_t slots = std::size_t(1) << slot_bits;
    std::vector<uint64_t> keys_ = std::vector<uint64_t>(slots);
    // Code + 1; 0 for an empty slot.
    std::vector<uint32_t> codes_ = std::vector<uint32_t>(slots);
};

} // namespace

template <class T> T* DenseDistances::cells_of(std::size_t cells) {
    try {
        storage = std::make_unique<ZeroedTable>(cells * sizeof(T));
    } catch (const std::bad_alloc&) {
        storage.reset();
        return nullptr;
    }
    return static_cast<T*>(storage->data());
}

bool DenseDistances::make_codes(const DistMat& d, int n, std::size_t largest) {
    const std::size_t cells = static_cast<std::size_t>(n) * (n + 1) / 2;
    if (cells > largest) return false;
    uint8_t* narrow = cells_of<uint8_t>(cells);
    uint16_t* wide = nullptr;
    if (!narrow) return false;
    const double* block = d.packed_doubles();
    // What ends the coding early leaves no copy.
    auto unmade = [this] {
        storage.reset();
        return false;
    };
    try {
        ValueCodes codes;
        std::size_t k = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j, ++k) {
                const int32_t code = codes.code_of(block ? block[k] : d.value(i, j));
                if (code < 0) return unmade();
                if (code > 255 && !wide) {
                    if (cells * sizeof(uint16_t) > largest) return unmade();
                    const std::unique_ptr<ZeroedTable> narrow_cells = std::move(storage);
                    wide = cells_of<uint16_t>(cells);
                    if (!wide) return false;
                    std::copy(narrow, narrow + k, wide);
                    narrow = nullptr;
                }
                if (wide)
                    wide[k] = static_cast<uint16_t>(code);
                else
                    narrow[k] = static_cast<uint8_t>(code);
            }
        table = std::move(codes.values);
    } catch (const std::bad_alloc&) {
        return unmade();
    }
    bytes = narrow;
    shorts = wide;
    values = table.data();
    owned = true;
    rows = n;
    return true;
}

DenseDistances::~DenseDistances() {
    release();
}

void DenseDistances::release() {
    storage.reset();
    owned = true;
    table = std::vector<double>();
    values = nullptr;
    doubles = nullptr;
    floats = nullptr;
    shorts = nullptr;
    bytes = nullptr;
    rows = 0;
}

void DenseDistances::make(const DistMat& d, int n) {
    release();
    // A matrix of whole numbers held in narrow cells is that triangle
    // already, and so is one of coded cells with its table.
    if (const double* table = d.cell_values()) {
        bytes = const_cast<uint8_t*>(d.coded_bytes());
        shorts = const_cast<uint16_t*>(d.coded_shorts());
        values = table;
        owned = false;
        rows = n;
        return;
    }
    if (const uint8_t* cells = d.whole_bytes()) {
        bytes = const_cast<uint8_t*>(cells);
        owned = false;
        rows = n;
        return;
    }
    if (const uint16_t* cells = d.whole_shorts()) {
        shorts = const_cast<uint16_t*>(cells);
        owned = false;
        rows = n;
        return;
    }
    bool whole = true, single = true;
    double largest = 0.0;
    for (int i = 0; i < n && (whole || single); ++i)
        for (int j = 0; j <= i; ++j) {
            const double v = d.value(i, j);
            if (!(v >= 0 && v <= 65535 && v == static_cast<double>(static_cast<uint16_t>(v)))) whole = false;
            if (static_cast<double>(static_cast<float>(v)) != v) single = false;
            if (v > largest) largest = v;
        }
    const size_t cells = static_cast<size_t>(n) * (n + 1) / 2;
    // A copy larger than this is not worth its memory: the loops then read
    // the triangular matrix itself.
    constexpr size_t largest_copy = size_t(512) << 20;
    auto fill = [&](auto* copy) {
        if (!copy) return;
        using T = std::remove_reference_t<decltype(*copy)>;
        size_t k = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                copy[k++] = static_cast<T>(d.value(i, j));
        rows = n;
    };
    if (whole && largest <= 255 && cells <= largest_copy)
        fill(bytes = cells_of<uint8_t>(cells));
    else if (whole && cells * sizeof(uint16_t) <= largest_copy)
        fill(shorts = cells_of<uint16_t>(cells));
    // Distances scaled over the sites compared take a few hundred or
    // thousand values: their codes, of one or two bytes, keep a population's
    // rows in the caches as the whole numbers of complete data do, where
    // eight bytes a cell would miss them at almost every cell.
    else if (!whole && make_codes(d, n, largest_copy))
        return;
    else if (single && !whole && cells * sizeof(float) <= largest_copy)
        fill(floats = cells_of<float>(cells));
    else if (!single && cells * sizeof(double) <= largest_copy) {
        // A matrix whose rows lie in one packed block (the distances of the
        // genetic-structure pass) is that copy already: a second triangle of
        // doubles would double the memory of distances that are no whole
        // numbers (DNA and RFLP with missing sites).
        if (const double* block = d.packed_doubles()) {
            doubles = const_cast<double*>(block);
            owned = false;
            rows = n;
            return;
        }
        fill(doubles = cells_of<double>(cells));
    }
}
