// The summary-statistics table: the reading of definitions lines, the header
// and rows of the passes of a batch, and the output file.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run/qelestart.h"
#include "sumstats/sumstat.h"
#include "support/project_fixture.h"
#include "support/test_files.h"

namespace {
// Every selection flag of the table, by its keyword.
std::map<std::string, bool*> flags_of(TSumStat& t) {
    // The map holds pointers into t, so reading a flag through it shows the table's present state,
    // and the map must not outlive t.
    std::map<std::string, bool*> flags;
    // Position matters here: the stem at index k names the columns of sample_statistics[k], so
    // this list has to follow the order of that array.
    const char* stems[] = {"K", "H", "S", "TAJIMAD", "FUFS", "PI", "GW", "NGW", "RANGE"};
    for (int k = 0; k < TSumStat::number_of_sample_statistics; ++k) {
        TSumStat::SampleColumns& c = t.sample_statistics[k];
        const std::string stem = stems[k];
        flags["ALL_" + stem] = &c.all.selected;
        // PI has no ALLSD_ keyword and, below, NGW has no TOT_ keyword. Registering them would
        // make the all-keywords test expect flags that no definitions line is meant to set.
        if (stem != "PI") flags["ALLSD_" + stem] = &c.allsd.selected;
        flags["MEAN_" + stem] = &c.mean.selected;
        flags["SD_" + stem] = &c.sd.selected;
        if (stem != "NGW") flags["TOT_" + stem] = &c.total.selected;
    }
    flags["PRIVATE_S"] = &t.PRIVATE_S.selected;
    flags["GLOBAL_FSTAT"] = &t.GLOBAL_FSTAT;
    flags["GLOBALSD_FSTAT"] = &t.GLOBALSD_FSTAT;
    flags["PAIRWISE_FST"] = &t.PAIRWISE_FST.selected;
    flags["PAIRWISE_PI"] = &t.PAIRWISE_PI.selected;
    flags["PAIRWISE_DMUSQR"] = &t.PAIRWISE_DMUSQR.selected;
    // As with the stems, the index ties each keyword to linkage[k], so the order here has to match
    // the array's.
    const char* linkage[] = {"MEAN_ALL_DPRIME", "MEAN_ALL_R2", "ALL_ADJ_DPRIME", "ALL_ADJ_R2",
                             "MEAN_ADJ_DPRIME", "MEAN_ADJ_R2", "FLANK_DPRIME",   "FLANK_R2"};
    for (int k = 0; k < TSumStat::number_of_linkage_statistics; ++k)
        flags[linkage[k]] = &t.linkage[k].selected;
    flags["POP_LEVEL"] = &t.pop_level;
    flags["GROUP_LEVEL"] = &t.group_level;
    return flags;
}

// Keywords come back in the map's sorted order, not in the order of the definitions line. Expected
// lists must therefore be sorted: "PRIVATE_S TOT_PI FLANK_R2" is compared with FLANK_R2,
// PRIVATE_S, TOT_PI.
std::vector<std::string> selected(TSumStat& t) {
    std::vector<std::string> on;
    for (const auto& [keyword, flag] : flags_of(t))
        if (*flag) on.push_back(keyword);
    return on;
}

void add(MY_TArrayAsVector<double>& list, const std::vector<double>& values) {
    for (double v : values)
        list.Add(v);
}

// A table whose selection comes from a definitions file with these lines.
struct Table {
    // The definitions go through a real file, so the tests cover readDefSSFile as well as the
    // selection it leaves behind.
    explicit Table(const std::string& definitions) {
        write_file("ssdefs.txt", definitions);
        t.readDefSSFile("ssdefs.txt");
        t.in_use = true;
    }
    // One pass of a project: the run's calls around the analyses that fill
    // the table.
    void pass(bool group, TDataType type, bool first_project, const std::function<void(TSumStat&)>& fill) {
        // The order matters: the header comes after fill because the number of columns follows
        // from the number of values. Three values under ALL_H, for instance, give H_1 to H_3.
        t.start_pass(group);
        fill(t);
        // Only the first project builds header_text. If a later project's columns differ, its
        // header line goes into statistics_text just above its row.
        if (first_project) t.outputHeader(type);
        t.outputStats(type);
    }
    TSumStat t;
};
} // namespace

