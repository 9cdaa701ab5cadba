// The pairwise comparisons of the samples of a project. Each pair is a
// two-population AMOVA whose FST = sigma_a / (sigma_a + sigma_w) is tested by
// permuting gene copies (whole individuals for genotypes of unknown phase)
// between the two samples; beside it come the mean numbers of pairwise
// differences within and between the samples (Nei and Li's PiX and PiXY, with
// the corrected PiXY - (PiX + PiY)/2), Goldstein's delta mu-square of mean
// allele sizes, and the divergence time of two populations of unequal sizes
// solved from the three mean differences.
#include "pairdist.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

#include "../comparisons/mantel_call.h"
#include "../datamodel/hapdef.h"
#include "../datamodel/popbase.h"
#include "../foundation/batch_means.h"
#include "../foundation/broyden.h"
#include "../foundation/parallel.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../project/dmat.h"
#include "../project/sample.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "amova.h"
#include "amova_tests.h"
#include "shared_loci.h"

namespace {

const char* const place = "Amova::CalcPairDist()";

// The list whose entries give a sample's gene copies: the classes of
// identical individuals for genotypic data, the haplotypes with their counts
// otherwise.
const MY_TIArrayAsVector<PHaploDef>& copies_of(const Population& p, bool genotypic) {
    return genotypic ? p.gene_copies : p.haplotypes;
}

template <class T> std::unique_ptr<T[]> zeroed(std::size_t n) {
    std::unique_ptr<T[]> block(new (std::nothrow) T[n > 0 ? n : 1]());
    if (!block) E.error(MEMORY, place, 0);
    return block;
}

// Permutations of a batch per thread, the most gene-copy indices the drawn
// arrangements of two batches may hold (16 MB), and the most the row sums of
// the pairs they belong to may take (64 MB): few hand-overs, where every
// thread waits for the slowest, and little memory beside the matrices.
constexpr int permutations_per_thread = 256;
constexpr std::size_t batch_indices = std::size_t(1) << 22;
constexpr std::size_t row_sum_bytes = std::size_t(1) << 26;

} // namespace

void fill_bipop_vector(Population* first, Population* second, int* vector) {
    const bool genotypic = first->profile.GenotypicData != 0;
    for (const Population* p : {first, second})
        vector = put_gene_copy_rows(copies_of(*p, genotypic), vector);
}

bool pairwise_fst_needed(const settings& s, const Mantel* mantel) {
    return s.ComputePairwiseFST || s.PrintMissIntermatchs || s.PrintFstVals ||
           ((s.TaskNumber & TASK_MANTEL) && mantel && mantel_uses_fst(*mantel));
}

PairwiseTables::PairwiseTables(int n_, bool divergence, bool delta_mu)
    : n(n_), fst(n_), sigmaA(n_), fstP(n_), fstSD(n_), differences(n_, n_), pxyP(n_), correctedP(n_),
      deltaMu(delta_mu ? n_ : 0), tau(divergence ? n_ : 0), notConverged(divergence ? n_ : 0),
      tauP(divergence ? n_ : 0), k(divergence ? n_ : 0), kP(divergence ? n_ : 0), theta0(divergence ? n_ : 0),
      theta0P(divergence ? n_ : 0), untested(n_), unshared(n_) {}

// The work of one call of Amova::CalcPairDist: the samples by population
// index installed as the run's populations, their permutation vectors, the
// index vector of a pair's gene copies and the per-sample caches. The
// destructor gives everything back and restores the run's populations,
// however the call ends.
class PairwiseRun {
  public:
    enum Outcome { done, stopped, failed };

    PairwiseRun(Amova& run, PairwiseTables& tables, int blocks)
        : a_(run), s_(*run.settingsRef), t_(tables), n_(tables.n), blocks_count_(blocks),
          block_size_(tables.permutations / (blocks > 0 ? blocks : 1)), kept_pops_(run.pops) {}
    ~PairwiseRun();
    PairwiseRun(const PairwiseRun&) = delete;
    PairwiseRun& operator=(const PairwiseRun&) = delete;

    // Makes the work of the call (a failed allocation is a memory error).
    void prepare();
    // Every pair in turn, row by row; the permutations of all the pairs
    // tested are one sequence, drawn in that order.
    Outcome compare_all();
    Population** pairs() const { return pairs_.get(); }

