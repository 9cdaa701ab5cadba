// Values that a sample could not compute, in the summary tables across
// samples and in the summary-statistics row: "N.A." in the table, in the
// column of the value, "NA" in the row; each mean over the values its row
// shows; each pass's spectra under its own anchor.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "summary_fixture.h"
#include "support/project_fixture.h"

using namespace summary_fixture;

namespace {

// The columns of a one-row summary-statistics output, name to text.
std::map<std::string, std::string> row_texts(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> row;
    if (lines.size() != 2) return row;
    std::istringstream names(lines[0]), values(lines[1]);
    for (std::string name, value; std::getline(names, name, '\t') && std::getline(values, value, '\t');)
        row[name] = value;
    return row;
}

// A sample's own part of the document: from its banner to the next one.
std::string sample_section(const std::string& document, const std::string& name) {
    const auto at = document.find("== Sample : \t" + name + "\n");
    if (at == std::string::npos) return "";
    const auto end = document.find("== Sample : \t", at + 1);
    const auto summary = document.find("== Summary of computations", at);
    return document.substr(at, std::min(end, summary) - at);
}

// Ten sites. H5 is H1 with its last site missing: a second haplotype that
// differs from H1 at no usable site.
const std::map<std::string, std::string> sequences = {{"H1", "ACGTACGTAC"},
                                                      {"H2", "ACGTTCGTAC"},
                                                      {"H3", "ACCTTCGAAC"},
                                                      {"H4", "TCCTTCGAAG"},
                                                      {"H5", "ACGTACGTA?"}};
// "varied" has a finite Fs; "masked" two haplotypes and no diversity (Fs
// infinite); "flat" a single haplotype (no Fs test, no Chakraborty test).
const std::vector<DnaSample> neutrality_samples = {{"varied", {{"H1", 3}, {"H2", 2}, {"H3", 2}, {"H4", 1}}},
                                                   {"masked", {{"H1", 3}, {"H5", 1}}},
                                                   {"flat", {{"H1", 4}}}};

// The mean number of differences over every pair of gene copies, sites with
// a missing character left out.
double naive_pi(const DnaSample& s) {
    std::vector<std::string> copies;
    for (const auto& [id, count] : s.entries)
        for (int c = 0; c < count; ++c)
            copies.push_back(sequences.at(id));
    double sum = 0, pairs = 0;
    for (std::size_t a = 0; a < copies.size(); ++a)
        for (std::size_t b = a + 1; b < copies.size(); ++b) {
            ++pairs;
            for (std::size_t j = 0; j < copies[a].size(); ++j)
                if (copies[a][j] != '?' && copies[b][j] != '?' && copies[a][j] != copies[b][j]) ++sum;
        }
    return sum / pairs;
}

// Ewens' expected number of alleles in n gene copies, sum theta/(theta + i).
double ewens_expected(double theta, int n) {
    if (theta <= 0) return 1.0;
    double E = 0;
    for (int i = 0; i < n; ++i)
        E += theta / (theta + i);
    return E;
}

} // namespace

