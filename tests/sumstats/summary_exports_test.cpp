// The allele-frequency files and the spectra that the summary of a pass
// writes, and the summary-statistics row of a pass, for whole runs: values
// against counts made here from the project text and against the cells of
// the summary tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "summary_fixture.h"
#include "support/project_fixture.h"

using namespace summary_fixture;

namespace {

// Three loci of 0/1 alleles; each haplotype with its copies, per sample.
struct Entry {
    std::string alleles[3];
    int count;
};
const std::vector<std::pair<std::string, std::vector<Entry>>> standard_samples = {
    {"north", {{{"0", "0", "1"}, 3}, {{"1", "0", "0"}, 1}}},
    {"south", {{{"0", "1", "1"}, 2}, {{"0", "0", "1"}, 2}}},
    {"east", {{{"1", "1", "0"}, 1}, {{"1", "0", "0"}, 1}}}};
// Two groups: north and south pooled, east alone. South lacks allele 1 at
// the first locus that the second group (east) has.
const std::vector<std::vector<int>> group_members = {{0, 1}, {2}};

std::string standard_text() {
    std::vector<std::pair<std::string, std::string>> samples;
    int id = 0;
    for (const auto& [name, entries] : standard_samples) {
        std::string data;
        for (const Entry& e : entries)
            data += "h" + std::to_string(++id) + " " + std::to_string(e.count) + " " + e.alleles[0] + " " +
                    e.alleles[1] + " " + e.alleles[2] + "\n";
        samples.push_back({name, data});
    }
    return project_fixture::standard_project(samples, false) +
           "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\nGroup={\n\"north\"\n\"south\"\n}\n"
           "Group={\n\"east\"\n}\n";
}

// Copies of allele `a` at locus l, and all copies, over the listed samples.
std::pair<int, int> copies(const std::vector<int>& members, int l, const std::string& a) {
    int with = 0, all = 0;
    for (int k : members)
        for (const Entry& e : standard_samples[k].second) {
            all += e.count;
            if (e.alleles[l] == a) with += e.count;
        }
    return {with, all};
}

// "Locus_l allele f_1 ... f_n" lines keyed by locus and allele.
std::map<std::string, std::vector<double>> frequency_lines(const std::string& text) {
    std::map<std::string, std::vector<double>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string locus, allele, f;
        std::getline(fields, locus, '\t');
        std::getline(fields, allele, '\t');
        std::vector<double>& x = lines[locus + " " + allele];
        while (std::getline(fields, f, '\t'))
            x.push_back(std::atof(f.c_str()));
    }
    return lines;
}

std::string file_named(const std::string& suffix) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(working_dir())) {
        const std::string p = e.path().string();
        if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0)
            return p;
    }
    return "";
}

} // namespace

// Both passes write their own files, and the population pass's values owe
// nothing to the group pass before it (each pass pools only its own samples).
TEST(SummaryExports, EachPassWritesItsOwnFrequenciesAndSpectra) {
    ASSERT_EQ(run_console(standard_text(), "[Setting for Calculations]\nTaskNumber=1\nXMLOutput=0\n"
                                           "ComputeSumStatsWithinGroups=1\nComputeAllAlleleFreqs=1\n"
                                           "ComputePopSFS=1\nAppendResults=0\n"),
              0)
        << read_file("err.txt");
    const std::vector<std::vector<int>> populations = {{0}, {1}, {2}};
    struct Pass {
        const char* prefix;
        const std::vector<std::vector<int>>& units;
    };
    for (const Pass& pass : {Pass{"", populations}, Pass{"gr_", group_members}}) {
        SCOPED_TRACE(std::string("prefix ") + pass.prefix);
        const std::string path = file_named(std::string("/") + pass.prefix + "AllAlleleFreqs.txt");
        ASSERT_NE(path, "");
        const auto lines = frequency_lines(read_file(path));
        int checked = 0;
        for (int l = 0; l < 3; ++l)
            for (const std::string a : {"0", "1"}) {
                const auto at = lines.find("Locus_" + std::to_string(l + 1) + " " + a);
                ASSERT_NE(at, lines.end()) << l << a;
                ASSERT_EQ(at->second.size(), pass.units.size());
                for (std::size_t u = 0; u < pass.units.size(); ++u) {
                    const auto [with, all] = copies(pass.units[u], l, a);
                    EXPECT_NEAR(at->second[u], double(with) / all, 5e-6) << l << a << u;
                    ++checked;
                }
            }
        EXPECT_EQ(checked, 6 * int(pass.units.size()));

        // Derived-allele spectrum of each unit: sites by their copies of "1".
        for (std::size_t u = 0; u < pass.units.size(); ++u) {
            const std::string daf =
                file_named(std::string("/") + pass.prefix + "p_DAFpop" + std::to_string(u) + ".obs");
            ASSERT_NE(daf, "") << u;
            const int n = copies(pass.units[u], 0, "0").second;
            std::vector<int> classes(n + 1, 0);
            for (int l = 0; l < 3; ++l)
                ++classes[copies(pass.units[u], l, "1").first];
            std::string expected;
            for (int c = 0; c <= n; ++c)
                expected += (c ? "\t" : "") + std::to_string(classes[c]);
            const std::vector<std::string> text = read_lines(daf);
            ASSERT_EQ(text.size(), 3u);
            EXPECT_EQ(text[2], expected) << u;
        }
    }
}

