// Files that the Phylip and Biosys writers write, translated back into a
// project by the console program: the same names, missing data and title as
// the source, or a change that the log gives; and a run of the project read
// back counts the loci that a run of the source counts.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "project/project.h"
#include "support/test_files.h"
#include "translator_files.h"

using namespace translator_files;

namespace {

// The polymorphic and usable loci (sites of DNA) that a whole run of the
// project counts in its molecular diversity indices.
std::pair<int, int> loci_counted(const std::string& stem) {
    write_file("diversity.qes", "[Setting for Calculations]\nTaskNumber=2\nXMLOutput=0\n");
    EXPECT_EQ(run_program({QELECORE64_PATH, stem + ".qep", "diversity.qes", "run_silent"}, "run.txt",
                          "run_errors.txt"),
              0);
    const std::string document = read_file(stem + ".res/" + stem + ".htm");
    std::smatch polymorphic, usable;
    EXPECT_TRUE(std::regex_search(document, polymorphic,
                                  std::regex("\nNumber of polymorphic (loci|sites) +: (\\d+)\n")))
        << document;
    EXPECT_TRUE(std::regex_search(document, usable,
                                  std::regex("\nNumber of usable (loci|nucleotide sites) +: (\\d+)\n")))
        << document;
    if (polymorphic.empty() || usable.empty()) return {-1, -1};
    return {std::stoi(polymorphic[2]), std::stoi(usable[2])};
}

// One sample "s" of the data lines given.
std::string project(const std::string& profile, const std::string& data) {
    return "[Profile]\nTitle=\"t\"\nNbSamples=1\n" + profile +
           "\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=4\nSampleData={\n" + data + "}\n";
}

const std::string haplotypes_of_sites = "GenotypicData=0\nLocusSeparator=NONE\n";
const std::string genotypes_of_alleles = "GenotypicData=1\nGameticPhase=0\nDataType=STANDARD\n"
                                         "LocusSeparator=WHITESPACE\n";

} // namespace

