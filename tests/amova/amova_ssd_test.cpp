// Sums of squared deviations from haplotype counts, the permutation vectors
// of the populations, the shufflers and the printers of the null files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "amova/amova_tests.h"
#include "amova_fixture.h"

using namespace amova_fixture;

namespace {

// A population of the given rows, one per gene copy, over a matrix of `rows` rows.
struct CountedPopulation {
    CountedPopulation(std::vector<int> copies, int rows) : stretch(std::move(copies)) {
        p.sample_size = stretch.size();
        p.CreatePermutationVectors(rows);
        p.SetUpVectorsAfterPermutation(stretch.data());
    }
    std::vector<int> stretch;
    ::Population p;
};

double naive_pairs(const std::vector<int>& copies, const DistMat& d) {
    double sum = 0;
    for (std::size_t i = 0; i < copies.size(); ++i)
        for (std::size_t j = i + 1; j < copies.size(); ++j)
            sum += d(copies[i], copies[j]);
    return sum;
}

} // namespace

TEST(AmovaSums, PairSumsFromCounts) {
    DistMat zero(3);
    DistMat constant(3);
    constant.constant_mode = 1;
    constant.diagonal_constant = 2.0;
    DistMat one_apart(2);
    one_apart(1, 0) = 1.0;
    struct Case {
        std::vector<int> copies;
        const DistMat* d;
        double pair_sum;
        double per_copy;
    };
    const Case cases[] = {{{1, 1, 1, 1, 1}, &zero, 0.0, 0.0},
                          {{1, 1, 1, 1, 1}, &constant, 20.0, 4.0},
                          {{0, 1, 0, 1, 0}, &one_apart, 6.0, 1.2}};
    for (const Case& c : cases) {
        CountedPopulation pop(c.copies, 3);
        EXPECT_DOUBLE_EQ(*pop.p.ComputeSSDWP(*c.d), c.pair_sum);
        EXPECT_DOUBLE_EQ(*pop.p.SSDWP_div_freq(*c.d), c.per_copy);
        EXPECT_DOUBLE_EQ(pop.p.SSD_within, c.pair_sum);
    }
}

TEST(AmovaSums, CountsFromAListOfHaplotypes) {
    // A list gives the counts its gene copies give laid out one by one: rows
    // in increasing order, an entry of no copy makes no row.
    HaploDef h0, h1, h3;
    h0.dist_mat_index = 0;
    h1.dist_mat_index = 1;
    h3.dist_mat_index = 3;
    MY_TIArrayAsVector<PHaploDef> list(4, 4);
    list.owns_elements = false;
    PHaploDef entries[] = {{&h3, 2}, {&h1, 1}, {&h3, 1}, {&h0, 0}};
    for (PHaploDef& e : entries)
        list.Add(&e);
    ::Population from_list;
    from_list.CreatePermutationVectors(5);
    from_list.SetUpVectorsFromList(list);
    CountedPopulation copies({3, 3, 1, 3}, 5);
    ASSERT_EQ(from_list.number_present, copies.p.number_present);
    for (int a = 0; a < copies.p.number_present; ++a)
        EXPECT_EQ(from_list.present_haplotypes[a], copies.p.present_haplotypes[a]);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(from_list.permutation_counts[r], copies.p.permutation_counts[r]) << r;

    // Pooled counts near a billion: the pairs of copies of two different
    // haplotypes, within a population and between two, are whole numbers
    // below 2^53 and come out exactly, however many pairs share a haplotype.
    DistMat constant(2);
    constant.constant_mode = 1;
    DistMat one_apart(2);
    one_apart(1, 0) = 1.0;
    const int64_t a1 = 999999937, b1 = 3, a2 = 999999929, b2 = 7;
    HaploDef A, B;
    A.dist_mat_index = 0;
    B.dist_mat_index = 1;
    PHaploDef first[] = {{&A, int32_t(a1)}, {&B, int32_t(b1)}};
    PHaploDef second[] = {{&A, int32_t(a2)}, {&B, int32_t(b2)}};
    ::Population p1, p2;
    for (auto [pop, pair] : {std::pair{&p1, first}, std::pair{&p2, second}}) {
        MY_TIArrayAsVector<PHaploDef> entries_of(2, 2);
        entries_of.owns_elements = false;
        entries_of.Add(&pair[0]);
        entries_of.Add(&pair[1]);
        pop->CreatePermutationVectors(2);
        pop->SetUpVectorsFromList(entries_of);
        pop->sample_size = static_cast<double>(pair[0].count) + pair[1].count;
    }
    for (const DistMat* d : {&constant, &one_apart}) {
        EXPECT_DOUBLE_EQ(*p1.ComputeSSDWP(*d), static_cast<double>(a1 * b1));
        EXPECT_DOUBLE_EQ(p1.ComputeSSDAP(&p2, *d), static_cast<double>(a1 * b2 + b1 * a2));
    }
}

