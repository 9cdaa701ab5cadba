// The structured coalescent of the scan for loci under selection: the finite
// island model and the two-level (hierarchical) island model of Slatkin and
// Voelm, simulated event by event. Between events, each pair of lineages in
// a deme coalesces at rate 1 and each lineage migrates at rate demeSize x m;
// the next event is drawn from the two totals, which are kept up to date
// incrementally, and a deme for it by walking the occupied demes only.
//
// The deme arrays are made by the first build of a tree and re-used by every
// later build, and the lists of lineages of the demes that empty by those
// that fill: a replicate of the scan allocates nothing once the lists are
// made.
#include <algorithm>
#include <cmath>
#include <new>

#include "../foundation/public.h"
#include "../project/sample.h"
#include "../project/struct.h"
#include "../settings/glbobj.h"
#include "genealgy.h"
#include "two_level_targets.h"

namespace {
double uniform() {
    int32_t one = 1;
    return ran3(&one);
}

int gene_copies(const Population* p) {
    return static_cast<int>(p->sample_size);
}
} // namespace

void TTree::destroyDemes() {
    for (int d = 0; d < allocated_demes; ++d)
        delete demes[d];
    for (MY_TIArrayAsVector<TNode>* list : spare_lists)
        delete list;
    spare_lists.clear();
    delete[] demes;
    delete[] lineageCounts;
    delete[] coalRates;
    delete[] occupiedDemes;
    delete[] deme_pool;
    delete[] occupied_counts;
    delete[] occupied_position;
    occupied_counts = nullptr;
    occupied_position = nullptr;
    for (int g = 0; g < allocated_groups; ++g)
        delete[] groupDemes[g];
    delete[] groupDemes;
    demes = nullptr;
    lineageCounts = nullptr;
    coalRates = nullptr;
    occupiedDemes = nullptr;
    deme_pool = nullptr;
    groupDemes = nullptr;
    allocated_demes = allocated_groups = 0;
    numOccupied = 0;
}

void TTree::createDemes(migrationModel model, int const& n) {
    if (n == 0) return;
    destroyDemes();
    int count = 0;
    if (model == ISLAND)
        count = n;
    else if (model == TWO_LEVEL_ISLAND)
        count = n * n;
    numDemes = count;
    if (count <= 0) return;
    // A few arrays of one entry a deme, whatever their number (the
    // hierarchical model of the scan may ask for nearly a million demes).
    // A deme gets a list of lineages only while it holds some.
    demes = new MY_TIArrayAsVector<TNode>*[count]();
    lineageCounts = new int[count]();
    coalRates = new double[count]();
    occupiedDemes = new int[count];
    deme_pool = new int[count];
    occupied_counts = new int[count]();
    occupied_position = new int[count];
    std::fill_n(occupiedDemes, count, -1);
    std::fill_n(occupied_position, count, -1);
    allocated_demes = count;
}

MY_TIArrayAsVector<TNode>& TTree::give_list(int d) {
    if (spare_lists.empty()) {
        demes[d] = new MY_TIArrayAsVector<TNode>(10, 10);
        demes[d]->owns_elements = 0;
    } else {
        demes[d] = spare_lists.back();
        spare_lists.pop_back();
    }
    return *demes[d];
}

void TTree::release_lineages(int d) {
    if (!demes[d]) return;
    demes[d]->count = 0;
    spare_lists.push_back(demes[d]);
    demes[d] = nullptr;
}

void TTree::createDemes(migrationModel, int demes_per_group, int groups) {
    demesPerGroup = demes_per_group;
    if (demes_per_group == 0) return;
    createDemes(ISLAND, demes_per_group * groups);
    numDemes = demes_per_group * groups;
    groupDemes = new int*[groups > 0 ? groups : 0];
    for (int g = 0; g < groups; ++g) {
        groupDemes[g] = new int[demes_per_group];
        for (int k = 0; k < demes_per_group; ++k)
            groupDemes[g][k] = g * demes_per_group + k;
    }
    allocated_groups = groups > 0 ? groups : 0;
}

