// The frame of the summary tables across samples: rules, pooled diversity,
// row statistics, the gates of the sections, and the microsatellite tables
// against counts made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "datamodel/alldb.h"
#include "summary_fixture.h"
#include "sumstats/summary_tables.h"
#include "sumstats/sumstat.h"
#include "support/locus_table.h"
#include "support/project_fixture.h"

using namespace summary_fixture;

namespace {

TEST(SummaryFrame, RuleLines) {
    const std::pair<int, std::string> cases[] = {{5, "-----\n"}, {1, "-\n"}, {0, "\n"}, {-3, "\n"}};
    for (const auto& [width, text] : cases) {
        std::ostringstream out;
        printLine(out, width);
        EXPECT_EQ(out.str(), text) << width;
    }
}

TEST(SummaryFrame, PooledDiversityEqualsThePairwiseDefinition) {
    // Gene diversity is the chance that two different gene copies drawn
    // without replacement differ: counted here over every pair of copies.
    const std::vector<std::vector<std::pair<const char*, double>>> loci = {
        {{"A", 3}, {"G", 5}}, {{"A", 1}, {"C", 1}, {"G", 1}, {"T", 1}}, {{"x", 7}}, {{"A", 1}}, {},
        {{"?", 2}, {"A", 2}}};
    for (const auto& alleles : loci) {
        TLocus locus("l");
        std::vector<int> copies;
        for (std::size_t a = 0; a < alleles.size(); ++a) {
            auto* allele = new TAllele;
            allele->name = alleles[a].first;
            allele->count = alleles[a].second;
            locus.alleles.Add(allele);
            for (int c = 0; c < alleles[a].second; ++c)
                copies.push_back(int(a));
        }
        double pairs = 0, differing = 0;
        for (std::size_t i = 0; i < copies.size(); ++i)
            for (std::size_t j = i + 1; j < copies.size(); ++j) {
                ++pairs;
                if (copies[i] != copies[j]) ++differing;
            }
        EXPECT_NEAR(computeHeterozygosity(locus), pairs > 0 ? differing / pairs : 0.0, 1e-12)
            << copies.size();
    }
}

TEST(SummaryFrame, RowStatisticsAreTheSampleMeanAndSd) {
    // Values near two billion (gene copies of large samples) and 1e15: their
    // squares keep no digit of their spread, their deviations do.
    const std::vector<std::vector<double>> rows = {{1, 2, 3, 4},
                                                   {2.5},
                                                   {7, 7, 7},
                                                   {-1, 3},
                                                   {},
                                                   {2000000001, 2000000003, 2000000002},
                                                   {1e15 + 1, 1e15 + 2, 1e15 + 6}};
    for (const auto& x : rows) {
        const RowStatistics r = row_statistics(x.data(), int(x.size()));
        if (x.empty()) {
            EXPECT_EQ(r.mean, 0.0);
            EXPECT_EQ(r.sd, 0.0);
            continue;
        }
        double mean, sd;
        mean_sd(x, mean, sd);
        EXPECT_NEAR(r.mean, mean, 1e-12);
        EXPECT_NEAR(r.sd, sd, 1e-12);
    }
}

// Runs a project in this process and gives its result document.
std::string run_in_process(project_fixture::ProjectRun& r) {
    return r.run();
}

const char* const summary_banner = "== Summary of computations done within populations";

std::string two_standard_samples(bool genotypic) {
    if (genotypic)
        return project_fixture::standard_project(
            {{"one", "a 1 x\n y\nb 1 x\n x\n"}, {"two", "c 1 y\n z\nd 1 y\n y\n"}}, true);
    return project_fixture::standard_project({{"one", "a 2 x\nb 3 y\n"}, {"two", "c 1 x\nd 1 z\ne 2 y\n"}},
                                             false);
}

TEST(SummaryGates, TasksOutsideThePerSampleBitsWriteNothing) {
    project_fixture::ProjectRun r(two_standard_samples(false), TASK_AMOVA);
    const std::string document = run_in_process(r);
    ASSERT_FALSE(document.empty());
    EXPECT_EQ(document.find("Summary of computations"), std::string::npos);
    EXPECT_EQ(read_file("t.res/t.js").find("summary"), std::string::npos);
}

TEST(SummaryGates, SectionsFollowDataTypeAndPhase) {
    struct Case {
        std::string project;
        int task;
        int recessive;
        bool basic, moldiv, neutrality;
    };
    const int all = TASK_STANDARD_INDICES | TASK_MOLECULAR_DIVERSITY | TASK_EWENS_WATTERSON;
    const Case cases[] = {
        {two_standard_samples(false), all, 0, true, false, true},
        // Unphased genotypes: no neutrality tests.
        {two_standard_samples(true), all, 0, true, false, false},
        // Recessive alleles considered: neither the basic nor the molecular
        // tables; haplotypic data keep the neutrality tests.
        {two_standard_samples(false), all, 1, false, false, true},
    };
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        SCOPED_TRACE(k);
        project_fixture::ProjectRun r(c.project, c.task);
        r.project.Settings.RecessiveAllelesEM = c.recessive;
        const std::string document = run_in_process(r);
        ASSERT_NE(document.find(summary_banner), std::string::npos);
        const std::string summary = document.substr(document.find(summary_banner));
        EXPECT_EQ(summary.find("\nBasic properties\n") != std::string::npos, c.basic);
        EXPECT_EQ(summary.find("\nTheta(H) under the infinite-allele model") != std::string::npos, c.basic);
        EXPECT_EQ(summary.find("\nMolecular diversity indexes") != std::string::npos, c.moldiv);
        EXPECT_EQ(summary.find("\nNeutrality tests\n") != std::string::npos, c.neutrality);
        EXPECT_EQ(summary.find("\nMismatch analysis\n"), std::string::npos);
    }
}

