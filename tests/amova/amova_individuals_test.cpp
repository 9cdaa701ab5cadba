// AMOVA of unphased microsatellite genotypes with the individual as a level
// (one population, one group, several groups) and of their gene copies in
// groups without it, run through the genetic-structure pass of small projects
// of unequal sizes and checked against the textbook analysis over every pair
// of gene copies, in both microsatellite distance modes.
#include <gtest/gtest.h>

#include <algorithm>

#include "amova_fixture.h"
#include "sumstats/sumstat.h"

using namespace amova_fixture;

namespace {

// Two loci; samples of 4, 3, 5 and 2 individuals.
const std::vector<GenotypeSample> samples = {
    {"p1", {{{10, 20}, {12, 21}}, {{10, 20}, {10, 22}}, {{12, 21}, {14, 20}}, {{11, 23}, {10, 20}}}},
    {"p2", {{{14, 25}, {14, 24}}, {{13, 25}, {12, 25}}, {{14, 24}, {10, 20}}}},
    {"p3",
     {{{16, 22}, {12, 22}}, {{16, 22}, {16, 22}}, {{15, 21}, {13, 24}}, {{12, 22}, {11, 20}}, {{16, 23}, {15, 22}}}},
    {"p4", {{{10, 21}, {11, 21}}, {{13, 20}, {13, 20}}}},
};

std::vector<double> row_fields(const std::string& rows) {
    std::vector<double> values;
    std::istringstream in(rows.substr(rows.find('\t') + 1));
    std::string field;
    while (std::getline(in, field, '\t'))
        values.push_back(std::stod(field));
    return values;
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

void expect_near(double got, double want) {
    EXPECT_TRUE(near_relative(got, want, 1e-9)) << got << " vs " << want;
}

auto individual_settings(int mode) {
    return [mode](settings& s) {
        s.IncludeIndividualLevel = 1;
        s.DistanceMethodAMOVA = mode;
        s.PopSpecificFIS = 1;
    };
}

} // namespace

TEST(AmovaIndividuals, DesignsAgreeWithEveryPairOfGeneCopies) {
    struct Case {
        const char* name;
        Groups groups;
        int results_type;
    };
    const std::vector<Case> cases = {{"one population", {{"p3"}}, 6},
                                     {"one group", {{"p1", "p2", "p3"}}, 2},
                                     {"groups", {{"p1", "p2"}, {"p3", "p4"}}, 4}};
    for (int mode : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            AmovaSummary summary;
            AmovaRun r(genotype_project(samples, c.groups), 0, individual_settings(mode));
            r.run();
            const std::vector<IndividualGroup> layout = individual_groups(samples, c.groups);
            const IndividualTextbook t = textbook_amova_individuals(
                layout, [mode](const Alleles& a, const Alleles& b) { return microsat_delta2(a, b, mode); });
            const std::string doc = r.doc();
            EXPECT_NE(doc.find(mode ? "\nDistance method: Sum of squared size difference (RST)\n"
                                    : "\nDistance method: No. of different alleles (FST)\n"),
                      std::string::npos)
                << doc;
            EXPECT_NE(doc.find(individual_table(t)), std::string::npos) << individual_table(t) << "\n" << doc;

            const amova_results& rec = r.record();
            EXPECT_EQ(rec.resultsType, c.results_type);
            const double* components[] = {&rec.Va, &rec.Vb, &rec.Vc, &rec.Vd};
            const int* dfs[] = {&rec.dfA, &rec.dfB, &rec.dfC, &rec.dfD};
            for (int k = 0; k < 4; ++k) {
                expect_near(*components[k], k < t.sources ? t.sigma[k] : 0.0);
                EXPECT_EQ(*dfs[k], k < t.sources ? t.df[k] : 0);
            }
            // The sums of squares keep their level: among groups, among
            // populations, among individuals, within individuals.
            const double* levels[] = {&rec.SSDAG, &rec.SSDAP, &rec.SSDWP, &rec.SSDWI};
            for (int k = 0; k < t.sources; ++k)
                expect_near(*levels[4 - t.sources + k], t.ssd[k]);
            expect_near(rec.SSDTotal, t.ssd_total);
            expect_near(rec.VTotal, t.total);
            expect_near(rec.FIS, t.FIS);
            expect_near(rec.FST, t.FST);
            expect_near(rec.FIT, t.FIT);
            expect_near(rec.FSC, t.FSC);
            expect_near(rec.FCT, t.FCT);

            // Each population's FIS is the one-population analysis of its
            // individuals alone, in the record and in the table.
            int P = 0;
            for (const auto& names : c.groups)
                for (const std::string& name : names) {
                    const IndividualTextbook alone = textbook_amova_individuals(
                        individual_groups(samples, {{name}}),
                        [mode](const Alleles& a, const Alleles& b) { return microsat_delta2(a, b, mode); });
                    ASSERT_GT(rec.popFISValues.count, P);
                    expect_near(rec.popFISValues.block[P], alone.FIS);
                    ++P;
                    EXPECT_NE(doc.find(format("%6d%10s%10.5f\n", P, name.c_str(), alone.FIS)), std::string::npos);
                }
            EXPECT_EQ(rec.popFISValues.count, P);
            EXPECT_NE(doc.find("<A NAME=\"stamp_amova_POP_AMOVA_FIS\"></A>\n\n-------------------------------\n"
                               "Population specific FIS indices\n"),
                      std::string::npos);
            EXPECT_NE(read_file("doc.js").find("FIS per pop"), std::string::npos);

            // The batch row: d.f., components and indices in the order of the
            // design, columns it lacks as 0, then the line end.
            const std::string rows = summary.rows();
            ASSERT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1) << rows;
            const std::vector<double> fields = row_fields(rows);
            ASSERT_EQ(fields.size(), 12u) << rows;
            std::vector<double> want;
            if (t.sources == 2)
                want = {double(t.df[0]), double(t.df[1]), 0, 0, t.sigma[0], t.sigma[1], 0, 0, t.FIS, 0, 0, 0};
            else if (t.sources == 3)
                want = {double(t.df[0]), double(t.df[1]), double(t.df[2]), 0, t.sigma[0], t.sigma[1], t.sigma[2],
                        0, t.FIT, t.FST, t.FIS, 0};
            else
                want = {double(t.df[0]), double(t.df[1]), double(t.df[2]), double(t.df[3]), t.sigma[0],
                        t.sigma[1], t.sigma[2], t.sigma[3], t.FIT, t.FCT, t.FSC, t.FIS};
            for (std::size_t k = 0; k < want.size(); ++k)
                EXPECT_NEAR(fields[k], want[k], 1e-4) << "field " << k;
        }
}

