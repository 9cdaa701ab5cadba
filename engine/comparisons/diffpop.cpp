// Raymond and Rousset's (1995) exact test of population differentiation, with
// Goudet et al.'s (1996) account of its use: a Markov chain of Guo and
// Thompson's (1992) kind wanders over the contingency tables of samples by
// classes with the observed margins, moving one count between two cells of
// one row and back in another, and counts the visited tables whose
// hypergeometric probability is at most that of the observed table.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <memory>
#include <new>
#include <ostream>

#include "../datamodel/hashpos.h"
#include "../datamodel/popbase.h"
#include "../foundation/batch_means.h"
#include "../foundation/public.h"
#include "../foundation/trimat.h"
#include "../project/sample.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../settings/settings_reporter.h"
#include "../settings/xml.h"
#include "diffpop.h"

namespace {
// A visited table counts as no more probable than the observed one when the
// running log-probability ratio to it is at most this: a return to a table
// as probable as the observed one then counts whatever the rounding of
// hundreds of thousands of terms.
constexpr long double tie_tolerance = 1e-6L;
// The P value matrix's mark of a pair whose test stored nothing; like a
// failed pair it is "-" in the table of significant differences.
constexpr double not_determined = -2.0;
// Beyond this many entries the logarithms of the counts are not tabulated;
// a step then takes the logarithm of its ratio.
constexpr int64_t ln_table_limit = int64_t(1) << 20;
// Work units of one chain step in the progress total.
constexpr double work_per_step = 0.001;

inline int draw_index(int n, int32_t& seed) {
    int c;
    do
        c = static_cast<int>(ran3(&seed) * n);
    while (c == n);
    return c;
}

inline int draw_index_other_than(int n, int other, int32_t& seed) {
    int c;
    do
        c = static_cast<int>(ran3(&seed) * n);
    while (c == other || c == n);
    return c;
}

// The move of one count from cell c1 to cell c2 of row a and back from c2 to
// c1 of row b, made with Metropolis' probability min(1, r), r being the
// ratio of the hypergeometric probabilities of the two tables. The
// acceptance draw is taken whenever r < 1, also when r is 0, so that the
// sequence of draws depends on the tables alone. True when the move is made.
inline bool try_move(int* a, int* b, int c1, int c2, int32_t& seed, double& r) {
    r = static_cast<double>(a[c1]) * b[c2] /
        ((static_cast<double>(a[c2]) + 1.0) * (static_cast<double>(b[c1]) + 1.0));
    if (r < 1.0 && ran3(&seed) > r) return false;
    if (r <= 0.0) return false;
    --a[c1];
    ++a[c2];
    --b[c2];
    ++b[c1];
    return true;
}

// The chain of one test on a table of m rows and k classes, with its running
// log-probability ratio to the observed table in extended precision.
class DifferentiationChain {
  public:
    // A pair test's chain keeps its two rows and draws columns only; the
    // global test draws its two rows too, even with two samples.
    DifferentiationChain(int** table, int m, int k, bool pair) : T(table), m(m), k(k), pair(pair) {
        // A cell never holds more than its row's total, and a ratio's
        // denominators add 1 to a cell.
        int64_t largest = 0;
        for (int r = 0; r < m; ++r) {
            int64_t total = 0;
            for (int c = 0; c < k; ++c)
                total += T[r][c];
            if (total > largest) largest = total;
        }
        if (largest + 2 > ln_table_limit) return;
        ln_n.reset(new (std::nothrow) double[largest + 2]);
        if (!ln_n) return;
        ln_n[0] = 0.0;
        for (int64_t n = 1; n < largest + 2; ++n)
            ln_n[n] = std::log(static_cast<double>(n));
    }
    void restart() { S = 0.0L; }
    void step() {
        if (pair) {
            const int c1 = draw_index(k, seed);
            const int c2 = draw_index_other_than(k, c1, seed);
            move(T[0], T[1], c1, c2);
            return;
        }
        const int r1 = draw_index(m, seed);
        const int c1 = draw_index(k, seed);
        const int r2 = draw_index_other_than(m, r1, seed);
        const int c2 = draw_index_other_than(k, c1, seed);
        move(T[r1], T[r2], c1, c2);
    }
    bool counted() const { return S <= tie_tolerance; }

