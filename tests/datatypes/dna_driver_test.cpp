// The DNA sample's analysis driver run on small projects: its sections,
// notices and batch rows, with every number checked against a value worked
// in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "datatypes/sample_driver.h"
#include "foundation/public.h"
#include "sample_fixture.h"
#include "settings/glbobj.h"
#include "support/textbook.h"

using fixture::Haplotype;

namespace {
// A batch summary file opened for a test, closed and forgotten after it.
class SummaryRow {
  public:
    SummaryRow(int& flag, output_file*& stream, const char* file)
        : flag_(flag), stream_(stream), file_(file) {
        flag_ = 1;
        stream_ = new output_file(file, output_mode::replace);
    }
    ~SummaryRow() {
        delete stream_;
        stream_ = nullptr;
        flag_ = 0;
    }
    // What the driver wrote, the file closed first.
    std::string text() {
        stream_->flush();
        return read_file(file_);
    }
    // The tab-separated fields of the row (the row's line end kept apart).
    std::vector<std::string> fields() {
        std::string row = text();
        std::vector<std::string> f;
        std::size_t start = 0;
        for (std::size_t tab; (tab = row.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(row.substr(start, tab - start));
        f.push_back(row.substr(start));
        return f;
    }

  private:
    int& flag_;
    output_file*& stream_;
    std::string file_;
};

// One DNA sample of a project, driven with the given task mask.
struct Driven {
    explicit Driven(const std::vector<Haplotype>& haplotypes, int tasks, const char* name = "s0")
        : read(with_name(fixture::project_text(fixture::dna_profile(), {haplotypes}), name)) {
        fixture::prepare_driver_run(read, tasks, out);
        initialize_ran3(-9);
    }
    static std::string with_name(std::string text, const char* name) {
        const std::size_t at = text.find("SampleName=\"s0\"");
        return text.replace(at, 15, std::string("SampleName=\"") + name + "\"");
    }
    std::string run() {
        read.dna().test_methods(read.project.Settings);
        return out.str();
    }
    settings& s() { return read.project.Settings; }
    PopulDNA& dna() { return read.dna(); }
    std::string prefix() const { return "\"" + std::string(settings::input_file.c_str()) + "\"\t\"s0\"\t"; }

    fixture::ReadProject read;
    std::stringstream out;
};

// The number printed after `label`.
double value_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return NAN;
    return std::stod(text.substr(at + label.size()));
}

double a1(int n) {
    return textbook::harmonic(n, 1);
}

// Mean number of differences over every pair of gene copies.
double mean_pairwise(const std::vector<Haplotype>& haplotypes) {
    return fixture::mean_over_copy_pairs(haplotypes, [](const std::string& a, const std::string& b) {
        double d = 0;
        for (std::size_t s = 0; s < a.size(); ++s)
            d += a[s] != b[s];
        return d;
    });
}
// Two individuals of unknown gametic phase, typed at four sites.
std::string unknown_phase_project() {
    const std::string text =
        "[Profile]\nTitle=\"g\"\nNbSamples=1\n" + fixture::dna_profile() +
        "GameticPhase=0\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\nSampleData={\n"
        "i1 1 CCGA\n   ACGA\ni2 1 GCGA\n   ACGT\n}\n";
    return std::string(text).replace(text.find("GenotypicData=0"), 15, "GenotypicData=1");
}
} // namespace

TEST(DnaDriver, SampleHeaderAndHeadingsCarryTheEscapedName) {
    Driven d({{"ACGT", 2}, {"ACGA", 1}}, TASK_STANDARD_INDICES, "a<b&c'd>");
    const std::string text = d.run();
    EXPECT_NE(text.find("\n== Sample : \ta&lt;b&amp;c&#39;d&gt;\n"), std::string::npos);
    EXPECT_NE(text.find("\n== Standard diversity indices : (a&lt;b&amp;c&#39;d&gt;)\n"), std::string::npos);
    EXPECT_EQ(text.find("a<b"), std::string::npos);
}

TEST(DnaDriver, AStopRequestEndsTheDriverBeforeItsFirstSection) {
    Driven d({{"ACGT", 2}, {"ACGA", 1}}, TASK_STANDARD_INDICES | TASK_MOLECULAR_DIVERSITY);
    d.s().StopFlag = 1;
    const std::string text = d.run();
    EXPECT_NE(text.find("== Sample : \ts0"), std::string::npos);
    EXPECT_EQ(text.find("Standard diversity"), std::string::npos);
    EXPECT_EQ(text.find("Molecular diversity"), std::string::npos);
}

TEST(DnaDriver, GeneDiversityRowEndsWithNeisUnbiasedDiversity) {
    const std::vector<Haplotype> h = {{"ACGTAC", 5}, {"ACGTTC", 3}, {"TCGTTC", 2}};
    SummaryRow row(_GENE_DIVERSITY_, ofs_gen_div, "gen_div.sum");
    Driven d(h, TASK_STANDARD_INDICES);
    const std::string text = d.run();
    const double n = 10, sum_p2 = 0.25 + 0.09 + 0.04;
    const double diversity = n / (n - 1) * (1 - sum_p2);
    EXPECT_NEAR(value_after(text, "Gene diversity           : "), diversity, 5e-5);
    const std::vector<std::string> f = row.fields();
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(row.text().rfind(d.prefix(), 0), 0u);
    EXPECT_EQ(std::vector<std::string>(f.begin() + 2, f.begin() + 7),
              (std::vector<std::string>{"10", "3", "6", "6", "2"}));
    EXPECT_NEAR(std::stod(f[7]), diversity, 1e-6);
    EXPECT_EQ(f[7].back(), '\n');
}

TEST(DnaDriver, MolecularDiversityFromEveryPairOfGeneCopies) {
    const std::vector<Haplotype> h = {
        {"ACGTACGTAC", 4}, {"ACGTTCGTAC", 3}, {"TCGTTCGAAC", 2}, {"ACCTACGTAG", 1}};
    Driven d(h, TASK_MOLECULAR_DIVERSITY);
    const std::string text = d.run();
    const double k = mean_pairwise(h);
    EXPECT_NEAR(value_after(text, "Mean number of pairwise differences          : "), k, 5e-7);
    EXPECT_NEAR(value_after(text, "Nucleotide diversity (average over loci)     : "), k / 10, 5e-7);
    // Segregating sites: positions 1, 3, 5, 8 and 10.
    EXPECT_NEAR(value_after(text, "Theta(S) : "), 5 / a1(10), 5e-7);
    EXPECT_NEAR(value_after(text, "Theta(Pi) : "), k, 5e-7);
}

// Two sequences of ten sites that differ at site 5 (A against T) and whose
// site 10 is missing in the second. The missing site is no difference:
// with a level of missing data that keeps it (one copy of two, 0.5) the
// number of differences is 1 over L = 10 usable sites; the per-site methods
// count it as a compared site without a difference (p-distance 1/10, Jukes
// and Cantor's correction of it), except Tamura's, which leaves it out (one
// transversion in 9 sites, with the sample's G+C content 9/19 of its 19
// bases). With the default level the site is not usable: L = 9.
TEST(DnaDriver, AMissingSiteIsNoDifferenceInTheMeanOfPairwiseDifferences) {
    const std::vector<Haplotype> h = {{"ACGTACGTAC", 1}, {"ACGTTCGTA?", 1}};
    auto jukes_cantor = [](double p) { return -0.75 * std::log(1 - 4.0 / 3 * p); };
    const double G = 9.0 / 19, t = 2 * G * (1 - G);
    const double tamura = -t * std::log(1 - 1.0 / 9) - 0.5 * (1 - t) * std::log(1 - 2.0 / 9);
    struct Case {
        int method;
        double level;
        int L;
        double pi;
    };
    const Case cases[] = {{0, 0.5, 10, 1.0},
                          {3, 0.5, 10, 1.0},
                          {1, 0.5, 10, 10 * jukes_cantor(0.1)},
                          {5, 0.5, 10, 10 * tamura},
                          {0, 0.05, 9, 1.0},
                          {3, 0.05, 9, 1.0},
                          {1, 0.05, 9, 9 * jukes_cantor(1.0 / 9)}};
    for (const Case& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + ", level " + std::to_string(c.level));
        Driven d(h, TASK_MOLECULAR_DIVERSITY);
        d.s().DistanceMethod = c.method;
        d.s().AllowedLevelOfMissingData = c.level;
        const std::string text = d.run();
        EXPECT_EQ(value_after(text, "\nNumber of usable nucleotide sites            : "), c.L);
        EXPECT_NEAR(value_after(text, "Mean number of pairwise differences          : "), c.pi, 5e-7);
        EXPECT_NEAR(value_after(text, "Nucleotide diversity (average over loci)     : "), c.pi / c.L, 5e-7);
    }
    // The haplotype-level gene diversity takes the haplotypes as the sample
    // lists them: one that differs from another only where it is missing is
    // a haplotype of its own. Copies 2 and 1 of two haplotypes: Nei's
    // n/(n - 1)(1 - sum p^2) = 3/2 (1 - 5/9) = 2/3, not the 0 of one.
    Driven d({{"ACGTACGTAC", 2}, {"ACGTACGTA?", 1}}, TASK_STANDARD_INDICES);
    d.s().AllowedLevelOfMissingData = 0.5;
    EXPECT_NEAR(value_after(d.run(), "Gene diversity           : "), 2.0 / 3, 5e-5);
}

