// Free functions shared by the whole engine, one source for each concern:
//   public_lexer.cpp      the token lexer of project files and its keyword tables
//   public_lines.cpp      line numbers and the keyword-value line helpers of the
//                         line-by-line project reader
//   public_utilities.cpp  number conversion, text and file utilities
//   public_random.cpp     random numbers and deviates (ran3)
//   public_special.cpp    special functions
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "cstring.h"

// ---------------------------------------------------------------------------
// A reading that a stop ends at once.
//
// The format translator reads its files and projects under a stop that ends
// it within a fraction of a second, wherever it is: while it sets
// `reading_stop`, a question asked at each step, every line read
// (my_string::read_into_line_buffer) and every long loop of the readers and
// of the preparation of a project (stop_point) throws reading_stopped once
// the answer is yes, and the translator, which catches it, writes nothing.
// Unset, as in a run, which reads its project whole and stops at its next
// progress report, nothing is asked.
struct reading_stopped {};
extern bool (*reading_stop)();
inline void stop_point() {
    if (reading_stop && reading_stop()) throw reading_stopped{};
}

// ---------------------------------------------------------------------------
// Project-file token lexer.
//
// The routines read only as far as they need and leave the stream after what
// they consumed (or with one character put back), so that callers can chain
// them. Results are 1 for success and 0 for failure.

// Keywords that may stand on the left of a keyword line, lower case.
constexpr int number_of_identifiers = 40;
extern const my_string Identifiers[number_of_identifiers];
// Names of the sub-sections ("[[...]]"); a sub-section's number is its 1-based
// position here.
constexpr int number_of_subsections = 5;
extern const my_string SubSections[number_of_subsections];

int skip_comments(std::istream& in);
int test_end_of_line(std::istream& in);
int get_next_ident(std::istream& in, my_string& keyword);
int is_identifier(my_string& text);
int get_qstring(std::istream& in, my_string& value);
int get_qchar(std::istream& in, char& c);
int get_int(std::istream& in, int& value);
// A count after its keyword as a run reads it: a number, taken whole (3.5 is
// 3, 1e3 is 1000), and an empty value (nothing but blanks before the end of
// the line or a comment) 0. 0 when no number can be read or its whole part
// lies beyond the int range.
int get_whole_number(std::istream& in, int& value);
int get_word(std::istream& in, my_string& word);
int position_after(std::istream& in, my_string section, my_string sub_section, my_string keyword);
int go_to_section(std::istream& in, my_string section);
int go_to_sub_section(std::istream& in, my_string sub_section);
// 1 to 5, the number of the next sub-section header; 0 at the end or on failure.
int get_next_subsection(std::istream& in, my_string& name);
// The lines of the stream before its position, so that a token reader names
// the line it stands on; 0 when the stream cannot tell its position.
int lines_before(std::istream& in);

// ---------------------------------------------------------------------------
// Line numbers of the readers.

template <class T> class MY_TArrayAsVector;

// The lines a reader has read from a text, and the line of the file the user
// wrote that the last of them is: the number every message naming a line
// shows. A project and the files it names after EXTERN are read cleaned,
// without their empty and comment lines, so the count is mapped back to the
// user's lines; the name of an external file goes with the number, as a
// project may name several such files.
class line_counter {
  public:
    // A file read as it is, with `count` lines read so far.
    line_counter(int count = 0) : count_(count) {}
    // A cleaned text whose line i + 1 is line user_lines[i] of the user's
    // file (the list is not owned and must outlive the counter); a file name
    // for an external file.
    explicit line_counter(const MY_TArrayAsVector<int>* user_lines, const my_string& file_name = my_string())
        : user_lines_(user_lines), file_name_(file_name) {}

    line_counter& operator++() {
        ++count_;
        return *this;
    }
    // Lines read so far.
    int count() const { return count_; }
    // The user's number of the last line read.
    int line() const;
    operator int() const { return line(); }
    // The external file's name; empty for a project.
    const my_string& file_name() const { return file_name_; }

  private:
    int count_ = 0;
    const MY_TArrayAsVector<int>* user_lines_ = nullptr;
    my_string file_name_;
};

