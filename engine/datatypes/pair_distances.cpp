/*
 * Serves the code that computes distances over pairs of haplotypes: it prepares the cells to write
 * to, records which sites are present, prints a matrix and derives mean diversity with standard
 * deviations. The sum that pairwise_diversity expects runs over pairs of gene copies, which is
 * what sum_over_copy_pairs yields from the cells below the diagonal. The substitution flags are
 * shared by all samples and only grow here.
 */
#include "pair_distances.h"

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <new>

bool renew_square_matrix(RectMat*& M, int H) {
    if (M && M->rows() == H && M->cols() == H && !M->constant_mode) {
        // Emptied rather than made anew: fresh pages for H^2 doubles cost
        // more than the distances of small samples.
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < H; ++j)
                (*M)(i, j) = 0.0;
        return true;
    }
    // M is a reference to the owner's pointer, so it ends up holding the new matrix or null, not
    // the deleted one.
    delete M;
    M = new (std::nothrow) RectMat(H, H);
    if (M && M->rows() == H) return true;
    delete M;
    M = nullptr;
    return false;
}

// After success exactly one of square_ and triangle_ is set. The triangle is taken only for an
// unlisted run with whole_distances present, and the sample's square matrix is then freed.
bool DistanceCells::make(PopGenetics& p, int H, bool listed) {
    square_ = nullptr;
    triangle_ = listed ? nullptr : p.whole_distances;
    if (triangle_) {
        delete p.distance_matrix;
        p.distance_matrix = nullptr;
        return triangle_->make_block(H);
    }
    if (!renew_square_matrix(p.distance_matrix, H)) return false;
    square_ = p.distance_matrix;
    return true;
}

void record_typed_sites(PopGenetics& p) {
    TypedRows* rows = p.typed_rows;
    if (!rows) return;
    rows->clear();
    const int H = p.haplotypes.count;
    const int S = p.usable_loci ? p.locus_array_size : 0;
    const char missing = p.profile.MissingData;
    // A text shorter than S counts as missing from its end on.
    auto present = [&](const char* text, int length, int j) { return j < length && text[j] != missing; };
    bool gaps = false;
    for (int e = 0; e < H && !gaps; ++e) {
        const my_string& text = p.haplotypes.table[e]->def->content;
        for (int j = 0; j < S && !gaps; ++j)
            gaps = p.usable_loci[j] == 1 && !present(text.c_str(), text.length(), j);
    }
    // Complete data leave the record cleared, which spares the second pass.
    if (!gaps) return;
    rows->make(H, S);
    for (int e = 0; e < H; ++e) {
        const my_string& text = p.haplotypes.table[e]->def->content;
        for (int j = 0; j < S; ++j)
            if (p.usable_loci[j] == 1 && present(text.c_str(), text.length(), j)) rows->set(e, j);
    }
}

void write_distance_matrix(std::ostream& out, const RectMat& M, int H) {
    out << "\nInter-haplotypic distance matrix:\n" << std::endl;
    out.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
    out.precision(4);
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < H; ++c) {
            // Eight blanks match the setw(8) of the other cells and keep the columns aligned.
            if (c == r)
                out << "        ";
            else
                out << std::setw(8) << M(r, c);
        }
        out << std::endl;
    }
}

double sum_over_copy_pairs(const PopGenetics& p, const RectMat& M) {
    const int H = p.haplotypes.count < M.rows() ? p.haplotypes.count : M.rows();
    double sum = 0.0;
    // Weights each distance by the product of both copy numbers: counts 3 and 2 at distance 4 add
    // 24. The 64-bit product keeps large counts from overflowing.
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < i; ++j)
            sum += static_cast<double>(static_cast<int64_t>(p.haplotypes.table[i]->count) *
                                       p.haplotypes.table[j]->count) *
                   M(i, j);
    return sum;
}

PairwiseDiversity pairwise_diversity(double sum, double n, int L) {
    PairwiseDiversity d;
    // Fewer than two copies would divide by zero below, as would L = 0; the default result is
    // returned.
    if (!(n > 1) || L == 0) return d;
    // With sum = 12 and n = 4 there are 6 pairs, so k = 2; L = 10 then gives 0.2 per site.
    const double k = sum / (0.5 * n * (n - 1));
    const double Vk = (3 * (n + n * n) * k + 2 * (n + n * n + 3) * k * k) / (11 * n * n - 7 * n + 6);
    const double g = k / L;
    const double Vg = (n + 1) * g / (3 * (n - 1) * L) + 2 * (n * n + n + 3) * g * g / (9 * (n * n - n));
    d.k = k;
    d.sd_k = Vk > 0 ? std::sqrt(Vk) : 0.0;
    d.per_site = g;
    d.sd_per_site = Vg > 0 ? std::sqrt(Vg) : 0.0;
    return d;
}

MY_TArrayAsVector<char>& substitution_sites_of_pass(int S) {
    MY_TArrayAsVector<char>& global = PopGenetics::globalSubstPolymSites;
    if (global.count < S) {
        if (global.capacity < S && !global.Resize(S)) throw std::bad_alloc();
        // Only the added entries are zeroed; flags already set by earlier calls stay, and a
        // smaller S still gets the longer array.
        for (int j = global.count; j < S; ++j)
            global[j] = 0;
        global.count = S;
    }
    return global;
}
