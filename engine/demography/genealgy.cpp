#include "genealgy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <new>
#include <ostream>

#include "../foundation/public.h"
#include "../settings/settings.h"

constinit thread_local int TNode::node_count = 0;
constinit thread_local int TNode::_tot_mut = 0;
thread_local MY_TArrayAsVector<int> TNode::hits(0, 100);
thread_local GammaRates TNode::mut_rates;
constinit thread_local int TNode::min_mic = 0;
constinit thread_local int TNode::max_mic = 0;
constinit thread_local bool TNode::store_internal_sequences = false;
thread_local TipSequences TNode::tip_sequences;

thread_local MY_TIArrayAsVector<TNode> TTree::matchingNodes(10, 10);
thread_local MY_TArrayAsVector<double> TTree::nodeWeights;

namespace {

// Below this absolute gamma shape every site has the same rate.
constexpr double equal_rates_shape = 1e-7;

bool is_tip(const TNode* node) {
    return !node->left && !node->right;
}

// Gives a value array room for n elements and sets its count to n; the
// elements are not initialised.
template <class T> T* sized(MY_TArrayAsVector<T>& array, int n) {
    if (array.capacity < n) array.Reallocate(n);
    array.count = n;
    return array.block;
}

// The node's sequence, made (or re-made) with `size` sites unless it already
// has them; false when it cannot be made, the node then having none.
bool has_sequence_of(TNode* node, int size) {
    if (node->sequence && node->sequence->size == size) return true;
    delete node->sequence;
    node->sequence = nullptr;
    node->sequence = new myVectInt(size);
    if (node->sequence->size == size) return true;
    delete node->sequence;
    node->sequence = nullptr;
    return false;
}

// Draws i = int(k U), then j = int((k - 1) U') among the k lineages of list:
// lineage i becomes the left descendent of `event` and the last lineage takes
// its slot; lineage j becomes the right descendent and `event` takes its slot.
void join_two_lineages(TNode* event, TNode** list, int k) {
    int32_t seed = 1;
    const int i = static_cast<int>(k * ran3(&seed));
    event->left = list[i];
    list[i]->ancestor = event;
    list[i] = list[k - 1];
    const int j = static_cast<int>((k - 1) * ran3(&seed));
    event->right = list[j];
    list[j]->ancestor = event;
    list[j] = event;
}

// ---------------------------------------------------------------------------
// Mutation placement

// Working arrays of the placement, kept from one placement to the next so
// that, once grown, a replicate allocates nothing.
struct PlacementArrays {
    // States of the node being visited, one per site.
    MY_TArrayAsVector<int> state{0, 1000};
    // Every change made on the path from the start node to the node being
    // visited, in order, with the state it replaced: undone on the way back.
    MY_TArrayAsVector<int> changed_site{0, 1000};
    MY_TArrayAsVector<int> previous_state{0, 1000};
    // The distinct sites of those changes, in the order of their first change,
    // and per site the number of changes on the path.
    MY_TArrayAsVector<int> path_sites{0, 1000};
    MY_TArrayAsVector<int> changes_at_site{0, 1000};
    // How many of the first counters are known to be 0.
    int zero_changes = 0;
    // Running sums of the site rates (from site 0 up, or from the last site
    // down), so that a site is drawn by bisection with exactly the sums that
    // a walk over the rates would form.
    MY_TArrayAsVector<double> rate_sums{0, 1000};
    // The sites of a path not in state 0 and their states, being recorded.
    MY_TArrayAsVector<int> recorded_sites{0, 1000};
    MY_TArrayAsVector<int> recorded_states{0, 1000};
};
thread_local PlacementArrays arrays;

// Room for n elements, the elements held kept; the block at least doubles
// when it grows, so that an array filled piece by piece is moved a few times
// only.
int* room_for(MY_TArrayAsVector<int>& array, int64_t n) {
    if (n > INT32_MAX) throw std::bad_alloc();
    if (array.capacity < n) {
        const int64_t grown = std::min<int64_t>(INT32_MAX, std::max<int64_t>(n, 2 * int64_t{array.capacity}));
        if (!array.Resize(static_cast<int32_t>(grown))) throw std::bad_alloc();
    }
    return array.block;
}

// One placement of mutations on the subtree of a node. The states are carried
// down the tree in one array and changed back on the way up, so that a node
// costs the mutations on the path to it rather than a copy of its sequence.
// When the states start at 0, a stored sequence is rewritten only at the sites
// changed on its path and at those it had marked as changed before.
class Placement {
  public:
    Placement(double mu, int32_t* seed, int nsites, Mut_Type type, double gamma, double ts_ratio,
              bool second_form, int bounded)
        : mu_(mu), seed_(seed), sites_(nsites < 1 ? 1 : nsites), type_(type), ts_ratio_(ts_ratio),
          by_rates_(std::fabs(gamma) >= equal_rates_shape), second_form_(second_form), bounded_(bounded) {}

