// The token-by-token reader of a [[Structure]] section (the older project
// reader and the format translator) and the description of the groups that
// explore mode writes.
#include <fstream>
#include <istream>
#include <new>
#include <ostream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "older_reader.h"
#include "sample.h"
#include "struct.h"

namespace {
const char* const content_place = "Structure::read_id_content()";
const char* const explore_place = "Structure::explore_content()";

// A place text naming group k: "<function> (group#k)".
my_string group_place(const char* function, int k) {
    // For instance, group 2 in read_id_content() gives "Structure::read_id_content() (group#2)".
    // Callers pass the number counted from 1, so a table index needs 1 added first.
    my_string where(function);
    where += " (group#";
    my_string number;
    number = k;
    where += number;
    where += ")";
    return where;
}

// A place text naming a keyword or a name: "<function> ("text")".
my_string quoted_place(const char* function, const my_string& text) {
    my_string where(function);
    where += " (\"";
    where += text;
    where += "\")";
    return where;
}

// Passes the text after a group's names up to its closing brace: true at
// "}", false at a letter, a digit or the end of the stream.
bool reach_closing_brace(std::istream& in) {
    // Blanks, commas and line ends are passed over, so a brace on a later line still closes the
    // group. The character that decides the answer is consumed as well.
    char c;
    while (in.get(c)) {
        if (c == '}') return true;
        if (older_reader::is_alnum(c)) return false;
    }
    return false;
}

// The first sample of the set named exactly `name`; null when none is.
Population* sample_named(Samples& samples, const my_string& name) {
    // The scan stops at the first match, so the earlier of two samples with the same name is
    // taken. Each member costs a pass over the set, unlike the hashed index of the line-by-line
    // reader.
    for (int k = 0; k < samples.samples.count; ++k)
        if (samples.samples.table[k]->name == name) return samples.samples.table[k];
    return nullptr;
}
} // namespace

int Structure::open(std::istream& in, ProfileSettings& project_profile, Samples& samples) {
    reset();
    // The copy must come before the first keyword: read_id_content() stores profile keywords in it
    // and asks it for the path of an external file. The caller's profile is left unchanged.
    profile = project_profile;
    // This counter is a global that explore() and NewReadStructure() also set to 0, so two
    // sections cannot be read in turns.
    NbGroupsRead = 0;
    for (;;) {
        my_string keyword;
        if (!get_next_ident(in, keyword)) {
            // After reset() both counts are 0, so a section with neither NbGroups nor groups is
            // accepted as a project without genetic structure.
            if (NbGroupsRead == NbGroups) return 1;
            E.error(ERROR, "Structure::open()", 47);
            return 0;
        }
        if (!is_identifier(keyword)) {
            E.error(ERROR, "Structure::open()", 54);
            return 0;
        }
        if (!read_id_content(in, samples, keyword)) {
            // Groups already filled are dropped along with the count, so a refused keyword leaves
            // no half-read structure behind.
            reset();
            E.error(ERROR, quoted_place("Structure::open()", keyword), 55);
            return 0;
        }
    }
}

int Structure::read_id_content(std::istream& in, Samples& samples, my_string keyword) {
    if (keyword == "structurename") {
        if (!get_qstring(in, name)) {
            E.error(ERROR, content_place, 46);
            return 0;
        }
        my_string file_name;
        // The second string is asked for only when the first one is EXTERN; after an ordinary name
        // the stream stays where it is.
        if (name == "EXTERN" && get_qstring(in, file_name)) {
            older_reader::drop_quotes(file_name);
            my_string path;
            profile.external_file_path(path, file_name);
            aos() << "\t\tExternal structure file \"" << path << "\"" << std::endl;
            std::ifstream external(path.c_str());
            if (!external.is_open()) {
                E.error(ERROR, content_place, 45);
                return 0;
            }
            aos() << "\t\tMust read External AMOVA Group file...\n";
            name = file_name;
        }
        return 1;
    }
    if (keyword == "nbgroups") {
        int value;
        if (!get_whole_number(in, value)) {
            E.error(ERROR, content_place, 47);
            return 0;
        }
        // A count outside 0 to 1000 is reported, but reading goes on with the previous count. With
        // 1001 as the first count NbGroups stays 0, and the next group is then refused.
        if (value < 0 || value > 1000) {
            E.error(ERROR, content_place, 47);
            return 1;
        }
        // The group tables, once made, have the size of the first count.
        if (groups && value != NbGroups) {
            E.error(ERROR, content_place, 47);
            return 0;
        }
        NbGroups = value;
        return 1;
    }
    if (keyword == "distmatlabel") {
        if (!get_qstring(in, profile.DistMatLabel)) {
            E.error(ERROR, content_place, 48);
            return 0;
        }
        return 1;
    }
    if (keyword == "group") return read_older_group(in, samples);
    // Any other keyword is offered to the structure's own profile, so profile settings may stand
    // among the group definitions.
    if (!profile.read_profile_id_content(in, keyword)) {
        E.error(ERROR, content_place, 54);
        return 0;
    }
    return 1;
}

