/*
 * Prints the analyses of one sample, section by section, to the report, the log and the
 * tab-separated summary files. A SampleDriver carries the sample, the settings, the report stream
 * and the task mask through free functions, one or more for each section. Its checked and
 * evaluated flags record which preparations were made, so that a later section can skip them.
 * sample_header() belongs before the sections because it may withdraw their tasks. In the sections
 * that answer a bool, a requested stop gives false, while an analysis that cannot be made usually
 * prints a notice and lets the run go on.
 */
#include "sample_driver.h"

#include <cstdint>
#include <iomanip>
#include <new>
#include <ostream>

#include "../demography/mismatch_fit_calls.h"
#include "../foundation/public.h"
#include "../settings/xml.h"

namespace {
void equals_rule(std::ostream& out, int n) {
    for (int i = 0; i < n; ++i)
        out << '=';
}
} // namespace

// The width holds only for the next item written, so the value must follow directly; fixed
// notation, alignment and precision stay on the stream afterwards. With width 8 and 5 decimals,
// 0.05 is written as 0.05000 after one blank.
std::ostream& fixed_width(std::ostream& out, int width, int decimals) {
    return out << std::fixed << std::showpoint << std::right << std::setprecision(decimals)
               << std::setw(width);
}

// Without a result file, out is bound to the discarding stream, so that sections can write to it
// without testing for a file.
SampleDriver::SampleDriver(PopGenetics& sample, settings& s_)
    : p(sample), s(s_), out(s_.ResultFile ? *s_.ResultFile : discard()), tasks(s_.TaskNumber) {}

std::ostream& SampleDriver::discard() {
    // A stream without a buffer: it takes every write and keeps nothing.
    static std::ostream none(nullptr);
    return none;
}

void SampleDriver::sample_header() {
    if (!(tasks & TASKS_PER_SAMPLE)) return;
    if (s.OutputResults) {
        // Samples of the project and the pools of the group pass take
        // anchors of their own kinds, so that the two passes' anchors never
        // share a name.
        p.print_population_anchor(2, s, p.pooled_group ? "group" : "samp");
        out << "\n";
        equals_rule(out, 79);
        out << "\n== Sample : \t" << project_text(p.name) << "\n";
        equals_rule(out, 79);
        out << "\n\n";
    }
    // A size equal to the bound is still accepted. Above it the log gets the message in any case,
    // the report only when results are written.
    if (p.sample_size <= max_gene_copies) return;
    const auto most = static_cast<int64_t>(max_gene_copies);
    // A pool of samples each within the bound: its size is far below 2^63.
    aos() << "\tSample \"" << p.name << "\" holds " << static_cast<int64_t>(p.sample_size)
          << " gene copies, more than the " << most << " its analyses can count: no analysis of the sample"
          << std::endl;
    if (s.OutputResults)
        out << "The analyses of a sample count at most " << most << " gene copies: this one holds more.\n"
            << std::endl;
    E.error(ERROR, "SampleDriver::sample_header()", 179);
    // Only the per-sample bits go; the remaining ones are kept, and the caller carries on with
    // what is left of the mask.
    tasks &= ~TASKS_PER_SAMPLE;
}

void SampleDriver::heading(const char* title, int rule) {
    out << "\n";
    equals_rule(out, rule);
    out << "\n== " << title << " : (" << project_text(p.name) << ")\n";
    equals_rule(out, rule);
    out << "\n\n";
}

void SampleDriver::cite(const char* key) {
    References(out, key);
}

// The status is shown before the stop is tested, so it appears even when the answer is false. With
// stop_test false the answer is true whatever the user asked.
bool SampleDriver::progress(const char* status, bool stop_test) {
    settings::set_message(status);
    s.print_message();
    return !(stop_test && stopped());
}

void SampleDriver::log_done(int clock, const char* indent) {
    aos() << indent << "done ! (" << get_sys_clock() - clock << " ms)\n";
}

// Opening a row already writes its first two columns, the quoted input file and the sample name,
// so call it once per row. The caller adds the remaining columns and the line end, and must be
// ready for null.
output_file* SampleDriver::open_row(int flag, output_file* stream) const {
    output_file* r = summary_stream(flag, stream);
    if (r) *r << '"' << settings::input_file << "\"\t\"" << p.name << "\"\t";
    return r;
}

bool replicate_progress(SampleDriver& d, int i) {
    // Work is counted at replicates 0, 50, 100 and so on: 1000 replicates add 20 units. A stop is
    // noticed only at these steps, which keeps the test cheap in between.
    if (i % 50 != 0) return true;
    settings::global_work_done += 1.0;
    d.s.print_message();
    return !d.stopped();
}

// The checks precede the evaluation because they may correct the sample size. A sample marked as
// checked is taken as evaluated too, and nothing is done for it.
void SampleDriver::check_and_evaluate() {
    if (!checked) {
        p.check_data();
        p.evaluate_polymorphism(s);
        checked = evaluated = true;
    }
}

// Leaves checked as it was, so a section that needs the data checks will still make them.
void SampleDriver::evaluate() {
    p.evaluate_polymorphism(s);
    evaluated = true;
}

// ---------------------------------------------------------------------------
// Standard diversity indices

