// Translations that read back as the data they came from: missing data
// other than '?' (Phylip, Biosys, Mega), symbols that a Mega file declares
// empty, names of copies that the Mega writer joins into one name, Biosys
// names and titles, distances of every precision, the title of a Tolmerix
// set and its group lines. Each translation is run by the console program;
// what it wrote is read back through this translator and as a run reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "amova/amova_fixture.h"
#include "popgen/popgen.h"
#include "project/project.h"
#include "project/sample.h"
#include "project/struct.h"
#include "run/imp_exp.h"
#include "support/test_files.h"
#include "translator_files.h"

using namespace translator_files;

namespace {

// The names of the sequences of a Mega file that this system wrote: the
// first word of each line that begins with '#', the keyword left out.
std::vector<std::string> mega_names(const std::string& file) {
    std::vector<std::string> names;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 1 && line[0] == '#' && line != "#mega")
            names.push_back(line.substr(1, line.find(' ') - 1));
    return names;
}

// The numbers of polymorphic and of usable loci of the first sample of a
// project read back, as a run counts them (a locus with more than 5 % of
// missing data is not usable).
std::pair<int, int> polymorphic_and_usable(ReadBack& read) {
    settings& s = read.project.Settings;
    s.AllowedLevelOfMissingData = 0.05;
    std::stringstream document;
    s.ResultFile = &document;
    // The run's preparation gives the haplotypes their alleles.
    const bool prepared = read.project.make_run_possible() != 0;
    auto& sample = dynamic_cast<PopGenetics&>(*read.project.samples->samples.table[0]);
    if (prepared) sample.evaluate_polymorphism(s);
    s.ResultFile = nullptr;
    if (!prepared) return {-1, -1};
    return {sample.num_polymorphic_loci, sample.num_usable_loci};
}

std::string replaced(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

} // namespace

