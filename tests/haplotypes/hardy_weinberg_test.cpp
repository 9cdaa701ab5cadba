// The Hardy-Weinberg exact test against Levene's conditional distribution of
// genotype tables, enumerated in full on small tables, and its section
// against texts worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "datamodel/alldb.h"
#include "datatypes/sample_fixture.h"
#include "foundation/public.h"
#include "settings/glbobj.h"

namespace {
// A genotypic project of one sample of standard data: each individual a
// count and, per locus, its two alleles ("A/B").
struct Individual {
    double count;
    std::vector<std::string> loci;
};

std::string project(const std::vector<Individual>& individuals, bool phased) {
    std::string text =
        std::string("[Profile]\nTitle=\"hw\"\nNbSamples=1\nDataType=STANDARD\nGenotypicData=1\n") +
        "GameticPhase=" + (phased ? "1" : "0") +
        "\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n"
        "SampleName=\"pop\"\nSampleSize=" +
        std::to_string(individuals.size()) + "\nSampleData={\n";
    int id = 0;
    for (const Individual& ind : individuals) {
        std::string first, second;
        for (const std::string& g : ind.loci) {
            first += " " + g.substr(0, g.find('/'));
            second += " " + g.substr(g.find('/') + 1);
        }
        text += "i" + std::to_string(++id) + " 1" + first + "\n     " + second + "\n";
    }
    return text + "}\n";
}

struct HWSample {
    HWSample(const std::vector<Individual>& individuals, bool phased = false)
        : r(project(individuals, phased)) {
        Population& p = sample();
        p.allele_db = &alleles;
        p.make_all_blanks(' ');
        p.build_allele_vectors(' ');
        // Counts are set after reading: a count of 2.7 counts as 2 individuals.
        for (std::size_t i = 0; i < individuals.size() && static_cast<int>(i) < p.phenotypes.count; ++i)
            p.phenotypes.table[i]->count = individuals[i].count;
        initialize_ran3(-12345);
        s().MarkovChainDememorisationStepsHW = 1000;
        s().PrecisionOnPValueHW = 0.0;
    }
    Population& sample() { return *r.sample(0); }
    settings& s() { return r.project.Settings; }

    fixture::ReadProject r;
    TAlleleDB alleles;
};

// Individuals of one locus from the genotype counts of a table: counts[i][j]
// (i <= j) individuals of genotype {i, j}, alleles named a0, a1, ...
std::vector<Individual> from_table(const std::vector<std::vector<int>>& counts) {
    std::vector<Individual> out;
    for (std::size_t i = 0; i < counts.size(); ++i)
        for (std::size_t j = i; j < counts.size(); ++j)
            for (int n = 0; n < counts[i][j]; ++n)
                out.push_back({1, {"a" + std::to_string(i) + "/a" + std::to_string(j)}});
    return out;
}

// Levene's probability of a table of k alleles given by its cells (i <= j),
// as ln: ln N! + sum ln n_i! + H ln 2 - ln (2N)! - sum ln n_ij!.
double levene_ln(const std::map<std::pair<int, int>, int>& cells, int k) {
    std::vector<int> copies(k, 0);
    int N = 0, H = 0;
    double sum = 0.0;
    for (const auto& [ij, n] : cells) {
        copies[ij.first] += n;
        copies[ij.second] += n;
        N += n;
        if (ij.first != ij.second) H += n;
        sum -= std::lgamma(n + 1.0);
    }
    sum += std::lgamma(N + 1.0) + H * std::log(2.0) - std::lgamma(2.0 * N + 1.0);
    for (int c : copies)
        sum += std::lgamma(c + 1.0);
    return sum;
}

// Every table of k alleles with the allele copy counts `copies`: the
// off-diagonal cells enumerated, the homozygotes following from them.
void enumerate(const std::vector<int>& copies, std::vector<std::map<std::pair<int, int>, int>>& tables) {
    const int k = static_cast<int>(copies.size());
    std::vector<std::pair<int, int>> off;
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < k; ++j)
            off.push_back({i, j});
    std::vector<int> values(off.size(), 0);
    std::function<void(std::size_t)> next = [&](std::size_t d) {
        if (d == off.size()) {
            std::vector<int> left = copies;
            for (std::size_t o = 0; o < off.size(); ++o) {
                left[off[o].first] -= values[o];
                left[off[o].second] -= values[o];
            }
            std::map<std::pair<int, int>, int> t;
            for (int i = 0; i < k; ++i) {
                if (left[i] < 0 || left[i] % 2) return;
                t[{i, i}] = left[i] / 2;
            }
            for (std::size_t o = 0; o < off.size(); ++o)
                t[off[o]] = values[o];
            tables.push_back(t);
            return;
        }
        const int bound = std::min(copies[off[d].first], copies[off[d].second]);
        for (int v = 0; v <= bound; ++v) {
            values[d] = v;
            next(d + 1);
        }
    };
    next(0);
}