TEST(AmovaIndividuals, PopulationSpecificFstsAskedOfADesignWithoutThemAreExplained) {
    // Only one group without the individual level has population-specific
    // FSTs; the other designs say so in their section (the AMOVA's and the
    // locus-by-locus one), naming PopSpecificFIS where the individual level
    // gives population-specific FIS indices.
    const std::string head =
        "\nPopulation-specific FST indices (PopSpecificFST) are computed for one group of "
        "populations without the level of individuals only, not with ";
    const std::string fis = "Population-specific FIS indices are computed with PopSpecificFIS.\n";
    struct Case {
        Groups groups;
        int individual_level;
        const char* without;
    };
    const Case cases[] = {
        {{{"p1", "p2", "p3", "p4"}}, 0, nullptr},
        {{{"p1", "p2"}, {"p3", "p4"}}, 0, "several groups"},
        {{{"p1", "p2", "p3", "p4"}}, 1, "the level of individuals"},
        {{{"p1", "p2"}, {"p3", "p4"}}, 1, "several groups and the level of individuals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.without ? c.without : "one group");
        AmovaRun r(genotype_project(samples, c.groups), 0, [&](settings& s) {
            s.IncludeIndividualLevel = c.individual_level;
            s.PopSpecificFST = 1;
            s.LocByLocAMOVA = 1;
        });
        r.run();
        const std::string doc = r.doc();
        if (!c.without) {
            EXPECT_EQ(doc.find(head), std::string::npos) << doc;
            continue;
        }
        const std::string note = head + c.without + ".\n" + (c.individual_level ? fis : "");
        // The AMOVA of the structure and the locus-by-locus AMOVA.
        EXPECT_EQ(occurrences(doc, note), 2) << doc;
        if (!c.individual_level) {
            EXPECT_EQ(doc.find(fis), std::string::npos);
        }
    }
}

TEST(AmovaIndividuals, UnphasedGroupsWithoutTheIndividualLevel) {
    // Gene copies are the units; the tests move whole individuals and the
    // index block lists FST before FSC.
    const Groups groups = {{"p1", "p2"}, {"p3", "p4"}};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        AmovaSummary summary;
        AmovaRun r(genotype_project(samples, groups), 0, [mode](settings& s) { s.DistanceMethodAMOVA = mode; });
        r.run();
        Group copies_of_group;
        std::vector<Group> layout;
        std::vector<Alleles> copies;
        for (const IndividualGroup& g : individual_groups(samples, groups)) {
            Group group;
            for (const IndividualPop& p : g) {
                Pop pop;
                for (const Individual& i : p)
                    for (const Alleles* a : {&i.first, &i.second}) {
                        copies.push_back(*a);
                        pop.push_back(static_cast<int>(copies.size()) - 1);
                    }
                group.push_back(pop);
            }
            layout.push_back(group);
        }
        const Textbook t = textbook_amova(
            layout, [&](Copy a, Copy b) { return microsat_delta2(copies[a], copies[b], mode); });
        std::string table = groups_table(t, 28);
        // The same rows with the indices in this design's order.
        table = table.substr(0, table.find(" Fixation Indices")) +
                format(" Fixation Indices\n      FST : %12.5f\n      FSC : %12.5f\n      FCT : %12.5f\n",
                       t.phi_st, t.phi_sc, t.phi_ct);
        EXPECT_NE(r.doc().find(table), std::string::npos) << table << "\n" << r.doc();
        EXPECT_EQ(r.record().resultsType, 5);
        expect_near(r.record().Va, t.sigma[0]);
        expect_near(r.record().FSC, t.phi_sc);
        const std::vector<double> fields = row_fields(summary.rows());
        ASSERT_EQ(fields.size(), 12u);
        EXPECT_NEAR(fields[8], t.phi_ct, 1e-5);
        EXPECT_NEAR(fields[9], t.phi_sc, 1e-5);
        EXPECT_NEAR(fields[10], t.phi_st, 1e-5);
    }
}

