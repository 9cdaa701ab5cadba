// A stop that lands inside the loop of a section standing in an element of
// the XML result document: the element is closed after the stop marker, no
// row of the section follows the marker, the document stays well-formed
// (and the HTML one whole), and a run appended to it keeps it so. The same
// source runs in the console build and in the front end's build of the
// engine, whose Stop raises the stop flag through its progress report; the
// console programs are stopped by the terminate signal below.
//
// The sections whose loop a stop can leave inside their element are the
// scan for loci under selection's table of loci and its table of quantiles:
// each row is a kernel estimate over the simulated loci, which looks at the
// stop itself. The simulated pairs are read from a file written here, as
// many as make an estimate look at the stop inside its sums.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <thread>

#include <sys/wait.h>

#include "settings/settings.h"
#include "support/project_fixture.h"
#include "support/test_files.h"

#ifdef QELECORE64_PATH
#include "run/console_programs.h"
#endif

using namespace project_fixture;

namespace {

// Four haploid samples of 20 gene copies at `loci` microsatellites in two
// groups of two: allele sizes drawn from a fixed series, larger in the
// second group and a little larger in the second sample of each group, so
// that the loci differ between groups (FCT) and within them (FSC).
std::string four_samples_project(int loci) {
    std::string text = "[Profile]\nTitle=\"stopped scan\"\nNbSamples=4\nDataType=MICROSAT\nGenotypicData=0\n"
                       "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    unsigned state = 2024u;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % 1000;
    };
    for (int s = 0; s < 4; ++s) {
        text += "SampleName=\"p" + std::to_string(s) + "\"\nSampleSize=20\nSampleData={\n";
        for (int i = 0; i < 20; ++i) {
            text += "c" + std::to_string(s) + "_" + std::to_string(i) + " 1";
            for (int l = 0; l < loci; ++l) {
                int allele = 100 + 2 * static_cast<int>(next() % 4);
                if (s >= 2 && next() % 3 != 0) allele += 4;
                if (s % 2 == 1 && next() % 3 == 0) allele += 2;
                text += " " + std::to_string(allele);
            }
            text += "\n";
        }
        text += "}\n";
    }
    return text + "[[Structure]]\nStructureName=\"two groups\"\nNbGroups=2\nGroup={\n\"p0\"\n\"p1\"\n}\n"
                  "Group={\n\"p2\"\n\"p3\"\n}\n";
}

// `count` simulated pairs (FST, heterozygosity between samples), written as
// the scan reads a file of them: a header line, then per locus FST first and
// the heterozygosity in the third field (island model) or the fifth
// (hierarchical model). The heterozygosities spread evenly over [0, 1.1],
// the FSTs over [0.02, 0.5].
void write_simulated_pairs(const std::string& path, int count, bool hierarchical) {
    std::string text = "FST\tx\tHet\tx\tHet\tx\tx\n";
    char line[160];
    for (int k = 0; k < count; ++k) {
        const double het = 1.1 * (k + 0.5) / count;
        const double u = k * 0.6180339887 - static_cast<int>(k * 0.6180339887);
        const double fst = 0.02 + 0.48 * u * u;
        if (hierarchical)
            std::snprintf(line, sizeof line, "%.6f\t0.1\t0.1\t0.5\t%.6f\t0.5\t1\n", fst, het);
        else
            std::snprintf(line, sizeof line, "%.6f\t0.5\t%.6f\t0.5\t1\n", fst, het);
        text += line;
    }
    write_file(path, text);
}

// The settings of a scan of the pairs in `pairs`.
void ask_scan(settings& s, const std::string& pairs, int count, bool hierarchical) {
    s.DetectSelectedLoci = 1;
    s.UseHierarchicalIslandModel = hierarchical ? 1 : 0;
    s.UseSimFileForFDist2 = 1;
    s.SimFileNameForFDist2 = pairs.c_str();
    s.NumberOfSimsForFDist2 = count;
    s.NumberOfDemesForFDist2 = 10;
    s.NumberOfGroupsForFDist2 = 2;
    s.DistanceMethodAMOVA = 0;
}

const char* const stop_line = "STOPPED BY THE USER HERE";

// A row of the table of loci (locus number, heterozygosity and FST with 8
// decimals) and a row of the table of quantiles (heterozygosity with 6
// decimals, then seven quantiles or blanks).
const std::regex locus_row(R"(\n +\d+ +-?\d+\.\d{8} +-?\d+\.\d{8} )");
const std::regex quantile_row(R"(\n +-?\d+\.\d{6}( +-?\d+\.\d{6}| {12}){7}\n)");

