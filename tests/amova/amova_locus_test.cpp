// The locus-by-locus AMOVA of a genetic-structure pass: a microsatellite
// project of unknown phase with a monomorphic locus and a locus where one
// sample has no data, each polymorphic locus checked against the textbook
// analysis of that locus alone, the table and the average over loci; and
// the one-AMOVA FST of a sample set.
#include <gtest/gtest.h>

#include "amova_fixture.h"
#include "datamodel/alldb.h"

using namespace amova_fixture;

namespace {

// Four loci, -1 for missing: locus 2 is 20 everywhere, at locus 3 sample p2
// has no data.
const std::vector<GenotypeSample> samples = {
    {"p1",
     {{{10, 20, 30, 40}, {12, 20, 31, 41}},
      {{10, 20, 30, 42}, {10, 20, 32, 40}},
      {{12, 20, 31, 41}, {14, 20, 30, 40}},
      {{11, 20, 33, 43}, {10, 20, 30, 40}}}},
    {"p2",
     {{{14, 20, -1, 44}, {14, 20, -1, 44}},
      {{13, 20, -1, 45}, {12, 20, -1, 40}},
      {{14, 20, -1, 44}, {10, 20, -1, 41}}}},
    {"p3",
     {{{16, 20, 32, 42}, {12, 20, 32, 42}},
      {{16, 20, 33, 43}, {16, 20, 32, 40}},
      {{15, 20, 31, 41}, {13, 20, 34, 44}},
      {{12, 20, 32, 42}, {11, 20, 30, 40}},
      {{16, 20, 33, 43}, {15, 20, 32, 42}}}},
};
const Groups one_group = {{"p1", "p2", "p3"}};

std::string project_with_missing_data() {
    return genotype_project(samples, one_group);
}

// The textbook analysis of locus l alone.
IndividualTextbook locus_textbook(int l, int mode, const std::vector<GenotypeSample>& from = samples,
                                  const Groups& groups = one_group) {
    std::vector<GenotypeSample> one = from;
    for (GenotypeSample& s : one)
        for (Individual& i : s.individuals) {
            i.first = {i.first[l]};
            i.second = {i.second[l]};
        }
    return textbook_amova_individuals(
        individual_groups(one, groups),
        [mode](const Alleles& a, const Alleles& b) { return microsat_delta2(a, b, mode); });
}

// The table's row of a locus of the design with individuals in one group
// (no permutations: every P value 0).
std::string table_row(int l, const IndividualTextbook& t) {
    std::string row = format("%7d", l + 1);
    for (int k = 0; k < 3; ++k)
        row += format("%15.5f%7d%15.5f%15.5f", t.ssd[k], t.df[k], t.sigma[k], 100 * t.sigma[k] / t.total);
    for (double index : {t.FIS, t.FST, t.FIT})
        row += format("%10.5f%10.5f", index, 0.0);
    return row + "\n";
}

} // namespace