std::map<std::pair<int, int>, int> as_cells(const std::vector<std::vector<int>>& counts) {
    std::map<std::pair<int, int>, int> t;
    for (std::size_t i = 0; i < counts.size(); ++i)
        for (std::size_t j = i; j < counts.size(); ++j)
            t[{static_cast<int>(i), static_cast<int>(j)}] = counts[i][j];
    return t;
}

std::vector<int> allele_copies(const std::vector<std::vector<int>>& counts) {
    std::vector<int> copies(counts.size(), 0);
    for (std::size_t i = 0; i < counts.size(); ++i)
        for (std::size_t j = i; j < counts.size(); ++j) {
            copies[i] += counts[i][j];
            copies[j] += counts[i][j];
        }
    return copies;
}

// The exact P: the summed probability of the tables no more probable than
// the observed one (ties within relative 1e-6).
double exact_p(const std::vector<std::vector<int>>& counts) {
    std::vector<std::map<std::pair<int, int>, int>> tables;
    enumerate(allele_copies(counts), tables);
    const int k = static_cast<int>(counts.size());
    const double observed = levene_ln(as_cells(counts), k);
    double P = 0.0;
    for (const auto& t : tables) {
        const double l = levene_ln(t, k);
        if (l <= observed + 1e-6) P += std::exp(l);
    }
    return P;
}
} // namespace

// A 10^6-step chain lands within 0.005 of the exact P on tables of two and
// three alleles.
TEST(HardyWeinbergTest, ChainPValueMatchesExactEnumeration) {
    const std::vector<std::vector<std::vector<int>>> cases = {
        {{6, 2}, {0, 4}},                   // 12 individuals, deficit of heterozygotes
        {{1, 14}, {0, 5}},                  // 20 individuals, excess of heterozygotes
        {{3, 2, 4}, {0, 1, 5}, {0, 0, 6}},  // 21 individuals, three alleles
        {{2, 5, 1}, {0, 6, 3}, {0, 0, 10}}, // 27 individuals
    };
    for (const auto& counts : cases) {
        HWSample h(from_table(counts));
        ASSERT_EQ(h.r.result, 1) << h.r.log.text();
        int index[2] = {1, 0};
        int64_t done = 0;
        const double P = h.sample().make_hw_test2(1000000, h.s(), done, index);
        const double exact = exact_p(counts);
        EXPECT_NEAR(P, exact, 0.005) << "table " << counts[0][0] << "," << counts[0][1];
        EXPECT_EQ(done, 1001000);
        EXPECT_EQ(h.s().LastHWPValue, P);
        EXPECT_GT(h.s().PrecisionOnPValueHW, 0.0);
        EXPECT_EQ(h.sample().contingency_table, nullptr);
    }
}

