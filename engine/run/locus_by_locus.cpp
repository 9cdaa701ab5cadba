// The AMOVA of each locus alone, on copies of the samples and the structure
// restricted to that locus, with the table of their results and the average
// over loci; and the one-AMOVA FST of a sample set.
#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#include "../amova/amova.h"
#include "../amova/amova_table.h"
#include "../amova/amova_tests.h"
#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../project/project.h"
#include "../project/sample.h"
#include "../project/struct.h"
#include "../run/qelestart.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../settings/xml.h"

namespace {

// Everything the per-locus analyses change in the settings and the project,
// given back on every way out: the project's distance matrix and its labels
// (the next analyses read them against the project's haplotype list), the
// distance method, the task bits, the null-distribution setting and the
// settings' current data.
struct LocusRunState {
    settings& s;
    DistMat& matrix;
    DistMat kept_matrix;
    const int kept_method;
    const int kept_tasks;
    const int kept_keep_null;
    Samples* const kept_samples;
    Haplo_DB* const kept_list;
    LocusRunState(settings& s_, DistMat& matrix_)
        : s(s_), matrix(matrix_), kept_matrix(matrix_), kept_method(s_.DistanceMethodAMOVA),
          kept_tasks(s_.TaskNumber), kept_keep_null(s_.KeepNullDistrib), kept_samples(s_.CurrentSamples),
          kept_list(s_.CurrentHaploList) {}
    // What one locus's analysis changes.
    void end_locus() {
        s.TaskNumber = kept_tasks;
        s.KeepNullDistrib = kept_keep_null;
        s.CurrentSamples = kept_samples;
        s.CurrentHaploList = kept_list;
    }
    ~LocusRunState() {
        end_locus();
        s.DistanceMethodAMOVA = kept_method;
        matrix = kept_matrix;
    }
};

// The locus's slot of FST, which the scan for loci under selection reads,
// holds the FST of its populations in the whole, also where the design has
// none of its own.
void set_locus_statistics(TLocus& locus, const amova_results& r) {
    const double values[10] = {r.Va,  r.Vb,  r.Vc, r.Vd, r.VTotal, r.FIS, r.population_fst(),
                               r.FSC, r.FCT, r.FIT};
    for (int k = 0; k < 10; ++k)
        locus.stats[2 + k] = values[k];
}

void refuse_locus(TLocus& locus) {
    for (int k = 2; k < 12; ++k)
        locus.stats[k] = -2;
}

// The column width of a table of population-specific indices: the longest
// name plus 2, at least 10.
int name_width(const Structure& g, int groups, int members_of_first) {
    int longest = 0;
    for (int k = 0; k < groups && g.groups; ++k) {
        const MY_TIArrayAsVector<Population>* members = g.groups[k];
        const int n =
            members ? (groups == 1 && members_of_first >= 0 ? members_of_first : members->count) : 0;
        for (int m = 0; m < n && m < members->count; ++m)
            longest = std::max(longest, shown_length(members->table[m]->name));
    }
    return longest + 2 > 10 ? longest + 2 : 10;
}

// The two tables (absolute, then relative to the locus's index) of a
// population-specific index per locus.
template <class Print>
void population_tables(std::ostream& out, const char* index, int w, int rule, const std::string& header,
                       Print print) {
    const std::string line(static_cast<std::size_t>(rule), '-');
    out << "\n\n"
        << std::string(71, '-') << "\nPopulation specific " << index
        << " indices per polymorphic locus (absolute values)\n"
        << line << "\n"
        << header << "\n"
        << line << "\n";
    print(w, false);
    out << line << "\n";
    out << "\n"
        << std::string(99, '-') << "\nPopulation specific " << index
        << " indices per polymorphic locus (relative values (%) compared to average " << index << ")\n"
        << line << "\n"
        << header << "\n"
        << line << "\n";
    print(w, true);
    out << line << "\n";
}

// Whether the null distributions of the loci can be summed for the test of
// the average over loci, whose design is that of the structure; the test is
// refused when they cannot.
bool summed_nulls_fit(AMOVA_table& table, const settings& s, const Structure* structure,
                      const Samples& samples) {
    const int K = permutations_run(s.NumPermutationsAMOVA);
    const int G = structure && structure->groups ? structure->NbGroups : 0;
    const MY_TIArrayAsVector<Population>* first = G > 0 ? structure->groups[0] : nullptr;
    const int design = Amova::choose_design(G, first ? first->count : 0, samples.profile.GenotypicData,
                                            samples.profile.GameticPhase, s.IncludeIndividualLevel,
                                            s.RecessiveAllelesEM, s.ComputeConventionalFST);
    const int components = Amova::tested_components(Amova::results_type_of(design));
    // The sums of every component, the values of the locus being tested,
    // and the room of the list that grows.
    const double needed = (2.0 * components + 1.0) * K * sizeof(double);
    if (K == 0 || components == 0) return true;
    const double room = platform_memory_room();
    if (needed <= room) return true;
    table.refuse_summed_nulls("the sums of the loci's null distributions of " + std::to_string(components) +
                              (components > 1 ? " components" : " component") + " over " + std::to_string(K) +
                              " permutations, with the values of one locus, would take " +
                              memory_shortfall_text(needed, room) + "; each locus is tested alone");
    return false;
}

} // namespace

