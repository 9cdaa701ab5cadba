// The passes of a run over the project's data: the pooling of the group level, the
// preparation of the run, the per-sample analysis loop and the genetic-structure
// pass. Project::run, which schedules them, is in project_run.cpp.
#include "../project/project.h"

#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>

#include "../amova/amova.h"
#include "../amova/pairdist.h"
#include "../comparisons/diffpop.h"
#include "../datatypes/popdna.h"
#include "../datatypes/popmic.h"
#include "../datatypes/poprflp.h"
#include "../datatypes/popsta.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../popgen/minspanet.h"
#include "../popgen/popgen.h"
#include "../project/proj_prep.h"
#include "../project/sample.h"
#include "../project/struct.h"
#include "../run/qelestart.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/xml.h"
#include "../sumstats/sumstat.h"

void Project::poolSamplesInGroups(const Samples& source, const Structure& source_structure, Samples& pooled,
                                  Structure& flat) {
    const int G = source_structure.NbGroups;
    flat.reset();
    flat.NbGroups = 1;
    flat.make_group_tables();
    flat.groups[0] = Structure::new_group_array();
    for (int g = 0; g < G; ++g) {
        Population plain;
        char name[32];
        c_snprintf(name, sizeof name, "Group%i", g + 1);
        plain.name = name;
        plain.sample_index = g;
        plain.pooled_group = true;
        plain.profile = source.profile;
        pooled.samples.Add(typed_sample(plain));
    }
    for (int g = 0; g < G; ++g) {
        const MY_TIArrayAsVector<Population>* members = source_structure.groups[g];
        if (!members) continue;
        for (int m = 0; m < members->count; ++m)
            *pooled.samples.table[g] += *members->table[m];
    }
    if (profile.GenotypicData) {
        pooled.phen_to_gam(&haplotypes, &profile, &Settings);
        phenotypes_converted = 1;
        // A converted sample is read through the alleles of its haplotype
        // definitions (its per-locus checks count its loci there). The
        // pooling makes new definitions when the project's own samples were
        // not converted before (no diversity section asked for): without
        // alleles, the pooled samples would have no locus at all.
        build_all_vectors(alleles, true);
    }
    for (int g = 0; g < G; ++g)
        flat.groups[0]->Add(pooled.samples.table[g]);
    flat.name = "Pooled flat structure";
    flat.total_members = G;
    flat.member_counts[0] = G;
}

namespace {
// Locus numbers from 1, fifteen to a line; "NONE" when there is none.
void locus_list(std::ostream& out, const int* usable, int loci, bool wanted) {
    int written = 0;
    for (int l = 0; l < loci; ++l) {
        if ((usable[l] != 0) != wanted) continue;
        out << std::setw(4) << l + 1 << "  ";
        if (++written % 15 == 0) out << "\n";
    }
    if (written == 0) out << "NONE";
}

// A number as a fresh stream writes it, whatever the document's flags.
std::string default_format(double x) {
    std::ostringstream text;
    text << x;
    return text.str();
}

my_string repeated(char c, int n) {
    my_string text;
    for (int i = 0; i < n; ++i)
        text += c;
    return text;
}
} // namespace

// The summary-statistics rows of a pass that ran, after the table's header
// line with the first project of a batch.
void Project::summary_statistics_rows() {
    if (settings::num_proj_done == 0) SumStat.outputHeader(ProfileSettings::DataType);
    SumStat.outputStats(ProfileSettings::DataType);
}

void Project::assign_genotypes() {
    // The assignment treats genotypes of known phase as unphased for its call;
    // both phase flags then take the settings' value again, on every way out.
    struct KeptPhase {
        Project& project;
        const int phase;
        ~KeptPhase() {
            project.Settings.ProjectGameticPhase = phase;
            project.samples->profile.GameticPhase = phase;
        }
    } kept{*this, Settings.ProjectGameticPhase};
    if (Settings.ProjectGenotypicData && kept.phase) {
        Settings.ProjectGameticPhase = 0;
        samples->profile.GameticPhase = 0;
    }
    IndLikelihood assignment(1e-10, &Settings, samples);
    assignment.run();
}

void Project::selection_scan_section(std::ostream& document) {
    const my_string rule78 = repeated('=', 78);
    document << "\n"
             << rule78 << "\n== DETECTION OF LOCI UNDER SELECTION FROM GENOME SCANS BASED ON F-STATISTICS\n"
             << rule78 << "\n";
    References(document, CitationKeys::SelectionScan[0], 0);
    References(document, CitationKeys::SelectionScan[1], 2);
    print_js_doc_entry(Settings, 2, "_fdist2_", "Loci under selection");
    const int clock = get_sys_clock();
    aos() << "Detecting loci under selection based on F-statistics\n";
    if (structure->NbGroups > 0 && ProfileSettings::DataType == FREQUENCY) {
        document << "Impossible to detect outlier loci with relative frequency data\n";
        aos() << "\tImpossible to detect outlier loci with relative frequency data\n";
    } else if (structure->NbGroups > 0) {
        detectSelectedLociFromFSTHetComparison(Settings.UseHierarchicalIslandModel != 0);
    } else {
        document << "Impossible to detect outlier loci when no genetic structure is defined\n";
        aos() << "\tImpossible to detect outlier loci when no genetic structure is defined\n";
    }
    aos() << "done with detection of loci under selection! (" << get_sys_clock() - clock << " ms)\n";
}

