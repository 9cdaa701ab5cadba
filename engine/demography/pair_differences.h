// The mismatch distribution of a simulated sample, counted from its distinct
// sequences and their numbers of copies as that of an observed sample is
// counted from its haplotypes: two distinct sequences give the product of
// their copies to the class of their differences, one sequence the pairs
// among its own copies to the class of none. The counts are whole numbers of
// pairs, the same as comparing the gene copies pair by pair gives.
//
// Each distinct sequence is given by the sites where it differs from one
// reference sequence (the ancestral states, or one of the sequences) and its
// states there. Two sequences that share none of these sites differ at the
// sum of their numbers, so that those pairs are counted at once from the
// copies at each distance to the reference; a pair that shares sites
// differs at that sum less one for each site shared with another state and
// two for each shared with the same state, and these pairs are found site
// by site. The work grows with the pairs of sequences sharing a difference,
// at most that of comparing every pair of distinct sequences on their
// differences, and far less for the thousands of distinct sequences of a
// sample whose copies mostly carry mutations of their own, as after a large
// expansion.
#pragma once

#include <cstdint>

#include "../foundation/containers.h"

class PairDifferences {
  public:
    // Starts a sample of sequences of L sites.
    void start(int L);
    // Adds a distinct sequence of `copies` copies that differs from the
    // reference at the k given sites (each below L, each once, in any
    // order), where its states are the k given states.
    void add(const int* sites, int k, const int* states, int copies);

    // The pairs of gene copies at d differences into pairs_at[d], d = 0 ..
    // classes - 1; a pair at more differences counts in no class.
    void count(int64_t* pairs_at, int classes);
    // The sites where the sequences do not all have the same state (after
    // count).
    int polymorphic_sites() const { return polymorphic; }

  private:
    // The sequences differing from the reference at each site.
    void list_carriers();

    int sites = 0;
    int sequences = 0;
    int polymorphic = 0;
    // Kept from one sample to the next, so that a series of replicates
    // allocates nothing once they have grown.
    // Sequence r: its copies, and its differences to the reference at
    // differing_site[first_difference[r] .. first_difference[r + 1] - 1],
    // with the states in differing_state.
    MY_TArrayAsVector<int> copies{0, 10};
    MY_TArrayAsVector<int> first_difference{0, 10};
    MY_TArrayAsVector<int> differing_site{0, 10};
    MY_TArrayAsVector<int> differing_state{0, 10};
    // The sequences differing from the reference at site p are
    // carrier[first_carrier[p] .. first_carrier[p + 1] - 1], in increasing
    // order, with their states in carrier_state.
    MY_TArrayAsVector<int> first_carrier{0, 10};
    MY_TArrayAsVector<int> carrier{0, 10};
    MY_TArrayAsVector<int> carrier_state{0, 10};
    MY_TArrayAsVector<int> next_carrier{0, 10};
    // Per earlier sequence, the sites the current one shares with it and
    // those of them with the same state; the earlier sequences met.
    MY_TArrayAsVector<int> shared_with{0, 10};
    MY_TArrayAsVector<int> alike_with{0, 10};
    MY_TArrayAsVector<int> met{0, 10};
    // Copies of the sequences at each distance to the reference, the sum of
    // their squares, and the pairs at each number of differences.
    MY_TArrayAsVector<int64_t> copies_at{0, 10};
    MY_TArrayAsVector<int64_t> squares_at{0, 10};
    MY_TArrayAsVector<int64_t> all_pairs_at{0, 10};
};