int Project::one_locus_distance_method(int method) {
    const int type = ProfileSettings::DataType;
    return type == DNA || type == RFLP ? 0 : method;
}

void Project::LocusByLocusAMOVA(std::ostream& document) {
    settings& s = Settings;
    const int type = ProfileSettings::DataType;
    document << "\n********************\nLocus by locus AMOVA:\n********************\n\n";
    LocusRunState state(s, distance_matrix);
    s.DistanceMethodAMOVA = one_locus_distance_method(s.DistanceMethodAMOVA);
    const int m = s.DistanceMethodAMOVA;
    if (s.ComputeConventionalFST) {
        document << "Computing conventional F-Statistics from haplotype frequencies\n";
    } else if (s.ComputeDistanceMatrixAMOVA) {
        const char* method = nullptr;
        if (type == DNA || type == RFLP) method = DistanceNames[0].c_str();
        if (type == MICROSAT && (m == 0 || m == 1)) method = DistanceNames[7 + m].c_str();
        if (type == STANDARD) method = "Pairwise differences";
        if (method) document << "Distance method for locus-by-locus analysis: " << method << "\n";
    }
    document << "\n";

    AMOVA_table table;
    const bool summed = !inSelectionScan && summed_nulls_fit(table, s, structure, *samples);
    MY_TArrayAsVector<int> monomorphic(10, 10);
    const int L = haplotypes.definitions.count > 0 ? haplotypes.definitions.table[0]->alleles.count : 0;
    for (int l = 0; l < L && l < alleles.loci.count; ++l) {
        // A stopped run analyses no more loci (they read as not analysed)
        // and writes no table of those done.
        if (s.stop_asked()) {
            for (int rest = l; rest < L && rest < alleles.loci.count; ++rest)
                refuse_locus(*alleles.loci.table[rest]);
            return;
        }
        TLocus& locus = *alleles.loci.table[l];
        if (!locus.is_polymorph(profile.MissingData)) {
            monomorphic.Add(l);
            continue;
        }
        // The samples' entries point to the list's definitions: the list
        // goes last.
        Haplo_DB one_list;
        Samples one_samples;
        Structure one_structure;
        if (!one_samples.build_one_loci_sample(l, samples, structure, &one_list)) {
            refuse_locus(locus);
            continue;
        }
        one_structure.build_one_loci_str(&one_samples, structure);
        if (!IsAmovaStructure()) {
            E.error(WARNING, "Project::AMOVA()", 134);
            return;
        }
        s.TaskNumber &= ~(TASK_PAIRWISE_FST | TASK_MANTEL);
        s.KeepNullDistrib = 0;
        // A matrix that could not be computed for this locus is the one of
        // before, of another size: the locus is left out.
        const int rows = one_list.definitions.count;
        if (!calc_dist_matrix(one_list, s.DistanceMethodAMOVA, s.GammaAValueAMOVA) ||
            (!distance_matrix.constant_mode && distance_matrix.size != rows)) {
            refuse_locus(locus);
            state.end_locus();
            continue;
        }
        if (rows > 0 && !distance_matrix.labels) distance_matrix.labels = new my_string[rows];
        for (int i = 0; i < rows; ++i)
            distance_matrix.labels[i] = one_list.definitions.table[i]->id;
        number_samples_for_amova(one_samples, one_structure);
        s.CurrentSamples = &one_samples;
        s.CurrentHaploList = &one_list;
        s.CurrentDistMat = &distance_matrix;
        s.AlleleDataBase = &alleles;
        auto* results = new amova_results;
        results->locusIndex = l;
        results->keepNulls = summed && table.summedNullsRefused.empty();
        table.locusResults.Add(results);
        try {
            Amova analysis(s, &one_structure, &one_samples, &distance_matrix, &one_list, &alleles, &mantel, 0,
                           1, results);
        } catch (const Amova::AmovaFatalError&) {
            return;
        }
        if (summed && !results->keepNulls)
            table.refuse_summed_nulls("the memory ran out while the null distributions of locus " +
                                      std::to_string(l + 1) + " were kept");
        table.sum_null_distributions();
        set_locus_statistics(locus, *results);
        state.end_locus();
        one_structure.reset();
    }
    if (s.StopFlag) return;
    aos() << "\tEnd of locus-by-locus computations" << std::endl;
    s.DistanceMethodAMOVA = state.kept_method;

    document << "List of loci with only one allele:\n" << std::string(34, '-') << "\n\n";
    for (int i = 0; i < monomorphic.count; ++i) {
        document << monomorphic.block[i] + 1 << " ";
        if ((i + 1) % 30 == 0) document << "\n";
    }
    document << "\n";
    const bool pooled = samples->pooled;
    // The scan's silenced measures write no section: the tree gets no entry
    // that would link to it.
    const bool tree_entries = s.ResultFile && htmlOutput;
    if (tree_entries)
        print_js_doc_entry(s, 2, pooled ? "gr_Loc_by_Loc_AMOVA" : "pop_Loc_by_Loc_AMOVA",
                           "Locus by locus AMOVA");
    const std::string rule40(40, '-');
    document << "\n" << rule40 << "\nAMOVA Results for polymorphic loci only:\n" << rule40 << "\n\n";
    table.print_table_header(document);
    aos() << "\tPrinting locus-by_locus AMOVA results in table...";
    table.print_table(document);
    aos() << " done!\n";

    const int first_type = table.locusResults.count > 0 ? table.locusResults.table[0]->resultsType : 0;
    auto header = [](const char* average, int w, auto each_name) {
        std::ostringstream text;
        text.setf(std::ios::right, std::ios::adjustfield);
        text << std::setw(7) << "Locus" << std::setw(14) << average;
        each_name([&](const my_string& name) { text << project_text(name, w); });
        return text.str();
    };
    if (s.PopSpecificFST && table.locusResults.count > 0) explain_population_fst(document, first_type);
    if (s.PopSpecificFST && (first_type == 1 || first_type == 7)) {
        const int P = table.locusResults.table[0]->dfA + 1;
        const int w = name_width(*structure, 1, P);
        const std::string head = header("Average FST", w, [&](auto put) {
            const MY_TIArrayAsVector<Population>* members =
                structure->groups ? structure->groups[0] : nullptr;
            for (int p = 0; members && p < P && p < members->count; ++p)
                put(members->table[p]->name);
        });
        population_tables(document, "FST", w, w * P + 21, head, [&](int width, bool relative) {
            table.print_Fst_per_pop_table(document, width, relative);
        });
    }
    if (!inSelectionScan) table.print_average_loci(document, &s);
    if (s.PopSpecificFIS && (first_type == 2 || first_type == 4 || first_type == 6)) {
        if (s.CurrentSamples && tree_entries)
            s.CurrentSamples->print_computation_anchor(
                2, s, pooled ? "LBL_GR_AMOVA_FIS" : "LBL_POP_AMOVA_FIS",
                pooled ? "FIS per group per locus" : "FIS per pop per locus");
        const int G = structure->groups ? structure->NbGroups : 0;
        int M = 0;
        for (int g = 0; g < G; ++g)
            if (structure->groups[g]) M += structure->groups[g]->count;
        const int w = G > 0 ? name_width(*structure, G, -1) : 10;
        const std::string head = header("Average FIS", w, [&](auto put) {
            for (int g = 0; g < G; ++g)
                for (int p = 0; structure->groups[g] && p < structure->groups[g]->count; ++p)
                    put(structure->groups[g]->table[p]->name);
        });
        population_tables(document, "FIS", w, w * M + 21, head, [&](int width, bool relative) {
            table.print_Fis_per_pop_table(document, width, relative);
        });
    }
    document << "\n";
}

double Samples::minimalAMOVA(Haplo_DB& list, Project& project) {
    settings& s = project.Settings;
    Project work;
    work.profile = project.profile;
    work.phenotypes_converted = project.phenotypes_converted;
    amova_results record;
    work.calc_dist_matrix(list, s.DistanceMethodAMOVA, s.GammaAValueAMOVA);
    Haplo_DB* const kept_list = s.CurrentHaploList;
    s.CurrentHaploList = &list;
    project.AMOVA(work.distance_matrix, list, *this, *project.structure, project.alleles, &record);
    s.CurrentHaploList = kept_list;
    return record.FST;
}
