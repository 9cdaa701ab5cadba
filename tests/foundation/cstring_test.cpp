#include "foundation/cstring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "support/test_files.h"

namespace {
const int kMax = my_string::max_length;

std::string text_of(const my_string& s) {
    return std::string(s.c_str(), s.length());
}

// Lines of one repeated character each, made as they are read: a test of
// lines of tens of millions of characters holds no copy of them.
class RepeatedLines : public std::streambuf {
  public:
    explicit RepeatedLines(std::vector<std::pair<char, int>> lines) : lines_(std::move(lines)) {}

  protected:
    int_type underflow() override {
        while (line_ < lines_.size()) {
            const auto [c, count] = lines_[line_];
            if (made_ < count) {
                const int n = std::min<int>(sizeof chunk_, count - made_);
                std::memset(chunk_, c, static_cast<std::size_t>(n));
                made_ += n;
                setg(chunk_, chunk_, chunk_ + n);
                return traits_type::to_int_type(c);
            }
            ++line_;
            made_ = 0;
            chunk_[0] = '\n';
            setg(chunk_, chunk_, chunk_ + 1);
            return traits_type::to_int_type('\n');
        }
        return traits_type::eof();
    }

  private:
    std::vector<std::pair<char, int>> lines_;
    std::size_t line_ = 0;
    int made_ = 0;
    char chunk_[65536];
};

// Whether the text of s is n copies of c.
bool repeats(const my_string& s, char c, int n) {
    if (s.length() != n) return false;
    for (int i = 0; i < n; ++i)
        if (s[i] != c) return false;
    return true;
}
} // namespace

TEST(MyString, LengthLimitOnAssignmentAppendAndConstruction) {
    std::string full(kMax, 'x');
    my_string s;
    s = full.c_str();
    EXPECT_EQ(s.length(), kMax);

    my_string appended;
    appended += full.c_str();
    EXPECT_EQ(appended.length(), kMax);

    // One more character is refused everywhere and leaves the target as it was.
    appended += 'y';
    appended += "z";
    EXPECT_EQ(appended.length(), kMax);
    EXPECT_EQ(appended[kMax - 1], 'x');

    std::string longer(kMax + 1, 'x');
    my_string kept("abc");
    kept = longer.c_str();
    EXPECT_EQ(text_of(kept), "abc");

    // The constructor is one character stricter than assignment.
    my_string constructed(full.c_str());
    EXPECT_EQ(constructed.length(), 0);
    EXPECT_EQ(constructed.capacity(), 10);
    my_string just_fits(std::string(kMax - 1, 'x').c_str());
    EXPECT_EQ(just_fits.length(), kMax - 1);
}

TEST(MyString, AppendingNothingChangesNothing) {
    my_string s("ab");
    s += "";
    s += '\0';
    s += my_string();
    EXPECT_EQ(text_of(s), "ab");
}

TEST(MyString, ConcatenationOverTheLimitIsEmpty) {
    // Two parts of more than half the longest text each.
    std::string half(kMax / 2 + 1, 'a');
    my_string a(half.c_str());
    EXPECT_TRUE((a + a).is_null());
    EXPECT_TRUE((a + half.c_str()).is_null());
    my_string fits(std::string(kMax / 2 - 1, 'b').c_str());
    EXPECT_EQ((a + fits).length(), kMax);
    my_string joined = my_string("ab") + "cd";
    EXPECT_EQ(text_of(joined), "abcd");
    EXPECT_EQ(joined.capacity(), 10);
    EXPECT_EQ((my_string("abcde") + "fghij").capacity(), 12);
}

TEST(MyString, CapacityRules) {
    my_string s;
    EXPECT_EQ(s.capacity(), 10);
    EXPECT_EQ(my_string("abc").capacity(), 5);
    s = "12345678"; // 8 + 1 < 10: the buffer stays
    EXPECT_EQ(s.capacity(), 10);
    s = "123456789"; // fresh buffer of n + 2
    EXPECT_EQ(s.capacity(), 11);
    s += "ab"; // new length 11: 11 + 100 + 2
    EXPECT_EQ(s.capacity(), 113);
    my_string c;
    c = 'q';
    EXPECT_EQ(c.capacity(), 10);
    EXPECT_EQ(text_of(c), "q");
    my_string number;
    number = -42;
    EXPECT_EQ(text_of(number), "-42");
    EXPECT_EQ(number.capacity(), 22);
    my_string real;
    real = 1.5;
    EXPECT_EQ(text_of(real), "1.500000");
    real = 1e300; // a text of over 300 characters must fit too
    EXPECT_EQ(real.length(), 308);
}

