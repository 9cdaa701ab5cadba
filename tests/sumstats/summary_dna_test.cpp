// The summary tables across samples of a DNA project, run whole by the
// console program: every cell against the sample's own section of the same
// document or against counts made here from the alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "summary_fixture.h"

using namespace summary_fixture;

namespace {

// Twelve sites. Site 0 varies in Ash alone, site 1 in Ash and Birchwoods,
// site 3 in Cedar_Hollow_15 alone by a transversion, site 5 by a transition
// in Birchwoods while Cedar_Hollow_15 has an N there, site 8 only by an N,
// site 11 in Birchwoods alone.
const std::map<std::string, std::string> haplotypes = {
    {"H1", "ACGTACGTACGT"}, {"H2", "GCGTACGTACGT"}, {"H3", "ATGTACGTACGT"}, {"H4", "ATGTATGTACGT"},
    {"H5", "ACGAACGTACGT"}, {"H6", "ACGAANGTNCGT"}, {"H7", "ATGTACGTACGC"}};
using Sample = DnaSample;
const std::vector<Sample> samples = {{"Ash", {{"H1", 4}, {"H2", 3}, {"H3", 3}}},
                                     {"Birchwoods", {{"H1", 3}, {"H3", 2}, {"H4", 3}, {"H7", 2}}},
                                     {"Cedar_Hollow_15", {{"H1", 4}, {"H5", 3}, {"H6", 2}}}};
constexpr int sites = 12;

std::string dna_project() {
    const std::string text = dna_project_text("three samples", haplotypes, samples);
    return text + "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"Ash\"\n\"Birchwoods\"\n"
                  "\"Cedar_Hollow_15\"\n}\n";
}

std::string dna_settings(int task, int xml) {
    return "[Setting for Calculations]\nTaskNumber=" + std::to_string(task) +
           "\nXMLOutput=" + std::to_string(xml) +
           "\nDeletionWeight=1.0\nTransitionWeight=1.0\nTranversionWeight=1.0\n"
           "AllowedLevelOfMissingData=0.05\nComputeStandardDiversityIndices=1\nDistanceMethod=0\n"
           "ComputeTheta=15\nMismatchDemogExp=1\nMismatchSpatialExp=1\nMismatchSpatialExpNumParams=3\n"
           "NumBootExpDem=100\nNumSimulFuTest=1000\nNumIterationsNeutralityTests=1000\n";
}

bool is_nucleotide(char c) {
    return c == 'A' || c == 'C' || c == 'G' || c == 'T';
}
// The nucleotides of every gene copy of a sample (or of all samples) at a
// site; an N is no allele of the site's tables.
std::map<char, int> counts_at(int site, int only = -1) {
    std::map<char, int> c;
    for (int k = 0; k < int(samples.size()); ++k)
        if (only < 0 || only == k)
            for (const auto& [id, count] : samples[k].entries)
                if (is_nucleotide(haplotypes.at(id)[site])) c[haplotypes.at(id)[site]] += count;
    return c;
}
int real_states(const std::map<char, int>& c) {
    return int(c.size());
}

// The sections of each sample, in order.
std::vector<std::string> sample_sections(const std::string& document) {
    std::vector<std::string> parts;
    const auto summary = document.find("== Summary of computations done within populations");
    for (const Sample& s : samples) {
        const auto at = document.find("== Sample : \t" + s.name + "\n");
        if (at == std::string::npos) return {};
        parts.push_back(document.substr(at));
    }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const auto end = k + 1 < parts.size() ? parts[k].find("== Sample : \t" + samples[k + 1].name)
                                              : parts[k].find(document.substr(summary, 40));
        parts[k] = parts[k].substr(0, end);
    }
    return parts;
}

