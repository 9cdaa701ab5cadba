// Unphased genotypes whose individuals carry a count k: k identical
// individuals. The AMOVA and the pairwise comparisons hold each such class
// once, with its count, and expand it into gene copies only for the
// permutation tests: a count of a billion costs no more than a count of one,
// and a class of k individuals gives the same numbers, tests included, as
// the k individuals written out one by one.
#include <gtest/gtest.h>

#include <regex>

#include "amova_fixture.h"

using namespace amova_fixture;

namespace {

// The AMOVA and the pairwise FSTs of the samples, the pairs tested by
// `permutations`.
std::function<void(settings&)> with_pairwise_fst(int permutations,
                                                 const std::function<void(settings&)>& more = [](settings&) {}) {
    return pairwise(permutations, false, [=](settings& s) {
        s.TaskNumber |= TASK_AMOVA;
        s.HaplAMOVA = 1;
        more(s);
    });
}

double different(Copy a, Copy b) {
    return a == b ? 0.0 : 1.0;
}

} // namespace

TEST(AmovaCountedIndividuals, AClassOfIdenticalIndividualsIsHeldOnce) {
    // Allele sizes 10, 12 and 14 are the haplotypes 0, 1, 2 of the textbook,
    // one step ("different alleles") apart.
    int round = 0;
    for (const int k : {2000000, 1000000000}) {
        SCOPED_TRACE(k);
        CaseDirectory dir(round++);
        const std::vector<CountedSample> samples = {{"a", {{k, {10}, {12}}, {3, {10}, {10}}}},
                                                    {"b", {{2, {12}, {14}}, {1, {10}, {14}}}}};
        AmovaRun r(counted_project(samples, {{"a", "b"}}), 0, with_pairwise_fst(0));
        r.run();
        ASSERT_EQ(r.prepared, 1) << r.log.text();
        // Two entries a class: its first and its second gene copies.
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(r.project.samples->samples.table[p]->gene_copies.count, 4);

        const Textbook t = textbook_amova_of_counts({{{{0, k + 6.0}, {1, double(k)}}, {{1, 2}, {2, 3}, {0, 1}}}},
                                                    different);
        const amova_results& rec = r.record();
        EXPECT_TRUE(near_relative(rec.Va, t.sigma[0], 1e-7)) << rec.Va << " vs " << t.sigma[0];
        EXPECT_TRUE(near_relative(rec.Vb, t.sigma[1], 1e-7)) << rec.Vb << " vs " << t.sigma[1];
        EXPECT_TRUE(near_relative(rec.FST, t.phi_st, 1e-7)) << rec.FST << " vs " << t.phi_st;
        EXPECT_EQ(rec.dfB, 2 * k + 12 - 2);
        // The pair's FST is the AMOVA of the two samples.
        const auto fst = matrix_after(r.doc(), "Population pairwise FSTs", 2);
        ASSERT_EQ(fst.size(), 2u) << r.doc();
        EXPECT_NEAR(fst[1][0], t.phi_st, 5e-6) << r.doc();

        // The one-locus samples of the locus-by-locus AMOVA hold the class
        // once too.
        Haplo_DB list;
        Samples one;
        ASSERT_EQ(one.build_one_loci_sample(0, r.project.samples, r.project.structure, &list), 1);
        const Population& a = *one.samples.table[0];
        EXPECT_EQ(a.gene_copies.count, 4);
        EXPECT_EQ(a.sample_size, 2.0 * k + 6);
    }
}

TEST(AmovaCountedIndividuals, TablesWithIndividualsBeyondTheTestedSize) {
    // Two billion gene copies and more: more than a test moves, so the
    // tables come from the counts and the tests are refused with their
    // reason.
    const int billion = 1000000000;
    const std::vector<CountedSample> samples = {{"a", {{billion, {10}, {12}}, {3, {10}, {10}}}},
                                                {"b", {{2, {12}, {14}}, {1, {10}, {14}}}},
                                                {"c", {{2, {14}, {14}}, {1, {10}, {12}}}},
                                                {"d", {{1, {12}, {12}}, {2, {10}, {14}}}}};
    const std::vector<IndividualClasses> classes = {{{double(billion), 0, 1}, {3, 0, 0}},
                                                    {{2, 1, 2}, {1, 0, 2}},
                                                    {{2, 2, 2}, {1, 0, 1}},
                                                    {{1, 1, 1}, {2, 0, 2}}};
    struct Case {
        Groups groups;
        std::vector<std::vector<int>> layout;
        const char* place;
        int results_type;
    };
    const Case cases[] = {{{{"a"}}, {{0}}, "Amova::AMOVA_1G_1P_I()", 6},
                          {{{"a", "b", "c"}}, {{0, 1, 2}}, "Amova::AMOVA_1G_P_I()", 2},
                          {{{"a", "b"}, {"c", "d"}}, {{0, 1}, {2, 3}}, "Amova::AMOVA_G_P_I()", 4}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        CaseDirectory dir(round++);
        AmovaRun r(counted_project(samples, c.groups), 100, [](settings& s) { s.IncludeIndividualLevel = 1; });
        r.run();
        ASSERT_EQ(r.prepared, 1) << r.log.text();
        std::vector<std::vector<IndividualClasses>> layout;
        double copies = 0;
        for (const auto& g : c.layout) {
            layout.emplace_back();
            for (int p : g) {
                layout.back().push_back(classes[p]);
                for (const IndividualClass& i : classes[p])
                    copies += 2 * i.count;
            }
        }
        const IndividualTextbook t = textbook_amova_of_counted_individuals(layout, different);
        const amova_results& rec = r.record();
        EXPECT_EQ(rec.resultsType, c.results_type);
        const double* components[] = {&rec.Va, &rec.Vb, &rec.Vc, &rec.Vd};
        for (int s = 0; s < t.sources; ++s)
            EXPECT_TRUE(near_relative(*components[s], t.sigma[s], 1e-7)) << s << ": " << *components[s]
                                                                            << " vs " << t.sigma[s];
        EXPECT_TRUE(near_relative(rec.SSDWI, t.ssd[t.sources - 1], 1e-9)) << rec.SSDWI;
        EXPECT_TRUE(near_relative(rec.FIS, t.FIS, 1e-7)) << rec.FIS << " vs " << t.FIS;
        EXPECT_NE(r.doc().find(" Within\n individuals"), std::string::npos);
        expect_tests_refused(r, c.place, copies);
    }
}

