// The likelihood-ratio test of linkage disequilibrium
// between two loci of genotypic data of unknown gametic phase. The statistic
// is S = -2 (lnL_LD - lnL_LE): lnL_LD the log-likelihood of the two-locus
// phenotypes under the haplotype frequencies estimated by EM, lnL_LE that
// under linkage equilibrium (products of allele frequencies). Its null
// distribution comes from permutations of the first locus's alleles among
// all gene copies, which keep the allele frequencies and destroy the
// association, or for recessive data from samples drawn under linkage
// equilibrium from the loci's estimated allele frequencies. The comparisons
// use the signed statistic T = 2 (lnL_LE - lnL_LD), at most 0, so that a
// replicate is more extreme than the data when T > U.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "../datamodel/colout.h"
#include "../datamodel/popbase.h"
#include "../foundation/batch_means.h"
#include "../foundation/parallel.h"
#include "../foundation/permutation_ties.h"
#include "../foundation/public.h"
#include "../foundation/trimat.h"
#include "../popgen/popgen.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "beyond_em.h"

namespace {
// A statistic or likelihood at least this large in absolute value is not
// finite: the largest float.
constexpr double largest_float_value = 3.4028234663852886e38;
// What the test of a pair returns when a stop request interrupted it.
constexpr double stopped_pair = -1000.0;

// How a replicate compares with the data.
enum class Replicate { less_extreme, tie, more_extreme };

// Ties between a replicate's statistic and the data's count as at least as
// extreme. Both statistics come from EM estimates, which stop once the
// frequencies move by less than epsilon in all, short of the maximum: two
// samples of equal maximum likelihood (the data and a permutation that
// gives them back, or one that only swaps alleles' names) then differ by
// about ten times epsilon in the statistic, more where the likelihood is
// flat, and compared closer than that, most such ties would count as less
// extreme (P = 0.26 instead of 0.40 for three individuals at the default
// epsilon of 1e-7). Statistics within a hundred times epsilon, relative to
// the statistic's size, are ties; the bound of 1e-4 keeps distinct values
// of the statistic apart where epsilon is large.
Replicate compare(double T, double U, double epsilon) {
    if (T > U) return Replicate::more_extreme;
    const double tolerance =
        std::max(tie_tolerance, std::min(100.0 * epsilon, 1e-4) * std::max(1.0, std::fabs(T)));
    return ties(U, T, tolerance) ? Replicate::tie : Replicate::less_extreme;
}

// Whether a gene copy of the individual carries the missing-data allele at
// locus a or locus b of its gametes.
bool lacks_allele(const TPhenotype& p, int a, int b, char missing) {
    for (const TPopHaplotype* g : {p.gamete1, p.gamete2}) {
        if (!g) continue;
        for (int l : {a, b})
            if (l < g->alleles.count && g->alleles.table[l] && g->alleles.table[l]->is_missing(missing))
                return true;
    }
    return false;
}

// The individuals of the phenotypes lacking an allele at locus a or b: a
// pair of loci is tested on the others.
double individuals_lacking(const TPhenDB& phenotypes, int a, int b, char missing) {
    double n = 0.0;
    for (int32_t k = 0; k < phenotypes.count; ++k)
        if (lacks_allele(*phenotypes.table[k], a, b, missing)) n += phenotypes.table[k]->count;
    return n;
}

// For the length of a pair's test, the sample's gene copies are those of
// the individuals typed at both loci, over which the EM estimates the
// pair's haplotype frequencies.
class PairGeneCopies {
  public:
    PairGeneCopies(Population& sample, const TPhenDB& phenotypes, const int* selection)
        : sample_(sample), kept_(sample.sample_size) {
        sample.sample_size -=
            2.0 * individuals_lacking(phenotypes, selection[1], selection[2], sample.profile.MissingData);
    }
    ~PairGeneCopies() { sample_.sample_size = kept_; }
    PairGeneCopies(const PairGeneCopies&) = delete;
    PairGeneCopies& operator=(const PairGeneCopies&) = delete;

  private:
    Population& sample_;
    const double kept_;
};

// The two-locus list {2, i, j} of the phenotypes without the individuals
// lacking an allele at either locus (the missing-data character would
// otherwise be estimated as an allele). When some were left out, the
// frequencies of the pair's alleles become those of the individuals kept,
// the maximum under linkage equilibrium of their likelihood.
void typed_pair(const int* selection, const TPhenDB& phenotypes, char missing, TPhenDB& pair) {
    pair.create_temp_PhenDB(selection, phenotypes);
    const int32_t before = pair.count;
    pair.remove_where([&](int k) { return lacks_allele(*pair.table[k], 0, 1, missing); });
    if (pair.count == before) return;
    for (int l = 0; l < 2; ++l) {
        std::vector<std::pair<TAllele*, double>> copies;
        double total = 0.0;
        for (int32_t k = 0; k < pair.count; ++k) {
            const TPhenotype& p = *pair.table[k];
            for (const TPopHaplotype* g : {p.gamete1, p.gamete2}) {
                if (!g || l >= g->alleles.count || !g->alleles.table[l]) continue;
                TAllele* a = g->alleles.table[l];
                auto met =
                    std::find_if(copies.begin(), copies.end(), [a](const auto& c) { return c.first == a; });
                if (met == copies.end())
                    copies.emplace_back(a, p.count);
                else
                    met->second += p.count;
                total += p.count;
            }
        }
        if (total > 0.0)
            for (const auto& [a, n] : copies)
                a->count = n / total;
    }
}

// The permutations of one pair of loci in the EM's working form: the
// individuals as allele indices of the two loci (two gene copies each), the
// first locus's alleles shuffled among all gene copies from the order in
// which they were loaded. A permuted sample is turned into an EM problem
// directly, its candidate haplotypes found in a table of allele pairs, so
// that no permutation allocates once the first has sized the storage.
class PairPermutations {
  public:
    // The individuals of a two-locus list (loci 0 and 1 of its gene
    // copies): with `one_per_individual` each phenotype of n whole
    // individuals stands for n individuals of count 1, in the order in which
    // TPhenDB::explode_base leaves them; otherwise one per phenotype with its
    // count.
    void load(const TPhenDB& pair, bool one_per_individual) {
        count.count = loaded.count = first.count = second.count = 0;
        alleles[0].count = alleles[1].count = 0;
        auto add = [&](const TPhenotype* p, double n) {
            push_back(count, n);
            for (const TPopHaplotype* g : {p->gamete1, p->gamete2}) {
                push_back(loaded, index_of(0, g->alleles.table[0]));
                push_back(second, index_of(1, g->alleles.table[1]));
            }
        };
        auto whole = [](const TPhenotype* p) { return p->individuals_one_by_one(); };
        auto usable = [](const TPhenotype* p) {
            return p->gamete1 && p->gamete2 && p->gamete1->alleles.count >= 2 &&
                   p->gamete2->alleles.count >= 2;
        };
        for (int32_t k = 0; k < pair.count; ++k) {
            const TPhenotype* p = pair.table[k];
            if (!usable(p)) continue;
            if (!one_per_individual)
                add(p, p->count);
            else if (whole(p) >= 1)
                add(p, 1.0);
        }
        if (one_per_individual)
            for (int32_t k = 0; k < pair.count; ++k)
                for (int64_t m = 1; usable(pair.table[k]) && m < whole(pair.table[k]); ++m)
                    add(pair.table[k], 1.0);
        const int32_t cells = alleles[0].count * alleles[1].count;
        if (slot.capacity < cells + 1) slot.Reallocate(cells + 1);
        slot.count = cells;
        for (int32_t c = 0; c < cells; ++c)
            slot[c] = -1;
        for (int locus = 0; locus < 2; ++locus) {
            frequency[locus].count = 0;
            for (int32_t k = 0; k < alleles[locus].count; ++k)
                push_back(frequency[locus], alleles[locus][k]->count);
        }
        first.count = 0;
        for (int32_t c = 0; c < loaded.count; ++c)
            push_back(first, loaded[c]);
    }

