// The exact test of Hardy-Weinberg proportions of a genotypic sample, locus by
// locus (the alleles are the classes) and over whole multi-locus haplotypes
// (each distinct haplotype a class): Guo and Thompson's (1992) Markov chain
// on the genotype tables with the observed class counts, the P value being
// the share of visited tables whose probability under Levene's (1949)
// conditional distribution, N! prod n_i! 2^H / ((2N)! prod n_ij!), is not
// larger than that of the observed table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "../datamodel/colout.h"
#include "../datamodel/hashpos.h"
#include "../datamodel/popbase.h"
#include "../foundation/batch_means.h"
#include "../foundation/ln_counts.h"
#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/settings_reporter.h"

namespace {
// A visited table counts as not more probable than the observed one when its
// log-probability ratio to it is at most this, so that a return to a table as
// probable as the observed one counts whatever the rounding of the running sum.
constexpr long double tie_tolerance = 1e-6L;
constexpr double stopped_chain = -1000.0;
// Above this many steps the haplotype-level test runs independent sub-chains.
constexpr int64_t long_chain_limit = 200000;
// Work units of one chain step in the progress total.
constexpr double work_per_step = 0.001;
constexpr double ln2 = 0.69314718055994530942;
// 2^j for the net change j (-2 .. 2) in the number of heterozygotes.
constexpr double two_power[5] = {0.25, 0.5, 1.0, 2.0, 4.0};

inline bool missing_allele(const TAllele* a, char missing) {
    return !a || (a->name.c_str()[0] == missing && missing != '\0');
}

// Entry {x, y} of the upper triangle.
inline int& cell(int** T, int x, int y) {
    return x <= y ? T[x][y] : T[y][x];
}

inline int draw_class(int k, int32_t& seed) {
    int c;
    do
        c = static_cast<int>(ran3(&seed) * k);
    while (c == k);
    return c;
}

inline int draw_class_other_than(int k, int other, int32_t& seed) {
    int c;
    do
        c = static_cast<int>(ran3(&seed) * k);
    while (c == other || c == k);
    return c;
}

// One step of the chain on the k-class table T: classes a and b drawn
// uniformly, c among the classes other than a, e among those other than b,
// and the genotypes {a, b}, {c, e} replaced by {a, e}, {b, c} with
// Metropolis' probability min(1, ratio), ratio being the ratio of Levene's
// probabilities of the two tables (the proposal is symmetric). Returns ratio
// when the move is made, else 1. With ln_n, log_ratio receives ln ratio of a
// move made, 0 otherwise.
inline double hw_step(int** T, int k, int32_t& seed, const LnOfCounts* ln_n, double& log_ratio) {
    const int a = draw_class(k, seed);
    const int b = draw_class(k, seed);
    const int c = draw_class_other_than(k, a, seed);
    const int e = draw_class_other_than(k, b, seed);
    int& ab = cell(T, a, b);
    int& ce = cell(T, c, e);
    int& ae = cell(T, a, e);
    int& bc = cell(T, b, c);
    int num1, num2, den1, den2;
    if (a == e && b == c) {
        // Both genotypes are the heterozygote {a, b}; {a, a} and {b, b} gain.
        num1 = ab;
        num2 = ab - 1;
        den1 = T[a][a] + 1;
        den2 = T[b][b] + 1;
    } else if (a == b && c == e) {
        // Two homozygotes become two copies of the heterozygote {a, c}.
        num1 = T[a][a];
        num2 = T[c][c];
        den1 = ae + 1;
        den2 = ae + 2;
    } else {
        num1 = ab;
        num2 = ce;
        den1 = ae + 1;
        den2 = bc + 1;
    }
    const int twos = (a == b) + (c == e) - (a == e) - (b == c);
    const double ratio = num1 > 0 && num2 > 0 ? static_cast<double>(num1) * num2 /
                                                    (static_cast<double>(den1) * den2) * two_power[twos + 2]
                                              : 0.0;
    if (!(ran3(&seed) < ratio)) {
        log_ratio = 0.0;
        return 1.0;
    }
    --ab;
    --ce;
    ++ae;
    ++bc;
    if (ln_n) log_ratio = (*ln_n)(num1) + (*ln_n)(num2) - (*ln_n)(den1) - (*ln_n)(den2) + twos * ln2;
    return ratio;
}

// The chain on the sample's current table, with its running log-probability
// ratio to the observed table in extended precision (millions of terms).
class HWChain {
  public:
    HWChain(int** table, int k) : T(table), k(k) {
        int64_t total = 0;
        for (int i = 0; i < k; ++i)
            for (int j = i; j < k; ++j)
                total += T[i][j];
        // A cell never holds more than the individuals, and a ratio's
        // denominators add at most 2.
        ln_n.fill(total + 2);
    }
    bool ready() const { return ln_n.ready(); }
    // The burn-in of D steps; false when the run is stopped in it.
    bool dememorise(int64_t D, settings& s) {
        return s.chain_steps(D, [this] { step(); });
    }
    // One step; true when the table reached is not more probable than the
    // observed one.
    bool counted_step() {
        step();
        return counted;
    }