TEST(SummaryStatisticsTable, DefinitionLinesSelectTheirKeywords) {
    struct Case {
        const char* line;
        std::vector<std::string> expected;
    };
    // The lines pin down the matching rules: ALLSD_K must not also select ALL_K or SD_K, whose
    // letters overlap with it; "#" cuts off the rest of the line; case is ignored; and a keyword
    // counts even inside a longer word.
    const std::vector<Case> cases = {
        {"ALLSD_K", {"ALLSD_K"}},
        {"ALLSD_K SD_K", {"ALLSD_K", "SD_K"}},
        {"#ALL_K", {}},
        {"all_k", {"ALL_K"}},
        {"MEAN_H   # TOT_H", {"MEAN_H"}},
        {"xxPAIRWISE_FSTyy and group_level", {"GROUP_LEVEL", "PAIRWISE_FST"}},
        {"ALLSD_TAJIMAD ALLSD_FUFS", {"ALLSD_FUFS", "ALLSD_TAJIMAD"}},
        {"MEAN_NGW", {"MEAN_NGW"}},
        {"PRIVATE_S TOT_PI FLANK_R2", {"FLANK_R2", "PRIVATE_S", "TOT_PI"}},
    };
    for (const Case& c : cases) {
        // Each line gets a fresh table, since flags set by one case would otherwise show up in the
        // next.
        TSumStat t;
        t.checkForStat(c.line);
        EXPECT_EQ(selected(t), c.expected) << c.line;
    }
    // Every keyword the front end writes, one per line, and nothing else.
    std::string all;
    // This table only supplies the keyword names and their count; its own flags are never set.
    TSumStat reference;
    for (const auto& [keyword, flag] : flags_of(reference))
        all += keyword + "\n";
    Table table("List of summary statistics to compute\n-----\n" + all);
    EXPECT_EQ(selected(table.t).size(), flags_of(reference).size());
    // A new reading clears the earlier selection; a missing file selects
    // nothing.
    table.t.readDefSSFile("absent.txt");
    EXPECT_TRUE(selected(table.t).empty());
}

TEST(SummaryStatisticsTable, BothLevelsMakeOneLineGroupColumnsFirst) {
    Table table("POP_LEVEL\nGROUP_LEVEL\nALL_H\nMEAN_H\nMEAN_S\nALL_RANGE\n");
    // Both lambdas take their data by value. The inner one is called after this one has returned,
    // so a reference to h or mean would dangle.
    auto fill = [](std::vector<double> h, double mean) {
        return [=](TSumStat& t) {
            add(t.sample_statistics[TSumStat::STAT_H].all.values, h);
            t.sample_statistics[TSumStat::STAT_H].mean.set(mean);
            t.sample_statistics[TSumStat::STAT_S].mean.set(7);
        };
    };
    table.pass(true, DNA, true, fill({0.5, 0.25}, 0.375));
    // With both levels selected, the group pass leaves header_text empty; the population pass that
    // follows completes the single line.
    EXPECT_EQ(table.t.header_text, "");
    table.pass(false, DNA, true, fill({0.1, 0.2, 0.3}, 0.2));
    // The "gr_" prefix keeps the two levels apart, and each level numbers its own values: two for
    // the groups, three for the populations. Every column ends in a tab, the last one included.
    EXPECT_EQ(table.t.header_text, "gr_H_1\tgr_H_2\tgr_mean_H\tgr_mean_S\tH_1\tH_2\tH_3\tmean_H\tmean_S\t\n");
    EXPECT_EQ(table.t.statistics_text, "0.5\t0.25\t0.375\t7\t0.1\t0.2\t0.3\t0.2\t7\t\n");
}

