// The frame that the per-sample analysis drivers of the four data types
// share: the sample header, the heading of a section, citations, status and
// stop tests, the timed log lines, the once-per-call marks, batch rows that
// begin with the project and the sample, and the names of the distance
// methods. The mismatch section and the two expansion fits are written once
// here for the sequence-like samples (DNA and RFLP).
#pragma once

#include <cmath>
#include <iomanip>
#include <ostream>
#include <string>

#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"

class SampleDriver {
  public:
    SampleDriver(PopGenetics& sample, settings& s);
    SampleDriver(const SampleDriver&) = delete;
    SampleDriver& operator=(const SampleDriver&) = delete;

    bool task(int bit) const { return (tasks & bit) != 0; }
    // Haplotypic data, or genotypic data of known phase (the sample's flags).
    bool phase_known() const { return !p.profile.GenotypicData || p.profile.GameticPhase; }
    // The same by the run's copies of the project flags.
    bool run_phase_known() const { return !s.ProjectGenotypicData || s.ProjectGameticPhase; }

    // The anchor ("samp" for a sample of the project, "group" for the pool
    // of a group) and the sample's title between rules, when any
    // per-sample task is asked for and results are written. A pool of
    // samples holding more than max_gene_copies gene copies (the readers
    // refuse a single sample of more) gets no per-sample analysis: a line
    // in the document and the log and message 179 say why, and the
    // per-sample tasks are taken out of `tasks`.
    void sample_header();
    // "== title : (sample)" between two rules of `rule` '='.
    void heading(const char* title, int rule);
    void cite(const char* key);
    template <int N> void cite(const char* const (&keys)[N]) {
        for (int i = 0; i < N; ++i)
            References(out, keys[i], i == 0 ? 0 : i == N - 1 ? 2 : 1);
    }
    // Status text and progress call; with stop_test, false when the user
    // asked to stop (the driver then returns at once).
    bool progress(const char* status, bool stop_test = true);
    bool stopped() const { return s.StopFlag != 0; }
    // "\tdone ! (t ms)" for the interval since clock (a get_sys_clock
    // reading), with the given indent.
    static void log_done(int clock, const char* indent = "\t");

    // The batch stream of a row, with its prefix (the quoted project file
    // and sample name) written; null when the row is not wanted.
    output_file* open_row(int flag, output_file* stream) const;
    // The stream of a row another piece of this section opened, or null.
    static output_file* row(int flag, output_file* stream) { return summary_stream(flag, stream); }

    // The runs checks and evaluations at most once per call.
    void check_and_evaluate();
    void evaluate();

    PopGenetics& p;
    settings& s;
    std::ostream& out;
    int tasks;
    bool checked = false;
    bool evaluated = false;

  private:
    static std::ostream& discard();
};

// Sets the stream for the next number: fixed, with its point, right-aligned
// in width columns with decimals digits after the point.
std::ostream& fixed_width(std::ostream& out, int width, int decimals);

// The labels of the haplotype counts of the standard diversity section.
struct DiversityLabels {
    const char* haplotypes; // "\nNo. of sequences         : "
    const char* original;   // its second line after "\nNo. of original " (null: none)
    const char* polymorphic = "\nNo. of polymorphic sites : ";
    // Microsatellites cite the Garza-Williamson index as well.
    bool microsat = false;
};
// The standard diversity section after its preparation: the counts of gene
// copies, haplotypes and loci, the per-locus table, the haplotype-level gene
// diversity and the gene diversity row.
void standard_diversity_body(SampleDriver& d, const DiversityLabels& labels);
// Its opening (log line, progress with stop test, heading, citation); false
// when the user stopped.
bool standard_diversity_opening(SampleDriver& d, bool microsat);
// Its end: the marks, the heterozygosity of phased genotypes, the log line.
void standard_diversity_closing(SampleDriver& d);

