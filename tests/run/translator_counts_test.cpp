// The translator at large counts: the names of a haplotype counted past
// 99,999 times in a Phylip file, numbered on at once (no longer tried one by
// one against every name taken); a translation of hundreds of thousands of
// copies, which ends; the log lines of what the Phylip and Mega writers
// change; and a translation stopped as a run is, in each of its phases, by
// the terminate signal or the front end's Stop: nothing is written, and the
// log says so.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/wait.h>

#include "run/console_programs.h"
#include "run/imp_exp_shared.h"
#include "run/qelestart.h"
#include "settings/settings.h"
#include "support/optimised_build_only.h"
#include "support/test_files.h"
#include "translator_files.h"

using namespace translator_files;

namespace {

// A DNA project of one sample: the haplotype `id` counted `count` times,
// and a distance matrix naming it when asked.
std::string one_haplotype(const std::string& id, long long count, const std::string& title = "counts",
                          bool matrix = false) {
    const std::string n = std::to_string(count);
    return "[Profile]\nTitle=\"" + title +
           "\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\nLocusSeparator=NONE\nMissingData=\"?\"\n"
           "[Data]\n" +
           (matrix ? "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=1\nMatrixData={\n" + id + "\n0\n}\n"
                   : "") +
           "[[Samples]]\nSampleName=\"s\"\nSampleSize=" + n + "\nSampleData={\n" + id + " " + n +
           " ACGT\n}\n";
}

// The names of a Phylip file: the first 10 characters of each line after
// the header, without the blanks that pad them.
std::vector<std::string> phylip_names(const std::string& path) {
    std::vector<std::string> names;
    const std::vector<std::string> lines = read_lines(path);
    for (std::size_t k = 1; k < lines.size(); ++k) {
        std::string name = lines[k].substr(0, 10);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

// Phylip names as the docs define them, worked out the plain way: the first
// 6 characters of the identifier and the number of the copy, in 10
// characters; where that name is taken, the first free of the name cut to
// leave room for "_1", "_2", ... and that number (tried from 1 each time).
std::vector<std::string> phylip_names_by_definition(const std::string& id, long long count) {
    std::unordered_set<std::string> used;
    std::vector<std::string> names;
    for (long long r = 0; r < count; ++r) {
        const std::string given = (id.substr(0, 6) + std::to_string(r)).substr(0, 10);
        std::string name = given;
        for (int k = 1; used.count(name); ++k) {
            const std::string tail = "_" + std::to_string(k);
            name = given.substr(0, 10 - tail.size()) + tail;
        }
        used.insert(name);
        names.push_back(name);
    }
    return names;
}

// The names of the Phylip file written of the haplotype Hap_1 counted
// `count` times, each given once.
std::vector<std::string> phylip_names_of_copies(long long count) {
    write_file("p.qep", one_haplotype("Hap_1", count));
    EXPECT_EQ(translate("Qelevand", "Phylip", "p.qep", "out.phy"), 0) << read_file("Qelevand_log.txt");
    const std::vector<std::string> names = phylip_names("out.phy");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    return names;
}

} // namespace

// The numbered texts that hold the names of a file: each text keeps the
// number it was first given, whatever its bytes (a pair of numbers as 8
// bytes, zeros among them), through every growth of the table, checked
// against a map of the same texts.
TEST(TranslatorCounts, TextsKeepTheNumbersTheyWereFirstGiven) {
    translator::text_numbers table;
    std::unordered_map<std::string, int> reference;
    for (int i = 0; i < 100000; ++i) {
        // Every text is met again later, some as bytes of zeros.
        const std::string text = i % 5 == 0 ? std::string(static_cast<std::size_t>(i % 7) + 1, '\0')
                                            : "t" + std::to_string(i % 40000);
        bool fresh = false;
        const int n = table.number(text, &fresh);
        const auto [known, made] = reference.emplace(text, static_cast<int>(reference.size()));
        ASSERT_EQ(fresh, made) << i;
        ASSERT_EQ(n, known->second) << i;
    }
    EXPECT_EQ(table.size(), reference.size());
    for (const auto& [text, n] : reference) {
        EXPECT_EQ(table.find(text), n);
        EXPECT_EQ(std::string(table.text(n)), text);
    }
    EXPECT_EQ(table.find("t40000"), -1);
    EXPECT_FALSE(table.holds(""));
}

// Past copy 99,999 the identifier Hap_1 and the copy's number no longer fit
// 10 characters: copy 100,000 is cut to Hap_110000, the name of copy
// 10,000, and is numbered on. By hand: copies 100,000 to 100,008 take
// Hap_1100_1 to Hap_1100_9, the nine names of one digit after the cut to 8
// characters; copy 100,009 (Hap_110000 again) takes the first name of two
// digits, Hap_110_10; copy 100,010 (Hap_110001, taken by copy 10,001)
// finds the names of one digit gone and takes Hap_110_11. Each such
// sequence has its line in the log; every name is the one the definition
// gives, and none is given twice.
TEST(TranslatorCounts, PhylipNamesPastCopy99999AreNumberedOnAsDefined) {
    constexpr long long count = 100012;
    const std::vector<std::string> names = phylip_names_of_copies(count);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
    const std::vector<std::pair<long long, std::string>> by_hand = {
        {0, "Hap_10"},          {9999, "Hap_19999"},    {10000, "Hap_110000"},  {99999, "Hap_199999"},
        {100000, "Hap_1100_1"}, {100001, "Hap_1100_2"}, {100008, "Hap_1100_9"}, {100009, "Hap_110_10"},
        {100010, "Hap_110_11"}, {100011, "Hap_110_12"},
    };
    for (const auto& [copy, name] : by_hand)
        EXPECT_EQ(names[static_cast<std::size_t>(copy)], name) << "copy " << copy;
    EXPECT_EQ(names, phylip_names_by_definition("Hap_1", count));

    const std::string log = read_file("Qelevand_log.txt");
    const auto line = [](const std::string& given, const std::string& copy, const std::string& written) {
        return "\t\tThe sequence \"" + given + "\" (the identifier \"Hap_1\" cut to 6 characters and \"" +
               copy + "\" joined, in 10 characters) is written \"" + written +
               "\": the name is that of another sequence of the file\n";
    };
    EXPECT_TRUE(holds(log, line("Hap_110000", "100000", "Hap_1100_1"))) << log;
    EXPECT_TRUE(holds(log, line("Hap_110001", "100010", "Hap_110_11"))) << log;
    EXPECT_FALSE(holds(log, "\"99999\"")) << log;
    // One line for each of the 12 sequences renamed.
    std::size_t lines = 0;
    for (std::size_t at = log.find("\t\tThe sequence "); at != std::string::npos;
         at = log.find("\t\tThe sequence ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 12u);
}

// A count that took the Mega writer minutes before: every copy is written
// under its whole name and its number, none taken twice.
TEST(TranslatorCounts, HundredsOfThousandsOfCopiesIntoMega) {
    constexpr long long count = 300000;
    write_file("p.qep", one_haplotype("Hap_1", count));
    ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 0) << read_file("Qelevand_log.txt");
    const std::vector<std::string> lines = read_lines("out.meg");
    std::size_t sequences = 0;
    for (const std::string& l : lines)
        if (l.size() > 1 && l[0] == '#' && l != "#mega") {
            EXPECT_EQ(l, "#Hap_1" + std::to_string(sequences) + "  ACGT");
            ++sequences;
        }
    EXPECT_EQ(sequences, static_cast<std::size_t>(count));
    EXPECT_FALSE(holds(read_file("Qelevand_log.txt"), "The sequence"));
}

// The Mega reader takes a title as its words set apart by single blanks:
// the writer writes it so, and the log says where that changed it (a blank
// at either end of the title that the project holds), as it says the marks
// it changes.
TEST(TranslatorCounts, MegaTitleOfOtherBlanksWrittenAsItReadsBackWithALogLine) {
    struct Case {
        std::string title, written, why;
    };
    const std::string marks = "reads text between double quotes or square brackets as a comment";
    const std::string blanks = "holds the words of a title set apart by single blanks";
    const Case cases[] = {
        {"wood mice ", "wood mice", blanks},
        {" wood mice", "wood mice", blanks},
        {"wood [mice] ", "wood (mice)", marks + ", and " + blanks},
        {"wood [mice]", "wood (mice)", marks},
        {"wood mice", "wood mice", ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CaseDirectory dir(k++);
        write_file("p.qep", one_haplotype("h", 2, c.title));
        ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 0) << read_file("Qelevand_log.txt");
        EXPECT_EQ(read_lines("out.meg")[1], "TITLE:" + c.written);
        const std::string log = read_file("Qelevand_log.txt");
        if (c.why.empty())
            EXPECT_FALSE(holds(log, "The title")) << log;
        else
            EXPECT_TRUE(holds(log, "\t\tThe title \"" + c.title + "\" is written \"" + c.written +
                                       "\": a MEGA file " + c.why + "\n"))
                << log;
        ASSERT_EQ(translate("Mega", "Qelevand", "out.meg", "back.qep"), 0) << read_file("Qelevand_log.txt");
        ReadBack back("back.qep");
        ASSERT_EQ(back.result, 1);
        EXPECT_EQ(std::string(back.project.profile.Title.c_str()), c.written);
    }
}

namespace {
// How many times the translation has asked whether to stop, and the look
// from which the answer is yes (0: never).
int looks = 0;
int stop_from = 0;
bool stop_at_the_look() {
    ++looks;
    return stop_from && looks >= stop_from;
}
} // namespace

// A stop asked at any look of a translation (the source read, the project
// checked, the target written, the target about to take its name) ends it
// with nothing written: an existing target stays as it was, no temporary
// file is left, nor any file of a Tolmerix set (its population and matrix
// files take their names only with the group file), and the log says it was
// stopped; the batch is no failure, as a stopped run's is not. A stop never
// asked lets it write the target. Mega is stopped at looks of each phase,
// Tolmerix at every look.
TEST(TranslatorCounts, AStopInAnyPhaseOfATranslationWritesNothing) {
    struct Restore {
        ~Restore() { settings::terminate_requested = kept; }
        bool (*kept)() = settings::terminate_requested;
    } restore;
    settings::terminate_requested = stop_at_the_look;
    struct Case {
        const char* format;
        std::string output, project;
        std::set<std::string> written;
        bool every_look;
    };
    const Case cases[] = {
        {"Mega", "out.meg", one_haplotype("h1", 5000), {}, false},
        {"Tolmerix",
         "out.tol",
         "[Profile]\nTitle=\"set\"\nNbSamples=2\nGenotypicData=0\nDataType=DNA\nLocusSeparator=NONE\n[Data]\n"
         "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=2\nMatrixData={\nh1 h2\n0\n1 0\n}\n[[Samples]]\n"
         "SampleName=\"Geneva\"\nSampleSize=3\nSampleData={\nh1 2 ACGT\nh2 1 ACGA\n}\n"
         "SampleName=\"Bern\"\nSampleSize=1\nSampleData={\nh2 1 ACGA\n}\n"
         "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\n\"Geneva\"\n\"Bern\"\n}\n",
         {"Genev1.pop", "Genev2.pop", "out.dis"},
         true},
    };
    const std::string stopped = "Translation of p.qep stopped by user: nothing is written\n";
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const auto run = [&c](int from) {
            write_file("p.qep", c.project);
            write_file(c.output, "an earlier file\n");
            write_file("qel_run.txt",
                       working_dir() + "\ntranslate\nQelevand\n" + c.format + "\np.qep\n" + c.output + "\n");
            looks = 0;
            stop_from = from;
            return qelestart(working_dir().c_str());
        };
        int all = 0;
        {
            CaseDirectory dir(k++);
            ASSERT_EQ(run(0), BATCH_SUCCEEDED) << read_file("Qelevand_log.txt");
            all = looks;
            std::set<std::string> written = c.written;
            written.insert({"Qelevand_log.txt", c.output, "p.qep"});
            EXPECT_EQ(left_files(), written);
            EXPECT_NE(read_file(c.output), "an earlier file\n");
            EXPECT_FALSE(holds(read_file("Qelevand_log.txt"), stopped));
        }
        std::vector<int> stops = {1, 2, 12, all / 2, all - 1, all};
        if (c.every_look)
            for (int from = 1; from <= all; ++from)
                stops.push_back(from);
        for (const int from : stops) {
            SCOPED_TRACE(from);
            CaseDirectory dir(k++);
            EXPECT_EQ(run(from), BATCH_SUCCEEDED);
            const std::string log = read_file("Qelevand_log.txt");
            EXPECT_TRUE(holds(log, stopped)) << log;
            EXPECT_FALSE(holds(log, "Writing  " + c.output)) << log;
            EXPECT_FALSE(holds(log, "not translated")) << log;
            EXPECT_EQ(read_file(c.output), "an earlier file\n");
            EXPECT_EQ(left_files(), (std::set<std::string>{"Qelevand_log.txt", c.output, "p.qep"}));
        }
    }
}

// The console programs that a test of a translation starts.
class TranslatingPrograms : public testing::TestWithParam<ConsoleProgramRun> {
  protected:
    // Starts the program on a translation of the project p.qep into
    // `target`; its process id (0 when this machine cannot run it).
    int start(const std::string& target, const std::string& output) {
        std::string skip;
        std::vector<std::string> command = command_prefix(GetParam(), skip);
        if (!skip.empty()) {
            skipped = skip;
            return 0;
        }
        write_file("qel_run.txt", "\ntranslate\nQelevand\n" + target + "\np.qep\n" + output + "\n");
        command.push_back(GetParam().path);
        return start_program(command, -1, "console.txt", "console_errors.txt");
    }
    // Starts the translation of the largest Phylip file, half a million
    // copies, and waits until its target is being written.
    int start_writing_the_largest_phylip() {
        write_file("p.qep", one_haplotype("h1", 499985));
        const int pid = start("Phylip", "out.phy");
        for (int waited = 0; pid > 0 && waited < 60000 && !file_exists("out.phy.part"); waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return pid;
    }
    std::string skipped;
};

using TranslationAtTheBound = TranslatingPrograms;
using StoppedTranslation = TranslatingPrograms;

namespace {
// A genotypic project of one sample: the individual x counted `count` times.
std::string one_individual(long long count) {
    const std::string n = std::to_string(count);
    return "[Profile]\nTitle=\"bound\"\nNbSamples=1\nGenotypicData=1\nGameticPhase=0\nDataType=STANDARD\n"
           "LocusSeparator=WHITESPACE\nMissingData=\"?\"\n[Data]\n[[Samples]]\nSampleName="
           "\"s\"\nSampleSize=" +
           n + "\nSampleData={\nx " + n + " 1 2\n 3 4\n}\n";
}

// The gene copies (haplotypic data) or individuals (genotypic data) of a
// project read as a run reads it.
long long copies_read_back(const std::string& path) {
    ReadBack back(path);
    EXPECT_EQ(back.result, 1) << path;
    long long n = 0;
    for (int i = 0; back.result && i < back.project.samples->samples.count; ++i) {
        const Population& s = *back.project.samples->samples.table[i];
        for (int k = 0; k < s.haplotypes.count; ++k)
            n += s.haplotypes.table[k]->count;
        for (int k = 0; k < s.phenotypes.count; ++k)
            n += static_cast<long long>(s.phenotypes.table[k]->count + 0.1);
    }
    return n;
}
} // namespace

// Every file written reads back through the translator, at the bound
// itself, in each program: the largest count a target takes is written and
// reads back whole, one more is refused before anything is written. A
// project holds 499,999 lines (its working copy's closing empty line
// counted): a Phylip or Mega target reads back as 14 lines and one a
// sequence, a GenePop target of one sample as 15 and one a haploid
// individual or two a diploid one, a Biosys target as 15 and two an
// individual. A Phylip target of 500,000 lines and a Biosys one of 250,000
// individuals were written, then refused when read back. The renames of the
// Phylip names past copy 99,999: the log gives the first thousand and one
// line for the rest. (Not under the emulator, where a target takes a
// minute: the 32-bit program runs it natively.)
TEST_P(TranslationAtTheBound, TheLargestCountWrittenReadsBackAndOneMoreIsRefused) {
    // Minutes under the sanitizers; the refusals one past the bound take
    // their paths there (Translator.ATargetThatWouldNotReadBackIsRefused).
    QEL_OPTIMISED_BUILD_ONLY();
    struct Case {
        const char* format;
        const char* file;
        long long largest;
        bool genotypic;
        // What the count is of, and the lines one more makes.
        const char* what;
        long long lines;
    };
    const Case cases[] = {
        {"Phylip", "out.phy", 499985, false, "sequences", 500000},
        {"Mega", "out.meg", 499985, false, "sequences", 500000},
        {"Genepop", "out.gen", 499984, false, "individuals", 500000},
        {"Genepop", "out.gen", 249992, true, "individuals", 500001},
        {"Biosys", "out.bio", 249992, true, "individuals", 500001},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.largest));
        CaseDirectory dir(k++);
        const auto project = [&c](long long count) {
            return c.genotypic ? one_individual(count) : one_haplotype("Hap_1", count);
        };
        write_file("p.qep", project(c.largest + 1));
        int pid = start(c.format, c.file);
        if (!pid) GTEST_SKIP() << skipped;
        ASSERT_EQ(wait_program(pid, std::chrono::seconds(120)), 2);
        EXPECT_TRUE(holds(read_file("Qelevand_log.txt"),
                          "its " + std::to_string(c.largest + 1) + " " + c.what +
                              " would read back as a project of " + std::to_string(c.lines) +
                              " lines, past the 499999 lines that a project holds: nothing is written\n"))
            << read_file("Qelevand_log.txt");
        EXPECT_FALSE(file_exists(c.file));

        write_file("p.qep", project(c.largest));
        pid = start(c.format, c.file);
        ASSERT_EQ(wait_program(pid, std::chrono::seconds(120)), 0) << read_file("Qelevand_log.txt");
        const std::string written = read_file("Qelevand_log.txt");
        // Back through the translator, read as a run reads it.
        std::string skip;
        std::vector<std::string> command = command_prefix(GetParam(), skip);
        write_file("qel_run.txt",
                   std::string("\ntranslate\n") + c.format + "\nQelevand\n" + c.file + "\nback.qep\n");
        command.push_back(GetParam().path);
        pid = start_program(command, -1, "console.txt", "console_errors.txt");
        ASSERT_EQ(wait_program(pid, std::chrono::seconds(120)), 0) << read_file("Qelevand_log.txt");
        EXPECT_EQ(copies_read_back("back.qep"), c.largest);

        if (std::string(c.format) != "Phylip") continue;
        // Copies 100,000 on are renamed: 399,985 of them.
        const std::vector<std::string> names = phylip_names(c.file);
        ASSERT_EQ(names.size(), static_cast<std::size_t>(c.largest));
        EXPECT_EQ(std::unordered_set<std::string>(names.begin(), names.end()).size(), names.size());
        EXPECT_TRUE(
            holds(written, "\t\tAnd 398985 more sequences of the PHYLIP file are written under other "
                           "names likewise, the last sequence \"Hap_149998\" (the identifier \"Hap_1\" "
                           "cut to 6 characters and \"499984\" joined, in 10 characters) written \"" +
                               names.back() + "\"\n"))
            << written.substr(written.size() > 2000 ? written.size() - 2000 : 0);
    }
}

std::vector<ConsoleProgramRun> native_programs() {
    std::vector<ConsoleProgramRun> programs;
    for (const ConsoleProgramRun& run : console_programs())
        if (!run.emulated) programs.push_back(run);
    return programs;
}

INSTANTIATE_TEST_SUITE_P(Programs, TranslationAtTheBound, testing::ValuesIn(native_programs()),
                         [](const testing::TestParamInfo<ConsoleProgramRun>& info) {
                             return instance_name(info.param);
                         });

// The terminate signal (what the front end's Stop sends to a run of the
// console program) stops a translation within a second as it stops a run:
// here the writing of the largest Phylip file, half a million copies.
TEST_P(StoppedTranslation, ATerminateSignalStopsATranslationWithinASecond) {
    const int pid = start_writing_the_largest_phylip();
    if (!pid) GTEST_SKIP() << skipped;
    ASSERT_GT(pid, 0);
    ReapProgram reap{pid};
    ASSERT_TRUE(file_exists("out.phy.part")) << read_file("Qelevand_log.txt");
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_program(pid, std::chrono::seconds(20)), 0) << read_file("console.txt");
    reap.pid = 0;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(sanitized_build ? 2 : 1));
    EXPECT_TRUE(
        holds(read_file("Qelevand_log.txt"), "Translation of p.qep stopped by user: nothing is written\n"))
        << read_file("Qelevand_log.txt");
    EXPECT_EQ(left_files(), (std::set<std::string>{"Qelevand_log.txt", "p.qep"}));
    EXPECT_TRUE(holds(read_file("console.txt"), "Qelecore terminated gracefully"));
}

