// The sample set of a project: its data-type samples in file order, with its
// own copy of the profile. Its methods are in project/sample.cpp, but for the
// per-sample analysis loop of a pass (compute_stuff) in run/project.cpp, the
// summary tables across samples in sumstats/summary_tables.cpp and the work total of a run (evaluate_work) in
// run/work_estimate.cpp; typed_sample is defined with the data-type classes.
#pragma once

#include <fstream>
#include <iosfwd>

#include "../datamodel/hapldb.h"
#include "../datamodel/popbase.h"
// The set holds its coalescent tree by value; genealgy.h needs nothing above
// the foundation, so no higher subsystem comes in with it.
#include "../demography/genealgy.h"
#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "dmat.h"
#include "profile.h"

class settings;
class Project;
class Structure;
class line_counter;

class Samples {
  public:
    Samples();
    ~Samples();
    Samples(const Samples&) = delete;
    Samples& operator=(const Samples&) = delete;

    // Deletes every sample and empties the list; when the set's tree has
    // tips, the simulator's per-site hit counters are emptied too.
    void clean();

    // Reads the [[Samples]] section from the line after its header: one
    // data-type sample per SampleName/SampleSize/SampleData block. `line`
    // counts the project's lines; on return `current` holds the line that
    // ended the section. The three flags are set when their keyword is met.
    // Data files named after EXTERN are read through the cleaning of the
    // working copy, whose blanks stand for `external_separator` (0 for none).
    // 1 read, 0 when the project cannot be read further.
    int NewReadSamples(std::ifstream& in, ProfileSettings& project_profile, Haplo_DB& haplotypes,
                       line_counter& line, my_string& current, bool& name_seen, bool& size_seen,
                       bool& data_seen, char external_separator = 0);

    // Points every sample at the project's allele data base.
    void init_all_pointers(TAlleleDB* alleles);
    // The candidate haplotypes of every sample's phenotypes.
    void build_all_vectors(const char& separator);
    // Phenotypes of known phase become haplotype entries, in every sample.
    void phen_to_gam(Haplo_DB* haplotypes, ProfileSettings* profile, settings* s);
    // Estimated haplotypes become entries of every sample's own list.
    void h_pop_db_to_gam(Haplo_DB* haplotypes);
    // DNA data only: upper-cases the gene-copy texts (genotypic data) or the
    // contents of the entries' definitions. An empty sample stops it with
    // error 68.
    void convert_dna_upper();
    // DNA and RFLP data with a locus separator: removes blanks, tabs and the
    // separator from the same texts, then the separator becomes 0. An empty
    // sample stops it with error 68 and keeps the separator.
    void rm_separators();
    // 1 when the samples are usable: each has data (68) with the same number
    // of loci in every entry or phenotype (70, 69) and in every sample (71).
    // Entries and phenotypes missing at every locus are dropped and the
    // sample sizes lowered, unless keep_untyped is set.
    int verify_data();
    // The work total of a run for the progress display: the samples' own
    // units and those of the genetic-structure analyses, each the term of
    // its analysis.
    void evaluate_work(settings& s);
    // Groups the project's haplotypes into classes at distance 0 in d and
    // writes each class's absolute and relative frequencies in every sample.
    // Leaves the stream right-aligned with precision 3.
    void print_out_haplo_cl(std::ostream& out, DistMat& d, Haplo_DB& haplotypes);
    // Merges, inside each sample, the entries of haplotypes of one class
    // (classes[row]) that lie at distance 0 in d, into the first of them.
    void IdentifyIdenticalHaplotypes(std::ostream& out, const DistMat& d, Haplo_DB& haplotypes,
                                     const int* classes);
    // The path of an external file the project names: an absolute name as
    // given, any other inside the project folder of the run.
    my_string& build_ext_name(my_string& dst, const my_string& file_name) const;

    // The older token-by-token reader of the [[Samples]] section, from the
    // line after its header: exactly NbSamples blocks, each SampleName, then
    // keywords up to SampleData and its data between braces or in an
    // EXTERN file. 1 when every block was read, 0 otherwise (reported); the
    // samples read stay.
    int Read(std::istream& in, ProfileSettings& project_profile, Haplo_DB& haplotypes);
    // Explore mode: writes NbSamples and the first NbSamples names found on
    // lines holding "samplename" (lower-cased) into "samples.txt" of the
    // working directory. 0 when the lines run out first.
    int explore(std::istream& in, const ProfileSettings& project_profile);