// The user's number of the last line read, followed by the file's name for an
// external file: 'line 7 of external file "pop.txt"' where a message says "line 7".
std::ostream& operator<<(std::ostream& out, const line_counter& line);

// ---------------------------------------------------------------------------
// Keyword-value line helpers of the line-by-line project reader. The keyword
// and the line number serve only the messages that point the user at the line.

int checkForPresenceOfEqualSign(const my_string& line, const char* keyword, int line_number);
void clearLineAfterPoundSign(my_string& line);
// The position of the first `c` of the line that stands outside double
// quotes; -1 when there is none. A name between double quotes is read whole,
// the braces it holds too ("a{b" in a group is no opening brace).
int find_unquoted(const my_string& line, char c);
int getQuotedString(const my_string& line, my_string& value, const char* keyword, int line_number);
int getUnQuotedString(const my_string& line, my_string& value, const char* keyword, int line_number);
bool getValue(const my_string& line, double& value, const char* keyword, int line_number);
// getValue for a keyword whose value is a whole number: value receives the
// number read truncated towards zero, also from a refused text (what strtod
// read). A number whose whole part is not an int is refused like a text that
// is not a number (warning 190 and its line) and gives 0.
bool getIntValue(const my_string& line, int32_t& value, const char* keyword, int line_number);
// Refuses a project at a keyword whose value cannot be read: the log line that
// names the line, then error `number` from `place`.
void refuse_keyword_value(const char* keyword, int line_number, const char* place, int number);
bool detectFullPathInFileName(const my_string& file_name);
// Whether the file at path, named by a project after EXTERN, may be opened:
// a regular file may (see platform_leads_to_regular_file), and so may a missing
// one, whose failure to open the caller reports. Anything else is refused with
// error 192 from `place` and a log line naming the file.
bool external_file_is_regular(const my_string& path, const char* place);
// Whether line holds `needle` (written in upper case) in any case of its
// letters, without an upper-cased copy of a line that may run to a million
// characters.
bool holds_in_any_case(const my_string& line, const char* needle);

// The most lines the project reader takes from a project file. Half a project
// must not be analysed as if it were the whole: a longer one is refused as
// soon as its next line is read, however long the section that holds it.
constexpr int max_project_file_lines = 499999;
// The refusal of such a project: the log line and error 203 at place.
void report_too_many_lines(const char* place);

// ---------------------------------------------------------------------------
// Number conversion, text and file utilities

// Selects the plain run-file name "qel_run.txt".
extern bool SIMPLE_QELRUN_NAME;

// Lenient conversions: characters that are not part of a number are skipped.
int my_atoi(const char* text);
int32_t my_atol(const char* text);
// my_atol without its 32-bit wrap: false, with value untouched, when the
// number the text stands for is not an int (so that 4294967297 is refused
// instead of being read as 1).
bool my_atol_in_range(const char* text, int32_t& value);
// Whether value truncated towards zero is an int; false for infinities and
// not-a-number. Converting any other double to an int is undefined: check
// first.
bool truncates_to_int(double value);
double my_atof(const char* text);
// Decimal text of value into buffer (of buffer_size bytes); any base but 10
// leaves an empty text and gives null.
char* my_itoa(int value, char* buffer, std::size_t buffer_size, int base);
const char* my_ftoa(float value, char* buffer, std::size_t buffer_size, float base);
void my_strrev(char* text);
int rm_in_zero(char* text);
void convert_to_slash(char* path);
// The positions of the non-zero values among values[0 .. n-1], in order,
// into positions (room for n); their number. Mostly-zero arrays (the hit
// counters of a million simulated sites) are scanned a block at a time.
int nonzero_positions(const int* values, int n, int* positions);

int MY_CreateDirectory(const char* path);
int MY_DeleteFile(const char* path);
// Copies source to target line by line (target first); false when the source
// cannot be opened or the copy fails.
bool MY_CopyFile(const char* target, const char* source);
my_string getQelRunString();
// Milliseconds of wall time (the engine's processor clock).
int get_sys_clock();
std::ostream& real_8w_4p(std::ostream& out);
std::ostream& time_date(std::ostream& out);

