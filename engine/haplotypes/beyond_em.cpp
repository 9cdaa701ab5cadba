// The EM estimate of haplotype frequencies and what runs it (see beyond_em.h): one
// algorithm, its iterations, bootstrap, subsets of loci and section, kept in
// one file of about a thousand lines so that it reads from start to end.
#include "beyond_em.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <ostream>
#include <string>

#include "../datamodel/colout.h"
#include "../datamodel/hashpos.h"
#include "../datamodel/popbase.h"
#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"

// ---------------------------------------------------------------------------
// EMProblem: the iterations

void EMProblem::clear() {
    count.count = homozygous.count = genotypes_end.count = probability.count = 0;
    first.count = second.count = genotype_probability.count = 0;
    freq.count = prev_freq.count = inbreeding_term.count = null_allele.count = 0;
    gene_copies = 0.0;
    individuals = 0;
}

int32_t EMProblem::add_candidate(int32_t null) {
    push_back(freq, 0.0);
    push_back(prev_freq, 0.0);
    push_back(inbreeding_term, 0.0);
    push_back(null_allele, null);
    return freq.count - 1;
}

void EMProblem::add_phenotype(double n, int32_t homozygote) {
    push_back(count, n);
    push_back(homozygous, homozygote);
    push_back(genotypes_end, first.count);
    push_back(probability, 0.0);
}

void EMProblem::add_genotype(int32_t a, int32_t b) {
    push_back(first, a);
    push_back(second, b);
    push_back(genotype_probability, 0.0);
    genotypes_end[genotypes_end.count - 1] = first.count;
}

template <class Next> void EMProblem::set_start(Next next) {
    // Weights 1 + 1000 u: frequencies spread over three orders of magnitude,
    // so that the starts reach the different maxima of the likelihood. A
    // haplotype carrying the recessive allele starts small.
    double total = 0.0;
    for (int32_t c = 0; c < freq.count; ++c) {
        freq[c] = null_allele[c] ? 1.0 : 1.0 + 1000 * next();
        total += freq[c];
    }
    for (int32_t c = 0; c < freq.count; ++c) {
        freq[c] /= total;
        prev_freq[c] = freq[c];
    }
}

void EMProblem::random_start(int32_t& seed) {
    set_start([&seed] { return ran3(&seed); });
}

int32_t EMProblem::start_draws() const {
    int32_t n = 0;
    for (int32_t c = 0; c < null_allele.count; ++c)
        n += null_allele[c] ? 0 : 1;
    return n;
}

double EMProblem::inbreeding_step(double F) {
    // Homozygous phenotypes that share a haplotype add their individuals
    // homozygous by descent into its one term, as T adds them.
    int32_t begin = 0;
    for (int32_t k = 0; k < count.count; begin = genotypes_end[k++])
        if (homozygous[k]) inbreeding_term[first[begin]] = 0.0;
    double T = 0.0;
    begin = 0;
    for (int32_t k = 0; k < count.count; begin = genotypes_end[k++]) {
        if (!homozygous[k]) continue;
        const int32_t h = first[begin];
        const double p = freq[h];
        const double G = count[k] * F / ((1.0 - F) * p + F);
        inbreeding_term[h] += G;
        T += G;
    }
    return T;
}

void EMProblem::expectation(bool with_inbreeding, double F) {
    int32_t begin = 0;
    for (int32_t k = 0; k < count.count; ++k) {
        const int32_t end = genotypes_end[k];
        if (homozygous[k]) {
            const double p = freq[second[begin]];
            const double v = with_inbreeding ? p * p * (1.0 - F) + p * F : p * p;
            genotype_probability[begin] = v;
            probability[k] = v;
        } else {
            double sum = 0.0;
            for (int32_t g = begin; g < end; ++g) {
                const double p1 = freq[first[g]];
                double v;
                if (first[g] == second[g])
                    v = with_inbreeding ? p1 * p1 * (1.0 - F) + p1 * F : p1 * p1;
                else
                    v = with_inbreeding ? 2.0 * (1.0 - F) * p1 * freq[second[g]] : 2.0 * p1 * freq[second[g]];
                genotype_probability[g] = v;
                sum += v;
            }
            probability[k] = sum;
        }
        begin = end;
    }
}

void EMProblem::maximisation() {
    for (int32_t c = 0; c < freq.count; ++c)
        freq[c] = 0.0;
    int32_t begin = 0;
    for (int32_t k = 0; k < count.count; ++k) {
        const int32_t end = genotypes_end[k];
        const double n = count[k];
        if (homozygous[k]) {
            freq[first[begin]] += 2.0 * n;
        } else if (end - begin < 2) {
            freq[first[begin]] += n;
            freq[second[begin]] += n;
        } else if (probability[k] > 0.0) {
            for (int32_t g = begin; g < end; ++g) {
                const double w = n * (genotype_probability[g] / probability[k]);
                freq[first[g]] += w;
                freq[second[g]] += w;
            }
        }
        begin = end;
    }
}

double EMProblem::normalise(bool with_inbreeding, double T) {
    double moved = 0.0;
    const double d = with_inbreeding ? gene_copies - T : gene_copies;
    for (int32_t c = 0; c < freq.count; ++c) {
        const double f = with_inbreeding ? (freq[c] - inbreeding_term[c]) / d : freq[c] / d;
        moved += std::fabs(f - prev_freq[c]);
        prev_freq[c] = f;
        freq[c] = f;
    }
    return moved;
}

double EMProblem::ln_likelihood() const {
    double value = 0.0;
    for (int32_t k = 0; k < count.count; ++k) {
        if (!(probability[k] > 0.0)) return impossible_ln_likelihood;
        value += count[k] * std::log(probability[k]);
    }
    return value;
}

void EMProblem::begin_starts() {
    saved = false;
    stopped = false;
    best_ln_likelihood = impossible_ln_likelihood;
    distinct.count = 0;
    if (best_freq.capacity < freq.count) best_freq.Reallocate(freq.count);
    best_freq.count = freq.count;
}

void EMProblem::record_start(double l, double F, double tolerance, bool keep_previous) {
    if (l > best_ln_likelihood) {
        best_ln_likelihood = l;
        for (int32_t c = 0; c < freq.count; ++c)
            best_freq[c] = freq[c];
        if (keep_previous) {
            if (best_prev_freq.capacity < freq.count) best_prev_freq.Reallocate(freq.count);
            best_prev_freq.count = freq.count;
            for (int32_t c = 0; c < freq.count; ++c)
                best_prev_freq[c] = prev_freq[c];
        }
        best_F = F;
        saved = true;
    }
    bool seen = false;
    for (int32_t i = 0; i < distinct.count && !seen; ++i)
        seen = std::fabs(distinct[i] - l) < tolerance;
    if (!seen) push_back(distinct, l);
    last_ln_likelihood = l;
    last_F = F;
}

void EMProblem::restore_best() {
    if (!saved) return;
    for (int32_t c = 0; c < freq.count; ++c)
        freq[c] = best_freq[c];
}