// A missing-data character other than '?' was written into a Mega file as a
// state: read back (where '?' is missing), the site counted as polymorphic
// and usable. Missing sites are written as Mega's own '?', with a line of
// the log, and read back missing; the run counts what it counted in the
// source. A '?' that is a state of such data would read back missing: it is
// refused, and nothing is written.
TEST(TranslatorReadBack, MissingDataOtherThanAQuestionMarkReadsBackMissingFromMega) {
    struct Case {
        const char* type;
        char missing;
        bool genotypic;
    };
    const Case cases[] = {{"DNA", 'X', false},
                          {"DNA", 'N', false},
                          {"DNA", '.', false},
                          {"STANDARD", '%', false},
                          {"DNA", 'X', true}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " missing " + c.missing + (c.genotypic ? " genotypic" : ""));
        CaseDirectory dir(k++);
        // Ten sites: the fourth polymorphic, the fifth missing in one of
        // four gene copies.
        const std::string m(1, c.missing);
        const std::string data = c.genotypic
                                     ? "i1 1 ACGTACGTAC\n ACGT" + m + "CGTAC\ni2 1 ACGAACGTAC\n ACGTACGTAC\n"
                                     : "h1 2 ACGTACGTAC\nh2 1 ACGT" + m + "CGTAC\nh3 1 ACGAACGTAC\n";
        write_file("p.qep", "[Profile]\nTitle=\"missing\"\nNbSamples=1\nGenotypicData=" +
                                std::string(c.genotypic ? "1\nGameticPhase=0" : "0") +
                                "\nDataType=" + c.type + "\nMissingData='" + m +
                                "'\nLocusSeparator=NONE\n[Data]\n[[Samples]]\n"
                                "SampleName=\"s\"\nSampleSize=4\nSampleData={\n" +
                                data + "}\n");
        ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 0) << read_file("Qelevand_log.txt");
        const std::string written = read_file("out.meg");
        EXPECT_TRUE(holds(written, "\n#h20  ACGT?CGTAC\n") ||
                    holds(written, "\n#i100  ACGTACGTAC\n#i101  ACGT?CGTAC\n"))
            << written;
        EXPECT_FALSE(holds(written, "Identical")) << written;
        EXPECT_TRUE(holds(read_file("Qelevand_log.txt"),
                          "\t\tThe missing data \"" + m +
                              "\" are written \"?\", the missing-data symbol of a MEGA file\n"))
            << read_file("Qelevand_log.txt");
        ASSERT_EQ(translate("Mega", "Qelevand", "out.meg", "back.qep"), 0) << read_file("Qelevand_log.txt");
        ReadBack source("p.qep"), back("back.qep");
        ASSERT_EQ(source.result, 1);
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        EXPECT_EQ(back.project.profile.MissingData, '?');
        std::map<std::string, int> expected;
        const auto copies = c.genotypic ? gene_copies(source.project) : sequence_counts(source.project);
        for (const auto& [sequence, count] : copies)
            expected[replaced(sequence, c.missing, '?')] += count;
        EXPECT_EQ(sequence_counts(back.project), expected);
        if (!c.genotypic) {
            // Worked by hand: the fourth site alone is polymorphic, the
            // fifth is a quarter missing.
            EXPECT_EQ(polymorphic_and_usable(source), std::pair(1, 9));
            EXPECT_EQ(polymorphic_and_usable(back), std::pair(1, 9));
        }
    }

    CaseDirectory refused(k++);
    write_file("p.qep", "[Profile]\nTitle=\"states\"\nNbSamples=1\nGenotypicData=0\nDataType=STANDARD\n"
                        "MissingData='X'\nLocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\n"
                        "SampleSize=2\nSampleData={\nh1 1 ACXT\nh2 1 AC?T\n}\n");
    write_file("out.meg", "older\n");
    EXPECT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 2);
    EXPECT_TRUE(
        holds(read_file("Qelevand_log.txt"),
              "\t\tImpossible to write this data into MEGA format, because the allele \"?\" at site 3 of "
              "\"h2\" in the sample \"s\" is no missing data (the project's missing-data character is "
              "\"X\"), but such a file reads \"?\" as missing data: nothing is written\n"))
        << read_file("Qelevand_log.txt");
    EXPECT_EQ(read_file("out.meg"), "older\n");
}

// "Indel=" followed by the next key declared the first letter of that key
// ("M" of "Missing"), and every methionine became an indel. An empty value
// declares nothing, with a warning naming its line, on one line or over two.
TEST(TranslatorReadBack, AMegaSymbolDeclaredEmptyDeclaresNothing) {
    struct Case {
        const char* format;
        int line;
        const char* key;
    };
    const Case cases[] = {{"DataType=Protein Indel= Missing=?", 3, "Indel"},
                          {"DataType=Protein Missing= Indel=-", 3, "Missing"},
                          {"DataType=Protein Indel=\n  Missing=?", 3, "Indel"},
                          {"DataType=Protein\n  missing=\n  Indel=-", 4, "missing"},
                          {"DataType=Protein Gap=", 3, "Gap"}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CaseDirectory dir(k++);
        write_file("in.meg",
                   "#mega\n!Title p;\n!Format " + std::string(c.format) + ";\n#a MKVIAL-?\n#b MKIIGL-A\n");
        ASSERT_EQ(translate("Mega", "Qelevand", "in.meg", "out.qep"), 0) << read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(read_file("Qelevand_log.txt"),
                          "\t\tWarning: Mega file \"in.meg\", line " + std::to_string(c.line) + ": \"" +
                              c.key + "=\" declares no symbol: it is read as declaring none\n"))
            << read_file("Qelevand_log.txt");
        ReadBack back("out.qep");
        ASSERT_EQ(back.result, 1) << read_file("out.qep");
        EXPECT_EQ(haplotype_entries(back.project),
                  (std::vector<std::vector<std::string>>{{"a MKVIAL-? 1", "b MKIIGL-A 1"}}));
    }
}

