#include "popgen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>

#include "../foundation/public.h"
#include "../run/qelestart.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "../sumstats/sumstat.h"
#include "minspanet.h"

BnumMat PopGenetics::BMat;
int PopGenetics::_B_num_exist = 0;
TAlleleDB PopGenetics::globalAllelicDB;
MY_TArrayAsVector<char> PopGenetics::globalSubstPolymSites(0, 100);
void (*PopGenetics::release_gibbs_sample)(TGenotSample*) = nullptr;

namespace {
// Above this theta the Ewens probabilities count as 0 and Fs as infinite;
// it also caps the bracket and bisection steps of Theta(k).
constexpr double max_theta = 10000.0;
constexpr int max_steps = 10000;
// Convergence of the bisections of Theta(k) and of the Theta(Hom) solver.
constexpr double tolerance = 1e-7;
// Largest samples the B-number table serves: rows up to 5000, columns up to
// 1000 (the table is built with 10 of each to spare).
constexpr int max_genes = 5000;
constexpr int max_alleles = 1000;

// Harmonic sums over i = 1 .. n-1 of 1/i and 1/i^2.
struct Harmonic {
    double a1 = 0.0;
    double a2 = 0.0;
};

Harmonic harmonic_sums(int n) {
    Harmonic h;
    for (int i = 1; i < n; ++i) {
        h.a1 += 1.0 / i;
        h.a2 += 1.0 / (static_cast<double>(i) * i);
    }
    return h;
}

// B(n, k) of the table, both 1-based.
inline double B(int n, int k) {
    return PopGenetics::BMat.table[n - 1][k - 1];
}

// Makes the table hold row n and column k (each strictly below its size),
// rebuilding it with 10 of each to spare; false, with the table flag
// cleared, when the rebuild is refused or fails.
bool B_table_holds(int n, int k) {
    if (n < PopGenetics::BMat.n && k < PopGenetics::BMat.k) return true;
    if (PopGenetics::BMat.re_allocate_matrix(n + 10, k + 10)) return true;
    PopGenetics::_B_num_exist = 0;
    return false;
}

// Expected number of alleles in n gene copies, Ewens (1972).
double expected_alleles(double theta, int n) {
    if (theta <= 0.0) return 1.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += theta / (theta + i);
    return sum;
}

// ln[Gamma(theta) n!/Gamma(n + theta)] = ln[n!/(theta (theta+1) ... (theta+n-1))],
// the normalising constant of Ewens' sampling formula, in extended precision:
// with it every term B(n, i) theta^i/i! C stays within the range of a long
// double up to 5000 gene copies, 1000 alleles and theta 10,000.
long double ewens_log_constant(int n, double theta) {
    const long double t = theta;
    return lgammal(t) + lgammal(n + 1.0L) - lgammal(n + t);
}

// Relative frequency of a class: a value below 1 is one already.
inline double class_frequency(const AHaplFreq& c, double n) {
    return c.value < 1.0 ? c.value : c.value / n;
}

// Whole count of a class of a sample of n gene copies.
inline int class_count(const AHaplFreq& c, double n) {
    return c.value < 1.0 ? static_cast<int>(c.value * n + 0.5) : static_cast<int>(c.value);
}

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

// A copy of the n elements of source into a new target (none when source
// is null); false when memory runs out.
template <class T> bool copy_array(const T* source, int n, T*& target) {
    if (!source) return true;
    target = new (std::nothrow) T[n > 0 ? n : 1];
    if (!target) return false;
    std::copy_n(source, n, target);
    return true;
}

std::ostream& repeat(std::ostream& out, char c, int n) {
    for (int i = 0; i < n; ++i)
        out << c;
    return out;
}

std::ostream& hyphens(std::ostream& out, int n) {
    return repeat(out, '-', n);
}

// The first two fields of every summary row.
std::ostream& row_head(output_file& row, const my_string& sample_name) {
    return row << '"' << settings::input_file << "\"\t\"" << sample_name << '"';
}

// The result lines' number format: right-aligned, fixed, with a point; it
// stays set on the document.
std::ostream& result_format(std::ostream& out) {
    return out << std::right << std::fixed << std::showpoint << std::setprecision(5);
}
} // namespace

// ---------------------------------------------------------------------------
// The sample

PopGenetics::PopGenetics()
    : missing_data_fractions(nullptr), usable_loci(nullptr), distance_matrix(nullptr), gibbs_sample(nullptr),
      observed_mismatch(nullptr), expected_mismatch(nullptr), locusGeneCopies(0, 10), locusNumAlleles(0, 10),
      locusObsHet(0, 10), locusExpHet(0, 10), locusAllelicRange(0, 10), locusGWStat(0, 10),
      meanAlleleSizes(0, 10), locusMinAlleleSize(0, 10), locusMaxAlleleSize(0, 10), locusExtraValues(0, 10) {
    initialize();
}

PopGenetics::~PopGenetics() {
    release_owned();
    if (tree.num_tips > 0) TNode::hits.count = 0;
}

void PopGenetics::release_owned() {
    release_arrays();
    release_contingency_table();
    if (gibbs_sample && release_gibbs_sample) release_gibbs_sample(gibbs_sample);
    gibbs_sample = nullptr;
}

void PopGenetics::release_arrays() {
    delete[] missing_data_fractions;
    delete[] usable_loci;
    delete distance_matrix;
    delete[] observed_mismatch;
    delete[] expected_mismatch;
    missing_data_fractions = nullptr;
    usable_loci = nullptr;
    distance_matrix = nullptr;
    observed_mismatch = nullptr;
    expected_mismatch = nullptr;
}

void PopGenetics::clean_bnum() {
    BMat.re_allocate_matrix(5, 5);
}

int PopGenetics::check_data() {
    return 0;
}

int PopGenetics::compute_distance_matrix(std::ofstream*, settings*, int) {
    return 0;
}

int PopGenetics::evaluate_polymorphism(const settings&) {
    return 0;
}

void PopGenetics::initialize() {
    Population::initialize();
    // A sample is initialised again by the data types' own initialisers:
    // what it owns is released rather than forgotten.
    release_owned();
    num_polymorphic_loci = 0;
    tajima_D = 0.0;
    tajima_P = -1.0;
    // Fu's Fs and the mismatch summary have no producer before their
    // sections; they start as "not computed" (Fs 0 with P -1 is what the Fs
    // section stores when Fs cannot be computed).
    fu_Fs = 0.0;
    fu_P = -1.0;
    sum_squared_freq = 0.0;
    thetaK = thetaK_lower = thetaK_upper = -1.0;
    thetaS = thetaS_sd = -1.0;
    thetaHom = thetaHom_sd = -1.0;
    thetaPi = thetaPi_sd = -1.0;
    exact_test = 1;
    homozygosity = -1.0;
    gene_diversity = -1.0;
    gene_diversity_sd = 0.0;
    slatkin_P = -1.0;
    F_classes = -1.0;
    expected_F = -1.0;
    ewens_watterson_P = -1.0;
    chakraborty_P_own = -1.0;
    observed_exact_stat = 0.0;
    arbitrary_haplotype.id = "";
    arbitrary_haplotype.content = "";
    arbitrary_haplotype.dist_mat_index = -1;
    arbitrary_haplotype.total_count = 0;
    arbitrary_haplotype.alleles.Flush();
    allowed_missing_level = 0.0;
    num_usable_loci = 0;
    number_of_loci = 0;
    largest_distance = 0;
    last_expected_class = 0;
    num_mutations = 0;
    mean_pairwise_diff = 0.0;
    mean_pairwise_diff_sd = 0.0;
    mismatch_mean = mismatch_variance = mismatch_theta0 = mismatch_tau = -1.0;
    raggedness = mismatch_chi2 = mismatch_chi2_P = -1.0;
    mismatch_df = 0;
    meanGeneCopies = sdGeneCopies = meanNumAlleles = sdNumAlleles = 0.0;
    meanObsHet = sdObsHet = meanExpHet = sdExpHet = 0.0;
    meanAllelicRange = sdAllelicRange = meanGWStat = sdGWStat = 0.0;
    expected_num_alleles = 0.0;
    chakraborty_P = -1.0;
    std::fill_n(demographic_expansion, 19, 0.0);
    std::fill_n(spatial_expansion, 19, 0.0);
}

PopGenetics& PopGenetics::operator=(const PopGenetics& P) {
    if (this == &P) return *this;
    Population::operator=(P);
    num_polymorphic_loci = P.num_polymorphic_loci;
    tajima_D = P.tajima_D;
    tajima_P = P.tajima_P;
    sum_squared_freq = P.sum_squared_freq;
    thetaK = P.thetaK;
    thetaK_lower = P.thetaK_lower;
    thetaK_upper = P.thetaK_upper;
    thetaS = P.thetaS;
    thetaS_sd = P.thetaS_sd;
    thetaHom = P.thetaHom;
    thetaHom_sd = P.thetaHom_sd;
    thetaPi = P.thetaPi;
    thetaPi_sd = P.thetaPi_sd;
    exact_test = P.exact_test;
    homozygosity = P.homozygosity;
    gene_diversity = P.gene_diversity;
    gene_diversity_sd = P.gene_diversity_sd;
    slatkin_P = P.slatkin_P;
    F_classes = P.F_classes;
    expected_F = P.expected_F;
    ewens_watterson_P = P.ewens_watterson_P;
    chakraborty_P_own = P.chakraborty_P_own;
    observed_exact_stat = P.observed_exact_stat;
    allowed_missing_level = P.allowed_missing_level;
    num_usable_loci = P.num_usable_loci;
    number_of_loci = P.number_of_loci;
    largest_distance = P.largest_distance;
    mean_pairwise_diff = P.mean_pairwise_diff;
    mean_pairwise_diff_sd = P.mean_pairwise_diff_sd;
    expected_num_alleles = P.expected_num_alleles;
    chakraborty_P = P.chakraborty_P;

    release_arrays();
    const int loci = P.haplotypes.count > 0 ? P.haplotypes.table[0]->def->alleles.count : 0;
    const int classes = 2 * largest_distance + 1;
    bool copied = copy_array(P.missing_data_fractions, loci, missing_data_fractions) &&
                  copy_array(P.usable_loci, loci, usable_loci) &&
                  copy_array(P.observed_mismatch, classes, observed_mismatch) &&
                  copy_array(P.expected_mismatch, classes, expected_mismatch);
    if (copied && P.distance_matrix) {
        distance_matrix = new (std::nothrow) RectMat(*P.distance_matrix);
        copied = distance_matrix && distance_matrix->rows() == P.distance_matrix->rows();
    }
    if (!copied) {
        release_arrays();
        E.error(MEMORY, "PopGenetics::operator=(const PopGenetics& P)", 0);
        return *this;
    }
    num_mutations = P.num_mutations;
    return *this;
}

int& PopGenetics::num_loci() {
    number_of_loci = haplotypes.count > 0 ? haplotypes.table[0]->def->alleles.count : 0;
    return number_of_loci;
}

// ---------------------------------------------------------------------------
// Theta estimators and homozygosity

double& PopGenetics::theta_S(int const& n, int const& S) {
    const Harmonic h = harmonic_sums(n);
    thetaS = thetaS_sd = 0.0;
    if (n > 1 && h.a1 > 0.0) {
        const double a1sq = h.a1 * h.a1;
        thetaS = S / h.a1;
        thetaS_sd = std::sqrt((S * a1sq + static_cast<double>(S) * S * h.a2) / (a1sq * (a1sq + h.a2)));
    }
    return thetaS;
}

double& PopGenetics::theta_pi(double const& pi) {
    const double n = sample_size;
    thetaPi = thetaPi_sd = 0.0;
    if (n < 2.0) return thetaPi;
    thetaPi = pi;
    thetaPi_sd = std::sqrt((n + 1.0) / (3.0 * (n - 1.0)) * pi +
                           2.0 * (n * n + n + 3.0) / (9.0 * n * (n - 1.0)) * pi * pi);
    return thetaPi;
}

double PopGenetics::k_est(double const& theta, int const& n) {
    expected_num_alleles = expected_alleles(theta, n);
    return expected_num_alleles;
}

long double PopGenetics::proba_less_than_k(int const& k, int const& n, double const& theta) {
    if (k <= 1 || theta > max_theta) return 0.0L;
    // With theta 0 every gene copy is of one allele.
    if (theta <= 0.0) return 1.0L;
    const long double log_C = ewens_log_constant(n, theta);
    const long double log_theta = logl(theta);
    long double log_factorial = 0.0L;
    long double sum = 0.0L;
    // B(n, i) vanishes for i > n: the row holds no more.
    const int last = std::min(k - 1, n);
    for (int i = 1; i <= last; ++i) {
        log_factorial += logl(i);
        sum += B(n, i) * expl(i * log_theta - log_factorial + log_C);
    }
    return std::clamp(sum, 0.0L, 1.0L);
}