TEST(MyString, ReadLineKeepsCarriageReturnAndSizesExactly) {
    std::istringstream in("abc\r\nnext");
    my_string s;
    EXPECT_EQ(s.read_line(in), 1);
    EXPECT_EQ(text_of(s), "abc\r");
    EXPECT_EQ(s.capacity(), 5);
    s.read_line(in);
    EXPECT_EQ(text_of(s), "next");
    EXPECT_EQ(s.read_line(in), 1);
    EXPECT_TRUE(s.is_null());
    EXPECT_TRUE(in.fail());
}

TEST(MyString, ReadLineReadsEveryLineUpToTheLongestString) {
    // A sequence of ten megabases on one line, a short line, a line of the
    // longest length a string holds, and one a character longer.
    RepeatedLines source({{'A', 10000000}, {'b', 3}, {'C', kMax}, {'D', kMax + 1}});
    std::istream in(&source);
    my_string s;
    s.read_line(in);
    EXPECT_TRUE(repeats(s, 'A', 10000000)) << s.length();
    EXPECT_EQ(s.capacity(), 10000001);
    s.read_line(in);
    EXPECT_EQ(text_of(s), "bbb");
    s.read_line(in);
    EXPECT_TRUE(repeats(s, 'C', kMax)) << s.length();
    EXPECT_TRUE(in.good());
    // The longer line gives its first characters and leaves the stream
    // failed, the rest of the line unread.
    s.read_line(in);
    EXPECT_TRUE(repeats(s, 'D', kMax)) << s.length();
    EXPECT_TRUE(in.fail());
    EXPECT_FALSE(in.eof());
    in.clear();
    EXPECT_EQ(in.get(), 'D');
    EXPECT_EQ(in.get(), '\n');
}

// A line given in two pieces, the second only once the test lets it: a read
// of the line waits in the middle of it.
class LineHeldInTheMiddle : public std::streambuf {
  public:
    LineHeldInTheMiddle(std::string first, std::string rest)
        : first_(std::move(first)), rest_(std::move(rest)) {}

    void wait_until_held() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void let_go() {
        std::lock_guard lock(mutex_);
        let_go_ = true;
        changed_.notify_all();
    }

  protected:
    int_type underflow() override {
        if (pieces_given_ == 0) {
            ++pieces_given_;
            setg(first_.data(), first_.data(), first_.data() + first_.size());
            return traits_type::to_int_type(first_[0]);
        }
        if (pieces_given_ == 1) {
            ++pieces_given_;
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return let_go_; });
            setg(rest_.data(), rest_.data(), rest_.data() + rest_.size());
            return traits_type::to_int_type(rest_[0]);
        }
        return traits_type::eof();
    }

  private:
    std::string first_, rest_;
    int pieces_given_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool let_go_ = false;
};

// The front end's window reads files while the run's thread reads its own and
// releases its buffer at the end of a batch: neither may reach the other's
// line.
TEST(MyString, ThreadsReadingLinesAtOnceEachKeepTheirOwnLine) {
    LineHeldInTheMiddle source("first half of the run's line, ", "second half\n");
    std::istream held(&source);
    my_string run_line;
    std::thread run([&] { run_line.read_line(held); });
    source.wait_until_held();

    std::istringstream window_file("the window's line\n");
    my_string window_line;
    window_line.read_line(window_file);
    my_string::release_line_buffer();
    source.let_go();
    run.join();

    EXPECT_EQ(text_of(window_line), "the window's line");
    EXPECT_EQ(text_of(run_line), "first half of the run's line, second half");
}

TEST(MyString, ReadToDelimiterStopsAtDelimiterAndLineEnd) {
    std::istringstream in("x\ry,z");
    my_string s;
    s.read_to_delim(in, ',');
    EXPECT_EQ(text_of(s), "x\ry");
    EXPECT_EQ(in.get(), 'z');

    std::istringstream words("one two\tthree");
    s.read_to_delim(words);
    EXPECT_EQ(text_of(s), "one");
    s.read_to_delim(words);
    EXPECT_EQ(text_of(s), "two");
}

TEST(MyString, ReadTokenAtEndOfInput) {
    std::istringstream in("  word");
    my_string s;
    EXPECT_EQ(s.read_token(in), 4);
    EXPECT_EQ(text_of(s), "word");
    EXPECT_EQ(s.read_token(in), 0);
}