template <class Start, class AfterStart, class StopAsked>
double EMProblem::run_starts(int nInit, int maxIter, double epsilon, int estimateF, double& F, int& nDistinct,
                             Start start, AfterStart after_start, StopAsked stop_asked) {
    const bool with_inbreeding = estimateF != 0;
    const bool estimated = with_inbreeding && F == 0.0;
    const int64_t iterations_between_stop_looks =
        std::max<int64_t>(1, genotypes_between_stop_looks / std::max<int32_t>(1, genotype_count()));
    begin_starts();
    iterations = 0;
    for (int s = 0; s < nInit; ++s) {
        double f = start();
        for (int iteration = 0; iteration < maxIter; ++iteration) {
            if (iteration % iterations_between_stop_looks == iterations_between_stop_looks - 1 &&
                stop_asked())
                break;
            ++iterations;
            double T = 0.0;
            if (with_inbreeding) {
                T = inbreeding_step(f);
                if (estimated && individuals > 0) f = T / individuals;
            }
            expectation(with_inbreeding, f);
            maximisation();
            if (epsilon > normalise(with_inbreeding, T)) break;
        }
        record_start(ln_likelihood(), f, 1e-6, false);
        if (!after_start()) {
            stopped = true;
            return -1000.0;
        }
    }
    nDistinct = distinct.count;
    restore_best();
    if (saved && estimated) F = best_F;
    return best_ln_likelihood;
}

double EMProblem::estimate(settings& s, int nInit, int maxIter, double epsilon, int estimateF, double& F,
                           int& nDistinct) {
    const bool estimated = estimateF != 0 && F == 0.0;
    const double fixed = estimateF != 0 ? F : 0.0;
    int32_t seed = 1;
    int32_t seed_F = 3;
    return run_starts(
        nInit, maxIter, epsilon, estimateF, F, nDistinct,
        [&] {
            random_start(seed);
            return estimated ? ran3(&seed_F) / 3.0 : fixed;
        },
        [&s] {
            settings::global_work_done += 100.0;
            s.print_message();
            return !s.StopFlag;
        },
        [&s] { return s.stop_asked(); });
}

double EMProblem::estimate_from(const double* draws, int nInit, int maxIter, double epsilon, int& nDistinct) {
    double F = 0.0;
    return run_starts(
        nInit, maxIter, epsilon, 0, F, nDistinct,
        [&] {
            set_start([&] { return *draws++; });
            return 0.0;
        },
        [] { return true; }, [] { return false; });
}

double EMProblem::estimate_at(const double* weights, int maxIter, double epsilon) {
    double total = 0.0;
    for (int32_t c = 0; c < freq.count; ++c)
        total += weights[c];
    if (!(total > 0.0)) return impossible_ln_likelihood;
    double F = 0.0;
    int distinct = 0;
    return run_starts(
        1, maxIter, epsilon, 0, F, distinct,
        [&] {
            for (int32_t c = 0; c < freq.count; ++c)
                freq[c] = prev_freq[c] = weights[c] / total;
            return 0.0;
        },
        [] { return true; }, [] { return false; });
}

// ---------------------------------------------------------------------------
// The estimator on the sample's objects

void EMProblem::load(TPhenDB& phenotypes, const TPopHaploDB& candidates, double sample_size) {
    clear();
    taking_part.count = 0;
    TPopHaplotype* const* table = candidates.candidates.table;
    HashedPositions index;
    index.clear(candidates.candidates.count);
    for (int32_t c = 0; c < candidates.candidates.count; ++c) {
        add_candidate(table[c]->recessive);
        freq[c] = table[c]->freq;
        prev_freq[c] = table[c]->prev_freq;
        index.add(hash_pointer(table[c]), c);
    }
    auto position = [&](const TPopHaplotype* h) {
        return index.find(hash_pointer(h), [&](int32_t c) { return table[c] == h; });
    };
    // A phenotype without a genotype (every configuration refused) cannot be
    // explained by any frequencies: it is left out with its gene copies. One
    // of no individual has nothing to explain: its probability would not
    // count, and a haplotype of its own would fall to frequency 0 and take
    // every start's likelihood with it.
    double left_out = 0.0;
    for (int32_t k = 0; k < phenotypes.count; ++k) {
        TPhenotype* p = phenotypes.table[k];
        if (!(p->count > 0.0)) continue;
        bool usable = p->genotypes.count > 0;
        for (int32_t g = 0; g < p->genotypes.count && usable; ++g)
            usable = position(p->genotypes.table[g]->first) >= 0 && position(p->genotypes.table[g]->second) >= 0;
        if (!usable) {
            aos() << "\t\tPhenotype " << p->id << " has no genotype: left out of the EM estimation\n";
            left_out += p->count;
            continue;
        }
        push_back(taking_part, p);
        add_phenotype(p->count, p->homozygous);
        individuals += static_cast<int32_t>(p->count);
        for (int32_t g = 0; g < p->genotypes.count; ++g)
            add_genotype(position(p->genotypes.table[g]->first), position(p->genotypes.table[g]->second));
    }
    gene_copies = sample_size - 2.0 * left_out;
}

void EMProblem::write_back(TPhenDB& phenotypes, TPopHaploDB& candidates, int nInit) {
    if (nInit < 1) return;
    TPopHaplotype* const* table = candidates.candidates.table;
    for (int32_t c = 0; c < candidates.candidates.count; ++c) {
        if (saved || stopped) table[c]->freq = freq[c];
        table[c]->prev_freq = prev_freq[c];
        table[c]->inbreeding_weight = inbreeding_term[c];
    }
    int32_t begin = 0;
    for (int32_t k = 0; k < taking_part.count; ++k) {
        TPhenotype* p = taking_part[k];
        p->prob = probability[k];
        for (int32_t g = 0; g < p->genotypes.count; ++g) {
            TGenotype* genotype = p->genotypes.table[g];
            genotype->exp_freq = genotype_probability[begin + g];
            if (p->prob != 0.0) genotype->rel_freq = genotype->exp_freq / p->prob;
        }
        begin = genotypes_end[k];
    }
    phenotypes.ln_likelihood = last_ln_likelihood;
    // The coefficient that goes with the frequencies left in the candidates.
    phenotypes.inbreeding = saved ? best_F : last_F;
}

namespace {
// The zipper's configurations found from its reference instead of tried one
// by one. In phase mode a configuration keeps the first heterozygous locus
// as read and exchanges, digit by digit, the alleles of the others; it is
// kept when both its haplotypes, cut down to the loci estimated before, are
// reference haplotypes above the minimum frequency. The first haplotype's
// cut r is then a reference haplotype made of the phenotype's alleles (the
// first gamete's at the first heterozygous locus when that locus was
// estimated), the second's is r's complement, and r fixes the digits of the
// estimated heterozygous loci while those of the loci new to the window are
// free. Each such r with every choice of the free digits is one kept
// configuration, so that the work grows with the reference and the window
// instead of with 2^(h-1). The storage is kept from one phenotype to the
// next (one estimation runs at a time).
class CompatiblePhases {
  public:
    // Whether the phenotype's configurations can be found so: phase mode,
    // no number of configurations fixed by an earlier expansion, at least
    // two heterozygous loci, and gametes of one length holding at each
    // position two alleles of one locus.
    bool prepare(const TPhenotype& p, const int* mask, int recessive) {
        if (!p.gamete1 || !p.gamete2 || p.num_configurations != 0) return false;
        const int32_t loci = p.gamete1->alleles.count;
        if (p.gamete2->alleles.count != loci) return false;
        g1 = p.gamete1->alleles.table;
        g2 = p.gamete2->alleles.table;
        int32_t H = 0;
        for (int32_t l = 0; l < loci; ++l) {
            if (!g1[l] || !g2[l] || g1[l]->locus_index != g2[l]->locus_index) return false;
            if (g1[l] != g2[l]) ++H;
        }
        if (H < 2 || (H != loci && recessive != 0)) return false;
        words = (H - 1 + 63) / 64;
        positions.count = digit_of.count = free_digits.count = 0;
        // Digit k - 1 exchanges the k-th heterozygous locus (from 0); the
        // first keeps its phase (fixed) and homozygous loci have none.
        for (int32_t l = 0, k = 0; l < loci; ++l) {
            const bool heterozygous = g1[l] != g2[l];
            const int32_t digit = !heterozygous ? homozygous_locus : k == 0 ? fixed_locus : k - 1;
            if (heterozygous) ++k;
            if (!mask || mask[g1[l]->locus_index]) {
                push_back(positions, l);
                push_back(digit_of, digit);
            } else if (digit >= 0) {
                push_back(free_digits, digit);
            }
        }
        return true;
    }

