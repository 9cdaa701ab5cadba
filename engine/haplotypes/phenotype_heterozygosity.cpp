// Heterozygosity of the individuals of a sample of known gametic phase, each
// individual seen as a pair of whole multi-locus haplotypes.
#include <cstdint>
#include <ostream>

#include "../datamodel/hashpos.h"
#include "../datamodel/popbase.h"
#include "../settings/settings.h"

void Population::compute_phenotype_heterozygosity(settings& s, const TPhenDB&) {
    // The distinct haplotypes of the gene copies, in order of first
    // appearance, with their numbers of copies (found through a hash of their
    // allele addresses: two copies carry the same haplotype when they hold the
    // same allele object at every locus).
    MY_TArrayAsVector<const TPopHaplotype*> distinct(2 * phenotypes.count + 1, 10);
    MY_TArrayAsVector<int64_t> copies(2 * phenotypes.count + 1, 10);
    HashedPositions index;
    index.clear(2 * phenotypes.count);
    auto add_copies = [&](const TPopHaplotype* h, int64_t w) {
        if (!h) return;
        const uint64_t key = hash_alleles(*h);
        const int32_t at = index.find(key, [&](int32_t k) { return *distinct[k] == *h; });
        if (at >= 0) {
            copies[at] += w;
            return;
        }
        index.add(key, distinct.count);
        distinct.Add(h);
        copies.Add(w);
    };

    int64_t N = 0, heterozygotes = 0, homozygotes = 0;
    for (int i = 0; i < phenotypes.count; ++i) {
        const TPhenotype* ph = phenotypes.table[i];
        // Counts are numbers of individuals: a fraction of one is dropped.
        const int64_t w = ph->count >= 1 ? static_cast<int64_t>(ph->count) : 0;
        N += w;
        const bool same =
            ph->gamete1 && ph->gamete2 ? *ph->gamete1 == *ph->gamete2 : ph->gamete1 == ph->gamete2;
        (same ? homozygotes : heterozygotes) += w;
        add_copies(ph->gamete1, w);
        add_copies(ph->gamete2, w);
    }

    double observed = 0.0, expected = 0.0;
    if (N > 0) {
        const double n = static_cast<double>(N);
        observed = heterozygotes / n;
        double sum = 0.0;
        for (int k = 0; k < copies.count; ++k)
            sum += static_cast<double>(copies[k]) * static_cast<double>(copies[k]);
        // Nei's unbiased gene diversity over the 2N gene copies.
        expected = 2 * n / (2 * n - 1) * (1 - sum / (4 * n * n));
    }
    if (!s.ResultFile) return;
    std::ostream& out = *s.ResultFile;
    out << "No. of Heterozygotes     : " << heterozygotes << "\n"
        << "No. of Homozygotes       : " << homozygotes << "\n"
        << "Obs.Heter.               : " << observed << "\n"
        << "Exp.Heter.               : " << expected << "\n"
        << std::endl;
}