  private:
    // A rejected step leaves the table, and so R, as it was.
    void step() {
        double log_ratio;
        if (hw_step(T, k, seed, &ln_n, log_ratio) == 1.0 && log_ratio == 0.0) return;
        R += log_ratio;
        counted = R <= tie_tolerance;
    }
    int** T;
    int k;
    int32_t seed = 1;
    long double R = 0.0L;
    bool counted = true;
    LnOfCounts ln_n;
};

void add_work(settings& s, double units) {
    settings::global_work_done += units;
    s.print_message();
}
} // namespace

// ---------------------------------------------------------------------------
// Tables

void Population::clear_table(int*) {
    if (!contingency_table) return;
    delete[] contingency_table[0];
    delete[] contingency_table;
    contingency_table = nullptr;
}

bool Population::make_hw_table(int* index) {
    const int locus = index[1];
    const char missing = profile.MissingData;
    clear_table(index);
    index[0] = 0;
    // Classes in order of first appearance: allele objects at locus level,
    // distinct haplotypes (found through a hash of their allele addresses) at
    // haplotype level.
    MY_TArrayAsVector<const void*> classes(2 * phenotypes.count + 1, 10);
    HashedPositions hashed;
    const bool by_locus = locus >= 0;
    if (!by_locus) hashed.clear(2 * phenotypes.count);
    auto allele = [&](const TPopHaplotype* h) { return h->alleles.table[locus]; };
    auto find = [&](const TPopHaplotype* h) -> int {
        if (by_locus) {
            const TAllele* a = allele(h);
            for (int c = 0; c < classes.count; ++c)
                if (classes[c] == a) return c;
            return -1;
        }
        return hashed.find(hash_alleles(*h),
                           [&](int32_t c) { return *static_cast<const TPopHaplotype*>(classes[c]) == *h; });
    };
    auto skipped = [&](const TPhenotype* p) {
        return by_locus &&
               (missing_allele(allele(p->gamete1), missing) || missing_allele(allele(p->gamete2), missing));
    };
    for (int i = 0; i < phenotypes.count; ++i) {
        const TPhenotype* p = phenotypes.table[i];
        if (!p->gamete1 || !p->gamete2) continue;
        if (by_locus && (locus >= p->gamete1->num_loci() || locus >= p->gamete2->num_loci())) {
            E.error(ERROR, "Population::make_hw_table() ", 60);
            return false;
        }
        if (skipped(p)) continue;
        for (const TPopHaplotype* h : {p->gamete1, p->gamete2}) {
            if (find(h) >= 0) continue;
            if (!by_locus) hashed.add(hash_alleles(*h), classes.count);
            classes.Add(by_locus ? static_cast<const void*>(allele(h)) : static_cast<const void*>(h));
        }
    }
    const int k = classes.count;
    if (by_locus) monomorphic_locus = 0;
    if (k < 2) {
        if (by_locus) monomorphic_locus = 1;
        return !by_locus;
    }
    const int dim = k + 2;
    int* cells = new (std::nothrow) int[static_cast<std::size_t>(dim) * dim]();
    contingency_table = cells ? new (std::nothrow) int*[dim] : nullptr;
    if (!contingency_table) {
        delete[] cells;
        E.error(MEMORY, "Population::make_hw_table()", 0);
        return false;
    }
    for (int r = 0; r < dim; ++r)
        contingency_table[r] = cells + static_cast<std::size_t>(r) * dim;
    for (int i = 0; i < phenotypes.count; ++i) {
        const TPhenotype* p = phenotypes.table[i];
        if (!p->gamete1 || !p->gamete2 || skipped(p)) continue;
        const int u = find(p->gamete1), v = find(p->gamete2);
        if (u < 0 || v < 0) {
            clear_table(index);
            E.error(ERROR, "Population::make_hw_table()", 60);
            return false;
        }
        // Counts are numbers of individuals: a fraction of one is dropped.
        cell(contingency_table, u, v) += static_cast<int>(p->count);
    }
    index[0] = k;
    return true;
}