int count_matches(const std::string& text, const std::regex& row) {
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), row), std::sregex_iterator()));
}

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// What a stopped run leaves: the marker once, no row of either table after
// it, `loci_rows` rows of loci and `quantile_rows` rows of quantiles before
// it, the document whole (an XML one well-formed, every element of the scan
// closed after the marker; an HTML one ended by its closing part and free
// of XML elements).
void expect_whole_and_stopped(const std::string& path, bool xml, int loci_rows, int quantile_rows,
                              const char* open_element) {
    const std::string document = read_file(path);
    const auto stop = document.find(stop_line);
    ASSERT_NE(stop, std::string::npos) << document;
    EXPECT_EQ(occurrences(document, stop_line), 1);
    const std::string before = document.substr(0, stop), after = document.substr(stop);
    EXPECT_EQ(count_matches(after, locus_row), 0) << after;
    EXPECT_EQ(count_matches(after, quantile_row), 0) << after;
    EXPECT_EQ(count_matches(before, locus_row), loci_rows);
    EXPECT_EQ(count_matches(before, quantile_row), quantile_rows);
    if (xml) {
        EXPECT_EQ(well_formed(path), 1) << read_file("xml_err.txt");
        EXPECT_NE(after.find(std::string("</") + open_element + ">"), std::string::npos) << after;
    } else {
        EXPECT_EQ(document.rfind("\n</html>\n\n"), document.size() - 10) << after;
        EXPECT_EQ(document.find("<detSel"), std::string::npos);
    }
}

// Where a case asks for the stop: at the `look`-th look at the stop (a
// progress report, or an estimate looking as it begins or as it sums) made
// while the status line shows `while_showing`.
struct StopPoint {
    const char* while_showing;
    int look;
};
StopPoint wanted{"", 0};
int looks_seen = 0;

bool stop_at_the_wanted_look() {
    if (settings::message_copy().find(wanted.while_showing) == std::string::npos) return false;
    return ++looks_seen >= wanted.look;
}

struct StoppedCase {
    const char* where;
    bool hierarchical;
    StopPoint stop;
    // The rows written before the stop, and the element left open there.
    int loci_rows;
    int quantile_rows;
    const char* open_element;
    // Whether the stop cut "fdist2_ObsOut.txt" short (it is removed), or
    // came after its last row (it stays whole).
    bool rows_file_cut;
};

constexpr int scan_loci = 12;
// Pairs enough that an estimate of a row sums hundreds of thousands of
// kernel terms, and looks at the stop several times as it sums.
constexpr int simulated_pairs = 20000;

const StoppedCase stopped_cases[] = {
    // The issue's stop: seen at the progress report after a row.
    {"table of loci, after the row of a locus", false, {"Calculating pValue of 5/12 locus", 1}, 5, 0,
     "detSel_FStat_Pval", true},
    // The report after a row is the first look; the next estimate looks as
    // it begins (the second) and then inside its sums (the third on).
    {"table of loci, as the estimate of a locus begins", true, {"Calculating pValue of 7/12 locus", 2}, 7, 0,
     "detSel_FStat_Pval", true},
    {"table of loci, inside the estimate of a locus", false, {"Calculating pValue of 3/12 locus", 3}, 3, 0,
     "detSel_FStat_Pval", true},
    // Once the last row of loci is reported, the looks are the quantile
    // estimates' alone: 400 points over the pairs of each window.
    {"table of quantiles, inside the estimate of its second row", true,
     {"Calculating pValue of 12/12 locus", 10}, 12, 1, "detSel_FST_CI", false},
};

} // namespace

TEST(StoppedSections, AStopInsideTheLoopOfAnElementClosesItAndTheDocumentTakesTheNextRun) {
    struct Restore {
        ~Restore() { settings::terminate_requested = kept; }
        bool (*kept)() = settings::terminate_requested;
    } restore;
    int k = 0;
    for (const StoppedCase& c : stopped_cases) {
        for (const bool xml : {true, false}) {
            SCOPED_TRACE(std::string(c.where) + (xml ? ", XML" : ", HTML"));
            CaseDirectory dir(k++);
            write_simulated_pairs("pairs.txt", simulated_pairs, c.hierarchical);
            const std::string document = std::string("t.res/t.") + (xml ? "xml" : "htm");
            {
                ProjectRun stopped(four_samples_project(scan_loci), TASK_STANDARD_INDICES);
                ask_scan(stopped.project.Settings, working_dir() + "pairs.txt", simulated_pairs,
                         c.hierarchical);
                stopped.project.Settings.XMLOutput = xml;
                wanted = c.stop;
                looks_seen = 0;
                settings::terminate_requested = stop_at_the_wanted_look;
                stopped.run();
                settings::terminate_requested = restore.kept;
                EXPECT_EQ(looks_seen, c.stop.look) << "the stop was not asked where the case wants it";
                const std::string log = stopped.log();
                EXPECT_EQ(log.find("#[ERROR"), std::string::npos) << log;
                if (c.rows_file_cut) {
                    EXPECT_FALSE(file_exists("t.res/fdist2_ObsOut.txt"));
                    EXPECT_NE(log.find("fdist2_ObsOut.txt\" was written, after the rows of " +
                                       std::to_string(c.loci_rows) + " of its 12 loci: the file was removed"),
                              std::string::npos)
                        << log;
                } else {
                    EXPECT_EQ(read_lines("t.res/fdist2_ObsOut.txt").size(), 13u);
                }
            }
            expect_whole_and_stopped(document, xml, c.loci_rows, c.quantile_rows, c.open_element);

            // The next run goes after the stopped one.
            ProjectRun next(four_samples_project(scan_loci), TASK_STANDARD_INDICES);
            next.project.Settings.XMLOutput = xml;
            next.project.Settings.AppendResults = 1;
            next.run();
            const std::string both = read_file(document);
            EXPECT_EQ(occurrences(both, "END OF RUN NUMBER"), 2);
            if (xml)
                EXPECT_EQ(well_formed(document), 1) << read_file("xml_err.txt");
            else
                EXPECT_EQ(both.rfind("\n</html>\n\n"), both.size() - 10);
        }
    }
}

