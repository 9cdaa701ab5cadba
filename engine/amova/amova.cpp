// One AMOVA run: the record it fills, the preparation of the populations, the
// choice of the design and the order of the work.
#include "amova.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <ostream>
#include <vector>

#include "../datamodel/hapldb.h"
#include "../datamodel/popbase.h"
#include "../foundation/public.h"
#include "../project/dmat.h"
#include "../project/sample.h"
#include "../project/struct.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "amova_tests.h"
#include "pairdist.h"
#include "shared_loci.h"

// ---------------------------------------------------------------------------
// The record

amova_results::amova_results()
    : locusIndex(0), resultsType(0), dfA(0), SSDAG(0.0), Va(0.0), dfB(0), SSDAP(0.0), Vb(0.0), dfC(0),
      SSDWP(0.0), Vc(0.0), dfD(0), SSDWI(0.0), Vd(0.0), dfTotal(0), SSDTotal(0.0), VTotal(0.0), FST(0.0),
      FSC(0.0), FCT(0.0), FIT(0.0), FIS(0.0), pFST(0.0), pFSC(0.0), pFCT(0.0), pFIT(0.0), pFIS(0.0),
      nullVa(0, 1000), nullVb(0, 1000), nullVc(0, 1000), nullVd(0, 1000), popFSTValues(0, 10),
      popFISValues(10, 10), popThirdValues(10, 10) {}

// Each of the three arrays may be null and is then skipped; one that is given must hold at least n
// values, one for each population. They are handed to the record value by value, so the caller
// keeps its own arrays.
void amova_results::set_amova_results(int dfA_, double SSDAG_, double Va_, int dfB_, double SSDAP_, double Vb_,
                                      int dfC_, double SSDWP_, double Vc_, int dfD_, double SSDWI_, double Vd_,
                                      int dfTotal_, double SSDTotal_, double VTotal_, double FST_, double FSC_,
                                      double FCT_, double FIT_, double FIS_, double pFST_, double pFSC_,
                                      double pFCT_, double pFIT_, double pFIS_, double* fst, double* fis,
                                      double* third, int n) {
    dfA = dfA_;
    SSDAG = SSDAG_;
    Va = Va_;
    dfB = dfB_;
    SSDAP = SSDAP_;
    Vb = Vb_;
    dfC = dfC_;
    SSDWP = SSDWP_;
    Vc = Vc_;
    dfD = dfD_;
    SSDWI = SSDWI_;
    Vd = Vd_;
    dfTotal = dfTotal_;
    SSDTotal = SSDTotal_;
    VTotal = VTotal_;
    FST = FST_;
    FSC = FSC_;
    FCT = FCT_;
    FIT = FIT_;
    FIS = FIS_;
    pFST = pFST_;
    pFSC = pFSC_;
    pFCT = pFCT_;
    pFIT = pFIT_;
    pFIS = pFIS_;
    for (int i = 0; i < n; ++i) {
        if (fst) popFSTValues.Add(fst[i]);
        if (fis) popFISValues.Add(fis[i]);
        if (third) popThirdValues.Add(third[i]);
    }
    resultsType = 0;
}

// A count of zero or less still asks for one slot.
void amova_results::reset_null(MY_TArrayAsVector<double>& values, int n) {
    values.Reallocate_uncleared(n > 0 ? n : 1);
}

// ---------------------------------------------------------------------------
// Construction