// The name of a sequence joins the identifier and the number of the copy:
// H1 counted 13 times and H11 twice both gave H110 and H111, which the
// Mega reader then read as one sequence of twice the sites. Names that
// collide are numbered on, each with a line of the log, never taking a name
// that another sequence is given as it stands; all others stay.
TEST(TranslatorReadBack, MegaNamesOfCopiesNeverCollide) {
    struct Case {
        std::string project;
        std::vector<std::string> names;
        std::vector<std::string> logged;
    };
    std::vector<std::string> h1;
    for (int r = 0; r < 13; ++r)
        h1.push_back("H1" + std::to_string(r));
    std::vector<std::string> haplotypic_names = h1;
    haplotypic_names.insert(haplotypic_names.end(), {"H110_2", "H111_1", "H110_0", "H110_1"});
    std::vector<std::string> x;
    for (int r = 0; r < 11; ++r)
        x.insert(x.end(), {"x" + std::to_string(r) + "0", "x" + std::to_string(r) + "1"});
    std::vector<std::string> genotypic_names = x;
    genotypic_names.insert(genotypic_names.end(), {"x100_1", "x101_1"});
    const std::string joined = "\" joined) is written \"";
    const std::string another = "\": the name is that of another sequence of the file\n";
    const Case cases[] = {
        {"GenotypicData=0\nDataType=DNA\nLocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\n"
         "SampleSize=13\nSampleData={\nH1 13 ACGT\n}\nSampleName=\"t\"\nSampleSize=4\nSampleData={\n"
         "H11 2 ACGA\nH110_ 2 TCGA\n}\n",
         haplotypic_names,
         {"The sequence \"H110\" (the identifier \"H11\" and \"0" + joined + "H110_2" + another,
          "The sequence \"H111\" (the identifier \"H11\" and \"1" + joined + "H111_1" + another}},
        {"GenotypicData=1\nGameticPhase=0\nDataType=DNA\nLocusSeparator=NONE\n[Data]\n[[Samples]]\n"
         "SampleName=\"s\"\nSampleSize=12\nSampleData={\nx 11 ACGT\n ACGA\nx1 1 TCGA\n TCGT\n}\n",
         genotypic_names,
         {"The sequence \"x100\" (the identifier \"x1\" and \"00" + joined + "x100_1" + another,
          "The sequence \"x101\" (the identifier \"x1\" and \"01" + joined + "x101_1" + another}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        CaseDirectory dir(k++);
        const bool genotypic = holds(c.project, "GenotypicData=1");
        write_file("p.qep", "[Profile]\nTitle=\"names\"\nNbSamples=" + std::string(genotypic ? "1" : "2") +
                                "\n" + c.project);
        ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 0) << read_file("Qelevand_log.txt");
        const std::vector<std::string> names = mega_names(read_file("out.meg"));
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
        for (const std::string& line : c.logged)
            EXPECT_TRUE(holds(read_file("Qelevand_log.txt"), "\t\t" + line)) << read_file("Qelevand_log.txt");

        ASSERT_EQ(translate("Mega", "Qelevand", "out.meg", "back.qep"), 0) << read_file("Qelevand_log.txt");
        ReadBack source("p.qep"), back("back.qep");
        ASSERT_EQ(source.result, 1);
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        EXPECT_EQ(sequence_counts(back.project),
                  genotypic ? gene_copies(source.project) : sequence_counts(source.project));
    }
}

namespace {
// Squared distances between points on a line, of seven significant digits:
// a tiny one, and some that fill a Tolmerix field of 10 characters in the
// layout of 5 decimals.
const std::string matrix_section =
    "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=4\nMatrixData={\nh1 h2 h3 h4\n"
    "0\n0.0000012 0\n0.1234568 0.1226882 0\n1233.653 1233.576 1209.094 0\n}\n";
const double matrix[4][4] = {{0, 0.0000012, 0.1234568, 1233.653},
                             {0.0000012, 0, 0.1226882, 1233.576},
                             {0.1234568, 0.1226882, 0, 1209.094},
                             {1233.653, 1233.576, 1209.094, 0}};

// The distances of the project read back, by the labels of its matrix.
void expect_the_matrix(const DistMat& d, const std::map<std::string, int>& row_of_label) {
    ASSERT_EQ(d.size, static_cast<int>(row_of_label.size()));
    for (int i = 0; i < d.size; ++i)
        for (int j = 0; j < i; ++j) {
            SCOPED_TRACE(std::string(d.labels[i].c_str()) + " " + d.labels[j].c_str());
            EXPECT_EQ(d(i, j),
                      matrix[row_of_label.at(d.labels[i].c_str())][row_of_label.at(d.labels[j].c_str())]);
        }
}
} // namespace