// The per-sample cells equal the value each section printed, to the
// precision of the coarser of the two (half its last digit, with room for the
// finer one's rounding); mean and s.d. recomputed here.
void expect_row(const Table& t, const std::string& label, const std::vector<double>& expected,
                double tolerance) {
    SCOPED_TRACE(label);
    const std::vector<double> cells = t.numbers(label);
    ASSERT_EQ(cells.size(), expected.size() + 2);
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(cells[k], expected[k], tolerance) << "sample " << k;
    double mean, sd;
    mean_sd(std::vector<double>(cells.begin(), cells.begin() + expected.size()), mean, sd);
    EXPECT_NEAR(cells[expected.size()], mean, 1e-3);
    EXPECT_NEAR(cells[expected.size() + 1], sd, 1e-3);
}

class DnaSummary : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(run_console(dna_project(), dna_settings(16839, 0)), 0) << read_file("out.txt");
        document = read_file("p.res/p.htm");
        sections = sample_sections(document);
        ASSERT_EQ(sections.size(), 3u);
    }
    // Each sample's value of a line `pattern` of its own section, searched
    // from `after` on.
    std::vector<double> from_sections(const std::string& pattern, const std::string& after = "") const {
        std::vector<double> x;
        for (const std::string& s : sections) {
            const auto from = after.empty() ? 0 : s.find(after);
            x.push_back(from == std::string::npos ? NAN : captured(s.substr(from), pattern));
        }
        return x;
    }
    std::string document;
    std::vector<std::string> sections;
};

// Names of 3, 10 and 15 characters: every sample column is 17 wide.
constexpr int W = 17;
constexpr int n = 3;

TEST_F(DnaSummary, BannerColumnsAndRules) {
    EXPECT_NE(document.find("\n\n" + std::string(80, '=') +
                            "\n== Summary of computations done within populations\n" + std::string(80, '=') +
                            "\n"),
              std::string::npos);
    const std::string head = std::string(20 - 10, ' ') + "Statistics" + std::string(W - 3, ' ') + "Ash" +
                             std::string(W - 10, ' ') + "Birchwoods" + std::string(W - 15, ' ') +
                             "Cedar_Hollow_15" + std::string(8, ' ') + "Mean" + std::string(8, ' ') + "s.d.";
    EXPECT_NE(document.find("\nBasic properties\n" + std::string(n * W + 44, '-') + "\n" + head + "\n" +
                            std::string(n * W + 44, '-') + "\n"),
              std::string::npos);
    for (const char* title : {"\nExpected heterozygosity\n", "\nNumber of alleles\n"})
        EXPECT_NE(document.find(std::string(title) + std::string(n * W + 42, '-') + "\n"), std::string::npos)
            << title;
    EXPECT_NE(document.find("\nMolecular diversity indexes\n" + std::string(n * W + 49, '-') + "\n"),
              std::string::npos);
    EXPECT_NE(document.find("\nNeutrality tests\n" + std::string(n * W + 84, '-') + "\n"), std::string::npos);
    EXPECT_NE(document.find("\nMismatch analysis\n" + std::string(n * W + 49, '-') + "\n"),
              std::string::npos);
    const std::string script = read_file("p.res/p.js");
    EXPECT_NE(script.find("aux2 = insFld(aux1, gFld(\"Within-samples summary\""), std::string::npos)
        << script;
    EXPECT_NE(document.find("_comp_sum_Basic"), std::string::npos);
}

