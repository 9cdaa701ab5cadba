// The distance matrix between the haplotypes of a project that the structure
// analyses read, computed as a sample's own driver computes it for the
// pairwise-distance task alone, with each data type's distance settings;
// checked against naive pairwise counts and against the textbook AMOVA over
// every pair of gene copies.
#include <gtest/gtest.h>

#include <sstream>

#include "amova/amova_fixture.h"
#include "datatypes/naive_dna.h"

using namespace amova_fixture;

namespace {

// The project's matrix after the structure pass's computation, for every
// pair of haplotype definitions i > j, against want(content i, content j).
// With `whole`, the matrix holds its values in 8-bit cells, read as they are
// before the element access turns them into doubles.
void expect_matrix(AmovaRun& r, const std::function<double(const std::string&, const std::string&)>& want,
                   bool whole = false, double tolerance = 1e-12) {
    Project& p = r.project;
    settings& s = p.Settings;
    ASSERT_EQ(p.make_run_possible(), 1) << r.log.text();
    ASSERT_EQ(p.calc_dist_matrix(s.DistanceMethodAMOVA, s.GammaAValueAMOVA), 1) << r.log.text();
    const MY_TIArrayAsVector<HaploDef>& defs = p.haplotypes.definitions;
    ASSERT_EQ(p.distance_matrix.size, defs.count);
    EXPECT_EQ(p.distance_matrix.whole_bytes() != nullptr, whole);
    int nonzero = 0;
    for (int i = 0; i < defs.count; ++i)
        for (int j = 0; j < i; ++j) {
            const double expected = want(defs.table[i]->content.c_str(), defs.table[j]->content.c_str());
            EXPECT_EQ(p.distance_matrix.value(j, i), p.distance_matrix.value(i, j));
            EXPECT_TRUE(near_relative(p.distance_matrix.value(i, j), expected, tolerance));
            EXPECT_TRUE(near_relative(p.distance_matrix(i, j), expected, tolerance))
                << "haplotypes " << i << ", " << j << ": " << p.distance_matrix(i, j) << " for " << expected;
            nonzero += expected != 0.0;
        }
    EXPECT_GT(nonzero, 0);
}

std::vector<double> sizes(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> values;
    for (double v; in >> v;)
        values.push_back(v);
    return values;
}

// Loci at which two haplotypes carry different alleles, and the sum of the
// squared differences of their sizes.
double differing_loci(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    double d = 0;
    for (std::string u, v; x >> u && y >> v;)
        d += u != v;
    return d;
}
double squared_size_differences(const std::string& a, const std::string& b) {
    const std::vector<double> x = sizes(a), y = sizes(b);
    double d = 0;
    for (std::size_t l = 0; l < x.size() && l < y.size(); ++l)
        d += (x[l] - y[l]) * (x[l] - y[l]);
    return d;
}

// Sites at which two RFLP haplotypes differ; a deleted site ('-') against
// another character counts only when deletions weigh.
double rflp_differences(const std::string& a, const std::string& b, double deletion_weight) {
    double d = 0;
    for (std::size_t j = 0; j < a.size(); ++j)
        if (a[j] != b[j] && (deletion_weight > 0 || (a[j] != '-' && b[j] != '-'))) ++d;
    return d;
}

// Six related sequences of 60 sites, one with a deleted site, in two samples.
std::vector<Sample> make_dna_samples() {
    naive::Stream stream(31);
    std::vector<naive::Haplotype> hs = naive::related(stream, 6, 60, 0.12, "ACGT");
    hs[4].text[7] = '-';
    std::vector<Sample> samples = {{"one", {}}, {"two", {}}};
    for (std::size_t i = 0; i < hs.size(); ++i)
        samples[i % 2].haplotypes.push_back({"H" + std::to_string(i), hs[i].text, hs[i].count});
    return samples;
}
const std::vector<Sample> dna_samples = make_dna_samples();

const std::vector<Sample> rflp_samples = {{"one", {{"A", "0110101101", 3}, {"B", "0110-01100", 1}}},
                                          {"two", {{"C", "1110101-01", 2}, {"D", "0010111101", 2}}}};

const std::vector<Sample> microsat_samples = {
    {"one", {{"A", "120 14 30", 3}, {"B", "122 14 31", 2}, {"C", "130 16 30", 1}}},
    {"two", {{"D", "120 18 33", 2}, {"E", "126 14 30", 3}, {"G", "122 16 31", 1}}}};

const std::vector<Sample> standard_samples = {{"one", {{"A", "x1 y1 z1", 3}, {"B", "x2 y1 z1", 2}}},
                                              {"two", {{"C", "x2 y2 z1", 2}, {"D", "x1 y2 z2", 1}}}};

const Groups one_group = {{"one", "two"}};

} // namespace

