// The batch driver run in-process on run files of every mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "project/project.h"
#include "run/qelestart.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "support/optimised_build_only.h"
#include "support/test_files.h"

namespace {
// Read once while the program's static objects are built, before any test runs. The tests below
// write it out under the file names they need.
const std::string example_project = read_file(std::string(QEL_SOURCE_DIR) + "/examples/dna/dna.qep");

// A settings file whose AMOVA permutations tell which file was read.
std::string settings_text(int permutations, int keep_null = 0) {
    // The permutation count acts as a marker: a test gives each settings file its own number and
    // later reads it back from PPP->Settings. keep_null is 0 unless a test needs a value that the
    // run file's flag can be seen to override.
    return "[Setting for Calculations]\nTaskNumber=1\nXMLOutput=0\nNumPermutationsAMOVA=" +
           std::to_string(permutations) + "\nKeepNullDistrib=" + std::to_string(keep_null) + "\n";
}

// The batch of the run file `lines` (after its first line, the core
// directory) in the working directory.
int batch(const std::string& lines) {
    // The run file is written anew by every call, so one batch never sees the lines of the one
    // before. The caller supplies the mode line, the projects with their two flag lines, and the
    // closing "end" where the case wants one.
    write_file("qel_run.txt", working_dir() + "\n" + lines);
    return qelestart(working_dir().c_str());
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// The run number counts on across the projects of one batch, even though their documents lie in
// different folders: first.htm holds run 1 and second.htm run 2, not a second run 1.
TEST(BatchDriver, ProjectsRunInTurnWithTheirRunNumbers) {
    write_file("qel_run.qes", settings_text(100));
    write_file("first.qep", example_project);
    std::filesystem::create_directory("sub");
    write_file("sub/second.qep", example_project);
    ASSERT_EQ(batch("use_interf_settings\nfirst.qep\n0\n0\nsub/second.qep\n0\n0\nend\n"), BATCH_SUCCEEDED);

    const std::string first = read_file("first.res/first.htm");
    // The results folder is made beside its project, so sub/second.qep gives sub/second.res and
    // not a folder in the core directory.
    const std::string second = read_file("sub/second.res/second.htm");
    EXPECT_TRUE(contains(first, "\nRUN NUMBER 1 (")) << first;
    EXPECT_TRUE(contains(first, "\nEND OF RUN NUMBER 1 ("));
    EXPECT_TRUE(contains(second, "\nRUN NUMBER 2 (")) << second;
    EXPECT_TRUE(contains(second, "\nEND OF RUN NUMBER 2 ("));
    const std::string log = read_file("sub/second.res/Qelevand_log.txt");
    // Position 0 is required, not just presence: the log has to open with these two lines, and
    // nothing may be written to it before them.
    EXPECT_EQ(log.find("Log file path: sub/second.res/Qelevand_log.txt\nCore Program Directory: " +
                       working_dir() + "\n"),
              0u)
        << log;
    EXPECT_TRUE(contains(log, "Opening next project...\nsub/second.qep\n"));
    EXPECT_TRUE(contains(log, "Successful run of sub/second.qep\n"));
    // Each project has its own log. The opening of the second project must not be noted in the
    // first one's log, which is why this looks for the bare word "second".
    EXPECT_FALSE(contains(read_file("first.res/Qelevand_log.txt"), "second"));
    EXPECT_EQ(settings::num_proj_done, 2);
    // PPP still points to a usable project object after qelestart has returned. This test and the
    // later ones read the run's final settings and counters through it.
    EXPECT_EQ(PPP->run_counter, 2);
    // The shared buffer of my_string has to be given back by the end of the batch; a pointer left
    // here would mean that a way out of qelestart missed it.
    EXPECT_EQ(my_string::_buf, nullptr);
}

// All three settings files exist in every case, with 111, 222 and 333 permutations, so a wrong
// choice shows as a wrong number and not as a missing file. The second case shows that an unknown
// mode word is treated like use_interf_settings.
TEST(BatchDriver, SettingsFileOfEachMode) {
    struct Case {
        const char* mode_lines;
        int permutations;
        std::string settings_file;
    };
    const Case cases[] = {
        {"use_interf_settings\n", 111, "qel_run.qes"},
        {"some_other_word\n", 111, "qel_run.qes"},
        {"use_spe_settings\nspecific.qes\n", 222, "specific.qes"},
        {"use_ass_settings\n", 333, "p.qes"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode_lines);
        // Each case works in a numbered folder of its own, so results of one case cannot satisfy
        // the checks of the next. The object must stay alive until the end of the loop body, as
        // the relative paths below depend on it.
        CaseDirectory dir(k++);
        write_file("p.qep", example_project);
        write_file("qel_run.qes", settings_text(111));
        write_file("specific.qes", settings_text(222));
        write_file("p.qes", settings_text(333));
        EXPECT_EQ(batch(std::string(c.mode_lines) + "p.qep\n0\n0\nend\n"), BATCH_SUCCEEDED);
        EXPECT_EQ(PPP->Settings.NumPermutationsAMOVA, c.permutations);
        // The interface's settings are looked up in the core directory and so carry its full path.
        // The other modes keep the path as it was given or derived: "specific.qes" from the run
        // file, "p.qes" from "p.qep".
        const std::string expected_file =
            c.settings_file == "qel_run.qes" ? working_dir() + c.settings_file : c.settings_file;
        EXPECT_EQ(std::string(PPP->Settings.SettingsFileName.c_str()), expected_file);
        EXPECT_TRUE(file_exists("p.res/p.htm"));
    }
}

// The two lines after a project's name are its flags: the first sets AppendResults, the second
// KeepNullDistrib.
TEST(BatchDriver, RunFileFlagsOverrideTheSettingsFile) {
    struct Case {
        const char* flag_lines;
        int append;
        int keep_null;
    };
    const Case cases[] = {
        {"1\n0\nend\n", 1, 0},
        {"0\n1\nend\n", 0, 1},
        // A run file that ends after its project line: the flags stay as they
        // were (appending after construction, the settings file's value).
        {"", 1, 1},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        CaseDirectory dir(k++);
        write_file("p.qep", example_project);
        // The settings file asks for KeepNullDistrib=1, so the 0 expected in the first case can
        // come from nowhere but the run file's second flag.
        write_file("qel_run.qes", settings_text(100, 1));
        EXPECT_EQ(batch(std::string("use_interf_settings\np.qep\n") + c.flag_lines), BATCH_SUCCEEDED);
        EXPECT_EQ(PPP->Settings.AppendResults, c.append);
        EXPECT_EQ(PPP->Settings.KeepNullDistrib, c.keep_null);
        EXPECT_TRUE(file_exists("p.res/p.htm"));
    }
}

// All the cases end in BATCH_PROJECT_FAILED, so the outcome alone does not tell a batch that
// stopped from one that went on. The presence of last.qep's document does.
TEST(BatchDriver, ProjectsThatCannotBeRun) {
    struct Case {
        const char* rest; // the run file after a first, good project
        bool error_note;  // "error" in qel_pro.txt
        bool last_runs;   // the project "last.qep" was run
    };
    const Case cases[] = {
        // A project that does not exist ends the batch.
        {"missing.qep\n0\n0\nlast.qep\n0\n0\nend\n", true, false},
        // Only "end" and "END" end the list: "End" names a missing project.
        {"End\nlast.qep\n0\n0\nend\n", true, false},
        // A project that cannot be read fails alone.
        {"unreadable.qep\n0\n0\nlast.qep\n0\n0\nend\n", true, true},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        CaseDirectory dir(k++);
        write_file("qel_run.qes", settings_text(100));
        write_file("good.qep", example_project);
        write_file("last.qep", example_project);
        write_file("unreadable.qep", "this is not a project\n");
        EXPECT_EQ(batch(std::string("use_interf_settings\ngood.qep\n0\n0\n") + c.rest), BATCH_PROJECT_FAILED);
        EXPECT_TRUE(file_exists("good.res/good.htm"));
        // The comparison is with the whole content of the file. In the unreadable case last.qep
        // runs well after the failure, and the note must still be there: a later success does not
        // wipe it out.
        EXPECT_EQ(read_file("qel_pro.txt") == "error\n", c.error_note);
        EXPECT_EQ(file_exists("last.res/last.htm"), c.last_runs);
    }
    // The loop's CaseDirectory objects are gone here, so the path starts from the test's own
    // folder. Cases count from 0, which makes case2 the third one, with unreadable.qep.
    EXPECT_TRUE(
        contains(read_file("case2/unreadable.res/Qelevand_log.txt"), "Error during run of unreadable.qep\n"));
}

TEST(BatchDriver, BrokenProjectsAndFoldersFailWithTheirReason) {
    write_file("qel_run.qes", settings_text(100));
    // The second sample's name lacks its closing quote: the two samples after
    // it and the structure would be dropped, and the run would go on with one.
    std::string broken = example_project;
    // The text replaced has 23 characters: 11 for SampleName= and 12 for the quoted name. Should
    // the example lose this sample, find returns npos and replace throws, so the test cannot go on
    // with an unbroken project by mistake.
    broken.replace(broken.find("SampleName=\"North cape\""), 23, "SampleName=\"North cape");
    write_file("broken.qep", broken);
    // A folder with a project's name does exist, so unlike a missing project it must not end the
    // batch: last.qep after it is still run.
    std::filesystem::create_directory("folder.qep");
    write_file("last.qep", example_project);
    EXPECT_EQ(batch("use_interf_settings\nbroken.qep\n0\n0\nfolder.qep\n0\n0\nlast.qep\n0\n0\nend\n"),
              BATCH_PROJECT_FAILED);
    const std::string log = read_file("broken.res/Qelevand_log.txt");
    // The line number is that of the second sample's name in the example project. Adding or
    // removing lines above it in dna.qep changes the number expected here.
    EXPECT_TRUE(contains(log, "\tProject file, Line #32 : Invalid value assigned to keyword 'SampleName'. "
                              "Aborting reading project.\n"))
        << log;
    EXPECT_TRUE(contains(log, "Error during run of broken.qep\n"));
    EXPECT_FALSE(contains(log, "Successful run"));
    EXPECT_FALSE(contains(read_file("broken.res/broken.htm"), "NbSamples"));
    // A folder is refused as one, not as a project missing its keywords.
    const std::string folder_log = read_file("folder.res/Qelevand_log.txt");
    EXPECT_TRUE(contains(folder_log, "\tThe project \"folder.qep\" is a folder, not a project file. Aborting "
                                     "the run.\n"))
        << folder_log;
    EXPECT_TRUE(contains(folder_log, "\"Project::run()\" : unable to open project file"));
    EXPECT_FALSE(contains(folder_log, "missing required keywords"));
    EXPECT_TRUE(contains(folder_log, "Error during run of folder.qep\n"));
    EXPECT_TRUE(file_exists("last.res/last.htm"));
}

// A project whose settings are missing is passed over with a reason in its log, and the batch goes
// on to the next one. The outcome still reports a failure, even when a later project succeeds.
TEST(BatchDriver, AProjectWithoutSettingsIsSkipped) {
    {
        CaseDirectory dir(0);
        write_file("a.qep", example_project);
        write_file("b.qep", example_project);
        write_file("b.qes", settings_text(100));
        EXPECT_EQ(batch("use_ass_settings\na.qep\n0\n0\nb.qep\n0\n0\nend\n"), BATCH_PROJECT_FAILED);
        EXPECT_TRUE(contains(read_file("a.res/Qelevand_log.txt"),
                             "The Core Routine did not find the associated settings:\n    a.qes\n"));
        EXPECT_FALSE(file_exists("a.res/a.htm"));
        EXPECT_TRUE(contains(read_file("a.res/Qelevand_log.txt"), "Skipping a.qep\n"));
        EXPECT_TRUE(file_exists("b.res/b.htm"));
        // Two projects were listed and one was skipped; the count covers b.qep alone.
        EXPECT_EQ(settings::num_proj_done, 1);
    }
    {
        // Associated settings need no "qel_run.qes" in the core directory.
        CaseDirectory dir(1);
        write_file("b.qep", example_project);
        write_file("b.qes", settings_text(100));
        EXPECT_EQ(batch("use_ass_settings\nb.qep\n0\n0\nend\n"), BATCH_SUCCEEDED);
        EXPECT_TRUE(file_exists("b.res/b.htm"));
    }
    {
        CaseDirectory dir(2);
        write_file("a.qep", example_project);
        EXPECT_EQ(batch("use_interf_settings\na.qep\n0\n0\nend\n"), BATCH_PROJECT_FAILED);
        EXPECT_TRUE(
            contains(read_file("a.res/Qelevand_log.txt"),
                     "Core Routine did not find its settings in:\n    " + working_dir() + "qel_run.qes\n"));
        EXPECT_FALSE(file_exists("a.res/a.htm"));
    }
}

// The summary stream is opened before the run file is looked at, since even a batch without a run
// file leaves the heading in ewens.sum. Every return from qelestart after that point therefore has
// to close the stream and reset its pointer.
TEST(BatchDriver, SummaryFilesAreClosedOnEveryWayOut) {
    const std::string head = "\n\n" + std::string(67, '-') +
                             "\nQelevand batch run summary file\nEwens-Watterson neutrality test indices\n";
    struct Case {
        const char* run_file; // null: none
        int outcome;
    };
    const Case cases[] = {
        {nullptr, BATCH_NOT_RUN},
        {"use_interf_settings\nend\n", BATCH_SUCCEEDED},
        {"use_interf_settings\nmissing.qep\n0\n0\nend\n", BATCH_PROJECT_FAILED},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        CaseDirectory dir(k++);
        // This file chooses the summaries to write. Without the selection ofs_ewens_watt might
        // never be opened, and finding it null afterwards would prove nothing.
        write_file("glbstreams.txt", "selection\n_EWENS_WATTERSON_\n");
        if (c.run_file) write_file("qel_run.txt", working_dir() + "\n" + c.run_file);
        testing::internal::CaptureStdout();
        // The engine is called directly because batch() would write a run file, and the first case
        // needs there to be none.
        EXPECT_EQ(qelestart(working_dir().c_str()), c.outcome);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(ofs_ewens_watt, nullptr);
        EXPECT_EQ(read_file("ewens.sum").find(head), 0u);
        EXPECT_EQ(my_string::_buf, nullptr);
        if (!c.run_file) {
            EXPECT_EQ(out, "Unable to read the run file " + working_dir() + "qel_run.txt\n");
        }
    }
}

namespace {
// A project of three samples of standard data; `profile` and `structure`
// are added to its [Profile] and after its samples.
std::string explored_project(const std::string& profile, const std::string& structure = "") {
    // The profile text goes in just before [Data] without a check, so it may hold several lines
    // but needs no line end of its own after the last one.
    std::string text = "[Profile]\nTitle=\"Explored\"\nNbSamples=3\nDataType=STANDARD\n" + profile +
                       "\n[Data]\n[[Samples]]\n";
    for (const char* name : {"Pop1", "Pop2", "Pop3"})
        text += std::string("SampleName=\"") + name + "\"\nSampleSize=1\nSampleData={\nh1 1 A\n}\n";
    return text + structure;
}

std::string profile_summary(const std::string& title, int samples, const std::string& separator_line) {
    // The text is compared whole with qel_pro.txt, so the blanks after some semicolons count.
    // NbGroups stays 0 even for a project with a structure: the groups found are reported in
    // groups.txt instead.
    return title + "=Title;\n" + std::to_string(samples) +
           "=NbSamples;\n0=NbGroups; \n0=GenotypicData;\n1=GameticPhase;\nSTANDARD=DataType;\n" + separator_line +
           "\n?=MissingData;\n=DistMatLabel;\nNONE=UsedHaplList; \n=ExtHaplFile; \n0=Interleave; \n"
           "0=IndividualLevel;\n0=Frequency; \n0=RecessiveData; \nnull=RecessiveAllele;\n1=GivenDistMat; \n"
           "1e-07=EpsilonValue;\n1e-05=FrequencyThreshold;\n";
}
} // namespace

TEST(BatchDriver, ExploreModeDescribesEachProject) {
    // One group is written on a single line and the other over several, as both forms have to give
    // the same listing in groups.txt.
    const std::string two_groups = "[[Structure]]\nStructureName=\"s\"\nNbGroups=2\n"
                                   "Group={ \"Pop1\" }\nGroup={\n\"Pop2\"\n\"Pop3\"\n}\n";
    std::string three_groups = two_groups;
    // The count now says three while two Group blocks follow. The exploration fails on the
    // mismatch, yet groups.txt keeps the declared 3 and the two groups it did read.
    three_groups.replace(three_groups.find("NbGroups=2"), 10, "NbGroups=3");
    struct Case {
        std::string project;
        int outcome;
        const char* groups;
        // The whole of samples.txt, or null when the file must not exist. Its first number is the
        // declared NbSamples, not the names found: the project with two names still gives 3. Names
        // come out in lower case, and single quotes are kept as part of them.
        const char* samples;
        std::string summary;
        const char* logged;
    };
    const Case cases[] = {
        {explored_project("LocusSeparator=;"), BATCH_SUCCEEDED, "0\n", "3\npop1\npop2\npop3\n",
         profile_summary("Explored", 3, ";=LocusSeparator;"), "\tExploring Samples...\n\tdone ! \n"},
        {explored_project("LocusSeparator=TAB", two_groups), BATCH_SUCCEEDED, "2\n{\nPop1\n}\n{\nPop2\nPop3\n}\n",
         "3\npop1\npop2\npop3\n", profile_summary("Explored", 3, "TAB=LocusSeparator;"),
         "\tExploring genetic structure...\n\tdone ! \n"},
        {explored_project("LocusSeparator=NONE", three_groups), BATCH_PROJECT_FAILED,
         "3\n{\nPop1\n}\n{\nPop2\nPop3\n}\n", "3\npop1\npop2\npop3\n", "error\n",
         "from function \"Structure::explore_content()\" : invalid value assigned to \"NbGroups\""},
        // Fewer names than samples.
        {"[Profile]\nNbSamples=3\n[Data]\n[[Samples]]\nSampleName=\"a\"\nSampleName='b'\n", BATCH_PROJECT_FAILED,
         "0\n", "3\na\n'b'\n", "error\n",
         "from function \"Samples::explore(): Unable to extract all population names\" : unable to read sample "
         "data"},
        {"no profile here\n", BATCH_PROJECT_FAILED, "0\n", nullptr, "error\n",
         "from function \"Project::explore()\" : unable to read Profile Settings"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        CaseDirectory dir(k++);
        write_file("p.qep", c.project);
        // No settings file is needed.
        EXPECT_EQ(batch("explore\np.qep\n0\n0\nend\n"), c.outcome);
        EXPECT_EQ(read_file("groups.txt"), c.groups);
        if (c.samples)
            EXPECT_EQ(read_file("samples.txt"), c.samples);
        else
            EXPECT_FALSE(file_exists("samples.txt"));
        EXPECT_EQ(read_file("qel_pro.txt"), c.summary);
        const std::string log = read_file("p.res/Qelevand_log.txt");
        EXPECT_TRUE(contains(log, "Exploring  p.qep ...\n")) << log;
        EXPECT_TRUE(contains(log, c.logged)) << log;
        // This line closes the exploration whether it succeeded or not, so it says nothing about
        // the outcome.
        EXPECT_TRUE(contains(log, "done!\n"));
        EXPECT_FALSE(file_exists("p.res/p.htm"));
    }
}

TEST(BatchDriver, ExploreModeReadsWindowsLineEnds) {
    // Values that end their line are read without its carriage return.
    const std::string lf = explored_project("LocusSeparator=;\nFrequency=REL\nLocusListing=ONE_BY_ONE");
    std::string crlf;
    // Each line end becomes a carriage return and a line feed; the other characters are copied.
    // The two texts then differ in nothing but their line ends and must give identical summaries.
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string summary = profile_summary("Explored", 3, ";=LocusSeparator;");
    // Frequency=REL turns this one value from 0 to 1. A carriage return left on the value would
    // show here as a word that is not recognised.
    summary.replace(summary.find("0=Frequency; "), 13, "1=Frequency; ");
    for (const std::string& text : {lf, crlf}) {
        SCOPED_TRACE(text.size());
        // The converted text is longer by one character a line, so its size is enough to tell the
        // two apart and give each its own folder.
        CaseDirectory dir(text.size() == lf.size() ? 0 : 1);
        write_file("p.qep", text);
        EXPECT_EQ(batch("explore\np.qep\n0\n0\nend\n"), BATCH_SUCCEEDED);
        EXPECT_EQ(read_file("qel_pro.txt"), summary);
        EXPECT_EQ(read_file("samples.txt"), "3\npop1\npop2\npop3\n");
        const std::string log = read_file("p.res/Qelevand_log.txt");
        // LocusListing has no line in the summary, so a warning in the log is where a misread
        // value of that keyword could show.
        EXPECT_FALSE(contains(log, "WARNING")) << log;
    }
}

namespace {
// A DNA project of two samples, the first holding two sequences of `sites`
// sites written each on one line.
std::string genome_project(int sites) {
    std::string h1(static_cast<std::size_t>(sites), 'A');
    // A fixed seed gives the same sequence on every run. The product wraps modulo 2^32 and the two
    // top bits pick the letter: the first step gives 7 x 1664525 + 1013904223 = 1025555898, below
    // 2^30, so index 0 and the letter A.
    std::uint32_t seed = 7;
    for (char& c : h1) {
        seed = seed * 1664525u + 1013904223u;
        c = "ACGT"[seed >> 30];
    }
    std::string h2 = h1;
    // The letter put in is chosen to differ from the one it replaces, whatever that was: the first
    // site is A in h1 and so becomes C in h2. With two sites or more the sequences differ at
    // exactly two places. An empty sequence is not allowed, as both ends are accessed.
    h2[0] = h1[0] == 'A' ? 'C' : 'A';
    h2[h2.size() - 1] = h1.back() == 'A' ? 'C' : 'A';
    // The second sample names h1 without repeating its sequence, which keeps the file at two long
    // lines and makes that sample depend on the first one's definition.
    return "[Profile]\nTitle=\"genomes\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
           "[Data]\n[[Samples]]\nSampleName=\"first\"\nSampleSize=2\nSampleData={\nh1 1 " +
           h1 + "\nh2 1 " + h2 + "\n}\nSampleName=\"second\"\nSampleSize=1\nSampleData={\nh1 1\n}\n";
}
} // namespace

TEST(BatchDriver, ExploreModeReadsASequenceOfTenMegabasesOnOneLine) {
    // The second sample's name comes after the long lines.
    write_file("p.qep", genome_project(10000000));
    EXPECT_EQ(batch("explore\np.qep\n0\n0\nend\n"), BATCH_SUCCEEDED) << read_file("p.res/Qelevand_log.txt");
    // Finding the name "second" shows that the reader was still in step after two lines of ten
    // million sites each.
    EXPECT_EQ(read_file("samples.txt"), "2\nfirst\nsecond\n");
    EXPECT_NE(read_file("qel_pro.txt"), "error\n");
}

TEST(BatchDriver, ARunReadsSequencesLongerThanAMillionSitesOnOneLine) {
    QEL_OPTIMISED_BUILD_ONLY();
    // The run's cost grows with the sites (its allele data bases hold every
    // site, a gigabyte for these two sequences), so the whole run is shown on
    // lines just past the 1,001,099 characters a line once held; the readers
    // are shown on ten megabases by the explore test above and the project
    // reader's tests.
    const int sites = 1001100;
    write_file("p.qep", genome_project(sites));
    write_file("qel_run.qes", settings_text(0));
    ASSERT_EQ(batch("use_interf_settings\np.qep\n0\n0\nend\n"), BATCH_SUCCEEDED)
        << read_file("p.res/Qelevand_log.txt");
    const std::string document = read_file("p.res/p.htm");
    const std::size_t first = document.find("== Standard diversity indices : (first)");
    // The test has to stop here if the heading is missing: with first at npos, both searches in
    // the next comparison would return npos too and compare equal.
    ASSERT_NE(first, std::string::npos) << document.substr(0, 4000);
    // Two gene copies that differ at the first and the last site: two alleles
    // of one copy each there, an expected heterozygosity of
    // n / (n - 1) (1 - sum p^2) = 2 x (1 - 1/4 - 1/4) = 1.
    const std::string expected = "No. of gene copies       : 2\n"
                                 "No. of sequences         : 2\n"
                                 "No. of loci              : " +
                                 std::to_string(sites) + "\n";
    // Comparing positions ties the three lines to the first count after this heading. A plain
    // search could also be satisfied by a match in a later section.
    EXPECT_EQ(document.find(expected, first), document.find("No. of gene copies", first)) << document.substr(first, 2000);
    EXPECT_NE(document.find("No. of polymorphic sites : 2\n", first), std::string::npos);
    // The polymorphic loci, right-aligned in six columns or wider.
    const std::string last = std::to_string(sites);
    // Site 1001100 has seven digits, so it gets no padding, while site 1 gets five blanks to fill
    // six columns. The size is tested first because 6 - 7 would wrap round in an unsigned type.
    // The two rows follow each other directly, so no site between them may be listed.
    const std::string rows = "Het\n" + std::string(49, '-') + "\n     1         2         2   1.00000\n" +
                             std::string(last.size() < 6 ? 6 - last.size() : 0, ' ') + last +
                             "         2         2   1.00000\n";
    EXPECT_NE(document.find(rows, first), std::string::npos) << document.substr(first, 2000);
}

TEST(BatchDriver, ExploredProfilesCarryOverWithinABatch) {
    // The second project gives no separator and no title: the first one's stay.
    write_file("first.qep", explored_project("LocusSeparator=;"));
    write_file("second.qep", "[Profile]\nNbSamples=1\n[Data]\n[[Samples]]\nSampleName=\"Only\"\n");
    EXPECT_EQ(batch("explore\nfirst.qep\n0\n0\nsecond.qep\n0\n0\nend\n"), BATCH_SUCCEEDED);
    // The second project's list replaces the first one's; the three names of the first project
    // must not remain in the file.
    EXPECT_EQ(read_file("samples.txt"), "1\nonly\n");
    EXPECT_EQ(read_file("qel_pro.txt"), profile_summary("Explored", 1, ";=LocusSeparator;"));
}

// The lines after the mode are the source format, the target format, the source file and the
// target file. There is no list of projects, and no "end" is needed.
TEST(BatchDriver, TranslateMode) {
    struct Case {
        const char* lines;
        int outcome;
        const char* logged; // null: nothing beyond the head
    };
    const Case cases[] = {
        // Nothing is translated into the source's own format: a failure.
        {"Qelevand\nQelevand\nin/data.txt\nout.qep\n", BATCH_PROJECT_FAILED,
         "The target format \"Qelevand\" is the source format: nothing is translated\n"},
        {"Genepop\nMega\nin/data.txt\nout.meg\n1\n", BATCH_PROJECT_FAILED,
         "\tReading  in/data.txt ...\n\t\tTranslator is unable to read in/data.txt\n"},
        {"Unheard\nMega\nin/data.txt\nout.meg\n", BATCH_PROJECT_FAILED,
         "Unknown source format \"Unheard\": nothing is translated"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        CaseDirectory dir(k++);
        // The folder is made but data.txt is not, so the Genepop case fails on reading. The log is
        // written into the source file's folder, not into a results folder.
        std::filesystem::create_directory("in");
        testing::internal::CaptureStdout();
        EXPECT_EQ(batch(std::string("translate\n") + c.lines), c.outcome);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  c.outcome == BATCH_SUCCEEDED
                      ? ""
                      : "The translation of 'in/data.txt' failed, see its log file 'in/Qelevand_log.txt'\n");
        const std::string log = read_file("in/Qelevand_log.txt");
        EXPECT_EQ(
            log.find("Log file path: in/Qelevand_log.txt\nCore Program Directory: " + working_dir() + "\n"),
            0u)
            << log;
        if (c.logged) {
            EXPECT_TRUE(contains(log, c.logged)) << log;
        }
        EXPECT_FALSE(file_exists("out.qep"));
        EXPECT_FALSE(file_exists("out.meg"));
    }
}

// The order of the cases matters: the second shows that the variable is looked up again for each
// batch, and it leaves QELEVAND_SEED unset for the tests that follow in the same process. Without
// a seed the number varies, so the text is matched up to its minus sign.
TEST(BatchDriver, SeedOfEachProject) {
    struct Case {
        const char* seed; // null: QELEVAND_SEED unset
        const char* logged;
    };
    const Case cases[] = {
        {"-12345", "Random generator initialized with seed=-12345\n"},
        {nullptr, "Random number generator initialized with lidum=-"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        CaseDirectory dir(k++);
        if (c.seed)
            setenv("QELEVAND_SEED", c.seed, 1);
        else
            unsetenv("QELEVAND_SEED");
        write_file("qel_run.qes", settings_text(100));
        write_file("p.qep", example_project);
        EXPECT_EQ(batch("use_interf_settings\np.qep\n0\n0\nend\n"), BATCH_SUCCEEDED);
        EXPECT_TRUE(contains(read_file("p.res/Qelevand_log.txt"), c.logged));
    }
}

// Both paths hold ".qep" in a folder's name. Cutting at the first one would give "d.res" and
// "sub/.res" instead of the folders expected.
TEST(BatchDriver, ResultsFolderNamedByTheLastExtensionOfTheFileName) {
    struct Case {
        const char* mode;
        const char* project;
        const char* settings; // null: qel_run.qes
        const char* document;
    };
    const Case cases[] = {
        {"use_interf_settings", "d.qep.dir/p.qep", nullptr, "d.qep.dir/p.res/p.htm"},
        // Without an extension the project's settings and results take its whole name.
        {"use_ass_settings", "sub/.qep/p", "sub/.qep/p.qes", "sub/.qep/p.res/p.htm"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        CaseDirectory dir(k++);
        std::filesystem::create_directories("d.qep.dir");
        std::filesystem::create_directories("sub/.qep");
        std::filesystem::create_directories("d.res");
        // A sibling's results wait where a wrong cut of the first path would lead; the checks at
        // the end make sure that nothing there was touched.
        write_file("d.res/d.htm", "a sibling project's results");
        write_file(c.project, example_project);
        write_file(c.settings ? c.settings : "qel_run.qes", settings_text(100));
        EXPECT_EQ(batch(std::string(c.mode) + "\n" + c.project + "\n0\n0\nend\n"), BATCH_SUCCEEDED);
        EXPECT_TRUE(contains(read_file(c.document), "\nEND OF RUN NUMBER 1 ("));
        EXPECT_EQ(std::filesystem::directory_iterator("d.res")->path().filename(), "d.htm");
        EXPECT_EQ(read_file("d.res/d.htm"), "a sibling project's results");
        EXPECT_FALSE(file_exists("sub/.res"));
    }
}

TEST(BatchDriver, AResultsFolderThatCannotBeWrittenFailsTheBatch) {
    // The user's own pages beside the project must stay as they are; the
    // reason goes to the console, since no log can be written.
    const std::string refused =
        "The results folder 'p.res/' of the project 'p.qep' cannot be made or written (a "
        "file or a link may hold its name), the batch stops here\n";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string console;
    };
    const Case cases[] = {
        {"read-only",
         [] {
             std::filesystem::create_directory("p.res");
             give_to_unprivileged("p.res");
             // Mode 0555 lets the folder be listed and entered but not written to, so it exists
             // and yet no file can be made in it, even by its owner.
             chmod("p.res", 0555);
         },
         refused},
        {"a file", [] { write_file("p.res", "not a folder"); }, refused},
        {"a link", [] { std::filesystem::create_directory_symlink("elsewhere", "p.res"); }, refused},
        {"a log that is a folder",
         [] {
             // Here p.res itself can be written, and the obstacle is a folder in the log's place.
             // The run gets one step further and has to give the other message.
             std::filesystem::create_directories("p.res/Qelevand_log.txt");
             give_to_unprivileged("p.res");
         },
         "The log file 'p.res/Qelevand_log.txt' of the project 'p.qep' cannot be written, the batch stops "
         "here\n"},
    };
    // Reachable by the unprivileged user: the test's folder and the process's
    // temporary folder around it.
    chmod(".", 0755);
    // Mode 0755 lets other users enter and list the folder; without it the unprivileged run could
    // not even reach its files.
    chmod("..", 0755);
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDirectory dir(k++);
        // The case folder belongs to the unprivileged user, so that the refusal comes from p.res
        // alone and the error note in qel_pro.txt can still be written.
        give_to_unprivileged(".");
        std::filesystem::create_directory("elsewhere");
        write_file("qel_run.qes", settings_text(100));
        write_file("p.qep", example_project);
        write_file("p.htm", "the user's page");
        write_file("p.js", "the user's script");
        // The user who runs the engine owns these pages and could overwrite them, so finding them
        // unchanged shows that the engine left them alone and not that permissions stopped it.
        give_to_unprivileged("p.htm");
        give_to_unprivileged("p.js");
        write_file("qel_run.txt",
                   working_dir() + "\nuse_interf_settings\np.qep\n0\n0\nlast.qep\n0\n0\nend\n");
        write_file("last.qep", example_project);
        // The obstacle is put in place last, when "elsewhere" already exists: the link then leads
        // to a real folder, and following it would leave files that the check for emptiness finds.
        c.make();
        // Root passes over permission bits, so the read-only case would not be refused under it.
        // An outcome of -1 means that the privileges could not be dropped, and the whole test is
        // skipped.
        const int outcome = run_unprivileged([] { return qelestart(working_dir().c_str()); }, "console.txt");
        if (outcome == -1) GTEST_SKIP() << "cannot drop root's privileges";
        EXPECT_EQ(outcome, BATCH_PROJECT_FAILED);
        EXPECT_EQ(read_file("console.txt"), c.console);
        EXPECT_EQ(read_file("qel_pro.txt"), "error\n");
        EXPECT_EQ(read_file("p.htm"), "the user's page");
        EXPECT_EQ(read_file("p.js"), "the user's script");
        EXPECT_FALSE(file_exists("p_main.htm"));
        EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
        EXPECT_FALSE(file_exists("last.res")); // the batch stops at the project
    }
}