// ---------------------------------------------------------------------------
// The genetic-structure pass

void Project::GenStructCalculations(std::ostream& document) {
    settings& s = Settings;
    const bool quiet = inSelectionScan;
    auto console = [&]() -> std::ostream& {
        static std::ostream silent(nullptr);
        return quiet ? silent : aos();
    };
    // Data preparation: AMOVA works on haplotypes, so unphased genotypes
    // become pseudo-haplotypes first.
    if (!profile.GenotypicData) {
        convertMicrosatToNumberOfRepeats();
    } else if (!profile.RecessiveData) {
        if (!profile.GameticPhase && s.ComputeConventionalFST) {
            const char* text = "\n\nThe computation of AMOVA with the option \"CONVENTIONAL FST\" is"
                               "\nnot possible with unknown gametic phase data.\n"
                               "SKIPPING COMPUTATION OF GENETIC STRUCTURE\n";
            document << text << "\n";
            console() << text << "\n";
            E.error(WARNING, "GenStructCalculations()", 202);
            s.TaskNumber &= ~(TASK_AMOVA | TASK_PAIRWISE_FST);
        }
        const int clock = get_sys_clock();
        console() << "\tConverting phenotypic to haplotypic data ...\n";
        if (!phenotypes_converted) {
            samples->phen_to_gam(&haplotypes, &profile, &s);
            phenotypes_converted = 1;
        }
        if (!allele_vectors_built) {
            build_all_vectors(alleles);
            allele_vectors_built = 1;
        }
        console() << "\tdone ! (" << get_sys_clock() - clock << " ms)\n";
        convertMicrosatToNumberOfRepeats();
    } else {
        convertMicrosatToNumberOfRepeats();
        s.TaskNumber &= ~(TASK_AMOVA | TASK_PAIRWISE_FST);
        document << "\n\nThe computation of AMOVA and PAIRWISE FST is"
                 << "\nnot implemented yet with recessive data, sorry\n"
                 << "\n";
    }

    const int T = s.TaskNumber;
    if (!(T & TASKS_STRUCTURE)) return;
    const bool amova_asked = (T & TASK_AMOVA) && (s.HaplAMOVA || s.LocByLocAMOVA);
    const bool pooled = samples->pooled;
    if (htmlOutput && (amova_asked || (T & TASK_PAIRWISE_FST) || (T & TASK_EXACT_TEST_DIFFERENTIATION)))
        print_js_aux_entry(s, 2, pooled ? "_gr_gen_struct" : "_pop_gen_struct",
                           pooled ? "Genetic structure (samp=group)" : "Genetic structure (samp=pop)");
    if (amova_asked || (T & TASK_PAIRWISE_FST)) {
        const my_string rule79 = repeated('=', 79);
        document << rule79 << "\n== GENETIC STRUCTURE ANALYSIS\n" << rule79 << "\n\n";
    }

    const bool distances_wanted =
        ((T & TASK_AMOVA) && s.HaplAMOVA) ||
        ((T & TASK_PAIRWISE_FST) && (pairwise_fst_needed(s, &mantel) || s.UnequalPopSizeDiv)) ||
        (T & TASK_MANTEL);
    // Distances over no locus at all (every locus with more missing data
    // than allowed) would give an AMOVA and FSTs of 0 that describe no data.
    bool no_usable_locus = false;
    // Nor do distances that a stop left unfinished.
    bool distances_stopped = false;
    if ((s.ComputeDistanceMatrixAMOVA || s.ComputeConventionalFST) && distances_wanted) {
        // After a failed computation the project's matrix is an older one,
        // which need not cover the haplotype list: it is not shown.
        const int computed = calc_dist_matrix(s.DistanceMethodAMOVA, s.GammaAValueAMOVA);
        distances_stopped = !computed && s.StopFlag;
        if (computed && (s.PrintDistanceMatrix || s.PrintMinSpannNetworkGlob)) print_distance_matrix();
        no_usable_locus = computed && distance_usable_loci == 0;
        if (no_usable_locus) {
            const std::string level = default_format(s.AllowedLevelOfMissingData);
            const std::string note = "No usable locus for the distances between haplotypes: every locus has more "
                                     "missing data than AllowedLevelOfMissingData = " + level +
                                     " allows, or no typed gene copy. The AMOVA, the pairwise comparisons and the "
                                     "Mantel test, which read these distances, are not computed.";
            document << note << "\n\n";
            aos() << "\t" << note << "\n";
            E.error(WARNING, "GenStructCalculations()", 202);
            // The AMOVA's batch row of the project, empty as after an AMOVA
            // that could not be made.
            if ((T & TASK_AMOVA) && s.HaplAMOVA)
                if (output_file* row = summary_stream(_AMOVA_RES_, ofs_amova_res))
                    *row << settings::input_file << "\t\n";
        }
    }

    if (T & TASKS_AMOVA_DISTANCES_MANTEL) {
        if ((s.HaplAMOVA || s.LocByLocAMOVA)) console() << "\t\tComputing F statistics ...\n";
        const int clock = get_sys_clock();
        if (!quiet) settings::set_message("Computing population genetic structure...");
        if (no_usable_locus || distances_stopped) {
            // Said above, or stopped; the locus-by-locus AMOVA reads loci one
            // at a time.
        } else if (s.HaplAMOVA) {
            if (htmlOutput) print_js_doc_entry(s, 2, pooled ? "_gr_amova" : "_pop_amova", "AMOVA");
            AMOVA(distance_matrix, haplotypes, *samples, *structure, alleles, &amova);
        } else if (T & (TASK_PAIRWISE_FST | TASK_MANTEL)) {
            // The pairwise distances (and the Mantel test) without the AMOVA
            // of the structure, which bit 512 with LocByLocAMOVA would run
            // too; the Mantel test keeps the task mask as it is.
            const bool without_amova = (T & TASK_AMOVA) && !(T & TASK_MANTEL);
            if (without_amova) s.TaskNumber &= ~TASK_AMOVA;
            AMOVA(distance_matrix, haplotypes, *samples, *structure, alleles, &amova);
            if (without_amova) s.TaskNumber |= TASK_AMOVA;
        }
        if (s.LocByLocAMOVA) {
            const int kept_tasks = s.TaskNumber;
            const int kept_pairwise = s.ComputePairwiseFST;
            const int kept_delta = s.ComputeDeltaMuSqr;
            s.TaskNumber = TASK_AMOVA;
            s.ComputePairwiseFST = 0;
            s.ComputeDeltaMuSqr = 0;
            LocusByLocusAMOVA(document);
            s.TaskNumber = kept_tasks;
            s.ComputePairwiseFST = kept_pairwise;
            s.ComputeDeltaMuSqr = kept_delta;
        }
        console() << "\t\tdone ! (" << get_sys_clock() - clock << " ms)\n";
    }

    if (s.TaskNumber & TASK_EXACT_TEST_DIFFERENTIATION) {
        print_js_doc_entry(s, 2, pooled ? "_gr_exct_tests" : "_pop_exct_tests", "Exact tests");
        DiffInterPop differentiation(&s, samples);
        differentiation.make_all_tests();
    }
}