  private:
    // How one permutation of a pair compares with the observed pair: each
    // statistic reaches the observed one or not, and the divergence
    // estimates of a permutation whose solution converged.
    struct Permuted {
        bool fst, pxy, corrected;
        bool converged, tau, k, theta0;
    };
    // The counts of the two samples under one arrangement, for one thread:
    // stand-ins for the pair's samples, so that the samples themselves keep
    // their observed counts while permutations are evaluated side by side.
    struct Worker {
        Population X, Y;
        std::unique_ptr<int32_t[]> gathered;
    };

    // What is known of the pair being compared.
    struct Pair {
        int i, j;
        double NX, NY, N;
        // Within coefficient 1/(N - 2) and the n coefficient of the pair.
        double c, nc;
        // Pair sums within X, within Y and across; their total does not
        // change when the copies are shuffled between the two samples.
        double SX, SY, SXY, total;
        double sigmaA, PiXY, corrected;
        // Whether the pair is tested by permutation.
        bool moved;
    };
    // A pair whose permutations are drawn, evaluated or counted: what is
    // known of it and the sums of its rows.
    struct Tested {
        Pair p;
        std::unique_ptr<double[]> rowSums;
    };
    // How the permutations of the pair being counted compare with it.
    struct Counts {
        double fst, pxy, corrected, converged, tau, k, theta0;
    };

    // The comparison of the next pair in row order, up to its test, into p;
    // false when no pair is left. A failure or a stop leaves outcome_ so.
    bool next_front(Pair& p);
    // The pairs up to the next one tested, which goes into `into` with its
    // row sums; false when none is left or outcome_ says otherwise.
    bool next_tested(Tested& into);
    bool observe(Pair& p);
    // The values of a pair of samples that share no typed usable locus: not
    // numbers, with the log saying why.
    void unmeasured(const Pair& p);
    void divergence(const Pair& p);
    // Whether the pair's gene copies are few enough to be permuted, and the
    // same with the log saying why not.
    bool movable(int i, int j) const;
    bool testable(int i, int j);
    // The P values of the pair from the counts of its permutations.
    void end_test(const Pair& p);
    // The statistics of the arrangement of the pair's gene copies in
    // `arrangement` (X's first), counted in w, with the pair's row sums.
    // Each is compared where it is computed, as it always was: the 32-bit
    // program keeps intermediate values in wider registers, and a value
    // stored first could fall on the other side of a tie.
    Permuted evaluate(const Pair& p, const double* sums, int* arrangement, Worker& w) const;
    // sum over the rows h of both samples of c(h) d(h, k), less d(k, k),
    // into sums[k] for every row k of the pair.
    void row_sums(const Population& X, const Population& Y, double* sums) const;
    // sum over the present rows h of p of c(h) sums[h].
    static double against_pair(const Population& p, const double* sums);
    // Worker scratch, the pairs being tested and the batches of drawn
    // arrangements.
    void prepare_workers(int rows, std::size_t vector_length);
    // The mean allele sizes of a sample, refilled; null for a sample without
    // allele tables.
    const MY_TArrayAsVector<double>* mean_sizes(Population* p);
    double delta_mu_square(int j);

    Amova& a_;
    settings& s_;
    PairwiseTables& t_;
    const int n_;
    const int blocks_count_;
    const int block_size_;
    Population** const kept_pops_;
    bool genotypic_ = false;
    bool individuals_ = false;
    // Whether each pair's FST is computed.
    bool fst_needed_ = false;
    std::unique_ptr<Population*[]> pairs_;
    bool vectors_made_ = false;
    std::unique_ptr<int[]> vector_;
    // Pair sums within each sample (pair sum per gene copy times its gene
    // copies), computed on its first pair.
    std::unique_ptr<double[]> within_;
    std::unique_ptr<bool[]> within_known_;
    std::unique_ptr<double[]> blocks_;
    Counts counts_{};
    const MY_TArrayAsVector<double>* row_means_ = nullptr;
    bool bound_reported_ = false;
    // Whether warning 202 was given for a pair without an FST; the log
    // names each pair.
    bool unmeasured_reported_ = false;
    // The next pair to compare, and how the comparisons went.
    int next_i_ = 0, next_j_ = 1;
    Outcome outcome_ = done;
    // Permutations of a batch, drawn while the batch before is evaluated; 1
    // draws and evaluates each in turn on the calling thread.
    int batch_ = 1;
    std::vector<std::unique_ptr<Worker>> workers_;
    // The pairs whose permutations may be drawn and not yet counted, by
    // the order of their tests modulo their number.
    std::vector<Tested> tested_;
    // The room of one arrangement, and each slot's arrangement, pair and
    // statistics.
    std::size_t stride_ = 0;
    std::unique_ptr<int[]> arrangements_;
    std::unique_ptr<int[]> slotPair_;
    std::unique_ptr<Permuted[]> permuted_;
};