// Section 1 of the drivers: prepare() sets what the sample's first
// comparison needs before the checks. False when the user stopped.
template <class Prepare>
bool standard_diversity_section(SampleDriver& d, const DiversityLabels& labels, Prepare prepare) {
    if (!d.task(TASK_STANDARD_INDICES) || d.s.RecessiveAllelesEM != 0) return true;
    if (!standard_diversity_opening(d, labels.microsat)) return false;
    prepare();
    d.p.check_data();
    d.p.evaluate_polymorphism(d.s);
    standard_diversity_body(d, labels);
    standard_diversity_closing(d);
    return true;
}

// The mismatch section of microsatellite and standard data: the
// distribution of the sample's matrix and the moment estimates of the
// sudden expansion, no fit. set_distance prepares the matrix's distance;
// frequency_data writes the notice of FREQUENCY data instead. False when
// the user stopped.
bool allelic_mismatch_section(SampleDriver& d, bool frequency_data,
                              void (*set_distance)(PopGenetics&, settings&));

// The fields of a molecular diversity row of allele-coded data up to the
// usable loci, after the prefix: "none" where DNA rows hold weights, site
// counts, the distance method and gamma, so that the row follows the file's
// head.
void allelic_diversity_fields(std::ostream& row, const PopGenetics& p);

// Tajima's or Fu's section for data that allow neither: the heading, the
// citations and the notice.
void impossible_test_section(SampleDriver& d, const char* title, const char* notice, bool tajima);

// Tajima's (64) and Fu's (16384) sections of microsatellite and standard
// data, as the task mask asks: the notices that the tests do not apply.
void impossible_neutrality_sections(SampleDriver& d, const char* tajima_notice, const char* fu_notice);

// The molecular diversity section's start: the notice of recessive data
// (false: the section ends), or the heading, the citations and the checks.
bool molecular_diversity_opening(SampleDriver& d);

// The mean number of pairwise differences (unless the run's genotypes are
// of unknown phase) and the diversity per site or locus, each with its s.d.
// in fixed(12, 6), under their labels, then the note on the s.d.'s. Each
// data type words the labels and the note its own way.
struct DiversityWording {
    const char* mean;      // "\nMean number of pairwise differences ... : "
    const char* diversity; // "\nNucleotide diversity ... : "
    const char* note;      // "(Standard deviations are ...)"
};
void pairwise_diversity_lines(SampleDriver& d, const DiversityWording& words, double pi, double sd_pi,
                              double g, double sd_g);

// Theta(Hom) and Theta(k) of the molecular diversity sections of RFLP and
// standard data (a notice when every gene copy differs); the BMat lines of
// the log carry `indent`, the confidence limits are `ci_width` wide. The
// clock reading of the B numbers, when taken, goes into clock.
void theta_hom_and_k(SampleDriver& d, const char* indent, int ci_width, int& clock);

// Sums of a simulated statistic for its mean and standard deviation.
struct Moments {
    double sum = 0.0, squares = 0.0;
    void add(double v) {
        sum += v;
        squares += v * v;
    }
    double mean(int R) const { return R > 0 ? sum / R : 0.0; }
    // The variance of R >= 2 values; an s.d. of 0 when it is not positive.
    double variance(int R) const { return R >= 2 ? (squares - sum * sum / R) / (R - 1) : 0.0; }
    double sd(int R) const { return variance(R) > 0.0 ? std::sqrt(variance(R)) : 0.0; }
};

// The progress and stop test of every 50th replicate; false when stopped.
bool replicate_progress(SampleDriver& d, int i);

// What a null distribution counts: the replicates that gave a statistic,
// those whose statistic is not above the observed one and not positive, and
// the replicates without a statistic with the message that says why.
struct NullCounts {
    int made = 0;
    int not_above = 0;
    int not_positive = 0;
    int failed = 0;
    int why = 0;
};