TEST(SummaryStatisticsTable, ColumnsFollowTheDataType) {
    Table table("POP_LEVEL\nALL_S\nPRIVATE_S\nALL_PI\nALL_GW\nMEAN_NGW\nSD_NGW\nTOT_RANGE\nALL_K\n");
    // The fill supplies values for every selected statistic whatever the data type, so a column
    // absent from a header below was left out because of the type, not for want of data.
    auto fill = [](TSumStat& t) {
        add(t.sample_statistics[TSumStat::STAT_S].all.values, {3, 4});
        add(t.PRIVATE_S.values, {1, 0});
        add(t.sample_statistics[TSumStat::STAT_PI].all.values, {1.5, 2.5});
        add(t.sample_statistics[TSumStat::STAT_GW].all.values, {0.8, 0.6});
        add(t.sample_statistics[TSumStat::STAT_NGW].all.values, {0.2, 0.4, 0.9});
        add(t.sample_statistics[TSumStat::STAT_K].all.values, {2, 5});
        t.sample_statistics[TSumStat::STAT_RANGE].total.set(11);
    };
    table.pass(false, DNA, true, fill);
    // DNA drops the GW, NGW and range columns although they are selected and filled. The columns
    // keep the table's own order: K comes first though ALL_K is the last definition.
    EXPECT_EQ(table.t.header_text, "K_1\tK_2\tS_1\tS_2\tprS_1\tprS_2\tPi_1\tPi_2\t\n");
    table.t.resetComputationFlags();
    Table rflp("POP_LEVEL\nPRIVATE_S\nALL_S\n");
    rflp.pass(false, RFLP, true, fill);
    // For RFLP data the private-site columns disappear while the S columns stay.
    EXPECT_EQ(rflp.t.header_text, "S_1\tS_2\t\n");

    // Microsatellites: no S column; the modified index's mean and s.d. are
    // the row's own, over its three values.
    Table micro("POP_LEVEL\nALL_S\nALL_GW\nMEAN_NGW\nSD_NGW\nTOT_RANGE\n");
    micro.pass(false, MICROSAT, true, fill);
    EXPECT_EQ(micro.t.header_text, "GW_1\tGW_2\tmean_NGW\tsd_NGW\ttot_R\t\n");
    // The mean is 0.5. The squared deviations 0.09, 0.01 and 0.16 sum to 0.26, and dividing by n -
    // 1 = 2 gives a variance of 0.13, so the s.d. is about 0.360555.
    const double mean = (0.2 + 0.4 + 0.9) / 3;
    const double sd = std::sqrt(
        ((0.2 - mean) * (0.2 - mean) + (0.4 - mean) * (0.4 - mean) + (0.9 - mean) * (0.9 - mean)) / 2);
    // The expected row is built with a stream's default formatting, six significant digits,
    // because the comparison is on text and not on numbers.
    std::ostringstream row;
    row << 0.8 << "\t" << 0.6 << "\t" << mean << "\t" << sd << "\t" << 11 << "\t\n";
    EXPECT_EQ(micro.t.statistics_text, row.str());
}

TEST(SummaryStatisticsTable, EqualValuesHaveNoSpread) {
    // Three samples of one modified index: their s.d. is 0, not the rounding
    // that a sum of squares less the square of the sum leaves (4.6e-09).
    Table micro("POP_LEVEL\nMEAN_NGW\nSD_NGW\n");
    micro.pass(false, MICROSAT, true, [](TSumStat& t) {
        add(t.sample_statistics[TSumStat::STAT_NGW].all.values, {0.3, 0.3, 0.3});
    });
    EXPECT_EQ(micro.t.header_text, "mean_NGW\tsd_NGW\t\n");
    EXPECT_EQ(micro.t.statistics_text, "0.3\t0\t\n");
}