TEST(SummaryGates, OneSampleHasSdZeroAndGroupPassesCarryTheirPrefix) {
    const std::string project =
        project_fixture::standard_project({{"alone", "a 2 x\nb 3 y\nc 1 z\n"}}, false) +
        "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\n\"alone\"\n}\n";
    project_fixture::ProjectRun r(project, TASK_STANDARD_INDICES);
    r.project.Settings.ComputeSumStatsWithinGroups = 1;
    const std::string document = run_in_process(r);
    const int W = 12;
    for (const char* banner : {"== Summary of computations done within groups", summary_banner}) {
        SCOPED_TRACE(banner);
        const Table basic = table(document, "Basic properties", 20, W, 1, banner);
        const std::vector<double> copies = basic.numbers("No. of gene copies");
        ASSERT_EQ(copies.size(), 3u);
        EXPECT_EQ(copies[0], 6);
        EXPECT_EQ(copies[2], 0);
        const Table het = table(document, "Expected heterozygosity", 6, W, 1, banner);
        const std::vector<double> locus = het.numbers("1", 3);
        ASSERT_EQ(locus.size(), 4u);
        // 2, 3 and 1 copies of three alleles.
        const double h = (1 - (4.0 + 9.0 + 1.0) / 36) * 6 / 5;
        EXPECT_NEAR(locus[0], h, 5e-6);
        EXPECT_EQ(locus[2], 0);
        EXPECT_NEAR(locus[3], h, 5e-6);
        // Theta(H) under the infinite-allele model from the same H.
        const std::vector<double> theta =
            table(document, "Theta(H) under the infinite-allele model", 6, W, 1, banner).numbers("1");
        ASSERT_EQ(theta.size(), 3u);
        EXPECT_NEAR(theta[0], 1 / (1 - h) - 1, 5e-6);
        EXPECT_EQ(theta[2], 0);
    }
    EXPECT_NE(document.find("gr_comp_sum_Basic"), std::string::npos);
    EXPECT_NE(document.find("_comp_sum_Basic"), std::string::npos);
    const std::string script = read_file("t.res/t.js");
    EXPECT_NE(script.find("Within-groups summary"), std::string::npos);
    EXPECT_NE(script.find("Within-samples summary"), std::string::npos);
}

TEST(SummaryGates, InfiniteAlleleThetaOfAllDifferentCopiesIsNotAvailable) {
    // Every copy of "odd" differs from every other: H = 1, where 1/(1 - H)
    // has no value.
    const std::string project = project_fixture::standard_project(
        {{"odd", "a 1 x\nb 1 y\nc 1 z\n"}, {"even", "d 2 x\ne 2 y\n"}}, false);
    project_fixture::ProjectRun r(project, TASK_STANDARD_INDICES);
    const std::string document = run_in_process(r);
    const Table theta = table(document, "Theta(H) under the infinite-allele model", 6, 12, 2);
    const std::vector<std::string> row = theta.row("1");
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], "N.A.");
    // H of "even": 2 and 2 copies.
    const double h = (1 - 0.5) * 4 / 3;
    EXPECT_NEAR(std::atof(row[1].c_str()), 1 / (1 - h) - 1, 5e-6);
    EXPECT_NEAR(std::atof(row[2].c_str()), 1 / (1 - h) - 1, 5e-6);
    EXPECT_EQ(row[3], "0.00000");
    EXPECT_FALSE(std::regex_search(theta.text, std::regex(R"(\b(inf|nan)\b)"))) << theta.text;
}