// The null distribution of a statistic: R = NumSimulFuTest coalescent
// replicates of the observed sample, value(i, v) drawing replicate i and
// giving its statistic in v, or answering the number of the message that
// says why it has none. Only replicates with a statistic are counted
// against the observed value. With stop_test_first a stop request is seen
// before the first replicate too. After the series the next one sizes the
// tree's hit table afresh. False when the user stopped.
template <class Value>
bool null_distribution(SampleDriver& d, PopGenetics& observed, bool stop_test_first, double observed_value,
                       NullCounts& counts, Value value) {
    const int R = d.s.NumSimulFuTest;
    if (stop_test_first && R >= 1 && d.stopped()) return false;
    for (int i = 1; i <= R; ++i) {
        double v = 0.0;
        if (const int why = value(i, v)) {
            ++counts.failed;
            counts.why = why;
        } else {
            ++counts.made;
            if (v <= observed_value) ++counts.not_above;
            if (v <= 0.0) ++counts.not_positive;
        }
        if (!replicate_progress(d, i)) return false;
    }
    if (observed.tree.num_tips != 0) TNode::hits.count = 0;
    return true;
}

// Replicate of the observed sample drawn with theta under `model` (gamma
// shape a) and read back into sample, whose haplotype list is `list`, each
// sequence holding the sites its mutations hit: 0 when it is a sample, else
// the message that says why not, 208 when the observed sample has no usable
// site to simulate, 147 when it cannot be simulated or read.
int simulate_replicate(PopGenetics& observed, PopGenetics& sample, Haplo_DB& list, double theta,
                       Mut_Type model, double a);

// The P value of a section whose null distribution has no replicate: "not
// computed" after the P label in the document, message `why` and a log line
// saying what failed for which test.
void null_not_computed(SampleDriver& d, const char* place, int why, const char* p_label, const char* test,
                       const std::string& failure);
// The log line of a null distribution some of whose replicates failed.
void some_replicates_failed(const NullCounts& counts, const char* test);
// What failed when the coalescent tree of n gene copies cannot be made, and
// when no replicate of R gave a statistic.
std::string no_tree(int n);
std::string no_replicate(int R);

// The simulation blocks of Tajima's and Fu's sections: R, the observed
// Theta(S) (Tajima), the means and s.d.'s of the simulated statistics and
// the P value.
void tajima_null_lines(std::ostream& out, int R, double observed_theta, const Moments& thetas,
                       const Moments& Ds, double P);
void fu_null_lines(std::ostream& out, int R, const Moments& thetas, const Moments& alleles, double P);
// The labels of the two P values.
extern const char* const tajima_P_label;
extern const char* const fu_P_label;

// How the neutrality tests of sequence-like data differ by data type.
struct NeutralityStyle {
    // A stop request is seen before the first replicate too.
    bool stop_test_first;
    // Tajima's row gets the simulated P value also from one replicate.
    bool tajima_row_from_one;
    // Where non-positive variances of simulated values are reported
    // (message 180); none: not reported.
    const char* tajima_variance_place;
    const char* fu_variance_place;
    // Where a null distribution that cannot be simulated is reported.
    const char* place;
};

// How the null distribution of a section came out: no replicate asked for
// (R < 1), none made (the P value is marked as not computed), some made (the
// section prints their block), or the user stopped.
enum class NullOutcome { none, not_computed, made, stopped };

// The null distribution of a section: unless `unavailable` says why it
// cannot be simulated (message `why`, 0 when the reason was reported
// already), its replicates, counted in counts; where no replicate was made,
// the P value marked as not computed. Failed replicates are logged.
template <class Value>
NullOutcome run_null(SampleDriver& d, const NeutralityStyle& style, const char* p_label, const char* test,
                     double observed_value, const std::string& unavailable, int why, NullCounts& counts,
                     Value value) {
    const int R = d.s.NumSimulFuTest;
    if (R < 1) return NullOutcome::none;
    if (!unavailable.empty()) {
        null_not_computed(d, style.place, why, p_label, test, unavailable);
        return NullOutcome::not_computed;
    }
    if (!null_distribution(d, d.p, style.stop_test_first, observed_value, counts, value))
        return NullOutcome::stopped;
    if (counts.made == 0) {
        null_not_computed(d, style.place, counts.why, p_label, test, no_replicate(R));
        return NullOutcome::not_computed;
    }
    some_replicates_failed(counts, test);
    return NullOutcome::made;
}