TEST_F(DnaSummary, BasicPropertiesAndMolecularDiversity) {
    const Table basic = table(document, "Basic properties", 20, W, n);
    expect_row(basic, "No. of gene copies", from_sections(R"(No. of gene copies\s*: (\d+))"), 0);
    expect_row(basic, "No. of loci", from_sections(R"(No. of loci\s*: (\d+))"), 0);
    expect_row(basic, "No. of usable loci", from_sections(R"(No. of usable loci\s*: (\d+))"), 0);
    const std::vector<double> subst =
        from_sections(R"(Number of observed sites with substitutions\s*: (\d+))");
    expect_row(basic, "No. of polym. loci", subst, 0);

    const Table moldiv = table(document, "Molecular diversity indexes", 25, W, n);
    const std::pair<const char*, const char*> counts[] = {
        {"No. of transitions", R"(Number of observed transitions\s*: (\d+))"},
        {"No. of transversions", R"(Number of observed transversions\s*: (\d+))"},
        {"No. of substitutions", R"(Number of substitutions\s*: (\d+))"},
        {"No. of indels", R"(Number of observed indels\s*: (\d+))"},
        {"No. of ts. sites", R"(Number of observed sites with transitions\s*: (\d+))"},
        {"No. of tv. sites", R"(Number of observed sites with transversions\s*: (\d+))"},
        {"No. of indel sites", R"(Number of observed sites with indels\s*: (\d+))"},
    };
    for (const auto& [label, pattern] : counts)
        expect_row(moldiv, label, from_sections(pattern), 0);
    expect_row(moldiv, "Pi", from_sections(R"(Mean number of pairwise differences\s*:\s*([-\d.]+))"), 5.1e-4);
    const std::pair<const char*, const char*> thetas[] = {
        {"Theta_H", R"(\n\s*Theta\(Hom\) :\s*([-\d.]+))"},
        {"s.d. Theta_H", R"(S.D. Theta\(Hom\) :\s*([-\d.]+))"},
        {"Theta_k", R"(\n\s*Theta\(k\) :\s*([-\d.]+))"},
        {"Theta_k_lower", R"(theta\(k\) : \[\s*([-\d.]+),)"},
        {"Theta_k_upper", R"(theta\(k\) : \[\s*[-\d.]+,\s*([-\d.]+))"},
        {"Theta_S", R"(\n\s*Theta\(S\) :\s*([-\d.]+))"},
        {"s.d. Theta_S", R"(S.D. Theta\(S\) :\s*([-\d.]+))"},
        {"Theta_pi", R"(\n\s*Theta\(Pi\) :\s*([-\d.]+))"},
        {"s.d. Theta_pi", R"(S.D. Theta\(Pi\) :\s*([-\d.]+))"},
    };
    for (const auto& [label, pattern] : thetas)
        expect_row(moldiv, label, from_sections(pattern), 5e-6);

    // Substitution sites over all samples: the sites with at least two
    // nucleotides (0, 1, 3, 5 and 11); an N is no state of its own (site 5
    // has C, T and N and counts, site 8 has A and N and does not).
    int P = 0;
    for (int j = 0; j < sites; ++j)
        if (real_states(counts_at(j)) >= 2) ++P;
    EXPECT_EQ(P, 5);
    const std::vector<std::string> row = moldiv.row("No. of subst. sites");
    ASSERT_EQ(row.size(), 5u);
    const auto at = moldiv.text.find("No. of subst. sites");
    const std::string line = moldiv.text.substr(at, moldiv.text.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - 20), "  Total:" + std::string(11, ' ') + std::to_string(P));

    // A site is private to the one sample in which two nucleotides occur.
    std::vector<double> own(n, 0.0);
    for (int j = 0; j < sites; ++j) {
        int showing = 0, which = -1;
        for (int k = 0; k < n; ++k)
            if (real_states(counts_at(j, k)) >= 2) {
                ++showing;
                which = k;
            }
        if (showing == 1) own[which] += 1;
    }
    EXPECT_EQ(own, (std::vector<double>{1, 2, 1}));
    expect_row(moldiv, "No. private subst. sites", own, 0);
}

