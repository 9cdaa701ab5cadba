// The scan for loci under selection from F-statistics and heterozygosity
// (Beaumont and Nichols 1996, Proc. R. Soc. B 263:1619; the hierarchical
// island model of Slatkin and Voelm 1991, Genetics 127:627): each locus's
// FST from a one-locus AMOVA is compared with the FST of neutral loci
// simulated by the structured coalescent at about the same heterozygosity.
//
// The scan measures simulated loci with the project's own genetic-structure
// pass: it swaps simulated samples and a structure copy into the project,
// silences every output of that pass, and puts the project back as it was
// on every way out (ScanState).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <utility>
#include <vector>

#include "../comparisons/fst_pvalues.h"
#include "../comparisons/simulated_pairs.h"
#include "../comparisons/work_units.h"
#include "../demography/two_level_targets.h"
#include "../foundation/parallel.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../project/project.h"
#include "../project/sample.h"
#include "../project/struct.h"
#include "../run/qelestart.h"
#include "../settings/glbobj.h"
#include "../settings/settings_reporter.h"
#include "../settings/xml.h"
#include "../sumstats/sumstat.h"

namespace {

// Slots of TLocus::stats read or written by the scan: the locus-by-locus
// AMOVA keeps FST and FCT at 8 and 10 (-2 for a locus it could not analyse);
// the scan keeps the mean within-sample heterozygosity at 0 and the
// heterozygosity of the pooled gene copies at 1.
constexpr int het_slot = 0;
constexpr int pooled_het_slot = 1;
constexpr int fst_slot = 8;
constexpr int fct_slot = 10;
constexpr double not_analysed = -2.0;

// Failed simulations in a row after which the scan gives up: the target
// F-statistics cannot be reached by the model. As many simulated loci that
// could not be measured, with none measured yet, end the scan as well.
constexpr int max_failed_simulations = 100;

// The half-width of the window of heterozygosity around a locus's HetBP
// whose simulated loci its P value and the quantiles are estimated from.
constexpr double het_window = 0.04;
const char* const het_window_text = "0.04";

// The heterozygosity between samples of a locus, observed or simulated, from
// its FST and the mean heterozygosity within samples: HetWP / (1 - FST),
// whatever the FST. A locus whose samples differ no more than chance has
// FST 0 and keeps its heterozygosity (in samples of equal size, every locus
// whose only variant is one gene copy has exactly FST 0); only a locus
// without variation has none. A locus with fixed differences has none
// within samples, and that ratio no value: it takes the heterozygosity of
// its gene copies pooled over the samples, which the ratio approaches as FST
// nears 1. A locus that could not be analysed is given 1.
double between_samples_het(double fst, double het_within, double het_pooled) {
    if (fst == not_analysed) return 1.0;
    return fixed_difference(fst) ? het_pooled : het_within / (1.0 - fst);
}

// Keys that ask the genetic-structure pass for more than the FST of a locus:
// the pairwise comparisons (whose permutations would also draw from the
// run's random stream, so that the simulated loci would depend on them),
// null distributions, the distance matrix and spanning network printed,
// population-specific indices. The scan's measurements, of the observed loci
// and of every simulated one, do without them whatever the project asks.
constexpr int settings::*unneeded_keys[] = {
    &settings::ComputePairwiseFST,  &settings::ComputeDeltaMuSqr,        &settings::KeepNullDistrib,
    &settings::PrintDistanceMatrix, &settings::PrintMinSpannNetworkGlob, &settings::PopSpecificFST,
    &settings::PopSpecificFIS};
constexpr int number_of_unneeded_keys = static_cast<int>(std::size(unneeded_keys));

const char* const invalid_rates_text =
    "\tObserved F-statistics lead to invalid migration rates. Coalescent simulations cannot be performed.\n";

const char* const scan_place = "Project::detectSelectedLociFromFSTHetComparison()";

// The line that names the loci whose samples are fixed for different
// alleles (1-based).
std::string fixed_loci_line(const std::vector<int>& fixed) {
    std::string line = "Loci with FST = 1 (samples fixed for different alleles):";
    for (int l : fixed)
        line += " " + std::to_string(l);
    return line + "\n";
}

// An F-statistic in the scan's explanations.
std::string statistic_text(double x) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(5) << x;
    return text.str();
}

// FSC of the means FST and FCT.
double fsc_of(double fst, double fct) {
    return 1.0 - (1.0 - fst) / (1.0 - fct);
}

// The three mean F-statistics of a hierarchical scan that cannot be made, to
// 6 decimals, so that an FSC of a few millionths shows: "mean FST of the
// loci ..., is ..., their mean FCT ..., so that FSC = ... is ...".
std::string means_clause(double fst, double fct, const char* ordinary) {
    auto precise = [](double x) {
        std::ostringstream text;
        text << std::fixed << std::setprecision(6) << x;
        return text.str();
    };
    return std::string("mean FST of the loci") + ordinary +
           ", weighted by their heterozygosity between samples, is " + precise(fst) + ", their mean FCT " +
           precise(fct) + ", so that FSC = 1 - (1 - FST) / (1 - FCT) is " + precise(fsc_of(fst, fct));
}

// Why the hierarchical model has no migration rates for the observed means
// FST and FCT, with the F-statistics it would be built with (those that
// bring loci compared by identity to the means): the three means, and the
// rate that falls outside ]0, 1[ per generation.
std::string rates_refusal(double fst, double fct, double model_fst, double model_fct, int demes, int groups,
                          const char* ordinary) {
    auto rate = [](double m) {
        std::ostringstream text;
        text << std::setprecision(3) << m;
        return text.str();
    };
    double m_within = 0.0, m_between = 0.0;
    two_level_migration_rates(model_fst, model_fct, demes, groups, 1000.0, m_within, m_between);
    std::string text = "\tThe " + means_clause(fst, fct, ordinary) + ". ";
    const std::string model = "the hierarchical island model of " + std::to_string(groups) + " groups of " +
                              std::to_string(demes) + " demes of 1000 gene copies";
    if (demes < 2)
        return text + "With a single deme per group (NumberOfDemesForFDist2), " + model +
               " has no migration within groups to give FSC.\n";
    const bool within = !(m_within > 0.0 && m_within < 1.0);
    const bool between = !(m_between > 0.0 && m_between < 1.0);
    if (within)
        text += "The samples of a group differ so little that " + model +
                " would need a migration rate within groups of " + rate(m_within) + " per generation";
    if (within && between)
        text += ", and ";
    else if (between)
        text += "The groups differ so little from one another that " + model + " would need ";
    if (between) text += "a migration rate between groups of " + rate(m_between) + " per generation";
    return text + "; a migration rate must lie above 0 and below 1. The finite island model "
                  "(UseHierarchicalIslandModel=0) needs no FSC.\n";
}

// Hands over the contents of two owning arrays.
template <class T> void swap_contents(MY_TIArrayAsVector<T>& a, MY_TIArrayAsVector<T>& b) {
    std::swap(a.table, b.table);
    std::swap(a.count, b.count);
    std::swap(a.capacity, b.capacity);
}

// The folder of a path, with its slash; empty for a bare name.
my_string folder_of(const my_string& path) {
    std::string text = path.c_str();
    const std::size_t slash = text.find_last_of("/\\");
    return my_string(slash == std::string::npos ? "" : text.substr(0, slash + 1).c_str());
}

// A structure of one group holding every sample of s: its first group, then
// each later group's samples from the last to the first.
void merge_groups(const Structure& s, Structure& merged) {
    merged.reset();
    merged.profile = s.profile;
    merged.name = s.name;
    merged.NbGroups = 1;
    merged.make_group_tables();
    merged.groups[0] = Structure::new_group_array();
    for (int g = 0; g < s.NbGroups && s.groups; ++g) {
        const MY_TIArrayAsVector<Population>* members = s.groups[g];
        if (!members) continue;
        if (g == 0) {
            for (int m = 0; m < members->count; ++m)
                merged.groups[0]->Add(members->table[m]);
        } else {
            for (int m = members->count - 1; m >= 0; --m)
                merged.groups[0]->Add(members->table[m]);
        }
    }
    merged.total_members = merged.groups[0]->count;
    merged.member_counts[0] = merged.total_members;
}

// What the file of pre-simulated loci gave: its loci, none (no file, or
// no locus after its header: the scan simulates), a line that holds no
// locus of the layout or a read error, which refuses the file (the refusal
// says why, in the two pieces around the file's name), or a stop.
struct PresimulatedFile {
    enum Outcome { read, none, refused, stopped } outcome = none;
    int64_t loci = 0;
    // The path read (where a relative name was found), or the name given
    // when none was found.
    std::string path;
    // The column that the loci's HetBP came from.
    int het_column = 0;
    std::string refusal_head, refusal_tail;
};

