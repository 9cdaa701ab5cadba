// The front end's own scan of project files.
#include <gtest/gtest.h>

#include <QLabel>

#include <sstream>
#include <string>
#include <vector>

#include "frontend_fixture.h"
#include "project_fixture.h"
#include "project/struct.h"
#include "project_reader.h"
#include "support/test_files.h"

namespace {

// Copies the text into a std::string, so a result outlives the my_string it came from and compares
// by content with a literal.
std::string str(const my_string& s) { return s.c_str(); }

// One run of the front end's scan. The constructor writes the text to a file, scans it at once and
// keeps the outcome, so later runs may reuse the same file name without disturbing earlier
// results. The default name ends in .qep because the scan refuses other endings such as .txt.
struct Scan {
    explicit Scan(const std::string& text, const char* name = "p.qep", int phase_before = 7) : phase(phase_before) {
        write_file(name, text);
        ok = scan_project_file(my_string(name), summary, phase);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> all;
        for (int i = 0; i < summary.sample_names.count; ++i)
            all.push_back(str(summary.sample_names[i]));
        return all;
    }
    // An entry is added before its names are copied, so a group without names still shows up as an
    // empty list and later groups keep their positions.
    std::vector<std::vector<std::string>> groups() const {
        std::vector<std::vector<std::string>> all;
        for (int g = 0; g < summary.groups.count; ++g) {
            all.emplace_back();
            for (int i = 0; i < summary.groups[g].names.count; ++i)
                all.back().push_back(str(summary.groups[g].names[i]));
        }
        return all;
    }
    ProjectSummary summary;
    // Goes in as phase_before and comes out as the scan left it. The default 7 is neither 0 nor 1,
    // so a flag the scan never set can be told from one it did set.
    int phase;
    bool ok;
};

using Names = std::vector<std::string>;
using Groups = std::vector<Names>;

} // namespace

TEST(ProjectReader, ProfileLinesAsTheyAreWritten) {
    struct Case {
        const char* text;
        bool genotypic, phase_known;
        int phase_flag; // 7: untouched
    };
    // The two rows that hold both keys as 0 show that order matters for the flag: GenotypicData=0
    // sets it to 1 and GameticPhase=0 sets it to 0, so the later line wins. phase_known ends false
    // in either order.
    const Case cases[] = {
        {"GenotypicData=1\n", true, true, 7},
        {"GenotypicData= true\n", true, true, 7},
        {"GenotypicData=TRUE\n", true, true, 7},
        {"GenotypicData=True\n", false, true, 1}, // neither spelling nor 1
        {"GenotypicData=0\n", false, true, 1},
        {"GenotypicData=0\nGameticPhase=0\n", false, false, 0},
        {"GameticPhase=0\nGenotypicData=0\n", false, false, 1},
        {"GenotypicData=1\nGameticPhase=1\n", true, true, 1},
        {"GenotypicData=1 # comment true\n", true, true, 7},
        {"# GenotypicData=1\n", false, true, 7},
    };
    for (const Case& c : cases) {
        // A new Scan for each row starts again from 7 and a fresh summary, so no row inherits
        // values from the one before.
        Scan s(c.text);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.summary.genotypic, c.genotypic) << c.text;
        EXPECT_EQ(s.summary.phase_known, c.phase_known) << c.text;
        EXPECT_EQ(s.phase, c.phase_flag) << c.text;
    }

    // A key the scan doesn't know leaves the summary at its starting values, which are checked
    // here.
    Scan defaults("[Profile]\nNothing=here\n");
    EXPECT_EQ(str(defaults.summary.recessive_allele), "null");
    EXPECT_EQ(str(defaults.summary.locus_separator), "NONE");
    EXPECT_EQ(str(defaults.summary.missing_data), "?");
    EXPECT_EQ(defaults.summary.data_type, FRONT_STANDARD);
    EXPECT_FALSE(defaults.summary.mantel);

    // A # starts a comment even inside quotes, so the title is cut to "Ab " and keeps its trailing
    // blank. Blanks within the recessive allele are dropped, turning " x y\t" into "xy", and the
    // data type is accepted in lower case.
    Scan values("Title=\"Ab #cd\"\nLocusSeparator=\\0\nMissingData='-'\nRecessiveAllele= x y\t\n"
                "RecessiveData=1\nDataType= microsat\n");
    EXPECT_EQ(str(values.summary.title), "Ab ");
    EXPECT_EQ(str(values.summary.locus_separator), "NONE");
    EXPECT_EQ(str(values.summary.missing_data), "-");
    EXPECT_EQ(str(values.summary.recessive_allele), "xy");
    EXPECT_TRUE(values.summary.recessive);
    EXPECT_EQ(values.summary.data_type, FRONT_MICROSAT);

    // The character as the quotes of the file enclose it: the engine writes
    // it between double quotes, the wizard between single ones.
    const std::pair<const char*, const char*> missing[] = {
        {"MissingData=\"?\"\n", "?"},  {"\t MissingData=\"-\" \n", "-"}, {"MissingData='?'\n", "?"},
        {"MissingData=?\n", "?"},      {"MissingData=\"\"\"\n", "\""},   {"MissingData=\"\n", "\""},
        {"MissingData=\"'0'\"\n", "0"}};
    for (auto [text, character] : missing)
        EXPECT_EQ(str(Scan(text).summary.missing_data), character) << text;

    // In the last row an unknown type leaves the earlier DNA in place instead of resetting it.
    const std::pair<const char*, int> types[] = {{"DataType=DNA\n", FRONT_DNA}, {"DataType=RFLP\n", FRONT_RFLP},
                                                 {"DataType=FREQUENCY\n", FRONT_FREQUENCY},
                                                 {"DataType=STANDARD\n", FRONT_STANDARD},
                                                 {"DataType=DNA\nDataType=other\n", FRONT_DNA}};
    for (auto [text, type] : types)
        EXPECT_EQ(Scan(text).summary.data_type, type) << text;
}

