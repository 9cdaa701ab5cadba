// What the AMOVA designs share in testing their variance components by
// permutation: the number of permutations and its blocks, the counting of
// permuted values as extreme as the observed one, the P value with its
// standard deviation from the blocks, the histogram of the null
// distributions, the null-distribution files and their printers.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <new>
#include <string>
#include <vector>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../foundation/parallel.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/settings.h"
#include "amova.h"

class Population;

// One permutation of whole populations among groups with the statistic it
// gave: the AMOVA index of the population in each position of the shuffled
// population array.
class FloatsAndPops {
  public:
    FloatsAndPops(double& value_, int count_, Population** array);
    ~FloatsAndPops();
    FloatsAndPops(const FloatsAndPops&) = delete;
    FloatsAndPops& operator=(const FloatsAndPops& other);

    // Records the value and the arrangement of `array` (count entries).
    void record(double value_, Population** array);

    double value;
    int* popNumbers;
    int count;
};

// Ascending order of permuted values.
inline bool sorts_before(const FloatsAndPops& u, const FloatsAndPops& v) {
    return u.value < v.value;
}

// The order of the records of the groupings of a test of whole populations
// among groups for the ".va" file: the smallest value first, then a heap
// sort of the others. False, in no useful order, when the run was stopped
// meanwhile.
bool sort_by_value(MY_TIArrayAsVector<FloatsAndPops>& records, settings& s);

// One null value as a line of a null-distribution file: sign, at least one
// digit, 10 decimals, zero-filled to 13 characters. The stream keeps the
// flags, precision and fill.
void print_QEL_DOUBLE(double& value, void* stream);

// A uniform draw among 0, 1, ..., n - 1 from one number of the engine's
// generator.
int ran3_index(int n);

// Fisher-Yates shuffle of the units of `vector` from unit `top` down to unit
// `lowest` inclusive (and above `start`), each swapped with a unit drawn
// uniformly from `start` up to itself; a unit is `width` adjacent ints (1 a
// gene copy, 2 the two copies of an individual). Stopping early leaves the
// units below `lowest` whatever is left: which units end above `lowest` is
// uniform over all choices.
void shuffle_units(int* vector, int width, int top, int start, int lowest);

// What a refusal says of the memory: "<needed>, where this run has <room>
// left", the need rounded up and the room down, so that the figures show
// the need above the room, as it is, however close the two.
std::string memory_shortfall_text(double needed, double room);

// The number of blocks m = trunc(sqrt(N)) of a test of N requested
// permutations (the square root taken of N in single precision); the test
// runs m blocks of N div m + 1 permutations.
int permutation_blocks(int requested);
// The permutations a test of N requested runs: m (N div m + 1), 0 for none.
int permutations_run(int requested);

// The state of one test of a design. A request for N permutations runs m
// blocks of B = N div m + 1 permutations, m = trunc(sqrt(N)): the blocks give
// the standard deviation of P. Permutation k falls in block k mod m.
class PermutationTest {
  public:
    // The count rule for N requested permutations (N > 0).
    explicit PermutationTest(int requested);
    ~PermutationTest();
    PermutationTest(const PermutationTest&) = delete;
    PermutationTest& operator=(const PermutationTest&) = delete;

    // Zeroes the counts before a test.
    void reset();
    // Counts permuted value x of permutation k against the observed value:
    // within `tolerance` it is equal, otherwise more extreme when above it
    // (or below it with `lower_tail`). With keeps_values the value is kept
    // in `values`; false when it found no memory there (it is counted).
    bool count(int k, double x, double observed, double tolerance, bool lower_tail);
    // (more extreme + equal) / permutations; -1 (not computed) for a
    // refused test.
    double p_value() const;
    // Standard deviation of P from the blocks, in single precision as the
    // blocks are kept; never below 1/total, the s.d. of blocks that all
    // agree but for one permutation.
    double standard_deviation() const;
    // Sorts the permuted values in increasing order; false, in no useful
    // order, when the run was stopped meanwhile.
    bool sort(settings& s);

    // Gives back the memory of the kept values.
    void drop_values();

    int blocks;
    int block_size;
    int total;
    double more_extreme;
    double equal;
    float* block_counts;
    // The permuted values, in order of permutation until sorted; kept only
    // where an output needs them, in a list that grows with the
    // permutations done (never beyond total).
    MY_TArrayAsVector<double> values;
    bool keeps_values = false;
    // Set when the test could not keep the values its output needs, and
    // was not made (or not ended).
    bool refused = false;
};

// Classes of the histogram of a null distribution: trunc(sqrt(N)) for N
// permuted values, kept between 3 and 20.
class NullHistogram {
  public:
    explicit NullHistogram(int permutations);
    ~NullHistogram();
    NullHistogram(const NullHistogram&) = delete;
    NullHistogram& operator=(const NullHistogram&) = delete;

    // Counts sorted values into classes of width (highest - lowest) / (c - 2)
    // from the lowest value on; the last class stays empty. False, the
    // histogram not filled, when the run was stopped meanwhile.
    bool fill(const double* sorted, int n, settings& s);