int Project::AMOVA(DistMat& D, Haplo_DB& H, Samples& S, Structure& G, TAlleleDB& B, amova_results* R) {
    static const char* const place = "Project::AMOVA()";
    settings& s = Settings;
    const int T = s.TaskNumber;
    const bool amova_asked = (T & TASK_AMOVA) && (s.HaplAMOVA || s.LocByLocAMOVA);
    if (amova_asked && !IsAmovaStructure()) {
        E.error(WARNING, place, 134);
        // The pairwise distances are still wanted.
        if (!(T & TASK_PAIRWISE_FST)) return 0;
    }
    // The haplotypes are tied to the matrix wherever the analysis reads their
    // distances: the AMOVA, the pairwise FST, and the pairs compared for delta
    // mu-square, which a Mantel test alone asks for too.
    if (((T & (TASK_AMOVA | TASK_PAIRWISE_FST)) && (amova_asked || pairwise_fst_needed(s, &mantel))) ||
        s.ComputeDeltaMuSqr) {
        if (s.ComputeDistanceMatrixAMOVA) {
            if (!H.associate_with2(D)) {
                E.error(ERROR, place, 135);
                return 0;
            }
            // The computed matrix takes the identifiers of the list it was
            // computed from as its labels.
            if (D.size > 0 && !D.labels) D.labels = new my_string[D.size];
            for (int i = 0; i < D.size && i < H.definitions.count; ++i)
                D.labels[i] = H.definitions.table[i]->id;
        } else if (!H.associate_with1(D)) {
            E.error(WARNING, place, 135);
            return 0;
        }
        number_samples_for_amova(S, G);
    }
    s.CurrentSamples = &S;
    s.CurrentStructure = &G;
    s.CurrentDistMat = &D;
    s.CurrentHaploList = &H;
    s.AlleleDataBase = &alleles;
    try {
        Amova analysis(s, &G, &S, &D, &H, &B, &mantel, 1, 0, R);
    } catch (const Amova::AmovaFatalError&) {
        return 0;
    }
    return 1;
}

void Project::number_samples_for_amova(Samples& S, Structure& G) {
    for (int i = 0; i < S.samples.count; ++i)
        S.samples.table[i]->sample_index = -1;
    int next = 0;
    for (int g = 0; g < G.NbGroups && G.groups; ++g) {
        const MY_TIArrayAsVector<Population>* members = G.groups[g];
        for (int m = 0; members && m < members->count; ++m)
            if (members->table[m]->sample_index == -1) members->table[m]->sample_index = next++;
    }
    for (int i = 0; i < S.samples.count; ++i)
        if (S.samples.table[i]->sample_index == -1) S.samples.table[i]->sample_index = next++;
}

int Project::calc_dist_matrix(const int& method, const double& gamma) {
    return distances_between(haplotypes, method, gamma, true);
}

int Project::calc_dist_matrix(Haplo_DB& list, const int& method, const double& gamma) {
    return distances_between(list, method, gamma, false);
}

