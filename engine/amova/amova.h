// Analysis of molecular variance (AMOVA, a nested analysis of variance of
// squared distances between gene copies) over
// the genetic structure of a project: the record of one analysis that the
// project keeps, and the analysis itself, whose constructor does all the work.
// Only foundation headers come in with this one: the project holds the record
// by value and builds the analysis, nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <vector>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../foundation/permutation_ties.h"
#include "../foundation/trimat.h"

class settings;
class Structure;
class Samples;
class DistMat;
class Haplo_DB;
class TAlleleDB;
class Mantel;
class Population;
class TPhenotype;
class ZeroedTable;
class FloatsAndPops;
class PermutationTest;
struct TestPlan;
class RecountScratch;
struct NothingKept;

// A copy of a distance matrix as one packed lower triangle (row r holds the
// distances to rows 0 to r), in the narrowest type that holds every distance
// exactly: whole numbers up to 255 or up to 65535 (numbers of differences);
// codes into a table of the matrix's distinct values, when there are at most
// 65536 of them (differences scaled over the sites compared); single
// precision, or double precision. Or the matrix's own codes into its table
// of values, or its own packed block of doubles where nothing narrower
// holds its values. The permutation tests read a population's distinct
// haplotypes from it, rows drawn at random by each shuffle: the narrower
// the cells, the more of the copy the caches hold. Whole numbers are summed
// exactly in integers; every other kind of cell gives the sums of the
// doubles it stands for, added in the same order.
class DenseDistances {
  public:
    DenseDistances() = default;
    ~DenseDistances();
    DenseDistances(const DenseDistances&) = delete;
    DenseDistances& operator=(const DenseDistances&) = delete;

    // The first n rows of d; nothing when the memory is not there.
    void make(const DistMat& d, int n);
    void release();

    // One of the four is made, or none.
    uint8_t* bytes = nullptr;
    uint16_t* shorts = nullptr;
    float* floats = nullptr;
    double* doubles = nullptr;
    // The values of the codes in bytes or shorts (the matrix's own, or
    // `table`); null when they are the distances themselves.
    const double* values = nullptr;
    int rows = 0;
    // False when bytes, shorts or doubles are the matrix's own cells.
    bool owned = true;
    // The distinct values of a copy made of codes, in the order first met.
    std::vector<double> table;

  private:
    // The cells of the first n rows of d as codes into `table`, in bytes
    // while at most 256 values are met, else in shorts; false, with nothing
    // made, beyond 65536 values, beyond `largest` bytes, or when the memory
    // is not there.
    bool make_codes(const DistMat& d, int n, std::size_t largest);
    // Room for `cells` cells of T in `storage`; null when the memory is not
    // there.
    template <class T> T* cells_of(std::size_t cells);

    // The memory of a copy of our own. A population's rows are read at
    // random across the whole copy: it lies on large pages where the system
    // gives them, so that its reads do not also miss the address
    // translations.
    std::unique_ptr<ZeroedTable> storage;
};

// The outcome of one AMOVA, kept after the analysis is gone. Degrees of
// freedom and variance components are numbered by the sources of the design's
// table (A is its first row); the sums of squares keep their level, so that a
// one-group design leaves SSDAG at 0 and puts its among-population sum into
// SSDAP.
class amova_results {
  public:
    // Empty arrays, every statistic 0; locusIndex and resultsType are left
    // for the caller and the analysis.
    amova_results();
    ~amova_results() = default;
    amova_results(const amova_results&) = delete;
    amova_results& operator=(const amova_results&) = delete;

    // Stores the table and the indices, appends the first n values of each
    // population-specific array given (the values already held stay), and
    // sets resultsType to 0: the analysis stores the design's type after the
    // design has returned.
    void set_amova_results(int dfA_, double SSDAG_, double Va_, int dfB_, double SSDAP_, double Vb_, int dfC_,
                           double SSDWP_, double Vc_, int dfD_, double SSDWI_, double Vd_, int dfTotal_,
                           double SSDTotal_, double VTotal_, double FST_, double FSC_, double FCT_, double FIT_,
                           double FIS_, double pFST_, double pFSC_, double pFCT_, double pFIT_, double pFIS_,
                           double* fst, double* fis, double* third, int n);

