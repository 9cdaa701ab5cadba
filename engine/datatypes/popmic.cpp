#include "popmic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../settings/settings.h"
#include "allele_distances.h"
#include "sample_checks.h"

PopulMicrosat::PopulMicrosat()
    : average_gene_diversity(0.0), sd_average_gene_diversity(0.0), distance_mode(1) {
    mean_pairwise_diff = mean_pairwise_diff_sd = 0.0;
}

PopulMicrosat::PopulMicrosat(const Population& read) : PopulMicrosat() {
    if (&read != this) Population::operator=(read);
}

PopulMicrosat::PopulMicrosat(const PopulMicrosat& other) : PopulMicrosat() {
    *this = other;
}

PopulMicrosat& PopulMicrosat::operator=(const Population& read) {
    Population::operator=(read);
    return *this;
}

PopulMicrosat& PopulMicrosat::operator=(const PopulMicrosat& other) {
    if (this == &other) return *this;
    PopGenetics::operator=(other);
    average_gene_diversity = other.average_gene_diversity;
    sd_average_gene_diversity = other.sd_average_gene_diversity;
    distance_mode = other.distance_mode;
    mean_pairwise_diff = other.mean_pairwise_diff;
    mean_pairwise_diff_sd = other.mean_pairwise_diff_sd;
    return *this;
}

int PopulMicrosat::check_data() {
    return check_counts(*this, "PopulMicrosat::check_data()", "PopulMicrosat::check_data()", ERROR);
}

int PopulMicrosat::evaluate_polymorphism(const settings& s) {
    return evaluate_loci(*this, s);
}

namespace {
// codes[i * loci + l]: 0 where haplotype i is untyped at locus l, else the
// rank (from 1) of its size among the distinct sizes typed at that locus.
// Returns the largest rank.
int32_t allele_ranks(const MicrosatSizes& sizes, int H, std::vector<int32_t>& codes) {
    int32_t most = 0;
    const int L = sizes.loci;
    codes.assign(static_cast<std::size_t>(H) * L, 0);
    std::vector<double> column;
    for (int l = 0; l < L; ++l) {
        column.clear();
        for (int i = 0; i < H; ++i)
            if (sizes.typed.block[static_cast<std::size_t>(i) * L + l])
                column.push_back(sizes.value.block[static_cast<std::size_t>(i) * L + l]);
        std::sort(column.begin(), column.end());
        column.erase(std::unique(column.begin(), column.end()), column.end());
        for (int i = 0; i < H; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * L + l;
            if (!sizes.typed.block[at]) continue;
            const auto rank = std::lower_bound(column.begin(), column.end(), sizes.value.block[at]);
            codes[at] = static_cast<int32_t>(rank - column.begin()) + 1;
            most = std::max(most, codes[at]);
        }
    }
    return most;
}

// Ranks below 256 packed eight loci to a 64-bit word, so that one pair of
// haplotypes is compared eight loci at a time (SWAR: bytewise tests on
// ordinary integers), with the loci untyped in either haplotype masked out.
class PackedRanks {
  public:
    PackedRanks(const std::vector<int32_t>& codes, int H, int L)
        : words_((L + 7) / 8), ranks_(static_cast<std::size_t>(H) * words_, 0),
          typed_(static_cast<std::size_t>(H) * words_, 0) {
        for (int i = 0; i < H; ++i)
            for (int l = 0; l < L; ++l)
                ranks_[static_cast<std::size_t>(i) * words_ + l / 8] |=
                    static_cast<uint64_t>(codes[static_cast<std::size_t>(i) * L + l]) << (8 * (l % 8));
        for (std::size_t w = 0; w < ranks_.size(); ++w)
            typed_[w] = nonzero_bytes(ranks_[w]);
    }

    // Loci typed in both haplotypes where their ranks differ; at most 255.
    int different(int i, int k) const {
        const uint64_t* a = ranks_.data() + static_cast<std::size_t>(i) * words_;
        const uint64_t* b = ranks_.data() + static_cast<std::size_t>(k) * words_;
        const uint64_t* ta = typed_.data() + static_cast<std::size_t>(i) * words_;
        const uint64_t* tb = typed_.data() + static_cast<std::size_t>(k) * words_;
        uint64_t lanes = 0;
        for (int w = 0; w < words_; ++w)
            lanes += (nonzero_bytes(a[w] ^ b[w]) & ta[w] & tb[w]) >> 7;
        return gathered(lanes);
    }