    // The first locus's alleles as loaded, then shuffled among all gene
    // copies (the swap of TPhenDB::permute_alleles, one ran3 draw per copy).
    void permute(int32_t& seed) {
        const int32_t n = loaded.count;
        for (int32_t c = 0; c < n; ++c)
            first[c] = loaded[c];
        for (int32_t l = 0; l < n; ++l) {
            const int32_t j = static_cast<int32_t>(l + ran3(&seed) * (n - l));
            const int32_t t = first[l];
            first[l] = first[j];
            first[j] = t;
        }
    }

    // U = -2 (lnL_LD - lnL_LE) of the current alleles: the EM without
    // inbreeding (nInit starts) as the estimator would run it on these
    // individuals, and the likelihood under linkage equilibrium from the
    // alleles' frequencies.
    double statistic(const Population& sample, settings& s, int nInit, int maxIter, double epsilon) {
        const double ln_LE = fill(sample, problem);
        int distinct = 0;
        double F = 0.0;
        return -2.0 * (problem.estimate(s, nInit, maxIter, epsilon, 0, F, distinct) - ln_LE);
    }

    // The frequencies with which the estimate of the observed data ended,
    // by allele pair (0 for the pairs it did not estimate).
    void set_observed_end(const TPopHaploDB& ended) {
        const int32_t cells = alleles[0].count * alleles[1].count;
        observed_end.count = 0;
        for (int32_t c = 0; c < cells; ++c)
            push_back(observed_end, 0.0);
        for (int32_t k = 0; k < ended.candidates.count; ++k) {
            const TPopHaplotype* h = ended.candidates.table[k];
            if (h->alleles.count < 2) continue;
            const int32_t a = find(0, h->alleles.table[0]), b = find(1, h->alleles.table[1]);
            if (a >= 0 && b >= 0) observed_end[a * alleles[1].count + b] += h->freq;
        }
    }

    // Fills `into` with the EM problem of the current alleles and returns
    // their log-likelihood under linkage equilibrium
    // (impossible_ln_likelihood when an allele has frequency 0). With
    // `start`, that receives the observed estimate's frequency of each of
    // the problem's candidates.
    double fill(const Population& sample, EMProblem& into, std::vector<double>* start = nullptr) {
        into.clear();
        double ln_LE = 0.0;
        bool impossible = false;
        for (int32_t i = 0; i < count.count; ++i) {
            const int32_t a1 = first[2 * i], a2 = first[2 * i + 1];
            const int32_t b1 = second[2 * i], b2 = second[2 * i + 1];
            const int heterozygous = (a1 != a2) + (b1 != b2);
            into.add_phenotype(count[i], heterozygous == 0);
            into.individuals += static_cast<int32_t>(count[i]);
            // The phase as read, then with the second locus exchanged: the
            // configurations of the genotype expansion, the second
            // haplotype entered first.
            int32_t h2 = candidate(into, a2, b2);
            into.add_genotype(candidate(into, a1, b1), h2);
            if (heterozygous == 2) {
                h2 = candidate(into, a2, b1);
                into.add_genotype(candidate(into, a1, b2), h2);
            }
            double p = 1.0;
            p *= frequency[0][a1];
            p *= frequency[0][a2];
            if (a1 != a2) p *= 2.0;
            p *= frequency[1][b1];
            p *= frequency[1][b2];
            if (b1 != b2) p *= 2.0;
            if (!(p > 0.0)) impossible = true;
            if (!impossible) ln_LE += count[i] * std::log(p);
        }
        into.gene_copies = sample.sample_size;
        // Candidate c of the problem is the allele pair used[c].
        if (start) {
            start->resize(static_cast<std::size_t>(used.count));
            for (int32_t c = 0; c < used.count; ++c)
                (*start)[static_cast<std::size_t>(c)] =
                    used[c] < observed_end.count ? observed_end[used[c]] : 0.0;
        }
        for (int32_t c = 0; c < used.count; ++c)
            slot[used[c]] = -1;
        used.count = 0;
        return impossible ? impossible_ln_likelihood : ln_LE;
    }

    // Gene copies of the pair (two per individual).
    int32_t gene_copies() const { return loaded.count; }

