// Tajima's D, Fu's Fs, the Ewens-Watterson test with Slatkin's exact test
// and Chakraborty's test of a sample (PopGenetics).
#include "popgen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <new>
#include <ostream>

#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "popgen_detail.h"

using popgen_detail::max_theta;
using popgen_detail::max_genes;
using popgen_detail::max_alleles;
using popgen_detail::Harmonic;
using popgen_detail::harmonic_sums;
using popgen_detail::B;
using popgen_detail::B_table_holds;
using popgen_detail::class_count;
using popgen_detail::hyphens;
using popgen_detail::row_head;

namespace {
// -ln of the Ewens probability of an allele configuration, up to the terms
// that depend only on n and k: sum over the classes of ln c plus, for each
// count j held by a_j classes, ln a_j!. counts are in descending order;
// zero counts are no classes.
double ewens_log_weight(const int* counts, int k) {
    double sum = 0.0;
    int run = 0;
    for (int i = 0; i < k && counts[i] > 0; ++i) {
        sum += std::log(static_cast<double>(counts[i]));
        run = i > 0 && counts[i] == counts[i - 1] ? run + 1 : 1;
        if (run > 1) sum += std::log(static_cast<double>(run));
    }
    return -sum;
}

// a <= b for the simulated statistics: configurations of equal F or equal
// Ewens probability must count as ties whatever rounding their sums met,
// and distinct values lie much further apart than this.
inline bool not_above(double a, double b) {
    return a <= b + 1e-12 * (1.0 + std::fabs(b));
}

// The result lines' number format: right-aligned, fixed, with a point; it
// stays set on the document.
std::ostream& result_format(std::ostream& out) {
    return out << std::right << std::fixed << std::showpoint << std::setprecision(5);
}
} // namespace

// ---------------------------------------------------------------------------
// Tajima's D and Fu's Fs

namespace {
// Tajima's (1989) coefficients e1 and e2 of the variance of d = pi - S/a1.
struct TajimaTerms {
    double a1 = 0.0;
    double e1 = 0.0;
    double e2 = 0.0;
};

TajimaTerms tajima_terms(int n) {
    const Harmonic h = harmonic_sums(n);
    const double N = n;
    const double b1 = (N + 1.0) / (3.0 * (N - 1.0));
    const double b2 = 2.0 * (N * N + N + 3.0) / (9.0 * N * (N - 1.0));
    const double c1 = b1 - 1.0 / h.a1;
    const double c2 = b2 - (N + 2.0) / (h.a1 * N) + h.a2 / (h.a1 * h.a1);
    return {h.a1, c1 / h.a1, c2 / (h.a1 * h.a1 + h.a2)};
}

// ln(e^a + e^b). Past a gap of 37 the smaller term is below the last bit of
// a double's mantissa (e^-37 < 2^-53) and the exponential is spared.
constexpr double lost_gap = 37.0;
inline double log_add(double a, double b) {
    if (a < b) std::swap(a, b);
    const double gap = a - b;
    return gap > lost_gap ? a : a + std::log1p(std::exp(-gap));
}

// ln |s(n, j)|, j = 1 .. n, the unsigned Stirling numbers of the first kind
// (|s(n, j)| theta^j is Ewens' weight of j alleles among n gene copies), of
// the last n asked for, n below max_genes. The coalescent replicates of a
// sample ask for the same n a thousand times: the row costs about n^2/2
// steps of |s(m+1, j)| = m |s(m, j)| + |s(m, j-1)| once, carried on from the
// row held when that one is shorter, and nothing afterwards. Logarithms,
// since |s(n, 1)| = (n-1)! passes the range of any float. In doubles, where
// the row takes a tenth of a second at n = 5000, its rounding adds up to some
// 2e-10 there, far below the digits Fs is printed with.
// Single-threaded, as the simulations are.
class LogStirlingRow {
  public:
    const double* of(int n) {
        if (row.capacity <= max_genes) row.Reallocate(max_genes + 1);
        if (n < rows || rows == 0) {
            row[1] = 0.0; // |s(1, 1)| = 1
            rows = 1;
        }
        for (int m = rows; m < n; ++m) {
            const double log_m = std::log(static_cast<double>(m));
            row[m + 1] = row[m];
            for (int j = m; j > 1; --j)
                row[j] = log_add(log_m + row[j], row[j - 1]);
            row[1] += log_m;
        }
        rows = std::max(rows, n);
        return row.block;
    }