// Where the file of pre-simulated loci `name` is: a relative name is looked
// for beside the project first, then in the working folder, as a Tolmerix
// set's population files are looked for beside their group file; the
// candidates looked at, in order, when none exists.
std::string presimulated_path(const std::string& name, const std::string& project_folder,
                              std::vector<std::string>& looked_at) {
    namespace fs = std::filesystem;
    std::error_code no_path;
    if (!fs::path(name).is_absolute() && !project_folder.empty()) looked_at.push_back(project_folder + name);
    looked_at.push_back(name);
    for (std::string& candidate : looked_at) {
        const fs::path absolute = fs::absolute(candidate, no_path);
        if (!no_path) candidate = absolute.string();
        if (fs::exists(candidate, no_path)) return candidate;
    }
    return "";
}

// Reads the file of pre-simulated loci `name`, handing each locus's FST and
// HetBP to `take`; the log says what came of it.
PresimulatedFile read_presimulated(const my_string& name, const my_string& project_folder,
                                   bool several_groups, std::ostream& log,
                                   const std::function<void(double fst, double het)>& take,
                                   const std::function<bool()>& stopped) {
    PresimulatedFile file;
    std::vector<std::string> looked_at;
    file.path = presimulated_path(name.c_str(), project_folder.c_str(), looked_at);
    const std::string head = "\tThe file of simulated loci ";
    const std::string quoted = "\"" + (file.path.empty() ? std::string(name.c_str()) : file.path) + "\"";
    if (file.path.empty()) {
        file.path = name.c_str();
        log << head << quoted << " (SimFileNameForFDist2) cannot be opened";
        if (looked_at.size() > 1)
            log << " (looked for as \"" << looked_at[0] << "\" and \"" << looked_at[1] << "\")";
        log << ": the simulations are made\n";
        return file;
    }
    std::error_code no_path;
    if (std::filesystem::is_directory(file.path, no_path)) {
        log << head << quoted
            << " (SimFileNameForFDist2) is a folder, not a file: the simulations are made\n";
        return file;
    }
    std::ifstream in(file.path);
    if (!in.is_open()) {
        log << head << quoted << " (SimFileNameForFDist2) cannot be opened: the simulations are made\n";
        return file;
    }
    const SimulatedPairsRead read = read_simulated_pairs(in, several_groups, take, stopped);
    file.loci = read.loci;
    file.het_column = read.het_column;
    const char* const model = several_groups ? "hierarchical" : "finite";
    if (read.stopped) {
        file.outcome = PresimulatedFile::stopped;
    } else if (read.bad_line > 0 || read.failed_line > 0) {
        file.outcome = PresimulatedFile::refused;
        file.refusal_head = head;
        if (read.bad_line > 0)
            file.refusal_tail = " (SimFileNameForFDist2) cannot be read: its line " +
                                std::to_string(read.bad_line) + " holds no simulated locus; under the " +
                                model + " island model a line holds " + read.expected +
                                ". No locus is tested.\n";
        else
            file.refusal_tail = " (SimFileNameForFDist2) cannot be read: reading it failed at its line " +
                                std::to_string(read.failed_line) + ", after " + std::to_string(read.loci) +
                                " simulated loci, which are no whole file. No locus is tested.\n";
    } else if (read.loci == 0) {
        log << head << quoted
            << " (SimFileNameForFDist2) holds no simulated locus below its first line: the simulations are "
               "made\n";
    } else {
        file.outcome = PresimulatedFile::read;
        log << "\t" << read.loci << " simulated loci read from the file " << quoted
            << " (SimFileNameForFDist2): no simulation is made\n";
    }
    return file;
}

// The simulated values are kept in arrays that grow with the loci simulated
// or read, doubling their room when full: arrays sized for the number of
// simulations asked for (NumberOfSimsForFDist2) would take that memory, and
// zero it, before the first simulation, however few are made.
constexpr int first_room = 1024;
void append(MY_TArrayAsVector<double>& values, double x) {
    if (!values.Append(x)) throw std::bad_alloc();
}

// The samples of a simulated set are dropped before the next simulation.
void drop_samples(Samples& set) {
    if (set.samples.owns_elements)
        set.samples.Flush();
    else
        set.samples.count = 0;
}

int largest_group(const Structure& s) {
    int largest = 0;
    for (int g = 0; g < s.NbGroups && s.groups; ++g)
        if (s.groups[g] && s.groups[g]->count > largest) largest = s.groups[g]->count;
    return largest;
}

// The parameters of the generation mode, from the even lines of the
// parameter file. False when a value is missing or out of its range.
struct GenerationParameters {
    int passes = 0;
    int loci_per_pass = 0;
    int groups = 0;
    int demes = 0;
    double fst = 0.0;
    double fct = 0.0;

    bool read(std::istream& in, std::string& complaint) {
        std::string lines[12];
        for (int i = 0; i < 12; ++i)
            if (!std::getline(in, lines[i])) {
                complaint = "it holds fewer than 12 lines";
                return false;
            }
        auto whole = [&](int line, int& value, int low) {
            std::istringstream text(lines[line - 1]);
            if (!(text >> value) || value < low) {
                complaint = "line " + std::to_string(line) + " must hold a whole number of at least " +
                            std::to_string(low);
                return false;
            }
            return true;
        };
        auto fraction = [&](int line, double& value) {
            std::istringstream text(lines[line - 1]);
            if (!(text >> value) || !(value >= 0.0 && value < 1.0)) {
                complaint = "line " + std::to_string(line) + " must hold a number from 0 to below 1";
                return false;
            }
            return true;
        };
        return whole(2, passes, 1) && whole(4, loci_per_pass, 0) && whole(6, groups, 1) && whole(8, demes, 1) &&
               fraction(10, fst) && fraction(12, fct);
    }
};

} // namespace

// What the scan changes of the project and the process, put back on every
// way out.
struct Project::ScanState {
    Project& p;
    settings& s;
    Samples* samples;
    Structure* structure;
    TAlleleDB alleles;
    std::iostream* result_file;
    std::ostream* echo;
    std::ostream* log;
    bool html;
    int genotypic_flag;
    int task_number, permutations, distance_matrix, conventional, locus_by_locus, haplotypic;
    int distance_method;
    int unneeded[number_of_unneeded_keys];
    int amova_rows;
    bool global_fstat;
    int vectors_built, phenotypes_converted;
    // The project's haplotype list while the simulations use the project's
    // list object; restored with its definitions.
    MY_TIArrayAsVector<HaploDef> definitions{0, 10};
    bool definitions_kept = false;
    // The merged structure of the island model, and the structure copy that
    // the simulated samples take.
    Structure merged;
    Structure copy;
    Samples simulated;
    // Everything the scan's analyses write goes nowhere.
    std::iostream silent{nullptr};

    explicit ScanState(Project& project)
        : p(project), s(project.Settings), samples(project.samples), structure(project.structure),
          result_file(project.Settings.ResultFile), echo(E.echo_stream), log(_AOS_), html(htmlOutput),
          genotypic_flag(project.samples->profile.GenotypicData), task_number(s.TaskNumber),
          permutations(s.NumPermutationsAMOVA), distance_matrix(s.ComputeDistanceMatrixAMOVA),
          conventional(s.ComputeConventionalFST), locus_by_locus(s.LocByLocAMOVA), haplotypic(s.HaplAMOVA),
          distance_method(s.DistanceMethodAMOVA), amova_rows(_AMOVA_RES_), global_fstat(SumStat.GLOBAL_FSTAT),
          vectors_built(project.allele_vectors_built), phenotypes_converted(project.phenotypes_converted) {
        alleles = project.alleles;
        p.inSelectionScan = true;
        s.SelectionScanRunning = true;
        htmlOutput = false;
        s.ResultFile = &silent;
        E.echo_stream = nullptr;
        _AOS_ = &silent;
        // The scan's own AMOVAs are no analyses of the project: no batch rows,
        // no summary-statistics columns.
        _AMOVA_RES_ = 0;
        SumStat.GLOBAL_FSTAT = false;
        definitions.owns_elements = 1;
        for (int k = 0; k < number_of_unneeded_keys; ++k) {
            unneeded[k] = s.*unneeded_keys[k];
            s.*unneeded_keys[k] = 0;
        }
        // Simulated loci are measured as the locus-by-locus AMOVA measures
        // the observed ones, so that both values compare.
        s.DistanceMethodAMOVA = Project::one_locus_distance_method(distance_method);
    }

    // The haplotype list is set aside before the first simulation.
    void keep_definitions() {
        swap_contents(definitions, p.haplotypes.definitions);
        definitions_kept = true;
    }

    ~ScanState() {
        drop_samples(simulated);
        s.TaskNumber = task_number;
        s.NumPermutationsAMOVA = permutations;
        s.ComputeDistanceMatrixAMOVA = distance_matrix;
        s.ComputeConventionalFST = conventional;
        s.LocByLocAMOVA = locus_by_locus;
        s.HaplAMOVA = haplotypic;
        s.DistanceMethodAMOVA = distance_method;
        for (int k = 0; k < number_of_unneeded_keys; ++k)
            s.*unneeded_keys[k] = unneeded[k];
        p.samples = samples;
        p.structure = structure;
        s.CurrentSamples = samples;
        s.CurrentStructure = structure;
        samples->profile.GenotypicData = genotypic_flag;
        p.alleles = alleles;
        if (definitions_kept) {
            p.haplotypes.definitions.Flush();
            swap_contents(definitions, p.haplotypes.definitions);
        }
        p.allele_vectors_built = vectors_built;
        p.phenotypes_converted = phenotypes_converted;
        s.ResultFile = result_file;
        E.echo_stream = echo;
        _AOS_ = log;
        _AMOVA_RES_ = amova_rows;
        SumStat.GLOBAL_FSTAT = global_fstat;
        p.inSelectionScan = false;
        s.SelectionScanRunning = false;
        htmlOutput = html;
        PopGenetics::globalAllelicDB.destroy();
    }
};