// The chain's visits of each table, step by step, follow Levene's
// distribution: on two alleles the two exchanges of genotypes (two
// heterozygotes into two homozygotes and back); on three alleles also the
// exchanges between a heterozygote and a homozygote or another
// heterozygote. The standard error of each frequency comes from 100 batch
// means of the run.
TEST(HardyWeinbergTest, VisitFrequenciesFollowLevene) {
    const std::vector<std::vector<std::vector<int>>> cases = {
        {{1, 3}, {0, 1}},                  // five individuals, 5 + 5 copies
        {{1, 1, 0}, {0, 0, 1}, {0, 0, 1}}, // four individuals, 3 + 3 + 2 copies
    };
    for (const auto& counts : cases) {
        HWSample h(from_table(counts));
        ASSERT_EQ(h.r.result, 1) << h.r.log.text();
        const int k = static_cast<int>(counts.size());
        std::vector<std::map<std::pair<int, int>, int>> tables;
        enumerate(allele_copies(counts), tables);
        int index[2] = {1, 0};
        ASSERT_TRUE(h.sample().make_hw_table(index));
        ASSERT_EQ(index[0], k);
        int** T = h.sample().contingency_table;
        auto which = [&] {
            for (std::size_t t = 0; t < tables.size(); ++t) {
                bool same = true;
                for (const auto& [ij, n] : tables[t])
                    same = same && T[ij.first][ij.second] == n;
                if (same) return static_cast<int>(t);
            }
            return -1;
        };
        const int batches = 100, per_batch = 20000;
        std::vector<std::vector<double>> batch_freq(tables.size(), std::vector<double>(batches, 0.0));
        int32_t seed = 1;
        for (int b = 0; b < batches; ++b)
            for (int t = 0; t < per_batch; ++t) {
                const double ratio = h.sample().swap_in_table2(index, seed);
                EXPECT_GE(ratio, 0.0);
                const int w = which();
                ASSERT_GE(w, 0) << "the step left the tables with these allele counts";
                batch_freq[w][b] += 1.0 / per_batch;
            }
        for (std::size_t t = 0; t < tables.size(); ++t) {
            double mean = 0.0, var = 0.0;
            for (double f : batch_freq[t])
                mean += f / batches;
            for (double f : batch_freq[t])
                var += (f - mean) * (f - mean) / (batches - 1);
            const double se = std::sqrt(var / batches);
            EXPECT_NEAR(mean, std::exp(levene_ln(tables[t], k)), 5 * se + 1e-4) << "table " << t;
        }
        h.sample().clear_table(index);
        EXPECT_EQ(h.sample().contingency_table, nullptr);
    }
}


// A billion individuals, as counts: the chain computes the logarithms of
// the cells beyond its table instead of tabulating one per individual (8
// GB), and finds Levene's P values. At locus 1 the observed table, with 3
// heterozygotes out of the 5 copies of B, is far less probable than the one
// with 5; at locus 2 the observed table is that most probable one: P = 1.
TEST(HardyWeinbergTest, ABillionIndividualsTakeNoTableOfABillion) {
    const double billion = 1e9;
    HWSample h(
        {{billion - 5, {"A/A", "A/A"}}, {3, {"A/B", "A/B"}}, {1, {"B/B", "A/B"}}, {1, {"A/A", "A/B"}}});
    ASSERT_EQ(h.r.result, 1) << h.r.log.text();
    const double exact = exact_p({{1000000000 - 4, 3}, {0, 1}});
    ASSERT_LT(exact, 1e-6);
    EXPECT_TRUE(within_more_memory(std::size_t(1) << 30, [&] {
        Population& p = h.sample();
        int index[2] = {1, 0};
        int64_t done = 0;
        const double P1 = p.make_hw_test2(100000, h.s(), done, index);
        index[1] = 1;
        const double P2 = p.make_hw_test2(100000, h.s(), done, index);
        double observed, expected;
        int N;
        p.compute_locus_heterozygosity(0, observed, expected, N);
        return std::fabs(P1 - exact) < 0.005 && P2 == 1.0 && done == 100172 && N == 1000000000 &&
               observed == 3 / billion;
    }));
}

