// Settings and output services: the settings of a run with their file, the
// progress state, the numbered-message reporter with its log file, the
// results folder of a project and the plain-message stream.
#pragma once

#include <atomic>
#include <fstream>
#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../foundation/platform.h"
#include "settings_reporter.h"

class Samples;
class Structure;
class DistMat;
class Haplo_DB;
class TAlleleDB;
class TriMat;

// The results folder of a project: its path without the extension of its
// file name, followed by ".res/".
my_string results_folder_of(const my_string& project_path);

// Makes the results folder of a project and stores that folder in
// results_dir. Returns 1 on success. When the project cannot be read, or the
// folder cannot be made or written or its name is held by a file or a link
// (reported on the console), it writes the failure note (write_failure_note)
// and returns 0, leaving results_dir as it was.
int create_log_dir(const char* core_dir, const char* project_path, my_string& results_dir);

// Writes the line "error" into "qel_pro.txt" in core_dir (which ends with a
// separator): the note by which a front end learns that a project failed.
void write_failure_note(const char* core_dir);

// A value that the front end's window thread reads while the engine's worker
// thread writes it, without locks: relaxed atomic loads and stores.
template <class T> class Relaxed {
  public:
    Relaxed(T value = T()) : value_(value) {}
    Relaxed(const Relaxed& other) : value_(other.load()) {}
    Relaxed& operator=(const Relaxed& other) {
        store(other.load());
        return *this;
    }
    Relaxed& operator=(T value) {
        store(value);
        return *this;
    }
    Relaxed& operator+=(T amount) {
        value_.fetch_add(amount, std::memory_order_relaxed);
        return *this;
    }
    Relaxed& operator++() { return *this += T(1); }
    T operator++(int) { return value_.fetch_add(T(1), std::memory_order_relaxed); }
    operator T() const { return load(); }
    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T value) { value_.store(value, std::memory_order_relaxed); }

  private:
    std::atomic<T> value_;
};

// Bits of the task mask TaskNumber: which analyses a run performs.
enum TaskBit {
    TASK_STANDARD_INDICES = 1,
    TASK_MOLECULAR_DIVERSITY = 2,
    TASK_MISMATCH = 4,
    TASK_HAPLOTYPE_FREQUENCIES = 8,
    TASK_LINKAGE_DISEQUILIBRIUM = 16,
    TASK_HARDY_WEINBERG = 32,
    TASK_TAJIMA = 64,
    TASK_EWENS_WATTERSON = 128,
    TASK_CHAKRABORTY = 256,
    TASK_AMOVA = 512,
    TASK_PAIRWISE_FST = 1024,
    TASK_PAIRWISE_DISTANCES = 2048,
    TASK_ALLELE_VECTORS_ONLY = 4096,
    TASK_EXACT_TEST_DIFFERENTIATION = 8192,
    TASK_FU_FS = 16384,
    TASK_GENOTYPE_ASSIGNMENT = 32768,
    TASK_MANTEL = 65536,
};
// Any per-sample analysis (bits 1 to 256 and 16384).
constexpr int TASKS_PER_SAMPLE = 0x41FF;
// Any genetic-structure analysis (AMOVA, pairwise distances, exact test, Mantel).
constexpr int TASKS_STRUCTURE = 0x12600;
// AMOVA, pairwise distances or Mantel.
constexpr int TASKS_AMOVA_DISTANCES_MANTEL = 0x10600;

// Every parameter of the computations of one run, read from the settings file,
// and the run-time members the run driver fills for each project. One object
// lives in the batch's project and is passed by reference to every analysis;
// the static members hold the process-wide progress state.
class settings {
  public:
    settings();
    ~settings();
    settings(const settings&) = delete;
    // Copies every setting and run-time member except StopFlag, ResultFile and
    // SelectionScanRunning. The phase-output names are copied; the target gets
    // phase-output streams of its own, not opened (a file stream cannot be
    // shared or duplicated).
    settings& operator=(const settings& other);

    // Sets every member to its default (the front end's "restore defaults").
    void reset_initial_values();
    // The four file names of the AMOVA null distributions, from ResultFileName.
    void build_sigm_histo_f_name();
    void buildFilenamesFromCurrentProjectName(const char* project_path);