TEST(AmovaSums, CrossSumsAgainstEveryPairOfCopies) {
    // Random populations over a random matrix, in both modes.
    initialize_ran3(-77);
    int32_t seed = 1;
    for (int trial = 0; trial < 20; ++trial) {
        const int rows = 2 + trial % 5;
        DistMat d(rows);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j <= i; ++j)
                d(i, j) = i == j ? 0.0 : std::floor(10 * ran3(&seed));
        d.constant_mode = trial % 4 == 3;
        std::vector<int> x, y;
        for (int k = 0; k < 3 + trial % 7; ++k)
            x.push_back(int(rows * ran3(&seed)));
        for (int k = 0; k < 1 + trial % 4; ++k)
            y.push_back(int(rows * ran3(&seed)));
        CountedPopulation px(x, rows), py(y, rows);
        double naive = 0;
        for (int a : x)
            for (int b : y)
                naive += d(a, b);
        EXPECT_NEAR(px.p.ComputeSSDAP(&py.p, d), naive, 1e-9) << trial;
        EXPECT_NEAR(*px.p.ComputeSSDWP(d), naive_pairs(x, d), 1e-9) << trial;
    }
}

TEST(AmovaSums, PermutationVectors) {
    CountedPopulation pop({3, 1, 3, 0, 3}, 5);
    // Rows listed in increasing order; counts per row.
    ASSERT_EQ(pop.p.number_present, 3);
    EXPECT_EQ(pop.p.present_haplotypes[0], 0);
    EXPECT_EQ(pop.p.present_haplotypes[1], 1);
    EXPECT_EQ(pop.p.present_haplotypes[2], 3);
    EXPECT_EQ(pop.p.permutation_counts[3], 3.0);
    // A new stretch clears the old rows.
    int other[] = {4, 4, 2, 2, 2};
    pop.p.SetUpVectorsAfterPermutation(other);
    EXPECT_EQ(pop.p.number_present, 2);
    EXPECT_EQ(pop.p.permutation_counts[3] + pop.p.permutation_counts[1] + pop.p.permutation_counts[0], 0.0);
    EXPECT_EQ(pop.p.permutation_counts[2], 3.0);
    EXPECT_EQ(pop.p.present_haplotypes[0], 2);
    EXPECT_EQ(pop.p.present_haplotypes[1], 4);
    pop.p.number_present = 0;
    pop.p.SetUpVectorOfExistingHaplotypes();
    EXPECT_EQ(pop.p.number_present, 2);
    EXPECT_EQ(pop.p.present_haplotypes[1], 4);

    // A row outside the vectors is an inconsistency that ends the run.
    LogCapture log;
    int wrong[] = {0, 5, 0, 0, 0};
    EXPECT_THROW(pop.p.SetUpVectorsAfterPermutation(wrong), ExceptionType);
    EXPECT_NE(log.text().find("\nAbnormal behaviour for pop:"), std::string::npos);
    EXPECT_NE(log.text().find("\ni=1 H_vect:5\n"), std::string::npos);
}

namespace {

const std::string A = "ACGTACGT";
const std::string B = "ACGTACGA";
const std::string C = "ACCTAGGA";

// An AMOVA object over a small project, its work arrays made and nothing run.
struct PreparedAmova {
    explicit PreparedAmova(const std::vector<Sample>& samples, const Groups& groups, int individual_level = 0)
        : run(project_text(samples, groups), 0) {
        Project& p = run.project;
        p.make_run_possible();
        p.calc_dist_matrix(0, 0.0);
        p.haplotypes.associate_with2(p.distance_matrix);
        settings& s = p.Settings;
        s.TaskNumber = 0;
        s.IncludeIndividualLevel = individual_level;
        for (int i = 0; i < p.samples->samples.count; ++i)
            p.samples->samples.table[i]->current_list = &p.samples->samples.table[i]->haplotypes;
        amova = std::make_unique<Amova>(s, p.structure, p.samples, &p.distance_matrix, &p.haplotypes, &p.alleles,
                                        &p.mantel, 0, 0, &p.amova);
        amova->initialize();
        N = static_cast<int>(amova->totalGenes);
    }
    // Tags every entry of the index vector with its position.
    void tag() {
        for (int i = 0; i < N; ++i)
            amova->haplIndexVector[i] = i;
    }
    AmovaRun run;
    std::unique_ptr<Amova> amova;
    int N = 0;
};

} // namespace