// Every method with and without gamma, on sequences without missing data
// and with a tenth of their sites missing: each pair is compared over the
// usable sites present in both sequences, a number of differences scaled to
// all usable sites and a distance per site multiplied by them.
TEST(StructureDistanceMatrix, DnaEveryMethodWithAndWithoutGamma) {
    std::vector<Sample> incomplete = dna_samples;
    naive::Stream stream(69);
    for (Sample& sample : incomplete)
        for (Copies& c : sample.haplotypes)
            for (char& x : c.sequence)
                if (stream.below(10) == 0) x = '?';
    const std::vector<Sample>* const sets[] = {&dna_samples, &incomplete};
    for (const std::vector<Sample>* samples : sets)
        for (int method = 0; method <= 6; ++method)
            for (double a : {0.0, 0.5}) {
                SCOPED_TRACE("method " + std::to_string(method) + " gamma " + std::to_string(a) +
                             (samples == &incomplete ? " missing sites" : ""));
                CaseDirectory dir(method * 2 + (a > 0) + (samples == &incomplete ? 20 : 0));
                AmovaRun r(project_text(*samples, one_group), 0, [&](settings& s) {
                    s.DistanceMethodAMOVA = method;
                    s.GammaAValueAMOVA = a;
                });
                ASSERT_EQ(r.result, 1) << r.log.text();
                // Composition over every gene copy of the project.
                std::vector<naive::Haplotype> all;
                for (const Sample& sample : *samples)
                    for (const Copies& c : sample.haplotypes)
                        all.push_back({c.sequence, c.count});
                const naive::Composition composition(all);
                const int sites = static_cast<int>(dna_samples[0].haplotypes[0].sequence.size());
                const naive::Parameters parameters{method, 1, 1, 1, a};
                expect_matrix(
                    r,
                    [&](const std::string& x, const std::string& y) {
                        std::vector<int> present(sites);
                        int compared = 0;
                        for (int j = 0; j < sites; ++j)
                            compared += present[j] = x[j] != '?' && y[j] != '?';
                        const double d =
                            naive::naive_distance(parameters, x, y, present.data(), sites, '?', composition)
                                .d;
                        return method != 0 ? d * sites : compared > 0 ? d * sites / compared : 0.0;
                    },
                    false, 1e-9);
            }
}

TEST(StructureDistanceMatrix, ADistanceWithoutAValueLeavesNoMatrix) {
    // Two sequences differing at every site have no Jukes and Cantor
    // distance: the pass gets no matrix, not the rows computed before them.
    const std::vector<Sample> samples = {{"one", {{"A", "ACGTACGTAC", 2}, {"B", "ACGTACGTAA", 1}}},
                                         {"two", {{"C", "CATGCATGCA", 2}}}};
    AmovaRun r(project_text(samples, one_group), 0, [](settings& s) { s.DistanceMethodAMOVA = 1; });
    ASSERT_EQ(r.result, 1) << r.log.text();
    Project& p = r.project;
    ASSERT_EQ(p.make_run_possible(), 1) << r.log.text();
    EXPECT_EQ(p.calc_dist_matrix(1, 0.0), 0);
    EXPECT_NE(r.log.text().find("\"Project::calc_dist_matrix()\" : distance matrix could not be computed"),
              std::string::npos)
        << r.log.text();
}