    // Empties a null distribution and gives it room for n values.
    static void reset_null(MY_TArrayAsVector<double>& values, int n);

    // The FST of the populations in the whole, whatever the design. The
    // design of groups with individuals (type 4) has no FST of its own:
    // theirs is (Va + Vb) / total, 1 - (1 - FSC)(1 - FCT).
    double population_fst() const { return resultsType == 4 ? 1.0 - (1.0 - FSC) * (1.0 - FCT) : FST; }

    int locusIndex;
    // The design that filled the record: 1 AMOVA_1G_P_H, 2 AMOVA_1G_P_I,
    // 3 AMOVA_G_P_H, 4 AMOVA_G_P_I, 5 AMOVA_G_P_IH, 6 AMOVA_1G_1P_I,
    // 7 AMOVA_1G_P_IH, 8 AMOVA_1G_P_RIH, 9 AMOVA_G_P_RIH.
    int resultsType;
    int dfA;
    double SSDAG;
    double Va;
    int dfB;
    double SSDAP;
    double Vb;
    int dfC;
    double SSDWP;
    double Vc;
    int dfD;
    double SSDWI;
    double Vd;
    int dfTotal;
    double SSDTotal;
    double VTotal;
    double FST, FSC, FCT, FIT, FIS;
    // Permutation P values; 0 until a design's test sets them.
    double pFST, pFSC, pFCT, pFIT, pFIS;
    // The permuted values of each component in the order drawn, kept by the
    // run of a locus for the test of the average over loci while keepNulls
    // is set: the caller sets it to ask for them, the run clears it when they
    // cannot all be kept (memory), and the arrays then say nothing. The
    // AMOVA of the whole structure keeps none: its file and histogram take
    // the values from its tests.
    MY_TArrayAsVector<double> nullVa, nullVb, nullVc, nullVd;
    bool keepNulls = true;
    MY_TArrayAsVector<double> popFSTValues;
    // A value at or below -9.99999 means "not available".
    MY_TArrayAsVector<double> popFISValues;
    MY_TArrayAsVector<double> popThirdValues;
};

// One AMOVA of the populations of a structure, with the distances between
// their haplotypes taken from a distance matrix. The constructor prepares the
// populations, chooses the design from the data and the settings, runs it
// (table, fixation indices, permutation tests, sections of the result
// document, batch row, record) and then the pairwise comparisons when asked.
class Amova {
  public:
    // Thrown when the analysis cannot go on after a failed allocation.
    class AmovaFatalError {};

    // The most gene copies a permutation test moves. Each permutation draws
    // a position for every gene copy and recounts them all, and the copies
    // are held one int each: 10 million copies make an index of 40 MB, which
    // the 32-bit program can still find in one piece, and take about 0.3 s
    // a permutation, some five minutes for a test of 1000 permutations.
    // Pooled frequency data reach billions of copies: their table comes from
    // the counts, but shuffling them copy by copy would take days and more
    // memory than the 32-bit program has.
    static constexpr double largest_permuted_gene_copies = 1e7;

    Amova(settings& s, Structure* structure_, Samples* samples_, DistMat* distances, Haplo_DB* haplotypes,
          TAlleleDB* alleles, Mantel* mantel, int print_results, int locus_by_locus, amova_results* record);
    ~Amova();
    Amova(const Amova&) = delete;
    Amova& operator=(const Amova&) = delete;

    // The design code for the data and settings: 2 to 10, 0 when none fits.
    static int choose_design(int groups, int first_group_members, int genotypic, int gametic_phase,
                             int individual_level, int recessive_em, int conventional_fst);
    // The results type a design code stores in the record (0 for design 0).
    static int results_type_of(int design);
    // The variance components a design of that results type tests, each
    // with a null distribution of its own.
    static int tested_components(int results_type);

