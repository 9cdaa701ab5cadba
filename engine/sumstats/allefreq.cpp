/*
 * Writes the allele frequencies of a set of samples as text tables. One pass over the loci of the
 * shared allele data base fills a table per locus, with a column per sample, and a single file
 * that gathers the loci. Columns carry only sample numbers, which a separate list maps to names.
 */
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <string>

#include "../foundation/platform.h"
#include "../popgen/popgen.h"
#include "../project/sample.h"
#include "../settings/settings.h"
#include "sfs.h"

// The tables are for other programs: plain text, one line per allele. The
// frequencies are those each sample stored in the cross-sample data base, so
// an allele a sample never showed has frequency 0 there.
void Samples::computeAndOutputAlleFreqPerPop(settings& s) {
    using namespace sfs_detail;
    const std::string R = results_folder(s);
    // "gr_" for a pooled set, so its files do not overwrite those of the unpooled pass.
    const std::string prefix = pass_prefix(*this);
    const output_mode mode = s.AppendResults ? output_mode::append : output_mode::replace;
    const int k = samples.count;
    {
        output_file names((R + prefix + "PopNames.txt").c_str(), output_mode::replace);
        for (int p = 0; p < k; ++p)
            names << "Pop_" << p + 1 << "\t" << samples.table[p]->name << "\n";
    }
    output_file all((std::string(s.ProjectDirectory.c_str()) + prefix + "AllAlleleFreqs.txt").c_str(), mode);
    // Without std::fixed this means five significant digits: 0.000012345 is written 1.2345e-05
    // here, but 0.00001 in the per-locus table.
    all << std::setprecision(5);
    TAlleleDB& db = PopGenetics::globalAllelicDB;
    const int loci = db.loci.count;
    for (int l = 0; l < loci; ++l) {
        TLocus& locus = *db.loci.table[l];
        // Reorders the data base's own allele table, so rows come out by name and later readers
        // see that order too.
        sort_alleles_by_name(locus);
        char name[48];
        std::snprintf(name, sizeof name, "AllFreqLocus_%i.txt", l + 1);
        output_file table((R + prefix + name).c_str(), mode);
        table << std::setw(12) << "Allele";
        for (int p = 0; p < k; ++p) {
            // The buffer can be reused because the table's file is already open.
            std::snprintf(name, sizeof name, "Pop_%i", p + 1);
            table << std::setw(12) << name;
        }
        table << "\n" << std::fixed << std::setprecision(5);
        for (int i = 0; i < locus.alleles.count; ++i) {
            const TAllele* a = locus.alleles.table[i];
            table << std::setw(12) << a->name.c_str();
            all << "Locus_" << l + 1 << "\t" << a->name.c_str() << "\t";
            for (int p = 0; p < k; ++p) {
                const double f = frequency_in(a, p);
                table << std::setw(12) << f;
                all << f << "\t";
            }
            table << "\n";
            all << "\n";
        }
    }
}