  private:
    MY_TArrayAsVector<double> row{1, 0};
    int rows = 0;
};

// ln[P(K >= k)/P(K < k)] for Ewens' number of alleles K among n gene copies,
// 2 <= k <= n: each tail summed for itself, so that neither is lost beside
// the other however small it is; the normaliser theta (theta+1) ...
// (theta+n-1) cancels. The terms of a tail more than lost_gap below its
// largest one are left out.
double ewens_log_odds(int n, int k, double theta) {
    static LogStirlingRow stirling;
    const double* log_s = stirling.of(n);
    const double log_theta = std::log(theta);
    auto tail = [&](int from, int to) {
        double top = -HUGE_VAL;
        for (int j = from; j <= to; ++j)
            top = std::max(top, log_s[j] + j * log_theta);
        double sum = 0.0;
        for (int j = from; j <= to; ++j) {
            const double gap = log_s[j] + j * log_theta - top;
            if (gap > -lost_gap) sum += std::exp(gap);
        }
        return top + std::log(sum);
    };
    return tail(k, n) - tail(1, k - 1);
}
} // namespace

double& PopGenetics::tajimaD(int const& n, double const& pi, double const& S) {
    tajima_D = 0.0;
    // Below two gene copies there is no pair to differ.
    if (S <= 0.0 || n < 2) {
        tajima_P = -1.0;
        return tajima_D;
    }
    const TajimaTerms t = tajima_terms(n);
    const double d = pi - S / t.a1;
    if (std::fabs(d) < 1e-15) {
        if (t.e2 <= 0.0) tajima_P = -1.0;
        return tajima_D;
    }
    const double V = t.e1 * S + t.e2 * S * (S - 1.0);
    if (V <= 0.0 || t.e2 <= 0.0) {
        tajima_P = -1.0;
        return tajima_D;
    }
    tajima_D = d / std::sqrt(V);
    return tajima_D;
}

double& PopGenetics::fast_tajimaD(int const& n, double const& pi, double const& S) {
    tajima_D = 0.0;
    if (S <= 0.0 || n < 2) {
        tajima_P = -1.0;
        return tajima_D;
    }
    const TajimaTerms t = tajima_terms(n);
    const double V = t.e1 * S + t.e2 * S * (S - 1.0);
    if (V <= 0.0) {
        tajima_P = -1.0;
        return tajima_D;
    }
    tajima_D = (pi - S / t.a1) / std::sqrt(V);
    return tajima_D;
}

int PopGenetics::Fu_Fs(double const& theta, int const& k, double& Fs, bool report) {
    // Every data type reports under this one place.
    static const char* const place = "PopulDNA::Fu_Fs()";
    const int n = gene_copy_count();
    if (theta <= 0.0) {
        Fs = largest_float;
        if (report) E.error(WARNING, place, 187);
        return 0;
    }
    if (!B_table_holds(n, k) || n >= max_genes || k >= max_alleles) {
        if (report) E.error(WARNING, place, 179);
        return 0;
    }
    if (theta > max_theta) {
        Fs = largest_float;
        return 0;
    }
    // S' = P(K >= k) is exactly 1 without a lower tail and exactly 0 without
    // an upper one.
    if (k <= 1) {
        Fs = largest_float;
        return 0;
    }
    if (k > n) {
        Fs = -largest_float;
        return 0;
    }
    const double log_odds = ewens_log_odds(n, k, theta);
    if (!std::isfinite(log_odds)) {
        if (report) E.error(WARNING, place, 178);
        return 0;
    }
    Fs = log_odds;
    return 1;
}

void PopGenetics::fu_test_not_computed() {
    fu_Fs = 0.0;
    fu_P = -1.0;
    fu_Fs_finite = false;
    fu_expected_alleles = -1.0;
}

