#include "pair_differences.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {
// Room for n elements, those held kept; the block at least doubles when it
// grows, so that arrays filled piece by piece are moved a few times only.
// std::bad_alloc, which the run of a project reports, when there is none.
template <class T> T* room_for(MY_TArrayAsVector<T>& array, int64_t n) {
    if (n > INT_MAX) throw std::bad_alloc();
    if (array.capacity < n) {
        const int64_t grown = std::min<int64_t>(INT_MAX, std::max<int64_t>(n, 2 * int64_t{array.capacity}));
        if (!array.Resize(static_cast<int32_t>(grown))) throw std::bad_alloc();
    }
    return array.block;
}
} // namespace

void PairDifferences::start(int L) {
    sites = L > 0 ? L : 0;
    sequences = 0;
    polymorphic = 0;
    room_for(first_difference, 1)[0] = 0;
}

void PairDifferences::add(const int* differing, int k, const int* states, int n) {
    const int r = sequences;
    const int64_t begin = first_difference[r];
    room_for(copies, int64_t{r} + 1)[r] = n;
    room_for(first_difference, int64_t{r} + 2)[r + 1] = static_cast<int>(begin + k);
    int* site = room_for(differing_site, begin + k) + begin;
    int* state = room_for(differing_state, begin + k) + begin;
    std::copy_n(differing, k, site);
    std::copy_n(states, k, state);
    ++sequences;
}

void PairDifferences::list_carriers() {
    const int D = sequences;
    const int* first = first_difference.block;
    const int* site = differing_site.block;
    const int* state = differing_state.block;
    const int total = first[D];
    int* per_site = room_for(first_carrier, int64_t{sites} + 1);
    std::fill_n(per_site, sites + 1, 0);
    for (int i = 0; i < total; ++i)
        ++per_site[site[i] + 1];
    for (int p = 0; p < sites; ++p)
        per_site[p + 1] += per_site[p];
    // Placed sequence by sequence, so each site's carriers in increasing
    // order.
    int* who = room_for(carrier, total);
    int* what = room_for(carrier_state, total);
    int* fill = room_for(next_carrier, sites);
    std::copy_n(per_site, sites, fill);
    for (int r = 0; r < D; ++r)
        for (int i = first[r]; i < first[r + 1]; ++i) {
            const int at = fill[site[i]]++;
            who[at] = r;
            what[at] = state[i];
        }
}

void PairDifferences::count(int64_t* pairs_at, int classes) {
    if (classes > 0) std::fill_n(pairs_at, classes, 0);
    const int D = sequences;
    list_carriers();
    const int* first = first_difference.block;
    const int* per_site = first_carrier.block;
    const int* who = carrier.block;
    const int* what = carrier_state.block;
    // A site is polymorphic when some sequences differ from the reference
    // there and others do not, or when all do but not with one state.
    polymorphic = 0;
    for (int p = 0; p < sites; ++p) {
        const int m = per_site[p + 1] - per_site[p];
        if (m == 0) continue;
        if (m < D) {
            ++polymorphic;
            continue;
        }
        for (int u = per_site[p] + 1; u < per_site[p + 1]; ++u)
            if (what[u] != what[per_site[p]]) {
                ++polymorphic;
                break;
            }
    }
    if (classes <= 0 || D == 0) return;

    int K = 0;
    for (int r = 0; r < D; ++r)
        K = std::max(K, first[r + 1] - first[r]);
    int64_t* at = room_for(copies_at, int64_t{K} + 1);
    int64_t* squares = room_for(squares_at, int64_t{K} + 1);
    int64_t* all = room_for(all_pairs_at, 2 * int64_t{K} + 1);
    std::fill_n(at, K + 1, 0);
    std::fill_n(squares, K + 1, 0);
    std::fill_n(all, 2 * K + 1, 0);
    for (int r = 0; r < D; ++r) {
        const int64_t n = copies[r];
        const int k = first[r + 1] - first[r];
        at[k] += n;
        squares[k] += n * n;
        all[0] += n * (n - 1) / 2;
    }
    // Every pair of distinct sequences first counted as if they shared no
    // site, at k + l differences for k and l differences to the reference.
    for (int k = 0; k <= K; ++k) {
        if (at[k] == 0) continue;
        all[2 * k] += (at[k] * at[k] - squares[k]) / 2;
        for (int l = k + 1; l <= K; ++l)
            all[k + l] += at[k] * at[l];
    }
    // Then each sequence meets the earlier ones that share its sites, by the
    // carriers of each of its sites, and each pair that shares sites moves to
    // its own class.
    int* shared = room_for(shared_with, D);
    int* alike = room_for(alike_with, D);
    int* earlier = room_for(met, D);
    std::fill_n(shared, D, 0);
    std::fill_n(alike, D, 0);
    const int* site = differing_site.block;
    const int* state = differing_state.block;
    for (int i = 1; i < D; ++i) {
        int count_met = 0;
        for (int e = first[i]; e < first[i + 1]; ++e) {
            const int p = site[e];
            for (int u = per_site[p]; u < per_site[p + 1]; ++u) {
                const int j = who[u];
                if (j >= i) break;
                if (shared[j]++ == 0) earlier[count_met++] = j;
                alike[j] += what[u] == state[e];
            }
        }
        const int k_i = first[i + 1] - first[i];
        for (int m = 0; m < count_met; ++m) {
            const int j = earlier[m];
            const int sum = k_i + first[j + 1] - first[j];
            const int64_t w = int64_t{copies[i]} * copies[j];
            all[sum] -= w;
            all[sum - shared[j] - alike[j]] += w;
            shared[j] = alike[j] = 0;
        }
    }
    const int top = std::min(classes - 1, 2 * K);
    for (int d = 0; d <= top; ++d)
        pairs_at[d] = all[d];
}