double PopGenetics::proba_exactly_k(int const& k, int const& n, double const& theta) {
    if (theta <= 0.0) return k == 1 ? 1.0 : 0.0;
    if (theta > max_theta || k >= n || k < 1) return 0.0;
    return static_cast<double>(B(n, k) *
                               expl(k * logl(theta) - lgammal(k + 1.0L) + ewens_log_constant(n, theta)));
}

double& PopGenetics::theta_k(int const& n, int const& k, double const& alpha) {
    if (k < 2) {
        thetaK = thetaK_lower = thetaK_upper = 0.0;
        return thetaK;
    }
    // Ewens' estimator: E[k] grows with theta, so bracket and halve.
    double t_lo = 0.1;
    for (int s = 0; s < max_steps && expected_alleles(t_lo, n) > k; ++s)
        t_lo /= 10.0;
    double t_hi = 10.0;
    for (int s = 0; s < max_steps && expected_alleles(t_hi, n) < k; ++s)
        t_hi *= 10.0;
    double t_m = t_lo;
    for (int s = 0; s < max_steps && t_hi - t_lo > tolerance; ++s) {
        t_m = (t_lo + t_hi) / 2.0;
        expected_num_alleles = expected_alleles(t_m, n);
        if (expected_num_alleles > k)
            t_hi = t_m;
        else
            t_lo = t_m;
    }
    thetaK = t_m;

    if (!B_table_holds(n, k) || n >= max_genes || k >= max_alleles) {
        thetaK_lower = 0.0;
        thetaK_upper = 1e8;
        return thetaK;
    }

    // Both limits by bisection on a probability that decreases with theta:
    // the upper one where P(K < k) = alpha/2, the lower one where
    // P(K <= k) = 1 - alpha/2.
    auto limit = [&](auto probability, double level) {
        double a = thetaK;
        for (int s = 0; s < max_steps && probability(a) < level; ++s)
            a /= 3.0;
        double b = thetaK;
        for (int s = 0; s < max_steps && b <= max_theta && probability(b) > level; ++s)
            b *= 3.0;
        double m = (a + b) / 2.0;
        for (int s = 0; s < max_steps && std::fabs(b - a) > tolerance; ++s) {
            m = (a + b) / 2.0;
            if (probability(m) <= level)
                b = m;
            else
                a = m;
        }
        return m;
    };
    thetaK_upper =
        limit([&](double t) { return static_cast<double>(proba_less_than_k(k, n, t)); }, alpha / 2.0);
    thetaK_lower = limit(
        [&](double t) { return static_cast<double>(proba_less_than_k(k, n, t)) + proba_exactly_k(k, n, t); },
        1.0 - alpha / 2.0);
    return thetaK;
}

double& PopGenetics::calc_F() {
    const double n = sample_size;
    sum_squared_freq = 0.0;
    if (n <= 0.0) return sum_squared_freq;
    for (int i = 0; i < haplotypes.count; ++i) {
        const double p = haplotypes.table[i]->count / n;
        sum_squared_freq += p * p;
    }
    return sum_squared_freq;
}

double PopGenetics::calc_F(const AlleleClasses& classes) {
    F_classes = 0.0;
    for (int i = 0; i < classes.count; ++i) {
        const double p = class_frequency(*classes.table[i], sample_size);
        F_classes += p * p;
    }
    return F_classes;
}

double& PopGenetics::calc_sample_homozygosity() {
    const double n = sample_size;
    // A single gene copy counts as homozygous, although it is also "every
    // copy different".
    if (n <= 1.0) {
        homozygosity = 1.0;
        gene_diversity = 0.0;
    } else if (haplotypes.count == n) {
        homozygosity = 0.0;
        gene_diversity = 1.0;
    } else {
        const double D = n / (n - 1.0) * (1.0 - calc_F());
        gene_diversity = D > 1.0 ? 1.0 : D;
        homozygosity = D > 1.0 ? 0.0 : 1.0 - D;
    }
    return homozygosity;
}

double PopGenetics::calc_sample_homozygosity(const AlleleClasses& classes) {
    const double n = sample_size;
    if (n <= 1.0) return 1.0;
    if (classes.count == n) return 0.0;
    const double D = n / (n - 1.0) * (1.0 - calc_F(classes));
    return D > 1.0 ? 0.0 : 1.0 - D;
}

double& PopGenetics::calc_sample_sd_heterozygosity() {
    const double n = sample_size;
    double S2 = 0.0, S3 = 0.0;
    for (int i = 0; i < haplotypes.count && n > 0.0; ++i) {
        const double p = haplotypes.table[i]->count / n;
        S2 += p * p;
        S3 += p * p * p;
    }
    sum_squared_freq = S2;
    if (n <= 1.0) {
        gene_diversity_sd = 0.0;
        return gene_diversity_sd;
    }
    // Nei's (1987) sampling variance of the gene diversity.
    const double V = 2.0 / (n * (n - 1.0)) * (2.0 * (n - 2.0) * (S3 - S2 * S2) + S2 - S2 * S2);
    if (V >= 0.0) gene_diversity_sd = std::sqrt(V);
    return gene_diversity_sd;
}

double PopGenetics::theta_from_homozygosity(double h) {
    if (h >= 1.0 || h <= 0.0) {
        thetaHom = thetaHom_sd = h >= 1.0 ? 0.0 : largest_float;
        return thetaHom;
    }
    // g is increasing: g(theta) = 1/h - 1 is solved by false position.
    auto g = [](double t) { return t * (1.0 + 2.0 * (t + 1.0) / ((t + 2.0) * (t + 3.0))); };
    const double d = 1.0 / h - 1.0;
    double t_a = d > 1.0 ? d - 1.0 : 0.001;
    double t_b = d + 1.0;
    double g_a = g(t_a), g_b = g(t_b);
    double t = t_a;
    for (int i = 0; i < 1000; ++i) {
        t = t_b - (t_b - t_a) * (g_b - d) / (g_b - g_a);
        const double g_m = g(t);
        if (std::fabs(g_m - d) <= tolerance) break;
        if (g_m > d) {
            t_b = t;
            g_b = g_m;
        } else {
            t_a = t;
            g_a = g_m;
        }
    }
    thetaHom = t;
    const double s = calc_sample_sd_heterozygosity();
    thetaHom_sd = s * (2.0 + t) * (2.0 + t) * (3.0 + t) * (3.0 + t) /
                  (h * h * (1.0 + t) * ((3.0 + t) * (2.0 + t) * (4.0 + t) + 10.0 * (2.0 + t) + 4.0));
    return thetaHom;
}

double& PopGenetics::calc_theta_Hom() {
    const double n = sample_size;
    if (n <= 1.0) {
        gene_diversity = 0.0;
        homozygosity = 1.0;
        thetaHom = thetaHom_sd = 0.0;
        return thetaHom;
    }
    if (haplotypes.count == n) {
        thetaHom = largest_float;
        return thetaHom;
    }
    theta_from_homozygosity(calc_sample_homozygosity());
    return thetaHom;
}

double PopGenetics::calc_theta_Hom(const AlleleClasses& classes) {
    const double n = sample_size;
    if (n <= 1.0) {
        thetaHom = thetaHom_sd = 0.0;
        return thetaHom;
    }
    if (classes.count == n) return largest_float;
    const double D = n / (n - 1.0) * (1.0 - calc_F(classes));
    return theta_from_homozygosity(D > 1.0 ? 0.0 : 1.0 - D);
}

int PopGenetics::get_B_num_mat() {
    if (_B_num_exist == 1) return 1;
    _B_num_exist = BMat.re_allocate_matrix(200, 80) ? 1 : 0;
    return _B_num_exist;
}

// ---------------------------------------------------------------------------
// Coalescent replicates of the sample

namespace {
// Starts a genealogy of the sample's gene copies in tree.
void start_genealogy(TTree& tree, double sample_size) {
    TNode::node_count = 0;
    TNode::_tot_mut = 0;
    tree.num_tips = static_cast<int>(sample_size);
}

// The allelic content of a simulated sequence: nucleotides for the
// four-state model, 0 and 1 for the two-state model, and the states in
// decimal, blank-separated, for the stepwise and new-allele models.
void sequence_text(const myVectInt& sequence, Mut_Type model, my_string& text) {
    text = "";
    for (int s = 0; s < sequence.size; ++s) {
        const int state = sequence.data[s];
        switch (model) {
        case FOUR_STATE:
            text += state == 1 ? 'G' : state == 2 ? 'C' : state == 3 ? 'T' : 'A';
            break;
        case TWO_STATE:
            text += state == 1 ? '1' : '0';
            break;
        default: {
            my_string number;
            number = state;
            if (s > 0) text += ' ';
            text += number;
        }
        }
    }
}
} // namespace

int PopGenetics::fast_build_tree() {
    start_genealogy(tree, sample_size);
    tree.build_tree();
    TNode::node_count = 0;
    TNode::_tot_mut = 0;
    return 1;
}

int PopGenetics::build_tree_fast_one_pop(double t, double factor, int const& N) {
    start_genealogy(tree, sample_size);
    tree.build_tree();
    tree.bottleneck(t, factor);
    tree.scale_to_num_generations(N);
    return 1;
}

int PopGenetics::build_tree_fast_range_exp(double T, double M, int const& N) {
    start_genealogy(tree, sample_size);
    tree.build_tree_range_exp(T, M);
    tree.scale_to_num_generations(N);
    return 1;
}

int PopGenetics::simulate_sample(double theta, int sites, Mut_Type model, double a, double b, double f,
                                 double ratio) {
    fast_build_tree();
    sprinkle_mutations(theta, sites, model, a, b, f, ratio);
    return 1;
}

int PopGenetics::simulate_sample_exp(double theta, int sites, Mut_Type model, double a, double b, double f,
                                     double ratio, double t, double factor, int N) {
    build_tree_fast_one_pop(t, factor, N);
    sprinkle_mutations(theta, sites, model, a, b, f, ratio);
    return 1;
}

int PopGenetics::simulate_range_exp(double theta, int sites, Mut_Type model, double a, double b, double f,
                                    double ratio, double T, double M, int N) {
    build_tree_fast_range_exp(T, M, N);
    sprinkle_mutations(theta, sites, model, a, b, f, ratio);
    return 1;
}

int& PopGenetics::sprinkle_mutations(double theta, int sites, Mut_Type model, double a, double b, double f,
                                     double ratio) {
    // The hit counters belong to a series of replicates of one number of
    // sites; another number means that a previous series was not closed.
    if (TNode::hits.count > 0 && TNode::hits.count != sites) {
        E.error(WARNING, "PopGenetics::sprinkle_mutations()", 177);
        num_mutations = 0;
        return num_mutations;
    }
    if (TNode::hits.capacity < sites && !TNode::hits.Resize(sites)) throw std::bad_alloc();
    std::fill_n(TNode::hits.block, sites, 0);
    TNode::hits.count = sites;
    if (a != 0.0) {
        if (TNode::mut_rates.rates)
            TNode::mut_rates.get_new_rates(sites, a, b, f);
        else
            TNode::mut_rates.build(sites, a, b, f);
    }
    num_mutations = 0;
    if (tree.num_tips < 1 || tree.num_tips > tree.allocated_tips) return num_mutations;
    // A positive seed continues the process's one stream.
    int32_t seed = 1;
    num_mutations = tree.nodes[2 * tree.num_tips - 2].add_mutations(theta, &seed, 0, sites, model, a, ratio);
    return num_mutations;
}

