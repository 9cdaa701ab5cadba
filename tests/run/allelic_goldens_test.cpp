// The figures of the reference texts of the RFLP, microsatellite, standard
// and FREQUENCY runs (tests/run/golden/allelic, written by the end-to-end
// test AllelicProjectsMatchTheirGoldens), worked again here from the data of
// the projects: counts over every gene copy and every pair of copies, the
// textbook formulas of the diversity indices, theta estimators and
// neutrality statistics, Ewens' sampling distribution from Stirling numbers
// of the first kind, and Levene's exact distribution by enumerating every
// arrangement of the gene copies. Figures drawn by simulation are left to
// the tests of the simulations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "support/textbook.h"

namespace {
using textbook::ewens_below;
using textbook::ewens_equal;
using textbook::expected_alleles;
using textbook::gene_diversity;
using textbook::gene_diversity_sd;
using textbook::harmonic;
using textbook::tajima_D;
using textbook::zouros_root;

const std::string golden_dir = std::string(QEL_SOURCE_DIR) + "/tests/run/golden/allelic/";

// ---------------------------------------------------------------------------
// Reading the texts

// The section of a document under the heading "== title : (pop1)", up to the
// next heading.
std::string section(const std::string& document, const std::string& title) {
    const std::size_t at = document.find("\n== " + title + " : (pop1)");
    if (at == std::string::npos) return "";
    const std::size_t end = document.find("\n== ", at + 1);
    return document.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The number printed after `label` (the first one from `from`) and the
// number of its decimals; decimals -1 when nothing is found.
struct Printed {
    double value = 0.0;
    int decimals = -1;
};

Printed printed_after(const std::string& text, const std::string& label, std::size_t from = 0) {
    Printed p;
    const std::size_t at = text.find(label, from);
    if (at == std::string::npos) return p;
    std::size_t begin = text.find_first_not_of(" \t:", at + label.size());
    if (begin == std::string::npos) return p;
    const std::size_t end = text.find_first_not_of("-+0123456789.", begin);
    const std::string token = text.substr(begin, end - begin);
    if (token.empty()) return p;
    p.value = std::strtod(token.c_str(), nullptr);
    const std::size_t point = token.find('.');
    p.decimals = point == std::string::npos ? 0 : static_cast<int>(token.size() - point - 1);
    return p;
}

// Expects the figure printed after `label` to be `value` rounded to the
// decimals it is printed with.
void expect_figure(const std::string& text, const std::string& label, double value, std::size_t from = 0) {
    const Printed p = printed_after(text, label, from);
    ASSERT_GE(p.decimals, 0) << "no figure after \"" << label << "\"";
    EXPECT_NEAR(p.value, value, 0.5001 * std::pow(10.0, -p.decimals) + 1e-12) << "after \"" << label << "\"";
}

// The numbers of a line of text.
std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> list;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (end != word.c_str() && *end == '\0') list.push_back(v);
    }
    return list;
}

// The line of `text` that starts with `start`.
std::string line_starting(const std::string& text, const std::string& start) {
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// The tab-separated fields of the summary row of a project.
std::vector<std::string> summary_row(const std::string& file, const std::string& project) {
    const std::string row =
        line_starting(read_file(golden_dir + file), "\"" + project + ".res/" + project + ".qep\"");
    std::vector<std::string> fields;
    std::istringstream in(row);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// ---------------------------------------------------------------------------
// The data of the projects

// A gene copy: its alleles locus by locus (one character per site for RFLP
// data), and how many such copies the sample holds.
struct Copy {
    std::vector<std::string> alleles;
    int count;
};

// The gene copies of the sample of a project: haplotypic lines
// "id count text", or individuals "id count alleles..." whose second gamete
// follows on the next line; FREQUENCY lines "id count" make copies without
// loci.
std::vector<Copy> copies_of(const std::string& project, bool sites) {
    std::vector<Copy> copies;
    std::istringstream in(read_file(golden_dir + project + ".qep"));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.find("SampleData={") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside || line.find('}') != std::string::npos) {
            inside = false;
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;)
            words.push_back(w);
        Copy copy{{}, 1};
        std::size_t first = 0;
        if (line[0] != ' ') {
            copy.count = std::stoi(words[1]);
            first = 2;
        } else {
            copy.count = copies.back().count;
        }
        for (std::size_t k = first; k < words.size(); ++k)
            if (sites)
                for (char c : words[k])
                    copy.alleles.push_back(std::string(1, c));
            else
                copy.alleles.push_back(words[k]);
        copies.push_back(copy);
    }
    return copies;
}

int total(const std::vector<Copy>& copies) {
    int n = 0;
    for (const Copy& c : copies)
        n += c.count;
    return n;
}

// The copies with identical alleles gathered: the counts of the haplotypes.
std::vector<int> haplotype_counts(const std::vector<Copy>& copies) {
    std::map<std::vector<std::string>, int> counts;
    std::vector<std::vector<std::string>> order;
    for (const Copy& c : copies) {
        if (!counts.count(c.alleles)) order.push_back(c.alleles);
        counts[c.alleles] += c.count;
    }
    std::vector<int> list;
    for (const auto& h : order)
        list.push_back(counts[h]);
    return list;
}

