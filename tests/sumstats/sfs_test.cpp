// Site-frequency spectra checked against a naive counter that reads the
// project text itself: it counts the gene copies of each allele at each site
// and builds every spectrum from the definitions, cell by cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/platform.h"
#include "popgen/popgen.h"
#include "sumstats/sfs.h"
#include "support/project_fixture.h"

namespace {

// One sample as the project text gives it: haplotypes with their counts.
struct TextSample {
    std::string name;
    std::vector<std::pair<int, std::vector<std::string>>> entries;
    int copies() const {
        int n = 0;
        for (const auto& e : entries)
            n += e.first;
        return n;
    }
};

// Reads back the samples of a project text written by haplotypic_project.
std::vector<TextSample> parse_samples(const std::string& text) {
    std::vector<TextSample> samples;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SampleName=\"", 0) == 0) {
            samples.push_back({line.substr(12, line.size() - 13), {}});
        } else if (line == "SampleData={") {
            inside = true;
        } else if (line == "}") {
            inside = false;
        } else if (inside) {
            std::istringstream fields(line);
            std::string id;
            int count = 0;
            fields >> id >> count;
            std::vector<std::string> alleles;
            for (std::string a; fields >> a;)
                alleles.push_back(a);
            samples.back().entries.push_back({count, alleles});
        }
    }
    return samples;
}

std::string haplotypic_project(const std::vector<std::pair<std::string, std::string>>& samples) {
    return project_fixture::standard_project(samples, false);
}

// The spectra of the definitions, from the copies of each allele per sample,
// over the sites in order or over the sites `drawn` (a resample).
struct NaiveSpectra {
    explicit NaiveSpectra(const std::vector<TextSample>& samples, std::vector<int> drawn = {}) {
        k = static_cast<int>(samples.size());
        for (const TextSample& s : samples)
            n.push_back(s.copies());
        const std::size_t loci = samples[0].entries[0].second.size();
        daf.assign(k, {});
        maf.assign(k, {});
        for (int p = 0; p < k; ++p) {
            daf[p].assign(n[p] + 1, 0);
            maf[p].assign(n[p] + 1, 0.0);
        }
        int cells = 1;
        for (int p = 0; p < k; ++p)
            cells *= n[p] + 1;
        dsfs.assign(cells, 0.0);
        msfs.assign(cells, 0.0);
        if (drawn.empty())
            for (std::size_t l = 0; l < loci; ++l)
                drawn.push_back(static_cast<int>(l));
        for (std::size_t l = 0; l < loci; ++l) {
            std::set<std::string> alleles;
            for (const TextSample& sample : samples)
                for (const auto& entry : sample.entries)
                    if (entry.second[l] != "?") alleles.insert(entry.second[l]);
            polymorphic += alleles.size() > 1;
            discarded += alleles.size() > 2;
        }
        for (int l : drawn) {
            // copies[p][allele]
            std::vector<std::map<std::string, int>> copies(k);
            std::map<std::string, int> pooled;
            bool missing = false;
            for (int p = 0; p < k; ++p)
                for (const auto& [count, alleles] : samples[p].entries) {
                    if (alleles[l] == "?") {
                        missing = true;
                        continue;
                    }
                    copies[p][alleles[l]] += count;
                    pooled[alleles[l]] += count;
                }
            if (pooled.size() > 2 || missing) continue;
            const bool has_ancestral = pooled.count("0") > 0;
            std::vector<int> derived(k), minor(k), other(k);
            std::string rare = pooled.begin()->first, common = pooled.rbegin()->first;
            if (pooled[rare] > pooled[common]) std::swap(rare, common);
            const bool half = pooled.size() == 2 && pooled[rare] == pooled[common];
            for (int p = 0; p < k; ++p) {
                derived[p] = n[p] - copies[p]["0"];
                minor[p] = pooled.size() == 1 ? 0 : copies[p][rare];
                other[p] = n[p] - minor[p];
            }
            for (int p = 0; p < k; ++p) {
                if (has_ancestral) daf[p][derived[p]] += 1;
                add(maf[p][minor[p]], maf[p][other[p]], half);
            }
            for (int i = 1; i < k; ++i)
                for (int j = 0; j < i; ++j) {
                    auto& jd = joint_daf[{i, j}];
                    auto& jm = joint_maf[{i, j}];
                    jd.resize((n[i] + 1) * (n[j] + 1));
                    jm.resize((n[i] + 1) * (n[j] + 1));
                    if (has_ancestral) jd[derived[i] * (n[j] + 1) + derived[j]] += 1;
                    add(jm[minor[i] * (n[j] + 1) + minor[j]], jm[other[i] * (n[j] + 1) + other[j]], half);
                }
            if (has_ancestral) dsfs[cell(derived)] += 1;
            add(msfs[cell(minor)], msfs[cell(other)], half);
        }
    }
    static void add(double& minor_cell, double& other_cell, bool half) {
        if (half) {
            minor_cell += 0.5;
            other_cell += 0.5;
        } else {
            minor_cell += 1;
        }
    }
    // The last sample's count varies fastest.
    int cell(const std::vector<int>& c) const {
        int index = 0;
        for (int p = 0; p < k; ++p)
            index = index * (n[p] + 1) + c[p];
        return index;
    }
    int k = 0;
    std::vector<int> n;
    std::vector<std::vector<double>> daf, maf;
    std::map<std::pair<int, int>, std::vector<double>> joint_daf, joint_maf;
    std::vector<double> dsfs, msfs;
    int discarded = 0, polymorphic = 0;
};