double Tajima_D_density(double const& alpha, double const& beta, double const& Dmin, double const& Dmax,
                        double const& D) {
    if (std::fabs(Dmax - Dmin) < 1e-15 || std::fabs(Dmax - D) < 1e-15 || std::fabs(D - Dmin) < 1e-15)
        return 0.0;
    const double gamma_factor =
        alpha == 0.0 || beta == 0.0 ? 1.0 : std::exp(gammln(alpha + beta) - gammln(alpha) - gammln(beta));
    return gamma_factor * std::pow(Dmax - D, alpha - 1.0) * std::pow(D - Dmin, beta - 1.0) /
           std::pow(Dmax - Dmin, alpha + beta - 1.0);
}

// ---------------------------------------------------------------------------
// Ewens-Watterson and Chakraborty tests

int AHaplFreq::calc_mean_freq(int const& R, int const& n) {
    if (n == 0) {
        value = square = mean_count = sd_count = 0.0;
        return n;
    }
    const double mean = value / R;
    const double sd = R >= 2 ? std::sqrt(std::max(0.0, (square - value * value / R) / (R - 1.0))) : 0.0;
    value = mean / n;
    square = sd / n;
    mean_count = mean;
    sd_count = sd;
    return n;
}

AHaplFreq& AHaplFreq::operator+=(const AHaplFreq& other) {
    value += other.value;
    square += other.square;
    return *this;
}

std::ostream& operator<<(std::ostream& out, const AHaplFreq& c) {
    return out << std::fixed << std::setprecision(7) << std::setw(12) << c.value << std::setw(12) << c.square
               << std::setprecision(4) << std::setw(16) << c.mean_count << std::setw(12) << c.sd_count;
}

int PopGenetics::draw_allele_count(int m, int r) {
    // B(m, r) is the coefficient of x^m in (x + x^2/2 + x^3/3 + ...)^r, so
    // that B(m, r) = sum over i of B(m - i, r - 1)/i: given r alleles in m
    // gene copies, Ewens' distribution gives one chosen allele i copies with
    // probability B(m - i, r - 1)/(i B(m, r)).
    const int most = m - (r - 1);
    if (most < 1) return 0;
    if (r == 1) return m;
    int32_t seed = 1;
    const double u = ran3(&seed) * B(m, r);
    if (u <= 0.0) return 0;
    double sum = 0.0;
    int i = 0;
    do {
        ++i;
        sum += B(m - i, r - 1) / i;
    } while (sum < u && i < most);
    return i;
}

int PopGenetics::get_first_rand_freq(AHaplFreq& c, int k, int n) {
    const int count = draw_allele_count(n, k);
    c.value = count;
    c.square = static_cast<double>(count) * count;
    return count;
}

double PopGenetics::compute_rand_frequencies_and_F(AlleleClasses& expected, double Fobs, double& countF,
                                                   int* class_counts, double& countS) {
    // The k counts of one random sample, drawn allele by allele from Ewens'
    // distribution conditioned on n and k (Stewart's method), sorted in
    // descending order in the caller's work array.
    const int n = gene_copy_count();
    const int k = expected.count;
    if (k < 1) return 0.0;
    int* counts = class_counts;
    AHaplFreq first;
    int given = get_first_rand_freq(first, k, n);
    counts[0] = given;
    for (int j = 2; j < k; ++j) {
        counts[j - 1] = draw_allele_count(n - given, k - j + 1);
        given += counts[j - 1];
    }
    if (k > 1) counts[k - 1] = n - given;
    std::sort(counts, counts + k, std::greater<int>());

    double F = 0.0;
    for (int r = 0; r < k; ++r) {
        const double c = counts[r];
        expected.table[r]->value += c;
        expected.table[r]->square += c * c;
        const double p = c / n;
        F += p * p;
    }
    F_classes = F;
    if (not_above(F, Fobs)) ++countF;
    if (exact_test && not_above(ewens_log_weight(counts, k), observed_exact_stat)) ++countS;
    return F;
}