namespace {
// The number a table cell holds, and half a unit of its last decimal.
double half_unit(const std::string& cell) {
    const auto dot = cell.find('.');
    const int decimals = dot == std::string::npos ? 0 : int(cell.size() - dot - 1);
    return 0.5 * std::pow(10.0, -decimals) + 1e-12;
}

// The columns of a one-line summary-statistics output: name to value.
std::map<std::string, double> named_columns(const std::vector<std::string>& lines) {
    std::map<std::string, double> row;
    if (lines.size() != 2) return row;
    std::istringstream names(lines[0]), values(lines[1]);
    for (std::string name, value; std::getline(names, name, '\t') && std::getline(values, value, '\t');)
        row[name] = std::atof(value.c_str());
    return row;
}
} // namespace

TEST(SummaryExports, SummaryStatisticsRowEqualsTheTableCells) {
    const std::string project =
        "[Profile]\nTitle=\"row\"\nNbSamples=3\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
        "MissingData='?'\n[Data]\n[[HaplotypeDefinition]]\nHaplListName=\"list\"\nHaplList={\n"
        "H1 ACGTACGT\nH2 GCGTACGT\nH3 ATGTACGA\nH4 ACGAACGT\nH5 ACGTTCGT\n}\n[[Samples]]\n"
        "SampleName=\"one\"\nSampleSize=6\nSampleData={\nH1 3\nH2 2\nH3 1\n}\n"
        "SampleName=\"two\"\nSampleSize=5\nSampleData={\nH1 2\nH4 3\n}\n"
        "SampleName=\"three\"\nSampleSize=4\nSampleData={\nH3 2\nH5 1\nH1 1\n}\n";
    const std::string document =
        run_with_definitions(project, "[Setting for Calculations]\nTaskNumber=3\nXMLOutput=0\n",
                             "POP_LEVEL\nALL_S\nMEAN_S\nSD_S\nPRIVATE_S\nALL_PI\nMEAN_PI\nSD_PI\n");

    const auto row = named_columns(read_lines("ssOutput.txt"));
    ASSERT_FALSE(row.empty()) << read_file("ssOutput.txt");
    const Table basic = table(document, "Basic properties", 20, 12, 3);
    const Table moldiv = table(document, "Molecular diversity indexes", 25, 12, 3);
    struct Case {
        const Table& table;
        std::string label, prefix, mean, sd;
    };
    int checked = 0;
    for (const Case& c : {Case{basic, "No. of polym. loci", "S_", "mean_S", "sd_S"},
                          Case{moldiv, "No. private subst. sites", "prS_", "", ""},
                          Case{moldiv, "Pi", "Pi_", "mean_Pi", "sd_Pi"}}) {
        const std::vector<std::string> cells = c.table.row(c.label);
        ASSERT_EQ(cells.size(), 5u) << c.label;
        std::vector<std::string> names;
        for (int k = 1; k <= 3; ++k)
            names.push_back(c.prefix + std::to_string(k));
        if (!c.mean.empty()) names.insert(names.end(), {c.mean, c.sd});
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto at = row.find(names[i]);
            ASSERT_NE(at, row.end()) << names[i] << "\n" << read_file("ssOutput.txt");
            EXPECT_NEAR(at->second, std::atof(cells[i].c_str()), half_unit(cells[i])) << names[i];
            ++checked;
        }
    }
    EXPECT_EQ(checked, 13);
}