// Samples of two billion gene copies: the mean of their counts has 14
// characters with its 3 decimals and ran into the sample column before it
// ("20000000022000000002.000"). The basic table widens its statistics'
// columns to 15, the rules with them, each value still right-aligned under
// its name, and the tables whose values fit keep their widths of 12.
TEST(SummaryFrame, ColumnsOfHugeCountsStayApart) {
    const std::vector<long long> counts = {2000000002, 1999999999, 30};
    const std::string project = project_fixture::standard_project(
        {{"one", "a 1000000001 x\nb 1000000001 y\n"}, {"two", "c 999999999 x\nd 1000000000 z\n"},
         {"three", "e 10 x\nf 20 y\n"}},
        false);
    project_fixture::ProjectRun r(project, TASK_STANDARD_INDICES);
    const std::string document = run_in_process(r);
    long double sum = 0, squares = 0;
    for (long long c : counts)
        sum += c;
    const long double mean = sum / counts.size();
    for (long long c : counts)
        squares += (c - mean) * (c - mean);
    char stats[64];
    std::snprintf(stats, sizeof stats, "%15.3Lf%15.3Lf", mean, std::sqrt(squares / (counts.size() - 1)));
    // 3 samples of 12, the label of 20 and two statistics of 15.
    const std::string rule = std::string(3 * 12 + 20 + 2 * 15, '-') + "\n";
    const std::string basic = rule + "          Statistics         one         two       three           Mean"
                                     "           s.d.\n" +
                              rule + "  No. of gene copies  2000000002  1999999999          30" + stats +
                              "\n         No. of loci           1           1           1" +
                              "          1.000          0.000\n";
    EXPECT_NE(document.find("\nBasic properties\n" + basic), std::string::npos) << document;
    EXPECT_NE(document.find("\nExpected heterozygosity\n" + std::string(3 * 12 + 42, '-') +
                            "\nLocus#         one         two       three        Mean        s.d.   Tot. Het.\n"),
              std::string::npos)
        << document;
}

// Two samples of three individuals at two microsatellite loci. Locus 1: sizes
// 10, 12, 14 and 20 over both samples; locus 2: South carries 30 alone.
struct Individual {
    int a1, b1, a2, b2; // locus 1 copies, locus 2 copies
};
const std::map<std::string, std::vector<Individual>> microsat = {
    {"North", {{10, 12, 30, 30}, {12, 14, 30, 32}, {10, 10, 32, 30}}},
    {"South", {{20, 14, 30, 30}, {20, 20, 30, 30}, {12, 20, 30, 30}}}};
const std::vector<std::string> microsat_order = {"North", "South"};

std::string microsat_project() {
    std::string text =
        "[Profile]\nTitle=\"m\"\nNbSamples=2\nDataType=MICROSAT\nGenotypicData=1\nGameticPhase=0\n"
        "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (const std::string& name : microsat_order) {
        text += "SampleName=\"" + name + "\"\nSampleSize=3\nSampleData={\n";
        int i = 0;
        for (const Individual& d : microsat.at(name))
            text += name + std::to_string(i++) + " 1 " + std::to_string(d.a1) + " " + std::to_string(d.a2) +
                    "\n " + std::to_string(d.b1) + " " + std::to_string(d.b2) + "\n";
        text += "}\n";
    }
    return text;
}

std::vector<int> copies_of(const std::string& name, int locus) {
    std::vector<int> c;
    for (const Individual& d : microsat.at(name)) {
        c.push_back(locus == 0 ? d.a1 : d.a2);
        c.push_back(locus == 0 ? d.b1 : d.b2);
    }
    return c;
}

double diversity(const std::vector<int>& copies) {
    std::map<int, int> n;
    for (int c : copies)
        ++n[c];
    double sum = 0, N = double(copies.size());
    for (const auto& [size, m] : n)
        sum += (m / N) * (m / N);
    return (1 - sum) * N / (N - 1);
}