TEST(DnaDriver, ThetaRowsBeginWithThePrefixWhenAllCopiesDiffer) {
    const std::vector<Haplotype> h = {{"ACGT", 1}, {"ACGA", 1}, {"TCGA", 1}};
    SummaryRow row(_THETA_, ofs_theta, "theta.sum");
    Driven d(h, TASK_MOLECULAR_DIVERSITY);
    const std::string text = d.run();
    EXPECT_NE(text.find("\nUnable to compute Theta(Hom) when all gene copies are different\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nUnable to compute Theta(k) when all gene copies are different\n"),
              std::string::npos);
    const std::vector<std::string> f = row.fields();
    ASSERT_EQ(f.size(), 7u);
    EXPECT_EQ(row.text().rfind(d.prefix(), 0), 0u);
    // Six significant digits, as the stream writes them.
    EXPECT_NEAR(std::stod(f[2]), 2 / a1(3), 5e-6);
    EXPECT_EQ(f[3], "(S)");
    EXPECT_NEAR(std::stod(f[4]), mean_pairwise(h), 5e-6);
    EXPECT_EQ(f[5], "(Pi)");
    EXPECT_EQ(f[6], "\n");
}

TEST(DnaDriver, MismatchRowsHoldTheirHeadsColumns) {
    // Each row: prefix (2), method, gamma, mean, variance, the model's
    // values ("none" where it did not run) and the classes 0 .. D.
    struct Case {
        bool demographic;
        int spatial; // MismatchSpatialExpNumParams; 0: no spatial fit
        bool identical;
    };
    const std::vector<Haplotype> varied = {{"ACGTACGTAC", 4}, {"ACGTTCGTAC", 3}, {"TCGTTCGAAC", 2}};
    const std::vector<Haplotype> same = {{"ACGTACGTAC", 5}};
    int k = 0;
    for (const Case c : {Case{true, 2, false}, Case{false, 3, false}, Case{true, 4, false},
                         Case{true, 2, true}, Case{false, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.demographic << " " << c.spatial << " " << c.identical);
        CaseDirectory dir(k++);
        SummaryRow sudden(_MISMATCH_, ofs_mismatch, "mismatch.sum");
        SummaryRow sp3(_MISMATCH_, ofs_mismatch_sp3, "mismatch_sp3.sum");
        SummaryRow sp4(_MISMATCH_, ofs_mismatch_sp4, "mismatch_sp4.sum");
        SummaryRow only(_MISMATCH_, ofs_only_mismatch, "only_mismatch_sp.txt");
        Driven d(c.identical ? same : varied, TASK_MISMATCH);
        d.s().MismatchDemogExp = c.demographic;
        d.s().MismatchSpatialExp = c.spatial != 0;
        d.s().MismatchSpatialExpNumParams = c.spatial;
        const std::string text = d.run();
        // Classes: pairs at 0 .. 3 differences (or all 10 pairs at 0).
        const std::vector<std::string> classes =
            c.identical ? std::vector<std::string>{"10"} : std::vector<std::string>{"10", "12", "6", "8"};
        const bool fitted = !c.identical;
        auto check = [&](SummaryRow& row, std::vector<std::string> values) {
            const std::vector<std::string> f = row.fields();
            ASSERT_EQ(f.size(), 2 + 4 + values.size() + classes.size() + 1);
            EXPECT_EQ(f[2], "#Diff");
            EXPECT_EQ(f[3], " inf");
            for (std::size_t i = 0; i < values.size(); ++i)
                if (values[i] == "none")
                    EXPECT_EQ(f[6 + i], "none") << i;
                else
                    EXPECT_NO_THROW(std::stod(f[6 + i])) << i;
            for (std::size_t i = 0; i < classes.size(); ++i)
                EXPECT_EQ(f[6 + values.size() + i], classes[i]);
            EXPECT_EQ(f.back(), "\n");
        };
        const char* v = "value";
        check(sudden, c.demographic && fitted ? std::vector<std::string>{v, v, v}
                                              : std::vector<std::string>{"none", "none", "none"});
        const bool three = fitted && (c.spatial == 3 || c.spatial == 2);
        const bool four = fitted && (c.spatial == 4 || c.spatial == 2);
        check(sp3,
              three ? std::vector<std::string>{v, v, v} : std::vector<std::string>{"none", "none", "none"});
        check(sp4, four ? std::vector<std::string>{v, v, v, v}
                        : std::vector<std::string>{"none", "none", "none", "none"});
        const std::vector<std::string> f = only.fields();
        ASSERT_EQ(f.size(), 2 + classes.size() + 1);
        if (c.identical) {
            for (const char* model : {"sudden", "spatial"}) {
                const bool asked = model[1] == 'u' ? c.demographic : c.spatial != 0;
                const std::string block =
                    std::string("\nParameters estimated under the ") + model + " expansion model:";
                const std::size_t at = text.find(block);
                ASSERT_EQ(at != std::string::npos, asked);
                if (asked) {
                    EXPECT_NE(text.find("    The variance of the mismatch distribution is to small,\n"
                                        "    no demographic parameters can be estimated.",
                                        at),
                              std::string::npos);
                }
            }
        }
    }
}

TEST(DnaDriver, MismatchMeanAndVarianceOfEveryPair) {
    const std::vector<Haplotype> h = {{"ACGTACGTAC", 4}, {"ACGTTCGTAC", 3}, {"TCGTTCGAAC", 2}};
    Driven d(h, TASK_MISMATCH);
    d.s().MismatchDemogExp = true;
    const std::string text = d.run();
    // 36 pairs: 10 at 0, 12 at 1, 6 at 2, 8 at 3 differences.
    const double mean = (12 + 12 + 24) / 36.0;
    const double variance = (12 + 24 + 72 - 36 * mean * mean) / 35.0;
    EXPECT_NEAR(value_after(text, "Mismatch observed mean              : "), mean, 5e-4);
    EXPECT_NEAR(value_after(text, "Mismatch observed variance          : "), variance, 5e-4);
    EXPECT_NE(text.find("\nTau                                 : "), std::string::npos);
    EXPECT_NE(text.find("        #Diff     Observed    Model Freq.\n"), std::string::npos);
    EXPECT_NE(text.find("Distance method : Pairwise difference (no Gamma correction)\n\n"),
              std::string::npos);
}

TEST(DnaDriver, OneHaplotypeGetsTheNeutralityNotices) {
    SummaryRow fu(_FU_FS_, ofs_fu_fs, "fu_fs.sum");
    Driven d({{"ACGTACGTAC", 6}}, TASK_EWENS_WATTERSON | TASK_FU_FS | TASK_TAJIMA);
    d.s().NumSimulFuTest = 20;
    const std::string text = d.run();
    EXPECT_NE(text.find("Warning: Ewens-Watterson's test of selective neutrality cannot be performed \n"
                        "when there is a single haplotype in the sample. Skipping task...\n"),
              std::string::npos);
    EXPECT_NE(text.find("Fu's Fs test cannot be computed if only one allele in sample\n"), std::string::npos);
    EXPECT_EQ(d.dna().fu_Fs, 0.0);
    EXPECT_EQ(d.dna().fu_P, -1.0);
    EXPECT_EQ(fu.text(), "");
    EXPECT_NE(text.find("Tajima's D                            :  0.00000\n"), std::string::npos);
}

TEST(DnaDriver, NoReplicatesNoSimulationBlocks) {
    SummaryRow tajima(_TAJIMA_, ofs_tajima, "tajima.sum");
    SummaryRow fu(_FU_FS_, ofs_fu_fs, "fu_fs.sum");
    const std::vector<Haplotype> h = {{"ACGTACGTAC", 4}, {"ACGTTCGTAC", 3}, {"TCGTTCGAAC", 2}};
    Driven d(h, TASK_TAJIMA | TASK_FU_FS);
    const std::string text = d.run();
    EXPECT_EQ(text.find("No. of simulations"), std::string::npos);
    EXPECT_EQ(d.dna().fu_P, -1.0);
    // Tajima's row ends after the beta P value, Fu's after Fs.
    EXPECT_EQ(tajima.fields().size(), 8u);
    EXPECT_EQ(fu.fields().size(), 6u);
    // Tajima's (1989) D worked from S = 3 and the mean of every pair.
    const int n = 9;
    const double S = 3, pi = mean_pairwise(h), A1 = a1(n);
    double A2 = 0;
    for (int i = 1; i < n; ++i)
        A2 += 1.0 / (i * i);
    const double b1 = (n + 1.0) / (3.0 * (n - 1)), b2 = 2.0 * (n * n + n + 3.0) / (9.0 * n * (n - 1));
    const double c1 = b1 - 1 / A1, c2 = b2 - (n + 2.0) / (A1 * n) + A2 / (A1 * A1);
    const double e1 = c1 / A1, e2 = c2 / (A1 * A1 + A2);
    const double D = (pi - S / A1) / std::sqrt(e1 * S + e2 * S * (S - 1));
    EXPECT_NEAR(value_after(text, "Tajima's D                            : "), D, 5e-6);
}

TEST(DnaDriver, SimulatedThetaMatchesTheObservedOne) {
    // 20 sequences of 1,000 sites: the coalescent replicates are drawn with
    // theta = Theta(S), so the mean of their Theta(S) estimates it within a
    // few standard errors.
    std::string base;
    for (int i = 0; i < 1000; ++i)
        base += "ACGT"[(i * 7 + i / 13) % 4];
    std::vector<Haplotype> h;
    for (int i = 0; i < 20; ++i) {
        std::string s = base;
        for (int m = 0; m < 3; ++m) {
            const std::size_t site = static_cast<std::size_t>((i * 97 + m * 331) % 1000);
            s[site] = s[site] == 'A' ? 'G' : 'A';
        }
        h.push_back({s, 1});
    }
    SummaryRow tajima(_TAJIMA_, ofs_tajima, "tajima.sum");
    Driven d(h, TASK_TAJIMA);
    d.s().NumSimulFuTest = 1000;
    const std::string text = d.run();
    const double observed = value_after(text, "\nObs. Theta(S)                         : ");
    const double mean = value_after(text, "\nMean Theta(S)                         : ");
    const double sd = value_after(text, "\nS.D. Theta(S)                         : ");
    EXPECT_NEAR(observed, d.dna().substitution_sites / a1(20), 5e-5);
    EXPECT_NEAR(mean, observed, 3 * sd / std::sqrt(1000.0));
    EXPECT_GE(d.dna().tajima_P, 0.0);
    EXPECT_LE(d.dna().tajima_P, 1.0);
    const std::vector<std::string> f = tajima.fields();
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(f[10], "1000\n");
}

TEST(DnaDriver, GenotypesOfUnknownPhaseGetTheNotices) {
    fixture::ReadProject r(unknown_phase_project());
    ASSERT_EQ(r.result, 1) << r.log.text();
    std::stringstream out;
    settings& s = r.project.Settings;
    s.ResultFile = &out;
    s.TaskNumber = TASK_MISMATCH | TASK_TAJIMA | TASK_EWENS_WATTERSON | TASK_CHAKRABORTY | TASK_FU_FS;
    r.dna().fu_P = 0.5;
    r.dna().test_methods(s);
    const std::string document = out.str();
    for (const char* test : {"Mismatch distribution", "Tajima's test", "Ewens-Watterson tests",
                             "Chakraborty's test", "Fu's Fs test"})
        EXPECT_NE(
            document.find(std::string(test) +
                          " cannot be computed \nin case of genotypic data with unknown gametic phase\n\n"
                          "We hope to change it in a future release...\n\n"),
            std::string::npos)
            << test;
    EXPECT_EQ(document.find("== Mismatch distribution"), std::string::npos);
    EXPECT_EQ(r.dna().fu_Fs, 0.0);
    EXPECT_EQ(r.dna().fu_P, -1.0);
}

namespace {
// The text between `from` and `to` (both excluded), or "" when absent.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t a = text.find(from);
    if (a == std::string::npos) return "";
    const std::size_t b = text.find(to, a + from.size());
    if (b == std::string::npos) return "";
    return text.substr(a + from.size(), b - a - from.size());
}

template <class... T> std::string formatted(const char* format, T... values) {
    char line[200];
    std::snprintf(line, sizeof line, format, values...);
    return line;
}

double mean_of(const std::vector<double>& x) {
    double m = 0;
    for (double v : x)
        m += v / static_cast<double>(x.size());
    return m;
}
double sd_of(const std::vector<double>& x) {
    const double m = mean_of(x);
    double ss = 0;
    for (double v : x)
        ss += (v - m) * (v - m);
    return x.size() > 1 ? std::sqrt(ss / static_cast<double>(x.size() - 1)) : 0;
}

// The per-locus table's lines, worked from the gene copies one by one: per
// polymorphic site its number, gene copies, alleles, the observed
// heterozygosity when given, and Nei's unbiased expected heterozygosity
// n/(n-1)(1 - sum p^2); then the Mean and s.d. lines over those sites.
std::string naive_locus_lines(const std::vector<Haplotype>& copies,
                              const std::vector<double>& observed = {}) {
    std::string rows;
    std::vector<double> het, alleles;
    int n = 0;
    for (std::size_t l = 0; l < copies[0].text.size(); ++l) {
        std::map<char, int> count;
        n = 0;
        for (const Haplotype& h : copies) {
            count[h.text[l]] += h.count;
            n += h.count;
        }
        if (count.size() < 2) continue;
        double sum_p2 = 0;
        for (const auto& [allele, c] : count)
            sum_p2 += (static_cast<double>(c) / n) * (static_cast<double>(c) / n);
        het.push_back(n / (n - 1.0) * (1 - sum_p2));
        alleles.push_back(static_cast<double>(count.size()));
        rows += formatted("%6d%10d%10d", static_cast<int>(l + 1), n, static_cast<int>(count.size()));
        if (!observed.empty()) rows += formatted("%10.5f", observed[het.size() - 1]);
        rows += formatted("%10.5f\n", het.back());
    }
    const std::string obs_mean = observed.empty() ? "" : formatted("%10.5f", mean_of(observed));
    const std::string obs_sd = observed.empty() ? "" : formatted("%10.5f", sd_of(observed));
    return rows + "-------------------------------------------------\n" +
           formatted("%6s%10.3f%10.3f", "Mean", static_cast<double>(n), mean_of(alleles)) + obs_mean +
           formatted("%10.5f\n", mean_of(het)) + formatted("%6s%10.3f%10.3f", "s.d.", 0.0, sd_of(alleles)) +
           obs_sd + formatted("%10.5f\n", sd_of(het));
}
} // namespace