    void initialize();
    void clean();
    // Fills haplIndexVector from the populations' lists (population after
    // population in AMOVA index order) and rebuilds every population's
    // permutation vectors from it.
    void load_HaplotypeIndexVector();
    // Rebuilds every population's permutation vectors from the current,
    // shuffled haplIndexVector.
    void distribute_HaplotypeIndexVector();
    // Refills groupPops from the current, shuffled order of pops.
    void distribute_populations();

    // The designs, named by their levels: 1G one group, G several groups,
    // 1P one population, P populations, I the individual level,
    // H haplotypes, IH individuals' haplotypes, R recessive data.
    // 1 when the design reached its end, 0 after an error or a stop.
    int AMOVA_1G_1P_I();
    int AMOVA_1G_P_H();
    int AMOVA_1G_P_I();
    int AMOVA_G_P_H();
    int AMOVA_G_P_I();
    int AMOVA_1G_P_IH();
    int AMOVA_G_P_IH();
    int AMOVA_1G_P_RIH();
    int AMOVA_G_P_RIH();
    // The pairwise population comparisons (pairdist.cpp): every two samples
    // as a two-population AMOVA with its permutation test, the further
    // pairwise distances, their sections and batch rows, and the Mantel test
    // of the pairwise FSTs.
    int CalcPairDist();

    // Sums of squared deviations (sums over pairs of gene copies of their
    // squared distance, from haplotype counts).
    // compute_SSDWI reads the two gene copies of each individual from the
    // haplotype index vector (the arrangement a test made), or, beyond
    // largest_permuted_gene_copies, where there is no vector, from the
    // classes of identical individuals of the populations' lists.
    double* compute_SSDWI();
    int compute_SSDP();
    void compute_total_SSD();
    double* compute_SSDWP();
    double* compute_SSDAP();
    Amova* compute_SSDAG();
    Structure* compute_SSDG_SSDAG();

    // The shufflers of the permutation tests: gene copies among populations
    // over the whole structure (PHAPAG) or within groups (PHAPWG), gene
    // copies among individuals within populations (PHAIWP), individuals among
    // populations over the structure (PIAPAG) or within groups (PIAPWG), and
    // whole populations among groups (PPAG).
    void PHAPAG();
    void PHAPWG();
    void PHAIWP();
    void PIAPAG();
    void PIAPWG();
    void PPAG();
    // Fisher-Yates shuffle of haplIndexVector[start..top], stopped once
    // position `lowest` has been drawn: every arrangement of the stretch
    // among its units is then equally likely, and the units below `lowest`
    // take whatever is left. Gene copies move one by one, individuals as
    // pairs of adjacent entries (positions counted in individuals).
    void permute_genes(int top, int start, int lowest);
    void permute_indiv(int top, int start, int lowest);

    // A line of a ".va" file of a design that moves whole populations.
    void print_p(FloatsAndPops& permutation, std::ostream* out);
    // The list of populations of a ".va" file.
    void print_popvect(std::ostream* out);
    // The anchor <time stamp>_amova_<anchor> in the result document and a
    // leaf of the navigation tree titled `title` that links to it.
    void print_amova_anchor(int level, settings& s, const my_string& anchor, const my_string& title);

    // Permutations of phenotypes for recessive data, whose haplotypes are
    // known only through an EM estimate that every permutation renews.
    // phenVector: each individual's phenotype, population after population
    // in AMOVA index order.
    void Load_Phen_Vector();
    // The individuals of phenVector among the populations of each group
    // (PPAPWG) or of the whole structure (PPAPAG): the stretches of PIAPWG
    // and PIAPAG, one entry per individual.
    void PPAPWG();
    void PPAPAG();
    // Fisher-Yates shuffle of phenVector[start..top], stopped once position
    // `lowest` has been drawn, as permute_genes.
    void permute_phenotypes(int top, int start, int lowest);
    // Standard data only: each population's haplotypes estimated anew by EM
    // from its phenotypes, the project's haplotype list and the distance
    // matrix rebuilt from them, and the permutation vectors sized for it.
    void Calc_new_EM_haplo();

