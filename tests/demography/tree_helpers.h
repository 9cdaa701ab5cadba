// Helpers of the simulator's tests: moments of a series of replicates with
// their standard errors, and textbook walks over a genealogy that do not use
// the counts the simulator stores.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "demography/genealgy.h"
#include "foundation/public.h"
#include "project/sample.h"
#include "project/struct.h"

// The next number of the engine's stream.
inline double next_uniform() {
    int32_t one = 1;
    return ran3(&one);
}

// Values of one statistic over the replicates of a simulation.
struct Series {
    std::vector<double> values;

    void add(double x) { values.push_back(x); }
    double n() const { return static_cast<double>(values.size()); }
    double mean() const {
        double sum = 0;
        for (double x : values)
            sum += x;
        return sum / n();
    }
    double central_moment(int k) const {
        const double m = mean();
        double sum = 0;
        for (double x : values)
            sum += std::pow(x - m, k);
        return sum / n();
    }
    double variance() const { return central_moment(2) * n() / (n() - 1); }
    // Standard error of the mean, from the series itself or from a known variance.
    double se_mean() const { return std::sqrt(variance() / n()); }
    double se_mean(double known_variance) const { return std::sqrt(known_variance / n()); }
    // Standard error of the sample variance, from the fourth central moment.
    double se_variance() const {
        const double m2 = central_moment(2);
        return std::sqrt((central_moment(4) - m2 * m2) / n());
    }
};

// Tips of the first tree.num_tips whose line of ancestors passes through node.
inline int tips_under(const TTree& tree, const TNode* node) {
    int count = 0;
    for (int i = 0; i < tree.num_tips; ++i)
        for (const TNode* up = &tree.nodes[i]; up; up = up->ancestor)
            if (up == node) {
                ++count;
                break;
            }
    return count;
}

// The most recent common ancestor of two tips, by walking up from both.
inline const TNode* mrca(const TNode* a, const TNode* b) {
    for (const TNode* x = a; x; x = x->ancestor)
        for (const TNode* y = b; y; y = y->ancestor)
            if (x == y) return x;
    return nullptr;
}

// Total branch length as the sum over k = n .. 2 of k times the time during
// which k lineages exist (internal node times in event order).
inline double length_by_intervals(const TTree& tree) {
    const int n = tree.num_tips;
    double length = 0, before = 0;
    for (int k = n; k >= 2; --k) {
        const double t = tree.nodes[2 * n - k].time;
        length += k * (t - before);
        before = t;
    }
    return length;
}

// The k(k - 1)/2 pairs of k lineages, in 64 bits.
inline int64_t exact_pairs(int64_t k) {
    return k * (k - 1) / 2;
}

// The first `events` coalescences of a genealogy whose sample of `k` copies
// sits alone in its deme, the other lineages too few and migration too slow
// to take part: each waiting time times the pairs of the lineages then in
// the deme is exponential with mean 1, so their sum has mean and variance
// `events`.
inline double scaled_waiting_times(const TTree& tree, int k, int events) {
    const int n = tree.num_tips;
    double before = 0, sum = 0;
    for (int j = 0; j < events; ++j) {
        const double t = tree.nodes[n + j].time;
        sum += (t - before) * static_cast<double>(exact_pairs(k - j));
        before = t;
    }
    return sum;
}

inline double harmonic(int n, int power) {
    double sum = 0;
    for (int i = 1; i < n; ++i)
        sum += 1.0 / std::pow(i, power);
    return sum;
}

// A Kingman tree of n tips drawn from the stream seeded with seed.
inline void kingman(TTree& tree, int n, int32_t seed) {
    tree.allocate_tree(n);
    initialize_ran3(seed);
    ASSERT_EQ(tree.build_tree(), 1);
}

// Gives a node the states given, as a reader of the sequences might write them.
inline void set_states(TNode& node, const std::vector<int>& states) {
    delete node.sequence;
    node.sequence = new myVectInt(static_cast<int>(states.size()));
    std::copy(states.begin(), states.end(), node.sequence->data);
}

// A sample of `size` gene copies added to a set, for the structured builders.
inline void add_sample(Samples& set, const char* name, double size) {
    auto* p = new Population;
    p->name = name;
    p->sample_size = size;
    set.samples.Add(p);
}

// Groups of the set's samples, by position: {{0, 1}, {2}} puts samples 0 and
// 1 in group 1 and sample 2 in group 2.
inline void group_samples(Structure& st, Samples& set, const std::vector<std::vector<int>>& groups) {
    st.NbGroups = static_cast<int>(groups.size());
    st.make_group_tables();
    st.total_members = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        st.groups[g] = Structure::new_group_array();
        for (int i : groups[g])
            st.groups[g]->Add(set.samples.table[i]);
        st.member_counts[g] = static_cast<int>(groups[g].size());
        st.total_members += st.member_counts[g];
    }
}