TEST(StructureDistanceMatrix, RflpBothMethodsAndDeletionWeights) {
    int k = 0;
    for (int method : {0, 1})
        for (double weight : {0.0, 1.0}) {
            SCOPED_TRACE("method " + std::to_string(method) + " deletion weight " + std::to_string(weight));
            CaseDirectory dir(k++);
            AmovaRun r(project_text(rflp_samples, one_group, "RFLP"), 0, [&](settings& s) {
                s.DistanceMethodAMOVA = method;
                s.DeletionWeight = weight;
            });
            ASSERT_EQ(r.result, 1) << r.log.text();
            // Proportions of differing sites come back as numbers of them.
            expect_matrix(r, [&](const std::string& x, const std::string& y) {
                return rflp_differences(x, y, weight);
            });
        }
}

TEST(StructureDistanceMatrix, MicrosatelliteModesStandardDataAndConventionalFst) {
    struct Case {
        const char* name;
        const std::vector<Sample>& samples;
        const char* type;
        int method;
        int conventional;
        double (*want)(const std::string&, const std::string&);
        bool whole = false;
    };
    auto different = [](const std::string& x, const std::string& y) { return x == y ? 0.0 : 1.0; };
    const Case cases[] = {
        {"microsatellites, different alleles", microsat_samples, "MICROSAT", 0, 0, differing_loci, true},
        {"microsatellites, squared sizes", microsat_samples, "MICROSAT", 1, 0, squared_size_differences},
        {"standard data", standard_samples, "STANDARD", 0, 0, differing_loci},
        {"standard data, any method", standard_samples, "STANDARD", 1, 0, differing_loci},
        {"conventional FST, microsatellites", microsat_samples, "MICROSAT", 1, 1, different},
        {"conventional FST, DNA", dna_samples, "DNA", 2, 1, different},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDirectory dir(k++);
        const std::string separator = std::string(c.type) == "DNA" ? "NONE" : "WHITESPACE";
        AmovaRun r(project_text(c.samples, one_group, c.type, separator), 0, [&](settings& s) {
            s.DistanceMethodAMOVA = c.method;
            s.ComputeConventionalFST = c.conventional;
        });
        ASSERT_EQ(r.result, 1) << r.log.text();
        expect_matrix(r, c.want, c.whole);
    }
}

// The AMOVA of microsatellites follows the distance the settings ask for.
TEST(StructureDistanceMatrix, MicrosatelliteAmovaOfEitherDistance) {
    const std::vector<Sample> samples = {microsat_samples[0], microsat_samples[1],
                                         {"three", {{"F", "124 16 30", 2}, {"K", "120 14 32", 2}}}};
    const Groups two_groups = {{"one", "two"}, {"three"}};
    const CopyLayout layout = gene_copies(samples, two_groups);
    const double N = total_copies(layout);
    std::string tables[2];
    for (int mode : {0, 1}) {
        SCOPED_TRACE("distance mode " + std::to_string(mode));
        CaseDirectory dir(mode);
        AmovaRun r(project_text(samples, two_groups, "MICROSAT", "WHITESPACE"), 0,
                   [&](settings& s) { s.DistanceMethodAMOVA = mode; });
        ASSERT_EQ(r.result, 1) << r.log.text();
        r.run();
        const Textbook t = textbook_amova(layout.groups, [&](Copy a, Copy b) {
            return mode == 0 ? differing_loci(layout.sequences[a], layout.sequences[b])
                             : squared_size_differences(layout.sequences[a], layout.sequences[b]);
        });
        const char* names[] = {"No. of different alleles (FST)", "Sum of squared size difference (RST)"};
        EXPECT_NE(r.doc().find(std::string("\nDistance method: ") + names[mode] + "\n"), std::string::npos);
        tables[mode] = groups_table(t, N);
        EXPECT_NE(r.doc().find(tables[mode]), std::string::npos) << r.doc() << tables[mode];
        EXPECT_NEAR(r.record().FST, t.phi_st, 1e-9);
        EXPECT_NEAR(r.record().SSDTotal, t.ssd_total, 1e-9);
    }
    EXPECT_NE(tables[0], tables[1]);
}