    double SSDAG;
    double SSDAP;
    double SSDWP;
    double SSDWI;
    double SSDTotal;
    int dfA, dfB, dfC, dfD;
    double MSa, MSb, MSc, MSd;
    double nCoef1, nCoef2, nCoef3;
    double Va, Vb, Vc, Vd;
    double VTotal;
    double FIS, FIT, FCT, FSC, FST;
    // A permuted value this close to the observed one ties it.
    double tieTolerance = tie_tolerance;
    settings* settingsRef;
    Structure* structure;
    Samples* samples;
    DistMat* distMat;
    Haplo_DB* hapList;
    TAlleleDB* alleleDB;
    Mantel* mantelData;
    // 2 to 10; 0 when no design fits the data.
    int design;
    int individualLevel;
    // NumPermutationsAMOVA, then the number a design's tests ran.
    int numPermutations;
    // Local time of initialize, written into the null-distribution files.
    my_string runDate;
    // Gene copies of the structure, and the units of its degrees of freedom:
    // individuals (totalGenes / 2) with the individual level, else gene copies.
    double totalGenes;
    double numUnits;
    // Per group: gene copies, and the within-group pair sum over gene copies.
    double* groupGenes;
    double* groupWithinSSD;
    // Sum over all pairs of gene copies of the structure.
    double pairSumTotal;
    // Population by population (AMOVA indices): a population's pair sum on
    // the diagonal, the cross sum of two populations off it.
    TriMat popPairSums;
    TriMat groupPairSums;
    // The members of each group in structure order.
    Population*** groupPops;
    // The populations by AMOVA index; the shuffler of whole populations
    // permutes this array.
    Population** pops;
    // Per gene copy, population after population in AMOVA index order: the
    // distance-matrix row of its haplotype. The shufflers move these ints.
    // Made only for structures of at most largest_permuted_gene_copies gene
    // copies (null beyond, as is the array per individual): the tables
    // need only the counts per haplotype.
    int* haplIndexVector;
    double* indivF;
    double* popFST;
    double* popFIS;
    double* popFISCount;
    MY_TArrayAsVector<TPhenotype*> phenVector;
    int printResults;
    int locusByLocus;
    amova_results* results;

  private:
    // The structure's populations (P) and groups (G), and the members of group g.
    int population_count() const;
    int group_count() const;
    int members_of(int g) const;
    // Rows of the distance matrix the haplotype index vector refers to.
    int distance_rows() const;
    // The pair sum of one population under its current counts, from the
    // dense copy of the distances when there is one.
    double pair_sum_now(const Population& pop);
    // The same with `gathered` (distance_rows() entries) as room for the
    // counts of whole-number distances, which are summed in integers, for
    // permutations evaluated side by side.
    double pair_sum_now(const Population& pop, int32_t* gathered) const;
    // The same of gene copies counted per row over the rows present.
    double pair_sum_now(const double* counts, const int* rows, int present, int32_t* gathered) const;
    // Sum over the populations of their within sums of squared deviations
    // (pair sum / gene copies) under an arrangement of the haplotype index
    // vector: the statistic that moves when gene copies or individuals are
    // shuffled. The copies are recounted in `scratch` rather than in the
    // populations: a thread's own memory, so that the permutations of a
    // batch are evaluated side by side.
    double within_SSD_of(const int* copies, RecountScratch& scratch) const;
    // The within-individual sums of an arrangement of the index vector, per
    // population into by_population; their sum.
    double within_individual_sums(const int* copies, double* by_population) const;
    // The work of one call of CalcPairDist.
    friend class PairwiseRun;