TEST(MyString, ReadTokenReadsLongTokensWhole) {
    std::string sequence(300000, 'A');
    std::istringstream in("\t" + sequence + " next");
    my_string s;
    EXPECT_EQ(s.read_token(in), 300000);
    EXPECT_EQ(text_of(s), sequence);
    s.read_token(in);
    EXPECT_EQ(text_of(s), "next");
}

TEST(MyString, ReadTokenRefusesATokenOverTheLimit) {
    E.init_log_file("log.txt", false);
    std::istringstream in(std::string(kMax + 5, 'A') + " next");
    my_string s;
    s.read_token(in);
    EXPECT_EQ(s.length(), kMax);
    EXPECT_TRUE(in.fail());
    E.CloseLog_file();
    EXPECT_NE(
        read_file("log.txt").find("\"my_string::read_token()\" : Attempting to read a too long string "),
        std::string::npos);
}

TEST(MyString, WordExtraction) {
    struct Case {
        const char* input;
        const char* word;
        int next; // the character left in the stream, or EOF
    };
    const Case cases[] = {
        {"\tab\tcd ef", "ab\tcd", 'e'},                        // a TAB inside the word is stored
        {"   \nrest", "", '\n'},                               // blanks only: the line end stays
        {"\nrest", "", '\n'},           {"  \rword", "", 'w'}, // a carriage return ends the read
        {"word\r\n", "word", '\n'},     {"last", "last", EOF},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        my_string s("old");
        in >> s;
        EXPECT_EQ(text_of(s), c.word) << c.input;
        EXPECT_EQ(in.get(), c.next) << c.input;
    }
}

TEST(MyString, GetNextQuota) {
    std::istringstream in("word \"bc\" more\n");
    my_string s("A");
    EXPECT_EQ(s.GetNextQuota(in), 1);
    EXPECT_EQ(text_of(s), "Abc");

    std::istringstream none("no quotes here\nnext");
    my_string t;
    EXPECT_EQ(t.GetNextQuota(none), 0);
    EXPECT_EQ(none.get(), 'n');

    // The line end left by the first call is passed over by the second.
    std::istringstream labels("\"a\"\n\"b\"\n");
    my_string a, b;
    EXPECT_EQ(a.GetNextQuota(labels), 1);
    EXPECT_EQ(b.GetNextQuota(labels), 1);
    EXPECT_EQ(text_of(a), "a");
    EXPECT_EQ(text_of(b), "b");
}

TEST(MyString, Searches) {
    my_string name("name");
    EXPECT_EQ(name.find_last_of('/'), 4);
    EXPECT_EQ(name.find_first_of('/'), -1);
    EXPECT_EQ(name.find_first_of('m'), 2);
    EXPECT_EQ(my_string("a/b/c").find_last_of('/'), 3);
    EXPECT_EQ(my_string("ab.ab").rfind(my_string("ab")), 0);
    EXPECT_EQ(my_string("ab").rfind(my_string("abc")), -1);
    EXPECT_EQ(my_string("abcabc").find_first_of('a', 1), 3);
    EXPECT_EQ(my_string("abc").find_first_of('a', 4), -1);
    EXPECT_EQ(name.contains("am"), 1);
    EXPECT_EQ(name.contains(""), 0);
    EXPECT_EQ(name.contains("names"), 0);
    EXPECT_EQ(name.contains('e'), 1);
    EXPECT_EQ(my_string().contains('e'), 0);
}

TEST(MyString, PathsAndExtensions) {
    struct Case {
        const char* input;
        const char* rm_path;
        const char* extract_path;
        const char* remove_extension;
    };
    const Case cases[] = {
        {"data/run.qep", "run.qep", "data/", "data/run"},
        {"dir/", "", "dir/", "dir/"},
        {"name", "name", "", "name"},
        {"a\\b/c", "c", "a\\b/", "a\\b/c"},
        // Only the last suffix of the file name is the extension: a dot in a
        // folder name or earlier in the file name stays.
        {"a.txt.txt", "a.txt.txt", "", "a.txt"},
        {"a.b.", "a.b.", "", "a.b"},
        {"x.y/z", "z", "x.y/", "x.y/z"},
        {"d.qep.dir/p.qep", "p.qep", "d.qep.dir/", "d.qep.dir/p"},
        {"sub/.qep/p", "p", "sub/.qep/", "sub/.qep/p"},
        {"c:\\a.b\\run", "run", "c:\\a.b\\", "c:\\a.b\\run"},
        {"p.qep.qep", "p.qep.qep", "", "p.qep"},
    };
    for (const Case& c : cases) {
        my_string a(c.input), b(c.input), d(c.input);
        a.rm_path();
        b.extract_path();
        d.remove_extension();
        EXPECT_EQ(text_of(a), c.rm_path) << c.input;
        EXPECT_EQ(text_of(b), c.extract_path) << c.input;
        EXPECT_EQ(text_of(d), c.remove_extension) << c.input;
    }
}

