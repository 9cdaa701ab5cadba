// The memory of the permutation tests: values are kept only where an output
// needs them, and as the permutations come. A test whose file and histogram
// need more than the run can have is refused alone, with its count, and the
// other tests run; the test of the average over loci is refused alone when
// the sums of the loci's null distributions cannot be held, and each locus
// is still tested. Each case runs in a child process whose address space may
// grow by a few tens of megabytes only.
#include <gtest/gtest.h>

#include <regex>

#include "amova/amova_tests.h"
#include "amova_fixture.h"
#include "foundation/parallel.h"
#include "support/optimised_build_only.h"

using namespace amova_fixture;

namespace {

const std::string A = "ACGTACGT";
const std::string B = "ACGTACGA";
const std::string C = "ACCTACGA";

// Three samples of one or two groups; two polymorphic sites, two loci.
const std::vector<Sample> three_samples = {{"x", {{"A", A, 3}, {"B", B, 2}}},
                                           {"y", {{"A", A, 1}, {"B", B, 2}, {"C", C, 2}}},
                                           {"z", {{"B", B, 1}, {"C", C, 4}}}};

// The lines of the document that begin with `head`, the start of each line
// of the values of a test.
std::vector<std::string> lines_with(const std::string& text, const std::string& head) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(head, 0) == 0) found.push_back(line);
    return found;
}

// The values of a null-distribution file, from its component's name on.
std::string values_of(const std::string& file) {
    const std::string text = read_file(file);
    const std::size_t at = text.find("Results : ");
    return at == std::string::npos ? "" : text.substr(at);
}

std::size_t value_lines(const std::string& file) {
    std::size_t n = 0;
    for (const std::string& line : read_lines(file))
        n += !line.empty() && (line[0] == '+' || line[0] == '-' || line[0] == '[');
    return n;
}

} // namespace

