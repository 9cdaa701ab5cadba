/*
 * Checks the Ewens-Watterson, Slatkin and Chakraborty neutrality tests of PopGenetics against
 * values worked out here by other means, and matches their reports and summary rows as text. A
 * typical test builds a SampleProject from haplotype counts, fills AlleleClasses through
 * classes_of, runs the method on a string stream and then reads both the stream and the result
 * members. For the simulated results, Exact supplies the true values and expected_rows reads the
 * sampled class means and deviations back out of the report. Global state is shared between tests:
 * xmlOutput, settings::input_file, the random generator and the summary streams, which SummaryRows
 * has to open before the method runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/public.h"
#include "popgen/popgen.h"
#include "run/qelestart.h"
#include "sample_fixture.h"
#include "settings/glbobj.h"

namespace {
std::string rule(int n) {
    return std::string(static_cast<std::size_t>(n), '-');
}

// A number as the result lines write it: right-aligned in 12, fixed, 5
// decimals (integers without decimals).
std::string field(double x) {
    std::ostringstream out;
    out << std::fixed << std::showpoint << std::setprecision(5) << std::setw(12) << x;
    return out.str();
}
// The overload matters to the expected texts: field(6) ends in a bare 6, while field(6.0) ends in
// 6.00000, both padded to 12 characters.
std::string field(int x) {
    std::ostringstream out;
    out << std::setw(12) << x;
    return out.str();
}
// Same rounding as field but without padding, because the summary rows separate their values by
// tabs.
std::string fixed5(double x) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(5) << x;
    return out.str();
}

// Plain-text results unless a test asks for XML.
struct Settings {
    // The constructor also resets the global xmlOutput, so a test that wants XML has to switch it
    // on after building its Settings.
    Settings(int replicates, int infer) {
        xmlOutput = false;
        s.StopFlag = 0;
        s.NumIterationsNeutralityTests = replicates;
        s.InferHaplotypeDefinitionFromDistanceMatrix = infer;
    }
    settings s;
};

// Opens ewens.sum and chakra.sum as a batch does; rows() gives what the
// tests wrote after the heads, once the files are closed.
struct SummaryRows {
    // The order counts: the stream list must be on disk before the flags are read from it, and the
    // heads must be read before a test adds rows, since their length is what rows() cuts off.
    SummaryRows() {
        write_file("glbstreams.txt", "selection\n_EWENS_WATTERSON_\n_CHAKRABORTY_\n");
        read_global_flags("");
        initialize_qelevand_global_objects();
        heads[0] = read_file("ewens.sum");
        heads[1] = read_file("chakra.sum");
    }
    // Closing the streams first puts buffered rows on disk. It also ends the collecting, so this
    // is called after the last run whose rows are wanted.
    std::string rows(int which) {
        close_all_global_streams();
        return read_file(which == 0 ? "ewens.sum" : "chakra.sum").substr(heads[which].size());
    }
    // Indexed like the argument of rows(): 0 for ewens.sum, 1 for chakra.sum.
    std::string heads[2];
};

// The exact values of the Ewens-Watterson test for an observed configuration,
// from every configuration of n copies in k alleles.
struct Exact {
    double P = 0, slatkin = 0, EF = 0, EF2 = 0;
    std::vector<double> mean, second, fourth;

    // The observed counts must be in the order in which ewens_configurations lists them, here
    // largest first. Otherwise no configuration equals them, observed_probability stays 0 and
    // slatkin ends as 0.
    explicit Exact(const std::vector<int>& observed) {
        int n = 0, obs_sq = 0;
        for (int c : observed) {
            n += c;
            obs_sq += c * c;
        }
        const int k = static_cast<int>(observed.size());
        double observed_probability = 0;
        // A pass of its own, because the Slatkin sum in the next pass compares each configuration
        // with the probability of the observed one.
        ewens_configurations(n, k, [&](const std::vector<int>& c, double p) {
            if (c == observed) observed_probability = p;
        });
        mean.assign(k, 0);
        second.assign(k, 0);
        fourth.assign(k, 0);
        ewens_configurations(n, k, [&](const std::vector<int>& c, double p) {
            int sq = 0;
            for (int r = 0; r < k; ++r) {
                sq += c[r] * c[r];
                const double f = static_cast<double>(c[r]) / n;
                mean[r] += p * f;
                second[r] += p * f * f;
            }
            // Both sums of squares are integers, so configurations with the same F tie exactly in
            // the comparison below. For (3, 2, 1) the sum is 14: (3, 2, 1) and (2, 2, 2) with 12
            // count, (4, 1, 1) with 18 does not.
            const double F = static_cast<double>(sq) / (n * n);
            if (sq <= obs_sq) P += p;
            // Slatkin's exact test ranks configurations by their Ewens probability.
            if (p <= observed_probability * (1 + 1e-12)) slatkin += p;
            EF += p * F;
            EF2 += p * F * F;
        });
        // The fourth central moment needs the finished means, hence a third pass.
        ewens_configurations(n, k, [&](const std::vector<int>& c, double p) {
            for (int r = 0; r < k; ++r)
                fourth[r] += p * std::pow(static_cast<double>(c[r]) / n - mean[r], 4);
        });
    }
};

// The rows of the expected table: class number and its four values.
std::vector<std::vector<double>> expected_rows(const std::string& text, int k) {
    std::istringstream in(text.substr(text.find("as predicted by Ewens' (1972) sampling distribution\n")));
    std::string line;
    // Skips the rest of the head: the heading line itself, a rule, the column titles and another
    // rule.
    for (int i = 0; i < 4; ++i)
        std::getline(in, line);
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < k && std::getline(in, line); ++r) {
        std::istringstream fields(line);
        // Class number, relative frequency, its s.d., absolute frequency, its s.d. A value that
        // cannot be read does not go unnoticed, since the line is compared with its reprint below.
        std::vector<double> v(5);
        for (double& x : v)
            fields >> x;
        // Printing the parsed numbers again with the expected widths and decimals checks the
        // layout without knowing the simulated values beforehand. The class number comes from the
        // loop, so a wrong or missing number also shows up as a difference.
        std::ostringstream again;
        again << std::setw(10) << r + 1 << std::fixed << std::setprecision(7) << std::setw(12) << v[1]
              << std::setw(12) << v[2] << std::setprecision(4) << std::setw(16) << v[3] << std::setw(12)
              << v[4];
        EXPECT_EQ(line, again.str());
        rows.push_back(v);
    }
    return rows;
}

} // namespace

// 10,000 random samples of Ewens' distribution given n and k: every P value,
// E[F] and expected class within four standard errors of its exact value.
// (4, 1, 1) is where ranking by Ewens' probability (0.4667) and by
// -sum a_j ln j (1.0) part; (5, 2, 2, 1) ties (4, 4, 1, 1) in F and
// (4, 3, 2, 1) ties (6, 2, 1, 1) in probability.
TEST(EwensWatterson, RandomSamplesFollowEwensDistribution) {
    const int R = 10000;
    const std::vector<std::vector<int>> observed = {{3, 1}, {3, 2, 1}, {4, 1, 1}, {5, 2, 2, 1}, {4, 3, 2, 1}};
    for (std::size_t t = 0; t < observed.size(); ++t) {
        CaseDirectory dir(static_cast<int>(t));
        const std::vector<int>& config = observed[t];
        SampleProject project(config);
        PopGenetics& p = project.sample();
        AlleleClasses classes(4, 4);
        classes_of(p, classes);
        Settings set(R, 0);
        // A fixed negative seed restarts the generator, which makes the run repeatable. Each
        // configuration gets its own seed and so its own sequence.
        initialize_ran3(-1000 - static_cast<int>(t));
        std::ostringstream out;
        p.EW_neutrality_tests(set.s, out, classes);

        const Exact exact(config);
        // Checks Exact itself by hand: the weights of (3, 1) and (2, 2) are 8 and 3, so E[F] = (8
        // * 0.625 + 3 * 0.5) / 11 = 6.5 / 11.
        if (t == 0) {
            EXPECT_NEAR(exact.EF, 6.5 / 11, 1e-12);
        }
        // The weights of (4, 1, 1), (3, 2, 1) and (2, 2, 2) are 90, 120 and 15 out of 225. P is
        // therefore 135 / 225 = 0.6, and Slatkin's value is 1 because the observed configuration
        // is the most probable one.
        if (t == 1) {
            EXPECT_NEAR(exact.P, 0.6, 1e-12);
            EXPECT_NEAR(exact.EF, 0.429630, 1e-6);
            EXPECT_NEAR(exact.slatkin, 1.0, 1e-12);
        }
        const int n = static_cast<int>(p.sample_size), k = static_cast<int>(config.size());
        // Already holds the factor of four, so callers pass just the variance of one draw: P(1 -
        // P) for a proportion, E[F2] - E[F]^2 for F. The added constant leaves room for rounding
        // when the variance is 0, as with a P value of 1.
        auto se = [&](double var) { return 4 * std::sqrt(var / R) + 1e-12; };
        EXPECT_NEAR(p.ewens_watterson_P, exact.P, se(exact.P * (1 - exact.P))) << t;
        EXPECT_NEAR(p.slatkin_P, exact.slatkin, se(exact.slatkin * (1 - exact.slatkin))) << t;
        EXPECT_NEAR(p.expected_F, exact.EF, se(exact.EF2 - exact.EF * exact.EF)) << t;
        const auto rows = expected_rows(out.str(), k);
        // Stops here on a short table, because the loop below indexes k rows.
        ASSERT_EQ(static_cast<int>(rows.size()), k) << out.str();
        for (int r = 0; r < k; ++r) {
            const double var = exact.second[r] - exact.mean[r] * exact.mean[r];
            // The extra 5e-8 is half a unit of the seventh decimal, the rounding of the printed
            // frequency.
            EXPECT_NEAR(rows[r][1], exact.mean[r], se(var) + 5e-8) << t << " class " << r;
            // Absolute and relative frequency are rounded separately, to 4 and 7 decimals, and the
            // rounding of the latter grows by n in the product.
            EXPECT_NEAR(rows[r][3], rows[r][1] * n, 1e-4 + 5e-7 * n);
            // The s.d. of the class over the samples: its standard error by
            // the delta method from the fourth central moment.
            const double sd = std::sqrt(var);
            // The variance of a sample variance is about (fourth moment - var^2) / R; dividing its
            // root by 2 * sd carries it over to the s.d. A class of constant size would have sd 0,
            // so that division is avoided.
            const double se_sd = var > 0 ? std::sqrt((exact.fourth[r] - var * var) / R) / (2 * sd) : 0;
            // Unlike se(), se_sd is a single standard error, hence the factor of four here.
            EXPECT_NEAR(rows[r][2], sd, 4 * se_sd + 1e-7) << t << " class " << r;
        }
    }
}

TEST(EwensWatterson, TwoClassesOfThreeAndOne) {
    SampleProject project({3, 1});
    PopGenetics& p = project.sample();
    AlleleClasses classes(4, 4);
    classes_of(p, classes);
    Settings set(500, 0);
    initialize_ran3(-31);
    std::ostringstream out;
    p.EW_neutrality_tests(set.s, out, classes);
    // Every random sample is (3, 1) or (2, 2): F 0.625 or 0.5.
    EXPECT_EQ(p.ewens_watterson_P, 1);
    EXPECT_EQ(p.slatkin_P, 1);
    EXPECT_EQ(p.F_classes, 0.625);
    const auto rows = expected_rows(out.str(), 2);
    ASSERT_EQ(rows.size(), 2u);
    // The classes are ordered by size, so the first averages between 2 and 3 copies (exactly
    // 30/11) and the second between 1 and 2 (14/11). Strict bounds require that both
    // configurations turned up among the 500 samples.
    EXPECT_GT(rows[0][3], 2);
    EXPECT_LT(rows[0][3], 3);
    EXPECT_GT(rows[1][3], 1);
    EXPECT_LT(rows[1][3], 2);
    // The class means of a sample add up to its 4 gene copies.
    EXPECT_NEAR(rows[0][3] + rows[1][3], 4, 1e-9);
}

// The whole report of a sample, its rows in ewens.sum, for the original
// haplotype definition and for classes checked against a distance matrix.
TEST(EwensWatterson, ReportTablesAndSummaryRows) {
    SummaryRows summary;
    SampleProject project({3, 2, 1}, {}, "north");
    PopGenetics& p = project.sample();
    settings::input_file = "batch/p.qep";
    AlleleClasses classes(4, 4);
    classes_of(p, classes);
    const std::string observed_table = "\n" + rule(45) + "\nObserved haplotype frequencies\n" + rule(45) +
                                       "\n     All.#  Rel. freq.      Abs. Freq.\n" + rule(45) +
                                       "\n         1   0.5000000          3.0000\n"
                                       "         2   0.3333333          2.0000\n"
                                       "         3   0.1666667          1.0000\n" +
                                       rule(45) + "\n     Total   1.0000000          6.0000\n" + rule(45) +
                                       "\n\n";
    std::string rows;
    // Runs both report forms into the same ewens.sum, so the expected rows are collected over the
    // loop and compared once at the end.
    for (int infer = 0; infer < 2; ++infer) {
        Settings set(2000, infer);
        // Seeded again for each form, so that both start from the same random sequence.
        initialize_ran3(-5);
        std::ostringstream out;
        p.EW_neutrality_tests(set.s, out, classes);
        const std::string text = out.str();
        std::string head;
        // The two heads differ in more than wording: the number of genes is printed as an integer
        // in the first and with five decimals in the second.
        if (infer == 0)
            head = "Original haplotype definition was used for the tests\n\n"
                   "No. of genes in sample                 :" +
                   field(6) + "\nNo. of haplotypes in sample            :" + field(3) + "\n";
        else
            head = "Haplotype real differences were checked before tests\n\n"
                   "No. of genes in sample                 :" +
                   field(6.0) + "\nNo. of original haplotypes in sample   :" + field(3) +
                   "\nNo. of different haplotypes in sample  :" + field(3) + "\n";
        // The simulated values are taken from the members after the run, so this checks that the
        // report agrees with them, not that they are right. The observed F is fixed: (9 + 4 + 1) /
        // 36.
        const std::string results = head + "Observed F value                       :" + field(14.0 / 36) +
                                    "\nExpected F value                       :" + field(p.expected_F) +
                                    "\nNo. of simulated samples               :" + field(2000) +
                                    "\nEwens-Watterson test:\nPr(rand F &lt;= obs F)                    :" +
                                    field(p.ewens_watterson_P) +
                                    "\nSlatkin's Exact test P-value           :" + field(p.slatkin_P) + "\n";
        // Fatal, because the offsets of the following sections are counted from the end of this
        // one.
        ASSERT_EQ(text.substr(0, results.size()), results);
        EXPECT_EQ(text.substr(results.size(), observed_table.size()), observed_table);
        const std::string expected_head =
            "\n" + rule(62) +
            "\nExpected haplotype frequencies under the infinite-allele model\n"
            "as predicted by Ewens' (1972) sampling distribution\n" +
            rule(62) + "\n     All.#  Rel. freq.        s.d.      Abs. Freq.        s.d.\n" + rule(62) + "\n";
        const std::size_t after = results.size() + observed_table.size();
        EXPECT_EQ(text.substr(after, expected_head.size()), expected_head);
        expected_rows(text, 3);
        // 65 characters are a line break, the rule of 62 and two line breaks.
        EXPECT_EQ(text.substr(text.size() - 65), "\n" + rule(62) + "\n\n");
        EXPECT_EQ(p.F_classes, 14.0 / 36);
        // With infer set, the row has one more column, the number of original haplotypes ahead of
        // the number of different ones.
        rows += "\"batch/p.qep\"\t\"north\"\t6\t" + std::string(infer ? "3\t" : "") + "3\t" +
                fixed5(14.0 / 36) + "\t" + fixed5(p.expected_F) + "\t" + fixed5(p.ewens_watterson_P) + "\t" +
                fixed5(p.slatkin_P) + "\n";
    }
    EXPECT_EQ(summary.rows(0), rows);
}

// The samples the test cannot take: a report instead, and a row for the
// first two.
TEST(EwensWatterson, ReportsInsteadOfTheTest) {
    // An empty row means that nothing may be added to ewens.sum. The first three entries expect a
    // row; the two on the size limits and the one with 0 replicates do not.
    struct Case {
        std::vector<int> counts;
        int infer;
        int replicates;
        std::string text;
        std::string row;
    } cases[] = {
        {{6},
         0,
         100,
         "No. of genes in sample   : 6\nNo. of alleles in sample : 1\n\nThe test is impossible because there "
         "is "
         "only one allele in \nthe sample\n" +
             rule(60) + "\n\n",
         "\"f.qep\"\t\"pop\"\t6\t1\tEwens-Watterson test is impossible because there is only one allele in "
         "the "
         "sample\n"},
        {{6},
         1,
         100,
         "No. of genes in sample   : 6\nNo. of original alleles in sample   :1\nNo. of alleles in sample : "
         "1\n\n"
         "The test is impossible because there is only one allele in \nthe sample\n" +
             rule(60) + "\n\n",
         "\"f.qep\"\t\"pop\"\t6\t1\t1\tEwens-Watterson test is impossible because there is only one allele "
         "in "
         "the sample\n"},
        {{1, 1, 1},
         1,
         100,
         "No. of genes in sample   : 3\nNo. of original alleles in sample      :3\nNo. of alleles in sample "
         ": 3\n\n"
         "The test is impossible because all gene copies are different\n" +
             rule(60) + "\n\n",
         "\"f.qep\"\t\"pop\"\t3\t3\t3\tEwens-Watterson test is impossible because all gene copies are "
         "different\n"},
        {{5000, 1},
         0,
         100,
         "No. of genes in sample   : 5001\nNo. of alleles in sample : 2\n\nThe test is impossible because "
         "the "
         "number of genes is bigger than 5000\n or the number of Alleles is bigger than 1000 .\n" +
             rule(60) + "\n\n",
         ""},
        {{4999, 1},
         0,
         100,
         "Watterson F-test of selective neutrality is not possible with more than 1000 alleles or \nwith "
         "more "
         "than 5000 gene copies\n",
         ""},
        {{3, 2, 1}, 0, 0, "", ""},
    };
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        // Built afresh for each case, so rows() returns the row of this case alone.
        SummaryRows summary;
        SampleProject project(c.counts);
        PopGenetics& p = project.sample();
        settings::input_file = "f.qep";
        AlleleClasses classes(4, 4);
        classes_of(p, classes);
        Settings set(c.replicates, c.infer);
        std::ostringstream out;
        p.EW_neutrality_tests(set.s, out, classes);
        EXPECT_EQ(out.str(), c.text);
        EXPECT_EQ(summary.rows(0), c.row);
    }
    // A stop request ends the test without a word.
    SampleProject project({3, 2, 1});
    PopGenetics& p = project.sample();
    AlleleClasses classes(4, 4);
    classes_of(p, classes);
    Settings set(1000, 0);
    set.s.StopFlag = 1;
    std::ostringstream out;
    p.EW_neutrality_tests(set.s, out, classes);
    EXPECT_EQ(out.str(), "");
    // The value -1 stands for no result, as in the Chakraborty tests.
    EXPECT_EQ(p.ewens_watterson_P, -1);
}

TEST(EwensWatterson, XmlReportIsWellFormed) {
    // The sample name holds the three characters that must be escaped inside an attribute.
    SampleProject project({4, 2, 1, 1}, {}, "a&b <c>");
    PopGenetics& p = project.sample();
    AlleleClasses classes(4, 4);
    classes_of(p, classes);
    Settings set(200, 0);
    // Set after Settings, whose constructor turns it off.
    xmlOutput = true;
    {
        // The method writes only fragments, so the declaration and the enclosing elements are
        // added here to make a document a parser accepts. The inner block closes the file before
        // it is read back.
        std::ofstream doc("result.xml");
        doc << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelevand>\n<data>\n";
        p.EW_neutrality_tests(set.s, doc, classes);
        MY_TIArrayAsVector<PHaploDef> entries(4, 4);
        // The entries are borrowed from p.haplotypes, which keeps them; an owning array would
        // delete them a second time.
        entries.owns_elements = 0;
        for (int i = 0; i < p.haplotypes.count; ++i)
            entries.Add(p.haplotypes.table[i]);
        print_obs_hapl_freq(doc, entries, 8);
        doc << "\n</data>\n</Qelevand>\n";
    }
    // Put back before the checks, so that an early return by the skip below cannot leave XML
    // switched on for later tests.
    xmlOutput = false;
    const std::string text = read_file("result.xml");
    EXPECT_NE(text.find("<obsHapFreq pop=\"a&amp;b &lt;c&gt;\""), std::string::npos) << text;
    EXPECT_NE(text.find("<expHapFreq pop="), std::string::npos);
    const int result = well_formed("result.xml");
    // A negative result means that no parser could be run, which says nothing about the report.
    if (result < 0) GTEST_SKIP() << "no XML parser (xmllint or python3) at hand";
    EXPECT_EQ(result, 1) << read_file("xml_err.txt") << text;
}

// The observed table of haplotype entries: no sample name, no total line.
TEST(EwensWatterson, ObservedTableOfEntries) {
    SampleProject project({3, 1});
    PopGenetics& p = project.sample();
    xmlOutput = false;
    std::ostringstream out;
    print_obs_hapl_freq(out, p.haplotypes, 4);
    // The rule under the column titles has 62 dashes here, against 45 in the table within the full
    // report.
    EXPECT_EQ(out.str(), "\n" + rule(45) + "\nObserved haplotype frequencies\n" + rule(45) +
                             "\n     All.#  Rel. freq.      Abs. Freq.\n" + rule(62) +
                             "\n         1   0.7500000          3.0000\n"
                             "         2   0.2500000          1.0000\n" +
                             rule(45) + "\n");
}

// Counts 2, 1, 1: Theta(Hom) solves g(t) = 1/h - 1 with h = 1/6; the
// probabilities of 3 alleles from Stirling numbers at that theta.
TEST(Chakraborty, ValuesReportAndRowOnTheSampleAndOnClasses) {
    SummaryRows summary;
    SampleProject project({2, 1, 1}, {}, "east");
    PopGenetics& p = project.sample();
    settings::input_file = "c.qep";
    // Homozygosity corrected for sample size: the squares sum to 6/16, so h = 1 - 4/3 * 0.625 =
    // 1/6 and the equation to solve is g(t) = 5.
    const double h = 1.0 - 4.0 / 3 * (1 - 6.0 / 16);
    double lo = 0, hi = 100;
    // Bisection: g rises with t, so a value above 5 makes t the new upper bound and otherwise the
    // lower one. 200 halvings of the range 0 to 100 go beyond the precision of a double.
    for (int i = 0; i < 200; ++i) {
        const double t = (lo + hi) / 2;
        (t * (1 + 2 * (t + 1) / ((t + 2) * (t + 3))) > 1 / h - 1 ? hi : lo) = t;
    }
    const double t = (lo + hi) / 2;
    const double rising = t * (t + 1) * (t + 2) * (t + 3);
    // The Stirling numbers for 4 copies are 6 for 3 alleles and 1 for 4, so k or more adds t^4 to
    // the 6 * t^3 of exactly k. The rising product is the sum of these terms over all k.
    const double exactly = 6 * t * t * t / rising, at_least = (6 * t * t * t + t * t * t * t) / rising;
    // Copy i, counted from 0, brings a new allele with probability t / (t + i); the sum is the
    // expected number of alleles.
    const double E = t / t + t / (t + 1) + t / (t + 2) + t / (t + 3);
    EXPECT_NEAR(t, 4.042026, 1e-6);
    EXPECT_NEAR(exactly, 0.456945, 1e-6);
    EXPECT_NEAR(at_least, 0.764776, 1e-6);
    EXPECT_NEAR(E, 3.044638, 1e-6);

    std::ostringstream own;
    p.Chakraborty_neutr_test(own);
    EXPECT_NEAR(p.thetaHom, t, 1e-6);
    EXPECT_NEAR(p.chakraborty_P_own, at_least, 1e-7);
    EXPECT_NEAR(p.chakraborty_P, at_least, 1e-7);
    EXPECT_NEAR(p.expected_num_alleles, E, 1e-7);
    EXPECT_EQ(own.str(), "No. of genes in sample       :" + field(4.0) + "\nNo. of alleles in sample (k) :" +
                             field(3) + "\nObserved Homozygosity        :" + field(h) +
                             "\nExp. No. of alleles          :" + field(E) +
                             "\nP(exactly k alleles)         :" + field(exactly) +
                             "\nP(k or more alleles)         :" + field(at_least) + "\n\n");

    AlleleClasses classes(4, 4);
    classes_of(p, classes);
    // Marks the member so that the next check shows that the form with classes leaves it alone and
    // sets just chakraborty_P.
    p.chakraborty_P_own = -1;
    std::ostringstream listed;
    p.Chakraborty_neutr_test(listed, classes);
    EXPECT_EQ(p.chakraborty_P_own, -1);
    EXPECT_NEAR(p.chakraborty_P, at_least, 1e-7);
    EXPECT_EQ(listed.str(), "Haplotype real differences were checked before tests\n\n"
                            "No. of genes in sample                    :" +
                                field(4.0) + "\nNo. of original haplotypes in sample      :" + field(3) +
                                "\nNo. of different haplotypes in sample (k) :" + field(3) +
                                "\nObs. Homozygosity                         :" + field(h) +
                                "\nExp. No. of alleles                       :" + field(E) +
                                "\nP(exactly k alleles)                      :" + field(exactly) +
                                "\nP(k or more alleles)                      :" + field(at_least) + "\n\n");
    const std::string row = "\"c.qep\"\t\"east\"\t4\t3\t" + fixed5(h) + "\t" + fixed5(E) + "\t" +
                            fixed5(exactly) + "\t" + fixed5(at_least) + "\n";
    // Both forms write the same row, although their reports are worded differently.
    EXPECT_EQ(summary.rows(1), row + row);
}

TEST(Chakraborty, SamplesItCannotTest) {
    // The texts of both forms of the test on a sample of these counts.
    struct Texts {
        std::string own, listed, log;
        double P;
    };
    auto texts = [](const std::vector<int>& counts) {
        SampleProject project(counts);
        PopGenetics& p = project.sample();
        AlleleClasses classes(4, 4);
        classes_of(p, classes);
        std::ostringstream own, listed;
        p.Chakraborty_neutr_test(own);
        p.Chakraborty_neutr_test(listed, classes);
        // The texts are copied out here because the project, and its log with it, ends with the
        // lambda. P is the value left after both forms have run.
        return Texts{own.str(), listed.str(), project.log.text(), p.chakraborty_P};
    };
    const std::string warning = "Warning: Chakraborty's test of selective neutrality cannot be performed \n"
                                "when there is a single haplotype in the sample. Skipping task...\n\n";
    const Texts single = texts({5});
    EXPECT_EQ(single.own, warning);
    EXPECT_EQ(single.listed, warning);
    // The log receives the same warning with each line indented by two tabs.
    EXPECT_NE(single.log.find("\t\tWarning: Chakraborty's test of selective neutrality cannot be performed \n"
                              "\t\twhen there is a single haplotype in the sample. Skipping task...\n"),
              std::string::npos);
    EXPECT_EQ(single.P, -1);

    const Texts different = texts({1, 1, 1});
    const std::string all_different = "No. of genes in sample   : 3\nNo. of alleles in sample : 3\n\n"
                                      "The test is impossible because all gene copies are different\n\n";
    EXPECT_EQ(different.own, all_different);
    EXPECT_EQ(different.listed, all_different);

    // A sample of exactly 5000 copies is already refused, and each form has its own wording for
    // it.
    const Texts large = texts({4998, 2});
    EXPECT_EQ(large.own, "Chakraborty neutrality test not possible with more than 1000 alleles or\n"
                         "more than 5000 gene copy.\n\n");
    EXPECT_EQ(large.listed, "Chakraborty neutrality test not possible with more than 1000 alleles or \n"
                            "with more than 5000 gene copies\n");
}

// Classes given as relative frequencies that leave the homozygosity at 0:
// Theta(Hom) is infinite and P(k or more alleles) 1.
TEST(Chakraborty, InfiniteThetaHomGivesCertainty) {
    SampleProject project({5, 5});
    PopGenetics& p = project.sample();
    AlleleClasses classes(4, 4);
    // Two frequencies of 0.1 do not add up to 1, which counts from a sample would. With n = 10,
    // the formula for h used above would give 1 - 10/9 * (1 - 0.02), about -0.089, so no positive
    // homozygosity is left.
    classes.Add(new AHaplFreq(0.1, 0.01));
    classes.Add(new AHaplFreq(0.1, 0.01));
    std::ostringstream out;
    p.Chakraborty_neutr_test(out, classes);
    // largest_float takes the place of infinity, and the probability must be exactly 1 rather than
    // the outcome of arithmetic with so large a number.
    EXPECT_EQ(p.thetaHom, largest_float);
    EXPECT_EQ(p.chakraborty_P, 1);
    EXPECT_NE(out.str().find("P(k or more alleles)                      :     1.00000\n"), std::string::npos);
}