TEST(DnaDriver, StandardDiversityHoldsThePerSiteTable) {
    const std::vector<Haplotype> h = {{"ACGTAC", 5}, {"ACGTTC", 3}, {"TCGTTC", 2}, {"ACGTTG", 1}};
    Driven d(h, TASK_STANDARD_INDICES);
    const std::string text = d.run();
    const std::string table =
        between(text, "No. of polymorphic sites : 3\n", "\n\nHaplotype-level computations\n");
    const std::string head = "\n\nResults are only shown for polymorphic loci\n"
                             "-------------------------------------------------\n"
                             "           Num.\n"
                             "           gene     Num.        Exp.\n"
                             "Locus#    copies   alleles       Het\n"
                             "-------------------------------------------------\n";
    EXPECT_EQ(table, head + naive_locus_lines(h) + "\n-------------------------------------------------\n");
}

TEST(DnaDriver, GenotypesTakeThePerSiteTableWithObservedHeterozygosity) {
    fixture::ReadProject r(unknown_phase_project());
    ASSERT_EQ(r.result, 1) << r.log.text();
    std::stringstream out;
    settings& s = r.project.Settings;
    s.ResultFile = &out;
    s.TaskNumber = TASK_STANDARD_INDICES;
    r.project.make_run_possible();
    s.ProjectGenotypicData = 1;
    s.ProjectGameticPhase = 0;
    r.dna().test_methods(s);
    const std::string document = out.str();
    // Site 1: both individuals heterozygous; site 4: one of two.
    const std::vector<Haplotype> copies = {{"CCGA", 1}, {"ACGA", 1}, {"GCGA", 1}, {"ACGT", 1}};
    const std::string table = between(document, "No. of polymorphic sites : 2\n", "\n\n---");
    EXPECT_NE(table.find("Locus#    copies   alleles      Het.       Het\n"), std::string::npos) << document;
    const std::string lines = naive_locus_lines(copies, {1.0, 0.5});
    EXPECT_NE(table.find(lines.substr(0, lines.find("---"))), std::string::npos) << table << lines;
    EXPECT_EQ(document.find("No. of sequences"), std::string::npos);
    EXPECT_EQ(document.find("Haplotype-level computations"), std::string::npos);
}

