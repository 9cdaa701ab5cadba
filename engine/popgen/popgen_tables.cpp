// The haplotype and allele tables of a sample and its per-locus checks, the
// allele frequencies, numbers and heterozygosity per locus, and the sample's
// distance matrix, haplotype list and spanning network (PopGenetics).
#include "popgen.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <new>
#include <ostream>
#include <string>

#include "../foundation/gathered_table.h"
#include "../foundation/public.h"
#include "../foundation/spread.h"
#include "../settings/glbobj.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "minspanet.h"
#include "popgen_detail.h"

using popgen_detail::class_count;
using popgen_detail::repeat;
using popgen_detail::hyphens;
using popgen_detail::allele_of;
using popgen_detail::begins_with;
using popgen_detail::RowEnd;

// ===========================================================================
// Haplotype and allele tables and per-locus checks

namespace {
// The loci over which two haplotypes are compared: those of the allele data
// base, or of the first haplotype without one.
int loci_compared(const TAlleleDB* db, const MY_TIArrayAsVector<PHaploDef>& entries) {
    if (db) return db->loci.count;
    // An empty list gives 0 loci, so table[0] is not read without an entry.
    return entries.count > 0 ? entries.table[0]->def->alleles.count : 0;
}

// Compares the allele objects by address, not by name: two haplotypes are alike only when both
// point to the same TAllele at each locus. A null on both sides also counts as alike, and with 0
// loci any two haplotypes are.
bool same_alleles(const HaploDef* x, const HaploDef* y, int loci) {
    for (int l = 0; l < loci; ++l)
        if (allele_of(x, l) != allele_of(y, l)) return false;
    return true;
}

// The binomial s.d. of a frequency f estimated from n gene copies,
// sqrt(f(1 - f)/(n - 1)), taken over one copy below two copies.
double frequency_sd(double f, double n) {
    // The lower bound of 1 keeps n = 1 from dividing by zero. For f = 0.5 and n = 101 the divisor
    // is 10 and the result 0.5 / 10 = 0.05.
    const double s = n - 1.0 >= 1.0 ? std::sqrt(n - 1.0) : 1.0;
    return std::sqrt(f * (1.0 - f)) / s;
}

// The header of a frequency table: number, frequency, s.d. and the title of
// the last column.
void frequency_header(std::ostream& out, const char* last) {
    // The widths 5, 10 and 10 match those of the rows written under this header, so they have to
    // be changed together.
    out << std::right << std::setw(5) << "No." << std::setw(10) << "Freq." << std::setw(10) << "s.d." << last
        << "\n";
}
} // namespace

// Groups the sample's haplotypes into classes and lists their frequencies, then, when
// ComputeAllAllelesEM is set, tallies the alleles locus by locus. Frequency data have their
// classes told apart by id, other data by their alleles. An empty sample or a locus without gene
// copies is reported as error 170 and ends the method.
void PopGenetics::calc_hapl_dat_hapl_freq(settings& s) {
    static const char* const place = "PopGenetics::calc_hapl_dat_hapl_freq()";
    // The per-sample driver starts the sample's row; it ends here.
    output_file* row = summary_stream(_ALLELE_FREQS_, ofs_allele_freqs);
    RowEnd row_end(row);
    const bool frequency_data = ProfileSettings::DataType == FREQUENCY;
    const int loci = loci_compared(s.AlleleDataBase, haplotypes);

    // Classes of alike haplotypes, in order of first occurrence: the first
    // entry of each class and the class's count.
    MY_TArrayAsVector<int> first_entry(haplotypes.count, 10);
    // This local hides popgen_detail::class_count for the rest of the method. It runs parallel to
    // first_entry: index c means the same class in both.
    MY_TArrayAsVector<int64_t> class_count(haplotypes.count, 10);
    int64_t total = 0;
    for (int e = 0; e < haplotypes.count; ++e) {
        const HaploDef* def = haplotypes.table[e]->def;
        // Linear search over the classes found so far; c ends at first_entry.count when none
        // matches, which is also the index the new class receives below.
        int c = 0;
        for (; c < first_entry.count; ++c) {
            const HaploDef* other = haplotypes.table[first_entry[c]]->def;
            if (frequency_data ? def->id == other->id : same_alleles(def, other, loci)) break;
        }
        if (c == first_entry.count) {
            first_entry.Add(e);
            class_count.Add(0);
        }
        // For entries X, Y, X with counts 3, 2 and 5 the classes end with 8 and 2 and the total is
        // 10, giving frequencies 0.8 and 0.2.
        class_count[c] += haplotypes.table[e]->count;
        total += haplotypes.table[e]->count;
    }
    // Tested ahead of the result file, so the error is raised even when nothing would be printed,
    // and the division by total further down cannot meet a zero.
    if (haplotypes.count == 0 || total <= 0) {
        E.error(ERROR, place, 170);
        return;
    }
    // Without a result file the method ends here, so neither the allele checks below nor the
    // values of the summary row are produced.
    if (!s.ResultFile) return;
    std::ostream& out = *s.ResultFile;
    out << "\nHaplotype database content:\n\n";
    frequency_header(out, frequency_data ? "    Ext ID:" : "    Haplotype:");
    out << std::fixed;
    for (int c = 0; c < first_entry.count; ++c) {
        const HaploDef* def = haplotypes.table[first_entry[c]]->def;
        // The cast makes this a floating-point division; both operands are 64-bit integers. The
        // frequency is taken over the counted total, while its s.d. uses sample_size.
        const double f = static_cast<double>(class_count[c]) / total;
        out << std::setw(5) << c + 1 << std::setw(10) << f << std::setw(10) << frequency_sd(f, sample_size)
            << "    " << project_text(frequency_data ? def->id : def->content) << "\n";
    }

    if (!s.ComputeAllAllelesEM) return;
    out << "\nAllele Data base content:\n\n";
    if (row) *row << "\tSample \"" << name << "\"";
    const bool dna = ProfileSettings::DataType == DNA;
    if (dna) out << "Site#\tStates\tState frequencies\n=====\t======\t=================\n";
    LocusTally tally;
    const MY_TArrayAsVector<TAllele*>& alleles = tally.alleles;
    const int db_loci = s.AlleleDataBase ? s.AlleleDataBase->loci.count : loci;
    for (int l = 0; l < db_loci; ++l) {
        tally.clear();
        // Entries without an allele at this locus are passed over, so copies may be smaller than
        // the total of the haplotype counts.
        for (int e = 0; e < haplotypes.count; ++e)
            if (TAllele* a = allele_of(haplotypes.table[e]->def, l)) tally.add(a, haplotypes.table[e]->count);
        const int64_t copies = tally.copies;
        // One locus without copies ends the whole listing, not just its own block, and keeps the
        // divisions by copies below from a zero divisor.
        if (copies <= 0) {
            E.error(ERROR, place, 170);
            return;
        }
        // For frequency data the loop serves only as the check above: each locus has to hold at
        // least one copy, but no allele is listed.
        if (frequency_data) continue;
        if (row) *row << "\tLocus_" << l + 1;
        if (dna) {
            out << std::setw(5) << l + 1 << "\t" << alleles.count << "\t";
        } else {
            out << "\nAlleles for the locus " << l << ":\n\n";
            frequency_header(out, "  Allele:");
        }
        for (int i = 0; i < alleles.count; ++i) {
            // Taken over the copies tallied at this locus, so the frequencies of one locus add up
            // to 1 even where some entries have no allele there.
            const double f = static_cast<double>(tally.counts[i]) / copies;
            if (dna)
                out << project_text(alleles[i]->name) << " : " << std::setprecision(4) << f << "\t";
            else
                out << std::setw(5) << i + 1 << std::setw(10) << f << std::setw(10)
                    << frequency_sd(f, sample_size) << "   " << project_text(alleles[i]->name) << "\n";
            if (row) *row << "\t" << f;
        }
        if (dna) out << "\n";
    }
}

