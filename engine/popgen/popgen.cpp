// A sample's population genetics (PopGenetics): its own members, the theta
// estimators with the Ewens sampling probabilities they rest on, the
// coalescent replicates of the sample and the mismatch distribution; the map
// of the other files is at the top of popgen.h.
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
#include "popgen_detail.h"

using popgen_detail::max_theta;
using popgen_detail::max_genes;
using popgen_detail::max_alleles;
using popgen_detail::Harmonic;
using popgen_detail::harmonic_sums;
using popgen_detail::B;
using popgen_detail::B_table_holds;

namespace {
// Caps the bracket and bisection steps of Theta(k).
constexpr int max_steps = 10000;
// Convergence of the bisections of Theta(k) and of the Theta(Hom) solver.
constexpr double tolerance = 1e-7;

// Expected number of alleles in n gene copies, Ewens (1972):
// sum over i < n of theta/(theta + i) = theta (psi(theta + n) - psi(theta)).
double expected_alleles(double theta, int n) {
    if (theta <= 0.0) return 1.0;
    if (n > popgen_detail::most_direct_terms) return theta * digamma_difference(theta, n);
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

// A copy of the n elements of source into a new target (none when source
// is null); false when memory runs out.
template <class T> bool copy_array(const T* source, int n, T*& target) {
    if (!source) return true;
    target = new (std::nothrow) T[n > 0 ? n : 1];
    if (!target) return false;
    std::copy_n(source, n, target);
    return true;
}
} // namespace

BnumMat PopGenetics::BMat;
int PopGenetics::_B_num_exist = 0;
TAlleleDB PopGenetics::globalAllelicDB;
MY_TArrayAsVector<char> PopGenetics::globalSubstPolymSites(0, 100);
void (*PopGenetics::release_gibbs_sample)(TGenotSample*) = nullptr;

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
    locus_array_size = 0;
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
    // sections; they start as "not computed".
    fu_test_not_computed();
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
    chakraborty_expected_alleles = -1.0;
    chakraborty_P = -1.0;
    std::fill_n(demographic_expansion, 19, -1.0);
    std::fill_n(spatial_expansion, 19, -1.0);
    meanModGWStat = sdModGWStat = 0.0;
    num_private_subst_sites = 0;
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
    chakraborty_expected_alleles = P.chakraborty_expected_alleles;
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
    if (missing_data_fractions && usable_loci) locus_array_size = loci > 0 ? loci : 1;
    num_mutations = P.num_mutations;
    return *this;
}

bool PopGenetics::locus_usable(int l) const {
    return !usable_loci || l < 0 || l >= locus_array_size || usable_loci[l] != 0;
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
    // E[k] stays below n for every finite theta: with more alleles than
    // gene copies there is no estimate (with as many, only a very large
    // one, which the drivers do not print).
    if (k > n) {
        thetaK = thetaK_lower = thetaK_upper = -1.0;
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
    } else if (haplotypes.count >= n) {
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
    if (classes.count >= n) return 0.0;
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
    if (haplotypes.count >= n) {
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
    if (classes.count >= n) return largest_float;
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
void start_genealogy(TTree& tree, int gene_copies) {
    TNode::node_count = 0;
    TNode::_tot_mut = 0;
    tree.num_tips = gene_copies;
}

// The allelic content of a simulated sequence at the given sites (all of
// them when sites is null): nucleotides for the four-state model, 0 and 1
// for the two-state model, and the states in decimal, blank-separated, for
// the stepwise and new-allele models.
void sequence_text(const myVectInt& sequence, const int* sites, int count, Mut_Type model, my_string& text) {
    text = "";
    if (!sites) count = sequence.size;
    text.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int s = sites ? sites[i] : i;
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
            if (i > 0) text += ' ';
            text += number;
        }
        }
    }
}
} // namespace

int PopGenetics::fast_build_tree() {
    start_genealogy(tree, gene_copy_count());
    const int built = tree.build_tree();
    TNode::node_count = 0;
    TNode::_tot_mut = 0;
    return built;
}

int PopGenetics::build_tree_fast_one_pop(double t, double factor, int const& N) {
    start_genealogy(tree, gene_copy_count());
    tree.build_tree();
    tree.bottleneck(t, factor);
    tree.scale_to_num_generations(N);
    return 1;
}