// The P value of the replicates made, the fraction whose statistic is not
// above the observed one, after the reports (message 180 at
// variance_place, when given) of the two moments whose variance is not
// positive.
double null_P(const NullCounts& counts, const Moments& first, const Moments& second,
              const char* variance_place);

// The notice of genotypes of unknown phase, "<test> cannot be computed".
void unknown_phase_notice(std::ostream& out, const char* test);

// Tajima's section up to its computation: 1 to go on, 0 when the section
// ended with the notice of genotypes of unknown phase, -1 when the user
// stopped.
int tajima_opening(SampleDriver& d);

// Tajima's section after its printed statistics: the row, and the null
// distribution from coalescent samples drawn with theta = Theta(S);
// replicate(i) gives Theta(S) and D of replicate i, or in `failure` the
// number of the message that says why the replicate has none. False when
// stopped.
struct TajimaReplicate {
    double theta, D;
    int failure = 0;
};
template <class Replicate>
bool tajima_null(SampleDriver& d, int n, int S, const NeutralityStyle& style, int clock, Replicate replicate);

// Fu's section up to its distances: 1 to go on (checks and evaluation done,
// clock taken), 0 when the section ended, -1 when the user stopped.
int fu_opening(SampleDriver& d, int& clock);
// The rest from Theta(Pi) and the number of alleles k (pooled: the classes
// of haplotypes the matrix tells apart): Fs, its row and its null
// distribution; replicate(i) gives Theta(Pi), k and Fs of replicate i, or
// the number of the message that says why it has none.
struct FuReplicate {
    double theta;
    int k;
    double Fs;
    int failure = 0;
};
template <class Replicate>
bool fu_test(SampleDriver& d, double observed_theta, int k, bool pooled, const NeutralityStyle& style,
             int clock, Replicate replicate);
void report_negative_variance(const Moments& m, int R, const char* place);

// The haplotype classes of the Ewens-Watterson, Chakraborty and Fu
// sections, and where they stand: pooled by distance, or still to be pooled.
struct NeutralityMarks {
    bool pooled = false;
    bool pending = true;
};

// How the Ewens-Watterson and Chakraborty sections differ by data type.
struct ClassesStyle {
    // The test named in the notice of genotypes of unknown phase.
    const char* ew_notice;
    // A stop request is seen after the Ewens-Watterson progress call.
    bool ew_stop_test;
    // The log lines when the table of B numbers cannot be made.
    const char* ew_no_table;
    const char* chakraborty_no_table;
    // Where a class that cannot be made is reported.
    const char* memory_place;
};

// "Warning: <test> of selective neutrality cannot be performed" for a
// sample of a single haplotype, in the log and the document.
void single_haplotype_warning(std::ostream& out, const char* test);

// One class per haplotype entry, with its count.
void fill_classes(PopGenetics& p, AlleleClasses& classes, const char* memory_place);
// The classes of the haplotypes the sample's matrix does not tell apart.
void pool_from_matrix(PopGenetics& p, AlleleClasses& classes, NeutralityMarks& marks);

// The Ewens-Watterson (128) and Chakraborty (256) sections. With
// InferHaplotypeDefinitionFromDistanceMatrix the classes pool the
// haplotypes of a matrix that make_matrix() computes after the checks.
// False when the user stopped.
template <class MakeMatrix>
bool ewens_watterson_section(SampleDriver& d, AlleleClasses& classes, NeutralityMarks& marks,
                             const ClassesStyle& style, MakeMatrix make_matrix);
