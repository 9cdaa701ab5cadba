/*
 * Implements a growable text string that carries its length and capacity, together with stream
 * readers, searches, in-place edits and copying extractors. Assignments pass through assign_text
 * or size the buffer themselves, while appends go through append_text or, for one character,
 * grow_to; both paths keep a terminating NUL at text_[len_] and len_ at or below max_length. When
 * a buffer is replaced, buffer_for supplies the new one and release takes back the old, and text_
 * and cap_ must change together. Whole lines are first gathered in a buffer that the strings of
 * one thread share, whereas fields, words and tokens are built character by character in the
 * string itself.
 */
#include "cstring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

#include "../settings/settings_reporter.h"
#include "platform.h"
#include "public.h"

// One line buffer per thread, so that threads can read lines at the same time without locking.
// Each line read overwrites it, so its content must be copied out before the next read.
thread_local char* my_string::_buf = nullptr;
thread_local int my_string::_buf_size = 0;

namespace {
constexpr int default_capacity = 10;
constexpr int default_growth = 100;

} // namespace

my_string::my_string() : text_(inline_), grow_by_(default_growth), len_(0), cap_(default_capacity) {
    // text_ points straight at inline_ here, without asking buffer_for, so the inline room must
    // hold the default capacity.
    static_assert(default_capacity <= inline_capacity);
    text_[0] = '\0';
}

my_string::my_string(const char* text) : grow_by_(default_growth), len_(0) {
    // A null pointer gives the empty string, and so does a text of max_length characters or more.
    std::size_t n = text ? std::strlen(text) : 0;
    // The constructor is one character stricter than assignment.
    if (n >= static_cast<std::size_t>(max_length)) n = 0;
    // Two more than the length: the terminator and one spare, so that a later text of the same
    // length passes the n + 1 < cap_ test of assign_text and reuses the buffer.
    cap_ = n > 0 ? static_cast<int>(n) + 2 : default_capacity;
    text_ = buffer_for(cap_);
    text_[0] = '\0';
    if (n > 0) {
        std::memcpy(text_, text, n);
        text_[n] = '\0';
        len_ = static_cast<int>(n);
    }
}

// Delegating first makes a valid empty string, which the assignment needs because it may release
// text_.
my_string::my_string(const my_string& other) : my_string() {
    *this = other;
}

my_string::~my_string() {
    release(text_);
}

// The fresh buffer of a growing string may be the inline room the text is
// already in: copies between buffers are moves.
void my_string::assign_text(const char* text, int n) {
    // Callers have checked that n lies in 0 .. max_length. With capacity 10, 8 characters are
    // written in place and 9 move to a buffer of 11. The text may be part of this string, so it is
    // copied before the old buffer is released.
    if (n + 1 < cap_) {
        std::memmove(text_, text, n);
    } else {
        char* fresh = buffer_for(n + 2);
        std::memmove(fresh, text, n);
        if (fresh != text_) release(text_);
        text_ = fresh;
        cap_ = n + 2;
    }
    text_[n] = '\0';
    len_ = n;
}

void my_string::grow_to(int new_capacity) {
    char* fresh = buffer_for(new_capacity);
    // Takes the terminator along, so new_capacity must be at least len_ + 1.
    std::memmove(fresh, text_, len_ + 1);
    if (fresh != text_) release(text_);
    text_ = fresh;
    cap_ = new_capacity;
}

void my_string::make_empty() {
    // Keeps the buffer for reuse. A capacity of 1 is what read_line leaves after an empty line; it
    // is raised to 2 here.
    if (cap_ <= 1) {
        release(text_);
        text_ = buffer_for(2);
        cap_ = 2;
    }
    len_ = 0;
    text_[0] = '\0';
}

my_string& my_string::operator=(const my_string& other) {
    // Copies through the C string, so the length is measured again; self-assignment changes
    // nothing.
    if (this != &other) *this = other.text_;
    return *this;
}

my_string& my_string::operator=(const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    // A text that is too long leaves the old value in place, whereas the constructor gives the
    // empty string.
    if (n <= static_cast<std::size_t>(max_length)) assign_text(text, static_cast<int>(n));
    return *this;
}