    int classes;
    float* bounds;
    int* counts;
    // Set by fill: the histogram of a refused test is not shown.
    bool filled = false;
};

// Writes the histograms of the tested components with their observed values
// (names "Va", "Vb", ...), each in `observed_width` characters; the
// stream's precision ends at 5.
void print_null_histograms(std::ostream& out, const char* const* names, NullHistogram* const* histograms,
                           const double* observed, int n, int observed_width = 0);

// With KeepNullDistrib, the histograms of the tested components after the
// tests of a design (those of refused tests left out), each observed value
// in `observed_width` characters.
struct KeptHistogram {
    const char* name;
    NullHistogram* histogram;
    double observed;
};
void print_kept_histograms(const settings& s, std::initializer_list<KeptHistogram> kept, int observed_width = 0);

// The sorted values of a test, a line each, as a null-distribution file
// lists them, until the run is stopped (asked every few lines): the number
// of values written.
class PermutationTest;
int write_sorted_values(PermutationTest& test, std::ostream& file, settings& s);

// "\nSignificance tests (K permutations)\n" and its underline.
void print_significance_heading(std::ostream& out, int permutations);
// The three lines of one test: the label's line with the share of more
// extreme values, the share of equal ones, and P with its standard deviation.
void print_significance_lines(std::ostream& out, const char* label, const PermutationTest& test);

// The head of a null-distribution file: its time, the number of
// permutations, the time of the test in milliseconds and the component.
void print_null_file_header(std::ostream& out, const my_string& run_date, int permutations, int milliseconds,
                            const char* component);

// Creates the null-distribution file `name` anew and writes its head. When
// the file cannot be created, warning `message`
// (4 to 7, one per component) from `place` and a log line naming the file
// say so, and the answer is false: the test goes on without its file.
bool begin_null_file(output_file& file, const my_string& name, int message, const char* place,
                     const my_string& run_date, int permutations, int milliseconds, const char* component);
// Closes a null-distribution file of `values` values and logs where they
// went; the run's account of its null distributions notes whether the file
// was written whole.
void end_null_file(output_file& file, const my_string& name, int milliseconds, int values);

// Pieces of an AMOVA section of the result document.
// The heading "AMOVA design and results :", the run of three citations and
// the head of the table between its rules.
void print_amova_heading(std::ostream& out);
// A rule of 70 dashes, without its line end.
std::ostream& rule70(std::ostream& out);
// A number of the table: fixed, right-aligned, decimal point shown (flags the
// stream keeps), in `width` characters with `precision` decimals.
std::ostream& table_number(std::ostream& out, int width, int precision, double value);
std::ostream& table_integer(std::ostream& out, int width, int value);
// The numbers of one source of variation after its name: degrees of freedom
// (in df_width), sum of squares, the component with its name ("Va", ...)
// and its percentage of the total.
void print_table_source(std::ostream& out, int df_width, int df, double ssd, double component, const char* name,
                        double total);
// The rule and the row of the totals.
void print_table_total(std::ostream& out, int df, double ssd, double total);
// A source of variation of a design's table: its title (lines of words
// ending without a line end), the width of its d.f., its d.f., sum of
// squares, component with its name ("Va", ...), and what ends its row.
struct TableSource {
    const char* title;
    int df_width;
    int df;
    double ssd;
    double component;
    const char* name;
    const char* after;
};
// The heading with its citations, the table of the sources and the totals.
void print_amova_table(std::ostream& out, std::initializer_list<TableSource> sources, int total_df,
                       double ssd_total, double total);
// The rule under the table, the heading of its fixation indices and a line
// per index: its label ("FST", ...) and value; then the closing rule.
struct NamedIndex {
    const char* name;
    double value;
};
void print_fixation_indices(std::ostream& out, std::initializer_list<NamedIndex> indices);

// The table of a population-specific index ("FST", "FIS"): a row per
// population in the order given, numbered from 1, its name in a column as
// wide as the longest name and two blanks (10 at least). After a test
// (permutations > 0) a column of P values. With `marks_unavailable` a value
// at or below not_available reads "N.A.", its P value too.
constexpr double not_available = -9.99999;
void print_population_indices(std::ostream& out, const char* index, Population* const* populations,
                              const double* values, int P, const double* p_values, int permutations,
                              bool marks_unavailable);
// Where population-specific FSTs were asked (PopSpecificFST) of a design
// that computes none (several groups, or the level of individuals), the
// line that says so, naming PopSpecificFIS where the level of individuals
// gives population-specific FIS indices instead; nothing for the designs
// that compute them (results types 1 and 7) or none at all.
void explain_population_fst(std::ostream& out, int results_type);

// What one permutation test of a design shuffles, counts and writes.
struct TestPlan {
    // Place text of the design's reports.
    const char* place;
    // The shuffler and what redistributes its result to the populations
    // (null for a statistic read from the haplotype index vector itself).
    void (Amova::*shuffle)();
    void (Amova::*redistribute)();
    double observed;
    // Extreme values lie below the observed one (within-population and
    // within-individual components) rather than above it.
    bool lower_tail;
    // The record's null distribution of the component.
    MY_TArrayAsVector<double>* record_null;
    // The component's null-distribution file and its warning number.
    const my_string* file_name;
    int message;
    const char* component;
    NullHistogram* histogram;
    // The first of the three lines in the result document.
    const char* label;
    // Work units added to the progress counter every 100 permutations.
    double work;
    // The significance heading goes once before the first test's lines.
    bool* heading_printed;
    // How a missing file name is reported.
    ErrorType missing_file_severity = WARNING;
};

