// The engine's one text type: an 8-bit, NUL-terminated, growable buffer with a
// hard length limit, and the text operations the project readers, the result
// writers and the file-name builders need.
#pragma once

#include <cstddef>
#include <iosfwd>

class my_string {
  public:
    // Longest text a string holds, and so the longest line of a project
    // file: a sequence of 20 megabases on one line. Longer assignments and
    // appends are refused. A run holds every site of a sequence in its allele
    // data bases, at about a kilobyte a site, so that longer sequences could
    // not be analysed anyway; the bound also keeps every length and capacity
    // far inside the int range.
    static constexpr int max_length = 20000000;
    // Size the shared whole-line buffer is first made with; it grows to the
    // longest line read, up to max_length characters and the NUL.
    static constexpr int line_buffer_initial_size = 1001101;
    // Whole-line reads go through this one buffer so that a line costs one
    // allocation of its own size, not of the longest line. Each thread has a
    // buffer of its own: the front end's window reads files while a run reads
    // and, at its end, releases the run's buffer. A thread's buffer is freed
    // when the thread ends, if not released before.
    static thread_local char* _buf;
    // Bytes of _buf.
    static thread_local int _buf_size;
    // Makes this thread's buffer (when absent) and releases it.
    static void make_line_buffer();
    static void release_line_buffer();
    // Reads one line of `in` into this thread's buffer, without its line feed, a
    // carriage return before the line feed kept; the number of characters
    // read. A line longer than max_length gives its first max_length
    // characters and leaves the stream failed, the rest of the line unread,
    // as getline does at the end of its buffer. A reading that a stop ends
    // (public.h) throws reading_stopped here once the stop is asked.
    static int read_into_line_buffer(std::istream& in);

    my_string();
    my_string(const char* text);
    my_string(const my_string& other);
    ~my_string();

    my_string& operator=(const my_string& other);
    my_string& operator=(const char* text);
    my_string& operator=(const char& c);
    my_string& operator=(int value);
    my_string& operator=(double value);

    // The first n characters of text (refused beyond the length limit).
    my_string& assign(const char* text, int n);

    my_string& operator+=(const my_string& other);
    my_string& operator+=(const char* text);
    my_string& operator+=(char c);
    // Appends the first n characters of text (refused beyond the length limit).
    my_string& append(const char* text, int n);
    // Room for n characters (at most the length limit), so that a text built
    // by appends up to that length is never moved; the text is unchanged.
    void reserve(int n);

    // Inline access to the text, its length and single characters (unchecked).
    const char* c_str() const { return text_; }
    char* data() { return text_; }
    int length() const { return len_; }
    int capacity() const { return cap_; }
    char& operator[](int i) { return text_[i]; }
    char operator[](int i) const { return text_[i]; }

    // Stream reads; each empties the string first (read_token and
    // GetNextQuota as their own descriptions say).
    int read_line(std::istream& in);
    void read_to_delim(std::istream& in, char delimiter);
    void read_to_delim(std::istream& in);
    int read_token(std::istream& in);
    int GetNextQuota(std::istream& in);

    int is_null() const { return len_ == 0 ? 1 : 0; }
    int contains(const char* needle) const;
    int contains(const my_string& needle) const { return contains(needle.text_); }
    int contains(char c) const;
    int find_first_of(const char& c) const;
    int find_first_of(const char& c, int start) const;
    int find_last_of(const char& c) const;
    int rfind(const my_string& needle) const;

    void Lower();
    void to_lower() { Lower(); }
    void Upper();
    void to_upper() { Upper(); }
    my_string& remove(int start, int count);
    int removes(const my_string& t);
    void remove_blanks();
    void remove_eol_and_lf();
    void reverse_string();
    void rm_path();
    void extract_path();
    // Position of the dot that starts the extension of the file name (the
    // text after the last '/' or '\\'), or the length when the file name has
    // no dot.
    int extension_position() const;
    // Cuts the extension of the file name: "d.qep.dir/p.qep" gives
    // "d.qep.dir/p", "a.txt.txt" gives "a.txt"; a file name without a dot is
    // left as it is.
    my_string& remove_extension();
    void convert_to_slash();
    void convert_to_html_slash() { convert_to_slash(); }
    void convert_to_backslash();
    void convert_to_underline();
    void convert_dot_to_underline();

    my_string extract_after(char c) const;
    my_string extract_before(char c) const;
    my_string extract_sub_str(char c);
    my_string convert_blank_to_html_blank() const;
    my_string convert_blank_to_linux_blank() const;
    my_string convert_blank_to_underline() const;

  private:
    // Stores n characters of text: the buffer stays when n + 1 < capacity,
    // else a fresh one of n + 2 bytes replaces it.
    void assign_text(const char* text, int n);
    // Appends add characters; refused when the result would exceed the limit.
    void append_text(const char* text, std::size_t add);
    // The capacity an append grows the buffer to for a text of n characters:
    // n + growth step + 2, or twice the capacity when that is more, so that a
    // text built by appends of a few characters is moved a logarithmic number
    // of times, not once every growth step.
    int grown_capacity(int n) const;
    // Grows the buffer to new_capacity bytes, keeping the text.
    void grow_to(int new_capacity);
    // The emptying step of the readers.
    void make_empty();
    my_string replace_blanks_by(const char* replacement) const;
    void read_word(std::istream& in);
    friend std::istream& operator>>(std::istream& in, my_string& s);
    friend my_string concatenate(const my_string& a, const char* b, int nb);

    // A buffer of `capacity` bytes: the string's own inline room when it is
    // enough, else one from the heap. Buffers are given back by release.
    char* buffer_for(int capacity) { return capacity <= inline_capacity ? inline_ : new char[capacity]; }
    void release(char* buffer) {
        if (buffer != inline_) delete[] buffer;
    }

    // Identifiers and short allele texts, made by the hundred thousand by the
    // sample readers, fit in the string itself and cost no allocation. The
    // capacity keeps its meaning whatever holds the text: it says when a
    // longer text moves to a larger buffer.
    static constexpr int inline_capacity = 16;

    char* text_;
    int grow_by_;
    int len_;
    int cap_;
    char inline_[inline_capacity];
};

// The pieces of a text between runs of one separator character, in order and
// without empty ones: the tokens that repeated extract_sub_str calls give,
// found by walking the text instead of cutting each piece off its front (which
// moves the rest of a long line once per piece). The text must outlive the walk.
class separated_pieces {
  public:
    separated_pieces(const my_string& text, char separator)
        : text_(text.c_str()), length_(text.length()), separator_(separator) {}
    // Moves to the next piece; false when none is left.
    bool next();
    const char* piece() const { return text_ + start_; }
    int piece_length() const { return end_ - start_; }

  private:
    const char* text_;
    int length_;
    char separator_;
    int start_ = 0;
    int end_ = 0;
};

my_string operator+(const my_string& a, const my_string& b);
my_string operator+(const my_string& a, const char* b);
bool operator==(const my_string& a, const my_string& b);
bool operator==(const my_string& a, const char* b);

std::istream& operator>>(std::istream& in, my_string& s);
std::ostream& operator<<(std::ostream& out, const my_string& s);

// Cuts a C string at the last occurrence of c and returns its position; -1
// when c does not occur (the text is then unchanged).
int my_strtok_right(char* text, char c);
