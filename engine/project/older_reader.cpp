/*
 * Moves a project stream forward for the token readers: to the next visible character, past a
 * given one, or over an EXTERN clause, whose file name passes through drop_quotes before the
 * caller gets it.
 */
#include "older_reader.h"

#include <limits>

#include "../foundation/public.h"

namespace older_reader {
bool next_graphic(std::istream& in, char& c) {
    while (in.get(c)) {
        if (c == '#') {
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            continue;
        }
        if (is_graphic(c)) return true;
    }
    return false;
}

bool skip_past(std::istream& in, char c) {
    char read;
    while (in.get(read))
        if (read == c) return true;
    return false;
}

void drop_quotes(my_string& name) {
    if (!name.contains('"')) return;
    if (name.length() >= 2) {
        // The last character goes first, while length() - 1 still points at it; a lone quote has
        // no pair and becomes empty.
        name.remove(name.length() - 1, 1);
        name.remove(0, 1);
    } else {
        name = "";
    }
}

ExternWord read_extern(std::istream& in, my_string& file_name) {
    my_string word;
    if (!get_qstring(in, word)) return ExternWord::no_word;
    word.Upper();
    if (!(word == "EXTERN")) return ExternWord::other_word;
    if (!get_qstring(in, file_name)) return ExternWord::no_name;
    drop_quotes(file_name);
    return ExternWord::named;
}

int elapsed_ms(int start) {
    return get_sys_clock() - start;
}
} // namespace older_reader