int TTree::size_for_tips(int64_t copies) {
    // Samples of up to 2^31 - 1 gene copies each may pass an int together.
    if (copies > max_tips) return 0;
    const int n = static_cast<int>(copies);
    if (n <= 0 || n != allocated_tips || !nodes) return allocate_tree(n);
    // The same sample sizes as the last replicate: the nodes are made fresh
    // in place rather than re-allocated.
    for (int i = 0; i < 2 * n - 1; ++i) {
        TNode& node = nodes[i];
        node.time = 0.0;
        node.left = node.right = node.ancestor = nullptr;
        node.num_mut = 0;
        node.is_distinct = true;
        node.hapl_count = 1;
        node.node_no = ++TNode::node_count;
    }
    num_tips = num_lineages = n;
    return 1;
}

int TTree::position_of_lineage(int& r) const {
    int position = 0;
    while (position < numOccupied - 1 && r >= occupied_counts[position])
        r -= occupied_counts[position++];
    return position;
}

void TTree::settle_sample(int d, int& tip, int s) {
    occupied_position[d] = numOccupied;
    count_at(numOccupied, s);
    occupiedDemes[numOccupied++] = d;
    lineageCounts[d] = s;
    MY_TIArrayAsVector<TNode>& lineages = lineages_of_occupied(d);
    lineages.count = 0;
    for (int k = 0; k < s; ++k)
        lineages.Add(&nodes[tip++]);
    coalRates[d] = lineage_pairs(s);
    totCoalRate += coalRates[d];
}

int TTree::createInitialNodes(const Samples& samples) {
    // A build that failed after placing its samples left them in the demes.
    if (numOccupied > 0) cleanDemes();
    const int S = samples.samples.count;
    numSampledDemes = S;
    numDemes = island_demes(S, static_cast<int>(numDemes));
    if (allocated_demes < static_cast<int>(numDemes)) createDemes(ISLAND, static_cast<int>(numDemes));
    int64_t n = 0;
    for (int j = 0; j < S; ++j)
        n += gene_copies(samples.samples.table[j]);
    if (!size_for_tips(n)) return 0;
    totCoalRate = 0.0;
    numOccupied = 0;
    const int D = static_cast<int>(numDemes);
    if (D <= 0) return 1;
    for (int d = 0; d < D; ++d)
        deme_pool[d] = d;
    int tip = 0;
    for (int j = 0; j < S; ++j) {
        const int at = static_cast<int>(uniform() * (D - j));
        const int d = deme_pool[at];
        deme_pool[at] = deme_pool[D - j - 1];
        settle_sample(d, tip, gene_copies(samples.samples.table[j]));
    }
    return 1;
}

int TTree::createInitialNodes(Structure const& structure, int demes_per_group, int groups) {
    if (numOccupied > 0) cleanDemes();
    const int a = demes_per_group;
    int S = 0;
    int64_t n = 0;
    for (int i = 0; i < structure.NbGroups && structure.groups; ++i) {
        const MY_TIArrayAsVector<Population>* members = structure.groups[i];
        if (!members) continue;
        // A group beyond the simulated ones, or with more samples than it has
        // demes, has no room: its samples would land outside the group.
        if (members->count > a || (members->count > 0 && i >= groups)) return 0;
        S += members->count;
        for (int j = 0; j < members->count; ++j)
            n += gene_copies(members->table[j]);
    }
    numSampledDemes = S;
    demesPerGroup = a;
    numDemes = S > a * groups ? S + 20 : a * groups;
    if (allocated_demes < a * groups || allocated_groups < groups) createDemes(TWO_LEVEL_ISLAND, a, groups);
    if (!size_for_tips(n)) return 0;
    totCoalRate = 0.0;
    numOccupied = 0;
    int tip = 0;
    for (int i = 0; i < structure.NbGroups && structure.groups; ++i) {
        const MY_TIArrayAsVector<Population>* members = structure.groups[i];
        if (!members) continue;
        for (int k = 0; k < a; ++k)
            deme_pool[k] = k;
        for (int j = 0; j < members->count; ++j) {
            const int at = static_cast<int>(uniform() * (a - j));
            const int position = deme_pool[at];
            deme_pool[at] = deme_pool[a - j - 1];
            settle_sample(groupDemes[i][position], tip, gene_copies(members->table[j]));
        }
    }
    return 1;
}

