// The older section-seeking reader of a project file: its [Profile] keywords,
// its sub-sections and the older readers of the distance matrix, the samples
// and the structure.
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/popbase.h"
#include "foundation/public.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "project/sample.h"
#include "project/struct.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {

bool holds(const std::string& text, const std::string& fragment) {
    return text.find(fragment) != std::string::npos;
}

// The search resumes one character after the start of the last match, not after its end, so
// overlapping matches count as well: "aa" is found twice in "aaa".
int occurrences(const std::string& text, const std::string& fragment) {
    int n = 0;
    for (auto at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++n;
    return n;
}

// The log's words for a message from `place`.
std::string said(const std::string& place, const std::string& message) {
    // Tests match place and message together, because several readers log the same words and only
    // the function named in front of them tells which one spoke.
    return "from function \"" + place + "\" : " + message;
}

// A project read through Project::open from "p.qep" in the working directory.
struct OldOpen {
    // The order matters: the file must exist and input_file must name it before open() reads it,
    // and the hook runs last so that it can change the profile that open() starts from. The log is
    // copied once open() has returned, so it holds everything logged since the members were built.
    explicit OldOpen(const std::string& text, const std::function<void(Project&)>& before = nullptr) {
        write_file("p.qep", text);
        settings::input_file = (working_dir() + "p.qep").c_str();
        project.build_res_bac_names();
        if (before) before(project);
        result = project.open();
        log = capture.text();
    }
    // Members are built in the order declared, so the capture is in place before the project is
    // constructed and is destroyed after it.
    LogCapture capture;
    Project project;
    // Neither 0 nor 1, the two results the tests expect from open().
    int result = -1;
    std::string log;
};

// The lines under test follow NbSamples=0, so a row may give NbSamples again, as the one with -2
// does. With no samples declared and an empty [[Samples]] section, a project whose profile is
// accepted opens with result 1, and a 0 then points at the profile lines.
std::string project_text(const std::string& profile_lines, const std::string& data = "") {
    return "[Profile]\nTitle=\"older\"\nNbSamples=0\n" + profile_lines + "\n[Data]\n[[Samples]]\n" + data;
}

std::vector<std::string> sample_names(const Samples& s) {
    std::vector<std::string> names;
    for (int i = 0; i < s.samples.count; ++i)
        names.push_back(s.samples.table[i]->name.c_str());
    return names;
}

} // namespace