// The count of each allele at a locus; missing alleles ('?') are not counted.
std::map<std::string, int> allele_counts(const std::vector<Copy>& copies, std::size_t locus) {
    std::map<std::string, int> counts;
    for (const Copy& c : copies)
        if (c.alleles[locus] != "?") counts[c.alleles[locus]] += c.count;
    return counts;
}

std::vector<int> values_of(const std::map<std::string, int>& counts) {
    std::vector<int> list;
    for (const auto& [allele, c] : counts)
        list.push_back(c);
    return list;
}

// ---------------------------------------------------------------------------
// Textbook formulas beyond the shared ones

// Zouros' theta(Hom) of a homozygosity h, and its s.d. from the s.d. s of
// the gene diversity.
double theta_hom(double h) {
    return zouros_root(1.0 / h - 1.0);
}

double theta_hom_sd(double t, double h, double s) {
    return s * std::pow(2 + t, 2) * std::pow(3 + t, 2) /
           (h * h * (1 + t) * ((3 + t) * (2 + t) * (4 + t) + 10 * (2 + t) + 4));
}

// The theta at which the decreasing function f reaches `target`, by
// bisection over a logarithmic range.
template <class F> double solve_decreasing(F f, double target) {
    double lo = std::log(1e-6), hi = std::log(1e6);
    for (int k = 0; k < 200; ++k) {
        const double m = (lo + hi) / 2;
        (f(std::exp(m)) > target ? lo : hi) = m;
    }
    return std::exp(lo);
}

struct ThetaK {
    double theta, low, high;
};

// Theta(k) solves E(theta, n) = k; its 95% limits are where P(K < k)
// falls to 0.025 (upper) and P(K <= k) to 0.975 (lower).
ThetaK theta_k(int n, int k) {
    ThetaK t;
    t.theta = solve_decreasing([&](double th) { return -expected_alleles(th, n); }, -k);
    t.high = solve_decreasing([&](double th) { return ewens_below(n, k, th); }, 0.025);
    t.low = solve_decreasing([&](double th) { return ewens_below(n, k + 1, th); }, 0.975);
    return t;
}

double theta_S_sd(int n, int S) {
    const double a1 = harmonic(n, 1), a2 = harmonic(n, 2);
    return std::sqrt((S * a1 * a1 + S * S * a2) / (a1 * a1 * (a1 * a1 + a2)));
}

double theta_pi_sd(int n, double pi) {
    return std::sqrt((n + 1.0) / (3.0 * (n - 1)) * pi +
                     2.0 * (n * n + n + 3.0) / (9.0 * n * (n - 1)) * pi * pi);
}

// Tajima's (1993) variance of the mean number of pairwise differences, and
// the variance of its value per locus over L loci.
double pi_sd(int n, double pi) {
    const double n2 = static_cast<double>(n) * n;
    return std::sqrt((3 * (n2 + n) * pi + 2 * (n2 + n + 3) * pi * pi) / (11 * n2 - 7 * n + 6));
}

double per_locus_sd(int n, int L, double g) {
    return std::sqrt((n + 1.0) * g / (3.0 * (n - 1) * L) +
                     2.0 * (n * n + n + 3.0) * g * g / (9.0 * (n * n - n)));
}

// Rogers and Harpending's sudden expansion: the expected share of pairs at
// i differences after an expansion tau ago from theta0 to theta1.
double sudden_expansion(int i, double tau, double theta0, double theta1) {
    auto constant = [](int j, double theta) { return std::pow(theta, j) / std::pow(theta + 1, j + 1); };
    double sum = 0.0, term = 1.0;
    for (int j = 0; j <= i; ++j) {
        if (j > 0) term *= tau / j;
        sum += term * (constant(i - j, theta0) - constant(i - j, theta1));
    }
    return constant(i, theta1) + std::exp(-tau * (theta1 + 1) / theta1) * sum;
}

// Harpending's raggedness of an observed mismatch distribution.
double raggedness(const std::vector<int>& classes) {
    const double pairs = std::accumulate(classes.begin(), classes.end(), 0.0);
    double r = 0.0;
    for (std::size_t d = 1; d <= classes.size(); ++d) {
        const double share = d < classes.size() ? classes[d] / pairs : 0.0;
        r += std::pow(share - classes[d - 1] / pairs, 2);
    }
    return r;
}

// Fu's Fs: the logit of S' = P(K >= k | theta).
double fu_Fs(int n, int k, double theta) {
    const double s = 1.0 - ewens_below(n, k, theta);
    return std::log(s / (1.0 - s));
}