TEST(AmovaIndividuals, StructuresWithoutDegreesOfFreedom) {
    // A source with no degree of freedom would divide by zero: the design
    // refuses the structure with message 2 and writes no table; its batch
    // row holds the project alone. (Groups of one population each never
    // reach the designs: the run's check of the structure refuses them.)
    const std::vector<GenotypeSample> single = {{"a", {{{10, 20}, {12, 21}}}},
                                                {"b", {{{14, 25}, {14, 24}}}},
                                                {"c", {{{16, 22}, {12, 22}}, {{10, 20}, {10, 21}}}},
                                                {"d", {{{13, 20}, {13, 20}}, {{10, 21}, {11, 21}}}},
                                                {"e", {{{13, 21}, {12, 20}}}}};
    struct Case {
        const char* name;
        Groups groups;
        const char* place;
    };
    const std::vector<Case> cases = {
        {"one individual", {{"a"}}, "Amova::AMOVA_1G_1P_I()"},
        {"one individual per population", {{"a", "b"}}, "Amova::AMOVA_1G_P_I()"},
        {"one individual per population in groups", {{"a", "b"}, {"e"}}, "Amova::AMOVA_G_P_I()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AmovaSummary summary;
        AmovaRun r(genotype_project(single, c.groups), 100, individual_settings(1));
        r.run();
        EXPECT_TRUE(fixture::reported(r.log.text(), "ERROR", c.place, "ill-defined genetic structure"))
            << r.log.text();
        EXPECT_EQ(r.doc().find("Source of"), std::string::npos);
        const std::string rows = summary.rows();
        EXPECT_EQ(rows.substr(rows.find('\t')), "\t\n");
    }
}

TEST(AmovaIndividuals, OnePopulationEdges) {
    // Two individuals: one and two degrees of freedom. All individuals
    // homozygous for one haplotype: every sum 0, FIS 0 and the population's
    // FIS not available.
    {
        AmovaRun r(genotype_project({{"two", {{{10, 20}, {12, 21}}, {{10, 20}, {10, 20}}}}}, {{"two"}}), 0,
                   individual_settings(0));
        r.run();
        EXPECT_EQ(r.record().dfA, 1);
        EXPECT_EQ(r.record().dfB, 2);
    }
    AmovaRun r(genotype_project({{"same", {{{10, 20}, {10, 20}}, {{10, 20}, {10, 20}}, {{10, 20}, {10, 20}}}}},
                                {{"same"}}),
               0, individual_settings(1));
    r.run();
    const amova_results& rec = r.record();
    EXPECT_EQ(rec.resultsType, 6);
    EXPECT_EQ(rec.SSDWI, 0.0);
    EXPECT_EQ(rec.SSDWP, 0.0);
    EXPECT_EQ(rec.FIS, 0.0);
    EXPECT_EQ(rec.VTotal, 1e-18);
    ASSERT_EQ(rec.popFISValues.count, 1);
    EXPECT_LE(rec.popFISValues.block[0], -9.99999);
    EXPECT_NE(r.doc().find("same      N.A.\n"), std::string::npos) << r.doc();
    EXPECT_NE(r.doc().find(" Fixation Index     FIS :      0.00000\n"), std::string::npos);
}

TEST(AmovaIndividuals, PopulationFisWithoutTheOptionAreZeros) {
    AmovaRun r(genotype_project(samples, {{"p1", "p2", "p3"}}), 0, [](settings& s) {
        s.IncludeIndividualLevel = 1;
        s.PopSpecificFIS = 0;
    });
    r.run();
    const amova_results& rec = r.record();
    ASSERT_EQ(rec.popFISValues.count, 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(rec.popFISValues.block[p], 0.0);
    EXPECT_EQ(r.doc().find("Population specific FIS"), std::string::npos);
}

// ---------------------------------------------------------------------------
// P values against the share of every arrangement of tiny projects: each
// shuffle makes every arrangement of its units equally likely, so that the
// share of arrangements whose textbook component is as extreme as the
// observed one is the P value the tests estimate.

namespace {

using Layout = std::vector<IndividualGroup>;

struct Share {
    double extreme = 0, all = 0;
    double p() const { return extreme / all; }
    double se(int K) const { return std::sqrt(p() * (1 - p()) / K); }
    void count(double x, double observed, bool lower_tail) {
        all += 1;
        if (std::fabs(x - observed) < 1e-10 || (lower_tail ? x < observed : x > observed)) extreme += 1;
    }
};

// Every way of pairing the copies into individuals, each way once.
void for_each_pairing(std::vector<Alleles> copies, const std::function<void(const IndividualPop&)>& each) {
    IndividualPop pairs;
    std::function<void(std::vector<Alleles>&)> pair_up = [&](std::vector<Alleles>& left) {
        if (left.empty()) {
            each(pairs);
            return;
        }
        const Alleles first = left[0];
        for (std::size_t j = 1; j < left.size(); ++j) {
            std::vector<Alleles> rest;
            for (std::size_t k = 1; k < left.size(); ++k)
                if (k != j) rest.push_back(left[k]);
            pairs.push_back({first, left[j]});
            pair_up(rest);
            pairs.pop_back();
        }
    };
    pair_up(copies);
}

std::vector<Alleles> copies_of(const IndividualPop& p) {
    std::vector<Alleles> copies;
    for (const Individual& i : p) {
        copies.push_back(i.first);
        copies.push_back(i.second);
    }
    return copies;
}

// Every re-pairing of the copies inside each population.
void for_each_pairing_within_populations(const Layout& layout, const std::function<void(const Layout&)>& each) {
    std::vector<IndividualPop*> slots;
    Layout current = layout;
    for (IndividualGroup& g : current)
        for (IndividualPop& p : g)
            slots.push_back(&p);
    std::function<void(std::size_t)> next = [&](std::size_t k) {
        if (k == slots.size()) {
            each(current);
            return;
        }
        const IndividualPop kept = *slots[k];
        for_each_pairing(copies_of(kept), [&](const IndividualPop& paired) {
            *slots[k] = paired;
            next(k + 1);
        });
        *slots[k] = kept;
    };
    next(0);
}

// Every order of the units, dealt back into parts of the original sizes.
template <class Unit>
void for_each_order(std::vector<Unit> units, const std::function<void(const std::vector<Unit>&)>& each) {
    std::vector<int> order(units.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::vector<Unit> arranged(units.size());
    do {
        for (std::size_t i = 0; i < order.size(); ++i)
            arranged[i] = units[order[i]];
        each(arranged);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Individuals moved among the populations of each group (within_groups) or
// of the whole structure, every order of them once.
void for_each_individual_order(const Layout& layout, bool within_groups, const std::function<void(const Layout&)>& each) {
    auto deal_back = [](const IndividualPop& all, Layout shape, std::size_t& at, IndividualGroup& g) {
        for (IndividualPop& p : g)
            for (Individual& i : p)
                i = all[at++];
        (void)shape;
    };
    if (!within_groups) {
        IndividualPop all;
        for (const IndividualGroup& g : layout)
            for (const IndividualPop& p : g)
                all.insert(all.end(), p.begin(), p.end());
        for_each_order<Individual>(all, [&](const IndividualPop& arranged) {
            Layout current = layout;
            std::size_t at = 0;
            for (IndividualGroup& g : current)
                deal_back(arranged, layout, at, g);
            each(current);
        });
        return;
    }
    std::function<void(std::size_t, Layout&)> next = [&](std::size_t g, Layout& current) {
        if (g == layout.size()) {
            each(current);
            return;
        }
        IndividualPop all;
        for (const IndividualPop& p : layout[g])
            all.insert(all.end(), p.begin(), p.end());
        for_each_order<Individual>(all, [&](const IndividualPop& arranged) {
            std::size_t at = 0;
            deal_back(arranged, layout, at, current[g]);
            next(g + 1, current);
        });
        current[g] = layout[g];
    };
    Layout current = layout;
    next(0, current);
}

// Whole populations moved among the groups, which keep their numbers of
// populations.
void for_each_grouping(const Layout& layout, const std::function<void(const Layout&)>& each) {
    std::vector<IndividualPop> pops;
    for (const IndividualGroup& g : layout)
        pops.insert(pops.end(), g.begin(), g.end());
    for_each_order<IndividualPop>(pops, [&](const std::vector<IndividualPop>& arranged) {
        Layout current = layout;
        std::size_t at = 0;
        for (IndividualGroup& g : current)
            for (IndividualPop& p : g)
                p = arranged[at++];
        each(current);
    });
}

// The within-individual component of every pairing of all the copies of
// the structure (shuffles of gene copies over a whole group or structure
// move them among individuals too), per individual.
Share within_individuals_share(const Layout& layout, const Delta2& d2, double observed) {
    std::vector<Alleles> copies;
    for (const IndividualGroup& g : layout)
        for (const IndividualPop& p : g) {
            const std::vector<Alleles> c = copies_of(p);
            copies.insert(copies.end(), c.begin(), c.end());
        }
    Share share;
    for_each_pairing(copies, [&](const IndividualPop& pairs) {
        double sum = 0;
        for (const Individual& i : pairs)
            sum += d2(i.first, i.second) / 2;
        share.count(sum / pairs.size(), observed, true);
    });
    return share;
}

// Gene copies of a layout as the textbook analysis without individuals
// takes them.
Textbook gene_copy_amova(const Layout& layout, const Delta2& d2) {
    std::vector<Alleles> copies;
    std::vector<Group> groups;
    for (const IndividualGroup& g : layout) {
        Group group;
        for (const IndividualPop& p : g) {
            Pop pop;
            for (const Alleles& a : copies_of(p)) {
                copies.push_back(a);
                pop.push_back(static_cast<int>(copies.size()) - 1);
            }
            group.push_back(pop);
        }
        groups.push_back(group);
    }
    return textbook_amova(groups, [&](Copy a, Copy b) { return d2(copies[a], copies[b]); });
}

void expect_p(double got, const Share& exact, int K, const char* name) {
    EXPECT_NEAR(got, exact.p(), 3 * exact.se(K) + 1e-12) << name << ": exact share " << exact.p();
}

const std::vector<GenotypeSample> tiny = {{"t1", {{{10, 20}, {14, 21}}, {{10, 22}, {10, 22}}}},
                                          {"t2", {{{12, 20}, {16, 24}}}},
                                          {"t3", {{{14, 21}, {10, 20}}, {{15, 25}, {15, 25}}}},
                                          {"t4", {{{16, 24}, {13, 20}}}},
                                          {"t5", {{{10, 20}, {12, 20}}, {{12, 20}, {10, 22}}, {{10, 21}, {16, 24}}}}};

} // namespace

TEST(AmovaIndividualPermutations, PValuesAgainstEveryArrangement) {
    struct Case {
        const char* name;
        Groups groups;
        int individual_level;
    };
    const std::vector<Case> cases = {{"one population", {{"t5"}}, 1},
                                     {"one group", {{"t1", "t5"}}, 1},
                                     {"groups", {{"t1", "t2"}, {"t3", "t4"}}, 1},
                                     {"groups without individuals", {{"t1", "t2"}, {"t3", "t4"}}, 0}};
    for (int mode : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
            AmovaRun r(genotype_project(tiny, c.groups), 2000, [&](settings& s) {
                s.IncludeIndividualLevel = c.individual_level;
                s.DistanceMethodAMOVA = mode;
            });
            r.run();
            const amova_results& rec = r.record();
            const int K = 2024;
            ASSERT_NE(r.doc().find("Significance tests (2024 permutations)"), std::string::npos) << r.doc();
            const Delta2 d2 = [mode](const Alleles& a, const Alleles& b) { return microsat_delta2(a, b, mode); };
            const Layout layout = individual_groups(tiny, c.groups);
            if (!c.individual_level) {
                const Textbook observed = gene_copy_amova(layout, d2);
                Share fst, fsc, fct;
                for_each_individual_order(layout, false, [&](const Layout& l) {
                    fst.count(gene_copy_amova(l, d2).sigma[2], observed.sigma[2], true);
                });
                for_each_individual_order(layout, true, [&](const Layout& l) {
                    fsc.count(gene_copy_amova(l, d2).sigma[1], observed.sigma[1], false);
                });
                for_each_grouping(layout, [&](const Layout& l) {
                    fct.count(gene_copy_amova(l, d2).sigma[0], observed.sigma[0], false);
                });
                expect_p(rec.pFST, fst, K, "FST");
                expect_p(rec.pFSC, fsc, K, "FSC");
                expect_p(rec.pFCT, fct, K, "FCT");
                continue;
            }
            const IndividualTextbook observed = textbook_amova_individuals(layout, d2);
            auto component = [&](const Layout& l, int k) { return textbook_amova_individuals(l, d2).sigma[k]; };
            // The among-individual component moves when copies are paired
            // anew inside each population.
            const int fis_source = observed.sources - 2;
            Share fis;
            for_each_pairing_within_populations(
                layout, [&](const Layout& l) { fis.count(component(l, fis_source), observed.sigma[fis_source], false); });
            expect_p(rec.pFIS, fis, K, "FIS");
            if (observed.sources == 2) continue;
            const int last = observed.sources - 1;
            expect_p(rec.pFIT, within_individuals_share(layout, d2, observed.sigma[last]), K, "FIT");
            const int among_populations = observed.sources - 3;
            Share moved;
            for_each_individual_order(layout, true, [&](const Layout& l) {
                moved.count(component(l, among_populations), observed.sigma[among_populations], false);
            });
            expect_p(observed.sources == 3 ? rec.pFST : rec.pFSC, moved, K, "individuals among populations");
            if (observed.sources == 4) {
                Share fct;
                for_each_grouping(layout, [&](const Layout& l) { fct.count(component(l, 0), observed.sigma[0], false); });
                expect_p(rec.pFCT, fct, K, "FCT");
            }
        }
}

// ---------------------------------------------------------------------------
// The phenotypes of the individuals and their shufflers

namespace {

// An analysis made ready by hand, without a design: the genotypes of the
// samples with their phenotypes, populations numbered by the structure.
struct PreparedPhenotypes {
    PreparedPhenotypes(const std::vector<GenotypeSample>& samples, const Groups& groups)
        : PreparedPhenotypes(genotype_project(samples, groups)) {}
    explicit PreparedPhenotypes(const std::string& text) : run(text, 0) {
        Project& p = run.project;
        p.make_run_possible();
        settings& s = p.Settings;
        // The gene copies of the individuals, as the genetic-structure pass
        // makes them.
        p.samples->phen_to_gam(&p.haplotypes, &p.profile, &s);
        p.calc_dist_matrix(0, 0.0);
        p.haplotypes.associate_with2(p.distance_matrix);
        s.TaskNumber = 0;
        s.IncludeIndividualLevel = 1;
        for (int i = 0; i < p.samples->samples.count; ++i)
            p.samples->samples.table[i]->current_list = &p.samples->samples.table[i]->gene_copies;
        amova = std::make_unique<Amova>(s, p.structure, p.samples, &p.distance_matrix, &p.haplotypes, &p.alleles,
                                        &p.mantel, 0, 0, &p.amova);
        amova->initialize();
    }
    AmovaRun run;
    std::unique_ptr<Amova> amova;
};

// n individuals, each its own genotype.
GenotypeSample individuals(const std::string& name, int n, int first) {
    GenotypeSample s{name, {}};
    for (int i = 0; i < n; ++i)
        s.individuals.push_back({{first + i, 20}, {first + i, 21}});
    return s;
}

} // namespace

TEST(AmovaPhenotypes, LoadedOneEntryPerIndividual) {
    PreparedPhenotypes prepared({individuals("a", 2, 10), individuals("b", 3, 30)}, {{"a", "b"}});
    Amova& a = *prepared.amova;
    a.Load_Phen_Vector();
    ASSERT_EQ(a.phenVector.count, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a.phenVector.block[i], a.pops[i < 2 ? 0 : 1]->phenotypes.table[i < 2 ? i : i - 2]);
    EXPECT_EQ(prepared.run.log.text().find("incompatibility"), std::string::npos);

    // A count of 2.5 enters three times and adds 2 individuals to a sample
    // of 4 gene copies: the two lines of the log say so, the load goes on.
    a.pops[0]->phenotypes.table[0]->count = 2.5;
    a.Load_Phen_Vector();
    EXPECT_EQ(a.phenVector.count, 7);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.phenVector.block[i], a.pops[0]->phenotypes.table[0]);
    EXPECT_EQ(a.phenVector.block[6], a.pops[1]->phenotypes.table[2]);
    EXPECT_NE(prepared.run.log.text().find(
                  "     Amova::Load_Phen_Vector() Population size incompatibility during the load\n"
                  "            : 3  ;;;  4\n"),
              std::string::npos)
        << prepared.run.log.text();
}

TEST(AmovaPhenotypes, ShufflersWalkTheStretchesOfIndividuals) {
    // Three samples of four individuals in one group: the walk runs over
    // positions 11 down to 4, eight draws, the first sample's four
    // individuals taking what is left.
    PreparedPhenotypes prepared({individuals("a", 4, 10), individuals("b", 4, 20), individuals("c", 4, 30)},
                                {{"a", "b", "c"}});
    Amova& a = *prepared.amova;
    a.Load_Phen_Vector();
    ASSERT_EQ(a.phenVector.count, 12);
    std::vector<TPhenotype*> original(a.phenVector.block, a.phenVector.block + 12);
    initialize_ran3(-77);
    a.PPAPAG();
    int32_t seed = 1;
    const double after_walk = ran3(&seed);
    initialize_ran3(-77);
    for (int k = 0; k < 8; ++k)
        ran3(&seed);
    EXPECT_EQ(ran3(&seed), after_walk);
    std::vector<TPhenotype*> shuffled(a.phenVector.block, a.phenVector.block + 12);
    std::sort(shuffled.begin(), shuffled.end());
    std::sort(original.begin(), original.end());
    EXPECT_EQ(shuffled, original);

    // Every individual, the one already there included, reaches the top
    // position at its share.
    PreparedPhenotypes groups({individuals("a", 2, 10), individuals("b", 3, 20), individuals("c", 3, 30)},
                              {{"a", "b"}, {"c"}});
    Amova& g = *groups.amova;
    const int draws = 6000;
    std::map<TPhenotype*, int> at_top_all, at_top_group;
    for (int k = 0; k < draws; ++k) {
        g.Load_Phen_Vector();
        g.PPAPAG();
        ++at_top_all[g.phenVector.block[7]];
        g.Load_Phen_Vector();
        g.PPAPWG();
        ++at_top_group[g.phenVector.block[4]];
        // The second group holds one population: nothing moves there.
        for (int i = 5; i < 8; ++i)
            EXPECT_EQ(g.phenVector.block[i], g.pops[2]->phenotypes.table[i - 5]);
    }
    ASSERT_EQ(at_top_all.size(), 8u);
    ASSERT_EQ(at_top_group.size(), 5u);
    for (const auto& [phenotype, count] : at_top_all)
        EXPECT_NEAR(count / double(draws), 1.0 / 8, 3 * std::sqrt((1.0 / 8) * (7.0 / 8) / draws));
    for (const auto& [phenotype, count] : at_top_group)
        EXPECT_NEAR(count / double(draws), 1.0 / 5, 3 * std::sqrt((1.0 / 5) * (4.0 / 5) / draws));
}

TEST(AmovaIndividuals, RecessiveDataGetNoAnalysisOfTheirOwn) {
    // Unphased genotypes with recessive alleles estimated by EM: the record
    // takes the design's type and nothing else, the document no table, and
    // the batch row holds the project alone, ended.
    struct Case {
        Groups groups;
        int results_type;
    };
    const Case cases[] = {{{{"p1", "p2", "p3"}}, 8}, {{{"p1", "p2"}, {"p3", "p4"}}, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.results_type);
        for (int individual_level : {0, 1}) {
            AmovaSummary summary;
            AmovaRun r(genotype_project(samples, c.groups), 100, [&](settings& s) {
                s.RecessiveAllelesEM = 1;
                s.IncludeIndividualLevel = individual_level;
            });
            r.project.amova.Va = 7.0;
            r.run();
            EXPECT_EQ(r.record().resultsType, c.results_type);
            EXPECT_EQ(r.record().Va, 7.0);
            EXPECT_NE(r.doc().find("Genetic structure to test :"), std::string::npos);
            EXPECT_EQ(r.doc().find("Source of"), std::string::npos);
            EXPECT_EQ(summary.rows(), std::string(settings::input_file.c_str()) + "\t\n");
        }
    }
}

TEST(AmovaPhenotypes, HaplotypesEstimatedAnewFromStandardData) {
    // Standard data: every population's haplotypes come back from an EM
    // estimate of its phenotypes into the project's emptied list, and the
    // distance matrix is that of the new list (loci with different alleles).
    const std::string text = "[Profile]\nTitle=\"standard\"\nNbSamples=2\nDataType=STANDARD\nGenotypicData=1\n"
                             "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                             "SampleName=\"s1\"\nSampleSize=3\nSampleData={\n"
                             "i1 1 A B\n A C\ni2 1 A B\n A B\ni3 1 D C\n D C\n}\n"
                             "SampleName=\"s2\"\nSampleSize=2\nSampleData={\n"
                             "j1 1 D B\n D B\nj2 1 A C\n D C\n}\n"
                             "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"s1\"\n\"s2\"\n}\n";
    PreparedPhenotypes prepared(text);
    Project& p = prepared.run.project;
    settings& s = p.Settings;
    Amova& a = *prepared.amova;
    a.Calc_new_EM_haplo();

    EXPECT_EQ(s.TaskNumber, 0);
    EXPECT_EQ(s.RecessiveAllelesEM, 0);
    EXPECT_EQ(s.OutputResults, 1);
    const int n = p.haplotypes.definitions.count;
    ASSERT_GT(n, 0);
    EXPECT_EQ(p.distance_matrix.size, n);
    EXPECT_EQ(p.distance_matrix.dimension(), n);
    for (int k = 0; k < n; ++k)
        for (int l = 0; l < k; ++l) {
            const HaploDef& u = *p.haplotypes.definitions.table[k];
            const HaploDef& v = *p.haplotypes.definitions.table[l];
            int differ = 0;
            for (int locus = 0; locus < u.alleles.count; ++locus)
                differ += my_string(u.alleles.table[locus]->name) != my_string(v.alleles.table[locus]->name);
            EXPECT_EQ(p.distance_matrix(k, l), differ) << u.content << " / " << v.content;
        }
    // Each population's new list: definitions of the project's list, about
    // as many gene copies as the population has.
    for (int q = 0; q < 2; ++q) {
        const Population& pop = *a.pops[q];
        ASSERT_GT(pop.current_list->count, 0);
        int copies = 0;
        for (int e = 0; e < pop.current_list->count; ++e) {
            const HaploDef* def = pop.current_list->table[e]->def;
            EXPECT_NE(std::find(p.haplotypes.definitions.table, p.haplotypes.definitions.table + n, def),
                      p.haplotypes.definitions.table + n);
            copies += pop.current_list->table[e]->count;
        }
        EXPECT_NEAR(copies, pop.sample_size, pop.current_list->count);
        EXPECT_EQ(pop.permutation_length, n);
    }
    EXPECT_EQ(prepared.run.doc().find("Haplotypes frequency estimation"), std::string::npos);

    // Sequences are left as they are.
    const std::string dna = "[Profile]\nTitle=\"dna\"\nNbSamples=1\nDataType=DNA\nGenotypicData=1\n"
                            "GameticPhase=0\nLocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                            "SampleName=\"d\"\nSampleSize=2\nSampleData={\ni1 1 ACGT\n ACGA\ni2 1 ACGT\n ACGT\n}\n"
                            "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"d\"\n}\n";
    PreparedPhenotypes d(dna);
    Project& q = d.run.project;
    Population& only = *q.samples->samples.table[0];
    Amova& b = *d.amova;
    const int listed = only.current_list->count;
    const int definitions = q.haplotypes.definitions.count;
    const double cell = q.distance_matrix(1, 0);
    b.Calc_new_EM_haplo();
    EXPECT_EQ(only.current_list->count, listed);
    EXPECT_EQ(q.haplotypes.definitions.count, definitions);
    EXPECT_EQ(q.distance_matrix(1, 0), cell);
}

TEST(AmovaIndividuals, TestsRowsFilesAndSummaryStatistics) {
    // After the tests: the P values close the batch row, the population FIS
    // table gains its P values, and with the null distributions kept each
    // tested component has its file and its histogram.
    struct Case {
        const char* name;
        Groups groups;
        std::vector<const char*> labels;
        std::vector<const char*> files;
    };
    const std::vector<Case> cases = {
        {"one population", {{"p3"}}, {"Va and FIS : P(rand. value > obs. value)  = "}, {".va"}},
        {"one group",
         {{"p1", "p2", "p3"}},
         {"Vb and FIS : P(rand. value > obs. value)  = ", "Va and FST : P(rand. value > obs. value)  = ",
          "Vc and FIT : P(rand. value &lt; obs. value)  = "},
         {".vb", ".va", ".vc"}},
        {"groups",
         {{"p1", "p2"}, {"p3", "p4"}},
         {"Vd and FIT : P(rand. value &lt; obs. value)  = ", "Vc and FIS : P(rand. value > obs. value)  = ",
          "Vb and FSC : P(rand. value > obs. value)  = ", "Va and FCT : P(rand. value > obs. value)  = "},
         {".vd", ".vc", ".vb", ".va"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SumStat.GLOBAL_FSTAT = true;
        SumStat.FIS = SumStat.FST = SumStat.FCT = SumStat.FSC = SumStat.FIT = TSumStat::FixationColumn();
        AmovaSummary summary;
        AmovaRun r(genotype_project(samples, c.groups), 100, [](settings& s) {
            s.IncludeIndividualLevel = 1;
            s.PopSpecificFIS = 1;
            s.KeepNullDistrib = 1;
        });
        r.run();
        const amova_results& rec = r.record();
        const std::string doc = r.doc();
        // The labels in the order of the tests, under one heading.
        std::size_t at = doc.find("\nSignificance tests (110 permutations)\n------------------\n\n");
        ASSERT_NE(at, std::string::npos) << doc;
        EXPECT_EQ(doc.find("Significance tests", at + 2), std::string::npos);
        for (const char* label : c.labels) {
            const std::size_t next = doc.find(label, at);
            EXPECT_NE(next, std::string::npos) << label;
            at = next;
        }
        // Histograms of every tested component; each file holds its 110
        // values, or its 110 groupings.
        EXPECT_NE(doc.find("Histogram of variance components null distributions"), std::string::npos);
        for (const char* extension : c.files) {
            const std::vector<std::string> lines = read_lines(std::string("doc") + extension);
            const std::string component = std::string("V") + extension[2];
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Results : " + component), lines.end()) << extension;
            EXPECT_NE(doc.find("\n" + component + " : "), std::string::npos) << component;
            const auto values = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return !l.empty() && (l[0] == '+' || l[0] == '-' || l[0] == '[');
            });
            EXPECT_EQ(values, 110) << extension;
        }
        // The population FIS with their P values.
        EXPECT_NE(doc.find("\nPopulation specific FIS indices (110 permutations)\n"), std::string::npos);
        EXPECT_NE(doc.find("  Pop#      Name       FIS    P(Rand FIS>=Obs FIS)\n"), std::string::npos) << doc;

        // The row: observed fields, the number of permutations and the P
        // values of the design's order.
        const std::vector<double> fields = row_fields(summary.rows());
        ASSERT_EQ(fields.size(), 17u) << summary.rows();
        EXPECT_EQ(fields[12], 110);
        std::vector<double> want;
        if (c.labels.size() == 1) want = {rec.pFIS, 0, 0, 0};
        if (c.labels.size() == 3) want = {rec.pFST, rec.pFIS, 0, 0};
        if (c.labels.size() == 4) want = {rec.pFCT, rec.pFSC, rec.pFIS, rec.pFIT};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(fields[13 + k], want[k], 1e-5) << k;
        // The files hold the values; the record of the whole structure none.
        EXPECT_EQ(rec.nullVa.count, 0);

        // The global fixation indices of the design.
        EXPECT_TRUE(SumStat.FIS.present);
        EXPECT_EQ(SumStat.FIS.value, rec.FIS);
        EXPECT_EQ(SumStat.FST.present, c.labels.size() == 3);
        EXPECT_EQ(SumStat.FIT.present, c.labels.size() > 1);
        EXPECT_EQ(SumStat.FCT.present, c.labels.size() == 4);
        EXPECT_EQ(SumStat.FSC.present, c.labels.size() == 4);
        SumStat.GLOBAL_FSTAT = false;
        SumStat.FIS = SumStat.FST = SumStat.FCT = SumStat.FSC = SumStat.FIT = TSumStat::FixationColumn();
    }
}