bool standard_diversity_opening(SampleDriver& d, bool microsat) {
    aos() << "\tComputing standard diversity indices ...\n";
    if (!d.progress("Computing standard diversity indices ...")) return false;
    d.heading("Standard diversity indices", 31);
    if (microsat)
        d.cite(CitationKeys::MicrosatStandardDiversity);
    else
        d.cite(CitationKeys::StandardDiversity);
    return true;
}

// Both flags are set without any work here: the caller must have checked and evaluated the sample
// before closing the section. Genotypes of known phase also get the heterozygosity of their
// phenotypes.
void standard_diversity_closing(SampleDriver& d) {
    d.checked = d.evaluated = true;
    if (d.p.profile.GenotypicData && d.p.profile.GameticPhase)
        d.p.compute_phenotype_heterozygosity(d.s, d.p.phenotypes);
    aos() << "\tdone !\n";
}

// Writes the same figures to the report and, when there is one, to the summary row. The sample
// must have been evaluated, since the numbers of usable and polymorphic loci are read as they
// stand.
void standard_diversity_body(SampleDriver& d, const DiversityLabels& labels) {
    PopGenetics& p = d.p;
    settings& s = d.s;
    std::ostream& out = d.out;
    // A number of loci of 0 counts as not given, and the sample is asked to count them instead.
    const int loci = p.number_of_loci != 0 ? p.number_of_loci : p.num_loci();
    out << "No. of gene copies       : " << p.gene_copy_count();
    if (d.run_phase_known()) out << labels.haplotypes << p.haplotypes.count;
    output_file* row = d.open_row(_GENE_DIVERSITY_, ofs_gen_div);
    if (row) *row << p.gene_copy_count() << "\t" << p.haplotypes.count << "\t";
    // A null label, as given for FREQUENCY data, turns off both the report line and the extra
    // column of the row.
    if (labels.original && s.InferHaplotypeDefinitionFromDistanceMatrix && !p.profile.GenotypicData) {
        out << "\nNo. of original " << labels.original << p.unpooled_haplotype_count();
        if (row) *row << p.unpooled_haplotype_count() << "\t";
    }
    out << "\nNo. of loci              : " << loci << "\nNo. of usable loci       : " << p.num_usable_loci
        << " loci with less than ";
    // The allowed level is kept as a fraction and shown as a percentage: 0.05 is printed as 5.00.
    fixed_width(out, 5, 2) << 100.0 * p.allowed_missing_level << " % missing data" << labels.polymorphic
                           << p.num_polymorphic_loci << "\n";
    if (s.ProjectGenotypicData)
        p.OutputAllelelNumberAndHetPerLocusDipl(p.phenotypes, out, s, true, true, true);
    else
        p.OutputAllelelNumberAndHetPerLocusHapl(out, s, true, true, true);
    if (d.run_phase_known()) {
        // The gene diversity and its s.d. are printed from members of the sample, not from
        // returned values, so these calls have to stay ahead of the output.
        p.calc_sample_homozygosity();
        p.calc_sample_sd_heterozygosity();
        const double F = p.calc_F();
        out << "\nHaplotype-level computations\n"
            << "----------------------------\n"
            << "\nSum of square freqs.     : ";
        fixed_width(out, 7, 4) << F << "\nGene diversity           : ";
        fixed_width(out, 7, 4) << p.gene_diversity << " +/- ";
        fixed_width(out, 7, 4) << p.gene_diversity_sd << "\n\n"
                               << "(Standard deviation is for the sampling process)";
    }
    out << "\n";
    if (row) {
        // Computed again for the row because the block above is skipped when the run's phase is
        // unknown. The last column is the complement of the homozygosity: 0.25 is written as
        // 0.750000.
        const double h = p.calc_sample_homozygosity();
        *row << loci << "\t" << p.num_usable_loci << "\t" << p.num_polymorphic_loci << "\t" << std::fixed
             << std::setprecision(6) << 1.0 - h << "\n";
    }
}

// ---------------------------------------------------------------------------
// Distance methods

const char* dna_distance_name(int method, const char* unknown) {
    // The method number is the index: 0 gives the pairwise difference and 2 Kimura 2P. A number
    // outside 0 to 6 gives the caller's own text, so the bounds must change along with the table.
    static const char* const names[] = {
        "Pairwise difference", "Jukes and Cantor", "Kimura 2P",     "Proportion of difference",
        "Tajima and Nei",      "Tamura",           "Tamura and Nei"};
    return method >= 0 && method <= 6 ? names[method] : unknown;
}

const char* dna_distance_field(int method) {
    // Same order as the names above, each with the tab that ends its column. An unknown method
    // falls back to the number of differences, so that the row never lacks this column.
    static const char* const fields[] = {"#Diff\t",  "JC\t",  "K2P\t",   "%Diff\t",
                                         "TajNei\t", "Tam\t", "TamNei\t"};
    return method >= 0 && method <= 6 ? fields[method] : "#Diff\t";
}

// A value of exactly 0 stands for no correction, here and in gamma_field().
void gamma_text(std::ostream& out, double a) {
    if (a != 0.0)
        out << " (Gamma correction : a=" << a << ")";
    else
        out << " (no Gamma correction)";
}

void gamma_field(std::ostream& row, double a) {
    if (a != 0.0)
        row << a << "\t";
    else
        row << " inf\t";
}

// ---------------------------------------------------------------------------
// Mismatch distribution and the expansion fits

