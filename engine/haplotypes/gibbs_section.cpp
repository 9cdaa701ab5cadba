// The Gibbs phase section of a sample: the sampler built on one phenotype
// per individual, its run, the list of distinct haplotypes of the modal
// phases and the modal phase of every individual.
#include <algorithm>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <string>

#include "../datamodel/colout.h"
#include "../datamodel/pheno.h"
#include "../foundation/platform.h"
#include "../popgen/popgen.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "beyond_em.h"
#include "gp_gibbs.h"

// Runs the sampler on a copy of the phenotypes in which each individual stands alone, then writes
// the section. The result is false only when the stop flag is set after the run; a sample too
// large for the sampler is reported and still answers true.
bool PopGenetics::comp_gam_phase_Gibbs(settings& s) {
    // Bound here, where TGenotSample is a complete type, so that a delete through this function
    // runs its destructor.
    release_gibbs_sample = [](TGenotSample* g) { delete g; };
    delete gibbs_sample;
    // Null until a new sampler stands: the early return for a large sample would otherwise leave a
    // pointer to the one just deleted.
    gibbs_sample = nullptr;
    std::iostream* document = profile.RunSettings ? profile.RunSettings->ResultFile : s.ResultFile;
    // The sampler holds every individual apart, whatever the counts say.
    const int64_t n = phenotypes.individuals_one_by_one();
    if (n > max_individuals_one_by_one) {
        E.error(ERROR, "PopGenetics::comp_gam_phase_Gibbs()", 179);
        aos() << "\t\tSample \"" << name << "\": " << n << " individuals, more than the "
              << max_individuals_one_by_one
              << " the Gibbs sampler takes one by one: gametic phase not estimated\n";
        if (document)
            *document
                << "\nNo phase estimation: the sample holds more individuals than the Gibbs sampler takes ("
                << max_individuals_one_by_one << ")\n";
        return true;
    }
    // The expansion works on a copy, so that the sample's own phenotypes keep their entries and
    // counts.
    TPhenDB individuals(10, 100);
    individuals = phenotypes;
    individuals.explode_base();
    gibbs_sample = new TGenotSample(individuals, allele_db, s, profile.MissingData);
    gibbs_sample->performGibbs();
    // A stopped run may have left the modal phases unfilled, so nothing is written from it.
    if (s.StopFlag) return false;
    // Phase frequencies are divided by the number of samples, so a run that takes none writes no
    // section.
    if (s.GibbsNumSamples != 0 && document) {
        // The individuals' count for the section before the list goes.
        gibbs_sample->writeResults(document);
    }
    return true;
}