// What one thread of a permutation test recounts gene copies into: copies
// per distance-matrix row, the rows present, a bit per row and the counts
// gathered by position (as a population's permutation vectors and the run's
// gathered counts).
class RecountScratch {
  public:
    void make(int rows);

    std::vector<double> counts;
    std::vector<int> present;
    std::vector<uint64_t> bits;
    std::vector<int32_t> gathered;
    int32_t number_present = 0;
    int length = 0;
};

// The population values of a test that keeps none.
struct NothingKept {
    void operator()(const double*) const {}
};

// The permutations of a batch of a test drawn ahead of their evaluation on
// `threads` threads: 1 with one thread (the statistic then reads the
// haplotype index vector itself), else 16 a thread, fewer when the copies of
// the index vector (an int per gene copy) of two batches would pass a bound
// that keeps the memory of the 32-bit program small.
int permutation_batch(double gene_copies, int threads);

template <class Statistic>
int Amova::populations_among_groups_test(PermutationTest& test, const TestPlan& plan, Statistic statistic) {
    // A grouping's statistic costs P^2 from the population pair sums, less
    // than handing it to another thread: the test stays on this one.
    const int K = test.total;
    // The groupings go to the ".va" file alone: a record per permutation,
    // made as the test goes, in a table that grows with them.
    const bool kept = keeps_file_values();
    MY_TIArrayAsVector<FloatsAndPops> groupings(MY_TIArrayAsVector<FloatsAndPops>::no_table, 100);
    if (!begin_permutation_test(test, plan, kept_value_bytes() + (kept ? grouping_bytes() : 0.0))) return 1;
    const int clock = get_sys_clock();
    for (int k = 0; k < K; ++k) {
        (this->*plan.shuffle)();
        (this->*plan.redistribute)();
        double x = statistic();
        if (kept) {
            FloatsAndPops* grouping = new (std::nothrow) FloatsAndPops(x, population_count(), pops);
            if (!grouping || !groupings.Add(grouping)) {
                delete grouping;
                groupings.Flush();
                drop_kept_values(test, plan, k);
                return 1;
            }
        }
        if (!take_permuted_value(test, plan, k, x)) return test.refused ? 1 : 0;
    }
    return end_permutation_test(test, plan, clock, [&](std::ostream& file) {
        print_popvect(&file);
        settings& s = *settingsRef;
        if (!sort_by_value(groupings, s)) return 0;
        int k = 0;
        for (; k < K && !s.stop_asked_at_line(k); ++k)
            print_p(*groupings.table[k], &file);
        return k;
    });
}

template <class Statistic, class Values, class Kept>
int Amova::permutation_test(PermutationTest& test, const TestPlan& plan, Statistic statistic,
                            Values write_values, Kept kept) {
    const int K = test.total;
    if (!begin_permutation_test(test, plan, kept_value_bytes())) return 1;
    const int clock = get_sys_clock();
    // Permutations are drawn here in order from the one random stream, each
    // into a slot of its own, the next batch while the threads evaluate the
    // one before; their statistics are taken back in drawing order, so that
    // the counts, the kept values and the files are those of one thread.
    const int threads = parallel::thread_count();
    const int batch = permutation_batch(totalGenes, threads);
    const size_t slots = batch > 1 ? 2 * static_cast<size_t>(batch) : 1;
    const size_t T = static_cast<size_t>(totalGenes);
    const size_t values_per_slot = static_cast<size_t>(population_count()) + 1;
    std::vector<int> copies(batch > 1 ? slots * T : 0);
    std::vector<double> values(slots), by_population(slots * values_per_slot);
    std::vector<RecountScratch> scratch(batch > 1 ? threads : 1);
    for (RecountScratch& r : scratch)
        r.make(distance_rows());
    auto arrangement = [&](int slot) { return batch > 1 ? copies.data() + slot * T : haplIndexVector; };
    const bool completed = parallel::drawn_ahead_batches(
        K, batch,
        [&](int, int slot) {
            (this->*plan.shuffle)();
            if (batch > 1) std::memcpy(copies.data() + slot * T, haplIndexVector, T * sizeof(int));
            return true;
        },
        [&](int slot, int worker) {
            values[slot] =
                statistic(arrangement(slot), scratch[worker], by_population.data() + slot * values_per_slot);
        },
        [&](int k, int slot) {
            kept(by_population.data() + slot * values_per_slot);
            return take_permuted_value(test, plan, k, values[slot]);
        });
    // The populations' vectors hold the last arrangement, as when they were
    // recounted after every permutation.
    if (plan.redistribute) (this->*plan.redistribute)();
    if (!completed) return test.refused ? 1 : 0;
    return end_permutation_test(test, plan, clock, write_values);
}