// A second signal that ends the program at once takes the target still
// being written ("out.phy.part", up to a hundred megabytes) and the
// translation's own temporaries with it. Two signals half a millisecond
// apart are one request and stop the translation; a second one more than a
// second after the first, while the program is held (stopped) so that the
// first cannot have been answered yet, ends the program by that signal
// (it left them behind).
TEST_P(StoppedTranslation, ASecondSignalLeavesNoTemporaryFile) {
    int k = 0;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "second signal 1.2 s later, the program held" : "signals 0.5 ms apart");
        CaseDirectory dir(k++);
        const int pid = start_writing_the_largest_phylip();
        if (!pid) GTEST_SKIP() << skipped;
        ASSERT_GT(pid, 0);
        ReapProgram reap{pid};
        ASSERT_TRUE(file_exists("out.phy.part")) << read_file("Qelevand_log.txt");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        if (held) {
            // Time for the watching thread to take the first signal.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            kill(pid, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            kill(pid, SIGTERM);
            kill(pid, SIGCONT);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            kill(pid, SIGTERM);
        }
        const int status = wait_status(pid, std::chrono::seconds(20));
        reap.pid = 0;
        ASSERT_NE(status, -1);
        if (!held) {
            EXPECT_TRUE(WIFEXITED(status)) << "one request stops the translation";
        }
        EXPECT_EQ(left_files(), (std::set<std::string>{"Qelevand_log.txt", "p.qep"}));
    }
}