double Population::swap_in_table2(int* index, int32_t& seed) {
    const int k = index[0];
    if (!contingency_table || k < 2) return 1.0;
    double unused;
    return hw_step(contingency_table, k, seed, nullptr, unused);
}

// ---------------------------------------------------------------------------
// Chains

// Builds the table of a test and tells whether no chain is to run on it: no
// table (an untestable locus), fewer than two classes at haplotype level
// (their steps counted as done for the progress), or a chain length that
// leaves no class of steps. The P value is then 1 with an s.d. of 0.
bool Population::no_hw_chain(const int64_t& S, settings& s, int* index) {
    bool untested = !make_hw_table(index);
    if (!untested && index[0] < 2) {
        add_work(s, static_cast<double>(S) * work_per_step);
        untested = true;
    } else if (!untested && S < 1) {
        // floor(sqrt(S)) classes of steps would be none.
        aos() << "\tHardy-Weinberg test: a chain of " << S
              << " steps leaves no class of steps; no chain run\n";
        untested = true;
    }
    if (untested) {
        clear_table(index);
        s.PrecisionOnPValueHW = 0.0;
    }
    return untested;
}

double Population::make_hw_test2(const int64_t& S, settings& s, int64_t& steps_done, int* index) {
    steps_done = 0;
    if (no_hw_chain(S, s, index)) return 1.0;
    const int64_t L = static_cast<int64_t>(std::sqrt(static_cast<double>(S)));
    const int64_t B = S / L + 1;
    const int64_t T = L * B;
    HWChain chain(contingency_table, index[0]);
    // The s.d. comes from contiguous batches of the one chain: classes of
    // interleaved steps see the same stretches of it and would claim a
    // precision the correlated steps do not have.
    ChainBatches batches;
    if (!chain.ready() || !batches.start_chain(T)) {
        clear_table(index);
        E.error(MEMORY, "Population::make_hw_test2()", 0);
        return 1.0;
    }
    // Progress every L steps; the stop is looked at more often.
    bool going = chain.dememorise(s.MarkovChainDememorisationStepsHW, s);
    for (int64_t block = 0; going && block < B; ++block) {
        going = s.chain_steps(L, [&] { batches.step(chain.counted_step()); });
        if (going) add_work(s, static_cast<double>(L) * work_per_step);
        going = going && !s.StopFlag;
    }
    if (!going) {
        clear_table(index);
        return stopped_chain;
    }
    clear_table(index);
    const double P = batches.P();
    steps_done = T;
    s.LastHWPValue = P;
    s.PrecisionOnPValueHW = batches.sd();
    return P;
}

double Population::make_hw_test3(const int64_t& S, settings& s, int64_t& steps_done, int* index) {
    steps_done = 0;
    const double precision = s.PrecisionOnPValueHW;
    if (no_hw_chain(S, s, index)) return 1.0;
    clear_table(index);
    const int64_t L = static_cast<int64_t>(std::sqrt(static_cast<double>(S)));
    const int64_t B = S / L + 1;
    // Each sub-chain is one batch, independent of the others.
    ChainBatches batches;
    if (!batches.reserve(L)) {
        E.error(MEMORY, "Population::make_hw_test3()", 0);
        return 1.0;
    }
    double P = 1.0, sd = 0.0;
    for (int64_t i = 0; i < L; ++i) {
        // Each sub-chain starts afresh from the observed table.
        if (no_hw_chain(S, s, index)) return 1.0;
        HWChain chain(contingency_table, index[0]);
        if (!chain.ready()) {
            clear_table(index);
            E.error(MEMORY, "Population::make_hw_test3()", 0);
            return 1.0;
        }
        int64_t m = 0;
        if (!chain.dememorise(s.MarkovChainDememorisationStepsHW, s) ||
            !s.chain_steps(B, [&] { m += chain.counted_step(); })) {
            clear_table(index);
            steps_done = 0;
            return stopped_chain;
        }
        batches.add(m, B);
        steps_done += B;
        P = batches.P();
        sd = batches.sd();
        add_work(s, static_cast<double>(B) * work_per_step);
        clear_table(index);
        if (s.StopFlag) {
            steps_done = 0;
            return stopped_chain;
        }
        if (i >= 1 && precision > sd) break;
    }
    s.LastHWPValue = P;
    s.PrecisionOnPValueHW = sd;
    return P;
}