template <class MakeMatrix>
bool chakraborty_section(SampleDriver& d, AlleleClasses& classes, NeutralityMarks& marks,
                         const ClassesStyle& style, MakeMatrix make_matrix);

// The B numbers for the tests of the classes, with their log lines; false
// (after `missing` in the log) when they cannot be made.
bool b_numbers(const char* missing, int& clock);
// Checks and evaluation as far as the call has not made them, then the
// matrix; the clock restarts with an evaluation.
template <class MakeMatrix>
void pool_classes(SampleDriver& d, AlleleClasses& classes, NeutralityMarks& marks, int& clock,
                  MakeMatrix make_matrix) {
    if (!d.checked) {
        d.p.check_data();
        d.checked = true;
    }
    if (!d.evaluated) {
        clock = get_sys_clock();
        d.evaluate();
    }
    make_matrix();
    pool_from_matrix(d.p, classes, marks);
}

template <class MakeMatrix>
bool ewens_watterson_section(SampleDriver& d, AlleleClasses& classes, NeutralityMarks& marks,
                             const ClassesStyle& style, MakeMatrix make_matrix) {
    auto skip = [&] {
        marks.pooled = false;
        marks.pending = true;
        return true;
    };
    if (!d.task(TASK_EWENS_WATTERSON)) return skip();
    if (!d.phase_known()) {
        unknown_phase_notice(d.out, style.ew_notice);
        return skip();
    }
    d.heading("Ewens-Watterson tests of selective neutrality", 50);
    d.cite(CitationKeys::EwensWattersonTests);
    if (!d.progress("Testing neutrality: Ewens-Watterson tests ...", style.ew_stop_test)) return false;
    const bool single = d.p.haplotypes.count <= 1;
    if (single) single_haplotype_warning(d.out, "Ewens-Watterson's test");
    int clock = 0;
    if (!b_numbers(style.ew_no_table, clock) || single) return skip();
    clock = get_sys_clock();
    aos() << "\tTesting neutrality (Ewens-Watterson )..."
          << "\n";
    marks.pending = false;
    if (d.s.InferHaplotypeDefinitionFromDistanceMatrix) {
        pool_classes(d, classes, marks, clock, make_matrix);
    } else {
        fill_classes(d.p, classes, style.memory_place);
        marks.pooled = false;
        marks.pending = true;
    }
    d.p.EW_neutrality_tests(d.s, d.out, classes);
    SampleDriver::log_done(clock);
    return true;
}

template <class MakeMatrix>
bool chakraborty_section(SampleDriver& d, AlleleClasses& classes, NeutralityMarks& marks,
                         const ClassesStyle& style, MakeMatrix make_matrix) {
    if (!d.phase_known()) {
        unknown_phase_notice(d.out, "Chakraborty's test");
        return true;
    }
    d.heading("Chakraborty's test of selective neutrality", 47);
    d.cite(CitationKeys::ChakrabortyTest);
    if (!d.progress("Testing neutrality: Chakraborty's test ...")) return false;
    int clock = 0;
    if (!b_numbers(style.chakraborty_no_table, clock)) return true;
    aos() << "\tPerforming Chakraborty's neutrality and amalgamation test ..."
          << "\n";
    if (d.s.InferHaplotypeDefinitionFromDistanceMatrix) {
        if (!marks.pooled) pool_classes(d, classes, marks, clock, make_matrix);
        // The list form warns of a single class itself.
        d.p.Chakraborty_neutr_test(d.out, classes);
        marks.pending = false;
    } else {
        d.p.Chakraborty_neutr_test(d.out);
    }
    SampleDriver::log_done(clock);
    return true;
}

