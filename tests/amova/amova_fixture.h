// Small projects written for the AMOVA tests, run through the genetic-structure
// pass as a run runs it, and the textbook AMOVA worked over every pair of gene
// copies to check them against.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "amova/amova.h"
#include "datatypes/sample_fixture.h"
#include "foundation/public.h"
#include "project/proj_prep.h"
#include "project/project.h"
#include "project/sample.h"
#include "project/struct.h"
#include "run/qelestart.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace amova_fixture {

// Copies of one haplotype in a sample: its identifier, its sequence (empty for
// frequency data) and its number of copies.
struct Copies {
    std::string id;
    std::string sequence;
    int count;
};
struct Sample {
    std::string name;
    std::vector<Copies> haplotypes;
};
// Groups of sample names.
using Groups = std::vector<std::vector<std::string>>;

// The [[Structure]] section of the groups.
inline std::string structure_text(const Groups& groups, const std::string& name) {
    std::string text = "[[Structure]]\nStructureName=\"" + name + "\"\nNbGroups=" + std::to_string(groups.size()) +
                       "\n";
    for (const auto& g : groups) {
        text += "Group={\n";
        for (const std::string& member : g)
            text += "\"" + member + "\"\n";
        text += "}\n";
    }
    return text;
}

inline std::string project_text(const std::vector<Sample>& samples, const Groups& groups,
                                const std::string& data_type = "DNA", const std::string& separator = "NONE") {
    std::string text = "[Profile]\nTitle=\"amova test\"\nNbSamples=" + std::to_string(samples.size()) +
                       "\nDataType=" + data_type + "\nGenotypicData=0\nLocusSeparator=" + separator +
                       "\nMissingData='?'\n"
                       "[Data]\n[[Samples]]\n";
    for (const Sample& s : samples) {
        int size = 0;
        for (const Copies& c : s.haplotypes)
            size += c.count;
        text += "SampleName=\"" + s.name + "\"\nSampleSize=" + std::to_string(size) + "\nSampleData={\n";
        for (const Copies& c : s.haplotypes)
            text += c.id + " " + std::to_string(c.count) + " " + c.sequence + "\n";
        text += "}\n";
    }
    return text + structure_text(groups, "test structure");
}

// The settings of an AMOVA over distances computed as numbers of differences.
inline void amova_settings(settings& s, int permutations) {
    s.TaskNumber = TASK_AMOVA;
    s.HaplAMOVA = 1;
    s.LocByLocAMOVA = 0;
    s.NumPermutationsAMOVA = permutations;
    s.ComputeDistanceMatrixAMOVA = 1;
    s.DistanceMethodAMOVA = 0;
    s.GammaAValueAMOVA = 0.0;
    s.ComputeConventionalFST = 0;
    s.IncludeIndividualLevel = 0;
    s.KeepNullDistrib = 0;
    s.PopSpecificFST = 0;
    s.AllowedLevelOfMissingData = 1.0;
}

// The batch file amovares.sum of the working directory, selected for the
// duration of a test; the run's start (AmovaRun) opens it with its head.
struct AmovaSummary {
    static constexpr const char* head = "\nAMOVA computations ...\nfile_name\n";
    AmovaSummary() {
        std::remove("amovares.sum");
        _AMOVA_RES_ = 1;
    }
    ~AmovaSummary() {
        close_all_global_streams();
        _AMOVA_RES_ = 0;
    }
    // The rows written so far, after the head.
    std::string rows() {
        if (ofs_amova_res) ofs_amova_res->flush();
        const std::string text = read_file("amovares.sum");
        return text.substr(std::string(head).size());
    }
};