int est_demog_mis(PopGenetics& sample, settings* s, std::ostream& result) {
    // The fit prints its own results to the report. The summary columns are then added to a row
    // the caller has already begun, whether or not the fit failed, and elements 1, 0 and 2 are
    // written in that order.
    const int failed = fit_sudden_expansion(sample, *s, result);
    if (output_file* row = summary_stream(_MISMATCH_, ofs_mismatch)) {
        const double* fit = sample.demographic_expansion;
        *row << fit[1] << "\t" << fit[0] << "\t" << fit[2] << "\t";
    }
    return failed;
}

int est_spatial_mis(PopGenetics& sample, settings* s, std::ostream& result) {
    // One call fits both spatial models, and each has its own summary file. The flags in v tell
    // which of the two gave values; the other gets as many placeholders as it has parameters,
    // three or four.
    SpatialFitValues v;
    const int failed = fit_spatial_expansion(sample, *s, result, v);
    if (output_file* row = summary_stream(_MISMATCH_, ofs_mismatch_sp3)) {
        if (v.three_parameters)
            *row << v.tau3 << "\t" << v.theta3 << "\t" << v.M3 << "\t";
        else
            *row << "none\tnone\tnone\t";
    }
    if (output_file* row = summary_stream(_MISMATCH_, ofs_mismatch_sp4)) {
        if (v.four_parameters)
            *row << v.theta0_4 << "\t" << v.tau4 << "\t" << v.theta1_4 << "\t" << v.M4 << "\t";
        else
            *row << "none\tnone\tnone\tnone\t";
    }
    return failed;
}

// False means that the section ends here, not that a stop was asked for: callers go on with the
// next analysis.
bool mismatch_opening(SampleDriver& d) {
    if (!d.phase_known()) {
        d.out << "Mismatch distribution cannot be computed \n"
              << "in case of genotypic data with unknown gametic phase\n\n"
              << "We hope to change it in a future release...\n"
              << std::endl;
        // A checked sample was also evaluated, so it need not be evaluated again; one that was not
        // checked will be evaluated by the next section that looks at the flag.
        d.evaluated = d.checked;
        return false;
    }
    d.heading("Mismatch distribution", 26);
    d.cite(CitationKeys::MismatchDistribution);
    return true;
}

namespace {
// The observed mean and variance under the heading of a model.
void model_block(SampleDriver& d, const char* title, bool restriction_sites) {
    if (restriction_sites)
        d.out << "\n\nEstimated parameters from the " << title << " expansion model:"
              << "\n-----------------------------------------------------";
    else
        d.out << "\n\n******************************************************"
              << "\n"
              << "Parameters estimated under the " << title << " expansion model:"
              << "\n******************************************************";
    d.out << "\n\nMismatch observed mean              : ";
    fixed_width(d.out, 12, 3) << d.p.mismatch_mean << "\nMismatch observed variance          : ";
    fixed_width(d.out, 12, 3) << d.p.mismatch_variance;
}

void variance_too_small(std::ostream& out) {
    out << "\n\n    The variance of the mismatch distribution is to small,\n"
        << "    no demographic parameters can be estimated." << std::endl;
}

// The matrix and the distribution of a mismatch section, without a listing
// of the pairwise distances (a stream without a buffer); false when either
// is refused (the messages say why).
bool mismatch_computed(SampleDriver& d, int difference_scale) {
    std::ostream no_listing(nullptr);
    // The distribution is computed only after the matrix was made, as the second call is skipped
    // when the first fails. A scale of 1 asks for whole differences, which the classes need.
    return d.p.compute_distance_matrix(nullptr, &d.s, difference_scale) &&
           d.p.compute_mm_distr(no_listing, d.s);
}

// In place of a refused distribution's figures and rows.
void mismatch_refused(SampleDriver& d, int clock) {
    d.out << "Mismatch distribution cannot be computed \n"
          << "from the distances between the haplotypes of this sample." << std::endl;
    SampleDriver::log_done(clock);
}

// The pairs of gene copies of a sample without classes (all its copies
// alike), counted in 64 bits.
int64_t all_pairs(const PopGenetics& p) {
    // Converted before multiplying: 4 copies give 6 pairs, but 100000 copies give 4999950000, more
    // than a 32-bit int holds.
    const auto n = static_cast<int64_t>(p.sample_size);
    return n * (n - 1) / 2;
}
} // namespace

