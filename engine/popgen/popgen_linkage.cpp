// Linkage disequilibrium of a sample of known phase (PopGenetics): Guo and
// Thompson's exact test, the coefficient tables and the linked-loci histogram.
#include "popgen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>

#include "../foundation/batch_means.h"
#include "../foundation/ln_counts.h"
#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "../sumstats/sumstat.h"
#include "popgen_detail.h"

using popgen_detail::allele_of;
using popgen_detail::begins_with;
using popgen_detail::hyphens;
using popgen_detail::position_of;
using popgen_detail::row_head;
using popgen_detail::RowEnd;

// ===========================================================================
// Linkage disequilibrium of a sample of known phase

namespace {
// Chains at most this long run as one chain of interleaved batches; longer
// ones as batches of 20,000 steps from the observed table.
constexpr int64_t short_chain_limit = 100000;
constexpr int64_t batch_steps = 20000;
// A visited table counts as not more probable than the observed one when
// its log-probability ratio to it is at most this: a return to a table as
// probable as the observed one then counts whatever the rounding of the
// running sum.
constexpr long double tie_tolerance = 1e-6L;
// What a chain returns when a stop request ended it.
constexpr double stopped_chain = -1000.0;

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
// ratio from ln_k (four look-ups), or 0.
inline double chain_step(int** T, int R, int C, int32_t& seed, const LnOfCounts* ln_k, double& log_ratio) {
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
    // The acceptance draw is taken for a ratio of 0 as well, though no draw
    // accepts it: every step below 1 takes the same draws as the chain's
    // definition, so a seed gives its P values.
    if (ratio < 1.0 && (ran3(&seed) > ratio || ratio <= 0.0)) return 1.0;
    --T[i1][j1];
    --T[i2][j2];
    ++T[i1][j2];
    ++T[i2][j1];
    if (ln_k) log_ratio = (*ln_k)(a) + (*ln_k)(b) - (*ln_k)(c) - (*ln_k)(d);
    return ratio;
}

// D steps that the chain takes before it counts: the log-probability ratio
// of the table reached to the observed one.
// The burn-in of D steps, adding their log-probability ratios to S; false
// when the run is stopped in it.
bool dememorise(int** T, int R, int C, int32_t& seed, const LnOfCounts& ln_k, int64_t D, settings& s,
                long double& S) {
    S = 0.0L;
    double log_ratio = 0.0;
    return s.chain_steps(D, [&] {
        chain_step(T, R, C, seed, &ln_k, log_ratio);
        S += log_ratio;
    });
}

// ln k for the counts a step of the chain on T reads: every cell, plus one.
// False (reported as error 0 from place) when memory runs out.
bool fill_logs(LnOfCounts& ln_k, int** T, int R, int C, const char* place) {
    int64_t n = 0;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < C; ++j)
            n += T[i][j];
    if (ln_k.fill(n + 1)) return true;
    E.error(ERROR, place, 0);
    return false;
}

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

double PopGenetics::calc_gam_des_prob2(int* pair, int64_t& chain_length, settings& s, int64_t& steps_done) {
    return short_chain(pair, chain_length, s, steps_done, &PopGenetics::make_all_table,
                       "PopGenetics::calc_gam_des_prob2()");
}

double PopGenetics::calc_gam_des_prob4(int* pair, int64_t& chain_length, settings& s, int64_t& steps_done) {
    return short_chain(pair, chain_length, s, steps_done, &PopGenetics::make_all_table4,
                       "PopGenetics::calc_gam_des_prob4()");
}

