#include "simulated_pairs.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

// The fields of a line, split at blanks, tabs and the carriage return of a
// file written with Windows line ends (views into the line).
void split(const std::string& line, std::vector<std::string_view>& fields) {
    fields.clear();
    const char* const blanks = " \t\r\v\f";
    std::size_t at = line.find_first_not_of(blanks);
    while (at != std::string::npos) {
        const std::size_t end = line.find_first_of(blanks, at);
        fields.push_back(
            std::string_view(line).substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? end : line.find_first_not_of(blanks, end);
    }
}

// A finite number written whole in `field` (in the C locale whatever the
// process's, as the scan writes it).
bool number(std::string_view field, double& x) {
    const char* first = field.data();
    const char* const last = first + field.size();
    if (first != last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, x);
    return error == std::errc() && end == last && std::isfinite(x);
}

enum class Layout { undecided, island, seven_numbers, scans_own_file };

// What a line of the layout holds; `numbers` is the island layout's count.
std::string expected_text(Layout layout, std::size_t numbers) {
    switch (layout) {
    case Layout::island:
        return std::to_string(numbers) +
               " numbers, FST first and HetBP third (the second may be NA), as the file's first locus does";
    case Layout::seven_numbers:
        return "7 numbers or more, FST first and HetBP fifth (the second may be NA), as the file's first "
               "locus does";
    case Layout::scans_own_file:
        return "5 numbers, FST, target heterozygosity (or NA), HetBP, HetWP and the number of mutations, as "
               "the file's first locus and the scan's own \"fdist2_simOut.txt\" do";
    case Layout::undecided:
        break;
    }
    return "";
}

// What the first locus's line holds when it chooses no layout.
const char* undecided_text(bool several_groups) {
    return several_groups
               ? "7 numbers or more, FST first and HetBP fifth (the second may be NA), or the 5 of the "
                 "scan's "
                 "own \"fdist2_simOut.txt\": FST, target heterozygosity (or NA), HetBP, HetWP and the number "
                 "of mutations"
               : "3 numbers or more: FST first and HetBP third (the second may be NA)";
}

// Whether field i is a number of a record (the second may be NA), in x
// when it is one.
bool number_of_record(const std::vector<std::string_view>& fields, std::size_t i, double& x) {
    return (i == 1 && fields[i] == "NA") || number(fields[i], x);
}

// The count of numbers at the head of a line, with the first (FST) and the
// third (HetBP of the island layout); it counts no further than `most`.
std::size_t leading_numbers(const std::vector<std::string_view>& fields, std::size_t most, double& fst,
                            double& het) {
    std::size_t n = 0;
    double x = 0.0;
    while (n < fields.size() && n < most && number_of_record(fields, n, x)) {
        if (n == 0) fst = x;
        if (n == 2) het = x;
        ++n;
    }
    return n;
}

// The record of `fields` under `layout` (`numbers` at the head of the
// island layout's lines): FST and HetBP; false when the fields hold none.
bool record(const std::vector<std::string_view>& fields, Layout layout, std::size_t numbers, double& fst,
            double& het) {
    if (layout == Layout::island) return leading_numbers(fields, numbers + 1, fst, het) == numbers;
    const std::size_t needed = layout == Layout::scans_own_file ? 5 : 7;
    if (fields.size() < needed || (layout == Layout::scans_own_file && fields.size() != needed)) return false;
    double x = 0.0;
    for (std::size_t i = 0; i < needed; ++i) {
        if (!number_of_record(fields, i, x)) return false;
        if (i == 0) fst = x;
        if (i == (layout == Layout::seven_numbers ? 4u : 2u)) het = x;
    }
    return true;
}

} // namespace

SimulatedPairsRead read_simulated_pairs(std::istream& in, bool several_groups,
                                        const std::function<void(double fst, double het)>& take,
                                        const std::function<bool()>& stopped) {
    SimulatedPairsRead read;
    Layout layout = Layout::undecided;
    std::size_t numbers = 0;
    std::string line;
    std::vector<std::string_view> fields;
    int64_t number_of_line = 0;
    for (;;) {
        if (number_of_line % simulated_lines_between_stop_looks == 0 && stopped && stopped()) {
            read.stopped = true;
            return read;
        }
        if (!std::getline(in, line)) break;
        if (++number_of_line == 1) continue;
        split(line, fields);
        if (fields.empty()) continue;
        double fst = 0.0, het = 0.0;
        if (layout == Layout::undecided) {
            if (!several_groups) {
                numbers = leading_numbers(fields, fields.size(), fst, het);
                if (numbers >= 3) layout = Layout::island;
            } else if (fields.size() == 5 || fields.size() >= 7) {
                layout = fields.size() == 5 ? Layout::scans_own_file : Layout::seven_numbers;
            }
        }
        if (layout == Layout::undecided || !record(fields, layout, numbers, fst, het)) {
            read.bad_line = number_of_line;
            read.expected =
                layout == Layout::undecided ? undecided_text(several_groups) : expected_text(layout, numbers);
            return read;
        }
        if (read.loci == 0) read.het_column = layout == Layout::seven_numbers ? 5 : 3;
        take(fst, het);
        ++read.loci;
    }
    // A stream that failed before its end failed to read: what was read is
    // no whole file.
    if (in.bad()) read.failed_line = number_of_line + 1;
    return read;
}