PairwiseRun::~PairwiseRun() {
    if (vectors_made_)
        for (int k = 0; k < n_; ++k)
            pairs_[k]->DeletePermutationVectors();
    a_.pops = kept_pops_;
}

void PairwiseRun::prepare() {
    const Samples& samples = *a_.samples;
    genotypic_ = samples.profile.GenotypicData != 0;
    individuals_ = genotypic_ && !samples.profile.GameticPhase;
    fst_needed_ = pairwise_fst_needed(s_, a_.mantelData);

    // Entry k holds the sample of population index k; a set numbered
    // otherwise is taken in list order.
    pairs_ = zeroed<Population*>(n_);
    bool numbered = true;
    for (int k = 0; k < n_; ++k) {
        Population* p = samples.samples.table[k];
        const int index = p->sample_index;
        if (index < 0 || index >= n_ || pairs_[index]) numbered = false;
        if (numbered) pairs_[index] = p;
    }
    if (!numbered)
        for (int k = 0; k < n_; ++k)
            pairs_[k] = samples.samples.table[k];

    // A declared size that differs from the gene copies listed is corrected,
    // as the samples of the AMOVA itself are.
    double largest = 0.0, second = 0.0;
    for (int k = 0; k < n_; ++k) {
        Population& p = *pairs_[k];
        const MY_TIArrayAsVector<PHaploDef>& list = copies_of(p, p.profile.GenotypicData != 0);
        double listed = 0.0;
        for (int e = 0; e < list.count; ++e)
            listed += list.table[e]->count;
        if (listed != std::trunc(p.sample_size)) {
            E.error(WARNING, place, 110);
            p.sample_size = listed;
        }
        if (listed > largest) {
            second = largest;
            largest = listed;
        } else if (listed > second) {
            second = listed;
        }
    }

    const int rows = a_.distance_rows();
    within_ = zeroed<double>(n_);
    within_known_ = zeroed<bool>(n_);
    blocks_ = zeroed<double>(blocks_count_ + 2);
    if (t_.tested) {
        const double bound = Amova::largest_permuted_gene_copies;
        const auto length = static_cast<std::size_t>(largest + second < bound ? largest + second : bound);
        vector_ = zeroed<int>(length);
        prepare_workers(rows, length);
    }
    if (!a_.gatheredCounts) {
        a_.gatheredCounts = new (std::nothrow) int32_t[rows > 0 ? rows : 1]();
        if (!a_.gatheredCounts) E.error(MEMORY, place, 0);
    }
    if (a_.denseDistances.rows == 0) a_.make_dense_distances();

    std::vector<const MY_TIArrayAsVector<PHaploDef>*> lists(static_cast<std::size_t>(n_));
    for (int k = 0; k < n_; ++k)
        lists[k] = &copies_of(*pairs_[k], genotypic_);
    const SharedLoci loci(*a_.distMat, lists.data(), n_);
    for (int i = 0; i < n_; ++i)
        for (int j = i + 1; j < n_; ++j)
            if (!loci.shared(i, j)) t_.unshared(i, j) = 1.0;

    a_.pops = pairs_.get();
    vectors_made_ = true;
    for (int k = 0; k < n_; ++k)
        pairs_[k]->CreatePermutationVectors(rows);
}