    // Reads the settings file; 1 on success, 0 (reported) when it cannot be
    // read or when it holds a value the run cannot hold: an integer beyond the
    // int range, or a count (of steps, permutations, replicates, samples)
    // that is not a whole number within its limits. Every refused value is
    // reported with message 55 and a log line naming its key, the value and
    // the range allowed; its member is left as it was. One log line lists
    // the number keys that the file lacks (they read as 0), one the lines
    // whose key is none of the reader's.
    int read_settings(my_string& path);
    // Writes every setting, with the comments that document each key, into
    // the settings file `path` (replacing it); 1 on success, 0 (reported) when
    // the file cannot be written.
    int print_settings(my_string& path);

    // The block "Settings used for Calculations" of the result document: the
    // general settings and every active task with its parameters.
    void print_pretty_settings(std::ostream& out);
    // The name of distance method `method` for the current data type and a
    // line end; nothing for a method the data type does not have.
    std::ostream& print_distance_method(std::ostream& out, int method);
    // The table of linkage disequilibrium between the n loci (numbers
    // locus_numbers, in table order) into ResultFile: P values or "+"/"-"
    // marks by PrintFlagHistogramLD. Always 1.
    int print_diseq_table(const TriMat& p_values, int n, const int* locus_numbers);

    // Reports progress: the console build prints the percentage done and the
    // status text when the line changes; the front end's build turns a
    // terminate request of its worker thread into StopFlag.
    void print_message();
    void print_info(const char* text);
    // Copies text into the status line `message` (cut to its size).
    static void set_message(const char* text);

    // The most replicates whose results go to files or folders of their own:
    // the sampled-phase projects of the Gibbs sampler (GibbsNumSamples, one
    // file each besides the file of modal phases) and the bootstrap folders of
    // the site-frequency spectra (NumBootSFS). Six digits, as many as the
    // front end's field for the number of phase files takes.
    static constexpr int max_replicate_outputs = 999999;

    // The files of the Gibbs sampler's phase output: n streams and their names.
    void create_phase_outputs(int n);
    void release_phase_outputs();

