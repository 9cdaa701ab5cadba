// Helpers of the tests of the haplotype estimation and of the linkage test:
// genotypic samples built in memory or read from small projects, and a naive
// twin of the EM estimator that resolves every individual's phases
// explicitly and iterates from equal frequencies.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/hap_fixture.h"
#include "datatypes/sample_fixture.h"
#include "foundation/public.h"
#include "popgen/popgen.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace em {

// A genotypic sample of unknown phase made in memory: individuals typed at
// loci named by single characters (one per locus, "0" the recessive allele
// of every locus when the sample is recessive).
struct Sample {
    explicit Sample(int loci = 0, bool recessive = false) {
        pop.allele_db = &alleles;
        pop.profile.GenotypicData = 1;
        pop.profile.GameticPhase = 0;
        pop.recessive_EM = recessive ? 1 : 0;
        s.RecessiveAllelesEM = pop.recessive_EM;
        s.ResultFile = &document;
        if (recessive)
            for (int l = 0; l < loci; ++l)
                allele(alleles, l, "0");
        initialize_ran3(-7);
    }
    // One phenotype of `count` individuals with the gametes g1 and g2.
    TPhenotype* add(const std::string& g1, const std::string& g2, double count = 1.0) {
        TPhenotype* p =
            pheno(alleles, g1, g2, count, ("i" + std::to_string(pop.phenotypes.count + 1)).c_str());
        pop.phenotypes.Add(p);
        pop.sample_size += 2.0 * count;
        return p;
    }
    // The EM of the sample's own phenotypes into its candidates.
    double estimate(int starts, double& F, int estimateF = 0, int compact = 0, double epsilon = 1e-12,
                    int iterations = 100000) {
        return pop.calc_ML_hapl_freq_hill95_LD(pop.phenotypes, pop.candidates, s, distinct, estimateF, F,
                                               compact, starts, iterations, epsilon);
    }
    // The likelihood-ratio linkage test of loci i and j.
    struct PairResult {
        double P = 0, S = 0, ln_LD = 0, ln_LE = 0;
        long done = 0;
    };
    PairResult test_pair(int i, int j, long N, int iterations, double epsilon) {
        PairResult r;
        int selection[3] = {2, i, j};
        r.P = pop.calc_link_dis_prob(selection, pop.phenotypes, s, r.done, r.S, r.ln_LD, r.ln_LE, 0, N,
                                     iterations, epsilon);
        return r;
    }
    double total_frequency() const {
        double sum = 0.0;
        for (int i = 0; i < pop.candidates.candidates.count; ++i)
            sum += pop.candidates.candidates.table[i]->freq;
        return sum;
    }

    LogCapture log;
    TAlleleDB alleles;
    PopGenetics pop;
    settings s;
    std::stringstream document;
    int distinct = 0;
};

// The twin: haplotypes as allele texts (one character per locus).
using Haplotype = std::string;
using Frequencies = std::map<Haplotype, double>;

struct Individual {
    std::string g1, g2;
    double count = 1.0;
};

// Every unordered pair of haplotypes that can make the individual: both
// phases at each heterozygous locus, and with `recessive` a
// homozygous-looking locus of allele A (not '0') may hide the recessive
// allele '0' on either gene copy.
inline std::vector<std::pair<Haplotype, Haplotype>> resolutions(const Individual& ind, bool recessive) {
    std::vector<std::pair<Haplotype, Haplotype>> partial{{"", ""}};
    for (std::size_t l = 0; l < ind.g1.size(); ++l) {
        const char a = ind.g1[l], b = ind.g2[l];
        std::vector<std::pair<char, char>> options{{a, b}};
        if (a != b) options.push_back({b, a});
        if (a == b && recessive && a != '0') options.insert(options.end(), {{a, '0'}, {'0', a}});
        std::vector<std::pair<Haplotype, Haplotype>> next;
        for (const auto& p : partial)
            for (const auto& o : options)
                next.push_back({p.first + o.first, p.second + o.second});
        partial = next;
    }
    std::set<std::pair<Haplotype, Haplotype>> unordered;
    for (auto& p : partial)
        unordered.insert(p.first < p.second ? p : std::make_pair(p.second, p.first));
    return {unordered.begin(), unordered.end()};
}