TEST(DnaDriver, MolecularDiversityPrintsTheMatrixAndTheSpanningNetwork) {
    const std::vector<Haplotype> h = {{"ACGTAC", 5}, {"ACGTTC", 3}, {"TCGTTC", 2}};
    Driven d(h, TASK_MOLECULAR_DIVERSITY);
    d.s().PrintHaplDistMat = 1;
    d.s().PrintMinSpannNetworkPop = 1;
    const std::string text = d.run();
    // Below the diagonal the differences (1, 2 and 1); above it the
    // binomial s.d. sqrt(L p (1 - p)) of a count of d among L = 6 sites.
    auto sd = [](double differences) { return std::sqrt(6 * differences / 6 * (1 - differences / 6)); };
    const std::string matrix = formatted("%8s%8s%8s%8s\n\n", "", "h0", "h1", "h2") +
                               formatted("%8s%8s%8.4f%8.4f\n", "h0", "", sd(1), sd(2)) +
                               formatted("%8s%8.4f%8s%8.4f\n", "h1", 1.0, "", sd(1)) +
                               formatted("%8s%8.4f%8.4f%8s\n", "h2", 2.0, 1.0, "");
    const std::size_t heading = text.find("\nInter-haplotypic distance matrix (s.d. above diagonal):\n\n");
    const std::size_t at = text.find(matrix);
    ASSERT_NE(heading, std::string::npos);
    ASSERT_NE(at, std::string::npos) << text;
    const std::size_t list = text.find("\nList of Haplotypes:\n\n");
    EXPECT_NE(text.find("      h0 : ACGTAC\n      h1 : ACGTTC\n      h2 : TCGTTC\n", list),
              std::string::npos);
    // The tree joins h0-h1 and h1-h2, each one difference long, with no
    // alternative link of the same length.
    const std::size_t tree = text.find("MINIMUM SPANNING TREE between        3 OTUs\n");
    EXPECT_NE(
        text.find("      h0        h1             1.00000\n      h1        h2             1.00000\n", tree),
        std::string::npos);
    // In its place: after the distance method, before the mean number of
    // pairwise differences.
    EXPECT_LT(text.find("Distance method                              : "), heading);
    EXPECT_LT(heading, list);
    EXPECT_LT(list, tree);
    EXPECT_LT(tree, text.find("\nMean number of pairwise differences"));

    Driven plain(h, TASK_MOLECULAR_DIVERSITY);
    EXPECT_EQ(plain.run().find("List of Haplotypes"), std::string::npos);
}