my_string& my_string::assign(const char* text, int n) {
    // text needs no terminator, only n readable characters. An n out of range leaves the string as
    // it was.
    if (n >= 0 && n <= max_length) assign_text(text, n);
    return *this;
}

my_string& my_string::operator=(const char& c) {
    if (cap_ <= 3) {
        release(text_);
        text_ = buffer_for(2);
        cap_ = 2;
    }
    // A NUL character gives the empty string, so that the length always
    // counts the characters before the terminator.
    text_[0] = c;
    text_[1] = '\0';
    len_ = c ? 1 : 0;
    return *this;
}

my_string& my_string::operator=(int value) {
    char digits[24];
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator, so a capacity
    // of 20 is enough without measuring.
    int n = c_snprintf(digits, sizeof digits, "%d", value);
    if (cap_ < 20) {
        release(text_);
        text_ = buffer_for(22);
        cap_ = 22;
    }
    std::memcpy(text_, digits, n + 1);
    len_ = n;
    return *this;
}

my_string& my_string::operator=(double value) {
    // "%f" of a large value runs to over 300 digits: measure first.
    int n = c_snprintf(nullptr, 0, "%f", value);
    // 1.5 prints as "1.500000", 8 characters, yet a capacity of 10 is still replaced by 42; a text
    // of 45 characters gets 47. The old text is not needed, so it is released before the new
    // buffer is taken.
    if (cap_ < 40 || n + 1 > cap_) {
        int fresh_capacity = std::max(42, n + 2);
        release(text_);
        text_ = buffer_for(fresh_capacity);
        cap_ = fresh_capacity;
    }
    c_snprintf(text_, cap_, "%f", value);
    len_ = n;
    return *this;
}

int my_string::grown_capacity(int n) const {
    // Doubling never gives more room than the longest text needs.
    return std::max(n + grow_by_ + 2, std::min(2 * cap_, max_length + 2));
}

void my_string::reserve(int n) {
    // Requests beyond max_length are cut to it. The capacity never shrinks, and the text is kept.
    n = std::min(n, max_length);
    if (n + 1 >= cap_) grow_to(n + 2);
}

void my_string::append_text(const char* text, std::size_t add) {
    // All or nothing: an addition that would pass max_length is dropped whole and the string stays
    // as it was.
    if (add == 0 || len_ + add > static_cast<std::size_t>(max_length)) return;
    int n = len_ + static_cast<int>(add);
    if (n + 1 >= cap_) {
        // text may lie in this string's own buffer: copy it before releasing.
        const int capacity = grown_capacity(n);
        char* fresh = buffer_for(capacity);
        std::memmove(fresh, text_, len_);
        std::memmove(fresh + len_, text, add);
        if (fresh != text_) release(text_);
        text_ = fresh;
        cap_ = capacity;
    } else {
        // When a string is appended to itself this overwrites its terminator, which is why the
        // length is taken beforehand and the new terminator is written last.
        std::memmove(text_ + len_, text, add);
    }
    text_[n] = '\0';
    len_ = n;
}

my_string& my_string::operator+=(const my_string& other) {
    append_text(other.text_, other.len_);
    return *this;
}

my_string& my_string::operator+=(const char* text) {
    if (text) append_text(text, std::strlen(text));
    return *this;
}

my_string& my_string::append(const char* text, int n) {
    if (n > 0) append_text(text, static_cast<std::size_t>(n));
    return *this;
}

my_string& my_string::operator+=(char c) {
    // A NUL is ignored because it would end the text early for the functions that work on C
    // strings; at max_length further characters are dropped.
    if (c == '\0' || len_ >= max_length) return *this;
    if (len_ + 2 >= cap_) grow_to(grown_capacity(len_ + 1));
    text_[len_++] = c;
    text_[len_] = '\0';
    return *this;
}

my_string operator+(const my_string& a, const my_string& b) {
    return concatenate(a, b.c_str(), b.length());
}

my_string operator+(const my_string& a, const char* b) {
    if (!b) b = "";
    std::size_t nb = std::strlen(b);
    // Tested before the cast to int. Unlike +=, which keeps the left text, a sum that is too long
    // gives the empty string.
    if (nb > static_cast<std::size_t>(my_string::max_length)) return my_string();
    return concatenate(a, b, static_cast<int>(nb));
}

