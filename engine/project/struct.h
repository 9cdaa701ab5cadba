// The genetic structure of a project: its samples arranged into groups, read
// from the [[Structure]] section, written back in project-file syntax and
// printed at the head of an AMOVA.
#pragma once

#include <fstream>
#include <iosfwd>

#include "../datamodel/popbase.h"
#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "profile.h"

class Samples;
class line_counter;

// Groups counted so far by the older structure reader and explore mode; the
// line-by-line reader only sets it back to 0 when it starts.
extern int NbGroupsRead;

class Structure {
  public:
    // Default profile, empty name, no groups.
    Structure();
    // A copy of the profile and its group count, with no group made yet.
    explicit Structure(const ProfileSettings& p);
    ~Structure();
    Structure(const Structure&) = delete;
    // Copies profile, name, counts and groups; the copy's groups point to
    // the same sample objects as the source's.
    Structure& operator=(const Structure& other);

    // A copy of the profile (kept as it is when p is null) with its group
    // count (0 without a profile), no members and no group made yet.
    void initialize(const ProfileSettings* p);
    // Drops every group (the samples are not the structure's to delete) and
    // sets both counts to 0; name and profile stay.
    void reset();

    // 1 when the sample object itself is a member of a group.
    int has_population(const Population* p) const;

    // Rebuilds the groups of source on the one-locus copies of its samples,
    // matched by name. 0, with the groups built so far, when a member has no
    // one-locus copy.
    int build_one_loci_str(Samples* one_locus, Structure* source);

    // Reads the [[Structure]] section from the line after its header; the
    // members are the samples of `samples` named in the groups. `line`
    // counts the project's lines; on return `current` holds the last line
    // read: the group line beyond the expected groups or the "[[Mantel]]"
    // header when one of them ended the section. The four flags are set when
    // their keyword is met. 1 read, 0 when the project must be refused.
    int NewReadStructure(std::ifstream& in, ProfileSettings& project_profile, Samples& samples,
                         line_counter& line, my_string& current, bool& name_seen, bool& nbgroups_seen,
                         bool& individual_level_seen, bool& group_seen);

    // The older token-by-token reader of the section, from the line after
    // its header: keyword and value pairs up to the next "[" or the end; the
    // members are the samples of `samples` named in the groups (exact
    // names). 1 when the section held exactly NbGroups groups, 0 otherwise
    // (reported).
    int open(std::istream& in, ProfileSettings& project_profile, Samples& samples);
    // The value of one lower-cased keyword whose "=" has been read; 1 to go
    // on, 0 to refuse.
    int read_id_content(std::istream& in, Samples& samples, my_string keyword);
    // Explore mode: writes NbGroups and each group's member names between
    // "{" and "}" lines into the file `groups_file`; only NbGroups and the
    // profile change. 1, or 0 on a refused keyword or a wrong group count.
    int explore(std::istream& in, const char* groups_file);
    int explore_content(std::istream& in, my_string keyword, std::ostream& out);

    // The AMOVA banner and the structure under test, then the section as
    // print_in_document gives it.
    std::ostream& print_structure(std::ostream& document) const;
    // The section of the project-file writer as the result document shows
    // it: the structure's and the samples' names go through project_text.
    std::ostream& print_in_document(std::ostream& document) const;

    // Tables of NbGroups slots, every slot empty; false when the memory is
    // not there.
    bool make_group_tables();
    // An empty member array of a group: room for 11, growth step 10, not
    // owning its entries.
    static MY_TIArrayAsVector<Population>* new_group_array();

    ProfileSettings profile;
    // The value of StructureName.
    my_string name;
    // Memberships over all groups.
    int total_members = 0;
    // Number of groups; 0 for a project without genetic structure.
    int NbGroups = 0;
    // Members of each group: NbGroups counts, or null until the groups are
    // made.
    int* member_counts = nullptr;
    // The samples of each group in the order read, as pointers into the
    // project's sample set (not owned): NbGroups arrays, or null until the
    // groups are made. A group's array is made when the group is read, so
    // that a refused section may leave later slots null.
    MY_TIArrayAsVector<Population>** groups = nullptr;

  private:
    friend std::ostream& operator<<(std::ostream& out, const Structure& s);
    // The section, with the names as they are (a project file) or escaped
    // (the result document).
    std::ostream& write_section(std::ostream& out, bool document) const;

    // One "Group" of the older reader: its member names between braces.
    int read_older_group(std::istream& in, Samples& samples);

    // Samples of the set by name, for placing the members of a group.
    class SampleIndex;

    // The members of group g that its array really holds; 0 for a group
    // not made.
    int members_held(int g) const;
    // Reads the member names of group i from the group line and the lines
    // after it; 0 when the project must be refused, 2 when a "[[Mantel]]"
    // header ended the section first.
    int read_group(std::ifstream& in, SampleIndex& index, int i, line_counter& line, my_string& current);
    int place_sample(SampleIndex& index, const my_string& sample_name, int i, int line);
    int place_names(SampleIndex& index, const char* text, int length, bool pass_braces, int i, int line);
    // The member text of line_text from position `from`: its names are read
    // only when the line holds a double quote; otherwise whatever it holds
    // besides braces is reported and ignored. 0 when the project must be
    // refused.
    int take_member_text(SampleIndex& index, const my_string& line_text, int from, bool pass_braces, int i,
                         int line);
};

// The [[Structure]] section in project-file syntax; nothing for a structure
// without groups. The "#Group" lines are comments, so the text reads back to
// the same structure. The names are written as they are: this is the writer
// of project files; the result document takes Structure::print_in_document.
std::ostream& operator<<(std::ostream& out, const Structure& s);