TEST(AmovaLocusByLocus, EachPolymorphicLocusIsItsOwnAmova) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        AmovaRun r(project_with_missing_data(), 0, [mode](settings& s) {
            s.IncludeIndividualLevel = 1;
            s.LocByLocAMOVA = 1;
            s.DistanceMethodAMOVA = mode;
        });
        r.run();
        ASSERT_TRUE(r.prepared) << r.log.text();
        const std::string doc = r.doc();
        EXPECT_NE(doc.find("\n********************\nLocus by locus AMOVA:\n********************\n\n"
                           "Distance method for locus-by-locus analysis: " +
                           std::string(mode ? "Sum of squared size difference (RST)"
                                            : "No. of different alleles (FST)") +
                           "\n\n"),
                  std::string::npos)
            << doc;
        EXPECT_NE(doc.find("List of loci with only one allele:\n" + std::string(34, '-') + "\n\n2 \n"),
                  std::string::npos)
            << doc;
        // Locus 3: warning 208, its statistics -2, no row.
        EXPECT_NE(r.log.text().find("A population does not contain any data for a given locus"),
                  std::string::npos)
            << r.log.text();
        const TAlleleDB& db = r.project.alleles;
        for (int k = 2; k < 12; ++k)
            EXPECT_EQ(db.loci.table[2]->stats[k], -2);
        EXPECT_EQ(doc.find("\n      3 "), std::string::npos);

        double sum_va = 0, sum_vb = 0, sum_vc = 0, sum_total = 0, sum_ssd = 0;
        for (int l : {0, 3}) {
            SCOPED_TRACE("locus " + std::to_string(l + 1));
            const IndividualTextbook t = locus_textbook(l, mode);
            const double* stats = db.loci.table[l]->stats;
            const double want[10] = {t.sigma[0], t.sigma[1], t.sigma[2], 0, t.total,
                                     t.FIS,      t.FST,      0,          0, t.FIT};
            for (int k = 0; k < 10; ++k)
                EXPECT_TRUE(near_relative(stats[2 + k], want[k], 1e-9))
                    << k << ": " << stats[2 + k] << " vs " << want[k];
            EXPECT_NE(doc.find(table_row(l, t)), std::string::npos) << table_row(l, t) << doc;
            sum_va += t.sigma[0];
            sum_vb += t.sigma[1];
            sum_vc += t.sigma[2];
            sum_total += t.total;
            sum_ssd += t.ssd[0];
        }
        // The average: sums of the two rows, FST = sum Va / sum VTotal.
        EXPECT_NE(doc.find("AMOVA design and results (average over 2 loci):"), std::string::npos);
        EXPECT_NE(doc.find(format(" Among\n populations%20.3f%20.5f%20.5f", sum_ssd, sum_va,
                                  100 * sum_va / sum_total)),
                  std::string::npos)
            << doc;
        EXPECT_NE(
            doc.find(format("      FIS : %12.5f\n      FST : %12.5f\n      FIT : %12.5f\n",
                            sum_vb / (sum_vb + sum_vc), sum_va / sum_total, (sum_va + sum_vb) / sum_total)),
            std::string::npos)
            << doc;
        EXPECT_EQ(doc.find("bootstrap"), std::string::npos);
        EXPECT_NE(doc.find("\nNo permutations were done and significance levels cannot be reported\n"),
                  std::string::npos);
    }
}

// The level of missing data plays no part here: each locus is analysed on
// the individuals typed at it. p1's first individual lacks one allele at
// locus 1 (a quarter of p1's copies missing, above the 5 % allowed): with
// the individual level, that locus's AMOVA is the textbook one of the
// individuals without it, and locus 4 keeps every individual.
TEST(AmovaLocusByLocus, AnIndividualLackingAnAlleleIsLeftOutOfThatLocusOnly) {
    std::vector<GenotypeSample> with_gap = samples;
    with_gap[0].individuals[0].first[0] = -1;
    std::vector<GenotypeSample> without = samples;
    without[0].individuals.erase(without[0].individuals.begin());
    AmovaRun r(genotype_project(with_gap, one_group), 0, [](settings& s) {
        s.IncludeIndividualLevel = 1;
        s.LocByLocAMOVA = 1;
        s.DistanceMethodAMOVA = 0;
        s.AllowedLevelOfMissingData = 0.05;
    });
    r.run();
    ASSERT_TRUE(r.prepared) << r.log.text();
    const std::string doc = r.doc();
    const IndividualTextbook first = locus_textbook(0, 0, without);
    EXPECT_NE(doc.find(table_row(0, first)), std::string::npos) << table_row(0, first) << doc;
    const IndividualTextbook fourth = locus_textbook(3, 0);
    EXPECT_NE(doc.find(table_row(3, fourth)), std::string::npos) << table_row(3, fourth) << doc;
    EXPECT_NE(doc.find("AMOVA design and results (average over 2 loci):"), std::string::npos);
}

TEST(AmovaLocusByLocus, ProjectDistanceMatrixIsKept) {
    // The global AMOVA's matrix and labels are those of the project's
    // haplotype list after the per-locus analyses.
    AmovaRun r(project_with_missing_data(), 0, [](settings& s) {
        s.IncludeIndividualLevel = 1;
        s.LocByLocAMOVA = 1;
        s.HaplAMOVA = 1;
    });
    r.run();
    ASSERT_TRUE(r.prepared) << r.log.text();
    const Project& p = r.project;
    ASSERT_EQ(p.distance_matrix.size, p.haplotypes.definitions.count);
    ASSERT_NE(p.distance_matrix.labels, nullptr);
    for (int i = 0; i < p.distance_matrix.size; ++i)
        EXPECT_STREQ(p.distance_matrix.labels[i].c_str(), p.haplotypes.definitions.table[i]->id.c_str()) << i;
    EXPECT_EQ(r.project.Settings.DistanceMethodAMOVA, 0);
    EXPECT_EQ(r.project.Settings.TaskNumber, TASK_AMOVA);
}