// Levene's exact test of Hardy-Weinberg equilibrium at one locus: every
// arrangement of the gene copies into individuals is equally likely; the P
// value sums the probabilities of the genotype tables no more probable than
// the observed one.
double levene_P(const std::vector<std::pair<std::string, std::string>>& genotypes) {
    std::vector<std::string> pool;
    for (const auto& [a, b] : genotypes) {
        pool.push_back(a);
        pool.push_back(b);
    }
    std::sort(pool.begin(), pool.end());
    auto table = [](const std::vector<std::string>& arrangement) {
        std::multiset<std::pair<std::string, std::string>> t;
        for (std::size_t i = 0; i < arrangement.size(); i += 2)
            t.insert(std::minmax(arrangement[i], arrangement[i + 1]));
        return t;
    };
    std::vector<std::string> observed;
    for (const auto& [a, b] : genotypes) {
        observed.push_back(a);
        observed.push_back(b);
    }
    std::map<std::multiset<std::pair<std::string, std::string>>, double> frequency;
    double arrangements = 0;
    do {
        frequency[table(pool)] += 1;
        arrangements += 1;
    } while (std::next_permutation(pool.begin(), pool.end()));
    const double p_observed = frequency[table(observed)];
    double P = 0.0;
    for (const auto& [t, f] : frequency)
        if (f <= p_observed * (1 + 1e-9)) P += f;
    return P / arrangements;
}

// ---------------------------------------------------------------------------
// Checks that several texts share

// The rows of the per-locus table of the standard diversity section, with
// its Mean and s.d. lines: per polymorphic usable locus its copies, alleles
// and expected heterozygosity, and for genotypic data the observed
// heterozygosity before them.
void expect_locus_table(const std::string& text, const std::vector<Copy>& copies, bool genotypic,
                        bool ranges) {
    const int n = total(copies);
    std::vector<std::vector<double>> columns;
    int row_count = 0;
    std::size_t at = text.find("\nLocus#");
    ASSERT_NE(at, std::string::npos);
    at = text.find("\n", text.find("\n", at + 1) + 1);
    for (std::size_t locus = 0; locus < copies[0].alleles.size(); ++locus) {
        const auto counts = allele_counts(copies, locus);
        int used = 0;
        for (const auto& [a, c] : counts)
            used += c;
        if (used < n || counts.size() < 2) continue;
        std::vector<double> row = {static_cast<double>(locus + 1), static_cast<double>(n),
                                   static_cast<double>(counts.size())};
        if (genotypic) {
            int heterozygotes = 0;
            for (std::size_t i = 0; i < copies.size(); i += 2)
                heterozygotes += copies[i].alleles[locus] != copies[i + 1].alleles[locus];
            row.push_back(2.0 * heterozygotes / n);
        }
        row.push_back(gene_diversity(values_of(counts)));
        if (ranges) {
            double low = 1e9, high = -1e9;
            for (const auto& [a, c] : counts) {
                low = std::min(low, std::stod(a));
                high = std::max(high, std::stod(a));
            }
            row.push_back(high - low);
            row.push_back(counts.size() / (high - low + 1));
        }
        const std::size_t next = text.find('\n', at + 1);
        const std::vector<double> printed = numbers_of(text.substr(at + 1, next - at - 1));
        at = next;
        ASSERT_EQ(printed.size(), row.size()) << "locus " << locus + 1;
        for (std::size_t k = 0; k < row.size(); ++k)
            EXPECT_NEAR(printed[k], row[k], 5.1e-6) << "locus " << locus + 1 << ", column " << k;
        columns.resize(row.size());
        for (std::size_t k = 0; k < row.size(); ++k)
            columns[k].push_back(row[k]);
        ++row_count;
    }
    ASSERT_GT(row_count, 0);
    const std::vector<double> mean = numbers_of(line_starting(text, "  Mean"));
    const std::vector<double> sd = numbers_of(line_starting(text, "  s.d."));
    ASSERT_EQ(mean.size(), columns.size() - 1);
    ASSERT_EQ(sd.size(), columns.size() - 1);
    for (std::size_t k = 1; k < columns.size(); ++k) {
        const double m = std::accumulate(columns[k].begin(), columns[k].end(), 0.0) / row_count;
        double ss = 0.0;
        for (double v : columns[k])
            ss += (v - m) * (v - m);
        const double tolerance = k <= 2 || (ranges && k == columns.size() - 2) ? 5.1e-4 : 5.1e-6;
        EXPECT_NEAR(mean[k - 1], m, tolerance) << "mean of column " << k;
        EXPECT_NEAR(sd[k - 1], std::sqrt(ss / (row_count - 1)), tolerance) << "s.d. of column " << k;
    }
}

// The haplotype-level lines of the standard diversity section.
void expect_haplotype_level(const std::string& text, const std::vector<int>& counts) {
    const double n = std::accumulate(counts.begin(), counts.end(), 0.0);
    double p2 = 0.0;
    for (int c : counts)
        p2 += (c / n) * (c / n);
    expect_figure(text, "Sum of square freqs.     :", p2);
    expect_figure(text, "Gene diversity           :", gene_diversity(counts));
    expect_figure(text, "+/-", gene_diversity_sd(counts), text.find("Gene diversity"));
}