TEST(DnaDriver, NeutralityClassesPoolHaplotypesNoSiteTellsApart) {
    // ACGT and ACGN differ only where N stands for any base: distance 0, one
    // class of 5 copies beside TCGA (1 copy) and TTGA (2).
    const std::vector<Haplotype> h = {{"ACGT", 3}, {"ACGN", 2}, {"TCGA", 1}, {"TTGA", 2}};
    for (bool infer : {true, false}) {
        SCOPED_TRACE(infer);
        Driven d(h, TASK_EWENS_WATTERSON | TASK_CHAKRABORTY | TASK_FU_FS);
        d.s().InferHaplotypeDefinitionFromDistanceMatrix = infer;
        d.s().NumIterationsNeutralityTests = 100;
        const std::string text = d.run();
        const std::vector<double> counts =
            infer ? std::vector<double>{5, 2, 1} : std::vector<double>{3, 2, 1, 2};
        double F = 0;
        for (double c : counts)
            F += c * c / 64;
        EXPECT_NEAR(value_after(text, "Observed F value                       :"), F, 5e-6);
        if (infer) {
            EXPECT_EQ(value_after(text, "No. of different haplotypes in sample  :"), 3);
            EXPECT_EQ(value_after(text, "No. of different haplotypes in sample (k) :"), 3);
            EXPECT_EQ(value_after(text, "Original No. of alleles      :"), 4);
            EXPECT_EQ(value_after(text, "Actual No. of # alleles  (k) :"), 3);
        } else {
            EXPECT_EQ(value_after(text, "No. of haplotypes in sample            :"), 4);
            EXPECT_EQ(value_after(text, "Original No. of alleles(k)   :"), 4);
        }
    }
}