    int run(TNode* start, int nmut) {
        if (TNode::hits.count < sites_) {
            if (TNode::hits.capacity < sites_ && !TNode::hits.Resize(sites_)) throw std::bad_alloc();
            std::fill(TNode::hits.block + TNode::hits.count, TNode::hits.block + sites_, 0);
            TNode::hits.count = sites_;
        }
        hits_ = TNode::hits.block;
        state_ = sized(arrays.state, sites_);
        const int* before = arrays.changes_at_site.block;
        changes_at_site_ = sized(arrays.changes_at_site, sites_);
        if (changes_at_site_ != before || arrays.zero_changes < sites_)
            std::fill_n(changes_at_site_, sites_, 0);
        arrays.zero_changes = 0;
        changed_site_ = arrays.changed_site.block;
        previous_state_ = arrays.previous_state.block;
        path_sites_ = arrays.path_sites.block;
        log_capacity_ = std::min(
            {arrays.changed_site.capacity, arrays.previous_state.capacity, arrays.path_sites.capacity});
        if (by_rates_) sum_rates();
        start_ = start;
        // Wanted, the record is made anew (and left empty when the states
        // do not start at 0: the tips then hold them).
        if (TNode::tip_sequences.wanted) TNode::tip_sequences.start(sites_);
        recording_ = TNode::tip_sequences.wanted && starts_at_zero(start);
        int no_record = -1;
        const int placed = visit(start, nmut, no_record);
        // Every change was undone on the way back up: the next placement
        // need not clear the counters again (a million sites each time).
        arrays.zero_changes = sites_;
        return placed;
    }

  private:
    // `record` is the index of the recorded sequence of the node's path (-1
    // while no tip has asked for it): the node shares its parent's when its
    // branch carries no mutation.
    int visit(TNode* node, int nmut, int& parent_record) {
        node->num_sites = sites_;
        const bool stores = !recording_ && ((!node->left && !node->right) || node->sequence ||
                                            TNode::store_internal_sequences);
        if (stores && !(node->sequence && node->sequence->size == sites_) && !has_sequence_of(node, sites_)) {
            node->num_sites = 0;
            return 0;
        }
        if (node == start_) start_states(node);
        node->num_mut = nmut;
        const int path_mark = changes_;
        if (nmut > 0) mutate(nmut);
        if (stores) store_states(*node->sequence);

        int own_record = -1;
        int& record = nmut > 0 ? own_record : parent_record;
        int placed = 0;
        if (node->left) placed += visit_below(node, node->left, record);
        if (node->right) placed += visit_below(node, node->right, record);
        if (changes_ > path_mark) undo_changes_to(path_mark);
        return placed;
    }

    int visit_below(const TNode* node, TNode* below, int& record) {
        const int k = poidev(static_cast<float>((node->time - below->time) * mu_), seed_);
        if (below->left || below->right) return k + visit(below, k, record);
        visit_tip(below, k, record);
        return k;
    }

    // visit() for a tip below the start node, which half of the nodes are.
    void visit_tip(TNode* tip, int nmut, int& parent_record) {
        tip->num_sites = sites_;
        if (!recording_ && !(tip->sequence && tip->sequence->size == sites_) &&
            !has_sequence_of(tip, sites_)) {
            tip->num_sites = 0;
            return;
        }
        tip->num_mut = nmut;
        const int path_mark = changes_;
        if (nmut > 0) mutate(nmut);
        if (recording_) {
            int own_record = -1;
            int& record = nmut > 0 ? own_record : parent_record;
            if (record < 0) record = record_path();
            TNode::tip_sequences.add_copy(record);
        } else {
            store_states(*tip->sequence);
        }
        if (changes_ > path_mark) undo_changes_to(path_mark);
    }

    // Whether the placement starts from the states 0: the start node's
    // ancestor holds no states to copy and the model does not draw them.
    bool starts_at_zero(const TNode* start) const {
        const myVectInt* above = start->ancestor ? start->ancestor->sequence : nullptr;
        return !(above && above->size == sites_ && above->data) && type_ != FOUR_STATE;
    }

    // The start node copies its ancestor's states when the ancestor holds them;
    // otherwise it takes the model's initial states: a uniform nucleotide per
    // site for FOUR_STATE, 0 for every other model.
    void start_states(TNode* start) {
        const myVectInt* above = start->ancestor ? start->ancestor->sequence : nullptr;
        sparse_ = false;
        if (above && above->size == sites_ && above->data) {
            std::memcpy(state_, above->data, sizeof(int) * sites_);
        } else if (type_ == FOUR_STATE) {
            ran3_whole_parts(seed_, 4, state_, sites_);
        } else {
            std::fill_n(state_, sites_, 0);
            sparse_ = true;
        }
    }

    // Records the states of the current path where they are not 0.
    int record_path() {
        int* sites = room_for(arrays.recorded_sites, distinct_);
        int* states = room_for(arrays.recorded_states, distinct_);
        int k = 0;
        for (int i = 0; i < distinct_; ++i) {
            const int site = path_sites_[i];
            if (state_[site] == 0) continue;
            sites[k] = site;
            states[k++] = state_[site];
        }
        return TNode::tip_sequences.add(sites, states, k);
    }

    void mutate(int nmut) {
        if (log_capacity_ < changes_ + nmut) grow_log(changes_ + nmut);
        for (int m = 0; m < nmut; ++m) {
            const int site = choose_site();
            const int old = state_[site];
            state_[site] = changed_state(old, ++hits_[site]);
            changed_site_[changes_] = site;
            previous_state_[changes_++] = old;
            if (changes_at_site_[site]++ == 0) path_sites_[distinct_++] = site;
            ++TNode::_tot_mut;
        }
    }