// Name of a DNA distance method in the result document (an unknown code
// gives `unknown`), and its batch field.
const char* dna_distance_name(int method, const char* unknown);
const char* dna_distance_field(int method);
// " (Gamma correction : a=...)" or " (no Gamma correction)".
void gamma_text(std::ostream& out, double a);
// The gamma field of a batch row: the value and a tab, or " inf\t".
void gamma_field(std::ostream& row, double a);

// How a sequence-like sample takes the mismatch section's distance
// parameters and names its method.
struct MismatchDistance {
    const char* name;
    const char* field;
    double gamma_a;
    // RFLP samples: no gamma text, a table of the observed and expected
    // classes, and the models' blocks under a rule of '-'.
    bool restriction_sites = false;
};

// Section 4 of the DNA and RFLP drivers: the mismatch distribution with the
// sudden and the spatial expansion fits. set_distance copies the mismatch
// distance parameters into the sample. False when the user stopped.
template <class SetDistance> bool mismatch_section(SampleDriver& d, SetDistance set_distance);

// The expansion fits of a DNA or RFLP sample with their batch fields: the
// sudden expansion appends theta0, tau and theta1 to the mismatch row, the
// spatial fits their values to the rows of their models. Each returns the
// fit's failure flag.
int est_demog_mis(PopGenetics& sample, settings* s, std::ostream& result);
int est_spatial_mis(PopGenetics& sample, settings* s, std::ostream& result);

// The notice of genotypes of unknown phase, or the heading and the
// citations of the mismatch section; false when the notice ends it.
bool mismatch_opening(SampleDriver& d);

// The part of the mismatch section after the distances: the computation,
// the method line, the fits and the rows.
void mismatch_distribution_and_fits(SampleDriver& d, const MismatchDistance& distance);

// How the sections of haplotype frequencies, linkage disequilibrium and
// Hardy-Weinberg equilibrium word their status and log lines; each data
// type keeps its own. A null end line is the timed one, "\tdone ! (t ms)".
struct HaplotypeSectionTexts {
    const char* frequency_status; // counted frequencies (haplotypic or phase known)
    const char* frequency_log;
    const char* frequency_done;
    const char* linkage_phenotypic_log;
    const char* linkage_haplotypic_log;
    const char* linkage_phenotypic_done;
    const char* linkage_haplotypic_done;
    const char* hardy_weinberg_log;
    const char* hardy_weinberg_done;
};

// Section 8: haplotype frequencies, counted for haplotypic and phase-known
// data, estimated by Gibbs sampling and EM otherwise. Section 16: pairwise
// linkage disequilibrium. Section 32: the Hardy-Weinberg exact test. Each
// false when the user stopped.
bool haplotype_frequency_section(SampleDriver& d, const HaplotypeSectionTexts& texts);
bool linkage_section(SampleDriver& d, const HaplotypeSectionTexts& texts);
bool hardy_weinberg_section(SampleDriver& d, const HaplotypeSectionTexts& texts);

// Section 2048: the sample's distance matrix for the genetic-structure pass,
// left in the sample; nothing is written. set_distance copies the AMOVA's
// distance parameters into the sample and answers the difference scale of
// the matrix. False when the user stopped.
template <class SetDistance> bool distance_matrix_section(SampleDriver& d, SetDistance set_distance);

// Sections 8, 16, 32 and 2048 in their order, as the task mask asks. From
// here on the evaluation counts as done whenever the checks are (the
// mismatch section, or its absence, leaves it so). False when the user
// stopped.
template <class SetDistance>
bool haplotype_and_distance_sections(SampleDriver& d, const HaplotypeSectionTexts& texts,
                                     SetDistance set_distance) {
    if (d.checked) d.evaluated = true;
    if (d.task(TASK_HAPLOTYPE_FREQUENCIES) && !haplotype_frequency_section(d, texts)) return false;
    if (d.task(TASK_LINKAGE_DISEQUILIBRIUM) && !linkage_section(d, texts)) return false;
    if (d.task(TASK_HARDY_WEINBERG) && !hardy_weinberg_section(d, texts)) return false;
    return !d.task(TASK_PAIRWISE_DISTANCES) || distance_matrix_section(d, set_distance);
}