// Replaces the three per-locus arrays, all zeroed, and returns whether that succeeded. The former
// arrays are released first, so their contents are gone even when the new ones cannot be made.
bool PopGenetics::make_locus_arrays(int loci) {
    release_locus_arrays();
    // At least one element, so that a sample without loci still gets non-null arrays;
    // locus_array_size is then 1, not 0.
    const int size = loci > 0 ? loci : 1;
    missing_data_fractions = new (std::nothrow) double[size]();
    usable_loci = new (std::nothrow) int[size]();
    locus_markers = new (std::nothrow) int[size]();
    // All three or none: if one allocation fails, the others are released again and the size
    // returns to 0, so readers need not handle a partly made set.
    if (missing_data_fractions && usable_loci && locus_markers) {
        locus_array_size = size;
        return true;
    }
    release_locus_arrays();
    return false;
}

// Also clears up after a partly failed allocation, since delete[] on a null pointer does nothing.
// Resetting the pointers lets the method be called again without deleting twice.
void PopGenetics::release_locus_arrays() {
    delete[] missing_data_fractions;
    delete[] usable_loci;
    delete[] locus_markers;
    missing_data_fractions = nullptr;
    usable_loci = nullptr;
    locus_markers = nullptr;
    locus_array_size = 0;
}

// Goes through the loci once to find the share of missing data, whether the locus is usable and
// whether it shows more than one allele. The results stay in the arrays of make_locus_arrays() and
// are read later by the distance matrix and the heterozygosity table, so this has to run before
// them for its selection of loci to apply. Returns 1, or 0 after an error.
int PopGenetics::compare_haplotypes() {
    static const char* const place = "PopGenetics::compare_haplotypes";
    if (haplotypes.count == 0) {
        E.error(ERROR, "PopGenetics::compare_haplotypes()", 108);
        return 0;
    }
    // The first haplotype sets the number of loci for the whole sample.
    const int loci = haplotypes.table[0]->def->alleles.count;
    if (!make_locus_arrays(loci)) {
        E.error(MEMORY, place, 0);
        return 0;
    }
    const char missing_text[2] = {profile.MissingData, '\0'};
    // Only a name equal to the missing-data character alone is missing here; a longer name that
    // merely starts with it is an ordinary allele.
    auto is_missing = [&](const TAllele* a) { return a->name == missing_text; };
    num_usable_loci = 0;
    num_polymorphic_loci = 0;
    for (int l = 0; l < loci; ++l) {
        double missing = 0.0;
        const TAllele* reference = nullptr;
        for (int e = 0; e < haplotypes.count; ++e) {
            const TAllele* a = allele_of(haplotypes.table[e]->def, l);
            if (!a) continue;
            if (is_missing(a)) {
                missing += haplotypes.table[e]->count;
                continue;
            }
            // Comparing with the first typed allele is enough: if none differs from it, all are
            // alike. Names are compared, so two allele objects of the same name do not make a
            // locus polymorphic.
            if (!reference)
                reference = a;
            else if (!(a->name == reference->name))
                locus_markers[l] = 1;
        }
        // With sample_size 50 and a missing count of 5 the fraction is 0.1. For a sample size of 0
        // the plain missing count is kept, to avoid the division.
        missing_data_fractions[l] = sample_size != 0.0 ? missing / sample_size : missing;
        // The limit itself is still accepted: a fraction of 0.05 passes a limit of 0.05, while 0.1
        // does not.
        usable_loci[l] = missing_data_fractions[l] <= allowed_missing_level;
        if (usable_loci[l]) {
            ++num_usable_loci;
            // A locus with too much missing data keeps its marker but is not counted here, so a
            // reader of locus_markers has to test usable_loci as well.
            if (locus_markers[l]) ++num_polymorphic_loci;
        }
    }
    return 1;
}

