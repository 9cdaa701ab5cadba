// The file of pre-simulated loci of the scan for loci under selection: each
// locus read within its own line, in the layouts of both models, and the
// line that holds none named with what it should hold.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "comparisons/simulated_pairs.h"

namespace {

struct Case {
    const char* name;
    bool hierarchical;
    std::string text;
    // The (FST, HetBP) pairs read, and the line that refuses the file (0:
    // none) with a piece of what it should hold.
    std::vector<std::pair<double, double>> pairs;
    int bad_line;
    const char* expected;
};

} // namespace

TEST(SimulatedPairs, EachLocusIsReadWithinItsLine) {
    const std::string island_header =
        "FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = 0.1\n";
    const std::string hierarchical_header =
        "FST\tTarget Het.\tExpHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = 0.1\n";
    const std::vector<Case> cases = {
        // The scan's own file: FST, target heterozygosity, HetBP, HetWP,
        // mutations; NA in the second column for DNA and RFLP data.
        {"island, own file",
         false,
         island_header + "0.05\t0.6\t0.7\t0.665\t3\n0.02\t0.5\t0.8\t0.784\t2\n",
         {{0.05, 0.7}, {0.02, 0.8}},
         0,
         ""},
        {"island, NA",
         false,
         island_header + "0.05\tNA\t0.3\t0.285\t1\n-0.01\tNA\t0.2\t0.202\t1\n",
         {{0.05, 0.3}, {-0.01, 0.2}},
         0,
         ""},
        // Three numbers and the rest of the line left; blank lines, Windows
        // line ends and a header of any kind.
        {"island, three numbers",
         false,
         "anything\n0.05 1 0.7 extra words\n\n   \n0.08 1 0.75\r\n",
         {{0.05, 0.7}, {0.08, 0.75}},
         0,
         ""},
        {"hierarchical, own file",
         true,
         hierarchical_header + "0.05\t0.6\t0.7\t0.665\t3\n0.02\tNA\t0.8\t0.784\t2\n",
         {{0.05, 0.7}, {0.02, 0.8}},
         0,
         ""},
        {"hierarchical, seven numbers",
         true,
         "h\n0.05 0.1 0.2 0.3 0.7 0.4 1\n0.02 NA 0.2 0.3 0.8 0.4 1 9 9\n",
         {{0.05, 0.7}, {0.02, 0.8}},
         0,
         ""},
        {"header only", false, island_header, {}, 0, ""},
        {"empty", true, "", {}, 0, ""},
        // A record across lines is none.
        {"island, two columns", false, "FST\tHetBP\n0.05\t0.7\n0.02\t0.8\n", {}, 2, "3 numbers or more"},
        {"island, a word in a line", false, "h\n0.05 1 0.7\n0.02 x 0.8\n", {{0.05, 0.7}}, 3, "HetBP third"},
        {"island, NA beyond the second field", false, "h\n0.05 1 NA\n", {}, 2, "the second may be NA"},
        {"island, nan", false, "h\n0.05 1 0.7\n0.05 1 nan\n", {{0.05, 0.7}}, 3, "3 numbers"},
        {"hierarchical, six fields",
         true,
         "h\n0.05 0.1 0.2 0.3 0.7 0.4\n",
         {},
         2,
         "or the 5 of the scan's own"},
        {"hierarchical, a short line among seven",
         true,
         "h\n0.05 0.1 0.2 0.3 0.7 0.4 1\n0.05 0.1 0.7 0.3 1\n",
         {{0.05, 0.7}},
         3,
         "HetBP fifth"},
        {"hierarchical, a long line among five",
         true,
         "h\n0.05 0.1 0.7 0.3 1\n0.05 0.1 0.2 0.3 0.7 0.4 1\n",
         {{0.05, 0.7}},
         3,
         "5 numbers, FST, target heterozygosity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        std::vector<std::pair<double, double>> read;
        const SimulatedPairsRead r = read_simulated_pairs(
            in, c.hierarchical, [&](double fst, double het) { read.emplace_back(fst, het); });
        EXPECT_EQ(read, c.pairs);
        EXPECT_EQ(r.loci, static_cast<int64_t>(c.pairs.size()));
        EXPECT_EQ(r.bad_line, c.bad_line);
        if (c.bad_line > 0)
            EXPECT_NE(r.expected.find(c.expected), std::string::npos) << r.expected;
        else
            EXPECT_EQ(r.expected, "");
    }
}

// A bad line far down a long file is found by its number.
TEST(SimulatedPairs, ABadLineIsNamedByItsNumber) {
    std::string text = "header\n";
    for (int k = 1; k <= 2000; ++k)
        text += k == 1000 ? "0.1 0.5\n" : "0.1 0.5 0.6 0.57 2\n";
    std::istringstream in(text);
    int64_t taken = 0;
    const SimulatedPairsRead r = read_simulated_pairs(in, false, [&](double, double) { ++taken; });
    EXPECT_EQ(r.bad_line, 1001);
    EXPECT_EQ(r.loci, 999);
    EXPECT_EQ(taken, 999);
}