// Steps done: floor(sqrt(S)) blocks of S / floor(sqrt(S)) + 1 steps; for S
// of 1 to 3 one block of a few steps, whose s.d. is still at least one step's
// share; no chain at all below 1 (s.d. 0), with a log line.
TEST(HardyWeinbergTest, StepsDoneAndChainLengthsBelowOne) {
    struct Case {
        int64_t S;
        int64_t done;
    };
    const Case cases[] = {{1000000, 1001000}, {100000, 100172}, {1, 2}, {2, 3}, {3, 4}, {0, 0}, {-7, 0}};
    HWSample h(from_table({{2, 4}, {0, 3}}));
    ASSERT_EQ(h.r.result, 1) << h.r.log.text();
    for (const Case& c : cases) {
        int index[2] = {1, 0};
        int64_t done = -1;
        h.s().PrecisionOnPValueHW = 0.5;
        const double P = h.sample().make_hw_test2(c.S, h.s(), done, index);
        EXPECT_EQ(done, c.done) << c.S;
        if (c.S < 1) {
            EXPECT_EQ(P, 1.0) << c.S;
            EXPECT_EQ(h.s().PrecisionOnPValueHW, 0.0) << c.S;
        } else {
            EXPECT_GE(h.s().PrecisionOnPValueHW, 1.0 / static_cast<double>(done)) << c.S;
        }
        EXPECT_EQ(h.sample().contingency_table, nullptr);
    }
    EXPECT_NE(h.r.log.text().find("a chain of 0 steps leaves no class of steps; no chain run"),
              std::string::npos);
    EXPECT_NE(h.r.log.text().find("a chain of -7 steps"), std::string::npos);
}

// Tables: classes in order of first appearance, missing alleles left out at
// locus level and kept at haplotype level, counts truncated.
TEST(HardyWeinbergTest, TablesOfLociAndHaplotypes) {
    HWSample h({{1, {"B/A", "C/C"}}, {2.7, {"A/A", "?/C"}}, {1, {"?/B", "C/C"}}, {1, {"B/B", "C/?"}}});
    ASSERT_EQ(h.r.result, 1) << h.r.log.text();
    Population& p = h.sample();
    int index[2] = {0, 0};
    ASSERT_TRUE(p.make_hw_table(index));
    EXPECT_EQ(index[0], 2);
    int** T = p.contingency_table;
    // Classes B (0) and A (1): {B,A} 1, {A,A} 2 (2.7 counts 2), {B,B} 1.
    EXPECT_EQ(T[0][0], 1);
    EXPECT_EQ(T[0][1], 1);
    EXPECT_EQ(T[1][1], 2);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (j < i || i >= 2 || j >= 2) {
                EXPECT_EQ(T[i][j], 0) << i << "," << j;
            }
    double observed, expected;
    int N;
    p.compute_locus_heterozygosity(0, observed, expected, N);
    // 4 genotypes, 1 heterozygote; copies B 3, A 5: (8/7)(1 - 34/64).
    EXPECT_EQ(N, 4);
    EXPECT_DOUBLE_EQ(observed, 0.25);
    EXPECT_DOUBLE_EQ(expected, 8.0 / 7.0 * (1.0 - 34.0 / 64.0));

    // Locus 2: only C where both alleles are known.
    index[1] = 1;
    EXPECT_FALSE(p.make_hw_table(index));
    EXPECT_EQ(index[0], 0);
    EXPECT_EQ(p.monomorphic_locus, 1);
    EXPECT_EQ(p.contingency_table, nullptr);

    // Haplotypes: "B C", "A C", "A ?", "? C", "B B"... the missing alleles
    // make haplotypes of their own.
    index[1] = -1;
    ASSERT_TRUE(p.make_hw_table(index));
    EXPECT_EQ(index[0], 5); // B C, A C, A ?, ? C, B ?
    EXPECT_EQ(p.monomorphic_locus, 1) << "the haplotype table leaves the flag alone";
    p.clear_table(index);

    // A locus beyond the data.
    index[1] = 7;
    EXPECT_FALSE(p.make_hw_table(index));
    EXPECT_TRUE(fixture::reported(h.r.log.text(), "ERROR", "Population::make_hw_table() ",
                                  "invalid index in contingency table"));
}