// A project read through its working copy, prepared as a run prepares it,
// with its document in memory and its side files in the working directory.
struct AmovaRun : fixture::ReadProject {
    AmovaRun(const std::string& text, int permutations,
             const std::function<void(settings&)>& adjust = [](settings&) {})
        : fixture::ReadProject(text) {
        settings& s = project.Settings;
        amova_settings(s, permutations);
        adjust(s);
        s.ResultFile = &document;
        s.ResultFileName = (working_dir() + "doc.htm").c_str();
        s.TreeScriptFileName = (working_dir() + "doc.js").c_str();
        s.RunTimeStamp = "stamp";
        E.echo_stream = &document;
        xmlOutput = false;
        // The names of the distances and the selected batch files.
        initialize_qelevand_global_objects();
        initialize_ran3(-4242);
    }
    ~AmovaRun() { E.echo_stream = nullptr; }
    // Preparation and the genetic-structure pass of the population level.
    void run() {
        prepared = project.make_run_possible();
        if (prepared) project.GenStructCalculations(document);
    }
    std::string doc() const { return document.str(); }
    const amova_results& record() const { return project.amova; }

    std::stringstream document;
    int prepared = 0;
};

// ---------------------------------------------------------------------------
// The textbook AMOVA (nested sums of squared distances, Weir 1996), over every pair of
// gene copies: groups of populations of gene copies, each copy an index into
// the haplotypes that `delta2` compares (the squared distance).

using Copy = int;
using Pop = std::vector<Copy>;
using Group = std::vector<Pop>;

struct Textbook {
    int df[3] = {0, 0, 0};
    double ssd[3] = {0, 0, 0};
    double sigma[3] = {0, 0, 0};
    double ssd_total = 0;
    double total = 0;
    // One group: PhiST; several: PhiCT, PhiSC, PhiST.
    double phi_st = 0, phi_sc = 0, phi_ct = 0;
};

// What the nested formulas need of a structure: the sums of squared
// deviations within populations (ssd_wp), within groups (ssd_wg) and in all,
// and the sums of squared sizes behind the n coefficients.
struct NestedSums {
    double ssd_wp = 0, ssd_wg = 0, ssd_total = 0, N = 0, sum_np2 = 0, sum_Ng2 = 0, sum_np2_over_Ng = 0;
    int P = 0, G = 0;
};

inline Textbook nested_amova(const NestedSums& s) {
    const double N = s.N;
    const int P = s.P, G = s.G;
    Textbook t;
    t.ssd_total = s.ssd_total;
    if (G == 1) {
        t.df[0] = P - 1;
        t.df[1] = static_cast<int>(N) - P;
        t.ssd[0] = t.ssd_total - s.ssd_wp;
        t.ssd[1] = s.ssd_wp;
        const double n = (N - s.sum_np2 / N) / (P - 1);
        t.sigma[1] = s.ssd_wp / t.df[1];
        t.sigma[0] = (t.ssd[0] / t.df[0] - t.sigma[1]) / n;
        t.total = t.sigma[0] + t.sigma[1];
        t.phi_st = t.sigma[0] / t.total;
    } else {
        t.df[0] = G - 1;
        t.df[1] = P - G;
        t.df[2] = static_cast<int>(N) - P;
        t.ssd[0] = t.ssd_total - s.ssd_wg;
        t.ssd[1] = s.ssd_wg - s.ssd_wp;
        t.ssd[2] = s.ssd_wp;
        const double n = (N - s.sum_np2_over_Ng) / (P - G);
        const double n1 = (s.sum_np2_over_Ng - s.sum_np2 / N) / (G - 1);
        const double n2 = (N - s.sum_Ng2 / N) / (G - 1);
        t.sigma[2] = s.ssd_wp / t.df[2];
        t.sigma[1] = (t.ssd[1] / t.df[1] - t.sigma[2]) / n;
        t.sigma[0] = (t.ssd[0] / t.df[0] - t.sigma[2] - n1 * t.sigma[1]) / n2;
        t.total = t.sigma[0] + t.sigma[1] + t.sigma[2];
        t.phi_st = (t.sigma[0] + t.sigma[1]) / t.total;
        t.phi_sc = t.sigma[1] / (t.sigma[1] + t.sigma[2]);
        t.phi_ct = t.sigma[0] / t.total;
    }
    return t;
}

