// Permutation tests of the AMOVA: the shufflers, the permutation vectors of
// the populations, the count rule, tail counting with its tolerance, the
// block standard deviation, the histogram of the null distributions and the
// null-distribution files.
#include "amova_tests.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <new>
#include <ostream>
#include <string>
#include <utility>

#include "../datamodel/popbase.h"
#include "../foundation/batch_means.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../project/struct.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "amova.h"

// ---------------------------------------------------------------------------
// Random positions

int ran3_index(int n) {
    int32_t seed = 1;
    const double u = ran3(&seed);
    // The generator's numbers are multiples of 1e-9: the draw is made on that
    // integer, so that the 32-bit and the 64-bit programs, whose floating-point
    // units round a product differently, shuffle alike for one seed.
    const int64_t m = static_cast<int64_t>(u * 1e9 + 0.5);
    return static_cast<int>(m * n / 1000000000);
}

// ---------------------------------------------------------------------------
// Shufflers: Fisher-Yates shuffles of a stretch, walked from its top down to
// its lowest drawn position inclusive, each position swapped with one drawn
// uniformly from the start of the stretch up to itself. Stopping early leaves
// the lowest unit of the stretch whatever is left; which copies end in which
// unit is then uniform over all arrangements.

namespace {

template <class Swap> void fisher_yates_walk(int top, int start, int lowest, Swap swap) {
    for (int j = top; j >= lowest && j > start; --j)
        swap(j, start + ran3_index(j - start + 1));
}

} // namespace

void shuffle_units(int* vector, int width, int top, int start, int lowest) {
    const auto w = static_cast<size_t>(width);
    fisher_yates_walk(top, start, lowest, [vector, w](int j, int k) {
        std::swap_ranges(vector + w * j, vector + w * (j + 1), vector + w * k);
    });
}

void Amova::permute_genes(int top, int start, int lowest) {
    shuffle_units(haplIndexVector, 1, top, start, lowest);
}

// An individual's two gene copies move together and keep their order.
void Amova::permute_indiv(int top, int start, int lowest) {
    shuffle_units(haplIndexVector, 2, top, start, lowest);
}

void Amova::permute_phenotypes(int top, int start, int lowest) {
    // Fractional counts of individuals give the vector one entry more or
    // less than the sizes of the populations say: the walk stays inside it.
    if (top >= phenVector.count) top = phenVector.count - 1;
    TPhenotype** const v = phenVector.block;
    fisher_yates_walk(top, start, lowest, [v](int j, int k) { std::swap(v[j], v[k]); });
}

void Amova::PHAPAG() {
    if (population_count() == 0) return;
    permute_genes(static_cast<int>(totalGenes) - 1, 0, static_cast<int>(pops[0]->sample_size));
}

void Amova::PHAPWG() {
    int start = 0;
    for (int g = 0; g < group_count(); ++g) {
        const int genes = static_cast<int>(groupGenes[g]);
        if (members_of(g) > 0)
            permute_genes(start + genes - 1, start, start + static_cast<int>(groupPops[g][0]->sample_size));
        start += genes;
    }
}

void Amova::PHAIWP() {
    int start = 0;
    for (int p = 0; p < population_count(); ++p) {
        const int genes = static_cast<int>(pops[p]->sample_size);
        // The two copies of the first individual take whatever is left.
        permute_genes(start + genes - 1, start, start + 2);
        start += genes;
    }
}

void Amova::individuals_of_structure(void (Amova::*permute)(int, int, int)) {
    if (population_count() == 0) return;
    (this->*permute)(static_cast<int>(totalGenes / 2 - 1), 0, static_cast<int>(pops[0]->sample_size / 2));
}

void Amova::individuals_within_groups(void (Amova::*permute)(int, int, int)) {
    int start = 0;
    for (int g = 0; g < group_count(); ++g) {
        const int individuals = static_cast<int>(groupGenes[g] / 2);
        if (members_of(g) > 0)
            (this->*permute)(start + individuals - 1, start,
                             static_cast<int>(groupPops[g][0]->sample_size / 2 + start));
        start += individuals;
    }
}