TEST(AmovaLocusByLocus, MinimalAmovaIsTheFstOfOneGroup) {
    // Haplotypes of one group of three populations of 3, 4 and 2 copies.
    const std::vector<Sample> s = {{"a", {{"x1", "AAAA", 2}, {"x2", "AAAT", 1}}},
                                   {"b", {{"x3", "TTAT", 3}, {"x2", "AAAT", 1}}},
                                   {"c", {{"x4", "TTTT", 1}, {"x1", "AAAA", 1}}}};
    const Groups groups = {{"a", "b", "c"}};
    AmovaRun r(project_text(s, groups), 0);
    ASSERT_TRUE(r.project.make_run_possible());
    const double fst = r.project.samples->minimalAMOVA(r.project.haplotypes, r.project);
    // Textbook: every pair of the 9 copies.
    std::vector<std::string> seq = {"AAAA", "AAAT", "TTAT", "TTTT"};
    const std::vector<Group> layout = {{{0, 0, 1}, {2, 2, 2, 1}, {3, 0}}};
    const Textbook t = textbook_amova(layout, [&](Copy a, Copy b) { return differences(seq[a], seq[b]); });
    EXPECT_TRUE(near_relative(fst, t.phi_st, 1e-10)) << fst << " vs " << t.phi_st;
    EXPECT_GT(fst, 0.1);
}