std::string number(double x) {
    std::ostringstream out;
    out << x;
    return out.str();
}

std::string note(int discarded) {
    return discarded ? "\t(" + std::to_string(discarded) + " sites with multiple mutations were discarded)"
                     : "";
}

std::string label(int p, int c) {
    return "d" + std::to_string(p) + "_" + std::to_string(c);
}

std::string one_sample_file(const NaiveSpectra& e, int p, const std::vector<double>& values) {
    std::string text = "1 observation\n";
    for (int c = 0; c <= e.n[p]; ++c)
        text += (c ? "\t" : "") + label(p, c);
    text += note(e.discarded) + "\n";
    for (int c = 0; c <= e.n[p]; ++c)
        text += (c ? "\t" : "") + number(values[c]);
    return text + "\n";
}

std::string pair_file(const NaiveSpectra& e, int i, int j, const std::vector<double>& values) {
    std::string text = "1 observation\n";
    for (int c = 0; c <= e.n[j]; ++c)
        text += "\t" + label(j, c);
    text += note(e.discarded) + "\n";
    for (int r = 0; r <= e.n[i]; ++r) {
        text += label(i, r);
        for (int c = 0; c <= e.n[j]; ++c)
            text += "\t" + number(values[r * (e.n[j] + 1) + c]);
        text += "\n";
    }
    return text;
}

std::string multi_file(const NaiveSpectra& e, const std::vector<double>& cells) {
    std::string text = "1 observation. No. of demes and sample sizes are on next line" + note(e.discarded) +
                       "\n" + std::to_string(e.k);
    for (int p = 0; p < e.k; ++p)
        text += "\t" + std::to_string(e.n[p]);
    text += "\n";
    for (std::size_t c = 0; c < cells.size(); ++c) {
        char value[32];
        std::snprintf(value, sizeof value, cells[c] == static_cast<int>(cells[c]) ? "%.0f" : "%.1f",
                      cells[c]);
        text += (c ? "\t" : "") + std::string(value);
    }
    return text + "\n";
}

// A project read as a run reads it, its samples analysed for the standard
// indices (which fill the cross-sample allele data base), then the spectra.
struct SpectraRun {
    SpectraRun(const std::string& text, int pop, int joint, int multi, int boots = 0)
        : read(text, TASK_STANDARD_INDICES) {
        PopGenetics::globalAllelicDB.destroy();
        settings& s = read.project.Settings;
        s.ComputePopSFS = pop;
        s.ComputeJointSFS = joint;
        s.ComputeMultiSFS = multi;
        s.NumBootSFS = boots;
        if (read.result) read.project.samples->compute_stuff(&read.project, s);
    }
    void spectra() { read.project.samples->computeAndOutputSFS(read.project.Settings); }
    std::string file(const std::string& name) const { return read_file(folder() + base() + name); }
    bool exists(const std::string& name) const { return file_exists(folder() + base() + name); }
    std::string folder() const { return sfs_detail::results_folder(read.project.Settings); }
    static std::string base() { return sfs_detail::project_base_name(); }
    project_fixture::ReadProject read;
};