void Amova::PIAPAG() {
    individuals_of_structure(&Amova::permute_indiv);
}

void Amova::PIAPWG() {
    individuals_within_groups(&Amova::permute_indiv);
}

void Amova::PPAPAG() {
    individuals_of_structure(&Amova::permute_phenotypes);
}

void Amova::PPAPWG() {
    individuals_within_groups(&Amova::permute_phenotypes);
}

void Amova::PPAG() {
    const int P = population_count();
    const int lowest = group_count() > 0 ? members_of(0) : P;
    Population** const v = pops;
    fisher_yates_walk(P - 1, 0, lowest, [v](int j, int k) { std::swap(v[j], v[k]); });
}

// ---------------------------------------------------------------------------
// Records of permuted groupings

FloatsAndPops::FloatsAndPops(double& value_, int count_, Population** array)
    : value(value_), popNumbers(new (std::nothrow) int[count_ > 0 ? count_ : 1]()), count(count_) {
    if (!popNumbers) {
        count = 0;
        E.error(MEMORY, "FloatsAndPops::FloatsAndPops()", 0);
        return;
    }
    record(value_, array);
}

FloatsAndPops::~FloatsAndPops() {
    delete[] popNumbers;
}

FloatsAndPops& FloatsAndPops::operator=(const FloatsAndPops& other) {
    if (this == &other) return *this;
    int* fresh = new (std::nothrow) int[other.count > 0 ? other.count : 1]();
    if (!fresh) {
        E.error(MEMORY, "FloatsAndPops::operator=", 0);
        return *this;
    }
    for (int i = 0; i < other.count; ++i)
        fresh[i] = other.popNumbers[i];
    delete[] popNumbers;
    popNumbers = fresh;
    count = other.count;
    value = other.value;
    return *this;
}

void FloatsAndPops::record(double value_, Population** array) {
    value = value_;
    if (!array) return;
    for (int i = 0; i < count; ++i)
        popNumbers[i] = array[i]->sample_index;
}

bool sort_by_value(MY_TIArrayAsVector<FloatsAndPops>& records, settings& s) {
    const int n = records.count;
    if (n < 2) return true;
    int first = 0;
    for (int i = 1; i < n; ++i)
        if (records.table[i]->value < records.table[first]->value) first = i;
    FloatsAndPops* kept = records.table[0];
    records.table[0] = records.table[first];
    records.table[first] = kept;
    return records.heapsort(n - 1, records.table, [&s] { return s.stop_asked(); });
}

// ---------------------------------------------------------------------------
// Printers

void print_QEL_DOUBLE(double& value, void* stream) {
    std::ostream& out = *static_cast<std::ostream*>(stream);
    out.precision(10);
    out.setf(std::ios::fixed | std::ios::right | std::ios::showpos);
    out.width(13);
    out.fill('0');
    out << value << std::endl;
}

void Amova::print_p(FloatsAndPops& permutation, std::ostream* out) {
    std::ostream& o = *out;
    o << "[";
    int position = 0;
    for (int g = 0; g < group_count(); ++g) {
        if (g > 0) o << "],[";
        const int c = members_of(g);
        for (int j = 0; j < c; ++j, ++position) {
            if (j > 0) o << ",";
            if (position < permutation.count) o << permutation.popNumbers[position] + 1;
        }
    }
    o << "]\t\t";
    print_QEL_DOUBLE(permutation.value, out);
    o.unsetf(std::ios::showpos);
}

void Amova::print_popvect(std::ostream* out) {
    std::ostream& o = *out;
    // Numbered as print_p numbers them: by AMOVA index, which runs group by
    // group through the structure, whatever the order of the project's samples.
    o << "\nList of populations:\n\n";
    int number = 0;
    for (int g = 0; g < group_count(); ++g)
        for (int m = 0; m < members_of(g); ++m)
            o << "   " << ++number << " : " << structure->groups[g]->table[m]->name << "\n";
    o << "\n\n";
}