// Sorts the haplotypes into classes of distance 0 and appends one AHaplFreq per class to the
// caller's list. Returns 1 when the class counts add up to sample_size, otherwise 0; entries
// appended before a failure stay in the list.
int PopGenetics::check_hapl_freqs(const RectMat& d, AlleleClasses& classes) {
    const int n = haplotypes.count;
    // The matrix may be larger than the haplotype list, but a smaller one would be read out of
    // range.
    if (std::min(d.rows(), d.cols()) < n) return 0;
    // The class of each entry, and each class's count.
    MY_TArrayAsVector<int> class_of(n, 10);
    MY_TArrayAsVector<double> class_count(n, 10);
    for (int k = 0; k < n; ++k) {
        int joined = -1;
        // Stops at the first earlier entry at distance 0 and takes its class. Where distance 0
        // does not carry over from pair to pair, as with missing data, the classes therefore
        // depend on the order of the entries.
        for (int l = 0; l < k && joined < 0; ++l)
            if (d(k, l) == 0.0) joined = class_of[l];
        if (joined < 0) {
            // The next free index becomes the class number, so classes are numbered in order of
            // first occurrence.
            joined = class_count.count;
            class_count.Add(0.0);
        }
        class_of.Add(joined);
        class_count[joined] += haplotypes.table[k]->count;
    }
    int64_t total = 0;
    for (int c = 0; c < class_count.count; ++c) {
        // Each class is passed on with its count and the count's square: a class of 3 gives 3 and
        // 9.
        AHaplFreq* entry = new (std::nothrow) AHaplFreq(class_count[c], class_count[c] * class_count[c]);
        const int listed = classes.count;
        if (entry) classes.Add(entry);
        // An unchanged count means that either the allocation or the growth of the list failed.
        // The entry is then still owned here and is deleted, which does nothing if it is null.
        if (classes.count == listed) {
            delete entry;
            E.error(MEMORY, "PopGenetics::check_hapl_freqs()", 0);
            return 0;
        }
        total += static_cast<int64_t>(class_count[c]);
    }
    if (static_cast<double>(total) != sample_size) {
        E.error(ERROR, "PopGenetics::check_hapl_freqs", 169);
        return 0;
    }
    return 1;
}

// Merges haplotypes at distance 0 into the first of them, adding up their counts, and rebuilds the
// list without the others. A matrix whose smaller dimension is not the number of haplotypes gives
// 0 and leaves the list as it was. The matrix is const and keeps its size, so after a merge its
// indices still follow the former list.
int PopGenetics::check_hapl_redond(const RectMat& d) {
    const int n = haplotypes.count;
    if (std::min(d.rows(), d.cols()) != n) return 0;
    // Holds -1 for an entry that is kept, otherwise the index of the entry that absorbed it.
    MY_TArrayAsVector<int> merged_into(n, 10);
    for (int j = 0; j < n; ++j)
        merged_into.Add(-1);
    for (int i = 0; i < n; ++i) {
        // An entry already absorbed takes in no others; its count has been passed on and would be
        // lost with it.
        if (merged_into[i] >= 0) continue;
        for (int j = i + 1; j < n; ++j)
            if (merged_into[j] < 0 && d(j, i) == 0.0) {
                // With counts 4, 1 and 3 and distance 0 between entries 0 and 2, entry 0 ends with
                // 7, and entries 0 and 1 are kept.
                merged_into[j] = i;
                haplotypes.table[i]->count += haplotypes.table[j]->count;
            }
    }
    // The list is rebuilt from copies of the entries kept.
    MY_TArrayAsVector<PHaploDef> kept(n, 10);
    for (int i = 0; i < n; ++i)
        if (merged_into[i] < 0) kept.Add(*haplotypes.table[i]);
    // The copies have to be complete before this call, since the list's own entries are not used
    // after it.
    haplotypes.Flush();
    for (int i = 0; i < kept.count; ++i)
        haplotypes.Add(new PHaploDef(kept[i]));
    number_of_entries = haplotypes.count;
    return 1;
}

// ===========================================================================
// Allele frequencies, allele numbers and heterozygosity per locus