void PairwiseRun::prepare_workers(int rows, std::size_t vector_length) {
    const int threads = parallel::thread_count();
    const std::size_t K = t_.permutations > 0 ? static_cast<std::size_t>(t_.permutations) : 1;
    stride_ = vector_length > 0 ? vector_length : 1;
    // The divergence of a permutation is solved from random start values
    // drawn between two shuffles: those tests draw and evaluate in turn.
    if (threads > 1 && !s_.UnequalPopSizeDiv) {
        std::size_t batch = static_cast<std::size_t>(threads) * permutations_per_thread;
        batch = std::min(batch, batch_indices / (2 * stride_));
        // Two batches hold the permutations of at most (2 batch - 1) / K + 2
        // pairs, each with its row sums.
        const std::size_t row_bytes = sizeof(double) * static_cast<std::size_t>(rows > 0 ? rows : 1);
        const std::size_t most_pairs = std::max<std::size_t>(2, row_sum_bytes / row_bytes);
        batch = std::min(batch, ((most_pairs - 2) * K + 1) / 2);
        batch_ = batch > 1 ? static_cast<int>(batch) : 1;
    }
    const int count = batch_ > 1 ? threads : 1;
    for (int w = 0; w < count; ++w) {
        workers_.push_back(std::make_unique<Worker>());
        Worker& worker = *workers_.back();
        worker.X.CreatePermutationVectors(rows);
        worker.Y.CreatePermutationVectors(rows);
        worker.gathered = zeroed<int32_t>(rows);
    }
    const std::size_t slots = batch_ > 1 ? 2 * static_cast<std::size_t>(batch_) : 1;
    tested_.resize(batch_ > 1 ? (2 * static_cast<std::size_t>(batch_) - 1) / K + 2 : 1);
    for (Tested& t : tested_)
        t.rowSums = zeroed<double>(rows);
    if (batch_ > 1) arrangements_ = zeroed<int>(stride_ * slots);
    slotPair_ = zeroed<int>(slots);
    permuted_ = zeroed<Permuted>(slots);
}

PairwiseRun::Outcome PairwiseRun::compare_all() {
    std::int64_t tested_pairs = 0;
    if (t_.tested)
        for (int i = 0; i < n_; ++i)
            for (int j = i + 1; j < n_; ++j)
                tested_pairs += movable(i, j) && t_.unshared(i, j) == 0.0;
    const int K = t_.permutations;
    const int m = blocks_count_;
    const std::int64_t pairs_kept = static_cast<std::int64_t>(tested_.size());
    auto tested_of = [&](std::int64_t k) -> Tested& { return tested_[(k / K) % pairs_kept]; };
    auto arrangement = [&](int slot) {
        return batch_ > 1 ? arrangements_.get() + static_cast<std::size_t>(slot) * stride_ : vector_.get();
    };
    // The shuffles go on from one permutation of a pair to the next in the
    // one vector; a batch of more than one keeps a copy of each
    // arrangement. A pair's first permutation compares the pairs up to it.
    auto draw = [&](std::int64_t k, int slot) {
        Tested& t = tested_of(k);
        if (k % K == 0 && !next_tested(t)) return false;
        int* const vector = vector_.get();
        const int N = static_cast<int>(t.p.N);
        if (individuals_)
            shuffle_units(vector, 2, N / 2 - 1, 0, static_cast<int>(t.p.NX) / 2);
        else
            shuffle_units(vector, 1, N - 1, 0, static_cast<int>(t.p.NX));
        if (batch_ > 1) std::copy(vector, vector + N, arrangement(slot));
        slotPair_[slot] = static_cast<int>((k / K) % pairs_kept);
        return true;
    };
    auto evaluate_slot = [&](int slot, int worker) {
        const Tested& t = tested_[slotPair_[slot]];
        permuted_[slot] = evaluate(t.p, t.rowSums.get(), arrangement(slot), *workers_[worker]);
    };
    auto consume = [&](std::int64_t k, int slot) {
        const int permutation = static_cast<int>(k % K);
        if (permutation == 0) {
            counts_ = Counts{};
            for (int b = 0; b < m + 2; ++b)
                blocks_[b] = 0.0;
        }
        const Permuted& r = permuted_[slot];
        if (r.fst) {
            counts_.fst += 1;
            blocks_[permutation % m] += 1;
        }
        counts_.pxy += r.pxy;
        counts_.corrected += r.corrected;
        counts_.converged += r.converged;
        counts_.tau += r.tau;
        counts_.k += r.k;
        counts_.theta0 += r.theta0;
        if (permutation % 100 == 0) {
            settings::global_work_done += 1;
            s_.print_message();
            if (s_.StopFlag) return false;
        }
        if (permutation == K - 1) end_test(tested_of(k).p);
        return true;
    };
    if (!parallel::drawn_ahead_batches(tested_pairs * K, batch_, draw, evaluate_slot, consume))
        return outcome_ != done ? outcome_ : stopped;
    // The pairs after the last one tested.
    for (Pair p{}; next_front(p);)
        if (outcome_ != done) return outcome_;
    return done;
}

