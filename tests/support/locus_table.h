// Reading back the per-locus table of allele numbers and heterozygosity that
// a sample's standard diversity section writes.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

// The locus numbers of the table's rows (from the first "Locus#" header of
// `text` to the rule that closes the rows), in order.
inline std::vector<int> listed_locus_numbers(const std::string& text) {
    std::vector<int> listed;
    const std::size_t header = text.find("Locus#");
    if (header == std::string::npos) return listed;
    std::istringstream lines(text.substr(header));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line) && line.find("---") == std::string::npos)
        listed.push_back(std::atoi(line.substr(0, 6).c_str()));
    return listed;
}