inline Textbook textbook_amova(const std::vector<Group>& groups,
                               const std::function<double(Copy, Copy)>& delta2) {
    auto pairs_over = [&](const std::vector<Copy>& copies) {
        double sum = 0;
        for (std::size_t i = 0; i < copies.size(); ++i)
            for (std::size_t j = i + 1; j < copies.size(); ++j)
                sum += delta2(copies[i], copies[j]);
        return sum;
    };
    NestedSums s;
    std::vector<Copy> all;
    for (const Group& g : groups) {
        std::vector<Copy> in_group;
        double squares = 0;
        for (const Pop& p : g) {
            ++s.P;
            s.ssd_wp += pairs_over(p) / p.size();
            in_group.insert(in_group.end(), p.begin(), p.end());
            squares += double(p.size()) * p.size();
        }
        s.ssd_wg += pairs_over(in_group) / in_group.size();
        all.insert(all.end(), in_group.begin(), in_group.end());
        s.N += in_group.size();
        s.sum_np2 += squares;
        s.sum_Ng2 += double(in_group.size()) * in_group.size();
        s.sum_np2_over_Ng += squares / in_group.size();
    }
    s.G = static_cast<int>(groups.size());
    s.ssd_total = pairs_over(all) / s.N;
    return nested_amova(s);
}

// The same analysis for populations given as counts of haplotypes (haplotype
// index, copies), too many copies to list: pairs of copies are counted per
// pair of haplotypes, in long double.
using Counts = std::vector<std::pair<Copy, double>>;
inline long double pair_sum_of_counts(const Counts& c, const std::function<double(Copy, Copy)>& delta2) {
    long double sum = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        sum += 0.5L * c[i].second * (c[i].second - 1) * delta2(c[i].first, c[i].first);
        for (std::size_t j = i + 1; j < c.size(); ++j)
            sum += static_cast<long double>(c[i].second) * c[j].second * delta2(c[i].first, c[j].first);
    }
    return sum;
}

inline long double size_of_counts(const Counts& c) {
    long double n = 0;
    for (const auto& h : c)
        n += h.second;
    return n;
}

inline Textbook textbook_amova_of_counts(const std::vector<std::vector<Counts>>& groups,
                                         const std::function<double(Copy, Copy)>& delta2) {
    auto pairs_over = [&](const Counts& c) { return pair_sum_of_counts(c, delta2); };
    auto size_of = size_of_counts;
    NestedSums s;
    Counts all;
    long double total_pairs_over_N = 0;
    for (const auto& g : groups) {
        Counts in_group;
        long double squares = 0;
        for (const Counts& p : g) {
            ++s.P;
            s.ssd_wp += static_cast<double>(pairs_over(p) / size_of(p));
            in_group.insert(in_group.end(), p.begin(), p.end());
            squares += size_of(p) * size_of(p);
        }
        const long double n = size_of(in_group);
        s.ssd_wg += static_cast<double>(pairs_over(in_group) / n);
        all.insert(all.end(), in_group.begin(), in_group.end());
        s.N += static_cast<double>(n);
        s.sum_np2 += static_cast<double>(squares);
        s.sum_Ng2 += static_cast<double>(n * n);
        s.sum_np2_over_Ng += static_cast<double>(squares / n);
    }
    total_pairs_over_N = pairs_over(all) / size_of(all);
    s.G = static_cast<int>(groups.size());
    s.ssd_total = static_cast<double>(total_pairs_over_N);
    return nested_amova(s);
}