    // After prepare: the digits of the estimated heterozygous loci that the
    // reference keeps, one pattern per reference haplotype that can be the
    // first haplotype's cut. Returns the configurations they make, held at
    // INT64_MAX.
    int64_t find_patterns(const TPopHaploDB& reference, double minimum) {
        patterns.count = 0;
        int64_t found = 0;
        const int32_t m = positions.count;
        for (int32_t i = 0; i < reference.candidates.count; ++i) {
            const TPopHaplotype* r = reference.candidates.table[i];
            // The look-up finds the first of equal haplotypes.
            if (r->alleles.count != m || !(r->freq > minimum) || reference.find(*r) != r) continue;
            const int32_t at = patterns.count;
            for (int32_t w = 0; w < words; ++w)
                push_back(patterns, uint64_t(0));
            complement.alleles.Flush();
            bool made = true;
            for (int32_t q = 0; q < m && made; ++q) {
                const int32_t l = positions[q];
                TAllele* a = r->alleles.table[q];
                const bool exchanged = a != g1[l];
                made = (a == g1[l] || a == g2[l]) && !(exchanged && digit_of[q] == fixed_locus);
                if (exchanged && digit_of[q] >= 0)
                    patterns[at + digit_of[q] / 64] |= uint64_t(1) << (digit_of[q] % 64);
                complement.alleles.Add(exchanged ? g1[l] : g2[l]);
            }
            const TPopHaplotype* c = made ? reference.find(complement) : nullptr;
            if (!c || !(c->freq > minimum)) {
                patterns.count = at;
                continue;
            }
            ++found;
        }
        complement.alleles.Flush();
        if (found == 0) return 0;
        const int32_t f = free_digits.count;
        return f < 62 && found <= (INT64_MAX >> f) ? found << f : INT64_MAX;
    }

    // After find_patterns (whose count fits the bound): every kept
    // configuration, in counting order.
    TPhenotype::ConfigurationList list() {
        const int32_t f = free_digits.count;
        const int32_t found = patterns.count / words;
        const int32_t total = static_cast<int32_t>(static_cast<int64_t>(found) << f);
        unsorted.count = 0;
        for (int32_t p = 0; p < found; ++p)
            for (int64_t v = 0; v < (int64_t(1) << f); ++v) {
                for (int32_t w = 0; w < words; ++w)
                    push_back(unsorted, patterns[p * words + w]);
                for (int32_t j = 0; j < f; ++j)
                    if ((v >> j) & 1)
                        unsorted[unsorted.count - words + free_digits[j] / 64] |= uint64_t(1)
                                                                                  << (free_digits[j] % 64);
            }
        // Counting order: the highest digits decide.
        order.count = 0;
        for (int32_t c = 0; c < total; ++c)
            push_back(order, c);
        const uint64_t* rows = unsorted.block;
        const int32_t n = words;
        std::sort(order.block, order.block + total, [rows, n](int32_t a, int32_t b) {
            for (int32_t w = n - 1; w >= 0; --w)
                if (rows[a * n + w] != rows[b * n + w]) return rows[a * n + w] < rows[b * n + w];
            return false;
        });
        sorted.count = 0;
        for (int32_t c = 0; c < total; ++c)
            for (int32_t w = 0; w < words; ++w)
                push_back(sorted, rows[order[c] * words + w]);
        return {sorted.block, words, total};
    }

  private:
    static constexpr int32_t homozygous_locus = -1;
    static constexpr int32_t fixed_locus = -2;
    TAllele* const* g1 = nullptr;
    TAllele* const* g2 = nullptr;
    // 64-bit words of a configuration's H - 1 digits.
    int32_t words = 0;
    // The estimated positions of the gametes with their digits, and the
    // digits of the loci new to the window.
    MY_TArrayAsVector<int32_t> positions;
    MY_TArrayAsVector<int32_t> digit_of;
    MY_TArrayAsVector<int32_t> free_digits;
    MY_TArrayAsVector<uint64_t> patterns;
    MY_TArrayAsVector<uint64_t> unsorted;
    MY_TArrayAsVector<uint64_t> sorted;
    MY_TArrayAsVector<int32_t> order;
    TPopHaplotype complement;
};

CompatiblePhases& compatible_phases() {
    static CompatiblePhases phases;
    return phases;
}

// The configurations the expansion of p tries (with a reference, those the
// reference keeps where they can be found from it).
int64_t configurations_of(const TPhenotype& p, int recessive, const TPopHaploDB* reference,
                          const int* lociMask) {
    CompatiblePhases& phases = compatible_phases();
    if (reference && phases.prepare(p, lociMask, recessive)) return phases.find_patterns(*reference, 0.0);
    return p.configuration_count(recessive);
}

// The steps every estimator starts with: identical phenotypes merged when
// the settings ask for it, the genotypes of every phenotype (those
// compatible with the reference when there is one), then the candidates
// reduced to the polymorphic loci when `compact` is set. Before anything is
// built the configurations of all phenotypes are counted: beyond
// max_em_configurations the estimation is refused (message 114 from
// `place`), as the enumeration would run out of memory or time first.
bool build_estimation(Population& sample, TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                      TPopHaploDB* reference, int* lociMask, int compact, const char* place, int& nDistinct) {
    if (s.EMCheckPhenRedundancy) phenotypes.check_pheno_redundancy();
    int64_t configurations = 0;
    for (int32_t k = 0; k < phenotypes.count && configurations <= max_em_configurations; ++k) {
        const int64_t n = configurations_of(*phenotypes.table[k], sample.recessive_EM, reference, lociMask);
        configurations = n > max_em_configurations ? n : configurations + n;
    }
    if (configurations > max_em_configurations) {
        E.error(ERROR, place, 114);
        aos()
            << "\t\tSample \"" << sample.name << "\": its individuals' phases (2^(h-1) for h heterozygous "
            << "loci) make more than the " << max_em_configurations
            << " genotypes one EM estimation takes: not estimated. For many loci the zipper (EMUseZipper=1) "
               "estimates the haplotypes window by window (EMWinSize loci each)\n";
        nDistinct = 0;
        return false;
    }
    for (int32_t k = 0; k < phenotypes.count; ++k) {
        TPhenotype* p = phenotypes.table[k];
        if (reference)
            p->build_compatible_genotypes(*reference, lociMask, candidates, sample.allele_db,
                                          sample.recessive_EM, 0.0);
        else
            p->build_genotypes(candidates, sample.allele_db, sample.recessive_EM, false);
    }
    if (compact) candidates.compact(sample.allele_db, sample.profile.MissingData);
    return true;
}

// The zipper's look-up: a configuration is kept when both its haplotypes,
// cut down to the loci already estimated, were estimated with a frequency
// above the minimum. The cut haplotypes are kept from one configuration to
// the next so that the look-up allocates nothing (one estimation runs at a
// time).
struct CompatibleLookUp {
    TPopHaploDB* reference = nullptr;
    const int* mask = nullptr;
    double minimum = 0.0;
    TPopHaplotype cut1;
    TPopHaplotype cut2;
};

void cut_down(const TPopHaplotype& w, const int* mask, TPopHaplotype& cut) {
    cut.alleles.Flush();
    for (int32_t l = 0; l < w.alleles.count; ++l) {
        TAllele* a = w.alleles.table[l];
        if (a && (!mask || mask[a->locus_index])) cut.alleles.Add(a);
    }
}

bool compatible_configuration(const TPopHaplotype& w1, const TPopHaplotype& w2, void* context) {
    CompatibleLookUp& look = *static_cast<CompatibleLookUp*>(context);
    cut_down(w1, look.mask, look.cut1);
    cut_down(w2, look.mask, look.cut2);
    const TPopHaplotype* r1 = look.reference->find(look.cut1);
    const TPopHaplotype* r2 = look.reference->find(look.cut2);
    return r1 && r2 && r1->freq > look.minimum && r2->freq > look.minimum;
}
} // namespace