  private:
    int32_t find(int locus, const TAllele* a) const {
        const MY_TArrayAsVector<TAllele*>& known = alleles[locus];
        for (int32_t k = 0; k < known.count; ++k)
            if (known[k] == a) return k;
        return -1;
    }

    int32_t index_of(int locus, TAllele* a) {
        MY_TArrayAsVector<TAllele*>& known = alleles[locus];
        for (int32_t k = 0; k < known.count; ++k)
            if (known[k] == a) return k;
        push_back(known, a);
        return known.count - 1;
    }

    int32_t candidate(EMProblem& into, int32_t a, int32_t b) {
        int32_t& c = slot[a * alleles[1].count + b];
        if (c < 0) {
            c = into.add_candidate(0);
            push_back(used, a * alleles[1].count + b);
        }
        return c;
    }

    // Per individual.
    MY_TArrayAsVector<double> count;
    // Per gene copy (2i and 2i + 1 for individual i): the first locus's
    // allele as loaded and as permuted, the second locus's allele.
    MY_TArrayAsVector<int32_t> loaded;
    MY_TArrayAsVector<int32_t> first;
    MY_TArrayAsVector<int32_t> second;
    // The distinct alleles of each locus and their frequencies.
    MY_TArrayAsVector<TAllele*> alleles[2];
    MY_TArrayAsVector<double> frequency[2];
    // The candidate of each allele pair, -1 for none, and the cells in use.
    MY_TArrayAsVector<int32_t> slot;
    MY_TArrayAsVector<int32_t> used;
    // The observed estimate's frequency of each allele pair.
    MY_TArrayAsVector<double> observed_end;
    EMProblem problem;
};

// The P value over L classes of B replicates, each class estimating the
// share of replicates at least as extreme as the data; the s.d. of the P
// value from the spread of the class estimates. The replicates are drawn in
// turn by draw(slot) and evaluated by evaluate(slot, worker), `batch` of
// them side by side; outcome(slot) then tells in drawing order how each
// compares with the data. The stop flag is tested after every replicate but
// the last.
template <class Draw, class Evaluate, class Outcome>
bool run_classes(settings& s, int64_t N, int64_t& done, double& P, double& sd, int batch, Draw draw,
                 Evaluate evaluate, Outcome outcome) {
    const int64_t L = static_cast<int64_t>(std::sqrt(static_cast<double>(N)));
    const int64_t B = N / L + 1;
    MY_TArrayAsVector<double> classes(static_cast<int32_t>(L), 10);
    int64_t extreme = 0;
    bool stopped = false;
    parallel::in_order_batches(
        L * B, batch, [&](int64_t, int slot) { draw(slot); }, evaluate,
        [&](int64_t replicate, int slot) {
            ++done;
            if (outcome(slot) != Replicate::less_extreme) ++extreme;
            if (s.StopFlag && replicate != L * B - 1) {
                done = 0;
                stopped = true;
                return false;
            }
            if (replicate % B == B - 1) {
                push_back(classes, static_cast<double>(extreme) / static_cast<double>(B));
                extreme = 0;
            }
            return true;
        });
    if (stopped) return false;
    P = 0.0;
    for (int64_t k = 0; k < L; ++k)
        P += classes[static_cast<int>(k)];
    P /= static_cast<double>(L);
    double squares = 0.0;
    for (int64_t k = 0; k < L; ++k)
        squares += (classes[static_cast<int>(k)] - P) * (classes[static_cast<int>(k)] - P);
    sd = permutation_sd(L > 1 ? std::sqrt(squares / static_cast<double>(L * (L - 1))) : 0.0,
                        static_cast<double>(L * B));
    return true;
}

// The same with replicate() running one replicate on the calling thread.
template <class Run>
bool run_classes(settings& s, int64_t N, int64_t& done, double& P, double& sd, Run replicate) {
    Replicate last = Replicate::less_extreme;
    return run_classes(
        s, N, done, P, sd, 1, [&](int) { last = replicate(); }, [](int, int) {}, [&](int) { return last; });
}

// The upper-tail chi-square probability of the statistic, in single
// precision; 1 for a pair without degrees of freedom (not tested).
float chi_square_probability(int df, double S) {
    if (df <= 0) return 1.0f;
    return Prob_of_chi_sq(static_cast<float>(df), static_cast<float>(S));
}

void put_chi_square_line(std::ostream& out, double S, int df) {
    out << "  Chi-square test value=";
    put_fixed(out, S, 8, 5);
    out << " (P = ";
    put_fixed(out, chi_square_probability(df, S), 8, 5);
    out << ",  " << df << " d.f."
        << ")" << std::endl;
}

// How many individuals the test of loci i and j left out.
void put_individuals_left_out(std::ostream& out, double individuals, int i, int j) {
    const long long n = std::llround(individuals);
    out << "  " << n
        << (n == 1 ? " individual lacking an allele at locus " : " individuals lacking an allele at locus ")
        << i << " or " << j << (n == 1 ? " is left out of this pair" : " are left out of this pair")
        << std::endl;
}

// The permutation P value of the last pair with its s.d. and the number of
// permutations.
void put_exact_P(std::ostream& out, const settings& s, int64_t done) {
    out << "Exact P= ";
    put_fixed(out, s.LastLDPValue, 8, 5);
    out << "  +-  ";
    put_fixed(out, shown_sd(s.LastLDPValueSD, 5), 8, 5);
    out << " (" << done << " permutations done)   ";
}

// A pair significant at SignificanceLevelLD (strictly below it) links both
// its loci.
void count_if_linked(const settings& s, MY_TArrayAsVector<int>& linked, int i, int j) {
    if (s.SignificanceLevelLD > s.LastLDPValue) {
        ++linked[j];
        ++linked[i];
    }
}

void put_rule(std::ostream& out, int length) {
    for (int k = 0; k < length; ++k)
        out.put('-');
}

void put_test_heading(std::ostream& out, const settings& s, int64_t N, int loci) {
    out << "\n\n"
        << "Test of linkage disequilibrium for all pairs of loci:" << std::endl;
    put_rule(out, 53);
    out << "\n\n";
    out << "\n"
        << (s.RecessiveAllelesEM ? "Resampling test using the EM algorithm (recessive data)"
                                 : "Permutation test using the EM algorithm");
    out << "\n"
        << "Number of permutations               : " << N << "\n"
        << "Number of initial conditions for EM  : " << s.InitialCondEMLD << "\n\n";
    if (loci == 1)
        out << "\n"
            << "The permutation test is not possible with only 1 locus"
            << "\n";
}

// How a pair test starts: a pair with a monomorphic locus is not tested (no
// permutation, S, the likelihoods, the degrees of freedom and the s.d. 0;
// the P value 1, handed to the settings when `report` is set), and a
// selection of other than two loci is refused (message 118 from `place`,
// result 0). False, with the test's result in `result`, when the test stops
// there.
bool pair_goes_on(Population& sample, settings& s, const int* selection, const char* place, bool report,
                  int64_t& done, double& S, double& ln_LD, double& ln_LE, double& result) {
    done = 0;
    const int* polymorphic = sample.locus_markers;
    if (polymorphic && !(polymorphic[selection[1]] && polymorphic[selection[2]])) {
        s.LastLDPValueSD = 0.0;
        if (report) s.LastLDPValue = 1.0;
        S = ln_LD = ln_LE = 0.0;
        sample.LD_degrees_of_freedom = 0;
        result = 1.0;
        return false;
    }
    if (selection[0] != 2) {
        E.error(ERROR, place, 118);
        result = 0.0;
        return false;
    }
    return true;
}

// The P value of a pair and its s.d., also handed to the settings.
double report_P(settings& s, double P, double sd) {
    s.LastLDPValue = P;
    s.LastLDPValueSD = sd;
    return P;
}

// Fewer than one permutation make no class: the pair keeps the P value of a
// pair not tested, and the log says why.
double without_permutation(settings& s, const int* selection) {
    aos() << "\t\tLoci " << selection[1] << " and " << selection[2]
          << ": fewer than one permutation asked, no permutation test (P value 1)\n";
    return report_P(s, 1.0, 0.0);
}

// The observed part of a tested pair: the allele frequencies brought up to
// date, then the two-locus list {2, i, j} of the sample's phenotypes with
// its EM estimate (fresh candidates, no inbreeding, no reference, no
// compaction) and its likelihood under linkage equilibrium. The degrees of
// freedom go to the sample and the signed statistic to T. False when either
// likelihood is not finite (no start of the EM explained every individual,
// or an allele of frequency 0): the pair is then not tested (message 117
// from `place`; lnL_LD stays at impossible_ln_likelihood to say so, S and
// lnL_LE are 0). With `ended`, the estimate's candidates and the
// frequencies it ended with go there.
bool observe_pair(Population& sample, const int* selection, const TPhenDB& phenotypes, settings& s, int nInit,
                  int maxIter, double epsilon, const char* place, double& T, double& S, double& ln_LD,
                  double& ln_LE, TPopHaploDB* ended = nullptr) {
    sample.update_allele_freq();
    TPhenDB pair(phenotypes.count, 10);
    typed_pair(selection, phenotypes, sample.profile.MissingData, pair);
    if (pair.count == 0) {
        // No individual typed at both loci: nothing to test.
        ln_LD = ln_LE = S = T = 0.0;
        sample.LD_degrees_of_freedom = 0;
        return false;
    }
    TPopHaploDB own;
    TPopHaploDB& candidates = ended ? *ended : own;
    int distinct = 0;
    double F = 0.0;
    ln_LD = sample.calc_ML_hapl_freq_hill95_LD(pair, candidates, s, distinct, 0, F, nullptr, nullptr, 0,
                                               nInit, maxIter, epsilon);
    ln_LE = pair.link_equil_ln_likelihood();
    if (!(std::fabs(ln_LD) < largest_float_value) || !(std::fabs(ln_LE) < largest_float_value)) {
        E.error(ERROR, place, 117);
        aos() << "\t\tSample \"" << sample.name << "\", loci " << selection[1] << " and " << selection[2]
              << ": no finite likelihood (an individual of probability 0), the pair is not tested\n";
        ln_LD = impossible_ln_likelihood;
        ln_LE = S = T = 0.0;
        sample.LD_degrees_of_freedom = 0;
        return false;
    }
    sample.LD_degrees_of_freedom = pair.get_num_of_deg_freed();
    T = -2.0 * (ln_LD - ln_LE);
    S = std::fabs(T);
    return true;
}

// The permutations of the pair's first locus: `one_per_individual` as
// PairPermutations::load takes it.
template <class Count>
bool permute_pair(Population& sample, const int* selection, const TPhenDB& phenotypes, settings& s,
                  bool one_per_individual, int nInit, int maxIter, double epsilon, double T, Count count) {
    PairPermutations permutations;
    TPhenDB pair(phenotypes.count, 10);
    typed_pair(selection, phenotypes, sample.profile.MissingData, pair);
    permutations.load(pair, one_per_individual);
    int32_t seed = 1;
    return count([&] {
        permutations.permute(seed);
        return compare(T, permutations.statistic(sample, s, nInit, maxIter, epsilon), epsilon);
    });
}

// Permuted samples drawn ahead per thread, and the most gene copies times
// starts that the drawn samples of a batch may hold together (their
// problems and start values, about 20 MB at most).
constexpr int samples_per_thread = 4;
constexpr int64_t batch_copy_starts = int64_t{1} << 19;

// One permuted sample of the class test: its EM problem, the start values
// its estimate takes from the random stream and the frequencies of its
// candidates where the observed estimate ended, all made when the
// permutation is drawn, then its estimate.
struct PermutedSample {
    EMProblem problem;
    std::vector<double> draws;
    std::vector<double> observed_end;
    double ln_LE = 0.0;
    double ln_LD = 0.0;
};

// The class test of a pair by permutations of its first locus, one
// individual at a time. Each permutation's EM draws its random starts from
// the one stream right after the permutation's own draws: both are drawn
// in that order on the calling thread, so that the estimates of a batch
// can run side by side; their work units, progress and stop flag are then
// accounted for start by start in drawing order, as one estimate after
// another would have. An estimate also starts where the observed one ended
// (`ended`): random starts stop short of the maximum where the likelihood is
// flat, so that a permutation giving back the data would otherwise fall
// below the data's own likelihood and count as less extreme.
bool permutation_classes(Population& sample, const int* selection, const TPhenDB& phenotypes, settings& s,
                         int nInit, int maxIter, double epsilon, double T, const TPopHaploDB& ended,
                         int64_t N, int64_t& done, double& P, double& sd) {
    PairPermutations permutations;
    TPhenDB pair(phenotypes.count, 10);
    typed_pair(selection, phenotypes, sample.profile.MissingData, pair);
    permutations.load(pair, true);
    permutations.set_observed_end(ended);
    const int threads = parallel::thread_count();
    const int64_t weight = std::max<int64_t>(permutations.gene_copies(), 1) * std::max(nInit, 1);
    const int64_t fit = std::max<int64_t>(batch_copy_starts / weight, 1);
    const int batch =
        static_cast<int>(std::min<int64_t>(static_cast<int64_t>(threads) * samples_per_thread, fit));
    std::vector<std::unique_ptr<PermutedSample>> drawn(batch);
    for (std::unique_ptr<PermutedSample>& d : drawn)
        d = std::make_unique<PermutedSample>();
    int32_t seed = 1;
    return run_classes(
        s, N, done, P, sd, batch,
        [&](int slot) {
            PermutedSample& d = *drawn[slot];
            permutations.permute(seed);
            d.ln_LE = permutations.fill(sample, d.problem, &d.observed_end);
            d.draws.resize(static_cast<std::size_t>(d.problem.start_draws()) * (nInit > 0 ? nInit : 0));
            for (double& u : d.draws)
                u = ran3(&seed);
        },
        [&](int slot, int) {
            PermutedSample& d = *drawn[slot];
            int distinct = 0;
            d.ln_LD = d.problem.estimate_from(d.draws.data(), nInit, maxIter, epsilon, distinct);
            // A higher likelihood can only make the permutation more
            // extreme: the start at the observed end is needed only by one
            // that the random starts leave below the data.
            if (compare(T, -2.0 * (d.ln_LD - d.ln_LE), epsilon) == Replicate::less_extreme)
                d.ln_LD = std::max(d.ln_LD, d.problem.estimate_at(d.observed_end.data(), maxIter, epsilon));
        },
        [&](int slot) {
            const PermutedSample& d = *drawn[slot];
            double ln_LD = d.ln_LD;
            for (int start = 0; start < nInit; ++start) {
                settings::global_work_done += 100.0;
                s.print_message();
                if (s.StopFlag) {
                    // The estimate would have ended here.
                    ln_LD = -1000.0;
                    break;
                }
            }
            return compare(T, -2.0 * (ln_LD - d.ln_LE), epsilon);
        });
}
} // namespace

