#include "sample_driver.h"

#include <iomanip>
#include <ostream>

#include "../demography/mismatch_fit_calls.h"
#include "../foundation/public.h"
#include "../settings/xml.h"

namespace {
void equals_rule(std::ostream& out, int n) {
    for (int i = 0; i < n; ++i)
        out << '=';
}

std::ostream& fixed_width(std::ostream& out, int width, int decimals) {
    return out << std::fixed << std::showpoint << std::right << std::setprecision(decimals)
               << std::setw(width);
}
} // namespace

SampleDriver::SampleDriver(PopGenetics& sample, settings& s_)
    : p(sample), s(s_), out(s_.ResultFile ? *s_.ResultFile : discard()), tasks(s_.TaskNumber) {}

std::ostream& SampleDriver::discard() {
    // A stream without a buffer: it takes every write and keeps nothing.
    static std::ostream none(nullptr);
    return none;
}

void SampleDriver::sample_header() {
    if (!(tasks & TASKS_PER_SAMPLE) || !s.OutputResults) return;
    // Samples of the project and the pools of the group pass take anchors
    // of their own kinds, so that the two passes' anchors never share a
    // name.
    p.print_population_anchor(2, s, p.pooled_group ? "group" : "samp");
    out << "\n";
    equals_rule(out, 79);
    out << "\n== Sample : \t" << project_text(p.name) << "\n";
    equals_rule(out, 79);
    out << "\n\n";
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

bool SampleDriver::progress(const char* status, bool stop_test) {
    settings::set_message(status);
    s.print_message();
    return !(stop_test && stopped());
}

void SampleDriver::log_done(int clock, const char* indent) {
    aos() << indent << "done ! (" << get_sys_clock() - clock << " ms)\n";
}

output_file* SampleDriver::open_row(int flag, output_file* stream) const {
    output_file* r = summary_stream(flag, stream);
    if (r) *r << '"' << settings::input_file << "\"\t\"" << p.name << "\"\t";
    return r;
}

void SampleDriver::check_and_evaluate() {
    if (!checked) {
        p.check_data();
        p.evaluate_polymorphism(s);
        checked = evaluated = true;
    }
}

void SampleDriver::evaluate() {
    p.evaluate_polymorphism(s);
    evaluated = true;
}

// ---------------------------------------------------------------------------
// Standard diversity indices

bool standard_diversity_opening(SampleDriver& d) {
    aos() << "\tComputing standard diversity indices ...\n";
    if (!d.progress("Computing standard diversity indices ...")) return false;
    d.heading("Standard diversity indices", 31);
    d.cite(CitationKeys::StandardDiversity);
    return true;
}

void standard_diversity_closing(SampleDriver& d) {
    d.checked = d.evaluated = true;
    if (d.p.profile.GenotypicData && d.p.profile.GameticPhase)
        d.p.compute_phenotype_heterozygosity(d.s, d.p.phenotypes);
    aos() << "\tdone !\n";
}

void standard_diversity_body(SampleDriver& d, const DiversityLabels& labels) {
    PopGenetics& p = d.p;
    settings& s = d.s;
    std::ostream& out = d.out;
    const int loci = p.number_of_loci != 0 ? p.number_of_loci : p.num_loci();
    out << "No. of gene copies       : " << static_cast<int>(p.sample_size);
    if (d.run_phase_known()) out << labels.haplotypes << p.haplotypes.count;
    output_file* row = d.open_row(_GENE_DIVERSITY_, ofs_gen_div);
    if (row) *row << static_cast<int>(p.sample_size) << "\t" << p.haplotypes.count << "\t";
    if (s.InferHaplotypeDefinitionFromDistanceMatrix && !p.profile.GenotypicData) {
        out << "\nNo. of original " << labels.original << p.number_of_entries;
        if (row) *row << p.number_of_entries << "\t";
    }
    out << "\nNo. of loci              : " << loci << "\nNo. of usable loci       : " << p.num_usable_loci
        << " loci with less than ";
    fixed_width(out, 5, 2) << 100.0 * p.allowed_missing_level << " % missing data"
                           << "\nNo. of polymorphic sites : " << p.num_polymorphic_loci << "\n";
    if (s.ProjectGenotypicData)
        p.OutputAllelelNumberAndHetPerLocusDipl(p.phenotypes, out, s, true, true, true);
    else
        p.OutputAllelelNumberAndHetPerLocusHapl(out, s, true, true, true);
    if (d.run_phase_known()) {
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
        const double h = p.calc_sample_homozygosity();
        *row << loci << "\t" << p.num_usable_loci << "\t" << p.num_polymorphic_loci << "\t" << std::fixed
             << std::setprecision(6) << 1.0 - h << "\n";
    }
}

// ---------------------------------------------------------------------------
// Distance methods

const char* dna_distance_name(int method, const char* unknown) {
    static const char* const names[] = {
        "Pairwise difference", "Jukes and Cantor", "Kimura 2P",     "Proportion of difference",
        "Tajima and Nei",      "Tamura",           "Tamura and Nei"};
    return method >= 0 && method <= 6 ? names[method] : unknown;
}

const char* dna_distance_field(int method) {
    static const char* const fields[] = {"#Diff\t",  "JC\t",  "K2P\t",   "%Diff\t",
                                         "TajNei\t", "Tam\t", "TamNei\t"};
    return method >= 0 && method <= 6 ? fields[method] : "#Diff\t";
}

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
    const int failed = fit_sudden_expansion(sample, *s, result);
    if (output_file* row = summary_stream(_MISMATCH_, ofs_mismatch)) {
        const double* fit = sample.demographic_expansion;
        *row << fit[1] << "\t" << fit[0] << "\t" << fit[2] << "\t";
    }
    return failed;
}