namespace {
// Whether a gene copy counts in the allele tables: missing data (and, in
// DNA, the IUPAC ambiguity codes, which stand for several bases) is left out
// unless asked for.
bool copy_counts(const TAllele* a, char missing, bool count_missing) {
    // When missing data are asked for, ambiguity codes count as well, because neither test below
    // is reached.
    if (count_missing) return true;
    const char c = a->name.c_str()[0];
    if (c == missing) return false;
    // The test for the empty name is needed: strchr also finds the terminating null of its string,
    // so '\0' would otherwise pass for an ambiguity code.
    return ProfileSettings::DataType != DNA || c == '\0' || !std::strchr("BDHKMNRSVWY", c);
}

// The allele of that name at locus l of db, its weight raised by w (made,
// with its locus, when missing).
TAllele* enter_allele(TAlleleDB& db, int l, const my_string& name, double w) {
    const int k = db.InsertAllPos(l, name, w);
    // If l lies beyond the loci that the data base holds after the insertion, the allele is looked
    // up in the last locus instead.
    TLocus* locus = l < db.loci.count ? db.loci.table[l] : db.loci.table[db.loci.count - 1];
    return locus->alleles.table[k];
}

// Stores f at the sample's index of the allele's per-population vector,
// making the vector (or lengthening it, values kept) when it is too short.
void store_pop_freq(TAllele* a, int pop, double f) {
    // A negative index means there is no slot for this sample, and the frequency is not stored.
    if (pop < 0) return;
    if (pop >= a->pop_freq_length) {
        // Allocates for all numPop populations at once, so that the following samples need not
        // lengthen the vector again. With numPop 3 and pop 5 the length becomes 6.
        const int length = std::max(TAllele::numPop, pop + 1);
        // The parentheses zero the new vector, so populations without a stored value read as 0.
        double* longer = new double[length]();
        std::copy_n(a->pop_freqs, a->pop_freq_length, longer);
        delete[] a->pop_freqs;
        a->pop_freqs = longer;
        a->pop_freq_length = length;
    }
    a->pop_freqs[pop] = f;
}

// An allele data base without loci is emptied and given room for L.
void give_room(TAlleleDB& db, int L) {
    // A data base that already has loci is left alone, so the alleles entered by earlier samples
    // are kept.
    if (db.loci.count > 0) return;
    db.destroy();
    db.loci.Reallocate(L);
}

// A microsatellite allele's size: its text as a decimal number, rounded
// (held within the int range).
int allele_size(const TAllele* a) {
    // Halves are rounded upwards: 12.5 gives 13 and -2.5 gives -2.
    const double value = std::floor(c_strtod(a->name.c_str(), nullptr) + 0.5);
    // Written as a negation so that a NaN also ends here; converting a NaN or an out-of-range
    // value to int is undefined.
    if (!(value > INT_MIN)) return INT_MIN;
    return value < INT_MAX ? static_cast<int>(value) : INT_MAX;
}

// Mean and s.d. over loci: mean sum/p, variance the squared deviations over
// p - 1, 0 for one locus.
struct Moments {
    double mean = 0.0;
    double sd = 0.0;
};

// The moments of a per-locus array over the loci that `over` accepts.
template <class T, class Over> Moments locus_moments(const MY_TArrayAsVector<T>& x, Over over) {
    // Each accepted locus is visited with weight 1, so spread.weight is the number of loci. The
    // values 2, 4 and 6 have the mean 4 and squared deviations of 8, hence an s.d. of sqrt(8 / 2)
    // = 2.
    const Spread spread = spread_of([&](auto visit) {
        for (int l = 0; l < x.count; ++l)
            if (over(l)) visit(static_cast<double>(x[l]), 1.0);
    });
    Moments m;
    m.mean = spread.mean;
    if (spread.weight > 1.0) m.sd = std::sqrt(spread.squares / (spread.weight - 1.0));
    return m;
}
} // namespace

int PopGenetics::loci_of_tables() {
    // The stored number comes first. Otherwise num_loci() is asked, and after a positive answer
    // the stored number is read again, which relies on that call to fill it in. The first
    // phenotype is the last resort, and without one the tables have 0 loci.
    if (number_of_loci > 0) return number_of_loci;
    if (num_loci() > 0) return number_of_loci;
    return phenotypes.count > 0 ? phenotypes.table[0]->num_loci() : 0;
}

// Counts the gene copies of locus l, from the phenotypes when genotypic, otherwise from the
// haplotypes, and stores the resulting frequencies at sample_index. It tallies the allele objects
// of globalAllelicDB rather than the sample's own, so tallies of different samples can be matched
// by address. Every call also enters its weights into that data base.
void PopGenetics::tally_locus(int l, bool genotypic, bool count_missing, LocusTally& tally) {
    tally.clear();
    const char missing = profile.MissingData;
    // A copy that does not count still enters the data base, with weight 0.
    auto copy = [&](TAllele* a, int n) {
        const bool counts = copy_counts(a, missing, count_missing);
        TAllele* entered = enter_allele(globalAllelicDB, l, a->name, counts ? n : 0.0);
        if (counts) tally.add(entered, n);
        return counts;
    };
    if (!genotypic) {
        for (int e = 0; e < haplotypes.count; ++e)
            if (TAllele* a = allele_of(haplotypes.table[e]->def, l)) copy(a, haplotypes.table[e]->count);
        tally.store_frequencies(sample_index);
        return;
    }
    for (int i = 0; i < phenotypes.count; ++i) {
        const TPhenotype* ph = phenotypes.table[i];
        // A phenotype without both gametes, or with a gamete that does not reach this locus, adds
        // nothing at all.
        if (!ph->gamete1 || !ph->gamete2 || l >= ph->gamete1->alleles.count ||
            l >= ph->gamete2->alleles.count)
            continue;
        const int n = static_cast<int>(ph->count);
        TAllele* first = ph->gamete1->alleles.table[l];
        TAllele* second = ph->gamete2->alleles.table[l];
        // Both copies are entered before the results are combined; calling copy() inside the &&
        // would skip the second copy whenever the first does not count.
        const bool first_counts = copy(first, n);
        const bool second_counts = copy(second, n);
        // A genotype with one missing copy still adds its other copy to the tally, but not to the
        // heterozygosity. A/A three times, A/B twice and A/missing once give 11 copies, typed 5
        // and heterozygotes 2, an observed heterozygosity of 0.4.
        if (first_counts && second_counts) {
            tally.typed += n;
            // The gametes' own allele objects are compared by address here, not the data base
            // entries.
            if (first != second) tally.heterozygotes += n;
        }
    }
    tally.store_frequencies(sample_index);
}