TEST(SummaryStatisticsTable, PairwiseColumnsNameTheLowerTriangle) {
    Table table("POP_LEVEL\nPAIRWISE_FST\nPAIRWISE_DMUSQR\n");
    table.pass(false, STANDARD, true, [](TSumStat& t) {
        // Each value spells out its own pair: 3.2 belongs to samples 3 and 2. A value under the
        // wrong label would therefore be visible. Five samples give 5 * 4 / 2 = 10 values.
        for (int a = 2; a <= 5; ++a)
            for (int b = 1; b < a; ++b)
                t.PAIRWISE_FST.values.Add(a + b / 10.0);
        // A single value means two samples, so this list gets only the label 2_1 even though the
        // FST list beside it covers five samples.
        add(t.PAIRWISE_DMUSQR.values, {0.5});
    });
    EXPECT_EQ(table.t.header_text, "FST_2_1\tFST_3_1\tFST_3_2\tFST_4_1\tFST_4_2\tFST_4_3\tFST_5_1\tFST_5_2\t"
                                   "FST_5_3\tFST_5_4\tDMUSQ_2_1\t\n");
    EXPECT_EQ(table.t.statistics_text, "2.1\t3.1\t3.2\t4.1\t4.2\t4.3\t5.1\t5.2\t5.3\t5.4\t0.5\t\n");
}

TEST(SummaryStatisticsTable, AProjectKeepsNoValueOfTheProjectBefore) {
    Table table("POP_LEVEL\nMEAN_H\nGLOBAL_FSTAT\nMEAN_ALL_R2\n");
    table.pass(false, STANDARD, true, [](TSumStat& t) {
        t.sample_statistics[TSumStat::STAT_H].mean.set(0.5);
        t.FST.set(0.125);
        add(t.linkage[TSumStat::MEAN_ALL_R2].values, {0.75});
    });
    // The second project computes none of them: its mean is "NA", its row
    // has no FST and no linkage column, so it gets its own header line.
    table.pass(false, STANDARD, false, [](TSumStat&) {});
    EXPECT_EQ(table.t.header_text, "mean_H\tmean_R2_1\tFST\t\n");
    EXPECT_EQ(table.t.statistics_text, "0.5\t0.75\t0.125\t\nmean_H\t\nNA\t\n");
}

TEST(SummaryStatisticsTable, ARowWithOtherColumnsGetsItsOwnHeaderLine) {
    Table table("POP_LEVEL\nALL_K\n");
    auto samples = [](std::vector<double> k) {
        return [=](TSumStat& t) { add(t.sample_statistics[TSumStat::STAT_K].all.values, k); };
    };
    table.pass(false, STANDARD, true, samples({2, 3}));
    table.pass(false, STANDARD, false, samples({4, 5}));
    table.pass(false, STANDARD, false, samples({1, 2, 3}));
    // The fourth row repeats no header because its three columns match the header line written
    // last, not the two columns of header_text.
    table.pass(false, STANDARD, false, samples({6, 7, 8}));
    EXPECT_EQ(table.t.header_text, "K_1\tK_2\t\n");
    EXPECT_EQ(table.t.statistics_text, "2\t3\t\n4\t5\t\nK_1\tK_2\tK_3\t\n1\t2\t3\t\n6\t7\t8\t\n");
}

TEST(SummaryStatisticsTable, TextsHaveNoLengthLimit) {
    // Rows and header of more than 1,001,100 characters each.
    Table table("POP_LEVEL\nMEAN_ALL_DPRIME\n");
    const int values = 120000;
    table.pass(false, STANDARD, true, [&](TSumStat& t) {
        MY_TArrayAsVector<double>& list = t.linkage[TSumStat::MEAN_ALL_DPRIME].values;
        // Room for all the values is made up front; the row's length checked below shows that this
        // adds no values of its own.
        list.Reallocate(values);
        for (int i = 0; i < values; ++i)
            list.Add(0.123457);
    });
    // "0.123457" and its tab take 9 characters, so the row has 9 * 120,000 characters plus the
    // newline, 1,080,001 in all.
    EXPECT_EQ(table.t.statistics_text.size(), 9u * values + 1);
    EXPECT_GT(table.t.header_text.size(), 1001100u);
    EXPECT_EQ(table.t.header_text.substr(table.t.header_text.size() - 16), "mean_D'_120000\t\n");
}

