/*
 * Checks how a Structure is read from the [[Structure]] section of a project file, written back
 * out, copied, reset and rebuilt on another set of samples. The tests share one path: fill makes
 * named samples, read_section writes a body to a file and runs NewReadStructure over it, and
 * groups_of turns the result into plain lists of names to compare. What the reader reports is
 * looked up in a captured log, where logged builds the exact text of a numbered report. Samples
 * must be filled before a section is read, since members are looked up by name and the groups
 * point at the samples themselves.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/popbase.h"
#include "foundation/public.h"
#include "project/profile.h"
#include "project/sample.h"
#include "project/struct.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {

using Groups = std::vector<std::vector<std::string>>;

// A log whose numbered lines count from 1 again.
struct FreshLog : LogCapture {
    // The blank warning numbered -1 sets the counting back, so a test that makes a new FreshLog
    // per case can expect its first report of a severity to be number 1, the default count in
    // logged.
    FreshLog() { E.error(WARNING, "", -1); }
};

// Adds the samples in the order given and keeps repeated names. Tests rely on both: they address
// samples by position in set.samples.table, and some pass the same name twice to see which sample
// is taken.
void fill(Samples& set, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        auto* p = new Population;
        p->name = n;
        set.samples.Add(p);
    }
}

// The member names of every group, read through the member counts.
Groups groups_of(const Structure& s) {
    // The group tables must exist for each index below NbGroups. A structure that has only been
    // given a count, as by the profile constructor, must not be passed here; a count of zero gives
    // an empty list.
    Groups out;
    for (int g = 0; g < s.NbGroups; ++g) {
        out.emplace_back();
        for (int k = 0; k < s.member_counts[g]; ++k)
            out.back().push_back(s.groups[g]->table[k]->name.c_str());
        // The table's own count and member_counts are kept separately, so each use of this helper
        // also checks that the two agree.
        EXPECT_EQ(s.groups[g]->count, s.member_counts[g]) << "group " << g + 1;
    }
    return out;
}

// Gathers what NewReadStructure returns and what it leaves in its arguments, so that a test can
// look at them after the stream and the line buffer are gone.
struct Read {
    int result = -1;
    line_counter line = 0;
    // The line the reader hands back for the project reader to go on with, such as the header of
    // the next section.
    std::string current;
    bool name_seen = false, nbgroups_seen = false, individual_seen = false, group_seen = false;
    bool stream_open = true;
};

// Reads body as the lines of a project that follow its [[Structure]] header,
// the header being line 10.
Read read_section(Structure& s, Samples& set, const std::string& body) {
    // The same file name is used for each call and the old content is replaced. A second read
    // within a test is fine, because a Structure that has been read holds nothing of the file.
    write_file("section.qep", body);
    std::ifstream in("section.qep");
    ProfileSettings profile;
    profile.Title = "structured";
    Read r;
    r.line = 10;
    my_string current("[[Structure]]");
    r.result = s.NewReadStructure(in, profile, set, r.line, current, r.name_seen, r.nbgroups_seen,
                                  r.individual_seen, r.group_seen);
    r.current = current.c_str();
    // Asked before the local stream is destroyed, so it tells whether the reader itself closed the
    // file.
    r.stream_open = in.is_open();
    return r;
}

// A numbered report as the log holds it, count being its number among the
// reports of its severity.
std::string logged(const char* severity, const char* place, const char* text, int count = 1) {
    // With "WARNING", a place P, a text T and a count of 2 this gives ' #[WARNING # 2] from
    // function "P" : T' and a line end. Errors and warnings are counted apart, so an error that
    // follows a warning can still be number 1.
    return std::string(" #[") + severity + " # " + std::to_string(count) + "] from function \"" + place +
           "\" : " + text + "\n";
}

// The stream operator gives the project-file form, with names left as they are; print_in_document
// gives the escaped form.
std::string written(const Structure& s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

const char* const place = "Structure::NewReadStructure";

} // namespace

TEST(StructureSection, ReadsWritesAndReadsBackTheSameStructure) {
    FreshLog log;
    Samples set;
    // The sample "unused" is put in no group, so that the expected total of 4 members differs from
    // the 5 samples defined.
    fill(set, {"north A", "B", "north C", "south", "unused"});
    Structure s;
    const Read r = read_section(s, set,
                                "StructureName = \"two regions\"\n"
                                "NbGroups = 2\n"
                                "IndividualLevel = 1\n"
                                "# the first region\n"
                                "Group = {\n"
                                "   \"north A\" 'B'   # two of them\n"
                                "\n"
                                "\t\"north C\" }\n"
                                "Group={\"south\"}\n"
                                "[[Mantel]]\n"
                                "MatrixSize = 2\n");
    ASSERT_EQ(r.result, 1) << log.text();
    EXPECT_EQ(r.current, "[[Mantel]]");
    EXPECT_EQ(r.line, 20);
    EXPECT_TRUE(r.name_seen && r.nbgroups_seen && r.individual_seen && r.group_seen);
    EXPECT_EQ(std::string(s.name.c_str()), "two regions");
    EXPECT_EQ(std::string(s.profile.Title.c_str()), "structured");
    EXPECT_EQ(groups_of(s), (Groups{{"north A", "B", "north C"}, {"south"}}));
    EXPECT_EQ(s.total_members, 4);
    EXPECT_NE(
        log.text().find("\tWarning: Keyword \"IndividualLevel\" defined on line 13 is obsolete. Activation "
                        "of this option is now made through the interface.\n"),
        std::string::npos);

    // The written form is uniform whatever the input looked like: 'B' comes out in double quotes,
    // each name stands on its own line, and the comments and the obsolete keyword are gone.
    const std::string text = written(s);
    EXPECT_EQ(text, "\n\t[[Structure]]\n\n"
                    "\t\tStructureName = \"two regions\"\n"
                    "\t\tNbGroups = 2\n"
                    "\t#Group1\n"
                    "\t\tGroup={\n\t\t\"north A\"\n\t\t\"B\"\n\t\t\"north C\"\n\t\t}\n\n"
                    "\t#Group2\n"
                    "\t\tGroup={\n\t\t\"south\"\n\t\t}\n\n");

    // What follows the header reads back to the same structure and text.
    const std::string header = "[[Structure]]\n";
    Structure again;
    // Cutting after the header leaves a blank line, tabs and "#Group1" comment lines in the body,
    // which the reader has to pass over.
    const Read back = read_section(again, set, text.substr(text.find(header) + header.size()));
    ASSERT_EQ(back.result, 1) << log.text();
    EXPECT_EQ(std::string(again.name.c_str()), "two regions");
    EXPECT_EQ(groups_of(again), groups_of(s));
    // Compares pointers, not names: both structures refer to the same sample held by set.
    EXPECT_EQ(again.groups[0]->table[1], s.groups[0]->table[1]);
    EXPECT_EQ(written(again), text);
}

TEST(StructureSection, PrintsTheStructureUnderTheAmovaBanner) {
    Samples set;
    fill(set, {"x", "y"});
    Structure s;
    // The group lists y before x, the reverse of the sample order, which shows that the printed
    // order is that of the group. The section ends with the file here, with no further header.
    ASSERT_EQ(read_section(s, set, "StructureName=\"one\"\nNbGroups=1\nGroup={\"y\" \"x\"}\n").result, 1);
    std::ostringstream out;
    s.print_structure(out);
    const std::string section = "\n\t[[Structure]]\n\n\t\tStructureName = \"one\"\n\t\tNbGroups = "
                                "1\n\t#Group1\n\t\tGroup={\n\t\t\"y\"\n\t\t"
                                "\"x\"\n\t\t}\n\n";
    EXPECT_EQ(out.str(), "\n" + std::string(65, '=') + "\n  AMOVA ANALYSIS\n" + std::string(65, '=') +
                             "\n\n\n" + std::string(27, '-') + "\nGenetic structure to test :\n" +
                             std::string(27, '-') + "\n\nNo. of Groups = 1\n\n" + section +
                             std::string(27, '-') + "\n\n");

    // A structure without groups writes no section.
    Structure empty;
    EXPECT_EQ(written(empty), "");
    std::ostringstream banner;
    empty.print_structure(banner);
    // With no groups the closing rule follows the count directly, so no section text stands
    // between them.
    EXPECT_NE(banner.str().find("No. of Groups = 0\n\n" + std::string(27, '-') + "\n\n"), std::string::npos);
}

TEST(StructureSection, NamesAsTheyAreInAProjectFileEscapedInTheResultDocument) {
    FreshLog log;
    Samples set;
    fill(set, {"A&B", "<i>it's</i>"});
    Structure s;
    ASSERT_EQ(
        read_section(s, set, "StructureName=\"x < y\"\nNbGroups=1\nGroup={\"A&B\" \"<i>it's</i>\"}\n").result,
        1)
        << log.text();
    // The project-file writer reads back to the same names.
    const std::string file = written(s);
    EXPECT_EQ(file, "\n\t[[Structure]]\n\n\t\tStructureName = \"x < y\"\n\t\tNbGroups = 1\n\t#Group1\n"
                    "\t\tGroup={\n\t\t\"A&B\"\n\t\t\"<i>it's</i>\"\n\t\t}\n\n");
    Structure again;
    // Adding 3 steps over "]]" and its line end, leaving the part that follows the header as the
    // body.
    ASSERT_EQ(read_section(again, set, file.substr(file.find("]]\n") + 3)).result, 1) << log.text();
    EXPECT_EQ(groups_of(again), (Groups{{"A&B", "<i>it's</i>"}}));
    // The result document, alone or under the AMOVA banner, gets them escaped.
    const std::string escaped = "\n\t[[Structure]]\n\n\t\tStructureName = \"x &lt; y\"\n\t\tNbGroups = 1\n"
                                "\t#Group1\n\t\tGroup={\n\t\t\"A&amp;B\"\n"
                                "\t\t\"&lt;i&gt;it&#39;s&lt;/i&gt;\"\n\t\t}\n\n";
    // Only characters inside the names are escaped: & becomes &amp;, < and > become &lt; and &gt;,
    // and the apostrophe becomes &#39;. The double quotes around each name stay plain.
    std::ostringstream document, banner;
    s.print_in_document(document);
    s.print_structure(banner);
    EXPECT_EQ(document.str(), escaped);
    EXPECT_NE(banner.str().find("No. of Groups = 1\n\n" + escaped), std::string::npos) << banner.str();
}

TEST(StructureSection, RefusedSectionsGiveTheirErrorAndExplanation) {
    struct Case {
        const char* body;
        int error;
        const char* message;
        const char* explanation;
    };
    // Reported lines are those of the offending entry, not of its group: in the second case the
    // second group opens on 13, but the repeated "A" stands on 15. A group counts as found only
    // once it has been closed, so the case cut off by [[Mantel]] finds 1 of 2. The count is
    // checked against the groups made, so changing NbGroups afterwards is refused whether it is
    // raised to 3 or lowered to 1.
    const Case cases[] = {
        {"NbGroups=0\nGroup={\"A\"}\n", 49, "unknown number of groups",
         "\tError: Unexpected \"Group\" section found on line 12. Expected number of group is zero. Check "
         "that "
         "\"NbGroups\" has been previously defined. Aborting reading project.\n"},
        {"NbGroups=2\nGroup={\"A\" \"B\"}\nGroup={\n\"C\"\n\"A\"\n}\n", 206,
         "sample included twice in a group",
         "\tError: Sample \"A\" defined in Group #2 on line 15 has been alredy included in group #1.\n"
         "\tAborting reading project.\n"},
        {"NbGroups=1\n\n\nGroup={\"B\" 'C' \"B\"}\n", 206, "sample included twice in a group",
         "\tError: Sample \"B\" defined in Group #1 on line 14 has been alredy included in group #1.\n"},
        {"NbGroups=1\nGroup={\"a\"}\n", 51, "unknown sample name",
         "\tError: Sample \"a\" defined in Group #1 on line 12 has not been defined in the [Samples] "
         "section.\n"
         "\tAborting reading project.\n"},
        {"NbGroups=2\nGroup={\"A\"}\n", 47, "invalid value assigned to \\\"NbGroups\\\"",
         "\tInvalid number of groups defined. 2were expected, while 1 have been found!\n"
         "\tCheck your [[Structure]] section, for missing group or unquoted sample names\n"
         "\tAborting reading project.\n"},
        // A closing brace is looked for up to the next section.
        {"NbGroups=2\nGroup={\"A\"}\nGroup={\"B\"\n[[Mantel]]\nGroup={\"C\"}\n", 47,
         "invalid value assigned to \\\"NbGroups\\\"", "2were expected, while 1 have been found!\n"},
        {"NbGroups=1\nGroup=\n\"A\"\n}\n", 50, "missing opening brace for group definition",
         "\tError: Missing opening brace in Group #1. Aborting reading project\n"},
        {"NbGroups=1\nGroup={A B}\n", 205, "group does not contain any population sample",
         "\t\tError while exploring structure of Group # 1. It does not contain any population sample\n"
         "\t\t\tCheck your [[Structure]] section, for unquoted sample names\n"
         "\t\tAborting reading project.\n"},
        {"NbGroups=1\nGroup {\"A\"}\n", 205, "group does not contain any population sample",
         "\tProject file, Line #12 : Missing equal sign after keyword 'Group'\n"},
        // Counts that no list of groups can meet, also a count changed after
        // the groups were made.
        {"NbGroups=-1\nGroup={\"A\"}\n", 47, "invalid value assigned to \\\"NbGroups\\\"",
         "-1were expected, while 0 have been found!\n"},
        {"NbGroups=1\nGroup={\"A\"}\nNbGroups=3\nGroup={\"B\"}\n", 47,
         "invalid value assigned to \\\"NbGroups\\\"", "3were expected, while 1 have been found!\n"},
        {"NbGroups=2\nGroup={\"A\"}\nGroup={\"B\"}\nNbGroups=1\nGroup={\"C\"}\n", 47,
         "invalid value assigned to \\\"NbGroups\\\"", "1were expected, while 2 have been found!\n"},
    };
    for (const Case& c : cases) {
        FreshLog log;
        Samples set;
        fill(set, {"A", "B", "C"});
        Structure s;
        EXPECT_EQ(read_section(s, set, c.body).result, 0) << c.body;
        const std::string text = log.text();
        std::string message = c.message;
        // The table spells quotes inside a message as a backslash and a quote. Each pass turns the
        // first such pair into a plain quote, and the loop ends because the replacement holds no
        // backslash.
        for (size_t at; (at = message.find("\\\"")) != std::string::npos;)
            message.replace(at, 2, "\"");
        // The numbered report must match whole, with number 1 among the errors, while the
        // explanation may be just a part of a longer text.
        EXPECT_NE(text.find(logged("ERROR", place, message.c_str())), std::string::npos) << c.body << text;
        EXPECT_NE(text.find(c.explanation), std::string::npos) << c.body << text;
    }
}

TEST(StructureSection, GroupBlocksAndTheEndOfTheSection) {
    struct Case {
        const char* body;
        Groups groups;
        int line;            // the running line number on return
        const char* current; // the line handed back
    };
    const Case cases[] = {
        // The whole part of the count; a group beyond it ends the section at
        // its line, left to the project reader.
        {"NbGroups = 2.9\nGroup={\"A\"}\nGroup={\"B\"}\nGroup={\"C\"}\nNbGroups=7\n",
         {{"A"}, {"B"}},
         14,
         "Group={\"C\"}"},
        // Names on a group line without braces; lines before the opening
        // brace are skipped.
        {"NbGroups=1\nGroup = \"A\" \"B\"\n\"C\"\n{\"D\"}\n", {{"A", "B", "D"}}, 14, ""},
        // Quoted, single-quoted and bare names share a line holding a double
        // quote; a bare word ends at '/' or '}'.
        {"NbGroups=1\nGroup={\"A\" B/x 'C' D}\n", {{"A", "B", "C", "D"}}, 12, "Group={\"A\" B/x 'C' D}"},
        // Names on both sides of a closing brace that opens no block.
        {"NbGroups=1\nGroup={\n\"A\"\n\"B\" } \"C\"\n", {{"A", "B", "C"}}, 14, ""},
        // A missing closing brace takes the next group line into the group.
        {"NbGroups=1\nGroup={\"A\"\nGroup={\"B\"}\n", {{"A", "B"}}, 13, ""},
    };
    for (const Case& c : cases) {
        FreshLog log;
        Samples set;
        fill(set, {"A", "B", "C", "D"});
        Structure s;
        // No body here has a StructureName, so the name set beforehand must survive the read and
        // name_seen must stay false.
        s.name = "kept";
        const Read r = read_section(s, set, c.body);
        EXPECT_EQ(r.result, 1) << c.body << log.text();
        EXPECT_EQ(groups_of(s), c.groups) << c.body;
        EXPECT_EQ(r.line, c.line) << c.body;
        EXPECT_EQ(r.current, c.current) << c.body;
        EXPECT_EQ(std::string(s.name.c_str()), "kept") << c.body;
        EXPECT_FALSE(r.name_seen) << c.body;
    }
}

// A name between double quotes is read whole wherever it stands: the braces
// it holds open or close no group.
TEST(StructureSection, BracesInsideQuotedNamesBelongToTheNames) {
    // Were braces counted inside names, "c}d" would close its group early and "a{b" would seem to
    // open one. The third body also puts such a name on the group line, before the real opening
    // brace on the next line.
    const std::pair<const char*, Groups> cases[] = {
        {"NbGroups=1\nGroup={\n\"a{b\"\n\"c}d\" \"{e}\"\n}\n", {{"a{b", "c}d", "{e}"}}},
        {"NbGroups=2\nGroup={\"a{b\" \"c}d\"}\nGroup=\n{\"{e}\"\n}\n", {{"a{b", "c}d"}, {"{e}"}}},
        {"NbGroups=2\nGroup=\"c}d\"\n{\"a{b\"}\nGroup={\n\"{e}\" }\n", {{"c}d", "a{b"}, {"{e}"}}},
    };
    for (const auto& [body, groups] : cases) {
        SCOPED_TRACE(body);
        FreshLog log;
        Samples set;
        fill(set, {"a{b", "c}d", "{e}"});
        Structure s;
        const Read r = read_section(s, set, body);
        EXPECT_EQ(r.result, 1) << log.text();
        EXPECT_EQ(groups_of(s), groups);
    }
}

TEST(StructureSection, EntriesOutsideDoubleQuotesAreReportedAndIgnored) {
    // A member line without a double quote gives no names: its entry, were it
    // a sample's name left unquoted or misspelt, is named with its group and
    // line, and the group goes on without it (a group left empty is refused
    // as before).
    struct Entry {
        const char* text;
        int group, line;
    };
    struct Case {
        const char* body;
        int result;
        Groups groups;
        std::vector<Entry> entries;
    };
    // One warning covers a whole line, trimmed of blanks and braces: "  Bx Cx  " is reported as
    // the single entry "Bx Cx", and 'C' keeps its single quotes. Being a defined sample does not
    // help, as B in the first case shows. Line numbers include blank lines, which puts 'C' on 15.
    const Case cases[] = {
        {"NbGroups=1\nGroup={\n\"A\"\nB\n}\n", 1, {{"A"}}, {{"B", 1, 14}}},
        {"NbGroups=2\nGroup={\"A\"}\nGroup={\"B\"\n\n  'C' }\n", 1, {{"A"}, {"B"}}, {{"'C'", 2, 15}}},
        {"NbGroups=1\nGroup={\n\"A\"\n  Bx Cx  \n\"B\" }\n", 1, {{"A", "B"}}, {{"Bx Cx", 1, 14}}},
        // Braces and blank lines hold no entry.
        {"NbGroups=1\nGroup=\n{\n\n\"A\"\n}\n", 1, {{"A"}}, {}},
        {"NbGroups=1\nGroup={A B}\n", 0, {}, {{"A B", 1, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        FreshLog log;
        Samples set;
        fill(set, {"A", "B", "C"});
        Structure s;
        const Read r = read_section(s, set, c.body);
        EXPECT_EQ(r.result, c.result);
        // Groups are compared only after a successful read; for a refused section the result and
        // the log are what count.
        if (c.result == 1) {
            EXPECT_EQ(groups_of(s), c.groups);
        }
        const std::string text = log.text();
        // Checks both ways: a warning must appear when entries are listed, and none may appear
        // when the list is empty.
        EXPECT_EQ(text.find("Warning: Entry") != std::string::npos, !c.entries.empty()) << text;
        int count = 0;
        for (const Entry& e : c.entries) {
            EXPECT_NE(text.find(std::string("\tWarning: Entry \"") + e.text + "\" of Group #" +
                                std::to_string(e.group) + " on line " + std::to_string(e.line) +
                                " is ignored: sample names must be put within double quotes\n"),
                      std::string::npos)
                << text;
            // Warnings are numbered as they occur, so entries must be listed in file order for the
            // rising count to match.
            EXPECT_NE(text.find(logged("WARNING", place, "unknown sample name", ++count)), std::string::npos);
        }
    }
}

TEST(StructureSection, BadNameOrCountRefusesTheProject) {
    struct Case {
        const char* body;
        // The external definition gives 1 although it logs an error: the section is skipped and
        // the project can go on. An unreadable name or count gives 0, which refuses the project.
        int result;
        bool stream_open;
        std::string report;
        const char* explanation;
    };
    // The line helpers' own warning 190 comes first where a value is refused.
    const Case cases[] = {
        {"StructureName = EXTERN \"groups.txt\"\nNbGroups=1\nGroup={\"A\"}\n", 1, true,
         logged("ERROR", "Structure::NewReadStructure()",
                "External definition of the \"Genetic Structure\" is not supported anymore in ver 3"),
         "\tWarning: External definition of the GENETIC STRUCTURE is not possible anymore.\n"
         "\tPlease incorporate it into the project. Skipping reading of the Genetic structure.\n"},
        // The groups after a value that cannot be read would be lost with it.
        {"StructureName = plain\nNbGroups=1\nGroup={\"A\"}\n", 0, true,
         logged("ERROR", place, "invalid value assigned to \"StructureName\""),
         "\tWarning: Bad value assigned to StructureName on line 11\n"
         "\tProject file, Line #11 : Invalid value assigned to keyword 'StructureName'. Aborting reading "
         "project.\n"},
        {"NbGroups = 2 groups\nGroup={\"A\"}\n", 0, true,
         logged("ERROR", place, "invalid value assigned to \"NbGroups\""),
         "\tProject file, Line #11 : Bad value after keyword 'NbGroups'\n"
         "\tProject file, Line #11 : Invalid value assigned to keyword 'NbGroups'. Aborting reading "
         "project.\n"},
    };
    for (const Case& c : cases) {
        FreshLog log;
        Samples set;
        fill(set, {"A"});
        Structure s;
        s.name = "before";
        const Read r = read_section(s, set, c.body);
        EXPECT_EQ(r.result, c.result) << c.body;
        EXPECT_EQ(r.stream_open, c.stream_open) << c.body;
        // The faulty keyword is on the first line of the body, and reading stops right there, so
        // no group line is reached and group_seen stays false.
        EXPECT_EQ(r.line, 11) << c.body;
        EXPECT_FALSE(r.group_seen) << c.body;
        EXPECT_EQ(std::string(s.name.c_str()), "before") << c.body;
        const std::string text = log.text();
        EXPECT_NE(text.find(c.report), std::string::npos) << c.body << text;
        EXPECT_NE(text.find(c.explanation), std::string::npos) << c.body << text;
    }
}

TEST(StructureSection, MembersAreTheFirstSamplesOfTheirNames) {
    FreshLog log;
    Samples set;
    fill(set, {"A", "B", "A"});
    Structure s;
    ASSERT_EQ(read_section(s, set, "NbGroups=1\nGroup={\"A\" \"B\"}\n").result, 1);
    // Membership goes by the sample's address, not its name. The group took the "A" at position 0,
    // so the other "A" at position 2 is not a member, and a null pointer is simply answered with
    // 0.
    EXPECT_EQ(s.has_population(set.samples.table[0]), 1);
    EXPECT_EQ(s.has_population(set.samples.table[1]), 1);
    EXPECT_EQ(s.has_population(set.samples.table[2]), 0);
    EXPECT_EQ(s.has_population(nullptr), 0);

    // The later sample of the same name is the same member all the same.
    Structure twice;
    // Both groups resolve "A" to the first sample of that name, so the second use counts as a
    // repeat and the section is refused.
    EXPECT_EQ(read_section(twice, set, "NbGroups=2\nGroup={\"A\"}\nGroup={\"A\"}\n").result, 0);
    EXPECT_NE(log.text().find("has been alredy included in group #1."), std::string::npos);
}

TEST(Structure, AssignmentSharesTheMemberSamples) {
    Samples set;
    fill(set, {"A", "B", "C", "D"});
    Structure s;
    ASSERT_EQ(
        read_section(s, set, "StructureName=\"s\"\nNbGroups=2\nGroup={\"C\" \"A\"}\nGroup={\"D\"}\n").result,
        1);

    Structure copy;
    // The target starts with three groups of its own, so the assignment has to replace a larger
    // structure with a smaller one, not just fill an empty one.
    ASSERT_EQ(read_section(copy, set, "NbGroups=3\nGroup={\"A\"}\nGroup={\"B\"}\nGroup={\"C\"}\n").result, 1);
    copy = s;
    EXPECT_EQ(copy.NbGroups, 2);
    EXPECT_EQ(copy.total_members, 3);
    EXPECT_EQ(std::string(copy.name.c_str()), "s");
    EXPECT_EQ(groups_of(copy), (Groups{{"C", "A"}, {"D"}}));
    for (int g = 0; g < 2; ++g) {
        // The copy has its own group tables but the same samples in them. With owns_elements at 0
        // a table does not delete its samples, which both structures and set still refer to.
        EXPECT_NE(copy.groups[g], s.groups[g]);
        EXPECT_EQ(copy.groups[g]->owns_elements, 0);
        for (int k = 0; k < s.member_counts[g]; ++k)
            EXPECT_EQ(copy.groups[g]->table[k], s.groups[g]->table[k]);
    }
    // B was a member of the copy before the assignment, so a leftover of the old groups would show
    // here.
    EXPECT_EQ(copy.has_population(set.samples.table[1]), 0);
    EXPECT_EQ(copy.has_population(set.samples.table[3]), 1);

    // Assigns the structure to itself through a second name. The groups must come out unchanged,
    // so they may not be freed before they have been copied.
    const Structure& same = copy;
    copy = same;
    EXPECT_EQ(groups_of(copy), (Groups{{"C", "A"}, {"D"}}));

    // Resetting or emptying the copy leaves the source and its samples alone.
    copy = Structure();
    EXPECT_EQ(copy.NbGroups, 0);
    EXPECT_EQ(written(copy), "");
    EXPECT_EQ(groups_of(s), (Groups{{"C", "A"}, {"D"}}));
    // A reset drops the groups and both counts but keeps the name. Sample C, once a member of s
    // and of the copy, must still be readable from set afterwards.
    s.reset();
    EXPECT_EQ(s.NbGroups, 0);
    EXPECT_EQ(s.total_members, 0);
    EXPECT_EQ(std::string(s.name.c_str()), "s");
    EXPECT_EQ(std::string(set.samples.table[2]->name.c_str()), "C");
}

// In this state NbGroups is 3 while no group exists, so a positive NbGroups alone does not mean
// that there are groups to visit. The membership query has to cope with that, and initialize with
// a null pointer brings the count back to 0.
TEST(Structure, ProfileConstructorTakesTheGroupCountWithoutGroups) {
    ProfileSettings p;
    p.NbGroups = 3;
    p.Title = "t";
    Structure s(p);
    EXPECT_EQ(s.NbGroups, 3);
    EXPECT_EQ(s.total_members, 0);
    EXPECT_EQ(std::string(s.profile.Title.c_str()), "t");
    EXPECT_EQ(s.has_population(nullptr), 0);
    s.initialize(nullptr);
    EXPECT_EQ(s.NbGroups, 0);
}

TEST(Structure, RebuildsItsGroupsOnOneLocusSamples) {
    FreshLog log;
    Samples set;
    fill(set, {"A", "B", "C"});
    Structure s;
    ASSERT_EQ(
        read_section(s, set, "StructureName=\"s\"\nNbGroups=2\nGroup={\"C\" \"A\"}\nGroup={\"B\"}\n").result,
        1);

    Samples one_locus;
    one_locus.profile.Title = "one locus";
    // The order differs from the first set and "A" comes twice, so members can be matched only by
    // name. C and A of the first group become positions 2 and 1, and the second "A" at position 3
    // is not used.
    fill(one_locus, {"B", "A", "C", "A"});
    Structure rebuilt;
    EXPECT_EQ(rebuilt.build_one_loci_str(&one_locus, &s), 1);
    EXPECT_EQ(std::string(rebuilt.profile.Title.c_str()), "one locus");
    EXPECT_EQ(std::string(rebuilt.name.c_str()), "s");
    EXPECT_EQ(rebuilt.total_members, 3);
    EXPECT_EQ(groups_of(rebuilt), (Groups{{"C", "A"}, {"B"}}));
    EXPECT_EQ(rebuilt.groups[0]->table[0], one_locus.samples.table[2]);
    EXPECT_EQ(rebuilt.groups[0]->table[1], one_locus.samples.table[1]);
    EXPECT_EQ(rebuilt.groups[1]->table[0], one_locus.samples.table[0]);

    // A member without a one-locus copy: the groups built so far stay, and
    // the counts say what they hold.
    Samples partial;
    // B is missing, so the first group is complete and the second exists but is empty. That gives
    // 2 groups with 2 members in all, where the source has 3 members.
    fill(partial, {"C", "A"});
    Structure incomplete;
    EXPECT_EQ(incomplete.build_one_loci_str(&partial, &s), 0);
    EXPECT_NE(log.text().find("\tStructure::build_one_loci_str(): impossible to reproduce structure\n"),
              std::string::npos);
    EXPECT_EQ(incomplete.NbGroups, 2);
    EXPECT_EQ(groups_of(incomplete), (Groups{{"C", "A"}, {}}));
    EXPECT_EQ(incomplete.total_members, 2);

    // With no samples at all, even the first member cannot be found, so the rebuild fails with a
    // total of 0.
    Samples none;
    Structure nothing;
    EXPECT_EQ(nothing.build_one_loci_str(&none, &s), 0);
    EXPECT_EQ(nothing.total_members, 0);
}

TEST(StructureSection, MoreGroupsThanSamplesAreRefusedBeforeAnyTableIsMade) {
    LogCapture log;
    Samples set;
    auto* a = new Population;
    a->name = "a";
    set.samples.Add(a);
    // A sample can be in one group only and an empty group is refused, so two billion groups can
    // never be met with one sample. The count has to be checked first, since a table of that many
    // pointers would take about 16 GB at 8 bytes each.
    write_file("s.qep", "NbGroups=2000000000\nGroup={\"a\"}\n");
    std::ifstream in("s.qep");
    Structure s;
    line_counter line = 0;
    my_string current("[[Structure]]");
    bool name_seen = false, nb = false, individual = false, group = false;
    EXPECT_EQ(s.NewReadStructure(in, s.profile, set, line, current, name_seen, nb, individual, group), 0);
    // A null table shows that the refusal came before any memory was taken for the groups.
    EXPECT_EQ(s.groups, nullptr);
    EXPECT_NE(
        log.text().find("\tInvalid number of groups defined. 2000000000 groups were declared, while only 1 "
                        "samples are defined.\n"),
        std::string::npos);
    EXPECT_NE(log.text().find("invalid value assigned to \"NbGroups\""), std::string::npos);
}