// The Tolmerix writer wrote distances with 5 decimals and the Mega writer
// with 3: 0.0000012 became 0.00000, and every AMOVA of the project read back
// differed. A value that the layout holds keeps it; any other is written
// with the decimals it needs to read back the same.
TEST(TranslatorReadBack, DistancesReadBackAsTheyWere) {
    // Tolmerix: frequencies of three samples in two groups.
    write_file("p.qep", "[Profile]\nTitle=\"d\"\nNbSamples=3\nGenotypicData=0\nDataType=FREQUENCY\n"
                        "LocusSeparator=NONE\n[Data]\n" +
                            matrix_section +
                            "[[Samples]]\nSampleName=\"a\"\nSampleSize=6\nSampleData={\nh1 3\nh2 2\nh4 1\n}\n"
                            "SampleName=\"b\"\nSampleSize=5\nSampleData={\nh2 1\nh3 4\n}\n"
                            "SampleName=\"c\"\nSampleSize=4\nSampleData={\nh3 1\nh4 3\n}\n"
                            "[[Structure]]\nStructureName=\"s\"\nNbGroups=2\nGroup={\n\"a\"\n\"b\"\n}\n"
                            "Group={\n\"c\"\n}\n");
    std::filesystem::create_directory("set");
    ASSERT_EQ(translate("Qelevand", "Tolmerix", "p.qep", "set/g.tol"), 0) << read_file("Qelevand_log.txt");
    EXPECT_EQ(read_file("set/g.dis"),
              "h1 h2 h3 h4\n   0.00000\n 0.0000012   0.00000\n 0.1234568 0.1226882   0.00000\n"
              " 1233.65300 1233.57600 1209.09400   0.00000");
    ASSERT_EQ(translate("Tolmerix", "Qelevand", "set/g.tol", "back.qep", {"set/g.dis", "a"}), 0)
        << read_file("set/Qelevand_log.txt");
    {
        ReadBack back("back.qep");
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        expect_the_matrix(back.project.distance_matrix, {{"h1", 0}, {"h2", 1}, {"h3", 2}, {"h4", 3}});
    }
    // The AMOVA of the groups, over the project's distances, with its
    // permutation tests drawn from one seed.
    const auto amova = [](const std::string& project) {
        amova_fixture::AmovaRun run(project, 100, [](settings& s) { s.ComputeDistanceMatrixAMOVA = 0; });
        run.run();
        EXPECT_EQ(run.prepared, 1) << run.log.text();
        const amova_results& r = run.record();
        return std::vector<double>{r.SSDAG, r.Va,       r.SSDAP,  r.Vb,   r.SSDWP,
                                   r.Vc,    r.SSDTotal, r.VTotal, r.FST,  r.FSC,
                                   r.FCT,   r.pFST,     r.pFSC,   r.pFCT, double(r.resultsType)};
    };
    const std::vector<double> source = amova(read_file("p.qep"));
    // A table of groups, populations and gene copies, each part of the
    // variance there.
    EXPECT_EQ(source.back(), 3.0);
    EXPECT_GT(source[0], 0.0);
    EXPECT_GT(source[2], 0.0);
    EXPECT_GT(source[4], 0.0);
    EXPECT_EQ(amova(read_file("back.qep")), source);

    // Mega: sequences of the four haplotypes, each written once.
    CaseDirectory mega(0);
    write_file("p.qep",
               "[Profile]\nTitle=\"d\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\nLocusSeparator=NONE\n"
               "[Data]\n" +
                   matrix_section +
                   "[[Samples]]\nSampleName=\"a\"\nSampleSize=4\nSampleData={\nh1 1 AC\nh2 1 AG\nh3 1 TG\n"
                   "h4 1 TC\n}\n");
    ASSERT_EQ(translate("Qelevand", "Mega", "p.qep", "out.meg"), 0) << read_file("Qelevand_log.txt");
    EXPECT_TRUE(holds(read_file("out.meg"),
                      "\n\n\n0.0000012  \n0.1234568  0.1226882  \n1233.653  1233.576  1209.094  \n"))
        << read_file("out.meg");
    ASSERT_EQ(translate("Mega", "Qelevand", "out.meg", "back.qep"), 0) << read_file("Qelevand_log.txt");
    ReadBack back("back.qep");
    ASSERT_EQ(back.result, 1) << read_file("back.qep");
    expect_the_matrix(back.project.distance_matrix, {{"h10", 0}, {"h20", 1}, {"h30", 2}, {"h40", 3}});
}