// Makes the matrix and the distribution, begins a row in each of three summary files, lets the
// requested fits add their columns, and ends the rows with the observed counts. The columns depend
// on this order, since the fits write to the same files on their own.
void mismatch_distribution_and_fits(SampleDriver& d, const MismatchDistance& distance) {
    PopGenetics& p = d.p;
    aos() << "\tComputing mismatch distribution...\n";
    const int clock = get_sys_clock();
    const bool computed = mismatch_computed(d, 1);
    d.out << "Distance method : " << distance.name;
    if (!distance.restriction_sites) gamma_text(d.out, distance.gamma_a);
    d.out << "\n\n";
    // Left before any row is opened, so a refused distribution leaves no half-written line in the
    // summary files.
    if (!computed) {
        mismatch_refused(d, clock);
        return;
    }
    // The table runs to the last expected class when there is one, otherwise to the largest
    // distance. When both are 0 the sample has a single class, and the number of all its pairs is
    // printed instead.
    const int last = p.last_expected_class > 0 ? p.last_expected_class : p.largest_distance;
    const bool classes = last != 0 && p.observed_mismatch && p.expected_mismatch;
    const int64_t pairs = all_pairs(p);
    if (distance.restriction_sites) {
        d.out << std::setw(8) << "#Diff." << std::setw(8) << "Count" << std::setw(12) << "Exp. Count"
              << "\n"
              << std::setw(8) << "------" << std::setw(8) << "-----" << std::setw(12) << "----------"
              << "\n";
        if (!classes) {
            d.out << std::setw(8) << 0 << std::setw(8) << pairs << std::setw(8) << 0 << "\n";
        } else {
            for (int i = 0; i <= last; ++i) {
                d.out << std::setw(8) << i << std::setw(8) << p.observed_mismatch[i];
                fixed_width(d.out, 12, 3) << p.expected_mismatch[i] << "\n";
            }
        }
    }

    // Every mismatch row holds the columns of its file's head in order:
    // "none" stands where a model was not fitted.
    output_file* rows[3] = {d.open_row(_MISMATCH_, ofs_mismatch), d.open_row(_MISMATCH_, ofs_mismatch_sp3),
                            d.open_row(_MISMATCH_, ofs_mismatch_sp4)};
    // Each of the three rows starts with the distance, the gamma value, the mean and the variance;
    // the columns of its model and then the counts follow.
    for (output_file* r : rows)
        if (r) {
            *r << distance.field;
            gamma_field(*r, distance.gamma_a);
            *r << p.mismatch_mean << "\t" << p.mismatch_variance << "\t";
        }

    // A variance this close to zero means that the differences hardly vary, and no expansion
    // parameters can be drawn from them.
    const bool fit_possible = p.mismatch_variance > 1e-7;
    if (d.s.MismatchDemogExp) {
        model_block(d, "sudden", distance.restriction_sites);
        if (fit_possible) {
            est_demog_mis(p, &d.s, d.out);
            d.out << std::endl;
        } else {
            variance_too_small(d.out);
        }
    }
    // A fit that was called has written its three columns itself. The placeholders go in only when
    // it was not requested or not possible; writing both would shift the counts that follow.
    if (rows[0] && !(d.s.MismatchDemogExp && fit_possible)) *rows[0] << "none\tnone\tnone\t";
    if (d.s.MismatchSpatialExp) {
        model_block(d, "spatial", distance.restriction_sites);
        if (fit_possible)
            est_spatial_mis(p, &d.s, d.out);
        else
            variance_too_small(d.out);
    }
    // The same rule for both spatial files: three placeholders for the first model and four for
    // the second, one for each parameter.
    if (!(d.s.MismatchSpatialExp && fit_possible)) {
        if (rows[1]) *rows[1] << "none\tnone\tnone\t";
        if (rows[2]) *rows[2] << "none\tnone\tnone\tnone\t";
    }

    // The observed distribution from no difference on; a sample without
    // classes (all its gene copies alike) has every pair in the first.
    output_file* only = d.open_row(_MISMATCH_, ofs_only_mismatch);
    // The fourth row is opened only now and holds nothing but the counts after its file and sample
    // names. Here the counts end at the largest observed distance, not at the last expected class
    // used for the table.
    for (output_file* r : {rows[0], rows[1], rows[2], only}) {
        if (!r) continue;
        if (classes)
            for (int i = 0; i <= p.largest_distance; ++i)
                *r << p.observed_mismatch[i] << "\t";
        else
            *r << pairs << "\t";
        *r << "\n";
    }
    d.out << std::endl;
    SampleDriver::log_done(clock);
}

// ---------------------------------------------------------------------------
// Mismatch distribution of allele-coded data

namespace {
// "#Diff. Count Exp. Count" with a row per class up to the last with a
// non-negligible expected count (or the largest distance); a sample without
// classes has every pair of gene copies in one row.
void mismatch_table(std::ostream& out, const PopGenetics& p) {
    out << std::right << std::setw(8) << "#Diff." << std::setw(8) << "Count" << std::setw(12) << "Exp. Count"
        << "\n"
        << std::setw(8) << "------" << std::setw(8) << "-----" << std::setw(12) << "----------"
        << "\n";
    const int last = p.last_expected_class > 0 ? p.last_expected_class : p.largest_distance;
    // Expected counts are read beside the observed ones, so both arrays must exist before the rows
    // are written; otherwise the pairs go into the single class 0.
    if (last == 0 || !p.observed_mismatch || !p.expected_mismatch) {
        out << std::setw(8) << 0 << std::setw(8) << all_pairs(p) << std::setw(8) << 0 << "\n";
        return;
    }
    for (int i = 0; i <= last; ++i) {
        out << std::setw(8) << i << std::setw(8) << p.observed_mismatch[i];
        fixed_width(out, 12, 3) << p.expected_mismatch[i] << "\n";
    }
}
} // namespace