// Each row puts a few lines into an otherwise valid profile and checks three things: whether the
// project opens, which value the profile ends up with, and which functions report the problem. The
// value is checked for refused projects too, since the profile can be inspected after a failed
// open().
TEST(OlderProjectReader, ProfileKeywordValuesAndTheirMessages) {
    struct Case {
        const char* lines;
        int result;
        // Takes the profile as it stands after reading. Predicates for DataType and LocusSeparator
        // ignore the argument, because those two are static members of the class.
        std::function<bool(const ProfileSettings&)> holds_value;
        std::vector<std::string> messages = {};
    };
    const char* const content = "ProfileSettings::read_profile_id_content()";
    // A refusal travels up through three functions, each adding its own message: the reader of the
    // keyword, then this section reader, then Project::open(). Rows that expect this fragment and
    // the next one pin that chain.
    const std::string refused = said("ProfileSettings::get_profile_settings(ifstream& ifs",
                                     "invalid keyword in section [Profile]");
    const std::string not_read = said("Project::open()", "unable to read Profile Settings");
    // Bad values come in two kinds: some fall back to a default and the project still opens
    // (DataType, LocusSeparator=ab, GameticPhase=3), others refuse the project (NbGroups=0 or
    // 1001, FrequencyThreshold=1, EpsilonValue=0). The rows giving RecessiveData twice show that
    // an unrecognised "true" or "Yes" sets 0 without a message being listed: a single line could
    // not tell that from a 0 left untouched, so a 1 is read first. In the LociLabels row that
    // fails, the closing brace touches the last label.
    const Case cases[] = {
        {"DataType=dna", 1, [](const ProfileSettings&) { return ProfileSettings::DataType == DNA; }, {}},
        {"DataType=\"DNA sequences\"", 1,
         [](const ProfileSettings&) { return ProfileSettings::DataType == STANDARD; },
         {said("ProfileSettings::read_DataType()", "invalid value assigned to \"DataType\": setting to default")}},
        {"NbLoci=12", 1, [](const ProfileSettings& p) { return p.NbLoci == 0; },
         {said("ProfileSettings::read_NbLoci()", "invalid value for \"NbLoci\": setting to default")}},
        {"NbGroups=7", 1, [](const ProfileSettings& p) { return p.NbGroups == 7; }, {}},
        {"NbGroups=0", 0, [](const ProfileSettings& p) { return p.NbGroups == 0; },
         {said(content, "invalid value for \"NbGroups\""), refused, not_read}},
        {"NbGroups=1001", 0, [](const ProfileSettings& p) { return p.NbGroups == 0; },
         {said(content, "invalid value for \"NbGroups\""), refused, not_read}},
        {"NbSamples=-2", 0, [](const ProfileSettings& p) { return p.NbSamples == 0; },
         {said(content, "invalid value for \"NbSamples\"")}},
        {"FrequencyThreshold=0.5", 1, [](const ProfileSettings& p) { return p.FrequencyThreshold == 0.5; }, {}},
        {"FrequencyThreshold=1", 0, [](const ProfileSettings& p) { return p.FrequencyThreshold == 1e-5; },
         {said("ProfileSettings::read_freq_threshold()",
               "invalid frequency threshold value, restoring default (1e-5)"),
          refused, not_read}},
        {"EpsilonValue=0", 0, [](const ProfileSettings& p) { return p.EpsilonValue == 1e-7; },
         {said("ProfileSettings::read_eps_val()", "invalid epsilon value, restoring default (1e-7)")}},
        {"LocusSeparator=TAB", 1, [](const ProfileSettings&) { return ProfileSettings::LocusSeparator == '\t'; }},
        {"LocusSeparator=tab", 1, [](const ProfileSettings&) { return ProfileSettings::LocusSeparator == '\t'; }},
        {"LocusSeparator=WHITESPACE", 1,
         [](const ProfileSettings&) { return ProfileSettings::LocusSeparator == ' '; }},
        {"LocusSeparator=NONE", 1, [](const ProfileSettings&) { return ProfileSettings::LocusSeparator == 0; }},
        {"LocusSeparator=,", 1, [](const ProfileSettings&) { return ProfileSettings::LocusSeparator == ','; }},
        {"LocusSeparator=';'", 1, [](const ProfileSettings&) { return ProfileSettings::LocusSeparator == ';'; }},
        {"LocusSeparator=ab", 1, [](const ProfileSettings&) { return ProfileSettings::LocusSeparator == ' '; },
         {said("ProfileSettings::read_LocusSeparator()", "invalid value for \"LocusSeparator\": setting to default")}},
        {"RecessiveData=YES", 1, [](const ProfileSettings& p) { return p.RecessiveData == 1; }},
        {"RecessiveData=Y", 1, [](const ProfileSettings& p) { return p.RecessiveData == 1; }},
        {"RecessiveData=yes", 1, [](const ProfileSettings& p) { return p.RecessiveData == 1; }},
        {"RecessiveData=1", 1, [](const ProfileSettings& p) { return p.RecessiveData == 1; }},
        {"RecessiveData=1\nRecessiveData=true", 1, [](const ProfileSettings& p) { return p.RecessiveData == 0; }},
        {"RecessiveData=1\nRecessiveData=Yes", 1, [](const ProfileSettings& p) { return p.RecessiveData == 0; }},
        {"MissingData='-'", 1, [](const ProfileSettings& p) { return p.MissingData == '-'; }},
        {"MissingData=\"-\"", 1, [](const ProfileSettings& p) { return p.MissingData == '-'; }},
        {"GameticPhase=3", 1, [](const ProfileSettings& p) { return p.GameticPhase == 1; },
         {said("ProfileSettings::read_GameticPhase()", "invalid value for \"GameticPhase\": setting to default")}},
        {"LocusListing=ONE_BY_ONE", 1, [](const ProfileSettings& p) { return p.LocusListing == 1; }},
        {"LocusListing=rows", 1, [](const ProfileSettings& p) { return p.LocusListing == 0; },
         {said("ProfileSettings::read_LocusListing()", "invalid value for \"LocusListing\": setting to default")}},
        {"Frequency=REL", 1, [](const ProfileSettings& p) { return p.Frequency == 1; }},
        {"UsedHaplList=\"mylist\"", 1, [](const ProfileSettings& p) { return p.UsedHaplList == "mylist"; }},
        {"NbLoci=3\nLociLabels={ a b c }", 1,
         [](const ProfileSettings& p) {
             // The pointer is tested before it is indexed, since a profile whose labels were not
             // read has no array. The first and last of the three labels are enough to show that
             // the list was neither shifted nor cut short.
             return p.NbLoci == 3 && p.LociLabels && p.LociLabels[0] == "a" && p.LociLabels[2] == "c";
         }},
        {"NbLoci=3\nLociLabels={ a b c}", 0, [](const ProfileSettings&) { return true; },
         {said("ProfileSettings::read_LociLabels()", "missing loci labels"), refused, not_read}},
        // Written one per line, as the profile writer writes them.
        {"NbLoci=2\nLociLabels = {\n\t\t\t\"first\"\n\t\t\t\"second\"\n\t\t}", 1,
         [](const ProfileSettings& p) {
             // The double quotes stay part of each label here, unlike those around
             // MissingData="-", which are dropped.
             return p.NbLoci == 2 && p.LociLabels && p.LociLabels[0] == "\"first\"" &&
                    p.LociLabels[1] == "\"second\"";
         }},
        // Before NbLoci no label is read, and the words then meet the keyword reader.
        {"LociLabels={ a b c }\nNbLoci=3", 0, [](const ProfileSettings& p) { return !p.LociLabels; }, {refused}},
        {"CompDistMatrix=1", 0, [](const ProfileSettings& p) { return p.GivenDistMat == 1; },
         {said(content, "invalid keyword in section [Profile]"), refused, not_read}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        CaseDirectory dir(k++);
        ProfileSettings::DataType = DNA;
        // No row expects '|', so a separator row cannot pass on the value left here: the character
        // it checks must have been set after this line, either by the keyword or by a default.
        ProfileSettings::LocusSeparator = '|';
        OldOpen read(project_text(c.lines));
        EXPECT_EQ(read.result, c.result) << read.log;
        EXPECT_TRUE(c.holds_value(read.project.profile));
        for (const std::string& m : c.messages)
            EXPECT_TRUE(holds(read.log, m)) << m << "\n" << read.log;
    }
}

// The same words are logged once by read_profile_id_content() and once by get_profile_settings(),
// which makes two. The message of Project::open() is worded differently and does not add to the
// count.
TEST(OlderProjectReader, RefusedDistanceMatrixKeywordIsReportedTwice) {
    OldOpen read(project_text("CompDistMatrix=1"));
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(occurrences(read.log, "invalid keyword in section [Profile]"), 2) << read.log;
    EXPECT_TRUE(holds(read.log, said("Project::open()", "unable to read Profile Settings")));
}

// One Project reads two files in turn. The second gives neither Title nor NbLoci, so the values
// found afterwards can only be those of the first: keywords absent from a file keep what an
// earlier reading left.
TEST(OlderProjectReader, ProfileIsNotResetBetweenReadings) {
    Project project;
    write_file("a.qep", project_text("NbLoci=2"));
    write_file("b.qep", "[Profile]\nNbSamples=0\n[Data]\n[[Samples]]\n");
    settings::input_file = "a.qep";
    ASSERT_EQ(project.open(), 1);
    settings::input_file = "b.qep";
    ASSERT_EQ(project.open(), 1);
    EXPECT_EQ(project.profile.Title, "older");
    EXPECT_EQ(project.profile.NbLoci, 2);
}

// The sub-sections depend on each other. A structure names samples, so it must come after them,
// and a haplotype list must come before them; the rows try both orders. The row with four
// structures has 1 + 4 = 5 sub-sections, one more than the maximum of 4 named in the message.
TEST(OlderProjectReader, SubSections) {
    const std::string samples = "SampleName=\"A\"\nSampleSize=2\nSampleData={\nh1 2 ACG\n}\n"
                                "SampleName=\"B\"\nSampleSize=1\nSampleData={\nh2 1 ACT\n}\n";
    const std::string head = "[Profile]\nTitle=\"subs\"\nNbSamples=2\nDataType=DNA\nLocusSeparator=NONE\n[Data]\n";
    const std::string structure = "[[Structure]]\nStructureName=\"s\"\nNbGroups=1\nGroup={ A B }\n";
    const std::string matrix = "[[DistanceMatrix]]\nMatrixSize=2\nMatrixData={\nh1 h2\n0\n1 0\n}\n";
    struct Case {
        std::string body;
        int result;
        std::vector<std::string> messages;
        // Stands for GivenDistMat. It is on by default, so only the row about an ignored matrix
        // has to state it.
        bool given_matrix = true;
    };
    const Case cases[] = {
        {"[[Samples]]\n" + samples + structure + matrix, 1, {}},
        {structure + "[[Samples]]\n" + samples, 0,
         {said("Project::open()", "unable to read \"Structure\" section, no samples are defined")}},
        // The samples' entries point into the haplotype list.
        {"[[Samples]]\n" + samples + "[[HaplotypeDefinition]]\nHaplList={\n}\n", 0,
         {said("Project::open()", "data already defined")}},
        {"[[Samples]]\n" + samples + structure + structure + structure + structure, 0,
         {said("Project::open()", "too many sub-sections found (max=4)")}},
        {matrix + "[[Samples]]\n" + samples, 1,
         {said("Project::open()", "distance matrix in project file is ignored")}, false},
        {"# nothing after the header\n", 0, {said("Project::open()", "no subsections found")}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        CaseDirectory dir(k++);
        // A CompDistMatrix line would make the project fail to open, so the flag is set directly
        // in the profile, just before open() reads the file.
        OldOpen read(head + c.body, [&](Project& p) { p.profile.GivenDistMat = c.given_matrix ? 1 : 0; });
        EXPECT_EQ(read.result, c.result) << read.log;
        for (const std::string& m : c.messages)
            EXPECT_TRUE(holds(read.log, m)) << m << "\n" << read.log;
        // k has already been incremented for this row, so 1 means the first row, the one complete
        // project whose sections are all read. Its contents are checked here: group { A B } gives
        // two members in all, and the matrix row "1 0" puts 1 at (1, 0).
        if (k == 1) {
            EXPECT_EQ(sample_names(*read.project.samples), (std::vector<std::string>{"A", "B"}));
            EXPECT_EQ(read.project.structure->NbGroups, 1);
            EXPECT_EQ(read.project.structure->total_members, 2);
            EXPECT_EQ(read.project.distance_matrix.size, 2);
            EXPECT_EQ(read.project.distance_matrix(1, 0), 1.0);
        }
        // An ignored matrix must leave nothing behind, not even its declared size of 2, although
        // the project itself opens.
        if (!c.given_matrix) {
            EXPECT_EQ(read.project.distance_matrix.size, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Distance-matrix section

namespace {
// Runs the distance-matrix reader alone on a section held in a string, with no project around it.
// The settings are filled and attached to the profile before get_settings() is called, because a
// matrix in an external file is looked up in ProjectDirectory.
struct MatrixRead {
    explicit MatrixRead(const std::string& section) {
        run_settings.ProjectDirectory = working_dir().c_str();
        m.profile.RunSettings = &run_settings;
        std::istringstream in(section);
        result = m.get_settings(in);
        log = capture.text();
    }
    // Lists the lower triangle row by row with its diagonal, in the order the values are written
    // in a file. A matrix of size 3 gives 1 + 2 + 3 = 6 values; the upper half is not looked at.
    std::vector<double> lower() const {
        std::vector<double> v;
        for (int i = 0; i < m.size; ++i)
            for (int j = 0; j <= i; ++j)
                v.push_back(m(i, j));
        return v;
    }
    std::vector<std::string> labels() const {
        std::vector<std::string> v;
        for (int i = 0; i < m.size; ++i)
            v.push_back(m.labels[i].c_str());
        return v;
    }
    LogCapture capture;
    // Declared before m, which keeps a pointer to it in its profile, so that it is destroyed after
    // m.
    settings run_settings;
    DistMat m;
    int result = -1;
    std::string log;
};
} // namespace

TEST(OlderDistanceMatrixReader, Bodies) {
    // The body after MatrixData is read as a run reads it, so that a matrix
    // a run reads is read here too.
    const std::string line3 = "MatrixSize=3\nLabelPosition=LINE\nMatrixData={\n";
    // The rows "0", "1 0" and "2 3 0" laid end to end: the value 3, at index 4, is the distance
    // between the third and the second label.
    const std::vector<double> triangle{0, 1, 0, 2, 3, 0};
    const std::vector<std::string> abc{"a", "b", "c"};
    const char* const body = "DistMat::ReadDistanceMatrix()";
    const std::string section_refused =
        said("DistMat::get_settings( ifstream& ifs)", "error while reading distance matrix");
    struct Case {
        std::string section;
        int result;
        std::vector<double> values; // empty: not checked
        std::vector<std::string> labels;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {line3 + "a b c\n0\n1 0\n2 3 0\n}\n", 1, triangle, abc, {}},
        // The closing brace indented, or at the end of the last row.
        {line3 + "a b c\n0\n1 0\n2 3 0\n\t}\n", 1, triangle, abc, {}},
        {line3 + "a b c\n0\n1 0\n2 3 0 }\n", 1, triangle, abc, {}},
        // The labels on the line of the opening brace.
        {"MatrixSize=3\nMatrixData={ a b c\n0\n1 0\n2 3 0\n}\n", 1, triangle, abc, {}},
        {line3 + "a b c\n# a comment line\n\n0\n1 0 # second row\n2 3 0\n}\n", 1, triangle, abc, {}},
        {"MatrixSize=3\nLabelPosition=COLUMN\nMatrixData={\na 0\nb 1 0\nc 2 3 0\n}\n", 1, triangle, abc, {}},
        // Values as a run reads them, in double precision.
        {line3 + "a b c\n0\n0.1 0\n-2 .5 0\n}\n", 1, {0, 0.1, 0, -2, 0.5, 0}, abc, {}},
        {line3 + "a b\n0\n1 0\n2 3 0\n}\n", 0, {}, {},
         {said(body, "error while reading haplotype labels"), section_refused}},
        // Rows cut into blocks of columns are not a layout a run reads; the
        // message names the line of the file.
        {line3 + "a b c\n0\n1 0\n2 3\n0\n}\n", 0, {}, {},
         {"Unable to read distance #3 on line 7.", said(body, "error while reading distance matrix"),
          section_refused}},
        {line3 + "a b c\n0\n1 x\n2 3 0\n}\n", 0, {}, {},
         {"Bad value (\"x\") for distance #2 on line 6.", said(body, "error while reading distance matrix")}},
        {"MatrixSize=3\nHaplLabels={ x y z }\n" + line3.substr(13) + "a b c\n0\n1 0\n2 3 0\n}\n", 1, triangle, abc,
         {}},
        {"MatrixSize=0\nMatrixData={\n}\n", 0, {}, {},
         {said("DistMat::read_id_content()", "no value assigned to \"MatrixSize\""), section_refused}},
        {"MatrixSize=2\nMatrixData=INTERN \"m.txt\"\n", 0, {}, {},
         {said("DistMat::read_id_content()", "unexpected keyword after \"MatrixData\"")}},
        {"MatrixSize=2\nMatrixData=EXTERN\n", 0, {}, {},
         {said("DistMat::read_id_content()", "missing file name for external distance matrix")}},
        {"MatrixSize=2\nMatrixData=EXTERN \"absent.txt\"\n", 0, {}, {},
         {said("DistMat::read_id_content()", "error while reading distance matrix in external file")}},
        {"MatrixSize=2\nLabelPosition=ROW\n", 0, {}, {},
         {said("DistMat::read_id_content()", "invalid value assigned to \"LabelPosition\"")}},
        {"MatrixSize=2\nSampleName=\"x\"\n", 0, {}, {},
         {said("DistMat::read_id_content()", "\"MatrixData\" section not found")}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        CaseDirectory dir(k++);
        MatrixRead read(c.section);
        EXPECT_EQ(read.result, c.result) << read.log;
        // Rows that refuse the matrix leave values and labels empty: they check the result and the
        // messages only, and say nothing about what a failed reading leaves in m.
        if (!c.values.empty()) {
            EXPECT_EQ(read.lower(), c.values);
        }
        if (!c.labels.empty()) {
            EXPECT_EQ(read.labels(), c.labels);
        }
        for (const std::string& m : c.messages)
            EXPECT_TRUE(holds(read.log, m)) << m << "\n" << read.log;
    }
}

TEST(OlderDistanceMatrixReader, TheSectionAfterTheBodyIsRead) {
    // The body ends at the line of its closing brace: the next keyword and
    // the next section are found.
    LogCapture capture;
    settings run_settings;
    DistMat m;
    m.profile.RunSettings = &run_settings;
    // The stream goes on after the indented closing brace with a keyword of the same section and
    // then with the header of the next one. The reader has to take the first and leave the second,
    // since the caller needs that header to choose the next reader.
    std::istringstream in("MatrixSize=2\nMatrixData={\na b\n0\n4 0\n  }\nMatrixName=\"after\"\n[[Samples]]\n");
    ASSERT_EQ(m.get_settings(in), 1) << capture.text();
    EXPECT_EQ(m(1, 0), 4.0);
    EXPECT_EQ(std::string(m.name.c_str()), "after");
    // The next word in the stream must be the whole header. A reader that swallowed it, or part of
    // it, would make the following section disappear.
    my_string rest;
    in >> rest;
    EXPECT_EQ(std::string(rest.c_str()), "[[Samples]]");
}

TEST(OlderDistanceMatrixReader, ExternalBodyIsFoundInTheProjectFolder) {
    // The project folder is not the working directory.
    std::filesystem::create_directories("proj/sub");
    std::filesystem::create_directory("sub");
    // Both folders hold a file under the same relative name, with 4 in one and 9 in the other. The
    // distance read therefore tells which of them was opened, where a single file could only tell
    // whether one was found.
    write_file("proj/sub/m.txt", "a b\n0\n4 0\n");
    write_file("sub/m.txt", "a b\n0\n9 0\n");
    LogCapture capture;
    settings run_settings;
    run_settings.ProjectDirectory = (working_dir() + "proj/").c_str();
    DistMat m;
    m.profile.RunSettings = &run_settings;
    std::istringstream in("MatrixSize=2\nMatrixData=EXTERN \"sub/m.txt\"\n");
    ASSERT_EQ(m.get_settings(in), 1) << capture.text();
    EXPECT_EQ(m(1, 0), 4.0);
    // The section gives no MatrixName, and the name found after reading is the full path of the
    // external file, not the relative name written in the section.
    EXPECT_EQ(m.name, (working_dir() + "proj/sub/m.txt").c_str());
    EXPECT_TRUE(holds(capture.text(), working_dir() + "proj/sub/m.txt")) << "the path opened is logged";
}

// ---------------------------------------------------------------------------
// Samples section

namespace {
// Runs the samples reader alone. An empty project_dir stands for the working directory. The static
// data type and separator are set before each reading, because an earlier test or row may have
// left other values in them and they decide how the alleles are read.
struct SamplesRead {
    SamplesRead(const std::string& section, int nb_samples, const std::string& project_dir = "") {
        run_settings.ProjectDirectory = (project_dir.empty() ? working_dir() : project_dir).c_str();
        ProfileSettings profile;
        // The number of samples comes from the [Profile] section in a real project; here the test
        // supplies it, so that it can disagree with the number of blocks.
        profile.NbSamples = nb_samples;
        profile.RunSettings = &run_settings;
        ProfileSettings::DataType = STANDARD;
        ProfileSettings::LocusSeparator = ' ';
        std::istringstream in(section);
        result = set.Read(in, profile, list);
        log = capture.text();
    }
    LogCapture capture;
    settings run_settings;
    // Filled by the reader with the haplotypes of the samples. It is declared before set, whose
    // entries point into it, so that it is destroyed after them.
    Haplo_DB list;
    Samples set;
    int result = -1;
    std::string log;
};

// The defaults agree with each other: counts of 2 and 1 add up to the SampleSize of 3. A test that
// replaces one argument can leave the other as it is, or let the two disagree on purpose.
std::string block(const std::string& name, const std::string& data = "{\nh1 2 A\nh2 1 B\n}",
                  const std::string& keywords = "SampleSize=3\n") {
    return "SampleName=\"" + name + "\"\n" + keywords + "SampleData=" + data + "\n";
}
} // namespace

TEST(OlderSamplesReader, Blocks) {
    write_file("pop1.txt", "h1 2 A\nh3 4 C\n");
    const char* const place = "Samples::Read()";
    struct Case {
        std::string section;
        int nb_samples;
        int result;
        std::vector<std::string> names;
        std::vector<std::string> messages;
    };
    // A number of samples above the number of blocks refuses the section but keeps the samples
    // already read, here A and B. SampleSize=-5 only logs a message and the reading succeeds,
    // whereas "many", which is no number, stops it. In the last row the brace is never closed, so
    // the next block falls inside the data of the first.
    const Case cases[] = {
        {block("A") + block("B"), 2, 1, {"A", "B"}, {}},
        {block("A") + block("B"), 3, 0, {"A", "B"}, {said(place, "invalid value assigned to \"SampleName\"")}},
        {"SampleSize=3\n" + block("A"), 1, 0, {}, {said(place, "section [Samples] must begin with \"SampleName\"")}},
        {block("A", "EXTERN \"pop1.txt\""), 1, 1, {"A"}, {said(place, "reading haplotype list in external file")}},
        {block("A", "EXTERN \"absent.txt\""), 1, 0, {}, {said(place, "unable to open external haplotype file")}},
        {block("A", "INTERN \"pop1.txt\""), 1, 0, {}, {said(place, "invalid keyword assigned to \"HaplList\"")}},
        {block("A", "\"quoted\""), 1, 0, {}, {said(place, "missing braces after HaplList")}},
        {block("A", "(h1 2 A)"), 1, 0, {}, {said(place, "missing braces after HaplList")}},
        {block("A", "{\nh1 2 A\n}", "SampleSize=-5\n"), 1, 1, {"A"},
         {said(place, "invalid value assigned to \"SampleSize\"")}},
        {block("A", "{\nh1 2 A\n}", "SampleSize=many\n"), 1, 0, {},
         {said(place, "invalid value assigned to \"SampleSize\"")}},
        {block("A", "{\nh1 2 A\n}", "Title=\"x\"\n"), 1, 0, {}, {said(place, "invalid keyword in section [Samples]")}},
        // A block that ends before its data.
        {"SampleName=\"A\"\nSampleSize=3\n", 1, 0, {}, {said(place, "unable to read sample data")}},
        {block("A", "{\nh1 2 A\n") + block("B"), 2, 0, {}, {said(place, "unable to read sample data")}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        CaseDirectory dir(k++);
        write_file("pop1.txt", "h1 2 A\nh3 4 C\n");
        SamplesRead read(c.section, c.nb_samples);
        EXPECT_EQ(read.result, c.result) << read.log;
        // Names are compared for readings that succeed and for failures that list some. A failing
        // row with no names makes no claim about what remains in the set.
        if (c.result || !c.names.empty()) {
            EXPECT_EQ(sample_names(read.set), c.names);
        }
        for (const std::string& m : c.messages)
            EXPECT_TRUE(holds(read.log, m)) << m << "\n" << read.log;
    }
}

// Each clash adds a digit and a message. The second A becomes A0. The third meets the first and
// becomes A0, which meets the second and becomes A01. That makes 1 + 2 = 3 messages for two
// renamed samples.
TEST(OlderSamplesReader, RepeatedNamesAreNumbered) {
    SamplesRead read(block("A") + block("A") + block("A"), 3);
    ASSERT_EQ(read.result, 1) << read.log;
    EXPECT_EQ(sample_names(read.set), (std::vector<std::string>{"A", "A0", "A01"}));
    EXPECT_EQ(occurrences(read.log, "two samples have the same name: renaming second sample"), 3);
}

TEST(OlderSamplesReader, BlockDataAndSizes) {
    // GenotypicData given in the first block decides how the second block
    // is read; the first block's data are still haplotypes.
    SamplesRead read(block("A", "{\nh1 2 A\nh2 1 B\n}", "SampleSize=3\nGenotypicData=1\n") +
                         block("B", "{\ni1 1 A\n  B\ni2 1 A\n  A\n}", "SampleSize=2\n"),
                     2);
    ASSERT_EQ(read.result, 1) << read.log;
    const Population& a = *read.set.samples.table[0];
    const Population& b = *read.set.samples.table[1];
    // The keyword stands in this sample's own block, yet the sample is not genotypic; the setting
    // shows only from the next block on. Moving the keyword or swapping the blocks would change
    // how both are read.
    EXPECT_EQ(a.profile.GenotypicData, 0);
    EXPECT_EQ(a.haplotypes.count, 2);
    EXPECT_EQ(a.sample_size, 3.0);
    EXPECT_EQ(b.profile.GenotypicData, 1);
    EXPECT_EQ(b.phenotypes.count, 2);
    // Sizes of genotypic samples are counted in gene copies: two individuals with a count of 1 and
    // two lines of alleles each give 4, although the block declares SampleSize=2.
    EXPECT_EQ(b.sample_size, 4.0);
    // The second block uses only alleles A and B, which h1 and h2 of the first block already
    // define, so its four gene copies add no definition.
    EXPECT_EQ(read.list.definitions.count, 2);
}

TEST(OlderSamplesReader, ExternalDataAreFoundInTheProjectFolder) {
    std::filesystem::create_directories("proj/data");
    write_file("proj/data/pop1.txt", "h1 2 A\nh3 4 C\n");
    // SampleSize=6 matches the counts 2 + 4 of the external file. Block B, whose data stand in the
    // section itself, checks that reading goes on there after the external file.
    SamplesRead read(block("A", "EXTERN \"data/pop1.txt\"", "SampleSize=6\n") + block("B"), 2,
                     working_dir() + "proj/");
    ASSERT_EQ(read.result, 1) << read.log;
    EXPECT_EQ(sample_names(read.set), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(read.set.samples.table[0]->haplotypes.count, 2);
    EXPECT_TRUE(holds(read.log, working_dir() + "proj/data/pop1.txt")) << "the path opened is logged";
}

TEST(OlderSamplesReader, SampleLocation) {
    struct Case {
        const char* line;
        double x, y;
    };
    // Coordinates need both parentheses and two numbers. Without them the location stays at (0,
    // 0), and the sample is still read: a malformed location does not refuse the section.
    const Case cases[] = {
        {"SampleLocation = (12.5, 47.3)", 12.5, 47.3},
        {"SampleLocation=(-3, 4)", -3, 4},
        {"SampleLocation = 12.5 47.3", 0, 0},
        {"SampleLocation=12", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SamplesRead read(block("A", "{\nh1 2 A\n}", std::string(c.line) + "\n"), 1);
        ASSERT_EQ(read.result, 1) << read.log;
        EXPECT_DOUBLE_EQ(read.set.samples.table[0]->coordinate_x, c.x);
        EXPECT_DOUBLE_EQ(read.set.samples.table[0]->coordinate_y, c.y);
    }
}

// ---------------------------------------------------------------------------
// Structure section

namespace {
// Runs the structure reader alone, against three samples named A, B and C. They carry no data,
// because a group refers to its members by name only.
struct StructureRead {
    explicit StructureRead(const std::string& section, const std::string& project_dir = "") {
        run_settings.ProjectDirectory = (project_dir.empty() ? working_dir() : project_dir).c_str();
        for (const char* n : {"A", "B", "C"}) {
            auto* p = new Population;
            p->name = n;
            set.samples.Add(p);
        }
        ProfileSettings profile;
        profile.RunSettings = &run_settings;
        std::istringstream in(section);
        result = s.open(in, profile, set);
        log = capture.text();
    }
    std::vector<std::vector<std::string>> groups() const {
        std::vector<std::vector<std::string>> out;
        // A refused section may leave NbGroups set without a table of groups, hence the second
        // condition. A group that was declared but never read has a member count of 0, so its
        // table is not touched and it comes out as an empty list.
        for (int g = 0; g < s.NbGroups && s.groups; ++g) {
            out.emplace_back();
            for (int k = 0; k < s.member_counts[g]; ++k)
                out.back().push_back(s.groups[g]->table[k]->name.c_str());
        }
        return out;
    }
    LogCapture capture;
    settings run_settings;
    // Declared before s, whose groups point at the populations held here, so that s is destroyed
    // first.
    Samples set;
    Structure s;
    int result = -1;
    std::string log;
};
} // namespace

TEST(OlderStructureReader, Groups) {
    using G = std::vector<std::vector<std::string>>;
    const char* const content = "Structure::read_id_content()";
    struct Case {
        std::string section;
        int result;
        G groups;
        std::vector<std::string> messages;
    };
    // Too few groups and too many end differently. With NbGroups=3 and two groups, those read are
    // kept and the third is empty; a third group where two are declared leaves none at all. A
    // second NbGroups of 1001 is reported but does not replace the valid 1, so the section is
    // still accepted. NbGroups must come before the first group.
    const Case cases[] = {
        {"StructureName=\"two\"\nNbGroups=2\nGroup={ A B }\nGroup={\n \"C\"\n}\n", 1, {{"A", "B"}, {"C"}}, {}},
        {"NbGroups=3\nGroup={ A B }\nGroup={ C }\n", 0, {{"A", "B"}, {"C"}, {}},
         {said("Structure::open()", "invalid value assigned to \"NbGroups\"")}},
        {"NbGroups=2\nGroup={ A }\nGroup={ B }\nGroup={ C }\n", 0, {},
         {said(content, "too many groups defined in [Structure]")}},
        {"NbGroups=1\nGroup={ A X }\n", 0, {}, {said("Structure::read_id_content() (\"X\")", "unknown sample name")}},
        {"Group={ A }\nNbGroups=1\n", 0, {}, {said(content, "unknown number of groups")}},
        {"NbGroups=1\nNbGroups=1001\nGroup={ A B C }\n", 1, {{"A", "B", "C"}},
         {said(content, "invalid value assigned to \"NbGroups\"")}},
        {"NbGroups=1\nGroup={ A B\n[[Mantel]]\n", 0, {},
         {said("Structure::read_id_content() (group#1)", "missing closing brace for group definition")}},
        {"NbGroups=1\nGroup=A B\n", 0, {},
         {said("Structure::read_id_content() (group#1)", "missing opening brace for group definition")}},
        {"StructureName=EXTERN \"absent.txt\"\n", 0, {}, {said(content, "unable to open external structure file")}},
        {"NbGroups=1\nSampleSize=3\n", 0, {}, {said(content, "invalid keyword in section [Structure]")}},
        {"NbGroups=1\nGroupz={ A }\n", 0, {}, {said("Structure::open()", "invalid keyword in section [Structure]")}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        CaseDirectory dir(k++);
        StructureRead read(c.section);
        EXPECT_EQ(read.result, c.result) << read.log;
        // Compared for failing rows too, so a row also fixes what a refused section leaves behind.
        EXPECT_EQ(read.groups(), c.groups);
        for (const std::string& m : c.messages)
            EXPECT_TRUE(holds(read.log, m)) << m << "\n" << read.log;
    }
}

TEST(OlderStructureReader, NamesAndProfileKeywords) {
    std::filesystem::create_directory("proj");
    write_file("proj/groups.txt", "anything\n");
    // Set to something other than DNA first, so that the check after the reading shows that the
    // DataType line of the structure section changed it.
    ProfileSettings::DataType = STANDARD;
    StructureRead read("StructureName=EXTERN \"groups.txt\"\nDataType=DNA\n", working_dir() + "proj/");
    ASSERT_EQ(read.result, 1) << read.log;
    // The name is the file name as written in the section, without the folder that was put in
    // front of it to open the file. The file holds only the word "anything" and is accepted all
    // the same: its contents are not checked here.
    EXPECT_EQ(read.s.name, "groups.txt");
    EXPECT_EQ(ProfileSettings::DataType, DNA);
    EXPECT_TRUE(holds(read.log, "\t\tMust read External AMOVA Group file...\n"));
    EXPECT_TRUE(holds(read.log, working_dir() + "proj/groups.txt")) << "the path opened is logged";
    StructureRead named("StructureName=\"my structure\"\n");
    EXPECT_EQ(named.s.name, "my structure");
}

// ---------------------------------------------------------------------------
// The two readers of a project file

namespace {
// What a reader made of a project, as comparable text.
struct Reading {
    std::vector<std::string> profile, haplotypes, labels, samples, groups;
    // Kept in single precision, so two readings count as equal when their values round to the same
    // float, even if their last digits in double precision differ.
    std::vector<float> distances;
};

// Everything is copied out as plain text and numbers, so a Reading stays valid after its project
// is gone. DataType and LocusSeparator are static and the next project overwrites them, so this
// must be called before another file is read.
Reading reading_of(const Project& p) {
    Reading r;
    const ProfileSettings& f = p.profile;
    // The separator is written as a number because NONE is stored as character 0, which would not
    // show in a failure message.
    r.profile = {f.Title.c_str(),
                 std::to_string(f.NbSamples),
                 std::to_string(f.GenotypicData),
                 std::to_string(f.GameticPhase),
                 std::string(1, f.MissingData),
                 std::to_string(ProfileSettings::DataType),
                 std::to_string(static_cast<int>(ProfileSettings::LocusSeparator)),
                 f.UsedHaplList.c_str()};
    for (int i = 0; i < p.haplotypes.definitions.count; ++i) {
        const HaploDef& d = *p.haplotypes.definitions.table[i];
        r.haplotypes.push_back(std::string(d.id.c_str()) + " " + d.content.c_str());
    }
    const DistMat& m = p.distance_matrix;
    for (int i = 0; i < m.size; ++i) {
        r.labels.push_back(m.labels[i].c_str());
        for (int j = 0; j <= i; ++j)
            r.distances.push_back(static_cast<float>(m(i, j)));
    }
    for (int i = 0; i < p.samples->samples.count; ++i) {
        const Population& s = *p.samples->samples.table[i];
        // The size is printed by std::to_string with six decimals, followed by each haplotype and
        // its count. A sample A of size 3 with two copies of h1 and one of h2 reads "A 3.000000:
        // h1x2 h2x1", the form in which the tests below write their expected samples.
        std::string entries = std::string(s.name.c_str()) + " " + std::to_string(s.sample_size) + ":";
        for (int k = 0; k < s.haplotypes.count; ++k)
            entries += std::string(" ") + s.haplotypes.table[k]->def->id.c_str() + "x" +
                       std::to_string(s.haplotypes.table[k]->count);
        r.samples.push_back(entries);
    }
    // A project read partway may hold no structure, or no table of groups.
    if (!p.structure || !p.structure->groups) return r;
    const Structure& g = *p.structure;
    for (int i = 0; i < g.NbGroups; ++i) {
        std::string members;
        // The pointer is tested on each turn, so a group without a table gives an empty string.
        // Each name is followed by a blank, which is why expected groups end with one, as in "B C
        // ".
        for (int k = 0; g.groups[i] && k < g.member_counts[i]; ++k)
            members += std::string(g.groups[i]->table[k]->name.c_str()) + " ";
        r.groups.push_back(members);
    }
    return r;
}
} // namespace

namespace {
// The project file `path` read by the reader of a run and by the older
// reader, each into a project of its own.
struct BothReadings {
    // newOpen() reads first, then open(), each into a fresh Project but from the same static
    // input_file. The expectations inside mean that a file refused by either reader fails the test
    // that asked for it, with the log of both readings so far.
    explicit BothReadings(const std::string& path) {
        LogCapture log;
        settings::input_file = (working_dir() + path).c_str();
        Project by_line;
        by_line.build_res_bac_names();
        by_line.profile.RunSettings = &by_line.Settings;
        EXPECT_EQ(by_line.newOpen(), 1) << log.text();
        // Taken before the two static members are reset below; afterwards the data type and
        // separator found by this reader would be lost.
        line = reading_of(by_line);

        // Without this reset the second reader would start from the data type and separator set by
        // the first. If it failed to read one of them, the right value would already be there and
        // the comparison would still agree.
        ProfileSettings::DataType = STANDARD;
        ProfileSettings::LocusSeparator = ' ';
        Project by_token;
        by_token.build_res_bac_names();
        EXPECT_EQ(by_token.open(), 1) << log.text();
        token = reading_of(by_token);
    }
    Reading line, token;
};
} // namespace

TEST(ProjectReaders, AgreeOnAProjectBothAccept) {
    // The haplotype list comes first, so the samples give only identifiers and counts. Every kind
    // of sub-section appears once, which lets a single file compare all parts of a Reading.
    write_file("shared.qep", "[Profile]\n"
                             "Title=\"shared\"\nNbSamples=3\nDataType=DNA\nGenotypicData=0\nGameticPhase=1\n"
                             "LocusSeparator=NONE\nMissingData='?'\n"
                             "[Data]\n"
                             "[[HaplotypeDefinition]]\nHaplListName=\"list\"\nHaplList={\n"
                             "h1 ACGTAC\nh2 ACGAAC\nh3 TCGAAT\n}\n"
                             "[[DistanceMatrix]]\nMatrixName=\"dm\"\nMatrixSize=3\nLabelPosition=LINE\n"
                             "MatrixData={\nh1 h2 h3\n0\n0.1 0\n0.35 0.2 0\n}\n"
                             "[[Samples]]\n"
                             "SampleName=\"A\"\nSampleSize=3\nSampleData={\nh1 2\nh2 1\n}\n"
                             "SampleName=\"B\"\nSampleSize=2\nSampleData={\nh2 1\nh3 1\n}\n"
                             "SampleName=\"C\"\nSampleSize=4\nSampleData={\nh3 4\n}\n"
                             "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\n"
                             "Group={\n\"A\"\n}\nGroup={\n\"B\"\n\"C\"\n}\n");
    const BothReadings r("shared.qep");
    EXPECT_EQ(r.token.profile, r.line.profile);
    EXPECT_EQ(r.token.haplotypes, r.line.haplotypes);
    EXPECT_EQ(r.token.labels, r.line.labels);
    EXPECT_EQ(r.token.distances, r.line.distances);
    EXPECT_EQ(r.token.samples, r.line.samples);
    EXPECT_EQ(r.token.groups, r.line.groups);
    // Agreement alone could mean that both readers found nothing. Fixed expectations for the
    // groups and the number of samples rule that out.
    EXPECT_EQ(r.line.groups, (std::vector<std::string>{"A ", "B C "}));
    EXPECT_EQ(r.line.samples.size(), 3u);
}

// Names between double quotes are read whole wherever they stand: braces in
// a sample's name used in a group, where the group's own braces stand apart.
TEST(ProjectReaders, AgreeOnNamesHoldingBraces) {
    // The braces are tried in the middle of a name and around a whole name, and the last group
    // also has its opening brace directly before the quoted name. Only the first sample spells out
    // alleles; the others refer to h1 and h2 by identifier.
    write_file("braces.qep", "[Profile]\n"
                             "Title=\"t\"\nNbSamples=3\nDataType=STANDARD\nGenotypicData=0\n"
                             "LocusSeparator=NONE\nMissingData='?'\n"
                             "[Data]\n[[Samples]]\n"
                             "SampleName=\"a{b\"\nSampleSize=2\nSampleData={\nh1 1 AC\nh2 1 AG\n}\n"
                             "SampleName=\"c}d\"\nSampleSize=1\nSampleData={\nh1 1\n}\n"
                             "SampleName=\"{e}\"\nSampleSize=1\nSampleData={\nh2 1\n}\n"
                             "[[Structure]]\nStructureName=\"s\"\nNbGroups=2\n"
                             "Group={\n\"a{b\"\n\"c}d\"\n}\nGroup={\"{e}\"\n}\n");
    const BothReadings r("braces.qep");
    // The line reader is checked against fixed names, and the other reader against the line
    // reader, so a mistake shared by both is caught as well.
    EXPECT_EQ(r.line.groups, (std::vector<std::string>{"a{b c}d ", "{e} "}));
    EXPECT_EQ(r.token.groups, r.line.groups);
    EXPECT_EQ(r.token.samples, r.line.samples);
}

// Letters beyond ASCII (UTF-8) begin names and alleles of a haplotype list
// as letters of ASCII do, and a name may begin with any character, as in the
// samples: the older reader read a list whose alleles began with such a
// letter without its first allele, ended the list at a name that began with
// one, read "~H7" as "H7" and took "H8 a a b for a name between quotes.
TEST(ProjectReaders, AgreeOnAHaplotypeListOfAnyNamesAndAlleles) {
    // The third entry is written as two literals because a hexadecimal escape takes in every
    // hexadecimal digit that follows: joined, the 7 would become part of the escape instead of the
    // next character.
    const std::vector<std::string> list = {"H1 \xc3\xbc a1 b", "\xc3\x85H2 a a2 c",
                                           "H3 \xc3\xbc"
                                           "7 a3 b",
                                           "~H7 b a b", "\"H8 a a b"};
    std::string project = "[Profile]\nTitle=\"t\"\nNbSamples=1\nDataType=STANDARD\nGenotypicData=0\n"
                          "LocusSeparator=WHITESPACE\nMissingData='?'\n"
                          "[Data]\n[[HaplotypeDefinition]]\nHaplListName=\"l\"\nHaplList={\n";
    for (const std::string& h : list)
        project += h + "\n";
    // The declared size of 6 is the sum of the counts, 1 + 2 + 1 + 1 + 1. Each name is used again
    // here, so the samples too must find it in the list exactly as it was read.
    project += "}\n[[Samples]]\nSampleName=\"s\"\nSampleSize=6\nSampleData={\nH1 1\n\xc3\x85H2 2\nH3 1\n~H7 "
               "1\n\"H8 1\n}\n";
    write_file("list.qep", project);
    const BothReadings r("list.qep");
    // Each haplotype's identifier and alleles, separated by single blanks.
    const auto words = [](const std::vector<std::string>& haplotypes) {
        // Identifier and alleles are split into words and joined again, so a difference in the
        // blanks stored with the alleles does not count, while a lost or altered word does.
        std::vector<std::string> joined_list;
        for (const std::string& h : haplotypes) {
            std::istringstream in(h);
            std::string joined;
            for (std::string w; in >> w;)
                joined += (joined.empty() ? "" : " ") + w;
            joined_list.push_back(joined);
        }
        return joined_list;
    };
    // Both readings are compared with the list that was written to the file, not only with each
    // other, so an allele dropped by both readers would still be noticed.
    EXPECT_EQ(words(r.line.haplotypes), list);
    EXPECT_EQ(words(r.token.haplotypes), list);
    EXPECT_EQ(r.token.samples, r.line.samples);
}

// The older reader takes no byte beyond ASCII, nor a control character, as
// the first character of a haplotype's alleles: the refusal names the
// haplotype, its sample and its line.
TEST(OlderSamplesReader, AnUnreadableFirstAlleleIsRefusedWithItsSampleAndLine) {
    struct Case {
        std::string section;
        std::string logged;
    };
    const std::string refusal = ", which the translator's reader of a project cannot take as the first "
                                "character of the alleles. Aborting reading project.\n";
    const Case cases[] = {
        {block("A") + block("north", "{\nh1 2 A\nh3 1 \xc3\xa9\n}"),
         "\tThe alleles of haplotype \"h3\" in the sample \"north\" on line 11 begin with the byte 0xC3, a "
         "character beyond ASCII" +
             refusal},
        {block("A") + block("north", "EXTERN \"pop2.txt\""),
         "\tThe alleles of haplotype \"h9\" in the sample \"north\" on line 2 of its external data file "
         "begin with the byte 0x01, a control character" +
             refusal},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        CaseDirectory dir(k++);
        // Split after the escape, since B is a hexadecimal digit and would otherwise be read as
        // part of it. The file is written for both rows, but only the second one names it.
        write_file("pop2.txt", "h1 1 A\nh9 1 \x01"
                               "B\n");
        SamplesRead read(c.section, 2);
        EXPECT_EQ(read.result, 0);
        EXPECT_TRUE(holds(read.log, c.logged)) << read.log;
        EXPECT_TRUE(holds(read.log, "invalid character in input file")) << read.log;
    }
}

// A run reads a declared size as a number and takes it whole (3.5 is 3); the
// older reader read an integer, stopped at the point of "3.5" and refused
// ".5" as an invalid character, so that the translator refused a project
// that runs. Both readers read the sizes alike, and the counts a relative
// frequency gives from them.
TEST(ProjectReaders, AgreeOnDeclaredSizesThatAreNoWholeNumbers) {
    struct Case {
        const char* size;
        const char* frequency;
        const char* data;
        std::string sample;
    };
    // Sizes and counts lose their fraction instead of being rounded: 3.5 and 35e-1 both give 3,
    // and a count of 2.5 gives 2. In the ABS rows the counts after that step, 2 + 1, match the
    // size of 3.
    const Case cases[] = {
        {"3.5", "ABS", "h1 2.5\nh2 1", "A 3.000000: h1x2 h2x1"},
        {"3.0", "ABS", "h1 2\nh2 1", "A 3.000000: h1x2 h2x1"},
        {"35e-1", "ABS", "h1 2\nh2 1", "A 3.000000: h1x2 h2x1"},
        {" 3.5", "ABS", "h1 2\nh2 1", "A 3.000000: h1x2 h2x1"},
        {"3", "ABS", "h1 2.5\nh2 1", "A 3.000000: h1x2 h2x1"},
        // int(0.5 x 4 + 0.5) = 2 of each, where 4.9 is taken as 4.
        {"4.9", "REL", "h1 0.5\nh2 0.5", "A 4.000000: h1x2 h2x2"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CaseDirectory dir(k++);
        write_file("sizes.qep", "[Profile]\nTitle=\"sizes\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\n"
                                "LocusSeparator=NONE\nMissingData='?'\nFrequency=" +
                                    std::string(c.frequency) +
                                    "\n[Data]\n[[HaplotypeDefinition]]\nHaplListName=\"list\"\nHaplList={\n"
                                    "h1 ACGT\nh2 ACGA\n}\n[[Samples]]\nSampleName=\"A\"\nSampleSize=" +
                                    c.size + "\nSampleData={\n" + c.data + "\n}\n");
        const BothReadings r("sizes.qep");
        // A fixed expectation first, so that two readers rounding the same wrong way do not pass
        // by agreeing with each other.
        EXPECT_EQ(r.line.samples, std::vector<std::string>{c.sample});
        EXPECT_EQ(r.token.samples, r.line.samples);
    }
}

// The older reader read the other counts of a project as integers too and
// stopped at the point: a project of NbSamples=2.0, MatrixSize=2.0 or
// NbGroups=2.0 that runs was refused by the translator. Both readers take
// them whole.
TEST(ProjectReaders, AgreeOnCountsThatAreNoWholeNumbers) {
    int k = 0;
    // Four spellings that all come to 2: 2.5 loses its fraction and 20e-1 is 2 in exponent form.
    // The same text is used for the numbers of samples, matrix rows and groups, and the project
    // really holds two of each, so a count taken as anything else would not fit the sections that
    // follow.
    for (const std::string count : {"2", "2.0", "2.5", "20e-1"}) {
        SCOPED_TRACE(count);
        CaseDirectory dir(k++);
        write_file("counts.qep", "[Profile]\nTitle=\"counts\"\nNbSamples=" + count +
                                     "\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
                                     "MissingData='?'\n[Data]\n"
                                     "[[DistanceMatrix]]\nMatrixName=\"dm\"\nMatrixSize=" +
                                     count +
                                     "\nLabelPosition=LINE\nMatrixData={\nh1 h2\n0\n0.5 0\n}\n"
                                     "[[Samples]]\n"
                                     "SampleName=\"A\"\nSampleSize=2\nSampleData={\nh1 2 ACGT\n}\n"
                                     "SampleName=\"B\"\nSampleSize=2\nSampleData={\nh2 2 ACGA\n}\n"
                                     "[[Structure]]\nStructureName=\"two\"\nNbGroups=" +
                                     count + "\nGroup={\n\"A\"\n}\nGroup={\n\"B\"\n}\n");
        const BothReadings r("counts.qep");
        // Samples, labels and groups have fixed expectations that are the same for every spelling.
        // The profile and the distances are only compared between the two readers.
        EXPECT_EQ(r.line.samples, (std::vector<std::string>{"A 2.000000: h1x2", "B 2.000000: h2x2"}));
        EXPECT_EQ(r.line.labels, (std::vector<std::string>{"h1", "h2"}));
        EXPECT_EQ(r.line.groups, (std::vector<std::string>{"A ", "B "}));
        EXPECT_EQ(r.token.profile, r.line.profile);
        EXPECT_EQ(r.token.samples, r.line.samples);
        EXPECT_EQ(r.token.labels, r.line.labels);
        EXPECT_EQ(r.token.distances, r.line.distances);
        EXPECT_EQ(r.token.groups, r.line.groups);
    }
}