// The EM of haplotype frequencies by enumeration of each individual's
// resolutions, from equal frequencies to a total change below 1e-13. With an
// inbreeding coefficient F, a homozygous resolution has probability
// p²(1 - F) + pF, a heterozygous one 2(1 - F)p1p2, and an individual homozygous by
// descent carries one independent gene copy instead of two; F is
// re-estimated as the expected share of such individuals when `estimate_F`.
struct NaiveEM {
    // A non-zero `start` starts from unequal frequencies, weights between 1
    // and 1001 drawn from that seed.
    NaiveEM(std::vector<Individual> sample, bool recessive = false, double F = 0.0, bool estimate_F = false,
            uint32_t start = 0)
        : individuals(std::move(sample)), F(F) {
        for (const Individual& ind : individuals)
            options.push_back(resolutions(ind, recessive));
        run(estimate_F, start);
    }
    // Only the resolutions that `keep` accepts.
    template <class Keep>
    NaiveEM(std::vector<Individual> sample, Keep keep) : individuals(std::move(sample)) {
        for (const Individual& ind : individuals) {
            std::vector<std::pair<Haplotype, Haplotype>> kept;
            for (const auto& r : resolutions(ind, false))
                if (keep(r.first) && keep(r.second)) kept.push_back(r);
            options.push_back(kept);
        }
        run(false);
    }

    // The haplotypes are numbered in the order of their texts; each
    // resolution is a pair of numbers, so that an iteration reads arrays.
    double probability(const std::pair<int, int>& r, const std::vector<double>& f) const {
        const double p1 = f[static_cast<std::size_t>(r.first)], p2 = f[static_cast<std::size_t>(r.second)];
        return r.first == r.second ? p1 * p1 * (1 - F) + p1 * F : 2 * (1 - F) * p1 * p2;
    }

    void run(bool estimate_F, uint32_t start = 0) {
        for (const auto& o : options)
            for (const auto& r : o)
                freq[r.first] = freq[r.second] = 0.0;
        std::map<Haplotype, int> number;
        for (const auto& h : freq)
            number.emplace(h.first, static_cast<int>(number.size()));
        std::vector<std::vector<std::pair<int, int>>> pairs;
        for (const auto& o : options) {
            pairs.emplace_back();
            for (const auto& r : o)
                pairs.back().push_back({number[r.first], number[r.second]});
        }
        std::vector<double> f(freq.size());
        double weights = 0.0;
        uint32_t x = start;
        for (double& w : f) {
            x = x * 1664525u + 1013904223u;
            weights += w = start ? 1 + (x >> 8) % 1001 : 1;
        }
        for (double& w : f)
            w /= weights;
        std::vector<double> copies(f.size());
        for (int iteration = 0; iteration < 200000; ++iteration) {
            std::fill(copies.begin(), copies.end(), 0.0);
            double gene_copies = 0.0, descent = 0.0, people = 0.0;
            for (std::size_t i = 0; i < individuals.size(); ++i) {
                const double c = individuals[i].count;
                double total = 0.0;
                for (const auto& r : pairs[i])
                    total += probability(r, f);
                people += c;
                if (total <= 0.0) continue;
                gene_copies += 2 * c;
                for (const auto& r : pairs[i]) {
                    const double share = c * probability(r, f) / total;
                    double ibd = 0.0;
                    if (r.first == r.second) {
                        const double p = f[static_cast<std::size_t>(r.first)];
                        ibd = share * p * F / (p * p * (1 - F) + p * F);
                    }
                    copies[static_cast<std::size_t>(r.first)] += share - ibd;
                    copies[static_cast<std::size_t>(r.second)] += share;
                    descent += ibd;
                }
            }
            double moved = 0.0;
            for (std::size_t h = 0; h < f.size(); ++h) {
                const double next = copies[h] / (gene_copies - descent);
                moved += std::fabs(next - f[h]);
                f[h] = next;
            }
            if (estimate_F) {
                const double next = descent / people;
                moved += std::fabs(next - F);
                F = next;
            }
            if (moved < 1e-13) break;
        }
        for (auto& h : freq)
            h.second = f[static_cast<std::size_t>(number[h.first])];
        ln_likelihood = 0.0;
        for (std::size_t i = 0; i < individuals.size(); ++i) {
            double total = 0.0;
            for (const auto& r : pairs[i])
                total += probability(r, f);
            if (!pairs[i].empty()) ln_likelihood += individuals[i].count * std::log(total);
        }
    }