  private:
    void move(int* a, int* b, int c1, int c2) {
        const int x = a[c1], y = b[c2], u = a[c2] + 1, v = b[c1] + 1;
        double r;
        if (!try_move(a, b, c1, c2, seed, r)) return;
        S += ln_n ? static_cast<long double>(ln_n[x] + ln_n[y] - ln_n[u] - ln_n[v]) : std::log(r);
    }
    int** T;
    int m, k;
    bool pair;
    int32_t seed = 1;
    long double S = 0.0L;
    std::unique_ptr<double[]> ln_n;
};

// The equality of phenotypes hashed: the unordered pair of alleles at every
// locus, so that phenotypes equal under TPhenotype's equality hash alike.
uint64_t phenotype_key(const TPhenotype& p) {
    if (!p.gamete1 || !p.gamete2) return 0;
    const int loci = p.gamete1->alleles.count;
    uint64_t h = hash_step(0x51ed27a3c4f10b6dULL, static_cast<uint64_t>(loci));
    if (p.gamete2->alleles.count < loci) return h;
    TAllele* const* a = p.gamete1->alleles.table;
    TAllele* const* b = p.gamete2->alleles.table;
    for (int l = 0; l < loci; ++l) {
        const uintptr_t x = reinterpret_cast<uintptr_t>(a[l]), y = reinterpret_cast<uintptr_t>(b[l]);
        h = hash_step(h, x < y ? x : y);
        h = hash_step(h, x < y ? y : x);
    }
    return h;
}

// An individual lacking an allele at some locus has no multi-locus genotype
// class: it is left out of the genotype tables.
bool lacks_an_allele(const TPhenotype& p, char missing) {
    if (!p.gamete1 || !p.gamete2) return true;
    for (const TPopHaplotype* g : {p.gamete1, p.gamete2})
        for (int l = 0; l < g->alleles.count; ++l)
            if (!g->alleles.table[l] || g->alleles.table[l]->is_missing(missing)) return true;
    return false;
}

bool genotype_classes(const Samples& samples) {
    return samples.profile.GenotypicData && !samples.profile.GameticPhase;
}

std::ostream& rule(std::ostream& out, char c, int n) {
    for (int i = 0; i < n; ++i)
        out << c;
    return out;
}
} // namespace

DiffInterPop::~DiffInterPop() {
    free_table();
}

void DiffInterPop::free_table() {
    if (!table) return;
    delete[] table[0];
    delete[] table;
    table = nullptr;
    table_rows = 0;
}

void DiffInterPop::clean_table() {
    free_table();
}

void DiffInterPop::clean_big_table() {
    free_table();
}

// ---------------------------------------------------------------------------
// Tables

int DiffInterPop::build_table(Population* const* rows, int count, bool genotypes, const char* place) {
    free_table();
    num_classes = 0;
    // Classes in order of first appearance, found through a hash of their
    // keys: haplotype definitions by address, phenotypes by their allele
    // pairs.
    int64_t entries = 0;
    for (int r = 0; r < count; ++r)
        entries += genotypes ? rows[r]->phenotypes.count : rows[r]->haplotypes.count;
    MY_TArrayAsVector<const void*> classes(static_cast<int>(entries < 1000000 ? entries : 1000000), 10);
    HashedPositions index;
    index.clear(static_cast<int32_t>(entries < 1000000 ? entries : 1000000));
    auto key_of = [&](const void* entry) {
        return genotypes ? phenotype_key(*static_cast<const TPhenotype*>(entry)) : hash_pointer(entry);
    };
    auto find = [&](const void* entry, uint64_t key) {
        if (!genotypes) return index.find(key, [&](int32_t c) { return classes[c] == entry; });
        const TPhenotype& p = *static_cast<const TPhenotype*>(entry);
        return index.find(key, [&](int32_t c) { return *static_cast<const TPhenotype*>(classes[c]) == p; });
    };
    const char missing = samples->profile.MissingData;
    auto for_each_entry = [&](auto visit) {
        for (int r = 0; r < count; ++r) {
            Population& p = *rows[r];
            if (genotypes) {
                for (int e = 0; e < p.phenotypes.count; ++e)
                    if (!lacks_an_allele(*p.phenotypes.table[e], missing) &&
                        !visit(r, static_cast<const void*>(p.phenotypes.table[e]),
                               static_cast<int>(p.phenotypes.table[e]->count)))
                        return false;
            } else {
                for (int e = 0; e < p.haplotypes.count; ++e)
                    if (!visit(r, static_cast<const void*>(p.haplotypes.table[e]->def),
                               static_cast<int>(p.haplotypes.table[e]->count)))
                        return false;
            }
        }
        return true;
    };
    for_each_entry([&](int, const void* entry, int) {
        const uint64_t key = key_of(entry);
        if (find(entry, key) < 0) {
            index.add(key, classes.count);
            classes.Add(entry);
        }
        return true;
    });
    const int k = classes.count;
    // A step needs two distinct classes.
    if (k < 2) return 0;
    int* cells = new (std::nothrow) int[static_cast<std::size_t>(count) * k]();
    table = cells ? new (std::nothrow) int*[count] : nullptr;
    if (!table) {
        delete[] cells;
        E.error(MEMORY, place, 0);
        return 0;
    }
    for (int r = 0; r < count; ++r)
        table[r] = cells + static_cast<std::size_t>(r) * k;
    table_rows = count;
    const bool filled = for_each_entry([&](int r, const void* entry, int n) {
        const int c = find(entry, key_of(entry));
        if (c < 0) return false;
        table[r][c] += n;
        return true;
    });
    if (!filled) {
        free_table();
        E.error(ERROR, place, 60);
        return 0;
    }
    // Nothing can move between fewer than two rows holding anything (a sample
    // whose individuals all lack an allele somewhere): no test.
    int holding = 0;
    for (int r = 0; r < count; ++r) {
        int64_t total = 0;
        for (int c = 0; c < k; ++c)
            total += table[r][c];
        holding += total > 0;
    }
    if (holding < 2) {
        free_table();
        return 0;
    }
    num_classes = k;
    return 1;
}