TEST(NeutralitySummary, AnFsThatCannotBeComputedIsNotAvailableAndEachTestKeepsItsExpectedAlleles) {
    const std::string document = run_with_definitions(
        dna_project_text("fs", sequences, neutrality_samples),
        "[Setting for Calculations]\nTaskNumber=16640\nXMLOutput=0\nDeletionWeight=1.0\n"
        "TransitionWeight=1.0\nTranversionWeight=1.0\nAllowedLevelOfMissingData=0.0\nNumSimulFuTest=200\n"
        "InferHaplotypeDefinitionFromDistanceMatrix=0\n",
        "POP_LEVEL\nALL_FUFS\nMEAN_FUFS\nSD_FUFS\n");
    ASSERT_NE(document.find("== Summary of computations"), std::string::npos) << document;
    const int W = 12, n = 3;
    const Table neutral = table(document, "Neutrality tests", 60, W, n);
    ASSERT_FALSE(neutral.text.empty()) << document;
    const auto fu_at = neutral.text.find("Fu's FS test");
    ASSERT_NE(fu_at, std::string::npos) << neutral.text;
    const Table chakraborty = {neutral.text.substr(0, fu_at), 60, W, n};
    const Table fu = {neutral.text.substr(fu_at), 60, W, n};

    std::vector<std::string> sections;
    for (const DnaSample& s : neutrality_samples)
        sections.push_back(sample_section(document, s.name));

    // Fs: a number for "varied", that of its own section; the infinite Fs of
    // "masked" and the missing one of "flat" are "N.A." in their columns, and
    // so are the mean and s.d.
    const std::vector<std::string> fs = fu.row("FS");
    ASSERT_EQ(fs.size(), 5u) << fu.text;
    const double varied_fs = captured(sections[0], R"(\nFs\s*:\s*([-\d.]+))");
    ASSERT_TRUE(std::isfinite(varied_fs)) << sections[0];
    EXPECT_NEAR(std::atof(fs[0].c_str()), varied_fs, 5e-6);
    for (int k : {1, 2, 3, 4})
        EXPECT_EQ(fs[k], "N.A.") << k;
    EXPECT_NE(sections[1].find("No molecular diversity within a sample while performing Fu's test"),
              std::string::npos)
        << sections[1];
    EXPECT_FALSE(std::regex_search(neutral.text, std::regex(R"(340282|\binf\b|\bnan\b)"))) << neutral.text;

    // Fu's expected number of alleles: E at Theta(pi) from the pairs of
    // copies; 1 without diversity; none where the test did not run.
    const std::vector<std::string> fu_expected = fu.row("Exp. no. of alleles");
    ASSERT_EQ(fu_expected.size(), 5u) << fu.text;
    EXPECT_NEAR(std::atof(fu_expected[0].c_str()), ewens_expected(naive_pi(neutrality_samples[0]), 8), 5e-6);
    EXPECT_NEAR(std::atof(fu_expected[1].c_str()), 1.0, 5e-6);
    for (int k : {2, 3, 4})
        EXPECT_EQ(fu_expected[k], "N.A.") << k;

    // Chakraborty's expected number of alleles is its own, as its section
    // prints it, whatever the Fs test computed after it.
    const std::vector<std::string> chakraborty_expected = chakraborty.row("Exp. no. of alleles");
    ASSERT_EQ(chakraborty_expected.size(), 5u) << chakraborty.text;
    for (int k : {0, 1}) {
        const auto at = sections[k].find("Chakraborty's test of selective neutrality");
        ASSERT_NE(at, std::string::npos) << sections[k];
        const double own = captured(sections[k].substr(at), R"(Exp\. No\. of alleles\s*:\s*([-\d.]+))");
        EXPECT_NEAR(std::atof(chakraborty_expected[k].c_str()), own, 5e-6) << k;
        EXPECT_GT(std::fabs(own - std::atof(fu_expected[k].c_str())), 1e-3) << k;
    }
    for (int k : {2, 3, 4})
        EXPECT_EQ(chakraborty_expected[k], "N.A.") << k;

    // The summary-statistics row: the same number, "NA" where the table has
    // "N.A.", and no stand-in value.
    const std::string output = read_file("ssOutput.txt");
    const auto row = row_texts(read_lines("ssOutput.txt"));
    ASSERT_EQ(row.count("FS_1"), 1u) << output;
    EXPECT_NEAR(std::atof(row.at("FS_1").c_str()), varied_fs, 5e-6) << output;
    for (const char* column : {"FS_2", "FS_3", "mean_FS", "sd_FS"}) {
        ASSERT_EQ(row.count(column), 1u) << column << "\n" << output;
        EXPECT_EQ(row.at(column), "NA") << column;
    }
    EXPECT_EQ(output.find("e+38"), std::string::npos) << output;

    // As R reads it: a number and four missing values.
    const std::string rscript = find_program("Rscript");
    if (rscript.empty()) return;
    ASSERT_EQ(run_program({rscript, "-e",
                           "x <- read.delim('ssOutput.txt'); "
                           "cat(is.numeric(x$FS_1), sum(is.na(x[, c('FS_2', 'FS_3', 'mean_FS', 'sd_FS')])))"},
                          "r_out.txt", "r_err.txt"),
              0)
        << read_file("r_err.txt");
    EXPECT_EQ(read_file("r_out.txt"), "TRUE 4");
}