// The figures of a refusal, worked by hand: the need rounded up and the
// room down, in bytes below a kilobyte, whole kilobytes below a megabyte,
// whole megabytes below a gigabyte, then gigabytes to the hundredth (1 KB
// being 1000 bytes); a need just above the room still reads above it.
TEST(AmovaMemory, ARefusalGivesTheNeedAboveTheRoomInUnitsThatShowThem) {
    const struct {
        double needed, room;
        const char* text;
    } cases[] = {
        {8192, 0, "9 KB, where this run has 0 bytes left"},
        {800, 512, "800 bytes, where this run has 512 bytes left"},
        {16368, 12999, "17 KB, where this run has 12 KB left"},
        {1000001, 999999, "2 MB, where this run has 999 KB left"},
        {80012800, 47972352, "81 MB, where this run has 47 MB left"},
        {17179869184.0, 4289000000.0, "17.18 GB, where this run has 4.28 GB left"},
        {4295229408.0, 4294967296.0, "4.30 GB, where this run has 4.29 GB left"},
        {2e9 + 1, 2e9, "2.01 GB, where this run has 2.00 GB left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memory_shortfall_text(c.needed, c.room), c.text) << c.needed << " " << c.room;
}

// Groups of samples with their null distributions kept (KeepNullDistrib):
// the values of the tests of FST and FSC (16 bytes a permutation with the
// room of their growth, 13 MB) fit in the 48 MB the run may take, the
// groupings of whole populations that the file of FCT lists (about 100 bytes
// a permutation, 80 MB) do not. That
// test alone is refused, before its first permutation, saying its count; the
// two others give the P values, files and histograms of a run without the
// limit, which draws the same numbers for them.
TEST(AmovaMemory, ATestWhoseFileCannotFitIsRefusedAloneAndTheOthersRun) {
    QEL_ADDRESS_LIMITS_ONLY();
    parallel::set_thread_count(1);
    const int requested = 800000;
    const int K = permutations_run(requested);
    ASSERT_EQ(K, 800130);
    auto make_run = [&] {
        return std::make_unique<AmovaRun>(project_text(three_samples, {{"x", "y"}, {"z"}}), requested,
                                          [](settings& s) { s.KeepNullDistrib = 1; });
    };
    double unlimited_fst = 0.0, unlimited_fsc = 0.0;
    std::string unlimited_vb, unlimited_vc;
    {
        CaseDirectory dir(0);
        const auto r = make_run();
        r->run();
        ASSERT_EQ(r->record().resultsType, 3);
        unlimited_fst = r->record().pFST;
        unlimited_fsc = r->record().pFSC;
        ASSERT_GE(r->record().pFCT, 0.0);
        unlimited_vb = values_of("doc.vb");
        unlimited_vc = values_of("doc.vc");
        ASSERT_EQ(value_lines("doc.va"), std::size_t(K));
    }
    CaseDirectory dir(1);
    EXPECT_TRUE(within_more_memory(std::size_t(48) << 20, [&] {
        const auto r = make_run();
        r->run();
        const std::string doc = r->doc();
        const std::string log = r->log.text();
        const amova_results& rec = r->record();
        bool passed = true;
        auto expect = [&](bool holds, const std::string& what) {
            if (!holds) {
                passed = false;
                std::fprintf(stderr, "%s\n", what.c_str());
            }
        };
        expect(rec.pFST == unlimited_fst && rec.pFSC == unlimited_fsc, "the P values of FST and FSC");
        expect(rec.pFCT == -1.0, "the P value of a refused test is -1");
        const std::regex refusal("\nNo permutation test of Va and FCT: its 800130 permutations would keep 800130 "
                                 "values for the null-distribution file and histogram \\(KeepNullDistrib\\), "
                                 "[89]\\d MB, where this run has \\d+ MB left\\.\n");
        expect(std::regex_search(doc, refusal), "the refusal in the document:\n" + doc);
        expect(logged(log, "ERROR", "AMOVA::..__PERMUTE", 0), "the error in the log:\n" + log);
        expect(log.find("\tNo permutation test of Va and FCT: its 800130 permutations") != std::string::npos,
               "the refusal in the log");
        // The tests that ran: their lines, files and histograms.
        expect(lines_with(doc, "Vc and FST : P(rand. value &lt; obs. value)  = ").size() == 1 &&
                   lines_with(doc, "Vb and FSC : P(rand. value > obs. value)  = ").size() == 1 &&
                   lines_with(doc, "Va and FCT : P(rand. value").empty(),
               "the lines of the tests");
        const std::size_t histogram = doc.find("Histogram of variance components null distributions");
        expect(histogram != std::string::npos &&
                   doc.find("        Vb", histogram) != std::string::npos &&
                   doc.find("        Va", histogram) == std::string::npos,
               "the histograms of Vb and Vc alone");
        return passed;
    }));
    // The files the run left (read here, beyond the child's limit).
    EXPECT_EQ(values_of("doc.vb"), unlimited_vb);
    EXPECT_EQ(values_of("doc.vc"), unlimited_vc);
    EXPECT_EQ(value_lines("doc.vc"), std::size_t(K));
    EXPECT_FALSE(file_exists("doc.va"));
}

// Locus by locus, the test of the average over loci sums the loci's null
// distributions permutation by permutation: 3 values a permutation (the
// sums, one locus's values and the room of their growth), 19 MB for 800,000
// permutations, more than the 12 MB the run may take. That test is refused,
// saying why where its lines would be, and each locus is tested alone with
// the P value of a run without the limit.
TEST(AmovaMemory, TheAverageOverLociIsRefusedAloneWhenItsSumsCannotFit) {
    QEL_ADDRESS_LIMITS_ONLY();
    parallel::set_thread_count(1);
    const int requested = 800000;
    const int K = permutations_run(requested);
    auto make_run = [&] {
        return std::make_unique<AmovaRun>(project_text(three_samples, {{"x", "y", "z"}}), requested,
                                          [](settings& s) {
                                              s.HaplAMOVA = 0;
                                              s.LocByLocAMOVA = 1;
                                          });
    };
    // The rows of the loci (sites 3 and 8) in the table: components and P
    // values.
    auto locus_rows = [](const std::string& doc) {
        std::vector<std::string> rows = lines_with(doc, "      3");
        for (const std::string& row : lines_with(doc, "      8"))
            rows.push_back(row);
        return rows;
    };
    std::vector<std::string> unlimited;
    {
        CaseDirectory dir(0);
        const auto r = make_run();
        r->run();
        const std::string doc = r->doc();
        ASSERT_NE(doc.find("Significance tests (" + std::to_string(K) + " permutations)"), std::string::npos)
            << doc;
        unlimited = locus_rows(doc);
        ASSERT_EQ(unlimited.size(), 2u) << doc;
    }
    CaseDirectory dir(1);
    EXPECT_TRUE(within_more_memory(std::size_t(12) << 20, [&] {
        const auto r = make_run();
        r->run();
        const std::string doc = r->doc();
        const std::string log = r->log.text();
        bool passed = locus_rows(doc) == unlimited;
        const std::string refusal = "No significance tests of the average over loci: the sums of the loci's null "
                                    "distributions of 1 component over " +
                                    std::to_string(K) + " permutations, with the values of one locus, would take ";
        passed = passed && doc.find("\n------------------\n" + refusal) != std::string::npos &&
                 doc.find("; each locus is tested alone.\n") != std::string::npos &&
                 doc.find("Significance tests (") == std::string::npos &&
                 log.find("\t" + refusal) != std::string::npos &&
                 logged(log, "ERROR", "AMOVA_table::sum_null_distributions()", 0);
        if (!passed) std::fprintf(stderr, "%s\n%s\n", doc.c_str(), log.c_str());
        return passed;
    }));
}