// A star-like sample: 200 sequences, each differing from a common root at a
// site of its own, so that every pair differs at 2 sites (Theta(Pi) = 2) and
// all 200 are distinct. S' = P(K = 200) = 2^200/(2 3 ... 201), about e^-725,
// is printed as the Fs it gives rather than as an infinite value, and lies
// below the Fs of every replicate: P = 0.
TEST(DnaDriver, FuSectionOfAStarLikeSample) {
    const int n = 200;
    const std::string bases = "ACGT";
    std::string root;
    for (int i = 0; i < n; ++i)
        root += bases[static_cast<std::size_t>((i * 5 + i / 7) % 4)];
    std::vector<Haplotype> h;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
        std::string text = root;
        text[i] = bases[(bases.find(text[i]) + 1) % 4];
        h.push_back({text, 1});
    }
    SummaryRow row(_FU_FS_, ofs_fu_fs, "fu_fs.sum");
    Driven d(h, TASK_FU_FS);
    d.s().NumSimulFuTest = 100;
    const std::string text = d.run();
    ASSERT_EQ(mean_pairwise(h), 2.0);
    const double Fs = textbook::fu_Fs(textbook::log_stirling_row(n), n, 2.0);
    // With k = n the upper tail is the one term P(K = n).
    EXPECT_NEAR(Fs, n * std::log(2.0) - std::lgamma(n + 2.0), 1e-9 * std::fabs(Fs));
    EXPECT_NEAR(d.dna().fu_Fs, Fs, 1e-6 * std::fabs(Fs));
    EXPECT_NEAR(value_after(text, "Fs                           :"), Fs, 6e-6);
    EXPECT_EQ(d.dna().fu_P, 0.0);
    const std::vector<std::string> f = row.fields();
    ASSERT_EQ(f.size(), 9u);
    EXPECT_NEAR(std::stod(f[5]), Fs, 6e-7);
    EXPECT_EQ(f[6], "0.000000");
}