void TTree::coalesceWithinAPop(double const& t) {
    const double target = uniform() * totCoalRate;
    double sum = 0.0;
    int d = -1;
    int last_with_pair = -1;
    for (int o = 0; o < numOccupied; ++o) {
        const int e = occupiedDemes[o];
        if (lineageCounts[e] < 2) continue;
        last_with_pair = e;
        sum += coalRates[e];
        if (sum >= target) {
            d = e;
            break;
        }
    }
    // Rounding may leave the target just above the sum of the rates.
    if (d < 0) d = last_with_pair;
    if (d < 0) return;

    TNode* event = &nodes[2 * num_tips - num_lineages];
    TNode** lineages = demes[d]->table;
    const int k = lineageCounts[d];
    const int i = static_cast<int>(k * uniform());
    event->left = lineages[i];
    lineages[i]->ancestor = event;
    event->time = t;
    event->ancestor = nullptr;
    lineages[i] = lineages[k - 1];
    const int j = static_cast<int>((k - 1) * uniform());
    event->right = lineages[j];
    lineages[j]->ancestor = event;
    lineages[j] = event;
    --num_lineages;
    lineageCounts[d] = k - 1;
    demes[d]->count = k - 1;
    count_at(occupied_position[d], -1);
    const double rate = lineage_pairs(k - 1);
    totCoalRate += rate - coalRates[d];
    coalRates[d] = rate;
    totMigRate = num_lineages * migRate * demeSize;
}

TNode* TTree::draw_migrant(int& d) {
    int r = static_cast<int>(num_lineages * uniform());
    const int o = position_of_lineage(r);
    d = occupiedDemes[o];
    TNode** lineages = demes[d]->table;
    int k = lineageCounts[d];
    TNode* migrant = lineages[r];
    lineages[r] = lineages[--k];
    lineageCounts[d] = k;
    demes[d]->count = k;
    count_at(o, -1);
    // An emptied deme keeps its list until the migrant lands (land_migrant).
    if (k == 0) {
        const int last = --numOccupied;
        const int moved = occupiedDemes[last];
        occupiedDemes[o] = moved;
        occupiedDemes[last] = -1;
        occupied_position[d] = -1;
        if (last != o) {
            const int c = lineageCounts[moved];
            count_at(last, -c);
            count_at(o, c);
            occupied_position[moved] = o;
        }
    }
    return migrant;
}

void TTree::land_migrant(TNode* migrant, int d, int d_to) {
    if (lineageCounts[d_to] == 0) {
        occupied_position[d_to] = numOccupied;
        occupiedDemes[numOccupied++] = d_to;
    }
    count_at(occupied_position[d_to], 1);
    // A lone lineage that moves takes its deme's list with it.
    if (lineageCounts[d] == 0) {
        if (!demes[d_to]) {
            demes[d_to] = demes[d];
            demes[d] = nullptr;
        } else {
            release_lineages(d);
        }
    }
    MY_TIArrayAsVector<TNode>& lineages = lineages_of_occupied(d_to);
    lineages.count = lineageCounts[d_to];
    lineages.Add(migrant);
    ++lineageCounts[d_to];
    for (int e : {d, d_to}) {
        const double rate = lineage_pairs(lineageCounts[e]);
        totCoalRate += rate - coalRates[e];
        coalRates[e] = rate;
    }
}