void TPhenotype::build_compatible_genotypes(TPopHaploDB& reference, int* lociMask, TPopHaploDB& candidates,
                                            TAlleleDB* alleles, const int& recessive,
                                            const double& minFrequency) {
    const ExpansionPlaces places{"TPhenotype::build_compatible_genotypes()",
                                 "TPhenotype::build_compatible_genotypes()"};
    CompatiblePhases& phases = compatible_phases();
    if (phases.prepare(*this, lociMask, recessive)) {
        // Found from the reference: within the bound of an estimation, which
        // counted them before.
        if (phases.find_patterns(reference, minFrequency) > max_em_configurations) {
            E.error(ERROR, places.refusal, 114);
            return;
        }
        const ConfigurationList listed = phases.list();
        expand_configurations(candidates, alleles, recessive, false, places, nullptr, nullptr, &listed);
        return;
    }
    static CompatibleLookUp look;
    look.reference = &reference;
    look.mask = lociMask;
    look.minimum = minFrequency;
    expand_configurations(candidates, alleles, recessive, false, places, compatible_configuration, &look);
    // No pointer into this sample's alleles outlives the call.
    look.cut1.alleles.Flush();
    look.cut2.alleles.Flush();
}

double Population::calc_ML_hapl_freq_hill95_LD(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                                               int& nDistinct, const int& estimateF, double& F,
                                               TPopHaploDB* reference, int* lociMask, const int& compact,
                                               const int& nInit, const int& maxIter, const double& epsilon) {
    if (s.StopFlag) return -1000.0;
    if (!build_estimation(*this, phenotypes, candidates, s, reference, lociMask, compact,
                          "Population::calc_ML_hapl_freq_hill95_LD()", nDistinct))
        return impossible_ln_likelihood;
    EMProblem problem;
    double best;
    try {
        problem.load(phenotypes, candidates, sample_size);
        best = problem.estimate(s, nInit, maxIter, epsilon, estimateF, F, nDistinct);
    } catch (const std::bad_alloc&) {
        E.error(MEMORY, "Population::calc_ML_hapl_freq_hill95_LD()", 0);
        return -1000.0;
    }
    problem.write_back(phenotypes, candidates, nInit);
    return best;
}

double Population::calc_ML_hapl_freq_hill95_LD(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                                               int& nDistinct, const int& estimateF, double& F,
                                               const int& compact, const int& nInit, const int& maxIter,
                                               const double& epsilon) {
    return calc_ML_hapl_freq_hill95_LD(phenotypes, candidates, s, nDistinct, estimateF, F, nullptr, nullptr,
                                       compact, nInit, maxIter, epsilon);
}

// ---------------------------------------------------------------------------
// Bootstrap standard deviations

void Population::calc_sd_hapl_freq(TPhenDB& phenotypes, TPopHaploDB& estimates, settings& s, const int&,
                                   const int& nBoot, const int& maxIter, const double& epsilon) {
    // A parametric bootstrap: each replicate draws as many individuals as the
    // sample has from the estimated frequencies (both gametes independently,
    // that is under Hardy-Weinberg proportions) and estimates them again
    // without inbreeding.
    TPopHaploDB replicate;
    const int n = phenotypes.nb_individuals();
    for (int b = 0; b < nBoot; ++b) {
        // A stopped bootstrap leaves s.d.'s that its callers do not write.
        if (s.stop_asked()) return;
        TPhenDB drawn(n, estimates);
        double everything = 2.0;
        replicate.cleanDB(everything);
        drawn.convert_freq_to_real();
        int distinct = 0;
        double F = 0.0;
        calc_ML_hapl_freq_hill95_LD(drawn, replicate, s, distinct, 0, F, nullptr, nullptr, 0,
                                    s.NumInitCondBootstrapEM, maxIter, epsilon);
        estimates.sums_hapl_frequencies(replicate, 1e-7);
    }
    estimates.calc_sd(nBoot);
}

// ---------------------------------------------------------------------------
// Estimates that reach no likelihood

const char* no_estimate(const Population& sample, double l, int distinct, const TPhenDB& phenotypes,
                        const char* place, const char* what) {
    if (l > impossible_ln_likelihood) return nullptr;
    if (distinct == 0)
        return "No estimation: the phenotypes expand into more genotypes than one estimation takes "
               "(EMUseZipper=1 estimates many loci window by window)";
    // The probabilities the last start left: an individual it could not
    // explain names the cause (an inbreeding coefficient of 1 leaves a
    // heterozygote none).
    E.error(ERROR, place, 117);
    aos() << "\t\tSample \"" << sample.name << "\", " << what
          << ": no initial condition of the EM algorithm reached a finite likelihood";
    for (int32_t k = 0; k < phenotypes.count; ++k) {
        const TPhenotype* p = phenotypes.table[k];
        if (p->count > 0.0 && p->genotypes.count > 0 && !(p->prob > 0.0)) {
            aos() << " (individual \"" << p->id << "\" has probability 0)";
            break;
        }
    }
    aos() << "\n";
    return "No estimation: no initial condition of the EM algorithm reached a finite likelihood";
}

// ---------------------------------------------------------------------------
// Estimates of subsets of loci