TEST(ProjectReader, SampleNameInAnyCaseAnywhereIsASampleLine) {
    // The first line counts as a sample line although it starts with Title=, because its quoted
    // text contains the word. A missing closing quote still gives "two", an unquoted name still
    // adds an entry, and the word after # adds none.
    Scan s("Title=\"the samplename list\"\nSampleName=\"one\"\n  samplename = \"two\n"
           "SampleName=none\nSampleSize=4 # SampleName=\"hidden\"\n");
    EXPECT_EQ(s.names(), (Names{"the samplename list", "one", "two", ""}));
    EXPECT_EQ(str(s.summary.title), "");
}

TEST(ProjectReader, FileNamesAndMissingFiles) {
    // Only the return values matter here, so the calls share one summary. plain.txt exists and is
    // refused for its ending, absent.qep has a good ending but no file, and caps.QEP shows that
    // the ending's case counts.
    ProjectSummary summary;
    int phase = 0;
    write_file("plain.txt", "Title=\"x\"\n");
    EXPECT_FALSE(scan_project_file(my_string("plain.txt"), summary, phase));
    EXPECT_FALSE(scan_project_file(my_string("absent.qep"), summary, phase));
    write_file("caps.QEP", "Title=\"x\"\n");
    EXPECT_FALSE(scan_project_file(my_string("caps.QEP"), summary, phase));
    write_file("list.qeb", "Title=\"x\"\n");
    EXPECT_TRUE(scan_project_file(my_string("list.qeb"), summary, phase));
}

TEST(ProjectReader, StructureGroupsInTheirOrder) {
    const std::string structure = "[[Structure]]\n  StructureName=\"two groups\"\n  NbGroups=2\n"
                                  "  #Group1\n  Group={\n    \"a b\"\n    \"c\" # \"not me\"\n  }\n"
                                  "  #Group2\n  Group={\n    \"d\"\n  }\n";
    // Without a Mantel section the structure section runs to the end of the
    // file: a later title is not read.
    Scan s(structure + "Title=\"after\"\n");
    EXPECT_EQ(s.groups(), (Groups{{"a b", "c"}, {"d"}}));
    EXPECT_EQ(str(s.summary.title), "");
    EXPECT_FALSE(s.summary.mantel);

    // The Mantel heading ends the structure section, so the same title line that was passed over
    // above is read this time.
    Scan mantel(structure + "[[Mantel]]\nTitle=\"after\"\n");
    EXPECT_TRUE(mantel.summary.mantel);
    EXPECT_EQ(str(mantel.summary.title), "after");

    // Names quoted on the group's own line come first.
    Scan inline_names("StructureName=\"s\"\nGroup={ \"a\" \"b\"\n\"c\"\n}\nGroup={\n\"d\" }\n");
    // The section is recognised from StructureName alone, with neither a heading nor NbGroups. "d"
    // is kept although the closing brace shares its line.
    EXPECT_EQ(inline_names.groups(), (Groups{{"a", "b", "c"}, {"d"}}));
}

TEST(ProjectReader, AGroupLineWithItsOwnClosingBraceEndsItsGroup) {
    // If a brace on the Group line did not close the group, the following Group lines would be
    // taken as part of the first one. The brace behind # plays no part, as "c" is already closed
    // by its own.
    Scan s("StructureName=\"s\"\nNbGroups=3\nGroup={\"a\" \"b\"}\nGroup={\"c\"} # }\nGroup={\n\"d\"\n}\n");
    EXPECT_EQ(s.groups(), (Groups{{"a", "b"}, {"c"}, {"d"}}));
}