Amova::Amova(settings& s, Structure* structure_, Samples* samples_, DistMat* distances, Haplo_DB* haplotypes,
             TAlleleDB* alleles, Mantel* mantel, int print_results, int locus_by_locus, amova_results* record)
    : SSDAG(0.0), SSDAP(0.0), SSDWP(0.0), SSDWI(0.0), SSDTotal(0.0), dfA(0), dfB(0), dfC(0), dfD(0), MSa(0.0),
      MSb(0.0), MSc(0.0), MSd(0.0), nCoef1(0.0), nCoef2(0.0), nCoef3(0.0), Va(0.0), Vb(0.0), Vc(0.0), Vd(0.0),
      VTotal(0.0), FIS(0.0), FIT(0.0), FCT(0.0), FSC(0.0), FST(0.0), settingsRef(&s),
      structure(structure_), samples(samples_), distMat(distances), hapList(haplotypes), alleleDB(alleles),
      mantelData(mantel), design(0), individualLevel(0), numPermutations(0), totalGenes(0.0), numUnits(0.0),
      groupGenes(nullptr), groupWithinSSD(nullptr), pairSumTotal(0.0), popPairSums(0), groupPairSums(0),
      groupPops(nullptr), pops(nullptr), haplIndexVector(nullptr), indivF(nullptr),
      popFST(nullptr), popFIS(nullptr), popFISCount(nullptr), phenVector(10, 100),
      printResults(print_results), locusByLocus(locus_by_locus), results(record),
      gatheredCounts(nullptr), summaryRowOpen(false) {
    // What the run makes is freed however the construction ends: after a
    // throw (a failed allocation, an inconsistent haplotype row) the
    // destructor does not run.
    struct WorkRelease {
        // The guard also runs when the constructor ends normally, so the work arrays last only as
        // long as the construction. The destructor's later clean() then finds the raw pointers
        // already null.
        Amova& run;
        ~WorkRelease() {
            run.release_permutation_vectors();
            run.clean();
        }
    } release{*this};
    // Sections need a document to go to.
    if (!s.ResultFile) printResults = 0;
    const int T = s.TaskNumber;
    // The task bit alone is not enough: one of the two kinds of AMOVA, over haplotypes or locus by
    // locus, has to be chosen as well.
    const bool amova_asked = (T & TASK_AMOVA) && (s.HaplAMOVA || s.LocByLocAMOVA);
    // The AMOVA's work vectors serve bits 512 and 1024 alone: a Mantel test
    // of a given Y builds nothing from the haplotypes, which the project then
    // need not have tied to the distance matrix.
    if ((T & (TASK_AMOVA | TASK_PAIRWISE_FST)) && (amova_asked || pairwise_fst_needed(s, mantelData))) {
        // The choice of list has to come before initialize(), which sums the gene copies through
        // current_list, corrects the sample sizes from it and fills the haplotype counts from it.
        for (int i = 0; i < samples->samples.count; ++i) {
            Population* p = samples->samples.table[i];
            p->current_list = samples->profile.GenotypicData ? &p->gene_copies : &p->haplotypes;
        }
        initialize();
        if (amova_asked) {
            s.build_sigm_histo_f_name();
            if (printResults) {
                std::ostream& out = *s.ResultFile;
                structure->print_structure(out);
                if (s.ComputeConventionalFST) {
                    out << "\nComputing conventional F-Statistics from haplotype frequencies\n";
                } else if (s.ComputeDistanceMatrixAMOVA) {
                    out << "\nDistance method: ";
                    s.print_distance_method(out, s.DistanceMethodAMOVA);
                }
            }
            const int G = group_count();
            // Only the size of the first group is passed, since it matters only when there is a
            // single group. With no group at all, 0 is passed instead of reading a group that does
            // not exist.
            design = choose_design(G, G > 0 ? members_of(0) : 0, samples->profile.GenotypicData,
                                   samples->profile.GameticPhase, s.IncludeIndividualLevel, s.RecessiveAllelesEM,
                                   s.ComputeConventionalFST);
            if (output_file* row = summary_stream(_AMOVA_RES_, ofs_amova_res)) {
                *row << settings::input_file << "\t";
                // The flag is set only when a stream was there to take the project's name, so
                // end_summary_row() ends a row only where one was begun.
                summaryRowOpen = true;
            }
            // The position in this table is the design number that choose_design returns. It never
            // returns 1 and the call below asks for a design above 0, so the two null entries are
            // never called. A new design needs its place here and in the table of results_type_of
            // as well.
            int (Amova::*const routines[])() = {nullptr,
                                                nullptr,
                                                &Amova::AMOVA_1G_1P_I,
                                                &Amova::AMOVA_1G_P_H,
                                                &Amova::AMOVA_1G_P_I,
                                                &Amova::AMOVA_G_P_H,
                                                &Amova::AMOVA_G_P_I,
                                                &Amova::AMOVA_1G_P_IH,
                                                &Amova::AMOVA_G_P_IH,
                                                &Amova::AMOVA_1G_P_RIH,
                                                &Amova::AMOVA_G_P_RIH};
            if (design > 0 && !structure_shares_loci()) {
                // Said by structure_shares_loci; the batch row stays empty.
            } else if (design > 0) {
                (this->*routines[design])();
                // set_amova_results, which every design calls, resets the type.
                results->resultsType = results_type_of(design);
                if (printResults && s.PopSpecificFST)
                    explain_population_fst(*s.ResultFile, results->resultsType);
            }
            // A row left open would be continued by the next project's row.
            end_summary_row();
        }
        // The guard would free these vectors too, but only at the end of the constructor; here
        // they go before the pairwise distances are computed.
        release_permutation_vectors();
    }

    // This part does not depend on the AMOVA above: a Mantel test alone comes here without
    // initialize() having run, so the work arrays may be null. The heading is printed only for
    // pairwise FST or delta mu squared.
    if ((T & TASK_PAIRWISE_FST) || (T & TASK_MANTEL) || s.ComputeDeltaMuSqr) {
        if ((T & TASK_PAIRWISE_FST) || s.ComputeDeltaMuSqr) {
            // The first population stands for all of them: its pooled_group mark decides whether
            // the heading links to groups or to populations.
            const bool pooled = samples->samples.count > 0 && samples->samples.table[0]->pooled_group;
            print_js_doc_entry(s, 2, pooled ? "_gr_pairw_diff" : "_pop_pairw_diff", "Pairwise distances");
        }
        const int clock = get_sys_clock();
        aos() << "\tComputing pairwise Fst's ... \n";
        CalcPairDist();
        aos() << "\tdone ! (" << get_sys_clock() - clock << " ms)\n";
    }
}