    std::vector<Individual> individuals;
    std::vector<std::vector<std::pair<Haplotype, Haplotype>>> options;
    Frequencies freq;
    double F = 0.0;
    double ln_likelihood = 0.0;
};

// A sample of random_individuals whose maximum of likelihood is one point:
// the twin reaches the same frequencies from equal and from unequal starts
// (a double heterozygote of haplotypes met nowhere else could otherwise be
// resolved either way). The first such sample from seed on.
template <class Draw>
std::vector<Individual> identifiable(Draw draw, uint32_t seed, bool estimate_F = false) {
    for (uint32_t k = seed; k < seed + 50; ++k) {
        std::vector<Individual> sample = draw(k);
        const NaiveEM equal(sample, false, 0.0, estimate_F);
        bool same = true;
        for (uint32_t start = 1; start <= 5 && same; ++start) {
            const NaiveEM unequal(sample, false, 0.0, estimate_F, start);
            same = std::fabs(equal.F - unequal.F) < 1e-9;
            for (const auto& f : equal.freq)
                same = same && std::fabs(f.second - unequal.freq.at(f.first)) < 1e-9;
        }
        if (same) return sample;
    }
    ADD_FAILURE() << "no sample with a single maximum";
    return draw(seed);
}

// The engine's candidate frequencies by allele text (haplotypes met twice
// are added).
inline Frequencies frequencies_of(const TPopHaploDB& db) {
    Frequencies out;
    for (int i = 0; i < db.candidates.count; ++i)
        out[names(*db.candidates.table[i])] += db.candidates.table[i]->freq;
    return out;
}

// Every haplotype of either list: frequencies within tolerance (absent ones
// count 0).
inline void expect_same_frequencies(const Frequencies& engine, const Frequencies& naive, double tolerance) {
    std::set<Haplotype> all;
    for (const auto& f : engine)
        all.insert(f.first);
    for (const auto& f : naive)
        all.insert(f.first);
    for (const Haplotype& h : all) {
        const double e = engine.count(h) ? engine.at(h) : 0.0;
        const double n = naive.count(h) ? naive.at(h) : 0.0;
        EXPECT_NEAR(e, n, tolerance) << "haplotype " << h;
    }
}

// n individuals at `loci` loci of up to `kinds` alleles ('a', 'b', ...),
// each gamete drawn from a few founder haplotypes or, one time in four,
// allele by allele, so that the loci are in linkage disequilibrium.
inline std::vector<Individual> random_individuals(int n, int loci, int kinds, uint32_t seed) {
    uint32_t x = seed;
    auto next = [&x](int m) {
        x = x * 1664525u + 1013904223u;
        return static_cast<int>((x >> 8) % static_cast<uint32_t>(m));
    };
    std::vector<std::string> founders;
    for (int f = 0; f < 3; ++f) {
        std::string h;
        for (int l = 0; l < loci; ++l)
            h += static_cast<char>('a' + next(kinds));
        founders.push_back(h);
    }
    auto gamete = [&]() {
        if (next(4) != 0) return founders[static_cast<std::size_t>(next(3))];
        std::string h;
        for (int l = 0; l < loci; ++l)
            h += static_cast<char>('a' + next(kinds));
        return h;
    };
    std::vector<Individual> out;
    for (int i = 0; i < n; ++i) {
        Individual ind;
        ind.g1 = gamete();
        ind.g2 = gamete();
        out.push_back(ind);
    }
    return out;
}