// Theta(Hom) and Theta(k) lines of a molecular diversity section.
void expect_theta_hom_and_k(const std::string& text, const std::vector<int>& counts) {
    const int n = std::accumulate(counts.begin(), counts.end(), 0);
    const double h = 1.0 - gene_diversity(counts);
    const double t = theta_hom(h);
    expect_figure(text, "       Theta(Hom) :", t);
    expect_figure(text, "  S.D. Theta(Hom) :", theta_hom_sd(t, h, gene_diversity_sd(counts)));
    const ThetaK k = theta_k(n, static_cast<int>(counts.size()));
    expect_figure(text, "         Theta(k) :", k.theta);
    expect_figure(text, "theta(k) : [", k.low);
    expect_figure(text, ",", k.high, text.find("theta(k) : ["));
}

// The mismatch table: the count of pairs of gene copies at each distance.
void expect_mismatch_counts(const std::string& text, const std::vector<int>& classes) {
    for (std::size_t d = 0; d < classes.size(); ++d) {
        char start[32];
        std::snprintf(start, sizeof start, "%8d", static_cast<int>(d));
        const std::vector<double> row = numbers_of(line_starting(text, start));
        ASSERT_EQ(row.size(), 3u) << "class " << d;
        EXPECT_EQ(row[1], classes[d]) << "class " << d;
    }
}

// Mean and variance (over pairs, denominator pairs - 1) of a mismatch
// distribution.
std::pair<double, double> mismatch_moments(const std::vector<int>& classes) {
    double pairs = 0, sum = 0, squares = 0;
    for (std::size_t d = 0; d < classes.size(); ++d) {
        pairs += classes[d];
        sum += classes[d] * static_cast<double>(d);
        squares += classes[d] * static_cast<double>(d * d);
    }
    const double mean = sum / pairs;
    return {mean, (squares - pairs * mean * mean) / (pairs - 1)};
}

// The Chakraborty section: Theta(Hom) from the gene diversity, then Ewens'
// probabilities of k alleles at that theta.
void expect_chakraborty(const std::string& text, const std::vector<int>& counts) {
    const int n = std::accumulate(counts.begin(), counts.end(), 0);
    const int k = static_cast<int>(counts.size());
    const double h = 1.0 - gene_diversity(counts);
    const double t = theta_hom(h);
    expect_figure(text, "No. of genes in sample       :", n);
    expect_figure(text, "No. of alleles in sample (k) :", k);
    expect_figure(text, "Observed Homozygosity        :", h);
    expect_figure(text, "Exp. No. of alleles          :", expected_alleles(t, n));
    expect_figure(text, "P(exactly k alleles)         :", ewens_equal(n, k, t));
    expect_figure(text, "P(k or more alleles)         :", 1.0 - ewens_below(n, k, t));
}

// The observed half of the Ewens-Watterson section.
void expect_ewens_watterson_observed(const std::string& text, const std::vector<int>& counts) {
    const int n = std::accumulate(counts.begin(), counts.end(), 0);
    double F = 0.0;
    for (int c : counts)
        F += static_cast<double>(c) * c / (static_cast<double>(n) * n);
    expect_figure(text, "No. of genes in sample                 :", n);
    expect_figure(text, "No. of haplotypes in sample            :", static_cast<double>(counts.size()));
    expect_figure(text, "Observed F value                       :", F);
    std::vector<int> sorted = counts;
    std::sort(sorted.rbegin(), sorted.rend());
    std::size_t at = text.find("Observed haplotype frequencies");
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        char start[32];
        std::snprintf(start, sizeof start, "%10d", static_cast<int>(k + 1));
        at = text.find(std::string("\n") + start, at);
        ASSERT_NE(at, std::string::npos);
        const std::vector<double> row = numbers_of(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
        ASSERT_EQ(row.size(), 3u);
        EXPECT_NEAR(row[1], static_cast<double>(sorted[k]) / n, 5e-8);
        EXPECT_NEAR(row[2], sorted[k], 5e-5);
    }
}

// The cells of a table line between '|' separators, blanks trimmed.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '|');) {
        const std::size_t first = cell.find_first_not_of(' ');
        cells.push_back(
            first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    return cells;
}

// The observed and expected two-locus tables of the linkage section, counted
// again from the gene copies: rows the alleles of the first locus, columns
// those of the second; expected counts are row total x column total / n.
void expect_contingency_tables(const std::string& text, const std::vector<Copy>& copies) {
    const int n = total(copies);
    int tables = 0;
    for (std::size_t at = text.find("\nLoci "); at != std::string::npos; at = text.find("\nLoci ", at + 1)) {
        int i = 0, j = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at + 1, "Loci %d and %d", &i, &j), 2);
        SCOPED_TRACE("loci " + std::to_string(i) + " and " + std::to_string(j));
        std::map<std::pair<std::string, std::string>, int> counts;
        std::map<std::string, int> rows, columns;
        for (const Copy& c : copies) {
            counts[{c.alleles[i], c.alleles[j]}] += c.count;
            rows[c.alleles[i]] += c.count;
            columns[c.alleles[j]] += c.count;
        }
        auto next_line = [&](std::size_t& from) {
            const std::size_t begin = from + 1;
            from = text.find('\n', begin);
            return text.substr(begin, from - begin);
        };
        for (const bool expected : {false, true}) {
            std::size_t line_at = text.rfind(
                '\n', text.find("\\Locus", text.find(expected ? "2: Expected" : "1: Observed", at)));
            const std::vector<std::string> header = cells_of(next_line(line_at));
            ASSERT_EQ(header.size(), columns.size() + 1);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const std::vector<std::string> cells = cells_of(next_line(line_at));
                ASSERT_GE(cells.size(), header.size());
                ASSERT_TRUE(rows.count(cells[0])) << cells[0];
                for (std::size_t c = 1; c < header.size(); ++c) {
                    const double want = expected
                                            ? static_cast<double>(rows[cells[0]]) * columns[header[c]] / n
                                            : counts[{cells[0], header[c]}];
                    EXPECT_NEAR(std::stod(cells[c]), want, 0.00501) << cells[0] << " " << header[c];
                }
                if (!expected) {
                    EXPECT_EQ(std::stoi(cells.back()), rows[cells[0]]);
                }
            }
        }
        ++tables;
    }
    EXPECT_GT(tables, 0);
}