// Three samples of 4, 6 and 2 gene copies over seven sites: a half-and-half
// site, a triallelic one, one with a missing copy, a monomorphic "0" and
// three biallelic sites, one of whose minor allele is the ancestral "0".
const std::vector<std::pair<std::string, std::string>> three_samples = {
    {"A", "a1 1 0 0 0 0 1 1 0\na2 2 1 1 ? 0 0 1 0\na3 1 1 2 1 0 0 0 0\n"},
    {"B", "b1 3 0 0 0 0 0 1 0\nb2 2 1 1 1 0 1 1 1\nb3 1 0 0 0 0 0 0 0\n"},
    {"C", "c1 1 1 0 1 0 0 1 1\nc2 1 0 0 0 0 0 1 0\n"}};

} // namespace

TEST(SiteFrequencySpectra, EveryCellEqualsTheNaiveCount) {
    const std::string text = haplotypic_project(three_samples);
    SpectraRun run(text, 1, 1, 1);
    ASSERT_EQ(run.read.result, 1) << run.read.log.text();
    run.spectra();
    const NaiveSpectra expected(parse_samples(text));
    ASSERT_EQ(expected.discarded, 1);
    ASSERT_EQ(expected.n, (std::vector<int>{4, 6, 2}));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(run.file("_DAFpop" + std::to_string(p) + ".obs"),
                  one_sample_file(expected, p, expected.daf[p]));
        EXPECT_EQ(run.file("_MAFpop" + std::to_string(p) + ".obs"),
                  one_sample_file(expected, p, expected.maf[p]));
    }
    for (int i = 1; i < 3; ++i)
        for (int j = 0; j < i; ++j) {
            const std::string pair = std::to_string(i) + "_" + std::to_string(j) + ".obs";
            EXPECT_EQ(run.file("_jointDAFpop" + pair),
                      pair_file(expected, i, j, expected.joint_daf.at({i, j})));
            EXPECT_EQ(run.file("_jointMAFpop" + pair),
                      pair_file(expected, i, j, expected.joint_maf.at({i, j})));
        }
    ASSERT_EQ(expected.dsfs.size(), 105u);
    EXPECT_EQ(run.file("_DSFS.obs"), multi_file(expected, expected.dsfs));
    EXPECT_EQ(run.file("_MSFS.obs"), multi_file(expected, expected.msfs));
    EXPECT_EQ(run.file("_numPolymSites.obs"),
              " 1 observation  (tot num. simulated sites and num. polym. sites on next line)\n7\t" +
                  std::to_string(expected.polymorphic) + "\n");

    const std::string document = run.read.document.str();
    EXPECT_NE(document.find("== Site Frequency Spectrum \n"), std::string::npos);
    EXPECT_NE(
        document.find("Computing SFS over 7 sites\n\nNumber of sites with more than 2 alleles: "
                      "1(which will be discarded from the analyses)\nNumber of fixed derived sites: 0\n"),
        std::string::npos);
    EXPECT_NE(document.find("      " + SpectraRun::base() + "_DAFpop2.obs\t" + SpectraRun::base() +
                            "_MAFpop2.obs\n"),
              std::string::npos);
}

TEST(SiteFrequencySpectra, HalfSiteAddsHalvesAndAMonomorphicSiteFillsClassZero) {
    // Site 1: two "0" and two "1" copies, split 1/1 in the first sample and
    // 2/0 in the second; site 2: "0" everywhere.
    SpectraRun run(haplotypic_project({{"A", "a 1 0 0\nb 1 1 0\n"}, {"B", "c 2 0 0\n"}, {"C", "d 2 1 0\n"}}),
                   1, 0, 0);
    ASSERT_EQ(run.read.result, 1) << run.read.log.text();
    run.spectra();
    // Sample A: one half to class 1 twice (both counts 1) and the
    // monomorphic site to class 0.
    EXPECT_EQ(run.file("_MAFpop0.obs"), "1 observation\nd0_0\td0_1\td0_2\n1\t1\t0\n");
    EXPECT_EQ(run.file("_DAFpop0.obs"), "1 observation\nd0_0\td0_1\td0_2\n1\t1\t0\n");
    EXPECT_EQ(run.file("_MAFpop1.obs"), "1 observation\nd1_0\td1_1\td1_2\n1.5\t0\t0.5\n");
    EXPECT_EQ(run.file("_DAFpop2.obs"), "1 observation\nd2_0\td2_1\td2_2\n1\t0\t1\n");
}