// ---------------------------------------------------------------------------
// One test

int permutation_blocks(int requested) {
    return static_cast<int>(std::sqrt(static_cast<double>(static_cast<float>(requested))));
}

int permutations_run(int requested) {
    const int m = requested > 0 ? permutation_blocks(requested) : 0;
    return m > 0 ? m * (requested / m + 1) : 0;
}

// The values are kept only where an output asks for them, and as the
// permutations come: a list made for every permutation asked (a billion are
// allowed) would take gigabytes before the first.
PermutationTest::PermutationTest(int requested)
    : blocks(permutation_blocks(requested)),
      block_size(requested / (blocks > 0 ? blocks : 1) + 1), total(blocks * block_size), more_extreme(0.0),
      equal(0.0), block_counts(new float[blocks + 2]()), values(0, 1000) {}

PermutationTest::~PermutationTest() {
    delete[] block_counts;
}

void PermutationTest::reset() {
    more_extreme = equal = 0.0;
    for (int b = 0; b < blocks + 2; ++b)
        block_counts[b] = 0.0f;
    values.count = 0;
    refused = false;
}

bool PermutationTest::count(int k, double x, double observed, double tolerance, bool lower_tail) {
    if (ties(x, observed, tolerance)) {
        equal += 1.0;
        block_counts[k % blocks] += 1.0f;
    } else if (lower_tail ? x < observed : x > observed) {
        more_extreme += 1.0;
        block_counts[k % blocks] += 1.0f;
    }
    return !keeps_values || values.Append(x, total);
}

void PermutationTest::drop_values() {
    MY_TArrayAsVector<double> none(0, 1000);
    values.Swap(none);
    keeps_values = false;
}

double PermutationTest::p_value() const {
    return refused ? -1.0 : (more_extreme + equal) / total;
}

double PermutationTest::standard_deviation() const {
    if (blocks < 2) return permutation_sd(0.0, total);
    const float P = static_cast<float>(p_value());
    float sum = 0.0f;
    for (int b = 0; b < blocks; ++b) {
        const float share = block_counts[b] / static_cast<float>(block_size);
        sum += (share - P) * (share - P);
    }
    return permutation_sd(std::sqrt(sum / static_cast<float>(blocks * (blocks - 1))), total);
}

bool PermutationTest::sort(settings& s) {
    return values.quickSortArray([&s] { return s.stop_asked(); });
}

int permutation_batch(double gene_copies, int threads) {
    if (threads <= 1) return 1;
    // 16 permutations a thread hand each thread enough work between two
    // meetings; the copies of two batches (one evaluated, the next drawn)
    // stay within 8 MB in the 32-bit program and 256 MB in the 64-bit one.
    const double budget = sizeof(void*) < 8 ? 8e6 : 256e6;
    const double fitting = budget / (8.0 * (gene_copies > 1 ? gene_copies : 1));
    const double wanted = 16.0 * threads;
    const double batch = fitting < wanted ? fitting : wanted;
    return batch >= 2 ? static_cast<int>(batch) : 1;
}

bool Amova::keeps_file_values() const {
    return settingsRef->KeepNullDistrib != 0;
}

bool Amova::keeps_record_values() const {
    return locusByLocus && results->keepNulls;
}

double Amova::kept_value_bytes() const {
    const bool file = keeps_file_values(), record = keeps_record_values();
    // A list of doubles that doubles its room holds, while it grows, the old
    // block and the new one; the record takes a copy of a list that is then
    // sorted for the file.
    return (file || record ? 2.0 * sizeof(double) : 0.0) + (file && record ? sizeof(double) : 0.0);
}