// Adds this sample's counts at locus l to a list that the caller carries from sample to sample.
// Missing data are left out, and the list is not cleared here. Matching by address works because
// tally_locus() returns alleles of the common data base.
void PopGenetics::add_locus_copies(int l, bool genotypic,
                                   std::vector<std::pair<const TAllele*, int64_t>>& copies) {
    LocusTally tally;
    tally_locus(l, genotypic, false, tally);
    for (int i = 0; i < tally.alleles.count; ++i) {
        auto same = std::find_if(copies.begin(), copies.end(),
                                 [&](const auto& entry) { return entry.first == tally.alleles[i]; });
        if (same == copies.end())
            copies.emplace_back(tally.alleles[i], tally.counts[i]);
        else
            same->second += tally.counts[i];
    }
}

void PopGenetics::LocusTally::store_frequencies(int pop) const {
    // Without a counted copy there is no frequency to compute, and whatever the alleles already
    // hold for this population stays.
    if (copies == 0) return;
    for (int i = 0; i < alleles.count; ++i)
        store_pop_freq(alleles[i], pop, static_cast<double>(counts[i]) / copies);
}

// Tallies each locus in turn and records its number of alleles and of gene copies. The arrays are
// filled with Add, so the loop has to add exactly one value per locus, in order, for index l to
// mean locus l. Frequency data return before anything is touched.
void PopGenetics::count_allele_frequencies(bool genotypic, bool count_missing) {
    if (ProfileSettings::DataType == FREQUENCY) return;
    const int L = loci_of_tables();
    locusGeneCopies.Reallocate(L);
    locusNumAlleles.Reallocate(L);
    give_room(globalAllelicDB, L);
    LocusTally tally;
    for (int l = 0; l < L; ++l) {
        tally_locus(l, genotypic, count_missing, tally);
        locusNumAlleles.Add(tally.alleles.count);
        locusGeneCopies.Add(static_cast<int>(tally.copies));
    }
}

void PopGenetics::computeAlleFreqDipl(TPhenDB&, const settings& s) {
    count_allele_frequencies(true, s.ComputeMissDataFreq);
}

void PopGenetics::computeAlleFreqHapl(const settings& s) {
    count_allele_frequencies(false, s.ComputeMissDataFreq);
}

// Averages the allele sizes at each locus, weighted by gene copies, and returns the number of
// loci. Haplotypes are used only when the sample has no phenotypes.
int PopGenetics::computeMeanAlleleSizes() {
    const int L = loci_of_tables();
    meanAlleleSizes.Reallocate(L);
    const char missing = profile.MissingData;
    for (int l = 0; l < L; ++l) {
        double weighted = 0.0, copies = 0.0;
        auto add = [&](const TAllele* a, double n) {
            // Any name that starts with the missing-data character is left out here, not only the
            // character by itself.
            if (!a || begins_with(a, missing)) return;
            weighted += n * allele_size(a);
            copies += n;
        };
        if (phenotypes.count == 0) {
            for (int e = 0; e < haplotypes.count; ++e)
                if (haplotypes.table[e]->count != 0)
                    add(allele_of(haplotypes.table[e]->def, l), haplotypes.table[e]->count);
        } else {
            for (int i = 0; i < phenotypes.count; ++i) {
                const TPhenotype* ph = phenotypes.table[i];
                for (const TPopHaplotype* g : {ph->gamete1, ph->gamete2})
                    if (g && l < g->alleles.count) add(g->alleles.table[l], ph->count);
            }
        }
        // Three copies of size 10 and one of size 14 give 44 / 4 = 11. A locus without typed
        // copies gets 0, so that the array keeps one value per locus.
        meanAlleleSizes.Add(copies != 0.0 ? weighted / copies : 0.0);
    }
    return L;
}

void PopGenetics::OutputAllelelNumberAndHetPerLocusDipl(TPhenDB&, std::ostream& out, const settings&, bool a,
                                                        bool b, bool print) {
    // Either of the two flags is enough to ask for the extended layout.
    allele_number_and_heterozygosity(out, true, a || b, print);
}

void PopGenetics::OutputAllelelNumberAndHetPerLocusHapl(std::ostream& out, const settings&, bool, bool,
                                                        bool) {
    // The three flags are unnamed and unused: haplotypic data get the extended layout and are
    // printed on every call.
    allele_number_and_heterozygosity(out, false, true, true);
}