TEST(MicrosatelliteSummary, TablesEqualCountsOfTheGenotypes) {
    project_fixture::ProjectRun r(microsat_project(), TASK_STANDARD_INDICES);
    r.project.Settings.XMLOutput = 1;
    // A single value reaches the table only when selected; a list always.
    SumStat.sample_statistics[TSumStat::STAT_GW].mean.selected = true;
    SumStat.sample_statistics[TSumStat::STAT_NGW].mean.selected = true;
    run_in_process(r);
    const std::string document = read_file("t.res/t.xml");
    const int W = 12, n = 2, L = 2;

    std::vector<std::vector<double>> H(n), k(n), range(n), gw(n);
    std::vector<double> A(L), R(L);
    for (int l = 0; l < L; ++l) {
        std::set<int> all;
        for (int s = 0; s < n; ++s) {
            const std::vector<int> c = copies_of(microsat_order[s], l);
            const std::set<int> own(c.begin(), c.end());
            all.insert(own.begin(), own.end());
            H[s].push_back(diversity(c));
            k[s].push_back(double(own.size()));
            range[s].push_back(*own.rbegin() - *own.begin());
            gw[s].push_back(k[s][l] / (range[s][l] + 1));
        }
        A[l] = double(all.size());
        R[l] = *all.rbegin() - *all.begin();
    }
    EXPECT_EQ(A[0], 4);
    EXPECT_EQ(R[0], 10);

    // Theta(H) under the stepwise model; South's H = 0 at locus 2 has none
    // and the row's mean is North's value alone.
    const Table theta = table(document, "Theta(H) under the stepwise mutation model", 6, W, n);
    for (int l = 0; l < L; ++l) {
        const std::vector<std::string> row = theta.row(std::to_string(l + 1));
        ASSERT_EQ(row.size(), 4u);
        std::vector<double> values;
        for (int s = 0; s < n; ++s) {
            const double h = H[s][l];
            if (h > 0 && h < 1) {
                const double t = (1 / ((1 - h) * (1 - h)) - 1) / 2;
                EXPECT_NEAR(std::atof(row[s].c_str()), t, 5e-6);
                values.push_back(t);
            } else {
                EXPECT_EQ(row[s], "N.A.");
            }
        }
        double mean, sd;
        mean_sd(values, mean, sd);
        EXPECT_NEAR(std::atof(row[2].c_str()), mean, 5e-6);
        EXPECT_NEAR(std::atof(row[3].c_str()), sd, 5e-6);
    }
    EXPECT_EQ(H[1][1], 0.0);

    const Table ranges = table(document, "Allelic size range", 6, W, n);
    const Table gw_table = table(document, "Garza-Williamson index", 6, W, n);
    const Table modified = table(document, "Garza-Williamson modified index", 6, W, n);
    for (int l = 0; l < L; ++l) {
        const std::vector<double> rr = ranges.numbers(std::to_string(l + 1), 3);
        ASSERT_EQ(rr.size(), 5u);
        EXPECT_EQ(rr[0], range[0][l]);
        EXPECT_EQ(rr[1], range[1][l]);
        EXPECT_EQ(rr[4], R[l]);
        const std::vector<double> g = gw_table.numbers(std::to_string(l + 1));
        const std::vector<double> m = modified.numbers(std::to_string(l + 1));
        ASSERT_EQ(g.size(), 4u);
        ASSERT_EQ(m.size(), 4u);
        for (int s = 0; s < n; ++s) {
            EXPECT_NEAR(g[s], gw[s][l], 5e-6);
            EXPECT_NEAR(m[s], k[s][l] / (R[l] + 1), 5e-6);
        }
    }
    // Each sample's mean and s.d. of both indices over all the loci their
    // columns show (South is monomorphic at locus 2).
    const std::vector<double> gw_mean = gw_table.numbers("Mean"), gw_sd = gw_table.numbers("s.d.");
    const std::vector<double> mod_mean = modified.numbers("Mean"), mod_sd = modified.numbers("s.d.");
    ASSERT_EQ(gw_mean.size(), 4u);
    ASSERT_EQ(mod_sd.size(), 4u);
    for (int s = 0; s < n; ++s) {
        std::vector<double> shown, all_loci;
        for (int l = 0; l < L; ++l) {
            shown.push_back(gw[s][l]);
            all_loci.push_back(k[s][l] / (R[l] + 1));
        }
        double mean, sd;
        mean_sd(shown, mean, sd);
        EXPECT_NEAR(gw_mean[s], mean, 5e-6) << s;
        EXPECT_NEAR(gw_sd[s], sd, 5e-6) << s;
        mean_sd(all_loci, mean, sd);
        EXPECT_NEAR(mod_mean[s], mean, 5e-6) << s;
        EXPECT_NEAR(mod_sd[s], sd, 5e-6) << s;
    }
    ASSERT_EQ(SumStat.sample_statistics[TSumStat::STAT_GW].all.values.count, n);
    ASSERT_EQ(SumStat.sample_statistics[TSumStat::STAT_NGW].allsd.values.count, n);
    for (int s = 0; s < n; ++s) {
        EXPECT_NEAR(SumStat.sample_statistics[TSumStat::STAT_GW].all.values[s], gw_mean[s], 5e-6);
        EXPECT_NEAR(SumStat.sample_statistics[TSumStat::STAT_NGW].all.values[s], mod_mean[s], 5e-6);
        EXPECT_NEAR(SumStat.sample_statistics[TSumStat::STAT_NGW].allsd.values[s], mod_sd[s], 5e-6);
    }
    EXPECT_NEAR(SumStat.sample_statistics[TSumStat::STAT_GW].mean.value, gw_mean[2], 5e-6);
    EXPECT_NEAR(SumStat.sample_statistics[TSumStat::STAT_NGW].mean.value, mod_mean[2], 5e-6);
    EXPECT_EQ(SumStat.sample_statistics[TSumStat::STAT_GW].sd.value, 0.0);
    // The range values are stored whatever the selection.
    const std::vector<double> range_mean = ranges.numbers("Mean", 3);
    ASSERT_EQ(range_mean.size(), 5u);
    for (int s = 0; s < n; ++s)
        EXPECT_NEAR(range_mean[s], (range[s][0] + range[s][1]) / 2, 5e-4) << s;
    EXPECT_NEAR(SumStat.sample_statistics[TSumStat::STAT_RANGE].mean.value, range_mean[2], 5e-4);
    EXPECT_NEAR(SumStat.sample_statistics[TSumStat::STAT_RANGE].total.value, (R[0] + R[1]) / 2, 1e-12);
    // The pooled index: each locus adds A/(R + 1), 4/11 for locus 1.
    EXPECT_NEAR(SumStat.sample_statistics[TSumStat::STAT_GW].total.value,
                (A[0] / (R[0] + 1) + A[1] / (R[1] + 1)) / L, 1e-12);
    EXPECT_NEAR(A[0] / (R[0] + 1), 4.0 / 11, 1e-12);

    // No neutrality or mismatch summary for microsatellites; every table of
    // the section in its element, and the document well formed.
    EXPECT_EQ(document.find("\nNeutrality tests\n"), std::string::npos);
    for (const char* element : {"<sumExpHeterozygosity samp=\"heteroz\"", "<sumThetaH samp=\"thetaH\"",
                                "<sumNumAlleles samp=\"numAlleles\"", "<sumAllelicSizeRange samp=\"range\"",
                                "<sumGWIndex samp=\"GWIndex\"", "<sumModGWIndex samp=\"modGWIndex\""})
        EXPECT_NE(document.find(element), std::string::npos) << element;
    const int formed = well_formed("t.res/t.xml");
    if (formed >= 0) {
        EXPECT_EQ(formed, 1) << read_file("xml_err.txt");
    }
}

} // namespace