Amova::~Amova() {
    clean();
}

// Returns the index into the constructor's table of routines, or 0 where no design fits. Three
// groups of genotypic data with unknown phase, no EM and the individual level asked give 6, and
// the same without the individual level gives 8. One group of four populations gives 4 and 7
// instead.
int Amova::choose_design(int groups, int first_group_members, int genotypic, int gametic_phase,
                         int individual_level, int recessive_em, int conventional_fst) {
    if (groups <= 0) return 0;
    const bool several = groups >= 2;
    const int P1 = first_group_members;
    // Designs of gene copies (H), of individuals (I), of individuals' haplotypes
    // (IH) and of recessive data (R), for one group of several populations and
    // for several groups; one group of one population has a design of its own
    // at the individual level only.
    auto gene_copies = [&](int one_group, int groups_) { return several ? groups_ : (P1 >= 2 ? one_group : 0); };
    // The flag matters only for a single group without members: true gives design 2 and false
    // gives 0. A group of exactly one population gets 2 either way.
    auto individuals = [&](bool one_population_too_when_empty) {
        if (several) return 6;
        if (P1 >= 2) return 4;
        if (P1 == 1 || one_population_too_when_empty) return 2;
        return 0;
    };
    // The order of these tests sets their priority. Haplotypic data ignore every later setting;
    // known phase looks at the individual level but neither at the EM nor at conventional
    // F-statistics; and with unknown phase the EM wins over the individual level.
    if (!genotypic) return gene_copies(3, 5);
    if (gametic_phase) return individual_level ? individuals(false) : gene_copies(3, 5);
    if (recessive_em) return gene_copies(9, 10);
    if (!individual_level || conventional_fst) return gene_copies(7, 8);
    return individuals(true);
}