// Unknown phase, FREQUENCY data and a refused distribution each print a notice and answer true, so
// that the other analyses still run. Only a stop answers false.
bool allelic_mismatch_section(SampleDriver& d, bool frequency_data,
                              void (*set_distance)(PopGenetics&, settings&)) {
    PopGenetics& p = d.p;
    std::ostream& out = d.out;
    if (!mismatch_opening(d)) return true;
    if (frequency_data) {
        out << "Mismatch distribution cannot be computed \n"
            << "in case of FREQUENCY data type." << std::endl;
        d.evaluated = d.checked;
        return true;
    }
    if (!d.progress("Computing mismatch distribution ...")) return false;
    // Taking over checked avoids a second evaluation after the diversity sections. A sample that
    // reaches this point unchecked is evaluated on the next line.
    d.evaluated = d.checked;
    if (!d.evaluated) d.evaluate();
    aos() << "\tComputing mismatch distribution...\n";
    const int clock = get_sys_clock();
    // Has to precede the matrix, so that a data type with a choice of distances can set the one to
    // be used.
    set_distance(p, d.s);
    // The classes are whole numbers of differences: counted over the loci
    // typed in both gene copies, not scaled where one lacks an allele.
    if (!mismatch_computed(d, 1)) {
        mismatch_refused(d, clock);
        return true;
    }
    mismatch_table(out, p);
    out << "\n\nMismatch observed mean              : ";
    fixed_width(out, 12, 3) << p.mismatch_mean << "\nMismatch observed variance          : ";
    fixed_width(out, 12, 3) << p.mismatch_variance;
    // The estimates need a variance no smaller than the mean: a mean of 4 with a variance of 3 is
    // turned away, while 4 and 4 go on.
    if (p.mismatch_variance < p.mismatch_mean || p.mismatch_variance <= 1e-7) {
        out << "\n\nImposible to estimate the parameters of the sudden expansion model of Kelvarn 1995\n"
            << "using the current observed mismatch distribution\n";
    } else {
        out << "\n\nParameters estimated under the sudden expansion model of Kelvarn 1995\n"
            << "\nTheta_0                             : ";
        fixed_width(out, 12, 3) << p.mismatch_theta0 << "\nTau                                 : ";
        fixed_width(out, 12, 3) << p.mismatch_tau << "\nHarpending's Raggedness index       : ";
        fixed_width(out, 12, 3) << p.raggedness;
        // No degrees of freedom means there is no test to report, though the parameters above are
        // still printed.
        if (p.mismatch_df != 0) {
            out << "\n\nTest of goodness of fit between observed and expected mismatch counts \n"
                << "\nChi2 value                          : ";
            fixed_width(out, 15, 3) << p.mismatch_chi2 << "\nP value                             : ";
            fixed_width(out, 15, 3) << p.mismatch_chi2_P << " (" << p.mismatch_df << " d.f.)";
        } else {
            out << "\n\nImpossible to perform a test of goodness of fit between observed "
                << "\nand expected mismatch counts : Expected distribution could not be computed";
        }
    }
    out << "\n";
    SampleDriver::log_done(clock);
    return true;
}

void allelic_diversity_fields(std::ostream& row, const PopGenetics& p) {
    // Thirteen columns, of which the fourth, ninth and eleventh hold figures; the others do not
    // apply to allele data. The text ends with a tab and no line end, because the caller adds the
    // final columns.
    row << std::setprecision(3) << "none\tnone\tnone\t" << p.allowed_missing_level
        << "\tnone\tnone\tnone\tnone\t" << p.num_polymorphic_loci << "\tnone\t" << p.num_usable_loci
        << "\tnone\tnone\t";
}

void impossible_test_section(SampleDriver& d, const char* title, const char* notice, bool tajima) {
    d.heading(title, 42);
    if (tajima)
        d.cite(CitationKeys::TajimaTest);
    else
        d.cite(CitationKeys::FuFsTest);
    d.out << notice << std::endl;
}

// Only prints notices and computes nothing, so there is no stop to test and no result to return.
void impossible_neutrality_sections(SampleDriver& d, const char* tajima_notice, const char* fu_notice) {
    if (d.task(TASK_TAJIMA))
        impossible_test_section(d, "Tajima's test of selective neutrality", tajima_notice, true);
    if (d.task(TASK_FU_FS))
        impossible_test_section(d, "Fu's Fs test of selective neutrality", fu_notice, false);
}

// False only for recessive data, where the caller must skip the section. Otherwise the sample is
// checked and evaluated on return, whether that happened here or in an earlier section.
bool molecular_diversity_opening(SampleDriver& d) {
    if (d.s.RecessiveAllelesEM) {
        d.out << "Molecular diversity indices cannot be computed \n"
              << "for recessive data\n"
              << std::endl;
        return false;
    }
    d.heading("Molecular diversity indices", 32);
    d.cite(CitationKeys::MolecularDiversity);
    if (!d.checked) {
        d.p.check_data();
        d.p.evaluate_polymorphism(d.s);
        d.checked = true;
    }
    return true;
}

