// Steps that the token-by-token readers of a project's sections share.
#pragma once

#include <istream>

#include "../foundation/cstring.h"

namespace older_reader {
inline bool is_graphic(char c) {
    return c > 32 && c < 127;
}
inline bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The next graphic character of the stream, past blanks, line ends and "#"
// comments (the rest of their line), taken from the stream; false when the
// stream fails first.
bool next_graphic(std::istream& in, char& c);

// Passes the stream over the next `c`; false when the stream fails first.
bool skip_past(std::istream& in, char c);

// A file name read after EXTERN: a name that holds a double quote loses its
// first and last characters (the quotes the lexer left).
void drop_quotes(my_string& name);

// What stands where a section names an external file: the word EXTERN (in
// any case) and the file name, both read by get_qstring.
enum class ExternWord { no_word, other_word, no_name, named };
ExternWord read_extern(std::istream& in, my_string& file_name);

// Milliseconds of the processor clock since `start` (a reading of
// get_sys_clock), as the readers' "done !" lines print them.
int elapsed_ms(int start);
} // namespace older_reader