// Translates a design number into the type kept in the record. The two numberings differ, so
// neither may stand in for the other: design 2 is type 6, design 7 is type 7 and design 8 is type
// 5. A number outside 0 to 10 gives 0.
int Amova::results_type_of(int design_) {
    static const int types[] = {0, 0, 6, 1, 2, 3, 4, 7, 5, 8, 9};
    return design_ >= 0 && design_ <= 10 ? types[design_] : 0;
}

// Takes the results type, not the design. Design 4 has type 2 and so 3 components, whereas looking
// up 4 directly would give 4. The types of the recessive designs, 8 and 9, have none.
int Amova::tested_components(int results_type) {
    static const int components[] = {0, 1, 3, 3, 4, 3, 1, 1, 0, 0};
    return results_type >= 0 && results_type <= 9 ? components[results_type] : 0;
}

// ---------------------------------------------------------------------------
// Work arrays

int Amova::group_count() const {
    // A missing structure or group table counts as no groups, so the loops over groups in this
    // class do nothing instead of reading through a null pointer.
    return structure && structure->groups ? structure->NbGroups : 0;
}

int Amova::members_of(int g) const {
    // A null group counts as empty. Loops bounded by this number therefore never reach
    // groups[g]->table for such a group.
    const MY_TIArrayAsVector<Population>* members = structure->groups[g];
    return members ? members->count : 0;
}

int Amova::population_count() const {
    int P = 0;
    for (int g = 0; g < group_count(); ++g)
        P += members_of(g);
    return P;
}

int Amova::distance_rows() const {
    // In constant mode the matrix stores no rows: its haplotypes are those of
    // the list it stands for.
    if (!distMat->constant_mode) return distMat->dimension();
    const int listed = hapList ? hapList->definitions.count : 0;
    // The larger of the two counts is taken, so that arrays of this length have a row for every
    // listed haplotype: a matrix of size 3 standing for a list of 5 gives 5.
    return distMat->size > listed ? distMat->size : listed;
}