// ---------------------------------------------------------------------------
// Allele frequencies

double Population::update_allele_freq() {
    if (!allele_db) return 0.0;
    const bool individuals = profile.GenotypicData && !profile.GameticPhase;
    MY_TArrayAsVector<double> sums;
    MY_TArrayAsVector<char> met;
    for (int32_t l = 0; l < allele_db->loci.count; ++l) {
        TLocus* locus = allele_db->loci.table[l];
        const int32_t kinds = locus->alleles.count;
        if (sums.capacity < kinds + 1) {
            sums.Reallocate(kinds + 1);
            met.Reallocate(kinds + 1);
        }
        for (int32_t k = 0; k < kinds; ++k) {
            sums[k] = 0.0;
            met[k] = 0;
        }
        double total = 0.0;
        bool any = false;
        auto add = [&](TAllele* a, double n) {
            const int k = locus->get_allele_index(a);
            if (k < 0) return;
            sums[k] += n;
            met[k] = 1;
            total += n;
            any = true;
        };
        if (individuals) {
            for (int32_t i = 0; i < phenotypes.count; ++i) {
                const TPhenotype* p = phenotypes.table[i];
                for (const TPopHaplotype* g : {p->gamete1, p->gamete2})
                    if (g && l < g->alleles.count) add(g->alleles.table[l], p->count);
            }
        } else {
            for (int32_t i = 0; i < haplotypes.count; ++i) {
                const PHaploDef* h = haplotypes.table[i];
                if (h->def && l < h->def->alleles.count) add(h->def->alleles.table[l], h->count);
            }
        }
        if (!any || !(total > 0.0)) {
            E.error(ERROR, "Population::update_allele_freq()", 158);
            return 0.0;
        }
        for (int32_t k = 0; k < kinds; ++k)
            if (met[k]) locus->alleles.table[k]->count = sums[k] / total;
    }
    return 0.0;
}