    void grow_log(int needed) {
        const int capacity = std::max(needed, 2 * log_capacity_);
        changed_site_ = room_for(arrays.changed_site, capacity);
        previous_state_ = room_for(arrays.previous_state, capacity);
        path_sites_ = room_for(arrays.path_sites, capacity);
        log_capacity_ = capacity;
    }

    void undo_changes_to(int mark) {
        while (changes_ > mark) {
            const int site = changed_site_[--changes_];
            state_[site] = previous_state_[changes_];
            // The path's last change of a site that no other change of the path
            // touches is that site's first change, so its entry is the last one
            // of path_sites.
            if (--changes_at_site_[site] == 0) --distinct_;
        }
    }

    int choose_site() {
        if (!by_rates_) {
            if (!second_form_ && TNode::_tot_mut >= 0 && TNode::_tot_mut < sites_) return TNode::_tot_mut;
            return static_cast<int>(ran3(seed_) * sites_);
        }
        const double u = ran3(seed_);
        const double* sums = arrays.rate_sums.block;
        const int n = arrays.rate_sums.count;
        if (!second_form_) {
            // The first site whose running sum from site 0 exceeds u.
            const double* at = std::upper_bound(sums, sums + n, u);
            return at == sums + n ? sites_ - 1 : static_cast<int>(at - sums);
        }
        // The first site, walking down from the last, whose running sum exceeds
        // u: the last site whose sum from the top does.
        const double* at = std::lower_bound(sums, sums + n, u, [](double sum, double v) { return sum > v; });
        return at == sums ? 0 : static_cast<int>(at - sums) - 1;
    }

    void sum_rates() {
        const int n = std::min(TNode::mut_rates.rates ? TNode::mut_rates.n : 0, sites_);
        double* sums = sized(arrays.rate_sums, n);
        const double* rates = TNode::mut_rates.rates;
        double sum = 0.0;
        if (!second_form_) {
            for (int s = 0; s < n; ++s)
                sums[s] = sum += rates[s];
        } else {
            for (int s = n - 1; s >= 0; --s)
                sums[s] = sum += rates[s];
        }
    }

    // The state after a hit of a site in state old, hit_count being the site's
    // hits including this one.
    int changed_state(int old, int hit_count) {
        switch (type_) {
        case STEPWISE:
            if (second_form_ && bounded_) {
                if (old == TNode::min_mic) return old + 1;
                if (old == TNode::max_mic) return old - 1;
            }
            return ran3(seed_) < 0.5 ? old - 1 : old + 1;
        case TWO_STATE:
            return old == 0 ? 1 : 0;
        case FOUR_STATE: {
            // A 0 and G 1 are the purines, C 2 and T 3 the pyrimidines; a
            // transition stays within the class.
            const bool purine = old == 0 || old == 1;
            if (ran3(seed_) < ts_ratio_) return old ^ 1;
            const bool first = ran3(seed_) < 0.5;
            if (purine) return first ? 2 : 3;
            return first ? 0 : 1;
        }
        case INFINITE_ALLELE:
            return hit_count;
        default:
            return old;
        }
    }

    void store_states(myVectInt& sequence) {
        int* data = sequence.data;
        if (!sparse_) {
            std::memcpy(data, state_, sizeof(int) * sites_);
            sequence.num_marked = -1;
            return;
        }
        const int marked = sequence.num_marked;
        if (marked < 0) {
            std::fill_n(data, sites_, 0);
        } else {
            const int* site = sequence.marked;
            for (int i = 0; i < marked; ++i)
                data[site[i]] = 0;
        }
        if (sequence.marked_capacity < distinct_) {
            // Without room for the marks the sequence is only known whole.
            const int capacity = std::max({distinct_, 2 * sequence.marked_capacity, 16});
            delete[] sequence.marked;
            sequence.marked = nullptr;
            sequence.marked_capacity = 0;
            sequence.num_marked = -1;
            sequence.marked = new (std::nothrow) int[capacity];
            if (sequence.marked) sequence.marked_capacity = capacity;
        }
        const int changed = distinct_;
        const int* path = path_sites_;
        const int* state = state_;
        if (sequence.marked_capacity < changed) {
            for (int i = 0; i < changed; ++i)
                data[path[i]] = state[path[i]];
            return;
        }
        int* marks = sequence.marked;
        for (int i = 0; i < changed; ++i) {
            const int site = path[i];
            data[site] = state[site];
            marks[i] = site;
        }
        sequence.num_marked = changed;
    }