// Needs current_list set in every population. A failed allocation is reported and thrown as
// AmovaFatalError, after which the constructor's guard frees whatever was already made.
void Amova::initialize() {
    static const char* const place = "Amova::initialize()";
    settings& s = *settingsRef;
    individualLevel = s.IncludeIndividualLevel;
    numPermutations = s.NumPermutationsAMOVA;

    char date[80];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%d/%m/%Y at %H:%M:%S)", &local);
    runDate = date;

    const int G = group_count();
    const int P = population_count();
    groupPairSums.create(G);
    popPairSums.create(P);
    numUnits = pairSumTotal = totalGenes = 0.0;

    auto fail = [&]() {
        E.error(MEMORY, place, 0);
        throw AmovaFatalError();
    };
    groupGenes = new (std::nothrow) double[G > 0 ? G : 1]();
    groupWithinSSD = new (std::nothrow) double[G > 0 ? G : 1]();
    pops = new (std::nothrow) Population*[P > 0 ? P : 1]();
    popFST = new (std::nothrow) double[P > 0 ? P : 1]();
    popFIS = new (std::nothrow) double[P > 0 ? P : 1]();
    popFISCount = new (std::nothrow) double[P > 0 ? P : 1]();
    // The table starts out zeroed, so if the allocation of a group's row fails further down,
    // clean() deletes null for the rows not yet made.
    groupPops = new (std::nothrow) Population**[G > 0 ? G : 1]();
    if (!groupGenes || !groupWithinSSD || !pops || !popFST || !popFIS || !popFISCount || !groupPops) fail();

    // The run numbers the members 0 to P - 1 group by group; a structure
    // handed over unnumbered is numbered here the same way.
    bool numbered = true;
    // Here pops also serves as the record of the numbers already taken. An index that is negative,
    // beyond P - 1 or met before ends the filling and leads to renumbering: members numbered 0, 1,
    // 1 fail at the third and become 0, 1, 2.
    for (int g = 0; g < G; ++g)
        for (int m = 0; m < members_of(g); ++m) {
            const int index = structure->groups[g]->table[m]->sample_index;
            if (index < 0 || index >= P || pops[index]) numbered = false;
            if (numbered) pops[index] = structure->groups[g]->table[m];
        }
    if (!numbered) {
        int next = 0;
        for (int g = 0; g < G; ++g)
            for (int m = 0; m < members_of(g); ++m)
                structure->groups[g]->table[m]->sample_index = next++;
    }

    const int rows = distance_rows();
    for (int g = 0; g < G; ++g) {
        const int c = members_of(g);
        groupPops[g] = new (std::nothrow) Population*[c > 0 ? c : 1]();
        if (!groupPops[g]) fail();
        groupGenes[g] = 0.0;
        for (int m = 0; m < c; ++m) {
            Population* p = structure->groups[g]->table[m];
            // The gene copies a population brings are those of its list: a
            // declared size that differs is corrected as the samples' own
            // check corrects it.
            double listed = 0.0;
            for (int e = 0; e < p->current_list->count; ++e)
                listed += p->current_list->table[e]->count;
            // The fraction of the declared size is ignored in the comparison. A declared 25 with
            // 20 listed becomes 20 with a warning, while a declared 20.5 with 20 listed is left as
            // it is.
            if (listed != std::trunc(p->sample_size)) {
                E.error(WARNING, place, 110);
                p->sample_size = listed;
            }
            // The totals are added up after the correction above, so they agree with the sizes
            // that later divide the index vector among the populations.
            groupGenes[g] += p->sample_size;
            totalGenes += p->sample_size;
            groupPops[g][m] = p;
            // After a renumbering this overwrites the entries left in pops by the numbering that
            // was rejected.
            pops[p->sample_index] = p;
            p->CreatePermutationVectors(rows);
        }
    }

    // The tables need only the counts per haplotype: the index of every gene
    // copy, and the arrays per individual read through it, serve the
    // permutation tests and the individual level, which stop at a bound.
    const bool per_copy = totalGenes <= largest_permuted_gene_copies;
    if (per_copy) {
        // Above the bound the pointer stays null, and that is what the later steps test:
        // load_HaplotypeIndexVector then fills only the counts, and can_permute refuses the test.
        haplIndexVector = new (std::nothrow) int[static_cast<size_t>(P + totalGenes + 1)]();
        if (!haplIndexVector) fail();
    }
    if (individualLevel) {
        // An individual carries two gene copies, so 20 copies make 10 units. Without the
        // individual level the units are the gene copies themselves.
        numUnits = totalGenes / 2;
        const size_t n = static_cast<size_t>(numUnits);
        if (per_copy) {
            indivF = new (std::nothrow) double[n > 0 ? n : 1]();
            if (!indivF) fail();
        }
    } else {
        numUnits = totalGenes;
    }
    gatheredCounts = new (std::nothrow) int32_t[rows > 0 ? rows : 1]();
    if (!gatheredCounts) fail();
    make_dense_distances();
    // This has to follow the loop over the groups, because it reads pops, and the allocation of
    // haplIndexVector, which it fills where there is one.
    load_HaplotypeIndexVector();
}

// May be called repeatedly, as every pointer is reset to null. The first call still needs the
// structure with its groups, whose number tells how many rows of groupPops to delete. Only the
// tables of pointers are freed here; the populations belong to the structure.
void Amova::clean() {
    delete[] groupGenes;
    delete[] groupWithinSSD;
    if (groupPops)
        for (int g = 0; g < group_count(); ++g)
            delete[] groupPops[g];
    delete[] groupPops;
    delete[] pops;
    delete[] haplIndexVector;
    delete[] indivF;
    delete[] popFST;
    delete[] popFIS;
    delete[] popFISCount;
    denseDistances.release();
    delete[] gatheredCounts;
    groupGenes = groupWithinSSD = nullptr;
    groupPops = nullptr;
    pops = nullptr;
    haplIndexVector = nullptr;
    indivF = popFST = popFIS = popFISCount = nullptr;
    gatheredCounts = nullptr;
    popPairSums.destroy();
    groupPairSums.destroy();
}