    // Set to 1 when the user stops the computation; every long loop tests it
    // after its progress call and returns.
    Relaxed<int> StopFlag;
    // The open result document of the current project; not owned.
    std::iostream* ResultFile;
    // copy of the current project's genotypic-data flag, set by the run driver before the analyses
    int ProjectGenotypicData;
    // copy of the current project's gametic-phase-known flag, set by the run driver; written to the
    // settings file under the key GameticPhaseIsKnown
    int ProjectGameticPhase;
    // deprecated Hardy-Weinberg test choice (0 locus by locus, 1 haplotype as a locus when the phase is
    // known), replaced by TypeOfTestHW
    int HardyWeinbergTestType;
    // 1: perform the exact test of Hardy-Weinberg equilibrium
    int MakeHWExactTest;
    // steps of the Markov chain of the Hardy-Weinberg exact test
    int MarkovChainStepsHW;
    // burn-in steps of that chain
    int MarkovChainDememorisationStepsHW;
    // required precision of the Hardy-Weinberg P value (obsolete; kept at zero)
    double PrecisionOnPValueHW;
    // P value under which a Hardy-Weinberg test is flagged in a summary table (an integer)
    int SignificanceLevelHW;
    // 0 test association at the locus level, 1 at the haplotype level, 2 at both levels
    int TypeOfTestHW;
    // obsolete linkage-disequilibrium test choice
    int LinkageDisequilibriumTestType;
    // the pairwise linkage test of genotypic samples runs when this flag or MakeExactTestLD is set
    int LDTestEnabled;
    // 1: test linkage disequilibrium whatever the phase (exact test when the phase is known, likelihood-
    // ratio test when it is not)
    int MakeExactTestLD;
    // steps after burn-in of the linkage exact test, or number of permutations of the likelihood-ratio
    // test
    int MarkovChainStepsLD;
    // burn-in steps of the linkage exact test
    int MarkovChainDememorisationStepsLD;
    // P value of the last pairwise linkage test; written by the linkage routines, read by their callers
    double LastLDPValue;
    // required precision of the linkage P value (obsolete)
    double PrecisionOnPValueLD;
    // P value under which a linkage test counts as significant in the summary table
    double SignificanceLevelLD;
    // non-zero asks for the file of linkage results (LDDistanceFile); the linkage tests set it to 2
    // (unless it is 3) before writing their table, whose cells print_diseq_table chooses by it: 1 P
    // values, 2 "+"/"-" marks, other values none
    int PrintFlagHistogramLD;
    // number of EM runs from different initial conditions in the likelihood-ratio linkage test
    int InitialCondEMLD;
    // 1: compute the coefficients D and D' for all pairs of alleles (phase known only)
    int ComputeDvalues;
    // 1: compute standard diversity indices
    int ComputeStandardDiversityIndices;
    // distance between haplotypes: DNA 0 DIFF, 1 JUKES_CANTOR, 2 KIMURA_2P, 3 P_DIST, 4 TAJIMA_NEI, 5
    // TAMURA, 6 TAMURA_NEI; microsatellites 0 COUNT_DIFF (FST), 1 MICRO_SQR_DIFF (RST); standard data 0;
    // RFLP 0 RFLP_DIFF, 1 RFLP_P_DIST
    int DistanceMethod;
    // shape parameter of gamma-distributed mutation rates (DNA only)
    double GammaAValue;
    // bit set of theta estimators: 1 Theta(Hom), 2 Theta(S), 4 Theta(k), 8 Theta(pi)
    int ComputeTheta;
    // compute allele frequencies at all loci
    bool ComputeAllAlleleFreqs;
    // count missing data as an allele in allele frequencies instead of ignoring them
    bool ComputeMissDataFreq;
    // distance for the mismatch distribution (obsolete, always 0)
    int MismatchDistanceMethod;
    // gamma shape parameter for the mismatch distribution (obsolete, always 0)
    double MismatchGammaAValue;
    // bootstrap replicates of the demographic and spatial expansion fits
    int NumBootExpDem;
    // estimate the parameters of a pure demographic expansion
    bool MismatchDemogExp;
    // estimate the parameters of a spatial range expansion
    bool MismatchSpatialExp;
    // kind of range expansion (3: parameters Theta=2Nu, M=2Nm, tau=2Tu)
    int MismatchSpatialExpNumParams;
    // print the distance matrix between haplotypes of each sample
    int PrintHaplDistMat;
    // same meaning as PrintHaplDistMat; when present in the file its value also becomes PrintHaplDistMat
    int PrintPopDistMat;
    // EM runs from different initial conditions
    int InitialConditionsEM;
    // maximum EM iterations per run
    int MaximumNumOfIterationsEM;
    // consider recessive alleles in homozygotes
    int RecessiveAllelesEM;
    // drop monomorphic loci from the haplotypes (obsolete, kept at zero)
    int CompactHaplotypeDataBaseEM;
    // bootstrap replicates for the standard deviations of the EM haplotype frequencies
    int NumBootstrapReplicatesEM;
    // EM initial conditions in each bootstrap replicate
    int NumInitCondBootstrapEM;
    // derived by the reader: 1 when ComputeAllAllelesEM or ComputeAllHaplotypesEM is set, else 1 when
    // GibbsInferGamPhase is set, else 0; the per-sample drivers run EM and Gibbs estimation only when it
    // is set
    int EstimateGameticPhase;
    // estimate all two-locus haplotype frequencies
    int ComputeAllSubHaplotypesEM;
    // EM convergence threshold on the sum of frequency differences between iterations
    double EpsilonValue;
    // smallest haplotype frequency listed in the results; its decimal logarithm gives the significant
    // digits of the output
    double FrequencyThreshold;
    // 1: analyses write their sections into the result document; the AMOVA code clears it while it re-runs
    // a sample's haplotype estimation without output, then sets it again
    int OutputResults;
    // the sample set being analysed; not owned
    Samples* CurrentSamples;
    // the genetic structure being analysed; not owned
    Structure* CurrentStructure;
    // the project's distance matrix; not owned
    DistMat* CurrentDistMat;
    // the haplotype list in use; not owned
    Haplo_DB* CurrentHaploList;
    // files of the AMOVA null distributions (".va" to ".vd")
    my_string SigmHistoFileA;
    // files of the AMOVA null distributions (".va" to ".vd")
    my_string SigmHistoFileB;
    // files of the AMOVA null distributions (".va" to ".vd")
    my_string SigmHistoFileC;
    // files of the AMOVA null distributions (".va" to ".vd")
    my_string SigmHistoFileD;
    // file of linkage-disequilibrium distances; the run driver sets it to the results folder followed by
    // "ld_dis.xl"
    my_string LDDistanceFile;
    // conventional F-statistics from haplotype frequencies only
    int ComputeConventionalFST;
    // compute FIS and the individual-level variance components
    int IncludeIndividualLevel;
    // compute a matrix of pairwise Euclidean distances for AMOVA
    int ComputeDistanceMatrixAMOVA;
    // distance method for that matrix (codes as DistanceMethod)
    int DistanceMethodAMOVA;
    // gamma shape parameter for AMOVA distances (0: homogeneous rates; DNA only)
    double GammaAValueAMOVA;
    // print the matrix of pairwise distances between haplotypes
    int PrintDistanceMatrix;
    // minimum spanning network per sample
    int PrintMinSpannNetworkPop;
    // minimum spanning network over all haplotypes of the structure
    int PrintMinSpannNetworkGlob;
    // test pairwise distances by permutations
    int TestSignificancePairewiseFST;
    // permutations for pairwise distances
    int NumPermutationsFST;
    // FST between all pairs of populations
    int ComputePairwiseFST;
    // delta-mu squared between all pairs of populations
    int ComputeDeltaMuSqr;
    // P value under which pairwise distances are reported as significant
    double FSTSignifLevel;
    // permutations of the Mantel test
    int NumPermMantel;
    // print pairwise FST values
    int PrintFstVals;
    // print Reynolds' coancestry distances
    int PrintConcestryCoeff;
    // print Slatkin's distances
    int PrintSlatkinsDist;
    // average pairwise differences between populations
    int PrintMissIntermatchs;
    // distances accounting for different population sizes
    int UnequalPopSizeDiv;
    // obsolete; significance testing is governed by NumPermutationsAMOVA
    int TestSignificanceAMOVA;
    // permutations for the AMOVA variance components
    int NumPermutationsAMOVA;
    // write the null distributions of AMOVA to their own files; the run driver overwrites it with the run
    // file's second flag
    int KeepNullDistrib;
    // AMOVA locus by locus
    int LocByLocAMOVA;
    // AMOVA over all loci at once, as for haplotypes
    int HaplAMOVA;
    // population-specific FST
    int PopSpecificFST;
    // population-specific FIS
    int PopSpecificFIS;
    // Markov-chain steps of the exact test of population differentiation
    int NumPermutPopDiff;
    // its burn-in steps
    int NumDememoPopDiff;
    // precision on the P value of that test; the chain stops early once the estimated standard deviation
    // falls below it (0: never; obsolete, kept at zero)
    double PrecProbPopDiff;
    // significance level of the differentiation table
    double SignLevelPopDiff;
    // print the table of significant differences
    int PrintHistoPopDiff;
    // run the FST-heterozygosity scan for loci under selection
    int DetectSelectedLoci;
    // simulate the null distribution under a hierarchical island model
    int UseHierarchicalIslandModel;
    // demes per group in the simulated island model
    int NumberOfDemesForFDist2;
    // groups in the simulated hierarchical model
    int NumberOfGroupsForFDist2;
    // coalescent simulations of the scan
    int NumberOfSimsForFDist2;
    // use a file of pre-simulated data
    int UseSimFileForFDist2;
    // name of that file
    my_string SimFileNameForFDist2;
    // low bound of the simulated heterozygosity (drawn uniformly; theta from Het = theta/(1+theta))
    double TargetHetLowBound;
    // high bound of the simulated heterozygosity
    double TargetHetHighBound;
    // minimum frequency of the simulated derived allele (ascertainment bias; diallelic markers only; 0 no
    // bias)
    double MinDafFreq;
    // iterative procedure for the scan
    int IterativeProcForFDist2;
    // perform the Ewens-Watterson neutrality test
    int EwensWattersonHomozygosityTest;
    // simulations of the infinite-allele neutrality tests
    int NumIterationsNeutralityTests;
    // coalescent simulations of the infinite-site neutrality tests
    int NumSimulFuTest;
    // no use in the engine
    int IsFontKnown;
    // no use in the engine
    int NbFrontSegments;
    // no use in the engine
    double SegmentLength;
    // no use in the engine
    int NumOfGroups;
    // no use in the engine
    int DiffusionMode;
    // no use in the engine
    int NbFrontPerm;
    // estimate haplotype frequencies with the EM algorithm
    int ComputeAllHaplotypesEM;
    // estimate all allele frequencies with the EM algorithm (useful with recessive alleles)
    int ComputeAllAllelesEM;
    // estimate the inbreeding coefficient together with the haplotype frequencies
    int EMEstimateInbreedingCoeff;
    // fixed inbreeding value used by the EM
    double EMInbreedingFixedVal;
    // use the zipper EM (two-locus frequencies first, then loci added one by one)
    int EMUseZipper;
    // window size of the zipper EM
    int EMWinSize;
    // add loci in random order in the zipper EM
    int EMLociRandOrder;
    // no use in the engine
    int EMInbreedingEachLocus;
    // merge identical phenotypes and update their counts before the EM
    int EMCheckPhenRedundancy;
    // no use in the engine
    int EMCompGamPhaseForAllInitConds;
    // number of random locus orders when EMLociRandOrder is 1
    int EMNumZipRandOrders;
    // site-frequency spectrum within populations
    int ComputePopSFS;
    // joint site-frequency spectrum between all pairs of populations
    int ComputeJointSFS;
    // joint multidimensional site-frequency spectrum
    int ComputeMultiSFS;
    // bootstrap replicates of the spectra
    int NumBootSFS;
    // estimate gametic phase and haplotype frequencies by the pseudo-Gibbs sampler of the ZWB algorithm
    int GibbsInferGamPhase;
    // write the individual gametic phases of every sample of the sampler as project files
    int GibbsOutputGamPhase;
    // burn-in steps of the sampler
    int GibbsBurnIn;
    // steps between two samples
    int GibbsSamplingInterval;
    // samples taken to build the posterior of the phases
    int GibbsNumSamples;
    // alpha of the Dirichlet prior of haplotype frequencies
    double GibbsAlphaInitValue;
    // window size handed to the sampler's individuals
    int GibbsWinSize;
    // epsilon weighting haplotypes similar to those possible for an individual (0.01 for SNPs, 0.1 for
    // microsatellites)
    double GibbsEpsilonValue;
    // gamma limiting the growth of the dynamic windows
    double GibbsGamma;
    // loci considered around each heterozygous site (0: heterozygous sites only; negative: all loci)
    int GibbsHetSiteInfluenceZone;
    // fraction of recombination steps around the focal heterozygous locus
    double GibbsPercentageOfRecSteps;
    // the results folder: the project directory, the project file name without extension, then ".res/";
    // the readers of the distance matrix, the Mantel matrices and the samples put it in front of the
    // external file names a project gives
    my_string ResultDirectory;
    // path of the result document (".htm" or ".xml")
    my_string ResultFileName;
    // the project path without extension followed by ".bac"
    my_string BackupFileName;
    // directory of the project file, with its final slash; the haplotype-list reader puts it in front of
    // an external file name, and some outputs are written there
    my_string ProjectDirectory;
    // path of the settings file written by Project::save_associated_set or named by the run driver
    my_string SettingsFileName;
    // the program directory with forward slashes, set by the run driver
    my_string ProgramDirectory;
    // a second copy of the result document path
    my_string ResultFileNameCopy;
    // the result path without its four-character extension, then "_tree.htm"
    my_string TreePageFileName;
    // the same base, then ".js" (the navigation script)
    my_string TreeScriptFileName;
    // the same base, then "_main.htm"
    my_string FramePageFileName;
    // "ftie4style.css" in ProgramDirectory, or beside the program when
    // ProgramDirectory lacks it
    my_string TreeStyleFileName;
    // "ftiens4.js" in ProgramDirectory, or beside the program when
    // ProgramDirectory lacks it
    my_string TreeMenuScriptFileName;
    // the run's start as "%d/%m/%y at %H:%M:%S" with blanks removed; anchor names of the result document
    // are built from it
    my_string RunTimeStamp;
    // the results folder followed by "Graphics/"
    my_string GraphicsDirectory;
    // the task mask: a sum of TaskBits
    int TaskNumber;
    // the current project's own allele data base, stored by the run preparation; not owned
    TAlleleDB* AlleleDataBase;
    // relative weight of deletions (DNA only)
    double DeletionWeight;
    // relative weight of transitions (DNA only)
    double TransitionWeight;
    // relative weight of transversions (DNA only)
    double TranversionWeight;
    // largest fraction of missing data at a locus for it to be used (AMOVA counts over all populations of
    // the structure, per-sample analyses per sample)
    double AllowedLevelOfMissingData;
    // value read from the settings file; obsolete, the project file's own flag prevails
    // (ProjectGameticPhase)
    int GameticPhaseIsKnown;
    // the run file's first flag for the project; 1: results are appended to existing result files, 0:
    // those files are rewritten
    int AppendResults;
    // 1: the result document is XML, 0: HTML; the run driver copies it into the process-wide XML flag
    int XMLOutput;
    // the front end runs the computations with the 64-bit console engine
    int qelecore64;
    // also compute summary statistics and tests for each group of the [Structure] section, pooling its
    // samples
    int ComputeSumStatsWithinGroups;
    // check the haplotype definitions by computing distances between all haplotypes
    int InferHaplotypeDefinitionFromDistanceMatrix;
    // search identical haplotypes within and between samples at the selected loci
    int EliminateRedondHaplodefs;
    // Set while the scan for loci under selection runs its own structure
    // analyses; the genetic-structure pass and the locus-by-locus AMOVA test it.
    bool SelectionScanRunning;
    // The phase files of the Gibbs sampler's output (GibbsNumSamples + 1 of
    // each), owned; created by the per-sample loop when GibbsOutputGamPhase is set.
    std::ofstream* PhaseOutputStreams;
    my_string* PhaseOutputFileNames;
    int NumPhaseOutputs;