// Each line of the haplotype frequency table: the count over n and its
// binomial s.d. sqrt(p(1-p)/(n-1)).
void expect_frequency_table(const std::string& text, const std::vector<int>& counts) {
    const double n = std::accumulate(counts.begin(), counts.end(), 0.0);
    std::size_t at = text.find("Haplotype database content:");
    ASSERT_NE(at, std::string::npos);
    at = text.find("No.", at);
    for (std::size_t k = 0; k < counts.size(); ++k) {
        at = text.find('\n', at + 1);
        const std::string line = text.substr(at, text.find('\n', at + 1) - at);
        const double p = counts[k] / n;
        ASSERT_EQ(printed_after(line, "\n").value, k + 1) << line;
        const std::string number = line.substr(0, 6);
        expect_figure(line, number, p);
        expect_figure(line, number + line.substr(6, 10), std::sqrt(p * (1 - p) / (n - 1)));
    }
}
} // namespace

TEST(Goldens, RflpFiguresFollowTheSites) {
    // Deletion weight 1: a '-' against a site state is an indel site and a
    // difference; the site with a missing state is not usable.
    const std::string document = read_file(golden_dir + "rflp.htm");
    const std::vector<Copy> copies = copies_of("rflp", true);
    const int n = total(copies);
    const std::size_t sites = copies[0].alleles.size();
    std::vector<std::size_t> usable;
    int polymorphic = 0, substitutions = 0, indels = 0;
    for (std::size_t l = 0; l < sites; ++l) {
        const auto counts = allele_counts(copies, l);
        int used = 0;
        for (const auto& [a, c] : counts)
            used += c;
        if (used < n) continue;
        usable.push_back(l);
        polymorphic += counts.size() > 1;
        indels += counts.count("-") > 0;
        substitutions += counts.size() - counts.count("-") > 1;
    }
    // Every pair of gene copies: its number of differences over usable sites.
    std::vector<int> classes;
    double pairs = 0, sum = 0;
    for (std::size_t i = 0; i < copies.size(); ++i)
        for (std::size_t j = i; j < copies.size(); ++j) {
            int d = 0;
            for (std::size_t l : usable)
                d += copies[i].alleles[l] != copies[j].alleles[l];
            const int count =
                i == j ? copies[i].count * (copies[i].count - 1) / 2 : copies[i].count * copies[j].count;
            if (classes.size() <= static_cast<std::size_t>(d)) classes.resize(d + 1);
            classes[d] += count;
            pairs += count;
            sum += static_cast<double>(count) * d;
        }
    const double pi = sum / pairs;
    const int L = static_cast<int>(usable.size());
    const std::vector<int> haplotypes = haplotype_counts(copies);
    const int k = static_cast<int>(haplotypes.size());

    const std::string standard = section(document, "Standard diversity indices");
    expect_figure(standard, "No. of gene copies       :", n);
    expect_figure(standard, "No. haplotypes           :", k);
    expect_figure(standard, "No. of loci              :", static_cast<double>(sites));
    expect_figure(standard, "No. of usable loci       :", L);
    expect_figure(standard, "No. of polymorphic sites :", polymorphic);
    expect_locus_table(standard, copies, false, false);
    expect_haplotype_level(standard, haplotypes);

    const std::string molecular = section(document, "Molecular diversity indices");
    expect_figure(molecular, "Number of observed indels                    :", indels);
    expect_figure(molecular, "Number of polymorphic sites                  :", polymorphic);
    expect_figure(molecular, "Number of usable nucleotide sites            :", L);
    expect_figure(molecular, "Mean number of pairwise differences           :", pi);
    expect_figure(molecular, "+/-", pi_sd(n, pi), molecular.find("Mean number of pairwise"));
    expect_figure(molecular, "Average gene diversity over loci              :", pi / L);
    expect_figure(molecular, "+/-", per_locus_sd(n, L, pi / L), molecular.find("Average gene diversity"));
    expect_theta_hom_and_k(molecular, haplotypes);
    expect_figure(molecular, "         Theta(S) :", substitutions / harmonic(n, 1));
    expect_figure(molecular, "    S.D. Theta(S) :", theta_S_sd(n, substitutions));
    expect_figure(molecular, "        Theta(Pi) :", pi);
    expect_figure(molecular, "   S.D. Theta(Pi) :", theta_pi_sd(n, pi));

    const std::string mismatch = section(document, "Mismatch distribution");
    expect_mismatch_counts(mismatch, classes);
    const auto [mean, variance] = mismatch_moments(classes);
    expect_figure(mismatch, "Mismatch observed mean              :", mean);
    expect_figure(mismatch, "Mismatch observed variance          :", variance);
    // Both fits: the raggedness of the observed distribution.
    const std::size_t spatial = mismatch.find("Estimated parameters from the spatial expansion model:");
    ASSERT_NE(spatial, std::string::npos);
    expect_figure(mismatch, "Harpending's Raggedness index:", raggedness(classes));
    expect_figure(mismatch, "Harpending's Raggedness index:", raggedness(classes), spatial);
    // The sudden expansion at the fitted parameters (from the summary row,
    // which prints more digits): its expected counts, the squared deviations
    // from the observed shares, and no better fit at a nearby tau.
    const std::vector<std::string> row = summary_row("mismatch.sum", "rflp");
    ASSERT_EQ(row.size(), 9 + classes.size());
    const double theta0 = std::stod(row[6]), tau = std::stod(row[7]), theta1 = std::stod(row[8]);
    auto ssd = [&](double t) {
        double sum = 0.0;
        for (std::size_t d = 0; d < classes.size(); ++d)
            sum += std::pow(classes[d] / pairs - sudden_expansion(static_cast<int>(d), t, theta0, theta1), 2);
        return sum;
    };
    expect_figure(mismatch, "Sum of Squared deviation:", ssd(tau));
    EXPECT_LT(ssd(tau), ssd(tau * 1.01));
    EXPECT_LT(ssd(tau), ssd(tau * 0.99));
    std::size_t at = mismatch.find("Model Freq.");
    ASSERT_LT(at, spatial);
    for (int d = 0; d <= static_cast<int>(classes.size()); ++d) {
        at = mismatch.find(std::to_string(d) + ".0", at);
        const std::vector<double> line = numbers_of(mismatch.substr(at, mismatch.find('\n', at) - at));
        ASSERT_EQ(line.size(), 4u);
        EXPECT_NEAR(line[3], pairs * sudden_expansion(d, tau, theta0, theta1), 0.0501) << d << " differences";
    }

    expect_frequency_table(section(document, "Haplotypes frequency estimation"), haplotypes);
    expect_contingency_tables(section(document, "Pairwise linkage disequilibrium"), copies);

    const std::string tajima = section(document, "Tajima's test of selective neutrality");
    expect_figure(tajima, "No. of segregating sites (S)          :", substitutions);
    expect_figure(tajima, "Mean No. of pairwise differences (Pi) :", pi);
    expect_figure(tajima, "Tajima's D                            :", tajima_D(n, substitutions, pi));
    expect_figure(tajima, "Obs. Theta(S)                         :", substitutions / harmonic(n, 1));

    expect_ewens_watterson_observed(section(document, "Ewens-Watterson tests of selective neutrality"),
                                    haplotypes);
    expect_chakraborty(section(document, "Chakraborty's test of selective neutrality"), haplotypes);

    const std::string fu = section(document, "Fu's Fs test of selective neutrality");
    expect_figure(fu, "Original No. of alleles(k)   :", k);
    expect_figure(fu, "Theta(Pi)                    :", pi);
    expect_figure(fu, "Exp. No. of alleles          :", expected_alleles(pi, n));
    expect_figure(fu, "Fs                           :", fu_Fs(n, k, pi));

    // The summary rows carry the same figures.
    const std::vector<std::string> gen_div = summary_row("gen_div.sum", "rflp");
    ASSERT_EQ(gen_div.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(gen_div.begin() + 2, gen_div.end() - 1),
              (std::vector<std::string>{std::to_string(n), std::to_string(k), std::to_string(sites),
                                        std::to_string(L), std::to_string(polymorphic)}));
    EXPECT_NEAR(std::stod(gen_div.back()), gene_diversity(haplotypes), 5e-7);
    EXPECT_NEAR(std::stod(row[4]), mean, 5e-6);
    EXPECT_NEAR(std::stod(row[5]), variance, 5e-6);
    for (std::size_t d = 0; d < classes.size(); ++d)
        EXPECT_EQ(row[9 + d], std::to_string(classes[d]));
    const std::vector<std::string> tajima_row = summary_row("tajima.sum", "rflp");
    ASSERT_GE(tajima_row.size(), 7u);
    EXPECT_EQ(tajima_row[3], std::to_string(substitutions));
    EXPECT_NEAR(std::stod(tajima_row[4]), substitutions / harmonic(n, 1), 5e-7);
    EXPECT_NEAR(std::stod(tajima_row[5]), pi, 5e-7);
    EXPECT_NEAR(std::stod(tajima_row[6]), tajima_D(n, substitutions, pi), 5e-7);
    const std::vector<std::string> fu_row = summary_row("fu_fs.sum", "rflp");
    ASSERT_GE(fu_row.size(), 6u);
    EXPECT_NEAR(std::stod(fu_row[5]), fu_Fs(n, k, pi), 5e-7);
}