TEST(MyString, EditingInPlace) {
    my_string s("Ab Cd\tE\r\n");
    s.remove_blanks();
    EXPECT_EQ(text_of(s), "AbCdE\r\n");
    s.remove_eol_and_lf();
    EXPECT_EQ(text_of(s), "AbCdE");
    s.Lower();
    EXPECT_EQ(text_of(s), "abcde");
    s.to_upper();
    EXPECT_EQ(text_of(s), "ABCDE");
    s.reverse_string();
    EXPECT_EQ(text_of(s), "EDCBA");
    s.remove(1, 2);
    EXPECT_EQ(text_of(s), "EBA");
    s.remove(1, 10);
    EXPECT_EQ(text_of(s), "E");
    s.remove(0, 0);
    EXPECT_EQ(text_of(s), "E");

    my_string r("one two one");
    EXPECT_EQ(r.removes(my_string("one")), 1);
    EXPECT_EQ(text_of(r), " two one");
    EXPECT_EQ(r.removes(my_string("three")), 0);

    my_string p("C:\\a/b.c");
    p.convert_to_slash();
    EXPECT_EQ(text_of(p), "C:/a/b.c");
    p.convert_to_underline();
    EXPECT_EQ(text_of(p), "C__a_b.c");
    p.convert_dot_to_underline();
    EXPECT_EQ(text_of(p), "C__a_b_c");
}

TEST(MyString, ExtractingCopies) {
    EXPECT_EQ(text_of(my_string("key=").extract_after('=')), "");
    EXPECT_EQ(text_of(my_string("key").extract_after('=')), "key");
    EXPECT_EQ(text_of(my_string("k=v=w").extract_after('=')), "v=w");
    EXPECT_EQ(text_of(my_string("=v").extract_before('=')), "");
    EXPECT_EQ(text_of(my_string("key=v").extract_before('=')), "key");
    EXPECT_EQ(text_of(my_string("key").extract_before('=')), "key");
    EXPECT_EQ(text_of(my_string("my file name").convert_blank_to_html_blank()), "my%20file%20name");
    EXPECT_EQ(text_of(my_string("a b").convert_blank_to_underline()), "a_b");
    EXPECT_EQ(text_of(my_string("a b").convert_blank_to_linux_blank()), "a\\ b");

    my_string s(" ab  cd");
    EXPECT_EQ(text_of(s.extract_sub_str(' ')), "ab");
    EXPECT_EQ(text_of(s), "  cd");
    EXPECT_EQ(text_of(s.extract_sub_str(' ')), "cd");
    EXPECT_EQ(text_of(s), "");
    EXPECT_EQ(text_of(s.extract_sub_str(' ')), "");
}

TEST(MyString, StrtokRight) {
    char dotted[] = "a.b.c";
    EXPECT_EQ(my_strtok_right(dotted, '.'), 3);
    EXPECT_STREQ(dotted, "a.b");
    char plain[] = "abc";
    EXPECT_EQ(my_strtok_right(plain, '.'), -1);
    EXPECT_STREQ(plain, "abc");
}

TEST(MyString, SelfAppendAndAliasedAssignment) {
    my_string s("abcdefgh");
    s += s;
    EXPECT_EQ(text_of(s), "abcdefghabcdefgh");
    s = s.c_str() + 8;
    EXPECT_EQ(text_of(s), "abcdefgh");
}

// Short texts live in the string itself: copies stay apart, and texts keep
// their characters as they move between the string's own room and the heap,
// both ways, whatever buffer the new text comes from.
TEST(MyString, ShortTextsInTheStringItselfMoveAndCopyLikeOthers) {
    my_string a("short");
    my_string b(a);
    b[0] = 'S';
    my_string c;
    c = b;
    c[1] = 'H';
    EXPECT_EQ(text_of(a), "short");
    EXPECT_EQ(text_of(b), "Short");
    EXPECT_EQ(text_of(c), "SHort");

    my_string s("abc");
    s.reserve(12); // a larger buffer, still in the string
    EXPECT_EQ(text_of(s), "abc");
    s = "abcdefghijklmn"; // the most a string holds in itself
    s.assign(s.c_str() + 2, 10);
    EXPECT_EQ(text_of(s), "cdefghijkl");
    s += s; // to the heap, from its own text
    EXPECT_EQ(text_of(s), "cdefghijklcdefghijkl");
    std::istringstream in("ab\n");
    s.read_line(in); // back into the string
    EXPECT_EQ(text_of(s), "ab");
    EXPECT_EQ(s.capacity(), 3);
    s = 123456;
    EXPECT_EQ(text_of(s), "123456");

    std::vector<my_string> many;
    for (int i = 0; i < 100; ++i)
        many.emplace_back(std::to_string(i * 1000003).c_str());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(text_of(many[static_cast<std::size_t>(i)]), std::to_string(i * 1000003));
}