namespace {
// The sum of the squared copy counts of the alleles, n copies in all. It is
// at most n squared: exact in 64 bits up to 3,037,000,499 copies (the pool
// of two samples of the largest size passes that), beyond in double.
double sum_of_squares(const std::vector<std::pair<const TAllele*, int64_t>>& copies, int64_t n) {
    constexpr int64_t exact_up_to = 3037000499;
    if (n <= exact_up_to) {
        int64_t sum = 0;
        for (const auto& [allele, count] : copies)
            sum += count * count;
        return static_cast<double>(sum);
    }
    double sum = 0.0;
    for (const auto& [allele, count] : copies)
        sum += static_cast<double>(count) * static_cast<double>(count);
    return sum;
}
} // namespace

void Project::computeMeanHeterozygosityOverSamplesInStructure(Samples const&, Structure const& structure) {
    std::ostream silent(nullptr);
    const int loci = alleles.loci.count;
    std::vector<double> weighted(loci, 0.0);
    std::vector<std::vector<std::pair<const TAllele*, int64_t>>> pooled(loci);
    double copies = 0.0;
    for (int g = 0; g < structure.NbGroups && structure.groups; ++g) {
        const MY_TIArrayAsVector<Population>* members = structure.groups[g];
        for (int m = 0; members && m < members->count; ++m) {
            PopGenetics* sample = dynamic_cast<PopGenetics*>(members->table[m]);
            if (!sample) continue;
            sample->evaluate_polymorphism(Settings);
            if (Settings.ProjectGenotypicData)
                sample->OutputAllelelNumberAndHetPerLocusDipl(sample->phenotypes, silent, Settings, false, false,
                                                              false);
            else
                sample->OutputAllelelNumberAndHetPerLocusHapl(silent, Settings, false, false, false);
            const double size = sample->sample_size;
            copies += size;
            for (int l = 0; l < loci && l < sample->locusExpHet.count; ++l) {
                weighted[l] += size * sample->locusExpHet[l];
                sample->add_locus_copies(l, Settings.ProjectGenotypicData != 0, pooled[l]);
            }
        }
    }
    for (int l = 0; l < loci; ++l) {
        double* stats = alleles.loci.table[l]->stats;
        stats[het_slot] = copies > 0 ? weighted[l] / copies : 0.0;
        // Nei's unbiased gene diversity of the pooled copies.
        int64_t n = 0;
        for (const auto& [allele, count] : pooled[l])
            n += count;
        const double N = static_cast<double>(n);
        stats[pooled_het_slot] = n > 1 ? (1.0 - sum_of_squares(pooled[l], n) / (N * N)) * N / (N - 1.0) : 0.0;
    }
}

namespace {
void point_structure_at(const Structure& given, Structure& target, const Samples& simulated) {
    for (int g = 0; g < given.NbGroups && given.groups && g < target.NbGroups && target.groups; ++g) {
        const MY_TIArrayAsVector<Population>* members = given.groups[g];
        MY_TIArrayAsVector<Population>* slots = target.groups[g];
        for (int m = 0; members && slots && m < members->count && m < slots->count; ++m) {
            const my_string& name = members->table[m]->name;
            for (int i = 0; i < simulated.samples.count; ++i) {
                const my_string& other = simulated.samples.table[i]->name;
                if (other.length() > 0 && name.length() > 0 && other[0] == name[0] && other == name) {
                    slots->table[m] = simulated.samples.table[i];
                    break;
                }
            }
        }
    }
}
} // namespace

namespace {
// The tips of a genealogy made in `simulated` read back as its samples.
int sample_the_tips(Samples& simulated, Haplo_DB& list, TAlleleDB* alleles, double const& theta,
                    int const& nsites, Mut_Type const& type, double const& gamma, double const& b,
                    double const& fraction, double const& ts_ratio, int const& bounded, const Samples& observed,
                    const Structure* given, bool genotypic) {
    const int mutations =
        *simulated.sprinkle_mutations(0.5 * theta, nsites, type, gamma, b, fraction, ts_ratio, bounded);
    if (given)
        simulated.readPopDataFromSims(observed, *given, list, alleles, type, genotypic);
    else
        simulated.readPopDataFromSims(observed, list, alleles, type, genotypic);
    simulated.number_of_distinct_haplotypes = list.definitions.count;
    simulated.tree.cleanDemes();
    return mutations;
}

const char* const unable_to_simulate = "\tProject::simulateSample(): Unable to simulate samples\n";
const char* const rates_outside = "\tpotentially due to migration rates not within interval ]0..1[\n";
} // namespace

int Project::simulateSample(Samples& simulated, Haplo_DB& list, TAlleleDB* alleles, double const& theta,
                            int const& nsites, Mut_Type const& type, double const& gamma, double const& b,
                            double const& fraction, double const& ts_ratio, int const& bounded, double const& fst,
                            const Samples& observed, int num_demes, bool genotypic) {
    if (!simulated.tree.build_tree_struct_pop(observed, theta, fst, num_demes)) return -1;
    return sample_the_tips(simulated, list, alleles, theta, nsites, type, gamma, b, fraction, ts_ratio, bounded,
                           observed, nullptr, genotypic);
}

int Project::simulateSample(Samples& simulated, Haplo_DB& list, TAlleleDB* alleles, double const& theta,
                            int const& nsites, Mut_Type const& type, double const& gamma, double const& b,
                            double const& fraction, double const& ts_ratio, int const& bounded, double const& fst,
                            double const& fct, const Samples& observed, const Structure& given,
                            int demes_per_group, int groups, bool genotypic) {
    if (!simulated.tree.build_tree_struct_pop(observed, given, theta, fst, fct, demes_per_group, groups)) return -1;
    return sample_the_tips(simulated, list, alleles, theta, nsites, type, gamma, b, fraction, ts_ratio, bounded,
                           observed, &given, genotypic);
}

namespace {

// What every simulated locus of a scan shares: read by every thread at
// once, changed by none while loci are made.
struct NullModel {
    const Samples* observed = nullptr;
    // The observed samples' structure (one group under the island model):
    // the simulated samples' names and sizes, group by group.
    const Structure* structure = nullptr;
    bool several_groups = false;
    int demes = 0, groups = 0;
    // The F-statistics the genealogies are built with.
    double model_fst = 0.0, model_fct = 0.0;
    // Cap of the per-deme theta.
    double cap = 0.0;
    // Range of the target heterozygosity.
    double low_bound = 0.0, high_bound = 0.0;
    TDataType data_type = DNA;
    Mut_Type model = STEPWISE;
    bool genotypic = false;
    TAlleleDB* alleles = nullptr;

    // A target heterozygosity drawn for a locus, and the per-deme theta that
    // gives it.
    double deme_theta(double& H) const {
        int32_t one = 1;
        H = low_bound + (high_bound - low_bound) * ran3(&one);
        if ((data_type == DNA || data_type == RFLP) && H >= 0.5) H = 0.45 + 0.05 * ran3(&one);
        return deme_theta_at(H);
    }
    double deme_theta_at(double H) const {
        double theta;
        if (data_type == MICROSAT)
            theta = ((1.0 / (1.0 - H)) * (1.0 / (1.0 - H)) - 1.0) / 2.0;
        else if (data_type == DNA || data_type == RFLP)
            theta = H / (1.0 - 2.0 * H);
        else
            theta = 1.0 / (1.0 - H) - 1.0;
        const double per_deme = several_groups ? theta / (static_cast<double>(groups) * demes) : theta / demes;
        return per_deme > cap ? 0.95 * cap : per_deme;
    }
    // The per-deme thetas of the draw, evenly spread over the range of the
    // target heterozygosity: the midpoints of `count` equal parts.
    std::vector<double> deme_thetas_of_the_draw(int count) const {
        std::vector<double> thetas;
        thetas.reserve(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k)
            thetas.push_back(deme_theta_at(low_bound + (high_bound - low_bound) * (k + 0.5) / count));
        return thetas;
    }
};

// One simulated locus, made on whichever thread takes it: its own random
// stream, samples and haplotype definitions, and the numbered messages its
// making reported, which the scan gives to the log in the order of the
// loci. Its measurement draws from its stream too.
struct SimulatedLocus {
    RandomStream stream{0};
    Samples set;
    Haplo_DB list;
    HeldReports reports;
    double target_het = 0.0;
    int mutations = -1;