void PopGenetics::allele_number_and_heterozygosity(std::ostream& out, bool genotypic, bool extended,
                                                   bool print) {
    // Frequency data leave all per-locus arrays and means as they are.
    if (ProfileSettings::DataType == FREQUENCY) return;
    const bool microsat = ProfileSettings::DataType == MICROSAT;
    // The microsatellite statistics (allelic range, Garza and Williamson's
    // (2001) k/(range + 1)) come with the extended layout.
    const bool sizes = microsat && extended;
    const int L = loci_of_tables();
    for (MY_TArrayAsVector<int>* x :
         {&locusGeneCopies, &locusNumAlleles, &locusAllelicRange, &locusMinAlleleSize, &locusMaxAlleleSize})
        x->Reallocate(L);
    for (MY_TArrayAsVector<double>* x : {&locusObsHet, &locusExpHet, &locusGWStat, &meanAlleleSizes})
        x->Reallocate(L);
    if (microsat && genotypic) locusExtraValues.Reallocate(L);
    give_room(globalAllelicDB, L);

    LocusTally tally;
    for (int l = 0; l < L; ++l) {
        // Missing data are left out whatever the settings say, so gene copies and allele numbers
        // here can differ from those of count_allele_frequencies().
        tally_locus(l, genotypic, false, tally);
        const int64_t N = tally.copies;
        const int k = tally.alleles.count;
        // Sums of squared counts in 64 bits: a locus may hold more than
        // 46,340 gene copies.
        int64_t sum_squares = 0;
        for (int i = 0; i < k; ++i)
            sum_squares += tally.counts[i] * tally.counts[i];
        const double n = static_cast<double>(N);
        locusNumAlleles.Add(k);
        locusGeneCopies.Add(static_cast<int>(N));
        // Only genotypes have an observed heterozygosity; for haplotypic data the array gets no
        // values, and each later use is guarded by the same flag.
        if (genotypic)
            locusObsHet.Add(tally.typed > 0 ? static_cast<double>(tally.heterozygotes) / tally.typed : 0.0);
        // The unbiased estimate (1 - sum of p squared) * n / (n - 1). Counts of 6 and 4 give 1 -
        // 52 / 100 = 0.48, times 10 / 9 = 0.533. Fewer than two copies give 0, since n - 1 would
        // be zero.
        locusExpHet.Add(N > 1 ? (1.0 - static_cast<double>(sum_squares) / (n * n)) * n / (n - 1.0) : 0.0);
        if (!sizes) continue;
        // Start values that any size replaces. A locus without a counted allele stores them
        // unchanged as its minimum and maximum. The range is subtracted in 64 bits, since two
        // sizes near opposite int limits would overflow an int.
        int smallest = INT_MAX, largest = -INT_MAX;
        double mean_size = 0.0;
        for (int i = 0; i < k; ++i) {
            const int size = allele_size(tally.alleles[i]);
            smallest = std::min(smallest, size);
            largest = std::max(largest, size);
            mean_size += size * (static_cast<double>(tally.counts[i]) / n);
        }
        // A locus without a counted allele has no range.
        const int range =
            k > 0 ? static_cast<int>(std::min<int64_t>(static_cast<int64_t>(largest) - smallest, INT_MAX))
                  : 0;
        locusMinAlleleSize.Add(smallest);
        locusMaxAlleleSize.Add(largest);
        meanAlleleSizes.Add(mean_size);
        locusAllelicRange.Add(range);
        // Four alleles with sizes from 10 to 20 have a range of 10 and the statistic 4 / 11 =
        // 0.364. The 1.0 makes the sum a double, so a range of INT_MAX does not overflow.
        locusGWStat.Add(k > 0 ? static_cast<double>(k) / (range + 1.0) : 0.0);
    }

    // The table shows the polymorphic loci that the sample uses: a locus with
    // more missing data than allowed is left out of it and of every mean, as
    // it is left out of the sample's other analyses, and so is a locus
    // without a typed gene copy (no heterozygosity, no allele to count).
    auto used = [this](int l) { return locus_usable(l) && locusGeneCopies[l] > 0; };
    // Without locus_markers, which compare_haplotypes() fills, no locus is shown and p stays 0.
    auto shown = [this](int l) { return locus_markers && locus_markers[l] && locus_usable(l); };
    int p = 0;
    for (int l = 0; l < L; ++l)
        if (shown(l)) ++p;
    // Over no polymorphic locus the moments are 0.
    const Moments copies_poly = p > 0 ? locus_moments(locusGeneCopies, shown) : Moments();
    const Moments alleles_poly = p > 0 ? locus_moments(locusNumAlleles, shown) : Moments();
    // The guards on genotypic and sizes match those under which the arrays were filled; where one
    // does not hold, the moments keep their zeros.
    const Moments obs_poly = p > 0 && genotypic ? locus_moments(locusObsHet, shown) : Moments();
    const Moments exp_poly = p > 0 ? locus_moments(locusExpHet, shown) : Moments();
    const Moments range_poly = p > 0 && sizes ? locus_moments(locusAllelicRange, shown) : Moments();
    const Moments gw_poly = p > 0 && sizes ? locus_moments(locusGWStat, shown) : Moments();

    if (print) {
        // The table is gathered and then written, the columns of counts and
        // ranges widened where a value would leave no blank before it (two
        // billion gene copies have a mean of 14 characters); the rules grow
        // with them.
        GatheredTable table;
        const int copies_column = table.column(10);
        const int alleles_column = table.column(10);
        const int range_column = table.column(10);
        // Only the base length is recorded; the callback passed to write() draws the rule once the
        // widths are settled. A rule of 49 becomes 51 if the columns were widened by 2 in all.
        auto dashes = [&](bool long_line) { table.later(long_line ? 69 : 49); };
        out << std::right;
        // Without the extended layout the header follows on a line of its own.
        table.text("\n\nResults are only shown for polymorphic loci\n");
        if (extended) dashes(microsat);
        table.fixed(6, "");
        table.cell(copies_column, "Num.\n");
        // The second line's heads stand one or two characters left of the
        // ends of their columns.
        struct Head {
            const char *locus, *copies, *alleles, *observed, *expected, *range, *gw;
            int gw_width;
        };
        for (const Head& h : {Head{"", "gene ", "Num.  ", "Obs.", "Exp.", "Allelic", "G-W", 11},
                              Head{"Locus#", "copies", "alleles", "Het.", "Het", "range", "stat.", 12}}) {
            table.fixed(6, h.locus);
            table.cell(copies_column, h.copies);
            table.cell(alleles_column, h.alleles);
            if (genotypic) table.fixed(10, h.observed);
            table.fixed(10, h.expected);
            if (sizes) {
                table.cell(range_column, h.range);
                table.fixed(h.gw_width, h.gw);
            }
            table.text("\n");
        }
        dashes(sizes);
        out << std::fixed << std::showpoint << std::setprecision(5);
        auto number = [&](double v, int precision) { return fixed_text(out, v, precision); };
        for (int l = 0; l < L; ++l) {
            if (!shown(l)) continue;
            // Loci keep their own numbers, counted from 1, so the column has gaps where loci are
            // not shown.
            table.fixed(6, std::to_string(l + 1));
            table.cell(copies_column, std::to_string(locusGeneCopies[l]));
            table.cell(alleles_column, std::to_string(locusNumAlleles[l]));
            if (genotypic) table.fixed(10, number(locusObsHet[l], 5));
            table.fixed(10, number(locusExpHet[l], 5));
            if (sizes) {
                table.cell(range_column, std::to_string(locusAllelicRange[l]));
                table.fixed(12, number(locusGWStat[l], 5));
            }
            table.text("\n");
        }
        if (extended) dashes(microsat);
        // The same condition as for the stored means below: summary lines need a polymorphic locus
        // and more than one locus.
        if (p >= 1 && L >= 2) {
            auto line = [&](const char* title, double copies, double alleles, double obs, double expected,
                            double range, double gw) {
                table.fixed(6, title);
                table.cell(copies_column, number(copies, 3));
                table.cell(alleles_column, number(alleles, 3));
                if (genotypic) table.fixed(10, number(obs, 5));
                table.fixed(10, number(expected, 5));
                if (sizes) {
                    table.cell(range_column, number(range, 3));
                    table.fixed(12, number(gw, 5));
                }
                table.text("\n");
            };
            line("Mean", copies_poly.mean, alleles_poly.mean, obs_poly.mean, exp_poly.mean, range_poly.mean,
                 gw_poly.mean);
            line("s.d.", copies_poly.sd, alleles_poly.sd, obs_poly.sd, exp_poly.sd, range_poly.sd,
                 gw_poly.sd);
            table.text("\n");
            dashes(microsat);
            table.text("\n");
        } else {
            table.text("\n");
        }
        table.write(out, [&](std::ostream& o, int length) { hyphens(o, length + table.widened()) << "\n"; });
    }

    if (p >= 1 && L >= 2) {
        // DNA sites of genotypic data are summarised over the polymorphic
        // sites, as printed; other data over every locus the sample uses,
        // monomorphic ones included.
        const bool over_polymorphic = genotypic && ProfileSettings::DataType == DNA;
        const Moments expected = over_polymorphic ? exp_poly : locus_moments(locusExpHet, used);
        const Moments alleles = over_polymorphic ? alleles_poly : locus_moments(locusNumAlleles, used);
        const Moments copies = locus_moments(locusGeneCopies, used);
        meanExpHet = expected.mean;
        sdExpHet = expected.sd;
        meanNumAlleles = alleles.mean;
        sdNumAlleles = alleles.sd;
        meanGeneCopies = copies.mean;
        sdGeneCopies = copies.sd;
        if (sizes) {
            // Range and Garza-Williamson statistic are averaged over the polymorphic loci only,
            // unlike the means above, which may include monomorphic ones.
            meanAllelicRange = range_poly.mean;
            sdAllelicRange = range_poly.sd;
            meanGWStat = gw_poly.mean;
            sdGWStat = gw_poly.sd;
        }
        return;
    }
    // Reached with no polymorphic locus or with fewer than two loci, so the sums below have at
    // most one term: they are the value of the single shown locus, or 0.
    meanExpHet = meanGeneCopies = 0.0;
    if (microsat) meanAllelicRange = meanGWStat = 0.0;
    for (int l = 0; l < L; ++l) {
        if (!shown(l)) continue;
        meanExpHet += locusExpHet[l];
        meanGeneCopies += locusGeneCopies[l];
        if (sizes) {
            meanAllelicRange += locusAllelicRange[l];
            meanGWStat += locusGWStat[l];
        }
    }
    // The first locus gives the number of alleles even when it is not shown, so a single
    // monomorphic locus reports its own count instead of 0.
    meanNumAlleles = L > 0 ? locusNumAlleles[0] : 0.0;
    sdExpHet = sdNumAlleles = sdGeneCopies = sdAllelicRange = sdGWStat = 0.0;
}