void theta_hom_and_k(SampleDriver& d, const char* indent, int ci_width, int& clock) {
    PopGenetics& p = d.p;
    std::ostream& out = d.out;
    // Each estimator has its own bit; this function looks at 1 for theta(Hom) and 4 for theta(k),
    // and leaves the others to the caller.
    const int bits = d.s.ComputeTheta;
    auto line = [&](const char* label, double value) {
        out << std::setw(20) << label;
        fixed_width(out, 12, 6) << value;
    };
    // With as many haplotypes as gene copies, say 20 in 20, no two copies are alike and neither
    // estimator has a finite value. A sample without entries and of size 0 ends here too.
    if (p.haplotypes.count >= p.sample_size) {
        out << "\nUnable to compute theta(Hom) and theta(k) when all gene copies are different" << std::endl;
        return;
    }
    if (bits & 1) {
        p.calc_theta_Hom();
        out << "\n";
        line("Theta(Hom) : ", p.thetaHom);
        out << "\n";
        line("S.D. Theta(Hom) : ", p.thetaHom_sd);
        out << std::endl;
    }
    // Theta(k) rests on the number of distinct haplotypes, which is not known while the phase is
    // not. The caller's clock is left unchanged on this path.
    if (!(bits & 4) || !d.run_phase_known()) return;
    clock = get_sys_clock();
    aos() << indent << "Computing BMat ..."
          << "\n";
    // Without the table of numbers theta(k) is skipped, while a theta(Hom) printed above stands.
    if (!p.get_B_num_mat()) {
        aos() << "\t\t\tFile 500k100.bnb not found... skipping task !\n";
        return;
    }
    SampleDriver::log_done(clock, indent);
    // The 0.05 is what the two limits leave out, which makes the interval printed below a 95 %
    // one.
    p.theta_k(p.gene_copy_count(), p.haplotypes.count, 0.05);
    out << "\n";
    line("Theta(k) : ", p.thetaK);
    // Above 999 haplotypes, or from 5000 gene copies on, the estimate is printed without its
    // limits.
    if (p.haplotypes.count <= 999 && p.sample_size < 5000) {
        out << "\n95 % confidence interval limits for theta(k) : [ ";
        fixed_width(out, ci_width, 6) << p.thetaK_lower << ", ";
        fixed_width(out, ci_width, 6) << p.thetaK_upper << " ]" << std::endl;
    }
}

void pairwise_diversity_lines(SampleDriver& d, const DiversityWording& words, double pi, double sd_pi,
                              double g, double sd_g) {
    std::ostream& out = d.out;
    // The mean number of differences compares whole haplotypes, so it is left out when the run's
    // phase is unknown. The diversity over loci and the note are printed in either case.
    if (d.run_phase_known()) {
        out << words.mean;
        fixed_width(out, 12, 6) << pi << " +/- ";
        fixed_width(out, 12, 6) << sd_pi << "\n";
    }
    out << words.diversity;
    fixed_width(out, 12, 6) << g << " +/- ";
    fixed_width(out, 12, 6) << sd_g << "\n\n" << words.note << std::endl;
}

// ---------------------------------------------------------------------------
// Null distributions of Tajima's D and Fu's Fs

int simulate_replicate(PopGenetics& observed, PopGenetics& sample, Haplo_DB& list, double theta,
                       Mut_Type model, double a) {
    // Gives 0 for a usable replicate, otherwise a message number: 208 when no locus is usable, 147
    // when the simulation or its reading failed or left no haplotype.
    list.profile.initialize();
    sample.name = "no_name";
    if (observed.num_usable_loci < 1) return 208;
    // The order matters: the sample is read from the tree that the simulation has just put into
    // observed, and its haplotypes are counted only after the reading succeeded.
    if (!observed.simulate_sample(theta, observed.num_usable_loci, model, a, 1.0, 1.0, 0.33) ||
        !sample.read_simulated_hit_sites(observed.tree, list, model) || sample.haplotypes.count == 0)
        return 147;
    // The simulated sample takes the observed size, so that statistics from the two refer to the
    // same number of gene copies.
    sample.sample_size = observed.sample_size;
    return 0;
}

const char* const tajima_P_label = "P(D simul &lt; D obs)                    : ";
const char* const fu_P_label = "Prob(sim_Fs &lt;=obs_Fs)        :";

void null_not_computed(SampleDriver& d, const char* place, int why, const char* p_label, const char* test,
                       const std::string& failure) {
    // Under the label a P value would stand, so that the section shows its
    // statistic with the P value marked as not computed.
    d.out << "\n\n" << p_label << "not computed\n(" << failure << ")\n\n";
    aos() << "\t\tNo P value of " << test << " from coalescent simulations: " << failure << "\n";
    // A reason of 0 reports no error; the report and the log have the explanation already.
    if (why) E.error(WARNING, place, why);
}

// Silent when no replicate failed. With 3 failed and 997 made, the log says 3 of the 1000, and the
// P value rests on the 997.
void some_replicates_failed(const NullCounts& counts, const char* test) {
    if (counts.failed == 0) return;
    aos() << "\t\t" << counts.failed << " of the " << counts.failed + counts.made
          << " coalescent simulations could not be made: the P value of " << test
          << ", the means and the s.d.'s are from the " << counts.made << " that were\n";
}

double null_P(const NullCounts& counts, const Moments& first, const Moments& second,
              const char* variance_place) {
    for (const Moments* m : {&first, &second})
        report_negative_variance(*m, counts.made, variance_place);
    // Divided by the replicates that were made, not by the number requested: 30 of 1000 give 0.03.
    // At least one must have been made.
    return static_cast<double>(counts.not_above) / counts.made;
}

std::string no_tree(int n) {
    return "the coalescent tree of " + std::to_string(n) + " gene copies cannot be made";
}

std::string no_replicate(int R) {
    return "none of the " + std::to_string(R) + " coalescent simulations of the sample could be made";
}