void Amova::load_HaplotypeIndexVector() {
    // The populations' counts come from their lists, a step per haplotype
    // rather than per gene copy; they are those the index vector would give.
    int* position = haplIndexVector;
    for (int p = 0; p < population_count(); ++p) {
        const MY_TIArrayAsVector<PHaploDef>& list = *pops[p]->current_list;
        pops[p]->SetUpVectorsFromList(list);
        // Each population's rows start where the previous ones ended, in the order of pops. Sizes
        // of 4 and 6 fill entries 0 to 3 and 4 to 9, the same layout that
        // distribute_HaplotypeIndexVector reads back.
        if (position) position = put_gene_copy_rows(list, position);
    }
}

// Recounts the populations from the index vector after its entries have been moved. Each
// population takes as many consecutive entries as its sample size, so the sizes stay fixed while
// the haplotypes change places. The vector must exist, which can_permute checks.
void Amova::distribute_HaplotypeIndexVector() {
    int offset = 0;
    for (int p = 0; p < population_count(); ++p) {
        pops[p]->SetUpVectorsAfterPermutation(haplIndexVector + offset);
        offset += static_cast<int>(pops[p]->sample_size);
    }
}

// Deals the populations out to the groups again in the present order of pops, each group keeping
// its number of members: groups of 2 and 3 get entries 0 to 1 and 2 to 4. Only groupPops changes;
// the structure keeps its own grouping.
void Amova::distribute_populations() {
    int offset = 0;
    for (int g = 0; g < group_count(); ++g) {
        const int c = members_of(g);
        for (int j = 0; j < c; ++j)
            groupPops[g][j] = pops[offset + j];
        offset += c;
    }
}

// The walk goes through the structure, not through pops, so it reaches every population even if
// initialize() stopped before pops was filled or if pops has been reordered.
void Amova::release_permutation_vectors() {
    for (int g = 0; g < group_count(); ++g)
        for (int m = 0; m < members_of(g); ++m)
            structure->groups[g]->table[m]->DeletePermutationVectors();
}

// Takes the degrees in the order of the table's sources, at most four of them. They come as 64-bit
// numbers so that their sum can be compared with INT_MAX before anything is narrowed to int. On
// refusal none of the members has been changed.
bool Amova::set_degrees_of_freedom(const char* place, std::initializer_list<int64_t> degrees) {
    bool positive = numUnits > 0;
    for (const int64_t d : degrees)
        positive = positive && d > 0;
    if (!positive) {
        E.error(ERROR, place, 2);
        aos() << "\tNo AMOVA of " << static_cast<int64_t>(totalGenes) << " gene copies in "
              << population_count() << " populations and " << group_count()
              << " groups: the degrees of freedom of its sources are";
        for (const int64_t d : degrees)
            aos() << " " << d;
        aos() << ", where each needs at least one\n";
        return false;
    }
    // The total, the largest, is their sum: N - 1 for gene copies, 2N - 1
    // for N individuals.
    int64_t total = 0;
    for (const int64_t d : degrees)
        total += d;
    if (total > INT_MAX) {
        E.error(ERROR, place, 179);
        aos() << "\tNo AMOVA of " << static_cast<int64_t>(totalGenes)
              << " gene copies: the table counts at most " << INT_MAX << " degrees of freedom\n";
        return false;
    }
    // Sources that are not given keep their earlier value. For 20 gene copies in 5 populations and
    // 2 groups, the degrees 1, 3 and 15 go to dfA, dfB and dfC, dfD is left alone, and their sum
    // is 19.
    int* const slots[] = {&dfA, &dfB, &dfC, &dfD};
    int k = 0;
    for (const int64_t d : degrees)
        *slots[k++] = static_cast<int>(d);
    return true;
}