TEST(SiteFrequencySpectra, NucleotideCodesHaveNoAncestralState) {
    // A folder of its own: it checks which files are written.
    CaseDirectory dir(94);
    SpectraRun run(haplotypic_project({{"A", "a 1 A C\nb 1 G C\n"}, {"B", "c 2 A T\n"}}), 1, 1, 1);
    ASSERT_EQ(run.read.result, 1) << run.read.log.text();
    run.spectra();
    EXPECT_FALSE(run.exists("_DAFpop0.obs"));
    EXPECT_FALSE(run.exists("_jointDAFpop1_0.obs"));
    EXPECT_FALSE(run.exists("_DSFS.obs"));
    EXPECT_TRUE(run.exists("_MAFpop0.obs"));
    EXPECT_TRUE(run.exists("_jointMAFpop1_0.obs"));
    EXPECT_TRUE(run.exists("_MSFS.obs"));
    const std::string document = run.read.document.str();
    EXPECT_NE(
        document.find("Impossible to compute derived SFS as ancestral allelic state (\"0\") not found in "
                      "data.\nConsider recoding your data\n\n"),
        std::string::npos);
    EXPECT_NE(document.find("      " + SpectraRun::base() + "_MAFpop0.obs\n"), std::string::npos);
    EXPECT_NE(run.read.log.text().find("\tConsider recoding your data as 0, 1, 2, 3"), std::string::npos);
}

TEST(SiteFrequencySpectra, BootstrapFoldersHoldTheResampledSpectra) {
    // Every site has the same pattern, so every resample equals the data.
    const std::string same = haplotypic_project({{"A", "a 1 0 0 0\nb 1 1 1 1\n"}, {"B", "c 2 1 1 1\n"}});
    for (int round = 0; round < 2; ++round) {
        CaseDirectory dir(round);
        initialize_ran3(-777);
        SpectraRun run(same, 1, 1, 1, 2);
        ASSERT_EQ(run.read.result, 1) << run.read.log.text();
        run.spectra();
        const std::string B = SpectraRun::base();
        for (const char* file : {"_DAFpop1.obs", "_MAFpop0.obs", "_jointDAFpop1_0.obs", "_MSFS.obs"})
            for (int r = 0; r < 2; ++r) {
                const std::string boot =
                    run.folder() + "bootSFS/" + B + "_" + std::to_string(r) + "/" + B + file;
                ASSERT_TRUE(file_exists(boot)) << boot;
                EXPECT_EQ(read_file(boot), run.file(file)) << boot;
            }
        EXPECT_FALSE(file_exists(run.folder() + "bootSFS/" + B + "_0/" + B + "_numPolymSites.obs"));
        EXPECT_TRUE(run.exists("_numPolymSites.obs"));
        EXPECT_NE(
            run.read.document.str().find("   Computing SFS on 2 boostraps of assumed independent sites  "
                                         "(results written in subdirectory \"bootSFS\")\n"),
            std::string::npos);
    }
    // Varied sites: the same seed gives the same resamples.
    const std::string varied = haplotypic_project(three_samples);
    std::vector<std::string> replicate;
    for (int round = 2; round < 4; ++round) {
        CaseDirectory dir(round);
        initialize_ran3(-4242);
        SpectraRun run(varied, 0, 0, 1, 2);
        ASSERT_EQ(run.read.result, 1);
        run.spectra();
        const std::string B = SpectraRun::base();
        replicate.push_back(read_file(run.folder() + "bootSFS/" + B + "_1/" + B + "_MSFS.obs"));
    }
    EXPECT_FALSE(replicate[0].empty());
    EXPECT_EQ(replicate[0], replicate[1]);
}

