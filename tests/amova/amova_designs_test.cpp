// AMOVA of one group and of several groups of populations, run through the
// genetic-structure pass of small projects and checked against the textbook
// analysis over every pair of gene copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "amova_fixture.h"

using namespace amova_fixture;

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// The sequences of the tests: eight sites, several differences apart.
const std::string A = "ACGTACGT";
const std::string B = "ACGTACGA";
const std::string C = "ACCTAGGA";
const std::string D = "TCCTAGGA";
const std::string E2 = "TGCAAGCA";

const std::vector<Sample> two_samples = {{"one", {{"A", A, 3}, {"B", B, 1}}}, {"two", {{"A", A, 1}, {"B", B, 3}}}};
const Groups one_group_of_two = {{"one", "two"}};

} // namespace

TEST(AmovaOneGroup, TwoSamplesOneSiteApart) {
    AmovaSummary summary;
    AmovaRun r(project_text(two_samples, one_group_of_two), 0);
    r.run();
    const std::string doc = r.doc();
    EXPECT_NE(doc.find(std::string(79, '=') + "\n== GENETIC STRUCTURE ANALYSIS\n" + std::string(79, '=') + "\n\n"),
              std::string::npos);
    EXPECT_NE(doc.find("\nDistance method: Pairwise difference\n"), std::string::npos);
    EXPECT_NE(doc.find(" Among\n populations      1          0.500        0.06250 Va            20.00\n\n"
                       " Within\n populations      6          1.500        0.25000 Vb            80.00\n" +
                       std::string(70, '-') + "\n Total            7          2.000        0.31250\n" +
                       std::string(70, '-') + "\n Fixation Index      FST :      0.20000\n" + std::string(70, '-') +
                       "\n"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("AMOVA design and results :\n--------------------------\n\n"
                       "           <i>Weir, B. S. and Cockerham, C. C. 1984.</i>\n"
                       "           <i>Peakall, R., Smouse, P. E. and Huff, D. R. 1995.</i>\n"
                       "           <i>Weir, B. S. 1996.</i>\n"),
              std::string::npos);
    EXPECT_EQ(doc.find("Significance tests"), std::string::npos);

    const amova_results& rec = r.record();
    EXPECT_EQ(rec.resultsType, 1);
    EXPECT_EQ(rec.dfA, 1);
    EXPECT_EQ(rec.dfB, 6);
    EXPECT_EQ(rec.dfTotal, 7);
    EXPECT_DOUBLE_EQ(rec.SSDAG, 0.0);
    EXPECT_DOUBLE_EQ(rec.SSDAP, 0.5);
    EXPECT_DOUBLE_EQ(rec.SSDWP, 1.5);
    EXPECT_DOUBLE_EQ(rec.Va, 0.0625);
    EXPECT_DOUBLE_EQ(rec.Vb, 0.25);
    EXPECT_DOUBLE_EQ(rec.FST, 0.2);
    // Without population-specific FSTs the record still receives one value
    // per population: zeros, not whatever the memory held.
    ASSERT_EQ(rec.popFSTValues.count, 2);
    EXPECT_EQ(rec.popFSTValues[0], 0.0);
    EXPECT_EQ(rec.popFSTValues[1], 0.0);
    // Without a test the row ends after FST and its three zeros.
    EXPECT_EQ(summary.rows(), std::string(settings::input_file.c_str()) +
                                "\t1\t6\t0\t0\t0.0625\t0.25\t0\t0\t0.2\t0\t0\t0\n");
}

namespace {

// Three samples of unequal sizes in one group, and five in three groups, one
// of them a group of a single population.
const std::vector<Sample> five_samples = {
    {"s1", {{"A", A, 2}, {"B", B, 1}, {"C", C, 1}}},
    {"s2", {{"B", B, 3}, {"D", D, 2}, {"E", E2, 1}}},
    {"s3", {{"C", C, 1}, {"E", E2, 2}}},
    {"s4", {{"A", A, 1}, {"D", D, 2}}},
    {"s5", {{"E", E2, 3}, {"B", B, 1}}},
};
const Groups three_in_one_group = {{"s1", "s2", "s3"}};
const Groups five_in_three_groups = {{"s1", "s2"}, {"s3"}, {"s4", "s5"}};

std::vector<Sample> first(int n) {
    return std::vector<Sample>(five_samples.begin(), five_samples.begin() + n);
}

// The batch row's fields after the project path.
std::vector<double> row_fields(const std::string& rows) {
    std::vector<double> fields;
    const std::vector<std::string> parts = split(rows.substr(0, rows.find('\n')), '\t');
    for (std::size_t i = 1; i < parts.size(); ++i)
        fields.push_back(std::stod(parts[i]));
    return fields;
}

// Six significant digits, as the batch row writes them.
void expect_row_value(double got, double want) {
    EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want)));
}

} // namespace

