// The per-sample analysis driver of DNA samples: the sections the task mask
// asks for, in their fixed order, into the result document, the log and the
// batch summary files.
#include <cmath>
#include <iomanip>
#include <ostream>

#include "../foundation/public.h"
#include "../settings/xml.h"
#include "popdna.h"
#include "sample_driver.h"

namespace {
// The DNA neutrality tests test a stop request before their first
// replicate and report no variance.
const NeutralityStyle dna_style{true, false, nullptr, nullptr, "PopulDNA::test_methods()"};

const HaplotypeSectionTexts dna_texts{"Computing haplotype frequencies ... \n",
                                     "\tComputing haplotype frequencies ...\n",
                                     "\tdone !\n",
                                     "\tTesting linkage disequilibrium (phenotypic data)...\n",
                                     "\tTesting linkage disequilibrium (haplotypic data)...\n",
                                     "\tdone !\n",
                                     "\tdone !\n",
                                     "\tTesting Hardy-Weinberg equilibrium ...\n",
                                     "\tdone !\n\n"};

// These are the texts that the Ewens-Watterson and Chakraborty sections share: test_methods passes
// this one object to both, so a change here shows in both.
const ClassesStyle dna_classes{"Ewens-Watterson tests", true,
                               "\t\tFile 500k100.bnb not found... skipping task !\n",
                               "\t\tFile not found... skipping task !\n", "PopulDNA::test_methods()"};

// One coalescent replicate of a DNA sample read back as a sample of its own,
// with its haplotype list: what the null distributions of Tajima's D and Fu's
// Fs are made of. The list and the sample go with the replicate. The
// replicate's sequences hold only the sites its mutations hit: the
// differences, the segregating sites and the haplotypes are those of the
// whole sequences, which need not be turned into text and compared site by
// site. `failure` is the number of the message that says why there is no
// sample (0 when there is one).
struct SimulatedDna {
    // Both members this call fills, the list and the sample, are declared before `failure`, so
    // they are already constructed when the initializer runs. The gamma shape comes from the
    // observed sample, so the caller must set it before the first replicate is drawn.
    SimulatedDna(PopulDNA& observed, settings& s, double theta, bool full_evaluation)
        : failure(simulate_replicate(observed, sample, list, theta, FOUR_STATE, observed.gamma_a)) {
        // After a failure the sample is neither evaluated nor given a matrix. A user of the object
        // has to test `failure` before reading any statistic from it.
        if (failure) return;
        sample.check_data();
        // A replicate is a new sample and does not inherit the observed sample's weights. They
        // must be in place before the sites are compared and the matrix is built, because a weight
        // of 0 switches its kind of difference off.
        sample.transition_weight = s.TransitionWeight;
        sample.transversion_weight = s.TranversionWeight;
        // Fu's test passes true and gets the complete evaluation with indels weighted as in the
        // settings. Tajima's test passes false and takes the shorter path below.
        if (full_evaluation) {
            sample.deletion_weight = s.DeletionWeight;
            sample.evaluate_polymorphism(s);
        } else {
            // Matches the zero indel weight tajima_section gives the observed sample, so that the
            // observed D and its null distribution measure the same differences.
            sample.deletion_weight = 0.0;
            // The comparisons of this branch are not handed the settings, so the level has to be
            // stored on the sample before they run.
            sample.allowed_missing_level = s.AllowedLevelOfMissingData;
            // Genotypes of unknown phase are compared as phenotypes. Otherwise the reference
            // haplotype has to be built first, since compare_DNA_sequences needs one and does
            // nothing useful without it.
            if (sample.profile.GenotypicData && !sample.profile.GameticPhase)
                sample.compare_phenotypes();
            else if (sample.build_arbitrary_haplotype())
                sample.compare_DNA_sequences();
        }
        // The matrix comes before the diversity, which takes its mean from the matrix the sample
        // holds. Scale 0 keeps the distances free of the usable-site factor.
        sample.compute_distance_matrix(nullptr, &s, 0);
        sample.compute_molecular_diversity(s);
    }
    // Members are destroyed in reverse order, so the sample goes before the list it was simulated
    // with. Keep this order, and keep `failure` last, because its initializer writes to both.
    Haplo_DB list;
    PopulDNA sample;
    const int failure;
};

} // namespace

// The leading :: selects the free function. Without it the name would resolve to this member,
// which takes no sample argument.
int PopulDNA::est_demog_mis(settings* s, std::ostream& result) {
    return ::est_demog_mis(*this, s, result);
}