// The Tolmerix reader took the number of groups into the title ("2 Beech
// stands 2020"). The title is what follows the number, as the writer writes
// it; a title that begins with blanks loses them, and the log says so.
TEST(TranslatorReadBack, ATolmerixTitleReadsBackAsWritten) {
    for (const auto& [given, read] :
         {std::pair{"Beech stands 2020", "Beech stands 2020"}, std::pair{" Beech stands", "Beech stands"}}) {
        SCOPED_TRACE(given);
        CaseDirectory dir(given[0] == ' ');
        write_file("p.qep",
                   "[Profile]\nTitle=\"" + std::string(given) +
                       "\"\nNbSamples=2\nGenotypicData=0\nDataType=FREQUENCY\n"
                       "LocusSeparator=NONE\n[Data]\n[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=2\n"
                       "MatrixData={\nh1 h2\n0\n1 0\n}\n[[Samples]]\n"
                       "SampleName=\"north\"\nSampleSize=2\nSampleData={\nh1 2\n}\n"
                       "SampleName=\"south\"\nSampleSize=2\nSampleData={\nh2 2\n}\n"
                       "[[Structure]]\nStructureName=\"s\"\nNbGroups=2\nGroup={\n\"north\"\n}\n"
                       "Group={\n\"south\"\n}\n");
        ASSERT_EQ(translate("Qelevand", "Tolmerix", "p.qep", "g.tol"), 0) << read_file("Qelevand_log.txt");
        EXPECT_EQ(read_file("g.tol"), "2 " + std::string(read) + "\n1 \n2 \n");
        const std::string change =
            "\t\tThe title \"" + std::string(given) + "\" is written \"" + read +
            "\": a Tolmerix group file separates the title from the number of groups by "
            "blanks\n";
        EXPECT_EQ(holds(read_file("Qelevand_log.txt"), change), given != std::string(read))
            << read_file("Qelevand_log.txt");
        ASSERT_EQ(translate("Tolmerix", "Qelevand", "g.tol", "back.qep", {"g.dis", "north"}), 0)
            << read_file("Qelevand_log.txt");
        ReadBack back("back.qep");
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        EXPECT_EQ(std::string(back.project.profile.Title.c_str()), read);
        EXPECT_FALSE(holds(read_file("Qelevand_log.txt"), "The title")) << read_file("Qelevand_log.txt");
    }
}