double Amova::grouping_bytes() const {
    // A slot of the table (which doubles too), the record and its numbers,
    // each block with the allocator's head.
    constexpr double head = 16.0;
    return 2.0 * sizeof(void*) + sizeof(FloatsAndPops) + head + population_count() * sizeof(int) + head;
}

namespace {

// The progress of a test: the work of its permutations is added every 100.
int progress_steps(int permutations) {
    return permutations > 0 ? (permutations - 1) / 100 + 1 : 0;
}

} // namespace

std::string memory_shortfall_text(double needed, double room) {
    return memory_text(needed, rounding::up) + ", where this run has " + memory_text(room, rounding::down) +
           " left";
}

bool Amova::begin_permutation_test(PermutationTest& test, const TestPlan& plan, double bytes) {
    test.reset();
    const bool file = keeps_file_values();
    test.keeps_values = file || keeps_record_values();
    if (!test.keeps_values) return true;
    // The list of an earlier test of the design is there to be reused.
    const double needed = bytes * test.total;
    const double reused = static_cast<double>(test.values.capacity) * sizeof(double);
    const double room = platform_memory_room() + reused;
    if (needed <= room) return true;
    test.drop_values();
    if (!file) {
        // The test of the locus goes on; the average over loci is refused.
        results->keepNulls = false;
        return true;
    }
    refuse_permutation_test(test, plan, -1, needed, room);
    return false;
}

bool Amova::drop_kept_values(PermutationTest& test, const TestPlan& plan, int done) {
    test.drop_values();
    if (!keeps_file_values()) {
        results->keepNulls = false;
        return true;
    }
    refuse_permutation_test(test, plan, done, 0.0, 0.0);
    return false;
}

void Amova::refuse_permutation_test(PermutationTest& test, const TestPlan& plan, int done, double needed,
                                    double room) {
    test.refused = true;
    const int K = test.total;
    // The work of the permutations not made, so that the progress still
    // reaches its end.
    settings& s = *settingsRef;
    settings::global_work_done += plan.work * (progress_steps(K) - progress_steps(done > 0 ? done : 0));
    const std::string label(plan.label);
    const std::string::size_type colon = label.find(" :");
    std::string text = "No permutation test of " + label.substr(0, colon) + ": ";
    if (done < 0)
        text += "its " + std::to_string(K) + " permutations would keep " + std::to_string(K) +
                " values for the null-distribution file and histogram (KeepNullDistrib), " +
                memory_shortfall_text(needed, room);
    else
        text += "the memory ran out after " + std::to_string(done) + " of its " + std::to_string(K) +
                " permutations, whose values the null-distribution file and histogram (KeepNullDistrib) keep";
    E.error(ERROR, "AMOVA::..__PERMUTE", 0);
    aos() << "\t" << text << "\n";
    if (printResults) *s.ResultFile << "\n" << text << ".\n";
}

bool Amova::take_permuted_value(PermutationTest& test, const TestPlan& plan, int k, double x) {
    if (!test.count(k, x, plan.observed, tieTolerance, plan.lower_tail) && !drop_kept_values(test, plan, k))
        return false;
    if (k % 100 == 0) {
        settings& s = *settingsRef;
        settings::global_work_done += plan.work;
        s.print_message();
        if (s.StopFlag) return false;
    }
    return true;
}