    // Geography of the samples: x is the longitude and y the latitude in
    // degrees, or plain grid coordinates.
    // Rescales every sample's coordinates to [0, 1], the bounds taken over
    // the samples and 0; a line per sample goes to the log.
    void normalize_coord();
    // (x - lo) / (hi - lo); 0 for a range of zero width.
    static double normalize_data(double x, double lo, double hi);
    // City-block distances into geographic_distances, then "dgeo.txt".
    void calc_geo_dist_on_grid();
    // Great-circle distances in kilometres into geographic_distances, then
    // "dgeo.txt".
    void calc_geo_dist();
    void read_geo_dist();
    void read_gen_dist();
    // Whether the line through (x1, y1)-(x2, y2) meets the line through
    // (x3, y3)-(x4, y4) inside the bounding box of the second segment.
    static int intersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4);

    // The per-sample analysis loop of a pass: every sample's analyses in
    // turn, with the Gibbs phase output around them, then the summary tables
    // across the samples. 1, or 0 when the settings ask for more phase
    // projects than can be written (no sample is analysed then); a phase
    // folder that cannot be made costs only the phase projects.
    int compute_stuff(Project* project, settings& s);
    // The summary tables across the samples of the set (defined with the
    // summary statistics, sumstats/summary_tables.cpp).
    void WriteSummaryStatistics(Project* project, settings& s);
    // DNA data with transitions counted: each sample's substitution sites
    // that no other sample of the set shows.
    void computeNumPrivateSubstSitesPerPop(settings& s);
    // The site-frequency spectra of the set's samples as ".obs" files of the
    // results folder (sumstats/sfs.cpp).
    void computeAndOutputSFS(settings& s);
    // Every sample's allele frequencies, locus by locus, as plain text tables
    // (sumstats/allefreq.cpp).
    void computeAndOutputAlleFreqPerPop(settings& s);

    // The samples of `structure` restricted to locus `locus` (from 0),
    // appended to this empty set as plain samples whose entries point to
    // one-allele definitions of `one_locus` (found by allele name, or
    // appended as "h0", "h1", ...); genotypic data also get one entry per
    // gene copy. Missing alleles are left out, with the individual level the
    // whole individual. 0 when a sample has no gene copy left at the locus
    // (warning 208) or a haplotype has no such locus.
    int build_one_loci_sample(int locus, Samples* source, Structure* structure, Haplo_DB* one_locus);
    // One AMOVA of this set over the structure of `project`, with the
    // distances between the definitions of `list` computed for it: its FST.
    double minimalAMOVA(Haplo_DB& list, Project& project);

    // Writes the anchor of a section summarising a computation over the whole
    // set into the result document and a document entry of the given level
    // linking to it into the navigation script. The anchor name is the run's
    // time stamp, "_", "gr_comp_sum_" (pooled set) or "comp_sum_", and tag.
    void print_computation_anchor(int level, settings& s, const my_string& tag, const my_string& title);

    // Simulated sample sets of the scan for loci under selection (defined
    // with the scan, comparisons/selection_samples.cpp).
    //
    // Mutations on the set's last genealogy: one SNP on a branch drawn by
    // its length (two- and four-state models, derived allele at least
    // MinDafFreq of the profile's settings when possible), else a Poisson
    // number of mean mu per unit of branch length. Returns the count.
    int* sprinkle_mutations(double const& mu, int const& nsites, Mut_Type const& type, double const& gamma,
                            double const& b, double const& fraction, double const& ts_ratio,
                            int const& bounded);
    // Appends one typed sample per observed sample (per member of the
    // structure's groups, group by group) made from the tips of the set's
    // genealogy in that order: haplotypes added to `haplotypes` (haplotypic
    // data) or individuals of consecutive tips (genotypic data). Stops at
    // error 210 (too many states) or 147 (tips not adding up).
    void readPopDataFromSims(Samples const& observed, Haplo_DB& haplotypes, TAlleleDB* alleles,
                             Mut_Type const& model, bool genotypic);
    void readPopDataFromSims(Samples const& observed, Structure const& structure, Haplo_DB& haplotypes,
                             TAlleleDB* alleles, Mut_Type const& model, bool genotypic);
    // Appends locus locusIndex of the simulated set to this set's
    // individuals: on the first call this set takes plain copies of the
    // simulated samples, their gene copies paired into individuals.
    void addLocus(Samples const& simulated, int locusIndex, int lociPerPass, bool genotypic);

    // The project profile as it stood when the samples were read.
    ProfileSettings profile;
    // The samples, each a data-type sample; owned.
    MY_TIArrayAsVector<Population> samples;
    my_string text;
    // Geographic distances between the samples, and a second matrix.
    DistMat geographic_distances;
    DistMat second_distances;
    int number_of_distinct_haplotypes;
    // Set for the pooled sample set of the run's group-level pass, whose
    // samples are the pooled groups; clear for a project's own sample set.
    bool pooled;
    // A run leaves out the gene copies missing at every locus; a translation
    // keeps them, for the file it writes holds every gene copy of its source.
    bool keep_untyped = false;
    // The number of sample blocks that the older reader (Read) reads in
    // place of the profile's NbSamples; -1 for NbSamples. A translation reads
    // the blocks that the run's reader found, which reads every block of the
    // section whatever NbSamples declares.
    int blocks_to_read = -1;
    // Genealogies simulated for the set.
    TTree tree;
    int last_mutation_result;

  private:
    // The data of a block after SampleData, then the closing brace.
    int read_sample_data(std::istream& in, Population& work, Haplo_DB& haplotypes);
    // geographic_distances re-made for the samples and filled with the
    // distance of each pair, then written to "dgeo.txt".
    void fill_geographic_distances(double (*distance)(const Population&, const Population&));
    // "dgeo.txt" in the working directory: a heading and the lower triangle
    // of geographic_distances, one value per line.
    void write_geographic_distances() const;
};

// The sample of the current data type (ProfileSettings::DataType) built from
// a plain sample; the caller owns it. Defined with the data-type classes
// (datatypes/typed_sample.cpp), which the project's readers do not include.
Population* typed_sample(const Population& plain);

// Callbacks of a samples-section writer; `stream` is an std::ostream. Print
// writes the sample as a block (SampleName, SampleSize, SampleData), PrintName
// its name alone.
std::ostream& Print(Population& p, void* stream);
std::ostream& PrintName(Population& p, void* stream);

// "\n\t[[Samples]]\n\n", every sample as a project block, "\n\n": the
// section of a project file, its texts as they are.
std::ostream& operator<<(std::ostream& out, Samples& s);