void DiffInterPop::describe_classes(std::ostream& out) {
    const bool genotypes = genotype_classes(*samples);
    if (genotypes ? build_pheno_table() : build_all_table()) {
        // A class of one gene copy or individual lies in a single sample in
        // every table with the observed margins; when most are such, nearly
        // every table is as probable as the observed one and P is near 1
        // whatever the samples.
        int single = 0;
        for (int c = 0; c < num_classes; ++c) {
            int64_t total = 0;
            for (int r = 0; r < table_rows; ++r)
                total += table[r][c];
            single += total == 1;
        }
        const int classes = num_classes;
        free_table();
        if (2 * single > classes) {
            out << "\n\n Warning: " << single << " of the " << classes << " classes of the table ("
                << (genotypes ? "genotypes) hold a single individual" : "haplotypes) hold a single gene copy")
                << ":\n the test has no power on these classes, so its P values say little about "
                   "differentiation.";
            aos() << "\t\tExact test of differentiation: " << single << " of the " << classes
                  << " classes hold a single " << (genotypes ? "individual" : "gene copy")
                  << ": the test has no power on these classes\n";
        }
    }
    if (!genotypes) return;
    const char missing = samples->profile.MissingData;
    int64_t left_out = 0;
    for (int i = 0; i < samples->samples.count; ++i) {
        const Population& p = *samples->samples.table[i];
        for (int e = 0; e < p.phenotypes.count; ++e)
            if (lacks_an_allele(*p.phenotypes.table[e], missing))
                left_out += static_cast<int>(p.phenotypes.table[e]->count);
    }
    if (left_out == 0) return;
    out << "\n\n " << left_out
        << (left_out == 1 ? " individual lacking an allele at some locus is left out"
                          : " individuals lacking an allele at some locus are left out")
        << " of the genotype classes.";
    aos() << "\t\tExact test of differentiation: " << left_out
          << " individual(s) lacking an allele at some locus left out of the genotype classes\n";
}

int DiffInterPop::build_all_table(Population* first, Population* second) {
    Population* rows[2] = {first, second};
    return build_table(rows, 2, false, "DiffInterPop::build_all_table()");
}

int DiffInterPop::build_pheno_table(Population* first, Population* second) {
    Population* rows[2] = {first, second};
    return build_table(rows, 2, true, "DiffInterPop::build_pheno_table()");
}

int DiffInterPop::build_all_table() {
    return build_table(samples->samples.table, samples->samples.count, false,
                       "DiffInterPop::build_all_table()");
}

int DiffInterPop::build_pheno_table() {
    return build_table(samples->samples.table, samples->samples.count, true,
                       "DiffInterPop::build_pheno_table()");
}

// ---------------------------------------------------------------------------
// Chains

double DiffInterPop::swap_in_table(int32_t& seed, const long& classes) {
    const int k = static_cast<int>(classes);
    // Two distinct columns must exist before any is drawn.
    if (!table || table_rows < 2 || k < 2 || k > num_classes) {
        E.error(ERROR, "DiffInterPop::swap_in_table()", 60);
        return 1.0;
    }
    const int c1 = draw_index(k, seed);
    const int c2 = draw_index_other_than(k, c1, seed);
    double r;
    return try_move(table[0], table[1], c1, c2, seed, r) ? r : 1.0;
}