TEST_F(DnaSummary, HeterozygosityAndAllelesPerSiteFromTheAlignment) {
    const Table het = table(document, "Expected heterozygosity", 6, W, n);
    const Table alleles = table(document, "Number of alleles", 6, W, n);
    std::vector<double> nonzero, all_A, variable_A;
    for (int j = 0; j < sites; ++j) {
        SCOPED_TRACE(j);
        // Nei's unbiased diversity of the pooled gene copies, over every
        // character.
        const std::map<char, int> c = counts_at(j);
        double N = 0, sum = 0;
        for (const auto& [ch, m] : c)
            N += m;
        for (const auto& [ch, m] : c)
            sum += (m / N) * (m / N);
        const double T = (1 - sum) * N / (N - 1);
        const std::vector<double> h = het.numbers(std::to_string(j + 1), 3);
        ASSERT_EQ(h.size(), 6u);
        EXPECT_NEAR(h[5], T, 5e-6);
        if (T != 0) nonzero.push_back(T);
        // Each sample's own diversity at the site.
        for (int k = 0; k < n; ++k) {
            const std::map<char, int> own = counts_at(j, k);
            double Nk = 0, sk = 0;
            for (const auto& [ch, m] : own)
                Nk += m;
            for (const auto& [ch, m] : own)
                sk += (m / Nk) * (m / Nk);
            EXPECT_NEAR(h[k], (1 - sk) * Nk / (Nk - 1), 5e-6) << "sample " << k;
        }
        const std::vector<double> a = alleles.numbers(std::to_string(j + 1), 3);
        ASSERT_EQ(a.size(), 6u);
        // The pooled data base lists an N too (with no copies): it is one of
        // the alleles of the total, where only the missing-data character is
        // discounted.
        std::set<char> listed;
        for (const auto& [id, sequence] : haplotypes)
            for (const Sample& smp : samples)
                for (const auto& [used, count] : smp.entries)
                    if (used == id) listed.insert(sequence[j]);
        const double A = double(listed.size());
        EXPECT_EQ(a[5], A);
        all_A.push_back(A);
        if (A > 1) variable_A.push_back(A);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(a[k], double(counts_at(j, k).size())) << "sample " << k;
    }
    double mean, sd;
    mean_sd(nonzero, mean, sd);
    const std::vector<double> het_mean = het.numbers("Mean", 3), het_sd = het.numbers("s.d.", 3);
    ASSERT_EQ(het_mean.size(), 6u);
    ASSERT_EQ(het_sd.size(), 6u);
    EXPECT_NEAR(het_mean[5], mean, 5e-6);
    EXPECT_NEAR(het_sd[5], sd, 5e-6);
    mean_sd(all_A, mean, sd);
    const std::vector<double> a_mean = alleles.numbers("Mean", 3), a_sd = alleles.numbers("s.d.", 3);
    ASSERT_EQ(a_mean.size(), 6u);
    ASSERT_EQ(a_sd.size(), 6u);
    EXPECT_NEAR(a_mean[5], mean, 5.1e-4);
    // DNA: the s.d. over the sites with more than one allele.
    mean_sd(variable_A, mean, sd);
    EXPECT_NEAR(a_sd[5], sd, 5.1e-4);
}

