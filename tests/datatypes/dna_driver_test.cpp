// The DNA sample's analysis driver run on small projects: its sections,
// notices and batch rows, with every number checked against a value worked
// in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/public.h"
#include "sample_fixture.h"
#include "settings/glbobj.h"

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
        settings& s = read.project.Settings;
        s.TaskNumber = tasks;
        s.ResultFile = &out;
        s.ComputeTheta = 15;
        s.NumSimulFuTest = 0;
        s.NumBootExpDem = 0;
        s.TransitionWeight = s.TranversionWeight = s.DeletionWeight = 1.0;
        // The run's preparation gives the haplotypes their alleles (loci).
        read.project.make_run_possible();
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
    double a = 0;
    for (int i = 1; i < n; ++i)
        a += 1.0 / i;
    return a;
}

// Mean number of differences over every pair of gene copies.
double mean_pairwise(const std::vector<Haplotype>& haplotypes) {
    std::vector<std::string> copies;
    for (const Haplotype& h : haplotypes)
        copies.insert(copies.end(), static_cast<std::size_t>(h.count), h.text);
    double sum = 0;
    int pairs = 0;
    for (std::size_t i = 0; i < copies.size(); ++i)
        for (std::size_t j = 0; j < i; ++j, ++pairs)
            for (std::size_t s = 0; s < copies[i].size(); ++s)
                sum += copies[i][s] != copies[j][s];
    return sum / pairs;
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
    const std::string text =
        "[Profile]\nTitle=\"g\"\nNbSamples=1\n" + fixture::dna_profile() +
        "GameticPhase=0\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=2\nSampleData={\n"
        "i1 1 CCGA\n   ACGA\ni2 1 GCGA\n   ACGT\n}\n";
    fixture::ReadProject r(std::string(text).replace(text.find("GenotypicData=0"), 15, "GenotypicData=1"));
    ASSERT_EQ(r.result, 1) << r.log.text();
    std::stringstream out;
    settings& s = r.project.Settings;
    s.ResultFile = &out;
    s.TaskNumber = TASK_MISMATCH | TASK_TAJIMA | TASK_EWENS_WATTERSON | TASK_CHAKRABORTY | TASK_FU_FS;
    r.dna().fu_P = 0.5;
    r.dna().test_methods(s);
    const std::string document = out.str();
    for (const char* test : {"Mismatch distribution", "Tajima's test", "Ewens-Watterson tests", "Chakraborty's test",
                             "Fu's Fs test"})
        EXPECT_NE(document.find(std::string(test) +
                                " cannot be computed \nin case of genotypic data with unknown gametic phase\n\n"
                                "We hope to change it in a future release...\n\n"),
                  std::string::npos)
            << test;
    EXPECT_EQ(document.find("== Mismatch distribution"), std::string::npos);
    EXPECT_EQ(r.dna().fu_Fs, 0.0);
    EXPECT_EQ(r.dna().fu_P, -1.0);
}