TEST(AmovaCountedIndividuals, AClassTestsAsItsIndividualsListedOneByOne) {
    // The same individuals as classes and one by one: the same gene copies
    // in the same order, so the same tables, the same permutations and the
    // same P values, whole individuals moved or single copies, in the AMOVA,
    // the locus-by-locus AMOVA (a missing allele included) and the pairs.
    const std::vector<CountedSample> samples = {
        {"a", {{3, {10, 20}, {12, 21}}, {2, {10, 20}, {10, 22}}, {1, {12, -1}, {14, 20}}}},
        {"b", {{4, {14, 25}, {14, 24}}, {1, {13, 25}, {12, 25}}}},
        {"c", {{2, {16, 22}, {12, 22}}, {3, {15, 21}, {13, 24}}, {1, {12, 22}, {11, 20}}}}};
    for (const int individual_level : {0, 1}) {
        SCOPED_TRACE(individual_level);
        std::string docs[2];
        double p_values[2][3];
        for (const bool one_by_one : {false, true}) {
            CaseDirectory dir(2 * individual_level + one_by_one);
            AmovaRun r(counted_project(samples, {{"a", "b", "c"}}, one_by_one), 200,
                       with_pairwise_fst(200, [&](settings& s) {
                           s.IncludeIndividualLevel = individual_level;
                           s.LocByLocAMOVA = 1;
                       }));
            r.run();
            ASSERT_EQ(r.prepared, 1) << r.log.text();
            docs[one_by_one] = r.doc();
            p_values[one_by_one][0] = r.record().pFST;
            p_values[one_by_one][1] = r.record().pFIS;
            p_values[one_by_one][2] = r.record().pFIT;
        }
        EXPECT_NE(docs[0].find("Significance tests"), std::string::npos);
        EXPECT_NE(docs[0].find("FST P values"), std::string::npos);
        EXPECT_EQ(docs[0], docs[1]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(p_values[0][k], p_values[1][k]) << k;
    }
}

TEST(AmovaCountedIndividuals, TheTotalDegreesOfFreedomOfIndividualsStayWithinTheTable) {
    // With individuals the total counts 2N - 1 degrees of freedom for N
    // individuals: 2^30 individuals give 2147483647, the most the table
    // holds; one more is refused with its reason, and the run goes on. (A
    // sample holds fewer than 2^30 individuals, whose 2^31 gene copies the
    // reader refuses: only several samples reach the bound.)
    constexpr int most = 1 << 30;
    struct Case {
        Groups groups;
        const char* place;
        int small_samples;
    };
    const Case cases[] = {{{{"a", "b", "c"}}, "Amova::AMOVA_1G_P_I()", 1},
                          {{{"a", "b"}, {"c", "d"}}, "Amova::AMOVA_G_P_I()", 2}};
    int round = 0;
    for (const Case& c : cases) {
        for (const int extra : {0, 1}) {
            SCOPED_TRACE(std::string(c.place) + (extra ? " beyond" : " at the bound"));
            CaseDirectory dir(round++);
            // Samples a and b take the individuals the small ones (3 each)
            // leave, one class each besides an individual of their own.
            const int big = most + extra - 3 * c.small_samples - 2;
            const std::vector<CountedSample> samples = {{"a", {{big / 2, {10}, {12}}, {1, {10}, {10}}}},
                                                        {"b", {{big - big / 2, {12}, {14}}, {1, {10}, {14}}}},
                                                        {"c", {{2, {14}, {14}}, {1, {10}, {12}}}},
                                                        {"d", {{1, {12}, {12}}, {2, {10}, {14}}}}};
            AmovaRun r(counted_project(samples, c.groups), 0,
                       [](settings& s) { s.IncludeIndividualLevel = 1; });
            r.run();
            ASSERT_EQ(r.prepared, 1) << r.log.text();
            const std::string doc = r.doc();
            const std::string log = r.log.text();
            EXPECT_EQ(doc.find("-2147483648"), std::string::npos) << doc;
            const bool table = doc.find(" Within\n individuals") != std::string::npos;
            if (!extra) {
                EXPECT_TRUE(table) << log;
                EXPECT_TRUE(std::regex_search(doc, std::regex("\n Total +2147483647 "))) << doc;
            } else {
                EXPECT_FALSE(table) << doc;
                EXPECT_NE(log.find(std::string("from function \"") + c.place +
                                   "\" : too many alleles, or too large sample"),
                          std::string::npos)
                    << log;
                EXPECT_NE(
                    log.find(format("\tNo AMOVA of %.0f gene copies: the table counts at most 2147483647 "
                                    "degrees of freedom\n",
                                    2.0 * (most + 1))),
                    std::string::npos)
                    << log;
            }
        }
    }
}
