// The engine's process-wide objects: the reporter, the output flags, the
// profile defaults, the core program directory, the names of the distance
// methods, and the batch summary files with their selection flags. The
// summary-statistics table SumStat is declared with its class in
// sumstats/sumstat.h.
#pragma once

#include <fstream>
#include <ostream>

#include "../foundation/cstring.h"
#include "settings.h"

// Set by the console entry when an argument asks for a silent run: the
// progress lines are then not printed. Defined by the batch driver.
extern bool silentQelevand;
// Whether the result document of the current project is XML (else HTML); set
// by the run of each project from its settings. Defined by the batch driver.
extern bool xmlOutput;
// Whether the genetic-structure pass adds its entries to the navigation tree;
// the scan for loci under selection clears it while it repeats the pass.
// Defined by the batch driver.
extern bool htmlOutput;

// Defaults of the project profile: no haplotype list, recessive allele "null".
extern my_string UsedHaplListDefault;
extern my_string RecessiveAlleleDefault;
// The core program directory (from the batch driver's argument and the run file).
extern my_string QelevandExeDirectory;

// Names of the distance methods, by code (0 to 8; 9 is empty).
constexpr int number_of_distance_names = 10;
extern my_string DistanceNames[number_of_distance_names];

// Prefix of every batch summary file name (empty: the working directory).
extern my_string _batch_dir;

// Selection flags of the groups of batch summary files, set from
// "glbstreams.txt"; each is also the tag that selects its group there.
extern int _GENE_DIVERSITY_, _NUCLEOTIDE_COMPOSITION_, _MOLECULAR_DIVERSITY_, _MISMATCH_, _THETA_,
    _LINKAGE_DISEQUILIBRIUM_, _HARDY_WEINBERG_, _TAJIMA_, _FU_FS_, _EWENS_WATTERSON_, _CHAKRABORTY_,
    _PAIRWISE_DIST_, _AMOVA_RES_, _DETECT_SELECTION_, _ALLELE_FREQS_;

// The batch summary streams; null whenever their file is not open.
extern output_file *ofs_gen_div, *ofs_nuc_comp, *ofs_mol_div, *ofs_mismatch, *ofs_mismatch_sp3,
    *ofs_mismatch_sp4, *ofs_only_mismatch, *ofs_theta, *ofs_link_dis, *ofs_link_dis_pro,
    *ofs_link_dis_pro_inbreeding, *ofs_distrib_LD, *ofs_HW, *ofs_tajima, *ofs_fu_fs, *ofs_ewens_watt,
    *ofs_chakra, *ofs_pairw_dist, *ofs_FST_dist, *ofs_varComp_dist, *ofs_pairw_diffs, *ofs_tau_uneq,
    *ofs_concest, *ofs_slatkins, *ofs_NM_vals, *ofs_amova_res, *ofs_selection_res, *ofs_allele_freqs;

// Sets the selection flags from "glbstreams.txt" in core_dir (which ends with
// a separator): every line after the first names groups by their tags.
void read_global_flags(const char* core_dir);
// Starts a batch: points _AOS_ at the current log, fills DistanceNames and
// opens every selected summary file with its head block.
void initialize_qelevand_global_objects();
// Closes every open summary file.
void close_all_global_streams();

// The stream a row writer appends to: `stream` when its group is selected and
// its file is open and writable, else null (the row is then not written).
output_file* summary_stream(int flag, output_file* stream);

// Closes every summary file when a batch ends, on every path out of it.
class BatchSummaryFiles {
  public:
    BatchSummaryFiles() = default;
    ~BatchSummaryFiles() { close_all_global_streams(); }
    BatchSummaryFiles(const BatchSummaryFiles&) = delete;
    BatchSummaryFiles& operator=(const BatchSummaryFiles&) = delete;
};

// ---------------------------------------------------------------------------
// Reference table
// ---------------------------------------------------------------------------
//
// The analyses cite the published source of each method by a citation key;
// the table turns a key into a short citation text (authors and year), and
// References writes that text into the result document, as HTML italics or
// as an XML <Reference> element depending on xmlOutput.

// Writes one citation, or one citation of a run, into the result document.
// An object exists only to run one of its constructors.
class References {
  public:
    // The citation text of `key`, or an empty text when the table has no
    // such key. Keys are compared whole and with their letter case.
    static my_string get_reference(my_string key);

    // A single citation: "Reference: " followed by the text in italics (HTML)
    // or, in XML, in a <Reference> element between a closed and a reopened
    // data element.
    References(std::ostream& out, const my_string& key);

    // One citation of a run: position 0 for the first, 1 for each middle one
    // and 2 for the last. In XML the data element is closed before the first
    // and reopened after the last, and any other position writes nothing; in
    // HTML every position writes one indented line.
    References(std::ostream& out, const my_string& key, int position);
};