TEST(Goldens, MicrosatelliteAndStandardFiguresFollowTheGenotypes) {
    // The three projects of three individuals at two loci: microsatellites
    // of known and of unknown phase and standard data of unknown phase. The
    // distance between two gene copies is the number of loci at which their
    // alleles differ.
    for (const std::string project : {"microsat_phased", "microsat", "standard"}) {
        SCOPED_TRACE(project);
        const std::string document = read_file(golden_dir + project + ".htm");
        const std::vector<Copy> copies = copies_of(project, false);
        const int n = total(copies);
        const std::size_t L = copies[0].alleles.size();
        const bool phased = project == "microsat_phased";
        const bool microsat = project != "standard";

        const std::string standard = section(document, "Standard diversity indices");
        expect_figure(standard, "No. of gene copies       :", n);
        expect_figure(standard, "No. of loci              :", static_cast<double>(L));
        expect_figure(standard, "No. of usable loci       :", static_cast<double>(L));
        expect_figure(standard, "No. of polymorphic loci  :", static_cast<double>(L));
        expect_locus_table(standard, copies, true, microsat);

        // The mean over loci of the expected heterozygosity is the mean
        // number of differences per locus between two gene copies.
        double sum_of_diversities = 0.0;
        for (std::size_t l = 0; l < L; ++l)
            sum_of_diversities += gene_diversity(values_of(allele_counts(copies, l)));
        const double g = sum_of_diversities / L;
        const std::string molecular = section(document, "Molecular diversity indices");
        expect_figure(molecular, "Average gene diversity over loci", g);
        expect_figure(molecular, "+/-", per_locus_sd(n, static_cast<int>(L), g),
                      molecular.find("Average gene diversity"));

        const std::vector<int> haplotypes = haplotype_counts(copies);
        if (phased) {
            std::vector<int> classes;
            for (std::size_t i = 0; i < copies.size(); ++i)
                for (std::size_t j = i + 1; j < copies.size(); ++j) {
                    int d = 0;
                    for (std::size_t l = 0; l < L; ++l)
                        d += copies[i].alleles[l] != copies[j].alleles[l];
                    if (classes.size() <= static_cast<std::size_t>(d)) classes.resize(d + 1);
                    ++classes[d];
                }
            const auto [mean, variance] = mismatch_moments(classes);
            expect_figure(molecular, "Mean number of pairwise differences :", mean);
            expect_figure(molecular, "+/-", pi_sd(n, mean), molecular.find("Mean number of pairwise"));
            const std::string mismatch = section(document, "Mismatch distribution");
            expect_mismatch_counts(mismatch, classes);
            expect_figure(mismatch, "Mismatch observed mean              :", mean);
            expect_figure(mismatch, "Mismatch observed variance          :", variance);
            expect_haplotype_level(standard, haplotypes);
            int heterozygotes = 0;
            for (std::size_t i = 0; i < copies.size(); i += 2)
                heterozygotes += copies[i].alleles != copies[i + 1].alleles;
            expect_figure(standard, "No. of Heterozygotes     :", heterozygotes);
            expect_figure(standard, "Obs.Heter.               :", 2.0 * heterozygotes / n);
            expect_frequency_table(section(document, "Haplotypes frequency estimation"), haplotypes);
            expect_contingency_tables(section(document, "Pairwise linkage disequilibrium"), copies);
        }
        // Theta(Hom) from the gene diversity of the gene copies as written
        // (for genotypes of unknown phase too: the lines as read).
        const double h = 1.0 - gene_diversity(haplotypes);
        expect_figure(molecular, "       Theta(Hom) :", theta_hom(h));
        expect_figure(molecular,
                      "  S.D. Theta(Hom) :", theta_hom_sd(theta_hom(h), h, gene_diversity_sd(haplotypes)));

        // Hardy-Weinberg: per locus the observed and expected heterozygosity
        // and Levene's exact P value.
        const std::string hardy_weinberg = section(document, "Hardy-Weinberg equilibrium");
        for (std::size_t l = 0; l < L; ++l) {
            std::vector<std::pair<std::string, std::string>> genotypes;
            int heterozygotes = 0;
            for (std::size_t i = 0; i < copies.size(); i += 2) {
                genotypes.emplace_back(copies[i].alleles[l], copies[i + 1].alleles[l]);
                heterozygotes += copies[i].alleles[l] != copies[i + 1].alleles[l];
            }
            char start[16];
            std::snprintf(start, sizeof start, "%5d", static_cast<int>(l + 1));
            const std::vector<double> row = numbers_of(line_starting(hardy_weinberg, start));
            ASSERT_EQ(row.size(), 7u) << "locus " << l + 1;
            EXPECT_EQ(row[1], static_cast<double>(genotypes.size()));
            EXPECT_NEAR(row[2], 2.0 * heterozygotes / n, 5e-6);
            EXPECT_NEAR(row[3], gene_diversity(values_of(allele_counts(copies, l))), 5e-6);
            // The chain's estimate, within a few of its own s.d. (at least
            // 0.05, the chain being short).
            EXPECT_NEAR(row[4], levene_P(genotypes), std::max(3 * row[5], 0.05)) << "locus " << l + 1;
        }

        const std::string linkage = section(document, "Pairwise linkage disequilibrium");
        if (!phased) {
            // The EM's likelihood of the two-locus genotypes against that of
            // equilibrium: the phases of these individuals are inferred as
            // the known-phase project gives them, and the gametes of the
            // known-phase project are the maximum.
            const std::vector<Copy> gametes = copies_of("microsat_phased", false);
            auto ln_likelihood = [&](bool equilibrium) {
                const double m = total(gametes);
                std::map<std::vector<std::string>, double> p;
                std::vector<std::map<std::string, double>> q(L);
                for (const Copy& c : gametes) {
                    p[c.alleles] += c.count / m;
                    for (std::size_t l = 0; l < L; ++l)
                        q[l][c.alleles[l]] += c.count / m;
                }
                double ln = 0.0;
                for (std::size_t i = 0; i < gametes.size(); i += 2) {
                    double pr = 1.0;
                    if (equilibrium) {
                        for (std::size_t l = 0; l < L; ++l) {
                            const std::string& a = gametes[i].alleles[l];
                            const std::string& b = gametes[i + 1].alleles[l];
                            pr *= (a == b ? 1.0 : 2.0) * q[l][a] * q[l][b];
                        }
                    } else {
                        pr = (gametes[i].alleles == gametes[i + 1].alleles ? 1.0 : 2.0) *
                             p[gametes[i].alleles] * p[gametes[i + 1].alleles];
                    }
                    ln += std::log(pr);
                }
                return ln;
            };
            const double ln_LD = ln_likelihood(false), ln_LE = ln_likelihood(true);
            expect_figure(linkage, "LnLHood LD :", ln_LD);
            expect_figure(linkage, "LnLHood LE :", ln_LE);
            expect_figure(linkage, "Chi-square test value=", -2.0 * (ln_LE - ln_LD));
            // Four degrees of freedom: P(chi2 > x) = exp(-x/2)(1 + x/2).
            const double x = -2.0 * (ln_LE - ln_LD);
            expect_figure(linkage, "(P =", std::exp(-x / 2) * (1 + x / 2));
        }

        const std::string tajima = section(document, "Tajima's test of selective neutrality");
        EXPECT_NE(tajima.find(microsat ? " Tajima's test is not possible for Microsatellite data"
                                       : "Tajima's test is not possible for standard data type"),
                  std::string::npos);

        // The summary rows of the molecular diversity.
        const std::vector<std::string> row = summary_row("mold_div.sum", project);
        ASSERT_EQ(row.size(), 17u);
        EXPECT_EQ(row[12], std::to_string(L));
        EXPECT_EQ(row[13], "none");
        EXPECT_EQ(row[14], "none");
        EXPECT_NEAR(std::stod(row[16]), g, 5e-7);
        EXPECT_NEAR(std::stod(row[15]), g * L, 5e-7);
    }
}