// ---------------------------------------------------------------------------
// Random numbers and deviates. Every random draw of the engine comes from
// ran3, Knuth's subtractive generator in the form published in Numerical
// Recipes, seeded once per project. A negative seed re-seeds the generator and
// is then set to 1; callers without a seed of their own pass a local variable
// holding 1, which continues the one sequence.

double ran3(int32_t* seed);

// Where a ran3 sequence stands: its table and its two indices.
struct Ran3State {
    int inext = 0;
    int inextp = 0;
    int32_t ma[56] = {};
    bool seeded = false;
};

// Each thread draws from a sequence of its own: the thread that reads the
// settings and runs a project draws the run's sequence, seeded once per
// project. Work spread over threads (the simulated loci of the scan for loci
// under selection) gives each piece a stream of its own, keyed in order from
// the run's sequence (pieces key, key + 1, ... of a key drawn from it), and
// draws from it through UseRandomStream: the piece's numbers are then the
// same whichever thread draws them, and whenever.
class RandomStream {
  public:
    // The stream of a key. Its table is filled from the key by a mixing
    // function, not by ran3's seeding, whose table is affine in the seed:
    // the streams of near seeds would be related, those of near keys are not.
    explicit RandomStream(uint64_t key);
    // A key made of the next two numbers of the calling thread's sequence.
    static uint64_t drawn_key();

  private:
    friend class UseRandomStream;
    Ran3State state;
};

// While it lives, ran3 and every deviate drawn on the calling thread come
// from `stream`, which keeps where it stopped; the thread's own sequence then
// goes on as if nothing had been drawn.
class UseRandomStream {
  public:
    explicit UseRandomStream(RandomStream& stream);
    ~UseRandomStream();
    UseRandomStream(const UseRandomStream&) = delete;
    UseRandomStream& operator=(const UseRandomStream&) = delete;

  private:
    RandomStream& stream;
};

// n consecutive draws u of ran3 (the same numbers, in the same order) as the
// whole parts of scale x u, written to out: the bounded draws of a long
// series (the states of a million sites) at the cost of a loop.
void ran3_whole_parts(int32_t* seed, int scale, int* out, int n);
// Seed 0 or positive: a seed drawn from the clocks, logged and written to
// "randseed.txt". Seed -161803398 to -1: that seed, for reproducible runs.
void initialize_ran3(const int32_t& seed);
int my_rand();
// The seed a project run starts from: 1 (a clock seed) unless the environment
// variable QELEVAND_SEED holds a seed from -161803398 to -1, which makes runs
// reproducible (tests, comparisons between machines). Any other value that is
// not empty is reported on standard output and in the log.
int32_t project_seed();
// Uniform integer in 0 .. n-1 (n positive).
int rand_long(int32_t n);
// out[i] for i < n: uniform integers in 0 .. n-1 (a bootstrap resample).
void bootstrap_index(int* out, const int& n);
// Failures before the first success when each trial continues with probability x.
int geometric(const double& x);
int expdev(const double& p);
int poidev(float mean, int32_t* seed);
double igamma_dev(int order);
// Gamma deviate of real shape, scale 1.
double gamma_dev(double shape);

// ---------------------------------------------------------------------------
// Special functions (Numerical Recipes forms; faults are reported as error
// 105 and the routine returns).

double gammln(double x);
long double gammlnl(long double x);
double factln(int n);
long double factlnl(int n);
// The digamma function psi = Gamma'/Gamma and the trigamma function psi' for
// x > 0 (not a number elsewhere), accurate to the last bits of a double.
double digamma(double x);
double trigamma(double x);
// psi(x + n) - psi(x) = sum over i = 0 .. n-1 of 1/(x + i), and
// psi'(x) - psi'(x + n) = the sum of 1/(x + i)^2, for x > 0 and n >= 0, in
// constant time and without the loss of digits of a difference of two
// polygammas when n is small beside x.
double digamma_difference(double x, int64_t n);
double trigamma_difference(double x, int64_t n);
double factorial(const float& x);
void gser(float* result, float a, float x, float* gln);
void gcf(float* result, float a, float x, float* gln);
// Upper-tail probability of a chi-square value; -1 for invalid arguments.
float Prob_of_chi_sq(float df, float chi2);
float zbrent(float (*f)(float), float x1, float x2, float tol);