// The keys the analyses cite, grouped by the section that cites them; a run
// of citations is listed in the order it is written, and each key has its
// row in the reference table.
namespace CitationKeys {

// Standard diversity indices (DNA, RFLP and standard data): one citation.
inline constexpr const char* StandardDiversity = "Nei_M_1987";

// Standard diversity indices of microsatellite samples: a run of two, the
// standard indices, then the Garza-Williamson index.
inline constexpr const char* MicrosatStandardDiversity[] = {"Nei_M_1987", "Garza_JC_2001"};

// Molecular diversity indices of every data type: a run of five, the two
// sources of the mean number of pairwise differences and of its variance,
// then gene diversity, theta(Hom) and theta(k).
inline constexpr const char* MolecularDiversity[] = {"Tajima_F_1983", "Tajima_F_1993", "Nei_M_1987",
                                                     "Zouros_E_1979", "Ewens_WJ_1972"};

// Mismatch distribution and its expansion fits: a run of five.
inline constexpr const char* MismatchDistribution[] = {"Li_WH_1977", "Slatkin_M_1991a", "Rogers_AR_1992",
                                                       "Harpending_H_1994", "Rogers_AR_1995"};

// Haplotype frequency estimation: a run of five, the last one the source of
// the Gibbs sampler of gametic phase.
inline constexpr const char* HaplotypeFrequencies[] = {"Dempster_AP_1977", "Clark_AG_1990", "Long_JC_1995",
                                                       "Weir_BS_1996", "ZWB_Ref"};

// The EM estimation of haplotype frequencies of one sample: one citation.
inline constexpr const char* EMHaplotypeFrequencies = "Long_JC_1995";

// The Gibbs phase section of one sample: one citation, under this key.
inline constexpr const char* GibbsGameticPhase = "ZWB_Ref";

// Pairwise linkage disequilibrium: a run of three, the coefficient D', the
// exact test of haplotypic data and the likelihood-ratio test of genotypic
// data with unknown phase.
inline constexpr const char* LinkageDisequilibrium[] = {"Lewontin_RC_1964", "Slatkin_M_1994b",
                                                        "Weir_BS_1996"};

// Hardy-Weinberg exact test by Markov chain: a run of two.
inline constexpr const char* HardyWeinberg[] = {"Levene_H_1949", "Guo_SW_1992"};

// Tajima's test: a run of two, the test, then the coalescent simulation of
// its null distribution.
inline constexpr const char* TajimaTest[] = {"Tajima_F_1989", "Hudson_RR_1990"};

// Ewens-Watterson homozygosity test and Slatkin's exact test: a run of five.
inline constexpr const char* EwensWattersonTests[] = {
    "Ewens_WJ_1972", "Watterson_GA_1977", "Watterson_GA_1978", "Slatkin_M_1994a", "Slatkin_M_1996"};

// Chakraborty's test: one citation.
inline constexpr const char* ChakrabortyTest = "Chakraborty_R_1990";

// Fu's Fs test: one citation.
inline constexpr const char* FuFsTest = "Fu_YX_1997";

// The project's distance matrix between haplotypes: a run of seven, the
// Jukes-Cantor distance, gamma-corrected distances, rate variation among
// sites, then the Tamura, Kimura two-parameter, Tajima-Nei and Tamura-Nei
// distances.
inline constexpr const char* DistanceMatrix[] = {"Jukes_TH_1969", "Jin_L_1990",    "Yang_Z_1993",
                                                 "Tamura_K_1992", "Kimura_M_1980", "Tajima_F_1984",
                                                 "Tamura_K_1993"};

// Minimum spanning tree between haplotypes (Prim's algorithm), of a sample
// and of the project: one citation.
inline constexpr const char* MinimumSpanningTree = "Prim_RC_1957";

// Every AMOVA table: a run of three, the F-statistics estimator, the
// analysis of molecular variance, then a general account of both.
inline constexpr const char* Amova[] = {"Weir_BS_1984", "Peakall_R_1995", "Weir_BS_1996"};

// Pairwise divergence times allowing for unequal population sizes: one
// citation.
inline constexpr const char* DivergenceTimes = "Wakeley_J_1997";

// Pairwise coancestry coefficients, -ln(1-FST): one citation.
inline constexpr const char* CoancestryCoefficients = "Reynolds_J_1983";

// Slatkin's linearised FST, FST/(1-FST): one citation.
inline constexpr const char* SlatkinLinearisedFst = "Slatkin_M_1995";

// Exact test of population differentiation: a run of two.
inline constexpr const char* ExactDifferentiationTest[] = {"Raymond_M_1995", "Goudet_J_1996"};

// Genotype assignment: a run of two.
inline constexpr const char* GenotypeAssignment[] = {"Paetkau_D_1995", "Waser_PM_1998"};

// Scan for loci under selection: a run of two, the finite island model, then
// the hierarchical island model.
inline constexpr const char* SelectionScan[] = {"Beaumont_MA_1996", "Slatkin_M_1991b"};

} // namespace CitationKeys