TEST(SiteFrequencySpectra, AReplicateCountsEachDrawnSite) {
    // The resamples drawn here from the same seed as the spectra's own.
    const std::string text = haplotypic_project(three_samples);
    SpectraRun run(text, 1, 1, 1, 2);
    ASSERT_EQ(run.read.result, 1);
    initialize_ran3(-2024);
    run.spectra();
    initialize_ran3(-2024);
    int32_t one = 1;
    const std::string B = SpectraRun::base();
    for (int r = 0; r < 2; ++r) {
        std::vector<int> drawn(7);
        for (int& site : drawn)
            site = static_cast<int>(7 * ran3(&one));
        const NaiveSpectra expected(parse_samples(text), drawn);
        const std::string folder = run.folder() + "bootSFS/" + B + "_" + std::to_string(r) + "/" + B;
        EXPECT_EQ(read_file(folder + "_MAFpop1.obs"), one_sample_file(expected, 1, expected.maf[1])) << r;
        EXPECT_EQ(read_file(folder + "_DAFpop0.obs"), one_sample_file(expected, 0, expected.daf[0])) << r;
        EXPECT_EQ(read_file(folder + "_jointMAFpop2_1.obs"),
                  pair_file(expected, 2, 1, expected.joint_maf.at({2, 1})));
        EXPECT_EQ(read_file(folder + "_DSFS.obs"), multi_file(expected, expected.dsfs)) << r;
        EXPECT_EQ(read_file(folder + "_MSFS.obs"), multi_file(expected, expected.msfs)) << r;
    }
}

TEST(SiteFrequencySpectra, GroupPassFilesCarryTheirPrefix) {
    SpectraRun run(haplotypic_project(three_samples), 1, 1, 1);
    ASSERT_EQ(run.read.result, 1);
    const std::string R = run.folder(), B = SpectraRun::base();
    const char* const files[] = {"_DAFpop0.obs", "_MAFpop0.obs", "_jointMAFpop1_0.obs", "_DSFS.obs",
                                 "_numPolymSites.obs"};
    // The population pass of the fixture wrote its own files already.
    for (const char* file : files)
        std::filesystem::remove(R + B + file);
    run.read.project.samples->pooled = true;
    run.spectra();
    for (const char* file : files) {
        EXPECT_TRUE(file_exists(R + "gr_" + B + file)) << file;
        EXPECT_FALSE(file_exists(R + B + file)) << file;
    }
}

TEST(SiteFrequencySpectra, TooLargeAMultidimensionalSpectrumIsSkipped) {
    // A folder of its own: it checks which files are written.
    CaseDirectory dir(95);
    // 3 samples of 216 copies: 217^3 = 10,218,313 cells, just above the
    // limit; the other spectra are still written.
    std::vector<std::pair<std::string, std::string>> big;
    for (const char* name : {"A", "B", "C"})
        big.push_back({name, "x 108 0\ny 108 1\n"});
    SpectraRun run(haplotypic_project(big), 1, 0, 1);
    ASSERT_EQ(run.read.result, 1);
    run.spectra();
    EXPECT_FALSE(run.exists("_DSFS.obs"));
    EXPECT_FALSE(run.exists("_MSFS.obs"));
    EXPECT_TRUE(run.exists("_MAFpop2.obs"));
    const std::string line =
        "Multidimensional SFS not computed: 10218313 cells, more than the limit of 10000000 cells";
    EXPECT_NE(run.read.document.str().find(line), std::string::npos);
    EXPECT_NE(run.read.log.text().find(line), std::string::npos);
}

TEST(SiteFrequencySpectra, CellsPastEveryCountAreNamedBySamplesAndTheLimit) {
    CaseDirectory dir(96);
    // 3 samples of 2,200,000 copies: 2,200,001^3 cells pass the 64-bit
    // range. No count of cells can be said, nor the largest 64-bit number
    // that stood for it: the samples and the limit are.
    std::vector<std::pair<std::string, std::string>> big;
    for (const char* name : {"A", "B", "C"})
        big.push_back({name, "x 1100000 0\ny 1100000 1\n"});
    SpectraRun run(haplotypic_project(big), 1, 0, 1);
    ASSERT_EQ(run.read.result, 1);
    run.spectra();
    EXPECT_FALSE(run.exists("_DSFS.obs"));
    const std::string line = "Multidimensional SFS not computed: 3 samples, more cells (the product of their "
                             "gene copies plus one) than the limit of 10000000 cells\n";
    EXPECT_NE(run.read.document.str().find(line), std::string::npos) << run.read.document.str();
    EXPECT_NE(run.read.log.text().find(line), std::string::npos);
    EXPECT_EQ(run.read.log.text().find("9223372036854775807"), std::string::npos);
}