my_string concatenate(const my_string& a, const char* b, int nb) {
    my_string result;
    int n = a.len_ + nb;
    if (n > my_string::max_length) return result;
    // Sized as one assignment of the whole text: capacity 10, or n + 2.
    if (n + 1 >= result.cap_) {
        result.release(result.text_);
        result.text_ = result.buffer_for(n + 2);
        result.cap_ = n + 2;
    }
    // result has its own buffer, which overlaps neither a nor b, so plain copies will do.
    std::memcpy(result.text_, a.text_, a.len_);
    std::memcpy(result.text_ + a.len_, b, nb);
    result.text_[n] = '\0';
    result.len_ = n;
    return result;
}

bool operator==(const my_string& a, const my_string& b) {
    return std::strcmp(a.c_str(), b.c_str()) == 0;
}
bool operator==(const my_string& a, const char* b) {
    return std::strcmp(a.c_str(), b ? b : "") == 0;
}

// ---------------------------------------------------------------------------
// Stream reads

namespace {
// Frees a thread's line buffer when the thread ends.
struct LineBufferOfThisThread {
    ~LineBufferOfThisThread() { my_string::release_line_buffer(); }
};
} // namespace

void my_string::make_line_buffer() {
    if (_buf) return;
    // Constructed when a thread first gets here, so only threads that have made a line buffer run
    // the clean-up at their end.
    thread_local LineBufferOfThisThread freed_at_thread_end;
    _buf = new char[line_buffer_initial_size];
    _buf_size = line_buffer_initial_size;
}

void my_string::release_line_buffer() {
    delete[] _buf;
    _buf = nullptr;
    _buf_size = 0;
}

int my_string::read_into_line_buffer(std::istream& in) {
    stop_point();
    make_line_buffer();
    _buf[0] = '\0';
    const char delimiter = in.widen('\n');
    int n = 0;
    for (;;) {
        in.getline(_buf + n, _buf_size - n, delimiter);
        // A full buffer stops getline before the line's end: failed, not at
        // the end of the input, every byte but the NUL filled.
        const bool buffer_full = in.fail() && !in.eof() && in.gcount() == _buf_size - n - 1;
        // With a buffer of 100, getline stores 99 characters and fails; n becomes 99 and the next
        // call goes on over the NUL in the doubled buffer. Once the buffer holds max_length + 1
        // bytes the loop ends with failbit still set and the rest of the line unread.
        if (!buffer_full || _buf_size > max_length) break;
        n = _buf_size - 1;
        // The buffer doubles, so that a long line is copied a logarithmic
        // number of times.
        const int grown = static_cast<int>(std::min<std::int64_t>(2 * static_cast<std::int64_t>(_buf_size),
                                                                  static_cast<std::int64_t>(max_length) + 1));
        char* fresh = new char[grown];
        std::memcpy(fresh, _buf, static_cast<std::size_t>(n));
        delete[] _buf;
        _buf = fresh;
        _buf_size = grown;
        // getline reads nothing from a failed stream, so failbit must go before the next round;
        // the other state bits are kept.
        in.clear(in.rdstate() & ~std::ios::failbit);
    }
    // Measured up to the first NUL, so a NUL byte within the line cuts it there.
    return static_cast<int>(std::strlen(_buf));
}

int my_string::read_line(std::istream& in) {
    make_empty();
    const int n = read_into_line_buffer(in);
    release(text_);
    // Sized exactly, without the spare character other assignments leave. The answer is 1 even at
    // the end of the input, so callers must look at the stream itself.
    text_ = buffer_for(n + 1);
    std::memcpy(text_, _buf, n + 1);
    cap_ = n + 1;
    len_ = n;
    return 1;
}

namespace {
bool is_byte_255(char c) {
    // char may be signed, in which case the byte 255 reads as -1; the cast makes the comparison
    // hold either way.
    return static_cast<unsigned char>(c) == 255;
}
} // namespace