// ---------------------------------------------------------------------------
// The test of one pair

double Population::calc_link_dis_prob(int* selection, const TPhenDB& phenotypes, settings& s, int64_t& done,
                                      double& S, double& lnL_LD, double& lnL_LE, const int&, const int64_t& N,
                                      const int& maxIter, const double& epsilon) {
    double result = 0.0;
    if (!pair_goes_on(*this, s, selection, "Population::calc_link_dis_prob()", true, done, S, lnL_LD, lnL_LE,
                      result))
        return result;
    const PairGeneCopies typed_copies(*this, phenotypes, selection);
    const int starts = s.InitialCondEMLD;
    double T = 0.0;
    TPopHaploDB ended;
    if (!observe_pair(*this, selection, phenotypes, s, starts, maxIter, epsilon,
                      "Population::calc_link_dis_prob()", T, S, lnL_LD, lnL_LE, &ended))
        return report_P(s, 1.0, 0.0);
    if (N < 1) return without_permutation(s, selection);
    if (s.StopFlag) return stopped_pair;
    double P = 1.0, sd = 0.0;
    try {
        if (!permutation_classes(*this, selection, phenotypes, s, starts, maxIter, epsilon, T, ended, N, done,
                                 P, sd))
            return stopped_pair;
    } catch (const std::bad_alloc&) {
        E.error(MEMORY, "Population::calc_link_dis_prob()", 0);
        return 0.0;
    }
    return report_P(s, P, sd);
}