void TTree::sendMigrant() {
    int d = 0;
    TNode* migrant = draw_migrant(d);
    int d_to = d;
    while (d_to == d)
        d_to = static_cast<int>(uniform() * numDemes);
    land_migrant(migrant, d, d_to);
}

void TTree::sendMigrant2Levels(int demes_per_group, int groups, double m_within, double m_between) {
    if (m_within + m_between == 0.0) return;
    const int a = demes_per_group;
    const double kind = uniform();
    int d = 0;
    TNode* migrant = draw_migrant(d);
    const int G = d / a;
    const int position = d % a;
    int d_to;
    if (kind < m_within / (m_within + m_between)) {
        int k = position;
        while (k == position)
            k = static_cast<int>(uniform() * a);
        d_to = groupDemes[G][k];
    } else {
        int h = G;
        while (h == G)
            h = static_cast<int>(uniform() * groups);
        d_to = groupDemes[h][static_cast<int>(a * uniform())];
    }
    land_migrant(migrant, d, d_to);
}

bool TTree::run_events(bool two_levels, double m_within, double m_between) {
    double t = 0.0;
    double R = totMigRate + totCoalRate;
    if (R <= 0.0) return true;
    int events_to_look = events_between_stop_looks;
    while (num_lineages > 1) {
        if (--events_to_look == 0) {
            events_to_look = events_between_stop_looks;
            if (stop_look && stop_look()) return false;
        }
        t += -std::log(1.0 - uniform()) / R;
        if (totCoalRate > R * uniform())
            coalesceWithinAPop(t);
        else if (two_levels)
            sendMigrant2Levels(demesPerGroup, numGroups, m_within, m_between);
        else
            sendMigrant();
        R = totCoalRate + totMigRate;
    }
    return true;
}

int TTree::build_tree_struct_pop(const Samples& samples, double const&, double const& fst, int num_demes) {
    demeSize = 1000.0;
    numDemes = num_demes;
    TNode::node_count = 0;
    TNode::_tot_mut = 0;
    TNode::hits.count = 0;
    if (!createInitialNodes(samples)) return 0;
    if (numDemes == 0 || fst == 0.0) {
        aos() << "\tTTree::build_tree_struct_pop(): unable to build Tree\n";
        return 0;
    }
    const double n = num_lineages;
    migRate = (1.0 / fst - 1.0) * (numDemes - 1.0) / (2.0 * demeSize * numDemes);
    totMigRate = migRate * n * demeSize;
    return run_events(false, 0.0, 0.0) ? 1 : 0;
}


int TTree::build_tree_struct_pop(const Samples&, Structure const& structure, double const&, double const& fst,
                                 double const& fct, int demes_per_group, int groups) {
    TNode::node_count = 0;
    demeSize = 1000.0;
    TNode::_tot_mut = 0;
    TNode::hits.count = 0;
    if (!createInitialNodes(structure, demes_per_group, groups)) return 0;
    numGroups = groups;
    const double a = demes_per_group;
    const double g = groups;
    double m_within = 0.0, m_between = 0.0;
    two_level_migration_rates(fst, fct, a, g, demeSize, m_within, m_between);
    migRate = m_within + m_between;
    if (!two_level_rates_valid(fst, fct, demes_per_group, groups)) return 0;
    totMigRate = num_lineages * demeSize * (m_within + m_between);
    return run_events(true, m_within, m_between) ? 1 : 0;
}

void TTree::cleanDemes() {
    numOccupied = 0;
    for (int d = 0; d < allocated_demes; ++d) {
        lineageCounts[d] = 0;
        occupiedDemes[d] = -1;
        occupied_position[d] = -1;
        occupied_counts[d] = 0;
        coalRates[d] = 0.0;
        release_lineages(d);
    }
    totCoalRate = 0.0;
}
