#include "mantel.h"

#include "../foundation/public.h"
#include "../settings/settings.h"

Mantel::Mantel() : distance_choice("fst") {}

int Mantel::NewOpenMantel(std::ifstream& in, ProfileSettings& project_profile, line_counter& line,
                          my_string& current, Keywords& met) {
    // The Mantel test is not available yet: the section, the last of a
    // project, is passed over whole and counts as read, so that the rest of
    // the project can be analysed.
    profile = project_profile;
    aos() << "\tThe Mantel test is not available in this version: its section is skipped" << std::endl;
    met = {true, true, true, true, true};
    for (;;) {
        current.read_line(in);
        if (in.fail() && current.is_null()) {
            current = "";
            return 1;
        }
        ++line;
    }
}