// Missing data of a character other than '?' are written as the target's
// own missing symbol, '?' in Phylip and in Biosys (whose reader reads '?' as
// missing), and read back as missing data: a run counts the same loci. They
// used to be written as the character itself, a state once read back, and
// the run then counted 2 polymorphic and 10 usable sites where the source
// has 1 and 9 (the last site, missing in one copy of four, is not usable).
TEST(TranslatorReadBack, MissingDataOfAnyCharacterReadBackAsMissing) {
    struct Case {
        const char* format;
        std::string project;
        std::string written;
        // The data read back: the sequences, or the individuals.
        std::vector<std::string> read_back;
        std::pair<int, int> loci;
    };
    const Case cases[] = {
        {"Phylip",
         project(haplotypes_of_sites + "DataType=DNA\nMissingData='X'",
                 "h1 2 ACGTACGTAC\nh2 1 ACGTACGTAX\nh3 1 TCGTACGTAC\n"),
         "4     10\nh10       ACGTACGTAC\nh11       ACGTACGTAC\nh20       ACGTACGTA?\nh30       TCGTACGTAC\n",
         {"h10 ACGTACGTAC 1", "h11 ACGTACGTAC 1", "h20 ACGTACGTA? 1", "h30 TCGTACGTAC 1"},
         {1, 9}},
        // A character that no Phylip file holds as a site.
        {"Phylip",
         project(haplotypes_of_sites + "DataType=STANDARD\nMissingData='%'", "h1 3 AB%\nh2 1 AA%\n"),
         "4     3\nh10       AB?\nh11       AB?\nh12       AB?\nh20       AA?\n",
         {"h10 AB? 1", "h11 AB? 1", "h12 AB? 1", "h20 AA? 1"},
         {1, 2}},
        {"Biosys",
         project(genotypes_of_alleles + "MissingData='X'",
                 "a 1 A1 B1 C1 D1\n  A1 B1 C1 D1\nb 1 A1 B2 C1 D1\n  A1 B1 C1 X\n"),
         "t\nNOTU=1, NLOC=4, NALL=6, CRT;\n(4(1X,A7))\nLOCI00 LOCI01 LOCI02 LOCI03 \n\nSTEP DATA:\n"
         "DATYP=1,ALPHA\n(A7,3X,4(1X,A2,A2))\n0   s               \n"
         "a          A1A1 B1B1 C1C1 D1D1\nb          A1A1 B2B1 C1C1 D1? \nNEXT\nEND;\n",
         {"a 1 | A1 B1 C1 D1 | A1 B1 C1 D1", "b 1 | A1 B2 C1 D1 | A1 B1 C1 ?"},
         {1, 3}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        CaseDirectory dir(k++);
        write_file("source.qep", c.project);
        ASSERT_EQ(translate("Qelevand", c.format, "source.qep", "out.txt"), 0)
            << read_file("Qelevand_log.txt");
        EXPECT_EQ(read_file("out.txt"), c.written);
        if (std::string(c.format) == "Phylip") {
            std::string expected;
            for (const std::string& sequence : c.read_back)
                expected += sequence.substr(0, sequence.size() - 2) + "\n";
            expect_biopython_reads(phylip_reader, "out.txt", expected);
        }
        ASSERT_EQ(translate(c.format, "Qelevand", "out.txt", "back.qep"), 0) << read_file("Qelevand_log.txt");
        {
            ReadBack back("back.qep");
            ASSERT_EQ(back.result, 1) << read_file("back.qep");
            EXPECT_EQ(back.project.profile.MissingData, '?');
            const auto read = std::string(c.format) == "Phylip" ? haplotype_entries(back.project)
                                                                : individuals(back.project);
            EXPECT_EQ(read, std::vector<std::vector<std::string>>{c.read_back});
        }
        EXPECT_EQ(loci_counted("source"), c.loci);
        EXPECT_EQ(loci_counted("back"), c.loci);
    }
}

// Biosys identifiers stand in 7 columns where they fit; where one is longer
// the field is as wide as the longest, so that none is cut ("trout_ard_01"
// and "trout_ard_02" were both written "trout_a"). A sample's line, its
// number and its name, is as long as the name (it was cut to 16 columns);
// the file names the sample by that line, and the log gives each. The title
// reads back as written (it gained a blank at each end), an empty title as
// a blank, which the log gives.
TEST(TranslatorReadBack, BiosysNamesAndTitleReadBackWholeOrLogged) {
    const std::string samples =
        "NbSamples=2\nGenotypicData=1\nGameticPhase=0\nDataType=STANDARD\nLocusSeparator=WHITESPACE\n"
        "MissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"Loch Ard north shore\"\nSampleSize=4\n"
        "SampleData={\ntrout_ard_01 1 a b\n b b\ntrout_ard_02 1 a a\n b a\n}\n"
        "SampleName=\"Loch Ard south\"\nSampleSize=2\nSampleData={\nt3 1 a b\n b b\n}\n";
    const std::string statements = "\nNOTU=2, NLOC=2, NALL=8, CRT;\n(2(1X,A7))\nLOCI00 LOCI01 \n\n"
                                   "STEP DATA:\nDATYP=1,ALPHA\n(A12,3X,2(1X,A1,A1))\n";
    const std::string records =
        "0   Loch Ard north shore\ntrout_ard_01    ab bb\ntrout_ard_02    ab aa\nNEXT\n"
        "1   Loch Ard south  \nt3              ab bb\nNEXT\nEND;\n";
    const std::string named = "\": a Biosys file names a sample by a line that begins with its number\n";
    const std::string sample_lines =
        "\t\tThe sample \"Loch Ard north shore\" is written \"0   Loch Ard north shore" + named +
        "\t\tThe sample \"Loch Ard south\" is written \"1   Loch Ard south  " + named;
    const struct {
        std::string title, written, logged;
    } cases[] = {
        {"Loch Ard, 2020", "Loch Ard, 2020", ""},
        {"", " ",
         "\t\tThe title \"\" is written \" \": the title of a Biosys file is its first line that is not "
         "empty\n"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("title \"" + c.title + "\"");
        CaseDirectory dir(k++);
        write_file("source.qep", "[Profile]\nTitle=\"" + c.title + "\"\n" + samples);
        ASSERT_EQ(translate("Qelevand", "Biosys", "source.qep", "out.bio"), 0)
            << read_file("Qelevand_log.txt");
        EXPECT_EQ(read_file("out.bio"), c.written + statements + records);
        EXPECT_TRUE(holds(read_file("Qelevand_log.txt"), c.logged + sample_lines))
            << read_file("Qelevand_log.txt");
        ASSERT_EQ(translate("Biosys", "Qelevand", "out.bio", "back.qep"), 0) << read_file("Qelevand_log.txt");
        ReadBack back("back.qep");
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        EXPECT_EQ(back.project.profile.Title.c_str(), c.written);
        EXPECT_EQ(individuals(back.project),
                  (std::vector<std::vector<std::string>>{
                      {"trout_ard_01 1 | a b | b b", "trout_ard_02 1 | a a | b a"}, {"t3 1 | a b | b b"}}));
        std::vector<std::string> names;
        for (int i = 0; i < back.project.samples->samples.count; ++i)
            names.push_back(back.project.samples->samples.table[i]->name.c_str());
        // A project reads the blanks between the words of a name as one.
        EXPECT_EQ(names, (std::vector<std::string>{"0 Loch Ard north shore", "1 Loch Ard south "}));
    }
}