TEST(AmovaDesigns, OneGroupAgreesWithEveryPairOfGeneCopies) {
    AmovaSummary summary;
    AmovaRun r(project_text(first(3), three_in_one_group), 100, [](settings& s) { s.PopSpecificFST = 1; });
    r.run();
    const CopyLayout c = gene_copies(first(3), three_in_one_group);
    auto delta2 = [&](Copy a, Copy b) { return differences(c.sequences[a], c.sequences[b]); };
    const Textbook t = textbook_amova(c.groups, delta2);
    const double N = total_copies(c);

    EXPECT_NE(r.doc().find(one_group_table(t, N)), std::string::npos) << r.doc() << one_group_table(t, N);
    const amova_results& rec = r.record();
    EXPECT_EQ(rec.resultsType, 1);
    EXPECT_EQ(rec.dfA, t.df[0]);
    EXPECT_EQ(rec.dfB, t.df[1]);
    EXPECT_EQ(rec.dfTotal, int(N - 1));
    EXPECT_EQ(rec.SSDAG, 0.0);
    EXPECT_TRUE(near_relative(rec.SSDAP, t.ssd[0]));
    EXPECT_TRUE(near_relative(rec.SSDWP, t.ssd[1]));
    EXPECT_TRUE(near_relative(rec.SSDTotal, t.ssd_total));
    EXPECT_TRUE(near_relative(rec.Va, t.sigma[0]));
    EXPECT_TRUE(near_relative(rec.Vb, t.sigma[1]));
    EXPECT_TRUE(near_relative(rec.VTotal, t.total));
    EXPECT_TRUE(near_relative(rec.FST, t.phi_st));

    // Population-specific FST: the among-population mean square less the
    // population's own within variance, pair sum / (n_p (n_p - 1)) scaled by
    // N (n_p - 1) / (df n_p), over n times the total variance.
    const double n_coefficient = (N - (16.0 + 36.0 + 9.0) / N) / 2;
    ASSERT_EQ(rec.popFSTValues.count, 3);
    for (int p = 0; p < 3; ++p) {
        const Pop& copies = c.groups[0][p];
        double pairs = 0;
        for (std::size_t i = 0; i < copies.size(); ++i)
            for (std::size_t j = i + 1; j < copies.size(); ++j)
                pairs += delta2(copies[i], copies[j]);
        const double n_p = copies.size();
        const double want = (t.ssd[0] / t.df[0] - N * (pairs / n_p) / (t.df[1] * n_p)) / (n_coefficient * t.total);
        EXPECT_TRUE(near_relative(rec.popFSTValues[p], want)) << p;
        EXPECT_NE(r.doc().find(format("%6d%10s%10.5f\n", p + 1, ("s" + std::to_string(p + 1)).c_str(), want)),
                  std::string::npos);
    }
    EXPECT_NE(r.doc().find("\n-------------------------------\nPopulation specific FST indices\n" +
                           std::string(26, '-') + "\n  Pop#      Name      FST\n" + std::string(26, '-') + "\n"),
              std::string::npos);

    const std::vector<double> row = row_fields(summary.rows());
    ASSERT_EQ(row.size(), 17u);
    const double want[] = {double(t.df[0]), double(t.df[1]), 0, 0, t.sigma[0], t.sigma[1], 0, 0, t.phi_st, 0, 0, 0, 110};
    for (int i = 0; i < 13; ++i)
        expect_row_value(row[i], want[i]);
    expect_row_value(row[13], rec.pFST);
    EXPECT_EQ(row[14] + row[15] + row[16], 0.0);
}