int Project::distances_between(Haplo_DB& list, const int& method, const double& gamma, bool report) {
    static const char* const place = "Project::calc_dist_matrix()";
    settings& s = Settings;
    Population* sample = nullptr;
    switch (ProfileSettings::DataType) {
    case DNA:
        sample = new (std::nothrow) PopulDNA;
        break;
    case RFLP:
        sample = new (std::nothrow) PopulRFLP;
        break;
    case MICROSAT:
        sample = new (std::nothrow) PopulMicrosat;
        break;
    default:
        sample = new (std::nothrow) PopulStandard;
        break;
    }
    if (!sample) {
        E.error(MEMORY, place, 0);
        return 0;
    }
    temporary_sample = sample;
    // The work sample lives for this computation only, on every way out.
    struct Release {
        Project& project;
        ~Release() {
            if (project.temporary_sample) project.temporary_sample->clean();
            delete project.temporary_sample;
            project.temporary_sample = nullptr;
        }
    } release{*this};
    PopGenetics& work = static_cast<PopGenetics&>(*sample);
    work.name = profile.Title;
    work.allele_db = &alleles;
    work.profile = profile;
    work.haplotype_transf(list);
    work.phenotypes_converted = phenotypes_converted;
    // Whole-number distances are written straight into their narrow cells.
    TriMat whole(0);
    work.whole_distances = &whole;
    // With the loci each haplotype is typed at, where some lacks one.
    TypedRows typed;
    work.typed_rows = &typed;

    const int kept_method = s.DistanceMethodAMOVA;
    const int kept_tasks = s.TaskNumber;
    const double kept_gamma = s.GammaAValueAMOVA;
    const int kept_infer = s.InferHaplotypeDefinitionFromDistanceMatrix;
    s.DistanceMethodAMOVA = method;
    s.TaskNumber = TASK_PAIRWISE_DISTANCES;
    s.GammaAValueAMOVA = gamma;
    s.InferHaplotypeDefinitionFromDistanceMatrix = 0;
    // The sample's own driver with the task of pairwise distances alone: the
    // matrix of every structure analysis is the one a sample computes, with
    // its data type's distance parameters.
    work.test_methods(s);
    s.DistanceMethodAMOVA = kept_method;
    s.TaskNumber = kept_tasks;
    s.GammaAValueAMOVA = kept_gamma;
    s.InferHaplotypeDefinitionFromDistanceMatrix = kept_infer;
    // A stopped computation leaves no matrix, and no fault of the data to
    // report.
    if (s.StopFlag) return 0;

    const RectMat* computed = work.distance_matrix;
    const int n = work.haplotypes.count;
    if (!computed && (n == 0 || whole.dimension() != n)) {
        E.error(ERROR, place, 136);
        return 0;
    }
    if (computed && computed->constant_mode) {
        // Every two different haplotypes one step apart: two rows stand for
        // all of them.
        distance_matrix.initializeMatrixAndArrays(0);
        distance_matrix.create(2);
        distance_matrix.constant_mode = 1;
        if (n > 0) distance_matrix.labels = new my_string[n];
        distance_matrix.size = n;
    } else {
        // The sample's square matrix becomes the project's triangle as it
        // stands: one matrix of the haplotypes, each cell written once, by
        // the distance computation.
        distance_matrix.initializeMatrixAndArrays(0);
        distance_matrix.constant_mode = 0;
        if (computed) {
            const int stride = computed->cols();
            if (computed->rows() < n || stride < n) {
                E.error(ERROR, place, 136);
                return 0;
            }
            distance_matrix.adopt_rows(work.distance_matrix->release_cells(), static_cast<std::size_t>(stride),
                                       n);
        } else {
            distance_matrix.swap_storage(whole);
        }
        if (distance_matrix.dimension() != n) return 0;
        if (n > 0) distance_matrix.labels = new my_string[n];
        distance_matrix.size = n;
        if (typed.rows() == n) distance_matrix.typed.swap(typed);
        const int T = s.TaskNumber;
        // The scan's measurements are no analysis of the project's data:
        // its report and file stay those of the project.
        if (report && (((T & TASK_AMOVA) && (s.HaplAMOVA || s.LocByLocAMOVA)) || (T & TASK_PAIRWISE_FST)) &&
            !inSelectionScan)
            usable_loci_report(work);
    }
    distance_matrix_computed = 1;
    distance_usable_loci = computed && computed->constant_mode ? -1 : work.num_usable_loci;
    return 1;
}

void Project::usable_loci_report(const PopGenetics& work) {
    settings& s = Settings;
    std::ostream& document = *s.ResultFile;
    // The loci of the first haplotype, as far as the per-locus checks of the
    // distance computation reached.
    int loci = work.haplotypes.count > 0 ? work.haplotypes.table[0]->def->alleles.count : 0;
    if (!work.usable_loci || !work.missing_data_fractions) loci = 0;
    if (loci > work.locus_array_size) loci = work.locus_array_size;
    document << "\nNumber of usable loci for distance computation : " << work.num_usable_loci
             << "\nAllowed level of missing data                  : "
             << default_format(s.AllowedLevelOfMissingData) << "\n\nList of usable loci :\n"
             << "---------------------\n";
    locus_list(document, work.usable_loci, loci, true);
    document << "\n\nList of loci with too much missing data :"
             << "\n-----------------------------------------\n\n";
    locus_list(document, work.usable_loci, loci, false);
    document << "\n" << std::endl;

    my_string name = s.ResultFileName;
    name.extract_path();
    name += "MissDataPerLocus.txt";
    output_file table(name.c_str(), output_mode::replace);
    table << "Locus#\tFreq. missing data\n";
    for (int l = 0; l < loci; ++l)
        table << l + 1 << "\t" << work.missing_data_fractions[l] << "\n";
}

