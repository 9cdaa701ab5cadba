// Coalescent genealogies of a sample of gene copies and the mutations dropped
// on them: the standard (Kingman) coalescent of a population of constant size,
// the stretch of the older part of a genealogy after a sudden change of size,
// the genealogy of a sample taken in one deme after a range expansion, four
// mutation models and the placement of a single SNP on a branch drawn by its
// length.
//
// Time runs backwards from the present in coalescent units, in which every
// pair of lineages coalesces at rate 1, until scale_to_num_generations turns
// it into generations. A tree of n tips holds 2n - 1 nodes: the tips 0 .. n-1,
// then the internal nodes in the order of the coalescence events, so that the
// internal times increase with the node index and node 2n - 2 is the root.
//
// Every random number comes from ran3 through a seed variable holding 1, in a
// fixed order (given with each builder), so that a simulation depends only on
// the stream it draws from. The simulator's statics are the calling thread's
// own: one simulation at a time on each thread, and threads may simulate side
// by side, each from a stream of its own (RandomStream).
//
// This header needs nothing above the foundation: the sample set and the
// samples, which hold a tree by value, include it without pulling in any
// higher subsystem.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

#include "../foundation/containers.h"
#include "../foundation/mutation.h"

// Mutation model: how a hit changes the state of a site. Any other value
// leaves the state as it is (the hit is still counted), hence the fixed
// underlying type.
enum Mut_Type : int {
    STEPWISE = 0,        // one step up or down, probability 1/2 each
    TWO_STATE = 1,       // 0 becomes 1, any other state 0
    FOUR_STATE = 2,      // nucleotides A 0, G 1, C 2, T 3, with a transition ratio
    INFINITE_ALLELE = 3, // the site's hit count in this placement: a new allele at each hit
};

class Samples;
class Structure;

// The k(k - 1)/2 pairs among k lineages: the rate, in coalescent units, at
// which k lineages of one deme coalesce. Counted in 64 bits, where the
// product holds for every int count (from 46,342 lineages on it passes an
// int), and rounded once to a double: the same value as an int product
// gives wherever that one fits.
inline double lineage_pairs(int k) {
    return static_cast<double>(static_cast<int64_t>(k) * (k - 1) / 2);
}

// Kind of deme layout made by TTree::createDemes: n demes, or n x n demes;
// any other value makes none.
enum migrationModel : int {
    ISLAND = 0,
    TWO_LEVEL_ISLAND = 1,
};

// The allelic states of one node, one int per site.
class myVectInt {
  public:
    // size ints, not initialised.
    explicit myVectInt(const int& size);
    ~myVectInt();
    myVectInt(const myVectInt&) = delete;
    // Copies the elements, re-allocating when the sizes differ; a source of
    // size 0 leaves no data.
    myVectInt& operator=(const myVectInt& other);
    bool operator==(const myVectInt& other) const;

    int* data;
    int size;

    // What the mutation placement knows of the states, so that it rewrites a
    // sequence only where it changes: with num_marked 0 or more, every state
    // is 0 except perhaps those of the num_marked distinct sites in marked.
    // -1 means that any site may be non-zero; every other writer leaves it so,
    // and code that writes data directly sets it to -1.
    int num_marked;
    int* marked;
    int marked_capacity;
};

// The distinct sequences of the tips of a genealogy, as a placement of
// mutations from the states 0 leaves them when asked to record them instead
// of writing a sequence on every tip: the tips below a branch that carries
// no mutation share the sequence above it, so that a sequence is kept once
// for all its copies, by the sites where it is not 0 and its states there.
// A sequence may be recorded more than once when mutations undo one
// another; each record then holds some of its copies.
class TipSequences {
  public:
    // Whether the next placements record the tips' sequences (their tips then
    // get none of their own).
    bool wanted = false;
    // Tips and sites of the last recording placement; 0 tips when the last
    // placement recorded nothing.
    int tips = 0;
    int sites = 0;
    // Sequence r: its copies, and sites site[first[r] .. first[r + 1] - 1]
    // with their states.
    int count() const { return recorded; }
    int copies_of(int r) const { return copies[r]; }
    int length_of(int r) const { return first[r + 1] - first[r]; }
    const int* sites_of(int r) const { return site.block + first[r]; }
    const int* states_of(int r) const { return state.block + first[r]; }

