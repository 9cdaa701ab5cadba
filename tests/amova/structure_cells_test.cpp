// The cells in which the genetic-structure pass keeps its distances between
// gene copies, and what the AMOVA reads of them. With missing genotypes the
// distances are counted over the loci typed in both copies and scaled to the
// usable loci: codes of (differences, loci compared) in narrow cells, checked
// against the naive count over every pair; neither those cells nor the
// doubles of DNA with missing sites are held a second time as a triangle of
// doubles, by the end of a run or by the AMOVA.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "amova/amova_distances.h"
#include "amova_fixture.h"

using namespace amova_fixture;

namespace {

// Samples of individuals typed at `loci` loci, sizes from 10 to 14; about a
// tenth of the genotypes missing (both copies), and some single copies.
std::vector<GenotypeSample> incomplete_samples(int samples, int individuals, int loci, unsigned seed) {
    std::mt19937 draw(seed);
    auto below = [&](int n) { return static_cast<int>(draw() % static_cast<unsigned>(n)); };
    std::vector<GenotypeSample> list;
    for (int p = 0; p < samples; ++p) {
        GenotypeSample s{"s" + std::to_string(p), {}};
        for (int i = 0; i < individuals; ++i) {
            Individual one;
            for (int l = 0; l < loci; ++l) {
                const int roll = below(20);
                one.first.push_back(roll < 2 ? -1 : 10 + below(5));
                one.second.push_back(roll < 2 || roll == 2 ? -1 : 10 + below(5));
            }
            s.individuals.push_back(one);
        }
        list.push_back(s);
    }
    return list;
}

// The alleles of a haplotype definition's content; "?" is missing.
std::vector<std::string> alleles_of(const std::string& content) {
    std::istringstream in(content);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

} // namespace

TEST(StructureCells, MissingGenotypesScaledOverTheLociTypedInBothInNarrowCellsToTheRunsEnd) {
    const int loci = 7;
    const std::vector<GenotypeSample> samples = incomplete_samples(3, 9, loci, 75);
    for (const char* type : {"MICROSAT", "STANDARD"}) {
        SCOPED_TRACE(type);
        std::string text = genotype_project(samples, {{"s0", "s1"}, {"s2"}});
        text.replace(text.find("DataType=MICROSAT"), 17, std::string("DataType=") + type);
        // The pass with its AMOVA and pairwise FSTs, which read the cells as
        // they are.
        AmovaRun r(text, 0, [](settings& s) {
            s.TaskNumber |= TASK_PAIRWISE_FST;
            s.ComputePairwiseFST = 1;
        });
        r.run();
        ASSERT_EQ(r.prepared, 1);
        ASSERT_NE(r.doc().find("Fixation Indices"), std::string::npos) << r.doc();
        Project& p = r.project;
        const DistMat& d = p.distance_matrix;
        const MY_TIArrayAsVector<HaploDef>& defs = p.haplotypes.definitions;
        ASSERT_EQ(d.dimension(), defs.count);
        ASSERT_GT(defs.count, 40);
        EXPECT_NE(d.coded_bytes(), nullptr);
        int scaled = 0;
        for (int i = 0; i < defs.count; ++i) {
            const std::vector<std::string> a = alleles_of(defs.table[i]->content.c_str());
            ASSERT_EQ(a.size(), static_cast<std::size_t>(loci)) << defs.table[i]->content.c_str();
            EXPECT_EQ(d.value(i, i), 0.0);
            for (int j = 0; j < i; ++j) {
                const std::vector<std::string> b = alleles_of(defs.table[j]->content.c_str());
                int different = 0, compared = 0;
                for (int l = 0; l < loci; ++l) {
                    if (a[l] == "?" || b[l] == "?") continue;
                    ++compared;
                    different += a[l] != b[l];
                }
                const double want = compared > 0 ? different * static_cast<double>(loci) / compared : 0.0;
                EXPECT_DOUBLE_EQ(d.value(i, j), want) << i << " " << j;
                EXPECT_EQ(d.value(j, i), d.value(i, j));
                scaled += compared < loci && different > 0;
            }
        }
        EXPECT_GT(scaled, 100);
        // The end of a run empties the matrix in its narrow cells: no
        // triangle of doubles over every pair of gene copies is made for it.
        const int n = d.dimension();
        p.clean();
        ASSERT_EQ(d.dimension(), n);
        EXPECT_NE(d.whole_bytes(), nullptr);
        EXPECT_EQ(d.cell_values(), nullptr);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                ASSERT_EQ(d.value(i, j), 0.0) << i << " " << j;
    }
}

// The AMOVA's copy of the matrix for its permutation loops: whole numbers in
// narrow cells; other distances as codes into a table of their distinct
// values (one byte a cell up to 256 values, two up to 65536), each code
// standing for the very bits of its double; beyond, single or double
// precision, and the matrix's own packed doubles read in place.
TEST(StructureCells, TheAmovaCopiesDistancesIntoTheNarrowestCellsThatHoldTheirBits) {
    enum Cells { whole_bytes, coded_bytes, coded_shorts, floats, doubles };
    struct Case {
        const char* what;
        int n;
        double (*value)(int i, int j);
        Cells cells;
    };
    const Case cases[] = {
        {"whole numbers", 5, [](int i, int j) { return static_cast<double>(i + j); }, whole_bytes},
        {"quarters", 5, [](int i, int j) { return (i + j) / 4.0; }, coded_bytes},
        {"thirds", 5, [](int i, int j) { return (i + j) / 3.0; }, coded_bytes},
        // 0.1 + 0.2 and 0.3 differ in their last bit: two codes.
        {"neighbouring doubles", 5, [](int i, int j) { return (i + j) % 2 ? 0.1 + 0.2 : 0.3; }, coded_bytes},
        // Differences scaled over the sites compared: 257 values and more.
        {"scaled differences", 40, [](int i, int j) { return (i * 40 + j) * 160.0 / 157; }, coded_shorts},
        {"70,000 quarters", 380, [](int i, int j) { return (i * 380 + j) / 4.0; }, floats},
        {"70,000 thirds", 380, [](int i, int j) { return (i * 380 + j) / 3.0; }, doubles},
    };
    for (const Case& c : cases)
        for (const bool packed : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (packed ? ", packed block" : ", rows"));
            const int n = c.n;
            DistMat d;
            if (packed) {
                ASSERT_TRUE(d.make_block(n));
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < i; ++j)
                        d.set_cell(i, j, c.value(i, j));
            } else {
                d.create(n);
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < i; ++j)
                        d(i, j) = c.value(i, j);
            }
            EXPECT_EQ(d.packed_doubles() != nullptr, packed);
            {
                DenseDistances dense;
                dense.make(d, n);
                ASSERT_EQ(dense.rows, n);
                const bool coded = c.cells == coded_bytes || c.cells == coded_shorts;
                EXPECT_EQ(dense.bytes != nullptr, c.cells == whole_bytes || c.cells == coded_bytes);
                EXPECT_EQ(dense.shorts != nullptr, c.cells == coded_shorts);
                EXPECT_EQ(dense.floats != nullptr, c.cells == floats);
                EXPECT_EQ(dense.doubles != nullptr, c.cells == doubles);
                EXPECT_EQ(dense.values != nullptr, coded);
                if (coded) {
                    EXPECT_EQ(dense.values, dense.table.data());
                    // One code per distinct value.
                    std::vector<double> distinct;
                    for (int i = 0; i < n; ++i)
                        for (int j = 0; j <= i; ++j) {
                            const double v = i == j ? 0.0 : c.value(i, j);
                            if (std::find(distinct.begin(), distinct.end(), v) == distinct.end())
                                distinct.push_back(v);
                        }
                    EXPECT_EQ(dense.table.size(), distinct.size());
                }
                // Doubles of a packed block are those of the matrix itself.
                const bool in_place = packed && c.cells == doubles;
                EXPECT_EQ(dense.owned, !in_place);
                if (c.cells == doubles) {
                    EXPECT_EQ(dense.doubles == d.packed_doubles(), in_place);
                }
                with_distances(dense, d, [&](auto distance) {
                    for (int i = 0; i < n; ++i)
                        for (int j = 0; j < n; ++j) {
                            const double want = i == j ? 0.0 : c.value(i > j ? i : j, i > j ? j : i);
                            const double got = distance(i, j);
                            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                                << i << " " << j << ": " << got;
                        }
                    return 0;
                });
            }
            // Released with the copy, the matrix keeps its cells.
            for (int i = 1; i < n; ++i)
                EXPECT_EQ(d.value(i, 0), c.value(i, 0));
        }
}