namespace {

// The text of a spectrum file of sample p of n copies, or of samples i and j
// of ni and nj copies, whose cells are 0 except those listed (index, value).
using Cells = std::map<std::size_t, double>;
std::string one_sample_text(int p, int n, const Cells& cells) {
    std::string text = "1 observation\n";
    for (int c = 0; c <= n; ++c)
        text += (c ? "\t" : "") + label(p, c);
    text += "\n";
    for (int c = 0; c <= n; ++c) {
        if (c) text += '\t';
        text += cells.count(c) ? number(cells.at(c)) : "0";
    }
    return text + "\n";
}

std::string pair_text(int i, int ni, int j, int nj, const Cells& cells) {
    std::string text = "1 observation\n";
    for (int c = 0; c <= nj; ++c)
        text += "\t" + label(j, c);
    text += "\n";
    for (int r = 0; r <= ni; ++r) {
        text += label(i, r);
        for (int c = 0; c <= nj; ++c) {
            const std::size_t at = static_cast<std::size_t>(r) * (nj + 1) + c;
            text += cells.count(at) ? "\t" + number(cells.at(at)) : "\t0";
        }
        text += "\n";
    }
    return text;
}

std::string too_large_line(const std::string& what, const std::string& cells) {
    return "   " + what + " not computed: " + cells + " cells, more than the limit of 10000000 cells";
}

} // namespace