double DiffInterPop::swap_in_table2(int32_t& seed, const long& classes) {
    const int m = samples ? samples->samples.count : 0;
    const int k = static_cast<int>(classes);
    if (!table || m < 2 || m > table_rows || k < 2 || k > num_classes) {
        E.error(ERROR, "DiffInterPop::swap_in_table2()", 60);
        return 1.0;
    }
    const int r1 = draw_index(m, seed);
    const int c1 = draw_index(k, seed);
    const int r2 = draw_index_other_than(m, r1, seed);
    const int c2 = draw_index_other_than(k, c1, seed);
    double r;
    return try_move(table[r1], table[r2], c1, c2, seed, r) ? r : 1.0;
}

void DiffInterPop::run_chain(bool pair_test) {
    settings& s = *settingsRef;
    const int L = s.NumPermutPopDiff;
    if (L <= 0) return;
    int batches, size;
    if (L > 50000) {
        size = 10000;
        batches = L / 10000;
    } else if (L >= 20000) {
        size = 5000;
        batches = L / 5000;
    } else {
        size = 2000;
        batches = 10;
    }
    // Every batch starts afresh from the observed table: independent batches.
    ChainBatches estimates;
    if (!estimates.reserve(batches)) {
        E.error(MEMORY, "DiffInterPop::make_diff_test()", 0);
        return;
    }
    // The observed table is built once; every batch starts again from a copy
    // of it.
    const bool genotypes = genotype_classes(*samples);
    Population* const* all = samples->samples.table;
    const int built = pair_test ? (genotypes ? build_pheno_table(all[pop_i], all[pop_j])
                                             : build_all_table(all[pop_i], all[pop_j]))
                                : (genotypes ? build_pheno_table() : build_all_table());
    if (!built) {
        test_failed = 1;
        p_value = -1.0;
        p_value_sd = 1.0;
        p_stored = true;
        return;
    }
    const std::size_t cells = static_cast<std::size_t>(table_rows) * num_classes;
    const std::unique_ptr<int[]> observed(new (std::nothrow) int[cells]);
    if (!observed) {
        free_table();
        E.error(MEMORY, "DiffInterPop::make_diff_test()", 0);
        return;
    }
    std::memcpy(observed.get(), table[0], cells * sizeof(int));
    DifferentiationChain chain(table, table_rows, num_classes, pair_test);
    const double precision = s.PrecProbPopDiff;
    double sd = 1.0;
    for (int e = 0; e < batches; ++e) {
        if (s.StopFlag) {
            free_table();
            return;
        }
        std::memcpy(table[0], observed.get(), cells * sizeof(int));
        chain.restart();
        if (!s.chain_steps(s.NumDememoPopDiff, [&chain] { chain.step(); })) {
            free_table();
            return;
        }
        int64_t in_batch = 0;
        for (int t = 0; t < size; ++t) {
            chain.step();
            in_batch += chain.counted();
        }
        estimates.add(in_batch, size);
        bool ended = false;
        if (e >= 2) {
            // The s.d. of a finite chain is never 0, so that a precision of
            // 0 never ends a test early, even when no step counted.
            sd = estimates.sd();
            ended = pair_test ? sd < precision : sd <= precision;
        }
        settings::global_work_done += work_per_step * size;
        s.print_message();
        if (ended) break;
    }
    free_table();
    p_value = estimates.P();
    p_value_sd = sd;
    steps_done = static_cast<int>(estimates.steps());
    p_stored = true;
}

void DiffInterPop::make_sample_test() {
    p_value = p_value_sd = 0.0;
    p_stored = false;
    run_chain(false);
}

void DiffInterPop::make_diff_test() {
    p_value = p_value_sd = 0.0;
    p_stored = false;
    run_chain(true);
}

// ---------------------------------------------------------------------------
// The section

