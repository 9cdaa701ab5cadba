// The genotype assignment test of Paetkau et al. (1995), with Waser and
// Strobeck's (1998) frequency for what a sample lacks: every individual's
// multi-locus genotype scored by its log-likelihood in every sample.
#include <cmath>
#include <iomanip>
#include <new>
#include <ostream>

#include "../datamodel/popbase.h"
#include "../foundation/containers.h"
#include "../project/sample.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../settings/settings_reporter.h"
#include "../settings/xml.h"
#include "diffpop.h"

namespace {
constexpr double ln_095 = -0.05129329438755058;
constexpr double ln2 = 0.69314718055994530942;
// An estimated frequency below this counts as absent.
constexpr double smallest_frequency = 1e-15;
// The convergence threshold of the one-locus estimates: the estimates of a
// single locus are the allele counts, reached in a few iterations.
constexpr double em_epsilon = 1e-7;

using HaplotypeList = MY_TIArrayAsVector<TPopHaplotype>;

std::ostream& rule(std::ostream& out, char c, int n) {
    for (int i = 0; i < n; ++i)
        out << c;
    return out;
}

// The loci that both gametes of every individual of a sample carry.
int common_loci(const Population& p, int loci) {
    for (int e = 0; e < p.phenotypes.count; ++e) {
        const TPhenotype* ph = p.phenotypes.table[e];
        if (!ph->gamete1 || !ph->gamete2) continue;
        if (ph->gamete1->alleles.count < loci) loci = ph->gamete1->alleles.count;
        if (ph->gamete2->alleles.count < loci) loci = ph->gamete2->alleles.count;
    }
    return loci;
}

// Whether some individual of the sample carries a typed allele.
bool has_typed_individual(const Population& p, char missing) {
    for (int e = 0; e < p.phenotypes.count; ++e) {
        const TPhenotype* ph = p.phenotypes.table[e];
        if (!(ph->count > 0.0)) continue;
        for (const TPopHaplotype* g : {ph->gamete1, ph->gamete2})
            for (int l = 0; g && l < g->alleles.count; ++l)
                if (g->alleles.table[l] && !g->alleles.table[l]->is_missing(missing)) return true;
    }
    return false;
}

// The first haplotype of the list equal to h; null when none.
TPopHaplotype* find_equal(const HaplotypeList& list, const TPopHaplotype& h) {
    for (int i = 0; i < list.count; ++i)
        if (*list.table[i] == h) return list.table[i];
    return nullptr;
}
} // namespace