// R is printed and also passed to the means and s.d.'s, so it has to be the number of replicates
// behind both moments.
void tajima_null_lines(std::ostream& out, int R, double observed_theta, const Moments& thetas,
                       const Moments& Ds, double P) {
    out << "\nNo. of simulations                    : " << std::setw(8) << R
        << "\nObs. Theta(S)                         : ";
    fixed_width(out, 8, 5) << observed_theta << "\nMean Theta(S)                         : ";
    fixed_width(out, 8, 5) << thetas.mean(R) << "\nS.D. Theta(S)                         : ";
    fixed_width(out, 8, 5) << thetas.sd(R) << "\nMean D                                : ";
    fixed_width(out, 8, 5) << Ds.mean(R) << "\nS.D. D                                : ";
    fixed_width(out, 8, 5) << Ds.sd(R) << "\n\n" << tajima_P_label;
    fixed_width(out, 8, 5) << P << "\n\n";
}

void fu_null_lines(std::ostream& out, int R, const Moments& thetas, const Moments& alleles, double P) {
    // Notation and precision are set once for the whole block, but the width is repeated because
    // it lapses after each value.
    out << std::fixed << std::setprecision(5) << "\nNo. of simulations           :" << std::setw(12) << R
        << "\nMean Theta(Pi)               :" << std::setw(12) << thetas.mean(R)
        << "\nS.D. Theta(Pi)               :" << std::setw(12) << thetas.sd(R)
        << "\nMean k                       :" << std::setw(12) << alleles.mean(R)
        << "\nS.D. k                       :" << std::setw(12) << alleles.sd(R) << "\n\n"
        << fu_P_label << std::setw(12) << P << "\n\n";
}

void unknown_phase_notice(std::ostream& out, const char* test) {
    out << test << " cannot be computed \n"
        << "in case of genotypic data with unknown gametic phase\n\n"
        << "We hope to change it in a future release...\n"
        << std::endl;
}

void report_negative_variance(const Moments& m, int R, const char* place) {
    // Written as not above zero, so that a variance that is not a number is reported along with
    // zero and negative ones. Fewer than two replicates give no variance to judge, and a null
    // place turns the report off.
    if (place && R >= 2 && !(m.variance(R) > 0.0)) E.error(WARNING, place, 180);
}

// Three answers: -1 for a stop, 0 when the test is not made, 1 when the caller may go on. On 1 the
// clock holds the start of the test itself, as it is restarted after the table was loaded.
int fu_opening(SampleDriver& d, int& clock) {
    PopGenetics& p = d.p;
    auto not_computed = [&] { p.fu_test_not_computed(); };
    if (!d.phase_known()) {
        unknown_phase_notice(d.out, "Fu's Fs test");
        not_computed();
        return 0;
    }
    d.heading("Fu's Fs test of selective neutrality", 47);
    d.cite(CitationKeys::FuFsTest);
    if (!d.progress("Testing neutrality: Fu's Fs test ...")) return -1;
    if (p.sample_size <= 1) {
        d.out << "Fu's Fs test cannot be computed if only one gene in sample\n" << std::endl;
        not_computed();
        return 0;
    }
    clock = get_sys_clock();
    aos() << "\t\tComputing BMat ..."
          << "\n";
    if (!p.get_B_num_mat()) {
        aos() << "\t\tFile not found... skipping task !\n";
        return 0;
    }
    SampleDriver::log_done(clock, "\t\t");
    clock = get_sys_clock();
    aos() << "\tPerforming Fu's Fs neutrality test ..."
          << "\n";
    // The two flags are tested separately, because an earlier section may have evaluated the loci
    // without making the data checks.
    if (!d.checked) p.check_data();
    if (!d.evaluated) {
        p.evaluate_polymorphism(d.s);
        // Started again so that the time logged for the test leaves out the evaluation.
        clock = get_sys_clock();
    }
    return 1;
}

// Answers in the same way as fu_opening(), but neither checks nor evaluates the sample, so that is
// left to the caller.
int tajima_opening(SampleDriver& d) {
    if (!d.phase_known()) {
        unknown_phase_notice(d.out, "Tajima's test");
        return 0;
    }
    d.heading("Tajima's test of selective neutrality", 42);
    d.cite(CitationKeys::TajimaTest);
    return d.progress("Testing neutrality: Computing Tajima's D ...") ? 1 : -1;
}

// ---------------------------------------------------------------------------
// Haplotype classes of the neutrality tests

void fill_classes(PopGenetics& p, AlleleClasses& classes, const char* memory_place) {
    // Each haplotype becomes one class with its count and the square of it: a count of 3 gives the
    // pair 3 and 9.
    for (int e = 0; e < p.haplotypes.count; ++e) {
        const double n = p.haplotypes.table[e]->count;
        AHaplFreq* f = new (std::nothrow) AHaplFreq(n, n * n);
        // Add answers the new class's position, 0 for the first: the count
        // tells whether it was added.
        const int before = classes.count;
        if (f) classes.Add(f);
        // A class that could not be made or added is freed here, because the list did not take it.
        // Filling then stops, and the classes added before remain in the list.
        if (!f || classes.count == before) {
            delete f;
            E.error(MEMORY, memory_place, 0);
            return;
        }
    }
}

// Haplotypes are pooled into classes from the distance matrix when there is one. The marks are set
// in either case, so they say that this step was passed, not that any class changed.
void pool_from_matrix(PopGenetics& p, AlleleClasses& classes, NeutralityMarks& marks) {
    if (p.distance_matrix) p.check_hapl_freqs(*p.distance_matrix, classes);
    marks.pooled = true;
    marks.pending = false;
}