int PopulDNA::est_spatial_mis(settings* s, std::ostream& result) {
    return ::est_spatial_mis(*this, s, result);
}

// The sections share the distance method, gamma shape, weights and matrix as fields of the sample.
// A section that computes distances therefore sets these fields itself and must not count on what
// the previous one left. A section that reports a stop ends the whole run, and nothing after it is
// written.
void PopulDNA::test_methods(settings& s) {
    recessive_EM = s.RecessiveAllelesEM;
    SampleDriver d(*this, s);
    std::ostream& out = d.out;
    d.sample_header();

    // Called again by each section that needs the user's weights, because other steps overwrite
    // them: Tajima's test sets the indel weight to 0 and the pooling matrix sets all three weights
    // to 1.
    auto copy_weights = [&] {
        transition_weight = s.TransitionWeight;
        transversion_weight = s.TranversionWeight;
        deletion_weight = s.DeletionWeight;
    };

    if (!standard_diversity_section(d, {"\nNo. of sequences         : ", "\nsequences in sample      : "},
                                    copy_weights))
        return;

    // Molecular diversity indices.
    if (d.task(TASK_MOLECULAR_DIVERSITY)) {
        if (s.RecessiveAllelesEM) {
            out << "Molecular diversity indices cannot be computed \n"
                << "for recessive data\n"
                << std::endl;
        } else {
            aos() << "\tComputing molecular diversity indices ...\n";
            d.progress("Computing molecular diversity indices ...", false);
            const int clock = get_sys_clock();
            d.heading("Molecular diversity indices", 32);
            d.cite(CitationKeys::MolecularDiversity);
            // Method, gamma shape and weights are set ahead of the evaluation because the site
            // counts printed below depend on which kinds of difference have a weight above 0.
            distance_method = s.DistanceMethod;
            gamma_a = s.GammaAValue;
            copy_weights();
            d.check_and_evaluate();
            out << "Sample size                                  : " << sample_size << "\n"
                << "No. of haplotypes                            : " << haplotypes.count << "\n";
            if (s.InferHaplotypeDefinitionFromDistanceMatrix && !profile.GenotypicData)
                out << "No. of original haplotypes in sample         : " << unpooled_haplotype_count();
            out << "\nDeletion weight                              : " << deletion_weight
                << "\nTransition weight                            : " << transition_weight
                << "\nTransversion weight                          : " << transversion_weight
                << "\nAllowed level of missing data                : " << 100.0 * allowed_missing_level
                << " %"
                << "\nNumber of observed transitions               : " << observed_transitions
                << "\nNumber of observed transversions             : " << observed_transversions
                << "\nNumber of substitutions                      : " << substitutions
                << "\nNumber of observed indels                    : " << observed_indels
                << "\nNumber of polymorphic sites                  : " << num_polymorphic_loci
                << "\nNumber of observed sites with transitions    : " << transition_sites
                << "\nNumber of observed sites with transversions  : " << transversion_sites
                << "\nNumber of observed sites with substitutions  : " << substitution_sites
                << "\nNumber of observed sites with indels         : " << indel_sites
                << "\nNumber of observed nucleotide sites          : " << observed_nucleotide_sites
                << "\nNumber of usable nucleotide sites            : " << num_usable_loci << "\n";
            // The row may be null, so each use is guarded. It is written in pieces as the results
            // appear: weights and site counts here, then the method and gamma fields, and finally
            // the two diversity values, which also end the line.
            output_file* row = d.open_row(_MOLECULAR_DIVERSITY_, ofs_mol_div);
            if (row) {
                *row << std::setprecision(3) << deletion_weight << "\t" << transition_weight << "\t"
                     << transversion_weight << "\t" << allowed_missing_level << "\t" << transition_sites
                     << "\t" << transversion_sites << "\t" << substitution_sites << "\t" << indel_sites
                     << "\t" << num_polymorphic_loci << "\t" << observed_nucleotide_sites << "\t"
                     << num_usable_loci << "\t";
            }
            comp_nucl_freq();
            out << "\nNucleotide composition (Relative values)";
            // The labels follow the order of nucl_freqs, C, T, A, G; changing one without the
            // other would mislabel the values.
            static const char* const bases[4] = {"\n   C :", "\n   T :", "\n   A :", "\n   G :"};
            double total = 0.0;
            for (int b = 0; b < 4; ++b) {
                out << bases[b];
                fixed_width(out, 6, 2) << 100.0 * nucl_freqs[b] << "%";
                // The sum is taken from the unrounded percentages. With 0.30, 0.20, 0.25 and 0.25
                // the lines show 30.00, 20.00, 25.00 and 25.00, and the total 100.00.
                total += 100.0 * nucl_freqs[b];
            }
            out << "\n   Total :";
            fixed_width(out, 6, 2) << total << "%\n";
            if (output_file* composition = d.open_row(_NUCLEOTIDE_COMPOSITION_, ofs_nuc_comp)) {
                *composition << std::fixed << std::setprecision(2);
                for (int b = 0; b < 4; ++b)
                    *composition << 100.0 * nucl_freqs[b] << "\t";
                *composition << total << "\n";
            }
            out << "\n";
            out << "\nDistance method                              : "
                << dna_distance_name(distance_method, "DIFF");
            gamma_text(out, gamma_a);
            out << "\n\n";
            if (row) {
                *row << dna_distance_field(distance_method);
                gamma_field(*row, gamma_a);
            }
            // The result decides three things: whether the pairwise lines are printed, whether the
            // batch row ends in numbers or in "none", and whether Theta(Pi) can be estimated.
            const bool distances = compute_distance_matrix(nullptr, &s, 0) != 0;
            if (distances) {
                compute_molecular_diversity(s);
                // The printing routine is also needed when only the minimum spanning network was
                // asked for, hence either setting is enough.
                if (s.PrintHaplDistMat || s.PrintMinSpannNetworkPop) print_out_dist_mat(&out, s);
                pairwise_diversity_lines(
                    d,
                    {"\nMean number of pairwise differences          : ",
                     "\nNucleotide diversity (average over loci)     : ",
                     "(Standard deviations are for both the sampling and the stochastic processes)"},
                    mean_pairwise_diff, mean_pairwise_diff_sd, nucl_diversity, sd_nucl_diversity);
                if (row)
                    *row << std::fixed << std::setprecision(6) << mean_pairwise_diff << "\t" << nucl_diversity
                         << "\n";
            } else if (row) {
                *row << "none\tnone\n";
            }
            // Runs last in the section because Theta(Pi) reads the mean number of pairwise
            // differences just computed, and Theta(S) reads the substitution sites of the
            // evaluation.
            theta_estimators(d, distances);
            SampleDriver::log_done(clock);
        }
    }

    if (d.task(TASK_MISMATCH)) {
        // The mismatch analysis has its own distance method and gamma shape in the settings. The
        // callback stores them on the sample and returns the matching name and batch field for the
        // report.
        const bool going_on = mismatch_section(d, [&] {
            distance_method = s.MismatchDistanceMethod;
            gamma_a = s.MismatchGammaAValue;
            copy_weights();
            return MismatchDistance{dna_distance_name(distance_method, "Pairwise difference"),
                                    dna_distance_field(distance_method), gamma_a};
        });
        if (!going_on) return;
    }
    // The callback switches the sample to the AMOVA distance settings. It returns 0 for method 0
    // (DIFF) and 1 for any other method.
    const bool going_on = haplotype_and_distance_sections(d, dna_texts, [&] {
        distance_method = s.DistanceMethodAMOVA;
        gamma_a = s.GammaAValueAMOVA;
        copy_weights();
        return s.DistanceMethodAMOVA != 0 ? 1 : 0;
    });
    if (!going_on) return;

    AlleleClasses classes(haplotypes.count + 1, 10);
    // One set of classes and marks passes through the Ewens-Watterson, Chakraborty and Fu
    // sections, so that a pooling made by one can be used by the next. Their order therefore
    // matters.
    NeutralityMarks marks;
    // Haplotypes pool where no difference of any kind, each of weight 1,
    // tells them apart.
    auto pooling_matrix = [&] {
        // This replaces the sample's matrix and weights, so a later section that wants other
        // distances has to build its matrix again, as fu_section does.
        distance_method = 0;
        gamma_a = 0.0;
        transition_weight = transversion_weight = deletion_weight = 1.0;
        compute_distance_matrix(nullptr, &s, 0);
    };
    // The task test comes first, so an unrequested section is not run and cannot end the analysis;
    // a false result from the section itself does.
    if (d.task(TASK_TAJIMA) && !tajima_section(d)) return;
    if (!ewens_watterson_section(d, classes, marks, dna_classes, pooling_matrix)) return;
    if (d.task(TASK_CHAKRABORTY) && !chakraborty_section(d, classes, marks, dna_classes, pooling_matrix))
        return;
    if (d.task(TASK_FU_FS)) {
        if (!fu_section(d, classes, marks)) return;
    } else {
        // Called whenever the test was not requested, so that the Fu results are still dealt with
        // in that case.
        fu_test_not_computed();
    }
    allele_vector_case(d);
}