// ===========================================================================
// The sample's distance matrix between its haplotypes

int PopGenetics::compute_dist_mat_for_conventional_FST(output_file& out, settings* s) {
    static const char* const place = "PopGenetics::compute_dist_mat_for_conventional_FST()";
    if (haplotypes.count == 0) {
        E.error(ERROR, place, 108);
        return 0;
    }
    // The old matrix is dropped and the pointer cleared before anything else can fail, so the
    // errors below leave no pointer to freed memory.
    delete distance_matrix;
    distance_matrix = nullptr;
    if (ProfileSettings::DataType == FREQUENCY) {
        // Every two different haplotypes one step apart, whatever the indices.
        distance_matrix = new RectMat(2, 2);
        // In constant mode the two constants stand for the whole matrix, which is why a 2 by 2 one
        // is enough for any number of haplotypes.
        distance_matrix->constant_mode = 1;
        distance_matrix->diagonal_constant = 0.0;
        distance_matrix->off_diagonal_constant = 1.0;
        return 1;
    }
    if (number_of_entries == 0) {
        E.error(ERROR, place, 108);
        return 0;
    }
    const int n = haplotypes.count;
    distance_matrix = new (std::nothrow) RectMat(n, n);
    // A size other than the one asked for is treated as a failed allocation, like a null pointer,
    // and the object is deleted again.
    if (!distance_matrix || distance_matrix->rows() != n) {
        delete distance_matrix;
        distance_matrix = nullptr;
        E.error(MEMORY, place, 0);
        return 0;
    }
    RectMat& d = *distance_matrix;
    aos() << "\t\tBeginning distance computations ...\n";
    const int start = get_sys_clock();
    // For the other data types alleles are not compared at all: any two entries of the list are 1
    // apart.
    const bool allele_wise = ProfileSettings::DataType == MICROSAT || ProfileSettings::DataType == STANDARD;
    const int loci = haplotypes.table[0]->def->alleles.count;
    const char missing_text[2] = {profile.MissingData, '\0'};
    // Two haplotypes differ at a usable locus where both are typed.
    auto differ = [&](const HaploDef* x, const HaploDef* y) {
        for (int l = 0; l < loci; ++l) {
            // Without the array from compare_haplotypes() every locus takes part.
            if (usable_loci && !usable_loci[l]) continue;
            const TAllele* a = allele_of(x, l);
            const TAllele* b = allele_of(y, l);
            // A missing or absent allele never makes a difference, so distance 0 does not carry
            // over: a haplotype with missing data can be 0 from two others that are 1 apart.
            if (!a || !b || a == b || a->name == missing_text || b->name == missing_text) continue;
            return true;
        }
        return false;
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j)
            d(i, j) = !allele_wise || differ(haplotypes.table[i]->def, haplotypes.table[j]->def) ? 1.0 : 0.0;
        s->print_message();
        // A stop leaves distance_matrix allocated but only partly filled, so the 0 returned has to
        // be heeded before the matrix is used.
        if (s->StopFlag) return 0;
        d(i, i) = 0.0;
    }
    aos() << "\t\tdone ! (" << get_sys_clock() - start << " ms)\n";
    // The per-sample drivers hand over a stream they never open: nothing is
    // listed, nor logged as listed, unless it can be written.
    if (!out.is_open() || !out.good()) return 1;
    aos() << "\t\tWriting matrix to file ...\n";
    out << std::right << std::fixed << std::showpoint << std::setprecision(4);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // The diagonal is written as blanks of the same width, which keeps the columns
            // aligned.
            if (c == r)
                out << std::setw(8) << " ";
            else
                out << std::setw(8) << d(r, c);
        }
        out << std::endl;
    }
    aos() << "\t\tdone ! (" << get_sys_clock() - start << " ms)\n";
    return 1;
}