// A group file whose group lines are not as many as its first line gives
// (an empty line before the last group, a line of blanks, the end of the
// file, one line too many) was refused by the project reader's structure
// messages, without its line: it is refused naming the line of the group
// file, and nothing is written.
TEST(TranslatorReadBack, TolmerixGroupLinesOtherThanTheirNumberRefusedWithTheLine) {
    struct Case {
        const char* groups;
        std::string logged;
    };
    const Case cases[] = {
        {"2 Beech stands 2020\nA B\n\nC\n", "line 3: the line is empty, which ends the groups, with 1 group "
                                            "line before it where line 1 gives 2 groups"},
        {"2 Beech stands 2020\n\nA B\nC\n", "line 2: the line is empty, which ends the groups, with 0 group "
                                            "lines before it where line 1 gives 2 groups"},
        {"2 Beech stands 2020\nA B\n \t\nC\n", "line 3: the line is empty, which ends the groups, with 1 "
                                               "group line before it where line 1 gives 2 groups"},
        {"3 Beech stands 2020\nA\nB\n",
         "line 3: the file ends after this line, with 2 group lines where line 1 gives 3 groups"},
        {"1 Beech stands 2020\nA B\nC\n",
         "line 3: line 1 gives 1 group, and this line would be one more (an empty line ends the groups)"},
        {"Beech stands 2020\nA B\nC\n",
         "line 1: the line does not begin with the number of groups (a whole number above 0)"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        CaseDirectory dir(k++);
        write_file("in.tol", c.groups);
        write_file("m.dis", "h1 h2\n0\n1 0\n");
        for (const char* population : {"gA.pop", "gB.pop", "gC.pop"})
            write_file(population, "2 stand\nh1 1\nh2 1\n");
        EXPECT_EQ(translate("Tolmerix", "Qelevand", "in.tol", "out.qep", {"m.dis", "g"}), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(
            holds(log, "\t\tTolmerix file \"in.tol\", " + c.logged + "\n\t\tThe file is not translated.\n"))
            << log;
        EXPECT_FALSE(file_exists("out.qep"));
    }
}

// The number of groups went through the lenient integer reader, which passes
// over every character that is not a digit: "0.2 Beech" and "2x Beech" read
// as 2 groups, "2.0 Beech" as 20, "2Beech" as 2 without its title. It is a
// whole number above 0 that a blank, a tab or the end of the line ends; any
// other first word is refused naming line 1, and nothing is written.
TEST(TranslatorReadBack, TolmerixNumberOfGroupsIsAWholeNumberBeforeABlank) {
    struct Case {
        std::string first_line;
        // 0: refused.
        int groups;
        std::string title;
    };
    const Case cases[] = {
        {"2 Beech", 2, "Beech"},
        {"2\tBeech stands", 2, "Beech stands"},
        {"2", 2, ""},
        {"2 \t", 2, ""},
        {"02 Beech", 2, "Beech"},
        {"0.2 Beech", 0, ""},
        {"2x Beech", 0, ""},
        {"2.0 Beech", 0, ""},
        {"2Beech", 0, ""},
        {"0 Beech", 0, ""},
        {"-1 Beech", 0, ""},
        {"+2 Beech", 0, ""},
        // The number begins the line.
        {" 2 Beech", 0, ""},
        {"\t2 Beech", 0, ""},
        {"1234567890 Beech", 0, ""},
        {"", 0, ""},
    };
    const std::string refused =
        "\t\tTolmerix file \"in.tol\", line 1: the line does not begin with the number "
        "of groups (a whole number above 0)\n\t\tThe file is not translated.\n";
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.first_line + "\"");
        CaseDirectory dir(k++);
        write_file("in.tol", c.first_line + "\nA B\nC\n");
        write_file("m.dis", "h1 h2\n0\n1 0\n");
        for (const char* population : {"gA.pop", "gB.pop", "gC.pop"})
            write_file(population, "2 stand\nh1 1\nh2 1\n");
        const int status = translate("Tolmerix", "Qelevand", "in.tol", "out.qep", {"m.dis", "g"});
        const std::string log = read_file("Qelevand_log.txt");
        if (!c.groups) {
            EXPECT_EQ(status, 2);
            EXPECT_TRUE(holds(log, refused)) << log;
            EXPECT_FALSE(file_exists("out.qep"));
            continue;
        }
        ASSERT_EQ(status, 0) << log;
        ReadBack back("out.qep");
        ASSERT_EQ(back.result, 1) << read_file("out.qep");
        EXPECT_EQ(std::string(back.project.profile.Title.c_str()), c.title);
        const Structure& s = *back.project.structure;
        ASSERT_EQ(s.NbGroups, c.groups);
        std::vector<std::string> groups;
        for (int i = 0; i < s.NbGroups; ++i) {
            groups.emplace_back();
            for (int m = 0; m < s.member_counts[i]; ++m)
                groups.back() += std::string(s.groups[i]->table[m]->name.c_str()) + " ";
        }
        EXPECT_EQ(groups, (std::vector<std::string>{"gA gB ", "gC "}));
    }
}