void DiffInterPop::make_all_tests() {
    if (!samples || !settingsRef || !settingsRef->ResultFile) {
        E.error(ERROR, "DiffInterPop::make_all_tests()", 59);
        return;
    }
    settings& s = *settingsRef;
    const ProfileSettings& profile = samples->profile;
    if (profile.GenotypicData && !profile.GameticPhase && profile.RecessiveData) return;
    const int n = samples->samples.count;
    if (n < 2) return;
    std::ostream& out = *s.ResultFile;
    settings::set_message("Making population differentiation test...");

    rule(out << "\n", '=', 80)
        << (profile.GameticPhase ? "\n== Exact Test of Sample Differentiation Based on Haplotype Frequencies"
                                 : "\n== Exact Test of Sample Differentiation Based on Genotype Frequencies")
        << "\n";
    rule(out, '=', 80) << "\n";
    References(out, CitationKeys::ExactDifferentiationTest[0], 0);
    References(out, CitationKeys::ExactDifferentiationTest[1], 2);

    steps_done = 0;
    make_sample_test();

    rule(out << "\nList of labels for population samples used below:\n", '-', 49) << "\n";
    document_element labels(out, "exactTestPopLabels");
    out << "Label  \tPopulation name\n"
        << "-----  \t---------------\n";
    for (int k = 0; k < n; ++k)
        out << "  " << k + 1 << "\t" << project_text(samples->samples.table[k]->name) << "\n";
    out << "\n";
    labels.close();

    // A test that stored nothing (no chain asked for, or a stop) shows
    // "n.d." in the widths of its P value and s.d.
    out << std::fixed << std::right;
    rule(out << "\n", '-', 74) << "\nGlobal test of differentiation among sample:\n";
    rule(out, '-', 44) << "\n";
    out << "\n Non-differentiation: Exact P value = ";
    if (p_stored)
        out << std::setprecision(5) << p_value << " +- " << std::setw(5) << shown_sd(p_value_sd, 5);
    else
        out << "n.d."
            << " +- " << std::setw(5) << "n.d.";
    out << "  (" << steps_done << " Markov steps done)";
    describe_classes(out);

    rule(out << "\n\n", '-', 74) << "\nDifferentiation test between all pairs of samples:\n";
    rule(out, '-', 50) << "\n";
    out << "\nMarkov chain length : " << s.NumPermutPopDiff << " steps)\n\n"
        << "Non-differentiation exact P values :\n\n";
    out << std::setw(17) << 1;
    for (int j = 2; j < n; ++j)
        out << std::setw(18) << j;
    out << "\n";

    TriMat P(n);
    for (int i = 0; i < n; ++i) {
        pop_i = i;
        if (i > 0) out << std::setw(12) << i + 1;
        for (int j = 0; j < i; ++j) {
            pop_j = j;
            steps_done = 0;
            make_diff_test();
            P(i, j) = p_stored ? p_value : not_determined;
            if (p_stored)
                out << std::setw(10) << std::setprecision(5) << p_value << "+-" << std::setw(5)
                    << std::setprecision(4) << shown_sd(p_value_sd, 4);
            else
                out << std::setw(10) << "n.d."
                    << "+-" << std::setw(5) << "n.d.";
        }
        out << "\n";
        out.flush();
    }

    // The pairs a stop left untested would read as not differing: after a
    // stop neither the table nor the histogram is written.
    if (s.PrintHistoPopDiff && !s.StopFlag) {
        const double level = s.SignLevelPopDiff;
        // P < 0: a pair that could not be tested or whose test stored nothing.
        auto significant = [&](int i, int j) { return P(i, j) >= 0.0 && P(i, j) < level; };
        rule(out << "\n\n", '-', 32) << "\nTable of significant differences (significance level="
                                     << std::setprecision(4) << level << "):\n";
        rule(out, '-', 32) << "\n\n";
        out << std::setw(22) << 1;
        for (int j = 2; j <= n; ++j)
            out << std::setw(10) << j;
        out << "\n";
        MY_TArrayAsVector<int> counts(n, 10);
        for (int i = 0; i < n; ++i) {
            out << std::setw(12) << i + 1;
            int differing = 0;
            for (int j = 0; j < n; ++j) {
                out << "         " << (j == i ? ' ' : significant(i, j) ? '+' : '-');
                differing += j != i && significant(i, j);
            }
            counts.Add(differing);
            out << "\n";
            out.flush();
        }
        rule(out << "\n\n", '-', 60)
            << "\nHistogram of the number of significant different populations (significance level="
            << std::setprecision(4) << level << "):\n";
        rule(out, '-', 60) << "\n\n";
        auto dashes = [&] { rule(out, '-', 11 * n + 2) << "\n"; };
        dashes();
        out << "|";
        for (int i = 1; i <= n; ++i)
            out << std::setw(10) << i << "|";
        out << "\n";
        dashes();
        out << "|";
        for (int i = 0; i < n; ++i)
            out << std::setw(10) << counts[i] << "|";
        out << "\n";
        dashes();
    }

    if (test_failed) {
        out << "\nAt for one population pair the test was not possible to\n"
            << "be done. This is indicated by an absurde P-value of -1:";
        E.error(ERROR, "DiffInterPop::make_diff_test()", 58);
    }
}