    // The genealogy is drawn in `workspace`, the making thread's own set,
    // whose tree and demes serve one locus after another; the locus keeps
    // only the samples read from its tips, so that the loci waiting to be
    // measured hold no genealogy (under the hierarchical model a thousand
    // demes each).
    void make(const NullModel& m, Samples& workspace) {
        UseRandomStream own(stream);
        HoldReports held(reports);
        workspace.profile = m.observed->profile;
        const double theta = m.deme_theta(target_het);
        if (m.several_groups)
            mutations = Project::simulateSample(workspace, list, m.alleles, theta, 1, m.model, 0.0, 1.0, 1.0,
                                                1.0 / 3.0, 0, m.model_fst, m.model_fct, *m.observed,
                                                *m.structure, m.demes, m.groups, m.genotypic);
        else
            mutations = Project::simulateSample(workspace, list, m.alleles, theta, 1, m.model, 0.0, 1.0, 1.0,
                                                1.0 / 3.0, 0, m.model_fst, *m.observed, m.demes, m.genotypic);
        swap_contents(set.samples, workspace.samples);
        drop_samples(workspace);
        set.profile = workspace.profile;
        set.number_of_distinct_haplotypes = workspace.number_of_distinct_haplotypes;
    }

    // What is left of the locus once taken.
    void drop() {
        drop_samples(set);
        list.definitions.Flush();
    }
};

// Simulated loci made side by side and taken one after another in their
// order. Locus i of a series draws from the stream of key + i, the key drawn
// from the run's sequence: a locus, and so every value of the scan, is the
// same whichever thread makes it, and with any number of threads. The other
// threads make the loci ahead, as far as a window of slots allows; the
// calling thread takes them in order, and makes the next one itself when
// none is ready. No thread waits for a batch to end. Once the loci wanted
// are in, or the run is stopped, the genealogies still being drawn are
// given up (their loci would never be taken): under many demes one takes
// minutes.
class LocusPipeline {
  public:
    LocusPipeline(const NullModel& model, uint64_t key, int window)
        : model_(model), key_(key), slots_(static_cast<std::size_t>(std::max(window, 1))) {
        for (auto& slot : slots_)
            slot.locus = std::make_unique<SimulatedLocus>();
    }

    // Makes loci and hands them to take(locus), in order, until take
    // returns false, or until stopped() (asked on the calling thread while
    // it waits for the next locus) returns true.
    template <class Take, class Stopped> void run(Take take, Stopped stopped) {
        const int helpers = parallel::thread_count() - 1;
        parallel::for_each_beside(
            helpers, [this](int, int) { help(); }, [&] { take_in_order(take, stopped); });
        if (error_) std::rethrow_exception(error_);
    }

  private:
    struct Slot {
        std::unique_ptr<SimulatedLocus> locus;
        bool ready = false;
    };
    int window() const { return static_cast<int>(slots_.size()); }
    Slot& slot_of(int64_t i) { return slots_[static_cast<std::size_t>(i % window())]; }

    // Makes locus i in its slot, the lock released meanwhile.
    void make(int64_t i, std::unique_lock<std::mutex>& lock, Samples& workspace) {
        Slot& slot = slot_of(i);
        lock.unlock();
        slot.locus->stream = RandomStream(key_ + static_cast<uint64_t>(i));
        slot.locus->make(model_, workspace);
        lock.lock();
        slot.ready = true;
        changed_.notify_all();
    }

    // Whether a locus may be claimed: its slot is free.
    bool may_claim() const { return next_ < taken_ + window(); }

    void help() {
        // The thread's genealogy, and its simulator tables, serve while the
        // scan runs and are given back when it ends.
        struct Release {
            ~Release() { TTree::release_thread_tables(); }
        } release;
        Samples workspace;
        workspace.tree.stop_look = [this] { return given_up_.load(std::memory_order_relaxed); };
        std::unique_lock<std::mutex> lock(mutex_);
        while (!finished_) {
            if (!may_claim()) {
                changed_.wait(lock);
                continue;
            }
            const int64_t i = next_++;
            try {
                make(i, lock, workspace);
            } catch (...) {
                if (!lock.owns_lock()) lock.lock();
                if (!error_) error_ = std::current_exception();
                finished_ = true;
                changed_.notify_all();
            }
        }
    }

    // How often the calling thread, waiting for a locus, looks at the stop:
    // the first loci of a scan take a good part of a second to make under
    // an emulator on a busy machine.
    static constexpr std::chrono::milliseconds stop_looks_while_waiting{20};

    template <class Take, class Stopped> void take_in_order(Take& take, Stopped& stopped) {
        Samples workspace;
        // The calling thread's own genealogy looks at the stop, and a stop
        // seen there gives up the helpers' too.
        workspace.tree.stop_look = [&] {
            if (!given_up_.load(std::memory_order_relaxed) && stopped())
                given_up_.store(true, std::memory_order_relaxed);
            return given_up_.load(std::memory_order_relaxed);
        };
        std::unique_lock<std::mutex> lock(mutex_);
        // However it ends, the helpers stop, and give up the loci they draw.
        struct Finish {
            LocusPipeline& p;
            std::unique_lock<std::mutex>& lock;
            ~Finish() {
                if (!lock.owns_lock()) lock.lock();
                p.finished_ = true;
                p.given_up_.store(true, std::memory_order_relaxed);
                p.changed_.notify_all();
            }
        } finish{*this, lock};
        for (;;) {
            Slot& slot = slot_of(taken_);
            while (!slot.ready && !error_) {
                if (may_claim()) {
                    make(next_++, lock, workspace);
                    if (given_up_.load(std::memory_order_relaxed)) return;
                } else if (changed_.wait_for(lock, stop_looks_while_waiting) == std::cv_status::timeout) {
                    lock.unlock();
                    const bool stop = stopped();
                    lock.lock();
                    if (stop) return;
                }
            }
            if (error_) return;
            lock.unlock();
            const bool more = take(*slot.locus);
            lock.lock();
            slot.ready = false;
            ++taken_;
            changed_.notify_all();
            if (!more) return;
        }
    }

    const NullModel& model_;
    const uint64_t key_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // The next locus to make, and the loci taken.
    int64_t next_ = 0;
    int64_t taken_ = 0;
    bool finished_ = false;
    // Read by the genealogies being drawn, without the lock.
    std::atomic<bool> given_up_{false};
    std::exception_ptr error_;
};

} // namespace