    // different(i, k), and into compared the loci typed in both; in one
    // pass over the words.
    int different(int i, int k, int& compared) const {
        const uint64_t* a = ranks_.data() + static_cast<std::size_t>(i) * words_;
        const uint64_t* b = ranks_.data() + static_cast<std::size_t>(k) * words_;
        const uint64_t* ta = typed_.data() + static_cast<std::size_t>(i) * words_;
        const uint64_t* tb = typed_.data() + static_cast<std::size_t>(k) * words_;
        uint64_t lanes = 0, both = 0;
        for (int w = 0; w < words_; ++w) {
            const uint64_t typed = ta[w] & tb[w];
            lanes += (nonzero_bytes(a[w] ^ b[w]) & typed) >> 7;
            both += typed >> 7;
        }
        compared = gathered(both);
        return gathered(lanes);
    }

  private:
    // Every byte lane holds at most 32 counts and their sum is below 256:
    // the product gathers it into the top byte.
    static int gathered(uint64_t lanes) { return static_cast<int>((lanes * 0x0101010101010101ULL) >> 56); }

    // The high bit of every byte of v that is not zero.
    static uint64_t nonzero_bytes(uint64_t v) {
        constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
        return (((v & low7) + low7) | v) & ~low7;
    }

    int words_;
    std::vector<uint64_t> ranks_;
    std::vector<uint64_t> typed_;
};
} // namespace

int PopulMicrosat::compute_distance_matrix(std::ofstream* out, settings* s, int whole_differences) {
    static const char* const place = "PopulMicrosat::compute_distance_matrix()";
    MicrosatSizes sizes;
    if (haplotypes.count > 0 && !microsat_sizes(*this, sizes, place)) {
        drop_lower_matrix(*this);
        return 0;
    }
    const bool squared = distance_mode != 0;
    const int L = sizes.loci;
    const int U = sizes.usable;
    // Distances over the loci typed in both copies, scaled to the usable
    // loci where a copy lacks some: no longer whole numbers.
    const bool scaled = sizes.gaps && !whole_differences;
    if (!squared) {
        // Numbers of different alleles compare sizes only for equality: each
        // size becomes its rank among the locus's sizes (0 where untyped), so
        // that a pair of haplotypes is compared in whole numbers without a
        // branch.
        std::vector<int32_t> codes;
        const int32_t most = allele_ranks(sizes, haplotypes.count, codes);
        if (most <= 255 && L <= 255) {
            const PackedRanks packed(codes, haplotypes.count, L);
            if (scaled)
                return scaled_distance_matrix(
                    *this, out, s, place,
                    [&](int i, int k, int& compared) { return packed.different(i, k, compared); }, U);
            return lower_distance_matrix(
                *this, out, s, place,
                [&](int i, int k) { return static_cast<double>(packed.different(i, k)); }, L);
        }
        auto different = [&](int i, int k, int& compared) {
            const int32_t* a = codes.data() + static_cast<std::size_t>(i) * L;
            const int32_t* b = codes.data() + static_cast<std::size_t>(k) * L;
            int d = 0;
            compared = 0;
            for (int l = 0; l < L; ++l) {
                const int both = (a[l] != 0) & (b[l] != 0);
                d += (a[l] != b[l]) & both;
                compared += both;
            }
            return d;
        };
        if (scaled) return scaled_distance_matrix(*this, out, s, place, different, U);
        return lower_distance_matrix(
            *this, out, s, place,
            [&](int i, int k) {
                int compared = 0;
                return static_cast<double>(different(i, k, compared));
            },
            L <= 65535 ? L : -1);
    }
    return lower_distance_matrix(*this, out, s, place, [&](int i, int k) {
        const double* a = sizes.value.block + static_cast<long>(i) * L;
        const double* b = sizes.value.block + static_cast<long>(k) * L;
        const char* a_typed = sizes.typed.block + static_cast<long>(i) * L;
        const char* b_typed = sizes.typed.block + static_cast<long>(k) * L;
        double d = 0.0;
        int compared = 0;
        for (int l = 0; l < L; ++l) {
            if (!a_typed[l] || !b_typed[l]) continue;
            const double x = a[l] - b[l];
            d += x * x;
            ++compared;
        }
        return scaled ? over_usable_loci(d, compared, U) : d;
    });
}

int PopulMicrosat::compute_molecular_diversity(settings& s) {
    // Pairs are summed only as numbers of different alleles.
    return allelic_molecular_diversity(
        *this, s, distance_mode == 0, "PopulMicrosat::compute_molecular_diversity()",
        "PopulMicrosat::compute_molecular_diversity()",
        {mean_pairwise_diff, mean_pairwise_diff_sd, average_gene_diversity, sd_average_gene_diversity});
}