void my_string::read_to_delim(std::istream& in, char delimiter) {
    make_empty();
    if (in.fail()) return;
    char c;
    while (in.get(c)) {
        // The character that ends the field is consumed and not stored, so the caller cannot tell
        // the delimiter from a line end.
        if (c == delimiter || c == '\n' || c == '\0' || is_byte_255(c)) return;
        *this += c;
    }
}

void my_string::read_to_delim(std::istream& in) {
    make_empty();
    if (in.fail()) return;
    char c;
    while (in.get(c)) {
        // Leading blanks are not skipped: two blanks in a row yield an empty text on the second
        // call.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\0' || is_byte_255(c)) return;
        *this += c;
    }
}

int my_string::read_token(std::istream& in) {
    grow_by_ = default_growth;
    make_empty();
    if (in.bad()) return 0;
    // A carriage return (a Windows line end) separates like a blank.
    const auto separates = [](char c) { return c == '\t' || c == '\n' || c == ' ' || c == '\r'; };
    char c;
    bool have = false;
    // Skips separators, line ends included, so a token may come from a later line. 0 means that
    // the input held no further token.
    while (in.get(c)) {
        if (!separates(c)) {
            have = true;
            break;
        }
    }
    if (!have) return 0;
    for (;;) {
        if (len_ >= max_length) {
            // A token longer than any string may hold: drop the rest of it and
            // leave the stream failed, so that the reader stops instead of
            // going on with a cut token.
            while (in.get(c) && !separates(c)) {
            }
            E.error(ERROR, "my_string::read_token()", 209);
            in.setstate(std::ios::failbit);
            return len_;
        }
        if (len_ + 1 >= cap_) grow_to(grown_capacity(len_ + 1));
        text_[len_++] = c;
        text_[len_] = '\0';
        if (!in.get(c)) {
            // The token ended with the input: failbit is cleared so that it counts as read, and
            // eofbit stays, so the next call answers 0.
            in.clear(in.rdstate() & ~std::ios::failbit);
            break;
        }
        // The separator is consumed, even a line end, unlike in read_word.
        if (separates(c)) break;
    }
    return len_;
}

std::istream& operator>>(std::istream& in, my_string& s) {
    s.read_word(in);
    return in;
}

void my_string::read_word(std::istream& in) {
    make_empty();
    char c;
    if (!in.get(c) || is_byte_255(c)) return;
    // At a line end the string stays empty and the line end stays in the stream, so repeated calls
    // give empty words until the caller consumes it.
    if (c == '\n') {
        in.putback(c);
        return;
    }
    while (c == ' ' || c == '\t') {
        if (!in.get(c) || is_byte_255(c)) return;
        if (c == '\n') {
            in.putback(c);
            return;
        }
    }
    if (c == '\r') return;
    for (;;) {
        // Tabs are skipped before a word but do not end one. For "ab\r\n" the carriage return is
        // consumed here and the next call meets the line end.
        if (c == ' ' || c == '\r' || is_byte_255(c)) return;
        // The line end stays in the stream so that the caller sees where the line stops.
        if (c == '\n') {
            in.putback(c);
            return;
        }
        if (c != '\0') *this += c;
        if (!in.get(c)) {
            // A word that runs to the end of the input is a word, as with the
            // standard extractors: only the end of input is flagged.
            if (len_ > 0) in.clear(in.rdstate() & ~std::ios::failbit);
            return;
        }
    }
}

int my_string::GetNextQuota(std::istream& in) {
    if (in.fail()) return 0;
    char c = 0;
    in.get(c);
    for (;;) {
        // Looks for the opening quote. A line end as the very first character is passed over; a
        // later one before the quote gives 0.
        if (in.fail()) return 0;
        if (c == '"') break;
        in.get(c);
        if (c == '\n') return 0;
    }
    in.get(c);
    if (c == '\n') return 0;
    for (;;) {
        // Input that ends inside the quotes counts as closed, but a line end there gives 0 with
        // the characters so far kept. The text is added to what the string already held, so
        // callers wanting only the quoted part empty it first.
        if (in.fail()) return 1;
        if (c == '"') return 1;
        if (len_ + 1 > max_length)
            make_empty(); // the concatenation of a full string and one more character is empty
        *this += c;
        in.get(c);
        if (c == '\n') return 0;
    }
}