void PopGenetics::EW_neutrality_tests(settings& s, std::ostream& out, const AlleleClasses& classes) {
    if (s.StopFlag) return;
    const double n = sample_size;
    const int N = gene_copy_count();
    const int K = classes.count;
    const int H = haplotypes.count;
    const bool pooled = s.InferHaplotypeDefinitionFromDistanceMatrix != 0;
    const bool original_count = pooled && !profile.GenotypicData;
    output_file* row = summary_stream(_EWENS_WATTERSON_, ofs_ewens_watt);

    // The degenerate samples: a report instead of the test.
    if (K >= n || K == 1) {
        const bool all_different = K >= n;
        out << "No. of genes in sample   : " << N << "\n";
        if (original_count)
            out << (all_different ? "No. of original alleles in sample      :"
                                  : "No. of original alleles in sample   :")
                << unpooled_haplotype_count() << "\n";
        out << "No. of alleles in sample : " << K << "\n";
        if (all_different)
            out << "\nThe test is impossible because all gene copies are different";
        else
            out << "\nThe test is impossible because there is only one allele in \nthe sample";
        hyphens(out << "\n", 60) << "\n" << std::endl;
        if (row) {
            row_head(*row, name) << "\t" << N;
            if (original_count) *row << "\t" << unpooled_haplotype_count();
            *row << "\t" << K << "\tEwens-Watterson test is impossible because "
                 << (all_different ? "all gene copies are different\n"
                                   : "there is only one allele in the sample\n");
        }
        return;
    }
    if (K > max_alleles || n > max_genes) {
        out << "No. of genes in sample   : " << N << "\n"
            << "No. of alleles in sample : " << K << "\n"
            << "\nThe test is impossible because the number of genes is bigger than " << max_genes
            << "\n or the number of Alleles is bigger than " << max_alleles << " .";
        hyphens(out << "\n", 60) << "\n" << std::endl;
        return;
    }

    // One work array serves the observed configuration and every random one.
    MY_TArrayAsVector<int> counts(N + 1, 0);
    if (exact_test) {
        for (int r = 0; r < K; ++r)
            counts[r] = class_count(*classes.table[r], n);
        std::sort(counts.block, counts.block + K, std::greater<int>());
        observed_exact_stat = ewens_log_weight(counts.block, K);
    }
    AlleleClasses expected(K, 10);
    for (int r = 0; r < K; ++r)
        expected.Add(new AHaplFreq);
    const double Fobs = calc_F(classes);

    // The random samples read B(n, K); the table is sized by the larger of
    // the sample's haplotypes and the classes.
    const int width = std::max(H, K);
    if (!B_table_holds(N, width) || N >= max_genes || width >= max_alleles) {
        out << "Watterson F-test of selective neutrality is not possible with more than " << max_alleles
            << " alleles or \nwith more than " << max_genes << " gene copies" << std::endl;
        return;
    }

    const int R = s.NumIterationsNeutralityTests;
    double countF = 0.0, countS = 0.0, sumF = 0.0;
    for (int i = 0; i < R; ++i) {
        if (i % 100 == 0) {
            settings::global_work_done += 1.0;
            s.print_message();
            if (s.StopFlag) return;
        }
        sumF += compute_rand_frequencies_and_F(expected, Fobs, countF, counts.block, countS);
    }
    if (R == 0) return;
    ewens_watterson_P = countF / R;
    expected_F = sumF / R;
    slatkin_P = countS / R;
    for (int r = 0; r < K; ++r)
        expected.table[r]->calc_mean_freq(R, N);

    result_format(out);
    if (!pooled) {
        out << "Original haplotype definition was used for the tests\n\n"
            << "No. of genes in sample                 :" << std::setw(12) << N << "\n"
            << "No. of haplotypes in sample            :" << std::setw(12) << H << "\n";
    } else {
        out << "Haplotype real differences were checked before tests\n\n"
            << "No. of genes in sample                 :" << std::setw(12) << n << "\n";
        if (original_count)
            out << "No. of original haplotypes in sample   :" << std::setw(12) << unpooled_haplotype_count() << "\n";
        out << "No. of different haplotypes in sample  :" << std::setw(12) << K << "\n";
    }
    out << "Observed F value                       :" << std::setw(12) << Fobs << "\n"
        << "Expected F value                       :" << std::setw(12) << expected_F << "\n"
        << "No. of simulated samples               :" << std::setw(12) << R << "\n"
        << "Ewens-Watterson test:\n"
        << "Pr(rand F &lt;= obs F)                    :" << std::setw(12) << ewens_watterson_P << "\n"
        << "Slatkin's Exact test P-value           :" << std::setw(12) << slatkin_P << "\n";
    if (row) {
        row_head(*row, name) << "\t" << N;
        if (original_count) *row << "\t" << unpooled_haplotype_count();
        *row << "\t" << (pooled ? K : H) << std::fixed << std::setprecision(5) << "\t" << Fobs << "\t"
             << expected_F << "\t" << ewens_watterson_P << "\t" << slatkin_P << "\n";
    }
    F_classes = Fobs;
    print_obs_hapl_freq(out, classes, N, name);
    print_exp_freq(out, expected);
}