// The engine reads the project; the front end's scan of the same text
// agrees with it on the names, the profile and the groups, these as the
// engine writes its structure back.
void expect_agreement(const std::string& project, Groups* groups = nullptr) {
    project_fixture::ReadProject engine_read(project);
    // ASSERT leaves only this helper, not the calling test, which carries on with its group list
    // unfilled.
    ASSERT_EQ(engine_read.result, 1) << engine_read.log.text();
    const Project& engine = engine_read.project;
    Scan front(project, "front.qep");
    // The loop below indexes the front end's names by the engine's count, so a difference must
    // stop here or it could read past the end of the list.
    ASSERT_EQ(front.summary.sample_names.count, engine.samples->samples.count);
    for (int i = 0; i < engine.samples->samples.count; ++i)
        EXPECT_EQ(front.names()[i], str(engine.samples->samples.table[i]->name));
    // The type is taken from ProfileSettings itself, not from this engine object, so keep other
    // project reads from coming between the engine's read and this check.
    EXPECT_EQ(front.summary.data_type, int(ProfileSettings::DataType));
    EXPECT_EQ(front.summary.genotypic, engine.profile.GenotypicData != 0);
    EXPECT_EQ(str(front.summary.title), str(engine.profile.Title));
    EXPECT_EQ(front.summary.groups.count, engine.structure->NbGroups);
    std::ostringstream structure;
    structure << *engine.structure;
    // The engine's structure is turned back into text and scanned by the front end too, so both
    // sides of the comparison are plain lists of names. The separate file name keeps front.qep
    // intact.
    Scan written(structure.str(), "written.qep");
    EXPECT_EQ(front.groups(), written.groups());
    if (groups) *groups = written.groups();
}

TEST(ProjectReader, AStructureWrittenByTheEngineReadsBack) {
    const std::string project = "[Profile]\nTitle=\"groups\"\nNbSamples=3\nDataType=STANDARD\nGenotypicData=0\n"
                                "LocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\n"
                                "SampleName=\"north\"\nSampleSize=1\nSampleData={\nh1 1 1\n}\n"
                                "SampleName=\"south bay\"\nSampleSize=1\nSampleData={\nh2 1 2\n}\n"
                                "SampleName=\"east\"\nSampleSize=1\nSampleData={\nh3 1 3\n}\n"
                                "[[Structure]]\nStructureName=\"s\"\nNbGroups=2\n"
                                "Group={\"north\" \"east\"}\nGroup={\"south bay\"}\n";
    Groups written;
    expect_agreement(project, &written);
    // Spelling the groups out guards against both scans agreeing on the same wrong result.
    EXPECT_EQ(written, (Groups{{"north", "east"}, {"south bay"}}));
}

// No group list is asked for, so this checks agreement alone and needs no edit when the example's
// groups change.
TEST(ProjectReader, TheExampleProjectAgreesWithTheEnginesReader) {
    // Read as a copy: the engine's reader makes a results folder beside it.
    expect_agreement(read_file(QEL_SOURCE_DIR "/examples/dna/dna.qep"));
}

TEST(ProjectReader, TheWindowsReaderSetsItsLabelsAndSkipsABatch) {
    auto w = fronttest::start_window();
    // ReadProjectFile takes no argument and works from CurrentFile, so the path has to be set
    // before each call.
    w->CurrentFile = fronttest::write_project("m.qep", "[[Mantel]]\n");
    ASSERT_TRUE(w->ReadProjectFile());
    EXPECT_EQ(w->control<QLabel>("LabelProjectFileOutput")->text(), w->CurrentFile);
    // The result path comes from the project's name: m.qep gives m.res/m_main.htm. Only the end is
    // compared, since the folder in front depends on where the fixture writes.
    EXPECT_TRUE(w->control<QLabel>("LabelResultFileOutput")->text().endsWith("/m.res/m_main.htm"));
    EXPECT_TRUE(qelui::ownEnabled(w->control("PanelMantelTest")));
    // The same window reads a project without a Mantel heading, so the panel enabled by the first
    // one has to be switched off again.
    w->CurrentFile = fronttest::write_project("n.qep", "Title=\"n\"\n");
    ASSERT_TRUE(w->ReadProjectFile());
    EXPECT_FALSE(qelui::ownEnabled(w->control("PanelMantelTest")));

    // In batch mode the call succeeds without reading the named file, and the summary still holds
    // the title "n" from the previous project.
    w->BatchMode = true;
    w->CurrentFile = "missing.qeb";
    EXPECT_TRUE(w->ReadProjectFile());
    EXPECT_EQ(str(w->Summary.title), "n");
}