TEST(AmovaLocusByLocus, OneLocusSamples) {
    // Two loci; p1's second individual lacks an allele at locus 1, p2 has
    // nothing at locus 2, p3 is in no group.
    const std::vector<GenotypeSample> s = {{"p1", {{{12, 1}, {10, 1}}, {{-1, 1}, {14, 2}}}},
                                           {"p2", {{{10, -1}, {12, -1}}}},
                                           {"p3", {{{16, 3}, {16, 3}}}}};
    struct Case {
        int individual_level;
        std::vector<std::string> contents; // of h0, h1, ...
        std::vector<int> copies;           // of p1 and p2
        std::vector<std::string> p1_copies;
    };
    const std::vector<Case> cases = {{1, {"12", "10"}, {2, 2}, {"h0", "h1"}},
                                     {0, {"12", "10", "14"}, {3, 2}, {"h0", "h1", "h2"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("individual level " + std::to_string(c.individual_level));
        AmovaRun r(genotype_project(s, {{"p1", "p2"}}), 0,
                   [&](settings& x) { x.IncludeIndividualLevel = c.individual_level; });
        ASSERT_TRUE(r.project.make_run_possible()) << r.log.text();
        Haplo_DB list;
        Samples one;
        ASSERT_EQ(one.build_one_loci_sample(0, r.project.samples, r.project.structure, &list), 1);
        ASSERT_EQ(list.definitions.count, static_cast<int>(c.contents.size()));
        for (int i = 0; i < list.definitions.count; ++i) {
            const HaploDef& d = *list.definitions.table[i];
            EXPECT_STREQ(d.id.c_str(), ("h" + std::to_string(i)).c_str());
            EXPECT_STREQ(d.content.c_str(), c.contents[i].c_str());
            EXPECT_EQ(d.dist_mat_index, i);
        }
        ASSERT_EQ(one.samples.count, 2);
        for (int p = 0; p < 2; ++p) {
            const Population& pop = *one.samples.table[p];
            EXPECT_EQ(pop.sample_size, c.copies[p]);
            EXPECT_EQ(pop.gene_copies.count, c.copies[p]);
            int sum = 0;
            for (int e = 0; e < pop.haplotypes.count; ++e)
                sum += pop.haplotypes.table[e]->count;
            EXPECT_EQ(sum, c.copies[p]);
        }
        const Population& p1 = *one.samples.table[0];
        for (std::size_t k = 0; k < c.p1_copies.size(); ++k)
            EXPECT_STREQ(p1.gene_copies.table[k]->def->id.c_str(), c.p1_copies[k].c_str());
        // p2 has the same two alleles, merged into the same definitions.
        EXPECT_EQ(one.samples.table[1]->haplotypes.count, 2);
    }
    AmovaRun r(genotype_project(s, {{"p1", "p2"}}), 0);
    ASSERT_TRUE(r.project.make_run_possible());
    {
        Haplo_DB list;
        Samples one;
        EXPECT_EQ(one.build_one_loci_sample(1, r.project.samples, r.project.structure, &list), 0);
        EXPECT_NE(r.log.text().find("A population does not contain any data for a given locus"),
                  std::string::npos);
    }
    {
        // Beyond the loci of the data.
        Haplo_DB list;
        Samples one;
        EXPECT_EQ(one.build_one_loci_sample(2, r.project.samples, r.project.structure, &list), 0);
    }
}

TEST(AmovaLocusByLocus, PopulationSpecificTables) {
    // Without the individual level the gene copies of one group make the
    // one-group design of haplotypes: the population FST table; with it, the
    // population FIS table.
    for (int individual_level : {0, 1}) {
        SCOPED_TRACE("individual level " + std::to_string(individual_level));
        AmovaRun r(project_with_missing_data(), 0, [&](settings& s) {
            s.IncludeIndividualLevel = individual_level;
            s.LocByLocAMOVA = 1;
            s.PopSpecificFST = 1;
            s.PopSpecificFIS = 1;
        });
        r.run();
        const std::string doc = r.doc();
        const char* index = individual_level ? "FIS" : "FST";
        const char* other = individual_level ? "FST" : "FIS";
        const std::string rule(10 * 3 + 21, '-');
        const std::string head = rule + "\n" +
                                 format("%7s%14s%10s%10s%10s", "Locus",
                                        (std::string("Average ") + index).c_str(), "p1", "p2", "p3") +
                                 "\n" + rule + "\n";
        EXPECT_NE(doc.find("\n\n" + std::string(71, '-') + "\nPopulation specific " + index +
                           " indices per polymorphic locus (absolute values)\n" + head),
                  std::string::npos)
            << doc;
        EXPECT_NE(doc.find("\n" + std::string(99, '-') + "\nPopulation specific " + index +
                           " indices per polymorphic locus (relative values (%) compared to average " +
                           index + ")\n" + head),
                  std::string::npos);
        EXPECT_EQ(doc.find(std::string("Population specific ") + other + " indices per polymorphic locus"),
                  std::string::npos);
        // The first row: locus 1 and its index over all populations.
        double want = 0;
        if (individual_level) {
            want = locus_textbook(0, 0).FIS;
        } else {
            // Gene copies as haplotypes: the textbook over the copies of locus 1.
            std::vector<Group> layout(1);
            for (const GenotypeSample& g : samples) {
                Pop pop;
                for (const Individual& i : g.individuals) {
                    pop.push_back(i.first[0]);
                    pop.push_back(i.second[0]);
                }
                layout[0].push_back(pop);
            }
            want = textbook_amova(layout, [](Copy a, Copy b) { return double(a != b); }).phi_st;
        }
        EXPECT_NE(doc.find(head + format("%7d%14.5f", 1, want)), std::string::npos)
            << format("%7d%14.5f", 1, want) << doc;
        if (individual_level) {
            EXPECT_NE(doc.find("<A NAME=\"stamp_comp_sum_LBL_POP_AMOVA_FIS\"></A>"), std::string::npos)
                << doc;
        }
    }
}

TEST(AmovaLocusByLocus, BatchRowsAndBootstrapOfARun) {
    // Each analysed locus adds a row of its test fields alone after the
    // project's path; the refused locus adds none.
    {
        AmovaSummary summary;
        AmovaRun r(project_with_missing_data(), 10, [](settings& s) {
            s.LocByLocAMOVA = 1;
            s.HaplAMOVA = 0;
        });
        r.run();
        std::istringstream rows(summary.rows());
        std::string row;
        int count = 0;
        while (std::getline(rows, row)) {
            ++count;
            const std::string start = std::string(settings::input_file.c_str()) + "\t\t";
            ASSERT_EQ(row.substr(0, start.size()), start) << row;
            EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 6) << row;
            EXPECT_EQ(row.substr(row.size() - 6), "\t0\t0\t0");
        }
        EXPECT_EQ(count, 2);
        EXPECT_NE(r.doc().find("Significance tests ("), std::string::npos);
    }
    // Six polymorphic loci (loci 1 and 4 three times each): the bootstrap
    // and its anchor; the refused and monomorphic loci are gone.
    std::vector<GenotypeSample> six = samples;
    for (GenotypeSample& g : six)
        for (Individual& i : g.individuals)
            for (Alleles* a : {&i.first, &i.second})
                *a = {(*a)[0], (*a)[3], (*a)[0], (*a)[3], (*a)[0], (*a)[3]};
    AmovaRun r(genotype_project(six, one_group), 0, [](settings& s) {
        s.IncludeIndividualLevel = 1;
        s.LocByLocAMOVA = 1;
    });
    r.run();
    const std::string doc = r.doc();
    EXPECT_NE(doc.find("AMOVA design and results (average over 6 loci):"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<A NAME=\"stamp_comp_sum_bootstrap\"></A>"), std::string::npos) << doc;
    for (const char* index : {"FIT", "FST", "FIS"})
        EXPECT_NE(
            doc.find(std::string("\n") + index + " bootstrap percentile values (over 20000 bootstraps)\n"),
            std::string::npos)
            << index;
    EXPECT_NE(read_file("doc.js").find("F-stat bootstraps"), std::string::npos);
}

TEST(AmovaLocusByLocus, GroupLevelPassOnPooledSamples) {
    // Groups {p1, p3} and {p2} pooled into one sample each, as the group
    // level pass makes them: locus 1 is the AMOVA of the two pooled samples.
    AmovaRun r(genotype_project(samples, {{"p1", "p3"}, {"p2"}}), 0, [](settings& s) {
        s.IncludeIndividualLevel = 1;
        s.LocByLocAMOVA = 1;
    });
    Project& p = r.project;
    ASSERT_TRUE(p.make_run_possible());
    Samples pooled;
    pooled.profile = p.samples->profile;
    Structure flat(p.structure->profile);
    p.poolSamplesInGroups(*p.samples, *p.structure, pooled, flat);
    Samples* const own = p.samples;
    Structure* const own_structure = p.structure;
    p.samples = &pooled;
    p.structure = &flat;
    pooled.pooled = true;
    p.Settings.CurrentSamples = &pooled;
    p.GenStructCalculations(r.document);
    p.samples = own;
    p.structure = own_structure;
    // Locus 1 of the pooled samples.
    IndividualPop group1 = samples[0].individuals;
    group1.insert(group1.end(), samples[2].individuals.begin(), samples[2].individuals.end());
    const IndividualTextbook t = locus_textbook(
        0, 0, {{"Group1", group1}, {"Group2", samples[1].individuals}}, {{"Group1", "Group2"}});
    const double* stats = p.alleles.loci.table[0]->stats;
    EXPECT_TRUE(near_relative(stats[2], t.sigma[0], 1e-9)) << stats[2] << " vs " << t.sigma[0];
    EXPECT_TRUE(near_relative(stats[8], t.FST, 1e-9)) << stats[8] << " vs " << t.FST;
    EXPECT_NE(r.doc().find("<A NAME=\"stampgr_Loc_by_Loc_AMOVA\"></A>"), std::string::npos) << r.doc();
}

TEST(AmovaLocusByLocus, AStoppedRunAnalysesNoMoreLoci) {
    // A stop request made before the locus-by-locus AMOVA: no locus is
    // analysed; each reads as not analysed (-2), and no table of the loci
    // is written.
    AmovaRun r(project_with_missing_data(), 0, [](settings& s) {
        s.IncludeIndividualLevel = 1;
        s.LocByLocAMOVA = 1;
    });
    ASSERT_TRUE(r.project.make_run_possible());
    r.project.Settings.StopFlag = 1;
    r.project.GenStructCalculations(r.document);
    r.project.Settings.StopFlag = 0;
    for (int l : {0, 2, 3})
        for (int k = 2; k < 12; ++k)
            EXPECT_EQ(r.project.alleles.loci.table[l]->stats[k], -2) << l;
    EXPECT_EQ(r.doc().find("AMOVA Results for polymorphic loci only"), std::string::npos);
    EXPECT_EQ(r.doc().find("Global AMOVA results"), std::string::npos);
}