namespace {

TEST(MismatchSummary, AFitNotRunIsNotAvailableAndTheMeanWithIt) {
    // "flat" has one haplotype: its mismatch distribution has no variance
    // and neither expansion is fitted.
    const std::string project =
        "[Profile]\nTitle=\"m\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
        "MissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"varied\"\nSampleSize=8\nSampleData={\n"
        "a 3 ACGTACGTAC\nb 2 ACGTTCGTAC\nc 2 ACCTTCGAAC\nd 1 TCCTTCGAAG\n}\n"
        "SampleName=\"flat\"\nSampleSize=4\nSampleData={\ne 4 ACGTACGTAC\n}\n";
    project_fixture::ProjectRun r(project, TASK_MISMATCH);
    r.project.Settings.MismatchDemogExp = true;
    r.project.Settings.MismatchSpatialExp = true;
    r.project.Settings.MismatchSpatialExpNumParams = 3;
    r.project.Settings.NumBootExpDem = 0;
    const std::string document = run_in_process(r);
    const Table mismatch = table(document, "Mismatch analysis", 25, 12, 2);
    ASSERT_FALSE(mismatch.text.empty()) << document;
    for (const char* label : {"Tau", "Theta0", "Theta1", "SSD", "Raggedness index"}) {
        const std::vector<std::string> row = mismatch.row(label);
        ASSERT_EQ(row.size(), 4u) << label;
        EXPECT_NE(row[0], "N.A.") << label;
        EXPECT_EQ(row[1], "N.A.") << label;
        EXPECT_EQ(row[2], "N.A.") << label;
        EXPECT_EQ(row[3], "N.A.") << label;
    }
    // Without bootstraps neither quantiles nor P values.
    for (const char* label : {"Tau qt 2.5%", "Model (SSD) p-value", "Raggedness p-value"})
        EXPECT_TRUE(mismatch.row(label).empty()) << label;
    const Table spatial = {mismatch.text.substr(mismatch.text.find("\nSpatial expansion\n")), 25, 12, 2};
    for (const char* label : {"Tau", "Theta", "M"}) {
        const std::vector<std::string> row = spatial.row(label);
        ASSERT_EQ(row.size(), 4u) << label;
        EXPECT_EQ(row[1], "N.A.") << label;
        EXPECT_EQ(row[2], "N.A.") << label;
    }
    EXPECT_EQ(mismatch.text.find("-1.00000"), std::string::npos);
}

TEST(MismatchSummary, ValuesOfASpatialFitThatDidNotRunAreNotAvailable) {
    const std::string project =
        "[Profile]\nTitle=\"m\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
        "MissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"first\"\nSampleSize=8\nSampleData={\n"
        "a 3 ACGTACGTAC\nb 2 ACGTTCGTAC\nc 2 ACCTTCGAAC\nd 1 TCCTTCGAAG\n}\n"
        "SampleName=\"second\"\nSampleSize=6\nSampleData={\n"
        "e 3 ACGTACGTAC\nf 2 ACCTACGTAC\ng 1 ACCTACGAAG\n}\n";
    const char* const parameters[] = {"Tau", "Theta", "M", "SSD", "Raggedness index"};
    const char* const bootstrap[] = {"Tau qt 2.5%", "Tau qt 97.5%",        "Theta qt 5%",       "M qt 2.5%",
                                     "M qt 97.5%",  "Model (SSD) p-value", "Raggedness p-value"};
    struct Case {
        int kind;
        bool fitted;       // the parameters were fitted
        bool bootstrapped; // and the quantiles and P values come from a bootstrap
    };
    // Kind 0 fits nothing; kind 4 fits without a bootstrap; kind 3 fits with
    // one.
    const Case cases[] = {{0, false, false}, {4, true, false}, {3, true, true}};
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        SCOPED_TRACE("MismatchSpatialExpNumParams " + std::to_string(c.kind));
        project_fixture::ProjectRun r(project, TASK_MISMATCH);
        r.project.Settings.MismatchDemogExp = false;
        r.project.Settings.MismatchSpatialExp = true;
        r.project.Settings.MismatchSpatialExpNumParams = c.kind;
        r.project.Settings.NumBootExpDem = 20;
        const std::string document = run_in_process(r);
        const Table mismatch = table(document, "Mismatch analysis", 25, 12, 2);
        ASSERT_NE(mismatch.text.find("\nSpatial expansion\n"), std::string::npos) << document;
        auto expect = [&](const char* label, bool computed) {
            const std::vector<std::string> row = mismatch.row(label);
            ASSERT_EQ(row.size(), 4u) << label << "\n" << mismatch.text;
            for (int i = 0; i < 4; ++i) {
                if (computed)
                    EXPECT_NE(row[i], "N.A.") << label << " " << i;
                else
                    EXPECT_EQ(row[i], "N.A.") << label << " " << i;
            }
        };
        for (const char* label : parameters)
            expect(label, c.fitted);
        for (const char* label : bootstrap)
            expect(label, c.bootstrapped);
    }
}

} // namespace

