// The permutation tests of every AMOVA design give the same document, batch
// row, null-distribution files and kept null values whatever the number of
// threads that evaluate their permutations.
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>

#include "amova/amova_tests.h"
#include "amova_fixture.h"
#include "foundation/parallel.h"

using namespace amova_fixture;

namespace {

// A small generator of the test's own, so that the data do not depend on
// the engine's stream.
struct Draws {
    uint32_t state;
    int below(int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    }
};

// Six samples drawing 20 copies each from 12 sequences of 10 sites; the
// samples of the second half lean to the second half of the sequences.
std::vector<Sample> haplotype_samples() {
    Draws d{7};
    std::vector<std::string> sequences(12);
    for (std::string& s : sequences)
        for (int k = 0; k < 10; ++k)
            s += "ACGT"[d.below(4)];
    std::vector<Sample> samples;
    for (int p = 0; p < 6; ++p) {
        std::vector<int> counts(12, 0);
        for (int c = 0; c < 20; ++c)
            ++counts[(d.below(8) + (p >= 3 ? 4 : 0)) % 12];
        Sample s{"s" + std::to_string(p), {}};
        for (int h = 0; h < 12; ++h)
            if (counts[h] > 0) s.haplotypes.push_back({"h" + std::to_string(h), sequences[h], counts[h]});
        samples.push_back(s);
    }
    return samples;
}

// Six samples of 12 individuals at 3 microsatellite loci.
std::vector<GenotypeSample> genotype_samples() {
    Draws d{11};
    std::vector<GenotypeSample> samples;
    for (int p = 0; p < 6; ++p) {
        GenotypeSample s{"g" + std::to_string(p), {}};
        for (int i = 0; i < 12; ++i) {
            Individual ind;
            for (int l = 0; l < 3; ++l) {
                ind.first.push_back(100 + d.below(4) + (p % 3));
                ind.second.push_back(100 + d.below(5));
            }
            s.individuals.push_back(ind);
        }
        samples.push_back(s);
    }
    return samples;
}

// What a run leaves: the document, the batch row, the null-distribution
// files (their time and date masked) and the values they list.
struct Outcome {
    int results_type = 0;
    std::string document, rows;
    std::vector<std::string> files;
    std::size_t values = 0;
};

std::string without_times(const std::string& text) {
    static const std::regex creation(R"(File creation time    [^\n]*)");
    static const std::regex duration(R"(\d+ ms)");
    return std::regex_replace(std::regex_replace(text, creation, "File creation time    DATE"), duration,
                              "N ms");
}

Outcome run_with_threads(const std::string& project, bool individual_level, int threads) {
    parallel::set_thread_count(threads);
    Outcome o;
    {
        AmovaSummary summary;
        AmovaRun r(project, 1000, [&](settings& s) {
            s.KeepNullDistrib = 1;
            s.PopSpecificFIS = 1;
            s.PopSpecificFST = 1;
            s.IncludeIndividualLevel = individual_level;
        });
        r.run();
        o.results_type = r.record().resultsType;
        o.document = without_times(r.doc());
        // The row begins with the project's path, in this case's directory.
        o.rows = summary.rows();
        o.rows.replace(0, o.rows.find("p.res/"), "WORK/");
        for (const char* ext : {".va", ".vb", ".vc", ".vd"})
            o.files.push_back(file_exists(std::string("doc") + ext)
                                  ? without_times(read_file(std::string("doc") + ext))
                                  : "");
        for (const std::string& file : o.files) {
            std::istringstream lines(file);
            for (std::string line; std::getline(lines, line);)
                o.values += !line.empty() && (line[0] == '+' || line[0] == '-' || line[0] == '[');
        }
    }
    parallel::set_thread_count(0);
    return o;
}

} // namespace