void Project::print_distance_matrix() {
    settings& s = Settings;
    std::ostream& out = *s.ResultFile;
    const int H = haplotypes.definitions.count;
    // The matrix must have one row per definition of the list: after a failed
    // computation it is an older one, and the tree, the links and the labels
    // are read at the positions of both.
    if (distance_matrix.size != H || (!distance_matrix.constant_mode && distance_matrix.dimension() < H)) return;
    const bool pooled = samples && samples->pooled;
    if (s.PrintDistanceMatrix) {
        print_js_doc_entry(s, 2, pooled ? "_gr_amova_dm" : "_pop_amova_dm", "Euclidean distances");
        const my_string rule75 = repeated('-', 75);
        out << rule75 << "\nMatrix of Euclidian square distances used in the genetic structure section:\n"
            << rule75 << "\n\n";
        const int citations = static_cast<int>(std::size(CitationKeys::DistanceMatrix));
        for (int k = 0; k < citations; ++k)
            References(out, CitationKeys::DistanceMatrix[k], k == 0 ? 0 : k + 1 == citations ? 2 : 1);
        out << "\nEuclidean square distance matrix used for AMOVA computations: " << project_text(profile.Title)
            << "\n\n";
        const int m = s.DistanceMethodAMOVA;
        int row = -1;
        switch (ProfileSettings::DataType) {
        case DNA:
            row = m;
            break;
        case RFLP:
            row = m == 0 ? 0 : m == 1 ? 3 : -1;
            break;
        case MICROSAT:
            row = m + 7;
            break;
        default:
            row = 0;
            break;
        }
        out << "     Distance method: ";
        if (row >= 0 && row < number_of_distance_names) out << DistanceNames[row];
        out << "\n\n";
        distance_matrix.print_in_document(out);
        const my_string rule66 = repeated('=', 66);
        out << "\n\n" << rule66 << "\n\n";
        out << "Corresponding list of Haplotypes: " << project_text(profile.Title) << "\n\n"
            << "\n";
        document_element labels(out, "hapDistMatrixLabels");
        out << "Ext_Id  \tFreq." << std::endl;
        for (int i = 0; i < H; ++i) {
            const HaploDef& d = *haplotypes.definitions.table[i];
            out << project_text(d.id) << "\t" << d.total_count << "\t" << project_text(d.content) << "\n";
        }
        labels.close();
        out << rule66 << "\n\n";
    }
    if (s.PrintMinSpannNetworkGlob) {
        print_js_doc_entry(s, 2, pooled ? "_gr_glob_spann" : "_pop_glob_spann", "Minimum Spanning Network");
        RectMat square(H, H);
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < H; ++j)
                square(i, j) = distance_matrix(i, j);
        TMinSpaNet network(&square);
        network.MakeNetwork();
        network.print_section(out, "MST_AMOVA", haplotypes, false);
    }
}

// ---------------------------------------------------------------------------
// Run preparation

namespace {
const char* const prep_place = "Project::make_run_possible()";

bool has(int task_number, int bit) {
    return (task_number & bit) != 0;
}

// "\n\t\tdone in <ms> ms\n" after a timed step.
void done_in(int start) {
    aos() << "\n\t\tdone in " << get_sys_clock() - start << " ms\n";
}
} // namespace