TEST(SummaryStatisticsTable, WriteModes) {
    Table table("POP_LEVEL\nMEAN_K\n");
    table.pass(false, STANDARD, true, [](TSumStat& t) { t.sample_statistics[TSumStat::STAT_K].mean.set(3); });
    table.t.output_path = "ssOutput.txt";
    struct Case {
        int what;
        bool append;
        std::string before, after;
    };
    // Code 1 writes header and rows, 2 the header alone, 0 the rows alone and 3 neither. Without
    // append the old content goes even when nothing is written, as the fourth case shows.
    const std::vector<Case> cases = {
        {1, false, "old\n", "mean_K\t\n3\t\n"},
        {2, false, "old\n", "mean_K\t\n"},
        {0, false, "old\n", "3\t\n"},
        {3, false, "old\n", ""},
        {1, true, "old\n", "old\nmean_K\t\n3\t\n"},
        {3, true, "old\n", "old\n"},
    };
    for (const Case& c : cases) {
        // The file is reset for each case, but the table is not: its texts must survive a write,
        // or the later cases would find nothing to output.
        write_file("ssOutput.txt", c.before);
        table.t.append = c.append;
        table.t.writeToFile(c.what);
        EXPECT_EQ(read_file("ssOutput.txt"), c.after) << c.what << " " << c.append;
    }
}

namespace {
// The below-diagonal cells of the pairwise FST matrix of a result document,
// row by row.
std::vector<double> fst_cells(const std::string& document) {
    std::vector<double> cells;
    // If the title is missing, find returns npos and substr throws, so the test fails here instead
    // of comparing an empty list.
    std::istringstream in(document.substr(document.find("Population pairwise FSTs")));
    int row = 1;
    for (std::string line; std::getline(in, line) && row <= 20;) {
        const std::vector<double> x = project_fixture::numbers_in(line);
        // A matrix row holds its label, its off-diagonal cells and the diagonal: row 3 has four
        // numbers and starts with 3. Other lines are skipped, and the size test comes first so
        // that x[0] exists.
        if (x.size() != static_cast<std::size_t>(row + 1) || x[0] != row) continue;
        // Starting at 1 passes over the label and stopping before row leaves out the diagonal, so
        // row 1 adds nothing. The cells come out as 2_1, 3_1, 3_2 and so on, the order of the
        // table's columns.
        for (int c = 1; c < row; ++c)
            cells.push_back(x[c]);
        ++row;
    }
    return cells;
}

std::vector<double> row_values(const std::string& line) {
    std::vector<double> x;
    std::istringstream in(line);
    // The tab that ends a row yields no empty last field, because getline then finds nothing left
    // to read. A field such as "NA" would make stod throw.
    for (std::string field; std::getline(in, field, '\t');)
        x.push_back(std::stod(field));
    return x;
}
} // namespace

