// The engine's process-wide objects: the reporter, the profile defaults, the
// summary-statistics table, the core program directory, the names of the
// distance methods, and the batch summary files with their selection flags.
#pragma once

#include <fstream>

#include "../foundation/cstring.h"
#include "../sumstats/sumstat.h"
#include "settings.h"

// Defaults of the project profile: no haplotype list, recessive allele "null".
extern my_string UsedHaplListDefault;
extern my_string RecessiveAlleleDefault;
extern TSumStat SumStat;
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
extern std::ofstream *ofs_gen_div, *ofs_nuc_comp, *ofs_mol_div, *ofs_mismatch, *ofs_mismatch_sp3,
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
std::ofstream* summary_stream(int flag, std::ofstream* stream);

// Closes every summary file when a batch ends, on every path out of it.
class BatchSummaryFiles {
  public:
    BatchSummaryFiles() = default;
    ~BatchSummaryFiles() { close_all_global_streams(); }
    BatchSummaryFiles(const BatchSummaryFiles&) = delete;
    BatchSummaryFiles& operator=(const BatchSummaryFiles&) = delete;
};