double Population::calc_link_dis_recess(int* selection, const TPhenDB& phenotypes, settings& s, int64_t& done,
                                        double& S, double& lnL_LD, double& lnL_LE, const int&,
                                        const int64_t& N, const int& maxIter, const double& epsilon) {
    double result = 0.0;
    if (!pair_goes_on(*this, s, selection, "Population::calc_link_dis_recess()", false, done, S, lnL_LD,
                      lnL_LE, result))
        return result;
    const PairGeneCopies typed_copies(*this, phenotypes, selection);
    double T = 0.0;
    if (!observe_pair(*this, selection, phenotypes, s, s.InitialCondEMLD, maxIter, epsilon,
                      "Population::calc_link_dis_recess()", T, S, lnL_LD, lnL_LE))
        return report_P(s, 1.0, 0.0);
    // The allele frequencies of each locus under the recessive model: the EM
    // of the locus alone, the recessive allele hidden in its homozygotes.
    TPopHaploDB locus_estimates[2];
    int n = 0;
    for (int m = 0; m < 2; ++m) {
        const int locus[2] = {1, selection[1 + m]};
        TPhenDB single(phenotypes.count, 10);
        single.create_temp_PhenDB(locus, phenotypes);
        // The individuals of the pair's test: entry k is phenotype k.
        single.remove_where([&](int k) {
            return lacks_allele(*phenotypes.table[k], selection[1], selection[2], profile.MissingData);
        });
        if (m == 0) n = single.nb_individuals();
        int distinct = 0;
        double F = 0.0;
        calc_ML_hapl_freq_hill95_LD(single, locus_estimates[m], s, distinct, 0, F, nullptr, nullptr, 0,
                                    s.InitialCondEMLD, maxIter, epsilon);
    }
    if (N < 1) return without_permutation(s, selection);
    if (s.StopFlag) return stopped_pair;
    double P = 1.0, sd = 0.0;
    int32_t seed = 1;
    const bool finished = run_classes(s, N, done, P, sd, [&] {
        TPhenDB drawn;
        drawn.resample(n, locus_estimates[0], locus_estimates[1], seed, allele_db);
        drawn.convert_freq_to_real();
        TPopHaploDB candidates;
        int distinct = 0;
        double F = 0.0;
        const double ln_LD = calc_ML_hapl_freq_hill95_LD(drawn, candidates, s, distinct, 0, F, nullptr,
                                                         nullptr, 0, s.InitialCondEMLD, maxIter, epsilon);
        const double ln_LE = drawn.link_equil_ln_likelihood();
        // A sample that one of the models cannot explain counts as extreme.
        if (!(std::fabs(ln_LD) < largest_float_value) || !(std::fabs(ln_LE) < largest_float_value))
            return Replicate::more_extreme;
        return compare(T, -2.0 * (ln_LD - ln_LE), epsilon);
    });
    if (!finished) return stopped_pair;
    return report_P(s, P, sd);
}

// ---------------------------------------------------------------------------
// All pairs

void Population::calc_all_link_dis(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int&,
                                   const int64_t& N, const int& maxIter, const double& epsilon) {
    const int M = phenotypes.num_loci();
    put_test_heading(out, s, N, M);
    // An EM without a start or without an iteration estimates nothing: its
    // likelihood would be the sentinel, and the statistic nonsense.
    if (M > 1 && (s.InitialCondEMLD < 1 || maxIter < 1)) {
        report_em_keys_below_one("Population::calc_all_link_dis()", {{"InitialCondEMLD", s.InitialCondEMLD},
                                                                     {"MaximumNumOfIterationsEM", maxIter}});
        out << "\n"
            << "No pair tested: the EM algorithm needs at least one initial condition and one iteration"
            << "\n";
        return;
    }
    // The permutations and resamples hold every individual apart, whatever
    // the counts say.
    const int64_t individuals = phenotypes.individuals_one_by_one();
    if (M > 1 && N >= 1 && individuals > max_individuals_one_by_one) {
        E.error(ERROR, "Population::calc_all_link_dis()", 179);
        aos() << "\t\tSample \"" << name << "\": " << individuals << " individuals, more than the "
              << max_individuals_one_by_one << " the permutation test takes one by one: no pair tested\n";
        out << "\nNo pair tested: the sample holds more individuals than the permutation test takes ("
            << max_individuals_one_by_one << ")\n";
        return;
    }
    try {
        write_all_link_dis(out, phenotypes, s, M, N, maxIter, epsilon);
    } catch (const std::bad_alloc&) {
        E.error(MEMORY, "Population::calc_all_link_des(", 0);
    }
}