int Amova::end_permutation_test(PermutationTest& test, const TestPlan& plan, int clock,
                                const std::function<int(std::ostream&)>& write_values) {
    settings& s = *settingsRef;
    const int K = test.total;
    const bool file = test.keeps_values && keeps_file_values();
    // The record takes the values in the order drawn: the list itself, or a
    // copy of the one the file sorts.
    if (test.keeps_values && keeps_record_values()) {
        MY_TArrayAsVector<double>& record = *plan.record_null;
        record.count = 0;
        if (!file) {
            record.Swap(test.values);
        } else {
            for (int v = 0; v < test.values.count; ++v)
                if (!record.Append(test.values[v], K)) {
                    results->keepNulls = false;
                    break;
                }
        }
    }
    // The values of a billion permutations take minutes to sort and to
    // write: a stop meanwhile ends the test there, and a file it cut is
    // removed, for its sorted lines would read as the whole distribution.
    if (file && !test.sort(s)) return 0;
    const int milliseconds = get_sys_clock() - clock;
    if (plan.file_name->length() == 0) {
        E.error(plan.missing_file_severity, plan.place, plan.message);
        return 0;
    }
    if (file) {
        output_file out;
        if (begin_null_file(out, *plan.file_name, plan.message, plan.place, runDate, K, milliseconds,
                            plan.component)) {
            const int written = write_values(out);
            if (written < K) {
                remove_cut_file(out, *plan.file_name,
                                std::to_string(written) + " of its " + std::to_string(K) + " values", aos());
                note_null_distribution_file(*plan.file_name, K, false);
                return 0;
            }
            end_null_file(out, *plan.file_name, milliseconds, K);
        }
        if (!plan.histogram->fill(test.values.block, K, s)) return 0;
    }
    if (printResults) {
        if (!*plan.heading_printed) print_significance_heading(*s.ResultFile, K);
        *plan.heading_printed = true;
        print_significance_lines(*s.ResultFile, plan.label, test);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Histogram of the null distributions

NullHistogram::NullHistogram(int permutations) {
    int c = static_cast<int>(std::sqrt(static_cast<double>(static_cast<float>(permutations))));
    if (c > 20) c = 20;
    if (c < 3) c = 3;
    classes = c;
    bounds = new float[c]();
    counts = new int[c]();
}

NullHistogram::~NullHistogram() {
    delete[] bounds;
    delete[] counts;
}

bool NullHistogram::fill(const double* sorted, int n, settings& s) {
    filled = true;
    for (int l = 0; l < classes; ++l)
        counts[l] = 0;
    if (n <= 0) return true;
    const double lowest = sorted[0];
    const float width = static_cast<float>((sorted[n - 1] - lowest) / (classes - 2));
    for (int i = 0; i < classes; ++i)
        bounds[i] = static_cast<float>(lowest + i * width);
    // Values are compared in the precision of the bounds: the lowest value
    // rounded up into the first bound would otherwise fall outside every class.
    for (int v = 0; v < n; ++v) {
        if (static_cast<unsigned>(v) % steps_between_stop_looks == 0 && s.stop_asked()) {
            filled = false;
            return false;
        }
        const float x = static_cast<float>(sorted[v]);
        for (int l = 0; l + 1 < classes; ++l)
            if (bounds[l] <= x && x < bounds[l + 1]) {
                ++counts[l];
                break;
            }
    }
    return true;
}

void print_null_histograms(std::ostream& out, const char* const* names, NullHistogram* const* histograms,
                           const double* observed, int n, int observed_width) {
    out << "\n\nHistogram of variance components null distributions\n"
        << "===================================================\n"
        << "\n";
    out.setf(std::ios::right, std::ios::adjustfield);
    for (int c = 0; c < n; ++c)
        out << std::setw(10) << " " << std::setw(10) << names[c];
    out << "\n";
    const int classes = n > 0 ? histograms[0]->classes : 0;
    for (int l = 0; l < classes; ++l) {
        for (int c = 0; c < n; ++c) {
            const NullHistogram& h = *histograms[c];
            out << std::setw(10) << h.bounds[l] + (h.bounds[1] - h.bounds[0]) / 2 << std::setw(10) << h.counts[l];
        }
        out << "\n";
    }
    out << "\nObserved  values:"
        << "\n-----------------";
    out.precision(8);
    for (int c = 0; c < n; ++c)
        out << "\n" << names[c] << " : " << std::setw(observed_width) << observed[c];
    out.precision(5);
    out << "\n";
}

// ---------------------------------------------------------------------------
// Result-document lines and null-distribution files

void print_significance_heading(std::ostream& out, int permutations) {
    out << "\nSignificance tests (" << permutations << " permutations)\n"
        << "------------------\n\n";
}

void print_significance_lines(std::ostream& out, const char* label, const PermutationTest& test) {
    out.setf(std::ios::fixed | std::ios::right | std::ios::showpoint);
    out.precision(5);
    out << label << std::setw(8) << test.more_extreme / test.total << "\n";
    out << "             P(rand. value = obs. value)  = " << std::setw(8) << test.equal / test.total << "\n";
    out << "                                  P-value = " << std::setw(8) << test.p_value() << "+-"
        << shown_sd(test.standard_deviation(), out) << "\n\n";
}

void print_null_file_header(std::ostream& out, const my_string& run_date, int permutations, int milliseconds,
                            const char* component) {
    out << "File creation time    " << run_date << "\n"
        << "===============================================\n\n"
        << "Number of permutations : " << permutations << "\n"
        << "Time for computation   : " << milliseconds << " ms\n\n"
        << "Results : " << component << "\n"
        << "============\n\n";
}

bool begin_null_file(output_file& file, const my_string& name, int message, const char* place,
                     const my_string& run_date, int permutations, int milliseconds, const char* component) {
    if (!file.open(name.c_str(), output_mode::replace)) {
        // The values would be lost while the log named the file.
        E.error(WARNING, place, message);
        aos() << "\tUnable to create the null distribution file \"" << name << "\"\n";
        return false;
    }
    print_null_file_header(file, run_date, permutations, milliseconds, component);
    return true;
}

void end_null_file(output_file& file, const my_string& name, int milliseconds, int values) {
    note_null_distribution_file(name, values, file.close());
    aos() << "\t\tdone ! (" << milliseconds << " ms)"
          << "\tResults in file : \"" << name << "\"\n";
}

void print_amova_heading(std::ostream& out) {
    out << "\n--------------------------\n"
        << "AMOVA design and results :\n"
        << "--------------------------\n\n";
    References(out, CitationKeys::Amova[0], 0);
    References(out, CitationKeys::Amova[1], 1);
    References(out, CitationKeys::Amova[2], 2);
    rule70(out) << "\n"
                << " Source of                  Sum of      Variance         Percentage\n"
                << " variation      d.f.        squares     components       of variation\n";
    rule70(out) << "\n";
}

std::ostream& rule70(std::ostream& out) {
    return out << "----------------------------------------------------------------------";
}

std::ostream& table_number(std::ostream& out, int width, int precision, double value) {
    out.setf(std::ios::fixed | std::ios::right | std::ios::showpoint);
    out.precision(precision);
    return out << std::setw(width) << value;
}

std::ostream& table_integer(std::ostream& out, int width, int value) {
    out.setf(std::ios::fixed | std::ios::right | std::ios::showpoint);
    return out << std::setw(width) << value;
}

void print_table_source(std::ostream& out, int df_width, int df, double ssd, double component, const char* name,
                        double total) {
    // The source's name ends its line: a number longer than the column keeps
    // a blank before it rather than running into the name.
    const int digits = static_cast<int>(std::to_string(df).size());
    table_integer(out, std::max(df_width, digits + 1), df);
    // A sum that cancels to 0 may come out a rounding error below it (sums
    // below 0 beyond rounding make no table).
    table_number(out, 15, 3, ssd < 0 ? 0.0 : ssd);
    table_number(out, 15, 5, component) << " " << name;
    table_number(out, 17, 2, 100 * component / total);
}

void print_table_total(std::ostream& out, int df, double ssd, double total) {
    rule70(out) << "\n Total";
    table_integer(out, 13, df);
    table_number(out, 15, 3, ssd);
    table_number(out, 15, 5, total) << "\n";
}

void print_amova_table(std::ostream& out, std::initializer_list<TableSource> sources, int total_df,
                       double ssd_total, double total) {
    print_amova_heading(out);
    for (const TableSource& source : sources) {
        out << source.title;
        print_table_source(out, source.df_width, source.df, source.ssd, source.component, source.name, total);
        out << source.after;
    }
    print_table_total(out, total_df, ssd_total, total);
}

void print_kept_histograms(const settings& s, std::initializer_list<KeptHistogram> kept, int observed_width) {
    if (!s.KeepNullDistrib || !s.ResultFile) return;
    const char* names[4];
    NullHistogram* histograms[4];
    double observed[4];
    int n = 0;
    for (const KeptHistogram& k : kept) {
        if (n == 4) break;
        if (!k.histogram->filled) continue;
        names[n] = k.name;
        histograms[n] = k.histogram;
        observed[n++] = k.observed;
    }
    if (n > 0) print_null_histograms(*s.ResultFile, names, histograms, observed, n, observed_width);
}

int write_sorted_values(PermutationTest& test, std::ostream& file, settings& s) {
    int v = 0;
    for (; v < test.total && !s.stop_asked_at_line(v); ++v)
        print_QEL_DOUBLE(test.values[v], &file);
    return v;
}

void print_fixation_indices(std::ostream& out, std::initializer_list<NamedIndex> indices) {
    rule70(out) << "\n Fixation Indices\n";
    for (const NamedIndex& index : indices) {
        out << "      " << index.name << " : ";
        table_number(out, 12, 5, index.value) << "\n";
    }
    rule70(out) << std::endl;
}

void explain_population_fst(std::ostream& out, int results_type) {
    // Results types of the designs with several groups (3, 4, 5) and with
    // the level of individuals (2, 4, 6).
    const bool groups = results_type == 3 || results_type == 4 || results_type == 5;
    const bool individuals = results_type == 2 || results_type == 4 || results_type == 6;
    if (!groups && !individuals) return;
    out << "\nPopulation-specific FST indices (PopSpecificFST) are computed for one group of populations "
           "without the level of individuals only, not with "
        << (groups && individuals ? "several groups and the level of individuals"
            : groups              ? "several groups"
                                  : "the level of individuals")
        << ".\n";
    if (individuals) out << "Population-specific FIS indices are computed with PopSpecificFIS.\n";
}

void print_population_indices(std::ostream& out, const char* index, Population* const* populations,
                              const double* values, int P, const double* p_values, int permutations,
                              bool marks_unavailable) {
    int longest = 0;
    for (int p = 0; p < P; ++p)
        longest = std::max(longest, shown_length(populations[p]->name));
    const int w = longest + 2 > 9 ? longest + 2 : 10;
    const bool tested = p_values && permutations > 0;
    auto rule = [&]() -> std::ostream& {
        for (int i = 0; i < w + (tested ? 41 : 16); ++i)
            out << '-';
        return out;
    };
    if (tested)
        out << "\n-------------------------------------------------------"
            << "\nPopulation specific " << index << " indices (" << permutations << " permutations)\n";
    else
        out << "\n-------------------------------"
            << "\nPopulation specific " << index << " indices\n";
    rule() << "\n";
    out.setf(std::ios::right, std::ios::adjustfield);
    out << std::setw(6) << "Pop#" << std::setw(w) << "Name";
    if (tested)
        out << std::setw(10) << index << std::setw(25)
            << ("P(Rand " + std::string(index) + ">=Obs " + index + ")\n");
    else
        out << std::setw(10) << (std::string(index) + "\n");
    rule() << "\n";
    for (int p = 0; p < P; ++p) {
        table_integer(out, 6, p + 1) << project_text(populations[p]->name, w);
        const bool available = !marks_unavailable || values[p] > not_available;
        if (available)
            table_number(out, 10, 5, values[p]);
        else
            out << std::setw(10) << "N.A.";
        if (tested) {
            if (available)
                table_number(out, 20, 6, p_values[p]);
            else
                out << std::setw(20) << "N.A.";
        }
        out << "\n";
    }
    rule() << "\n\n";
}