void IndLikelihood::calc_alleles_freqs() {
    static const char* const place = "IndLikelihood::calc_alleles_freqs()";
    const ProfileSettings& profile = samples->profile;
    lacking_sample.clear();
    if (!profile.GenotypicData) return;
    settings& s = *settingsRef;
    const int n = samples->samples.count;
    if (!profile.GameticPhase) {
        TAllele::numPop = n;
        if (n == 0) return;
        TAlleleDB* db = samples->samples.table[0]->allele_db;
        if (!db) return;
        // Vectors left by another analysis (sized for other samples) are
        // replaced: every vector of an allele here is this computation's.
        db->reset_all_pop_freqs();
        TAllele::numPop = n;
        const char missing = profile.MissingData;
        // A locus that some sample has no typed copy of cannot be scored
        // there; it is left out of every value, so that the values of a row
        // rest on the same loci.
        lacking_sample.assign(static_cast<std::size_t>(db->loci.count), -1);
        auto lacks = [&](int l, int i) {
            if (lacking_sample[l] >= 0) return;
            lacking_sample[l] = i;
            E.error(WARNING, place, 208);
            aos() << "\t\tLocus " << l + 1 << " has no typed gene copy in sample \""
                  << samples->samples.table[i]->name
                  << "\": it is left out of every value of the genotype assignment\n";
        };
        TPhenDB one_locus(10, 100);
        TPopHaploDB estimates;
        double everything = 2.0;
        // The alleles typed at the current locus of the current sample.
        MY_TArrayAsVector<TAllele*> met(10, 10);
        for (int i = 0; i < n; ++i) {
            Population& p = *samples->samples.table[i];
            const int loci = common_loci(p, db->loci.count);
            for (int l = 0; l < loci; ++l) {
                // The one-locus EM estimate is made for its random starts
                // alone: every later analysis of the run continues the
                // generator after them. At one locus each genotype is known,
                // so the converged estimate is the gene count, taken below
                // from the typed copies whatever the EM settings (no start, no
                // iteration) and without the missing-data character.
                const int selection[2] = {1, l};
                one_locus.create_temp_PhenDB(selection, p.phenotypes);
                int distinct = 0;
                double F = 0.0;
                p.calc_ML_hapl_freq_hill95_LD(one_locus, estimates, s, distinct, 0, F, nullptr, nullptr, 0,
                                              s.InitialConditionsEM, s.MaximumNumOfIterationsEM, em_epsilon);
                one_locus.Flush();
                estimates.cleanDB(everything);

                double typed = 0.0;
                met.count = 0;
                for (int e = 0; e < p.phenotypes.count; ++e) {
                    const TPhenotype& ph = *p.phenotypes.table[e];
                    if (!ph.gamete1 || !ph.gamete2 || !(ph.count > 0.0)) continue;
                    for (const TPopHaplotype* g : {ph.gamete1, ph.gamete2}) {
                        TAllele* a = g->alleles.table[l];
                        if (!a || a->is_missing(missing)) continue;
                        if (!a->pop_freqs && !a->make_pop_freqs(n)) {
                            E.error(MEMORY, place, 0);
                            return;
                        }
                        if (a->pop_freqs[i] == 0.0) met.Add(a);
                        a->pop_freqs[i] += ph.count;
                        typed += ph.count;
                    }
                }
                if (!(typed > 0.0)) {
                    lacks(l, i);
                    continue;
                }
                for (int k = 0; k < met.count; ++k)
                    met[k]->pop_freqs[i] /= typed;
            }
            for (int l = loci; l < db->loci.count; ++l)
                lacks(l, i);
        }
        return;
    }
    // Known phase: each sample's haplotypes are its individuals' gametes,
    // the first gamete met standing for its haplotype.
    HaplotypeList working(10, 10);
    working.owns_elements = 0;
    for (int i = 0; i < n; ++i) {
        Population& p = *samples->samples.table[i];
        p.candidates.reset_freq();
        working.Flush();
        for (int e = 0; e < p.phenotypes.count; ++e) {
            TPhenotype& ph = *p.phenotypes.table[e];
            for (TPopHaplotype* g : {ph.gamete1, ph.gamete2}) {
                if (!g) continue;
                if (TPopHaplotype* met = find_equal(working, *g)) {
                    met->freq += ph.count;
                } else {
                    working.Add(g);
                    g->freq = ph.count;
                }
            }
        }
        double sum = 0.0;
        for (int h = 0; h < working.count; ++h)
            sum += working.table[h]->freq;
        if (!(sum > 0.0)) {
            E.error(ERROR, place, 170);
            return;
        }
        HaplotypeList& own = *p.candidates.own_haplotypes;
        for (int h = 0; h < working.count; ++h) {
            working.table[h]->freq /= sum;
            own.Add(working.table[h]);
        }
    }
}

void IndLikelihood::calc_alleles_freqs_without_one_individual(const int&, const int&) {
    calc_alleles_freqs();
}

void IndLikelihood::likelihood_in_a_pop(Population* scored) {
    const ProfileSettings& profile = samples->profile;
    if (!profile.GenotypicData) return;
    std::ostream& out = *settingsRef->ResultFile;
    const int n = samples->samples.count;
    const char missing = profile.MissingData;
    auto usable = [&](int l) {
        return l >= static_cast<int>(lacking_sample.size()) ||
               lacking_sample[static_cast<std::size_t>(l)] < 0;
    };
    out << std::fixed << std::showpoint << std::right << std::setprecision(3);
    for (int e = 0; e < scored->phenotypes.count; ++e) {
        const TPhenotype& individual = *scored->phenotypes.table[e];
        out << project_text(individual.id, col_width) << "\t";
        const TPopHaplotype* g1 = individual.gamete1;
        const TPopHaplotype* g2 = individual.gamete2;
        for (int j = 0; j < n; ++j) {
            const Population& in = *samples->samples.table[j];
            // From the sample's individuals (a data line of count k is k
            // of them), not its data lines.
            unseen_freq =
                1.0 - std::exp(ln_095 / (2.0 * static_cast<double>(in.phenotypes.individuals_one_by_one())));
            // A sum of logarithms: the product over hundreds of loci would
            // fall below the smallest double.
            double ln_probability = 0.0;
            if (g1 && g2 && !profile.GameticPhase) {
                auto f = [&](const TAllele* a) {
                    const double x = a && a->pop_freqs && j < a->pop_freq_length ? a->pop_freqs[j] : 0.0;
                    return x >= smallest_frequency ? x : unseen_freq;
                };
                const int loci =
                    g1->alleles.count < g2->alleles.count ? g1->alleles.count : g2->alleles.count;
                for (int l = 0; l < loci; ++l) {
                    const TAllele* a1 = g1->alleles.table[l];
                    const TAllele* a2 = g2->alleles.table[l];
                    // A locus the individual lacks an allele at, or that some
                    // sample lacks, is left out of its values.
                    if (!a1 || !a2 || a1->is_missing(missing) || a2->is_missing(missing) || !usable(l))
                        continue;
                    ln_probability += std::log(f(a1)) + std::log(f(a2));
                    if (a1 != a2) ln_probability += ln2;
                }
            } else if (g1 && g2) {
                const HaplotypeList* own = in.candidates.own_haplotypes;
                auto g = [&](const TPopHaplotype& h) {
                    const TPopHaplotype* met = own ? find_equal(*own, h) : nullptr;
                    return met ? met->freq : unseen_freq;
                };
                ln_probability = std::log(g(*g1)) + std::log(g(*g2));
                if (!(*g1 == *g2)) ln_probability += ln2;
            }
            out << std::setw(col_width) << ln_probability;
        }
        out << "\n";
        out.flush();
    }
}