double PopGenetics::short_chain(int* pair, int64_t L, settings& s, int64_t& steps_done, TableBuilder build,
                                const char* place) {
    const PairRestore restore(pair);
    steps_done = 0;
    if (L < 1 || !(this->*build)(pair)) {
        release_contingency_table();
        s.LastLDPValue = 1.0;
        s.PrecisionOnPValueLD = 0.0;
        settings::global_work_done += static_cast<double>(std::max<int64_t>(L, 0) / 1000);
        s.print_message();
        return 1.0;
    }
    const AtExit release([this] { release_contingency_table(); });
    const int R = pair[0], C = pair[1];
    int** T = contingency_table;
    const int64_t e = static_cast<int64_t>(std::sqrt(static_cast<double>(L)));
    const int64_t m = L / e + 1;
    const int64_t n = e * m;
    LnOfCounts ln_k;
    if (!fill_logs(ln_k, T, R, C, place)) return 0.0;
    // The s.d. comes from contiguous batches of the one chain: classes of
    // interleaved steps see the same stretches of it and would claim a
    // precision the correlated steps do not have.
    ChainBatches batches;
    if (!batches.start_chain(n)) {
        E.error(ERROR, place, 0);
        return 0.0;
    }

    int32_t seed = 1;
    long double S;
    if (!dememorise(T, R, C, seed, ln_k, s.MarkovChainDememorisationStepsLD, s, S)) return stopped_chain;
    double log_ratio = 0.0;
    int64_t k = 0;
    for (int64_t t = 0; t < n; ++t) {
        if (s.StopFlag) return stopped_chain;
        chain_step(T, R, C, seed, &ln_k, log_ratio);
        S += log_ratio;
        batches.step(S <= tie_tolerance);
        // Progress every e steps.
        if (++k == e) {
            k = 0;
            settings::global_work_done += e * 0.001;
            s.print_message();
            if (s.StopFlag) return stopped_chain;
        }
    }
    const double P = batches.P();
    steps_done = n;
    s.LastLDPValue = P;
    s.PrecisionOnPValueLD = batches.sd();
    return P;
}

double PopGenetics::calc_gam_des_prob3(int* pair, int64_t& chain_length, settings& s, int64_t& steps_done) {
    static const char* const place = "PopGenetics::calc_gam_des_prob3()";
    const PairRestore restore(pair);
    const int input[2] = {pair[0], pair[1]};
    steps_done = 0;
    const int64_t B = std::max<int64_t>(chain_length, 0) / batch_steps + 1;
    const AtExit release([this] { release_contingency_table(); });
    // Every batch starts afresh from the observed table: independent batches.
    ChainBatches batches;
    LnOfCounts ln_k;
    if (!batches.reserve(B)) {
        E.error(ERROR, place, 0);
        return 0.0;
    }
    int32_t seed = 1;
    double P = 1.0, sd = 0.0;
    for (int64_t b = 0; b < B; ++b) {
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
        if (!ln_k.ready() && !fill_logs(ln_k, T, R, C, place)) return 0.0;
        long double S;
        if (!dememorise(T, R, C, seed, ln_k, s.MarkovChainDememorisationStepsLD, s, S)) return stopped_chain;
        double log_ratio = 0.0;
        int64_t in_batch = 0;
        for (int64_t t = 0; t < batch_steps; ++t) {
            chain_step(T, R, C, seed, &ln_k, log_ratio);
            S += log_ratio;
            if (S <= tie_tolerance) ++in_batch;
        }
        batches.add(in_batch, batch_steps);
        steps_done = batch_steps * (b + 1);
        P = batches.P();
        sd = batches.sd();
        // From the third batch on, the chain ends once its s.d. is below the
        // precision asked for; a precision of 0 never ends it, the s.d. of a
        // finite chain being never 0.
        const bool precise_enough = b >= 2 && sd < s.PrecisionOnPValueLD;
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

void PopGenetics::calc_all_gam_des(std::ostream& out, int64_t chain_length, settings& s) {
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
                int64_t length = chain_length;
                int64_t steps = 0;
                const double P = chain_length <= short_chain_limit
                                     ? calc_gam_des_prob2(pair, length, s, steps)
                                     : calc_gam_des_prob3(pair, length, s, steps);
                const double sd = s.PrecisionOnPValueLD;
                s.PrecisionOnPValueLD = precision;
                // The pair a stop request interrupted has no P.
                if (P == stopped_chain) break;
                p_values(i, j) = P;
                out << "Pair (" << q[j] << ", " << q[i] << ") Exact P=" << P << "  +-  " << shown_sd(sd, out)
                    << " (" << steps << " Steps done)" << std::endl;
                if (output_file* row = summary_stream(_LINKAGE_DISEQUILIBRIUM_, ofs_link_dis_pro))
                    row_head(*row, name) << "\t" << q[j] << "\t" << q[i] << "\t" << steps << "\t" << P << "\t"
                                         << shown_sd(sd, *row) << "\n";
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
            M = std::max(M, shown_length((*list)[i]->name));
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