int est_spatial_mis(PopGenetics& sample, settings* s, std::ostream& result) {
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
} // namespace

void mismatch_distribution_and_fits(SampleDriver& d, const MismatchDistance& distance) {
    PopGenetics& p = d.p;
    aos() << "\tComputing mismatch distribution...\n";
    const int clock = get_sys_clock();
    p.compute_distance_matrix(nullptr, &d.s, 1);
    // No listing of the pairwise distances: a stream without a buffer.
    std::ostream no_listing(nullptr);
    p.compute_mm_distr(no_listing, d.s);

    d.out << "Distance method : " << distance.name;
    if (!distance.restriction_sites) gamma_text(d.out, distance.gamma_a);
    d.out << "\n\n";
    const int last = p.last_expected_class > 0 ? p.last_expected_class : p.largest_distance;
    const bool classes = last != 0 && p.observed_mismatch && p.expected_mismatch;
    const double n = p.sample_size;
    const int pairs = static_cast<int>(n * (n - 1.0) / 2.0);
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
    for (output_file* r : rows)
        if (r) {
            *r << distance.field;
            gamma_field(*r, distance.gamma_a);
            *r << p.mismatch_mean << "\t" << p.mismatch_variance << "\t";
        }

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
    if (rows[0] && !(d.s.MismatchDemogExp && fit_possible)) *rows[0] << "none\tnone\tnone\t";
    if (d.s.MismatchSpatialExp) {
        model_block(d, "spatial", distance.restriction_sites);
        if (fit_possible)
            est_spatial_mis(p, &d.s, d.out);
        else
            variance_too_small(d.out);
    }
    if (!(d.s.MismatchSpatialExp && fit_possible)) {
        if (rows[1]) *rows[1] << "none\tnone\tnone\t";
        if (rows[2]) *rows[2] << "none\tnone\tnone\tnone\t";
    }

    // The observed distribution from no difference on; a sample without
    // classes (all its gene copies alike) has every pair in the first.
    output_file* only = d.open_row(_MISMATCH_, ofs_only_mismatch);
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
