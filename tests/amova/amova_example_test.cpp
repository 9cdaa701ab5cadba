// The AMOVA section of the example project's expected result document,
// against the textbook analysis of the example's data.
#include <gtest/gtest.h>

#include <map>

#include "amova_fixture.h"

using namespace amova_fixture;

namespace {

std::string trimmed(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

} // namespace

TEST(AmovaExample, GoldenTableIsTheTextbookAnalysis) {
    // The haplotype list, the samples' counts and the groups, read from the
    // example project as it is written.
    const std::vector<std::string> lines = read_lines(std::string(QEL_SOURCE_DIR) + "/examples/dna/dna.qep");
    std::map<std::string, std::string> sequence_of;
    std::map<std::string, Sample> samples;
    Groups groups;
    enum { NONE, LIST, SAMPLE, GROUP } at = NONE;
    std::string sample;
    for (const std::string& raw : lines) {
        const std::string line = trimmed(raw);
        if (line.rfind("HaplList={", 0) == 0) {
            at = LIST;
        } else if (line.rfind("SampleName=", 0) == 0) {
            sample = line.substr(12, line.size() - 13);
            samples[sample].name = sample;
        } else if (line.rfind("SampleData={", 0) == 0) {
            at = SAMPLE;
        } else if (line.rfind("Group={", 0) == 0) {
            at = GROUP;
            groups.emplace_back();
        } else if (line == "}") {
            at = NONE;
        } else if (at == LIST) {
            sequence_of[line.substr(0, line.find(' '))] = trimmed(line.substr(line.find(' ')));
        } else if (at == SAMPLE) {
            const std::string id = line.substr(0, line.find(' '));
            samples[sample].haplotypes.push_back({id, sequence_of[id], std::stoi(line.substr(line.find(' ')))});
        } else if (at == GROUP) {
            groups.back().push_back(line.substr(1, line.size() - 2));
        }
    }
    ASSERT_EQ(groups.size(), 2u);
    std::vector<Sample> listed;
    for (const auto& [name, s] : samples)
        listed.push_back(s);
    const CopyLayout c = gene_copies(listed, groups);
    const Textbook t =
        textbook_amova(c.groups, [&](Copy a, Copy b) { return differences(c.sequences[a], c.sequences[b]); });
    const std::string golden = read_file(std::string(QEL_SOURCE_DIR) + "/tests/run/golden/dna_run/dna.htm");
    EXPECT_NE(golden.find(groups_table(t, total_copies(c))), std::string::npos) << groups_table(t, total_copies(c));
    // Two groups of two samples can be arranged in three ways: the observed
    // grouping comes back about a third of the time.
    const std::size_t equal = golden.find("P(rand. value = obs. value)  = ", golden.find("Va and FCT :"));
    ASSERT_NE(equal, std::string::npos);
    EXPECT_NEAR(std::stod(golden.substr(equal + 31)), 1.0 / 3, 3 * std::sqrt(2.0 / 9 / 1023));
}