    // For the placement: forgets the last record.
    void start(int sites_);
    // A new record of the given sites and states, without copies; its index.
    int add(const int* sites_, const int* states, int k);
    void add_copy(int r) {
        ++copies[r];
        ++tips;
    }

  private:
    int recorded = 0;
    // Kept from one placement to the next: once grown, a replicate
    // allocates nothing.
    MY_TArrayAsVector<int> copies{0, 10};
    MY_TArrayAsVector<int> first{0, 10};
    MY_TArrayAsVector<int> site{0, 10};
    MY_TArrayAsVector<int> state{0, 10};
};

// One node of a genealogy: a tip (a sampled gene copy) or a coalescence event.
class TNode {
  public:
    // Time 0, no relatives, lists or sequence, one locus flagged 1, and the
    // next serial number of node_count.
    TNode();
    ~TNode();
    TNode(const TNode&) = delete;
    // Copies time, relatives, counts, serial number and placement results,
    // and deep-copies the descendent lists and the sequence.
    TNode& operator=(const TNode& other);

    // Gives this node its states (its ancestor's when the ancestor holds
    // them, else the model's initial states), puts nmut mutations on it, then a Poisson number of
    // mean mu x branch length on each descendent branch, recursively. Sites
    // are taken in order (infinite sites) while _tot_mut is below nsites when
    // |gamma| < 1e-7, else drawn from mut_rates. Returns the number of
    // mutations placed below the node, 0 when the node's sequence cannot be
    // made. Tips always receive their states; internal nodes only when they
    // hold a sequence or store_internal_sequences is set.
    int add_mutations(double const& mu, int32_t* seed, int const& nmut, int const& nsites,
                      Mut_Type const& type, double const& gamma, double const& ts_ratio);
    // The same with uniform sites (or rates walked from the last site) and,
    // when bounded is not 0, stepwise changes kept within min_mic .. max_mic.
    // step_param is not used.
    int add_mutations(double const& mu, int32_t* seed, int const& nmut, int const& nsites,
                      Mut_Type const& type, double const& gamma, double const& ts_ratio, int const& bounded,
                      double step_param);
    // Gives site of this node state a and, below it, state 1 to mutated and
    // every node under it and a to the others. b is not used. 0 when a
    // node's sequence cannot be made.
    int new_Add_SNP_Mutation(int const& site, TNode*& mutated, int a, int b);

    // Tips below the node, stored in num_left_desc, num_right_desc and, on
    // internal nodes, num_desc; a tip returns 1 and keeps its num_desc (0).
    int count_desc();
    // Node numbers of the tips below left and below right, into the two lists
    // of every internal node of the subtree.
    int build_lists_of_descendent_nodes();
    // Adds 2t L R to sum and 4t^2 L R to sum2 for every internal node of the
    // subtree (t its time, L and R its tips on each side): the sums over the
    // pairs of tips of their divergence time 2t and its square.
    int compute_moments_of_pairwise_divergence(double& sum, double& sum2);
    // Returns 0 without waiting for a key: the console engines run without
    // a keyboard.
    int print_info();

    double time;
    TNode* left;
    TNode* right;
    char* locus_mask;
    TNode* ancestor;
    MY_TArrayAsVector<int>* left_desc_nodes;
    MY_TArrayAsVector<int>* right_desc_nodes;
    int num_desc;
    myVectInt* sequence;
    int num_sites;
    int num_mut;
    int node_no;
    bool is_distinct;
    int hapl_count;
    int num_loci;
    int num_left_desc;
    int num_right_desc;