TEST_F(DnaSummary, NeutralityAndMismatchRowsEqualTheSections) {
    const Table neutral = table(document, "Neutrality tests", 60, W, n);
    expect_row(neutral, "Tajima's D", from_sections(R"(Tajima's D\s*:\s*([-\d.]+))"), 5e-6);
    expect_row(neutral, "FS", from_sections(R"(\nFs\s*:\s*([-\d.]+))"), 5e-6);
    expect_row(neutral, "Observed F value", from_sections(R"(Observed F value\s*:\s*([-\d.]+))"), 5e-6);
    expect_row(neutral, "Expected F value", from_sections(R"(Expected F value\s*:\s*([-\d.]+))"), 5e-6);
    expect_row(neutral, "P(k or more alleles)", from_sections(R"(P\(k or more alleles\)\s*:\s*([-\d.]+))"),
               5e-6);
    // Each test's own expected number of alleles: Chakraborty's at
    // Theta(Hom), Fu's at Theta(pi).
    expect_row(neutral, "Exp. no. of alleles",
               from_sections(R"(Exp. No. of alleles\s*:\s*([-\d.]+))", "Chakraborty's test of selective"),
               5e-6);
    const Table fu = {neutral.text.substr(neutral.text.find("Fu's FS test")), 60, W, n};
    expect_row(fu, "Exp. no. of alleles",
               from_sections(R"(Exp. No. of alleles\s*:\s*([-\d.]+))", "Fu's Fs test"), 5e-6);
    const Table watterson = {neutral.text, 63, W, n};
    expect_row(watterson, "   Watterson test: Pr(rand F &lt;= obs F)",
               from_sections(R"(Pr\(rand F &lt;= obs F\)\s*:\s*([-\d.]+))"), 5e-6);

    const Table mismatch = table(document, "Mismatch analysis", 25, W, n);
    const std::string demographic = "Parameters estimated under the sudden expansion model";
    expect_row(mismatch, "Tau", from_sections(R"(\nTau\s*:\s*([-\d.]+))", demographic), 5.1e-4);
    expect_row(mismatch, "Theta0", from_sections(R"(\nTheta0\s*:\s*([-\d.]+))", demographic), 5.1e-4);
    expect_row(mismatch, "SSD", from_sections(R"(Sum of Squared deviation: ([-\d.]+))", demographic), 5e-6);
    expect_row(mismatch, "Raggedness index",
               from_sections(R"(Harpending's Raggedness index: ([-\d.]+))", demographic), 5e-6);
    expect_row(mismatch, "Model (SSD) p-value",
               from_sections(R"(P\(Sim. Ssd >= Obs. Ssd\): ([-\d.]+))", demographic), 5e-6);
    // The 95 % interval of the bootstrap: its bounds are the 2.5 % and 97.5 %
    // quantiles.
    expect_row(mismatch, "Tau qt 2.5%", from_sections(R"(Tau:\s*[-\d.]+\s+([-\d.]+))", "alpha=\t0.050"),
               5.1e-4);
    expect_row(mismatch, "Tau qt 97.5%",
               from_sections(R"(Tau:\s*[-\d.]+\s+[-\d.]+\s+([-\d.]+))", "alpha=\t0.050"), 5.1e-4);
    expect_row(mismatch, "Tau qt 5%", from_sections(R"(Tau:\s*[-\d.]+\s+([-\d.]+))", "alpha=\t0.100"),
               5.1e-4);

    const Table spatial = {mismatch.text.substr(mismatch.text.find("\nSpatial expansion\n")), 25, W, n};
    const std::string constant = "Parameters of the spatial expansion assuming constant deme size";
    expect_row(spatial, "Tau", from_sections(R"(\nTau\s*:\s*([-\d.]+))", constant), 5.1e-4);
    expect_row(spatial, "Theta", from_sections(R"(\nTheta\s*:\s*([-\d.]+))", constant), 5.1e-4);
    expect_row(spatial, "M", from_sections(R"(\nM\s*:\s*([-\d.]+))", constant), 5.1e-4);
    expect_row(spatial, "SSD", from_sections(R"(Sum of Squared deviation: ([-\d.]+))", constant), 5e-6);
}

TEST(DnaSummaryXml, EveryTableHasItsElementInAWellFormedDocument) {
    ASSERT_EQ(run_console(dna_project(), dna_settings(16839, 1)), 0) << read_file("out.txt");
    const std::string document = read_file("p.res/p.xml");
    // The molecular table leaves a blank line after its opening text and
    // closes before its last rule.
    const std::string rule(n * W + 49, '-');
    EXPECT_NE(document.find("<sumMolecDivIndexes samp=\"moldiv\""), std::string::npos);
    EXPECT_NE(document.find("</sumMolecDivIndexes> <data>\n\n" + rule + "\n"), std::string::npos);
    for (const char* element :
         {"<sumExpHeterozygosity samp=\"heteroz\"", "<sumNumAlleles samp=\"numAlleles\""})
        EXPECT_NE(document.find(element), std::string::npos) << element;
    for (const char* table : {"sumThetaH", "sumAllelicSizeRange", "sumGWIndex", "sumModGWIndex"})
        EXPECT_EQ(document.find(table), std::string::npos) << table;
    const int formed = well_formed("p.res/p.xml");
    if (formed >= 0) {
        EXPECT_EQ(formed, 1) << read_file("xml_err.txt");
    }
}

} // namespace
