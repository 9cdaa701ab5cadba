// The allele-frequency exports, against counts of the project text.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "popgen/popgen.h"
#include "sumstats/sfs.h"
#include "support/project_fixture.h"

namespace {
// A project read as a run reads it, its samples analysed for the standard
// indices, which store each sample's allele frequencies.
struct ExportRun {
    // The analysis runs only when the text was read, so a test has to assert read.result before it
    // calls exports(). The allele data base is global and outlives a run: emptying it after the
    // read and before compute_stuff leaves it holding the alleles of this project alone.
    explicit ExportRun(const std::string& text) : read(text, TASK_STANDARD_INDICES) {
        PopGenetics::globalAllelicDB.destroy();
        if (read.result) read.project.samples->compute_stuff(&read.project, read.project.Settings);
    }
    // Uses the settings as they stand at the time of the call, so a test can change AppendResults
    // between two exports of the same run.
    void exports() { read.project.samples->computeAndOutputAlleFreqPerPop(read.project.Settings); }
    // Folder and name are joined with nothing between them, so the folder string has to end in its
    // own separator. The population names and the tables per locus are looked for here, the list
    // of all loci in the project folder.
    std::string results(const std::string& name) const {
        return read_file(sfs_detail::results_folder(read.project.Settings) + name);
    }
    std::string project_folder(const std::string& name) const {
        return read_file(std::string(read.project.Settings.ProjectDirectory.c_str()) + name);
    }
    project_fixture::ReadProject read;
};

// The first sample has 1 copy of T and 2 of A, hence 1/3 and 2/3; the second has A alone, hence 1
// and 0. T is given first so that A heading the exports shows a sort, not the input order.
const std::string t_and_a =
    project_fixture::standard_project({{"first", "h1 1 T\nh2 2 A\n"}, {"second sample", "h3 2 A\n"}}, false);
} // namespace

TEST(AlleleFrequencyExports, TwoSamplesOfOneLocus) {
    ExportRun run(t_and_a);
    ASSERT_EQ(run.read.result, 1) << run.read.log.text();
    run.read.project.Settings.AppendResults = 0;
    run.exports();
    EXPECT_EQ(run.results("PopNames.txt"), "Pop_1\tfirst\nPop_2\tsecond sample\n");
    EXPECT_EQ(run.project_folder("AllAlleleFreqs.txt"),
              "Locus_1\tA\t0.66667\t1\t\nLocus_1\tT\t0.33333\t0\t\n");
    // Each column is 12 characters wide, so a line takes 3 * 12 + 1 = 37 with its newline; the
    // size checks below count in these lines.
    EXPECT_EQ(run.results("AllFreqLocus_1.txt"), "      Allele       Pop_1       Pop_2\n"
                                                 "           A     0.66667     1.00000\n"
                                                 "           T     0.33333     0.00000\n");
    // The data base's list is left sorted.
    EXPECT_STREQ(PopGenetics::globalAllelicDB.loci.table[0]->alleles.table[0]->name.c_str(), "A");

    // Created anew without the append flag, extended with it; the names are
    // always rewritten.
    run.exports();
    // Three lines, the header and two alleles: the second export replaced the first.
    EXPECT_EQ(run.results("AllFreqLocus_1.txt").size(), 3u * 37);
    run.read.project.Settings.AppendResults = 1;
    run.exports();
    // The appended block repeats its header, so 3 + 3 lines.
    EXPECT_EQ(run.results("AllFreqLocus_1.txt").size(), 6u * 37);
    EXPECT_EQ(run.project_folder("AllAlleleFreqs.txt"),
              "Locus_1\tA\t0.66667\t1\t\nLocus_1\tT\t0.33333\t0\t\n"
              "Locus_1\tA\t0.66667\t1\t\nLocus_1\tT\t0.33333\t0\t\n");
    EXPECT_EQ(run.results("PopNames.txt"), "Pop_1\tfirst\nPop_2\tsecond sample\n");
}

TEST(AlleleFrequencyExports, AnAlleleNoSampleShowedHasFrequencyZero) {
    ExportRun run(t_and_a);
    ASSERT_EQ(run.read.result, 1);
    run.read.project.Settings.AppendResults = 0;
    // Listed in the cross-sample data base with no frequency stored for any
    // sample; a long name widens its own field.
    PopGenetics::globalAllelicDB.InsertAllPos(0, my_string("VERYLONGALLELE"), 0.0);
    run.exports();
    // The inserted allele gets a line with a plain 0 for both samples, sorted after T.
    EXPECT_EQ(run.project_folder("AllAlleleFreqs.txt"),
              "Locus_1\tA\t0.66667\t1\t\nLocus_1\tT\t0.33333\t0\t\nLocus_1\tVERYLONGALLELE\t0\t0\t\n");
    // The name has 14 characters, more than the 12 of its column. The newline right before it in
    // the searched text shows that it is neither cut nor padded, while both numbers keep their
    // width of 12.
    EXPECT_NE(run.results("AllFreqLocus_1.txt").find("\nVERYLONGALLELE     0.00000     0.00000\n"),
              std::string::npos);
}

