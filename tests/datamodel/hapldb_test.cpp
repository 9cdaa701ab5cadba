/*
 * Exercises Haplo_DB, the list of haplotype definitions, from reading to lookup.
 * NewReadHaplotypeList() parses a list body, counts its lines and reports problems to the log; the
 * list can then be written, tied to the rows of a distance matrix by label or by position,
 * searched, or stripped of separators. The older reader, open(), is tested separately and also
 * handles the keywords around the list. HaploIndex finds definitions by identifier. Data type and
 * separator are shared static settings, so the reading tests set them through project(), and
 * LogCapture objects collect the messages that the tests compare.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datamodel/hapldb.h"
#include "foundation/public.h"
#include "project/dmat.h"
#include "project/profile.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
std::string str(const my_string& s) {
    return s.c_str();
}

// These settings are static and outlast the test that sets them, so a test that reads a list must
// call this first instead of relying on what an earlier test left.
void project(TDataType type, char separator) {
    ProfileSettings::DataType = type;
    ProfileSettings::LocusSeparator = separator;
}

// "id=content;" for every definition, in order.
std::string listing(const Haplo_DB& list) {
    std::string out;
    for (int i = 0; i < list.definitions.count; ++i)
        out += str(list.definitions.table[i]->id) + "=" + str(list.definitions.table[i]->content) + ";";
    return out;
}

// Reads a list body as the project reader hands it over.
int read_list(Haplo_DB& list, const std::string& body, bool external, line_counter& line) {
    std::istringstream in(body);
    // The profile is new for each call, so the default missing-data character applies; the type
    // and separator still come from the shared settings.
    ProfileSettings profile;
    return list.NewReadHaplotypeList(in, profile, external, line);
}

// A distance matrix of the given row labels.
void label(DistMat& m, const std::vector<const char*>& labels) {
    // The size and the label array come from the same vector, so the number of rows always matches
    // the number of names.
    m.size = static_cast<int32_t>(labels.size());
    m.labels = new my_string[labels.size()];
    for (size_t i = 0; i < labels.size(); ++i)
        m.labels[i] = labels[i];
}

// Collects the matrix row given to each definition, in list order; -1 stands for a definition
// without a row.
std::vector<int> rows(const Haplo_DB& list) {
    std::vector<int> r;
    for (int i = 0; i < list.definitions.count; ++i)
        r.push_back(list.definitions.table[i]->dist_mat_index);
    return r;
}
} // namespace

TEST(HaplotypeList, ReadsTheSectionBody) {
    project(DNA, 0);
    Haplo_DB list;
    EXPECT_EQ(str(list.name), "no_name");
    std::istringstream in("h1 ACGT\nh2 ACGA\n}\n[[Samples]]\n");
    ProfileSettings profile;
    // Starting at 10 shows that the reader adds to the caller's counter instead of resetting it:
    // two definitions and the closing brace make 13.
    line_counter line = 10;
    EXPECT_EQ(list.NewReadHaplotypeList(in, profile, false, line), 1);
    EXPECT_EQ(listing(list), "h1=ACGT;h2=ACGA;");
    EXPECT_EQ(line, 13);
    // Reading fills in only the identifier and content. The matrix row, the count and the allele
    // vector keep their initial values until later steps set them.
    EXPECT_EQ(list.definitions.table[1]->dist_mat_index, -1);
    EXPECT_EQ(list.definitions.table[1]->total_count, 0);
    EXPECT_EQ(list.definitions.table[1]->alleles.count, 0);
    // The reader must stop right after the line of the closing brace, so that the next section
    // keyword is still there for the caller.
    std::string next;
    std::getline(in, next);
    EXPECT_EQ(next, "[[Samples]]");
}

TEST(HaplotypeList, ReaderCases) {
    // An empty logged list means that nothing at all may be logged; otherwise each fragment must
    // occur somewhere in the log. The lines field is the counter after the read, starting from 0,
    // and includes the line on which reading stopped.
    struct Case {
        const char* what;
        TDataType type;
        char separator;
        bool external;
        const char* body;
        int result;
        const char* definitions;
        int lines;
        std::vector<const char*> logged;
    };
    // Failures differ in what they leave behind. A repeated identifier or unreadable alleles empty
    // the list, while a different number of loci or a missing brace keeps the definitions read so
    // far. With a space as separator, each allele token is stored with the separator in front, so
    // "h1 AC GT" becomes " AC GT" and counts as two loci, against one for "h2 ACGT".
    const Case cases[] = {
        {"comments, blank lines and an indented brace are counted",
         DNA,
         0,
         false,
         "  # a comment line\n\nh1 ACGT # trailing comment\n\t  }\nh9 TTTT\n",
         1,
         "h1=ACGT;",
         4,
         {}},
        {"tokens joined without separator", DNA, 0, false, "h1 ACGT ACGT\n}\n", 1, "h1=ACGTACGT;", 2, {}},
        {"tokens preceded by the separator",
         DNA,
         ' ',
         false,
         "h1 ACGT ACGT\nh2\tACGA  ACGA\n}\n",
         1,
         "h1= ACGT ACGT;h2= ACGA  ACGA;",
         3,
         {}},
        {"frequency data need no alleles", FREQUENCY, 0, false, "h1\n  h2 \n}\n", 1, "h1=;h2=;", 3, {}},
        {"CR LF line ends", DNA, 0, false, "h1 ACGT\r\nh2 ACGA\r\n}\r\n", 1, "h1=ACGT;h2=ACGA;", 3, {}},
        {"an external list ends at its end", DNA, 0, true, "h1 ACGT\nh2 ACGA", 1, "h1=ACGT;h2=ACGA;", 2, {}},
        {"an external list ends at a section keyword",
         DNA,
         0,
         true,
         "h1 ACGT\n[[distanceMatrix]]\nh2 ACGA\n",
         1,
         "h1=ACGT;",
         2,
         {}},
        {"a repeated identifier empties the list",
         DNA,
         0,
         false,
         "h1 ACGT\nh2 ACGA\nh1 ACGG\n}\n",
         0,
         "",
         3,
         {"\tHaplotype \"h1\" listed on line 3 is already defined previously, aborting reading "
          "procedure...\n",
          "from function \"Haplo_DB::NewReadHaplotypeList()\" : haplotype already defined\n"}},
        {"another number of loci keeps the first definition",
         DNA,
         0,
         false,
         "h1 ACGT\nh2 ACG\n}\n",
         0,
         "h1=ACGT;",
         2,
         {"\tNumber of loci for haplotype \"h2\" is different (3) from that previously defined (4) on line "
          "2\n",
          "\"Haplo_DB::NewReadHaplotypeList()\" : phenotypes have different number of loci\n"}},
        {"loci are tokens with a separator",
         DNA,
         ' ',
         false,
         "h1 AC GT\nh2 ACGT\n}\n",
         0,
         "h1= AC GT;",
         2,
         {"is different (1) from that previously defined (2) on line 2\n"}},
        {"a refused allele text empties the list",
         DNA,
         0,
         false,
         "h1 ACGT\nh2 AC5T\n}\n",
         0,
         "",
         2,
         {"\"HaploDef::read_data()\" : invalid DNA data\n",
          "\tUnable to read haplotype definition on line 2, aborting reading procedure\n",
          "\"Haplo_DB::NewReadHaplotypeList()\" : unable to read haplotype data\n"}},
        {"an identifier without alleles",
         DNA,
         0,
         false,
         "h1\n}\n",
         0,
         "",
         1,
         {"\tUnable to read haplotype definition on line 1"}},
        {"a section keyword before the closing brace",
         DNA,
         0,
         false,
         "h1 ACGT\n[[Samples]]\n",
         0,
         "h1=ACGT;",
         2,
         {"\tMissing closing brace in Haplotype definition list, aborting reading procedure\n",
          "\"Haplo_DB::NewReadHaplotypeList()\" : error while reading haplotype list\n"}},
        {"the end of the project before the closing brace",
         DNA,
         0,
         false,
         "h1 ACGT",
         0,
         "h1=ACGT;",
         1,
         {"\tMissing closing brace in Haplotype definition list"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        project(c.type, c.separator);
        // Each case gets a new list, since a reader call checks identifiers and numbers of loci
        // against definitions that are already there.
        Haplo_DB list;
        line_counter line = 0;
        EXPECT_EQ(read_list(list, c.body, c.external, line), c.result) << c.what;
        EXPECT_EQ(listing(list), c.definitions) << c.what;
        EXPECT_EQ(line, c.lines) << c.what;
        std::string text = log.text();
        for (const char* fragment : c.logged)
            EXPECT_NE(text.find(fragment), std::string::npos) << c.what << ": " << fragment;
        if (c.logged.empty()) {
            EXPECT_EQ(text, "") << c.what;
        }
    }
}

// Identifiers are looked up exactly among all the definitions of the list,
// those there before the reader started included: h1, h10, h100 and h1000
// are different haplotypes.
TEST(HaplotypeList, RepeatedIdentifiersAmongManyDefinitions) {
    LogCapture log;
    project(DNA, 0);
    // All 2000 definitions have the same alleles, which is allowed: only a repeated identifier is
    // a conflict. Names such as h1, h10 and h100 would collide if the lookup compared prefixes.
    std::string body;
    for (int i = 0; i < 2000; ++i)
        body += "h" + std::to_string(i) + " ACGT\n";
    Haplo_DB list;
    line_counter line = 0;
    EXPECT_EQ(read_list(list, body + "}\n", false, line), 1);
    EXPECT_EQ(list.definitions.count, 2000);
    EXPECT_EQ(log.text(), "");

    line = 0;
    EXPECT_EQ(read_list(list, "g1 ACGT\nh1000 ACGA\n}\n", false, line), 0);
    EXPECT_EQ(list.definitions.count, 0);
    EXPECT_NE(log.text().find("\tHaplotype \"h1000\" listed on line 2 is already defined previously"),
              std::string::npos);
}

TEST(HaplotypeList, ReadingFromAFailedStreamIsRefused) {
    LogCapture log;
    project(DNA, 0);
    Haplo_DB list;
    std::istringstream in("");
    // Reading from the empty stream sets its fail bit before the list reader sees it. The read is
    // external, where reaching the end is normally a valid way to finish, so the refusal must come
    // from the state of the stream.
    in.get();
    ProfileSettings profile;
    line_counter line = 0;
    EXPECT_EQ(list.NewReadHaplotypeList(in, profile, true, line), 0);
    EXPECT_NE(log.text().find("\tUnable to read haplotype list, aborting reading procedure\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("error while reading haplotype list"), std::string::npos);
}

TEST(HaplotypeList, WriterOutputReadsBackToTheSameList) {
    struct Case {
        TDataType type;
        char separator;
        const char* name;
        const char* body;
        const char* written;
    };
    // The name UNKNOWN is not written as it stands but replaced by a fixed text. In the STANDARD
    // case the content already begins with the separator, so the output has a tab followed by a
    // space; frequency definitions have no content and are written as a space and the identifier.
    const Case cases[] = {
        {DNA, 0, "my list", "h1 ACGT\nh2 ACGA\n}\n",
         "\n\t[[HaplotypeDefinition]]\n\n\t\tHaplListName=\"my "
         "list\"\n\t\tHaplList={\nh1\tACGT\nh2\tACGA\n\t\t}\n\n"},
        {STANDARD, ' ', "UNKNOWN", "a 12 15\nb 12  16\n}\n",
         "\n\t[[HaplotypeDefinition]]\n\n\t\tHaplListName=\"generated by qelevand\"\n\t\tHaplList={\n"
         "a\t 12 15\nb\t 12  16\n\t\t}\n\n"},
        {FREQUENCY, 0, "f", "h1\nh2\n}\n",
         "\n\t[[HaplotypeDefinition]]\n\n\t\tHaplListName=\"f\"\n\t\tHaplList={\n h1\n h2\n\t\t}\n\n"},
    };
    for (const Case& c : cases) {
        project(c.type, c.separator);
        Haplo_DB list;
        list.name = c.name;
        line_counter line = 0;
        // A failed read must stop the test here, because the comparisons below would otherwise
        // work on an incomplete list.
        ASSERT_EQ(read_list(list, c.body, false, line), 1) << c.body;
        std::ostringstream out;
        out << list;
        EXPECT_EQ(out.str(), c.written);

        // Read back as the project reader does: the list follows the HaplList line.
        std::istringstream in(out.str());
        std::string text;
        // The equals sign in the search text matters: without it the loop would stop one line
        // early, at HaplListName. The matching line is consumed, so the stream then stands at the
        // first definition.
        while (std::getline(in, text) && text.find("HaplList=") == std::string::npos) {
        }
        Haplo_DB again;
        ProfileSettings profile;
        line_counter again_line = 0;
        EXPECT_EQ(again.NewReadHaplotypeList(in, profile, false, again_line), 1);
        // Separators must not pile up on the way round: " 12 15" is written after a tab and has to
        // come back with a single leading space.
        EXPECT_EQ(listing(again), listing(list));
    }

    Haplo_DB empty;
    std::ostringstream nothing;
    // A list without definitions writes nothing, not even the section header or its name.
    nothing << empty;
    EXPECT_EQ(nothing.str(), "");
}

TEST(HaplotypeList, AssociationByLabels) {
    project(DNA, 0);
    {
        LogCapture log;
        Haplo_DB list;
        line_counter line = 0;
        read_list(list, "h1 ACGT\nh2 ACGA\nh3 ACGG\n}\n", false, line);
        DistMat m;
        // Each definition receives the position of its own label: h1 is at 1, h2 at 2 and h3 at 0,
        // which gives {1, 2, 0} in list order.
        label(m, {"h3", "h1", "h2"});
        EXPECT_EQ(list.associate_with1(m), 1);
        EXPECT_EQ(rows(list), (std::vector<int>{1, 2, 0}));
        EXPECT_EQ(log.text(), "");

        // A definition without a label.
        DistMat partial;
        // The same list is associated again, so h3 must lose its earlier row 0 and fall back to
        // -1. The call fails, yet h1 and h2 still receive their new rows.
        label(partial, {"h1", "h2"});
        EXPECT_EQ(list.associate_with1(partial), 0);
        EXPECT_EQ(rows(list), (std::vector<int>{0, 1, -1}));
        EXPECT_NE(log.text().find("from function \"Haplo_DB::associate_with1()\" : unable to associate "
                                  "Haplotype with a valid matrix LABEL\n"),
                  std::string::npos);

        // No labels at all.
        DistMat unlabelled(3);
        // Without labels the rows left by the previous call are cleared as well, so a failed
        // association leaves no stale index behind.
        EXPECT_EQ(list.associate_with1(unlabelled), 0);
        EXPECT_EQ(rows(list), (std::vector<int>{-1, -1, -1}));
        EXPECT_NE(log.text().find("warning, no labels defined for distance matrix"), std::string::npos);
    }
    {
        // Labels without a definition only warn.
        LogCapture log;
        Haplo_DB list;
        line_counter line = 0;
        read_list(list, "h1 ACGT\nh2 ACGA\n}\n", false, line);
        DistMat m;
        // The labels x and y match no definition. Unlike a definition without a label, this does
        // not make the call fail, and the matching rows keep their positions in the matrix: 2 for
        // h1 and 0 for h2.
        label(m, {"h2", "x", "h1", "y"});
        EXPECT_EQ(list.associate_with1(m), 1);
        EXPECT_EQ(rows(list), (std::vector<int>{2, 0}));
        std::string text = log.text();
        EXPECT_NE(
            text.find(
                "\"Haplo_DB::associate_with1()\" : haplotype defined in distance matrix is not found in "
                "samples\n\tHaplotype \"x\" defined in the labels of the user-defined\n"
                "\tdistance matrix was not found in any population sample\n"),
            std::string::npos);
        // The summary gives the number of unmatched labels, here 2 for x and y, in addition to the
        // message that names a label.
        EXPECT_NE(text.find("      During the association of the Distance matrix LABELS and \n"
                            "      the haplotype list, 2 LABELS where found\n"
                            "      that did not correspond to any haplotype defined in the samples.\n"
                            "      To be sure that there is no error in the data input file\n"
                            "      check if all LABELS or Haplotype names are valid.\n"),
                  std::string::npos);
    }
}

TEST(HaplotypeList, AssociationByPosition) {
    LogCapture log;
    project(DNA, 0);
    Haplo_DB list;
    line_counter line = 0;
    read_list(list, "h1 ACGT\nh2 ACGA\nh3 ACGG\n}\n", false, line);

    // Association by position ignores names and needs one row per definition. Two rows for three
    // definitions are refused, and no definition gets a row.
    DistMat two;
    two.size = 2;
    EXPECT_EQ(list.associate_with2(two), 0);
    EXPECT_EQ(rows(list), (std::vector<int>{-1, -1, -1}));
    EXPECT_NE(log.text().find("\"Haplo_DB::associate_with2()\" : invalid distance matrix size\n"),
              std::string::npos);

    // Constant mode: every two haplotypes one step apart, whatever the size.
    two.constant_mode = 1;
    EXPECT_EQ(list.associate_with2(two), 1);
    EXPECT_EQ(rows(list), (std::vector<int>{0, 1, 2}));

    DistMat three(3);
    three.size = 3;
    // Plants a wrong row to show that the call overwrites existing values and does not just fill
    // in those that are -1.
    list.definitions.table[0]->dist_mat_index = 7;
    EXPECT_EQ(list.associate_with2(three), 1);
    EXPECT_EQ(rows(list), (std::vector<int>{0, 1, 2}));
}

TEST(HaplotypeList, FindResetSeparatorsAndPrint) {
    project(STANDARD, ' ');
    Haplo_DB list;
    list.name = "x";
    line_counter line = 0;
    read_list(list, "h1 12 15\nh2 12 16\n}\n", false, line);
    // The search is by content, not by identifier, and the text must include the leading separator
    // that the reader stored. The match is exact: " 12 1" is a prefix of both contents and finds
    // nothing.
    EXPECT_EQ(list.find(my_string(" 12 16")), list.definitions.table[1]);
    EXPECT_EQ(list.find(my_string(" 12 1")), nullptr);

    std::ostringstream out;
    // Print() returns the stream it was given, which allows chaining, and ends the definition with
    // a line feed that the plain writer of a definition does not add.
    EXPECT_EQ(&Print(*list.definitions.table[0], &out), &out);
    EXPECT_EQ(out.str(), "h1\t 12 15\n");

    // Separators are removed inside the content as well as at its start, so " 12 15" becomes 1215
    // and the boundary between the loci is lost.
    list.rm_separators(' ');
    EXPECT_EQ(listing(list), "h1=1215;h2=1216;");
    // Besides dropping the definitions, reset() puts back the name that a newly built list has.
    list.reset();
    EXPECT_EQ(list.definitions.count, 0);
    EXPECT_EQ(str(list.name), "no_name");
}

// ---------------------------------------------------------------------------
// The older token-based reader

namespace {
int open_section(Haplo_DB& list, std::istream& in, const ProfileSettings& profile) {
    return list.open(in, profile);
}
} // namespace

TEST(OlderHaplotypeListReader, ReadsKeywordsAndTheListBetweenBraces) {
    LogCapture log;
    project(DNA, 0);
    Haplo_DB list;
    list.definitions.Add(new HaploDef); // emptied by open
    std::istringstream in("HaplListName = \"old list\"\n"
                          "HaplList = {\n"
                          "  h1 ACGT\n"
                          "  # a comment line\n"
                          "  \"h2 ACGA # a comment\n"
                          "}\n"
                          "[[Samples]]\n");
    ProfileSettings profile;
    EXPECT_EQ(open_section(list, in, profile), 1);
    EXPECT_EQ(str(list.name), "old list");
    // An identifier is a word, whatever its first character, as the reader
    // of a run reads it.
    EXPECT_EQ(listing(list), "h1=ACGT;\"h2=ACGA;");
    // The reader stops in front of the bracket without consuming it, so the caller can still read
    // the next section keyword whole.
    EXPECT_EQ(in.peek(), '[');
    EXPECT_EQ(log.text(), "");
}

TEST(OlderHaplotypeListReader, Refusals) {
    struct Case {
        const char* section;
        std::vector<const char*> logged;
    };
    // Whatever the reason for the refusal, the list ends up empty, even where h1 had been read
    // successfully. The second case shows that identifiers are compared across separate HaplList
    // blocks of one section. Several cases log more than one message, because the functions that
    // pass the failure on add their own.
    const Case cases[] = {
        {"HaplList = {\n h1 ACGT\n h1 ACGA\n}\n",
         {"\"Haplo_DB::read_haplotype() (\"h1\")\" : haplotype already defined\n",
          "\"Haplo_DB::read_id_content()\" : error while reading haplotype list\n",
          "from function \"Haplo_DB::get_settings(ifstream& ifs)\" : invalid keyword in section "
          "[HaplotypeDefinition]\n"}},
        {"HaplList = {\n h1 ACGT\n}\nHaplList = {\n h2 ACGT\n h1 ACGA\n}\n",
         {"\"Haplo_DB::read_haplotype() (\"h1\")\" : haplotype already defined\n"}},
        {"HaplList = {\n h1 ACGT\n h2\n}\n",
         {"\"Haplo_DB::read_haplotype() (\"h2\")\" : missing haplotype data\n"}},
        {"HaplList = {\n h1 AC!T\n}\n",
         {"invalid DNA data", "\"Haplo_DB::read_haplotype()\" : unable to read haplotype data\n"}},
        {"HaplList = (\n", {"\"Haplo_DB::read_id_content()\" : missing braces after HaplList\n"}},
        {"HaplList = somewhere\n",
         {"\"Haplo_DB::read_id_content()\" : invalid keyword assigned to \"HaplList\"\n"}},
        {"HaplList = EXTERN \"no_such_file.txt\"\n",
         {"from function \"Haplo_DB::read_id_content()\" : reading haplotype list in external file\n",
          "unable to open external haplotype file\n"}},
        {"HaplListName = (\n", {"bad value assigned to \"HaplListName\""}},
        {"SampleSize = 3\n",
         {"\"ProfileSettings::read_profile_id_content()\" : invalid keyword in section [Profile]\n",
          "\"Haplo_DB::read_id_content()\" : invalid keyword in section [HaplotypeDefinition]\n"}},
        {"NoSuchKeyword = 3\n",
         {"\"Haplo_DB::get_settings(ifstream& ifs)\" : invalid keyword in section [HaplotypeDefinition]\n"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        project(DNA, 0);
        Haplo_DB list;
        // The text holds the section body without its [[HaplotypeDefinition]] header, since open()
        // starts at the first keyword.
        std::istringstream in(c.section);
        ProfileSettings profile;
        EXPECT_EQ(open_section(list, in, profile), 0) << c.section;
        EXPECT_EQ(list.definitions.count, 0) << c.section;
        std::string text = log.text();
        for (const char* fragment : c.logged)
            EXPECT_NE(text.find(fragment), std::string::npos) << c.section << ": " << fragment;
    }
}

TEST(OlderHaplotypeListReader, ExternalListsAndProfileKeywords) {
    LogCapture log;
    project(DNA, 0);
    // An external file holds bare definitions without braces, and its end closes the list.
    write_file("ext_list.txt", "h1 ACGN\nh2 ACGA\n");
    settings run;
    run.ProjectDirectory = working_dir().c_str();
    ProfileSettings profile;
    // The folder of the external file is reached through this pointer, so the settings object must
    // stay alive while the list is being read.
    profile.RunSettings = &run;

    Haplo_DB list;
    // The keywords take effect in order: MissingData comes before HaplList, so N is already the
    // missing-data character when ACGN is read from the file.
    std::istringstream in("GameticPhase = 0\n"
                          "MissingData = 'N'\n"
                          "HaplList = EXTERN \"ext_list.txt\"\n");
    EXPECT_EQ(open_section(list, in, profile), 1);
    EXPECT_EQ(listing(list), "h1=ACGN;h2=ACGA;");
    // The keywords change the list's own profile only.
    EXPECT_EQ(list.profile.GameticPhase, 0);
    EXPECT_EQ(list.profile.MissingData, 'N');
    EXPECT_EQ(profile.GameticPhase, 1);
    EXPECT_EQ(profile.MissingData, '?');
    // This message is a notice and appears on success too, so its presence in the log does not
    // indicate a failure.
    EXPECT_NE(log.text().find("reading haplotype list in external file"), std::string::npos);

    // EXTERN without a file name reads nothing.
    Haplo_DB none;
    std::istringstream no_name("HaplList = EXTERN\n");
    EXPECT_EQ(open_section(none, no_name, profile), 1);
    EXPECT_EQ(none.definitions.count, 0);
}

TEST(OlderHaplotypeListReader, ExternalFileNames) {
    LogCapture log;
    Haplo_DB list;
    my_string path;
    // Without run settings there is no folder to put in front, so the name comes back unchanged
    // and the problem is only logged.
    EXPECT_EQ(str(list.build_ext_name(path, "list.txt")), "list.txt");
    EXPECT_NE(log.text().find("Pointer to project dir is not initialized. ERROR\n"), std::string::npos);

    settings run;
    std::string directory = "/data/";
    // Makes the folder 457 characters long, so the joined path has 465.
    directory += std::string(450, 'd') + "/";
    run.ProjectDirectory = directory.c_str();
    list.profile.RunSettings = &run;
    // No limit on the length of the joined path.
    EXPECT_EQ(str(list.build_ext_name(path, "list.txt")), directory + "list.txt");
    EXPECT_EQ(str(list.build_ext_name(path, "/elsewhere/list.txt")), "/elsewhere/list.txt");
    // Any name that is not absolute lies inside the project folder.
    EXPECT_EQ(str(list.build_ext_name(path, "sub\\list.txt")), directory + "sub\\list.txt");
}

// The index places new definitions a few at a time and tells most new
// identifiers by a filter: whatever was just added, placed or not, and
// whatever the list held before, is found, and only that.
TEST(HaploIndex, FindsEveryDefinitionAddedWhetherPlacedYetOrNot) {
    Haplo_DB list;
    list.definitions.Add(new HaploDef("x1", "A"));
    list.definitions.Add(new HaploDef("x2", "C"));
    list.definitions.Add(new HaploDef("x1", "G")); // a repeated identifier: the first wins
    // The constructor indexes what the list already holds, in list order, which is why the first
    // x1 is returned and not the third definition.
    HaploIndex index(list);                        // no size expected: the table grows
    EXPECT_EQ(index.find(my_string("x1")), list.definitions.table[0]);
    EXPECT_EQ(index.find(my_string("x2")), list.definitions.table[1]);

    constexpr int added = 5000;
    std::vector<HaploDef*> defs;
    for (int i = 0; i < added; ++i) {
        const my_string id(("h" + std::to_string(i)).c_str());
        HaploIndex::Place at;
        // The identifier is hashed once, and the resulting place serves both the lookup and the
        // insertion that follows. Checking for absence first matters because add_at() is given a
        // definition that is known to be new.
        index.hash(id, at);
        ASSERT_EQ(index.find_hashed(id, at), nullptr) << i;
        defs.push_back(new HaploDef(id.c_str(), "A"));
        list.definitions.Add(defs.back());
        index.add_at(at, defs.back());
        // The definitions added just before, some still waiting for a slot.
        const int back = i % 23;
        // The distance back runs from 0 to 22 and starts over, so lookups hit the newest
        // definition as well as slightly older ones. At i = 30 it is 7, and the identifier looked
        // up is h23.
        if (back <= i) {
            ASSERT_EQ(index.find(my_string(("h" + std::to_string(i - back)).c_str())), defs[i - back]) << i;
        }
        // The next identifier has not been added yet, so finding it would mean that the filter or
        // the table confuses similar names.
        ASSERT_EQ(index.find(my_string(("h" + std::to_string(i + 1)).c_str())), nullptr) << i;
    }
    // Looks everything up again once the additions are over, to show that growth of the table lost
    // or mixed up no definition.
    for (int i = 0; i < added; ++i)
        EXPECT_EQ(index.find(my_string(("h" + std::to_string(i)).c_str())), defs[i]) << i;
    EXPECT_EQ(index.find(my_string("x1")), list.definitions.table[0]);
    // Neither the common prefix of the added identifiers nor an empty one may match anything.
    EXPECT_EQ(index.find(my_string("h")), nullptr);
    EXPECT_EQ(index.find(my_string("")), nullptr);

    // add() keeps the first definition of an identifier.
    auto* again = new HaploDef("h7", "C");
    list.definitions.Add(again);
    // The list now holds two definitions named h7, but the index goes on returning the earlier
    // one.
    index.add(again);
    EXPECT_EQ(index.find(my_string("h7")), defs[7]);
}