TEST(AmovaDesigns, GroupsAgreeWithEveryPairOfGeneCopies) {
    AmovaSummary summary;
    AmovaRun r(project_text(five_samples, five_in_three_groups), 100);
    r.run();
    const CopyLayout c = gene_copies(five_samples, five_in_three_groups);
    const Textbook t = textbook_amova(c.groups, [&](Copy a, Copy b) { return differences(c.sequences[a], c.sequences[b]); });
    const double N = total_copies(c);

    EXPECT_NE(r.doc().find(groups_table(t, N)), std::string::npos) << r.doc() << groups_table(t, N);
    const amova_results& rec = r.record();
    EXPECT_EQ(rec.resultsType, 3);
    EXPECT_EQ(rec.dfA, t.df[0]);
    EXPECT_EQ(rec.dfB, t.df[1]);
    EXPECT_EQ(rec.dfC, t.df[2]);
    const double got[] = {rec.SSDAG, rec.SSDAP, rec.SSDWP, rec.Va, rec.Vb, rec.Vc, rec.SSDTotal, rec.VTotal,
                          rec.FST, rec.FSC, rec.FCT};
    const double want[] = {t.ssd[0],   t.ssd[1],  t.ssd[2],    t.sigma[0], t.sigma[1], t.sigma[2],
                           t.ssd_total, t.total, t.phi_st, t.phi_sc,   t.phi_ct};
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(near_relative(got[i], want[i])) << i << ": " << got[i] << " " << want[i];
    EXPECT_EQ(rec.popFSTValues.count, 0);
    // Without a null-distribution file, the AMOVA of the whole structure
    // counts its permuted values and keeps none.
    EXPECT_EQ(rec.nullVa.count + rec.nullVb.count + rec.nullVc.count + rec.nullVd.count, 0);

    const std::vector<double> row = row_fields(summary.rows());
    ASSERT_EQ(row.size(), 17u);
    const double fields[] = {double(t.df[0]), double(t.df[1]), double(t.df[2]), 0, t.sigma[0], t.sigma[1], t.sigma[2],
                             0, t.phi_ct, t.phi_sc, t.phi_st, 0, 110};
    for (int i = 0; i < 13; ++i)
        expect_row_value(row[i], fields[i]);
    expect_row_value(row[13], rec.pFCT);
    expect_row_value(row[14], rec.pFSC);
    expect_row_value(row[15], rec.pFST);
    EXPECT_EQ(row[16], 0.0);
}

TEST(AmovaDesigns, ConstantModeMatrixOfFrequencyData) {
    // Haplotype frequencies alone: every two different haplotypes are one
    // step apart (conventional FST).
    const std::vector<Sample> samples = {{"f1", {{"H1", "", 4}, {"H2", "", 1}}},
                                         {"f2", {{"H1", "", 1}, {"H2", "", 2}, {"H3", "", 2}}},
                                         {"f3", {{"H3", "", 3}}},
                                         {"f4", {{"H1", "", 2}, {"H3", "", 1}}}};
    const Groups groups = {{"f1", "f2"}, {"f3", "f4"}};
    AmovaRun r(project_text(samples, groups, "FREQUENCY"), 0, [](settings& s) { s.ComputeDistanceMatrixAMOVA = 0; });
    r.run();
    EXPECT_EQ(r.project.distance_matrix.constant_mode, 1);
    EXPECT_NE(r.doc().find("\nComputing conventional F-Statistics from haplotype frequencies\n"), std::string::npos);
    const CopyLayout c = gene_copies(samples, groups);
    const Textbook t = textbook_amova(c.groups, [&](Copy a, Copy b) { return c.sequences[a] == c.sequences[b] ? 0.0 : 1.0; });
    EXPECT_NE(r.doc().find(groups_table(t, total_copies(c))), std::string::npos) << r.doc();
    EXPECT_TRUE(near_relative(r.record().Va, t.sigma[0]));
    EXPECT_TRUE(near_relative(r.record().Vb, t.sigma[1]));
    EXPECT_TRUE(near_relative(r.record().Vc, t.sigma[2]));
    EXPECT_TRUE(near_relative(r.record().FST, t.phi_st));
}