int Structure::read_older_group(std::istream& in, Samples& samples) {
    if (NbGroups == 0) {
        E.error(ERROR, content_place, 49);
        return 0;
    }
    // The tables are made once, at the first group, because their size is NbGroups; that is why
    // the count has to come before the groups.
    if (NbGroupsRead == 0 && !groups && !make_group_tables()) {
        reset();
        E.error(MEMORY, content_place, 0);
        return 0;
    }
    // With NbGroups = 2 the valid slots are 0 and 1, so a third group must stop here before it
    // indexes past the tables.
    if (NbGroupsRead >= NbGroups) {
        reset();
        E.error(ERROR, content_place, 53);
        return 0;
    }
    const int g = NbGroupsRead;
    if (!older_reader::skip_past(in, '{')) {
        E.error(ERROR, group_place(content_place, g + 1), 50);
        return 0;
    }
    // Group arrays do not own their entries, so this frees the array and leaves the samples alone.
    // A slot not filled yet is null, which delete accepts.
    delete groups[g];
    groups[g] = new_group_array();
    member_counts[g] = 0;
    my_string member;
    // Names are taken until no quoted string follows; the closing brace must then come before any
    // letter or digit, so an unquoted name after the last quoted one refuses the group.
    while (get_qstring(in, member)) {
        Population* p = sample_named(samples, member);
        if (!p) {
            E.error(ERROR, quoted_place("Structure::read_id_content()", member), 51);
            reset();
            NbGroupsRead = 0;
            return 0;
        }
        groups[g]->Add(p);
        ++member_counts[g];
        ++total_members;
    }
    if (!reach_closing_brace(in)) {
        E.error(ERROR, group_place(content_place, g + 1), 52);
        return 0;
    }
    // A group counts only once its closing brace is found, so NbGroupsRead is both the number of
    // complete groups and the index of the next slot.
    ++NbGroupsRead;
    return 1;
}

int Structure::explore(std::istream& in, const char* groups_file) {
    output_file out(groups_file, output_mode::replace);
    // NbGroups is not cleared here as it is in open(): without an NbGroups keyword the groups are
    // checked against the count the object already holds.
    NbGroupsRead = 0;
    for (;;) {
        my_string keyword;
        if (!get_next_ident(in, keyword)) {
            if (NbGroupsRead == NbGroups) return 1;
            E.error(ERROR, explore_place, 47);
            return 0;
        }
        if (!is_identifier(keyword)) {
            E.error(ERROR, "Structure::explore(ifstream& ifs)", 54);
            return 0;
        }
        if (!explore_content(in, keyword, out)) {
            E.error(ERROR, quoted_place("Structure::explore(ifstream& ifs)", keyword), 55);
            return 0;
        }
    }
}

int Structure::explore_content(std::istream& in, my_string keyword, std::ostream& out) {
    if (keyword == "structurename" || keyword == "distmatlabel") {
        // The value is read only to move the stream past it; neither the structure nor the output
        // keeps it.
        my_string value;
        if (!get_qstring(in, value)) {
            E.error(ERROR, explore_place, keyword == "structurename" ? 56 : 57);
            return 0;
        }
        return 1;
    }
    if (keyword == "nbgroups") {
        if (!(in >> NbGroups)) {
            E.error(ERROR, explore_place, 47);
            return 0;
        }
        if (NbGroups >= 0 && NbGroups <= 1000)
            out << NbGroups << "\n";
        else
            E.error(ERROR, explore_place, 47);
        return 1;
    }
    if (keyword == "group") {
        if (NbGroups == 0) {
            E.error(ERROR, explore_place, 49);
            return 0;
        }
        // Groups beyond the count are left to the keyword reader.
        if (NbGroupsRead >= NbGroups) return 1;
        // The brace is written before the input's own brace is found, so a group refused below
        // leaves an unclosed block in the output.
        out << "{\n";
        if (!older_reader::skip_past(in, '{')) {
            E.error(ERROR, group_place(explore_place, NbGroupsRead + 1), 50);
            return 0;
        }
        my_string member;
        while (get_qstring(in, member))
            out << member << "\n";
        if (!reach_closing_brace(in)) {
            E.error(ERROR, group_place(explore_place, NbGroupsRead + 1), 52);
            return 0;
        }
        out << "}\n";
        ++NbGroupsRead;
        return 1;
    }
    if (!profile.read_profile_id_content(in, keyword)) {
        E.error(ERROR, explore_place, 54);
        return 0;
    }
    return 1;
}