// A label line of the distance-matrix file that ended with a blank or a tab
// was counted one label more than it holds, and the project made of the set
// was refused ("Only 2 labels were found while 3 were expected"). Blanks and
// tabs before the first label or after the last make no label.
TEST(TranslatorReadBack, TolmerixLabelsWithBlanksAtTheEndsOfTheirLine) {
    int k = 0;
    for (const char* labels : {"h1 h2", "h1 h2 ", "h1 h2\t", "h1  h2", " h1\th2 \t "}) {
        SCOPED_TRACE("\"" + std::string(labels) + "\"");
        CaseDirectory dir(k++);
        write_file("in.tol", "1 Beech\nA\n");
        write_file("m.dis", std::string(labels) + "\n0\n0.25 0\n");
        write_file("gA.pop", "3 stand\nh1 2\nh2 1\n");
        ASSERT_EQ(translate("Tolmerix", "Qelevand", "in.tol", "out.qep", {"m.dis", "g"}), 0)
            << read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(read_file("out.qep"), "\t\t     MatrixSize=2\n")) << read_file("out.qep");
        ReadBack back("out.qep");
        ASSERT_EQ(back.result, 1) << read_file("out.qep");
        const DistMat& d = back.project.distance_matrix;
        ASSERT_EQ(d.size, 2);
        EXPECT_EQ(std::string(d.labels[0].c_str()) + " " + d.labels[1].c_str(), "h1 h2");
        EXPECT_EQ(d(1, 0), 0.25);
        EXPECT_EQ(haplotype_counts(back.project),
                  (std::vector<std::map<std::string, int>>{{{"h1", 2}, {"h2", 1}}}));
    }
}

// A sample declared of 3.5 gene copies with a haplotype counted 2.5: a run
// takes the size as 3 and the count as 2, and its log says so, but the
// translator's reader of the project stopped at the point of "3.5" and
// refused the project with "invalid character in input file", naming no
// line. The translation reads the project as the run reads it.
TEST(TranslatorReadBack, ASampleSizeThatIsNoWholeNumberIsTranslatedAsARunReadsIt) {
    write_file("p.qep", "[Profile]\nTitle=\"half\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\n"
                        "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"a\"\n"
                        "SampleSize=3.5\nSampleData={\nh1 2.5 ACGT\nh2 1 ACGA\n}\n");
    int k = 0;
    for (const char* format : {"Phylip", "Mega"}) {
        SCOPED_TRACE(format);
        CaseDirectory dir(k++);
        std::filesystem::copy_file("../p.qep", "p.qep");
        ASSERT_EQ(translate("Qelevand", format, "p.qep", "out.txt"), 0) << read_file("Qelevand_log.txt");
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, "\tThe count 2.5 of haplotype \"h1\" on line13 is not a whole number of gene "
                               "copies: it is taken as 2\n"))
            << log;
        EXPECT_FALSE(holds(log, "invalid character")) << log;
        ASSERT_EQ(translate(format, "Qelevand", "out.txt", "back.qep"), 0) << read_file("Qelevand_log.txt");
        ReadBack back("back.qep");
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        EXPECT_EQ(sequence_counts(back.project), (std::map<std::string, int>{{"ACGT", 2}, {"ACGA", 1}}));
    }
}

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
