/*
 * Estimates gametic phase with a Markov chain that redraws, for one ambiguous individual at a
 * time, the phase at its heterozygous sites. Each draw weighs the two phases by how often their
 * haplotypes, over a window of nearby sites, occur in the other individuals. The individual keeps
 * and adapts its windows between updates; the sample counts the matches and scores them. The
 * constructor codes the alleles, performGibbs runs the chain and picks modal phases, and only then
 * can the haplotype list be built. The number of loci and the model parameters are static, so
 * samples alive together share them.
 */
#include "gp_gibbs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "../datamodel/alldb.h"
#include "../datamodel/pheno.h"
#include "../foundation/public.h"
#include "../project/profile.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/settings_reporter.h"
#include "../settings/xml.h"

// Gametes and individuals carry no length of their own: copying and comparing read numLoci
// entries, so it must hold the value their arrays were allocated with. allocateLoci sets both
// counts together.
int32_t TGamete::numLoci = 0;
int32_t TGenotIndividual::numLoci = 0;
int32_t TGenotIndividual::winAroundHetSites = 0;
double TGenotIndividual::alpha = 0.0;
double TGenotIndividual::epsilon = 0.0;
double TGenotIndividual::gamma = 0.0;
// Null stands for a weight of 1 at every locus.
double* TGenotIndividual::siteWeight = nullptr;

namespace {
// A copy of the n values of source, or null for no source or no value.
int* copy_of(const int* source, int32_t n) {
    if (!source || n <= 0) return nullptr;
    int* copy = new int[n];
    std::memcpy(copy, source, sizeof(int) * n);
    return copy;
}

bool microsatellites() {
    return ProfileSettings::DataType == MICROSAT;
}

// The positive argument continues the stream; by the convention of ran3 a negative one reseeds it.
// Callers that turn the value into an index, as int(k u), rely on its being below 1.
double uniform() {
    int32_t one = 1;
    return ran3(&one);
}

// a / (a + b) for the choices between two windows by their evidence ratios
// less one: `otherwise` when both are 0; an infinite ratio (P' = 0 with no
// gamma) wins over a finite one, two infinite ones share evenly.
double share(double a, double b, double otherwise) {
    // Written as a negation so that a sum that is not a number also ends here. As evidence ratios
    // are at least 1, neither argument is negative.
    if (!(a + b > 0.0)) return otherwise;
    if (std::isinf(a) || std::isinf(b))
        return std::isinf(a) && std::isinf(b) ? 0.5 : (std::isinf(a) ? 1.0 : 0.0);
    // Ratios of 3 and 2 give a = 2 and b = 1, so the first window is taken with probability 2/3.
    return a / (a + b);
}

// -1 (left) or 1 (right) among the sides allowed, drawn evenly when both
// are (left when int(2u) is left_draw); 0 when neither is.
int choose_side(bool left, bool right, int left_draw) {
    // A number is drawn only when there is a choice, so the sides allowed affect how far the
    // random stream advances.
    if (left && right) return static_cast<int>(2 * uniform()) == left_draw ? -1 : 1;
    return left ? -1 : (right ? 1 : 0);
}

void swap_ints(int* a, int* b, int l) {
    const int t = a[l];
    a[l] = b[l];
    b[l] = t;
}
} // namespace

// ---------------------------------------------------------------------------
// Gametes

TGamete::TGamete(const TGamete& g) {
    *this = g;
}

TGamete::~TGamete() {
    delete[] alleles;
    delete[] sizes;
}

// Both copies are made before the old arrays go, so a failed allocation leaves this gamete's
// alleles as they were. The sizes exist for microsatellites alone and are null otherwise.
TGamete& TGamete::operator=(const TGamete& g) {
    if (this == &g) return *this;
    int* codes = copy_of(g.alleles, numLoci);
    int* lengths = microsatellites() ? copy_of(g.sizes, numLoci) : nullptr;
    delete[] alleles;
    delete[] sizes;
    alleles = codes;
    sizes = lengths;
    haplotype_number = g.haplotype_number;
    copies = g.copies;
    return *this;
}