void Population::calc_subset_hapl_freq(std::ostream& out, const int* subset, const TPhenDB& phenotypes,
                                       settings& s, const int& nInit, const int& nBoot, const int& maxIter,
                                       const double& epsilon) {
    TPhenDB restricted(phenotypes.count, 10);
    restricted.create_temp_PhenDB(subset, phenotypes);
    TPopHaploDB estimates;
    int distinct = 0;
    double F = 0.0;
    const double l = calc_ML_hapl_freq_hill95_LD(restricted, estimates, s, distinct, 0, F, nullptr, nullptr,
                                                 0, nInit, maxIter, epsilon);
    if (s.StopFlag) return;

    const int k = subset[0];
    std::string loci = k < 2 ? "locus " : "loci ";
    for (int m = 1; m <= k; ++m)
        loci += (m > 1 ? " and " : "") + std::to_string(subset[m] + 1);
    const char* missing =
        no_estimate(*this, l, distinct, restricted, "Population::calc_subset_hapl_freq()", loci.c_str());
    // A bootstrap draws from estimated frequencies.
    if (!missing) calc_sd_hapl_freq(restricted, estimates, s, nInit, nBoot, maxIter, 1e-7);
    if (s.StopFlag) return;

    out << "Allele frequencies for ";
    if (k < 2) {
        out << "the locus " << subset[1] + 1 << "\n--------------------------------\n";
    } else {
        out << "the pair of loci( ";
        for (int m = 1; m <= k; ++m)
            out << (m > 1 ? " , " : "") << subset[m] + 1;
        out << " )\n"
            << "---------------------------------------\n";
    }
    if (missing) {
        out << "\n" << missing << "\n\n\n";
        return;
    }
    out << "\nNo. of gene copies in sample                : " << static_cast<int>(sample_size) << "\n"
        << "No. of random initial conditions for EM     : " << nInit << "\n";
    if (nBoot)
        out << "No. of bootstrap replicates                 : " << nBoot << std::endl;
    else
        out << "No bootstrap confidence interval estimation" << std::endl;
    out << "No. of different maximum likelihoods found  : " << distinct << "\n"
        << "Epsilon value for stopping iterations       : ";
    out.setf(std::ios::scientific);
    put_in_stream_format(out, s.EpsilonValue);
    out << "\n"
        << "Logarithm of the sample maximum-likelihood  : ";
    out.setf(std::ios::fixed);
    put_in_stream_format(out, l);
    out << "\n";
    estimates.print(out, 1, s.FrequencyThreshold);
    out << "\n\n";
}

void Population::calc_all_pairs(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& nInit,
                                const int& nBoot, const int& maxIter, const double& epsilon) {
    const int L = phenotypes.num_loci();
    for (int i = 1; i < L; ++i)
        for (int j = 0; j < i; ++j) {
            if (s.stop_asked()) return;
            const int pair[3] = {2, j, i};
            calc_subset_hapl_freq(out, pair, phenotypes, s, nInit, nBoot, maxIter, epsilon);
        }
}

void Population::calc_all_sites(std::ostream& out, const TPhenDB& phenotypes, settings& s, const int& nInit,
                                const int& nBoot, const int& maxIter, const double& epsilon) {
    const int L = phenotypes.num_loci();
    for (int i = 0; i < L; ++i) {
        if (s.stop_asked()) return;
        const int locus[2] = {1, i};
        calc_subset_hapl_freq(out, locus, phenotypes, s, nInit, nBoot, maxIter, epsilon);
    }
}

// ---------------------------------------------------------------------------
// The EM section of a sample

namespace {
const char* const section_place = "PopGenetics::comp_gam_phase_EM()";

// The parameters of the section, copied from the settings on entry; what an
// estimation writes into them (an estimated inbreeding coefficient, the
// number of distinct maxima) is what the next one receives.
struct EMParameters {
    explicit EMParameters(const settings& s)
        : compact(s.CompactHaplotypeDataBaseEM), F(s.EMInbreedingFixedVal), starts(s.InitialConditionsEM),
          iterations(s.MaximumNumOfIterationsEM), epsilon(s.EpsilonValue),
          replicates(s.NumBootstrapReplicatesEM), estimateF(s.EMEstimateInbreedingCoeff) {}
    int compact;
    double F;
    int starts;
    int iterations;
    double epsilon;
    int replicates;
    int estimateF;
    int distinct = 0;
};

// A block's title between rules of its length.
void put_framed(std::ostream& out, const std::string& title) {
    const std::string rule(title.size(), '-');
    out << "\n" << rule << "\n" << title << "\n" << rule << "\n";
}

// The lines every estimate block of the section begins with.
void put_estimate_heading(std::ostream& out, const settings& s, double gene_copies, int distinct) {
    out << "No. of gene copies in sample                : ";
    put_in_stream_format(out, gene_copies);
    out << "\n"
        << "No. of random initial conditions for EM     : " << s.InitialConditionsEM << "\n"
        << "No. of different maximum likelihoods found  : " << distinct << "\n"
        << "Epsilon value for stopping iterations       : ";
    out.setf(std::ios::scientific);
    put_in_stream_format(out, s.EpsilonValue);
    out << "\n";
}

void put_inbreeding(std::ostream& out, const settings& s, double F) {
    if (!s.EMEstimateInbreedingCoeff) return;
    out << "Inbreeding coefficient                      : ";
    put_in_stream_format(out, F);
    out << "\n";
}

// The lists of one locus order of the zipper: the phenotypes and candidates
// of its current window and of the next one.
struct ZipperLists {
    TPhenDB current;
    TPhenDB next;
    TPopHaploDB current_candidates;
    TPopHaploDB next_candidates;

    void empty() {
        current.Flush();
        next.Flush();
        current_candidates.empty();
        next_candidates.empty();
    }
};

// Zeros, or 0, 1, ..., n - 1.
void fill_loci(MY_TArrayAsVector<int>& a, int n, bool numbered) {
    if (a.capacity < n + 1) a.Reallocate(n + 1);
    a.count = n;
    for (int i = 0; i < n; ++i)
        a[i] = numbered ? i : 0;
}
} // namespace

void report_em_keys_below_one(const char* place, std::initializer_list<SettingsKeyValue> keys) {
    // The message says what the EM needs; the line says which keys of the
    // settings file fell short.
    aos() << "\tSettings keys below 1:";
    const char* separator = " ";
    for (const SettingsKeyValue& k : keys) {
        if (k.value >= 1) continue;
        aos() << separator << k.key << " = " << k.value;
        separator = ", ";
    }
    aos() << std::endl;
    E.error(ERROR, place, 211);
}