TEST(AmovaDesigns, UnphasedGenotypesWithoutTheIndividualLevel) {
    // Individuals of two gene copies each, phase unknown: the analysis runs on
    // their gene copies and its test moves whole individuals.
    const std::string text = "[Profile]\nTitle=\"genotypes\"\nNbSamples=3\nDataType=DNA\nGenotypicData=1\n"
                             "GameticPhase=0\nLocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                             "SampleName=\"g1\"\nSampleSize=3\nSampleData={\n"
                             "i1 1 " + A + "\n " + B + "\ni2 1 " + A + "\n " + A + "\ni3 1 " + C + "\n " + B + "\n}\n"
                             "SampleName=\"g2\"\nSampleSize=2\nSampleData={\n"
                             "j1 1 " + D + "\n " + E2 + "\nj2 1 " + D + "\n " + C + "\n}\n"
                             "SampleName=\"g3\"\nSampleSize=2\nSampleData={\n"
                             "k1 1 " + B + "\n " + B + "\nk2 1 " + E2 + "\n " + A + "\n}\n"
                             "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"g1\"\n\"g2\"\n\"g3\"\n}\n";
    AmovaRun r(text, 100);
    r.run();
    const std::vector<std::string> sequences = {A, B, A, A, C, B, D, E2, D, C, B, B, E2, A};
    const std::vector<Group> layout = {{{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9}, {10, 11, 12, 13}}};
    const Textbook t =
        textbook_amova(layout, [&](Copy a, Copy b) { return differences(sequences[a], sequences[b]); });
    EXPECT_EQ(r.record().resultsType, 7);
    EXPECT_NE(r.doc().find(one_group_table(t, 14)), std::string::npos) << r.doc();
    EXPECT_TRUE(near_relative(r.record().Va, t.sigma[0]));
    EXPECT_TRUE(near_relative(r.record().FST, t.phi_st));
    EXPECT_NE(r.doc().find("Significance tests (110 permutations)"), std::string::npos);
}