bool PairwiseRun::next_front(Pair& p) {
    if (next_i_ >= n_ - 1) return false;
    const int i = next_i_, j = next_j_;
    if (++next_j_ == n_) {
        ++next_i_;
        next_j_ = next_i_ + 1;
    }
    if (j == i + 1 && s_.ComputeDeltaMuSqr) row_means_ = mean_sizes(pairs_[i]);
    if (s_.ComputeDeltaMuSqr) t_.deltaMu(i, j) = delta_mu_square(j);
    p = Pair{};
    p.i = i;
    p.j = j;
    const bool shared = t_.unshared(i, j) == 0.0;
    p.moved = t_.tested && shared && testable(i, j);
    if (fst_needed_ && !observe(p)) {
        outcome_ = failed;
        return true;
    }
    if (s_.UnequalPopSizeDiv && (shared || !fst_needed_)) divergence(p);
    return true;
}

bool PairwiseRun::next_tested(Tested& into) {
    // A stop asked while earlier pairs were tested compares no more.
    if (s_.StopFlag) outcome_ = stopped;
    while (outcome_ == done && next_front(into.p))
        if (outcome_ == done && into.p.moved) {
            // The rows of the pair with their distances to all its gene
            // copies: the cross sum of a permutation then follows from one
            // sample's within sum, sum over X of c(h)(rho(h) - d(h, h)) =
            // 2 S_X + S_XY.
            row_sums(*pairs_[into.p.i], *pairs_[into.p.j], into.rowSums.get());
            return true;
        }
    return false;
}

bool PairwiseRun::observe(Pair& p) {
    Population& X = *pairs_[p.i];
    Population& Y = *pairs_[p.j];
    const DistMat& d = *a_.distMat;
    p.NX = X.sample_size;
    p.NY = Y.sample_size;
    p.N = p.NX + p.NY;
    p.nc = p.NX > 0 && p.NY > 0 ? p.N - (p.NX * p.NX + p.NY * p.NY) / p.N : 0.0;
    if (p.nc == 0.0) {
        E.error(ERROR, place, 72);
        aos() << "\tNo pairwise comparison of samples \"" << X.name << "\" (" << p.NX
              << " gene copies) and \"" << Y.name << "\" (" << p.NY
              << " gene copies): a sample without gene copies leaves no degree "
              << "of freedom" << std::endl;
        return false;
    }
    a_.nCoef1 = p.nc;
    p.c = p.N > 2 ? 1.0 / (p.N - 2) : 100000.0;

    // The two samples' counts describe their observed gene copies again (a
    // test of an earlier pair left them shuffled).
    if (p.moved) {
        fill_bipop_vector(&X, &Y, vector_.get());
        X.SetUpVectorsAfterPermutation(vector_.get());
        Y.SetUpVectorsAfterPermutation(vector_.get() + static_cast<std::size_t>(p.NX));
    } else {
        X.SetUpVectorsFromList(copies_of(X, genotypic_));
        Y.SetUpVectorsFromList(copies_of(Y, genotypic_));
    }
    for (const int k : {p.i, p.j}) {
        if (within_known_[k]) continue;
        Population& sample = *pairs_[k];
        const double W = *sample.SSDWP_div_freq(d);
        const double Nk = sample.sample_size;
        within_[k] = W * Nk;
        within_known_[k] = true;
        t_.differences(k, k) = Nk > 1 ? 2 * within_[k] / ((Nk - 1) * Nk) : 0.0;
    }
    if (t_.unshared(p.i, p.j) != 0.0) {
        unmeasured(p);
        return true;
    }
    p.SX = within_[p.i];
    p.SY = within_[p.j];
    p.SXY = X.ComputeSSDAP(&Y, d);
    p.total = p.SX + p.SY + p.SXY;

    const double W = p.SX / p.NX + p.SY / p.NY;
    const double among = p.total / p.N - W;
    const double sigma_w = W * p.c;
    p.sigmaA = (among - sigma_w) / p.nc;
    const double fst = p.sigmaA + sigma_w > 0 ? p.sigmaA / (p.sigmaA + sigma_w) : p.sigmaA * 100000;
    p.PiXY = p.SXY / (p.NX * p.NY);
    p.corrected = p.PiXY - (t_.differences(p.i, p.i) + t_.differences(p.j, p.j)) * 0.5;
    if (!std::isfinite(fst) || !std::isfinite(p.SXY) || !std::isfinite(p.total)) {
        E.error(ERROR, place, 105);
        aos() << "\tNo pairwise comparison of samples \"" << X.name << "\" and \"" << Y.name << "\": FST is "
              << fst << " (the distances between haplotypes are too large to be summed)" << std::endl;
        return false;
    }
    // An index of two gene pools lies in [-1, 1]; distances that are not
    // squared Euclidean ones can take the estimate beyond, where it means
    // nothing.
    constexpr double rounding = 1e-12;
    if (fst < -1 - rounding || fst > 1 + rounding) {
        if (!unmeasured_reported_) E.error(WARNING, place, 202);
        unmeasured_reported_ = true;
        aos() << "\tNo pairwise FST of samples \"" << X.name << "\" and \"" << Y.name << "\": the estimate "
              << fst << " lies outside [-1, 1]" << std::endl;
        t_.fst(p.i, p.j) = std::nan("");
    } else {
        t_.fst(p.i, p.j) = fst;
    }
    t_.sigmaA(p.i, p.j) = p.sigmaA;
    t_.differences(p.i, p.j) = p.PiXY;
    t_.differences(p.j, p.i) = p.corrected;
    return true;
}