TEST(AlleleFrequencyExports, GroupPassFilesCarryTheirPrefix) {
    ExportRun run(t_and_a);
    ASSERT_EQ(run.read.result, 1);
    // Set after the analysis, so only the export sees the samples as a group pass.
    run.read.project.samples->pooled = true;
    run.exports();
    const std::string R = sfs_detail::results_folder(run.read.project.Settings);
    EXPECT_TRUE(file_exists(R + "gr_PopNames.txt"));
    EXPECT_TRUE(file_exists(R + "gr_AllFreqLocus_1.txt"));
    EXPECT_TRUE(file_exists(std::string(run.read.project.Settings.ProjectDirectory.c_str()) +
                            "gr_AllAlleleFreqs.txt"));
    EXPECT_FALSE(file_exists(R + "PopNames.txt"));
    EXPECT_FALSE(file_exists(R + "AllFreqLocus_1.txt"));
}

TEST(AlleleFrequencyExports, MicrosatelliteGenotypesMatchTheirCounts) {
    // Individuals: id, count, the first gene copy of each locus, then the
    // second; "?" is missing and not counted.
    const std::vector<std::pair<std::string, std::vector<std::string>>> samples = {
        {"north", {"i1 1 10 12", "14 12", "i2 2 10 ?", "10 13", "i3 1 11 15", "14 15"}},
        {"south", {"j1 3 20 13", "10 12", "j2 1 14 13", "14 13"}}};
    std::string text =
        "[Profile]\nTitle=\"m\"\nNbSamples=2\nDataType=MICROSAT\nGenotypicData=1\nGameticPhase=0\n"
        "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    // counts[p][locus][allele], copies[p][locus]
    std::vector<std::vector<std::map<std::string, int>>> counts(2,
                                                                std::vector<std::map<std::string, int>>(2));
    std::vector<std::vector<int>> copies(2, std::vector<int>(2, 0));
    for (int p = 0; p < 2; ++p) {
        int individuals = 0;
        std::string block;
        // An individual takes two strings, one for each of its gene copies.
        for (std::size_t i = 0; i < samples[p].second.size(); i += 2) {
            std::istringstream first(samples[p].second[i]), second(samples[p].second[i + 1]);
            std::string id, a;
            int count = 0;
            first >> id >> count;
            individuals += count;
            // Both streams keep their place, so each turn takes the next locus from the two lines
            // together. In "north", allele 10 of locus 1 gets 1 from i1 and 2 + 2 from i2: 5 of 8
            // copies.
            for (int l = 0; l < 2; ++l)
                for (std::istringstream* line : {&first, &second}) {
                    *line >> a;
                    // Skipped before both sums, so missing copies also leave the divisor: "north"
                    // has 6 copies at locus 2, not 8.
                    if (a == "?") continue;
                    counts[p][l][a] += count;
                    copies[p][l] += count;
                }
            block += samples[p].second[i] + "\n   " + samples[p].second[i + 1] + "\n";
        }
        // The sample size is given in individuals, 4 for each sample here, not in gene copies.
        text += "SampleName=\"" + samples[p].first + "\"\nSampleSize=" + std::to_string(individuals) +
                "\nSampleData={\n" + block + "}\n";
    }
    ExportRun run(text);
    ASSERT_EQ(run.read.result, 1) << run.read.log.text();
    run.read.project.Settings.AppendResults = 0;
    run.exports();
    int lines = 0;
    std::istringstream all(run.project_folder("AllAlleleFreqs.txt"));
    for (std::string line; std::getline(all, line); ++lines) {
        std::istringstream fields(line);
        std::string locus, allele;
        double f[2];
        fields >> locus >> allele >> f[0] >> f[1];
        // Drops the six characters of "Locus_" and turns the number from 1 into index 0.
        const int l = std::stoi(locus.substr(6)) - 1;
        for (int p = 0; p < 2; ++p) {
            // The missing-data allele was never counted, so its line must show a frequency that
            // rounds to 0 copies.
            const int expected = counts[p][l].count(allele) ? counts[p][l].at(allele) : 0;
            // Rounding absorbs the digits lost in print: 2 of 6 copies is written 0.33333, and
            // 0.33333 * 6 = 1.99998 gives 2.
            EXPECT_EQ(std::lround(f[p] * copies[p][l]), expected) << line;
        }
    }
    // Locus 1: 10, 11, 14, 20; locus 2: 12, 13, 15 and the missing-data allele.
    EXPECT_EQ(lines, 8);
    for (int l = 0; l < 2; ++l) {
        std::istringstream table(run.results("AllFreqLocus_" + std::to_string(l + 1) + ".txt"));
        std::string line;
        // The header line holds no frequencies and is passed over.
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string allele;
            double f[2];
            fields >> allele >> f[0] >> f[1];
            for (int p = 0; p < 2; ++p) {
                const int expected = counts[p][l].count(allele) ? counts[p][l].at(allele) : 0;
                EXPECT_EQ(std::lround(f[p] * copies[p][l]), expected) << line;
            }
        }
    }
}