// The pairwise comparisons alone, with `permutations` asked for and the
// given sections printed.
inline std::function<void(settings&)> pairwise(
    int permutations, bool differences = false,
    const std::function<void(settings&)>& more = [](settings&) {}) {
    return [=](settings& s) {
        s.TaskNumber = TASK_PAIRWISE_FST;
        s.HaplAMOVA = 0;
        s.ComputePairwiseFST = 1;
        s.PrintFstVals = 1;
        s.NumPermutationsFST = permutations;
        s.PrintMissIntermatchs = differences ? 1 : 0;
        s.ComputeDeltaMuSqr = 0;
        s.UnequalPopSizeDiv = 0;
        s.PrintConcestryCoeff = 0;
        s.PrintSlatkinsDist = 0;
        s.FSTSignifLevel = 0.05;
        more(s);
    };
}

// The rows of the matrix printed under `title`: for each row, its numbers
// after the row label (a P value's "+-" and standard deviation dropped).
inline std::vector<std::vector<double>> matrix_after(const std::string& doc, const std::string& title, int rows) {
    std::vector<std::vector<double>> m;
    std::size_t at = doc.find(title);
    if (at == std::string::npos) return m;
    std::istringstream in(doc.substr(at + title.size()));
    std::string line;
    // The column labels come first.
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        if (words >> first && first == "1") break;
    }
    while (static_cast<int>(m.size()) < rows && std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        std::vector<double> row;
        while (words >> word)
            if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-')
                row.push_back(std::stod(word));
        m.push_back(row);
    }
    return m;
}

// Number of sites at which two sequences differ.
inline double differences(const std::string& a, const std::string& b) {
    double d = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        d += a[i] != b[i];
    return d;
}

// The gene copies of the samples in the structure's groups, as indices into
// `sequences`, and the list of those sequences.
struct CopyLayout {
    std::vector<Group> groups;
    std::vector<std::string> sequences;
};
inline CopyLayout gene_copies(const std::vector<Sample>& samples, const Groups& groups) {
    CopyLayout c;
    for (const auto& names : groups) {
        Group g;
        for (const std::string& name : names)
            for (const Sample& s : samples)
                if (s.name == name) {
                    Pop p;
                    for (const Copies& h : s.haplotypes) {
                        // Frequency data: the identifier stands for the content.
                        c.sequences.push_back(h.sequence.empty() ? h.id : h.sequence);
                        for (int k = 0; k < h.count; ++k)
                            p.push_back(static_cast<int>(c.sequences.size()) - 1);
                    }
                    g.push_back(p);
                }
        c.groups.push_back(g);
    }
    return c;
}