// The case TaskNumber = 4096 alone: the sample's allele vectors.
void allele_vector_case(SampleDriver& d);

template <class SetDistance> bool distance_matrix_section(SampleDriver& d, SetDistance set_distance) {
    if (d.stopped()) return false;
    if (!d.checked) {
        d.p.check_data();
        d.checked = true;
    }
    if (!d.evaluated) d.evaluate();
    if (d.s.ComputeConventionalFST) {
        // The matrix only: the listing goes to no file.
        output_file unopened;
        d.p.compute_dist_mat_for_conventional_FST(unopened, &d.s);
    } else {
        const int difference_scale = set_distance();
        d.p.compute_distance_matrix(nullptr, &d.s, difference_scale);
    }
    return true;
}

template <class SetDistance> bool mismatch_section(SampleDriver& d, SetDistance set_distance) {
    if (!mismatch_opening(d)) return true;
    if (!d.progress("Computing mismatch distribution ...")) return false;
    d.evaluated = d.checked;
    if (!d.evaluated) d.evaluate();
    const MismatchDistance distance = set_distance();
    mismatch_distribution_and_fits(d, distance);
    return true;
}

template <class Replicate>
bool tajima_null(SampleDriver& d, int n, int S, const NeutralityStyle& style, int clock,
                 Replicate replicate) {
    PopGenetics& p = d.p;
    const bool tree = p.tree.allocate_tree(n) != 0;
    const double observed_theta = p.theta_S(n, S);
    const double observed_D = p.tajima_D;
    output_file* row = d.open_row(_TAJIMA_, ofs_tajima);
    if (row)
        *row << n << "\t" << S << "\t" << std::fixed << std::setprecision(6) << observed_theta << "\t"
             << p.mean_pairwise_diff << "\t" << observed_D << "\t" << p.tajima_P;
    Moments thetas, Ds;
    NullCounts counts;
    // A replicate without a segregating site has D = 0 (with its own P
    // marked as not computed): the sample that no mutation reached is a
    // value of the null distribution, counted as the observed D of such a
    // sample is printed. Only a replicate that could not be simulated or
    // read has no value.
    auto value = [&](int i, double& D) {
        const TajimaReplicate r = replicate(observed_theta / 2.0, i);
        if (r.failure) return r.failure;
        thetas.add(r.theta);
        Ds.add(r.D);
        D = r.D;
        return 0;
    };
    switch (run_null(d, style, tajima_P_label, "Tajima's D", observed_D, tree ? "" : no_tree(n), 179, counts,
                     value)) {
    case NullOutcome::stopped:
        return false;
    case NullOutcome::not_computed:
        p.tajima_P = -1.0;
        break;
    case NullOutcome::made: {
        const int made = counts.made;
        p.tajima_P = null_P(counts, thetas, Ds, style.tajima_variance_place);
        tajima_null_lines(d.out, made, observed_theta, thetas, Ds, p.tajima_P);
        if (row && (made >= 2 || style.tajima_row_from_one))
            *row << "\t" << p.tajima_P << "\t" << static_cast<double>(counts.not_positive) / made << "\t"
                 << made;
        break;
    }
    case NullOutcome::none:
        break;
    }
    if (row) *row << "\n";
    SampleDriver::log_done(clock);
    return true;
}