    const double mu_;
    int32_t* const seed_;
    const int sites_;
    const Mut_Type type_;
    const double ts_ratio_;
    const bool by_rates_;
    const bool second_form_;
    const int bounded_;
    bool sparse_ = false;
    // Whether the tips' sequences go to TNode::tip_sequences.
    bool recording_ = false;
    TNode* start_ = nullptr;
    int* state_ = nullptr;
    int* hits_ = nullptr;
    int* changes_at_site_ = nullptr;
    // The log of changes on the path (changes_ entries) and its distinct
    // sites (distinct_ entries).
    int* changed_site_ = nullptr;
    int* previous_state_ = nullptr;
    int* path_sites_ = nullptr;
    int log_capacity_ = 0;
    int changes_ = 0;
    int distinct_ = 0;
};

// ---------------------------------------------------------------------------
// Haplotype counting

// Per-site keys of the sequence hash, filled once from a fixed mixing function
// (never from the random stream, which they must not disturb).
thread_local MY_TArrayAsVector<uint64_t> site_keys(0, 1000);

const uint64_t* keys_for(int sites) {
    // Room for them all at once: grown by its step, the array of a million
    // sites would be moved a thousand times.
    if (site_keys.capacity < sites && !site_keys.Resize(sites)) throw std::bad_alloc();
    for (int s = site_keys.count; s < sites; ++s) {
        // SplitMix64's output function.
        uint64_t z = (static_cast<uint64_t>(s) + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        site_keys.Add(z ^ (z >> 31));
    }
    return site_keys.block;
}

int size_of(const myVectInt* sequence) {
    return sequence ? sequence->size : 0;
}

// The hash of the tips of one haplotype count: a sum over some sites of key x
// state. It only sorts the tips into buckets (equal states are always
// confirmed site by site), so it may read fewer sites than there are: the
// marked sites when every tip is known to be 0 elsewhere, otherwise the sites
// hit by the last placement (the tips of one genealogy differ nowhere else),
// otherwise every site.
class TipHash {
  public:
    TipHash(const TNode* tips, int n) {
        int longest = 0;
        for (int i = 0; i < n; ++i) {
            const myVectInt* sequence = tips[i].sequence;
            longest = std::max(longest, size_of(sequence));
            if (sequence && sequence->size > 0 && sequence->num_marked < 0) marked_ = false;
        }
        key_ = keys_for(longest);
        if (marked_) return;
        const int sites = std::min(TNode::hits.count, longest);
        if (hashed_sites.capacity < sites && !hashed_sites.Resize(sites)) throw std::bad_alloc();
        hashed_sites.count = nonzero_positions(TNode::hits.block, sites, hashed_sites.block);
        // Read once here: the thread's own tables cost a call each time the
        // loop over the tips would reach them.
        sites_ = hashed_sites.block;
        num_sites_ = hashed_sites.count;
    }

    uint64_t operator()(const myVectInt* sequence) const {
        const int size = size_of(sequence);
        uint64_t h = static_cast<uint64_t>(size) * 0xD6E8FEB86659FD93ull;
        if (size == 0) return h;
        const int* data = sequence->data;
        if (marked_) {
            for (int i = 0; i < sequence->num_marked; ++i)
                h += key_[sequence->marked[i]] * static_cast<uint32_t>(data[sequence->marked[i]]);
        } else if (num_sites_ > 0) {
            for (int i = 0; i < num_sites_ && sites_[i] < size; ++i)
                h += key_[sites_[i]] * static_cast<uint32_t>(data[sites_[i]]);
        } else {
            for (int s = 0; s < size; ++s)
                h += key_[s] * static_cast<uint32_t>(data[s]);
        }
        return h;
    }

    static void release() { hashed_sites.Reallocate(1); }

  private:
    static thread_local MY_TArrayAsVector<int> hashed_sites;
    const uint64_t* key_ = nullptr;
    const int* sites_ = nullptr;
    int num_sites_ = 0;
    bool marked_ = true;
};
thread_local MY_TArrayAsVector<int> TipHash::hashed_sites(0, 1000);

bool same_states(const myVectInt* a, const myVectInt* b) {
    const int size = size_of(a);
    if (size != size_of(b)) return false;
    if (size == 0) return true;
    if (a->num_marked >= 0 && b->num_marked >= 0) {
        // Both are 0 outside their marked sites.
        for (int i = 0; i < a->num_marked; ++i)
            if (a->data[a->marked[i]] != b->data[a->marked[i]]) return false;
        for (int i = 0; i < b->num_marked; ++i)
            if (a->data[b->marked[i]] != b->data[b->marked[i]]) return false;
        return true;
    }
    return std::memcmp(a->data, b->data, sizeof(int) * size) == 0;
}

// Open-addressing table of the first tip of each distinct sequence.
thread_local MY_TArrayAsVector<int> first_tip_of(0, 1000);
thread_local MY_TArrayAsVector<uint64_t> tip_hash(0, 1000);

// Pending nodes of the pre-order walk of the SNP candidates.
thread_local MY_TArrayAsVector<TNode*> pending_nodes(0, 1000);
// The minimum frequency the cached SNP candidates were collected for.
constinit thread_local double candidates_min_freq = 0.0;
// The node array they point into; the tree empties them when it frees that
// array, so that they never point into freed nodes.
constinit thread_local const TNode* candidates_nodes = nullptr;

void forget_candidates_in(const TNode* nodes) {
    if (!nodes || nodes != candidates_nodes) return;
    TTree::matchingNodes.count = 0;
    TTree::nodeWeights.count = 0;
    candidates_nodes = nullptr;
}

const char* const four_state_letters = "AGCT";

template <class T> void release_table(MY_TArrayAsVector<T>& array) {
    array.Reallocate(1);
}

} // namespace

void TTree::release_thread_tables() {
    release_table(TNode::hits);
    for (MY_TArrayAsVector<int>* a :
         {&arrays.state, &arrays.changed_site, &arrays.previous_state, &arrays.path_sites,
          &arrays.changes_at_site, &arrays.recorded_sites, &arrays.recorded_states})
        release_table(*a);
    release_table(arrays.rate_sums);
    arrays.zero_changes = 0;
    release_table(site_keys);
    TipHash::release();
    release_table(first_tip_of);
    release_table(tip_hash);
    release_table(pending_nodes);
    matchingNodes.owns_elements = 0;
    matchingNodes.Flush();
    release_table(nodeWeights);
    candidates_nodes = nullptr;
}

// ---------------------------------------------------------------------------
// TipSequences

void TipSequences::start(int sites_) {
    recorded = 0;
    tips = 0;
    sites = sites_;
    room_for(first, 1)[0] = 0;
}

int TipSequences::add(const int* sites_, const int* states, int k) {
    const int r = recorded;
    const int64_t begin = first[r];
    room_for(copies, int64_t{r} + 1)[r] = 0;
    room_for(first, int64_t{r} + 2)[r + 1] = static_cast<int>(begin + k);
    std::copy_n(sites_, k, room_for(site, begin + k) + begin);
    std::copy_n(states, k, room_for(state, begin + k) + begin);
    return recorded++;
}

// ---------------------------------------------------------------------------
// myVectInt

myVectInt::myVectInt(const int& n)
    : data(nullptr), size(0), num_marked(-1), marked(nullptr), marked_capacity(0) {
    if (n <= 0) return;
    data = new (std::nothrow) int[n];
    if (!data) {
        E.error(MEMORY, "myIntVect::myIntVect(const int& size) {", 0);
        return;
    }
    size = n;
}

myVectInt::~myVectInt() {
    delete[] data;
    delete[] marked;
}

myVectInt& myVectInt::operator=(const myVectInt& other) {
    if (this == &other) return *this;
    num_marked = -1;
    if (size != other.size) {
        delete[] data;
        data = nullptr;
        size = 0;
        if (other.size > 0) {
            data = new (std::nothrow) int[other.size];
            if (!data) {
                E.error(MEMORY, "myVectInt& myVectInt::operator=()", 0);
                return *this;
            }
            size = other.size;
        }
    }
    if (size > 0) std::memcpy(data, other.data, sizeof(int) * size);
    return *this;
}

bool myVectInt::operator==(const myVectInt& other) const {
    return size == other.size && (size == 0 || std::memcmp(data, other.data, sizeof(int) * size) == 0);
}

// ---------------------------------------------------------------------------
// TNode

TNode::TNode()
    : time(0.0), left(nullptr), right(nullptr), locus_mask(new char[1]{1}), ancestor(nullptr),
      left_desc_nodes(nullptr), right_desc_nodes(nullptr), num_desc(0), sequence(nullptr), num_sites(0),
      num_mut(0), node_no(++node_count), is_distinct(true), hapl_count(1), num_loci(1), num_left_desc(0),
      num_right_desc(0) {}

TNode::~TNode() {
    delete left_desc_nodes;
    delete right_desc_nodes;
    delete sequence;
    delete[] locus_mask;
}

namespace {
void copy_list(MY_TArrayAsVector<int>*& target, const MY_TArrayAsVector<int>* source) {
    delete target;
    target = nullptr;
    if (!source) return;
    target = new MY_TArrayAsVector<int>(source->count, 10);
    for (int i = 0; i < source->count; ++i)
        target->Add((*source)[i]);
}
} // namespace

TNode& TNode::operator=(const TNode& other) {
    if (this == &other) return *this;
    time = other.time;
    left = other.left;
    right = other.right;
    ancestor = other.ancestor;
    num_desc = other.num_desc;
    num_left_desc = other.num_left_desc;
    num_right_desc = other.num_right_desc;
    node_no = other.node_no;
    num_sites = other.num_sites;
    num_mut = other.num_mut;
    is_distinct = other.is_distinct;
    hapl_count = other.hapl_count;
    try {
        copy_list(left_desc_nodes, other.left_desc_nodes);
        copy_list(right_desc_nodes, other.right_desc_nodes);
        if (!other.sequence) {
            delete sequence;
            sequence = nullptr;
        } else {
            if (!sequence) sequence = new myVectInt(0);
            *sequence = *other.sequence;
        }
    } catch (const std::bad_alloc&) {
        E.error(MEMORY, "TNode::operator=()", 0);
    }
    return *this;
}

int TNode::add_mutations(double const& mu, int32_t* seed, int const& nmut, int const& nsites,
                         Mut_Type const& type, double const& gamma, double const& ts_ratio) {
    Placement placement(mu, seed, nsites, type, gamma, ts_ratio, false, 0);
    return placement.run(this, nmut < 0 ? 0 : nmut);
}

int TNode::add_mutations(double const& mu, int32_t* seed, int const& nmut, int const& nsites,
                         Mut_Type const& type, double const& gamma, double const& ts_ratio,
                         int const& bounded, double) {
    Placement placement(mu, seed, nsites, type, gamma, ts_ratio, true, bounded);
    return placement.run(this, nmut < 0 ? 0 : nmut);
}

int TNode::new_Add_SNP_Mutation(int const& site, TNode*& mutated, int a, int) {
    if (site < 0) return 0;
    if (!sequence || sequence->size <= site) {
        if (!has_sequence_of(this, site + 1)) return 0;
    }
    num_sites = 1;
    sequence->data[site] = a;
    sequence->num_marked = -1;
    int made = 1;
    for (TNode* below : {left, right})
        if (below && !below->new_Add_SNP_Mutation(site, mutated, below == mutated ? 1 : a, a)) made = 0;
    return made;
}

int TNode::count_desc() {
    num_left_desc = left ? left->count_desc() : 0;
    num_right_desc = right ? right->count_desc() : 0;
    if (is_tip(this)) return 1;
    num_desc = num_left_desc + num_right_desc;
    return num_desc;
}

namespace {
// The node numbers of the tips below `below` into list (made or emptied).
void list_tips_below(TNode* below, MY_TArrayAsVector<int>*& list);

void fill_descendent_lists(TNode* node) {
    list_tips_below(node->left, node->left_desc_nodes);
    list_tips_below(node->right, node->right_desc_nodes);
}

void list_tips_below(TNode* below, MY_TArrayAsVector<int>*& list) {
    if (!list) list = new MY_TArrayAsVector<int>(10, 10);
    list->count = 0;
    if (!below) return;
    if (is_tip(below)) {
        list->Add(below->node_no);
        return;
    }
    fill_descendent_lists(below);
    for (const MY_TArrayAsVector<int>* side : {below->left_desc_nodes, below->right_desc_nodes})
        for (int i = 0; i < side->count; ++i)
            list->Add((*side)[i]);
}
} // namespace

int TNode::build_lists_of_descendent_nodes() {
    if (is_tip(this)) return 1;
    try {
        fill_descendent_lists(this);
    } catch (const std::bad_alloc&) {
        E.error(MEMORY, "TNode:: build_list_of_descendent_nodes()", 0);
        return 0;
    }
    return 1;
}

int TNode::compute_moments_of_pairwise_divergence(double& sum, double& sum2) {
    count_desc();
    add_pair_moments(sum, sum2);
    return 1;
}

void TNode::add_pair_moments(double& sum, double& sum2) const {
    if (is_tip(this)) return;
    const double pairs = static_cast<double>(num_left_desc) * num_right_desc;
    sum += 2.0 * time * pairs;
    sum2 += 4.0 * time * time * pairs;
    if (left) left->add_pair_moments(sum, sum2);
    if (right) right->add_pair_moments(sum, sum2);
}

int TNode::print_info() {
    return 0;
}

std::ostream& operator<<(std::ostream& out, const TNode& node) {
    if (node.time > 0) {
        out << "\nInternal node No " << node.node_no << "\n----------------"
            << "\nTime since present       : " << node.time
            << "\nNo. of left descendents  : " << node.num_left_desc
            << "\nNo. of right descendents : " << node.num_right_desc;
    } else {
        out << "\nTip node No " << node.node_no << "\n-----------";
    }
    return out << '\n';
}

// ---------------------------------------------------------------------------
// TListNode

TListNode::TListNode(int size, TNode* tree) {
    if (!tree) return;
    if (size > 0) {
        lineages = new (std::nothrow) TNode*[size];
        if (!lineages) {
            E.error(MEMORY, "TListNode::TListNode(const int size, TNode * tree)", 0);
            return;
        }
        capacity = size;
    }
    list_nodes(size, tree);
}

TListNode::~TListNode() {
    delete[] lineages;
}

int TListNode::allocate_list(int n) {
    delete[] lineages;
    count = 0;
    capacity = 0;
    lineages = new (std::nothrow) TNode*[n > 0 ? n : 1];
    if (lineages) capacity = n > 0 ? n : 0;
    if (!lineages) {
        E.error(MEMORY, "TListNode::allocate_list", 0);
        return 0;
    }
    return 1;
}

int TListNode::list_nodes(int size, TNode* tree) {
    if (size < 0) size = 0;
    if (capacity < size && !allocate_list(size)) return 0;
    for (int i = 0; i < size; ++i) {
        TNode* node = &tree[i];
        node->time = 0.0;
        node->left = node->right = nullptr;
        lineages[i] = node;
    }
    count = size;
    return 1;
}

// ---------------------------------------------------------------------------
// TTree

TTree::TTree()
    : num_tips(0), nodes(nullptr), owns_nodes(1), mean_coal_time(0.0), sd_coal_time(0.0), num_lineages(0),
      allocated_tips(0), migRate(0.0), numDemes(0.0), numSampledDemes(0.0), demeSize(0.0),
      lineageCounts(nullptr), coalRates(nullptr), demes(nullptr), occupiedDemes(nullptr), numOccupied(0),
      totCoalRate(0.0), totMigRate(0.0), numGroups(1), demesPerGroup(0), groupDemes(nullptr),
      allocated_demes(0), allocated_groups(0), deme_pool(nullptr), occupied_counts(nullptr),
      occupied_position(nullptr) {
    matchingNodes.owns_elements = 0;
}

TTree::TTree(int size) : TTree() {
    if (size <= 0) return;
    num_tips = num_lineages = size;
    nodes = new (std::nothrow) TNode[2 * static_cast<std::size_t>(size)];
    if (!nodes) {
        E.error(MEMORY, "TTree::TTree(int size)", 0);
        return;
    }
    allocated_tips = size;
}

TTree::~TTree() {
    destroyDemes();
    forget_candidates_in(nodes);
    delete[] nodes;
}

namespace {
// The node as its constructor leaves it, with the next serial number.
void renew(TNode& node) {
    node.time = 0.0;
    node.left = node.right = node.ancestor = nullptr;
    delete node.left_desc_nodes;
    delete node.right_desc_nodes;
    node.left_desc_nodes = node.right_desc_nodes = nullptr;
    node.num_desc = 0;
    // A sequence left on an internal node would be read as its stored
    // states by the next placement.
    delete node.sequence;
    node.sequence = nullptr;
    node.num_sites = 0;
    node.num_mut = 0;
    node.node_no = ++TNode::node_count;
    node.is_distinct = true;
    node.hapl_count = 1;
    node.num_loci = 1;
    node.locus_mask[0] = 1;
    node.num_left_desc = node.num_right_desc = 0;
}
} // namespace

int TTree::allocate_tree(int const& n) {
    forget_candidates_in(nodes);
    if (n > 0 && n == allocated_tips && nodes) {
        // A sample analysed again (each test and each bootstrap sizes its
        // tree): the same nodes, made fresh in place.
        for (int i = 0; i < 2 * n - 1; ++i)
            renew(nodes[i]);
        num_tips = num_lineages = n;
        return 1;
    }
    delete[] nodes;
    nodes = nullptr;
    allocated_tips = 0;
    num_tips = num_lineages = n > 0 ? n : 0;
    if (n <= 0) return 1;
    if (n > max_tips) return 0;
    nodes = new (std::nothrow) TNode[2 * static_cast<std::size_t>(n) - 1];
    if (!nodes) return 0;
    allocated_tips = n;
    return 1;
}

int TTree::nodes_cover(const char* place) const {
    if (num_tips <= allocated_tips) return 1;
    E.error(ERROR, place, 1);
    return 0;
}

int TTree::build_tree() {
    if (!nodes_cover("TTree::build_tree()")) return 0;
    const int n = num_tips;
    if (n <= 0) return 1;
    if (!deme_lineages.list_nodes(n, nodes)) return 0;
    if (n == 1) return 1;

    int32_t seed = 1;
    double t = 0.0;
    for (int k = n; k >= 2; --k) {
        t += -2.0 * std::log(1.0 - ran3(&seed)) / (static_cast<double>(k) * (k - 1));
        nodes[2 * n - k].time = t;
    }
    for (int k = n; k >= 2; --k)
        join_two_lineages(&nodes[2 * n - k], deme_lineages.lineages, k);
    root()->ancestor = nullptr;
    return 1;
}

int TTree::build_tree_range_exp(double const& T, double const& M) {
    if (!nodes_cover("TTree::build_tree_range_exp()")) return 0;
    const int n = num_tips;
    if (n <= 0) return 1;
    if (!deme_lineages.list_nodes(n, nodes)) return 0;
    if (n == 1) return 1;
    if (emigrants.capacity < n && !emigrants.allocate_list(n)) return 0;

    TNode** deme = deme_lineages.lineages;
    TNode** away = emigrants.lineages;
    int32_t seed = 1;
    int a = n;
    int e = 0;
    int events = 0;
    double t = 0.0;
    auto coalesce_at = [&](double when) {
        TNode* event = &nodes[n + events++];
        event->time = when;
        join_two_lineages(event, deme, a--);
    };
    while (a + e > 1) {
        if (t >= T) {
            t += -std::log(1.0 - ran3(&seed)) / lineage_pairs(a);
            coalesce_at(t);
            continue;
        }
        // Until T the deme's lineages emigrate at rate M each and coalesce
        // at rate 1 per pair. A deme that can do neither waits for T.
        double next = T;
        if (a > 0) {
            const double rate = a * (M + (a - 1) / 2.0);
            const double u = ran3(&seed);
            next = rate > 0.0 ? t - std::log(1.0 - u) / rate : T;
        }
        if (next >= T) {
            t = T;
            for (int i = 0; i < e; ++i)
                deme[a++] = away[i];
            e = 0;
            continue;
        }
        if (ran3(&seed) < 2.0 * M / ((a - 1) + 2.0 * M)) {
            const int i = static_cast<int>(a * ran3(&seed));
            away[e++] = deme[i];
            deme[i] = deme[--a];
        } else {
            coalesce_at(next);
        }
        t = next;
    }
    root()->ancestor = nullptr;
    return 1;
}

int TTree::bottleneck(double t, double factor) {
    if (!nodes_cover("TTree::bottleneck()")) return 0;
    for (int i = num_tips; i < 2 * num_tips - 1; ++i)
        if (nodes[i].time > t) nodes[i].time = t + (nodes[i].time - t) * factor;
    return 1;
}

int TTree::scale_to_num_generations(long const& g) {
    if (!nodes_cover("TTree::scale_to_num_generations()")) return 0;
    const double generations = static_cast<double>(g);
    for (int i = num_tips; i < 2 * num_tips - 1; ++i)
        nodes[i].time *= generations;
    return 1;
}

int TTree::compute_hapl_freq() {
    return compute_hapl_freq(0, num_tips);
}

int TTree::compute_hapl_freq(int first, int n) {
    if (!nodes_cover("TTree::compute_hapl_freq()")) return 0;
    if (n <= 0) return 1;
    if (first < 0 || first + n > num_tips) {
        E.error(ERROR, "TTree::compute_hapl_freq()", 1);
        return 0;
    }
    TNode* tips = nodes + first;
    int slots = 1;
    while (slots < 2 * n)
        slots *= 2;
    const uint64_t mask = static_cast<uint64_t>(slots) - 1;
    int* table = sized(first_tip_of, slots);
    std::fill_n(table, slots, -1);
    uint64_t* hash = sized(tip_hash, n);
    const TipHash hash_of(tips, n);

    for (int i = 0; i < n; ++i) {
        TNode& tip = tips[i];
        tip.is_distinct = true;
        tip.hapl_count = 1;
        hash[i] = hash_of(tip.sequence);
        for (uint64_t slot = hash[i] & mask;; slot = (slot + 1) & mask) {
            const int r = table[slot];
            if (r < 0) {
                table[slot] = i;
                break;
            }
            if (hash[r] == hash[i] && same_states(tips[r].sequence, tip.sequence)) {
                tip.is_distinct = false;
                ++tips[r].hapl_count;
                break;
            }
        }
    }
    return 1;
}

int TTree::compute_moments_of_coalescence_times() {
    if (!nodes_cover("TTree::compute_moments_of_coalescence_times()")) return 0;
    const double pairs = num_tips * (num_tips - 1.0) / 2.0;
    double sum = 0.0;
    double sum2 = 0.0;
    if (num_tips >= 2) root()->compute_moments_of_pairwise_divergence(sum, sum2);
    mean_coal_time = pairs > 0 ? sum / (2.0 * pairs) : 0.0;
    sd_coal_time =
        pairs > 1 ? 0.5 * std::sqrt(std::max(0.0, (sum2 - sum * sum / pairs) / (pairs - 1.0))) : 0.0;
    return 1;
}

double TTree::total_length() {
    if (!nodes_cover("TTree::total_length()")) return 0.0;
    double length = 0.0;
    for (int i = 0; i < 2 * num_tips - 1; ++i)
        if (nodes[i].ancestor) length += nodes[i].ancestor->time - nodes[i].time;
    return length;
}

TNode* TTree::getRootNodeForMutation(int, double const& min_freq) {
    if (num_tips <= 0 || !nodes_cover("TTree::getRootNodeForMutation()")) return nullptr;
    matchingNodes.owns_elements = 0;
    if (matchingNodes.count == 0 || min_freq != candidates_min_freq || nodes != candidates_nodes) {
        const int n = num_tips;
        if (matchingNodes.capacity < 2 * n) matchingNodes.Reallocate(2 * n);
        if (nodeWeights.capacity < 2 * n - 1) nodeWeights.Reallocate(2 * n - 1);
        matchingNodes.count = nodeWeights.count = 0;
        double total = 0.0;
        getListofMatchingNodesNoRec(root(), matchingNodes, nodeWeights, total, min_freq);
        if (total != 0.0)
            for (int i = 0; i < nodeWeights.count; ++i)
                nodeWeights[i] /= total;
        candidates_min_freq = min_freq;
        candidates_nodes = nodes;
    }
    int32_t seed = 1;
    const double u = ran3(&seed);
    double sum = 0.0;
    for (int i = 0; i < nodeWeights.count; ++i) {
        sum += nodeWeights[i];
        if (sum >= u) return matchingNodes.table[i];
    }
    return nullptr;
}

void TTree::getListofMatchingNodesNoRec(TNode* node, MY_TIArrayAsVector<TNode>& list,
                                        MY_TArrayAsVector<double>& weights, double& total,
                                        double const& min_freq) {
    if (!node || num_tips <= 0) return;
    pending_nodes.count = 0;
    pending_nodes.Add(node);
    while (pending_nodes.count > 0) {
        TNode* v = pending_nodes[--pending_nodes.count];
        // A tip carries one copy of an allele that arises on its branch.
        const int copies = is_tip(v) ? 1 : v->num_desc;
        if (static_cast<double>(copies) / num_tips >= min_freq) {
            const double length = v->ancestor ? v->ancestor->time - v->time : 0.0;
            list.Add(v);
            weights.Add(length);
            total += length;
        }
        if (v->right) pending_nodes.Add(v->right);
        if (v->left) pending_nodes.Add(v->left);
    }
}

std::ostream& TTree::print_sequences(std::ostream& out, Mut_Type const& type) {
    if (!compute_hapl_freq()) return out;
    for (int i = 0; i < num_tips; ++i) {
        const TNode& tip = nodes[i];
        if (!tip.is_distinct) continue;
        out << std::setw(5) << i + 1 << ' ' << std::setw(5) << tip.hapl_count << ' ';
        const int sites = size_of(tip.sequence);
        if (type == FOUR_STATE) {
            char* line = new (std::nothrow) char[sites + 1];
            if (!line) {
                E.error(MEMORY, "TTree::print_sequences()", 0);
                return out;
            }
            for (int s = 0; s < sites; ++s) {
                const int state = tip.sequence->data[s];
                line[s] = state >= 0 && state < 4 ? four_state_letters[state] : '?';
            }
            line[sites] = '\0';
            out << line;
            delete[] line;
        } else {
            for (int s = 0; s < sites; ++s)
                out << tip.sequence->data[s] << ' ';
        }
        out << '\n';
    }
    return out << '\n';
}

int TTree::print_nodes() {
    return 0;
}

// ---------------------------------------------------------------------------
// TGenealogy

int TGenealogy::build_genealogy(std::ostream&, int n, double, double t, double factor) {
    aos() << "Building tree structure\n";
    tree.allocate_tree(n);
    tree.build_tree();
    aos() << "Done !\n";
    aos() << "Applying bottleneck: Factor " << factor << ", Time : " << t;
    tree.bottleneck(t, factor);
    aos() << "Done !\n";
    aos() << "Sould never be called" << std::endl;
    return 0;
}