// printf into a string.
template <class... Args> std::string format(const char* pattern, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// The tests of an AMOVA of more gene copies than a test moves: refused with
// message 3 and a line naming the copies and the bound; no significance
// lines in the document.
inline void expect_tests_refused(const AmovaRun& r, const char* place, double copies) {
    const std::string log = r.log.text();
    EXPECT_NE(log.find(std::string("from function \"") + place + "\" : too many elements to permute distance matrix"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(format("\tNo permutation test of %.0f gene copies: a test moves at most 10000000 gene copies\n",
                              copies)),
              std::string::npos)
        << log;
    EXPECT_EQ(r.doc().find("Significance tests"), std::string::npos);
}

// The rows of a one-group table for a textbook analysis.
inline std::string one_group_table(const Textbook& t, double N) {
    return format(" Among\n populations%7d%15.3f%15.5f Va%17.2f\n\n", t.df[0], t.ssd[0], t.sigma[0],
                  100 * t.sigma[0] / t.total) +
           format(" Within\n populations%7d%15.3f%15.5f Vb%17.2f\n", t.df[1], t.ssd[1], t.sigma[1],
                  100 * t.sigma[1] / t.total) +
           std::string(70, '-') + format("\n Total%13d%15.3f%15.5f\n", int(N - 1), t.ssd_total, t.total) +
           std::string(70, '-') + format("\n Fixation Index      FST : %12.5f\n", t.phi_st);
}

inline std::string groups_table(const Textbook& t, double N) {
    return format(" Among\n groups%12d%15.3f%15.5f Va%17.2f\n\n", t.df[0], t.ssd[0], t.sigma[0],
                  100 * t.sigma[0] / t.total) +
           format(" Among\n populations\n within\n groups%12d%15.3f%15.5f Vb%17.2f\n\n", t.df[1], t.ssd[1],
                  t.sigma[1], 100 * t.sigma[1] / t.total) +
           format(" Within\n populations%7d%15.3f%15.5f Vc%17.2f\n", t.df[2], t.ssd[2], t.sigma[2],
                  100 * t.sigma[2] / t.total) +
           std::string(70, '-') + format("\n Total%13d%15.3f%15.5f\n", int(N - 1), t.ssd_total, t.total) +
           std::string(70, '-') +
           format("\n Fixation Indices\n      FSC : %12.5f\n      FST : %12.5f\n      FCT : %12.5f\n", t.phi_sc,
                  t.phi_st, t.phi_ct);
}

inline double total_copies(const CopyLayout& c) {
    double N = 0;
    for (const Group& g : c.groups)
        for (const Pop& p : g)
            N += p.size();
    return N;
}

inline bool near_relative(double got, double want, double tolerance = 1e-10) {
    return std::fabs(got - want) <= tolerance * std::max(1.0, std::fabs(want));
}

// "from function "<place>" : <text>" with its tag, as the log writes it.
inline bool logged(const std::string& log, const char* tag, const char* place, int number) {
    const std::string line = std::string("from function \"") + place + "\" : " + E.message(number).c_str();
    const std::size_t at = log.find(line);
    if (at == std::string::npos) return false;
    const std::size_t start = log.rfind('\n', at) + 1;
    return log.substr(start, at - start).find(tag) != std::string::npos;
}

} // namespace amova_fixture

namespace amova_fixture {

// ---------------------------------------------------------------------------
// Individuals of two gene copies each (unphased genotypes), and the textbook
// analysis with the individual as a level of the hierarchy: the sums of
// squared deviations of every set of gene copies (individual, population,
// group, all) over every pair of its copies.

// Allele sizes of a gene copy, one per locus.
using Alleles = std::vector<int>;
struct Individual {
    Alleles first, second;
};
using IndividualPop = std::vector<Individual>;
using IndividualGroup = std::vector<IndividualPop>;
using Delta2 = std::function<double(const Alleles&, const Alleles&)>;

struct GenotypeSample {
    std::string name;
    IndividualPop individuals;
};

// Classes of identical individuals: their number and their two gene copies.
struct CountedGenotype {
    int count;
    Alleles first, second;
};
struct CountedSample {
    std::string name;
    std::vector<CountedGenotype> individuals;
};

// A microsatellite project of unknown gametic phase; a negative size is a
// missing allele. `one_by_one` writes a class of k individuals as k lines of
// count 1.
inline std::string counted_project(const std::vector<CountedSample>& samples, const Groups& groups,
                                   bool one_by_one = false) {
    auto line = [](const Alleles& a) {
        std::string text;
        for (int v : a)
            text += " " + (v < 0 ? std::string("?") : std::to_string(v));
        return text;
    };
    std::string text = "[Profile]\nTitle=\"individuals\"\nNbSamples=" + std::to_string(samples.size()) +
                       "\nDataType=MICROSAT\nGenotypicData=1\nGameticPhase=0\nLocusSeparator=WHITESPACE\n"
                       "MissingData='?'\n[Data]\n[[Samples]]\n";
    for (const CountedSample& s : samples) {
        long long size = 0;
        std::string data;
        int k = 0;
        for (const CountedGenotype& i : s.individuals) {
            size += i.count;
            const std::string copies = line(i.first) + "\n" + line(i.second) + "\n";
            if (one_by_one)
                for (int c = 0; c < i.count; ++c)
                    data += s.name + "_" + std::to_string(++k) + " 1" + copies;
            else
                data += s.name + "_" + std::to_string(++k) + " " + std::to_string(i.count) + copies;
        }
        text += "SampleName=\"" + s.name + "\"\nSampleSize=" + std::to_string(size) + "\nSampleData={\n" + data +
                "}\n";
    }
    return text + structure_text(groups, "individuals");
}

// Individuals one by one.
inline std::string genotype_project(const std::vector<GenotypeSample>& samples, const Groups& groups) {
    std::vector<CountedSample> counted;
    for (const GenotypeSample& s : samples) {
        counted.push_back({s.name, {}});
        for (const Individual& i : s.individuals)
            counted.back().individuals.push_back({1, i.first, i.second});
    }
    return counted_project(counted, groups);
}

// The samples of the structure's groups in structure order.
inline std::vector<IndividualGroup> individual_groups(const std::vector<GenotypeSample>& samples,
                                                     const Groups& groups) {
    std::vector<IndividualGroup> layout;
    for (const auto& names : groups) {
        IndividualGroup g;
        for (const std::string& name : names)
            for (const GenotypeSample& s : samples)
                if (s.name == name) g.push_back(s.individuals);
        layout.push_back(g);
    }
    return layout;
}

// Squared distance between two microsatellite gene copies: the number of
// loci where their sizes differ (mode 0) or the sum of the squared
// differences of their sizes (mode 1).
inline double microsat_delta2(const Alleles& a, const Alleles& b, int mode) {
    double d = 0;
    for (std::size_t l = 0; l < a.size(); ++l) {
        const double x = a[l] - b[l];
        d += mode ? x * x : (x != 0);
    }
    return d;
}

// Sources in table order: one population (among and within individuals),
// one group (among populations, among individuals within populations,
// within individuals) or several (among groups first).
struct IndividualTextbook {
    int sources = 0;
    int df[4] = {0, 0, 0, 0};
    double ssd[4] = {0, 0, 0, 0};
    double sigma[4] = {0, 0, 0, 0};
    double ssd_total = 0, total = 0;
    double FIS = 0, FST = 0, FIT = 0, FSC = 0, FCT = 0;
};

// What the formulas need of the individuals: the sums of squared deviations
// within individuals (wi), within populations (wp) and groups (wg) and in all,
// the gene copies T and the sums of squared sizes behind the n coefficients.
struct IndividualSums {
    double wi = 0, wp = 0, wg = 0, total = 0, T = 0, sum_np2 = 0, sum_ng2 = 0, sum_np2_over_ng = 0;
    int P = 0, G = 0;
};

inline IndividualTextbook individual_amova(const IndividualSums& s) {
    const double wi = s.wi, wp = s.wp, wg = s.wg, T = s.T;
    const double sum_np2 = s.sum_np2, sum_ng2 = s.sum_ng2, sum_np2_over_ng = s.sum_np2_over_ng;
    const int P = s.P, G = s.G;
    const double N = T / 2;
    IndividualTextbook t;
    t.ssd_total = s.total;
    if (P == 1) {
        t.sources = 2;
        t.df[0] = int(N) - 1;
        t.df[1] = int(N);
        t.ssd[0] = t.ssd_total - wi;
        t.ssd[1] = wi;
        t.sigma[1] = wi / N;
        t.sigma[0] = (t.ssd[0] / t.df[0] - t.sigma[1]) / 2;
        t.total = t.sigma[0] + t.sigma[1];
        t.FIS = t.sigma[0] / t.total;
    } else if (G == 1) {
        t.sources = 3;
        t.df[0] = P - 1;
        t.df[1] = int(N) - P;
        t.df[2] = int(N);
        t.ssd[0] = t.ssd_total - wp;
        t.ssd[1] = wp - wi;
        t.ssd[2] = wi;
        const double n = (T - sum_np2 / T) / (P - 1);
        t.sigma[2] = wi / N;
        t.sigma[1] = (t.ssd[1] / t.df[1] - t.sigma[2]) / 2;
        t.sigma[0] = (t.ssd[0] / t.df[0] - t.ssd[1] / t.df[1]) / n;
        t.total = t.sigma[0] + t.sigma[1] + t.sigma[2];
        t.FIS = t.sigma[1] / (t.sigma[1] + t.sigma[2]);
        t.FST = t.sigma[0] / t.total;
        t.FIT = (t.sigma[0] + t.sigma[1]) / t.total;
    } else {
        t.sources = 4;
        t.df[0] = G - 1;
        t.df[1] = P - G;
        t.df[2] = int(N) - P;
        t.df[3] = int(N);
        t.ssd[0] = t.ssd_total - wg;
        t.ssd[1] = wg - wp;
        t.ssd[2] = wp - wi;
        t.ssd[3] = wi;
        double ms[4];
        for (int k = 0; k < 4; ++k)
            ms[k] = t.ssd[k] / t.df[k];
        const double n = (T - sum_np2_over_ng) / (P - G);
        const double n1 = (sum_np2_over_ng - sum_np2 / T) / (G - 1);
        const double n2 = (T - sum_ng2 / T) / (G - 1);
        t.sigma[3] = ms[3];
        t.sigma[2] = (ms[2] - ms[3]) / 2;
        t.sigma[1] = (ms[1] - ms[2]) / n;
        t.sigma[0] = (ms[0] - ms[2] - n1 * t.sigma[1]) / n2;
        t.total = t.sigma[0] + t.sigma[1] + t.sigma[2] + t.sigma[3];
        t.FIS = t.sigma[2] / (t.sigma[2] + t.sigma[3]);
        t.FSC = t.sigma[1] / (t.sigma[1] + t.sigma[2] + t.sigma[3]);
        t.FCT = t.sigma[0] / t.total;
        t.FIT = (t.sigma[0] + t.sigma[1] + t.sigma[2]) / t.total;
    }
    return t;
}

inline IndividualTextbook textbook_amova_individuals(const std::vector<IndividualGroup>& groups, const Delta2& d2) {
    // SSD of a set of gene copies: the sum over its pairs over its size.
    auto ssd = [&](const std::vector<Alleles>& copies) {
        double sum = 0;
        for (std::size_t i = 0; i < copies.size(); ++i)
            for (std::size_t j = i + 1; j < copies.size(); ++j)
                sum += d2(copies[i], copies[j]);
        return sum / copies.size();
    };
    IndividualSums s;
    std::vector<Alleles> all;
    for (const IndividualGroup& g : groups) {
        std::vector<Alleles> in_group;
        double squares = 0;
        for (const IndividualPop& p : g) {
            ++s.P;
            std::vector<Alleles> in_pop;
            for (const Individual& i : p) {
                s.wi += ssd({i.first, i.second});
                in_pop.push_back(i.first);
                in_pop.push_back(i.second);
            }
            s.wp += ssd(in_pop);
            squares += double(in_pop.size()) * in_pop.size();
            in_group.insert(in_group.end(), in_pop.begin(), in_pop.end());
        }
        s.wg += ssd(in_group);
        s.sum_np2 += squares;
        s.sum_ng2 += double(in_group.size()) * in_group.size();
        s.sum_np2_over_ng += squares / in_group.size();
        all.insert(all.end(), in_group.begin(), in_group.end());
    }
    s.T = all.size();
    s.G = static_cast<int>(groups.size());
    s.total = ssd(all);
    return individual_amova(s);
}

// The same for classes of identical individuals, too many to list: each
// class is its number of individuals and the haplotypes (indices for
// delta2) of its two gene copies; pairs of copies are counted per pair of
// haplotypes, in long double.
struct IndividualClass {
    double count;
    Copy first, second;
};
using IndividualClasses = std::vector<IndividualClass>;
inline IndividualTextbook textbook_amova_of_counted_individuals(
    const std::vector<std::vector<IndividualClasses>>& groups, const std::function<double(Copy, Copy)>& delta2) {
    auto copies_of = [](const IndividualClasses& p) {
        Counts c;
        for (const IndividualClass& i : p) {
            c.push_back({i.first, i.count});
            c.push_back({i.second, i.count});
        }
        return c;
    };
    auto size_of = size_of_counts;
    IndividualSums s;
    Counts all;
    for (const auto& g : groups) {
        Counts in_group;
        long double squares = 0;
        for (const IndividualClasses& p : g) {
            ++s.P;
            for (const IndividualClass& i : p)
                s.wi += static_cast<double>(i.count * delta2(i.first, i.second) / 2);
            const Counts c = copies_of(p);
            s.wp += static_cast<double>(pair_sum_of_counts(c, delta2) / size_of(c));
            squares += size_of(c) * size_of(c);
            in_group.insert(in_group.end(), c.begin(), c.end());
        }
        const long double n = size_of(in_group);
        s.wg += static_cast<double>(pair_sum_of_counts(in_group, delta2) / n);
        s.sum_np2 += static_cast<double>(squares);
        s.sum_ng2 += static_cast<double>(n * n);
        s.sum_np2_over_ng += static_cast<double>(squares / n);
        all.insert(all.end(), in_group.begin(), in_group.end());
    }
    s.T = static_cast<double>(size_of(all));
    s.G = static_cast<int>(groups.size());
    s.total = static_cast<double>(pair_sum_of_counts(all, delta2) / size_of(all));
    return individual_amova(s);
}

// The rows of the document's table for a textbook analysis with individuals.
inline std::string individual_table(const IndividualTextbook& t) {
    auto source = [&](const char* title, int k, int df_width, const char* name) {
        return std::string(title) + format(("%" + std::to_string(df_width) + "d%15.3f%15.5f %s%17.2f").c_str(),
                                           t.df[k], t.ssd[k], t.sigma[k], name, 100 * t.sigma[k] / t.total);
    };
    int copies = 0;
    std::string rows;
    if (t.sources == 2) {
        copies = 2 * t.df[1];
        rows = source(" Among\n individuals", 0, 7, "Va") + "\n" + source(" Within\n individuals", 1, 7, "Vb");
    } else if (t.sources == 3) {
        copies = 2 * t.df[2];
        rows = source(" Among\n populations", 0, 7, "Va") + "\n\n" +
               source(" Among\n individuals\n within\n populations", 1, 7, "Vb") + "\n\n" +
               source(" Within\n individuals", 2, 7, "Vc");
    } else {
        copies = 2 * t.df[3];
        rows = source(" Among\n groups", 0, 12, "Va") + "\n\n" +
               source(" Among\n populations\n within\n groups", 1, 12, "Vb") + "\n\n" +
               source(" Among\n individuals\n within\n populations", 2, 7, "Vc") + "\n" +
               source(" Within\n individuals", 3, 7, "Vd");
    }
    rows += "\n" + std::string(70, '-') + format("\n Total%13d%15.3f%15.5f\n", copies - 1, t.ssd_total, t.total) +
            std::string(70, '-');
    if (t.sources == 2) return rows + format("\n Fixation Index     FIS : %12.5f\n", t.FIS) + std::string(70, '-');
    if (t.sources == 3)
        return rows + format("\n Fixation Indices\n      FIS : %12.5f\n      FST : %12.5f\n      FIT : %12.5f\n",
                             t.FIS, t.FST, t.FIT) +
               std::string(70, '-');
    return rows +
           format("\n Fixation Indices\n      FIS : %12.5f\n      FSC : %12.5f\n      FCT : %12.5f\n      FIT : %12.5f\n",
                  t.FIS, t.FSC, t.FCT, t.FIT) +
           std::string(70, '-');
}

} // namespace amova_fixture
