// A settings file with every value replaced by a different one of the same
// format and within the key's domain (real numbers from 0 to 1, codes from
// their lists), so that a key that fails to make a round trip shows.
#pragma once

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>

// The keys of `fixed` take the value given there; `values`, when given,
// receives each key's new value.
inline std::string with_distinct_values(const std::string& file, const std::map<std::string, std::string>& fixed,
                                        std::map<std::string, std::string>* values = nullptr) {
    static const char* const flags[] = {"ComputeAllAlleleFreqs", "ComputeMissDataFreq", "MismatchDemogExp",
                                        "MismatchSpatialExp"};
    static const std::pair<const char*, int> codes[] = {
        {"DistanceMethod", 6}, {"MismatchDistanceMethod", 6},      {"DistanceMethodAMOVA", 6},
        {"ComputeTheta", 15},  {"MismatchSpatialExpNumParams", 4}, {"TypeOfTestHW", 2}};
    std::istringstream in(file);
    std::string line, out;
    int n = 0;
    const std::regex key_line("^(\\w+)=(.*)$");
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, key_line)) {
            out += line + "\n";
            continue;
        }
        const std::string key = m[1], value = m[2];
        std::string replaced;
        char text[64];
        ++n;
        int highest = 0;
        for (const auto& [name, h] : codes)
            if (key == name) highest = h;
        if (const auto given = fixed.find(key); given != fixed.end()) {
            replaced = given->second;
        } else if (std::find(std::begin(flags), std::end(flags), key) != std::end(flags)) {
            replaced = "1";
        } else if (value.empty()) {
            replaced = "sims_" + std::to_string(n) + ".txt";
        } else if (value.find("e-") != std::string::npos) {
            std::snprintf(text, sizeof text, "%e", n * 1.25e-6);
            replaced = text;
        } else if (value.find('.') != std::string::npos) {
            std::snprintf(text, sizeof text, "%f", n * 0.001);
            replaced = text;
        } else if (highest) {
            replaced = std::to_string(1 + n % highest);
        } else {
            replaced = std::to_string(n + 2);
        }
        if (values) (*values)[key] = replaced;
        out += key + "=" + replaced + "\n";
    }
    return out;
}