TEST(Goldens, FrequencyFiguresFollowTheCounts) {
    const std::string document = read_file(golden_dir + "frequency.htm");
    const std::vector<Copy> copies = copies_of("frequency", false);
    std::vector<int> counts;
    for (const Copy& c : copies)
        counts.push_back(c.count);
    const int n = total(copies);
    const std::string standard = section(document, "Standard diversity indices");
    expect_figure(standard, "No. of gene copies       :", n);
    expect_figure(standard, "No. haplotypes           :", static_cast<double>(counts.size()));
    expect_haplotype_level(standard, counts);
    expect_theta_hom_and_k(section(document, "Molecular diversity indices"), counts);
    expect_frequency_table(section(document, "Haplotypes frequency estimation"), counts);
    expect_ewens_watterson_observed(section(document, "Ewens-Watterson tests of selective neutrality"),
                                    counts);
    expect_chakraborty(section(document, "Chakraborty's test of selective neutrality"), counts);
    EXPECT_NE(section(document, "Mismatch distribution")
                  .find("Mismatch distribution cannot be computed \nin case of FREQUENCY data type."),
              std::string::npos);
    const std::vector<std::string> row = summary_row("mold_div.sum", "frequency");
    ASSERT_EQ(row.size(), 17u);
    EXPECT_EQ(std::vector<std::string>(row.begin() + 13, row.end()),
              (std::vector<std::string>{"none", "none", "none", "none"}));
    const std::vector<std::string> chakra = summary_row("chakra.sum", "frequency");
    ASSERT_EQ(chakra.size(), 8u);
    EXPECT_NEAR(std::stod(chakra[7]), 1.0 - ewens_below(n, 3, theta_hom(1.0 - gene_diversity(counts))), 5e-6);
}
