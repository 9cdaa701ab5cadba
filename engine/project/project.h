// One batch's project: the data of the project being run and the settings of
// the run. One object serves a whole batch of projects: the batch driver
// creates it, every run fills it from a project file and empties it again.
//
// Its methods lie with the subsystem each belongs to:
//   project/project.cpp         construction, emptying, file names, the
//                               structure check, the allele vectors of the
//                               haplotype list, save_associated_set
//   project/project_reader.cpp  newOpen, the reader of the project file
//   run/project_run.cpp         run, the run of one project in its steps
//   run/project.cpp             the passes' work: make_run_possible,
//                               eliminate_redond_haplodef, poolSamplesInGroups,
//                               assign_genotypes, summary_statistics_rows,
//                               GenStructCalculations, calc_dist_matrix, the
//                               scan for loci under selection
//   run/project_pages.cpp       the pages of the result: New_print_html_* and
//                               the older page writers
#pragma once

#include <cstddef>
#include <iosfwd>

#include "../amova/amova.h"
#include "../comparisons/mantel.h"
#include "../datamodel/alldb.h"
#include "../datamodel/hapldb.h"
#include "../settings/settings.h"
#include "dmat.h"
#include "profile.h"

class Samples;
class Structure;
class Population;
class PopGenetics;
class cleaner;
// The mutation model of the coalescent simulator (demography/genealgy.h).
enum Mut_Type : int;

class Project {
  public:
    Project();
    ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // Empties the per-run data at the end of a run (and on its failure paths).
    void clean();
    // The result document, backup file and result folder names derived from
    // settings::input_file.
    void build_res_bac_names();
    // Writes the line "error" into "qel_pro.txt" in the core directory.
    static void print_error_message();
    // 1 when the genetic structure can carry an AMOVA; warns otherwise.
    int IsAmovaStructure();
    // Builds the allele vector of every haplotype definition against db;
    // with `missing_only`, only of the definitions that hold none yet.
    void build_all_vectors(TAlleleDB& db, bool missing_only = false);
    const my_string& title() const { return profile.Title; }
    static void convertMicrosatToNumberOfRepeats();

    // Reads the project file named by settings::input_file (the working copy)
    // into the project: 1 when it was read and every required keyword was
    // met, 0 otherwise (reported). When that file is the copy `working_copy`
    // made, messages name the lines of the user's project, and the files the
    // project names after EXTERN are read through the same cleaning.
    int newOpen(const cleaner* working_copy = nullptr);

    // The older section-seeking reader of the project file named by
    // settings::input_file (the format translator's): the [Profile] section,
    // then at most four sub-sections after [Data] in any order, each read by
    // its class's older reader. The profile is not reset first: what the file
    // does not give keeps its value. 1 when the file was read to its end, 0
    // otherwise (reported); what was read up to a refusal stays.
    int open();
    // Explore mode: from the profile, the sample names and the groups of the
    // project named by settings::input_file, writes "groups.txt" and
    // "samples.txt" into the working directory and the profile summary
    // "qel_pro.txt" into `directory` (empty or ending with its separator).
    // 1 explored, 0 otherwise (reported; qel_pro.txt is then not written).
    int explore(const char* directory);
    // Writes the project into the back-up file of the run settings when the
    // writer flag is set; 1 (also when the flag is clear), 0 when the file
    // cannot be written.
    int write();
    // Creates (or empties) the file at path.
    static void create_qep_example(const char* path);