TEST(AmovaSums, WithinIndividuals) {
    // Individuals are adjacent pairs of gene copies.
    const std::vector<Sample> samples = {{"one", {{"A", A, 2}, {"B", B, 1}, {"C", C, 1}}},
                                         {"two", {{"B", B, 2}, {"C", C, 2}}}};
    PreparedAmova prepared(samples, {{"one", "two"}}, 1);
    Amova& a = *prepared.amova;
    const double bc = differences(B, C);
    const double within = *a.compute_SSDWI();
    // Individuals AA, BC, BB, CC: the population's sum is half the total
    // over its individuals.
    EXPECT_DOUBLE_EQ(within, bc / 2);
    EXPECT_DOUBLE_EQ(a.pops[0]->SSD_within_individuals, bc / 2);
    EXPECT_DOUBLE_EQ(a.pops[1]->SSD_within_individuals, 0.0);
    // A second call recomputes the sum.
    EXPECT_DOUBLE_EQ(*a.compute_SSDWI(), bc / 2);
}

TEST(AmovaShufflers, WhatEachShufflerMoves) {
    const std::vector<Sample> samples = {{"one", {{"A", A, 2}}},
                                         {"two", {{"A", A, 2}, {"B", B, 4}}},
                                         {"three", {{"C", C, 4}}},
                                         {"four", {{"B", B, 2}}}};
    PreparedAmova prepared(samples, {{"one", "two"}, {"three", "four"}});
    Amova& a = *prepared.amova;
    const int N = prepared.N;
    ASSERT_EQ(N, 14);
    auto stretch = [&](int from, int to) { return std::multiset<int>(a.haplIndexVector + from, a.haplIndexVector + to); };
    for (int round = 0; round < 50; ++round) {
        // Gene copies among individuals: each population keeps its copies,
        // and a population of one individual is not touched.
        prepared.tag();
        a.PHAIWP();
        EXPECT_EQ(a.haplIndexVector[0], 0);
        EXPECT_EQ(a.haplIndexVector[1], 1);
        EXPECT_EQ(stretch(2, 8), std::multiset<int>({2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(stretch(8, 12), std::multiset<int>({8, 9, 10, 11}));
        // Individuals within groups: pairs move together and stay in their group.
        prepared.tag();
        a.PIAPWG();
        for (int i = 0; i < N; i += 2) {
            EXPECT_EQ(a.haplIndexVector[i] % 2, 0);
            EXPECT_EQ(a.haplIndexVector[i + 1], a.haplIndexVector[i] + 1);
        }
        EXPECT_EQ(stretch(0, 8), std::multiset<int>({0, 1, 2, 3, 4, 5, 6, 7}));
        // Gene copies within groups.
        prepared.tag();
        a.PHAPWG();
        EXPECT_EQ(stretch(8, 14), std::multiset<int>({8, 9, 10, 11, 12, 13}));
    }

    // Individuals over the structure, each at its share: the first
    // population's individual is any of the seven.
    std::map<int, int> first;
    const int draws = 7000;
    for (int k = 0; k < draws; ++k) {
        prepared.tag();
        a.PIAPAG();
        ++first[a.haplIndexVector[0] / 2];
    }
    ASSERT_EQ(first.size(), 7u);
    const double se = std::sqrt((1.0 / 7) * (6.0 / 7) / draws);
    for (const auto& [individual, count] : first)
        EXPECT_NEAR(count / double(draws), 1.0 / 7, 3 * se) << individual;
}

TEST(AmovaShufflers, PrintedPermutationOfPopulations) {
    // Groups of 2, 0 and 1 populations.
    ::Population p[3];
    Structure structure;
    structure.NbGroups = 3;
    ASSERT_TRUE(structure.make_group_tables());
    const int sizes[] = {2, 0, 1};
    int next = 0;
    for (int g = 0; g < 3; ++g) {
        structure.groups[g] = Structure::new_group_array();
        for (int m = 0; m < sizes[g]; ++m, ++next) {
            p[next].sample_index = next;
            structure.groups[g]->Add(&p[next]);
        }
    }
    Samples samples;
    DistMat d;
    Haplo_DB list;
    amova_results record;
    settings s;
    s.TaskNumber = 0;
    Amova a(s, &structure, &samples, &d, &list, nullptr, nullptr, 0, 0, &record);
    ::Population* order[] = {&p[2], &p[0], &p[1]};
    double value = 0.5;
    FloatsAndPops all(value, 3, order);
    std::ostringstream out;
    a.print_p(all, &out);
    EXPECT_EQ(out.str(), "[3,1],[],[2]\t\t+0.5000000000\n");
    // A number beyond the record's count is left out, its separator kept.
    FloatsAndPops short_record(value, 1, order);
    std::ostringstream cut;
    a.print_p(short_record, &cut);
    EXPECT_EQ(cut.str(), "[3,],[],[]\t\t+0.5000000000\n");
    // The sign is shown for the value only; notation and precision stay.
    cut << 1.5;
    EXPECT_EQ(cut.str().substr(cut.str().size() - 13), "\n1.5000000000");

    double negative = -0.0625;
    std::ostringstream line;
    print_QEL_DOUBLE(negative, &line);
    EXPECT_EQ(line.str(), "-0.0625000000\n");
}

TEST(AmovaSums, StructureSumsAgainstEveryPairOfCopies) {
    const std::vector<Sample> samples = {{"one", {{"A", A, 2}, {"B", B, 1}}},
                                         {"two", {{"B", B, 2}, {"C", C, 3}}},
                                         {"three", {{"A", A, 1}, {"C", C, 1}}}};
    const Groups groups = {{"one", "two"}, {"three"}};
    PreparedAmova prepared(samples, groups);
    Amova& a = *prepared.amova;
    a.compute_SSDP();
    a.compute_total_SSD();
    a.compute_SSDG_SSDAG();
    a.compute_SSDWP();
    const double among_groups = a.SSDAG;
    a.compute_SSDAP();
    a.compute_SSDAG();
    const CopyLayout c = gene_copies(samples, groups);
    const Textbook t =
        textbook_amova(c.groups, [&](Copy x, Copy y) { return differences(c.sequences[x], c.sequences[y]); });
    EXPECT_TRUE(near_relative(a.pairSumTotal / a.numUnits, t.ssd_total));
    EXPECT_TRUE(near_relative(among_groups, t.ssd[0]));
    EXPECT_TRUE(near_relative(a.SSDAG, t.ssd[0]));
    EXPECT_TRUE(near_relative(a.SSDAP, t.ssd[1]));
    EXPECT_TRUE(near_relative(a.SSDWP, t.ssd[2]));
    EXPECT_DOUBLE_EQ(a.groupGenes[0], 8.0);
    EXPECT_DOUBLE_EQ(a.groupGenes[1], 2.0);
}

TEST(AmovaPermutationRules, CountsBlocksTiesAndStandardDeviation) {
    struct Case {
        int requested, blocks, block_size, total;
    };
    for (const Case& c : {Case{1000, 31, 33, 1023}, Case{100, 10, 11, 110}, Case{1, 1, 2, 2}, Case{3, 1, 4, 4}}) {
        PermutationTest t(c.requested);
        EXPECT_EQ(t.blocks, c.blocks) << c.requested;
        EXPECT_EQ(t.block_size, c.block_size) << c.requested;
        EXPECT_EQ(t.total, c.total) << c.requested;
    }
    // 4 requested: 2 blocks of 3. Permutations 0, 2 and 4 (block 0) are
    // extreme, the others not: block shares 1 and 0, P = 1/2, and the
    // standard deviation sqrt(((1 - 1/2)^2 + (0 - 1/2)^2) / (2 * 1)) = 1/2.
    PermutationTest t(4);
    ASSERT_EQ(t.total, 6);
    t.reset();
    t.keeps_values = true;
    const double observed = 1.0;
    const double permuted[] = {1.0 + 5e-11, 0.5, 2.0, 0.9, 1.0 - 5e-11, 1.0 - 2e-10};
    for (int k = 0; k < 6; ++k)
        t.count(k, permuted[k], observed, 1e-10, false);
    EXPECT_EQ(t.equal, 2.0);
    EXPECT_EQ(t.more_extreme, 1.0);
    EXPECT_DOUBLE_EQ(t.p_value(), 0.5);
    EXPECT_NEAR(t.standard_deviation(), 0.5, 1e-7);
    EXPECT_EQ(t.values.count, 6);
    // The lower tail counts the values below the observed one; a test whose
    // output needs no list keeps none.
    t.reset();
    t.keeps_values = false;
    for (int k = 0; k < 6; ++k)
        t.count(k, permuted[k], observed, 1e-10, true);
    EXPECT_EQ(t.more_extreme, 3.0);
    EXPECT_EQ(t.equal, 2.0);
    EXPECT_EQ(t.values.count, 0);
    // One block has no spread: the s.d. is that of one of its permutations
    // counted the other way.
    PermutationTest single(1);
    single.reset();
    single.count(0, 2.0, 1.0, 1e-10, false);
    EXPECT_EQ(single.total, 2);
    EXPECT_EQ(single.standard_deviation(), 0.5);
}