// ---------------------------------------------------------------------------
// Heterozygosity and the section

void Population::compute_locus_heterozygosity(const int& locus, double& observed, double& expected, int& N) {
    const char missing = profile.MissingData;
    // Gene copies per allele, in order of first appearance.
    MY_TArrayAsVector<const TAllele*> alleles(11, 10);
    MY_TArrayAsVector<int64_t> copies(11, 10);
    auto add = [&](const TAllele* a, int64_t w) {
        for (int c = 0; c < alleles.count; ++c)
            if (alleles[c] == a) {
                copies[c] += w;
                return;
            }
        alleles.Add(a);
        copies.Add(w);
    };
    int64_t n = 0, heterozygotes = 0;
    for (int i = 0; i < phenotypes.count; ++i) {
        const TPhenotype* p = phenotypes.table[i];
        if (!p->gamete1 || !p->gamete2 || locus >= p->gamete1->num_loci() || locus >= p->gamete2->num_loci())
            continue;
        const TAllele* a = p->gamete1->alleles.table[locus];
        const TAllele* b = p->gamete2->alleles.table[locus];
        if (missing_allele(a, missing) || missing_allele(b, missing)) continue;
        const int64_t w = static_cast<int>(p->count);
        n += w;
        if (a != b) heterozygotes += w;
        add(a, w);
        add(b, w);
    }
    N = static_cast<int>(n);
    observed = expected = 0.0;
    if (n == 0) return;
    const double two_n = 2.0 * static_cast<double>(n);
    double sum = 0.0;
    for (int c = 0; c < copies.count; ++c)
        sum += static_cast<double>(copies[c]) * static_cast<double>(copies[c]);
    observed = static_cast<double>(heterozygotes) / static_cast<double>(n);
    expected = two_n / (two_n - 1.0) * (1.0 - sum / (two_n * two_n));
}

namespace {
void put_rule(std::ostream& out) {
    out << std::string(72, '-') << "\n";
}

void put_chain_lines(std::ostream& out, const char* title, const settings& s) {
    out << "\n"
        << title << "\n"
        << "Forecasted chain length     :" << s.MarkovChainStepsHW << "\n"
        << "Dememorization steps        :" << s.MarkovChainDememorisationStepsHW << "\n\n";
}

// hw.sum takes fixed notation with 6 decimals.
void put_summary_value(std::ostream& out, double v) {
    char text[64];
    c_snprintf(text, sizeof text, "%.6f", v);
    out << "\t" << text;
}
} // namespace