namespace {
const std::string rule(72, '-');

// The section's lines above its rows.
std::string chain_lines(const std::string& level, int S, int D) {
    return "\nExact test using a Markov chain (for all " + level +
           "):\nForecasted chain length     :" + std::to_string(S) +
           "\nDememorization steps        :" + std::to_string(D) + "\n\n";
}
std::string column_header() {
    return rule + "\nLocus  #Genot       Obs.Het.     Exp.Het.   P-value     s.d.  Steps done\n" + rule +
           "\n";
}

// Loci whose only table is the observed one (one copy of the minor allele),
// so that P is 1 whatever the chain does, its s.d. the share of one step of
// the chain, 1/100172, shown as one unit of the last decimal; a monomorphic
// locus; a count of 2.7.
const std::vector<Individual> unique_tables = {
    {1, {"A/B", "?/C", "D/E"}},
    {1, {"A/A", "C/C", "D/D"}},
    {2.7, {"A/A", "C/C", "D/D"}},
    {1, {"A/A", "C/C", "?/?"}},
};
} // namespace

TEST(HardyWeinbergSection, LocusRowsAndSummaryRows) {
    HWSample h(unique_tables);
    ASSERT_EQ(h.r.result, 1) << h.r.log.text();
    h.s().MakeHWExactTest = 1;
    h.s().MarkovChainStepsHW = 100000;
    h.s().MarkovChainDememorisationStepsHW = 50;
    h.s().PrecisionOnPValueHW = 0.25;
    _HARDY_WEINBERG_ = 1;
    ofs_HW = new output_file("hw.sum", output_mode::replace);
    std::ostringstream out;
    h.sample().make_all_hw(out, h.sample().phenotypes, 100000, h.s());
    delete ofs_HW;
    ofs_HW = nullptr;
    _HARDY_WEINBERG_ = 0;
    // Locus 1: 5 genotypes, one heterozygote; copies A 9, B 1:
    // (10/9)(1 - 82/100) = 0.2. Locus 3: 4 genotypes; D 7, E 1:
    // (8/7)(1 - 50/64) = 0.25.
    EXPECT_EQ(out.str(), chain_lines("Loci", 100000, 50) + column_header() +
                             "    1       5       0.20000      0.20000    1.00000  0.00001      100172\n"
                             "    2   This locus is monomorphic: no test done.\n"
                             "    3       4       0.25000      0.25000    1.00000  0.00001      100172\n" +
                             rule + "\n\n\n");
    EXPECT_EQ(h.s().PrecisionOnPValueHW, 0.25) << "the precision is put back";
    std::ifstream sum("hw.sum");
    std::stringstream text;
    text << sum.rdbuf();
    EXPECT_EQ(text.str(), "\"" + std::string(settings::input_file.c_str()) +
                              "\"\t\"pop\"\n"
                              "1\t0.200000\t0.200000\t1.000000\t0.000010\n"
                              "2\t0\t0\t1\t0\n"
                              "3\t0.250000\t0.250000\t1.000000\t0.000010\n\n\n");
}

// A billion genotypes and more: the count column widens to hold them, in
// the header and the rows, so that a count never runs into the locus number.
TEST(HardyWeinbergSection, ColumnOfGenotypesHoldsABillion) {
    HWSample h({{1e9, {"A/A"}}, {1, {"A/B"}}, {1, {"B/B"}}});
    ASSERT_EQ(h.r.result, 1) << h.r.log.text();
    h.s().MakeHWExactTest = 1;
    h.s().MarkovChainStepsHW = 100;
    std::ostringstream out;
    h.sample().make_all_hw(out, h.sample().phenotypes, 100, h.s());
    const std::string text = out.str();
    EXPECT_NE(
        text.find(rule + "\nLocus     #Genot       Obs.Het.     Exp.Het.   P-value     s.d.  Steps done\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\n    1 1000000002       0.00000      0.00000 "), std::string::npos) << text;
}

