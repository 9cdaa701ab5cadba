// The file of pre-simulated loci of the scan for loci under selection: each
// locus read within its own line, in the layouts of both models, and the
// line that holds none named with what it should hold.
#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <tuple>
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
        // The first locus's line gives the count of numbers: a file that
        // goes on with the hierarchical model's 7 (whose third is no HetBP)
        // is refused there, and one of 7 numbers alone reads the third.
        {"island, three numbers then seven",
         false,
         "h\n0.05 1 0.7\n0.02 NA 0.8 and words\n0.05 0.1 0 0.3 0.7 0.4 1\n",
         {{0.05, 0.7}, {0.02, 0.8}},
         4,
         "3 numbers, FST first and HetBP third (the second may be NA), as the file's first locus does"},
        {"island, seven numbers then three",
         false,
         "h\n0.05 0.1 0 0.3 0.7 0.4 1\n0.02 1 0.8\n",
         {{0.05, 0.0}},
         3,
         "7 numbers, FST first and HetBP third"},
        {"island, seven numbers alone",
         false,
         "h\n0.05 0.1 0 0.3 0.7 0.4 1\n0.02 NA 0 0.3 0.8 0.4 1\n",
         {{0.05, 0.0}, {0.02, 0.0}},
         0,
         ""},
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

namespace {

// Serves `text`, then fails as a file whose reading fails on the disk does
// (the stream's buffer throws, and the stream sets its badbit).
class FailingBuffer : public std::streambuf {
  public:
    explicit FailingBuffer(std::string text) : text_(std::move(text)) {}

  protected:
    int_type underflow() override {
        if (served_) throw std::ios_base::failure("read error");
        served_ = true;
        setg(text_.data(), text_.data(), text_.data() + text_.size());
        return traits_type::to_int_type(text_[0]);
    }

  private:
    std::string text_;
    bool served_ = false;
};

} // namespace

// A read error is no end of the file: the line being read is named. The
// column of HetBP is that of the layout. The stop is asked before the first
// line and then every simulated_lines_between_stop_looks lines, and the
// look that finds it ends the reading there.
TEST(SimulatedPairs, AReadErrorTheColumnOfHetBPAndTheStop) {
    FailingBuffer failing("h\n0.05 1 0.7\n0.02 1 0.8\n0.0");
    std::istream broken(&failing);
    int64_t taken = 0;
    SimulatedPairsRead r = read_simulated_pairs(broken, false, [&](double, double) { ++taken; });
    EXPECT_EQ(r.failed_line, 4);
    EXPECT_EQ(r.bad_line, 0);
    EXPECT_EQ(taken, 2);

    for (const auto& [text, hierarchical, column] :
         {std::tuple{"h\n0.05 1 0.7\n", false, 3}, std::tuple{"h\n0.05 1 0.7 0.6 1\n", true, 3},
          std::tuple{"h\n0.05 1 0.2 0.6 0.7 0.1 0.1\n", true, 5}, std::tuple{"h\n", false, 0}}) {
        std::istringstream in(text);
        r = read_simulated_pairs(in, hierarchical, [](double, double) {});
        EXPECT_EQ(r.het_column, column) << text;
        EXPECT_EQ(r.failed_line, 0);
    }

    std::string many = "h\n";
    for (int k = 0; k < 10000; ++k)
        many += "0.1 0 0.5\n";
    struct Case {
        int stop_at;  // the look that finds the stop; 0: none does
        int looks;    // looks made
        int64_t loci; // loci handed over
    };
    for (const Case& c : {Case{0, 3, 10000}, Case{1, 1, 0}, Case{2, 2, 4095}, Case{3, 3, 8191}}) {
        SCOPED_TRACE(c.stop_at);
        std::istringstream in(many);
        int looks = 0;
        taken = 0;
        r = read_simulated_pairs(
            in, false, [&](double, double) { ++taken; }, [&] { return ++looks == c.stop_at; });
        EXPECT_EQ(r.stopped, c.stop_at > 0);
        EXPECT_EQ(looks, c.looks);
        EXPECT_EQ(r.loci, c.loci);
        EXPECT_EQ(taken, c.loci);
    }
}