// Needs a performGibbs that ran to its end, since both lists are made from the modal phases.
// Parameters and sample properties are printed for any sample, the lists only when some individual
// is ambiguous.
void TGenotSample::writeResults(std::ostream* out_) {
    std::ostream& out = *out_;
    // Sets the haplotype_number of each modal gamete, which the list of individuals prints further
    // down. With A = 0 no modal phase was filled, so there is nothing to number.
    if (A > 0) constructEstimatedHaploDB();
    out << "\n======================================================="
        << "\nEstimation of gametic phase from multi-locus diploid data"
        << "\nbased on a Gibbs sampling strategy"
        << "\n=======================================================\n\n";
    References(out, my_string("ZWB_Ref"));
    set_fixed_flags(out, 4);
    out.setf(std::ios::left, std::ios::adjustfield);
    auto put_double = [&](double v) { put_in_stream_format(out, v); };
    out << "\nEstimation parameters :"
        << "\n=======================\n";
    out << "\n\tBurnin                   : " << s->GibbsBurnIn;
    out << "\n\tSampling interval        : " << s->GibbsSamplingInterval;
    out << "\n\tNum. samples             : " << s->GibbsNumSamples;
    out << "\n\tAve. prior alpha         : ";
    put_double(s->GibbsAlphaInitValue);
    out << "\n\tAve. post alpha          : ";
    put_double(s->GibbsNumSamples != 0 ? posterior_alpha_sum / s->GibbsNumSamples : 0.0);
    out << "\n\tEpsilon value            : ";
    put_double(s->GibbsEpsilonValue);
    out << "\n\tHet. site influence zone : " << s->GibbsHetSiteInfluenceZone;
    out << "\n\tWindow size              : " << s->GibbsWinSize;
    out << "\n\tGamma parameter          : ";
    put_double(s->GibbsGamma);
    out << "\n";
    out << "\nSample properties :"
        << "\n===================\n";
    out << "\nNum. individuals           : " << N;
    out << "\nNum. ambiguous individuals : " << A;
    out << "\nNum. loci                  : " << L;
    out << "\nNum. polymorphic loci      : " << K << "\n";
    if (A == 0) {
        out << "\n NO AMBIGUOUS INDIVIDUALS IN THIS SAMPLE, PHASE ESTIMATION SKIPPED\n\n";
        return;
    }
    out.setf(std::ios::right, std::ios::adjustfield);
    out.precision(3);
    out << "\nList of estimated haplotype frequencies"
        << "\n---------------------------------------\n\n";
    out << "   [ Hapl. ID]\t";
    put_right(out, "Hapl. freq.", 12);
    out << "\tHaplotype definition\n";
    out << "   ===========\t===========\t====================\n";
    for (int h = 0; h < estimated_haplotypes.count; ++h) {
        out << "   [ ";
        put_int(out, h + 1, 5);
        out << "]\t";
        // The number of modal gametes carrying this haplotype. Over the whole list these numbers
        // add up to 2N, two gametes per individual.
        put_int(out, estimated_haplotypes[h].copies, 12);
        out << "\t";
        write_alleles(out, estimated_haplotypes[h], true);
        out << "\n";
    }

    out << "\nEstimated gametic phase of all individuals"
        << "\n------------------------------------------\n";
    // The name column is as wide as the longest name shown, and at least the 11 characters of its
    // heading's rule.
    int g = 11;
    for (int i = 0; i < N; ++i)
        g = std::max(g, shown_length(names[i]));
    put_right(out, "Indiv. name\t", g);
    out << "Phase freq.\t[ Hapl. ID]\tConstituant haplotypes\n";
    put_right(out, "===========\t", g);
    out << "===========\t==========\t======================\n";
    // File 0 takes the modal phases; performGibbs has already written the sampled phases to files
    // 1 and up.
    const bool phase_file = s->GibbsOutputGamPhase && s->PhaseOutputFileNames && s->NumPhaseOutputs > 0;
    output_file modal_file;
    if (phase_file) modal_file.open(s->PhaseOutputFileNames[0].c_str(), output_mode::append);
    // Blanks in place of the name and frequency, so that the second gamete lines up under the
    // first.
    const std::string blanks_g(g, ' '), blanks_11(11, ' ');
    for (int i = 0; i < N; ++i) {
        const TGenotIndividual& m = modal[i];
        out << project_text(names[i], g) << "\t";
        // The share of samples in which this phase was recorded: 750 of 1000 prints 0.750.
        put_fixed(out, static_cast<double>(m.count) / s->GibbsNumSamples, 11, 3);
        out << "\t[ ";
        // Numbers are kept from 0 and shown from 1, as in the haplotype list, so the two lists
        // refer to each other.
        put_int(out, m.first.haplotype_number + 1, 5);
        out << "]\t";
        write_alleles(out, m.first, true);
        out << "\n" << blanks_g << "\t" << blanks_11 << "\t[ ";
        put_int(out, m.second.haplotype_number + 1, 5);
        out << "]\t";
        write_alleles(out, m.second, true);
        out << "\n";
        if (phase_file) {
            // A project file: the name as it is.
            put_right(modal_file, names[i].c_str(), g);
            modal_file << "\t";
            put_right(modal_file, "1", 11);
            modal_file << "\t";
            write_alleles(modal_file, m.first, false);
            modal_file << "\n" << blanks_g << "\t" << blanks_11 << "\t";
            write_alleles(modal_file, m.second, false);
            modal_file << "\n";
        }
    }
    out << "\n" << std::endl;
}