// The null distribution of Fs: coalescent replicates of 400 gene copies
// drawn with theta 30 on 2,000 sites, each read back and evaluated as the Fu
// section does. Their Fs reach far into both tails of Ewens' distribution,
// where S' or 1 - S' is far below what a double near 1 can tell from 0; each
// is a finite Fs equal to Ewens' figure for the replicate's Theta(Pi) and k.
TEST(DnaDriver, FuFsOfReplicatesDeepInTheTails) {
    ProfileSettings::DataType = DNA;
    ProfileSettings::LocusSeparator = 0;
    settings s;
    s.AllowedLevelOfMissingData = 0.05;
    const int n = 400, sites = 2000, R = 100;
    const double theta = 30;
    initialize_ran3(-31);
    PopulDNA observed;
    observed.sample_size = n;
    observed.num_usable_loci = sites;
    observed.tree.allocate_tree(n);
    const std::vector<long double> log_s = textbook::log_stirling_row(n);
    double deepest = 0;
    for (int r = 0; r < R; ++r) {
        observed.simulate_sample(theta / 2, sites, FOUR_STATE, 0.0, 1.0, 1.0, 0.33);
        Haplo_DB list;
        list.profile.initialize();
        PopulDNA x;
        ASSERT_EQ(x.read_simulated_sample(observed.tree, list, FOUR_STATE), 1);
        x.sample_size = n;
        x.check_data();
        x.transition_weight = x.transversion_weight = x.deletion_weight = 1.0;
        x.evaluate_polymorphism(s);
        x.compute_distance_matrix(nullptr, &s, 0);
        x.compute_molecular_diversity(s);
        const double theta_pi = x.theta_pi(x.mean_pairwise_diff);
        const int k = x.haplotypes.count;
        const double expected = textbook::fu_Fs(log_s, k, theta_pi);
        double Fs = 0;
        EXPECT_EQ(x.Fu_Fs(theta_pi, k, Fs, false), 1) << r;
        EXPECT_NEAR(Fs, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << r << " k " << k;
        deepest = std::max(deepest, std::fabs(expected));
    }
    TNode::hits.count = 0;
    // The replicates did reach the tails this test is about.
    EXPECT_GT(deepest, 30);
}

// A null distribution counts only the replicates that were simulated. A
// sample of 10^9 gene copies has no coalescent tree (its nodes alone would
// take hundreds of gigabytes): both sections print their statistic with the
// P value marked as not computed, message 179 says why, and the rows end as
// they do without simulations. Fs itself is beyond the Ewens computations
// there (message 179 from Fu_Fs), so Fu's section has nothing to simulate
// against.
TEST(DnaDriver, NoSimulatedPValueWithoutACoalescentTree) {
    SummaryRow tajima(_TAJIMA_, ofs_tajima, "tajima.sum");
    SummaryRow fu(_FU_FS_, ofs_fu_fs, "fu_fs.sum");
    Driven d({{"ACGTACGTAC", 600000000}, {"ACGTTCGTAC", 300000000}, {"TCGTTCGAAC", 100000000}},
             TASK_TAJIMA | TASK_FU_FS);
    d.s().NumSimulFuTest = 3;
    const std::string text = d.run();
    const std::string log = d.read.log.text();
    EXPECT_NE(text.find("Sample size                           : 1000000000\n"), std::string::npos);
    EXPECT_TRUE(fixture::tajima_without_tree(text, "1000000000")) << text;
    EXPECT_EQ(d.dna().tajima_P, -1.0);
    EXPECT_TRUE(fixture::reported(log, "WARNING", "PopulDNA::test_methods()",
                                  "too many alleles, or too large sample "))
        << log;
    EXPECT_NE(log.find("\t\tNo P value of Tajima's D from coalescent simulations: the coalescent tree of "
                       "1000000000 gene copies cannot be made\n"),
              std::string::npos);
    EXPECT_NE(
        text.find(
            "\n\nProb(sim_Fs &lt;=obs_Fs)        :not computed\n(Fs of the sample cannot be computed)\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(d.dna().fu_P, -1.0);
    EXPECT_TRUE(
        fixture::reported(log, "WARNING", "PopulDNA::Fu_Fs()", "too many alleles, or too large sample "));
    // Tajima's row ends after the beta P value, Fu's after Fs.
    EXPECT_EQ(tajima.fields().size(), 8u);
    EXPECT_EQ(fu.fields().size(), 6u);
    EXPECT_EQ(tajima.fields()[2], "1000000000");
}

// A sample without a usable site has nothing to simulate: no replicate is a
// sample, and neither test gets a P value (message 208 says why) where every
// empty replicate counted as a D of 0 and P was 1. Here every site misses in
// a third of the copies; a sample whose sequences are all missing keeps no
// gene copy, and its Tajima's section is met in the same way.
TEST(DnaDriver, NoSimulatedPValueFromASampleWithoutUsableSites) {
    const std::string none =
        "not computed\n(none of the 100 coalescent simulations of the sample could be made)\n\n";
    {
        SummaryRow tajima(_TAJIMA_, ofs_tajima, "tajima.sum");
        SummaryRow fu(_FU_FS_, ofs_fu_fs, "fu_fs.sum");
        Driven d({{"A?C?", 3}, {"?G?T", 3}, {"C?G?", 3}}, TASK_TAJIMA | TASK_FU_FS);
        d.s().AllowedLevelOfMissingData = 0.05;
        d.s().NumSimulFuTest = 100;
        const std::string text = d.run();
        const std::string log = d.read.log.text();
        EXPECT_EQ(d.dna().num_usable_loci, 0);
        EXPECT_NE(text.find("\n\nP(D simul &lt; D obs)                    : " + none), std::string::npos)
            << text;
        // Three alleles and Theta(Pi) = 0: Fs is infinite, printed and
        // written as no value and not tested (every simulated Fs would lie
        // below it).
        EXPECT_NE(text.find("\nFs                           :        N.A.\n\n\nProb(sim_Fs &lt;=obs_Fs)        :"
                            "not computed\n(Fs of the sample is infinite)\n\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("3402823"), std::string::npos);
        EXPECT_EQ(text.find("No. of simulations"), std::string::npos);
        EXPECT_EQ(d.dna().tajima_P, -1.0);
        EXPECT_EQ(d.dna().fu_P, -1.0);
        EXPECT_TRUE(fixture::reported(log, "WARNING", "PopulDNA::test_methods()",
                                      "A population does not contain any data for a given locus"))
            << log;
        EXPECT_EQ(tajima.fields().size(), 8u);
        ASSERT_EQ(fu.fields().size(), 6u);
        EXPECT_EQ(fu.fields()[5], "NA\n");
    }
    Driven d({{"??????????", 4}, {"??????????", 3}}, TASK_TAJIMA);
    d.s().AllowedLevelOfMissingData = 0.05;
    d.s().NumSimulFuTest = 100;
    const std::string text = d.run();
    EXPECT_NE(text.find("\n\nP(D simul &lt; D obs)                    : " + none), std::string::npos) << text;
    EXPECT_EQ(d.dna().tajima_P, -1.0);
}

// Replicates that fail are left out of the counts: with three of nine
// failing, the block shows six simulations, the P value is over six, the
// means and s.d.'s are of the six values, the row's count is six, and the
// log says how many failed.
TEST(DnaDriver, FailedReplicatesAreLeftOutOfTheNullDistribution) {
    SummaryRow tajima(_TAJIMA_, ofs_tajima, "tajima.sum");
    Driven d({{"ACGTACGTAC", 4}, {"ACGTTCGTAC", 3}, {"TCGTTCGAAC", 2}}, TASK_TAJIMA);
    d.s().NumSimulFuTest = 9;
    SampleDriver driver(d.dna(), d.s());
    const int n = 9, S = 3;
    d.dna().tajimaD(n, 2.0, S);
    const double observed = d.dna().tajima_D;
    // Replicates 3, 6 and 9 fail; the others give D = observed - 1, observed,
    // observed + 1, observed - 2, observed + 2, observed - 3 and Theta(S) i.
    std::vector<double> Ds, thetas;
    const double offsets[] = {-1, 0, 1, -2, 2, -3};
    ASSERT_TRUE(tajima_null(driver, n, S, NeutralityStyle{true, false, nullptr, nullptr, "here"}, 0,
                            [&](double, int i) {
                                if (i % 3 == 0) return TajimaReplicate{0, 0, 147};
                                const double D = observed + offsets[Ds.size()];
                                Ds.push_back(D);
                                thetas.push_back(i);
                                return TajimaReplicate{static_cast<double>(i), D};
                            }));
    ASSERT_EQ(Ds.size(), 6u);
    const std::string text = d.out.str();
    EXPECT_NE(text.find("\nNo. of simulations                    :        6\n"), std::string::npos) << text;
    // Four of the six are not above the observed D, three not positive.
    EXPECT_DOUBLE_EQ(d.dna().tajima_P, 4.0 / 6.0);
    double mean = 0, squares = 0;
    for (double D : Ds) {
        mean += D / 6;
        squares += D * D;
    }
    EXPECT_NEAR(value_after(text, "\nMean D                                : "), mean, 5e-6);
    EXPECT_NEAR(value_after(text, "\nS.D. D                                : "),
                std::sqrt((squares - 6 * mean * mean) / 5), 5e-6);
    EXPECT_NEAR(value_after(text, "\nMean Theta(S)                         : "),
                (1 + 2 + 4 + 5 + 7 + 8) / 6.0, 5e-6);
    const std::vector<std::string> f = tajima.fields();
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(f[10], "6\n");
    int not_positive = 0;
    for (double D : Ds)
        not_positive += D <= 0;
    EXPECT_NEAR(std::stod(f[9]), not_positive / 6.0, 1e-6);
    EXPECT_NE(
        d.read.log.text().find("\t\t3 of the 9 coalescent simulations could not be made: the P value of "
                               "Tajima's D, the means and the s.d.'s are from the 6 that were\n"),
        std::string::npos);
}