// Writes the distance matrix if asked for, then the list of haplotypes, and last the spanning
// network if asked for. A null stream means there is nothing to do; a missing matrix drops the
// first and last parts only.
void PopGenetics::print_out_dist_mat(std::ostream* out_stream, settings& s) {
    if (!out_stream) return;
    std::ostream& out = *out_stream;
    number_of_entries = haplotypes.count;
    const int n = haplotypes.count;
    // One width serves labels and values alike: the longest id plus 4, but at least 8. A longest
    // id of 7 characters gives 11.
    int W = 8;
    for (int i = 0; i < n; ++i)
        W = std::max(W, 4 + haplotypes.table[i]->def->id.length());
    auto label = [&](int i) { return project_text(haplotypes.table[i]->def->id, W); };
    const bool upper_triangle =
        ProfileSettings::DataType != MICROSAT && ProfileSettings::DataType != STANDARD;
    // Without a matrix only the list of haplotypes can be written.
    const RectMat* d = distance_matrix;

    if (s.PrintHaplDistMat && d) {
        aos() << "\t\t\tWriting matrix to file ...\n";
        out << "\nInter-haplotypic distance matrix (s.d. above diagonal):\n\n";
        TXmlTag tag("interHapDistMatrix");
        tag.attribute_name = "pop";
        tag.attribute_value = name;
        document_element element(out, tag);
        // The blank corner cell above the row labels puts the column labels over their values.
        out << std::right << std::setw(W) << " ";
        for (int i = 0; i < n; ++i)
            out << label(i);
        out << "\n" << std::endl;
        out << std::fixed << std::showpoint << std::setprecision(4);
        for (int i = 0; i < n; ++i) {
            out << label(i);
            for (int j = 0; j < i; ++j)
                out << std::setw(W) << (*d)(i, j);
            // Microsatellite and standard data end each row before the diagonal; the other types
            // get a blank diagonal cell and the rest of the row.
            if (upper_triangle) {
                out << std::setw(W) << " ";
                for (int j = i + 1; j < n; ++j)
                    out << std::setw(W) << (*d)(i, j);
            }
            out << "\n";
        }
        out << "\n";
        element.close();
    }

    out << "\nList of Haplotypes:\n\n";
    TXmlTag labels_tag("interHapDistMatrixLabels");
    labels_tag.attribute_name = "pop";
    labels_tag.attribute_value = name;
    document_element labels_element(out, labels_tag);
    for (int i = 0; i < n; ++i)
        out << std::right << label(i) << " : " << project_text(haplotypes.table[i]->def->content)
            << std::endl;
    out << "\n";
    labels_element.close();

    // The network is built from the distances, so without a matrix it is left out even when asked
    // for.
    if (!s.PrintMinSpannNetworkPop || !d) return;
    TMinSpaNet network(distance_matrix);
    network.MakeNetwork();
    network.print_section(out, name, haplotypes, true);
}