int PopGenetics::comp_gam_phase_EM(settings& s) {
    const bool Z = s.EMUseZipper == 1;
    const bool H = s.ComputeAllHaplotypesEM != 0;
    const bool A = s.ComputeAllAllelesEM != 0;
    bool zipper = Z && H;
    bool conventional = H && (A || !Z);
    if (!zipper && !conventional && !A) return 1;

    std::ostream null_stream(nullptr);
    std::ostream& out = s.ResultFile ? *s.ResultFile : null_stream;
    EMParameters em(s);
    // An EM without a start or without an iteration estimates nothing: it
    // would print the no-estimate sentinel as its likelihood and the
    // untouched counts as frequencies.
    if (em.starts < 1 || em.iterations < 1) {
        report_em_keys_below_one(
            section_place, {{"InitialConditionsEM", em.starts}, {"MaximumNumOfIterationsEM", em.iterations}});
        out << "\n"
            << "No estimation: the EM algorithm needs at least one initial condition and one iteration"
            << "\n";
        return 1;
    }
    // Nor can a bootstrap replicate be estimated without a start of its own:
    // the standard deviations are then not computed.
    if (em.replicates > 0 && s.NumInitCondBootstrapEM < 1) {
        report_em_keys_below_one(section_place, {{"NumInitCondBootstrapEM", s.NumInitCondBootstrapEM}});
        em.replicates = 0;
    }
    // Nor is a replicate drawn whose individuals would be too many.
    if (const int individuals = em.replicates > 0 ? phenotypes.nb_individuals() : 0;
        individuals > max_bootstrap_individuals) {
        const std::string why = "the " + std::to_string(individuals) + " individuals of sample \"" +
                                name.c_str() + "\" are more than a bootstrap replicate draws (" +
                                std::to_string(max_bootstrap_individuals) + ")";
        E.error(WARNING, section_place, 179);
        aos() << "\t\tNo bootstrap of the EM estimates: " << why << std::endl;
        out << "\nStandard deviations not computed: " << why << "\n";
        em.replicates = 0;
    }

    const int L = phenotypes.num_loci();
    const int W = s.EMWinSize;
    if (zipper && (W < 1 || W > L || s.EMNumZipRandOrders < 0)) {
        // No window of that size fits the loci: the one-pass estimate stands
        // in for the zipper's.
        E.error(WARNING, section_place, 118);
        zipper = false;
        conventional = true;
    }

    if (zipper) {
        // Windows of W loci, each estimate restricting the genotypes of the
        // next window to those whose haplotypes on the loci already estimated
        // have a positive frequency; in R random orders of the loci (or the
        // data order), the best likelihood wins. The estimates weigh each
        // phenotype by its count: a class of identical individuals is not
        // split into copies.
        const int R = s.EMNumZipRandOrders ? s.EMNumZipRandOrders : 1;
        const int windows = L / W;
        aos() << "\t\tComputing ML haplotype frequencies using the EM algorithm...\n";
        MY_TArrayAsVector<int> M, P, O, best_M, best_O;
        fill_loci(best_M, L, false);
        fill_loci(best_O, L, false);
        ZipperLists lists_a, lists_b;
        ZipperLists* work = &lists_a;
        ZipperLists* best_lists = &lists_b;
        bool best_further = false;
        int best_distinct = 0;
        double best = impossible_ln_likelihood;
        // The window at which the last order stopped without an estimate.
        const TPhenDB* failed = nullptr;
        int32_t seed = 1;
        try {
            // Each order looks at the stop: once it is seen, every estimate
            // returns at once, and the orders left would only be shuffled and
            // their windows' tables built, up to billions of them.
            for (int r = 0; r < R && !s.stop_asked(); ++r) {
                work->empty();
                fill_loci(M, L, false);
                fill_loci(P, L, false);
                fill_loci(O, L, true);
                if (s.EMNumZipRandOrders)
                    for (int i = L - 1; i >= 1; --i) {
                        const int j = static_cast<int>(ran3(&seed) * i);
                        const int t = O[i];
                        O[i] = O[j];
                        O[j] = t;
                    }
                for (int k = 0; k < W; ++k)
                    M[O[k]] = P[O[k]] = 1;
                work->current.build_sub_PhenDB(M.block, phenotypes);
                double l = calc_ML_hapl_freq_hill95_LD(work->current, work->current_candidates, s,
                                                       em.distinct, em.estimateF, em.F, nullptr, nullptr, 0,
                                                       em.starts, em.iterations, em.epsilon);
                // A window without an estimate leaves the next nothing to
                // build on: the order has none.
                failed = &work->current;
                for (int J = 1; J < windows && l > impossible_ln_likelihood && !s.StopFlag; ++J) {
                    for (int k = 0; k < W && J * W + k < L; ++k)
                        M[O[J * W + k]] += 1;
                    work->next.build_sub_PhenDB(M.block, phenotypes);
                    l = calc_ML_hapl_freq_hill95_LD(work->next, work->next_candidates, s, em.distinct,
                                                    em.estimateF, em.F, &work->current_candidates, P.block, 0,
                                                    em.starts, em.iterations, em.epsilon);
                    failed = &work->next;
                    for (int k = 0; k < W && J * W + k < L; ++k)
                        P[O[J * W + k]] += 1;
                    // The estimate of this window is the reference of the
                    // next; the next list keeps the shorter candidates of
                    // earlier windows, which belong to no genotype and fall
                    // to frequency 0 at the first iteration.
                    work->current_candidates = work->next_candidates;
                }
                if (l > best) {
                    best = l;
                    best_distinct = em.distinct;
                    best_further = windows > 1;
                    for (int i = 0; i < L; ++i) {
                        best_M[i] = M[i];
                        best_O[i] = O[i];
                    }
                    ZipperLists* t = best_lists;
                    best_lists = work;
                    work = t;
                }
            }
        } catch (const std::bad_alloc&) {
            E.error(MEMORY, section_place, 0);
            return 0;
        }
        // A stopped estimate is the best of the orders and starts it got to:
        // nothing of it is written.
        if (s.StopFlag) return -1000;
        // No order reached an estimate: the last one's window says why (its
        // lists were not exchanged for a best order's).
        const char* missing = best > impossible_ln_likelihood ? nullptr
                                                              : no_estimate(*this, best, em.distinct, *failed,
                                                                            section_place, "zipper windows");
        if (s.OutputResults && missing) {
            put_framed(out, "Zipper version of the EM algorithm");
            out << missing << "\n";
            aos() << "\t\tdone." << std::endl;
        } else if (s.OutputResults) {
            put_framed(out, "Zipper version of the EM algorithm");
            TPhenDB& best_phenotypes = best_further ? best_lists->next : best_lists->current;
            TPopHaploDB& best_candidates =
                best_further ? best_lists->next_candidates : best_lists->current_candidates;
            put_estimate_heading(out, s, sample_size, best_distinct);
            out << "\nWindow size for zipper EM                   : " << W << "\n"
                << "Number or loci order                        : " << R << "\n"
                << "Loci within window                          : ";
            for (int k = 0; k < L; ++k)
                if (best_M[best_O[k]]) out << best_O[k] + 1 << " ";
            out << "\n"
                << "LogLhood  : ";
            out.setf(std::ios::fixed);
            out.precision(10);
            put_in_stream_format(out, best);
            out << "\n";
            put_inbreeding(out, s, best_phenotypes.inbreeding);
            aos() << "\t\tdone." << std::endl;
            best_candidates.print(out, 1, s.FrequencyThreshold);
            out << "\n//------------------------------------------------------\n\n";
            best_phenotypes.printGenotypeFrequencies(out, s.FrequencyThreshold);
        }
        // The zipper's estimate is not kept; the one-pass estimate that
        // follows starts from the whole phenotypes, uncompacted.
        em.compact = 0;
    }

    if (conventional) {
        const double l =
            calc_ML_hapl_freq_hill95_LD(phenotypes, candidates, s, em.distinct, em.estimateF, em.F, nullptr,
                                        nullptr, em.compact, em.starts, em.iterations, em.epsilon);
        // Nor after a stop, which leaves the best of the starts made so far.
        if (s.StopFlag) return -1000;
        // Without an estimate nothing of it is written: no likelihood, no
        // standard deviation, no table.
        const char* missing = no_estimate(*this, l, em.distinct, phenotypes, section_place, "all loci");
        if (s.OutputResults) {
            put_framed(out, "Conventional EM algorithm  (one pass)");
            if (missing) {
                out << missing << "\n";
            } else {
                put_estimate_heading(out, s, sample_size, em.distinct);
                out << "LogLHood  : ";
                out.setf(std::ios::fixed);
                out.setf(std::ios::showpoint);
                out.setf(std::ios::right);
                out.precision(10);
                put_in_stream_format(out, l);
                out << "\n\n";
                References(out, CitationKeys::EMHaplotypeFrequencies);
                out << "\n";
                put_inbreeding(out, s, phenotypes.inbreeding);
            }
            aos() << "\t\tdone." << std::endl;
        }
        if (!missing) {
            if (em.replicates) {
                out << "No. of bootstraps for generating s.d.'s      : " << em.replicates << "\n";
                settings::set_message("Computing ML hapl. freq. standard deviations ...");
                s.print_message();
                if (s.StopFlag) return -1000;
                aos() << "\t\tComputing ML haplotype frequencies standard deviations ...\n";
                calc_sd_hapl_freq(phenotypes, candidates, s, em.starts, em.replicates, em.iterations, 1e-7);
                if (s.StopFlag) return -1000;
                aos() << "\t\tdone !" << std::endl;
            } else {
                out << "Standard deviations not computed "
                    << "\n";
            }
            candidates.print(out, 1, s.FrequencyThreshold);
            phenotypes.printGenotypeFrequencies(out, s.FrequencyThreshold);
        }
        if (s.ComputeAllSubHaplotypesEM) {
            settings::set_message("Computing bi-locus haplotype ML frequencies ...");
            s.print_message();
            if (s.StopFlag) return -1000;
            out << " \n \n*************************************************************"
                << " \n\nBi-locus ML haplotype frequencies : \n\n"
                << "(" << em.replicates << " bootstrap replicates)"
                << "\n";
            aos() << "\t\tAnalyzing all pairs of loci...\n";
            calc_all_pairs(out, phenotypes, s, s.InitialConditionsEM, em.replicates,
                           s.MaximumNumOfIterationsEM, s.EpsilonValue);
            aos() << "\t\tdone !" << std::endl;
        }
    }

    if (A) {
        out << " \n \n*************************************************************"
            << " \n\nAllele frequencies : \n\n"
            << "(" << em.replicates << " bootstrap replicates)\n";
        aos() << "\t\tAnalyzing all loci...\n";
        calc_all_sites(out, phenotypes, s, s.InitialConditionsEM, em.replicates, s.MaximumNumOfIterationsEM,
                       s.EpsilonValue);
        aos() << "\t\tdone !" << std::endl;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Estimator variants that no analysis calls

namespace {
// The log-likelihood of the phenotypes that have genotypes (the others take
// no part in any estimator), from their probabilities.
double ln_likelihood_of(TPhenDB& phenotypes) {
    double value = 0.0;
    for (int32_t k = 0; k < phenotypes.count; ++k) {
        const TPhenotype* p = phenotypes.table[k];
        if (p->genotypes.count == 0) continue;
        if (!(p->prob > 0.0)) return impossible_ln_likelihood;
        value += p->count * std::log(p->prob);
    }
    phenotypes.ln_likelihood = value;
    return value;
}

double allele_product(const TPopHaplotype& h) {
    double product = 1.0;
    for (int32_t l = 0; l < h.alleles.count; ++l)
        product *= h.alleles.table[l]->exp_freq;
    return product;
}

// The best start's frequencies into the candidates (and their previous
// frequencies when they were saved too).
void write_best(const EMProblem& record, TPopHaploDB& candidates, bool with_previous) {
    if (!record.saved) return;
    for (int32_t c = 0; c < candidates.candidates.count; ++c) {
        candidates.candidates.table[c]->freq = record.best_freq[c];
        if (with_previous) candidates.candidates.table[c]->prev_freq = record.best_prev_freq[c];
    }
}

// An EMProblem that only records the starts of an estimator iterating on
// the objects: one slot per candidate for the saved frequencies.
void record_candidates(EMProblem& record, const TPopHaploDB& candidates) {
    record.clear();
    for (int32_t c = 0; c < candidates.candidates.count; ++c)
        record.add_candidate(0);
    record.begin_starts();
}

void copy_frequencies(EMProblem& record, const TPopHaploDB& candidates) {
    for (int32_t c = 0; c < candidates.candidates.count; ++c) {
        record.freq[c] = candidates.candidates.table[c]->freq;
        record.prev_freq[c] = candidates.candidates.table[c]->prev_freq;
    }
}

// Progress of the earlier estimators: e^k work units per start, k the loci of
// the first candidate. True when the stop flag is set.
bool start_done(settings& s, const TPopHaploDB& candidates) {
    const int loci = candidates.candidates.count ? candidates.candidates.table[0]->alleles.count : 0;
    settings::global_work_done += std::exp(static_cast<double>(loci));
    s.print_message();
    return s.StopFlag != 0;
}
} // namespace

double Population::calc_ML_hapl_freq_hill95_LE(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                                               int& nDistinct, const int& estimateF, double& F,
                                               TPopHaploDB* reference, int* lociMask, const int& compact,
                                               const int& nInit, const int& maxIter, const double& epsilon) {
    // Linkage equilibrium: the EM runs on the allele frequencies, each
    // haplotype's frequency being the product of those of its alleles.
    if (s.StopFlag || !allele_db) return -1000.0;
    if (!build_estimation(*this, phenotypes, candidates, s, reference, lociMask, compact,
                          "Population::calc_ML_hapl_freq_hill95_LE()", nDistinct))
        return impossible_ln_likelihood;
    allele_db->create_pop_freq_vector(2);
    // Observed gene copies of every allele: the alleles as typed, which the
    // first genotype of a phenotype holds.
    for (int32_t k = 0; k < phenotypes.count; ++k) {
        const TPhenotype* p = phenotypes.table[k];
        if (p->genotypes.count == 0) continue;
        const TGenotype* g = p->genotypes.table[0];
        for (const TPopHaplotype* h : {g->first, g->second})
            for (int32_t l = 0; l < h->alleles.count; ++l)
                if (h->alleles.table[l]->pop_freqs) h->alleles.table[l]->pop_freqs[0] += p->count;
    }
    const bool with_inbreeding = estimateF != 0;
    const bool estimated = with_inbreeding && F == 0.0;
    const double N = sample_size;
    const int n = phenotypes.nb_individuals();
    EMProblem record;
    record_candidates(record, candidates);
    int32_t seed_F = 3;
    for (int start = 0; start < nInit; ++start) {
        allele_db->assign_rand_exp_freq();
        double f = estimated ? ran3(&seed_F) / 3.0 : with_inbreeding ? F : 0.0;
        for (int iteration = 0; iteration < maxIter; ++iteration) {
            double T = 0.0;
            if (with_inbreeding) {
                for (int32_t k = 0; k < phenotypes.count; ++k) {
                    TPhenotype* p = phenotypes.table[k];
                    if (!p->homozygous || p->genotypes.count == 0) continue;
                    TPopHaplotype* h = p->genotypes.table[0]->first;
                    const double P = allele_product(*h);
                    const double G = p->count * f / (P * (1.0 - f) + f);
                    h->inbreeding_weight = G;
                    for (int32_t l = 0; l < h->alleles.count; ++l)
                        h->alleles.table[l]->ibd_accumulator += G;
                    T += G;
                }
                if (estimated && n > 0) f = T / n;
            }
            // N - T not positive leaves the frequencies as they are and
            // answers -1, below any epsilon.
            if (!(allele_db->update_all_freq_with_inbreeding(N - T) >= epsilon)) break;
        }
        candidates.comp_link_equil_hapl_freq();
        for (int32_t k = 0; k < phenotypes.count; ++k) {
            TPhenotype* p = phenotypes.table[k];
            if (p->genotypes.count == 0) continue;
            const TGenotype* g = p->genotypes.table[0];
            if (p->homozygous) {
                const double P = allele_product(*g->first);
                p->prob = f * P + P * P * (1.0 - f);
                continue;
            }
            double prob = 1.0 - f;
            const int32_t loci = g->first->alleles.count;
            for (int32_t l = 0; l < loci && l < g->second->alleles.count; ++l) {
                const TAllele* a = g->first->alleles.table[l];
                const TAllele* b = g->second->alleles.table[l];
                prob *= a->exp_freq * b->exp_freq * (a == b ? 1.0 : 2.0);
            }
            p->prob = prob;
        }
        copy_frequencies(record, candidates);
        record.record_start(ln_likelihood_of(phenotypes), f, 1e-6, false);
        phenotypes.inbreeding = f;
    }
    nDistinct = record.distinct_count();
    write_best(record, candidates, false);
    allele_db->flush_pop_freq_vector();
    return record.best_ln_likelihood;
}

double Population::calc_ML_hapl_freq_HWD_LE(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                                            int& nDistinct, const int& estimateF, double& F,
                                            const int& compact, const int& nInit, const int& maxIter,
                                            const double& epsilon) {
    return calc_ML_hapl_freq_hill95_LE(phenotypes, candidates, s, nDistinct, estimateF, F, nullptr, nullptr,
                                       compact, nInit, maxIter, epsilon);
}

double Population::calc_ML_hapl_freq_HWD_LD(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                                            int& nDistinct, const int& estimateF, double& F,
                                            const int& compact, const int& nInit, const int& maxIter,
                                            const double& epsilon) {
    // The inbreeding coefficient is the root of S(x) = n, S(x) the sum over
    // the haplotypes of homozygotes of c / (p + (1 - p) x), found by the
    // secant method; frequencies by the EM otherwise.
    if (s.StopFlag) return -1000.0;
    if (!build_estimation(*this, phenotypes, candidates, s, nullptr, nullptr, compact,
                          "Population::calc_ML_hapl_freq_HWD_LD()", nDistinct))
        return impossible_ln_likelihood;
    EMProblem problem;
    problem.load(phenotypes, candidates, sample_size);
    // Homozygotes per candidate, the phenotypes sharing a haplotype added up
    // as H adds them.
    MY_TArrayAsVector<double> homozygotes(problem.candidate_count(), 10);
    homozygotes.count = problem.candidate_count();
    int H = 0;
    for (int32_t k = 0, begin = 0; k < problem.phenotype_count(); begin = problem.genotypes_end[k++]) {
        if (!problem.homozygous[k]) continue;
        const int c = static_cast<int>(problem.count[k]);
        homozygotes[problem.first[begin]] += c;
        H += c;
    }
    const int n = problem.individuals;
    auto S = [&](double x) {
        double sum = 0.0;
        for (int32_t c = 0; c < problem.candidate_count(); ++c)
            if (homozygotes[c] != 0.0)
                sum += homozygotes[c] / (problem.freq[c] + (1.0 - problem.freq[c]) * x);
        return sum;
    };
    auto smallest = [&]() {
        double m = 1.0;
        for (int32_t c = 0; c < problem.candidate_count(); ++c)
            if (problem.freq[c] < m) m = problem.freq[c];
        return m;
    };
    const bool with_inbreeding = estimateF != 0;
    const bool inbreeding_steps = with_inbreeding && H != 0;
    const bool estimated = with_inbreeding && F == 0.0;
    problem.begin_starts();
    int32_t seed = 1;
    int32_t seed_F = 3;
    for (int start = 0; start < nInit; ++start) {
        problem.random_start(seed);
        double f = estimated ? (H ? ran3(&seed_F) / 3.0 : 0.0) : estimateF ? F : 0.0;
        double m = smallest();
        for (int iteration = 0; iteration < maxIter; ++iteration) {
            double T = 0.0;
            if (inbreeding_steps) {
                if (estimated) {
                    // x stays above B = -m / (1 - m), where p + (1 - p) x
                    // would vanish for the smallest frequency.
                    const double B = -m / (1.0 - m);
                    double x1 = f;
                    double x2 = S(x1) >= n ? x1 + 0.5 : x1 - 0.5;
                    if (x2 < B) x2 = B + 0.001;
                    for (int step = 0; step < 100; ++step) {
                        const double S1 = S(x1);
                        const double S2 = S(x2);
                        if (S2 == S1) break;
                        double x = x1 - (x1 - x2) * (n - S1) / (S2 - S1);
                        if (x < B) x = B + 0.001;
                        if (std::fabs(n - S(x)) < 1e-5) {
                            f = x;
                            break;
                        }
                        if (std::fabs(x1 - x) > std::fabs(x2 - x))
                            x1 = x;
                        else
                            x2 = x;
                    }
                }
                T = problem.inbreeding_step(f);
            }
            problem.expectation(with_inbreeding, f);
            problem.maximisation();
            const double moved = problem.normalise(with_inbreeding, T);
            m = smallest();
            if (epsilon > moved) break;
        }
        problem.record_start(problem.ln_likelihood(), f, 1e-6, false);
        phenotypes.inbreeding = f;
        if (start_done(s, candidates)) {
            problem.stopped = true;
            problem.write_back(phenotypes, candidates, nInit);
            return -1000.0;
        }
    }
    nDistinct = problem.distinct_count();
    problem.restore_best();
    problem.write_back(phenotypes, candidates, nInit);
    return problem.best_ln_likelihood;
}

double Population::calc_ML_hapl_freq(TPhenDB& phenotypes, TPopHaploDB& candidates, settings& s,
                                     int& nDistinct, const int& compact, const int& nInit, const int& maxIter,
                                     const double& epsilon) {
    // The earlier estimator: the data model's own E and M steps on the
    // objects, without inbreeding.
    if (s.StopFlag) return -1000.0;
    if (!build_estimation(*this, phenotypes, candidates, s, nullptr, nullptr, compact,
                          "Population::calc_ML_hapl_freq()", nDistinct))
        return impossible_ln_likelihood;
    EMProblem record;
    record_candidates(record, candidates);
    double previous_start = impossible_ln_likelihood;
    for (int start = 0; start < nInit; ++start) {
        candidates.assign_rand_init_freq(1000);
        for (int iteration = 1; iteration <= maxIter; ++iteration) {
            phenotypes.update_genotypes();
            // The M step yields expected gene copies; divided by the sample
            // size they become frequencies again, so that the next E step
            // and the log-likelihood read probabilities.
            phenotypes.update_hapl_freq(candidates);
            for (int32_t c = 0; c < candidates.candidates.count; ++c)
                candidates.candidates.table[c]->freq /= sample_size;
            if (candidates.convergence(epsilon)) break;
            // A start that has not converged after 201 iterations gives up
            // when the previous start ended below the best one.
            if (iteration > 201 && start > 0 && previous_start < record.best_ln_likelihood) break;
        }
        const double l = phenotypes.calc_ln_likelihood();
        copy_frequencies(record, candidates);
        record.record_start(l, 0.0, 0.001, true);
        previous_start = l;
        if (start_done(s, candidates)) return -1000.0;
    }
    nDistinct = record.distinct_count();
    write_best(record, candidates, true);
    return record.best_ln_likelihood;
}

void Population::get_profile_lHood(const TPopHaplotype&, const int&, const TPhenDB&, TPopHaploDB&,
                                   const MY_TArrayAsVector<double>&) {}

double TCompGamPhase::compare_phase(std::ostream&) {
    return 1.0;
}

double TCompGamPhase::compare_hapl_freq(std::ostream&) {
    return 1.0;
}