int IndLikelihood::run() {
    settings& s = *settingsRef;
    std::ostream& out = *s.ResultFile;
    const int n = samples->samples.count;
    // The own-haplotype lists and the per-population vectors live for this
    // section alone, whatever way it ends.
    struct Release {
        Samples& set;
        ~Release() {
            for (int i = 0; i < set.samples.count; ++i) {
                TPopHaploDB& db = set.samples.table[i]->candidates;
                delete db.own_haplotypes;
                db.own_haplotypes = nullptr;
            }
            if (set.samples.count > 0 && set.samples.table[0]->allele_db)
                set.samples.table[0]->allele_db->reset_all_pop_freqs();
        }
    } release{*samples};
    for (int i = 0; i < n; ++i) {
        TPopHaploDB& db = samples->samples.table[i]->candidates;
        delete db.own_haplotypes;
        db.own_haplotypes = new (std::nothrow) HaplotypeList(11, 10);
        if (!db.own_haplotypes) {
            E.error(MEMORY, "IndLikelihood::run()", 0);
            return 0;
        }
        db.own_haplotypes->owns_elements = 0;
    }

    col_width = 10;
    print_js_doc_entry(s, 1, "_genot_assignment", "Genotype assignment");
    rule(out << "\n", '=', 59) << "\n== LIKELIHOOD OF INDIVIDUAL GENOTYPES IN ALL POPULATIONS ==\n";
    rule(out, '=', 59) << "\n\n";
    References(out, CitationKeys::GenotypeAssignment[0], 0);
    References(out, CitationKeys::GenotypeAssignment[1], 2);

    rule(out << "\nList of labels for population samples used below:\n", '=', 49) << "\n";
    document_element labels(out, "genotPopLabels");
    out << "Sample label  \tSample name\n"
        << "------------  \t----------\n";
    for (int k = 0; k < n; ++k)
        out << "       " << k + 1 << ":\t" << project_text(samples->samples.table[k]->name) << "\n";
    labels.close();

    calc_alleles_freqs();
    if (samples->profile.GenotypicData) {
        bool typed = false;
        for (int i = 0; i < n && !typed; ++i)
            typed = has_typed_individual(*samples->samples.table[i], samples->profile.MissingData);
        if (!typed)
            aos() << "\tNo individual of any sample is typed: the genotype assignment has nothing to score, "
                     "and its tables are empty"
                  << std::endl;
    }
    out << "\n";
    if (samples->profile.GenotypicData) {
        out << "Each value is the log-likelihood (natural logarithm) of the individual's genotype in the "
               "sample of\n"
               "its column, from that sample's ";
        if (samples->profile.GameticPhase)
            out << "haplotype frequencies.\n";
        else
            out << "allele frequencies under Hardy-Weinberg and linkage equilibrium.\n"
                   "A locus where the individual lacks one or both alleles is left out of its values; each "
                   "sample's allele\nfrequencies are counted over its typed gene copies.\n";
        for (std::size_t l = 0; l < lacking_sample.size(); ++l)
            if (lacking_sample[l] >= 0)
                out << "Locus " << l + 1 << " is left out of every value: sample \""
                    << project_text(samples->samples.table[lacking_sample[l]]->name)
                    << "\" has no typed gene copy there.\n";
        out << "\n";
    }

    for (int i = 0; i < n; ++i) {
        Population* p = samples->samples.table[i];
        TXmlTag matrix("genotypeLikelihoodMatrix");
        matrix.attribute_name = "pop";
        matrix.attribute_value = p->name;
        document_element matrix_element(out, matrix);
        out << "Sample" << i + 1 << "\n----------\n" << std::right << std::setw(col_width) << "   ";
        for (int j = 1; j <= n; ++j)
            out << std::setw(col_width) << j;
        out << "\n";
        likelihood_in_a_pop(p);
        out << "\n";
        matrix_element.close();
    }
    return 1;
}
