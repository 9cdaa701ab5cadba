// Helpers of the per-sample analyses' tests: samples read from small project
// files as a run reads them, and the textbook quantities the tests check the
// analyses against (Stirling numbers of the first kind, Ewens' sampling
// formula by full enumeration of the allele configurations).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "popgen/popgen.h"
#include "project/project.h"
#include "project/sample.h"
#include "settings/settings.h"
#include "support/test_files.h"
#include "support/written_project.h"

// A DNA text of `length` sites for haplotype number i: its base-4 digits.
inline std::string dna_text(int i, int length) {
    std::string text(static_cast<std::size_t>(length), 'A');
    for (int s = length - 1; s >= 0; --s, i /= 4)
        text[static_cast<std::size_t>(s)] = "ACGT"[i % 4];
    return text;
}

// A one-sample DNA project: haplotype h<i> with counts[i] copies and the
// text texts[i] (distinct texts of five sites when none are given).
inline std::string one_sample_project(const std::vector<int>& counts, const std::vector<std::string>& texts,
                                      const std::string& name) {
    int size = 0;
    std::string data;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        size += counts[i];
        const std::string text = i < texts.size() ? texts[i] : dna_text(static_cast<int>(i), 5);
        data += "h" + std::to_string(i + 1) + " " + std::to_string(counts[i]) + " " + text + "\n";
    }
    return "[Profile]\nTitle=\"test\"\nNbSamples=1\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
           "MissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"" +
           name + "\"\nSampleSize=" + std::to_string(size) + "\nSampleData={\n" + data + "}\n";
}

// One sample read through the working copy of its project, as a run reads
// it; the log of the reading and of the analyses is kept.
struct SampleProject : WrittenProject {
    explicit SampleProject(const std::vector<int>& counts, const std::vector<std::string>& texts = {},
                           const std::string& name = "pop")
        : WrittenProject(one_sample_project(counts, texts, name)) {}
    PopGenetics& sample() {
        EXPECT_EQ(result, 1) << log.text();
        return *dynamic_cast<PopGenetics*>(project.samples->samples.table[0]);
    }
};

// The sample's haplotype counts as the class list the drivers hand to the
// Ewens-Watterson and Chakraborty tests: one class per entry.
inline void classes_of(const PopGenetics& p, AlleleClasses& classes) {
    for (int i = 0; i < p.haplotypes.count; ++i) {
        const double c = p.haplotypes.table[i]->count;
        classes.Add(new AHaplFreq(c, c * c));
    }
}

// Unsigned Stirling numbers of the first kind |s(n, k)|, n and k up to 20:
// |s(n + 1, k)| = n |s(n, k)| + |s(n, k - 1)|.
struct Stirling {
    long double s[21][21] = {};
    Stirling() {
        s[0][0] = 1;
        for (int n = 0; n < 20; ++n)
            for (int k = 1; k <= n + 1; ++k)
                s[n + 1][k] = n * s[n][k] + s[n][k - 1];
    }
    // P(K = k) in n gene copies: |s(n, k)| theta^k / (theta (theta + 1) ... (theta + n - 1)).
    long double ewens(int n, int k, double theta) const {
        long double rising = 1;
        for (int i = 0; i < n; ++i)
            rising *= theta + i;
        return s[n][k] * std::pow(static_cast<long double>(theta), k) / rising;
    }
};

// Every configuration of n gene copies in k alleles (counts in descending
// order) with its probability under Ewens' sampling formula given k:
// n! / (|s(n, k)| prod over counts j of j^a_j a_j!).
inline void ewens_configurations(int n, int k,
                                 const std::function<void(const std::vector<int>&, double)>& visit) {
    const Stirling stirling;
    std::vector<int> counts;
    std::function<void(int, int, int)> place = [&](int left, int parts, int largest) {
        if (parts == 0) {
            if (left != 0) return;
            long double weight = 1;
            for (std::size_t i = 0; i < counts.size();) {
                std::size_t j = i;
                while (j < counts.size() && counts[j] == counts[i])
                    ++j;
                for (std::size_t r = 1; r <= j - i; ++r)
                    weight *= counts[i] * static_cast<long double>(r);
                i = j;
            }
            long double factorial = 1;
            for (int i = 2; i <= n; ++i)
                factorial *= i;
            visit(counts, static_cast<double>(factorial / (stirling.s[n][k] * weight)));
            return;
        }
        for (int c = std::min(largest, left - (parts - 1)); c >= 1; --c) {
            counts.push_back(c);
            place(left - c, parts - 1, c);
            counts.pop_back();
        }
    };
    place(n, k, n);
}