void PairwiseRun::unmeasured(const Pair& p) {
    if (!unmeasured_reported_) E.error(WARNING, place, 202);
    unmeasured_reported_ = true;
    aos() << "\tNo pairwise comparison of samples \"" << pairs_[p.i]->name << "\" and \"" << pairs_[p.j]->name
          << "\": they " << no_shared_locus_reason << std::endl;
    const double none = std::nan("");
    for (TriMat* m : {&t_.fst, &t_.sigmaA, &t_.fstP, &t_.fstSD, &t_.pxyP, &t_.correctedP, &t_.tau, &t_.tauP,
                      &t_.k, &t_.kP, &t_.theta0, &t_.theta0P})
        if (m->dimension() > 0) (*m)(p.i, p.j) = none;
    t_.differences(p.i, p.j) = none;
    t_.differences(p.j, p.i) = none;
}

void PairwiseRun::divergence(const Pair& p) {
    const long double PiX = t_.differences(p.i, p.i);
    const long double PiY = t_.differences(p.j, p.j);
    const long double PiXY = t_.differences(p.i, p.j);
    if (PiX == 0 || PiY == 0 || PiXY == 0) {
        t_.notConverged(p.i, p.j) = 0.0;
        return;
    }
    TSolveDivTimes solver(PiX, PiY, PiXY);
    const int failed = solver.solve(50);
    t_.tau(p.i, p.j) = static_cast<double>(solver.tau);
    t_.k(p.i, p.j) = static_cast<double>(solver.k);
    t_.theta0(p.i, p.j) = static_cast<double>(solver.theta0);
    t_.notConverged(p.i, p.j) = failed ? 1.0 : 0.0;
}

bool PairwiseRun::movable(int i, int j) const {
    const double N = pairs_[i]->sample_size + pairs_[j]->sample_size;
    return N <= Amova::largest_permuted_gene_copies && a_.distMat->dimension() < INT32_MAX;
}

bool PairwiseRun::testable(int i, int j) {
    if (movable(i, j)) return true;
    const double N = pairs_[i]->sample_size + pairs_[j]->sample_size;
    t_.untested(i, j) = 1.0;
    if (!bound_reported_) E.error(ERROR, place, 3);
    bound_reported_ = true;
    aos() << "\tNo permutation test of samples \"" << pairs_[i]->name << "\" and \"" << pairs_[j]->name
          << "\": their " << static_cast<int64_t>(N) << " gene copies are more than a test moves ("
          << static_cast<int64_t>(Amova::largest_permuted_gene_copies) << ")" << std::endl;
    return false;
}