void Project::detectSelectedLociFromFSTHetComparison(bool hierarchical) {
    settings& s = Settings;
    settings::set_message("Detecting loci under selection ...");
    s.print_message();
    ScanState state(*this);
    std::ostream& document = *state.result_file;
    std::ostream& log = state.log ? *state.log : state.silent;
    auto both = [&](const std::string& text) {
        log << text;
        document << text;
    };
    // The scan cannot be made, or tests nothing: the section and the log say
    // why, and the log has a warning, as for every analysis that cannot be
    // made.
    auto refuse = [&](const std::string& text) {
        both(text);
        E.error(WARNING, scan_place, 59);
    };
    auto stopped = [&]() { return s.StopFlag != 0; };
    const bool genotypic = s.ProjectGenotypicData != 0;
    const TDataType data_type = static_cast<TDataType>(ProfileSettings::DataType);

    // Observed heterozygosity within samples.
    alleles.create_pop_freq_vector(samples->samples.count);
    alleles.create_group_freq_vector(structure->NbGroups);
    computeMeanHeterozygosityOverSamplesInStructure(*samples, *structure);

    const int loci = alleles.loci.count;
    if (loci < 10) {
        both("\tThe input file contains information on only " + std::to_string(loci) + " loci!\n");
        refuse("\tDetecting outlier loci is not possible when fewer than 10 loci are available\n");
        return;
    }
    settings::global_work_done = settings::global_work_done + loci;
    s.print_message();
    if (stopped()) return;

    // Observed FST: the locus-by-locus AMOVA alone, without permutations,
    // on the structure of the model (one group of every sample under the
    // finite island model).
    s.LocByLocAMOVA = 1;
    s.HaplAMOVA = 0;
    s.TaskNumber = TASK_AMOVA;
    s.NumPermutationsAMOVA = 0;
    s.ComputeDistanceMatrixAMOVA = 1;
    s.ComputeConventionalFST = 0;
    if (!hierarchical) {
        merge_groups(*state.structure, state.merged);
        structure = &state.merged;
    }
    state.copy = *structure;
    GenStructCalculations(state.silent);
    s.LocByLocAMOVA = state.locus_by_locus;
    s.HaplAMOVA = state.haplotypic;
    s.TaskNumber = state.task_number;
    if (stopped()) return;

    // Observed heterozygosity between samples and the heterozygosity-weighted
    // mean F-statistics. Loci fixed for different alleles are tested like
    // the others, but take no part in the means: they would pull the
    // migration rates of the simulations towards none, and every ordinary
    // locus would then look like one of low FST.
    const bool several_groups = state.copy.NbGroups >= 2;
    std::vector<double> observed_fst(loci), observed_het(loci);
    std::vector<int> fixed_loci;
    double sum_w = 0.0, sum_f = 0.0, sum_c = 0.0;
    for (int l = 0; l < loci; ++l) {
        const TLocus& locus = *alleles.loci.table[l];
        const double f = locus.stats[fst_slot];
        const double het = between_samples_het(f, locus.stats[het_slot], locus.stats[pooled_het_slot]);
        observed_fst[l] = f;
        if (f != not_analysed && fixed_difference(f)) {
            fixed_loci.push_back(l + 1);
        } else if (f != not_analysed) {
            sum_w += het;
            sum_f += f * het;
            if (several_groups && locus.stats[fct_slot] != not_analysed) sum_c += het * locus.stats[fct_slot];
        }
        observed_het[l] = het;
        settings::global_work_done = settings::global_work_done + 1;
        if ((l + 1) % 10 == 0) {
            s.print_message();
            if (stopped()) return;
        }
    }
    double mean_fst = sum_f, mean_fct = sum_c;
    if (sum_w != 0.0) {
        mean_fst = sum_f / sum_w;
        mean_fct = sum_c / sum_w;
    }
    const char* const check_text = "Perform a simple AMOVA to check that all F-statistics are within the interval "
                                   "]0..1[\n";
    const bool fst_outside = mean_fst >= 1.0 || mean_fst <= 0.0;
    const char* const ordinary = fixed_loci.empty() ? "" : " other than those with FST = 1";
    if (fst_outside || (several_groups && (mean_fct >= 1.0 || mean_fct <= 0.0))) {
        both(invalid_rates_text);
        both(check_text);
        // The cause, in the terms of these data. Groups of one sample each
        // are no design of the analysis of variance, which leaves the
        // loci's F-statistics at 0.
        if (several_groups && largest_group(state.copy) <= 1)
            both("\tEvery group of the genetic structure holds a single sample: the analysis of variance cannot "
                 "tell the differences between the samples of a group (FSC) from those between groups (FCT), and "
                 "the loci have no F-statistics for the hierarchical island model. The finite island model "
                 "(UseHierarchicalIslandModel=0) scans these samples as one group.\n");
        else if (sum_w == 0.0)
            both(std::string("\tNo locus") + ordinary +
                 " could be analysed: there is no mean FST to fit the simulations to.\n");
        else if (fst_outside)
            both(std::string("\tThe mean FST of the loci") + ordinary +
                 ", weighted by their heterozygosity between samples, is " + statistic_text(mean_fst) +
                 ": the simulations need it above 0 and below 1.\n");
        else
            both("\tThe " + means_clause(mean_fst, mean_fct, ordinary) +
                 ". The hierarchical island model needs FCT above 0 and below 1 for its migration between "
                 "groups; the finite island model (UseHierarchicalIslandModel=0) needs no FCT.\n");
        // Loci fixed for different alleles stand out whatever the others
        // show, simulated or not.
        if (!fixed_loci.empty())
            both(fixed_loci_line(fixed_loci) +
                 "Without the simulations they have no P value, but their samples differ as much as samples "
                 "can.\n");
        E.error(WARNING, scan_place, 59);
        return;
    }

    // Simulation set-up.
    int D = s.NumberOfDemesForFDist2;
    int G = std::max(s.NumberOfGroupsForFDist2, state.copy.NbGroups);
    if (several_groups && largest_group(state.copy) > D) {
        refuse(
            "\tA group of the genetic structure holds more samples than the " + std::to_string(D) +
            " demes per group of the hierarchical island model (NumberOfDemesForFDist2): each sample needs a "
            "deme of its own.\n");
        return;
    }
    samples->profile.GenotypicData = 0;
    Samples& simulated = state.simulated;
    simulated.number_of_distinct_haplotypes = state.samples->number_of_distinct_haplotypes;
    simulated.profile = state.samples->profile;
    state.copy.profile = structure->profile;
    // The structure of the observed samples: the sample sizes and names of
    // every simulation are read from it.
    Structure* const observed_structure = structure;
    samples = &simulated;
    structure = &state.copy;
    s.CurrentSamples = &simulated;
    const Mut_Type model = data_type == DNA        ? FOUR_STATE
                           : data_type == RFLP     ? TWO_STATE
                           : data_type == MICROSAT ? STEPWISE
                                                   : INFINITE_ALLELE;
    s.HaplAMOVA = 1;
    s.LocByLocAMOVA = 0;
    s.TaskNumber = TASK_AMOVA;
    s.NumPermutationsAMOVA = 0;
    state.keep_definitions();

    const my_string results_folder = folder_of(s.ResultFileName);
    const my_string sim_out_name = results_folder + "fdist2_simOut.txt";
    const my_string obs_out_name = results_folder + "fdist2_ObsOut.txt";
    // The parameter file lies beside the user's project, one folder above
    // the results folder that holds the working copy.
    my_string project_folder = results_folder;
    if (project_folder.length() > 0) {
        std::string text = project_folder.c_str();
        text.pop_back();
        project_folder = folder_of(my_string(text.c_str()));
    }
    const my_string param_name = project_folder + "simParamFile.txt";
    const my_string batch_name = results_folder + "sims.qeb";
    auto cannot_open = [&](const my_string& name) {
        E.error(WARNING, scan_place, 9);
        log << "\tUnable to open file \"" << name << "\"\n";
    };

    int passes = 1;
    int loci_per_pass = 0;
    bool generation = false;
    int simulations = s.NumberOfSimsForFDist2;
    std::ifstream param_file(param_name.c_str());
    output_file batch_list;
    if (param_file.is_open()) {
        GenerationParameters given;
        std::string complaint;
        if (!given.read(param_file, complaint)) {
            log << "\tThe parameter file \"" << param_name << "\" cannot be used (" << complaint
                << "): no simulated projects are generated\n";
        } else {
            passes = given.passes;
            loci_per_pass = given.loci_per_pass;
            G = given.groups;
            D = given.demes;
            mean_fct = given.fct;
            mean_fst = 1.0 - (1.0 - given.fst) * (1.0 - given.fct);
            if (!batch_list.open(batch_name.c_str(), output_mode::replace)) cannot_open(batch_name);
            if (loci_per_pass > 0) simulations = loci_per_pass;
            generation = true;
        }
    }
    // The hierarchical model's migration within groups needs differences
    // between the samples of a group: FSC above 0.
    const double mean_fsc = fsc_of(mean_fst, mean_fct);
    if (several_groups && !generation && !(mean_fsc > 0.0)) {
        both(invalid_rates_text);
        refuse(
            "\tThe samples of a group differ no more than random samples of one population: the " +
            means_clause(mean_fst, mean_fct, ordinary) +
            ". The hierarchical island model needs FSC above 0 for its migration within groups; the finite "
            "island model (UseHierarchicalIslandModel=0) needs no FSC.\n");
        return;
    }
    const double cap = mean_fst > 0.0 ? std::min(1.0, 1.0 / mean_fst - 1.0) : 0.0;

    const bool from_file = s.UseSimFileForFDist2 != 0;
    const bool reads_a_file = from_file && s.SimFileNameForFDist2.length() > 0;
    if (from_file && !reads_a_file)
        log << "\tUseSimFileForFDist2=1 names no file of simulated loci (SimFileNameForFDist2 is empty): the "
               "simulations are made\n";
    MY_TArrayAsVector<double> sim_fst(first_room, 0);
    MY_TArrayAsVector<double> sim_het(first_room, 0);
    double smallest_het = 10000.0, largest_het = 0.0;
    auto take_het = [&](double h) {
        append(sim_het, h);
        if (h < smallest_het) smallest_het = h;
        if (h > largest_het) largest_het = h;
    };
    // Loci made ahead of the one measured: a few a thread, so that a locus
    // slower to make than the others holds no thread up, and few enough that
    // their samples (some hundreds of bytes a gene copy) stay within about
    // 100 MB. Where measuring is the slower step, every locus beyond a
    // thread's next one would only wait, in memory.
    double gene_copies = 0.0;
    for (int j = 0; j < state.samples->samples.count; ++j)
        gene_copies += state.samples->samples.table[j]->sample_size;
    const int threads = parallel::thread_count();
    const int window =
        static_cast<int>(std::clamp(250000.0 / std::max(gene_copies, 1.0), 2.0 * threads, 4.0 * threads));
    NullModel null;
    null.observed = state.samples;
    null.structure = observed_structure;
    null.several_groups = several_groups;
    null.data_type = data_type;
    null.model = model;
    null.genotypic = genotypic;
    null.alleles = &alleles;
    null.low_bound = s.TargetHetLowBound;
    null.high_bound = s.TargetHetHighBound;
    if ((data_type == DNA || data_type == RFLP) && null.high_bound > 0.5) null.high_bound = 0.5;
    null.demes = D;
    null.groups = G;
    null.cap = cap;
    null.model_fst = mean_fst;
    null.model_fct = mean_fct;
    // Loci compared by the identity in state of their gene copies (a new
    // allele at each mutation, or microsatellites counted by their different
    // alleles) show lower F-statistics where mutation is frequent than the
    // mean coalescence times to which the models' migration rates are
    // solved: the model is built with the F-statistics that give the
    // observed means over the loci drawn (two_level_targets.h). Single SNPs
    // measure the coalescence times themselves; squared size differences
    // are fitted by pilots of simulated loci (below).
    const bool by_identity = model == INFINITE_ALLELE || (model == STEPWISE && s.DistanceMethodAMOVA == 0);
    if (by_identity) {
        const std::vector<double> thetas = null.deme_thetas_of_the_draw(200);
        const std::function<bool()> look = [&s] { return s.stop_asked(); };
        if (several_groups)
            two_level_build_targets(mean_fst, mean_fct, D, G, thetas, model == STEPWISE, null.model_fst,
                                    null.model_fct, look);
        else
            island_build_target(mean_fst, TTree::island_demes(state.samples->samples.count, D), thetas,
                                model == STEPWISE, null.model_fst, look);
        if (stopped()) return;
    }

    for (int pass = 1; pass <= passes; ++pass) {
        Samples accumulation;
        bool simulate = true;
        // Loci read from the file of pre-simulated loci, which then stands
        // for the simulations: where it was found, and the column of its
        // HetBP.
        int64_t loci_read = 0;
        std::string read_path;
        int read_het_column = 0;
        if (reads_a_file) {
            settings::set_message("Detecting loci under selection: reading the file of simulated loci ... ");
            s.print_message();
            const std::function<bool()> look = [&s] { return s.stop_asked(); };
            const PresimulatedFile file = read_presimulated(
                s.SimFileNameForFDist2, project_folder, several_groups, log,
                [&](double fst, double het) {
                    append(sim_fst, fst);
                    take_het(het);
                },
                look);
            if (file.outcome == PresimulatedFile::stopped) return;
            if (file.outcome == PresimulatedFile::refused) {
                log << file.refusal_head << '"' << file.path << '"' << file.refusal_tail;
                document << file.refusal_head << '"' << project_text(file.path.c_str()) << '"'
                         << file.refusal_tail;
                E.error(WARNING, scan_place, 59);
                return;
            }
            read_path = file.path;
            read_het_column = file.het_column;
            loci_read = file.loci;
            simulate = file.outcome != PresimulatedFile::read;
            // The work planned for the run counted no simulations.
            if (simulate)
                settings::global_work_to_do =
                    settings::global_work_to_do + selection_scan_simulation_work_units(s);
        }
        // The hierarchical model has migration rates for the observed means
        // only where they lie between 0 and 1 per generation; simulations
        // without them would all fail.
        if (simulate && simulations > 0 && several_groups && !generation &&
            !two_level_rates_valid(null.model_fst, null.model_fct, D, G)) {
            both(invalid_rates_text);
            refuse(rates_refusal(mean_fst, mean_fct, null.model_fst, null.model_fct, D, G, ordinary));
            return;
        }
        output_file sim_out;
        // The file read may be the one this scan would write (a scan's own
        // file read back in its own results folder): it stays as it is.
        std::error_code no_path;
        const bool reads_its_own_file =
            loci_read > 0 && std::filesystem::equivalent(read_path, sim_out_name.c_str(), no_path);
        if (reads_its_own_file)
            log << "\tThe file read is this scan's \"" << sim_out_name << "\": it is kept as it is\n";
        if (passes == 1 && !reads_its_own_file) {
            if (!sim_out.open(sim_out_name.c_str(), output_mode::replace)) cannot_open(sim_out_name);
            sim_out << (several_groups ? "FST\tTarget Het.\tExpHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = "
                                       : "FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = ")
                    << mean_fst << "\n";
        }

        // The scan ends here: stopped, or no locus could be simulated.
        bool ended = false;
        // Simulated loci in a row that could not be made.
        int failures = 0;
        // Progress of the k-th of `count` loci; false when a stop ends the
        // scan. The loci between two reports look at the stop too: a locus
        // is an AMOVA of its own, far dearer than the look, and ten of them
        // take a good part of a second under an emulator.
        auto progress = [&](int k, int count, const char* format) {
            settings::global_work_done = settings::global_work_done + 10;
            if (k % 10 != 0) {
                ended = s.stop_asked();
                return !ended;
            }
            char text[settings::message_size];
            std::snprintf(text, sizeof text, format, k, count);
            settings::set_message(text);
            s.print_message();
            ended = stopped();
            return !ended;
        };
        // Whether a stop ends the scan while the next locus is being made.
        auto stopped_while_waiting = [&] {
            if (s.stop_asked()) ended = true;
            return ended;
        };
        // Whether a locus was made: a genealogy that could not be built, or
        // tips that could not be read, give no simulated locus, and it is
        // made again; too many in a row end the scan.
        auto made = [&](SimulatedLocus& locus) {
            const int expected = several_groups ? state.copy.total_members : state.samples->samples.count;
            if (locus.mutations >= 0 && locus.set.samples.count == expected) {
                failures = 0;
                return true;
            }
            if (locus.mutations < 0) aos() << unable_to_simulate << (several_groups ? rates_outside : "");
            locus.drop();
            if (++failures >= max_failed_simulations) {
                refuse(invalid_rates_text);
                ended = true;
            }
            return false;
        };
        // The project takes the locus as its own samples: haplotype list,
        // allele data base and the structure copy pointing at them.
        auto install = [&](SimulatedLocus& locus) {
            Samples& simulated = locus.set;
            haplotypes.reset();
            swap_contents(haplotypes.definitions, locus.list.definitions);
            phenotypes_converted = 0;
            allele_vectors_built = 0;
            samples = &simulated;
            s.CurrentSamples = &simulated;
            point_structure_at(*observed_structure, state.copy, simulated);
            simulated.profile.GenotypicData = genotypic ? 1 : 0;
            if (!several_groups) state.copy.profile = simulated.profile;
            PopGenetics::globalAllelicDB.destroy();
            if (profile.GenotypicData) {
                simulated.phen_to_gam(&haplotypes, &profile, &s);
                phenotypes_converted = 1;
            }
            alleles.destroy();
            if (genotypic) {
                simulated.build_all_vectors(ProfileSettings::LocusSeparator);
            } else {
                build_all_vectors(alleles);
                allele_vectors_built = 1;
            }
        };
        // The installed locus measured as the observed loci are: 1, or 0 when
        // its AMOVA failed, -1 when a stop cut the measurement short (which
        // ends the scan).
        struct Measured {
            double fst = 0.0, fct = 0.0, het = 0.0, het_within = 0.0;
        };
        auto measure = [&](Measured& m) {
            alleles.create_pop_freq_vector(samples->samples.count);
            alleles.create_group_freq_vector(state.copy.NbGroups);
            // The record appends the population-specific indices of every
            // AMOVA it receives; those of the simulated loci are not kept, so
            // that each measurement appends to an empty list.
            amova.popFSTValues.count = 0;
            amova.popFISValues.count = 0;
            amova.popThirdValues.count = 0;
            // A distance matrix that could not be computed, or an AMOVA that
            // could not run, leaves the record and the matrix of the previous
            // locus: both are marked first.
            amova.FST = amova.FSC = amova.FCT = std::numeric_limits<double>::quiet_NaN();
            distance_matrix_computed = 0;
            GenStructCalculations(state.silent);
            // The FST of the populations, as the observed loci take it.
            m.fst = amova.population_fst();
            m.fct = amova.FCT;
            if (stopped()) {
                ended = true;
                return -1;
            }
            if (!distance_matrix_computed || std::isnan(m.fst)) return 0;
            computeMeanHeterozygosityOverSamplesInStructure(*samples, state.copy);
            const TLocus* measured_locus = alleles.loci.count > 0 ? alleles.loci.table[0] : nullptr;
            m.het_within = measured_locus ? measured_locus->stats[het_slot] : 0.0;
            m.het = between_samples_het(m.fst, m.het_within,
                                        measured_locus ? measured_locus->stats[pooled_het_slot] : 0.0);
            return 1;
        };
        // The samples go while the allele data base they were measured with
        // is still the project's.
        auto release = [&](SimulatedLocus& locus) {
            locus.drop();
            samples = &state.simulated;
            s.CurrentSamples = &state.simulated;
        };

        // Loci compared by their squared size differences: the weight of a
        // locus, HetWP / (1 - FST), times its FST is no variance among its
        // samples, as it is by identity, but rises faster than linearly with
        // the locus's own FST, whose spread from locus to locus is wide; the
        // weighted mean of loci simulated at a given FST lies above it (by 3
        // to 4 % with 8 samples of 10 gene copies, by 14 % with samples of
        // 4), by an amount that no formula gives. Pilots of simulated loci,
        // made and measured as those of the null, measure it at this design,
        // and the F-statistics the null is simulated with are lowered in
        // proportion. The excess changes with them (with 100 demes it grows
        // by a quarter of their change), so that one such step leaves a
        // quarter of it: a first pilot comes near, a second of as many loci
        // as the null corrects what is left.
        // The pilots' loci draw from the streams of the null's loci of the
        // same rank: each pair shares its heterozygosity drawn, so that the
        // means differ by less than independent series would.
        const uint64_t key = simulate && simulations > 0 ? RandomStream::drawn_key() : 0;
        for (int round = 0; round < 2 && simulate && !generation && simulations > 0; ++round) {
            const int pilot_loci = selection_scan_pilot_loci(s, round);
            if (pilot_loci <= 0) break;
            double sum_h = 0.0, sum_hf = 0.0, sum_hc = 0.0;
            int p = 1, fitted = 0;
            LocusPipeline(null, key, window).run([&](SimulatedLocus& locus) {
                locus.reports.replay();
                if (failures == 0 &&
                    !progress(p, pilot_loci, "Detecting loci under selection: %i/%i simulations fitting the "
                                             "model done ... "))
                    return false;
                if (!made(locus)) return !ended;
                UseRandomStream own(locus.stream);
                install(locus);
                Measured m;
                const int outcome = measure(m);
                if (outcome > 0) {
                    ++fitted;
                    sum_h += m.het;
                    sum_hf += m.het * m.fst;
                    sum_hc += m.het * m.fct;
                }
                release(locus);
                return outcome >= 0 && ++p <= pilot_loci;
            }, stopped_while_waiting);
            point_structure_at(*observed_structure, state.copy, *state.samples);
            if (ended) return;
            failures = 0;
            if (!(sum_h > 0.0)) break;
            const double pilot_fst = sum_hf / sum_h, pilot_fct = sum_hc / sum_h;
            const double fst = null.model_fst * mean_fst / pilot_fst;
            double fct = several_groups ? null.model_fct * mean_fct / pilot_fct : 0.0;
            // Where FSC is small, the two corrections can leave no rates
            // within groups: the FST that the scan tests is then met with
            // FCT moved in proportion to it.
            const bool both_met = !several_groups || two_level_rates_valid(fst, fct, D, G);
            if (!both_met) fct = null.model_fct * fst / null.model_fst;
            const bool valid = several_groups ? two_level_rates_valid(fst, fct, D, G) : fst > 0.0 && fst < 1.0;
            log << "\t" << fitted << " loci simulated with FST = " << statistic_text(null.model_fst);
            if (several_groups) log << " and FCT = " << statistic_text(null.model_fct);
            log << " have a heterozygosity-weighted mean FST of " << statistic_text(pilot_fst);
            if (several_groups) log << " and FCT of " << statistic_text(pilot_fct);
            if (!valid) {
                log << ": the model has no rates for the values that would meet the observed means, and the "
                       "null loci are simulated with these\n";
                break;
            }
            null.model_fst = fst;
            if (several_groups) null.model_fct = fct;
            log << (round == 0 ? ": the next loci are" : ": the null loci are") << " simulated with FST = "
                << statistic_text(fst);
            if (several_groups)
                log << " and FCT = " << statistic_text(fct)
                    << (both_met ? "" : " (no rates within groups meet the mean FCT as well)");
            log << "\n";
        }

        int k = 1;
        // Simulated loci measured, and those whose AMOVA failed: only the
        // measured ones enter the null distribution and the counts.
        int measured = 0, unmeasured = 0;
        // Takes the next simulated locus; false when no more are wanted.
        auto take = [&](SimulatedLocus& locus) {
            locus.reports.replay();
            if (failures == 0 &&
                !progress(k, simulations, "Detecting loci under selection: %i/%i simulations done ... "))
                return false;
            if (!made(locus)) return !ended;

            // The project measures the locus as its own samples, drawing from
            // the locus's stream.
            UseRandomStream own(locus.stream);
            install(locus);
            if (loci_per_pass > 0) accumulation.addLocus(locus.set, 0, loci_per_pass, genotypic);
            bool going = true;
            if (!generation) {
                Measured m;
                const int outcome = measure(m);
                if (outcome < 0) {
                    going = false;
                } else if (outcome == 0) {
                    going = ++unmeasured < max_failed_simulations || measured > 0;
                } else {
                    ++measured;
                    append(sim_fst, m.fst);
                    sim_out << m.fst;
                    if (data_type == RFLP || data_type == DNA)
                        sim_out << "\tNA";
                    else
                        sim_out << "\t" << locus.target_het;
                    sim_out << "\t" << m.het << "\t" << m.het_within << "\t" << locus.mutations << "\n";
                    take_het(m.het);
                }
            } else {
                alleles.create_pop_freq_vector(locus.set.samples.count);
                alleles.create_group_freq_vector(state.copy.NbGroups);
            }
            release(locus);
            ++k;
            return going;
        };
        if (simulate && simulations > 0) {
            // The take returns false once the last locus wanted is in.
            LocusPipeline(null, key, window).run(
                [&](SimulatedLocus& locus) { return take(locus) && k <= simulations; }, stopped_while_waiting);
            // The structure copy points at the samples it was measured on,
            // which are gone: it names the observed ones again.
            point_structure_at(*observed_structure, state.copy, *state.samples);
            if (ended) {
                // The loci simulated before a stop are a part of the null
                // distribution under the header of the whole.
                if (stopped() && sim_out.is_open())
                    remove_cut_file(sim_out, sim_out_name,
                                    std::to_string(measured) + " of its " + std::to_string(simulations) +
                                        " simulated loci",
                                    log);
                return;
            }
        }
        sim_out.close();

        my_string generated = settings::input_file;
        generated.remove_extension();
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_sim%i.qep", pass);
        generated += suffix;
        output_file project_file(generated.c_str(), output_mode::replace);
        if (project_file.is_open()) {
            project_file << profile << "\n" << accumulation << "\n" << state.copy << std::endl;
            project_file.close();
        }
        if (passes > 1) {
            char text[settings::message_size];
            std::snprintf(text, sizeof text,
                          "Detecting loci under selection: File %i/%i with %i simulated loci done ... ", pass,
                          passes, simulations);
            settings::set_message(text);
            s.print_message();
            batch_list << generated << "\n";
        }
        if (generation) continue;
        // The size of the null distribution that the section and the batch
        // row report: the simulated loci measured, or those read from a file.
        const int64_t performed = simulate ? measured : loci_read;
        if (simulate && measured == 0 && unmeasured > 0) {
            refuse("\tNone of the first " + std::to_string(unmeasured) +
                   " simulated loci could be measured (their AMOVA failed, see the numbered messages of "
                   "the log): no locus is tested\n");
            return;
        }
        if (unmeasured > 0)
            both("\t" + std::to_string(unmeasured) + " of the " + std::to_string(measured + unmeasured) +
                 " simulated loci could not be measured (their AMOVA failed, see the numbered messages of the "
                 "log) and are left out\n");

        // The table of loci.
        output_file obs_out;
        if (!obs_out.open(obs_out_name.c_str(), output_mode::replace)) cannot_open(obs_out_name);
        document << "-------------------------\n"
                 << "Tested Genetic Structure:\n"
                 << "-------------------------\n\n"
                 << "No. of groups : " << state.copy.NbGroups << "\n\n";
        state.copy.print_in_document(document) << "\n-------------------------\n\n";
        document_element table_of_loci(document, "detSel_FStat_Pval");
        const std::string rule(several_groups ? 84 : 53, '=');
        document << std::right;
        auto column_heads = [&]() {
            document << std::setw(8) << "Locus" << std::setw(15) << "Obs. Het. BP" << std::setw(15) << "Obs. FST"
                     << std::setw(20) << "FST P-value" << std::setw(20) << "1-FST quantile";
        };
        // Where the null distribution came from: the simulations, or the
        // file read in their place, which no simulation went into.
        auto null_lines = [&]() {
            if (simulate)
                document << "No. of coalescent simulations performed: " << std::setw(8) << performed
                         << "\n\n";
            else
                document << "Simulated loci read from the file \"" << project_text(read_path.c_str())
                         << "\"\n"
                         << "No. of simulated loci read:              " << std::setw(8) << performed
                         << "\n\n";
        };
        if (!several_groups) {
            document << "--------------------\n"
                     << "Finite island model:\n"
                     << "--------------------\n"
                     << "No. of simulated demes:       " << std::setw(8) << D << "\n";
            null_lines();
            document << rule << "\n";
            column_heads();
            document << "\t(if P-value=2 -> uncomputed value due to Obs.Het.BP out. of simulated bounds)\n"
                     << rule;
        } else {
            document << "--------------------------\n"
                     << "Hierarchical island model:\n"
                     << "--------------------------\n"
                     << "No. of simulated groups:                 " << std::setw(8) << G << "\n"
                     << "No. of simulated demes per groups:       " << std::setw(8) << D << "\n";
            null_lines();
            document << rule;
            column_heads();
            document << "\t(if P-value=2 -> uncomputed value due to Obs.Het.BP out of simulated bounds)\n" << rule;
        }
        document << "\n";
        obs_out << "Locus\tObs. Het. BP\tObs FST\tFST P-value\t1-FST quantile\t(if P-value=2 -> uncomputed value "
                   "because Obs.Het.BP is out of simulated bounds)\n";
        const double levels_p[5] = {0.001, 0.005, 0.01, 0.025, 0.05};
        int low_counts[5] = {}, high_counts[5] = {};
        int tested = 0;
        // Loci that need a P value (polymorphic ones), and those that have
        // one; of the others, those above every simulated heterozygosity,
        // and those within the simulated range with no simulated locus in
        // their window.
        int polymorphic = 0, with_p = 0;
        int empty_window = 0, above_every = 0;
        bool obs_precision_set = false;
        // A stop ends the table after the rows of the loci done, with no row
        // below the stop marker: the file of the rows, cut short, is
        // removed.
        auto table_stopped = [&](int done) {
            if (!stopped()) return false;
            if (obs_out.is_open())
                remove_cut_file(
                    obs_out, obs_out_name,
                    "the rows of " + std::to_string(done) + " of its " + std::to_string(loci) + " loci", log);
            return true;
        };
        // The kernel estimates look at the stop as they sum: at many
        // simulations one takes a good part of a second.
        const stop_look look = [&s] { return s.stop_asked(); };
        for (int n = 1; n <= loci; ++n) {
            double f = observed_fst[n - 1];
            const double h = observed_het[n - 1];
            settings::global_work_done = settings::global_work_done + 1;
            if (n % 10 == 0) {
                s.print_message();
                if (table_stopped(n - 1)) return;
            }
            double q = -1.0;
            double P;
            if (h == 0.0) {
                P = -1.0;
            } else {
                P = calcFSTpvalue4(f, sim_het, sim_fst, 0.025, h, het_window, 200, q, look);
                if (table_stopped(n - 1)) return;
            }
            // An estimate of 0 where no simulated locus lies within the
            // window says nothing of the locus: nothing was simulated near
            // its heterozygosity. It gets no P value, as a locus above every
            // simulated heterozygosity does. Where the window holds
            // simulated loci, 0 means an FST beyond all of theirs: a P value
            // below what their number can resolve, written 1e-07.
            bool window_empty = false;
            if (P == 0.0) {
                window_empty =
                    largest_het >= h && heterozygosity_window_weight(sim_het, h, het_window) <= 0.0;
                P = window_empty || largest_het < h ? 2.0 : 1e-7;
            }
            // Only a probability is shown and counted as a P value: -1 marks a
            // monomorphic locus, 2 one beyond the simulated heterozygosities.
            const bool has_p = P >= 0.0 && P <= 1.0;
            if (f != not_analysed && h != 0.0) {
                ++polymorphic;
                with_p += has_p;
                empty_window += window_empty;
                above_every += P == 2.0 && !window_empty;
            }
            if (f != not_analysed && _DETECT_SELECTION_ && h != 0.0) {
                for (int i = 0; i < 5; ++i) {
                    if (f < mean_fst && levels_p[i] >= P) ++low_counts[i];
                    if (f > mean_fst && levels_p[i] >= P) ++high_counts[i];
                }
                if (has_p) ++tested;
            }
            if (f != not_analysed) {
                document << std::fixed << std::setprecision(8) << std::setw(8) << n << std::setw(15) << h
                         << std::setw(15) << f;
                if (h == 0.0) {
                    // A monomorphic locus has no P value: the document says so
                    // rather than print the -1 that the side file keeps.
                    document << std::setw(20) << "N.A." << std::setw(20) << "N.A.";
                    obs_out << n << "\t" << h << "\t" << f << "\t" << P << "\t" << q;
                } else if (P >= 2.0) {
                    // The mark that the column head explains, under both
                    // models: never a number that reads as a P value.
                    // The quantile beside it is none either.
                    document << std::setw(20) << "2" << std::setw(20) << "N.A.";
                    if (several_groups)
                        obs_out << n << "\t" << h << "\t" << f << "\t" << P << "\t" << q;
                    else
                        obs_out << n << "\t" << h << "\t" << f << "\t2";
                } else if (!has_p) {
                    document << std::setw(20) << "N.A." << std::setw(20) << "N.A.";
                    obs_out << n << "\t" << h << "\t" << f << "\t" << P << "\t" << q;
                } else {
                    document << std::scientific << std::setw(20) << P << std::setw(20) << q;
                    obs_out << n << "\t" << h << "\t" << f << "\t" << P << "\t";
                    if (!several_groups && !obs_precision_set) {
                        obs_out << std::setprecision(8);
                        obs_precision_set = true;
                    }
                    obs_out << q;
                }
                document << std::fixed << "\n";
                obs_out << "\n";
            }
            char text[settings::message_size];
            std::snprintf(text, sizeof text, "Detecting loci under selection: Calculating pValue of %i/%i locus ... ",
                          n, loci);
            settings::set_message(text);
            s.print_message();
            // After the last row the table is whole: a stop seen here ends
            // the scan before the quantiles.
            if (n < loci && table_stopped(n)) return;
        }
        document << rule << "\n\n";
        table_of_loci.close();
        // The file that holds the simulated values: the one read, or this
        // scan's own.
        const std::string null_file = simulate ? std::string("fdist2_simOut.txt") : read_path;
        const std::string shown_null_file = xml_escape(my_string(null_file.c_str())).c_str();
        if (polymorphic > with_p) {
            const int untested = polymorphic - with_p;
            auto reasons = [&](const std::string& file_name) {
                std::string text;
                if (empty_window > 0)
                    text += std::to_string(empty_window) + " with no simulated locus within " +
                            het_window_text + " of their heterozygosity between samples";
                if (empty_window > 0 && above_every > 0) text += " and ";
                if (above_every > 0)
                    text += std::to_string(above_every) +
                            " whose heterozygosity between samples lies above that of every simulated locus";
                text += " (that of the simulated loci lies from " +
                        statistic_text(sim_het.count > 0 ? smallest_het : 0.0) + " to " +
                        statistic_text(sim_het.count > 0 ? largest_het : 0.0) + ", see \"" + file_name +
                        "\")";
                // A file whose column of HetBP holds nothing above 0: such
                // as the hierarchical model's 7 numbers a line read under
                // the island model, whose third number is no HetBP.
                if (!simulate && !(largest_het > 0.0))
                    text += std::string(". The file's ") + (read_het_column == 5 ? "fifth" : "third") +
                            " column, read as the simulated loci's heterozygosity between samples, holds no "
                            "heterozygosity: none of its values is above 0";
                return text;
            };
            const std::string head =
                polymorphic == untested
                    ? "\tNo locus could be tested: none of the " + std::to_string(polymorphic) +
                          " polymorphic loci has a P value: "
                    : "\t" + std::to_string(untested) + " of the " + std::to_string(polymorphic) +
                          " polymorphic loci have no P value (\"2\") and are neither tested nor counted: ";
            log << head << reasons(null_file) << ".\n\n";
            document << head << reasons(shown_null_file) << ".\n\n";
            if (with_p == 0) E.error(WARNING, scan_place, 59);
        }
        if (!fixed_loci.empty()) {
            document << fixed_loci_line(fixed_loci)
                     << "They are tested as the other loci, but left out of the mean "
                     << (several_groups ? "FST and FCT" : "FST")
                     << " to which the simulations are fitted.\n\n";
        }

        // Quantiles of the null distribution of FST along heterozygosity.
        if (stopped()) return;
        document_element quantile_table(document, "detSel_FST_CI");
        MY_TArrayAsVector<double> levels(7, 1);
        for (double level : {0.01, 0.05, 0.1, 0.5, 0.9, 0.95, 0.99})
            levels.Add(level);
        MY_TArrayAsVector<double> results(7, 1);
        const double table_largest = sim_het.count > 0 ? largest_het : -10.0;
        document << std::string(94, '-') << "\n"
                 << std::right << std::setw(10) << "Het. BP." << std::setw(60) << "FST null distribution quantiles"
                 << "\n"
                 << std::setw(15) << "-" << std::string(79, '-') << "\n"
                 << std::setw(22) << "0.01" << std::setw(12) << "0.05" << std::setw(12) << "0.10" << std::setw(12)
                 << "0.50" << std::setw(12) << "0.90" << std::setw(12) << "0.95" << std::setw(12) << "0.99" << "\n"
                 << std::setw(95) << std::string(91, '-') + "\n";
        const double step = (table_largest - smallest_het) / 19.0;
        for (int row = 0; row < 20; ++row) {
            const double x = smallest_het + row * step;
            results.count = 0;
            if (!calcCILimits(sim_het, sim_fst, 0.025, x, het_window, 400, levels, results, look)) return;
            document << std::fixed << std::setprecision(6) << std::setw(10) << x;
            for (int i = 0; i < results.count; ++i) {
                document << std::setw(12);
                if (results[i] <= 1.0)
                    document << results[i];
                else
                    document << " ";
            }
            document << "\n";
        }
        document << std::string(94, '-') << "\n\n";
        quantile_table.close();

        document
            << "Additional results can be found in files \"fdist2_ObsOut.txt\" and  \"" << shown_null_file
            << "\"\n"
            << "File \"fdist2_ObsOut.txt\" contains observed F-statistics and their associated p-values\n"
            << "File \"" << shown_null_file << "\" contains all simulated heterozygosities and F-statistics\n"
            << "These files can be used to produce graphical representations of observed  vs. simulated "
               "data\n\n";
        settings::set_message("Detecting loci under selection: done ... ");
        s.print_message();
        obs_out.close();
        if (_DETECT_SELECTION_ && ofs_selection_res) {
            std::ostream& row = *ofs_selection_res;
            row << settings::input_file << "\t" << performed << "\t" << tested;
            for (int c : low_counts)
                row << "\t" << c;
            for (int c : high_counts)
                row << "\t" << c;
            row << std::endl;
        }
    }
}