    // Last serial number handed out; the simulation drivers set it to 0.
    static constinit thread_local int node_count;
    // Mutations placed since the caller last set it to 0; in the first form
    // of add_mutations also the site of the next mutation.
    static constinit thread_local int _tot_mut;
    // Hits of each site in the current placement, sized and zeroed by the
    // caller (a placement adds zeroed counters when it has fewer than its sites).
    static thread_local MY_TArrayAsVector<int> hits;
    // Relative rates of the sites, summing to 1, used when gamma is not 0.
    static thread_local GammaRates mut_rates;
    // Bounds of allele sizes in bounded stepwise placements.
    static constinit thread_local int min_mic;
    static constinit thread_local int max_mic;
    // Makes a placement write the states of every internal node too, not
    // only those of the tips (and of nodes that already hold a sequence).
    static constinit thread_local bool store_internal_sequences;
    // The tips' distinct sequences of placements that start from the states
    // 0 while it is wanted; such a placement writes no sequence on any node.
    static thread_local TipSequences tip_sequences;

  private:
    void add_pair_moments(double& sum, double& sum2) const;
};

// The lineages still to coalesce during a build.
class TListNode {
  public:
    TListNode() = default;
    // Lists the first size nodes of tree as lineages (see list_nodes); with
    // a null tree nothing.
    TListNode(int size, TNode* tree);
    ~TListNode();
    TListNode(const TListNode&) = delete;
    TListNode& operator=(const TListNode&) = delete;

    // A fresh array of n entries, count 0; 0 with no array when memory fails.
    int allocate_list(int n);
    // Lists nodes 0 .. size-1 of tree, resetting their time to 0 and their
    // descendents to null; the array grows only when it is too small. 0 when
    // it cannot.
    int list_nodes(int size, TNode* tree);

    int count = 0;
    TNode** lineages = nullptr;
    int capacity = 0;
};

// One simulated genealogy.
class TTree {
  public:
    // No nodes, no tips.
    TTree();
    // A tree of size tips on 2 x size fresh nodes.
    explicit TTree(int size);
    ~TTree();
    TTree(const TTree&) = delete;
    TTree& operator=(const TTree&) = delete;

    // n tips and lineages on 2n - 1 fresh nodes, numbered on from node_count;
    // 0 when memory fails or n passes max_tips (the tree then holds no
    // nodes).
    int allocate_tree(int const& n);
    // The most tips a tree is made for. Beyond, its nodes alone would take
    // more than 3 GB, and each replicate's sequences many times that: no
    // simulation of such a sample can run, and the tree refuses it as it
    // refuses memory it cannot have, rather than exhausting the machine.
    static constexpr int max_tips = 1 << 24;

    // The builders, bottleneck, scaling and haplotype counting work on the
    // first num_tips tips, which may be fewer than were allocated; more are
    // refused (error 1, result 0).

    // Kingman's coalescent of the num_tips tips: the n - 1 waiting times
    // -2 ln(1 - U) / (k(k - 1)) are drawn first (k = n .. 2), then the pairs,
    // two draws per event.
    int build_tree();
    // The genealogy of a sample from one deme of a range expansion that
    // started T units ago: until T each lineage emigrates at rate M and each
    // pair in the deme coalesces at rate 1; emigrants wait for T, when every
    // lineage joins one population whose coalescent finishes the tree.
    int build_tree_range_exp(double const& T, double const& M);
    // Internal nodes older than t get time t + (time - t) x factor: factor is
    // the ratio of the ancestral to the present size.
    int bottleneck(double t, double factor);
    // Internal node times multiplied by g generations.
    int scale_to_num_generations(long const& g);

    // Merges identical tip sequences: the first tip of each distinct sequence
    // keeps is_distinct and counts the tips sharing it in hapl_count; the
    // others lose is_distinct. Over all tips, or over the n tips from first.
    // The tips are sorted into buckets by a hash of their states and compared
    // only within a bucket, never pair by pair over the whole sample.
    int compute_hapl_freq();
    int compute_hapl_freq(int first, int n);

    // Mean and standard deviation over the pairs of tips of their
    // coalescence time.
    int compute_moments_of_coalescence_times();
    // Sum of the branch lengths of the genealogy.
    double total_length();