    // Runs every analysis of the project named by settings::input_file and
    // writes its result document: 1 when the run reached its end (also when
    // stopped by the user), 0 when the project could not be read or prepared
    // or the per-sample analyses of a pass could not run.
    int run();
    // Checks the requested tasks against the data (removing those the data
    // cannot support, with their log lines) and builds the allele vectors and
    // pseudo-haplotypes the analyses need; 0 when the run cannot go on.
    int make_run_possible();
    // Lists the haplotypes shared among samples from a distance matrix
    // between the definitions and, when asked, merges identical ones.
    int eliminate_redond_haplodef();
    // Genotype assignment of the current samples' individuals to the
    // samples; the assignment treats every phase as unknown.
    void assign_genotypes();
    // The summary-statistics table's rows of the pass that ended.
    void summary_statistics_rows();
    // The genetic-structure pass of the run on the current samples.
    void GenStructCalculations(std::ostream& document);
    // One AMOVA of structure G over samples S with the distances D between
    // the haplotypes of H, into record R: the samples are numbered for it
    // and the haplotypes tied to the rows of D first. 1 when the analysis
    // ran to its end, 0 when it was refused or failed.
    int AMOVA(DistMat& D, Haplo_DB& H, Samples& S, Structure& G, TAlleleDB& B, amova_results* R);
    // The scan for loci under selection, and the run's section around it
    // (run/selection_scan.cpp).
    void detectSelectedLociFromFSTHetComparison(bool hierarchical_island_model);
    void selection_scan_section(std::ostream& document);
    // Each sample's expected heterozygosity per locus, averaged over the
    // members of the structure weighted by their gene copies, into the
    // loci of the project's allele data base.
    void computeMeanHeterozygosityOverSamplesInStructure(Samples const& samples, Structure const& structure);
    // One simulated locus under the finite island model (num_demes demes)
    // or the two-level model, made in the empty set `simulated` with the
    // sample names and sizes of `observed` (of the members of `given`, group
    // by group): its genealogy, its mutations and its samples, whose
    // haplotype definitions go to `list` and whose allele data base is
    // `alleles` (not read). It touches nothing else, so that loci are made
    // side by side, one a thread, each from the thread's current random
    // stream. The number of mutations placed, or -1 when no genealogy was
    // built.
    static int simulateSample(Samples& simulated, Haplo_DB& list, TAlleleDB* alleles, double const& theta,
                              int const& nsites, Mut_Type const& type, double const& gamma, double const& b,
                              double const& fraction, double const& ts_ratio, int const& bounded, double const& fst,
                              const Samples& observed, int num_demes, bool genotypic);
    static int simulateSample(Samples& simulated, Haplo_DB& list, TAlleleDB* alleles, double const& theta,
                              int const& nsites, Mut_Type const& type, double const& gamma, double const& b,
                              double const& fraction, double const& ts_ratio, int const& bounded, double const& fst,
                              double const& fct, const Samples& observed, const Structure& given,
                              int demes_per_group, int groups, bool genotypic);
    // What the scan changes and puts back.
    struct ScanState;
    // The distance matrix between the project's haplotype definitions, with
    // distance method `method` and gamma shape `gamma`, computed on a work
    // sample of the project's data type holding one entry per definition;
    // 1 when computed.
    int calc_dist_matrix(const int& method, const double& gamma);
    // The distance matrix between the haplotypes that the genetic-structure
    // pass computed, with the haplotype list it refers to
    // (PrintDistanceMatrix), and the minimum spanning tree and network
    // between those haplotypes (PrintMinSpannNetworkGlob). Nothing when the
    // matrix does not cover the haplotype list one row per definition.
    void print_distance_matrix();
    // The usable loci of the work sample's distance computation, and the
    // file "MissDataPerLocus.txt" of its missing-data fractions beside the
    // result document.
    void usable_loci_report(const PopGenetics& work);
    // The distances between the definitions of `list`, as calc_dist_matrix
    // computes them between the project's haplotypes, without the
    // usable-loci report: the report and its file describe the project's
    // haplotypes (the locus-by-locus AMOVA computes one list per locus).
    int calc_dist_matrix(Haplo_DB& list, const int& method, const double& gamma);
    // Both of the above; `report` writes the usable-loci report.
    int distances_between(Haplo_DB& list, const int& method, const double& gamma, bool report);
    // The AMOVA of every polymorphic locus alone, its table in the result
    // document with the average over loci, and ten statistics per locus in
    // the allele data base (-2 for a locus that could not be analysed). The
    // project's distance matrix is the same afterwards.
    void LocusByLocusAMOVA(std::ostream& document);
    // The distance method that measures one locus alone (the loci of the
    // locus-by-locus AMOVA and the simulated loci of the scan): the number
    // of differences for sequences and restriction sites, whose other
    // distances have no meaning between the alleles of a single locus
    // (Jukes and Cantor's is undefined between two one-site sequences that
    // differ); `method` for other data.
    static int one_locus_distance_method(int method);
    // The AMOVA indices of the samples of S: the members of G group by
    // group, then the other samples in set order.
    static void number_samples_for_amova(Samples& S, Structure& G);

    // The group-level pass's data: one pooled sample per group of `structure`
    // ("Group1", "Group2", ...) appended to `pooled`, and a flat structure of
    // one group holding them ("Pooled flat structure").
    void poolSamplesInGroups(const Samples& source, const Structure& structure, Samples& pooled,
                             Structure& flat);

    // Writes the run's settings next to the project file: the project path
    // with ".qes" in place of its extension, kept in SettingsFileName.
    void save_associated_set();

    // Pages of an HTML result (written by the result framing).
    // The frame page and the tree page; the argument is not used.
    void New_print_html_frames_output(bool unused = false);
    // The head of the result document, XML when xml is set, else HTML.
    void New_print_html_results_header(bool xml);
    // The tail of the result document; the first argument is not used.
    void New_print_html_results_footer(bool unused, bool xml);
    // Nothing: the navigation script's head is written by the run.
    void New_print_js_header(bool unused = false);
    void print_js_header();

    // The older page writers, with absolute file addresses; no run uses them.
    void print_html_frames_output();
    void print_html_results_header();
    void print_html_results_footer();

    // The [Profile] section of the current project.
    ProfileSettings profile;
    // The [[HaplotypeDefinition]] list; owns the haplotype definitions.
    Haplo_DB haplotypes;
    // The distance matrix between haplotypes, read or computed.
    DistMat distance_matrix;
    // The samples and the genetic structure; owned. The group-level pass
    // swaps in pooled copies and restores these pointers.
    Samples* samples;
    Structure* structure;
    Mantel mantel;
    // The allele data base of the haplotype list's allele vectors.
    TAlleleDB alleles;
    // A sample built only while a distance matrix is computed.
    Population* temporary_sample;
    // Processor clock (ms) at the start of the run, and the last run's time.
    int start_clock;
    int run_time;
    int allele_vectors_built;
    int phenotypes_converted;
    // Runs of the batch so far; printed in the run banners.
    int run_counter;
    int writer_flag;
    int distance_matrix_computed;
    // The usable loci (sites) of the distances the project computed last
    // between the haplotypes of its DNA, RFLP, microsatellite or standard
    // data; -1 when it computed none.
    int distance_usable_loci = -1;
    // Set by the batch driver before a run; the run refuses to start without it.
    int project_valid;
    // Every parameter of the run; its first member is the stop flag.
    settings Settings;
    // Set while the scan for loci under selection reuses the genetic-structure
    // computations on simulated data; the scan sets Settings.SelectionScanRunning
    // with it. The pass is then quiet.
    bool inSelectionScan;
    amova_results amova;
};

// Directive readers: one token, lower-cased, into destination (of `size`
// bytes, cut to fit); 1 while the stream is still good. And a long integer,
// -1 when none can be read.
int read_directive_my_string(std::istream& in, char* destination, std::size_t size);
long read_directive_value(std::istream& in);
