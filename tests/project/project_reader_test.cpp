/*
 * Writes project files as text, has them read and compares the samples, haplotypes, structure,
 * distance matrix and log with what each text declares. ReadProject takes a text and reads it at
 * once; ReadAsRun and open_as_run take the path of a file already written, together with the
 * separator looked up in it beforehand. DataType and LocusSeparator are static members of
 * ProfileSettings, so they hold what the latest reading left and must be checked before another
 * project is read. Many expectations quote log messages with line numbers, so a line added to a
 * project text shifts the numbers expected further down.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/popbase.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "project/sample.h"
#include "project/struct.h"
#include "settings/settings.h"
#include "support/test_files.h"
#include "support/written_project.h"

namespace {
// The list defines h1 to h3 only; h4 brings its sequence along in the sample "east", which makes
// four definitions after reading. The counts of each sample add up to its SampleSize: 2 + 1 = 3, 1
// + 1 = 2 and 1 + 3 = 4.
const char* const dna_project = R"(# A small DNA project
[Profile]
    Title="Three samples"
    NbSamples=3
    DataType=DNA
    GenotypicData=0
    LocusSeparator=NONE
    MissingData='?'
    Frequency=ABS

[Data]
    [[HaplotypeDefinition]]
        HaplListName="list"
        HaplList={
            h1  ACGTACGT
            h2  ACGAACGT
            h3  TCGAACGT
        }

    [[Samples]]
        SampleName="north"
        SampleSize=3
        SampleData={
            h1  2
            h2  1
        }
        SampleName="south"
        SampleSize=2
        SampleData={
            h2  1
            h3  1
        }
        SampleName="east"
        SampleSize=4
        SampleData={
            h1  1
            h4  3  ACGTACGA
        }

    [[Structure]]
        StructureName="two groups"
        NbGroups=2
        Group={
            "north"
            "south"
        }
        Group={
            "east"
        }
)";

// Each individual takes two lines, one per gene copy: the first holds the identifier, the count
// and the alleles of one copy, the second only the alleles of the other. With three columns of
// alleles the sample has three loci.
const char* const microsat_project = R"([Profile]
    Title="Genotypes"
    NbSamples=1
    DataType=MICROSAT
    GenotypicData=1
    GameticPhase=0
    LocusSeparator=WHITESPACE
    MissingData='?'

[Data]
    [[Samples]]
        SampleName="pop"
        SampleSize=2
        SampleData={
            ind1 1 120 134 210
                   122 134 212
            ind2 1 120 136 210
                   120 134 210
        }
)";

// The matrix gives its labels first and then the lower triangle with the diagonal, so row n has n
// values. The samples need not hold all the labels: "one" leaves out c and "two" leaves out a.
const char* const frequency_project = R"([Profile]
    Title="Frequencies"
    NbSamples=2
    DataType=FREQUENCY
    GenotypicData=0
    Frequency=REL

[Data]
    [[DistanceMatrix]]
        MatrixName="user matrix"
        MatrixSize=3
        MatrixData={
            a b c
            0
            1 0
            2 3 0
        }

    [[Samples]]
        SampleName="one"
        SampleSize=10
        SampleData={
            a 0.5
            b 0.5
        }
        SampleName="two"
        SampleSize=20
        SampleData={
            b 0.25
            c 0.75
        }
)";

// Reads a project file through the working copy, as a run does.
using ReadProject = WrittenProject;

// Copies the characters into a std::string, so that the comparisons below work on the text and a
// failed one prints it.
std::string str(const my_string& s) {
    return s.c_str();
}

// A small project of standard haplotypes: `profile` is added to the [Profile]
// part, `before_samples` between [Data] and the one sample.
std::string small_project(const std::string& profile, const std::string& before_samples) {
    return "[Profile]\nTitle=\"small\"\nNbSamples=1\nDataType=STANDARD\nGenotypicData=0\n"
           "LocusSeparator=WHITESPACE\nMissingData='?'\n" +
           profile + "[Data]\n" + before_samples +
           "[[Samples]]\nSampleName=\"A\"\nSampleSize=2\nSampleData={\nh1 2 1 2\n}\n";
}

bool holds(const std::string& text, const std::string& fragment) {
    return text.find(fragment) != std::string::npos;
}

// The log line of a project refused for its number of lines.
const char* const too_many_lines =
    "\tThe project file has more than 499999 lines: it cannot be read whole. Aborting reading project.\n";
} // namespace

TEST(ProjectReader, DnaProjectWithListSamplesAndStructure) {
    ReadProject r(dna_project);
    // ASSERT ends the test here when the reading fails, because the checks below follow pointers
    // and table entries that need a project read whole. The log is printed with the failure to
    // show why it was refused.
    ASSERT_EQ(r.result, 1) << r.log.text();
    EXPECT_EQ(str(r.project.profile.Title), "Three samples");
    EXPECT_EQ(ProfileSettings::DataType, DNA);
    EXPECT_EQ(r.project.haplotypes.definitions.count, 4); // h4 is defined by its sample
    ASSERT_EQ(r.project.samples->samples.count, 3);
    EXPECT_EQ(str(r.project.samples->samples.table[2]->name), "east");
    EXPECT_EQ(r.project.samples->samples.table[2]->sample_size, 4);
    EXPECT_EQ(r.project.structure->NbGroups, 2);
    // Counts the members of all groups together: north and south in the first, east in the second.
    EXPECT_EQ(r.project.structure->total_members, 3);
    EXPECT_EQ(r.project.IsAmovaStructure(), 1);
    const std::string log = r.log.text();
    EXPECT_NE(log.find("Reading input file ...\n"), std::string::npos);
    EXPECT_NE(log.find("\tdone reading Samples section! ("), std::string::npos);
    EXPECT_NE(log.find("\tdone reading genetic structure! ("), std::string::npos);
    // A successful result alone would not show an error that was logged on the way, so the error
    // mark itself must be absent.
    EXPECT_EQ(log.find("#[ERROR"), std::string::npos) << log;
}

TEST(ProjectReader, MicrosatelliteGenotypesOfUnknownPhase) {
    ReadProject r(microsat_project);
    ASSERT_EQ(r.result, 1) << r.log.text();
    EXPECT_EQ(ProfileSettings::DataType, MICROSAT);
    EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
    EXPECT_EQ(r.project.profile.GenotypicData, 1);
    EXPECT_EQ(r.project.profile.GameticPhase, 0);
    ASSERT_EQ(r.project.samples->samples.count, 1);
    Population* p = r.project.samples->samples.table[0];
    EXPECT_EQ(p->phenotypes.count, 2);
    // The file declares a size of 2, in individuals; after reading, the size counts gene copies,
    // and 2 genotypes of 2 copies make 4. The two entries stay whole as phenotypes because their
    // gametic phase is unknown.
    EXPECT_EQ(p->sample_size, 4);
    EXPECT_EQ(p->evaluate_nb_loci(), 3);
}

TEST(ProjectReader, FrequencyProjectWithAUserDistanceMatrix) {
    ReadProject r(frequency_project);
    ASSERT_EQ(r.result, 1) << r.log.text();
    EXPECT_EQ(r.project.distance_matrix.size, 3);
    // Indices start at 0 and the row comes first: row 2 is c and column 1 is b, which is the 3 in
    // the line "2 3 0".
    EXPECT_EQ(r.project.distance_matrix(2, 1), 3);
    ASSERT_EQ(r.project.samples->samples.count, 2);
    // Relative frequencies become counts by way of the declared size: 0.25 of 20 is 5 and 0.75 of
    // 20 is 15, which add up to 20 again.
    EXPECT_EQ(r.project.samples->samples.table[1]->sample_size, 20); // 0.25 and 0.75 of 20
    // Frequency data need neither a locus separator nor a missing-data symbol.
    EXPECT_EQ(r.log.text().find("Keyword \"MissingData\" not found"), std::string::npos);
}

TEST(ProjectReader, DefaultsAndRequiredKeywords) {
    std::string no_missing = microsat_project;
    // The 20 characters are the whole line: 4 blanks, the 15 characters of MissingData='?' and the
    // line break. Leaving any of them would change the neighbouring line instead of removing only
    // this one.
    no_missing.erase(no_missing.find("    MissingData='?'\n"), 20);
    ReadProject a(no_missing);
    EXPECT_EQ(a.result, 1);
    EXPECT_NE(a.log.text().find(
                  "\tKeyword \"MissingData\" not found. Using default value (\"?\"). Check your project "
                  "file.\n"),
              std::string::npos);

    std::string no_samples = dna_project;
    // Without a length, erase cuts everything to the end of the text, so the structure goes along
    // with the samples and the project ends after its haplotype list.
    no_samples.erase(no_samples.find("    [[Samples]]"));
    ReadProject b(no_samples, "q.qep");
    EXPECT_EQ(b.result, 0);
    EXPECT_NE(b.log.text().find("\tSection \"Samples\" not found in project. At least one sample needs to be "
                                "defined. Check your project file.\n"),
              std::string::npos);
    // Two messages are expected: the one above names the section, and this one comes from the
    // final check that refuses the project as a whole.
    EXPECT_NE(
        b.log.text().find("\"Project::newOpen()\" : missing required keywords definition in project file"),
        std::string::npos);

    struct Case {
        const char* removed;
        const char* message;
    };
    // Each case takes one required line out of the genotype project and leaves the rest alone.
    // GameticPhase belongs here because the project has GenotypicData=1; the message asks for it
    // for genotypic data. The last two remove section headings, whose keywords then stand outside
    // their section.
    const Case cases[] = {
        {"    NbSamples=1\n", "\tKeyword \"NbSamples\" not found. Undefined number of samples to read."},
        {"    DataType=MICROSAT\n", "\tKeyword \"DataType\" not found. Undefined data type."},
        {"    LocusSeparator=WHITESPACE\n",
         "\tKeyword \"LocusSeparator\" not found. Check your project file."},
        {"    GameticPhase=0\n",
         "\tKeyword \"GameticPhase\" not found. Undefined gametic phase for genotypic data."},
        {"[Data]\n", "\t[DATA] section not defined. Check your project file."},
        {"[Profile]\n", "\t[PROFILE] section not defined. Check your project file."},
    };
    int k = 0;
    for (const Case& c : cases) {
        std::string text = microsat_project;
        // The removed text must occur in the project exactly as written, indentation included:
        // find would otherwise return npos, and erase throws std::out_of_range for it.
        text.erase(text.find(c.removed), std::string(c.removed).size());
        ReadProject r(text, ("m" + std::to_string(k++) + ".qep").c_str());
        EXPECT_EQ(r.result, 0) << c.removed;
        EXPECT_NE(r.log.text().find(c.message), std::string::npos) << c.removed;
    }
}

TEST(ProjectReader, ProfileValuesAndTheirDefaults) {
    std::string text = microsat_project;
    // Replaces the first occurrence only, and the text looked for must be present, since replace
    // throws for the npos of a failed search.
    auto replace = [&](const char* from, const char* to) {
        text.replace(text.find(from), std::string(from).size(), to);
    };
    // The data type is accepted in lower case. Frequency is stricter: "rel" is refused in a later
    // test where "REL" is the valid form.
    replace("DataType=MICROSAT", "DataType=microsat");
    replace("GameticPhase=0", "GameticPhase=2");
    replace("LocusSeparator=WHITESPACE", "LocusSeparator='ab'");
    ReadProject r(text);
    EXPECT_EQ(ProfileSettings::DataType, MICROSAT);
    // A phase of 2 is neither of the two valid values 0 and 1, and the default taken is 1. The
    // project's own value was 0 before the replacement, so a 1 can only come from the default.
    EXPECT_EQ(r.project.profile.GameticPhase, 1);
    EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
    const std::string log = r.log.text();
    EXPECT_NE(log.find("invalid value for \"GameticPhase\": setting to default"), std::string::npos);
    EXPECT_NE(log.find("invalid value for \"LocusSeparator\": setting to default"), std::string::npos);
    // LocusSeparator is the seventh line of the project, [Profile] being the first. The message
    // puts a single quote before the value and a double quote after it, and the expected text has
    // to match that character for character.
    EXPECT_NE(
        log.find("\tProject file, Line #7 : Invalid value ('ab\") assigned to keyword \"LocusSeparator\""),
        std::string::npos);
}

TEST(ProjectReader, ListBeforeItsSectionStopsTheReading) {
    std::string text = dna_project;
    // With its heading gone, the list follows [Data] directly. The name of the list now stands
    // outside the section too, yet the message expected below is the one for HaplList.
    text.erase(text.find("    [[HaplotypeDefinition]]\n"), 29);
    ReadProject r(text);
    EXPECT_EQ(r.result, 0);
    EXPECT_NE(
        r.log.text().find(" : HaplList keyword declared before the beginning of the 'HaplotypeDefinition' "
                          "section...\n\t Stopping reading input file!"),
        std::string::npos);
    // The reading stops at the misplaced keyword, so the final check for required keywords is
    // never reached and must not add its own message.
    EXPECT_EQ(r.log.text().find("missing required keywords"), std::string::npos);
}

TEST(ProjectObject, NamesStructureChecksAndCleaning) {
    Project project;
    // build_res_bac_names takes no argument and works from this global path, so the path has to be
    // set before the call. The name has two dots to show that only the last extension is replaced:
    // proj.old.qep gives proj.old.htm, not proj.htm. The directory keeps its closing slash.
    settings::input_file = "C:/d/proj.old.qep";
    project.build_res_bac_names();
    EXPECT_EQ(str(project.Settings.ResultFileName), "C:/d/proj.old.htm");
    EXPECT_EQ(str(project.Settings.BackupFileName), "C:/d/proj.old.bac");
    EXPECT_EQ(str(project.Settings.ResultDirectory), "C:/d/");

    // Capturing starts only here, so the log holds what the following calls write and nothing of
    // the name building above.
    LogCapture log;
    // Nothing has been read into this project, so it has neither samples nor groups. Both reasons
    // must be logged, which means the check does not stop at the first one.
    EXPECT_EQ(project.IsAmovaStructure(), 0);
    EXPECT_NE(log.text().find("no samples have been defined"), std::string::npos);
    EXPECT_NE(log.text().find("no group(s) have been defined"), std::string::npos);

    // Files of the user's that carry the names of older translator
    // temporaries are not the project's to remove.
    write_file("dum_qel.qep", "x");
    write_file("trans_out.txt", "x");
    project.clean();
    EXPECT_TRUE(file_exists("dum_qel.qep"));
    EXPECT_TRUE(file_exists("trans_out.txt"));
    EXPECT_EQ(E.echo_stream, nullptr);
}

namespace {
// A DNA sequence of n sites drawn by a fixed linear congruential generator.
std::string random_sequence(std::size_t n, std::uint32_t seed) {
    std::string sequence(n, 'A');
    for (char& c : sequence) {
        // The product wraps modulo 2^32, which is defined for unsigned arithmetic, so the same
        // seed gives the same sequence in every run and a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // The top two bits give an index from 0 to 3 into the four letters. They are used because
        // the low bits of a generator modulo a power of two repeat after very few steps. With seed
        // 1 the first state is 1664525 + 1013904223 = 1015568748, which is below 2^30, so the
        // index is 0 and the first letter is A.
        c = "ACGT"[seed >> 30];
    }
    return sequence;
}
} // namespace

TEST(ProjectReader, SequencesOfTenMegabasesOnOneLineAreReadWhole) {
    // Whole genomes, one line each, in the project file and in a file that
    // the project names.
    const std::string h1 = random_sequence(10000000, 1);
    std::string h2 = h1;
    // Changes one site in every million, ten in all, from site 0 to site 9,000,000. An A becomes C
    // and another letter becomes A, so each of these sites really differs. The two sequences are
    // alike elsewhere, so a reader that loses or mixes up a part of one of them would be noticed.
    for (std::size_t i = 0; i < h2.size(); i += 1000000)
        h2[i] = h2[i] == 'A' ? 'C' : 'A';
    // Each genome stands on a single line of a little over ten million characters, after its
    // identifier and its count of 1. The two counts add up to the SampleSize of 2 in the head.
    const std::string data = "h1 1 " + h1 + "\nh2 1 " + h2 + "\n";
    const std::string head = "[Profile]\nTitle=\"genomes\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\n"
                             "LocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\n";
    for (const bool external : {false, true}) {
        SCOPED_TRACE(external);
        // The bool serves as the number of the case, 0 or 1, which keeps the files of the two
        // turns apart.
        CaseDirectory dir(external);
        if (external) write_file("genomes.txt", data);
        // The same data reach the reader either inside the braces or from the file written just
        // before. The project has no haplotype list, so both definitions come from the sample in
        // both turns.
        ReadProject r(head + (external ? "SampleData= EXTERN \"genomes.txt\"\n" : "SampleData={\n" + data + "}\n"));
        // Only the start of the log is printed, since a message about this project could carry a
        // line of ten million characters.
        ASSERT_EQ(r.result, 1) << r.log.text().substr(0, 4000);
        const Haplo_DB& list = r.project.haplotypes;
        ASSERT_EQ(list.definitions.count, 2);
        // The comparison is made inside EXPECT_TRUE on purpose: EXPECT_EQ would print both
        // sequences on a failure, ten megabytes each.
        EXPECT_TRUE(str(list.definitions.table[0]->content) == h1);
        EXPECT_TRUE(str(list.definitions.table[1]->content) == h2);
        ASSERT_EQ(r.project.samples->samples.count, 1);
        EXPECT_EQ(r.project.samples->samples.table[0]->sample_size, 2);
        EXPECT_FALSE(holds(r.log.text(), "#[ERROR")) << r.log.text().substr(0, 4000);
    }
}

TEST(ProjectReader, ProjectsBeyondTheLineLimitAreRefused) {
    std::string text = microsat_project;
    text.reserve(text.size() + 500000 * 3);
    // These lines alone number 500,000, one more than the 499,999 allowed, so the limit is passed
    // whatever the length of the project before them.
    for (int i = 0; i < 500000; ++i)
        text += "x\n";
    ReadProject r(text);
    EXPECT_EQ(r.result, 0);
    const std::string log = r.log.text();
    EXPECT_TRUE(holds(log, too_many_lines));
    // The surplus lines follow a finished sample, so no section is being read when the limit is
    // passed. The refusal therefore comes from the reader's final check, unlike in the next test,
    // where a sample block is still open.
    EXPECT_TRUE(holds(log, "\"Project::newOpen()\" : missing required keywords definition in project file"));
    EXPECT_FALSE(holds(log, "unable to open project file"));
}

TEST(ProjectReader, ASampleBlockBeyondTheLineLimitIsRefusedWhereItPassesIt) {
    std::string text = small_project("", "");
    // Cuts the text right after the line "SampleData={", so that the generated lines fall inside
    // the open block. The pattern has to match the end of small_project exactly, since a failed
    // search would give resize a length of npos.
    text.resize(text.find("h1 2 1 2\n}\n")); // the block's one line and its closing brace
    text.reserve(text.size() + 500000 * 10);
    // Every line has an identifier of its own, h0 to h499999, though the alleles are all the same.
    // Each line read thus adds one definition, and the number of definitions tells below how many
    // lines were read.
    for (int i = 0; i < 500000; ++i)
        text += "h" + std::to_string(i) + " 1 1 2\n";
    text += "}\n";
    ReadProject r(text);
    EXPECT_EQ(r.result, 0);
    const std::string log = r.log.text();
    EXPECT_TRUE(holds(log, too_many_lines));
    // The sample reader refuses the block itself, at its line 499,999 of the
    // project; the rest of the block is never read.
    EXPECT_TRUE(holds(log, "\"Population::New_read_gametic_data()\" : missing required keywords definition "
                           "in project file"));
    EXPECT_TRUE(holds(log, "\tProblems in reading Samples section... aborting reading  project file.\n"));
    // The sample reader's refusal ends the reading, so the final check of newOpen does not run and
    // leaves no message.
    EXPECT_FALSE(holds(log, "\"Project::newOpen()\" : missing required keywords"));
    // The block begins on line 13: lines 13 to 499,999 were read.
    EXPECT_EQ(r.project.haplotypes.definitions.count, 499999 - 12);
}

TEST(ProjectReader, GeneratedProjectsReadBack) {
    std::ostringstream out;
    // This header sets the number of samples, so exactly two must follow. The profile values
    // checked at the end, such as known phase, tab separator and '?' for missing data, are not
    // given in the test and come from the writer.
    write_Qelevand_header_gibbs("Best", 2, MICROSAT, out);
    write_Qelevand_sample_header_gibbs("pop A", 1, out);
    // The alleles are parted by tabs, as the separator in the written header requires. The last
    // line is left open before the footer, whereas the other sample below ends its last line
    // itself.
    out << "\t\t\tind1 1 120\t134\n\t\t\t122\t134";
    write_Qelevand_sample_footer_gibbs(out);
    // This writer takes a number where the other takes a name; the 2 comes back after reading as
    // the name "Sample 2".
    write_Qelevand_sample_header(2, 1, out);
    out << "ind2 1 120\t136\n120\t134\n";
    write_Qelevand_sample_footer(out);
    ReadProject r(out.str());
    ASSERT_EQ(r.result, 1) << r.log.text();
    EXPECT_EQ(str(r.project.profile.Title), "Best");
    EXPECT_EQ(r.project.profile.NbSamples, 2);
    EXPECT_EQ(r.project.profile.GenotypicData, 1);
    EXPECT_EQ(r.project.profile.GameticPhase, 1);
    EXPECT_EQ(ProfileSettings::LocusSeparator, '\t');
    EXPECT_EQ(r.project.profile.MissingData, '?');
    ASSERT_EQ(r.project.samples->samples.count, 2);
    EXPECT_EQ(str(r.project.samples->samples.table[1]->name), "Sample 2");
    EXPECT_EQ(r.project.samples->samples.table[0]->evaluate_nb_loci(), 2);
}

TEST(ProjectReader, RefusedSectionsAndValuesReplacedByTheirDefaults) {
    struct Case {
        std::string profile, before_samples;
        int result;
        // Each fragment is looked for on its own, so neither the order of the messages nor the
        // text between them is checked.
        std::vector<std::string> logged;
        // The project is refused at once, without the final checks.
        bool stopped;
    };
    const Case cases[] = {
        {"",
         "[[HaplotypeDefinition]]\nHaplList = EXTERN \"absent.txt\"\n",
         0,
         {"Reading Haplotype List ...\n\tWarning: External file \"absent.txt\" listed on line 10 cannot be "
          "open. Check that it exists. Aborting reading project\n",
          "\"Project::newOpen()\" : unable to open external haplotype file"},
         true},
        // Without a quoted name no file is opened.
        {"",
         "[[HaplotypeDefinition]]\nHaplList = EXTERN absent.txt\n",
         0,
         {"\tProject file, Line #10 : No open quote after keyword 'Extern haplotype list'\n"},
         true},
        {"",
         "[[DistanceMatrix]]\nMatrixSize=2\nMatrixData = EXTERN \"absent.txt\"\n",
         0,
         {"\tWarning: External file \"absent.txt\" listed on line 11 cannot be open. Check that it exists. "
          "Aborting reading project\n",
          "\"Project::newOpen()\" : unable to read external distance matrix file"},
         true},
        {"",
         "[[DistanceMatrix]]\nMatrixSize=2\nMatrixData = EXTERN absent.txt\n",
         0,
         {"\tProject file, Line #11 : No open quote after keyword 'Extern Distance Matrix '\n"},
         true},
        // Only a regular file is read: a device never ends and a pipe blocks.
        {"",
         "[[HaplotypeDefinition]]\nHaplList = EXTERN \"/dev/null\"\n",
         0,
         {"Reading Haplotype List ...\n\tThe external file \"/dev/null\" is not a regular file (a device, a "
          "pipe or a folder) and is not read. Aborting reading project\n",
          "\"Project::newOpen()\" : unable to open external sample data file"},
         true},
        {"",
         "[[DistanceMatrix]]\nMatrixSize=2\nMatrixData = EXTERN \"/dev/null\"\n",
         0,
         {"\tThe external file \"/dev/null\" is not a regular file (a device, a pipe or a folder) and is not "
          "read. Aborting reading project\n",
          "\"Project::newOpen()\" : unable to open external sample data file"},
         true},
        {"",
         "[[Structure]]\n",
         0,
         {"[STRUCTURE] section defined before the [SAMPLES] section. Aborting reading project\n",
          "\"Project::newOpen()\" : unable to read \"Structure\" section, no samples are defined"},
         true},
        {"",
         "[[Mantel]]\n",
         0,
         {"[MANTEL] section defined before the [SAMPLES] section. Aborting reading project\n",
          "\"Project::newOpen()\" : unable to read \"Mantel\" section, no samples are defined"},
         true},
        {"Frequency=rel\n",
         "",
         1,
         {"\tProject file, Line #8 : Invalid value (\"rel\") assigned to keyword \"Frequency\"\n",
          "\"Project::newOpen()\" : invalid value for \"Frequency\": setting to default"},
         false},
        {"RecessiveData=1\nRecessiveAllele=\"a b\"\n",
         "",
         1,
         {"\tProject file, Line #9 : Invalid value (\"a b\") assigned to keyword \"RecessiveAllele\"\n",
          "\"Project::newOpen()\" : invalid recessive allele, switching off recessive data"},
         false},
    };
    int k = 0;
    for (const Case& c : cases) {
        ReadProject r(small_project(c.profile, c.before_samples),
                      ("c" + std::to_string(k++) + ".qep").c_str());
        const std::string log = r.log.text();
        EXPECT_EQ(r.result, c.result) << c.before_samples << c.profile << log;
        for (const std::string& fragment : c.logged)
            EXPECT_TRUE(holds(log, fragment)) << fragment << "\n" << log;
        // This holds for both kinds of case: a refused project stops before the final check, and
        // one read with default values has all its required keywords.
        EXPECT_EQ(holds(log, "missing required keywords"), false) << log;
        // A refused project is left before its samples are read.
        if (c.stopped) {
            // The sample in small_project comes after the faulty section, so none may have been
            // read when the reading stops there.
            EXPECT_EQ(r.project.samples->samples.count, 0);
        }
    }
    // The values replaced: absolute frequencies; no recessive data, the default allele.
    ReadProject f(small_project("Frequency=rel\n", ""), "f.qep");
    EXPECT_EQ(f.project.profile.Frequency, 0);
    ReadProject a(small_project("RecessiveData=1\nRecessiveAllele=\"a b\"\n", ""), "a.qep");
    // The bad allele switches the whole feature off, even though RecessiveData=1 was itself valid
    // and read first.
    EXPECT_EQ(a.project.profile.RecessiveData, 0);
    EXPECT_EQ(str(a.project.profile.RecessiveAllele), "null");
}

TEST(ProjectReader, ProfileNumbersBeyondTheIntRange) {
    // Such a number cannot be converted to an int: it is refused as a value
    // that is not a number is, with the key's own consequence.
    struct Key {
        const char* name;
        int result;
        const char* own_message;
        // A pointer to the member lets one loop check a different field for each key. It is null
        // where no value is left to check because the project is refused.
        int32_t ProfileSettings::*field;
        int32_t value;
    };
    const Key keys[] = {
        {"NbSamples", 0, "\"Project::newOpen()\" : invalid value for \"NbSamples\"", nullptr, 0},
        {"GenotypicData", 1,
         "\"Project::newOpen()\" : invalid value assigned to \"GenotypicData: setting to default\"",
         &ProfileSettings::GenotypicData, 0},
        {"GameticPhase", 1, "\"Project::newOpen()\" : invalid value for \"GameticPhase\": setting to default",
         &ProfileSettings::GameticPhase, 1},
        {"RecessiveData", 1, nullptr, &ProfileSettings::RecessiveData, 0},
    };
    struct Value {
        const char* text;
        const char* explanation;
    };
    // The first three have no finite value and are reported as bad; the others are finite but too
    // large or too small. 2147483648 is 2^31, one more than the largest 32-bit int, so it tests
    // the exact edge of the range.
    const Value values[] = {{"nan", "Bad value"},
                            {"inf", "Bad value"},
                            {"-inf", "Bad value"},
                            {"1e300", "Value out of range"},
                            {"-1e300", "Value out of range"},
                            {"2147483648", "Value out of range"}};
    int k = 0;
    for (const Key& key : keys)
        for (const Value& v : values) {
            const std::string line = std::string(key.name) + "=" + v.text;
            ReadProject r(small_project(line + "\n", ""), ("c" + std::to_string(k++) + ".qep").c_str());
            const std::string log = r.log.text();
            EXPECT_EQ(r.result, key.result) << line << "\n" << log;
            EXPECT_TRUE(holds(log, std::string("\tProject file, Line #8 : ") + v.explanation +
                                       " after keyword '" + key.name + "'\n"))
                << line << "\n"
                << log;
            EXPECT_TRUE(
                holds(log, "\"readStringContent(...)\" : bad value assigned to keyword in project file"))
                << log;
            if (key.own_message) {
                EXPECT_TRUE(holds(log, key.own_message)) << line << "\n" << log;
            }
            if (key.field) {
                // key.field is evaluated first, and the pointer it yields then selects the member
                // of this project's profile.
                EXPECT_EQ(r.project.profile.*key.field, key.value) << line;
            }
        }
}

TEST(ProjectReader, NoSectionMayReplaceTheSamplesOrTheirListOnceRead) {
    // The structure ends at its surplus Group line and hands the lines after
    // it back to the reader. A haplotype list or a sample section there would
    // delete the definitions the samples point to, or the samples the
    // structure points to.
    const std::string project = "[Profile]\nTitle=\"late sections\"\nNbSamples=2\nDataType=STANDARD\n"
                                "GenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n"
                                "[[HaplotypeDefinition]]\nHaplListName=\"list\"\nHaplList={\nh1 1 2\n}\n"
                                "[[Samples]]\nSampleName=\"A\"\nSampleSize=2\nSampleData={\nh1 2\n}\n"
                                "SampleName=\"B\"\nSampleSize=2\nSampleData={\nh2 2 1 3\n}\n"
                                "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={\"A\" \"B\"}\n"
                                "Group={\"A\"}\n";
    struct Case {
        const char* tail;
        const char* logged;
    };
    // The three tails cover a repeated list section, a list without its heading and a second
    // sample section. Each is refused at its first line, whatever follows it.
    const Case cases[] = {
        {"[[HaplotypeDefinition]]\nHaplList={\nh9 1 2\n}\n",
         "\tProject file, Line #30 : A [[HaplotypeDefinition]] section is defined after the samples have "
         "been read. Aborting reading project.\n"},
        {"HaplList={\nh1 1 2\n}\n", "\tProject file, Line #30 : A haplotype list is defined after the "
                                    "samples have been read. Aborting reading project.\n"},
        {"[[Samples]]\nSampleName=\"C\"\nSampleSize=1\nSampleData={\nh3 1 2 2\n}\n",
         "\tProject file, Line #30 : A second [[Samples]] section is defined after the samples have been "
         "read. Aborting reading project.\n"},
    };
    int k = 0;
    for (const Case& c : cases) {
        ReadProject r(project + c.tail, ("late" + std::to_string(k++) + ".qep").c_str());
        const std::string log = r.log.text();
        EXPECT_EQ(r.result, 0) << c.tail;
        EXPECT_TRUE(holds(log, c.logged)) << log;
        EXPECT_TRUE(holds(log, "\"Project::newOpen()\" : data already defined")) << log;
        // Everything read before stays whole and usable.
        ASSERT_EQ(r.project.samples->samples.count, 2);
        EXPECT_EQ(str(r.project.samples->samples.table[1]->name), "B");
        EXPECT_EQ(r.project.haplotypes.definitions.count, 2);
        // Only the group that NbGroups announces counts, with its members A and B; the surplus
        // group adds nothing.
        EXPECT_EQ(r.project.structure->total_members, 2);
        const Population& a = *r.project.samples->samples.table[0];
        ASSERT_EQ(a.haplotypes.count, 1);
        // Follows the pointer from the sample into the definitions, which works only if the late
        // section did not delete or rebuild the list.
        EXPECT_EQ(str(a.haplotypes.table[0]->def->id), "h1");
    }
}

TEST(ProjectReader, ExternalFilesLieInTheProjectFolderWhateverTheWorkingDirectory) {
    // The project and its files lie in proj/, the working directory is its
    // parent, which holds a sample file of the same name that must not be read.
    std::filesystem::create_directories("proj/sub");
    // The three external names are relative and come with and without a folder. They must be
    // resolved against proj/, where the project lies: "sub/list.txt" means proj/sub/list.txt.
    write_file("proj/p.qep",
               "[Profile]\nTitle=\"external\"\nNbSamples=1\nDataType=STANDARD\nGenotypicData=0\n"
               "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n"
               "[[HaplotypeDefinition]]\nHaplListName=\"list\"\n"
               "HaplList = EXTERN \"sub/list.txt\"\n"
               "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=2\n"
               "MatrixData = EXTERN \"dist.txt\"\n"
               "[[Samples]]\nSampleName=\"A\"\nSampleSize=3\n"
               "SampleData = EXTERN \"pop.txt\"\n");
    write_file("proj/sub/list.txt", "h1 1 2\nh2 1 3\n");
    write_file("proj/dist.txt", "h1 h2\n0\n5 0\n");
    write_file("proj/pop.txt", "h1 2\nh2 1\n");
    // The decoy would read without complaint but give a size of 7, where the right file gives 2 +
    // 1 = 3. The check of sample_size below tells the two apart.
    write_file("pop.txt", "h1 7\n");
    // The project named relative to the working directory and by its full path.
    for (const std::string& path : {std::string("proj/p.qep"), working_dir() + "proj/p.qep"}) {
        // The steps of a run: the batch driver derives the names from the
        // project path, the run has the working copy made and reads it.
        LogCapture log;
        Project project;
        cleaner prep;
        ASSERT_EQ(open_as_run(project, prep, path, project_locus_separator(path.c_str())), 1)
            << path << "\n" << log.text();
        EXPECT_EQ(project.haplotypes.definitions.count, 2);
        EXPECT_EQ(project.distance_matrix(1, 0), 5);
        ASSERT_EQ(project.samples->samples.count, 1);
        const Population& a = *project.samples->samples.table[0];
        EXPECT_EQ(a.sample_size, 3);
        ASSERT_EQ(a.haplotypes.count, 2);
        EXPECT_EQ(a.haplotypes.table[0]->count, 2);
        // The cleaner made the working copy, so its files are removed only after the reading and
        // the checks, before the next path is tried.
        prep.rm_clean_files();
    }
}

// A keyword names what stands before '=': a value that holds a keyword's
// name, such as a folder of external files named after one, does not make
// its line that keyword's (a matrix in "Frequency data/" was read as the
// value of Frequency and the matrix lost).
TEST(ProjectReader, AValueHoldingAKeywordsNameIsOnlyAValue) {
    // The keywords chosen would do visible harm if they were taken from the value: another
    // frequency mode, data type, number of samples, missing-data symbol or phase. The blank in
    // each name also shows that a quoted path is read whole.
    for (const std::string folder : {"Frequency data", "DataType NbSamples", "MissingData GameticPhase"}) {
        SCOPED_TRACE(folder);
        const std::string files = working_dir() + folder + "/";
        std::filesystem::create_directories(files);
        write_file(files + "list.txt", "h1 1 2\nh2 1 3\n");
        write_file(files + "dist.txt", "h1 h2\n0\n5 0\n");
        write_file(files + "pop.txt", "h1 2\nh2 1\n");
        // The folder name is used as list, matrix and sample name as well as in the external
        // paths, and the title holds two keywords, so each kind of quoted value is tried.
        write_file("p.qep", "[Profile]\nTitle=\"Frequency of DataType\"\nNbSamples=1\nDataType=STANDARD\n"
                            "GenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n"
                            "[[HaplotypeDefinition]]\nHaplListName=\"" + folder + "\"\n"
                            "HaplList = EXTERN \"" + files + "list.txt\"\n"
                            "[[DistanceMatrix]]\nMatrixName=\"" + folder + "\"\nMatrixSize=2\n"
                            "MatrixData = EXTERN \"" + files + "dist.txt\"\n"
                            "[[Samples]]\nSampleName=\"" + folder + "\"\nSampleSize=3\n"
                            "SampleData = EXTERN \"" + files + "pop.txt\"\n");
        LogCapture log;
        Project project;
        cleaner prep;
        ASSERT_EQ(open_as_run(project, prep, "p.qep", project_locus_separator("p.qep")), 1) << log.text();
        // A keyword taken out of a value would get the rest of that line as its own value, and the
        // reader would report it as invalid.
        EXPECT_EQ(log.text().find("Invalid value"), std::string::npos) << log.text();
        EXPECT_EQ(std::string(project.profile.Title.c_str()), "Frequency of DataType");
        EXPECT_EQ(project.profile.NbSamples, 1);
        EXPECT_EQ(project.haplotypes.definitions.count, 2);
        // The matrix must have arrived from its file: the second of its lines, "5 0", gives 5 for
        // row 1 and column 0.
        EXPECT_EQ(project.distance_matrix(1, 0), 5);
        ASSERT_EQ(project.samples->samples.count, 1);
        EXPECT_EQ(std::string(project.samples->samples.table[0]->name.c_str()), folder);
        EXPECT_EQ(project.samples->samples.table[0]->sample_size, 3);
        prep.rm_clean_files();
    }
}

TEST(ProjectReader, TheCleanerIsGivenTheSeparatorTheReaderWillRead) {
    // The separator the cleaner is handed before the project is read and the
    // one the reader then sets agree, line rule and order alike.
    struct Case {
        const char* profile;
        char separator;
    };
    // Each case tests one rule for finding the separator. Quotes of the other kind can be the
    // separator itself, NONE gives 0, blanks around a quoted character are dropped so that ' : '
    // gives a colon, and two characters such as 'ab' are invalid and give the default blank.
    const Case cases[] = {
        {"LocusSeparator=','\n", ','},
        // Double quotes are looked for first.
        {"LocusSeparator=\"'\"\n", '\''},
        // A title that names the keyword is a title.
        {"Title=\"LocusSeparator is a TAB\"\nLocusSeparator=NONE\n", 0},
        // The last declaration wins.
        {"LocusSeparator=TAB\nLocusSeparator=';'\n", ';'},
        {"LocusSeparator = ' : '\n", ':'},
        {"LocusSeparator='ab'\n", ' '},
    };
    int k = 0;
    for (const Case& c : cases) {
        const std::string name = "s" + std::to_string(k++) + ".qep";
        // The text stops at the heading of the samples, so this is no complete project. The result
        // of the reading is not checked; only the separator matters here.
        const std::string text = std::string("[Profile]\nNbSamples=1\nDataType=STANDARD\nGenotypicData=0\n") +
                                 c.profile + "[Data]\n[[Samples]]\n";
        write_file(name, text);
        EXPECT_EQ(project_locus_separator(name.c_str()), c.separator) << c.profile;
        // The separator is static and would still hold the value of the case before. An 'x', which
        // no case expects, makes sure that the value checked below was set by this reading.
        ProfileSettings::LocusSeparator = 'x';
        ReadProject r(text, name.c_str());
        EXPECT_EQ(ProfileSettings::LocusSeparator, c.separator) << c.profile;
    }
}

namespace {
// Reads the project at `path` as a run does: the working copy is made with the
// separator the project declares and read with the cleaner that made it.
struct ReadAsRun {
    // The separator is looked up in the user's file first, since open_as_run needs it before the
    // project has been read. The members are all built by the time this body runs, so the log
    // already captures what the reading writes.
    explicit ReadAsRun(const std::string& path) {
        result = open_as_run(project, prep, path, project_locus_separator(path.c_str()), true);
    }
    // Declared first so that capturing begins before the project and the cleaner are built and
    // ends after both are destroyed; members are destroyed in reverse order.
    LogCapture log;
    Project project;
    cleaner prep;
    int result = 0;
};

// The data read, in one text: the list, then every sample with its entries
// (identifier, count and allele text) and the groups of the structure.
std::string data_read(const Project& p) {
    // The text serves to compare whole projects at once, and a difference shows up in the failure
    // message. A sample line looks like "north,1 (3): h1x2[ 1 2 3]", that is name, size, then
    // identifier, count and alleles. The project must have been read with its structure, since
    // samples and structure are followed without a check for null.
    std::string text = "list:";
    for (int i = 0; i < p.haplotypes.definitions.count; ++i)
        text += " " + str(p.haplotypes.definitions.table[i]->id) + "[" +
                str(p.haplotypes.definitions.table[i]->content) + "]";
    for (int i = 0; i < p.samples->samples.count; ++i) {
        const Population& s = *p.samples->samples.table[i];
        // The size is converted to int so that it is written as plain digits.
        text += "\n" + str(s.name) + " (" + std::to_string(int(s.sample_size)) + "):";
        for (int k = 0; k < s.haplotypes.count; ++k)
            text += " " + str(s.haplotypes.table[k]->def->id) + "x" +
                    std::to_string(s.haplotypes.table[k]->count) + "[" +
                    str(s.haplotypes.table[k]->def->content) + "]";
    }
    // Groups are numbered from 1 in the text, as in the reader's messages, though the tables start
    // at 0.
    for (int g = 0; g < p.structure->NbGroups; ++g) {
        text += "\ngroup " + std::to_string(g + 1) + ":";
        for (int k = 0; k < p.structure->member_counts[g]; ++k)
            text += " " + str(p.structure->groups[g]->table[k]->name);
    }
    return text;
}
} // namespace

TEST(ProjectReader, EverySeparatorReadsTheSameDataInlineAndInExternalFiles) {
    struct Separator {
        const char* declared;
        char written; // the character between the alleles in the files
        bool valid;
    };
    // The last entry declares an invalid separator but writes blanks, which is the default the
    // reader falls back on, so its data must still read like the rest.
    const Separator separators[] = {{"WHITESPACE", ' ', true}, {"','", ',', true}, {"';'", ';', true},
                                    {"'/'", '/', true},        {"':'", ':', true}, {"'ab'", ' ', false}};
    struct Layout {
        bool external_list, external_sample;
    };
    // The list and the sample "north" move to external files independently, which gives four
    // layouts for each of the six separators, 24 projects in all. All must give the same data.
    const Layout layouts[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    int k = 0;
    for (const Separator& s : separators) {
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::string(s.declared) + (layout.external_list ? " external list" : " list") +
                         (layout.external_sample ? ", external sample" : ", sample"));
            CaseDirectory dir(k++);
            // Alleles, sample names and group names all hold the separator;
            // the external files lie in a folder, so that their names hold '/'.
            const std::string c(1, s.written);
            auto alleles = [&c](const char* a, const char* b, const char* d) {
                return std::string(a) + c + b + c + d;
            };
            std::filesystem::create_directory("sub");
            // The list and the sample are each built once and used both for the external file and
            // between the braces, so the layouts cannot differ in content. h3 and h4 are defined
            // by their samples and differ only in the last allele, 7 against 8.
            const std::string list = "h1 " + alleles("1", "2", "3") + "\nh2 " + alleles("1", "2", "4") + "\n";
            const std::string north = "h1 2\nh3 1 " + alleles("5", "6", "7") + "\n";
            write_file("sub/list.txt", list);
            write_file("sub/north.txt", north);
            const std::string text =
                "# separators\n[Profile]\nTitle=\"separators\"\nNbSamples=2\nDataType=STANDARD\n"
                "GenotypicData=0\nLocusSeparator=" +
                std::string(s.declared) + "\nMissingData='?'\n[Data]\n[[HaplotypeDefinition]]\n" +
                "HaplListName=\"list\"\n" +
                (layout.external_list ? "HaplList = EXTERN \"sub/list.txt\"\n"
                                      : "HaplList={\n" + list + "}\n") +
                "[[Samples]]\nSampleName=\"north" + c + "1\"\nSampleSize=3\n" +
                (layout.external_sample ? "SampleData = EXTERN \"sub/north.txt\"\n"
                                        : "SampleData={\n" + north + "}\n") +
                "SampleName=\"south" + c + "2\"\nSampleSize=2\nSampleData={\nh2 1\nh4 1 " +
                alleles("5", "6", "8") + "\n}\n[[Structure]]\nStructureName=\"by" + c +
                "place\"\nNbGroups=2\nGroup={\"north" + c + "1\"}\nGroup={\"south" + c + "2\"}\n";
            write_file("p.qep", text);
            ReadAsRun r("p.qep");
            ASSERT_EQ(r.result, 1) << r.log.text();
            // The separator is a blank inside the engine, whatever was declared.
            EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
            // With ',' declared, the alleles "1,2,3" come out as " 1 2 3" with a leading blank,
            // while the name "north,1" keeps its comma. The separator may be replaced in the data
            // but never inside a quoted name. The list shows h1 and h2 first, then h3 and h4 in
            // the order of the samples.
            EXPECT_EQ(data_read(r.project), "list: h1[ 1 2 3] h2[ 1 2 4] h3[ 5 6 7] h4[ 5 6 8]\n"
                                            "north" +
                                                c +
                                                "1 (3): h1x2[ 1 2 3] h3x1[ 5 6 7]\n"
                                                "south" +
                                                c +
                                                "2 (2): h2x1[ 1 2 4] h4x1[ 5 6 8]\n"
                                                "group 1: north" +
                                                c + "1\ngroup 2: south" + c + "2");
            EXPECT_EQ(str(r.project.structure->name), "by" + c + "place");
            const std::string log = r.log.text();
            // Compares two truth values, so the message must appear for the invalid separator and
            // must be absent for the valid ones.
            EXPECT_EQ(holds(log, "invalid value for \"LocusSeparator\": setting to default"), !s.valid)
                << log;
            if (!s.valid) {
                EXPECT_TRUE(holds(log, "\tProject file, Line #7 : Invalid value ('ab\") assigned to keyword "
                                       "\"LocusSeparator\"\n"))
                    << log;
            }
        }
    }
}

TEST(ProjectReader, MessagesNameTheLinesOfTheUsersFiles) {
    // Comment and empty lines, which the working copy leaves out, stand
    // before every line named below.
    const std::string project = "# Line numbers\n"
                                "\n"
                                "[Profile]\n"
                                "  Title=\"lines\"   # a title\n"
                                "  # a comment line\n"
                                "  NbSamples=2\n"
                                "  DataType=<type>\n" // line 7
                                "  GenotypicData=0\n"
                                "\n"
                                "  LocusSeparator=WHITESPACE\n"
                                "  MissingData=<missing>\n" // line 11
                                "[Data]\n"
                                "# the list\n"
                                "  [[HaplotypeDefinition]]\n"
                                "  HaplListName=\"list\"\n"
                                "  HaplList={\n"
                                "    # first\n"
                                "    h1 1 2 3\n"
                                "\n"
                                "    <list line>\n" // line 20
                                "  }\n"
                                "  [[Samples]]\n"
                                "  SampleName=\"A\"\n"
                                "  # size\n"
                                "  SampleSize=<size>\n" // line 25
                                "  SampleData={\n"
                                "\n"
                                "    h1 1\n"
                                "    # comment\n"
                                "    <sample line>\n" // line 30
                                "  }\n"
                                "  SampleName=\"B\"\n"
                                "  SampleSize=1\n"
                                "  SampleData = EXTERN \"<file>\"\n" // line 34
                                "  [[Structure]]\n"
                                "  # groups\n"
                                "  StructureName=\"s\"\n"
                                "  NbGroups=1\n"
                                "\n"
                                "  Group={\"A\" <group member>\n" // line 40
                                "  <group line>\n"
                                "  }\n";
    struct Case {
        std::string field, value;
        int result;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"<missing>",
         "'?"
         "?'",
         1,
         {"\tProject file, Line #11 : Invalid value (\"??\") assigned to keyword \"MissingData\"\n"}},
        {"<list line>",
         "h1 1 2 4",
         0,
         {"\tHaplotype \"h1\" listed on line 20 is already defined previously"}},
        {"<size>",
         "abc",
         0,
         {"\tProject file, Line #25 : Bad value after keyword 'SampleSize'\n",
          "\tProject file, Line #25 : Invalid value assigned to keyword 'SampleSize'. Aborting reading "
          "project.\n"}},
        {"<sample line>", "h2 x", 0, {"\tProblem reading haplotype frequency (\"x\") on line30 . Aborting"}},
        {"<file>", "sub/none.txt", 0, {"External file \"sub/none.txt\" listed on line 34 cannot be open."}},
        // A line of an external file is named in that file.
        {"<external line>",
         "h1 y",
         0,
         {"\tProblem reading haplotype frequency (\"y\") on line3 of external file \"sub/b.txt\" . "
          "Aborting"}},
        {"<group member>",
         "\"C\"",
         0,
         {"\tError: Sample \"C\" defined in Group #1 on line 40 has not been defined in the [Samples] "
          "section.\n"}},
        // A word that is no quoted name is ignored, and said so; the project is read.
        {"<group line>",
         "Bee",
         1,
         {"\tWarning: Entry \"Bee\" of Group #1 on line 41 is ignored: sample names must be put within "
          "double quotes\n",
          "\"Structure::NewReadStructure\" : unknown sample name\n"}},
        // A type the reader does not know is read as standard data, and said so.
        {"<type>",
         "STANDRD",
         1,
         {"\tProject file, Line #7 : Invalid value (\"STANDRD\") assigned to keyword \"DataType\"\n",
          "\"Project::newOpen()\" : invalid value assigned to \"DataType\": setting to default\n"}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " = " + c.value);
        CaseDirectory dir(k++);
        std::string text = project;
        std::string external_line = "h1 1";
        // The pairs are taken by copy because the elements of a braced list are const, while
        // `value` is overwritten when the case spoils that place. The first entry names the pair
        // type for the others. With all the valid values in place, sample A has h1 and h2 once
        // each, for a size of 2, and B has h1 once.
        for (auto [field, value] : {std::pair<std::string, std::string>{"<missing>", "'?'"},
                                    {"<list line>", "h2 1 2 4"},
                                    {"<size>", "2"},
                                    {"<sample line>", "h2 1"},
                                    {"<file>", "sub/b.txt"},
                                    {"<group member>", "\"B\""},
                                    {"<group line>", ""},
                                    {"<type>", "STANDARD"}}) {
            if (field == c.field) value = c.value;
            // Each mark occurs once and is found by its brackets, so the values put in earlier
            // cannot be mistaken for a later mark.
            text.replace(text.find(field), field.size(), value);
        }
        if (c.field == "<external line>") external_line = c.value;
        std::filesystem::create_directory("sub");
        write_file("sub/b.txt", "# the data of B\n\n" + external_line + "\n");
        write_file("p.qep", text);
        ReadAsRun r("p.qep");
        EXPECT_EQ(r.result, c.result);
        const std::string log = r.log.text();
        for (const std::string& line : c.logged)
            EXPECT_TRUE(holds(log, line)) << line << "\n" << log;
    }
}

TEST(ProjectReader, AValueThatEndsTheReadingEarlyRefusesTheProject) {
    // Three samples and their structure. Each fault below used to end the
    // reading where it stood, and the project ran on what was read before it.
    const std::string project =
        "[Profile]\nTitle=\"three\"\nNbSamples=3\nDataType=STANDARD\nGenotypicData=0\n"
        "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n"
        "[[HaplotypeDefinition]]\nHaplListName=\"list\"\nHaplList={\nh1 1 2\nh2 1 3\n}\n"
        "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=2\nMatrixData={\nh1 h2\n0\n1 0\n}\n"
        "[[Samples]]\n"
        "SampleName=\"A\"\nSampleSize=1\nSampleData={\nh1 1\n}\n"
        "SampleName=\"B\"\nSampleSize=1\nSampleData={\nh2 1\n}\n"
        "SampleName=\"C\"\nSampleSize=1\nSampleData={\nh1 1\n}\n"
        "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\n"
        "Group={\"A\" \"B\"}\nGroup={\"C\"}\n";
    struct Case {
        std::string line, broken, keyword;
        int line_number;
        const char* message;
    };
    // The pattern for SampleSize includes the name above it, since "SampleSize=1" occurs three
    // times and a search for it alone would hit sample A instead of C. The faults are a missing
    // closing quote, words without quotes and letters in place of a number.
    const Case cases[] = {
        {"SampleName=\"B\"", "SampleName=\"B", "SampleName", 29, "invalid value assigned to \"SampleName\""},
        {"SampleName=\"C\"\nSampleSize=1", "SampleName=\"C\"\nSampleSize=abc", "SampleSize", 35,
         "invalid value assigned to \"SampleSize\""},
        {"HaplListName=\"list\"", "HaplListName=list", "HaplListName", 10,
         "bad value assigned to \"HaplListName\""},
        {"MatrixName=\"m\"", "MatrixName=m", "MatrixName", 16, "error while reading distance matrix"},
        {"StructureName=\"two\"", "StructureName=two", "StructureName", 40,
         "invalid value assigned to \"StructureName\""},
        {"NbGroups=2", "NbGroups=abc", "NbGroups", 41, "invalid value assigned to \"NbGroups\""},
    };
    // The unbroken project must be read first; otherwise the refusals below could have a cause
    // other than the line that each case breaks.
    ASSERT_EQ(ReadProject(project).result, 1);
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        CaseDirectory dir(k++);
        std::string text = project;
        text.replace(text.find(c.line), c.line.size(), c.broken);
        write_file("p.qep", text);
        ReadAsRun r("p.qep");
        EXPECT_EQ(r.result, 0);
        const std::string log = r.log.text();
        // The message follows one pattern for all the keywords, so it is put together from the
        // line number and the name; only the closing error message differs from case to case.
        EXPECT_TRUE(holds(log, "\tProject file, Line #" + std::to_string(c.line_number) +
                                   " : Invalid value assigned to keyword '" + c.keyword +
                                   "'. Aborting reading project.\n"))
            << log;
        EXPECT_TRUE(holds(log, "#[ERROR # ")) << log;
        EXPECT_TRUE(holds(log, c.message)) << log;
    }
}

TEST(ProjectReader, LinesOfAnExternalListOrMatrixAreNamedInTheirFile) {
    struct Case {
        const char* list;
        const char* matrix;
        const char* logged;
    };
    const Case cases[] = {
        {"# the list\nh1 1 2\nh1 1 3\n", "h1 h2\n0\n1 0\n",
         "\tHaplotype \"h1\" listed on line 3 of external file \"sub/list.txt\" is already defined "
         "previously"},
        {"h1 1 2\nh2 1 3\n", "# labels\nh1 h2\n\n0\n1 x\n",
         "\tBad value (\"x\") for distance #2 on line 5 of external file \"sub/dist.txt\". Aborting"},
    };
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        std::filesystem::create_directory("sub");
        write_file("sub/list.txt", c.list);
        write_file("sub/dist.txt", c.matrix);
        // Both files are named in one project, so each case exercises the same path, and only the
        // file with the fault may be named in the message.
        write_file("p.qep", small_project("", "[[HaplotypeDefinition]]\nHaplListName=\"list\"\n"
                                              "HaplList = EXTERN \"sub/list.txt\"\n"
                                              "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=2\n"
                                              "MatrixData = EXTERN \"sub/dist.txt\"\n"));
        ReadAsRun r("p.qep");
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(holds(r.log.text(), c.logged)) << r.log.text();
    }
}