namespace {

// Thirty microsatellite loci of three samples of eight individuals, as a
// user meets them: loci 5 and 18 lack three individuals in every sample and
// locus 9 two in S2, more than the 5 % of missing data allowed; locus 23 has
// no typed gene copy in S3; locus 12 is monomorphic in S1. Each (sample,
// locus) the sample cannot use, or has no typed copy at, reads "N.A.", and
// the means run over the loci each sample has values for.
struct ThirtyLoci {
    static constexpr int L = 30, n = 3, individuals = 8;
    const std::vector<std::string> names = {"S1", "S2", "S3"};
    // AllowedLevelOfMissingData.
    double allowed;
    // copies[s][l]: the gene copies of sample s at locus l, 0 for missing.
    std::vector<std::vector<std::vector<int>>> copies;

    explicit ThirtyLoci(double allowed_level)
        : allowed(allowed_level), copies(n, std::vector<std::vector<int>>(L)) {
        uint32_t state = 12345;
        auto draw = [&state](int k) {
            state = state * 1103515245u + 12345u;
            return static_cast<int>((state >> 16) % k);
        };
        for (int s = 0; s < n; ++s)
            for (int i = 0; i < individuals; ++i)
                for (int l = 0; l < L; ++l) {
                    const bool absent =
                        ((l == 4 || l == 17) && i < 3) || (l == 8 && s == 1 && i < 2) || (l == 22 && s == 2);
                    for (int c = 0; c < 2; ++c)
                        copies[s][l].push_back(absent                ? 0
                                               : (s == 0 && l == 11) ? 100
                                                                     : 100 + 2 * draw(4 + s));
                }
    }
    bool usable(int s, int l) const {
        const auto& c = copies[s][l];
        return std::count(c.begin(), c.end(), 0) <= allowed * double(c.size());
    }
    // Whether the sample has values at the locus: it uses it and has typed
    // gene copies there.
    bool valued(int s, int l) const { return usable(s, l) && !typed(s, l).empty(); }
    std::vector<int> typed(int s, int l) const {
        std::vector<int> t;
        for (int c : copies[s][l])
            if (c) t.push_back(c);
        return t;
    }
    std::string project() const {
        std::string text =
            "[Profile]\nTitle=\"thirty\"\nNbSamples=3\nDataType=MICROSAT\nGenotypicData=1\n"
            "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
        for (int s = 0; s < n; ++s) {
            text += "SampleName=\"" + names[s] + "\"\nSampleSize=" + std::to_string(individuals) +
                    "\nSampleData={\n";
            for (int i = 0; i < individuals; ++i)
                for (int c = 0; c < 2; ++c) {
                    text += c == 0 ? names[s] + "_" + std::to_string(i) + " 1" : "     ";
                    for (int l = 0; l < L; ++l) {
                        const int a = copies[s][l][2 * i + c];
                        text += " " + (a ? std::to_string(a) : std::string("?"));
                    }
                    text += "\n";
                }
            text += "}\n";
        }
        return text;
    }
};

int distinct(const std::vector<int>& c) {
    return static_cast<int>(std::set<int>(c.begin(), c.end()).size());
}

int size_range(const std::vector<int>& c) {
    return *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end());
}