// False means the table is not available and the caller should skip its test; the text for the log
// is the caller's own. The clock is left at the start of the loading, so a caller timing its test
// must restart it.
bool b_numbers(const char* missing, int& clock) {
    clock = get_sys_clock();
    aos() << "\t\tComputing BMat ..."
          << "\n";
    if (!PopGenetics::get_B_num_mat()) {
        aos() << missing;
        return false;
    }
    SampleDriver::log_done(clock, "\t\t");
    return true;
}

void single_haplotype_warning(std::ostream& out, const char* test) {
    aos() << "\t\tWarning: " << test << " of selective neutrality cannot be performed \n"
          << "\t\twhen there is a single haplotype in the sample. Skipping task...\n"
          << std::endl;
    out << "Warning: " << test << " of selective neutrality cannot be performed \n"
        << "when there is a single haplotype in the sample. Skipping task...\n"
        << std::endl;
}

// ---------------------------------------------------------------------------
// Haplotype frequencies, linkage disequilibrium, Hardy-Weinberg equilibrium

namespace {
// An end line of the log: the given text, or the timing since clock.
void log_end(const char* done, int clock) {
    if (done)
        aos() << done;
    else
        SampleDriver::log_done(clock);
}
} // namespace

// With known phase the frequencies are counted from the haplotypes; with unknown phase they are
// estimated by the Gibbs sampler, the EM algorithm or both, as the settings ask. False is returned
// only for a stop.
bool haplotype_frequency_section(SampleDriver& d, const HaplotypeSectionTexts& texts) {
    settings& s = d.s;
    if (s.OutputResults) {
        d.heading("Haplotypes frequency estimation", 36);
        d.cite(CitationKeys::HaplotypeFrequencies);
    }
    if (d.phase_known()) {
        if (!d.progress(texts.frequency_status)) return false;
        aos() << texts.frequency_log;
        // Only the input file is written here, not the sample name that open_row() would add.
        if (output_file* row = SampleDriver::row(_ALLELE_FREQS_, ofs_allele_freqs))
            *row << '"' << settings::input_file << "\"\t";
        d.p.calc_hapl_dat_hapl_freq(s);
        aos() << texts.frequency_done;
        return true;
    }
    if (!d.progress("Computing ML haplotype frequencies ...")) return false;
    // Without phase estimation the section is complete with its heading and status, and the run
    // goes on.
    if (!s.EstimateGameticPhase) return true;
    if (s.GibbsInferGamPhase) {
        d.p.comp_gam_phase_Gibbs(s);
        // Tested after each method because either may run long; a stop during the sampler also
        // keeps the EM from starting.
        if (d.stopped()) return false;
    }
    if (s.ComputeAllHaplotypesEM || s.ComputeAllAllelesEM) {
        d.p.comp_gam_phase_EM(s);
        if (d.stopped()) return false;
    }
    return true;
}

bool linkage_section(SampleDriver& d, const HaplotypeSectionTexts& texts) {
    settings& s = d.s;
    d.heading("Pairwise linkage disequilibrium", 36);
    d.cite(CitationKeys::LinkageDisequilibrium);
    const int initial_conditions = s.InitialConditionsEM;
    const int64_t steps = s.MarkovChainStepsLD;
    const int iterations = s.MaximumNumOfIterationsEM;
    const double epsilon = s.EpsilonValue;
    if (!d.progress("Testing linkage disequilibrium ...")) return false;
    // Only the evaluation is required here; the data checks are not made if no earlier section did
    // so.
    if (!d.evaluated) d.evaluate();
    // Genotypes of unknown phase are tested through their phenotypes, which takes the EM settings
    // read above. In all other cases the haplotypes are tested directly, and only the number of
    // Markov chain steps is used.
    if (d.p.profile.GenotypicData && !d.p.profile.GameticPhase) {
        aos() << texts.linkage_phenotypic_log;
        const int clock = get_sys_clock();
        d.p.calc_all_link_dis(d.out, d.p.phenotypes, s, initial_conditions, steps, iterations, epsilon);
        log_end(texts.linkage_phenotypic_done, clock);
    } else {
        aos() << texts.linkage_haplotypic_log;
        const int clock = get_sys_clock();
        d.p.calc_all_gam_des(d.out, steps, s);
        log_end(texts.linkage_haplotypic_done, clock);
    }
    return true;
}

bool hardy_weinberg_section(SampleDriver& d, const HaplotypeSectionTexts& texts) {
    settings& s = d.s;
    d.heading("Hardy-Weinberg equilibrium", 31);
    d.cite(CitationKeys::HardyWeinberg);
    if (!d.progress("Testing Hardy-Weinberg equilibrium ...")) return false;
    const int clock = get_sys_clock();
    aos() << texts.hardy_weinberg_log;
    const int64_t steps = s.MarkovChainStepsHW;
    // The test works on phenotypes, so unlike the linkage test it has no separate branch for known
    // phase.
    d.p.make_all_hw(d.out, d.p.phenotypes, steps, s);
    log_end(texts.hardy_weinberg_done, clock);
    return true;
}

void allele_vector_case(SampleDriver& d) {
    // Compared for equality, not tested as a bit: when any other task is left in the mask, no
    // vectors are built.
    if (d.tasks != TASK_ALLELE_VECTORS_ONLY) return;
    // Runs before the vectors are built, so that they are made from the sample as this call leaves
    // it.
    if (d.s.RecessiveAllelesEM) d.p.make_all_blanks(ProfileSettings::LocusSeparator);
    d.p.build_allele_vectors(ProfileSettings::LocusSeparator);
}