TEST(SiteFrequencySpectra, TooLargeSpectraOfOneSampleOrOnePairAreSkipped) {
    // A folder of its own: it checks which files are written.
    CaseDirectory dir(91);
    // A sample of 2,000,000,000 copies would need as many classes: its
    // spectra, the pairs it belongs to and the spectrum of all samples are
    // skipped, without memory for them, and the small ones are written.
    // At the one site the minor allele is "1": 1,000,000,002 copies.
    const std::string text = haplotypic_project(
        {{"A", "x 1000000000 0\ny 1000000000 1\n"}, {"B", "a 2 0\nb 1 1\n"}, {"C", "c 1 0\nd 1 1\n"}});
    SpectraRun run(text, 1, 1, 1);
    ASSERT_EQ(run.read.result, 1) << run.read.log.text();
    run.spectra();
    for (const char* absent : {"_DAFpop0.obs", "_MAFpop0.obs", "_jointDAFpop1_0.obs", "_jointMAFpop1_0.obs",
                               "_jointDAFpop2_0.obs", "_jointMAFpop2_0.obs", "_DSFS.obs", "_MSFS.obs"})
        EXPECT_FALSE(run.exists(absent)) << absent;
    // One derived (and minor) copy in B and in C.
    for (const char* kind : {"_DAFpop", "_MAFpop"}) {
        EXPECT_EQ(run.file(kind + std::string("1.obs")), one_sample_text(1, 3, {{1, 1}}));
        EXPECT_EQ(run.file(kind + std::string("2.obs")), one_sample_text(2, 2, {{1, 1}}));
    }
    for (const char* kind : {"_jointDAFpop2_1.obs", "_jointMAFpop2_1.obs"})
        EXPECT_EQ(run.file(kind), pair_text(2, 2, 1, 3, {{1 * 4 + 1, 1}}));

    // Each skipped spectrum once, in the document and in the log, in the
    // place of its file names.
    const std::string B = SpectraRun::base();
    const std::string document = run.read.document.str();
    const std::string log = run.read.log.text();
    const std::string lines[] = {too_large_line("SFS of sample 0", "2000000001"),
                                 too_large_line("Joint SFS of samples 1 and 0", "8000000004"),
                                 too_large_line("Joint SFS of samples 2 and 0", "6000000003"),
                                 too_large_line("Multidimensional SFS", "24000000012")};
    for (const std::string& line : lines) {
        EXPECT_NE(document.find(line + "\n"), std::string::npos) << line;
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_NE(document.find("Computing population specific SFS files ... \n" + lines[0] + "\n      " + B +
                            "_DAFpop1.obs\t" + B + "_MAFpop1.obs\n"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("Computing pairwise joint SFS files ... \n" + lines[1] + "\n" + lines[2] +
                            "\n      " + B + "_jointDAFpop2_1.obs\t" + B + "_jointMAFpop2_1.obs\n"),
              std::string::npos)
        << document;
}

TEST(SiteFrequencySpectra, JointSpectraBeyondTheLimitAreSkipped) {
    // A folder of its own: it checks which files are written.
    CaseDirectory dir(92);
    // Two samples of 10,000 copies: 10001 x 10001 cells for their pair,
    // more than the limit; their pairs with a small third sample are
    // written. The minor allele "1" has 10,000 copies, 5,000 in A and B.
    const std::string text = haplotypic_project(
        {{"A", "x 5000 0\ny 5000 1\n"}, {"B", "x 5000 0\ny 5000 1\n"}, {"C", "c 2 0\n"}});
    SpectraRun run(text, 0, 1, 0);
    ASSERT_EQ(run.read.result, 1) << run.read.log.text();
    run.spectra();
    EXPECT_FALSE(run.exists("_jointDAFpop1_0.obs"));
    EXPECT_FALSE(run.exists("_jointMAFpop1_0.obs"));
    for (const char* kind : {"_jointDAFpop", "_jointMAFpop"}) {
        EXPECT_EQ(run.file(kind + std::string("2_0.obs")), pair_text(2, 2, 0, 10000, {{5000, 1}}));
        EXPECT_EQ(run.file(kind + std::string("2_1.obs")), pair_text(2, 2, 1, 10000, {{5000, 1}}));
    }
    const std::string line = too_large_line("Joint SFS of samples 1 and 0", "100020001");
    EXPECT_NE(run.read.document.str().find(line + "\n"), std::string::npos);
    EXPECT_NE(run.read.log.text().find(line), std::string::npos);
}

TEST(SiteFrequencySpectra, JointSpectraOfTooManyPairsAreSkipped) {
    // 45 samples make 990 pairs, whose 1980 files are written; 46 make 1035,
    // more than the limit: no joint spectrum, one note, and the other
    // spectra as before. Sample p holds one derived copy in p + 2.
    for (const int k : {45, 46}) {
        SCOPED_TRACE(k);
        // A folder of its own: it counts the files written.
        CaseDirectory dir(k);
        std::vector<std::pair<std::string, std::string>> samples;
        for (int p = 0; p < k; ++p)
            samples.push_back({"S" + std::to_string(p), "a " + std::to_string(p + 1) + " 0\nb 1 1\n"});
        SpectraRun run(haplotypic_project(samples), 1, 1, 0);
        ASSERT_EQ(run.read.result, 1) << run.read.log.text();
        run.spectra();
        int joint_files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(run.folder()))
            joint_files += entry.path().filename().string().find("_joint") != std::string::npos;
        const int pairs = k * (k - 1) / 2;
        const std::string line = "   Joint SFS not computed: " + std::to_string(pairs) +
                                 " pairs of samples, more than the limit of 1000 pairs";
        const std::string document = run.read.document.str();
        if (k == 45) {
            EXPECT_EQ(joint_files, 2 * pairs);
            EXPECT_EQ(run.file("_jointDAFpop44_43.obs"), pair_text(44, 46, 43, 45, {{1 * 46 + 1, 1}}));
            EXPECT_EQ(document.find("not computed"), std::string::npos);
        } else {
            EXPECT_EQ(joint_files, 0);
            EXPECT_NE(document.find("Computing pairwise joint SFS files ... \n" + line + "\n"),
                      std::string::npos)
                << document;
            EXPECT_NE(run.read.log.text().find(line), std::string::npos);
        }
        EXPECT_EQ(run.file("_DAFpop" + std::to_string(k - 1) + ".obs"),
                  one_sample_text(k - 1, k + 1, {{1, 1}}));
        EXPECT_TRUE(run.exists("_numPolymSites.obs"));
    }
}

TEST(SiteFrequencySpectra, PairsTooManyForOnePassAreFilledInSeveral) {
    // A folder of its own: it checks which files are written.
    CaseDirectory dir(93);
    // Three samples of 1843 copies: 1844^2 = 3,400,336 cells a pair, the
    // three pairs more than the limit together, so that they are filled in
    // more than one pass over the sites. Site 1: "1" is the minor allele
    // (844 copies), derived in 843 copies of A and 1 of C; site 2: "1" in
    // the 1843 copies of A alone.
    const std::string text = haplotypic_project(
        {{"A", "a 1000 0 1\nb 843 1 1\n"}, {"B", "c 1843 0 0\n"}, {"C", "d 1 1 0\ne 1842 0 0\n"}});
    SpectraRun run(text, 1, 1, 0);
    ASSERT_EQ(run.read.result, 1) << run.read.log.text();
    run.spectra();
    constexpr int n = 1843;
    const std::size_t columns = n + 1;
    const std::map<std::pair<int, int>, Cells> expected = {
        {{1, 0}, {{0 * columns + 843, 1}, {0 * columns + 1843, 1}}},
        {{2, 0}, {{1 * columns + 843, 1}, {0 * columns + 1843, 1}}},
        {{2, 1}, {{1 * columns + 0, 1}, {0 * columns + 0, 1}}}};
    for (const auto& [pair, cells] : expected) {
        const std::string name = std::to_string(pair.first) + "_" + std::to_string(pair.second) + ".obs";
        EXPECT_EQ(run.file("_jointDAFpop" + name), pair_text(pair.first, n, pair.second, n, cells)) << name;
        EXPECT_EQ(run.file("_jointMAFpop" + name), pair_text(pair.first, n, pair.second, n, cells)) << name;
    }
    EXPECT_EQ(run.file("_MAFpop0.obs"), one_sample_text(0, n, {{843, 1}, {1843, 1}}));
    EXPECT_EQ(run.file("_MAFpop1.obs"), one_sample_text(1, n, {{0, 2}}));
    EXPECT_EQ(run.file("_DAFpop2.obs"), one_sample_text(2, n, {{1, 1}, {0, 1}}));
    EXPECT_EQ(run.read.document.str().find("not computed"), std::string::npos);
}

TEST(SiteFrequencySpectra, CoordinatesCountCellsIn64Bits) {
    // 18 samples of 10 copies: 11^18 cells, far beyond 32 bits.
    constexpr int k = 18;
    std::vector<std::pair<std::string, std::string>> many;
    for (int p = 0; p < k; ++p)
        many.push_back({"S" + std::to_string(p), "x 10 0\n"});
    project_fixture::ReadProject read(haplotypic_project(many));
    ASSERT_EQ(read.result, 1);
    TSFSCoord row_major, column_major;
    row_major.initDadiLike(read.project.samples);
    column_major.init(read.project.samples);
    int64_t cells = 1;
    for (int p = 0; p < k; ++p)
        cells *= 11;
    EXPECT_EQ(row_major.cells(), cells);
    for (int p = 0; p < k; ++p) {
        row_major.coordinates.Add(10);
        column_major.coordinates.Add(p == 0 ? 1 : 0);
    }
    EXPECT_EQ(row_major.linear_index(), cells - 1);
    EXPECT_EQ(column_major.linear_index(), 1);
    EXPECT_EQ(row_major.strides[0], cells / 11);
}

TEST(SiteFrequencySpectra, SiteHelpers) {
    TLocus locus;
    auto allele = [&](const char* name, double count) {
        TAllele* a = new TAllele;
        a->name = name;
        a->count = count;
        locus.alleles.Add(a);
    };
    allele("1", 3);
    allele("?", 2);
    allele("0", 0.5);
    EXPECT_EQ(numberOfRealAlleles(locus, '?'), 2);
    // An ancestral count below one copy after truncation: fixed derived.
    EXPECT_EQ(fixedDerivedAllele(locus, '?'), 1);
    allele("2", 0);
    allele("00", 1);
    EXPECT_EQ(numberOfRealAlleles(locus, '?'), 3);
    EXPECT_EQ(fixedDerivedAllele(locus, '?'), 0);

    initialize_ran3(-99);
    std::vector<int> order(1000);
    bootstrapLoci(order.data(), 1000);
    initialize_ran3(-99);
    int32_t one = 1;
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(order[i], static_cast<int>(1000 * ran3(&one))) << i;
}
