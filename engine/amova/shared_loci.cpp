/*
 * Merges the typed loci of each sample's gene copies into one set of W words, all sets lying end
 * to end in one array, so that comparing two samples is a single intersection test.
 */
#include "shared_loci.h"

#include <cstddef>

#include "../project/dmat.h"

SharedLoci::SharedLoci(const DistMat& d, const MY_TIArrayAsVector<PHaploDef>* const* lists, int n)
    : d_(d), n_(n) {
    const TypedRows& typed = d.typed;
    if (typed.empty()) return;
    const int W = typed.words();
    loci_.assign(static_cast<std::size_t>(n) * W, 0);
    for (int k = 0; k < n; ++k) {
        if (!lists[k]) continue;
        uint64_t* loci = loci_.data() + static_cast<std::size_t>(k) * W;
        const MY_TIArrayAsVector<PHaploDef>& list = *lists[k];
        for (int e = 0; e < list.count; ++e) {
            const int row = list.table[e]->def->dist_mat_index;
            // Entries of count 0 or without a matrix row add nothing; a sample left with none
            // keeps an empty set.
            if (list.table[e]->count > 0 && row >= 0 && row < typed.rows()) typed.add_row(row, loci);
        }
    }
}

bool SharedLoci::shared(int i, int j) const {
    if (loci_.empty()) return true;
    const std::size_t W = static_cast<std::size_t>(d_.typed.words());
    return d_.typed.meet(loci_.data() + i * W, loci_.data() + j * W);
}

bool SharedLoci::first_unshared(int& i, int& j) const {
    for (i = 0; i < n_; ++i)
        for (j = i + 1; j < n_; ++j)
            if (!shared(i, j)) return true;
    // On false, i and j hold no valid pair.
    return false;
}