    // Draws the branch (the node below it) that carries a single SNP, in
    // proportion to the branch lengths among the branches whose derived
    // allele would reach the frequency min_freq (a tip counts as one copy).
    // The candidates are cached in matchingNodes and nodeWeights until the
    // caller empties them, asks for another minimum frequency or draws on
    // another node array. Null when nothing can be drawn. The int is not used.
    TNode* getRootNodeForMutation(int, double const& min_freq);
    // Appends, in pre-order, the nodes of the subtree of node whose branch
    // qualifies at min_freq, with the branch lengths as weights, added to total.
    void getListofMatchingNodesNoRec(TNode* node, MY_TIArrayAsVector<TNode>& list,
                                     MY_TArrayAsVector<double>& weights, double& total,
                                     double const& min_freq);

    // Each distinct tip sequence with its 1-based tip index and its count,
    // then its states (letters for FOUR_STATE).
    std::ostream& print_sequences(std::ostream& out, Mut_Type const& type);
    // Returns 0 without waiting for a key: the console engines run without
    // a keyboard.
    int print_nodes();

    int num_tips;
    TNode* nodes;
    int owns_nodes;
    double mean_coal_time;
    double sd_coal_time;
    // Lineages not yet coalesced.
    int num_lineages;
    // Tips the node array can hold (it has at least 2 x allocated_tips - 1 nodes).
    int allocated_tips;

    // Structured genealogies (the scan for loci under selection). Each
    // sample starts in a deme of its own; demes hold demeSize gene copies,
    // time runs in units of demeSize generations: a pair in a deme coalesces
    // at rate 1 and a lineage leaves its deme at rate demeSize x m.
    //
    // Finite island model of num_demes demes (S + 20 when there are more
    // samples S than demes) whose migration rate gives the target fst:
    // m = (1/fst - 1)(d - 1) / (2 demeSize d). 0, with a line in the log
    // stream, when fst is 0 or there is no deme; 0 without a line when
    // stop_look gave the build up. theta is not used.
    int build_tree_struct_pop(const Samples& samples, double const& theta, double const& fst, int num_demes);
    // Two-level island model: groups demes_per_group (a) demes each, the
    // structure's group i simulated in group i. The two migration rates are
    // those whose mean coalescence times give fst = 1 - T0/T2 and
    // fct = 1 - T1/T2 (two_level_migration_rates, two_level_targets.h). 0
    // without a message when a rate is not strictly between 0 and 1, or when
    // a group of the structure has more samples than demes or lies beyond
    // the groups, or when stop_look gave the build up. samples and theta are
    // not used.
    int build_tree_struct_pop(const Samples& samples, Structure const& structure, double const& theta,
                              double const& fst, double const& fct, int demes_per_group, int groups);
    // Asked every events_between_stop_looks events of a structured
    // genealogy: where the demes are many, lineages apart meet only after
    // millions of migrations, and one genealogy may take minutes. Once it
    // answers true the build gives up, unfinished, and returns 0 as one that
    // cannot be made. It draws nothing: a genealogy it lets finish is the
    // one built without it. None by default.
    std::function<bool()> stop_look;
    static constexpr int events_between_stop_looks = 4096;
    // numDemes empty demes (n, or n x n): the existing ones are dropped.
    void createDemes(migrationModel model, int const& n);
    // demes_per_group x groups empty demes with their group tables.
    void createDemes(migrationModel model, int demes_per_group, int groups);
    // Sizes the tree to the sampled gene copies and puts each sample's tips,
    // in sample order, into a deme drawn without replacement.
    int createInitialNodes(const Samples& samples);
    // The demes of an island genealogy of `samples` samples asked for with
    // num_demes: every sample needs a deme of its own, and fewer demes
    // than samples become 20 more than the samples.
    static int island_demes(int samples, int num_demes) {
        return samples > num_demes ? samples + 20 : num_demes;
    }
    int createInitialNodes(Structure const& structure, int demes_per_group, int groups);
    // One coalescence at time t in a deme drawn in proportion to its rate.
    void coalesceWithinAPop(double const& t);
    // One migration to any other deme (island model).
    void sendMigrant();
    // One migration within the group (in proportion m_within) or to a
    // uniformly drawn deme of another group.
    void sendMigrant2Levels(int demes_per_group, int groups, double m_within, double m_between);
    // Empties every deme after a simulation; the nodes stay the tree's.
    void cleanDemes();