// ln L of the individuals under linkage equilibrium: the product over loci
// of p_a p_b, doubled for a heterozygote, the allele frequencies counted over
// every gene copy.
inline double ln_equilibrium(const std::vector<Individual>& individuals) {
    const std::size_t loci = individuals.empty() ? 0 : individuals[0].g1.size();
    std::vector<std::map<char, double>> copies(loci);
    double total = 0.0;
    for (const Individual& ind : individuals) {
        for (std::size_t l = 0; l < loci; ++l) {
            copies[l][ind.g1[l]] += ind.count;
            copies[l][ind.g2[l]] += ind.count;
        }
        total += 2 * ind.count;
    }
    double ln = 0.0;
    for (const Individual& ind : individuals) {
        double p = 1.0;
        for (std::size_t l = 0; l < loci; ++l)
            p *= copies[l][ind.g1[l]] / total * copies[l][ind.g2[l]] / total *
                 (ind.g1[l] != ind.g2[l] ? 2 : 1);
        ln += ind.count * std::log(p);
    }
    return ln;
}

// The individuals restricted to their first n loci.
inline std::vector<Individual> first_loci(const std::vector<Individual>& individuals, std::size_t n) {
    std::vector<Individual> out;
    for (const Individual& ind : individuals)
        out.push_back({ind.g1.substr(0, n), ind.g2.substr(0, n), ind.count});
    return out;
}

inline void add_all(Sample& sample, const std::vector<Individual>& individuals) {
    for (const Individual& ind : individuals)
        sample.add(ind.g1, ind.g2, ind.count);
}

inline int occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace em

namespace em {

// A project of one sample of standard data, genotypic and of unknown phase,
// loci separated by blanks: each individual `count` times on two lines.
inline std::string unphased_project(const std::vector<Individual>& individuals);

// That project read as a run reads it, its sample's allele vectors built.
struct ProjectSample {
    explicit ProjectSample(const std::vector<Individual>& individuals) : read(unphased_project(individuals)) {
        EXPECT_EQ(read.result, 1) << read.log.text();
        pop().allele_db = &alleles;
        pop().make_all_blanks(' ');
        pop().build_allele_vectors(' ');
        read.project.Settings.ResultFile = &document;
    }
    PopGenetics& pop() { return dynamic_cast<PopGenetics&>(*read.sample(0)); }
    settings& s() { return read.project.Settings; }

    fixture::ReadProject read;
    TAlleleDB alleles;
    std::stringstream document;
};

inline std::string unphased_project(const std::vector<Individual>& individuals) {
    std::string data;
    int n = 0, k = 0;
    for (const Individual& ind : individuals) {
        std::string g1, g2;
        for (std::size_t l = 0; l < ind.g1.size(); ++l) {
            g1 += std::string(" ") + ind.g1[l];
            g2 += std::string(" ") + ind.g2[l];
        }
        data += "i" + std::to_string(++k) + " " + std::to_string(static_cast<int>(ind.count)) + g1 +
                "\n     " + g2.substr(1) + "\n";
        n += static_cast<int>(ind.count);
    }
    return "[Profile]\nTitle=\"unphased\"\nNbSamples=1\nDataType=STANDARD\nGenotypicData=1\nGameticPhase=0\n"
           "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName="
           "\"pop\"\nSampleSize=" +
           std::to_string(n) + "\nSampleData={\n" + data + "}\n";
}

} // namespace em