// The beginning of the name decides the test: a value whose name starts with "SSD " must be finite
// and not clearly negative, any other only finite. Variance components may thus be negative
// without stopping the table.
bool Amova::statistics_are_sound(const char* place, std::initializer_list<NamedValue> statistics) {
    auto is_ssd = [](const NamedValue& v) { return std::strncmp(v.name, "SSD ", 4) == 0; };
    double largest_ssd = 0.0;
    // This pass has to finish before the next one starts, since the tolerance rests on the largest
    // of all the sums and needs that to be finite.
    for (const NamedValue& v : statistics) {
        if (!std::isfinite(v.value)) {
            E.error(ERROR, place, 105);
            aos() << "\tNo AMOVA table: " << v.name << " is " << v.value
                  << " (the distances between haplotypes are too large to be summed)\n";
            return false;
        }
        if (is_ssd(v)) largest_ssd = std::max(largest_ssd, std::fabs(v.value));
    }
    // Sums that cancel leave a rounding error of some units of the last
    // digit of the largest sum.
    for (const NamedValue& v : statistics)
        if (is_ssd(v) && v.value < -1e-9 * largest_ssd) {
            E.error(WARNING, place, 202);
            aos() << "\tNo AMOVA table: " << v.name << " is " << v.value
                  << ", below 0 (the distances between haplotypes are not squared Euclidean distances)\n";
            return false;
        }
    return true;
}

bool Amova::structure_shares_loci() {
    const int P = population_count();
    // Gathers the lists in the order of pops, so that the i and j found below can be used as
    // indices into pops for the names in the message.
    std::vector<const MY_TIArrayAsVector<PHaploDef>*> lists(static_cast<std::size_t>(P));
    for (int p = 0; p < P; ++p)
        lists[p] = pops[p]->current_list;
    int i = 0, j = 0;
    if (!SharedLoci(*distMat, lists.data(), P).first_unshared(i, j)) return true;
    auto note = [&](std::ostream& out, bool document) {
        out << "No AMOVA: samples \"";
        put_project_text(out, pops[i]->name, document) << "\" and \"";
        put_project_text(out, pops[j]->name, document)
            << "\" " << no_shared_locus_reason
            << ", so that every distance between their gene copies is over no locus and measures nothing.\n";
    };
    E.error(WARNING, "Amova::Amova()", 202);
    note(aos() << "\t", false);
    // The constructor sets printResults to 0 when there is no result file, so the pointer is not
    // null here.
    if (printResults) note(*settingsRef->ResultFile << "\n", true);
    return false;
}

// To be asked before any test that moves gene copies. The row numbers of the haplotypes are kept
// as int, which is why the dimension of the matrix is bounded as well.
bool Amova::can_permute(const char* place) {
    if (haplIndexVector && totalGenes <= largest_permuted_gene_copies && distMat->dimension() < INT_MAX)
        return true;
    E.error(ERROR, place, 3);
    aos() << "\tNo permutation test of " << static_cast<int64_t>(totalGenes)
          << " gene copies: a test moves at most " << static_cast<int64_t>(largest_permuted_gene_copies)
          << " gene copies\n";
    return false;
}

// Does nothing when no row is open, so it can be called on every path, and a second call adds no
// further line end.
void Amova::end_summary_row() {
    if (!summaryRowOpen) return;
    if (output_file* row = summary_stream(_AMOVA_RES_, ofs_amova_res)) *row << "\n";
    summaryRowOpen = false;
}

// ---------------------------------------------------------------------------
// The designs of recessive data, whose haplotypes would come from an EM
// estimate renewed in every permutation, are inert in every build: such data
// get no AMOVA of their own, and their batch row holds the project alone.

int Amova::AMOVA_1G_P_RIH() {
    // The record is left untouched, yet the constructor still gives it type 8 after this returns,
    // for which tested_components answers 0.
    return 1;
}

int Amova::AMOVA_G_P_RIH() {
    // As with the single group, nothing is computed; the type set afterwards is 9, also without
    // tested components.
    return 1;
}