// Compares allele codes alone. The missing code -1 counts as a value like any other, so a
// haplotype with a gap differs from the same one without it.
bool TGamete::operator==(const TGamete& g) const {
    for (int l = 0; l < numLoci; ++l)
        if (alleles[l] != g.alleles[l]) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Individuals

TGenotIndividual::TGenotIndividual(const TGenotIndividual& g) {
    *this = g;
}

TGenotIndividual::~TGenotIndividual() {
    release();
}

// The pointers are cleared as well, since allocateLoci releases and then allocates again, and the
// destructor may follow at any time. The gametes free their own arrays.
void TGenotIndividual::release() {
    delete[] het_positions;
    delete[] window_map;
    delete[] het_marks;
    delete[] visiting_order;
    delete[] first_windows;
    delete[] second_windows;
    delete[] first_scores;
    delete[] second_scores;
    het_positions = window_map = visiting_order = nullptr;
    het_marks = nullptr;
    first_windows = second_windows = nullptr;
    first_scores = second_scores = nullptr;
}

// Sites are compared by repeat size for microsatellites and by allele code otherwise. The views
// are plain pointers into the gametes, so this must be called again whenever the gametes' arrays
// are replaced; swapping alleles in place keeps them valid.
void TGenotIndividual::set_views() {
    view1 = microsatellites() ? first.sizes : first.alleles;
    view2 = microsatellites() ? second.sizes : second.alleles;
}

// Copies the phase and the site maps, but not the heterozygosity marks, visiting order, windows or
// scores. A copy therefore serves to record and compare phases; running updates on it would need
// allocateLoci first.
TGenotIndividual& TGenotIndividual::operator=(const TGenotIndividual& g) {
    if (this == &g) return *this;
    count = g.count;
    first = g.first;
    second = g.second;
    ambiguous = g.ambiguous;
    has_missing = g.has_missing;
    H = g.H;
    W = g.W;
    int* positions = copy_of(g.het_positions, numLoci);
    int* map = copy_of(g.window_map, numLoci);
    delete[] het_positions;
    delete[] window_map;
    het_positions = positions;
    window_map = map;
    // The views read this copy's own gametes, never the source's, which may
    // go first.
    set_views();
    return *this;
}

// Equality of unordered pairs of gametes, skipping loci where this individual lacks an allele.
// Both orders are followed at once, because homozygous loci fit either: 1 2 / 3 4 equals 3 4 / 1 2
// crosswise, while 1 4 / 3 2 fits directly at the first locus only and crosswise at the second
// only, so it differs.
int TGenotIndividual::operator==(const TGenotIndividual& g) const {
    bool direct = true, crosswise = true;
    for (int l = 0; l < numLoci && (direct || crosswise); ++l) {
        const int a = first.alleles[l], b = second.alleles[l];
        if (a == -1 || b == -1) continue;
        direct = direct && a == g.first.alleles[l] && b == g.second.alleles[l];
        crosswise = crosswise && a == g.second.alleles[l] && b == g.first.alleles[l];
    }
    return direct || crosswise ? 1 : 0;
}

// Replaces every array of the individual and sets the locus count of both classes, so all
// individuals of a sample must be given the same K.
void TGenotIndividual::allocateLoci(const int& K) {
    numLoci = TGamete::numLoci = K;
    for (TGamete* g : {&first, &second}) {
        delete[] g->alleles;
        delete[] g->sizes;
        g->alleles = K > 0 ? new int[K]() : nullptr;
        g->sizes = K > 0 && microsatellites() ? new int[K]() : nullptr;
    }
    release();
    // At least one element, so that the working arrays are not null even when no locus takes part.
    const int n = K > 0 ? K : 1;
    het_positions = new int[n]();
    window_map = new int[n];
    het_marks = new bool[n]();
    visiting_order = new int[n];
    first_windows = new GibbsWindow[n];
    second_windows = new GibbsWindow[n];
    first_scores = new double[n]();
    second_scores = new double[n]();
    for (int i = 0; i < n; ++i) {
        window_map[i] = -1;
        visiting_order[i] = i;
    }
    set_views();
}

// Finds the heterozygous loci and lays out the window positions, on which the updates then work.
// Position p stands for locus window_map[p], W is the number of positions, and het_positions[h] is
// the position of the h-th heterozygous site. It must run before any window is scored; the layout
// does not depend on phase, so later switches leave it valid.
bool TGenotIndividual::checkIfAmbiguousAndFillArrays() {
    set_views();
    const int K = numLoci;
    H = 0;
    for (int i = 0; i < K; ++i) {
        const int a = view1[i], b = view2[i];
        // A locus with a missing allele is never heterozygous here, so its phase is not sampled.
        het_marks[i] = a != b && a != -1 && b != -1;
        if (het_marks[i]) ++H;
        if (a == -1 || b == -1) has_missing = true;
    }
    const int Z = winAroundHetSites;
    // A negative zone takes in every locus. Position and locus are then the same number, so the
    // marks made by locus already serve by position.
    if (Z < 0) {
        W = K;
        int h = 0;
        for (int i = 0; i < K; ++i) {
            window_map[i] = i;
            if (het_marks[i]) het_positions[h++] = i;
        }
    } else if (Z == 0) {
        // With a zone of 0 only heterozygous loci get a position. Heterozygous loci 1 and 3 of 5
        // give window_map 0 -> 1, 1 -> 3 and het_positions 0 and 1.
        W = H;
        int h = 0;
        for (int i = 0; i < K; ++i)
            if (het_marks[i]) {
                window_map[h] = i;
                het_positions[h] = h;
                ++h;
            }
        // The marks change here from one per locus to one per position. This waits until the loop
        // above is done, because that loop still reads them by locus.
        for (int i = 0; i < K; ++i)
            het_marks[i] = i < H;
    } else {
        // Each heterozygous locus brings itself and up to Z - 1 loci with a
        // known allele on each side.
        bool* in_window = new bool[K > 0 ? static_cast<std::size_t>(K) : 1]();
        // One known allele is enough. A locus with both missing is passed over without using up
        // the zone, which then reaches further out.
        auto known = [&](int i) { return view1[i] != -1 || view2[i] != -1; };
        for (int i = 0; i < K; ++i) {
            if (!het_marks[i]) continue;
            int marked = 0;
            for (int j = i; j >= 0 && marked < Z; --j)
                if (known(j)) {
                    in_window[j] = true;
                    ++marked;
                }
            marked = 0;
            for (int j = i; j < K && marked < Z; ++j)
                if (known(j)) {
                    in_window[j] = true;
                    ++marked;
                }
        }
        // Numbers the chosen loci without gaps. With 8 fully known loci, heterozygous at 1 and 6,
        // and Z = 2, the positions stand for loci 0 1 2 5 6 7, W is 6 and het_positions holds 1
        // and 4.
        W = 0;
        int h = 0;
        for (int i = 0; i < K; ++i) {
            if (!in_window[i]) continue;
            if (het_marks[i]) het_positions[h++] = W;
            window_map[W++] = i;
        }
        // As for a zone of 0, the marks are remade by position, since the updates look them up
        // with window positions.
        for (int i = 0; i < K; ++i)
            het_marks[i] = false;
        for (int k = 0; k < h; ++k)
            het_marks[het_positions[k]] = true;
        delete[] in_window;
    }
    // A single heterozygous locus has only one phase, because swapping it merely exchanges the two
    // gametes. The updates rely on H being at least 2: the first site looks up the position of the
    // second.
    ambiguous = H > 1;
    return ambiguous != 0;
}

// The weights are shared by all individuals, and each call replaces them. After a failed
// allocation the pointer stays null and scoring goes on with weights of 1.
void TGenotIndividual::createAndFillSiteWeight(const double* weights, const int& n) {
    delete[] siteWeight;
    siteWeight = nullptr;
    if (n <= 0 || !weights) return;
    siteWeight = new (std::nothrow) double[n];
    if (!siteWeight) {
        E.error(MEMORY, "TGenotIndividual::createAndFillSiteWeight", 0);
        return;
    }
    std::memcpy(siteWeight, weights, sizeof(double) * n);
}

// Codes and sizes must move together: scoring may read the sizes while comparing and printing
// phases read the codes. A second call at the same locus undoes the first.
void TGenotIndividual::switch_phase_at(int l) {
    swap_ints(first.alleles, second.alleles, l);
    if (first.sizes && second.sizes) swap_ints(first.sizes, second.sizes, l);
}

// Draws between the present phase and the one switched at locus l in proportion to their weights:
// P = 6 and P_switched = 2 keep the phase with probability 0.75. The argument l is a locus, not a
// window position.
void TGenotIndividual::decide(int l, double P, double P_switched) {
    // With alpha and gamma both 0 a window can give P = P' = 0: no evidence
    // either way, so the phase is a fair draw.
    const double keep = P + P_switched > 0.0 ? P / (P + P_switched) : 0.5;
    if (uniform() > keep) switch_phase_at(l);
}

// The first visit of site h builds its windows: the one reaching back to the
// previous heterozygous site (forward to the next for site 0) and, for an
// inner site, the one reaching forward; with two, one is drawn for the
// decision in proportion to its evidence ratio less one.
void TGenotIndividual::first_visit(TGenotSample* sample, int self, int h) {
    const int p = het_positions[h];
    const int l = window_map[p];
    GibbsWindow& w1 = first_windows[h];
    // Each starting window runs from one heterozygous site to the next, both included, hence the
    // count of 2. For sites at positions 1 and 4, site 1 gets start 1 and length 4.
    w1 = h == 0 ? GibbsWindow{p, het_positions[1] - p + 1, 2}
                : GibbsWindow{het_positions[h - 1], p - het_positions[h - 1] + 1, 2};
    const WindowScore a = sample->score_window(self, w1, p);
    first_scores[h] = a.score;
    // The first and last sites have a neighbour on one side only. Their second score of 0 makes
    // later visits choose the first window.
    if (h == 0 || h == H - 1) {
        second_scores[h] = 0.0;
        decide(l, a.P, a.P_switched);
        return;
    }
    second_windows[h] = GibbsWindow{p, het_positions[h + 1] - p + 1, 2};
    const WindowScore b = sample->score_window(self, second_windows[h], p);
    second_scores[h] = b.score;
    const double q = share(a.ratio - 1.0, b.ratio - 1.0, 0.5);
    const WindowScore& chosen = uniform() < q ? a : b;
    decide(l, chosen.P, chosen.P_switched);
}

// One update of this individual: each heterozygous site is visited once in random order. A visit
// picks one of the site's windows, may extend it and then shrink it by one position, and draws the
// phase from the result. Later sites in the same pass already see the phases drawn for earlier
// ones.
void TGenotIndividual::buildLocalGenotypeAroundHetLoci(TGenotSample* sample, const int& self) {
    permute(visiting_order, H);
    for (int v = 0; v < H; ++v) {
        const int h = visiting_order[v];
        const int p = het_positions[h];
        const int l = window_map[p];
        GibbsWindow& w1 = first_windows[h];
        GibbsWindow& w2 = second_windows[h];
        // A start of -1 marks a site that has no window yet.
        if (w1.start == -1) {
            first_visit(sample, self, h);
            continue;
        }
        const double s1 = first_scores[h], s2 = second_scores[h];
        // An edge site has no second window: a later visit always takes the first.
        const bool take_first = s1 / (s1 + s2) > uniform() || w2.start == -1;
        GibbsWindow& slot = take_first ? w1 : w2;
        double& slot_score = take_first ? first_scores[h] : second_scores[h];
        GibbsWindow w = slot;
        WindowScore cur = sample->score_window(self, w, p);

        // Extension by one position.
        const bool can_left = w.start > 0, can_right = w.start + w.length < W;
        // At either end of the positions the window can grow on one side only, so growth is
        // proposed half the time; elsewhere it is always proposed.
        const bool propose = p == 0 || p == W - 1 ? uniform() >= 0.5 : true;
        const int side = propose ? choose_side(can_left, can_right, 1) : 0;
        GibbsWindow ext = w;
        WindowScore es;
        if (side != 0) {
            ext = side < 0 ? GibbsWindow{w.start - 1, w.length + 1, w.het_sites + het_marks[w.start - 1]}
                           : GibbsWindow{w.start, w.length + 1, w.het_sites + het_marks[w.start + w.length]};
            es = sample->score_window(self, ext, p);
        }
        // A longer window gains weight only if its four haplotype frequencies add up to at least
        // 1, the score being the root of their sum. This holds back windows whose haplotypes are
        // hardly found in the sample.
        const double extension_gain = side != 0 && es.score >= 1.0 ? es.ratio - 1.0 : 0.0;
        // The share is the probability of keeping the present window. Ratios of 1.5 for it and 2
        // for the longer one give 0.5 / 1.5, so the window grows with probability 2/3. When
        // neither shows evidence it stays as it is.
        const double q_ext = share(cur.ratio - 1.0, extension_gain, 1.0);
        int extended = 0;
        if (uniform() >= q_ext && side != 0) {
            w = ext;
            cur = es;
            extended = side;
        }

        // Shrinking by one position.
        const int t = w.start + w.length - 1;
        // An end may be dropped only if it is not the focal site, was not added just now, and
        // leaves at least two heterozygous sites in the window. With fewer there would be no phase
        // to compare.
        const bool shrink_right = t != p && extended != 1 && (w.het_sites > 2 || !het_marks[t]);
        const bool shrink_left = w.start != p && extended != -1 && (w.het_sites > 2 || !het_marks[w.start]);
        const int shrink = choose_side(shrink_left, shrink_right, 0);
        if (shrink != 0) {
            const GibbsWindow sw =
                shrink < 0 ? GibbsWindow{w.start + 1, w.length - 1, w.het_sites - het_marks[w.start]}
                           : GibbsWindow{w.start, w.length - 1, w.het_sites - het_marks[t]};
            const WindowScore ss = sample->score_window(self, sw, p);
            if (ss.ratio > 0.0) {
                // Without evidence in either window the share is 0 and the shorter one is taken,
                // the opposite of the rule for growth, so windows that tell nothing tend to
                // shrink.
                const double q = share(cur.ratio - 1.0, ss.ratio - 1.0, 0.0);
                if (uniform() >= q) {
                    w = sw;
                    cur = ss;
                }
            }
        }
        // Window and score are stored before the phase is drawn. The score stays right either way,
        // because it adds the frequencies of both phases and a switch at the focal site only
        // exchanges them.
        slot = w;
        slot_score = cur.score;
        decide(l, cur.P, cur.P_switched);
    }
}

// An update that proposes a recombination at each site already visited: the gametes exchange
// everything from a point at or just after the site to the last locus. This can correct a long
// stretch in one step where single-site switches would have to pass through unlikely phases. Sites
// without a window are handled as in the ordinary update.
void TGenotIndividual::buildLocalGenotypeAroundHetLociWithRecStep(TGenotSample* sample, const int& self) {
    permute(visiting_order, H);
    for (int v = 0; v < H; ++v) {
        const int h = visiting_order[v];
        if (first_windows[h].start == -1) {
            first_visit(sample, self, h);
            continue;
        }
        const int p = het_positions[h];
        const int l = window_map[p];
        const double s1 = first_scores[h], s2 = second_scores[h];
        const bool take_first = s1 / (s1 + s2) > uniform() || second_windows[h].start == -1;
        const GibbsWindow w = take_first ? first_windows[h] : second_windows[h];
        double& slot_score = take_first ? first_scores[h] : second_scores[h];
        const WindowScore before = sample->score_window(self, w, p);
        // At the first site an exchange starting at the site itself would swap every heterozygous
        // locus and change nothing, so it starts just after. At the last site nothing heterozygous
        // follows, so it starts at the site. Inner sites draw one of the two.
        int t;
        if (h == 0)
            t = l + 1;
        else if (h == H - 1)
            t = l;
        else
            t = uniform() >= 0.5 ? l + 1 : l;
        // The exchange runs over loci, not window positions, so it also carries along loci outside
        // the window.
        for (int k = t; k < numLoci; ++k)
            switch_phase_at(k);
        const WindowScore after = sample->score_window(self, w, p);
        // Equal weights are refused. This includes two weights of 0, for which the quotient is not
        // a number and the comparison fails.
        const bool accepted = uniform() < after.P / (after.P + before.P) && after.P != before.P;
        if (!accepted)
            for (int k = t; k < numLoci; ++k)
                switch_phase_at(k);
        slot_score = accepted ? after.score : before.score;
        // The window used fills both slots, so an inner site gives up its other window here. Only
        // the score of the slot chosen was renewed.
        first_windows[h] = second_windows[h] = w;
    }
}

// The larger count comes first, the order in which performGibbs can take entry 0 as the modal
// phase.
bool sorts_before(const TGenotIndividual& u, const TGenotIndividual& v) {
    return u.count > v.count;
}

// A uniform shuffle: each step swaps the last open place with a random one among the first k,
// itself included. It uses n draws, the last of which changes nothing.
void permute(int* values, int n) {
    for (int k = n; k >= 1; --k) {
        const int j = static_cast<int>(k * uniform());
        const int t = values[j];
        values[j] = values[k - 1];
        values[k - 1] = t;
    }
}

// Draws a phase with probability count / total, so total must be the sum of the counts. With
// counts 6, 3 and 1 of 10, u = 0.7 passes 0.6 and stops at 0.9, giving the second phase. The
// pointer refers into the list and lasts only while the list is unchanged.
TGenotIndividual* getRandomPhase(MY_TArrayAsVector<TGenotIndividual>& phases, int const& total) {
    const double u = uniform();
    double sum = 0.0;
    for (int i = 0; i < phases.count; ++i) {
        sum += static_cast<double>(phases[i].count) / total;
        if (sum >= u) return &phases[i];
    }
    // Reached with phases present only when rounding leaves the sum just below u.
    return phases.count > 0 ? &phases[0] : nullptr;
}

// Adds one sample to the tally of phases. Because equality ignores the order of the gametes, a
// phase and its mirror image share an entry, which keeps the order first recorded. False means
// that the list could not grow.
bool record_phase(MY_TArrayAsVector<TGenotIndividual>& phases, const TGenotIndividual& x) {
    for (int d = 0; d < phases.count; ++d)
        if (phases[d] == x) {
            ++phases[d].count;
            return true;
        }
    if (!phases.Append(x)) return false;
    // The copy brought along the individual's own count, which is not a number of samples.
    phases[phases.count - 1].count = 1;
    return true;
}

// ---------------------------------------------------------------------------
// The sampler

TGenotSample::TGenotSample(const TPhenDB& phenotypes_, TAlleleDB* alleles, settings& settings_, char missing_)
    : phenotypes(phenotypes_), allele_db(alleles), s(&settings_), missing(missing_) {
    N = phenotypes.count;
    L = phenotypes.num_loci();
    // Must come before the individuals are made: it decides which loci take part, and their number
    // sets the size of every array.
    K = constructReferenceHaplotype();
    TGamete::numLoci = TGenotIndividual::numLoci = K;
    individuals = new TGenotIndividual[N > 0 ? N : 1];
    modal = new TGenotIndividual[N > 0 ? N : 1];
    for (int i = 0; i < N; ++i) {
        TGenotIndividual& x = individuals[i];
        x.allocateLoci(K);
        const TPhenotype* ph = phenotypes.table[i];
        names.Add(ph->id);
        // Index k runs over the loci kept and j over all loci. write_alleles and writeSample walk
        // the loci in the same way to get back from one to the other.
        int k = 0;
        for (int j = 0; j < L; ++j) {
            if (!kept[j]) continue;
            TLocus* locus = allele_db->loci.table[j];
            for (int g = 0; g < 2; ++g) {
                const TPopHaplotype* h = g == 0 ? ph->gamete1 : ph->gamete2;
                TGamete& gamete = g == 0 ? x.first : x.second;
                TAllele* a = h && j < h->alleles.count ? h->alleles.table[j] : nullptr;
                // An allele is missing when the gamete has none at this locus or when its name
                // begins with the missing-data character.
                const bool absent = !a || a->name.c_str()[0] == missing;
                gamete.alleles[k] = absent ? -1 : locus->get_allele_index(a);
                // A missing allele keeps the missing code in the size view too,
                // so that it never makes its locus heterozygous.
                if (gamete.sizes) gamete.sizes[k] = absent ? -1 : std::atoi(a->name.c_str());
            }
            ++k;
        }
    }
}

TGenotSample::~TGenotSample() {
    delete[] individuals;
    delete[] modal;
    delete[] reference_alleles;
    delete[] kept;
}

// Chooses the loci the sampler works on and returns their number. The others take no part in the
// chain and are printed with their reference allele. A failed allocation is reported and answers
// 0.
int TGenotSample::constructReferenceHaplotype() {
    const int loci = allele_db ? allele_db->loci.count : 0;
    delete[] reference_alleles;
    delete[] kept;
    reference_alleles = new (std::nothrow) TAllele*[loci > 0 ? loci : 1]();
    kept = new (std::nothrow) unsigned char[loci > 0 ? loci : 1]();
    if (!reference_alleles || !kept) {
        E.error(MEMORY, "TGenotSample::constructReferenceHaplotype()", 0);
        return 0;
    }
    int n = 0;
    for (int j = 0; j < loci; ++j) {
        const TLocus* locus = allele_db->loci.table[j];
        int observed = 0;
        for (int a = 0; a < locus->alleles.count; ++a)
            if (locus->alleles.table[a]->name.c_str()[0] != missing) ++observed;
        // Entry 1 of the allele list serves as the reference, so a list with fewer than two
        // entries has none and prints as missing.
        reference_alleles[j] = locus->alleles.count >= 2 ? locus->alleles.table[1] : nullptr;
        // A locus takes part when at least three entries of its list have a name that does not
        // begin with the missing-data character.
        kept[j] = observed >= 3;
        n += kept[j];
    }
    return n;
}

// Weighs the present phase of individual x against the one switched at the focal position, over
// one window. A phase weighs as the product of its two haplotypes' frequencies, so P and
// P_switched are relative weights and not probabilities.
WindowScore TGenotSample::score_window(int x, const GibbsWindow& w, int focal) {
    int start = w.start, length = w.length;
    if (missing_present)
        computeSubHaplFreqsNoHetMissData(start, individuals[x].window_map, x, length, focal);
    else
        computeSubHaplFreqsHetAndHom(start, individuals[x].window_map, x, length, focal);
    const double a = TGenotIndividual::alpha, e = TGenotIndividual::epsilon, g = TGenotIndividual::gamma;
    // Exact matches count fully, matches but for one site count epsilon, and alpha is added
    // whatever was found. Four exact and two near matches with alpha 1 and epsilon 0.5 give 4 + 1
    // + 1 = 6.
    const double f1 = counts[exact_h1] + a + e * counts[one_h1];
    const double f2 = counts[exact_h2] + a + e * counts[one_h2];
    const double f1s = counts[exact_h1s] + a + e * counts[one_h1s];
    const double f2s = counts[exact_h2s] + a + e * counts[one_h2s];
    WindowScore r;
    r.P = f1 * f2;
    r.P_switched = f1s * f2s;
    // The ratio sets the more likely phase over the less likely one and so is at least 1. Gamma
    // draws it towards 1: weights 12 and 2 give 6 without gamma but 13 / 3 with a gamma of 1.
    const double hi = r.P > r.P_switched ? r.P : r.P_switched;
    const double lo = r.P > r.P_switched ? r.P_switched : r.P;
    // No evidence at all (P = P' = 0 without gamma) favours neither phase.
    r.ratio = hi + g > 0.0 ? (hi + g) / (g + lo) : 1.0;
    r.score = std::sqrt(f1 + f2 + f1s + f2s);
    return r;
}

// Counts how often the haplotypes of both phases occur in the other individuals when no allele is
// missing. With c and e the focal alleles of x, h1 is c with the rest of the first gamete, h2 is e
// with the rest of the second, and h1s and h2s have the focal alleles exchanged.
void TGenotSample::computeSubHaplFreqsHetAndHom(const int& start, int* map, const int& x, const int& length,
                                                const int& focal) {
    for (double& c : counts)
        c = 0.0;
    const TGenotIndividual& me = individuals[x];
    const int l = map[focal];
    const int c = me.view1[l], e = me.view2[l];
    const int end = start + length;
    for (int y = 0; y < N; ++y) {
        // The individual's own gametes are left out, or its present phase would support itself.
        if (y == x) continue;
        for (const int* G : {individuals[y].view1, individuals[y].view2}) {
            const int g = G[l];
            // A gamete with a third allele at the focal site matches none of the four haplotypes.
            if (g != c && g != e) continue;
            int m1 = 0, m2 = 0;
            // Two mismatches already rule a haplotype out, so the scan ends once both have reached
            // two.
            for (int q = start; q < end && (m1 < 2 || m2 < 2); ++q) {
                if (q == focal) continue;
                const int m = map[q];
                m1 += G[m] != me.view1[m];
                m2 += G[m] != me.view2[m];
            }
            // Exact counts sit 4 places before their one-mismatch counts.
            const int k1 = g == c ? exact_h1 : exact_h1s, k2 = g == c ? exact_h2s : exact_h2;
            if (m1 < 2) counts[k1 + 4 * m1] += 1;
            if (m2 < 2) counts[k2 + 4 * m2] += 1;
        }
    }
}

// The same counts when some individual has missing alleles. Sites that cannot be compared are no
// mismatch, but they reduce the weight of the match, so a gamete adds the fraction of the window
// actually compared.
void TGenotSample::computeSubHaplFreqsNoHetMissData(const int& start, int* map, const int& x,
                                                    const int& length, const int& focal) {
    for (double& c : counts)
        c = 0.0;
    const TGenotIndividual& me = individuals[x];
    const int l = map[focal];
    const int c = me.view1[l], e = me.view2[l];
    const int end = start + length;
    const double n = length;
    const double* weight = TGenotIndividual::siteWeight;
    auto w = [&](int locus) { return weight ? weight[locus] : 1.0; };
    auto add = [&](int exact, int one, int mismatches, double q, double site_weight) {
        if (mismatches == 0) counts[exact] += q;
        if (mismatches == 1) counts[one] += q * site_weight;
    };
    for (int y = 0; y < N; ++y) {
        if (y == x) continue;
        for (const int* G : {individuals[y].view1, individuals[y].view2}) {
            const int g = G[l];
            int m1 = 0, m2 = 0, l1 = 0, l2 = 0;
            // Both start at the full window length, focal site included, and lose 1 for each site
            // not compared. Two such sites in a window of 5 leave a match worth 3 / 5.
            double d1 = n, d2 = n;
            for (int q = start; q < end && (m1 < 2 || m2 < 2); ++q) {
                if (q == focal) continue;
                const int m = map[q];
                if (G[m] == -1) {
                    d1 -= 1;
                    d2 -= 1;
                    continue;
                }
                if (me.view1[m] == -1)
                    d1 -= 1;
                else if (me.view1[m] != G[m] && m1++ == 0)
                    l1 = m;
                if (me.view2[m] == -1)
                    d2 -= 1;
                else if (me.view2[m] != G[m] && m2++ == 0)
                    l2 = m;
            }
            // The test against -1 keeps two missing focal alleles from counting as a match; they
            // go to the next branch. There the focal site was not compared either, hence the
            // further 1 taken off.
            if (g == c && c != -1) {
                add(exact_h1, one_h1, m1, d1 / n, w(l1));
                add(exact_h2s, one_h2s, m2, d2 / n, w(l2));
            } else if (g == -1 || c == -1) {
                // G counts for both focal alleles.
                for (int k : {exact_h1, exact_h1s})
                    add(k, k + 4, m1, (d1 - 1) / n, w(l1));
                for (int k : {exact_h2, exact_h2s})
                    add(k, k + 4, m2, (d2 - 1) / n, w(l2));
            } else if (g == e || e == -1) {
                const double lost = e == -1 ? 1.0 : 0.0;
                add(exact_h1s, one_h1s, m1, (d1 - lost) / n, w(l1));
                add(exact_h2, one_h2, m2, (d2 - lost) / n, w(l2));
            }
        }
    }
}

// Runs the whole chain: random starting phases, burn-in, sampling, modal phases and the files of
// sampled phases. A stop or a failed allocation returns early and leaves the modal phases
// incomplete, so callers must look at the stop flag before using them.
void TGenotSample::performGibbs() {
    const int64_t B = s->GibbsBurnIn, I = s->GibbsSamplingInterval;
    const int S = s->GibbsNumSamples;
    const double rho = s->GibbsPercentageOfRecSteps;
    TGenotIndividual::alpha = prior_alpha = s->GibbsAlphaInitValue;
    TGenotIndividual::epsilon = s->GibbsEpsilonValue;
    TGenotIndividual::gamma = s->GibbsGamma;
    TGenotIndividual::winAroundHetSites = s->GibbsHetSiteInfluenceZone;
    posterior_alpha_sum = 0.0;
    A = 0;
    // Each individual's record of the phases sampled: its distinct phases,
    // each with the number of samples that recorded it. It grows with the
    // phases recorded, not with the samples asked for, so that a run asked
    // for a million samples and stopped early holds what it sampled.
    MY_TArrayAsVector<TGenotIndividual>* distinct =
        new (std::nothrow) MY_TArrayAsVector<TGenotIndividual>[N > 0 ? N : 1];
    int* ambiguous_list = new (std::nothrow) int[N > 0 ? N : 1];
    double* weights = new (std::nothrow) double[K > 0 ? K : 1];
    if (!distinct || !ambiguous_list || !weights) {
        delete[] distinct;
        delete[] ambiguous_list;
        delete[] weights;
        E.error(MEMORY, "TGenotSample::performGibbs()", 0);
        return;
    }
    // Frees the working arrays on each way out, and the shared site weights with them, so none
    // outlive the run.
    struct Release {
        MY_TArrayAsVector<TGenotIndividual>* d;
        int* a;
        double* w;
        ~Release() {
            delete[] d;
            delete[] a;
            delete[] w;
            delete[] TGenotIndividual::siteWeight;
            TGenotIndividual::siteWeight = nullptr;
        }
    } release{distinct, ambiguous_list, weights};

    if (N > 0) {
        for (int k = 0; k < K; ++k)
            weights[k] = 1.0;
        TGenotIndividual::createAndFillSiteWeight(weights, K);
        for (int i = 0; i < N; ++i) {
            TGenotIndividual& x = individuals[i];
            // Lists the individuals the chain may pick. The others keep their phase but still
            // count as evidence when a window is scored.
            if (x.checkIfAmbiguousAndFillArrays()) ambiguous_list[A++] = i;
            if (x.has_missing) missing_present = true;
            // The starting phase is random at each locus independently. The views stay valid
            // because the alleles are swapped in place.
            for (int j = 0; j < K; ++j)
                if (static_cast<int>(2 * uniform()) != 0) x.switch_phase_at(j);
        }
    }
    auto update = [&] {
        // The index needs A > 0, which is checked before the chain starts.
        const int x = ambiguous_list[static_cast<int>(A * uniform())];
        // With rho at 0 no number is drawn for this choice.
        if (rho > 0.0 && rho > uniform())
            individuals[x].buildLocalGenotypeAroundHetLociWithRecStep(this, x);
        else
            individuals[x].buildLocalGenotypeAroundHetLoci(this, x);
    };
    if (A > 0) {
        for (int64_t t = 1; t <= B; ++t) {
            update();
            // Progress and the stop flag are looked at every 500 steps.
            if (t % 500 == 0) {
                settings::global_work_done += 100;
                settings::set_message(
                    (" burnin  ZWB algorithm: " + std::to_string(t) + "/" + std::to_string(B)).c_str());
                s->print_message();
                if (s->StopFlag) return;
            }
        }
        for (int k = 1; k <= S; ++k) {
            // An interval may be billions of steps long.
            if (!s->chain_steps(I, update)) return;
            // Unambiguous individuals are recorded too. The counts of each individual thus add up
            // to the samples taken, as getRandomPhase needs, and each has a first entry to become
            // its modal phase.
            for (int i = 0; i < N; ++i)
                if (!record_phase(distinct[i], individuals[i])) {
                    E.error(MEMORY, "TGenotSample::performGibbs()", 0);
                    return;
                }
            if (k % 10 == 0) {
                settings::global_work_done += 300;
                settings::set_message(
                    (" Gibbs sampling ZWB algorithm: " + std::to_string(k) + "/" + std::to_string(S) + " ")
                        .c_str());
                s->print_message();
                if (s->StopFlag) return;
            }
        }
    }
    // Each individual's distinct phases, most frequent first: the first
    // phase is its modal phase.
    const bool summarised = S != 0 && A > 0;
    if (summarised) {
        for (int i = 0; i < N; ++i) {
            MY_TArrayAsVector<TGenotIndividual>& D = distinct[i];
            D.quickSortArray();
            // The count copied with the phase is the number of samples that recorded it, from
            // which writeResults prints the phase frequency.
            modal[i] = D[0];
            settings::set_message(
                ("Writing phase Individual #" + std::to_string(i + 1) + "/" + std::to_string(N) + " ")
                    .c_str());
            if (s->StopFlag) return;
        }
    }
    if (s->GibbsOutputGamPhase && s->PhaseOutputFileNames) {
        if (A == 0) {
            // Starts at file 0, since writeResults returns before writing the modal file when
            // nobody is ambiguous.
            for (int f = 0; f <= S && f < s->NumPhaseOutputs; ++f) {
                output_file out(s->PhaseOutputFileNames[f].c_str(), output_mode::append);
                out << "#No ambiguous individuals";
            }
        } else if (summarised) {
            for (int f = 1; f <= S && f < s->NumPhaseOutputs; ++f) {
                output_file out(s->PhaseOutputFileNames[f].c_str(), output_mode::append);
                for (int i = 0; i < N; ++i) {
                    // Each file holds one random draw per individual, weighted by the samples
                    // behind each phase, so the files together reflect how uncertain the phases
                    // are.
                    const TGenotIndividual* d = getRandomPhase(distinct[i], S);
                    out << "\t\t\t" << names[i] << "\t1 \t";
                    write_alleles(out, d->first, false);
                    out << "\n\t\t\t\t" << std::string(11, ' ') << "\t";
                    write_alleles(out, d->second, false);
                    out << "\n";
                }
            }
        }
    }
}

// Writes all L loci, not just those sampled, so that the haplotype fits the input data. Loci left
// out of the chain show their reference allele. The code index k moves on at kept loci only.
void TGenotSample::write_alleles(std::ostream& out, const TGamete& g, bool document) const {
    int k = 0;
    for (int j = 0; j < L; ++j) {
        if (kept[j]) {
            const int code = g.alleles[k++];
            if (code == -1)
                out << missing;
            else
                put_project_text(out, allele_db->loci.table[j]->alleles.table[code]->name, document);
        } else if (reference_alleles[j]) {
            put_project_text(out, reference_alleles[j]->name, document);
        } else {
            // A locus without a reference allele has nothing observed.
            out << missing;
        }
        out << " ";
    }
}

// Collects the distinct gametes of the modal phases in order of first appearance. Each gamete
// either opens an entry with one copy or adds one to an existing entry, so an individual with two
// equal gametes gives two copies. The number is also set on the gamete in modal, which links an
// individual to the list.
void TGenotSample::constructEstimatedHaploDB() {
    estimated_haplotypes.count = 0;
    for (int i = 0; i < N; ++i)
        for (TGamete* g : {&modal[i].first, &modal[i].second}) {
            int at = -1;
            for (int h = 0; h < estimated_haplotypes.count && at < 0; ++h)
                if (estimated_haplotypes[h] == *g) at = h;
            if (at >= 0) {
                g->haplotype_number = at;
                ++estimated_haplotypes[at].copies;
            } else {
                g->copies = 1;
                g->haplotype_number = estimated_haplotypes.count;
                estimated_haplotypes.Add(*g);
            }
        }
}

// Writes the phases as the chain left them, not the modal ones. A missing allele writes nothing,
// and loci left out of the chain are skipped.
void TGenotSample::writeSample(std::ostream& out, TAlleleDB& alleles) {
    const int n = N > 0 && phenotypes.table[0]->gamete1 ? phenotypes.table[0]->gamete1->alleles.count : 0;
    for (int i = 0; i < N; ++i) {
        const TGenotIndividual& x = individuals[i];
        out << x.count << "\t";
        for (const TGamete* g : {&x.first, &x.second}) {
            int k = 0;
            for (int j = 0; j < n && j < alleles.loci.count; ++j) {
                if (!kept[j]) continue;
                const int code = g->alleles[k++];
                if (code >= 0) out << alleles.loci.table[j]->alleles.table[code]->name;
            }
            out << (g == &x.first ? "\n\t" : "\n");
        }
    }
}