TEST(AmovaThreads, EveryDesignGivesTheSameBytesWithAnyNumberOfThreads) {
    const Groups one_group = {{"s0", "s1", "s2", "s3", "s4", "s5"}};
    const Groups two_groups = {{"s0", "s1", "s2"}, {"s3", "s4", "s5"}};
    const Groups genotype_group = {{"g0", "g1", "g2", "g3", "g4", "g5"}};
    const Groups genotype_groups = {{"g0", "g1", "g2"}, {"g3", "g4", "g5"}};
    const Groups one_population = {{"g0"}};
    struct Case {
        const char* what;
        std::string project;
        bool individual_level;
        int results_type;
        int null_files;
    };
    const Case cases[] = {
        {"gene copies, one group", project_text(haplotype_samples(), one_group), false, 1, 1},
        {"gene copies, groups", project_text(haplotype_samples(), two_groups), false, 3, 3},
        {"individuals' copies, one group", genotype_project(genotype_samples(), genotype_group), false, 7, 1},
        {"individuals' copies, groups", genotype_project(genotype_samples(), genotype_groups), false, 5, 3},
        {"individuals, one population", genotype_project(genotype_samples(), one_population), true, 6, 1},
        {"individuals, one group", genotype_project(genotype_samples(), genotype_group), true, 2, 3},
        {"individuals, groups", genotype_project(genotype_samples(), genotype_groups), true, 4, 4},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Outcome> outcomes;
        for (int threads : {1, 2, 8}) {
            CaseDirectory dir(k++);
            outcomes.push_back(run_with_threads(c.project, c.individual_level, threads));
        }
        const Outcome& one = outcomes[0];
        ASSERT_EQ(one.results_type, c.results_type);
        // 1000 requested: 1023 permutations a test, each kept and in its file.
        EXPECT_NE(one.document.find("Significance tests (1023 permutations)"), std::string::npos);
        EXPECT_EQ(one.values, 1023u * c.null_files);
        int files = 0;
        for (const std::string& f : one.files)
            files += !f.empty();
        EXPECT_EQ(files, c.null_files);
        EXPECT_NE(one.rows.find("\t1023\t"), std::string::npos) << one.rows;
        for (std::size_t t = 1; t < outcomes.size(); ++t) {
            SCOPED_TRACE(t == 1 ? "2 threads" : "8 threads");
            const Outcome& other = outcomes[t];
            EXPECT_EQ(other.document, one.document);
            EXPECT_EQ(other.rows, one.rows);
            EXPECT_EQ(other.files, one.files);
        }
    }
}

TEST(AmovaThreads, BatchesStayWithinTheirMemory) {
    // One thread reads the index vector itself; more draw 16 permutations a
    // thread ahead unless the copies of two batches (one evaluated while the
    // next is drawn) would pass 8 MB (32-bit) or 256 MB.
    const double budget = sizeof(void*) < 8 ? 8e6 : 256e6;
    EXPECT_EQ(permutation_batch(2000, 1), 1);
    EXPECT_EQ(permutation_batch(2000, 8), 128);
    EXPECT_EQ(permutation_batch(2000, 2), 32);
    EXPECT_EQ(permutation_batch(budget / 8 / 10, 8), 10);
    EXPECT_EQ(permutation_batch(budget / 8, 8), 1);
    EXPECT_EQ(permutation_batch(1e7, 8), sizeof(void*) < 8 ? 1 : 3);
}

TEST(AmovaThreads, PairwiseTestsOfManyPairsGiveTheSameBytesWithAnyNumberOfThreads) {
    // 28 samples: 378 pairs of 12 permutations each (10 requested), so that
    // one batch of permutations holds those of many pairs and the pairs
    // being tested come round again, with the pairwise differences tested
    // beside the FSTs.
    Draws d{23};
    std::vector<std::string> sequences(10);
    for (std::string& s : sequences)
        for (int k = 0; k < 12; ++k)
            s += "ACGT"[d.below(4)];
    std::vector<Sample> samples;
    Groups one_group(1);
    for (int p = 0; p < 28; ++p) {
        std::vector<int> counts(10, 0);
        for (int c = 0; c < 5 + p % 4; ++c)
            ++counts[(d.below(6) + p / 3) % 10];
        Sample s{"s" + std::to_string(p), {}};
        for (int h = 0; h < 10; ++h)
            if (counts[h] > 0) s.haplotypes.push_back({"h" + std::to_string(h), sequences[h], counts[h]});
        samples.push_back(s);
        one_group[0].push_back(s.name);
    }
    const std::string project = project_text(samples, one_group);
    std::vector<std::string> documents;
    for (int threads : {1, 2, 8}) {
        CaseDirectory dir(threads);
        parallel::set_thread_count(threads);
        AmovaRun r(project, 0, [](settings& s) {
            s.TaskNumber = TASK_PAIRWISE_FST;
            s.HaplAMOVA = 0;
            s.ComputePairwiseFST = 1;
            s.PrintMissIntermatchs = 1;
            s.PrintFstVals = 1;
            s.NumPermutationsFST = 10;
        });
        r.run();
        parallel::set_thread_count(0);
        documents.push_back(without_times(r.doc()));
    }
    const std::size_t tests = documents[0].find("Number of permutations : 12");
    ASSERT_NE(tests, std::string::npos) << documents[0];
    EXPECT_EQ(documents[1], documents[0]);
    EXPECT_EQ(documents[2], documents[0]);
}