// ---------------------------------------------------------------------------
// Theta estimators of the molecular diversity section

void PopulDNA::theta_estimators(SampleDriver& d, bool distances) {
    settings& s = d.s;
    std::ostream& out = d.out;
    // One bit per estimator: 1 for Hom, 2 for S, 4 for k and 8 for Pi. A value of 5, for example,
    // asks for Theta(Hom) and Theta(k) only.
    const int bits = s.ComputeTheta;
    const int n = gene_copy_count();
    // Every theta row begins with the row prefix, whichever estimators it
    // holds.
    output_file* row = bits ? d.open_row(_THETA_, ofs_theta) : nullptr;
    auto line = [&](const char* label, double value) {
        out << std::setw(20) << label;
        fixed_width(out, 12, 6) << value;
    };
    // Each value carries its own tag, since the number of fields in a row varies with the
    // estimators chosen. Without a row it does nothing.
    auto field = [&](double value, const char* tag) {
        if (row) *row << std::setprecision(6) << value << tag;
    };
    // Theta(Hom) and Theta(k) need at least one haplotype seen more than once. With 20 haplotypes
    // in a sample of 20, only the messages of the else branch are written.
    if (haplotypes.count < sample_size) {
        if (bits & 1) {
            calc_theta_Hom();
            out << "\n";
            line("Theta(Hom) : ", thetaHom);
            out << "\n";
            line("S.D. Theta(Hom) : ", thetaHom_sd);
            out << "\n";
            field(thetaHom, "\t(Hom)\t");
        }
        if ((bits & 4) && d.run_phase_known()) {
            out << "\n";
            aos() << "\t\tComputing BMat ..."
                  << "\n";
            const int clock = get_sys_clock();
            if (!get_B_num_mat()) {
                aos() << "\t\t\tFile 500k100.bnb not found... skipping task !\n";
            } else {
                SampleDriver::log_done(clock, "\t\t");
                // The 0.05 is the error level behind the 95 % limits printed below.
                theta_k(n, haplotypes.count, 0.05);
                line("Theta(k) : ", thetaK);
                // The limits and the batch field are written for up to 999 haplotypes in a sample
                // below 5000. With 1000 haplotypes, or a sample of 5000, only the log message
                // follows.
                if (haplotypes.count <= 999 && sample_size < 5000) {
                    out << "\n95 % confidence interval limits for theta(k) : [ ";
                    fixed_width(out, 12, 6) << thetaK_lower << ", ";
                    fixed_width(out, 12, 6) << thetaK_upper << " ]\n";
                    field(thetaK, "\t(k)\t");
                } else {
                    aos() << "\t\t\tToo many aleles or gene copies in sample to compute Theta(k)\n";
                }
            }
        }
    } else {
        if (bits & 1) out << "\nUnable to compute Theta(Hom) when all gene copies are different" << std::endl;
        if (bits & 4) out << "\nUnable to compute Theta(k) when all gene copies are different" << std::endl;
    }
    if (bits & 2) {
        // Needs only the number of substitution sites, so it is available even when the distance
        // matrix was refused.
        theta_S(n, substitution_sites);
        out << "\n";
        line("Theta(S) : ", thetaS);
        out << "\n";
        line("S.D. Theta(S) : ", thetaS_sd);
        out << "\n";
        field(thetaS, "\t(S)\t");
    }
    if ((bits & 8) && !distances) {
        out << "\nUnable to compute Theta(Pi) when the distance matrix cannot be computed" << std::endl;
    } else if (bits & 8) {
        theta_pi(mean_pairwise_diff);
        out << "\n";
        line("Theta(Pi) : ", thetaPi);
        out << "\n";
        line("S.D. Theta(Pi) : ", thetaPi_sd);
        out << "\n";
        field(thetaPi, "\t(Pi)\t");
    }
    // Ends the row whatever was written into it, so the next row starts on a line of its own.
    if (row) *row << "\n";
}