template <class Replicate>
bool fu_test(SampleDriver& d, double observed_theta, int k, bool pooled, const NeutralityStyle& style,
             int clock, Replicate replicate) {
    PopGenetics& p = d.p;
    std::ostream& out = d.out;
    const int n = p.gene_copy_count();
    if (k <= 1) {
        out << std::fixed << std::setprecision(5) << "\nSample size                  :" << std::setw(12)
            << p.sample_size << "\nObs. k                       :" << std::setw(12) << k << "\n"
            << "Fu's Fs test cannot be computed if only one allele in sample\n"
            << std::endl;
        p.fu_test_not_computed();
        SampleDriver::log_done(clock);
        return true;
    }
    // Fs stays unset (message 179 or 178) when the sample is beyond the
    // Ewens computations; the member then keeps its value, as before.
    double observed_Fs = std::nan("");
    p.fu_Fs_finite = p.Fu_Fs(observed_theta, k, observed_Fs, true) == 1;
    const bool computed = !std::isnan(observed_Fs);
    if (computed) p.fu_Fs = observed_Fs;
    // An infinite Fs (Theta(Pi) of 0 with several alleles, or beyond the
    // Ewens computations) is no value to print or to test: every simulated
    // Fs would lie below it and give P = 1.
    const bool finite = computed && p.fu_Fs_finite;
    p.fu_expected_alleles = p.k_est(observed_theta, n);
    if (pooled)
        out << "Original No. of alleles      :" << std::setw(12) << p.unpooled_haplotype_count() << "\n"
            << "Actual No. of # alleles  (k) :" << std::setw(12) << k << "\n";
    else
        out << "Original No. of alleles(k)   :" << std::setw(12) << k << "\n";
    out << std::fixed << std::setprecision(5) << "Theta(Pi)                    :" << std::setw(12)
        << observed_theta << "\n"
        << "Exp. No. of alleles          :" << std::setw(12) << p.fu_expected_alleles << "\n"
        << "Fs                           :" << std::setw(12);
    if (finite)
        out << p.fu_Fs << "\n";
    else
        out << "N.A." << "\n";
    output_file* row = d.open_row(_FU_FS_, ofs_fu_fs);
    if (row) {
        *row << n << "\t" << p.haplotypes.count << "\t" << std::fixed << std::setprecision(6)
             << observed_theta << "\t";
        if (finite)
            *row << p.fu_Fs;
        else
            *row << "NA";
    }
    // The null distribution: coalescent samples with theta = Theta(Pi).
    const bool tree = finite && p.tree.allocate_tree(n) != 0;
    Moments thetas, alleles;
    NullCounts counts;
    // A replicate of a single haplotype (or without differences) has the
    // infinite Fs of its definition, above any observed Fs: a value of the
    // null distribution. A replicate whose Fs is beyond the Ewens
    // computations (Fu_Fs leaves it unset) has none.
    auto value = [&](int i, double& Fs) {
        FuReplicate r = replicate(observed_theta / 2.0, i);
        if (!r.failure && std::isnan(r.Fs)) r.failure = 179;
        if (r.failure) return r.failure;
        thetas.add(r.theta);
        alleles.add(r.k);
        Fs = r.Fs;
        return 0;
    };
    // Without Fs there is nothing to simulate against (Fu_Fs has said why,
    // message 179 or 178).
    const std::string unavailable = !computed ? "Fs of the sample cannot be computed"
                                    : !finite ? "Fs of the sample is infinite"
                                    : !tree   ? no_tree(n)
                                              : std::string();
    p.fu_P = -1.0;
    switch (run_null(d, style, fu_P_label, "Fu's Fs", observed_Fs, unavailable, finite ? 179 : 0, counts,
                     value)) {
    case NullOutcome::stopped:
        return false;
    case NullOutcome::made: {
        const int made = counts.made;
        p.fu_P = null_P(counts, thetas, alleles, style.fu_variance_place);
        fu_null_lines(out, made, thetas, alleles, p.fu_P);
        if (row)
            *row << "\t" << p.fu_P << "\t" << static_cast<double>(counts.not_positive) / made << "\t" << made;
        break;
    }
    case NullOutcome::none:
    case NullOutcome::not_computed:
        break;
    }
    if (row) *row << "\n";
    SampleDriver::log_done(clock);
    return true;
}