int PopGenetics::build_tree_fast_range_exp(double T, double M, int const& N) {
    start_genealogy(tree, gene_copy_count());
    tree.build_tree_range_exp(T, M);
    tree.scale_to_num_generations(N);
    return 1;
}

int PopGenetics::simulate_sample(double theta, int sites, Mut_Type model, double a, double b, double f,
                                 double ratio) {
    if (!fast_build_tree()) return 0;
    sprinkle_mutations(theta, sites, model, a, b, f, ratio);
    // Hit counters of another series refuse the placement (warning 177):
    // the tips then hold no sample of this one.
    return TNode::hits.count == sites ? 1 : 0;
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
    return read_simulated_tips(sim, list, model, false);
}

int PopGenetics::read_simulated_hit_sites(TTree& sim, Haplo_DB& list, Mut_Type const& model) {
    return read_simulated_tips(sim, list, model, true);
}

int PopGenetics::read_simulated_tips(TTree& sim, Haplo_DB& list, Mut_Type const& model, bool hit_sites_only) {
    const int n = sim.num_tips;
    if (n <= 0 || !sim.nodes || !sim.nodes[0].sequence || sim.nodes[0].sequence->size == 0) return 1;
    // Every tip descends from one root state, so the tips can differ only
    // at the sites the placement hit. Without a hit the first site stands
    // for the others, so that every sequence keeps one site.
    static MY_TArrayAsVector<int> hit_sites(0, 1000);
    const int* sites = nullptr;
    int count = 0;
    if (hit_sites_only) {
        const int size = sim.nodes[0].sequence->size;
        if (hit_sites.capacity < size) hit_sites.Reallocate(size);
        count = nonzero_positions(TNode::hits.block, std::min(size, TNode::hits.count), hit_sites.block);
        if (count == 0) hit_sites.block[count++] = 0;
        sites = hit_sites.block;
    }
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
        sequence_text(*tip.sequence, sites, count, model, text);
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
// Mismatch distribution

void mismatch_goodness_of_fit(const int64_t* observed, const double* expected, int last, double& chi2,
                              int& df, double& P) {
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
    if (D > max_mismatch_distance) {
        aos() << "\tThe largest distance between the haplotypes of sample \"" << name << "\" is " << D
              << ": the mismatch distribution takes distances up to " << max_mismatch_distance << std::endl;
        E.error(ERROR, "PopGenetics::compute_mm_distr()", 166);
        return 0;
    }
    const int classes = 2 * D + 1;
    observed_mismatch = new (std::nothrow) int64_t[classes]();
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
    int64_t* c = observed_mismatch;
    // A distance must fall in a class of the arrays: a negative one, or one
    // beyond a largest distance recorded too small, is reported and left out.
    bool out_of_range = false;
    auto count = [&](double distance, int64_t pairs) {
        if (distance >= 0.0 && distance < classes)
            c[static_cast<int>(distance)] += pairs;
        else
            out_of_range = true;
    };
    auto copies = [this](int i) -> int64_t { return std::max(haplotypes.table[i]->count, 0); };
    if (f.fail()) {
        for (int i = 0; i < H; ++i) {
            const int64_t n_i = copies(i);
            for (int j = 0; j < i; ++j)
                count(d(i, j), n_i * copies(j));
            count(d(i, i), n_i * (n_i - 1) / 2);
        }
    } else {
        // The gene copies in list order, each against every earlier one.
        f << std::fixed << std::setprecision(1);
        for (int i = 0; i < H; ++i) {
            for (int64_t copy = 0; copy < copies(i); ++copy) {
                for (int j = 0; j <= i; ++j) {
                    const double distance = d(i, j);
                    const int64_t earlier = j < i ? copies(j) : copy;
                    for (int64_t e = 0; e < earlier; ++e) {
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
    // Each class's sum is the one before it times q = theta0/(theta0 + 1)
    // plus its own last term, so that the classes cost as many terms as
    // there are classes, not their square.
    last_expected_class = 0;
    const double t0 = mismatch_theta0, tau = mismatch_tau;
    double sum = 0.0;
    for (int i = 0; i < classes; ++i) {
        if (tau > 0.0 && t0 > 0.0) {
            // q^(i-j) Poisson(j; tau) / (theta0 + 1) for j = i.
            const double last = std::exp(i * std::log(tau) - factln(i) - tau - std::log(t0 + 1.0));
            sum = (i == 0 ? 0.0 : sum * (t0 / (t0 + 1.0))) + last;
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
