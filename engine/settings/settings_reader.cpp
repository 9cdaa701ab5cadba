// The reader of a settings file: every key of the list of members, with the
// limits of the counts that size the run and the domains of the codes and
// real numbers the analyses read, and the engine's own lookup of a key in a
// settings file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../foundation/public.h"
#include "settings.h"
#include "settings_file.h"

bool key_of_settings_line(const char* text, int length, int& begin, int& end, int& equals) {
    if (length > 0 && text[length - 1] == '\r') --length;
    begin = 0;
    while (begin < length && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    if (begin < length && text[begin] == '#') return false;
    const char* eq = static_cast<const char*>(std::memchr(text, '=', length));
    if (!eq) return false;
    equals = static_cast<int>(eq - text);
    end = equals;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return true;
}

std::vector<ProfileKeyLine> settings_file_key_lines(const char* file_name) {
    std::vector<ProfileKeyLine> lines;
    std::ifstream in(file_name);
    my_string line;
    for (int number = 1;; ++number) {
        line.read_line(in);
        if (in.fail()) break;
        int begin = 0, end = 0, equals = 0;
        if (key_of_settings_line(line.c_str(), line.length(), begin, end, equals))
            lines.push_back({number, std::string(line.c_str() + begin, end - begin)});
    }
    return lines;
}

namespace {
// Whole-number keys of the settings file: the counts that size an allocation,
// a number of files or a loop that runs up to the count, and the codes that
// choose a method from a list. The value of such a key must be a whole number
// within its limits, compared in 64 bits so that nothing wraps into range: a
// text such as 1e300, 2.5 or "many" is refused instead of being read by the
// lenient rule (as 1300, 25 or 0).
struct WholeLimit {
    const char* key;
    int64_t lowest;
    int64_t highest;
};

// A count that bounds a loop: the count plus one, and a loop counter that
// reaches the count, fit an int.
constexpr int64_t loop_limit = INT32_MAX - 1;
// A count that sizes an array of doubles (null distributions, bootstrap and
// simulation records, the likelihoods of the EM starts). The array holds the
// count plus one values, or up to the count plus its square root where a
// permutation test rounds the count up to whole blocks (m x (N div m + 1)
// with m the square root of N); half of what both an int and the build's
// size_t can index leaves room for either.
constexpr int64_t array_limit =
    static_cast<int64_t>(std::min<uint64_t>(INT32_MAX, SIZE_MAX / sizeof(double)) / 2);
// Demes per group and groups of the simulated island model: the hierarchical
// model makes demes x groups demes, which an int must count (46,340 is the
// integer square root of INT32_MAX).
constexpr int64_t deme_limit = 46340;
// A count of replicates that each write files of their own.
constexpr int64_t file_limit = settings::max_replicate_outputs;
// The lowest value of a count to whose negative values the analysis gives a
// meaning: dememorisation steps below 500 become 1000, a negative number of
// spectrum bootstraps computes no spectrum at all, and a count below 1 of EM
// iterations, expansion-fit bootstraps, pairwise permutations, differentiation
// steps, coalescent simulations or Gibbs sampling steps makes none.
constexpr int64_t any_negative = INT32_MIN;

const WholeLimit whole_limits[] = {
    // Markov chains of the Hardy-Weinberg and linkage tests; a negative chain
    // of the linkage test would fail every pair.
    {"MarkovChainStepsHW", 0, loop_limit},
    {"MarkovChainDememorisationStepsHW", any_negative, loop_limit},
    {"MarkovChainStepsLD", 0, loop_limit},
    {"MarkovChainDememorisationStepsLD", any_negative, loop_limit},
    // EM starts (each keeps its likelihood), iterations and bootstraps.
    {"InitialCondEMLD", 0, array_limit},
    {"InitialConditionsEM", 0, array_limit},
    {"NumInitCondBootstrapEM", 0, array_limit},
    {"MaximumNumOfIterationsEM", any_negative, loop_limit},
    {"NumBootstrapReplicatesEM", 0, loop_limit},
    {"EMWinSize", 0, loop_limit},
    {"EMNumZipRandOrders", 0, loop_limit},
    // One folder of spectrum files per bootstrap.
    {"NumBootSFS", any_negative, file_limit},
    // Records of every replicate, sorted for the quantiles.
    {"NumBootExpDem", any_negative, array_limit},
    // Null distributions of the permutation tests and simulations.
    {"NumPermutationsFST", any_negative, array_limit},
    {"NumPermutationsAMOVA", 0, array_limit},
    {"NumPermMantel", 0, array_limit},
    {"NumberOfSimsForFDist2", 0, array_limit},
    {"NumIterationsNeutralityTests", 0, array_limit},
    {"NumSimulFuTest", any_negative, array_limit},
    {"NumPermutPopDiff", any_negative, loop_limit},
    {"NumDememoPopDiff", 0, loop_limit},
    {"NumberOfGroupsForFDist2", 0, deme_limit},
    {"NumberOfDemesForFDist2", 0, deme_limit},
    // Gibbs sampler; each sample is a project file of its own, beside the
    // file of modal phases.
    {"GibbsBurnIn", 0, loop_limit},
    {"GibbsSamplingInterval", any_negative, loop_limit},
    {"GibbsNumSamples", 0, file_limit},
    // Codes. One key serves every data type, so a distance method may be
    // any code of DNA (0 to 6), which holds those of RFLP and microsatellite
    // data (0 and 1); another value would be computed as one of the listed
    // methods under a name the document leaves empty.
    {"DistanceMethod", 0, 6},
    {"MismatchDistanceMethod", 0, 6},
    {"DistanceMethodAMOVA", 0, 6},
    // The four theta estimators, one bit each.
    {"ComputeTheta", 0, 15},
    // Locus level, haplotype level or both.
    {"TypeOfTestHW", 0, 2},
    // Spatial expansion fits: 3 or 4 parameters, 2 for both; below 2 none
    // (the default, 0).
    {"MismatchSpatialExpNumParams", 0, 4},
};

// The row of `key` in one of the tables of limits; null when it has none.
template <typename Limit, std::size_t rows>
const Limit* limit_of(const Limit (&table)[rows], const char* key) {
    for (const Limit& limit : table)
        if (std::string_view(key) == limit.key) return &limit;
    return nullptr;
}

// Real-valued keys the analyses read, with the values that keep their
// meaning.
struct RealLimit {
    const char* key;
    double lowest;
    double highest;
};

constexpr double unbounded = std::numeric_limits<double>::infinity();

const RealLimit real_limits[] = {
    // Weights of kinds of DNA differences: above 0 a kind counts with its
    // weight, 0 leaves it out; a negative weight would make distances
    // negative.
    {"DeletionWeight", 0.0, unbounded},
    {"TransitionWeight", 0.0, unbounded},
    {"TranversionWeight", 0.0, unbounded},
    // Fractions: of missing data at a locus, of heterozygosity and of the
    // derived allele in the selection scan's simulations, of recombination
    // steps of the Gibbs sampler.
    {"AllowedLevelOfMissingData", 0.0, 1.0},
    {"TargetHetLowBound", 0.0, 1.0},
    {"TargetHetHighBound", 0.0, 1.0},
    {"MinDafFreq", 0.0, 1.0},
    {"GibbsPercentageOfRecSteps", 0.0, 1.0},
    // Significance levels, and precisions of P values (standard deviations
    // of a probability; 0 asks for none).
    {"SignificanceLevelLD", 0.0, 1.0},
    {"FSTSignifLevel", 0.0, 1.0},
    {"SignLevelPopDiff", 0.0, 1.0},
    {"PrecisionOnPValueHW", 0.0, 1.0},
    {"PrecisionOnPValueLD", 0.0, 1.0},
    {"PrecProbPopDiff", 0.0, 1.0},
    // Shapes of gamma-distributed rates among sites; 0 stands for equal
    // rates.
    {"GammaAValue", 0.0, unbounded},
    {"MismatchGammaAValue", 0.0, unbounded},
    {"GammaAValueAMOVA", 0.0, unbounded},
    // The EM stops when the frequencies change by less than the epsilon
    // (0: only after its last iteration); the smallest frequency listed
    // gives the significant digits of the output, 0 none.
    {"EpsilonValue", 0.0, 1.0},
    {"FrequencyThreshold", 0.0, 1.0},
    // The Gibbs sampler's prior pseudo-count, weight of near matches and
    // damping of window scores: below 0 a phase could get a negative
    // probability.
    {"GibbsAlphaInitValue", 0.0, unbounded},
    {"GibbsEpsilonValue", 0.0, unbounded},
    {"GibbsGamma", 0.0, unbounded},
    // An inbreeding coefficient: beyond its range the EM's genotype
    // probabilities turn negative.
    {"EMInbreedingFixedVal", -1.0, 1.0},
};

// A whole number in decimal: blanks, an optional sign, digits and blanks,
// nothing else. Long numbers are held at 10^15, beyond every limit.
bool read_whole_number(const char* text, int64_t& value) {
    constexpr int64_t held = 1000000000000000;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        magnitude = std::min(magnitude * 10 + (*p - '0'), held);
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '\0') return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// Reports a refused value with what the key's values must be.
bool refuse_value(const char* key, const char* text, const std::string& requirement) {
    aos() << "\tSettings file: the value \"" << text << "\" of key \"" << key << "\" is refused, it must be "
          << requirement << std::endl;
    E.error(ERROR, "settings::read_settings()", 55);
    return false;
}

bool refuse_value(const char* key, const char* text, int64_t lowest, int64_t highest) {
    return refuse_value(key, text,
                        "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
}

std::string number_text(double x) {
    std::ostringstream text;
    text << x;
    return text.str();
}

bool refuse_value(const char* key, const char* text, const RealLimit& limit) {
    if (limit.highest == unbounded)
        return refuse_value(key, text, "a number of " + number_text(limit.lowest) + " or more");
    return refuse_value(key, text,
                        "a number from " + number_text(limit.lowest) + " to " + number_text(limit.highest));
}

// The int value of a key's text: a count or a code read whole and held to its
// limits, any other key by the lenient rule within the int range. False when
// the value is refused (reported).
bool int_value(const char* key, const char* text, int32_t& number) {
    if (const WholeLimit* limit = limit_of(whole_limits, key)) {
        int64_t whole = 0;
        if (!read_whole_number(text, whole) || whole < limit->lowest || whole > limit->highest)
            return refuse_value(key, text, limit->lowest, limit->highest);
        number = static_cast<int32_t>(whole);
        return true;
    }
    if (my_atol_in_range(text, number)) return true;
    return refuse_value(key, text, INT32_MIN, INT32_MAX);
}

// Whether a value text holds nothing but blanks.
bool blank(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    return *text == '\0';
}

// The member of `binding` in `to` takes its value in `from`.
void copy_member(settings& to, const settings& from, const KeyBinding& binding) {
    std::visit([&](auto member) { to.*member = from.*member; }, binding.member);
}

// Looks up one key and stores its converted value; found tells whether the
// file gave it a value (not only blanks). A key without a value takes its
// value in `defaults`, or keeps its member's when there are none. False, with
// the member unchanged, when the value is refused.
bool read_key(settings& s, const KeyBinding& binding, const settings* defaults, const char* file_name,
              bool& found) {
    // Names of files get a larger buffer than numbers.
    const bool is_text = std::holds_alternative<my_string settings::*>(binding.member);
    char value[400];
    const int size = is_text ? 400 : 100;
    value[0] = '\0';
    found = settings_lookup::value_of(binding.key, value, size, file_name) && !blank(value);
    if (!found) {
        if (defaults) copy_member(s, *defaults, binding);
        return true;
    }
    int32_t number = 0;
    const bool integral = std::holds_alternative<int settings::*>(binding.member) ||
                          std::holds_alternative<bool settings::*>(binding.member);
    if (integral && !int_value(binding.key, value, number)) return false;
    if (auto m = std::get_if<int settings::*>(&binding.member)) s.*(*m) = number;
    if (auto m = std::get_if<double settings::*>(&binding.member)) {
        // The lenient conversion reads some texts as infinity or not-a-number,
        // which no analysis can use and which the summary would convert to
        // an int (the significant digits of FrequencyThreshold).
        const double real = my_atof(value);
        if (!std::isfinite(real)) return refuse_value(binding.key, value, "a finite number");
        const RealLimit* limit = limit_of(real_limits, binding.key);
        if (limit && !(real >= limit->lowest && real <= limit->highest))
            return refuse_value(binding.key, value, *limit);
        s.*(*m) = real;
    }
    if (auto m = std::get_if<bool settings::*>(&binding.member)) s.*(*m) = number != 0;
    if (auto m = std::get_if<my_string settings::*>(&binding.member)) s.*(*m) = value;
    // The older key PrintPopDistMat also sets PrintHaplDistMat when it has a value.
    if (binding.key == std::string_view("PrintPopDistMat")) s.PrintHaplDistMat = s.PrintPopDistMat;
    return true;
}

// The keys that the asked analyses read, in one table. A row applies when
// TaskNumber holds one of its task bits (every run when 0) and its switch,
// when it names one, is not 0. A switch is not itself listed: left out, it
// leaves its analysis off, as the settings summary of the result document
// shows. A row with a switch and no keys names a switch that turns on a part
// of its bits' output and reads no key of its own. The rows of no bit (0)
// hold what every run reads and the switches of the analyses that no bit
// asks for.
struct AskedKeys {
    int tasks;
    const char* switch_key;
    std::initializer_list<const char*> keys;
};

// The weights of the kinds of differences between DNA or RFLP haplotypes,
// and the level of missing data that leaves a site out.
#define QEL_DISTANCE_KEYS                                                                                    \
    "DeletionWeight", "TransitionWeight", "TranversionWeight", "AllowedLevelOfMissingData"
// A Mantel test of the pairwise FST computes them as the pairwise comparisons
// do, with their switches and keys.
constexpr int TASKS_PAIRWISE = TASK_PAIRWISE_FST | TASK_MANTEL;

const AskedKeys asked_keys[] = {
    // Every run. Without the mask nothing is asked.
    {0, nullptr, {"TaskNumber", "XMLOutput"}},
    {0, "RecessiveAllelesEM", {}},
    {0, "InferHaplotypeDefinitionFromDistanceMatrix", {}},
    {0, "EliminateRedondHaplodefs", {}},
    {0, "ComputeSumStatsWithinGroups", {}},
    {0, "ComputeAllAlleleFreqs", {}},
    {0, "ComputePopSFS", {"NumBootSFS"}},
    {0, "ComputeJointSFS", {"NumBootSFS"}},
    {0, "ComputeMultiSFS", {"NumBootSFS"}},
    // The folder of the sampled phases is made in every run that asks for it.
    {0, "GibbsOutputGamPhase", {}},
    {0,
     "DetectSelectedLoci",
     {"NumberOfSimsForFDist2", "NumberOfDemesForFDist2", "NumberOfGroupsForFDist2", "TargetHetHighBound"}},

    {TASK_STANDARD_INDICES, nullptr, {QEL_DISTANCE_KEYS}},
    {TASK_MOLECULAR_DIVERSITY, nullptr, {QEL_DISTANCE_KEYS, "DistanceMethod", "GammaAValue", "ComputeTheta"}},
    {TASK_MOLECULAR_DIVERSITY, "PrintHaplDistMat", {}},
    {TASK_MOLECULAR_DIVERSITY, "PrintPopDistMat", {}},
    {TASK_MOLECULAR_DIVERSITY, "PrintMinSpannNetworkPop", {}},
    {TASK_MISMATCH, nullptr, {QEL_DISTANCE_KEYS, "MismatchDistanceMethod", "MismatchGammaAValue"}},
    {TASK_MISMATCH, "MismatchDemogExp", {"NumBootExpDem"}},
    {TASK_MISMATCH, "MismatchSpatialExp", {"NumBootExpDem", "MismatchSpatialExpNumParams"}},
    {TASK_HAPLOTYPE_FREQUENCIES, nullptr, {"FrequencyThreshold"}},
    {TASK_HAPLOTYPE_FREQUENCIES,
     "ComputeAllHaplotypesEM",
     {"InitialConditionsEM", "MaximumNumOfIterationsEM", "EpsilonValue", "NumBootstrapReplicatesEM"}},
    {TASK_HAPLOTYPE_FREQUENCIES,
     "ComputeAllAllelesEM",
     {"InitialConditionsEM", "MaximumNumOfIterationsEM", "EpsilonValue", "NumBootstrapReplicatesEM"}},
    {TASK_HAPLOTYPE_FREQUENCIES, "NumBootstrapReplicatesEM", {"NumInitCondBootstrapEM"}},
    {TASK_HAPLOTYPE_FREQUENCIES, "ComputeAllSubHaplotypesEM", {}},
    {TASK_HAPLOTYPE_FREQUENCIES, "CompactHaplotypeDataBaseEM", {}},
    {TASK_HAPLOTYPE_FREQUENCIES, "EMCheckPhenRedundancy", {}},
    {TASK_HAPLOTYPE_FREQUENCIES, "EMEstimateInbreedingCoeff", {"EMInbreedingFixedVal"}},
    {TASK_HAPLOTYPE_FREQUENCIES, "EMUseZipper", {"EMWinSize", "EMLociRandOrder"}},
    {TASK_HAPLOTYPE_FREQUENCIES, "EMLociRandOrder", {"EMNumZipRandOrders"}},
    {TASK_HAPLOTYPE_FREQUENCIES,
     "GibbsInferGamPhase",
     {"GibbsBurnIn", "GibbsSamplingInterval", "GibbsNumSamples", "GibbsAlphaInitValue", "GibbsEpsilonValue",
      "GibbsGamma", "GibbsHetSiteInfluenceZone", "GibbsPercentageOfRecSteps"}},
    {TASK_HAPLOTYPE_FREQUENCIES, "GibbsOutputGamPhase", {}},
    {TASK_LINKAGE_DISEQUILIBRIUM,
     nullptr,
     {"AllowedLevelOfMissingData", "InitialCondEMLD", "MaximumNumOfIterationsEM", "EpsilonValue"}},
    {TASK_LINKAGE_DISEQUILIBRIUM,
     "MakeExactTestLD",
     {"MarkovChainStepsLD", "MarkovChainDememorisationStepsLD"}},
    {TASK_LINKAGE_DISEQUILIBRIUM, "PrintFlagHistogramLD", {"SignificanceLevelLD"}},
    {TASK_LINKAGE_DISEQUILIBRIUM, "ComputeDvalues", {}},
    // A precision of P values ends a chain early; 0, its default, never does.
    {TASK_LINKAGE_DISEQUILIBRIUM, "PrecisionOnPValueLD", {}},
    {TASK_HARDY_WEINBERG,
     "MakeHWExactTest",
     {"MarkovChainStepsHW", "MarkovChainDememorisationStepsHW", "TypeOfTestHW"}},
    {TASK_HARDY_WEINBERG, "PrecisionOnPValueHW", {}},
    // Tajima's D counts no deletion.
    {TASK_TAJIMA, nullptr, {"TransitionWeight", "TranversionWeight", "AllowedLevelOfMissingData"}},
    {TASK_FU_FS, nullptr, {QEL_DISTANCE_KEYS}},
    {TASK_TAJIMA | TASK_FU_FS, nullptr, {"NumSimulFuTest"}},
    {TASK_EWENS_WATTERSON, nullptr, {"NumIterationsNeutralityTests"}},
    {TASK_AMOVA | TASKS_PAIRWISE,
     nullptr,
     {QEL_DISTANCE_KEYS, "ComputeDistanceMatrixAMOVA", "DistanceMethodAMOVA", "GammaAValueAMOVA"}},
    // Which genotypes of unknown phase do not allow: the genetic-structure
    // pass says so whatever it runs.
    {TASK_AMOVA | TASKS_PAIRWISE | TASK_EXACT_TEST_DIFFERENTIATION, "ComputeConventionalFST", {}},
    {TASK_AMOVA | TASKS_PAIRWISE, "ComputeDeltaMuSqr", {}},
    {TASK_AMOVA | TASKS_PAIRWISE, "PrintDistanceMatrix", {}},
    {TASK_AMOVA | TASKS_PAIRWISE, "PrintMinSpannNetworkGlob", {}},
    {TASK_AMOVA | TASKS_PAIRWISE, "HaplAMOVA", {"NumPermutationsAMOVA"}},
    {TASK_AMOVA | TASKS_PAIRWISE, "LocByLocAMOVA", {"NumPermutationsAMOVA"}},
    {TASK_AMOVA, "IncludeIndividualLevel", {}},
    {TASK_AMOVA, "PopSpecificFST", {}},
    {TASK_AMOVA, "PopSpecificFIS", {}},
    {TASKS_PAIRWISE, nullptr, {"NumPermutationsFST", "FSTSignifLevel"}},
    {TASKS_PAIRWISE, "ComputePairwiseFST", {}},
    {TASKS_PAIRWISE, "PrintFstVals", {}},
    {TASKS_PAIRWISE, "PrintConcestryCoeff", {}},
    {TASKS_PAIRWISE, "PrintSlatkinsDist", {}},
    {TASKS_PAIRWISE, "PrintMissIntermatchs", {}},
    {TASKS_PAIRWISE, "UnequalPopSizeDiv", {}},
    {TASK_EXACT_TEST_DIFFERENTIATION, nullptr, {"NumPermutPopDiff", "NumDememoPopDiff", "SignLevelPopDiff"}},
    {TASK_EXACT_TEST_DIFFERENTIATION, "PrintHistoPopDiff", {}},
    {TASK_EXACT_TEST_DIFFERENTIATION, "PrecProbPopDiff", {}},
    // The estimates of each sample's allele frequencies start from random
    // frequencies, drawn from the generator that later analyses draw from.
    {TASK_GENOTYPE_ASSIGNMENT, nullptr, {"InitialConditionsEM", "MaximumNumOfIterationsEM"}},
    {TASK_MANTEL, nullptr, {"NumPermMantel"}},
};
#undef QEL_DISTANCE_KEYS

// Whether the number key `key` holds a value other than 0 in s.
bool switched_on(const settings& s, const char* key) {
    for (const KeyBinding& binding : settings_keys) {
        if (std::string_view(binding.key) != key) continue;
        if (auto m = std::get_if<int settings::*>(&binding.member)) return s.*(*m) != 0;
        if (auto m = std::get_if<bool settings::*>(&binding.member)) return s.*(*m);
        if (auto m = std::get_if<double settings::*>(&binding.member)) return s.*(*m) != 0.0;
    }
    return false;
}

bool asks_the_bits_of(const settings& s, const AskedKeys& row) {
    return !row.tasks || (s.TaskNumber & row.tasks);
}

bool lists(const AskedKeys& row, std::string_view key) {
    for (const char* k : row.keys)
        if (key == k) return true;
    return false;
}

bool known_key(const std::string& key) {
    for (const KeyBinding& binding : settings_keys)
        if (settings_lookup::names(key, binding.key)) return true;
    return settings_lookup::names(key, older_key.key);
}

// Levenshtein's edit distance between two texts, their case aside.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) != lower(b[j - 1]))});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known keys nearest to an unknown one, when they are near enough to be
// what was meant: at most two edits, and at most one edit for every three
// characters of the key (a short key near every other short key says
// nothing); a difference of case alone always counts.
std::vector<const char*> nearest_known_keys(std::string_view key) {
    const std::size_t limit = std::min<std::size_t>(2, key.size() / 3);
    std::vector<const char*> nearest;
    std::size_t best = limit + 1;
    const auto consider = [&](const char* known) {
        const std::size_t d = edit_distance(key, known);
        if (d > best) return;
        if (d < best) nearest.clear();
        best = d;
        nearest.push_back(known);
    };
    for (const KeyBinding& binding : settings_keys)
        consider(binding.key);
    consider(older_key.key);
    return nearest;
}

// An unknown key as the log and the console name it: the key, its line and
// the known keys it may stand for.
std::string unknown_key_note(const ProfileKeyLine& line) {
    std::string note = '"' + line.key + "\" on line " + std::to_string(line.line);
    const std::vector<const char*> nearest = nearest_known_keys(line.key);
    for (std::size_t k = 0; k < nearest.size(); ++k)
        note += std::string(k ? " or " : " (did you mean ") + nearest[k];
    if (!nearest.empty()) note += "?)";
    return note;
}

void log_key_list(const char* file_name, const char* what, const std::vector<std::string>& keys) {
    if (keys.empty()) return;
    aos() << "\tSettings file \"" << file_name << "\": " << what;
    for (std::size_t k = 0; k < keys.size(); ++k)
        aos() << (k ? ", " : "") << keys[k];
    aos() << std::endl;
}

// A key that is absent reads as its default, which may not be what the user
// meant, and a misspelt key is not read at all: both are logged, and the keys
// the asked analyses read once more on their own. Keys that no settings file
// carries (the writer does not write them) are not missed. The asked keys
// missed and the unknown keys go to s.
void log_absent_and_unknown_keys(settings& s, const char* file_name, const std::vector<const char*>& absent) {
    std::vector<std::string> missed;
    for (const char* key : absent) {
        if (!written_by_the_writer(key)) continue;
        missed.push_back(key);
        if (read_by_an_asked_analysis(s, key)) s.MissingAskedKeys.push_back(key);
    }
    log_key_list(file_name, "keys absent or empty, read as their defaults: ", missed);
    log_key_list(file_name, "keys the asked analyses read, absent or empty, read as their defaults: ",
                 s.MissingAskedKeys);
    for (const ProfileKeyLine& line : settings_lookup::key_lines(file_name))
        if (!known_key(line.key)) s.UnknownKeys.push_back(unknown_key_note(line));
    log_key_list(file_name, "unknown keys, not read: ", s.UnknownKeys);
}
} // namespace

bool read_by_an_asked_analysis(const settings& s, std::string_view key) {
    for (const AskedKeys& row : asked_keys)
        if (asks_the_bits_of(s, row) && (!row.switch_key || switched_on(s, row.switch_key)) &&
            lists(row, key))
            return true;
    return false;
}

bool switches_an_asked_analysis(const settings& s, std::string_view key) {
    for (const AskedKeys& row : asked_keys)
        if (asks_the_bits_of(s, row) && row.switch_key && key == row.switch_key) return true;
    return false;
}

std::vector<std::string> keys_read_by_task_bit(int bit) {
    std::vector<std::string> keys;
    const auto add = [&keys](const char* key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    };
    for (const AskedKeys& row : asked_keys) {
        if (!(row.tasks & bit)) continue;
        if (row.switch_key) add(row.switch_key);
        for (const char* key : row.keys)
            add(key);
    }
    return keys;
}

int settings::read_settings(my_string& path) {
    MissingAskedKeys.clear();
    UnknownKeys.clear();
    {
        std::ifstream probe(path.c_str());
        if (!probe.is_open()) {
            // A run without its settings would silently compute nothing.
            aos() << "Unable to read the settings file \"" << path << "\"" << std::endl;
            E.error(ERROR, "settings::read_settings()", 103);
            settings_lookup::after_unreadable_file(*this);
            return 0;
        }
    }
    if (settings_lookup::defaults_for_missing_section(*this, path.c_str())) {
        MarkovChainStepsLDLeftOut = true;
        return 1;
    }
    // A key left out takes its default; the default of MarkovChainStepsLD
    // depends on the project's flags, which the run sets once it has read
    // the project (set_project_flags).
    settings defaults;
    defaults.ProjectGenotypicData = ProjectGenotypicData;
    defaults.ProjectGameticPhase = ProjectGameticPhase;
    defaults.reset_initial_values();
    // Every key is read, so that each refused value is reported; the older
    // name of ComputeAllHaplotypesEM comes last and wins when it is given.
    bool accepted = true;
    std::vector<const char*> absent;
    for (const KeyBinding& binding : settings_keys) {
        bool found = false;
        accepted = read_key(*this, binding, &defaults, path.c_str(), found) && accepted;
        // The writer writes an empty name as "SimFileNameForFDist2=", which the
        // lookup does not find: only numbers are missed.
        if (!found && !std::holds_alternative<my_string settings::*>(binding.member))
            absent.push_back(binding.key);
        if (binding.key == std::string_view("MarkovChainStepsLD")) MarkovChainStepsLDLeftOut = !found;
    }
    bool found = false;
    accepted = read_key(*this, older_key, nullptr, path.c_str(), found) && accepted;
    log_absent_and_unknown_keys(*this, path.c_str(), absent);
    if (ComputeAllAllelesEM || ComputeAllHaplotypesEM)
        EstimateGameticPhase = 1;
    else
        EstimateGameticPhase = GibbsInferGamPhase ? 1 : 0;
    return accepted ? 1 : 0;
}

int GetPrivateProfileString(const char*, const char* key, const char*, char* returned, int& size,
                            const char* file_name) {
    if (size <= 0) return 0;
    returned[0] = '\0';
    std::ifstream in(file_name);
    if (!in.is_open()) return 0;
    const std::size_t key_length = std::strlen(key);
    my_string line;
    // Keys on lines after the 2000th are not looked for; a settings file has
    // about 640 lines.
    for (int count = 0; count < 2000; ++count) {
        line.read_line(in);
        if (in.fail()) return 0;
        const char* text = line.c_str();
        int begin = 0, end = 0, equals = 0;
        if (!key_of_settings_line(text, line.length(), begin, end, equals)) continue;
        if (static_cast<std::size_t>(end - begin) != key_length ||
            std::memcmp(text + begin, key, key_length) != 0)
            continue;
        // Only the first `size` characters of a line count, and a line without
        // a value does not qualify.
        int length = line.length();
        if (length > 0 && text[length - 1] == '\r') --length;
        const int value_start = equals + 1;
        const int value_end = std::min(length, size);
        if (value_start >= value_end) continue;
        std::memcpy(returned, text + value_start, value_end - value_start);
        returned[value_end - value_start] = '\0';
        return 1;
    }
    return 0;
}

int GetPrivateProfileSection(const char*, char*, int&, const char*) {
    return 1;
}