namespace {
// Sources of n sequences: Phylip, Mega, and haploid GenePop in five
// samples, each sequence one of 200 of 40 sites.
std::string big_source(const std::string& format, int n) {
    std::vector<std::string> sites(200);
    for (int k = 0; k < 200; ++k)
        for (int i = 0; i < 40; ++i)
            sites[k] += "ACGT"[(k * 7 + i * i) % 4];
    std::string text;
    text.reserve(60 * static_cast<std::size_t>(n));
    if (format == "Phylip") {
        text = std::to_string(n) + " 40\n";
        for (int i = 0; i < n; ++i) {
            std::string name = "s" + std::to_string(i);
            text += name + std::string(10 - name.size(), ' ') + sites[i % 200] + "\n";
        }
    } else if (format == "Mega") {
        text = "#mega\n!Title big;\n";
        for (int i = 0; i < n; ++i)
            text += "#s" + std::to_string(i) + " " + sites[i % 200] + "\n";
    } else {
        text = "big\nL0\nL1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\n";
        for (int i = 0; i < n; ++i) {
            if (i % (n / 5) == 0) text += "Pop\n";
            text += "i" + std::to_string(i) + ",";
            for (int l = 0; l < 10; ++l)
                text += " " + std::to_string(10 + (i * 3 + l * l) % 20);
            text += "\n";
        }
    }
    return text;
}
} // namespace

