// Projects run whole by the console program, and the summary tables across
// samples read back from the result document by their fixed columns.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run/qelestart.h"
#include "sumstats/sumstat.h"
#include "support/test_files.h"

namespace summary_fixture {

// Runs the console program on "p.qep" with the settings "p.qes" in the
// working directory, with a fixed seed; its exit status.
inline int run_console(const std::string& project, const std::string& settings_text) {
    write_file("p.qep", project);
    write_file("p.qes", settings_text);
    setenv("QELEVAND_SEED", "-4321", 1);
    const int status = run_program({QELECORE64_PATH, "p.qep", "p.qes"}, "out.txt", "err.txt");
    unsetenv("QELEVAND_SEED");
    return status;
}

// Runs `project` in this process as the front end does with the
// summary-statistics definitions `definitions`, and gives the result
// document; ssOutput.txt holds the summary-statistics row.
inline std::string run_with_definitions(const std::string& project, const std::string& settings_text,
                                        const std::string& definitions) {
    write_file("p.qep", project);
    write_file("qel_run.qes", settings_text);
    write_file("ssdefs.txt", definitions);
    SumStat.readDefSSFile("ssdefs.txt");
    SumStat.in_use = true;
    SumStat.output_path = (working_dir() + "ssOutput.txt").c_str();
    write_file("qel_run.txt", working_dir() + "\nuse_interf_settings\np.qep\n0\n0\nend\n");
    setenv("QELEVAND_SEED", "-4321", 1);
    qelestart(working_dir().c_str());
    unsetenv("QELEVAND_SEED");
    SumStat.append = false;
    SumStat.writeToFile(1);
    SumStat.in_use = false;
    SumStat.resetComputationFlags();
    return read_file("p.res/p.htm");
}

inline std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The rows of one table of the summary: found by their label, right-aligned
// in the label width, at the start of a line after `from`, and cut into
// cells by the column widths: n sample columns of width W, then `stats`
// columns of 12.
struct Table {
    std::string text;
    int label_width, W, n;

    // The cells of the row: its n sample values, then the mean, the s.d. and
    // the further columns; empty when the row is missing or a cell is not
    // exactly in its column (a non-blank first character of a cell).
    std::vector<std::string> row(const std::string& label, int stats = 2) const {
        const std::string head =
            "\n" + std::string(std::max<int>(0, label_width - int(label.size())), ' ') + label;
        const auto at = text.find(head);
        if (at == std::string::npos) return {};
        const auto start = at + 1;
        const std::string line = text.substr(start, text.find('\n', start + head.size() - 1) - start);
        std::vector<std::string> cells;
        std::size_t pos = std::max<std::size_t>(label_width, label.size());
        auto cut = [&](int width) {
            if (pos + width > line.size()) return false;
            const std::string cell = line.substr(pos, width);
            pos += width;
            if (cell[0] != ' ') return false;
            cells.push_back(trimmed(cell));
            return true;
        };
        for (int i = 0; i < n; ++i)
            if (!cut(W)) return {};
        for (int i = 0; i < stats; ++i)
            if (!cut(12)) return {};
        return cells;
    }
    std::vector<double> numbers(const std::string& label, int stats = 2) const {
        std::vector<double> x;
        for (const std::string& c : row(label, stats))
            x.push_back(c == "N.A." ? NAN : std::atof(c.c_str()));
        return x;
    }
};

// The table whose title line follows `after` (searched from the summary
// banner on), up to the next title.
inline Table table(const std::string& document, const std::string& title, int label_width, int W, int n,
                   const std::string& banner = "== Summary of computations done within populations") {
    const auto summary = document.find(banner);
    if (summary == std::string::npos) return {"", label_width, W, n};
    const auto at = document.find("\n" + title + "\n", summary);
    const auto open = document.find("\n" + title, summary);
    const auto begin = at != std::string::npos ? at : open;
    if (begin == std::string::npos) return {"", label_width, W, n};
    // Each table ends where the anchor of the next one, or the next banner,
    // begins.
    const auto end =
        std::min({document.find("<A NAME=", begin), document.find("\n=====", begin), document.size()});
    return {document.substr(begin, end - begin + 1), label_width, W, n};
}

// A sample of haplotypic DNA data: the haplotypes of the list it holds, each
// with its number of copies.
struct DnaSample {
    std::string name;
    std::vector<std::pair<std::string, int>> entries;
};

// A project of haplotypic DNA data (missing data '?'): its haplotype list,
// id to sequence, and its samples.
inline std::string dna_project_text(const std::string& title, const std::map<std::string, std::string>& list,
                                    const std::vector<DnaSample>& samples) {
    std::string text = "[Profile]\nTitle=\"" + title + "\"\nNbSamples=" + std::to_string(samples.size()) +
                       "\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='?'\n[Data]\n"
                       "[[HaplotypeDefinition]]\nHaplListName=\"list\"\nHaplList={\n";
    for (const auto& [id, sequence] : list)
        text += id + " " + sequence + "\n";
    text += "}\n[[Samples]]\n";
    for (const DnaSample& s : samples) {
        int size = 0;
        std::string data;
        for (const auto& [id, count] : s.entries) {
            size += count;
            data += id + " " + std::to_string(count) + "\n";
        }
        text += "SampleName=\"" + s.name + "\"\nSampleSize=" + std::to_string(size) + "\nSampleData={\n" +
                data + "}\n";
    }
    return text;
}

// The mean and the s.d. over values, by the textbook formulas.
inline void mean_sd(const std::vector<double>& x, double& mean, double& sd) {
    double sum = 0;
    for (double v : x)
        sum += v;
    mean = sum / x.size();
    double sq = 0;
    for (double v : x)
        sq += (v - mean) * (v - mean);
    sd = x.size() > 1 ? std::sqrt(sq / (x.size() - 1)) : 0.0;
}

// A number that a document line `pattern` (one capture) holds, or NAN.
inline double captured(const std::string& text, const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return NAN;
    return std::atof(m[1].str().c_str());
}

} // namespace summary_fixture