void Population::write_all_link_dis(std::ostream& out, const TPhenDB& phenotypes, settings& s, int M,
                                    int64_t N, int maxIter, double epsilon) {
    // The numbers of loci each locus is linked to.
    MY_TArrayAsVector<int> linked(M + 1, 10);
    MY_TArrayAsVector<int> loci(M + 1, 10);
    for (int k = 0; k < M; ++k)
        loci[k] = k;
    TriMat P_values(M);
    double individuals = 0.0;
    for (int32_t k = 0; k < phenotypes.count; ++k)
        individuals += phenotypes.table[k]->count;
    const int unused = s.InitialConditionsEM;
    const auto test =
        s.RecessiveAllelesEM ? &Population::calc_link_dis_recess : &Population::calc_link_dis_prob;
    for (int j = 1; j < M; ++j)
        for (int i = 0; i < j; ++i) {
            s.LastLDPValue = 1.0;
            int selection[3] = {2, i, j};
            int64_t done = 0;
            double S = 0.0, ln_LD = 0.0, ln_LE = 0.0;
            const double result =
                (this->*test)(selection, phenotypes, s, done, S, ln_LD, ln_LE, unused, N, maxIter, epsilon);
            // The pair a stop request interrupted has no statistic, and the
            // pairs left untested would read as not linked: after a stop
            // neither the pair nor the histogram and the table are written.
            if (result == stopped_pair && s.StopFlag) return;
            P_values(j, i) = s.LastLDPValue;
            set_fixed_flags(out, 5);
            if (s.MakeExactTestLD) out << "Pair(" << i << ", " << j << ")" << std::endl;
            // Those of the list lacking an allele at either locus, and those
            // missing at every locus, which the sample no longer holds.
            const double lacking_in_list = individuals_lacking(phenotypes, i, j, profile.MissingData);
            const double lacking = lacking_in_list + untyped_individuals;
            auto put_left_out = [&] {
                if (lacking > 0.0) put_individuals_left_out(out, lacking, i, j);
            };
            if (lacking > 0.0 && !(individuals - lacking_in_list > 0.0)) {
                // Nothing was estimated nor permuted: no statistic, no P
                // value, no link.
                out << "  No individual is typed at both loci " << i << " and " << j
                    << ": the pair cannot be tested" << std::endl;
                put_left_out();
                aos() << "\t\tSample \"" << name << "\", loci " << i << " and " << j
                      << ": no individual is typed at both loci, the pair is not tested\n";
                continue;
            }
            if (!(ln_LD > impossible_ln_likelihood)) {
                // No estimate: nothing tested, nothing counted.
                out << "  No estimation: the likelihoods of this pair are not finite, the pair is not tested"
                    << std::endl;
                put_left_out();
                continue;
            }
            if (s.MakeExactTestLD) {
                put_right(out, " ", 10);
                out << "LnLHood LD : ";
                put_fixed(out, ln_LD, 10, 5);
                put_right(out, " ", 10);
                out << "LnLHood LE : ";
                put_fixed(out, ln_LE, 10, 5);
                out << std::endl;
                put_right(out, " ", 10);
                put_exact_P(out, s, done);
            }
            put_chi_square_line(out, S, LD_degrees_of_freedom);
            put_left_out();
            count_if_linked(s, linked, i, j);
        }

    out << "\n"
        << "\nHistogram of the number of linked loci per locus\n\n";
    put_rule(out, 69);
    out << "\n"
        << "Locus: ";
    for (int k = 0; k < M; ++k)
        put_int(out, k, 5);
    out << "\n";
    put_rule(out, 69);
    out << "\n"
        << "       ";
    for (int k = 0; k < M; ++k)
        put_int(out, linked[k], 5);
    out << "\n";
    put_rule(out, 69);
    out << "\n"
        << "\n";

    // The table marks significant pairs with "+"; the setting itself stays
    // as the settings file gave it for the samples that follow.
    const int flag = s.PrintFlagHistogramLD;
    if (flag != 0) make_xl_file(s.LDDistanceFile.c_str(), M, linked.block);
    s.PrintFlagHistogramLD = flag == 3 ? 3 : 2;
    s.print_diseq_table(P_values, M, loci.block);
    s.PrintFlagHistogramLD = flag;
}

void Population::make_xl_file(const char* file_name, int loci, const int* counts) {
    output_file file(file_name, output_mode::append);
    if (!file.is_open()) return;
    file << "Histogram for population : " << name << "\n\n"
         << "Loci \t  Number of linked loci\t Polymorphic Locus" << std::endl;
    for (int k = 0; k < loci; ++k) {
        const bool polymorphic = !locus_markers || locus_markers[k];
        file << k << "\t" << counts[k] << "\t" << (polymorphic ? "1" : "0") << std::endl;
    }
    file << "\n\n";
    file.close();
}

// ---------------------------------------------------------------------------
// Further operations, which no analysis of a run calls

double Population::calc_pairwise_LD(int* selection, const TPhenDB& phenotypes, settings& s, int64_t& done,
                                    double& S, double& lnL_LD, double& lnL_LE, const int& nInit,
                                    const int64_t& N, const int& maxIter, const double& epsilon) {
    // The pair test without classes: the phenotypes as they are, their
    // first-locus alleles shuffled among the phenotypes' gene copies.
    double result = 0.0;
    if (!pair_goes_on(*this, s, selection, "Population::calc_pairwise_LD()", true, done, S, lnL_LD, lnL_LE,
                      result))
        return result;
    const PairGeneCopies typed_copies(*this, phenotypes, selection);
    double T = 0.0;
    if (!observe_pair(*this, selection, phenotypes, s, nInit, maxIter, epsilon,
                      "Population::calc_pairwise_LD()", T, S, lnL_LD, lnL_LE))
        return report_P(s, 1.0, 0.0);
    if (s.StopFlag) return -1000.0;
    if (N < 1) return without_permutation(s, selection);
    int64_t extreme = 0;
    permute_pair(*this, selection, phenotypes, s, false, nInit, maxIter, epsilon, T, [&](auto replicate) {
        for (int64_t k = 0; k < N; ++k)
            if (replicate() != Replicate::less_extreme) ++extreme;
        return true;
    });
    return report_P(s, static_cast<double>(extreme) / static_cast<double>(N), 0.0);
}

void Population::calc_all_pairwise_LDs(const TPhenDB& phenotypes, settings& s, int* marks,
                                       const double& level, const double& threshold, const int& nInit,
                                       const int64_t& N, const int& maxIter, const double& epsilon) {
    const int M = phenotypes.num_loci();
    try {
        MY_TArrayAsVector<int> significant(M + 1, 10);
        const auto test =
            s.RecessiveAllelesEM ? &Population::calc_link_dis_recess : &Population::calc_pairwise_LD;
        TriMat P_values(M);
        for (int j = 1; j < M; ++j)
            for (int i = 0; i < j; ++i) {
                int selection[3] = {2, i, j};
                if (locus_markers && !(locus_markers[i] && locus_markers[j])) continue;
                int64_t done = 0;
                double S = 0.0, ln_LD = 0.0, ln_LE = 0.0;
                s.LastLDPValue = 1.0;
                (this->*test)(selection, phenotypes, s, done, S, ln_LD, ln_LE, nInit, N, maxIter, epsilon);
                P_values(j, i) = s.LastLDPValue;
                if (s.LastLDPValue < level) {
                    ++significant[i];
                    ++significant[j];
                }
            }
        for (int k = 0; k < M; ++k)
            marks[k] = static_cast<double>(significant[k]) / M > threshold ? 1 : 0;
    } catch (const std::bad_alloc&) {
        E.error(MEMORY, "Population::calc_all_link_des(", 0);
    }
}