// ---------------------------------------------------------------------------
// Neutrality tests

bool PopulDNA::tajima_section(SampleDriver& d) {
    settings& s = d.s;
    std::ostream& out = d.out;
    const int opened = tajima_opening(d);
    // A negative value means stop and returns false; 0 means the test is skipped and returns true,
    // so the caller goes on with the next section. Only a positive value runs the test.
    if (opened <= 0) return opened == 0;
    int clock = get_sys_clock();
    aos() << "\n\t\tComputing Tajima's D ...\n";
    // Pairwise differences without gamma correction and without indels.
    distance_method = 0;
    gamma_a = 0.0;
    deletion_weight = 0.0;
    transition_weight = s.TransitionWeight;
    transversion_weight = s.TranversionWeight;
    // An evaluation made by an earlier section is reused. When one is needed here, the clock
    // restarts after it, so its time is not counted as part of the test.
    if (!d.evaluated) {
        d.evaluate();
        clock = get_sys_clock();
    }
    // The matrix must be rebuilt even if the sample holds one, because that one may come from
    // another method or other weights, and compute_molecular_diversity would use it as it stands.
    compute_distance_matrix(nullptr, &s, 0);
    compute_molecular_diversity(s);
    const int n = gene_copy_count();
    const int S = substitution_sites;
    tajimaD(n, mean_pairwise_diff, S);
    out << "Sample size                           : " << std::setw(8) << n << "\n"
        << "No. of sites with substitutions (S)   : " << std::setw(8) << S << "\n"
        << "Mean No. of pairwise differences (Pi) : ";
    fixed_width(out, 8, 5) << mean_pairwise_diff << "\nDistance method                       : "
                           << "Pairwise difference (no Gamma correction, indels not taken into account)\n"
                           << "\nTajima's D                            : ";
    fixed_width(out, 8, 5) << tajima_D << "\n";

    // The callback makes one replicate for the theta it is given and returns that replicate's
    // Theta(S) and D. The sample and its list are released on each return.
    return tajima_null(d, n, S, dna_style, clock, [&](double theta, int) {
        SimulatedDna sim(*this, s, theta, false);
        // The zeros are only placeholders; the failure number in the third field tells the caller
        // that there is no replicate.
        if (sim.failure) return TajimaReplicate{0.0, 0.0, sim.failure};
        PopulDNA& x = sim.sample;
        const int m = x.gene_copy_count();
        return TajimaReplicate{x.theta_S(m, x.substitution_sites),
                               x.fast_tajimaD(m, x.mean_pairwise_diff, x.substitution_sites)};
    });
}