    double migRate;
    double numDemes;
    double numSampledDemes;
    double demeSize;
    // Per deme: lineages held, coalescence rate k(k - 1)/2, live lineages
    // (the first lineageCounts entries; the array owns nothing, and a deme
    // that holds no lineage has none).
    int* lineageCounts;
    double* coalRates;
    MY_TIArrayAsVector<TNode>** demes;
    // The demes holding lineages, in the order they became occupied (an
    // emptied deme takes the last entry); -1 beyond numOccupied.
    int* occupiedDemes;
    int numOccupied;
    double totCoalRate;
    double totMigRate;
    int numGroups;
    int demesPerGroup;
    // Group h holds demes h x demesPerGroup .. h x demesPerGroup + demesPerGroup - 1.
    int** groupDemes;

    // Candidate branches of the single SNP and their weights; matchingNodes
    // never owns the nodes.
    static thread_local MY_TIArrayAsVector<TNode> matchingNodes;
    static thread_local MY_TArrayAsVector<double> nodeWeights;

    // Gives back the calling thread's working tables of the simulator (hit
    // counters, placement arrays, hash and candidate tables), which keep
    // their room from one simulation to the next: a thread that simulated
    // for a while and goes on to other work need not keep them. The next
    // simulation on the thread makes them again.
    static void release_thread_tables();

  private:
    // 1 when the node array holds the first num_tips tips and their internal
    // nodes; otherwise error 1 from place and 0.
    int nodes_cover(const char* place) const;
    TNode* root() { return &nodes[2 * num_tips - 2]; }

    // Lineage lists of the builders, kept so that a replicate allocates nothing.
    TListNode deme_lineages;
    TListNode emigrants;

    // Demes and group tables as made (what numDemes may shrink below), and
    // the list the placement of samples draws demes from.
    int allocated_demes;
    int allocated_groups;
    int* deme_pool;
    // The lineage counts of occupiedDemes in their order, side by side, and
    // each deme's position there (-1 when empty): the walk that finds a
    // migrant reads one contiguous array.
    int* occupied_counts;
    int* occupied_position;
    void count_at(int position, int delta) { occupied_counts[position] += delta; }
    // The list of lineages of deme d, which holds lineages or is about to:
    // the demes that hold none have no list (demes[d] is null), and the
    // lists of demes that empty wait in spare_lists for the next to fill.
    MY_TIArrayAsVector<TNode>& lineages_of_occupied(int d) { return demes[d] ? *demes[d] : give_list(d); }
    MY_TIArrayAsVector<TNode>& give_list(int d);
    void release_lineages(int d);
    std::vector<MY_TIArrayAsVector<TNode>*> spare_lists;
    // The position whose deme holds lineage r in the occupied order; r
    // becomes the lineage's index in that deme.
    int position_of_lineage(int& r) const;
    void destroyDemes();
    // n tips on the node array, re-used when it already has exactly n tips;
    // 0 beyond max_tips.
    int size_for_tips(int64_t n);
    // Puts the next s tips (from tip) into deme d and records it occupied.
    void settle_sample(int d, int& tip, int s);
    // Removes a lineage drawn uniformly over all demes; its deme into d,
    // which keeps its list even when emptied: land_migrant passes it on.
    TNode* draw_migrant(int& d);
    // Moves migrant from d (which lost it) into d_to and updates the rates;
    // the list of d, when d is left empty, goes to d_to or to the spares.
    void land_migrant(TNode* migrant, int d, int d_to);
    // The events of a structured genealogy until one lineage is left; false
    // when stop_look gave the build up.
    bool run_events(bool two_levels, double m_within, double m_between);
};

// A node's number, its time and tips on each side (internal nodes), or its
// number alone (tips).
std::ostream& operator<<(std::ostream& out, const TNode& node);

// One Kingman tree with its older part stretched, built on demand.
class TGenealogy {
  public:
    // Builds a Kingman tree of n tips and applies the bottleneck (t, factor),
    // writing its steps to the log stream; out and the third argument are
    // not used. Returns 0.
    int build_genealogy(std::ostream& out, int n, double unused, double t, double factor);

    TTree tree;
};
