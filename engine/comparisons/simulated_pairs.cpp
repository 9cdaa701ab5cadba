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

const char* expected_text(Layout layout) {
    switch (layout) {
    case Layout::island:
        return "3 numbers or more: FST first and HetBP third (the second may be NA)";
    case Layout::seven_numbers:
        return "7 numbers or more, FST first and HetBP fifth (the second may be NA), as the file's first "
               "locus does";
    case Layout::scans_own_file:
        return "5 numbers, FST, target heterozygosity (or NA), HetBP, HetWP and the number of mutations, as "
               "the file's first locus and the scan's own \"fdist2_simOut.txt\" do";
    case Layout::undecided:
        break;
    }
    return "7 numbers or more, FST first and HetBP fifth (the second may be NA), or the 5 of the scan's own "
           "\"fdist2_simOut.txt\": FST, target heterozygosity (or NA), HetBP, HetWP and the number of "
           "mutations";
}

// The record of `fields` under `layout`: FST and HetBP; false when the
// fields hold none.
bool record(const std::vector<std::string_view>& fields, Layout layout, double& fst, double& het) {
    const std::size_t needed = layout == Layout::island ? 3 : layout == Layout::scans_own_file ? 5 : 7;
    if (fields.size() < needed || (layout == Layout::scans_own_file && fields.size() != needed)) return false;
    double x = 0.0;
    for (std::size_t i = 0; i < needed; ++i) {
        if (i == 1 && fields[i] == "NA") continue;
        if (!number(fields[i], x)) return false;
        if (i == 0) fst = x;
        if (i == (layout == Layout::seven_numbers ? 4u : 2u)) het = x;
    }
    return true;
}

} // namespace

SimulatedPairsRead read_simulated_pairs(std::istream& in, bool several_groups,
                                        const std::function<void(double fst, double het)>& take) {
    SimulatedPairsRead read;
    Layout layout = several_groups ? Layout::undecided : Layout::island;
    std::string line;
    std::vector<std::string_view> fields;
    int64_t number_of_line = 0;
    while (std::getline(in, line)) {
        if (++number_of_line == 1) continue;
        split(line, fields);
        if (fields.empty()) continue;
        if (layout == Layout::undecided && (fields.size() == 5 || fields.size() >= 7))
            layout = fields.size() == 5 ? Layout::scans_own_file : Layout::seven_numbers;
        double fst = 0.0, het = 0.0;
        if (layout == Layout::undecided || !record(fields, layout, fst, het)) {
            read.bad_line = number_of_line;
            read.expected = expected_text(layout);
            return read;
        }
        take(fst, het);
        ++read.loci;
    }
    return read;
}