void PopGenetics::select_loci_in_LD(double level, double threshold, int* marks) {
    settings* s = profile.RunSettings;
    if (!s) return;
    evaluate_polymorphism(*s);
    std::cout << "\t\tTesting linkage disequilibrium (phenotypic data)...\n";
    calc_all_pairwise_LDs(phenotypes, *s, marks, level, threshold, 2, 1000, 500, s->EpsilonValue);
    std::cout << "\t\tdone !" << std::endl;
}

namespace {
// lnL_LD with the inbreeding model and lnL_LE by the EM under linkage
// equilibrium (one start, from the coefficient the first estimate found
// when a coefficient was given), each on a fresh two-locus list.
struct InbreedingEstimate {
    double ln_LD = 0.0;
    double F_LD = 0.0;
    double ln_LE = 0.0;
    double F_LE = 0.0;
    double T() const { return -2.0 * (ln_LD - ln_LE); }
};

InbreedingEstimate estimate_with_inbreeding(Population& sample, const TPhenDB& pair, settings& s,
                                            int estimateF, double F, int compact, int nInit, int maxIter,
                                            double epsilon) {
    InbreedingEstimate e;
    int distinct = 0;
    {
        TPhenDB list(pair.count, 10);
        list = pair;
        TPopHaploDB candidates;
        e.F_LD = F;
        e.ln_LD = sample.calc_ML_hapl_freq_hill95_LD(list, candidates, s, distinct, estimateF, e.F_LD,
                                                     nullptr, nullptr, compact, nInit, maxIter, epsilon);
    }
    TPhenDB list(pair.count, 10);
    list = pair;
    TPopHaploDB candidates;
    e.F_LE = F != 0.0 ? e.F_LD : 0.0;
    e.ln_LE = sample.calc_ML_hapl_freq_hill95_LE(list, candidates, s, distinct, estimateF, e.F_LE, nullptr,
                                                 nullptr, compact, 1, maxIter, epsilon);
    return e;
}

void put_inbreeding_values(std::ostream& row, int flag, const InbreedingEstimate& e, int df) {
    const double S = std::fabs(e.T());
    row << "\t" << flag << "\t" << e.ln_LD << "\t" << e.F_LD << "\t" << e.ln_LE << "\t" << e.F_LE << "\t" << S
        << "\t" << df << "\t" << chi_square_probability(df, S);
}
} // namespace

double Population::calc_link_dis_prob_fast(int* selection, const TPhenDB& phenotypes, settings& s,
                                           int64_t& done, double& S, const int& estimateF, const double& F,
                                           const int& compact, const int& nInit, const int64_t& N,
                                           const int& maxIter, const double& epsilon) {
    double ln_LD = 0.0, ln_LE = 0.0;
    double result = 0.0;
    if (!pair_goes_on(*this, s, selection, "Population::calc_link_dis_prob_fast()", true, done, S, ln_LD,
                      ln_LE, result))
        return result;
    const PairGeneCopies typed_copies(*this, phenotypes, selection);
    TPhenDB pair(phenotypes.count, 10);
    typed_pair(selection, phenotypes, profile.MissingData, pair);
    const InbreedingEstimate observed =
        estimate_with_inbreeding(*this, pair, s, estimateF, F, compact, nInit, maxIter, epsilon);
    const double T = observed.T();
    S = std::fabs(T);
    LD_degrees_of_freedom = pair.get_num_of_deg_freed();
    output_file* row = summary_stream(_LINKAGE_DISEQUILIBRIUM_, ofs_link_dis_pro_inbreeding);
    if (row) {
        *row << "\"" << settings::input_file << "\"\t\"" << name << "\"";
        put_inbreeding_values(*row, estimateF, observed, LD_degrees_of_freedom);
        if (estimateF)
            put_inbreeding_values(
                *row, 0, estimate_with_inbreeding(*this, pair, s, 0, 0.0, compact, nInit, maxIter, epsilon),
                LD_degrees_of_freedom);
    }
    double P = 1.0, sd = 0.0;
    if (N < 1) {
        without_permutation(s, selection);
    } else {
        if (s.StopFlag) return -1000.0;
        int32_t seed = 1;
        const bool finished = run_classes(s, N, done, P, sd, [&] {
            TPhenDB permuted(phenotypes.count, 10);
            typed_pair(selection, phenotypes, profile.MissingData, permuted);
            permuted.explode_base();
            int first_locus = 1;
            permuted.permute_alleles(&first_locus, seed);
            return compare(
                T,
                estimate_with_inbreeding(*this, permuted, s, estimateF, F, compact, nInit, maxIter, epsilon)
                    .T(),
                epsilon);
        });
        if (!finished) return -1000.0;
    }
    if (row) *row << "\t" << P << "\t" << N << "\n";
    return report_P(s, P, sd);
}

void Population::calc_all_link_dis_fast(std::ostream& out, const TPhenDB& phenotypes, settings& s,
                                        const int& nInit, const int64_t& N, const int& maxIter,
                                        const double& epsilon) {
    // Its parameters are its arguments: no inbreeding, no compaction.
    const int M = phenotypes.num_loci();
    put_test_heading(out, s, N, M);
    MY_TArrayAsVector<int> linked(M + 1, 10);
    for (int j = 1; j < M; ++j)
        for (int i = 0; i < j; ++i) {
            if (s.RecessiveAllelesEM) {
                out << "\n"
                    << "The linkage disequilibrium test with inbreeding is not possible with recessive data"
                    << "\n";
                continue;
            }
            s.LastLDPValue = 1.0;
            int selection[3] = {2, i, j};
            int64_t done = 0;
            double S = 0.0;
            calc_link_dis_prob_fast(selection, phenotypes, s, done, S, 0, 0.0, 0, nInit, N, maxIter, epsilon);
            set_fixed_flags(out, 5);
            out << "Pair(" << i << ", " << j << ") : ";
            put_exact_P(out, s, done);
            put_chi_square_line(out, S, LD_degrees_of_freedom);
            count_if_linked(s, linked, i, j);
        }
}