TEST(SummaryStatisticsTable, ABatchWritesAHeaderAndARowPerProject) {
    write_file("qel_run.qes",
               "[Setting for Calculations]\nTaskNumber=1536\nHaplAMOVA=1\nXMLOutput=0\nComputePairwiseFST=1\n"
               "NumPermutationsAMOVA=0\nNumPermutationsFST=0\nPrintFstVals=1\n");
    using project_fixture::standard_project;
    // Five samples in one group: the structure gives the run an AMOVA, and with it the global FST
    // column ahead of the ten pairwise ones.
    write_file("five.qep", standard_project({{"a", "h1 3 1\nh2 1 2\n"},
                                             {"b", "h3 1 1\nh4 3 2\n"},
                                             {"c", "h5 2 1\nh6 2 3\n"},
                                             {"d", "h7 4 3\n"},
                                             {"e", "h8 1 1\nh9 1 2\nh10 2 3\n"}},
                                            false) +
                               "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={"
                               "\n\"a\"\n\"b\"\n\"c\"\n\"d\"\n\"e\"\n}\n");
    // No structure: no AMOVA, so no FST column.
    write_file(
        "three.qep",
        standard_project({{"x", "h1 3 1\nh2 1 2\n"}, {"y", "h3 4 2\n"}, {"z", "h4 2 1\nh5 2 2\n"}}, false));
    // One sample: no pairwise comparison, so no value of the project before.
    write_file("single.qep", standard_project({{"w", "h1 2 1\nh2 2 2\n"}}, false));
    write_file("ssdefs.txt", "POP_LEVEL\nPAIRWISE_FST\n#ALL_K\nGLOBAL_FSTAT\n");
    // SumStat is the shared table that the run itself fills, so its selection and in_use have to
    // be set before qelestart is called.
    SumStat.readDefSSFile("ssdefs.txt");
    SumStat.in_use = true;
    SumStat.output_path = (working_dir() + "ssOutput.txt").c_str();
    write_file("qel_run.txt",
               working_dir() +
                   "\nuse_interf_settings\nfive.qep\n0\n0\nthree.qep\n0\n0\nsingle.qep\n0\n0\nend\n");
    qelestart(working_dir().c_str());
    SumStat.append = true;
    SumStat.writeToFile(1);
    // The table outlives this test, so it is switched off again for whatever runs next in the same
    // process.
    SumStat.in_use = false;

    const std::vector<std::string> lines = read_lines("ssOutput.txt");
    // Each of the three projects has different columns, so each brings a header line and a row: 3
    // * 2 = 6 lines. The single sample has no columns, which leaves its two lines empty.
    ASSERT_EQ(lines.size(), 6u) << read_file("ssOutput.txt");
    EXPECT_EQ(
        lines[0],
        "FST\tFST_2_1\tFST_3_1\tFST_3_2\tFST_4_1\tFST_4_2\tFST_4_3\tFST_5_1\tFST_5_2\tFST_5_3\tFST_5_4\t");
    EXPECT_EQ(lines[2], "FST_2_1\tFST_3_1\tFST_3_2\t");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");
    const std::vector<double> five = fst_cells(read_file("five.res/five.htm"));
    const std::vector<double> three = fst_cells(read_file("three.res/three.htm"));
    ASSERT_EQ(five.size(), 10u);
    ASSERT_EQ(three.size(), 3u);
    // The AMOVA's fixation index, then the pairwise values.
    const std::string amova = read_file("five.res/five.htm");
    // The search starts at the AMOVA title so that an earlier "FST : " cannot match. If the title
    // is missing, the search starts at npos and also returns npos, which the next check catches.
    const std::size_t fst_at = amova.find("FST : ", amova.find("AMOVA design and results"));
    ASSERT_NE(fst_at, std::string::npos) << amova;
    // The offset 6 is the length of "FST : ". stod reads the number at the start of the piece and
    // ignores the text behind it.
    std::vector<double> fst_then_pairs = {std::stod(amova.substr(fst_at + 6, 20))};
    fst_then_pairs.insert(fst_then_pairs.end(), five.begin(), five.end());
    for (auto [line, cells] : {std::pair{lines[1], fst_then_pairs}, std::pair{lines[3], three}}) {
        const std::vector<double> row = row_values(line);
        ASSERT_EQ(row.size(), cells.size()) << line;
        // Both sides are read back from printed, rounded text, so they may differ by up to half a
        // unit in the fifth decimal.
        for (std::size_t i = 0; i < row.size(); ++i)
            EXPECT_NEAR(row[i], cells[i], 5e-6) << i;
    }
}