namespace {
// The observed table of a class list; given a sample name, the XML element
// names the sample and the total line closes the table.
void observed_table(std::ostream& out, const AlleleClasses& classes, int n, const my_string* sample_name) {
    TXmlTag tag("obsHapFreq");
    if (sample_name) {
        tag.attribute_name = "pop";
        tag.attribute_value = *sample_name;
    }
    document_element element(out, tag);
    hyphens(out << "\n", 45) << "\n";
    hyphens(out << "Observed haplotype frequencies\n", 45) << "\n";
    out << std::right << std::setw(10) << "All.#" << std::setw(12) << "Rel. freq." << std::setw(16)
        << "Abs. Freq.";
    hyphens(out << "\n", sample_name ? 45 : 62) << "\n";
    out << std::fixed;
    double total_freq = 0.0, total_count = 0.0;
    for (int r = 0; r < classes.count; ++r) {
        const double x = classes.table[r]->value;
        const double c = x < 1.0 ? static_cast<int>(x * n + 0.5) : x;
        total_freq += c / n;
        total_count += c;
        out << std::setw(10) << r + 1 << std::setprecision(7) << std::setw(12) << c / n
            << std::setprecision(4) << std::setw(16) << c << "\n";
    }
    hyphens(out, 45) << "\n";
    element.close();
    if (!sample_name) return;
    out << std::setw(10) << "Total" << std::setprecision(7) << std::setw(12) << total_freq
        << std::setprecision(4) << std::setw(16) << total_count;
    hyphens(out << "\n", 45) << "\n" << std::endl;
}
} // namespace

void print_obs_hapl_freq(std::ostream& out, const AlleleClasses& classes, int n,
                         const my_string& sample_name) {
    observed_table(out, classes, n, &sample_name);
}

void print_obs_hapl_freq(std::ostream& out, const MY_TIArrayAsVector<PHaploDef>& entries, int n) {
    AlleleClasses classes(entries.count, 10);
    for (int i = 0; i < entries.count; ++i) {
        const double c = entries.table[i]->count;
        AHaplFreq* entry = new (std::nothrow) AHaplFreq(c, c * c);
        // The sorted Add answers a position, 0 for the first: a failure
        // shows in the count only.
        const int before = classes.count;
        if (entry) classes.Add(entry);
        if (!entry || classes.count == before) {
            delete entry;
            E.error(MEMORY, "print_obs_hapl_freq()", 0);
            return;
        }
    }
    observed_table(out, classes, n, nullptr);
}

void PopGenetics::print_exp_freq(std::ostream& out, const AlleleClasses& expected) {
    TXmlTag tag("expHapFreq");
    tag.attribute_name = "pop";
    tag.attribute_value = name;
    document_element element(out, tag);
    hyphens(out << "\n", 62) << "\n";
    out << "Expected haplotype frequencies under the infinite-allele model\n"
        << "as predicted by Ewens' (1972) sampling distribution\n";
    hyphens(out, 62) << "\n";
    out << std::right << std::setw(10) << "All.#" << std::setw(12) << "Rel. freq." << std::setw(12) << "s.d."
        << std::setw(16) << "Abs. Freq." << std::setw(12) << "s.d.";
    hyphens(out << "\n", 62) << "\n";
    for (int r = 0; r < expected.count; ++r)
        out << std::setw(10) << r + 1 << *expected.table[r] << "\n";
    hyphens(out, 62) << "\n" << std::endl;
    element.close();
}

double PopGenetics::chakraborty_probabilities(int k, double t, double& exactly) {
    const int n = gene_copy_count();
    const double at_least = t > max_theta ? 1.0 : static_cast<double>(1.0L - proba_less_than_k(k, n, t));
    exactly = proba_exactly_k(k, n, t);
    chakraborty_expected_alleles = k_est(t, n);
    chakraborty_P = at_least;
    return at_least;
}