int Project::make_run_possible() {
    settings& s = Settings;
    auto build_vectors = [&](bool with_log) {
        const int clock = get_sys_clock();
        if (with_log) aos() << "\t\tBuilding vectors of alleles...";
        build_all_vectors(alleles);
        allele_vectors_built = 1;
        if (with_log) done_in(clock);
    };
    auto convert_phenotypes = [&]() {
        const int clock = get_sys_clock();
        aos() << "\t\tProcessing phenotypes into pseudo-haplotypes...";
        samples->phen_to_gam(&haplotypes, &profile, &s);
        phenotypes_converted = 1;
        done_in(clock);
    };

    aos() << "  Checking all selected options..." << std::endl;
    // A project without a Mantel section has nothing to test (and its
    // pairwise comparisons are not made for it).
    if (has(s.TaskNumber, TASK_MANTEL) && mantel.usedLabels.count == 0) {
        s.TaskNumber &= ~TASK_MANTEL;
        const char* text = "  A Mantel test was selected and the project has no Mantel section,\n"
                           "  the Mantel test is skipped.";
        aos() << text << std::endl;
        if (s.ResultFile) *s.ResultFile << text << std::endl;
    }
    // A Mantel test of a Y derived from the pairwise FSTs asks for the
    // pairwise comparisons before anything is prepared for the tasks: the
    // gene copies of genotypes, the distances and the allele vectors are
    // made for the tasks asked at the time.
    if (has(s.TaskNumber, TASK_MANTEL) && mantel.uses_fst()) s.TaskNumber |= TASK_PAIRWISE_FST;
    // A task bit whose keys ask for nothing runs nothing: the console and
    // the log say so, as they say that keys were left out.
    auto runs_nothing = [](const char* why) {
        std::cout << why << std::endl;
        aos() << "\t" << why << std::endl;
    };
    if (has(s.TaskNumber, TASK_AMOVA) && !s.HaplAMOVA && !s.LocByLocAMOVA)
        runs_nothing(
            "TaskNumber bit 512 (AMOVA) is set, but neither HaplAMOVA nor LocByLocAMOVA is: no AMOVA is "
            "computed.");
    if (has(s.TaskNumber, TASK_PAIRWISE_FST) && !pairwise_fst_needed(s, &mantel) && !s.ComputeDeltaMuSqr)
        runs_nothing("TaskNumber bit 1024 (pairwise comparisons) is set, but none of ComputePairwiseFST, "
                     "PrintFstVals, PrintMissIntermatchs and ComputeDeltaMuSqr is: no pairwise comparison is "
                     "made.");
    if (!profile.GenotypicData && has(s.TaskNumber, TASK_HARDY_WEINBERG)) {
        aos() << "     !!!Hardy-Weinberg disequilibrium test is not possible on Haplotypic data,\n"
              << "        this task will be skipped." << std::endl;
        s.TaskNumber &= ~TASK_HARDY_WEINBERG;
    }
    s.AlleleDataBase = &alleles;
    samples->init_all_pointers(&alleles);
    if (samples->samples.count == 0) {
        E.error(ERROR, prep_place, 123);
        return 0;
    }
    samples->samples.table[0]->make_all_blanks(ProfileSettings::LocusSeparator);
    if (samples->profile.GenotypicData) {
        const int clock = get_sys_clock();
        aos() << "\t\tBuilding vectors of alleles...";
        samples->build_all_vectors(ProfileSettings::LocusSeparator);
        done_in(clock);
    }
    if (!profile.GenotypicData && !allele_vectors_built) build_vectors(true);
    if (!samples->verify_data()) return 0;
    if (profile.GenotypicData) {
        const bool estimations_need_haplotypes = has(s.TaskNumber, TASK_STANDARD_INDICES) ||
                                                 has(s.TaskNumber, TASK_MOLECULAR_DIVERSITY) ||
                                                 s.DetectSelectedLoci;
        if (profile.GameticPhase || (s.RecessiveAllelesEM == 0 && estimations_need_haplotypes)) {
            if (!phenotypes_converted) convert_phenotypes();
            if (!allele_vectors_built) build_vectors(true);
        }
    }
    if (has(s.TaskNumber, TASK_GENOTYPE_ASSIGNMENT) && !samples->profile.GenotypicData) {
        aos() << "   !!!The computation of the likelihood of all individuals in each\n"
              << "      population is only possible for Genotypic data \n"
              << "      skipping the task...\n";
        s.TaskNumber &= ~TASK_GENOTYPE_ASSIGNMENT;
    }
    const bool frequency_data = ProfileSettings::DataType == FREQUENCY;
    const bool structure_tasks = has(s.TaskNumber, TASK_EXACT_TEST_DIFFERENTIATION) ||
                                 has(s.TaskNumber, TASK_AMOVA) || has(s.TaskNumber, TASK_PAIRWISE_FST);
    if (samples->profile.GenotypicData && profile.RecessiveData && profile.GameticPhase &&
        (structure_tasks || (frequency_data && s.EliminateRedondHaplodefs))) {
        E.error(ERROR, prep_place, 138);
        return 0;
    }
    if (has(s.TaskNumber, TASK_AMOVA) || has(s.TaskNumber, TASK_PAIRWISE_FST) ||
        (frequency_data && s.EliminateRedondHaplodefs)) {
        bool compute = true;
        if (!s.ComputeConventionalFST && !s.ComputeDistanceMatrixAMOVA) {
            if (distance_matrix.size != 0) {
                compute = false;
            } else {
                aos() << "    !!!No matrix was specified in input file, Qelevand will compute it from the "
                         "data\n";
            }
        }
        if (compute) {
            s.ComputeDistanceMatrixAMOVA = 1;
            if (frequency_data) {
                if (distance_matrix.size != 0 || s.ComputeConventionalFST) {
                    s.ComputeConventionalFST = 1;
                } else {
                    aos() << "   !!!No molecular information is available for testing genetic structure,\n"
                          << "      haplotype frequencies will be used, and conventional Fst will be "
                             "computed\n";
                    s.ComputeDistanceMatrixAMOVA = 1;
                    s.ComputeConventionalFST = 1;
                }
            }
            const TDataType type = ProfileSettings::DataType;
            if (s.ComputeDistanceMatrixAMOVA == 1 && !allele_vectors_built && !profile.GenotypicData &&
                (type == MICROSAT || type == STANDARD || type == FREQUENCY))
                build_vectors(false);
        }
    }
    if (has(s.TaskNumber, TASK_AMOVA) && (s.HaplAMOVA || s.LocByLocAMOVA) && !IsAmovaStructure()) {
        s.TaskNumber &= ~TASK_AMOVA;
        const char* text =
            "  An AMOVA analysis was selected and no Genetic structure\n  is defined, AMOVA task is skipped.";
        aos() << text << std::endl;
        if (s.ResultFile) *s.ResultFile << text << std::endl;
    }
    aos() << "  done!" << std::endl << "  check selected settings..." << std::endl;
    if (s.MarkovChainDememorisationStepsLD < 500) {
        aos() << " Too few steps for dememorization (" << s.MarkovChainDememorisationStepsLD
              << " ) in linkage disequilibrium test, setting it to 1000...\n";
        s.MarkovChainDememorisationStepsLD = 1000;
    }
    if (s.MarkovChainDememorisationStepsHW < 500) {
        aos() << " Too few steps for dememorization (" << s.MarkovChainDememorisationStepsHW
              << " ) in Hardy-Weinberg disequilibrium test, setting it to 1000...\n";
        s.MarkovChainDememorisationStepsHW = 1000;
    }
    aos() << "  done!" << std::endl;
    if (frequency_data) s.InferHaplotypeDefinitionFromDistanceMatrix = 0;
    if (has(s.TaskNumber, TASK_HARDY_WEINBERG) && s.RecessiveAllelesEM) {
        aos() << "   !!!Hardy-Weinberg disequilibrium test is not possible with recessive data,\n"
              << "      skipping task...\n";
        s.TaskNumber &= ~TASK_HARDY_WEINBERG;
    }
    if ((s.InferHaplotypeDefinitionFromDistanceMatrix || s.EliminateRedondHaplodefs) &&
        (!profile.GenotypicData || profile.GameticPhase)) {
        eliminate_redond_haplodef();
        if (s.ComputeDistanceMatrixAMOVA) distance_matrix.reset();
    }
    if (ProfileSettings::DataType == MICROSAT) s.TaskNumber &= ~(TASK_EWENS_WATTERSON | TASK_CHAKRABORTY);
    if (profile.GenotypicData && !profile.GameticPhase) {
        s.PrintMinSpannNetworkPop = 0;
        s.PrintMinSpannNetworkGlob = 0;
        s.PrintDistanceMatrix = 0;
        s.PrintPopDistMat = 0;
        s.PrintHaplDistMat = 0;
    }
    return 1;
}

