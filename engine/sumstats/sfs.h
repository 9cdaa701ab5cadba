// Site-frequency spectra of a sample set and the allele-frequency exports.
// Both read the cross-sample allele data base (PopGenetics::globalAllelicDB),
// where each allele carries its relative frequency in every sample; the
// entry points are members of Samples (project/sample.h).
#pragma once

#include <cstdint>
#include <string>

#include "../datamodel/alldb.h"
#include "../foundation/containers.h"

class Samples;
class settings;

// One cell of a multidimensional spectrum: a count of gene copies per sample
// and the strides that turn them into the cell's linear index.
class TSFSCoord {
  public:
    TSFSCoord() : coordinates(10, 10) {}
    ~TSFSCoord() { delete[] strides; }
    TSFSCoord(const TSFSCoord&) = delete;
    TSFSCoord& operator=(const TSFSCoord&) = delete;

    // Row-major order of the array with dimensions n_0 + 1, ..., n_(k-1) + 1:
    // the last sample's count varies fastest.
    void initDadiLike(Samples* samples);
    // Column-major order: the first sample's count varies fastest.
    void init(Samples* samples);
    // The sum of coordinate x stride over the samples.
    int64_t linear_index() const;
    // The number of cells of the whole array (product of n_p + 1).
    int64_t cells() const { return total_cells; }

    MY_TArrayAsVector<int> coordinates;
    // 64-bit: the product of the sample sizes outgrows an int long before
    // the spectrum is refused for its size.
    int64_t* strides = nullptr;
    int numPop = 0;

  private:
    void size_for(Samples* samples);
    int64_t total_cells = 0;
};

// Add 1, or one half, to the cell of the coordinate.
void incMultiSFS(double* cells, const TSFSCoord& coordinate);
void incOneHalfMultiSFS(double* cells, const TSFSCoord& coordinate);

// A resample of n sites with replacement: index i receives int(n x u) for a
// fresh ran3 draw u.
void bootstrapLoci(int* order, int n);

// Alleles of the locus not written with the missing-data character and
// present in some sample (count not 0).
int numberOfRealAlleles(TLocus& locus, char missing);
// 1 when the locus has no ancestral allele (a name beginning with "0") met
// at least once; when several names begin with "0", the last one decides.
int fixedDerivedAllele(TLocus& locus, char missing);

// The largest multidimensional spectrum computed, in cells; a larger one is
// skipped with a note rather than allocated.
constexpr int64_t max_multi_sfs_cells = 10000000;
// The most pairs of samples whose joint spectra are computed, two files a
// pair; with more samples the joint spectra are skipped with a note.
constexpr int64_t max_joint_sfs_pairs = 1000;

namespace sfs_detail {
// Sorts the allele list of a locus of the cross-sample data base by name
// (byte order), in place.
void sort_alleles_by_name(TLocus& locus);
// The relative frequency of the allele in sample p; 0 when the allele was
// never counted in that sample.
inline double frequency_in(const TAllele* a, int p) {
    return a && a->pop_freqs && p >= 0 && p < a->pop_freq_length ? a->pop_freqs[p] : 0.0;
}
// The results folder (folder of the result document, with its slash).
std::string results_folder(const settings& s);
// The project file name without folder and extension.
std::string project_base_name();
// "gr_" for the files of the within-groups pass, so that the population
// pass that follows does not overwrite them; empty otherwise.
const char* pass_prefix(const Samples& samples);
} // namespace sfs_detail