// A chain length below 1 runs no chain: the row reads P 1, s.d. 0 and 0
// steps done, and the log says why.
TEST(HardyWeinbergSection, ChainLengthBelowOne) {
    HWSample h(from_table({{2, 4}, {0, 3}}));
    ASSERT_EQ(h.r.result, 1) << h.r.log.text();
    h.s().MakeHWExactTest = 1;
    h.s().MarkovChainStepsHW = 0;
    std::ostringstream out;
    h.sample().make_all_hw(out, h.sample().phenotypes, 0, h.s());
    // 9 genotypes, 4 heterozygotes; copies a0 8, a1 10: (18/17)(1 - 164/324).
    char row[200];
    std::snprintf(row, sizeof row, "    1       9       0.44444 %12.5f    1.00000  0.00000           0\n",
                  18.0 / 17.0 * (1.0 - 164.0 / 324.0));
    EXPECT_NE(out.str().find(row), std::string::npos) << out.str();
    EXPECT_NE(h.r.log.text().find("leaves no class of steps; no chain run"), std::string::npos);
}

// Phased data, haplotype level only: no locus header, an empty line per
// locus, then the sub-chains (S above 200,000), which stop once their s.d.
// falls below the precision asked: here after two classes of 501 steps, the
// only table being the observed one, with the s.d. of one step in 1002.
TEST(HardyWeinbergSection, HaplotypeLevelOfPhasedData) {
    struct Case {
        int type;
        double precision;
        const char* tail;
    };
    const Case cases[] = {
        {1, 0.0, "Markov Chain test:  P value : 1.00000 +/-    0.00001       (250500 steps done\n"},
        {1, 0.01, "Markov Chain test:  P value : 1.00000 +/-    0.00100       (1002 steps done\n"},
    };
    for (const Case& c : cases) {
        HWSample h({{1, {"A/B", "C/D"}}, {3, {"A/A", "C/C"}}}, true);
        ASSERT_EQ(h.r.result, 1) << h.r.log.text();
        h.s().MakeHWExactTest = 1;
        h.s().TypeOfTestHW = c.type;
        h.s().MarkovChainStepsHW = 250000;
        h.s().MarkovChainDememorisationStepsHW = 5;
        h.s().PrecisionOnPValueHW = c.precision;
        std::ostringstream out;
        h.sample().make_all_hw(out, h.sample().phenotypes, 250000, h.s());
        EXPECT_EQ(out.str(), column_header() + "\n\n" + rule + "\n" + chain_lines("Haplotypes", 250000, 5) +
                                 c.tail + "\n\n");
        EXPECT_EQ(h.s().PrecisionOnPValueHW, c.precision);
    }
}

// MakeHWExactTest 0: the headers and one empty line per locus.
TEST(HardyWeinbergSection, NoTestAsked) {
    HWSample h(unique_tables);
    ASSERT_EQ(h.r.result, 1) << h.r.log.text();
    h.s().MakeHWExactTest = 0;
    h.s().MarkovChainStepsHW = 1000;
    std::ostringstream out;
    h.sample().make_all_hw(out, h.sample().phenotypes, 1000, h.s());
    EXPECT_EQ(out.str(), chain_lines("Loci", 1000, 1000) + column_header() + "\n\n\n" + rule + "\n\n\n");
}