void PairwiseRun::row_sums(const Population& X, const Population& Y, double* sums) const {
    const DistMat& d = *a_.distMat;
    auto sum_for = [&](int k) {
        double sum = -d.value(k, k);
        for (const Population* p : {&X, &Y})
            for (int b = 0; b < p->number_present; ++b) {
                const int h = p->present_haplotypes[b];
                sum += p->permutation_counts[h] * d.value(h, k);
            }
        sums[k] = sum;
    };
    for (int a = 0; a < X.number_present; ++a)
        sum_for(X.present_haplotypes[a]);
    for (int b = 0; b < Y.number_present; ++b) {
        const int k = Y.present_haplotypes[b];
        if (k >= X.permutation_length || X.permutation_counts[k] == 0.0) sum_for(k);
    }
}

double PairwiseRun::against_pair(const Population& p, const double* sums) {
    double sum = 0.0;
    for (int a = 0; a < p.number_present; ++a) {
        const int h = p.present_haplotypes[a];
        sum += p.permutation_counts[h] * sums[h];
    }
    return sum;
}

void PairwiseRun::end_test(const Pair& p) {
    const int K = t_.permutations;
    const int m = blocks_count_;
    const double P = counts_.fst / (K + 1.0);
    t_.fstP(p.i, p.j) = P;
    double spread = 0.0;
    for (int b = 0; b < m; ++b) {
        const double share = blocks_[b] / block_size_;
        spread += (share - P) * (share - P);
    }
    t_.fstSD(p.i, p.j) = permutation_sd(m > 1 ? std::sqrt(spread / (m * (m - 1.0))) : 0.0, K);
    t_.pxyP(p.i, p.j) = counts_.pxy / K;
    t_.correctedP(p.i, p.j) = counts_.corrected / K;
    if (s_.UnequalPopSizeDiv) {
        const double converged = counts_.converged;
        t_.tauP(p.i, p.j) = converged > 0 ? counts_.tau / converged : 0.0;
        t_.kP(p.i, p.j) = converged > 0 ? counts_.k / converged : 0.0;
        t_.theta0P(p.i, p.j) = converged > 0 ? counts_.theta0 / converged : 0.0;
    }
}

PairwiseRun::Permuted PairwiseRun::evaluate(const Pair& p, const double* sums, int* arrangement,
                                            Worker& w) const {
    Population& X = w.X;
    Population& Y = w.Y;
    X.sample_size = p.NX;
    Y.sample_size = p.NY;
    X.SetUpVectorsAfterPermutation(arrangement);
    Y.SetUpVectorsAfterPermutation(arrangement + static_cast<int>(p.NX));
    // The within sum of the sample with fewer distinct haplotypes; the
    // other two sums follow from it.
    double SX, SY, SXY;
    if (X.number_present <= Y.number_present) {
        SX = a_.pair_sum_now(X, w.gathered.get());
        SXY = against_pair(X, sums) - 2 * SX;
        SY = p.total - SX - SXY;
    } else {
        SY = a_.pair_sum_now(Y, w.gathered.get());
        SXY = against_pair(Y, sums) - 2 * SY;
        SX = p.total - SY - SXY;
    }
    const double WX = SX / p.NX, WY = SY / p.NY;
    const double W = WX + WY;
    const double sigma_a = (p.total / p.N - W) * (1 / p.nc) + W * (-p.c / p.nc);
    Permuted r{};
    r.fst = ties(sigma_a, p.sigmaA, a_.tieTolerance) || sigma_a > p.sigmaA;
    const double PiXY = SXY / (p.NX * p.NY);
    const double PiX = p.NX > 1 ? 2 * WX / (p.NX - 1) : 0.0;
    const double PiY = p.NY > 1 ? 2 * WY / (p.NY - 1) : 0.0;
    r.pxy = PiXY >= p.PiXY;
    r.corrected = PiXY - (PiX + PiY) * 0.5 >= p.corrected;
    // Drawn between two shuffles: only ever evaluated in turn, on the
    // calling thread.
    if (s_.UnequalPopSizeDiv && PiX != 0 && PiY != 0 && PiXY != 0) {
        TSolveDivTimes solver(PiX, PiY, PiXY);
        if (solver.solve(20) == 0) {
            r.converged = true;
            r.tau = solver.tau >= t_.tau(p.i, p.j);
            r.k = solver.k >= t_.k(p.i, p.j);
            r.theta0 = solver.theta0 >= t_.theta0(p.i, p.j);
        }
    }
    return r;
}