namespace {

// Microsatellites of three loci. Locus 2 is monomorphic in "south"; locus 3
// is untyped in "west". Each individual: its two copies at each locus.
struct Diploid {
    std::string first[3], second[3];
};
const std::vector<std::pair<std::string, std::vector<Diploid>>> microsat_samples = {
    {"north", {{{"10", "30", "50"}, {"12", "32", "50"}}, {{"14", "30", "52"}, {"10", "34", "56"}}}},
    {"south", {{{"20", "30", "51"}, {"14", "30", "51"}}, {{"20", "30", "49"}, {"20", "30", "51"}}}},
    {"west", {{{"12", "32", "?"}, {"16", "36", "?"}}, {{"12", "32", "?"}, {"12", "32", "?"}}}}};

std::string microsat_project() {
    std::string text = "[Profile]\nTitle=\"m\"\nNbSamples=3\nDataType=MICROSAT\nGenotypicData=1\n"
                       "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (const auto& [name, individuals] : microsat_samples) {
        text += "SampleName=\"" + name + "\"\nSampleSize=" + std::to_string(individuals.size()) +
                "\nSampleData={\n";
        int i = 0;
        for (const Diploid& d : individuals) {
            text += name + std::to_string(i++) + " 1";
            for (const std::string& a : d.first)
                text += " " + a;
            text += "\n ";
            for (const std::string& a : d.second)
                text += " " + a;
            text += "\n";
        }
        text += "}\n";
    }
    return text;
}

// The sizes of a sample's typed copies at a locus.
std::set<int> sizes_at(const std::vector<Diploid>& individuals, int locus) {
    std::set<int> sizes;
    for (const Diploid& d : individuals)
        for (const std::string& a : {d.first[locus], d.second[locus]})
            if (a != "?") sizes.insert(std::atoi(a.c_str()));
    return sizes;
}

} // namespace