std::ostream& operator<<(std::ostream& out, const my_string& s) {
    return out << s.c_str();
}

// ---------------------------------------------------------------------------
// Queries

int my_string::contains(const char* needle) const {
    // An empty needle counts as not contained, although strstr would find it at position 0.
    if (!needle || !*needle) return 0;
    return std::strstr(text_, needle) ? 1 : 0;
}

int my_string::contains(char c) const {
    if (c == '\0') return 0;
    return std::memchr(text_, c, len_) ? 1 : 0;
}

int my_string::find_first_of(const char& c) const {
    const void* p = std::memchr(text_, c, len_);
    return p ? static_cast<int>(static_cast<const char*>(p) - text_) : -1;
}

int my_string::find_first_of(const char& c, int start) const {
    // A start equal to the length is accepted and searches nothing, giving -1.
    if (start < 0 || start > len_ || len_ == 0) return -1;
    const void* p = std::memchr(text_ + start, c, len_ - start);
    return p ? static_cast<int>(static_cast<const char*>(p) - text_) : -1;
}

int my_string::find_last_of(const char& c) const {
    for (int i = len_ - 1; i >= 0; --i)
        if (text_[i] == c) return i;
    // Absence is reported as the length, not as -1 as in find_first_of.
    return len_;
}

int my_string::rfind(const my_string& needle) const {
    if (needle.len_ == 0 || needle.len_ > len_) return -1;
    // strstr gives the first occurrence from the left: "ab" in "abab" is at 0. removes() cuts out
    // that one.
    const char* p = std::strstr(text_, needle.text_);
    return p ? static_cast<int>(p - text_) : -1;
}

// ---------------------------------------------------------------------------
// Editing in place

void my_string::Lower() {
    // Only the ASCII letters change; bytes of accented characters stay as they are.
    for (int i = 0; i < len_; ++i)
        if (text_[i] >= 'A' && text_[i] <= 'Z') text_[i] = static_cast<char>(text_[i] - 'A' + 'a');
}

void my_string::Upper() {
    for (int i = 0; i < len_; ++i)
        if (text_[i] >= 'a' && text_[i] <= 'z') text_[i] = static_cast<char>(text_[i] - 'a' + 'A');
}

my_string& my_string::remove(int start, int count) {
    if (count <= 0 || start < 0 || start > len_) return *this;
    // A count reaching past the end cuts the tail. Otherwise the tail moves down: remove(1, 2) on
    // "abcdef" moves 3 characters and leaves "adef".
    if (start + count >= len_) {
        len_ = start;
    } else {
        std::memmove(text_ + start, text_ + start + count, len_ - start - count);
        len_ -= count;
    }
    text_[len_] = '\0';
    return *this;
}

int my_string::removes(const my_string& t) {
    int at = rfind(t);
    if (at < 0) return 0;
    remove(at, t.len_);
    return 1;
}

namespace {
// Removes from text every character for which drop is true; returns the new length.
template <class Pred> int erase_if(char* text, int len, Pred drop) {
    // kept never exceeds i, so a write cannot overtake the characters still to be read.
    int kept = 0;
    for (int i = 0; i < len; ++i)
        if (!drop(text[i])) text[kept++] = text[i];
    text[kept] = '\0';
    return kept;
}

void replace_all(char* text, int len, char from, char to) {
    for (int i = 0; i < len; ++i)
        if (text[i] == from) text[i] = to;
}
} // namespace

void my_string::remove_blanks() {
    len_ = erase_if(text_, len_, [](char c) { return c == ' ' || c == '\t'; });
}

void my_string::remove_eol_and_lf() {
    len_ = erase_if(text_, len_, [](char c) { return c == '\n' || c == '\r'; });
}

void my_string::reverse_string() {
    std::reverse(text_, text_ + len_);
}

void my_string::rm_path() {
    int at = -1;
    for (int i = 0; i < len_; ++i)
        if (text_[i] == '/' || text_[i] == '\\') at = i;
    if (at < 0) return;
    // Either kind of slash counts, whichever comes last: "a/b\c.txt" becomes "c.txt", and a path
    // ending in a slash becomes empty.
    remove(0, at + 1);
}