bool PopulDNA::fu_section(SampleDriver& d, AlleleClasses& classes, NeutralityMarks& marks) {
    settings& s = d.s;
    int clock = 0;
    const int opened = fu_opening(d, clock);
    if (opened <= 0) return opened == 0;
    distance_method = 0;
    gamma_a = 0.0;
    transition_weight = s.TransitionWeight;
    transversion_weight = s.TranversionWeight;
    // Unlike in Tajima's test, indels count here with the weight from the settings.
    deletion_weight = s.DeletionWeight;
    compute_distance_matrix(nullptr, &s, 0);
    compute_molecular_diversity(s);
    const double observed_theta = theta_pi(mean_pairwise_diff);
    const bool pooled = s.InferHaplotypeDefinitionFromDistanceMatrix != 0;
    // Pooled by the matrix of this section's own weights.
    if (pooled && marks.pending) pool_from_matrix(*this, classes, marks);
    // The observed number of haplotypes is the number of pooled classes when haplotypes are
    // defined by the distance matrix, else the number of entries in the list.
    const int k = pooled ? classes.count : haplotypes.count;
    return fu_test(d, observed_theta, k, pooled, dna_style, clock, [&](double theta, int) {
        SimulatedDna sim(*this, s, theta, true);
        if (sim.failure) return FuReplicate{0.0, 0, 0.0, sim.failure};
        PopulDNA& x = sim.sample;
        // Fs starts as NaN rather than 0, so that a value left unset by Fu_Fs cannot pass for a
        // real statistic.
        FuReplicate r{x.theta_pi(x.mean_pairwise_diff), x.haplotypes.count, std::nan("")};
        x.Fu_Fs(r.theta, r.k, r.Fs, false);
        return r;
    });
}