// A stop while a large file is read and made into a project: the
// terminate signal ends the translation within half a second natively (two
// seconds under the emulator, and in the sanitized build, whose every
// allocation and freeing is checked) in each phase, the reading of the source, the
// run's reading of the project made of it and its preparation, and the
// export's reading, and nothing is written. The readers laid the
// sequences out in memory, and the project readers read them, without
// looking at the stop: a stop took up to 3.9 s (GenePop), 13.5 s under
// the emulator. The emulator translates Phylip alone (a translation there
// takes a minute).
TEST_P(StoppedTranslation, AStopWhileALargeFileIsReadEndsTheTranslationAtOnce) {
    const bool emulated = GetParam().emulated;
    const auto bound = emulated || sanitized_build ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(500);
    struct Phase {
        // The log line (flushed) that begins it, or "" for the reading of
        // the source (which the log does not flush); the wait after it.
        const char* marker;
        int wait_ms;
    };
    const Phase phases[] = {{"", 300},
                            {"Reading input file ...\n", 100},
                            {"  Checking all selected options...\n", 50},
                            {"Reading data section in input file ...\n", 100}};
    int k = 0;
    for (const char* format : {"Phylip", "Mega", "Genepop"}) {
        if (emulated && std::string(format) != "Phylip") break;
        // A tenth as many in the sanitized build, ten times slower: each
        // phase still takes long past its stop.
        const std::string source = big_source(format, sanitized_build ? 40000 : 400000);
        for (const Phase& phase : phases) {
            SCOPED_TRACE(std::string(format) + ", stopped " + std::to_string(phase.wait_ms) + " ms after \"" +
                         phase.marker + "\"");
            CaseDirectory dir(k++);
            write_file("in.txt", source);
            std::string skip;
            std::vector<std::string> command = command_prefix(GetParam(), skip);
            if (!skip.empty()) GTEST_SKIP() << skip;
            write_file("qel_run.txt",
                       std::string("\ntranslate\n") + format + "\nQelevand\nin.txt\nout.qep\n");
            command.push_back(GetParam().path);
            const int pid = start_program(command, -1, "console.txt", "console_errors.txt");
            ASSERT_GT(pid, 0);
            ReapProgram reap{pid};
            const auto started = std::chrono::steady_clock::now();
            const auto begun = [&phase] {
                return file_exists("Qelevand_log.txt") &&
                       (!*phase.marker || holds(read_file("Qelevand_log.txt"), phase.marker));
            };
            while (!begun() && std::chrono::steady_clock::now() - started < std::chrono::seconds(300))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_TRUE(begun()) << read_file("Qelevand_log.txt");
            std::this_thread::sleep_for(std::chrono::milliseconds(phase.wait_ms));
            const auto asked = std::chrono::steady_clock::now();
            ASSERT_EQ(kill(pid, SIGTERM), 0);
            int status = 0;
            const std::string late = wait_for_stop(pid, asked, bound, status);
            reap.pid = 0;
            ASSERT_TRUE(late.empty()) << late;
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << read_file("Qelevand_log.txt");
            EXPECT_TRUE(holds(read_file("Qelevand_log.txt"),
                              "Translation of in.txt stopped by user: nothing is written\n"))
                << read_file("Qelevand_log.txt");
            EXPECT_EQ(left_files(), (std::set<std::string>{"Qelevand_log.txt", "in.txt"}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, StoppedTranslation, testing::ValuesIn(console_programs()),
                         [](const testing::TestParamInfo<ConsoleProgramRun>& info) {
                             return instance_name(info.param);
                         });