// The cells of a per-locus row of a sample set's table at the values the
// test expects: "N.A." where a value is not a number, else within 5e-6 (or
// 5e-4 for values written with 3 decimals).
void expect_cells(const std::vector<std::string>& row, const std::vector<double>& want, double tolerance,
                  const std::string& what) {
    ASSERT_EQ(row.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i]))
            EXPECT_EQ(row[i], "N.A.") << what << " column " << i;
        else
            EXPECT_NEAR(std::atof(row[i].c_str()), want[i], tolerance) << what << " column " << i;
    }
}

// Sample values, their mean and s.d. over the samples that have one ("N.A."
// for both without any), then the further columns.
std::vector<double> with_row_statistics(const std::vector<double>& values, std::vector<double> further = {}) {
    std::vector<double> shown;
    for (double v : values)
        if (!std::isnan(v)) shown.push_back(v);
    double mean = NAN, sd = NAN;
    if (!shown.empty()) mean_sd(shown, mean, sd);
    std::vector<double> row = values;
    row.push_back(mean);
    row.push_back(sd);
    row.insert(row.end(), further.begin(), further.end());
    return row;
}

void expect_tables_over_loci_with_values(const ThirtyLoci& d) {
    const int L = ThirtyLoci::L, n = ThirtyLoci::n, W = 12;
    project_fixture::ProjectRun r(d.project(), TASK_STANDARD_INDICES);
    r.project.Settings.AllowedLevelOfMissingData = d.allowed;
    const std::string document = run_in_process(r);

    // Per (sample, locus) by the textbook formulas over the typed copies;
    // NAN where the sample cannot use the locus.
    std::vector<std::vector<double>> H(n, std::vector<double>(L)), k(n, std::vector<double>(L)),
        range(n, std::vector<double>(L)), gw(n, std::vector<double>(L));
    std::vector<bool> some_use(L, false);
    std::vector<double> pooled_H(L), pooled_A(L), pooled_R(L);
    for (int l = 0; l < L; ++l) {
        std::vector<int> all;
        for (int s = 0; s < n; ++s) {
            const std::vector<int> t = d.typed(s, l);
            all.insert(all.end(), t.begin(), t.end());
            if (!d.valued(s, l)) {
                H[s][l] = k[s][l] = range[s][l] = gw[s][l] = NAN;
                continue;
            }
            some_use[l] = true;
            H[s][l] = diversity(t);
            k[s][l] = distinct(t);
            range[s][l] = size_range(t);
            gw[s][l] = k[s][l] / (range[s][l] + 1);
        }
        pooled_H[l] = diversity(all);
        pooled_A[l] = distinct(all);
        pooled_R[l] = size_range(all);
    }
    // A sample's mean and s.d. over the loci it uses, monomorphic loci
    // included.
    auto over_used_loci = [&](const std::vector<std::vector<double>>& x, int s, bool sd) {
        std::vector<double> used;
        for (int l = 0; l < L; ++l)
            if (!std::isnan(x[s][l])) used.push_back(x[s][l]);
        double mean, deviation;
        mean_sd(used, mean, deviation);
        return sd ? deviation : mean;
    };
    auto column_of = [&](const std::vector<std::vector<double>>& x, int l) {
        std::vector<double> v;
        for (int s = 0; s < n; ++s)
            v.push_back(x[s][l]);
        return v;
    };
    auto means_of = [&](const std::vector<std::vector<double>>& x, bool sd) {
        std::vector<double> v;
        for (int s = 0; s < n; ++s)
            v.push_back(over_used_loci(x, s, sd));
        return v;
    };
    // The total column's mean and s.d. over the loci that some sample uses
    // (and, for the heterozygosity, whose pooled value is not 0).
    auto over_some_use = [&](const std::vector<double>& total, bool nonzero, bool sd) {
        std::vector<double> used;
        for (int l = 0; l < L; ++l)
            if (some_use[l] && (!nonzero || total[l] != 0)) used.push_back(total[l]);
        double mean, deviation;
        mean_sd(used, mean, deviation);
        return sd ? deviation : mean;
    };

    std::vector<double> usable_loci(n, 0.0);
    for (int s = 0; s < n; ++s)
        for (int l = 0; l < L; ++l)
            usable_loci[s] += d.usable(s, l);
    const Table basic = table(document, "Basic properties", 20, W, n);
    expect_cells(basic.row("No. of usable loci"), with_row_statistics(usable_loci), 5e-4, "usable loci");

    const Table het = table(document, "Expected heterozygosity", 6, W, n);
    for (int l = 0; l < L; ++l)
        expect_cells(het.row(std::to_string(l + 1), 3),
                     with_row_statistics(column_of(H, l), {some_use[l] ? pooled_H[l] : NAN}), 5e-6,
                     "heterozygosity at locus " + std::to_string(l + 1));
    expect_cells(het.row("Mean", 3),
                 with_row_statistics(means_of(H, false), {over_some_use(pooled_H, true, false)}), 5e-6,
                 "heterozygosity Mean");
    expect_cells(het.row("s.d.", 3),
                 with_row_statistics(means_of(H, true), {over_some_use(pooled_H, true, true)}), 5e-6,
                 "heterozygosity s.d.");

    // Theta(H) of the stepwise model from each value shown, and from each
    // sample's mean over the loci it uses.
    const Table theta = table(document, "Theta(H) under the stepwise mutation model", 6, W, n);
    auto stepwise = [](double h) { return h > 0 && h < 1 ? (1 / ((1 - h) * (1 - h)) - 1) / 2 : NAN; };
    for (int l : {0, 4, 8, 11, 22}) {
        std::vector<double> t;
        for (int s = 0; s < n; ++s)
            t.push_back(stepwise(H[s][l]));
        expect_cells(theta.row(std::to_string(l + 1)), with_row_statistics(t), 5e-6,
                     "theta(H) at locus " + std::to_string(l + 1));
    }

    // The tables of three decimals with a total column.
    for (const auto& [title, x, pooled] : {std::tuple{"Number of alleles", &k, &pooled_A},
                                           std::tuple{"Allelic size range", &range, &pooled_R}}) {
        SCOPED_TRACE(title);
        const Table t = table(document, title, 6, W, n);
        for (int l : {0, 4, 8, 11, 17, 22})
            expect_cells(t.row(std::to_string(l + 1), 3),
                         with_row_statistics(column_of(*x, l), {some_use[l] ? (*pooled)[l] : NAN}), 5e-4,
                         "locus " + std::to_string(l + 1));
        expect_cells(t.row("Mean", 3),
                     with_row_statistics(means_of(*x, false), {over_some_use(*pooled, false, false)}), 5e-4,
                     "Mean");
    }

    const Table gw_table = table(document, "Garza-Williamson index", 6, W, n);
    expect_cells(gw_table.row("5"), with_row_statistics(column_of(gw, 4)), 5e-6, "G-W at locus 5");
    expect_cells(gw_table.row("Mean"), with_row_statistics(means_of(gw, false)), 5e-6, "G-W Mean");
    const Table modified = table(document, "Garza-Williamson modified index", 6, W, n);
    std::vector<std::vector<double>> m(n, std::vector<double>(L));
    for (int s = 0; s < n; ++s)
        for (int l = 0; l < L; ++l)
            m[s][l] = std::isnan(k[s][l]) ? NAN : k[s][l] / (pooled_R[l] + 1);
    expect_cells(modified.row("9"), with_row_statistics(column_of(m, 8)), 5e-6, "modified G-W at locus 9");
    expect_cells(modified.row("Mean"), with_row_statistics(means_of(m, false)), 5e-6, "modified G-W Mean");

    // Each sample's own table lists the polymorphic loci it uses, and its
    // Mean row runs over them.
    for (int s = 0; s < n; ++s) {
        SCOPED_TRACE(d.names[s]);
        const auto begin = document.find("== Standard diversity indices : (" + d.names[s] + ")");
        ASSERT_NE(begin, std::string::npos);
        const std::string section = document.substr(begin, document.find("  s.d.", begin) - begin);
        std::vector<int> want;
        std::vector<double> het_shown;
        for (int l = 0; l < L; ++l)
            if (!std::isnan(H[s][l]) && k[s][l] > 1) {
                want.push_back(l + 1);
                het_shown.push_back(H[s][l]);
            }
        EXPECT_EQ(listed_locus_numbers(section), want);
        double mean, sd;
        mean_sd(het_shown, mean, sd);
        const std::string mean_line = section.substr(section.find("  Mean"));
        std::istringstream values(mean_line.substr(6));
        double copies, number, observed, expected;
        values >> copies >> number >> observed >> expected;
        EXPECT_NEAR(expected, mean, 5e-6);
    }
}

TEST(MissingDataSummary, LociAboveTheAllowedLevelAreNotAvailableAndOutOfTheMeans) {
    const ThirtyLoci d(0.05);
    for (int l : {4, 17})
        for (int s = 0; s < ThirtyLoci::n; ++s)
            ASSERT_FALSE(d.usable(s, l));
    ASSERT_FALSE(d.usable(1, 8));
    ASSERT_TRUE(d.usable(0, 8));
    expect_tables_over_loci_with_values(d);
}

TEST(MissingDataSummary, ALocusWithoutTypedCopiesIsNotAvailableWhereEveryLocusIsAllowed) {
    // Every locus usable: locus 23 of S3 has no gene copy to count, and
    // reads N.A. rather than a heterozygosity and a number of alleles of 0.
    const ThirtyLoci d(1.0);
    ASSERT_TRUE(d.usable(2, 22));
    ASSERT_FALSE(d.valued(2, 22));
    expect_tables_over_loci_with_values(d);
}

} // namespace