const MY_TArrayAsVector<double>* PairwiseRun::mean_sizes(Population* p) {
    PopGenetics* sample = dynamic_cast<PopGenetics*>(p);
    if (!sample) return nullptr;
    sample->computeMeanAlleleSizes();
    return &sample->meanAlleleSizes;
}

double PairwiseRun::delta_mu_square(int j) {
    const MY_TArrayAsVector<double>* x = row_means_;
    const MY_TArrayAsVector<double>* y = mean_sizes(pairs_[j]);
    if (!x || !y) return 0.0;
    double sum = 0.0;
    int loci = 0;
    for (int l = 0; l < x->count && l < y->count; ++l) {
        const double a = (*x)[l], b = (*y)[l];
        if (a != 0 && b != 0) {
            sum += (a - b) * (a - b);
            ++loci;
        }
    }
    // Two samples with no locus typed in both have no distance.
    return loci > 0 ? sum / loci : std::numeric_limits<double>::quiet_NaN();
}

// ---------------------------------------------------------------------------

int Amova::CalcPairDist() {
    settings& s = *settingsRef;
    const int n = samples->samples.count;
    const int T = s.TaskNumber;
    std::iostream* const document = s.ResultFile;

    // The value the settings file gave for the test is not used: the pairs
    // are tested whenever permutations are asked for and FST computed.
    if (s.NumPermutationsFST < 1) {
        numPermutations = 1;
        s.TestSignificancePairewiseFST = 0;
    } else {
        numPermutations = s.NumPermutationsFST;
        s.TestSignificancePairewiseFST = s.ComputePairwiseFST || s.PrintMissIntermatchs ? 1 : 0;
    }
    // A Mantel test asked of comparisons that end before it says so.
    auto no_mantel_test = [&](const char* reason) {
        if ((T & TASK_MANTEL) && mantelData) mantel_test_not_made(document, reason);
    };
    if (samples->profile.GenotypicData && !samples->profile.GameticPhase && s.RecessiveAllelesEM) {
        if (document) *document << "Population pairwise FSTs not possible with recessive Data" << std::endl;
        no_mantel_test("the pairwise comparisons are not possible with recessive data");
        return 1;
    }
    const int m = permutation_blocks(numPermutations);
    numPermutations = m * (numPermutations / m + 1);
    if (s.StopFlag) return 0;
    settings::set_message("Computing pairwise distances...");
    const int clock = get_sys_clock();

    PairwiseTables tables(n, s.UnequalPopSizeDiv != 0, s.ComputeDeltaMuSqr != 0);
    tables.tested = s.TestSignificancePairewiseFST != 0;
    tables.permutations = numPermutations;
    PairwiseRun run(*this, tables, m);
    run.prepare();

    if ((T & TASK_PAIRWISE_FST) || s.ComputeDeltaMuSqr) {
        const PairwiseRun::Outcome outcome = run.compare_all();
        if (outcome == PairwiseRun::failed)
            no_mantel_test("the pairwise FSTs of the samples could not be computed");
        if (outcome != PairwiseRun::done) return 0;
        aos() << "\n" << get_sys_clock() - clock << " ms to compute pairwise differences";
        if (tables.tested) aos() << " and test significance";
        aos() << "\n";
        print_pairwise_comparisons(document, s, tables, run.pairs());
    } else if (document) {
        *document << std::endl;
    }
    if ((T & TASK_MANTEL) && mantelData) {
        bool every_fst = true;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
                every_fst = every_fst && std::isfinite(tables.fst(i, j));
        if (every_fst || !mantel_uses_fst(*mantelData))
            run_mantel_test(*mantelData, tables.fst, run.pairs(), n, document, s.NumPermMantel);
        else
            no_mantel_test("the pairwise FSTs of some samples are not available (N.A.)");
    }
    return 1;
}