int PopGenetics::read_simulated_sample(TTree& sim, Haplo_DB& list, Mut_Type const& model) {
    const int n = sim.num_tips;
    if (n <= 0 || !sim.nodes || !sim.nodes[0].sequence || sim.nodes[0].sequence->size == 0) return 1;
    sim.compute_hapl_freq();
    number_of_entries = 0;
    sample_size = n;
    inverse_size = 1.0 / n;
    int total = 0;
    my_string text;
    for (int i = 0; i < n; ++i) {
        const TNode& tip = sim.nodes[i];
        if (!tip.is_distinct) continue;
        ++number_of_entries;
        total += tip.hapl_count;
        if (!tip.sequence) continue;
        HaploDef* def = new HaploDef;
        def->id = i + 1;
        def->dist_mat_index = -1;
        def->total_count = tip.hapl_count;
        sequence_text(*tip.sequence, model, text);
        def->content = text;
        list.definitions.Add(def);
        haplotypes.Add(new PHaploDef{def, tip.hapl_count});
    }
    if (total != n) {
        E.error(ERROR, "PopGenetics::read_simulated sample()", 147);
        return 0;
    }
    return 1;
}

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
    const int n = static_cast<int>(sample_size);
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
    const long double S = 1.0L - proba_less_than_k(k, n, theta);
    if (S > 0.0L && S < 1.0L) {
        Fs = static_cast<double>(logl(S / (1.0L - S)));
        return 1;
    }
    if (S == 0.0L) {
        Fs = -largest_float;
    } else if (S == 1.0L) {
        Fs = largest_float;
    } else if (report) {
        E.error(WARNING, place, 178);
    }
    return 0;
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
    const int n = static_cast<int>(sample_size);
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
    const int N = static_cast<int>(n);
    const int K = classes.count;
    const int H = haplotypes.count;
    const bool pooled = s.InferHaplotypeDefinitionFromDistanceMatrix != 0;
    const bool original_count = pooled && !profile.GenotypicData;
    output_file* row = summary_stream(_EWENS_WATTERSON_, ofs_ewens_watt);

    // The degenerate samples: a report instead of the test.
    if (K == n || K == 1) {
        const bool all_different = K == n;
        out << "No. of genes in sample   : " << N << "\n";
        if (original_count)
            out << (all_different ? "No. of original alleles in sample      :"
                                  : "No. of original alleles in sample   :")
                << number_of_entries << "\n";
        out << "No. of alleles in sample : " << K << "\n";
        if (all_different)
            out << "\nThe test is impossible because all gene copies are different";
        else
            out << "\nThe test is impossible because there is only one allele in \nthe sample";
        hyphens(out << "\n", 60) << "\n" << std::endl;
        if (row) {
            row_head(*row, name) << "\t" << N;
            if (original_count) *row << "\t" << number_of_entries;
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
            out << "No. of original haplotypes in sample   :" << std::setw(12) << number_of_entries << "\n";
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
        if (original_count) *row << "\t" << number_of_entries;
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
    if (xmlOutput) out << tag.open() << "\n";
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
    if (xmlOutput) out << tag.close() << "\n";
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
    if (xmlOutput) out << tag.open() << "\n";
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
    if (xmlOutput) out << tag.close() << "\n";
}

double PopGenetics::chakraborty_probabilities(int k, double t, double& exactly) {
    const int n = static_cast<int>(sample_size);
    const double at_least = t > max_theta ? 1.0 : static_cast<double>(1.0L - proba_less_than_k(k, n, t));
    exactly = proba_exactly_k(k, n, t);
    k_est(t, n);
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
    const int N = static_cast<int>(n);
    const int H = haplotypes.count;
    if (H < 2) {
        single_haplotype_warning(out);
        return;
    }
    if (H == n) {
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
    const int N = static_cast<int>(n);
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
    if (K == N) {
        all_different_report(out, N, K);
        return;
    }
    const double t = calc_theta_Hom(classes);
    double exactly = 0.0;
    chakraborty_probabilities(K, t, exactly);
    const double hom = calc_sample_homozygosity(classes);
    result_format(out) << "Haplotype real differences were checked before tests\n\n"
                       << "No. of genes in sample                    :" << std::setw(12) << n << "\n"
                       << "No. of original haplotypes in sample      :" << std::setw(12) << number_of_entries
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

// ---------------------------------------------------------------------------
// Mismatch distribution

void mismatch_goodness_of_fit(const int* observed, const double* expected, int last, double& chi2, int& df,
                              double& P) {
    chi2 = 0.0;
    df = 0;
    P = 0.0;
    if (last <= 0) return;
    const int classes = last + 1;
    double* O = new (std::nothrow) double[classes];
    double* X = new (std::nothrow) double[classes];
    if (!O || !X) {
        delete[] O;
        delete[] X;
        E.error(MEMORY, "PopGenetics::compute_mm_distr(ofstream ofs)", 0);
        return;
    }
    for (int i = 0; i < classes; ++i) {
        O[i] = observed[i];
        X[i] = expected[i];
    }
    // Classes expecting fewer than 5 pairs are pooled, in order, into the
    // first of them until it expects 5; a class expecting 5 or more in
    // between leaves the pooling open.
    int pending = -1;
    for (int i = 0; i < classes; ++i) {
        if (X[i] >= 5.0) continue;
        if (pending < 0) {
            pending = i;
            continue;
        }
        X[pending] += X[i];
        O[pending] += O[i];
        X[i] = O[i] = 0.0;
        if (X[pending] >= 5.0) pending = -1;
    }
    int k = 0;
    for (int i = 0; i < classes; ++i) {
        if (X[i] < 5.0) X[i] = O[i] = 0.0;
        if (X[i] > 1.0) {
            ++k;
            chi2 += (X[i] - O[i]) * (X[i] - O[i]) / X[i];
        }
    }
    delete[] O;
    delete[] X;
    df = k - 2;
    P = df >= 1 ? Prob_of_chi_sq(static_cast<float>(df), static_cast<float>(chi2)) : -1.0;
}

int PopGenetics::compute_mm_distr(std::ostream& f, settings&) {
    delete[] observed_mismatch;
    delete[] expected_mismatch;
    observed_mismatch = nullptr;
    expected_mismatch = nullptr;
    const int D = largest_distance;
    if (D == 0) {
        mismatch_mean = mismatch_variance = mismatch_theta0 = mismatch_tau = 0.0;
        return 1;
    }
    const int classes = 2 * D + 1;
    observed_mismatch = new (std::nothrow) int[classes]();
    expected_mismatch = new (std::nothrow) double[classes]();
    if (!observed_mismatch || !expected_mismatch) {
        delete[] observed_mismatch;
        delete[] expected_mismatch;
        observed_mismatch = nullptr;
        expected_mismatch = nullptr;
        E.error(MEMORY, "PopGenetics::compute_mm_distr()", 0);
        return 0;
    }
    const int H = haplotypes.count;
    if (H == 0) {
        E.error(ERROR, "PopGenetics::compute_mm_distr()", 108);
        return 0;
    }
    if (!distance_matrix) {
        E.error(ERROR, "PopGenetics::compute_mm_distr(ofstream ofs)", 122);
        return 1;
    }
    // Haplotypes given without data have no distances.
    if (haplotypes.table[0]->def->content.is_null()) return 1;

    const RectMat& d = *distance_matrix;
    int* c = observed_mismatch;
    // A distance must fall in a class of the arrays: a negative one, or one
    // beyond a largest distance recorded too small, is reported and left out.
    bool out_of_range = false;
    auto count = [&](double distance, int pairs) {
        if (distance >= 0.0 && distance < classes)
            c[static_cast<int>(distance)] += pairs;
        else
            out_of_range = true;
    };
    auto copies = [this](int i) { return std::max(haplotypes.table[i]->count, 0); };
    if (f.fail()) {
        for (int i = 0; i < H; ++i) {
            const int n_i = copies(i);
            for (int j = 0; j < i; ++j)
                count(d(i, j), n_i * copies(j));
            count(d(i, i), static_cast<int>(n_i * (n_i - 1.0) / 2.0));
        }
    } else {
        // The gene copies in list order, each against every earlier one.
        f << std::fixed << std::setprecision(1);
        for (int i = 0; i < H; ++i) {
            for (int copy = 0; copy < copies(i); ++copy) {
                for (int j = 0; j <= i; ++j) {
                    const double distance = d(i, j);
                    const int earlier = j < i ? copies(j) : copy;
                    for (int e = 0; e < earlier; ++e) {
                        f << std::setw(6) << distance;
                        count(distance, 1);
                    }
                }
                f << std::setw(6) << d(i, i) << "\n";
                f.flush();
            }
        }
    }
    if (out_of_range) E.error(ERROR, "PopGenetics::compute_mm_distr()", 1);

    double S = 0.0, A = 0.0, Q = 0.0, ragged = 0.0;
    for (int i = 0; i <= D; ++i) {
        S += c[i];
        A += static_cast<double>(i) * c[i];
        Q += static_cast<double>(i) * i * c[i];
        if (i > 0) ragged += (static_cast<double>(c[i]) - c[i - 1]) * (static_cast<double>(c[i]) - c[i - 1]);
    }
    ragged += static_cast<double>(c[D]) * c[D];
    // Rogers and Harpending's raggedness, in frequencies of the pairs.
    raggedness = S > 0.0 ? ragged / (S * S) : ragged;
    mismatch_mean = mismatch_variance = mismatch_theta0 = mismatch_tau = 0.0;
    if (S > 0.0) {
        mismatch_mean = A / S;
        mismatch_variance = S > 1.0 ? (Q - A * A / S) / (S - 1.0) : 0.0;
        // Moment estimates of the sudden expansion (Rogers 1995): the mean is
        // theta0 + tau and the variance theta0^2 + tau.
        if (mismatch_variance >= mismatch_mean)
            mismatch_theta0 = std::sqrt(mismatch_variance - mismatch_mean);
        if (mismatch_mean >= mismatch_theta0) mismatch_tau = mismatch_mean - mismatch_theta0;
    }

    // Expected counts under the expansion: differences accumulated before it
    // (geometric, from theta0) convolved with those since (Poisson, mean tau).
    last_expected_class = 0;
    const double t0 = mismatch_theta0, tau = mismatch_tau;
    for (int i = 0; i < classes; ++i) {
        if (tau > 0.0 && t0 > 0.0) {
            const double log_base = i * std::log(t0 / (t0 + 1.0)) - std::log(t0 + 1.0) - tau;
            const double log_ratio = std::log(tau * (t0 + 1.0) / t0);
            double sum = 0.0;
            for (int j = 0; j <= i; ++j)
                sum += std::exp(log_base + j * log_ratio - factln(j));
            expected_mismatch[i] = S * sum;
            if (expected_mismatch[i] > 1e-5) last_expected_class = i;
        } else if (tau > 0.0) {
            expected_mismatch[i] = 0.0;
        } else {
            const double q = t0 / (t0 + 1.0);
            expected_mismatch[i] = S * (i == 0 ? 1.0 : std::pow(q, i)) / (t0 + 1.0);
        }
    }
    mismatch_goodness_of_fit(c, expected_mismatch, last_expected_class, mismatch_chi2, mismatch_df,
                             mismatch_chi2_P);
    return 1;
}

int PopGenetics::compare_phenotypes() {
    const int loci = allele_db ? allele_db->loci.count : 0;
    if (!locus_markers) {
        locus_markers = new (std::nothrow) int[loci > 0 ? loci : 1]();
        if (!locus_markers) {
            E.error(MEMORY, "PopGenetics::compare_phenotypes", 0);
            return 1;
        }
    }
    const char missing = profile.MissingData;
    auto is_missing = [missing](const TAllele* a) {
        return !a || (a->name.length() > 0 && a->name[0] == missing);
    };
    num_polymorphic_loci = 0;
    for (int l = 0; l < loci; ++l) {
        locus_markers[l] = 0;
        const TAllele* reference = nullptr;
        for (int i = 0; i < phenotypes.count && !locus_markers[l]; ++i) {
            const TPhenotype* ph = phenotypes.table[i];
            for (const TPopHaplotype* copy : {ph->gamete1, ph->gamete2}) {
                if (!copy || l >= copy->alleles.count) continue;
                const TAllele* a = copy->alleles.table[l];
                if (!reference) {
                    reference = a;
                    continue;
                }
                if (is_missing(a) || a->name == reference->name) continue;
                if (is_missing(reference)) {
                    reference = a;
                    continue;
                }
                locus_markers[l] = 1;
                ++num_polymorphic_loci;
                break;
            }
        }
    }
    return 1;
}

// ===========================================================================
// Linkage disequilibrium of a sample of known phase

namespace {
// Chains at most this long run as one chain of interleaved batches; longer
// ones as batches of 20,000 steps from the observed table.
constexpr long short_chain_limit = 100000;
constexpr long batch_steps = 20000;
// A visited table counts as not more probable than the observed one when
// its log-probability ratio to it is at most this: a return to a table as
// probable as the observed one then counts whatever the rounding of the
// running sum.
constexpr long double tie_tolerance = 1e-6L;
// What a chain returns when a stop request ended it.
constexpr double stopped_chain = -1000.0;

// The allele of a haplotype at locus l, or null beyond its loci.
inline TAllele* allele_of(const HaploDef* def, int l) {
    return l >= 0 && l < def->alleles.count ? def->alleles.table[l] : nullptr;
}

inline bool begins_with(const TAllele* a, char c) {
    return a->name.c_str()[0] == c && c != '\0';
}

// Position of a in list, or -1.
int position_of(const MY_TArrayAsVector<TAllele*>& list, const TAllele* a) {
    for (int i = 0; i < list.count; ++i)
        if (list[i] == a) return i;
    return -1;
}

void add_once(MY_TArrayAsVector<TAllele*>& list, TAllele* a) {
    if (position_of(list, a) < 0) list.Add(a);
}

// One step of Guo and Thompson's (1992) chain on the tables with the margins
// of T (R x C, both at least 2): two rows and two columns drawn at random,
// and one gene copy moved from each of the cells (i1, j1) and (i2, j2) to
// (i1, j2) and (i2, j1) with Metropolis' probability min(1, ratio), ratio the
// probability of the new table relative to the current one under the
// multivariate hypergeometric distribution of tables with these margins.
// Returns ratio when the move is accepted, else 1; log_ratio receives ln
// ratio from the table ln_k of ln k (four look-ups), or 0.
inline double chain_step(int** T, int R, int C, int32_t& seed, const double* ln_k, double& log_ratio) {
    int i1, j1, i2, j2;
    do
        i1 = static_cast<int>(R * ran3(&seed));
    while (i1 == R);
    do
        j1 = static_cast<int>(C * ran3(&seed));
    while (j1 == C);
    do
        i2 = static_cast<int>(R * ran3(&seed));
    while (i2 == i1 || i2 == R);
    do
        j2 = static_cast<int>(C * ran3(&seed));
    while (j2 == j1 || j2 == C);
    log_ratio = 0.0;
    const int a = T[i1][j1], b = T[i2][j2], c = T[i1][j2] + 1, d = T[i2][j1] + 1;
    const double ratio = static_cast<double>(a) * b / (static_cast<double>(c) * d);
    if (ratio <= 0.0) return 1.0;
    if (ratio < 1.0 && ran3(&seed) > ratio) return 1.0;
    --T[i1][j1];
    --T[i2][j2];
    ++T[i1][j2];
    ++T[i2][j1];
    if (ln_k) log_ratio = ln_k[a] + ln_k[b] - ln_k[c] - ln_k[d];
    return ratio;
}

// D steps that the chain takes before it counts: the log-probability ratio
// of the table reached to the observed one.
long double dememorise(int** T, int R, int C, int32_t& seed, const double* ln_k, int D) {
    long double S = 0.0L;
    double log_ratio = 0.0;
    for (int d = 0; d < D; ++d) {
        chain_step(T, R, C, seed, ln_k, log_ratio);
        S += log_ratio;
    }
    return S;
}

// ln k for k = 0 .. n + 1, n the gene copies of the table: every cell a step
// reads, plus one. Null (reported as error 0 from place) when memory runs
// out.
double* log_table(int** T, int R, int C, const char* place) {
    int64_t n = 0;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j)
            n += T[i][j];
    double* ln_k = new (std::nothrow) double[n + 2];
    if (!ln_k) {
        E.error(ERROR, place, 0);
        return nullptr;
    }
    ln_k[0] = 0.0;
    for (int64_t k = 1; k < n + 2; ++k)
        ln_k[k] = std::log(static_cast<double>(k));
    return ln_k;
}

// Ends a batch summary row on every path out of its writer.
class RowEnd {
  public:
    explicit RowEnd(output_file* row) : row_(row) {}
    ~RowEnd() {
        if (row_) *row_ << "\n";
    }
    RowEnd(const RowEnd&) = delete;
    RowEnd& operator=(const RowEnd&) = delete;

  private:
    output_file* row_;
};

// Runs its action on every path out of a scope: releases a contingency
// table whatever a routine returns.
template <class Action> class AtExit {
  public:
    explicit AtExit(Action action) : action_(action) {}
    ~AtExit() { action_(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

  private:
    Action action_;
};

// Puts the input values of a pair descriptor back on every path out of a
// routine that builds its table.
class PairRestore {
  public:
    explicit PairRestore(int* pair) : pair_(pair), rows_(pair[0]), first_(pair[1]) {}
    ~PairRestore() {
        pair_[0] = rows_;
        pair_[1] = first_;
    }
    PairRestore(const PairRestore&) = delete;
    PairRestore& operator=(const PairRestore&) = delete;

  private:
    int* pair_;
    int rows_;
    int first_;
};

MY_TArrayAsVector<double>& linkage_list(TSumStat::LinkageStatistic k) {
    return SumStat.linkage[k].values;
}
bool linkage_selected(TSumStat::LinkageStatistic k) {
    return SumStat.linkage[k].selected;
}

// The mean of the entries of list from position start on; 0 for none.
double mean_from(const MY_TArrayAsVector<double>& list, int start) {
    if (list.count <= start) return 0.0;
    double sum = 0.0;
    for (int i = start; i < list.count; ++i)
        sum += list[i];
    return sum / (list.count - start);
}
} // namespace

void PopGenetics::allocate_contingency_table(int rows, int cols, const char* place) {
    release_contingency_table();
    table_cells = new (std::nothrow) int[static_cast<std::size_t>(rows) * cols]();
    contingency_table = table_cells ? new (std::nothrow) int*[rows] : nullptr;
    if (!contingency_table) {
        release_contingency_table();
        E.error(MEMORY, place, 0);
        return;
    }
    for (int i = 0; i < rows; ++i)
        contingency_table[i] = table_cells + static_cast<std::size_t>(i) * cols;
}

void PopGenetics::release_contingency_table() {
    if (!table_cells) return;
    delete[] table_cells;
    delete[] contingency_table;
    table_cells = nullptr;
    contingency_table = nullptr;
}

bool PopGenetics::make_all_table(int* pair) {
    static const char* const place = "PopGenetics::make_all_table()";
    release_contingency_table();
    no_variation = 0;
    table_rows.count = table_cols.count = 0;
    const int a = pair[1], b = pair[2];
    const char missing = profile.MissingData;
    for (int e = 0; e < haplotypes.count; ++e) {
        const HaploDef* def = haplotypes.table[e]->def;
        TAllele* x = allele_of(def, a);
        TAllele* y = allele_of(def, b);
        if (!x || !y) {
            E.error(ERROR, place, 60);
            return false;
        }
        if (begins_with(x, missing) || begins_with(y, missing)) continue;
        add_once(table_rows, x);
        add_once(table_cols, y);
    }
    if (table_rows.count < 2 || table_cols.count < 2) {
        no_variation = 1;
        pair[0] = pair[1] = 0;
        return false;
    }
    allocate_contingency_table(table_rows.count, table_cols.count, place);
    for (int e = 0; e < haplotypes.count; ++e) {
        const HaploDef* def = haplotypes.table[e]->def;
        const int i = position_of(table_rows, def->alleles.table[a]);
        const int j = position_of(table_cols, def->alleles.table[b]);
        if (i >= 0 && j >= 0) contingency_table[i][j] += haplotypes.table[e]->count;
    }
    pair[0] = table_rows.count;
    pair[1] = table_cols.count;
    return true;
}

bool PopGenetics::make_all_table4(int* pair) {
    static const char* const place = "PopGenetics::make_all_table4()";
    release_contingency_table();
    no_variation = 0;
    table_rows.count = table_cols.count = 0;
    const int tested = pair[1];
    const char missing = profile.MissingData;
    // Column c of the table: the haplotypes alike, at every locus but the
    // tested one, to the haplotype representatives[c]; column_of[e] is the
    // column of haplotype e (-1: missing at the tested locus).
    MY_TArrayAsVector<int> representatives(haplotypes.count, 10);
    MY_TArrayAsVector<int> column_of(haplotypes.count, 10);
    for (int e = 0; e < haplotypes.count; ++e) {
        const HaploDef* def = haplotypes.table[e]->def;
        TAllele* x = allele_of(def, tested);
        if (!x) {
            E.error(ERROR, place, 60);
            return false;
        }
        column_of.Add(-1);
        if (begins_with(x, missing)) continue;
        add_once(table_rows, x);
        for (int c = 0; c < representatives.count && column_of[e] < 0; ++c) {
            const HaploDef* r = haplotypes.table[representatives[c]]->def;
            bool alike = r->alleles.count == def->alleles.count;
            for (int l = 0; alike && l < def->alleles.count; ++l)
                alike = l == tested || r->alleles.table[l] == def->alleles.table[l];
            if (alike) column_of[e] = c;
        }
        if (column_of[e] < 0) {
            column_of[e] = representatives.count;
            representatives.Add(e);
        }
    }
    if (table_rows.count < 2 || representatives.count < 2) {
        no_variation = 1;
        pair[0] = pair[1] = 0;
        return false;
    }
    allocate_contingency_table(table_rows.count, representatives.count, place);
    for (int e = 0; e < haplotypes.count; ++e)
        if (column_of[e] >= 0)
            contingency_table[position_of(table_rows, haplotypes.table[e]->def->alleles.table[tested])]
                             [column_of[e]] += haplotypes.table[e]->count;
    pair[0] = table_rows.count;
    pair[1] = representatives.count;
    return true;
}

double PopGenetics::swap_in_table(int* pair, int32_t& seed) {
    if (!contingency_table || pair[0] < 2 || pair[1] < 2) return 1.0;
    double unused;
    return chain_step(contingency_table, pair[0], pair[1], seed, nullptr, unused);
}

double PopGenetics::calc_gam_des_prob2(int* pair, long& chain_length, settings& s, long& steps_done) {
    return short_chain(pair, chain_length, s, steps_done, &PopGenetics::make_all_table,
                       "PopGenetics::calc_gam_des_prob2()");
}

double PopGenetics::calc_gam_des_prob4(int* pair, long& chain_length, settings& s, long& steps_done) {
    return short_chain(pair, chain_length, s, steps_done, &PopGenetics::make_all_table4,
                       "PopGenetics::calc_gam_des_prob4()");
}

double PopGenetics::short_chain(int* pair, long L, settings& s, long& steps_done, TableBuilder build,
                                const char* place) {
    const PairRestore restore(pair);
    steps_done = 0;
    if (L < 1 || !(this->*build)(pair)) {
        release_contingency_table();
        s.LastLDPValue = 1.0;
        s.PrecisionOnPValueLD = 0.0;
        settings::global_work_done += static_cast<double>(std::max(L, 0L) / 1000);
        s.print_message();
        return 1.0;
    }
    const AtExit release([this] { release_contingency_table(); });
    const int R = pair[0], C = pair[1];
    int** T = contingency_table;
    const long e = static_cast<long>(std::sqrt(static_cast<double>(L)));
    const long m = L / e + 1;
    const long n = e * m;
    const std::unique_ptr<double[]> ln_k(log_table(T, R, C, place));
    if (!ln_k) return 0.0;
    const std::unique_ptr<long[]> class_counts(new (std::nothrow) long[e]());
    if (!class_counts) {
        E.error(ERROR, place, 0);
        return 0.0;
    }

    int32_t seed = 1;
    long double S = dememorise(T, R, C, seed, ln_k.get(), s.MarkovChainDememorisationStepsLD);
    double log_ratio = 0.0;
    long counted = 0;
    long k = 0;
    for (long t = 0; t < n; ++t) {
        if (s.StopFlag) return stopped_chain;
        chain_step(T, R, C, seed, ln_k.get(), log_ratio);
        S += log_ratio;
        if (S <= tie_tolerance) {
            ++class_counts[k];
            ++counted;
        }
        if (++k == e) {
            k = 0;
            settings::global_work_done += e * 0.001;
            s.print_message();
            if (s.StopFlag) return stopped_chain;
        }
    }
    const double P = static_cast<double>(counted) / n;
    double sd = 0.0;
    if (e >= 2) {
        double sum = 0.0;
        for (long c = 0; c < e; ++c) {
            const double f = static_cast<double>(class_counts[c]) / m;
            sum += (f - P) * (f - P);
        }
        sd = std::sqrt(sum / (static_cast<double>(e) * (e - 1)));
    }
    steps_done = n;
    s.LastLDPValue = P;
    s.PrecisionOnPValueLD = sd;
    return P;
}

double PopGenetics::calc_gam_des_prob3(int* pair, long& chain_length, settings& s, long& steps_done) {
    static const char* const place = "PopGenetics::calc_gam_des_prob3()";
    const PairRestore restore(pair);
    const int input[2] = {pair[0], pair[1]};
    steps_done = 0;
    const long B = std::max(chain_length, 0L) / batch_steps + 1;
    const AtExit release([this] { release_contingency_table(); });
    const std::unique_ptr<double[]> batch_P(new (std::nothrow) double[B]);
    std::unique_ptr<double[]> ln_k;
    if (!batch_P) {
        E.error(ERROR, place, 0);
        return 0.0;
    }
    int32_t seed = 1;
    long counted = 0;
    double P = 1.0, sd = 0.0;
    for (long b = 0; b < B; ++b) {
        pair[0] = input[0];
        pair[1] = input[1];
        if (!make_all_table(pair)) {
            if (!no_variation) E.error(ERROR, place, 155);
            steps_done = 0;
            s.LastLDPValue = 1.0;
            s.PrecisionOnPValueLD = 0.0;
            return 1.0;
        }
        const int R = pair[0], C = pair[1];
        int** T = contingency_table;
        if (!ln_k) ln_k.reset(log_table(T, R, C, place));
        if (!ln_k) return 0.0;
        long double S = dememorise(T, R, C, seed, ln_k.get(), s.MarkovChainDememorisationStepsLD);
        double log_ratio = 0.0;
        long in_batch = 0;
        for (long t = 0; t < batch_steps; ++t) {
            chain_step(T, R, C, seed, ln_k.get(), log_ratio);
            S += log_ratio;
            if (S <= tie_tolerance) ++in_batch;
        }
        batch_P[b] = static_cast<double>(in_batch) / batch_steps;
        counted += in_batch;
        steps_done = batch_steps * (b + 1);
        P = static_cast<double>(counted) / steps_done;
        bool precise_enough = false;
        if (b >= 2) {
            double sum = 0.0;
            for (long k = 0; k < b; ++k)
                sum += (batch_P[k] - P) * (batch_P[k] - P);
            sd = std::sqrt(sum / (static_cast<double>(b) * (b - 1)));
            precise_enough = sd < s.PrecisionOnPValueLD;
        }
        settings::global_work_done += batch_steps * 0.001;
        s.print_message();
        if (s.StopFlag) return stopped_chain;
        release_contingency_table();
        if (precise_enough) break;
    }
    s.LastLDPValue = P;
    s.PrecisionOnPValueLD = sd;
    return P;
}

void PopGenetics::calc_all_gam_des(std::ostream& out, long chain_length, settings& s) {
    static const char* const place = "PopGenetics::calc_all_gam_des()";
    if (haplotypes.count == 0) {
        E.error(ERROR, place, 108);
        return;
    }
    const int loci = haplotypes.table[0]->def->alleles.count;
    MY_TArrayAsVector<int> q(loci, 10);
    for (int l = 0; l < loci; ++l)
        if (locus_markers && locus_markers[l]) q.Add(l);
    const int np = q.count;
    if (np < 2) {
        E.error(WARNING, place, 167);
        return;
    }
    TriMat p_values(np);

    // A negative chain length runs no test, as 0 does.
    if (s.MakeExactTestLD != 0 && chain_length > 0) {
        out << "Test of linkage disequilibrium for all pairs of loci:\n";
        hyphens(out, 53) << "\n\n\n";
        out << "Exact test using a Markov chain :"
            << "\nChain length     :" << chain_length
            << "\nDememorization   :" << s.MarkovChainDememorisationStepsLD
            << "\nNote: The test is only performed for polymorphic pairs of loci"
            << "\n\n";
        for (TSumStat::LinkageSelection& list : SumStat.linkage)
            list.values.count = 0;
        const double precision = s.PrecisionOnPValueLD;
        for (int i = 1; i < np && !s.StopFlag; ++i)
            for (int j = 0; j < i && !s.StopFlag; ++j) {
                int pair[3] = {2, q[j], q[i]};
                long length = chain_length;
                long steps = 0;
                const double P = chain_length <= short_chain_limit
                                     ? calc_gam_des_prob2(pair, length, s, steps)
                                     : calc_gam_des_prob3(pair, length, s, steps);
                const double sd = s.PrecisionOnPValueLD;
                s.PrecisionOnPValueLD = precision;
                // The pair a stop request interrupted has no P.
                if (P == stopped_chain) break;
                p_values(i, j) = P;
                out << "Pair (" << q[j] << ", " << q[i] << ") Exact P=" << P << "  +-  " << sd << " ("
                    << steps << " Steps done)" << std::endl;
                if (output_file* row = summary_stream(_LINKAGE_DISEQUILIBRIUM_, ofs_link_dis_pro))
                    row_head(*row, name)
                        << "\t" << q[j] << "\t" << q[i] << "\t" << steps << "\t" << P << "\t" << sd << "\n";
            }
        // Pairs left untested would read as P 0, significant: after a stop
        // request neither the table nor the histogram is written.
        if (s.StopFlag) return;
        if (s.PrintFlagHistogramLD != 3) s.PrintFlagHistogramLD = 2;
        s.print_diseq_table(p_values, np, &q[0]);
        print_ld_histo(np, &q[0], p_values, s, out);
    }
    if (s.StopFlag) return;

    // The adjacent-pair means cover the pairs of this sample only.
    const int adjacent_dprime_start = linkage_list(TSumStat::ALL_ADJ_DPRIME).count;
    const int adjacent_r2_start = linkage_list(TSumStat::ALL_ADJ_R2).count;
    double dprime_sum = 0.0, r2_sum = 0.0;
    int pairs = 0;
    for (int i = 1; i < np && !s.StopFlag; ++i)
        for (int k = 0; k < i && !s.StopFlag; ++k) {
            const int a = q[k], b = q[i];
            out << "\n--------------------\n"
                << "Loci " << a << " and " << b << "\n"
                << "--------------------\n";
            if (output_file* row = summary_stream(_LINKAGE_DISEQUILIBRIUM_, ofs_distrib_LD))
                row_head(*row, name) << "\t" << a << "\t" << b << "\t";
            int pair[3] = {2, a, b};
            double dPrime = 0.0, rSquare = 0.0;
            calc_d_sd_values(pair, s, dPrime, rSquare, q[0], q[np - 1]);
            dprime_sum += dPrime;
            r2_sum += rSquare;
            ++pairs;
        }

    if (linkage_selected(TSumStat::MEAN_ADJ_DPRIME))
        linkage_list(TSumStat::MEAN_ADJ_DPRIME)
            .Add(mean_from(linkage_list(TSumStat::ALL_ADJ_DPRIME), adjacent_dprime_start));
    if (linkage_selected(TSumStat::MEAN_ADJ_R2))
        linkage_list(TSumStat::MEAN_ADJ_R2)
            .Add(mean_from(linkage_list(TSumStat::ALL_ADJ_R2), adjacent_r2_start));
    if (pairs > 0) {
        if (linkage_selected(TSumStat::MEAN_ALL_DPRIME))
            linkage_list(TSumStat::MEAN_ALL_DPRIME).Add(dprime_sum / pairs);
        if (linkage_selected(TSumStat::MEAN_ALL_R2)) linkage_list(TSumStat::MEAN_ALL_R2).Add(r2_sum / pairs);
    }
}

namespace {
// One table of values of every pair of alleles of a two-locus table:
// header and rows, each value fixed with `decimals` decimals in `width`.
template <class Value>
void allele_pair_table(std::ostream& out, const char* label, const MY_TArrayAsVector<TAllele*>& rows,
                       const MY_TArrayAsVector<TAllele*>& cols, int width, int decimals, Value value) {
    out << std::right << std::setw(15) << label << "|";
    for (int j = 0; j < cols.count; ++j)
        out << project_text(cols[j]->name, width) << "|";
    out << std::endl;
    out << std::fixed << std::showpoint << std::setprecision(decimals);
    for (int i = 0; i < rows.count; ++i) {
        out << project_text(rows[i]->name, 15) << "|";
        for (int j = 0; j < cols.count; ++j)
            out << std::setw(width) << value(i, j) << "|";
        out << std::endl;
    }
}
} // namespace

int PopGenetics::calc_d_sd_values(int* pair, settings& s, double& dPrime, double& rSquare, int first,
                                  int last) {
    // The row's start is the caller's; its end is written on every path.
    output_file* row = summary_stream(_LINKAGE_DISEQUILIBRIUM_, ofs_distrib_LD);
    RowEnd row_end(row);
    const PairRestore restore(pair);
    const int a = pair[1], b = pair[2];
    if (!make_all_table(pair)) {
        if (no_variation) return 1;
        E.error(WARNING, "PopGenetics::calc_d_sd_values", 155);
        return 0;
    }
    const AtExit release([this] { release_contingency_table(); });
    if (!s.ResultFile) return 1;
    std::ostream& out = *s.ResultFile;

    const int R = table_rows.count, C = table_cols.count;
    int** T = contingency_table;
    int M = 3;
    for (const MY_TArrayAsVector<TAllele*>* list : {&table_rows, &table_cols})
        for (int i = 0; i < list->count; ++i)
            M = std::max(M, (*list)[i]->name.length());
    MY_TArrayAsVector<int64_t> row_total(R, 10), col_total(C, 10);
    int64_t n = 0;
    for (int i = 0; i < R; ++i) {
        row_total[i] = 0;
        for (int j = 0; j < C; ++j)
            row_total[i] += T[i][j];
        n += row_total[i];
    }
    for (int j = 0; j < C; ++j) {
        col_total[j] = 0;
        for (int i = 0; i < R; ++i)
            col_total[j] += T[i][j];
    }
    char label[64];
    c_snprintf(label, sizeof label, "Locus%d\\Locus%d", a, b);

    out << "\n  1: Observed contingency table\n\n" << std::right << std::setw(15) << label << "|";
    for (int j = 0; j < C; ++j)
        out << project_text(table_cols[j]->name, M + 1) << "|";
    out << std::endl;
    for (int i = 0; i < R; ++i) {
        out << project_text(table_rows[i]->name, 15) << "|";
        for (int j = 0; j < C; ++j)
            out << std::setw(M + 1) << T[i][j] << "|";
        out << "   " << row_total[i] << std::endl;
    }
    out << std::setw(15) << " "
        << "|";
    for (int j = 0; j < C; ++j)
        out << std::setw(M + 1) << col_total[j] << "|";
    out << std::endl << "  Total number of gametes : " << n << std::endl;

    const double N = static_cast<double>(n);
    auto pa = [&](int i) { return row_total[i] / N; };
    auto pb = [&](int j) { return col_total[j] / N; };
    auto D = [&](int i, int j) { return T[i][j] / N - pa(i) * pb(j); };
    // The product of the variances of the two alleles' indicators.
    auto V = [&](int i, int j) { return pa(i) * (1.0 - pa(i)) * pb(j) * (1.0 - pb(j)); };

    out << "\n  2: Expected table\n\n";
    allele_pair_table(out, label, table_rows, table_cols, M + 5, 2,
                      [&](int i, int j) { return pa(i) * pb(j) * N; });
    if (!s.ComputeDvalues) {
        out.precision(8);
        return 1;
    }

    const int W = M == 3 ? 3 : M - 3;
    const int li = R - 1, lj = C - 1;
    out << "\n 3: Table of disequilibrium values (D=pab-pa*pb) for all two-locus haplotypes\n\n";
    allele_pair_table(out, label, table_rows, table_cols, W + 5, W + 1, D);

    // Lewontin's (1964) D' = D/Dmax, and Hedrick's (1987) average of |D'|
    // weighted by pa pb.
    auto Dprime = [&](int i, int j) {
        const double d = D(i, j);
        const double Dmax = d > 0.0 ? std::min(pb(j) * (1.0 - pa(i)), pa(i) * (1.0 - pb(j)))
                                    : std::min(pa(i) * pb(j), (1.0 - pa(i)) * (1.0 - pb(j)));
        return d / Dmax;
    };
    double H_D = 0.0;
    out << "\n 4: Table of standardized disequilibrium values (D'=D/Dmax)\n\n";
    allele_pair_table(out, label, table_rows, table_cols, W + 5, W + 1, [&](int i, int j) {
        const double dp = Dprime(i, j);
        H_D += pa(i) * pb(j) * std::fabs(dp);
        return dp;
    });
    auto r2 = [&](int i, int j) { return D(i, j) * D(i, j) / V(i, j); };
    double H_r = 0.0;
    out << "\n 4: Table of standardized disequilibrium values (r2)\n\n";
    allele_pair_table(out, label, table_rows, table_cols, W + 5, W + 1, [&](int i, int j) {
        H_r += pa(i) * pb(j) * r2(i, j);
        return r2(i, j);
    });
    out << "\n 5: Table of Chi-square values ( Chi2=sqr(D)*n/(pa*(1-pa)*pb*(1-pb)) )\n\n";
    allele_pair_table(out, label, table_rows, table_cols, W + 5, W + 1,
                      [&](int i, int j) { return r2(i, j) * N; });
    out << "\n 6: Table of Chi-square P values (1 d.f.)\n\n";
    allele_pair_table(out, label, table_rows, table_cols, W + 5, W + 1, [&](int i, int j) {
        return static_cast<double>(Prob_of_chi_sq(1.0f, static_cast<float>(r2(i, j) * N)));
    });
    out.precision(8);

    // The last pair of alleles stands for the pair of loci: for two
    // diallelic loci |D|, |D'| and r2 are the same in every cell.
    const double last_D = D(li, lj), last_Dprime = Dprime(li, lj), last_r2 = r2(li, lj);
    if (row)
        *row << std::setprecision(3) << std::setw(7) << last_D << "\t" << std::setw(7) << last_Dprime << "\t"
             << std::setw(7) << H_D << "\t" << std::setw(7) << last_D / std::sqrt(V(li, lj)) << "\t"
             << std::setw(7) << last_r2 << "\t" << std::setw(7) << H_r;
    const bool adjacent = std::abs(a - b) == 1;
    const bool flank = (a == first && b == last) || (a == last && b == first);
    auto record = [&](double value, TSumStat::LinkageStatistic all_adjacent,
                      TSumStat::LinkageStatistic mean_adjacent, TSumStat::LinkageStatistic mean_all,
                      TSumStat::LinkageStatistic flank_pair, double& sum) {
        if (adjacent && (linkage_selected(all_adjacent) || linkage_selected(mean_adjacent)))
            linkage_list(all_adjacent).Add(value);
        if (linkage_selected(mean_all)) sum += value;
        if (flank && linkage_selected(flank_pair)) linkage_list(flank_pair).Add(value);
    };
    record(std::fabs(last_Dprime), TSumStat::ALL_ADJ_DPRIME, TSumStat::MEAN_ADJ_DPRIME,
           TSumStat::MEAN_ALL_DPRIME, TSumStat::FLANK_DPRIME, dPrime);
    record(last_r2, TSumStat::ALL_ADJ_R2, TSumStat::MEAN_ADJ_R2, TSumStat::MEAN_ALL_R2, TSumStat::FLANK_R2,
           rSquare);
    return 1;
}

struct PopGenetics::LocusTally {
    // The alleles met at a locus, in order of first sight (told apart by
    // object), with their counted gene copies.
    MY_TArrayAsVector<TAllele*> alleles{10, 100};
    MY_TArrayAsVector<int64_t> counts{10, 100};
    int64_t copies = 0;
    // Individuals with both copies counted, and the heterozygous ones among
    // them.
    int64_t typed = 0;
    int64_t heterozygotes = 0;

    void clear() {
        alleles.count = counts.count = 0;
        copies = typed = heterozygotes = 0;
    }
    // Each allele's relative frequency into its per-population vector at
    // index pop.
    void store_frequencies(int pop) const;
    void add(TAllele* a, int64_t n) {
        const int i = position_of(alleles, a);
        if (i >= 0) {
            counts[i] += n;
        } else {
            alleles.Add(a);
            counts.Add(n);
        }
        copies += n;
    }
};

void PopGenetics::init_all_min_allele(int& n, const int* loci, int* counts) {
    const char missing = profile.MissingData;
    std::fill_n(counts, n, 0);
    LocusTally tally;
    for (int k = 0; k < n; ++k) {
        tally.clear();
        for (int e = 0; e < haplotypes.count; ++e) {
            TAllele* x = allele_of(haplotypes.table[e]->def, loci[k]);
            if (!x) {
                E.error(ERROR, "PopGenetics::init_all_min_allele()", 60);
                return;
            }
            if (!begins_with(x, missing)) tally.add(x, haplotypes.table[e]->count);
        }
        int64_t largest = 0, second = 0;
        for (int i = 0; i < tally.counts.count; ++i) {
            const int64_t total = tally.counts[i];
            if (total > largest) {
                second = largest;
                largest = total;
            } else if (total > second) {
                second = total;
            }
        }
        counts[k] = static_cast<int>(second);
    }
}

void PopGenetics::print_ld_histo(int np, const int* loci, const TriMat& p_values, settings& s,
                                 std::ostream& out) {
    static const char* const place = "PopGenetics::print_ld_histo()";
    const double alpha = s.SignificanceLevelLD;
    int* c = new (std::nothrow) int[np > 0 ? np : 1]();
    if (!c) {
        E.error(MEMORY, place, 0);
        return;
    }
    const std::unique_ptr<int[]> owned(c);
    init_all_min_allele(np, loci, c);
    int ymax = 0;
    for (int k = 0; k < np; ++k)
        ymax = std::max(ymax, c[k]);
    ymax = std::min(ymax, 5);

    // L(k, y): the other loci in significant disequilibrium with locus k
    // whose second allele, like k's, is at least y copies; U(y): the loci
    // with a second allele of at least y copies.
    auto linked = [&](int k, int y) {
        int count = 0;
        for (int l = 0; l < np; ++l)
            if (l != k && p_values(k, l) < alpha && std::min(c[k], c[l]) >= y) ++count;
        return count;
    };
    auto usable = [&](int y) {
        int count = 0;
        for (int k = 0; k < np; ++k)
            if (c[k] >= y) ++count;
        return count;
    };
    auto rule = [&](int dashes, const char* per_locus) {
        hyphens(out, dashes);
        for (int k = 0; k < np; ++k)
            out << per_locus;
        out << "\n";
    };

    output_file side(s.LDDistanceFile.c_str(), output_mode::replace);
    output_file* row = summary_stream(_LINKAGE_DISEQUILIBRIUM_, ofs_link_dis);

    out << std::right
        << "\nNumber of linked loci per polymorphic locus (significance level=" << std::setprecision(4)
        << alpha << "):\n";
    rule(27, "-----");
    out << "y\\Locus: ";
    side << "y\\Locus: ";
    if (row) *row << "\t\t\t";
    for (int k = 0; k < np; ++k) {
        out << std::setw(5) << loci[k];
        side << "\t" << loci[k];
        if (row) *row << loci[k] << "\t";
    }
    out << std::setw(13) << "   No. of Loci"
        << "\n";
    side << "\t   No. of Loci\n";
    if (row) *row << "\n";
    rule(29, "-----");
    for (int y = 1; y <= ymax; ++y) {
        const int U = usable(y);
        out << std::setw(6) << y << "   ";
        side << y;
        if (row) *row << alpha << "\t" << y << "\t" << U << "\t";
        for (int k = 0; k < np; ++k) {
            if (c[k] < y) {
                out << std::setw(5) << "*";
                side << "\t-1";
                if (row) *row << "-1\t";
                continue;
            }
            const int L = linked(k, y);
            out << std::setw(5) << L;
            side << "\t" << L;
            if (row) *row << L << "\t";
        }
        out << "  " << std::setw(11) << U << "\n";
        side << "\t" << U << "\n";
        if (row) *row << "\n";
        rule(29, "-----");
    }
    out << "\n\n" << std::endl;
    side << "\n\n" << std::endl;

    out << "\nPercentage of linked loci per locus (significance level=" << std::setprecision(4) << alpha
        << "):\n";
    rule(27, "--------");
    out << "y\\Locus: ";
    side << "y\\Locus: ";
    for (int k = 0; k < np; ++k) {
        out << std::setw(8) << loci[k];
        side << "\t" << loci[k];
    }
    out << "   No. of Loci"
        << "\n";
    side << "\t   No. of Loci\n";
    rule(29, "--------");
    for (int y = 1; y <= ymax; ++y) {
        // A percentage of one locus would divide by 0: at least two loci.
        const int U = std::max(usable(y), 2);
        out << std::setw(6) << y << "   ";
        side << y;
        for (int k = 0; k < np; ++k) {
            if (c[k] < y) {
                out << std::setw(8) << "*";
                side << "\t-1";
                continue;
            }
            const double percent = 100.0 * linked(k, y) / (U - 1);
            out << std::fixed << std::setprecision(1) << std::setw(8) << percent;
            side << "\t" << percent;
        }
        out << "  " << std::setw(11) << U << "\n";
        side << "\t" << U << "\n";
        rule(29, "--------");
    }
    out.precision(13);
    out << "\n\nRemark: All these results can be found in the file: " << project_text(s.LDDistanceFile)
        << "\n"
        << std::endl;
}

// ===========================================================================
// Haplotype and allele tables and per-locus checks

namespace {
// The loci over which two haplotypes are compared: those of the allele data
// base, or of the first haplotype without one.
int loci_compared(const TAlleleDB* db, const MY_TIArrayAsVector<PHaploDef>& entries) {
    if (db) return db->loci.count;
    return entries.count > 0 ? entries.table[0]->def->alleles.count : 0;
}

bool same_alleles(const HaploDef* x, const HaploDef* y, int loci) {
    for (int l = 0; l < loci; ++l)
        if (allele_of(x, l) != allele_of(y, l)) return false;
    return true;
}

// The binomial s.d. of a frequency f estimated from n gene copies,
// sqrt(f(1 - f)/(n - 1)), taken over one copy below two copies.
double frequency_sd(double f, double n) {
    const double s = n - 1.0 >= 1.0 ? std::sqrt(n - 1.0) : 1.0;
    return std::sqrt(f * (1.0 - f)) / s;
}

// The header of a frequency table: number, frequency, s.d. and the title of
// the last column.
void frequency_header(std::ostream& out, const char* last) {
    out << std::right << std::setw(5) << "No." << std::setw(10) << "Freq." << std::setw(10) << "s.d." << last
        << "\n";
}
} // namespace

void PopGenetics::calc_hapl_dat_hapl_freq(settings& s) {
    static const char* const place = "PopGenetics::calc_hapl_dat_hapl_freq()";
    // The per-sample driver starts the sample's row; it ends here.
    output_file* row = summary_stream(_ALLELE_FREQS_, ofs_allele_freqs);
    RowEnd row_end(row);
    const bool frequency_data = ProfileSettings::DataType == FREQUENCY;
    const int loci = loci_compared(s.AlleleDataBase, haplotypes);

    // Classes of alike haplotypes, in order of first occurrence: the first
    // entry of each class and the class's count.
    MY_TArrayAsVector<int> first_entry(haplotypes.count, 10);
    MY_TArrayAsVector<int64_t> class_count(haplotypes.count, 10);
    int64_t total = 0;
    for (int e = 0; e < haplotypes.count; ++e) {
        const HaploDef* def = haplotypes.table[e]->def;
        int c = 0;
        for (; c < first_entry.count; ++c) {
            const HaploDef* other = haplotypes.table[first_entry[c]]->def;
            if (frequency_data ? def->id == other->id : same_alleles(def, other, loci)) break;
        }
        if (c == first_entry.count) {
            first_entry.Add(e);
            class_count.Add(0);
        }
        class_count[c] += haplotypes.table[e]->count;
        total += haplotypes.table[e]->count;
    }
    if (haplotypes.count == 0 || total <= 0) {
        E.error(ERROR, place, 170);
        return;
    }
    if (!s.ResultFile) return;
    std::ostream& out = *s.ResultFile;
    out << "\nHaplotype database content:\n\n";
    frequency_header(out, frequency_data ? "    Ext ID:" : "    Haplotype:");
    out << std::fixed;
    for (int c = 0; c < first_entry.count; ++c) {
        const HaploDef* def = haplotypes.table[first_entry[c]]->def;
        const double f = static_cast<double>(class_count[c]) / total;
        out << std::setw(5) << c + 1 << std::setw(10) << f << std::setw(10) << frequency_sd(f, sample_size)
            << "    " << project_text(frequency_data ? def->id : def->content) << "\n";
    }

    if (!s.ComputeAllAllelesEM) return;
    out << "\nAllele Data base content:\n\n";
    if (row) *row << "\tSample \"" << name << "\"";
    const bool dna = ProfileSettings::DataType == DNA;
    if (dna) out << "Site#\tStates\tState frequencies\n=====\t======\t=================\n";
    LocusTally tally;
    const MY_TArrayAsVector<TAllele*>& alleles = tally.alleles;
    const int db_loci = s.AlleleDataBase ? s.AlleleDataBase->loci.count : loci;
    for (int l = 0; l < db_loci; ++l) {
        tally.clear();
        for (int e = 0; e < haplotypes.count; ++e)
            if (TAllele* a = allele_of(haplotypes.table[e]->def, l)) tally.add(a, haplotypes.table[e]->count);
        const int64_t copies = tally.copies;
        if (copies <= 0) {
            E.error(ERROR, place, 170);
            return;
        }
        if (frequency_data) continue;
        if (row) *row << "\tLocus_" << l + 1;
        if (dna) {
            out << std::setw(5) << l + 1 << "\t" << alleles.count << "\t";
        } else {
            out << "\nAlleles for the locus " << l << ":\n\n";
            frequency_header(out, "  Allele:");
        }
        for (int i = 0; i < alleles.count; ++i) {
            const double f = static_cast<double>(tally.counts[i]) / copies;
            if (dna)
                out << project_text(alleles[i]->name) << " : " << std::setprecision(4) << f << "\t";
            else
                out << std::setw(5) << i + 1 << std::setw(10) << f << std::setw(10)
                    << frequency_sd(f, sample_size) << "   " << project_text(alleles[i]->name) << "\n";
            if (row) *row << "\t" << f;
        }
        if (dna) out << "\n";
    }
}

bool PopGenetics::make_locus_arrays(int loci) {
    release_locus_arrays();
    const int size = loci > 0 ? loci : 1;
    missing_data_fractions = new (std::nothrow) double[size]();
    usable_loci = new (std::nothrow) int[size]();
    locus_markers = new (std::nothrow) int[size]();
    if (missing_data_fractions && usable_loci && locus_markers) return true;
    release_locus_arrays();
    return false;
}

void PopGenetics::release_locus_arrays() {
    delete[] missing_data_fractions;
    delete[] usable_loci;
    delete[] locus_markers;
    missing_data_fractions = nullptr;
    usable_loci = nullptr;
    locus_markers = nullptr;
}

int PopGenetics::compare_haplotypes() {
    static const char* const place = "PopGenetics::compare_haplotypes";
    if (haplotypes.count == 0) {
        E.error(ERROR, "PopGenetics::compare_haplotypes()", 108);
        return 0;
    }
    const int loci = haplotypes.table[0]->def->alleles.count;
    if (!make_locus_arrays(loci)) {
        E.error(MEMORY, place, 0);
        return 0;
    }
    const char missing_text[2] = {profile.MissingData, '\0'};
    auto is_missing = [&](const TAllele* a) { return a->name == missing_text; };
    num_usable_loci = 0;
    num_polymorphic_loci = 0;
    for (int l = 0; l < loci; ++l) {
        double missing = 0.0;
        const TAllele* reference = nullptr;
        for (int e = 0; e < haplotypes.count; ++e) {
            const TAllele* a = allele_of(haplotypes.table[e]->def, l);
            if (!a) continue;
            if (is_missing(a)) {
                missing += haplotypes.table[e]->count;
                continue;
            }
            if (!reference)
                reference = a;
            else if (!(a->name == reference->name))
                locus_markers[l] = 1;
        }
        missing_data_fractions[l] = sample_size != 0.0 ? missing / sample_size : missing;
        usable_loci[l] = missing_data_fractions[l] <= allowed_missing_level;
        if (usable_loci[l]) {
            ++num_usable_loci;
            if (locus_markers[l]) ++num_polymorphic_loci;
        }
    }
    return 1;
}

int PopGenetics::check_hapl_freqs(const RectMat& d, AlleleClasses& classes) {
    const int n = haplotypes.count;
    if (std::min(d.rows(), d.cols()) < n) return 0;
    // The class of each entry, and each class's count.
    MY_TArrayAsVector<int> class_of(n, 10);
    MY_TArrayAsVector<double> class_count(n, 10);
    for (int k = 0; k < n; ++k) {
        int joined = -1;
        for (int l = 0; l < k && joined < 0; ++l)
            if (d(k, l) == 0.0) joined = class_of[l];
        if (joined < 0) {
            joined = class_count.count;
            class_count.Add(0.0);
        }
        class_of.Add(joined);
        class_count[joined] += haplotypes.table[k]->count;
    }
    int64_t total = 0;
    for (int c = 0; c < class_count.count; ++c) {
        AHaplFreq* entry = new (std::nothrow) AHaplFreq(class_count[c], class_count[c] * class_count[c]);
        const int listed = classes.count;
        if (entry) classes.Add(entry);
        if (classes.count == listed) {
            delete entry;
            E.error(MEMORY, "PopGenetics::check_hapl_freqs()", 0);
            return 0;
        }
        total += static_cast<int64_t>(class_count[c]);
    }
    if (static_cast<double>(total) != sample_size) {
        E.error(ERROR, "PopGenetics::check_hapl_freqs", 169);
        return 0;
    }
    return 1;
}

int PopGenetics::check_hapl_redond(const RectMat& d) {
    const int n = haplotypes.count;
    if (std::min(d.rows(), d.cols()) != n) return 0;
    MY_TArrayAsVector<int> merged_into(n, 10);
    for (int j = 0; j < n; ++j)
        merged_into.Add(-1);
    for (int i = 0; i < n; ++i) {
        if (merged_into[i] >= 0) continue;
        for (int j = i + 1; j < n; ++j)
            if (merged_into[j] < 0 && d(j, i) == 0.0) {
                merged_into[j] = i;
                haplotypes.table[i]->count += haplotypes.table[j]->count;
            }
    }
    // The list is rebuilt from copies of the entries kept.
    MY_TArrayAsVector<PHaploDef> kept(n, 10);
    for (int i = 0; i < n; ++i)
        if (merged_into[i] < 0) kept.Add(*haplotypes.table[i]);
    haplotypes.Flush();
    for (int i = 0; i < kept.count; ++i)
        haplotypes.Add(new PHaploDef(kept[i]));
    number_of_entries = haplotypes.count;
    return 1;
}

// ===========================================================================
// Allele frequencies, allele numbers and heterozygosity per locus

namespace {
// Whether a gene copy counts in the allele tables: missing data (and, in
// DNA, the IUPAC ambiguity codes, which stand for several bases) is left out
// unless asked for.
bool copy_counts(const TAllele* a, char missing, bool count_missing) {
    if (count_missing) return true;
    const char c = a->name.c_str()[0];
    if (c == missing) return false;
    return ProfileSettings::DataType != DNA || c == '\0' || !std::strchr("BDHKMNRSVWY", c);
}

// The allele of that name at locus l of db, its weight raised by w (made,
// with its locus, when missing).
TAllele* enter_allele(TAlleleDB& db, int l, const my_string& name, double w) {
    const int k = db.InsertAllPos(l, name, w);
    TLocus* locus = l < db.loci.count ? db.loci.table[l] : db.loci.table[db.loci.count - 1];
    return locus->alleles.table[k];
}

// Stores f at the sample's index of the allele's per-population vector,
// making the vector (or lengthening it, values kept) when it is too short.
void store_pop_freq(TAllele* a, int pop, double f) {
    if (pop < 0) return;
    if (pop >= a->pop_freq_length) {
        const int length = std::max(TAllele::numPop, pop + 1);
        double* longer = new double[length]();
        std::copy_n(a->pop_freqs, a->pop_freq_length, longer);
        delete[] a->pop_freqs;
        a->pop_freqs = longer;
        a->pop_freq_length = length;
    }
    a->pop_freqs[pop] = f;
}

// An allele data base without loci is emptied and given room for L.
void give_room(TAlleleDB& db, int L) {
    if (db.loci.count > 0) return;
    db.destroy();
    db.loci.Reallocate(L);
}

// A microsatellite allele's size: its text as a decimal number, rounded
// (held within the int range).
int allele_size(const TAllele* a) {
    const double value = std::floor(c_strtod(a->name.c_str(), nullptr) + 0.5);
    if (!(value > INT_MIN)) return INT_MIN;
    return value < INT_MAX ? static_cast<int>(value) : INT_MAX;
}

// Mean and s.d. over loci: mean sum/p, variance (sum2/p - mean^2) p/(p - 1),
// 0 for one locus; the s.d. is 0 unless the variance is positive.
struct Moments {
    double mean = 0.0;
    double sd = 0.0;
};
Moments moments(double sum, double sum2, int p) {
    Moments m;
    if (p <= 0) return m;
    m.mean = sum / p;
    const double variance = p > 1 ? (sum2 / p - m.mean * m.mean) * p / (p - 1) : 0.0;
    m.sd = variance > 0.0 ? std::sqrt(variance) : 0.0;
    return m;
}

// Sums of a per-locus array over every locus, or over the polymorphic ones.
template <class T> Moments locus_moments(const MY_TArrayAsVector<T>& x, const int* polymorphic) {
    double sum = 0.0, sum2 = 0.0;
    int p = 0;
    for (int l = 0; l < x.count; ++l) {
        if (polymorphic && !polymorphic[l]) continue;
        sum += x[l];
        sum2 += static_cast<double>(x[l]) * x[l];
        ++p;
    }
    return moments(sum, sum2, p);
}
} // namespace

int PopGenetics::loci_of_tables() {
    if (number_of_loci > 0) return number_of_loci;
    if (num_loci() > 0) return number_of_loci;
    return phenotypes.count > 0 ? phenotypes.table[0]->num_loci() : 0;
}

void PopGenetics::tally_locus(int l, bool genotypic, bool count_missing, LocusTally& tally) {
    tally.clear();
    const char missing = profile.MissingData;
    // A copy that does not count still enters the data base, with weight 0.
    auto copy = [&](TAllele* a, int n) {
        const bool counts = copy_counts(a, missing, count_missing);
        TAllele* entered = enter_allele(globalAllelicDB, l, a->name, counts ? n : 0.0);
        if (counts) tally.add(entered, n);
        return counts;
    };
    if (!genotypic) {
        for (int e = 0; e < haplotypes.count; ++e)
            if (TAllele* a = allele_of(haplotypes.table[e]->def, l)) copy(a, haplotypes.table[e]->count);
        tally.store_frequencies(sample_index);
        return;
    }
    for (int i = 0; i < phenotypes.count; ++i) {
        const TPhenotype* ph = phenotypes.table[i];
        if (!ph->gamete1 || !ph->gamete2 || l >= ph->gamete1->alleles.count ||
            l >= ph->gamete2->alleles.count)
            continue;
        const int n = static_cast<int>(ph->count);
        TAllele* first = ph->gamete1->alleles.table[l];
        TAllele* second = ph->gamete2->alleles.table[l];
        const bool first_counts = copy(first, n);
        const bool second_counts = copy(second, n);
        if (first_counts && second_counts) {
            tally.typed += n;
            if (first != second) tally.heterozygotes += n;
        }
    }
    tally.store_frequencies(sample_index);
}

void PopGenetics::LocusTally::store_frequencies(int pop) const {
    if (copies == 0) return;
    for (int i = 0; i < alleles.count; ++i)
        store_pop_freq(alleles[i], pop, static_cast<double>(counts[i]) / copies);
}

void PopGenetics::count_allele_frequencies(bool genotypic, bool count_missing) {
    if (ProfileSettings::DataType == FREQUENCY) return;
    const int L = loci_of_tables();
    locusGeneCopies.Reallocate(L);
    locusNumAlleles.Reallocate(L);
    give_room(globalAllelicDB, L);
    LocusTally tally;
    for (int l = 0; l < L; ++l) {
        tally_locus(l, genotypic, count_missing, tally);
        locusNumAlleles.Add(tally.alleles.count);
        locusGeneCopies.Add(static_cast<int>(tally.copies));
    }
}

void PopGenetics::computeAlleFreqDipl(TPhenDB&, const settings& s) {
    count_allele_frequencies(true, s.ComputeMissDataFreq);
}

void PopGenetics::computeAlleFreqHapl(const settings& s) {
    count_allele_frequencies(false, s.ComputeMissDataFreq);
}

int PopGenetics::computeMeanAlleleSizes() {
    const int L = loci_of_tables();
    meanAlleleSizes.Reallocate(L);
    const char missing = profile.MissingData;
    for (int l = 0; l < L; ++l) {
        double weighted = 0.0, copies = 0.0;
        auto add = [&](const TAllele* a, double n) {
            if (!a || begins_with(a, missing)) return;
            weighted += n * allele_size(a);
            copies += n;
        };
        if (phenotypes.count == 0) {
            for (int e = 0; e < haplotypes.count; ++e)
                if (haplotypes.table[e]->count != 0)
                    add(allele_of(haplotypes.table[e]->def, l), haplotypes.table[e]->count);
        } else {
            for (int i = 0; i < phenotypes.count; ++i) {
                const TPhenotype* ph = phenotypes.table[i];
                for (const TPopHaplotype* g : {ph->gamete1, ph->gamete2})
                    if (g && l < g->alleles.count) add(g->alleles.table[l], ph->count);
            }
        }
        meanAlleleSizes.Add(copies != 0.0 ? weighted / copies : 0.0);
    }
    return L;
}

void PopGenetics::OutputAllelelNumberAndHetPerLocusDipl(TPhenDB&, std::ostream& out, const settings&, bool a,
                                                        bool b, bool print) {
    allele_number_and_heterozygosity(out, true, a || b, print);
}

void PopGenetics::OutputAllelelNumberAndHetPerLocusHapl(std::ostream& out, const settings&, bool, bool,
                                                        bool) {
    allele_number_and_heterozygosity(out, false, true, true);
}

void PopGenetics::allele_number_and_heterozygosity(std::ostream& out, bool genotypic, bool extended,
                                                   bool print) {
    if (ProfileSettings::DataType == FREQUENCY) return;
    const bool microsat = ProfileSettings::DataType == MICROSAT;
    // The microsatellite statistics (allelic range, Garza and Williamson's
    // (2001) k/(range + 1)) come with the extended layout.
    const bool sizes = microsat && extended;
    const int L = loci_of_tables();
    for (MY_TArrayAsVector<int>* x :
         {&locusGeneCopies, &locusNumAlleles, &locusAllelicRange, &locusMinAlleleSize, &locusMaxAlleleSize})
        x->Reallocate(L);
    for (MY_TArrayAsVector<double>* x : {&locusObsHet, &locusExpHet, &locusGWStat, &meanAlleleSizes})
        x->Reallocate(L);
    if (microsat && genotypic) locusExtraValues.Reallocate(L);
    give_room(globalAllelicDB, L);

    LocusTally tally;
    for (int l = 0; l < L; ++l) {
        tally_locus(l, genotypic, false, tally);
        const int64_t N = tally.copies;
        const int k = tally.alleles.count;
        // Sums of squared counts in 64 bits: a locus may hold more than
        // 46,340 gene copies.
        int64_t sum_squares = 0;
        for (int i = 0; i < k; ++i)
            sum_squares += tally.counts[i] * tally.counts[i];
        const double n = static_cast<double>(N);
        locusNumAlleles.Add(k);
        locusGeneCopies.Add(static_cast<int>(N));
        if (genotypic)
            locusObsHet.Add(tally.typed > 0 ? static_cast<double>(tally.heterozygotes) / tally.typed : 0.0);
        locusExpHet.Add(N > 1 ? (1.0 - static_cast<double>(sum_squares) / (n * n)) * n / (n - 1.0) : 0.0);
        if (!sizes) continue;
        int smallest = INT_MAX, largest = -INT_MAX;
        double mean_size = 0.0;
        for (int i = 0; i < k; ++i) {
            const int size = allele_size(tally.alleles[i]);
            smallest = std::min(smallest, size);
            largest = std::max(largest, size);
            mean_size += size * (static_cast<double>(tally.counts[i]) / n);
        }
        // A locus without a counted allele has no range.
        const int range =
            k > 0 ? static_cast<int>(std::min<int64_t>(static_cast<int64_t>(largest) - smallest, INT_MAX))
                  : 0;
        locusMinAlleleSize.Add(smallest);
        locusMaxAlleleSize.Add(largest);
        meanAlleleSizes.Add(mean_size);
        locusAllelicRange.Add(range);
        locusGWStat.Add(k > 0 ? static_cast<double>(k) / (range + 1.0) : 0.0);
    }

    const int* polymorphic = locus_markers;
    int p = 0;
    for (int l = 0; l < L; ++l)
        if (polymorphic && polymorphic[l]) ++p;
    // Over no polymorphic locus the moments are 0.
    const int* over = polymorphic;
    const Moments copies_poly = p > 0 ? locus_moments(locusGeneCopies, over) : Moments();
    const Moments alleles_poly = p > 0 ? locus_moments(locusNumAlleles, over) : Moments();
    const Moments obs_poly = p > 0 && genotypic ? locus_moments(locusObsHet, over) : Moments();
    const Moments exp_poly = p > 0 ? locus_moments(locusExpHet, over) : Moments();
    const Moments range_poly = p > 0 && sizes ? locus_moments(locusAllelicRange, over) : Moments();
    const Moments gw_poly = p > 0 && sizes ? locus_moments(locusGWStat, over) : Moments();

    if (print) {
        auto dashes = [&](bool long_line) { hyphens(out, long_line ? 69 : 49) << "\n"; };
        // Without the extended layout the header follows on a line of its own.
        out << std::right << "\n\nResults are only shown for polymorphic loci\n";
        if (extended) dashes(microsat);
        out << std::setw(16) << "Num.\n" << std::setw(15) << "gene" << std::setw(9) << "Num.";
        if (genotypic)
            out << std::setw(12) << "Obs." << std::setw(10) << "Exp.";
        else
            out << std::setw(12) << "Exp.";
        if (sizes) out << std::setw(10) << "Allelic" << std::setw(11) << "G-W";
        out << "\n" << std::setw(6) << "Locus#" << std::setw(10) << "copies" << std::setw(10) << "alleles";
        if (genotypic) out << std::setw(10) << "Het.";
        out << std::setw(10) << "Het";
        if (sizes) out << std::setw(10) << "range" << std::setw(12) << "stat.";
        out << "\n";
        dashes(sizes);
        out << std::fixed << std::showpoint << std::setprecision(5);
        for (int l = 0; l < L; ++l) {
            if (!polymorphic || !polymorphic[l]) continue;
            out << std::setw(6) << l + 1 << std::setw(10) << locusGeneCopies[l] << std::setw(10)
                << locusNumAlleles[l];
            if (genotypic) out << std::setw(10) << locusObsHet[l];
            out << std::setw(10) << locusExpHet[l];
            if (sizes) out << std::setw(10) << locusAllelicRange[l] << std::setw(12) << locusGWStat[l];
            out << "\n";
        }
        if (extended) dashes(microsat);
        if (p >= 1 && L >= 2) {
            auto line = [&](const char* title, double copies, double alleles, double obs, double expected,
                            double range, double gw) {
                out << std::setw(6) << title << std::setprecision(3) << std::setw(10) << copies
                    << std::setw(10) << alleles << std::setprecision(5);
                if (genotypic) out << std::setw(10) << obs;
                out << std::setw(10) << expected;
                if (sizes)
                    out << std::setprecision(3) << std::setw(10) << range << std::setprecision(5)
                        << std::setw(12) << gw;
                out << "\n";
            };
            line("Mean", copies_poly.mean, alleles_poly.mean, obs_poly.mean, exp_poly.mean, range_poly.mean,
                 gw_poly.mean);
            line("s.d.", copies_poly.sd, alleles_poly.sd, obs_poly.sd, exp_poly.sd, range_poly.sd,
                 gw_poly.sd);
            out << "\n";
            dashes(microsat);
            out << "\n";
        } else {
            out << "\n";
        }
    }

    if (p >= 1 && L >= 2) {
        // DNA sites of genotypic data are summarised over the polymorphic
        // sites, as printed; other data over every locus.
        const bool over_polymorphic = genotypic && ProfileSettings::DataType == DNA;
        const Moments expected = over_polymorphic ? exp_poly : locus_moments(locusExpHet, nullptr);
        const Moments alleles = over_polymorphic ? alleles_poly : locus_moments(locusNumAlleles, nullptr);
        const Moments copies = locus_moments(locusGeneCopies, nullptr);
        meanExpHet = expected.mean;
        sdExpHet = expected.sd;
        meanNumAlleles = alleles.mean;
        sdNumAlleles = alleles.sd;
        meanGeneCopies = copies.mean;
        sdGeneCopies = copies.sd;
        if (sizes) {
            meanAllelicRange = range_poly.mean;
            sdAllelicRange = range_poly.sd;
            meanGWStat = gw_poly.mean;
            sdGWStat = gw_poly.sd;
        }
        return;
    }
    meanExpHet = meanGeneCopies = 0.0;
    if (microsat) meanAllelicRange = meanGWStat = 0.0;
    for (int l = 0; l < L; ++l) {
        if (!polymorphic || !polymorphic[l]) continue;
        meanExpHet += locusExpHet[l];
        meanGeneCopies += locusGeneCopies[l];
        if (sizes) {
            meanAllelicRange += locusAllelicRange[l];
            meanGWStat += locusGWStat[l];
        }
    }
    meanNumAlleles = L > 0 ? locusNumAlleles[0] : 0.0;
    sdExpHet = sdNumAlleles = sdGeneCopies = sdAllelicRange = sdGWStat = 0.0;
}

// ===========================================================================
// The sample's distance matrix between its haplotypes

int PopGenetics::compute_dist_mat_for_conventional_FST(output_file& out, settings* s) {
    static const char* const place = "PopGenetics::compute_dist_mat_for_conventional_FST()";
    if (haplotypes.count == 0) {
        E.error(ERROR, place, 108);
        return 0;
    }
    delete distance_matrix;
    distance_matrix = nullptr;
    if (ProfileSettings::DataType == FREQUENCY) {
        // Every two different haplotypes one step apart, whatever the indices.
        distance_matrix = new RectMat(2, 2);
        distance_matrix->constant_mode = 1;
        distance_matrix->diagonal_constant = 0.0;
        distance_matrix->off_diagonal_constant = 1.0;
        return 1;
    }
    if (number_of_entries == 0) {
        E.error(ERROR, place, 108);
        return 0;
    }
    const int n = haplotypes.count;
    distance_matrix = new (std::nothrow) RectMat(n, n);
    if (!distance_matrix || distance_matrix->rows() != n) {
        delete distance_matrix;
        distance_matrix = nullptr;
        E.error(MEMORY, place, 0);
        return 0;
    }
    RectMat& d = *distance_matrix;
    aos() << "\t\tBeginning distance computations ...\n";
    const int start = get_sys_clock();
    const bool allele_wise = ProfileSettings::DataType == MICROSAT || ProfileSettings::DataType == STANDARD;
    const int loci = haplotypes.table[0]->def->alleles.count;
    const char missing_text[2] = {profile.MissingData, '\0'};
    // Two haplotypes differ at a usable locus where both are typed.
    auto differ = [&](const HaploDef* x, const HaploDef* y) {
        for (int l = 0; l < loci; ++l) {
            if (usable_loci && !usable_loci[l]) continue;
            const TAllele* a = allele_of(x, l);
            const TAllele* b = allele_of(y, l);
            if (!a || !b || a == b || a->name == missing_text || b->name == missing_text) continue;
            return true;
        }
        return false;
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j)
            d(i, j) = !allele_wise || differ(haplotypes.table[i]->def, haplotypes.table[j]->def) ? 1.0 : 0.0;
        s->print_message();
        if (s->StopFlag) return 0;
        d(i, i) = 0.0;
    }
    aos() << "\t\tdone ! (" << get_sys_clock() - start << " ms)\n";
    // The per-sample drivers hand over a stream they never open: nothing is
    // listed, nor logged as listed, unless it can be written.
    if (!out.is_open() || !out.good()) return 1;
    aos() << "\t\tWriting matrix to file ...\n";
    out << std::right << std::fixed << std::showpoint << std::setprecision(4);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (c == r)
                out << std::setw(8) << " ";
            else
                out << std::setw(8) << d(r, c);
        }
        out << std::endl;
    }
    aos() << "\t\tdone ! (" << get_sys_clock() - start << " ms)\n";
    return 1;
}

void PopGenetics::print_out_dist_mat(std::ostream* out_stream, settings& s) {
    if (!out_stream) return;
    std::ostream& out = *out_stream;
    number_of_entries = haplotypes.count;
    const int n = haplotypes.count;
    int W = 8;
    for (int i = 0; i < n; ++i)
        W = std::max(W, 4 + haplotypes.table[i]->def->id.length());
    auto label = [&](int i) { return project_text(haplotypes.table[i]->def->id, W); };
    const bool upper_triangle =
        ProfileSettings::DataType != MICROSAT && ProfileSettings::DataType != STANDARD;
    // Without a matrix only the list of haplotypes can be written.
    const RectMat* d = distance_matrix;

    if (s.PrintHaplDistMat && d) {
        aos() << "\t\t\tWriting matrix to file ...\n";
        out << "\nInter-haplotypic distance matrix (s.d. above diagonal):\n\n";
        TXmlTag tag("interHapDistMatrix");
        tag.attribute_name = "pop";
        tag.attribute_value = name;
        if (xmlOutput) out << tag.open() << "\n";
        out << std::right << std::setw(W) << " ";
        for (int i = 0; i < n; ++i)
            out << label(i);
        out << "\n" << std::endl;
        out << std::fixed << std::showpoint << std::setprecision(4);
        for (int i = 0; i < n; ++i) {
            out << label(i);
            for (int j = 0; j < i; ++j)
                out << std::setw(W) << (*d)(i, j);
            if (upper_triangle) {
                out << std::setw(W) << " ";
                for (int j = i + 1; j < n; ++j)
                    out << std::setw(W) << (*d)(i, j);
            }
            out << "\n";
        }
        out << "\n";
        if (xmlOutput) out << tag.close() << "\n";
    }

    out << "\nList of Haplotypes:\n\n";
    TXmlTag labels_tag("interHapDistMatrixLabels");
    labels_tag.attribute_name = "pop";
    labels_tag.attribute_value = name;
    if (xmlOutput) out << labels_tag.open() << "\n";
    for (int i = 0; i < n; ++i)
        out << std::right << label(i) << " : " << project_text(haplotypes.table[i]->def->content)
            << std::endl;
    out << "\n";
    if (xmlOutput) out << labels_tag.close() << "\n";

    if (!s.PrintMinSpannNetworkPop || !d) return;
    TMinSpaNet network(distance_matrix);
    network.MakeNetwork();
    out << "\n\n===========================================\n"
        << "MINIMUM SPANNING TREE between " << std::setw(8) << n << " OTUs\n"
        << "===========================================\n";
    References(out, CitationKeys::MinimumSpanningTree);
    out << "\n"
        << std::setw(W - 5) << " "
        << "OTU 1  " << std::setw(W - 5) << " "
        << "OTU 2  "
        << "  Connection length\n"
        << std::setw(W + 2) << "=====  " << std::setw(W) << "====="
        << "    =================\n";
    out << std::fixed << std::showpoint << std::setprecision(5);
    for (int j = 0; j < network.linkFrom.count; ++j)
        out << label(network.linkFrom[j]) << "  " << label(network.linkTo[j]) << "  " << std::setw(18)
            << network.linkLength[j] << "\n";
    out << std::endl;
    out << "\n-------------------------------------------\n"
        << "NEXUS notation for MST"
        << "\n-------------------------------------------\n\n";
    network.printMST(out, name, haplotypes);
    out << std::endl;
    repeat(out << "\n\n", '=', 67) << "\n"
                                   << "Alternative connections between OTUs\n"
                                   << "to extend the minimum spanning tree into a MINIMUM SPANNING NETWORK\n";
    repeat(out, '=', 67) << "\n\n";
    out << std::setw(W - 3) << " "
        << "OTU" << std::setw(30) << "List of alternative links\n"
        << std::setw(W) << "===" << std::setw(30) << "=========================\n";
    out << std::fixed << std::setprecision(5);
    for (int w = 0; w < network.num_otus(); ++w) {
        const MY_TArrayAsVector<int>& list = network.altLinks[w];
        if (list.count == 0) continue;
        out << label(w);
        for (int i = 0; i < list.count; ++i)
            out << project_text(haplotypes.table[list[i]]->def->id, W + 1) << " ("
                << network.distance(w, list[i]) << ") ";
        out << "\n";
    }
    out << "\n" << std::endl;
}