namespace {
void single_haplotype_warning(std::ostream& out) {
    aos() << "\t\tWarning: Chakraborty's test of selective neutrality cannot be performed \n"
          << "\t\twhen there is a single haplotype in the sample. Skipping task...\n"
          << std::endl;
    out << "Warning: Chakraborty's test of selective neutrality cannot be performed \n"
        << "when there is a single haplotype in the sample. Skipping task...\n"
        << std::endl;
}

void all_different_report(std::ostream& out, int n, int k) {
    out << "No. of genes in sample   : " << n << "\n"
        << "No. of alleles in sample : " << k << "\n"
        << "\nThe test is impossible because all gene copies are different\n"
        << std::endl;
}

void chakraborty_row(const my_string& sample_name, int n, int k, double hom, double E, double exactly,
                     double at_least) {
    output_file* row = summary_stream(_CHAKRABORTY_, ofs_chakra);
    if (!row) return;
    row_head(*row, sample_name) << "\t" << n << "\t" << k << std::fixed << std::setprecision(5) << "\t" << hom
                                << "\t" << E << "\t" << exactly << "\t" << at_least << "\n";
}
} // namespace

void PopGenetics::Chakraborty_neutr_test(std::ostream& out) {
    const double n = sample_size;
    const int N = gene_copy_count();
    const int H = haplotypes.count;
    if (H < 2) {
        single_haplotype_warning(out);
        return;
    }
    if (H >= n) {
        all_different_report(out, N, H);
        return;
    }
    if (!B_table_holds(N, H) || N >= max_genes || H >= max_alleles) {
        out << "Chakraborty neutrality test not possible with more than " << max_alleles << " alleles or\n"
            << "more than " << max_genes << " gene copy.\n"
            << std::endl;
        return;
    }
    const double t = calc_theta_Hom();
    double exactly = 0.0;
    chakraborty_P_own = chakraborty_probabilities(H, t, exactly);
    result_format(out) << "No. of genes in sample       :" << std::setw(12) << n << "\n"
                       << "No. of alleles in sample (k) :" << std::setw(12) << H << "\n"
                       << "Observed Homozygosity        :" << std::setw(12) << homozygosity << "\n"
                       << "Exp. No. of alleles          :" << std::setw(12) << expected_num_alleles << "\n"
                       << "P(exactly k alleles)         :" << std::setw(12) << exactly << "\n"
                       << "P(k or more alleles)         :" << std::setw(12) << chakraborty_P << "\n"
                       << std::endl;
    chakraborty_row(name, N, H, homozygosity, expected_num_alleles, exactly, chakraborty_P);
}

void PopGenetics::Chakraborty_neutr_test(std::ostream& out, const AlleleClasses& classes) {
    const double n = sample_size;
    const int N = gene_copy_count();
    const int K = classes.count;
    if (K < 2) {
        single_haplotype_warning(out);
        return;
    }
    if (!B_table_holds(N, K) || K > max_alleles || n > max_genes) {
        out << "Chakraborty neutrality test not possible with more than " << max_alleles << " alleles or \n"
            << "with more than " << max_genes << " gene copies" << std::endl;
        return;
    }
    if (K >= N) {
        all_different_report(out, N, K);
        return;
    }
    const double t = calc_theta_Hom(classes);
    double exactly = 0.0;
    chakraborty_probabilities(K, t, exactly);
    const double hom = calc_sample_homozygosity(classes);
    result_format(out) << "Haplotype real differences were checked before tests\n\n"
                       << "No. of genes in sample                    :" << std::setw(12) << n << "\n"
                       << "No. of original haplotypes in sample      :" << std::setw(12) << unpooled_haplotype_count()
                       << "\n"
                       << "No. of different haplotypes in sample (k) :" << std::setw(12) << K << "\n"
                       << "Obs. Homozygosity                         :" << std::setw(12) << hom << "\n"
                       << "Exp. No. of alleles                       :" << std::setw(12)
                       << expected_num_alleles << "\n"
                       << "P(exactly k alleles)                      :" << std::setw(12) << exactly << "\n"
                       << "P(k or more alleles)                      :" << std::setw(12) << chakraborty_P
                       << "\n"
                       << std::endl;
    chakraborty_row(name, N, K, hom, expected_num_alleles, exactly, chakraborty_P);
}