#ifdef QELECORE64_PATH
namespace {

class StoppedConsoleScan : public testing::TestWithParam<ConsoleProgramRun> {};

} // namespace

// The issue's stop made to a console program: the terminate signal, sent as
// the table of loci begins (its file of rows appears), ends the table with
// its element closed, and a run appended later keeps the document
// well-formed.
TEST_P(StoppedConsoleScan, TheTerminateSignalInTheTableOfLociLeavesTheDocumentWellFormed) {
    std::string skip;
    std::vector<std::string> command = command_prefix(GetParam(), skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    // Rows of seconds: 300 loci, each an estimate over some 9,000 of the
    // 100,000 pairs.
    write_file("scan.qep", four_samples_project(300));
    write_simulated_pairs("pairs.txt", 100000, false);
    settings s;
    s.TaskNumber = TASK_STANDARD_INDICES;
    s.XMLOutput = 1;
    ask_scan(s, working_dir() + "pairs.txt", 100000, false);
    my_string scan_settings("scan.qes");
    ASSERT_EQ(s.print_settings(scan_settings), 1);
    command.insert(command.end(), {GetParam().path, "scan.qep", "scan.qes"});
    const int pid = start_program(command, -1, "out.txt", "err.txt");
    ASSERT_GT(pid, 0);
    ReapProgram reap{pid};
    const auto started = std::chrono::steady_clock::now();
    while (!file_exists("scan.res/fdist2_ObsOut.txt") &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(300)) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended before its table of loci\n"
                                                     << read_file("out.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(file_exists("scan.res/fdist2_ObsOut.txt"));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_program(pid, std::chrono::seconds(120)), 0) << read_file("out.txt");
    reap.pid = 0;

    const std::string document = read_file("scan.res/scan.xml");
    const auto stop = document.find(stop_line);
    ASSERT_NE(stop, std::string::npos) << read_file("out.txt");
    EXPECT_EQ(count_matches(document.substr(stop), locus_row), 0) << document.substr(stop);
    EXPECT_NE(document.find("</detSel_FStat_Pval>", stop), std::string::npos);
    EXPECT_EQ(well_formed("scan.res/scan.xml"), 1) << read_file("xml_err.txt");
    EXPECT_FALSE(file_exists("scan.res/fdist2_ObsOut.txt"));
    const std::string log = read_file("scan.res/Qelevand_log.txt");
    EXPECT_NE(log.find("fdist2_ObsOut.txt\" was written, after the rows of "), std::string::npos) << log;

    // The window's run file and settings (the stopped run wrote its own):
    // the project's results appended to, without a scan.
    s.DetectSelectedLoci = 0;
    my_string next_settings("qel_run.qes");
    ASSERT_EQ(s.print_settings(next_settings), 1);
    write_file("qel_run.txt", working_dir() + "\nuse_interf_settings\nscan.qep\n1\n0\nend\n");
    command.resize(command.size() - 2);
    EXPECT_EQ(run_program(command, "out2.txt", "err2.txt"), 0) << read_file("out2.txt");
    EXPECT_EQ(occurrences(read_file("scan.res/scan.xml"), "END OF RUN NUMBER"), 2);
    EXPECT_EQ(well_formed("scan.res/scan.xml"), 1) << read_file("xml_err.txt");
}

INSTANTIATE_TEST_SUITE_P(Programs, StoppedConsoleScan, testing::ValuesIn(console_programs()),
                         [](const testing::TestParamInfo<ConsoleProgramRun>& info) {
                             return instance_name(info.param);
                         });
#endif