TEST(MicrosatelliteSummary, EachMeanIsOverTheLociItsColumnsShow) {
    const std::string document = run_with_definitions(
        microsat_project(),
        "[Setting for Calculations]\nTaskNumber=1\nXMLOutput=0\nAllowedLevelOfMissingData=1.0\n",
        "POP_LEVEL\nALL_GW\nALL_RANGE\nALL_NGW\nMEAN_GW\n");
    const int W = 12, n = 3, L = 3;
    const Table ranges = table(document, "Allelic size range", 6, W, n);
    const Table gw = table(document, "Garza-Williamson index", 6, W, n);
    const Table modified = table(document, "Garza-Williamson modified index", 6, W, n);
    ASSERT_FALSE(modified.text.empty()) << document;

    // By hand: the range and k/(range + 1) of each typed locus; none where a
    // sample has no typed copy.
    std::vector<std::vector<double>> range(n), index(n), modified_index(n);
    std::vector<double> total_range(L);
    for (int l = 0; l < L; ++l) {
        std::set<int> all;
        for (int s = 0; s < n; ++s) {
            const std::set<int> own = sizes_at(microsat_samples[s].second, l);
            all.insert(own.begin(), own.end());
        }
        total_range[l] = *all.rbegin() - *all.begin();
    }
    for (int s = 0; s < n; ++s)
        for (int l = 0; l < L; ++l) {
            const std::set<int> own = sizes_at(microsat_samples[s].second, l);
            if (own.empty()) {
                range[s].push_back(NAN);
                index[s].push_back(NAN);
                modified_index[s].push_back(NAN);
                continue;
            }
            const double r = *own.rbegin() - *own.begin();
            range[s].push_back(r);
            index[s].push_back(own.size() / (r + 1));
            modified_index[s].push_back(own.size() / (total_range[l] + 1));
        }
    ASSERT_EQ(index[1][1], 1.0) << "monomorphic in south";
    ASSERT_TRUE(std::isnan(index[2][2])) << "untyped in west";

    struct Case {
        const Table& table;
        const std::vector<std::vector<double>>& values;
        int stats;
        double tolerance;
        const char* column;
    };
    for (const Case& c : {Case{ranges, range, 3, 5.1e-4, "R_"}, Case{gw, index, 2, 5e-6, "GW_"},
                          Case{modified, modified_index, 2, 5e-6, "NGW_"}}) {
        SCOPED_TRACE(c.column);
        for (int l = 0; l < L; ++l) {
            const std::vector<std::string> cells = c.table.row(std::to_string(l + 1), c.stats);
            ASSERT_EQ(cells.size(), std::size_t(n + c.stats)) << c.table.text;
            std::vector<double> shown;
            for (int s = 0; s < n; ++s) {
                if (std::isnan(c.values[s][l])) {
                    EXPECT_EQ(cells[s], "N.A.") << s << " " << l;
                    continue;
                }
                EXPECT_NEAR(std::atof(cells[s].c_str()), c.values[s][l], c.tolerance) << s << " " << l;
                shown.push_back(c.values[s][l]);
            }
            // The locus's mean and s.d. over the samples that have a value.
            double m, d;
            mean_sd(shown, m, d);
            EXPECT_NEAR(std::atof(cells[n].c_str()), m, c.tolerance) << l;
            EXPECT_NEAR(std::atof(cells[n + 1].c_str()), d, c.tolerance) << l;
        }
        // Each sample's mean and s.d. over every locus its column shows with
        // a value, monomorphic ones included.
        const std::vector<std::string> mean = c.table.row("Mean", c.stats);
        const std::vector<std::string> sd = c.table.row("s.d.", c.stats);
        ASSERT_EQ(mean.size(), std::size_t(n + c.stats)) << c.table.text;
        ASSERT_EQ(sd.size(), std::size_t(n + c.stats)) << c.table.text;
        std::vector<double> means;
        for (int s = 0; s < n; ++s) {
            std::vector<double> shown;
            for (double v : c.values[s])
                if (!std::isnan(v)) shown.push_back(v);
            double m, d;
            mean_sd(shown, m, d);
            EXPECT_NEAR(std::atof(mean[s].c_str()), m, c.tolerance) << s;
            EXPECT_NEAR(std::atof(sd[s].c_str()), d, c.tolerance) << s;
            means.push_back(m);
        }
        double m, d;
        mean_sd(means, m, d);
        EXPECT_NEAR(std::atof(mean[n].c_str()), m, c.tolerance);
    }

    // The summary-statistics row holds the same means.
    const auto row = row_texts(read_lines("ssOutput.txt"));
    const std::vector<std::string> gw_mean = gw.row("Mean");
    for (int s = 0; s < n; ++s) {
        const std::string column = "GW_" + std::to_string(s + 1);
        ASSERT_EQ(row.count(column), 1u) << read_file("ssOutput.txt");
        EXPECT_NEAR(std::atof(row.at(column).c_str()), std::atof(gw_mean[s].c_str()), 5e-6) << column;
    }
    ASSERT_EQ(row.count("mean_GW"), 1u);
    EXPECT_NEAR(std::atof(row.at("mean_GW").c_str()), std::atof(gw_mean[n].c_str()), 5e-6);
}

// The group pass and the population pass each list their spectra under an
// anchor of their own, and each navigation entry leads to its own.
TEST(SpectraAnchors, EachPassHasItsOwnAnchor) {
    const std::string project =
        project_fixture::standard_project({{"a", "a1 2 0 1\na2 1 1 1\n"}, {"b", "b1 2 1 0\n"}}, false) +
        "[[Structure]]\nStructureName=\"s\"\nNbGroups=2\nGroup={\n\"a\"\n}\nGroup={\n\"b\"\n}\n";
    ASSERT_EQ(run_console(project, "[Setting for Calculations]\nTaskNumber=1\nXMLOutput=0\n"
                                   "ComputeSumStatsWithinGroups=1\nComputePopSFS=1\n"),
              0)
        << read_file("err.txt");
    const std::string document = read_file("p.res/p.htm");
    const std::regex anchor(R"(<A NAME="([^"]*SFS)\">)");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), anchor);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    ASSERT_EQ(names.size(), 2u) << document;
    EXPECT_NE(names[0], names[1]);
    // The group pass comes first.
    EXPECT_EQ(names[0].substr(names[0].size() - 7), "_gr_SFS");
    EXPECT_EQ(names[1].find("gr_"), std::string::npos);
    const std::string script = read_file("p.res/p.js");
    for (const std::string& name : names)
        EXPECT_NE(script.find("#" + name + "\""), std::string::npos) << name << "\n" << script;
}