void Population::make_all_hw(std::ostream& out, const TPhenDB&, const int64_t& S, settings& s) {
    const double precision = s.PrecisionOnPValueHW;
    const bool phased = profile.GameticPhase != 0;
    const bool haplotypes_only = s.TypeOfTestHW == 1 && phased;
    const int loci =
        phenotypes.count > 0 && phenotypes.table[0]->gamete1 ? phenotypes.table[0]->gamete1->num_loci() : 0;
    std::ostream* summary = _HARDY_WEINBERG_ && ofs_HW && ofs_HW->is_open() ? ofs_HW : nullptr;
    // The genotypes of a locus, at most the sample's individuals, take 8
    // characters, more when they have more than seven digits: a count never
    // runs into the locus number before it.
    int64_t individuals = 0;
    for (int i = 0; i < phenotypes.count; ++i)
        individuals += static_cast<int64_t>(phenotypes.table[i]->count);
    const int genotypes_width = std::max(8, static_cast<int>(std::to_string(individuals).size()) + 1);

    if (!haplotypes_only) put_chain_lines(out, "Exact test using a Markov chain (for all Loci):", s);
    put_rule(out);
    out.setf(std::ios::right, std::ios::adjustfield);
    put_right(out, "Locus", 5);
    put_right(out, "#Genot", genotypes_width);
    put_right(out, "Obs.Het.", 15);
    put_right(out, "Exp.Het.", 13);
    put_right(out, "P-value", 10);
    put_right(out, "s.d.", 9);
    put_right(out, "Steps done\n", 13);
    put_rule(out);
    if (summary) *summary << "\"" << settings::input_file << "\"\t\"" << name << "\"\n";

    int index[2] = {0, 0};
    for (int i = 0; i < loci; ++i) {
        s.LastHWPValue = 1.0;
        index[0] = 1;
        index[1] = i;
        if (s.MakeHWExactTest && !haplotypes_only) {
            put_int(out, i + 1, 5);
            int64_t done = 0;
            double P = make_hw_test2(S, s, done, index);
            if (monomorphic_locus) {
                out << "   This locus is monomorphic: no test done.";
                if (summary) *summary << i + 1 << "\t0\t0\t1\t0\n";
            } else {
                // A stopped chain has no P value: its row keeps the
                // heterozygosities and leaves the P value and s.d. empty.
                const bool stopped = P == stopped_chain;
                double observed, expected;
                int N;
                compute_locus_heterozygosity(i, observed, expected, N);
                put_int(out, N, genotypes_width);
                put_fixed(out, observed, 14, 5);
                put_fixed(out, expected, 13, 5);
                if (stopped) {
                    put_right(out, "", 11 + 9);
                } else {
                    put_fixed(out, P, 11, 5);
                    put_fixed(out, shown_sd(s.PrecisionOnPValueHW, 5), 9, 5);
                }
                put_int(out, done, 12);
                if (summary) {
                    *summary << i + 1;
                    for (double v : {observed, expected})
                        put_summary_value(*summary, v);
                    if (stopped) {
                        *summary << "\t\t";
                    } else {
                        for (double v : {P, shown_sd(s.PrecisionOnPValueHW, 6)})
                            put_summary_value(*summary, v);
                    }
                    *summary << "\n";
                }
            }
        }
        s.PrecisionOnPValueHW = precision;
        out << "\n";
    }
    put_rule(out);

    if (s.MakeHWExactTest && (s.TypeOfTestHW == 1 || s.TypeOfTestHW == 2) && phased) {
        put_chain_lines(out, "Exact test using a Markov chain (for all Haplotypes):", s);
        out << "Markov Chain test:  P value : ";
        index[0] = 1;
        index[1] = -1;
        int64_t done = 0;
        const double P =
            S > long_chain_limit ? make_hw_test3(S, s, done, index) : make_hw_test2(S, s, done, index);
        if (P == stopped_chain) {
            // No P value and no s.d. after a stop: their places stay empty.
            put_right(out, "", 7);
            out << " +/- ";
            put_right(out, "", 10);
        } else {
            put_fixed(out, P, 0, 5);
            out << " +/- ";
            put_fixed(out, shown_sd(s.PrecisionOnPValueHW, 5), 10, 5);
        }
        put_right(out, " (", 8);
        out << done << " steps done\n";
        s.PrecisionOnPValueHW = precision;
    }
    set_fixed_flags(out, 5);
    if (summary) {
        *summary << "\n\n";
        summary->flush();
    }
    out << "\n\n";
    out.flush();
}

int Population::make_hw_test1(const TPhenDB& phenotypes_given, double& statistic, settings& s,
                              int* selection) {
    TPhenDB restricted(10, 100);
    restricted.create_temp_PhenDB(selection, phenotypes_given);
    if (s.EMCheckPhenRedundancy) restricted.check_pheno_redundancy();
    int dof = 0;
    statistic = restricted.hw_chi_stat(allele_db, selection[1], profile.MissingData, dof);
    LD_degrees_of_freedom = dof;
    return 0;
}