int Project::eliminate_redond_haplodef() {
    static const char* const place = "Project::eliminate_redond_haplodef()";
    settings& s = Settings;
    // The user's matrix and its mode are put back on every way out.
    struct KeptMatrix {
        Project& project;
        bool restore;
        DistMat copy;
        int32_t constant_mode;
        ~KeptMatrix() {
            project.distance_matrix.constant_mode = constant_mode;
            if (restore) project.distance_matrix = copy;
        }
    } kept{*this, s.ComputeDistanceMatrixAMOVA == 0, DistMat(), distance_matrix.constant_mode};
    if (kept.restore) kept.copy = distance_matrix;

    if (ProfileSettings::DataType == FREQUENCY) {
        int associated;
        if (s.ComputeDistanceMatrixAMOVA) {
            distance_matrix.constant_mode = 1;
            associated = haplotypes.associate_with2(distance_matrix);
        } else {
            distance_matrix.constant_mode = 0;
            associated = haplotypes.associate_with1(distance_matrix);
        }
        if (!associated) {
            E.error(ERROR, place, 135);
            return 0;
        }
    } else {
        const int kept_conventional = s.ComputeConventionalFST;
        const TDataType kept_type = ProfileSettings::DataType;
        s.ComputeConventionalFST = 0;
        ProfileSettings::DataType = STANDARD;
        const int computed = calc_dist_matrix(0, 0.0);
        s.ComputeConventionalFST = kept_conventional;
        ProfileSettings::DataType = kept_type;
        if (!computed) return 0;
        if (!haplotypes.associate_with2(distance_matrix)) {
            E.error(ERROR, place, 135);
            return 0;
        }
    }
    const int n = haplotypes.definitions.count;
    if (!distance_matrix.constant_mode && distance_matrix.dimension() != n) return 0;

    MY_TArrayAsVector<int> classes(n, 10);
    for (int i = 0; i < n; ++i)
        classes.Add(haplotypes.definitions.table[i]->dist_mat_index);
    aos() << "\t\t\tChecking haplotype redundancy from a computed distance matrix:" << std::endl;
    auto distance = [&](int i, int j) {
        return distance_matrix(haplotypes.definitions.table[i]->dist_mat_index,
                               haplotypes.definitions.table[j]->dist_mat_index);
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (distance(i, j) == 0.0) classes[j] = classes[i];
    for (int j = 1; j < n; ++j)
        for (int k = 0; k < j; ++k)
            if (classes[k] == classes[j] && distance(k, j) != 0.0) {
                classes[k] = haplotypes.definitions.table[k]->dist_mat_index;
                classes[j] = haplotypes.definitions.table[j]->dist_mat_index;
            }

    std::ostream& document = *s.ResultFile;
    print_js_aux_entry(s, 2, "_shared haplotypes", "Shared haplotypes");
    const my_string rule66 = repeated('=', 66);
    document << "\n"
             << rule66 << "\n== Checking for haplotypes shared among populations:\n"
             << rule66 << "\n";
    for (int i = 0; i < samples->samples.count; ++i) {
        Population* p = samples->samples.table[i];
        p->print_population_anchor(2, s, samples->pooled ? "pop_shared" : "gr_shared");
        document << repeated('=', 69) << "\n== Population : " << project_text(p->name) << "\n"
                 << repeated('=', 15) << "\n";
        for (int j = 0; j < samples->samples.count; ++j)
            p->print_out_redondant(samples->samples.table[j], &document, distance_matrix);
        document << "\n" << repeated('-', 69) << "\n" << std::endl;
    }
    samples->print_out_haplo_cl(document, distance_matrix, haplotypes);
    if (s.InferHaplotypeDefinitionFromDistanceMatrix && ProfileSettings::DataType != FREQUENCY) {
        // The class table is indexed by distance-matrix row.
        const int rows = distance_matrix.dimension() > n ? distance_matrix.dimension() : n;
        MY_TArrayAsVector<int> by_row(rows, 10);
        for (int r = 0; r < rows; ++r)
            by_row.Add(r);
        for (int i = 0; i < n; ++i) {
            const int row = haplotypes.definitions.table[i]->dist_mat_index;
            if (row >= 0 && row < rows) by_row[row] = classes[i];
        }
        samples->IdentifyIdenticalHaplotypes(document, distance_matrix, haplotypes, by_row.block);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The per-sample analysis loop

namespace {
// The folder of the Gibbs phase projects, made when missing. A file in its
// place, a folder that cannot be written, or a link that would take the
// phase projects wherever it points costs the phase projects only (a
// warning names the folder), never the analyses of the samples.
bool phase_folder_made(const my_string& folder, settings& s) {
    MY_CreateDirectory(folder.c_str());
    if (platform_is_plain_directory(folder.c_str()) && platform_can_write_directory(folder.c_str()))
        return true;
    E.error(WARNING, "Samples::compute_stuff()", 59);
    aos() << "\tUnable to create the folder \"" << folder << "\": the sampled gametic phases are not written"
          << std::endl;
    // The Gibbs sampler then writes no phase, and no batch of phase projects
    // is offered.
    s.release_phase_outputs();
    settings::gibbs_BatchFilename = "none";
    return false;
}
} // namespace

int Samples::compute_stuff(Project* project, settings& s) {
    // One project file per sample of the Gibbs chain besides the file of the
    // modal phases, counted in 64 bits; the settings reader refuses more, and
    // a count set another way is refused here before anything is written.
    const int64_t n = s.GibbsNumSamples > 0 ? s.GibbsNumSamples : 0;
    if (s.GibbsOutputGamPhase && n > settings::max_replicate_outputs) {
        aos() << "\tGibbsNumSamples=" << n << " would write " << n + 1 << " phase files: at most "
              << settings::max_replicate_outputs << " samples can be written. Aborting the analyses."
              << std::endl;
        E.error(ERROR, "Samples::compute_stuff()", 55);
        return 0;
    }
    if ((s.TaskNumber & TASK_LINKAGE_DISEQUILIBRIUM) && file_readable(s.LDDistanceFile))
        output_file(s.LDDistanceFile.c_str(), output_mode::replace);

    my_string folder = s.ResultFileName;
    folder.extract_path();
    folder += "PhaseDistribution";
    const bool phase_output = s.GibbsOutputGamPhase != 0 && phase_folder_made(folder, s);
    if (phase_output) {
        s.create_phase_outputs(static_cast<int>(n + 1));
        settings::gibbs_BatchFilename = folder + "/ZWB_PhaseDistribution.qeb";
        output_file batch(settings::gibbs_BatchFilename.c_str(), output_mode::replace);
        for (int64_t k = 0; k <= n; ++k) {
            char name[64];
            if (k == 0)
                c_snprintf(name, sizeof name, "ZWB_Best_Phases.qep");
            else
                c_snprintf(name, sizeof name, "ZWB_EstimatedPhase#%d.qep", static_cast<int>(k - 1));
            s.PhaseOutputFileNames[k] = folder + "/" + name;
            output_file project_file(s.PhaseOutputFileNames[k].c_str(), output_mode::replace);
            write_Qelevand_header_gibbs(k == 0 ? "Modal phase estimated with the ZWB algorithm"
                                               : "Genotypic data with phase estimated with the ZWB algorithm",
                                        samples.count, ProfileSettings::DataType, project_file);
            batch << name << std::endl;
        }
    }
    auto append_to_phase_projects = [&](auto write) {
        for (int64_t k = 0; k <= n; ++k) {
            output_file out(s.PhaseOutputFileNames[k].c_str(), output_mode::append);
            write(out);
        }
    };
    if ((s.TaskNumber & TASK_STANDARD_INDICES) && s.AlleleDataBase)
        s.AlleleDataBase->create_pop_freq_vector(samples.count);

    for (int i = 0; i < samples.count; ++i) {
        Population* p = samples.table[i];
        if (phase_output)
            append_to_phase_projects([&](std::ostream& out) {
                write_Qelevand_sample_header_gibbs(p->name.c_str(), p->declared_sample_size(), out);
            });
        const int clock = get_sys_clock();
        aos() << "\nPopulation '" << p->name << "' : " << std::endl;
        p->test_methods(s);
        aos() << "done in " << get_sys_clock() - clock << " ms" << std::endl;
        if (phase_output)
            append_to_phase_projects([](std::ostream& out) { write_Qelevand_sample_footer_gibbs(out); });
    }
    if (phase_output) {
        // Project files: the names as they are, unlike the result document.
        append_to_phase_projects([&](std::ostream& out) {
            out << "[[Structure]]\nStructureName=\"Simulated data\"\nNbGroups=1\nGroup={\n";
            for (int i = 0; i < samples.count; ++i)
                out << "    \"" << samples.table[i]->name << "\"\n";
            out << "\t}\n";
        });
    }
    WriteSummaryStatistics(project, s);
    if (samples.count > 0) samples.table[0]->clean_bnum();
    return 1;
}