    // Path of the current project file; the run replaces it with the working copy.
    static my_string input_file;
    // The current progress text, read by the front end's window thread.
    static constexpr int message_size = 400;
    static char message[message_size];
    // The last progress line printed by the console build.
    static my_string old_message;
    static Relaxed<double> global_work_done;
    static Relaxed<double> global_work_to_do;
    static Relaxed<int> num_proj_done;
    // Batch file listing the phase files written by the Gibbs output.
    static my_string gibbs_BatchFilename;
    // Asked by the front end's build of print_message whether the user told the
    // computation thread to terminate; the front end registers its own answer.
    static bool (*terminate_requested)();
};

// The data type of the current project (ProfileSettings::DataType) as its
// code: 0 DNA, 1 RFLP, 2 MICROSAT, 3 STANDARD, 4 FREQUENCY. The project
// profile that keeps it belongs to the project input, a higher subsystem,
// which defines this function with the profile; the settings summary names
// the distance methods by it.
int current_data_type();

// A hook for listening to the outside world during a computation; it does
// nothing and nothing calls it.
void Listen2World();

// The engine's own lookup of a key in a settings file (the console builds):
// the value of the first non-comment line whose key, before its "=", is
// exactly `key`, cut to the first `size` characters of the line. 1 when found,
// 0 with `returned` emptied otherwise. The section and the default are not used.
int GetPrivateProfileString(const char* section, const char* key, const char* default_text, char* returned,
                            int& size, const char* file_name);
// Writes one "key=value" line to `out` and flushes it; always 0.
int aWritePrivateProfileString(const char* key, const char* value, std::ostream& out);
// Reads nothing and answers 1; kept for the front end's signature.
int GetPrivateProfileSection(const char* section, char* returned, int& size, const char* file_name);