    // Sum of popPairSums over the members of a group, its diagonal entries
    // and the entry of each pair of them.
    double group_pair_sum(int g) const;
    // What the components of a design of groups need of the current
    // arrangement of pops into groups: W, the sum over groups of their pair
    // sum over their gene copies, and the sums of squared sizes behind the
    // n coefficients (Q2 of populations, Q3 of groups, Q4 of populations
    // relative to their group). From the population pair sums alone, so
    // that a shuffle of whole populations costs P^2.
    struct GroupSums {
        double W = 0.0;
        double Q2 = 0.0;
        double Q3 = 0.0;
        double Q4 = 0.0;
    };
    GroupSums group_sums() const;
    // Va of the current arrangement of pops into groups: the observed
    // estimator with the group sums and n coefficients of that arrangement.
    // `units` counts the units of the sizes (gene copies), `total` is the
    // total sum of squared deviations, `within` the populations' within sums
    // per gene copy, and ssd_below over df_below the mean square of the
    // source under the populations.
    double among_groups_Va(const GroupSums& sums, double units, double total, double within, double ssd_below,
                           int df_below) const;
    // The stretches of individuals of PIAPAG (the whole structure) and
    // PIAPWG (each group), walked by `permute`.
    void individuals_of_structure(void (Amova::*permute)(int, int, int));
    void individuals_within_groups(void (Amova::*permute)(int, int, int));
    // Half the sum over the individuals of the structure of the distance
    // between their two gene copies, read from the haplotype index vector
    // (the within-individual sum, whichever population holds each pair).
    double within_individuals_SSD(const int* copies) const;
    // FIS of each population (popFIS) from its within sums.
    void population_FIS();
    // Adds 1 to popFISCount of each population whose FIS under the current
    // within-individual sums is defined and at least its observed one.
    void count_population_FIS();
    // The test of gene copies among the individuals of each population
    // (PHAIWP) with the population FIS counts: the populations keep their
    // within sums, `within` per gene copy, and the statistic is the
    // component among individuals from the d.f. among (df_among) and within
    // (df_within) individuals. The ".va" file of a single test lists the
    // populations (`population_list`).
    int among_individuals_test(PermutationTest& test, const TestPlan& plan, double within, int df_among,
                               int df_within, bool population_list);
    // The table of the population-specific FIS, with their P values after
    // `permutations` permutations (none when 0), and its leaf of the tree.
    void print_population_FIS(int permutations);
    // After the tests of a design with PopSpecificFIS: the P values of the
    // population-specific FIS from their counts over `permutations`, and
    // their table (without P values when the test of FIS was refused).
    void end_population_FIS(int permutations);
    // Ends the batch-summary row this run began when the design left it open.
    void end_summary_row();
    // Frees the permutation vectors of the structure's populations.
    void release_permutation_vectors();
    // The degrees of freedom of a design's sources, in the order of its
    // table, stored into dfA, dfB, ... when the structure can be analysed:
    // gene copies to analyse and every source with at least one degree of
    // freedom (message 2 otherwise), and a total (their sum) that an int
    // holds (message 179 otherwise). The log says which and why.
    bool set_degrees_of_freedom(const char* place, std::initializer_list<int64_t> degrees);
    // False, with a log line naming the first one, when a statistic of the
    // table is not a finite number (message 105: distances so large that
    // their sums overflow), or when a sum of squared deviations (a statistic
    // named "SSD ...") is negative beyond rounding (warning 202: distances
    // that are not squared Euclidean distances, which only a matrix given
    // in the project can be): no table and no test is made from it.
    struct NamedValue {
        const char* name;
        double value;
    };
    bool statistics_are_sound(const char* place, std::initializer_list<NamedValue> statistics);
    // False, with message 3 and a log line, when the structure holds more
    // gene copies than a permutation test moves.
    bool can_permute(const char* place);
    // Makes denseDistances from the distance matrix.
    void make_dense_distances();
    // Whether every two populations of the structure share a usable locus
    // at which gene copies of both are typed; where two do not, the
    // document and the log say so (warning 202) and no design is run.
    bool structure_shares_loci();
    // The one-group designs, whose test of Va moves gene copies (PHAPWG) or
    // individuals (PIAPWG) among the populations of the group.
    int one_group_design(const char* place, void (Amova::*shuffle)());
    // The designs of groups of populations without the individual level,
    // whose first two tests move gene copies (PHAPAG, PHAPWG) or individuals
    // (PIAPAG, PIAPWG); `fst_first` lists FST before FSC in the document.
    int groups_design(const char* place, void (Amova::*among_all)(), void (Amova::*within_groups)(),
                      bool fst_first);
    // One permutation test of a design that shuffles the haplotype index
    // vector: `plan` says what it shuffles and how it counts,
    // statistic(copies, scratch, by_population) gives the permuted value of
    // an arrangement of the vector (and may leave population values in
    // by_population, population_count() + 1 of them), kept(by_population)
    // takes them in permutation order, write_values(file) writes the values
    // of its null-distribution file and answers how many (fewer after a
    // stop). 0 when the test stopped the design (stop flag, missing file
    // name); 1 when it ran or was refused
    // (test.refused), and the design goes on.
    template <class Statistic, class Values, class Kept = NothingKept>
    int permutation_test(PermutationTest& test, const TestPlan& plan, Statistic statistic,
                         Values write_values, Kept kept = Kept());
    // The permuted values a test keeps: for the null-distribution file and
    // the histogram (KeepNullDistrib), and for the average over loci (the
    // run of a locus whose record asks for them).
    bool keeps_file_values() const;
    bool keeps_record_values() const;
    // The memory a test takes per permutation for the values it keeps (with
    // the room a list takes to grow), and for its groupings of whole
    // populations when it writes them to its file.
    double kept_value_bytes() const;
    double grouping_bytes() const;
    // Zeroes the counts of a test and says whether it keeps its values.
    // Values that do not fit in memory (`bytes` per permutation) are not
    // kept: the test of the record's values goes on without them; the test
    // whose file and histogram need them is refused, said so, and the answer
    // is false.
    bool begin_permutation_test(PermutationTest& test, const TestPlan& plan, double bytes);
    // The kept values of a test after `done` permutations, when the next
    // found no memory: dropped; false when the test is refused for it.
    bool drop_kept_values(PermutationTest& test, const TestPlan& plan, int done);
    // The log line, the document line and the error of a refused test:
    // `done` permutations made (-1 before the first), `needed` bytes against
    // the `room` left.
    void refuse_permutation_test(PermutationTest& test, const TestPlan& plan, int done, double needed,
                                 double room);
    // Counts permuted value x of permutation k and keeps it; every 100
    // permutations the work done, the progress and false after a stop or a
    // refusal.
    bool take_permuted_value(PermutationTest& test, const TestPlan& plan, int k, double x);
    // What follows the permutations of a test begun at `clock`: the sorted
    // values, the null-distribution file (whose values write_values writes,
    // answering how many before a stop), the histogram and the lines of the
    // document. A stop meanwhile ends the test as a stop of its
    // permutations does (0), its file removed when it was begun.
    int end_permutation_test(PermutationTest& test, const TestPlan& plan, int clock,
                             const std::function<int(std::ostream&)>& write_values);
    // The test of whole populations among groups: statistic() gives the
    // permuted value of the current grouping, which the ".va" file lists
    // with it in increasing order of value.
    template <class Statistic>
    int populations_among_groups_test(PermutationTest& test, const TestPlan& plan, Statistic statistic);

    // The distances between the haplotypes, made once per analysis; none in
    // constant mode and for matrices too large to copy.
    DenseDistances denseDistances;
    // Per population counts gathered by position in its list of rows, for
    // the within sums of the permutation loops over whole-number distances.
    int32_t* gatheredCounts;
    // Set while the batch-summary row begun by this run is not ended.
    bool summaryRowOpen;
};