void my_string::extract_path() {
    int at = -1;
    for (int i = 0; i < len_; ++i)
        if (text_[i] == '/' || text_[i] == '\\') at = i;
    // Keeps the last slash, so a file name can be appended directly. Without a slash, at is -1 and
    // the string becomes empty.
    len_ = at + 1;
    text_[len_] = '\0';
}

int my_string::extension_position() const {
    // A dot in a folder name ("d.qep.dir/p") starts no extension.
    for (int i = len_ - 1; i >= 0 && text_[i] != '/' && text_[i] != '\\'; --i)
        if (text_[i] == '.') return i;
    // No extension: the length itself, which makes remove_extension change nothing. For "a.b.c"
    // the answer is 3, the last dot.
    return len_;
}

my_string& my_string::remove_extension() {
    len_ = extension_position();
    text_[len_] = '\0';
    return *this;
}

void my_string::convert_to_slash() {
    replace_all(text_, len_, '\\', '/');
}
void my_string::convert_to_backslash() {
    replace_all(text_, len_, '/', '\\');
}

void my_string::convert_to_underline() {
    for (int i = 0; i < len_; ++i)
        if (text_[i] == ':' || text_[i] == '\\' || text_[i] == '/') text_[i] = '_';
}

void my_string::convert_dot_to_underline() {
    replace_all(text_, len_, '.', '_');
}

// ---------------------------------------------------------------------------
// Extracting copies

my_string my_string::extract_after(char c) const {
    my_string result;
    int at = find_first_of(c);
    // Splits at the first c: "a=b=c" gives "b=c" here and "a" from extract_before. Without c both
    // give the whole text.
    result = at < 0 ? text_ : text_ + at + 1;
    return result;
}

my_string my_string::extract_before(char c) const {
    my_string result;
    int at = find_first_of(c);
    if (at < 0) {
        result = text_;
    } else {
        result.assign_text(text_, at);
    }
    return result;
}

my_string my_string::extract_sub_str(char c) {
    my_string token;
    token.make_empty();
    if (len_ == 0) return token;
    int start = 0;
    while (start < len_ && text_[start] == c)
        ++start;
    int end = start;
    while (end < len_ && text_[end] != c)
        ++end;
    if (end > start) token.assign_text(text_ + start, end - start);
    // Removes the leading separators and the token but not the separator after it, which the next
    // call skips: ",,ab,c" yields "ab" and leaves ",c". A string of separators alone ends up
    // empty.
    remove(0, end);
    return token;
}

bool separated_pieces::next() {
    // Goes on from the end of the previous piece without changing the text. Runs of separators
    // produce no empty pieces: ";a;;b" gives the bounds 1 .. 2, then 4 .. 5, then false.
    start_ = end_;
    while (start_ < length_ && text_[start_] == separator_)
        ++start_;
    end_ = start_;
    while (end_ < length_ && text_[end_] != separator_)
        ++end_;
    return end_ > start_;
}

my_string my_string::replace_blanks_by(const char* replacement) const {
    my_string result;
    result.release(result.text_);
    result.text_ = result.buffer_for(2);
    result.text_[0] = '\0';
    result.cap_ = 2;
    for (int i = 0; i < len_; ++i) {
        // Only the space character is replaced; tabs are copied as they are.
        if (text_[i] == ' ')
            result += replacement;
        else
            result += text_[i];
    }
    return result;
}

my_string my_string::convert_blank_to_html_blank() const {
    return replace_blanks_by("%20");
}
my_string my_string::convert_blank_to_linux_blank() const {
    return replace_blanks_by("\\ ");
}
my_string my_string::convert_blank_to_underline() const {
    return replace_blanks_by("_");
}

int my_strtok_right(char* text, char c) {
    if (!text) return -1;
    char* last = std::strrchr(text, c);
    // strrchr finds the terminator when c is NUL, so that case is refused. Otherwise text is cut
    // at the last c and the length of the left part returned: "a.b.c" with '.' becomes "a.b" and
    // gives 3. On -1 the text is unchanged.
    if (!last || c == '\0') return -1;
    *last = '\0';
    return static_cast<int>(last - text);
}