namespace {
// P and s.d. of the first locus row of a section, or of its haplotype line.
struct Printed {
    double P = -1.0, sd = -1.0;
};

Printed locus_row(const std::string& section) {
    const std::size_t at = section.find("\n    1 ");
    Printed p;
    if (at == std::string::npos) return p;
    std::istringstream row(section.substr(at + 1));
    int locus, N;
    double observed, expected;
    row >> locus >> N >> observed >> expected >> p.P >> p.sd;
    return p;
}

Printed haplotype_line(const std::string& section) {
    const std::string head = "Markov Chain test:  P value : ";
    const std::size_t at = section.find(head);
    Printed p;
    if (at == std::string::npos) return p;
    std::istringstream line(section.substr(at + head.size()));
    std::string plus_minus;
    line >> p.P >> plus_minus >> p.sd;
    return p;
}
} // namespace

// The s.d. printed with a P must say how far P moves from one seed to the
// next: over twenty seeds, the spread of the P values over the mean printed
// s.d. lies between 0.6 and 1.6 (twenty spreads with 19 degrees of freedom
// each put it within about 0.25 of 1). Steps of one chain are correlated, so
// an s.d. from classes of interleaved steps is far too small; the locus
// tests run one long chain, the haplotype test above 200,000 steps
// independent sub-chains.
TEST(HardyWeinbergSection, StandardDeviationMatchesTheSpreadOverSeeds) {
    struct Case {
        const char* what;
        std::vector<Individual> individuals;
        bool phased;
        int64_t S;
        int D;
        Printed (*read)(const std::string&);
    };
    // 40 individuals of four alleles, P near 0.1; phased pairs of two loci.
    const std::vector<Individual> four_alleles =
        from_table({{8, 8, 6, 2}, {0, 5, 4, 2}, {0, 0, 3, 0}, {0, 0, 0, 2}});
    std::vector<Individual> two_loci;
    for (const auto& [n, a, b] : std::vector<std::tuple<int, const char*, const char*>>{{5, "A/A", "C/C"},
                                                                                        {5, "A/B", "C/D"},
                                                                                        {3, "A/B", "C/C"},
                                                                                        {3, "B/B", "D/D"},
                                                                                        {3, "B/B", "D/C"},
                                                                                        {1, "B/B", "C/C"}})
        for (int i = 0; i < n; ++i)
            two_loci.push_back({1, {a, b}});
    const Case cases[] = {
        {"locus, one chain", four_alleles, false, 100000, 1000, locus_row},
        {"haplotypes, one chain", two_loci, true, 100000, 1000, haplotype_line},
        {"haplotypes, sub-chains", two_loci, true, 250000, 200, haplotype_line},
    };
    for (const Case& c : cases) {
        std::vector<double> P;
        double mean_sd = 0.0;
        for (int seed = 1; seed <= 20; ++seed) {
            HWSample h(c.individuals, c.phased);
            ASSERT_EQ(h.r.result, 1) << h.r.log.text();
            h.s().MakeHWExactTest = 1;
            h.s().TypeOfTestHW = c.phased ? 1 : 0;
            h.s().MarkovChainStepsHW = c.S;
            h.s().MarkovChainDememorisationStepsHW = c.D;
            initialize_ran3(-1000 - seed);
            std::ostringstream out;
            h.sample().make_all_hw(out, h.sample().phenotypes, c.S, h.s());
            const Printed p = c.read(out.str());
            ASSERT_GE(p.P, 0.0) << out.str();
            P.push_back(p.P);
            mean_sd += p.sd / 20;
        }
        double mean = 0.0, spread = 0.0;
        for (double p : P)
            mean += p / 20;
        for (double p : P)
            spread += (p - mean) * (p - mean) / 19;
        spread = std::sqrt(spread);
        ASSERT_GT(mean, 0.02) << c.what;
        ASSERT_LT(mean, 0.98) << c.what;
        EXPECT_GT(spread / mean_sd, 0.6) << c.what << ": spread " << spread << ", s.d. " << mean_sd;
        EXPECT_LT(spread / mean_sd, 1.6) << c.what << ": spread " << spread << ", s.d. " << mean_sd;
    }
}