TEST(AmovaDesigns, LargeCountsMakeTheTableFromCountsAndNoTest) {
    // Pooled data: a haplotype counted a billion times. The tables come from
    // the counts per haplotype; a permutation test would move every gene copy
    // and is refused. A degree of freedom of ten digits keeps a blank before
    // it. Frequency data (every two haplotypes one step apart) and sequences
    // one site apart give the same analysis.
    const int billion = 1000000000;
    struct Case {
        const char* data_type;
        std::string a, b;
        Groups groups;
        const char* place;
    };
    const Case cases[] = {
        {"FREQUENCY", "", "", {{"one", "two"}}, "Amova::AMOVA_1G_P_H()"},
        {"DNA", A, B, {{"one", "two"}}, "Amova::AMOVA_1G_P_H()"},
        {"FREQUENCY", "", "", {{"one", "two"}, {"three", "four"}}, "Amova::AMOVA_G_P_H()"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data_type) + " " + c.place);
        CaseDirectory dir(k++);
        const std::vector<Sample> samples = {{"one", {{"A", c.a, billion}, {"B", c.b, 3}}},
                                             {"two", {{"A", c.a, 5}, {"B", c.b, 7}}},
                                             {"three", {{"A", c.a, 2}, {"B", c.b, 9}}},
                                             {"four", {{"A", c.a, billion}, {"B", c.b, 1}}}};
        AmovaSummary summary;
        AmovaRun r(project_text(samples, c.groups, c.data_type), 100,
                   [](settings& s) { s.ComputeDistanceMatrixAMOVA = 0; });
        r.run();
        ASSERT_EQ(r.prepared, 1) << r.log.text();

        // Haplotype 0 is A, 1 is B, one step apart.
        const std::vector<Counts> counts = {
            {{0, billion}, {1, 3}}, {{0, 5}, {1, 7}}, {{0, 2}, {1, 9}}, {{0, billion}, {1, 1}}};
        std::vector<std::vector<Counts>> layout;
        double N = 0;
        for (const auto& names : c.groups) {
            layout.emplace_back();
            for (const std::string& name : names) {
                const int index = name == "one" ? 0 : name == "two" ? 1 : name == "three" ? 2 : 3;
                layout.back().push_back(counts[index]);
                for (const auto& h : counts[index])
                    N += h.second;
            }
        }
        const Textbook t =
            textbook_amova_of_counts(layout, [](Copy a, Copy b) { return a == b ? 0.0 : 1.0; });
        const std::string doc = r.doc();
        const amova_results& rec = r.record();
        // N - sum n^2 / N, the n coefficient, keeps about log10(N / n)
        // fewer digits than its terms.
        const double tolerance = 1e-7;
        if (c.groups.size() == 1) {
            const std::string table = format(" Among\n populations%7d%15.3f%15.5f Va%17.2f\n\n", t.df[0],
                                             t.ssd[0], t.sigma[0], 100 * t.sigma[0] / t.total) +
                                      format(" Within\n populations %d%15.3f%15.5f Vb%17.2f\n", t.df[1],
                                             t.ssd[1], t.sigma[1], 100 * t.sigma[1] / t.total) +
                                      std::string(70, '-') +
                                      format("\n Total%13d%15.3f%15.5f\n", int(N - 1), t.ssd_total, t.total) +
                                      std::string(70, '-') +
                                      format("\n Fixation Index      FST : %12.5f\n", t.phi_st);
            EXPECT_NE(doc.find(table), std::string::npos) << table << "\n" << doc;
            EXPECT_EQ(t.df[1], billion + 13);
            EXPECT_EQ(summary.rows().rfind(
                          std::string(settings::input_file.c_str()) + "\t1\t1000000013\t0\t0\t", 0),
                      0u);
        } else {
            EXPECT_NE(doc.find(format(" Within\n populations %d%15.3f", t.df[2], t.ssd[2])),
                      std::string::npos)
                << doc;
            EXPECT_TRUE(near_relative(rec.Vc, t.sigma[2], tolerance)) << rec.Vc << " " << t.sigma[2];
            EXPECT_TRUE(near_relative(rec.FSC, t.phi_sc, tolerance)) << rec.FSC << " " << t.phi_sc;
            EXPECT_TRUE(near_relative(rec.FCT, t.phi_ct, tolerance)) << rec.FCT << " " << t.phi_ct;
        }
        EXPECT_TRUE(near_relative(rec.Va, t.sigma[0], tolerance)) << rec.Va << " " << t.sigma[0];
        EXPECT_TRUE(near_relative(rec.Vb, t.sigma[1], tolerance)) << rec.Vb << " " << t.sigma[1];
        EXPECT_TRUE(near_relative(rec.FST, t.phi_st, tolerance)) << rec.FST << " " << t.phi_st;
        EXPECT_TRUE(near_relative(rec.SSDTotal, t.ssd_total, tolerance));
        EXPECT_EQ(rec.dfTotal, int(N - 1));

        // No test: message 3 and a line naming the copies and the bound; the
        // batch row ends after the observed values.
        expect_tests_refused(r, c.place, N);
        EXPECT_EQ(rec.pFST, 0.0);
        // The path and the twelve observed fields.
        const std::string row = summary.rows();
        EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 12) << row;
        EXPECT_EQ(row.back(), '\n');
        EXPECT_EQ(doc.find("nan"), std::string::npos);
    }

    // The individual level asked of haplotypic data makes no array per
    // individual beyond the bound either (8 GB here): the table comes all the same.
    CaseDirectory dir(k);
    const std::vector<Sample> samples = {{"one", {{"A", "", billion}, {"B", "", 3}}},
                                         {"two", {{"A", "", 5}, {"B", "", 7}}}};
    AmovaRun r(project_text(samples, {{"one", "two"}}, "FREQUENCY"), 0, [](settings& s) {
        s.ComputeDistanceMatrixAMOVA = 0;
        s.IncludeIndividualLevel = 1;
    });
    r.run();
    EXPECT_NE(r.doc().find(" Fixation Index      FST : "), std::string::npos) << r.log.text();
}