namespace {
// How many times the buffer of s moves while f(s) is applied n times.
template <class F> int moves_while(my_string& s, int n, F f) {
    int moves = 0;
    for (int i = 0; i < n; ++i) {
        const int before = s.capacity();
        f(s);
        if (s.capacity() != before) ++moves;
    }
    return moves;
}
} // namespace

TEST(MyString, AppendsOfAFewCharactersMoveTheTextLogarithmicallyOften) {
    // Growing by a fixed step would move a text of 200,000 characters about
    // 2,000 times (each move copying all of it); doubling moves it about
    // 11 times past the first step.
    my_string chars;
    EXPECT_LE(moves_while(chars, 200000, [](my_string& s) { s += 'x'; }), 16);
    EXPECT_EQ(chars.length(), 200000);
    my_string pieces;
    EXPECT_LE(moves_while(pieces, 50000, [](my_string& s) { s += " 12"; }), 16);
    EXPECT_EQ(pieces.length(), 150000);
    EXPECT_EQ(text_of(pieces).substr(149994), " 12 12");
    my_string words;
    EXPECT_LE(moves_while(words, 50000, [](my_string& s) { s.append("ACGTTT", 4); }), 16);
    EXPECT_EQ(text_of(words).substr(0, 8), "ACGTACGT");
}

TEST(MyString, GrowingCharacterByCharacterKeepsTheLengthLimit) {
    my_string s;
    for (int i = 0; i < kMax; ++i)
        s += static_cast<char>('a' + i % 26);
    EXPECT_EQ(s.length(), kMax);
    EXPECT_GE(s.capacity(), kMax + 1);
    s += 'z';
    s += "z";
    s.append("z", 1);
    EXPECT_EQ(s.length(), kMax);
    EXPECT_EQ(s[kMax - 1], static_cast<char>('a' + (kMax - 1) % 26));
    EXPECT_EQ(s.c_str()[kMax], '\0');
}

TEST(MyString, ReserveAndAppend) {
    my_string s("ab");
    s.reserve(1000);
    const int capacity = s.capacity();
    EXPECT_GE(capacity, 1001);
    EXPECT_EQ(text_of(s), "ab");
    for (int i = 0; i < 998; ++i)
        s += 'c';
    EXPECT_EQ(s.capacity(), capacity); // no move up to the reserved length
    EXPECT_EQ(s.length(), 1000);
    s.reserve(10); // never shrinks
    EXPECT_EQ(s.capacity(), capacity);

    my_string t;
    t.append("xyz", 2);
    t.append("xyz", 0);
    EXPECT_EQ(text_of(t), "xy");
    std::string full(kMax - 1, 'q');
    t.append(full.c_str(), kMax - 1); // one character over the limit: refused
    EXPECT_EQ(text_of(t), "xy");
    t.append(full.c_str(), kMax - 2);
    EXPECT_EQ(t.length(), kMax);
}

TEST(MyString, SeparatedPiecesAreTheTokensOfExtractSubStr) {
    const char* const texts[] = {"", ",", ",,,", "a", "ab,cd", ",ab,,cd,", "ab,,,", ",,,ab", "a,b,c,d,e"};
    for (const char* text : texts) {
        // The slow twin: cut the pieces off the front of a copy.
        std::vector<std::string> cut;
        my_string rest(text);
        while (!rest.is_null()) {
            my_string piece = rest.extract_sub_str(',');
            if (!piece.is_null()) cut.push_back(text_of(piece));
        }
        std::vector<std::string> walked;
        my_string whole(text);
        separated_pieces pieces(whole, ',');
        while (pieces.next())
            walked.emplace_back(pieces.piece(), pieces.piece_length());
        EXPECT_EQ(walked, cut) << text;
        EXPECT_EQ(text_of(whole), text); // the text is not cut
    }
}
