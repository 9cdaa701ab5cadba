#include "sfs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <ostream>
#include <vector>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../popgen/popgen.h"
#include "../project/sample.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../settings/settings_reporter.h"
#include "../settings/xml.h"

// ---------------------------------------------------------------------------
// Coordinates of a multidimensional spectrum

namespace {
// a x b, held at the int64 maximum instead of overflowing.
int64_t saturating_product(int64_t a, int64_t b) {
    if (a != 0 && b > INT64_MAX / a) return INT64_MAX;
    return a * b;
}

int gene_copies_of(const Population* p) {
    return p->sample_size > 0 ? static_cast<int>(p->sample_size) : 0;
}
} // namespace

void TSFSCoord::size_for(Samples* samples) {
    numPop = samples->samples.count;
    delete[] strides;
    strides = new int64_t[numPop > 0 ? numPop : 1]();
    coordinates.count = 0;
    total_cells = 1;
    for (int p = 0; p < numPop; ++p)
        total_cells = saturating_product(total_cells, int64_t{gene_copies_of(samples->samples.table[p])} + 1);
}

void TSFSCoord::initDadiLike(Samples* samples) {
    size_for(samples);
    int64_t stride = 1;
    for (int p = numPop - 1; p >= 0; --p) {
        strides[p] = stride;
        stride = saturating_product(stride, int64_t{gene_copies_of(samples->samples.table[p])} + 1);
    }
}

void TSFSCoord::init(Samples* samples) {
    size_for(samples);
    int64_t stride = 1;
    for (int p = 0; p < numPop; ++p) {
        strides[p] = stride;
        stride = saturating_product(stride, int64_t{gene_copies_of(samples->samples.table[p])} + 1);
    }
}

int64_t TSFSCoord::linear_index() const {
    int64_t index = 0;
    for (int p = 0; p < coordinates.count && p < numPop; ++p)
        index += coordinates[p] * strides[p];
    return index;
}

void incMultiSFS(double* cells, const TSFSCoord& coordinate) {
    cells[coordinate.linear_index()] += 1.0;
}

void incOneHalfMultiSFS(double* cells, const TSFSCoord& coordinate) {
    cells[coordinate.linear_index()] += 0.5;
}

// ---------------------------------------------------------------------------
// Sites

void bootstrapLoci(int* order, int n) {
    int32_t continue_stream = 1;
    ran3_whole_parts(&continue_stream, n, order, n);
}

namespace {
bool begins_with(const TAllele* a, char c) {
    return a->name.length() > 0 && a->name[0] == c;
}
bool is_missing_allele(const TAllele* a, char missing) {
    return a->name.length() == 1 && a->name[0] == missing;
}
// The allele standing for the ancestral state: the last one whose name
// begins with "0" (not the missing-data character); null when none.
TAllele* ancestral_allele(TLocus& locus, char missing) {
    TAllele* found = nullptr;
    for (int i = 0; i < locus.alleles.count; ++i) {
        TAllele* a = locus.alleles.table[i];
        if (begins_with(a, '0') && !begins_with(a, missing)) found = a;
    }
    return found;
}
} // namespace

int numberOfRealAlleles(TLocus& locus, char missing) {
    int real = 0;
    for (int i = 0; i < locus.alleles.count; ++i) {
        const TAllele* a = locus.alleles.table[i];
        if (!begins_with(a, missing) && a->count != 0.0) ++real;
    }
    return real;
}

int fixedDerivedAllele(TLocus& locus, char missing) {
    const TAllele* ancestral = ancestral_allele(locus, missing);
    return ancestral && static_cast<int64_t>(ancestral->count) >= 1 ? 0 : 1;
}

namespace sfs_detail {
void sort_alleles_by_name(TLocus& locus) {
    TAllele** first = locus.alleles.table;
    std::stable_sort(first, first + locus.alleles.count,
                     [](const TAllele* u, const TAllele* v) { return sorts_before(*u, *v); });
}

std::string results_folder(const settings& s) {
    my_string folder = s.ResultFileName;
    folder.extract_path();
    return folder.c_str();
}

std::string project_base_name() {
    my_string name = settings::input_file;
    name.rm_path();
    name.remove_extension();
    return name.c_str();
}

const char* pass_prefix(const Samples& samples) {
    return samples.pooled ? "gr_" : "";
}
} // namespace sfs_detail

// ---------------------------------------------------------------------------
// The spectra

namespace {
using namespace sfs_detail;

constexpr const char* sfs_place = "Samples::computeAndOutputSFS(settings& www)";

// Per-site quantities, the same in every replicate: computed once, so that a
// replicate only visits its drawn sites.
struct SiteClasses {
    int sites = 0;
    int samples = 0;
    // sites x samples, sample fastest: derived copies, minor-allele copies
    // and the copies of the other alleles.
    std::vector<int32_t> derived, minor, complement;
    std::vector<uint8_t> contributes, no_ancestral, half;
    int discarded = 0;
    int fixed_derived = 0;
    int polymorphic = 0;
};

template <class T> void allocate(std::vector<T>& v, std::size_t n, const char* place) {
    try {
        v.assign(n, T{});
    } catch (const std::bad_alloc&) {
        E.error(MEMORY, place, 0);
        throw;
    }
}

int rounded_copies(double frequency, int n) {
    const double c = std::floor(frequency * n + 0.5);
    // Frequencies outside [0, 1] (none in a consistent data base) stay
    // inside the classes of the spectrum.
    return c < 0 ? 0 : (c > n ? n : static_cast<int>(c));
}

void classify_sites(Samples& set, char missing, const my_string& recessive, SiteClasses& c) {
    TAlleleDB& db = PopGenetics::globalAllelicDB;
    const int k = set.samples.count;
    c.sites = db.loci.count;
    c.samples = k;
    std::vector<int> n(k);
    double total_copies = 0;
    for (int p = 0; p < k; ++p) {
        n[p] = gene_copies_of(set.samples.table[p]);
        total_copies += set.samples.table[p]->sample_size;
    }
    const int64_t T = static_cast<int64_t>(total_copies);
    const std::size_t cells = static_cast<std::size_t>(c.sites) * k;
    for (auto* v : {&c.derived, &c.minor, &c.complement})
        allocate(*v, cells, sfs_place);
    for (auto* v : {&c.contributes, &c.no_ancestral, &c.half})
        allocate(*v, c.sites, sfs_place);

    for (int l = 0; l < c.sites; ++l) {
        TLocus& locus = *db.loci.table[l];
        const bool discarded = numberOfRealAlleles(locus, missing) >= 3;
        c.discarded += discarded;
        const TAllele* ancestral = ancestral_allele(locus, missing);
        c.no_ancestral[l] = static_cast<uint8_t>(fixedDerivedAllele(locus, missing));
        c.fixed_derived += c.no_ancestral[l];
        c.polymorphic += locus.is_polymorph(missing, recessive);
        sort_alleles_by_name(locus);

        bool has_missing = false;
        const TAllele* minor = nullptr;
        int64_t minor_total = 0;
        for (int i = 0; i < locus.alleles.count; ++i) {
            const TAllele* a = locus.alleles.table[i];
            if (is_missing_allele(a, missing)) {
                has_missing = true;
                continue;
            }
            int64_t total = 0;
            for (int p = 0; p < k; ++p)
                total += rounded_copies(frequency_in(a, p), n[p]);
            // Strictly smaller: of two alleles with equal totals the first
            // stays, and the half flag then makes the choice immaterial.
            if (total > 0 && (!minor || total < minor_total)) {
                minor = a;
                minor_total = total;
            }
        }
        c.contributes[l] = !has_missing && !discarded && minor;
        c.half[l] = minor && T - minor_total == minor_total;
        const bool single = locus.alleles.count == 1;
        for (int p = 0; p < k; ++p) {
            const std::size_t at = static_cast<std::size_t>(l) * k + p;
            c.derived[at] = rounded_copies(1.0 - frequency_in(ancestral, p), n[p]);
            const double fm = frequency_in(minor, p);
            c.minor[at] = single ? 0 : rounded_copies(fm, n[p]);
            c.complement[at] = rounded_copies(1.0 - fm, n[p]);
        }
    }
}

// The file names and the text written into them for one replicate.
struct Naming {
    std::string folder;   // R + G + P
    std::string relative; // G + P + prefix + B: the names as listed
    std::string note;     // the discarded-sites note, with its tab
};

// The text of a spectrum file, gathered and handed to the file in blocks:
// a spectrum holds up to max_multi_sfs_cells cells, and a stream operation
// per cell would cost more than the spectrum itself. Numbers are written as
// the file stream writes them: integers in full, doubles in its default
// format (printf's %g with six significant digits, which to_chars with
// that precision is defined to give).
class CellText {
  public:
    explicit CellText(std::ostream& out) : out_(out) { text_.reserve(block + 64); }
    ~CellText() { out_.write(text_.data(), static_cast<std::streamsize>(text_.size())); }
    CellText(const CellText&) = delete;
    CellText& operator=(const CellText&) = delete;

    CellText& add(char c) {
        text_ += c;
        return spill();
    }
    CellText& add(const std::string& s) {
        text_ += s;
        return spill();
    }
    CellText& add(const char* s) {
        text_ += s;
        return spill();
    }
    CellText& number(int64_t v) { return put(std::to_chars(digits_, digits_ + sizeof digits_, v).ptr); }
    CellText& number(double v) {
        return put(std::to_chars(digits_, digits_ + sizeof digits_, v, std::chars_format::general, 6).ptr);
    }
    // The label of class c of sample p: "d", p, "_", c.
    CellText& label(int p, int c) {
        text_ += 'd';
        number(int64_t{p});
        text_ += '_';
        return number(int64_t{c});
    }

  private:
    static constexpr std::size_t block = std::size_t(1) << 16;
    CellText& put(const char* end) {
        text_.append(digits_, static_cast<std::size_t>(end - digits_));
        return spill();
    }
    CellText& spill() {
        if (text_.size() >= block) {
            out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
            text_.clear();
        }
        return *this;
    }
    std::ostream& out_;
    std::string text_;
    char digits_[32];
};

class SpectraWriter {
  public:
    SpectraWriter(Samples& set, settings& s, const SiteClasses& classes, bool no_derived)
        : set_(set), s_(s), c_(classes), no_derived_(no_derived) {
        for (int p = 0; p < classes.samples; ++p)
            n_.push_back(gene_copies_of(set.samples.table[p]));
    }

    // The samples' spectra, each site weighted by the number of times the
    // replicate drew it.
    void per_sample(const Naming& names, const int32_t* draws, bool first) {
        std::ostream* doc = document();
        if (first && doc) *doc << "   Computing population specific SFS files ... \n";
        const int k = c_.samples;
        std::vector<int64_t> cells(k);
        for (int p = 0; p < k; ++p)
            cells[p] = int64_t{n_[p]} + 1;
        auto fill = [&](int begin, int end, const std::vector<std::size_t>& offset) {
            for (int l = 0; l < c_.sites; ++l) {
                const int32_t w = draws[l];
                if (w == 0 || !c_.contributes[l]) continue;
                const std::size_t row = static_cast<std::size_t>(l) * k;
                const bool derived = !c_.no_ancestral[l];
                for (int p = begin; p < end; ++p) {
                    const std::size_t at = offset[p - begin];
                    if (derived) daf_[at + c_.derived[row + p]] += w;
                    add_minor(maf_.data() + at, c_.minor[row + p], c_.complement[row + p], c_.half[l], w);
                }
            }
        };
        auto write = [&](int p, std::size_t at) {
            const std::string daf_name = names.relative + "_DAFpop" + std::to_string(p) + ".obs";
            const std::string maf_name = names.relative + "_MAFpop" + std::to_string(p) + ".obs";
            if (first) list_names(daf_name, maf_name);
            if (!no_derived_) write_one_sample(names, daf_name, p, daf_.data() + at);
            write_one_sample(names, maf_name, p, maf_.data() + at);
        };
        auto skip = [&](int p) {
            if (first) too_large("SFS of sample " + std::to_string(p), cells[p]);
        };
        in_batches(cells, fill, write, skip);
    }

    // The spectra of the pairs (i, j), j < i, in the order of the files:
    // i = 1 ... k - 1; weighted as the per-sample spectra.
    void joint(const Naming& names, const std::string& polym_path, const int32_t* draws, bool first) {
        std::ostream* doc = document();
        if (first && doc) *doc << "\n   Computing pairwise joint SFS files ... \n";
        {
            output_file out(polym_path.c_str(), output_mode::replace);
            out << " 1 observation  (tot num. simulated sites and num. polym. sites on next line)\n"
                << c_.sites << "\t" << c_.polymorphic << "\n";
        }
        const int k = c_.samples;
        const int64_t pair_count = int64_t{k} * (k - 1) / 2;
        if (pair_count > max_joint_sfs_pairs) {
            if (first)
                skipped("Joint SFS", std::to_string(pair_count) +
                                         " pairs of samples, more than the limit of " +
                                         std::to_string(max_joint_sfs_pairs) + " pairs");
            return;
        }
        std::vector<std::pair<int, int>> pairs;
        std::vector<int64_t> cells;
        for (int i = 1; i < k; ++i)
            for (int j = 0; j < i; ++j) {
                pairs.push_back({i, j});
                cells.push_back(saturating_product(int64_t{n_[i]} + 1, int64_t{n_[j]} + 1));
            }
        auto fill = [&](int begin, int end, const std::vector<std::size_t>& offset) {
            for (int l = 0; l < c_.sites; ++l) {
                const int32_t w = draws[l];
                if (w == 0 || !c_.contributes[l]) continue;
                const std::size_t row = static_cast<std::size_t>(l) * k;
                const int32_t* derived = &c_.derived[row];
                const int32_t* minor = &c_.minor[row];
                const int32_t* other = &c_.complement[row];
                const bool has_derived = !c_.no_ancestral[l];
                for (int u = begin; u < end; ++u) {
                    const auto [i, j] = pairs[u];
                    const std::size_t columns = n_[j] + 1;
                    const std::size_t at = offset[u - begin];
                    if (has_derived) daf_[at + derived[i] * columns + derived[j]] += w;
                    add_minor(maf_.data() + at, minor[i] * columns + minor[j], other[i] * columns + other[j],
                              c_.half[l], w);
                }
            }
        };
        auto write = [&](int u, std::size_t at) {
            const auto [i, j] = pairs[u];
            const std::string suffix = std::to_string(i) + "_" + std::to_string(j) + ".obs";
            const std::string daf_name = names.relative + "_jointDAFpop" + suffix;
            const std::string maf_name = names.relative + "_jointMAFpop" + suffix;
            if (first) list_names(daf_name, maf_name);
            if (!no_derived_) write_pair(names, daf_name, i, j, daf_.data() + at);
            write_pair(names, maf_name, i, j, maf_.data() + at);
        };
        auto skip = [&](int u) {
            if (first)
                too_large("Joint SFS of samples " + std::to_string(pairs[u].first) + " and " +
                              std::to_string(pairs[u].second),
                          cells[u]);
        };
        in_batches(cells, fill, write, skip);
    }

    void multi(const Naming& names, const int32_t* draws, bool first) {
        std::ostream* doc = document();
        if (first && doc) *doc << "\n   Computing multidimensional SFS files ... \n";
        TSFSCoord coordinate;
        coordinate.initDadiLike(&set_);
        const int64_t C = coordinate.cells();
        if (C > max_multi_sfs_cells) {
            // A product past the 64-bit range is held at its largest value,
            // which is no count of cells: the samples and the bound say it.
            if (first && C == INT64_MAX)
                skipped("Multidimensional SFS", std::to_string(set_.samples.count) +
                                                    " samples, more cells (the product of their gene copies "
                                                    "plus one) than the limit of " +
                                                    std::to_string(max_multi_sfs_cells) + " cells");
            else if (first)
                too_large("Multidimensional SFS", C);
            return;
        }
        const char* place = "Samples::computeAndOutputSFS(settings& www): Unable to allocate enough "
                            "memory for multiSFS";
        std::vector<double> derived_cells, minor_cells;
        allocate(derived_cells, static_cast<std::size_t>(C), place);
        allocate(minor_cells, static_cast<std::size_t>(C), place);
        for (int l = 0; l < c_.sites; ++l) {
            if (!c_.contributes[l]) continue;
            const std::size_t row = static_cast<std::size_t>(l) * c_.samples;
            for (int32_t drawn = 0; drawn < draws[l]; ++drawn) {
                if (!c_.no_ancestral[l]) {
                    set_coordinate(coordinate, &c_.derived[row]);
                    incMultiSFS(derived_cells.data(), coordinate);
                }
                set_coordinate(coordinate, &c_.minor[row]);
                if (c_.half[l]) {
                    incOneHalfMultiSFS(minor_cells.data(), coordinate);
                    set_coordinate(coordinate, &c_.complement[row]);
                    incOneHalfMultiSFS(minor_cells.data(), coordinate);
                } else {
                    incMultiSFS(minor_cells.data(), coordinate);
                }
            }
        }
        const std::string dsfs = names.relative + "_DSFS.obs";
        const std::string msfs = names.relative + "_MSFS.obs";
        if (first) list_names(dsfs, msfs);
        if (!no_derived_) write_multi(names, dsfs, derived_cells);
        write_multi(names, msfs, minor_cells);
    }

  private:
    std::ostream* document() const { return s_.OutputResults && s_.ResultFile ? s_.ResultFile : nullptr; }

    // Spectra of `cells` cells each, filled and written in their order. A
    // batch of consecutive spectra of at most max_multi_sfs_cells cells
    // together is filled in one pass over the sites (fill(begin, end, the
    // offset of each in daf_ and maf_)), then written (write(u, offset));
    // a spectrum larger than that is skipped (skip(u)), as the
    // multidimensional one is. The memory thus stays that of the largest
    // spectrum allowed, whatever the number of samples.
    template <class Fill, class Write, class Skip>
    void in_batches(const std::vector<int64_t>& cells, Fill fill, Write write, Skip skip) {
        const int count = static_cast<int>(cells.size());
        std::vector<std::size_t> offset;
        auto run = [&](int begin, int end) {
            if (begin == end) return;
            offset.assign(1, 0);
            for (int u = begin; u < end; ++u)
                offset.push_back(offset.back() + static_cast<std::size_t>(cells[u]));
            allocate(daf_, offset.back(), sfs_place);
            allocate(maf_, offset.back(), sfs_place);
            fill(begin, end, offset);
            for (int u = begin; u < end; ++u)
                write(u, offset[u - begin]);
        };
        int begin = 0;
        int64_t held = 0;
        for (int u = 0; u < count; ++u) {
            if (cells[u] > max_multi_sfs_cells) {
                run(begin, u);
                skip(u);
                begin = u + 1;
                held = 0;
                continue;
            }
            if (held + cells[u] > max_multi_sfs_cells) {
                run(begin, u);
                begin = u;
                held = 0;
            }
            held += cells[u];
        }
        run(begin, count);
    }

    // The note, in the document and the log, of spectra not computed.
    void skipped(const std::string& what, const std::string& why) {
        const std::string note = "   " + what + " not computed: " + why;
        if (std::ostream* doc = document()) *doc << note << "\n";
        aos() << "\n" << note << std::endl;
    }
    void too_large(const std::string& what, int64_t C) {
        skipped(what, std::to_string(C) + " cells, more than the limit of " +
                          std::to_string(max_multi_sfs_cells) + " cells");
    }

    // Halves of a whole count are exact in a double, so a site drawn w times
    // adds what w single visits would.
    static void add_minor(double* cells, std::size_t minor, std::size_t other, bool half, int32_t w) {
        if (half) {
            cells[minor] += 0.5 * w;
            cells[other] += 0.5 * w;
        } else {
            cells[minor] += w;
        }
    }

    void set_coordinate(TSFSCoord& coordinate, const int32_t* counts) const {
        coordinate.coordinates.count = 0;
        for (int p = 0; p < c_.samples; ++p)
            coordinate.coordinates.Add(counts[p]);
    }

    void list_names(const std::string& derived, const std::string& minor) {
        std::ostream* doc = document();
        if (!doc) return;
        // The names hold the project's, written as every name of the document.
        if (no_derived_)
            *doc << "      " << project_text(minor.c_str()) << "\n";
        else
            *doc << "      " << project_text(derived.c_str()) << "\t" << project_text(minor.c_str()) << "\n";
    }

    template <class T>
    void write_one_sample(const Naming& names, const std::string& name, int p, const T* values) {
        output_file out((names.folder + file_part(name)).c_str(), output_mode::replace);
        CellText text(out);
        text.add("1 observation\n");
        for (int c = 0; c <= n_[p]; ++c) {
            if (c) text.add('\t');
            text.label(p, c);
        }
        text.add(names.note).add('\n');
        for (int c = 0; c <= n_[p]; ++c) {
            if (c) text.add('\t');
            text.number(values[c]);
        }
        text.add('\n');
    }

    template <class T>
    void write_pair(const Naming& names, const std::string& name, int i, int j, const T* values) {
        output_file out((names.folder + file_part(name)).c_str(), output_mode::replace);
        CellText text(out);
        text.add("1 observation\n");
        for (int c = 0; c <= n_[j]; ++c)
            text.add('\t').label(j, c);
        text.add(names.note).add('\n');
        const int columns = n_[j] + 1;
        for (int r = 0; r <= n_[i]; ++r) {
            text.label(i, r);
            for (int c = 0; c < columns; ++c)
                text.add('\t').number(values[static_cast<std::size_t>(r) * columns + c]);
            text.add('\n');
        }
    }

    // Whole cells in fixed point without decimals, halves with one: the
    // cells are multiples of one half, so no rounding is involved.
    void write_multi(const Naming& names, const std::string& name, const std::vector<double>& cells) {
        output_file out((names.folder + file_part(name)).c_str(), output_mode::replace);
        out << "1 observation. No. of demes and sample sizes are on next line" << names.note << "\n";
        out << c_.samples;
        for (int p = 0; p < c_.samples; ++p)
            out << "\t" << set_.samples.table[p]->sample_size;
        out << "\n";
        CellText text(out);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) text.add('\t');
            const int64_t halves = static_cast<int64_t>(2.0 * cells[i]);
            text.number(halves / 2);
            if (halves % 2) text.add(".5");
        }
        text.add('\n');
    }

    // A listed name holds the replicate's folders, already in names.folder.
    static std::string file_part(const std::string& name) {
        const std::size_t slash = name.find_last_of('/');
        return slash == std::string::npos ? name : name.substr(slash + 1);
    }

    Samples& set_;
    settings& s_;
    const SiteClasses& c_;
    bool no_derived_;
    std::vector<int> n_;
    std::vector<int64_t> daf_;
    std::vector<double> maf_;
};
} // namespace

void Samples::computeAndOutputSFS(settings& s) {
    // Each pass its own anchor, so that the navigation entry of each leads
    // to its own section.
    print_js_doc_entry(s, 1, pooled ? "_gr_SFS" : "_SFS", "Site Frequency Spectrum");
    std::ostream* doc = s.OutputResults && s.ResultFile ? s.ResultFile : nullptr;
    if (doc) {
        const std::string rule(79, '=');
        *doc << "\n" << rule << "\n== Site Frequency Spectrum \n" << rule << "\n\n";
    }
    aos() << "\nComputing SFS ... ";
    settings::set_message("Computing SFS...");
    s.print_message();
    const int started = get_sys_clock();

    SiteClasses classes;
    classify_sites(*this, profile.MissingData, profile.RecessiveAllele, classes);
    const int S = classes.sites;
    // A replicate's resample of the sites, and how many times it drew each
    // site (1 for the data themselves): the spectra are sums over the drawn
    // sites, so visiting each site once with its weight gives the same cells
    // as visiting the draws in their order, without random access.
    std::vector<int> order;
    std::vector<int32_t> draws;
    allocate(order, static_cast<std::size_t>(S), sfs_place);
    allocate(draws, static_cast<std::size_t>(S), sfs_place);
    std::fill(draws.begin(), draws.end(), 1);

    if (doc)
        *doc << "Computing SFS over " << S << " sites\n\n"
             << "Number of sites with more than 2 alleles: " << classes.discarded
             << "(which will be discarded from the analyses)\n"
             << "Number of fixed derived sites: " << classes.fixed_derived << "\n\n";
    const bool no_derived = S > 0 && classes.fixed_derived == S;
    if (no_derived) {
        const char* impossible =
            "Impossible to compute derived SFS as ancestral allelic state (\"0\") not found in data.";
        if (s.ResultFile) *s.ResultFile << impossible << "\nConsider recoding your data\n\n";
        aos() << "\n\t" << impossible << "\n\tConsider recoding your data as 0, 1, 2, 3" << std::endl;
    }

    const std::string R = results_folder(s);
    const std::string B = project_base_name();
    const std::string prefix = pass_prefix(*this);
    Naming names;
    if (classes.discarded > 0)
        names.note =
            "\t(" + std::to_string(classes.discarded) + " sites with multiple mutations were discarded)";
    SpectraWriter writer(*this, s, classes, no_derived);
    std::string G, P;
    for (int r = 0; r <= s.NumBootSFS; ++r) {
        // Each bootstrap writes files of its own; a stopped run writes no
        // more of them.
        if (r >= 1 && s.stop_asked()) break;
        if (r == 1) {
            if (doc)
                *doc << "\n   Computing SFS on " << s.NumBootSFS
                     << " boostraps of assumed independent sites  (results written in subdirectory "
                        "\"bootSFS\")\n";
            G = "bootSFS/";
            platform_make_directory((R + G).c_str());
        }
        if (r >= 1) {
            bootstrapLoci(order.data(), S);
            std::fill(draws.begin(), draws.end(), 0);
            for (int i = 0; i < S; ++i)
                ++draws[order[i]];
            P = B + "_" + std::to_string(r - 1) + "/";
            platform_make_directory((R + G + P).c_str());
        }
        names.folder = R + G + P;
        names.relative = G + P + prefix + B;
        const bool first = r == 0;
        if (s.ComputePopSFS) writer.per_sample(names, draws.data(), first);
        if (s.ComputeJointSFS)
            writer.joint(names, R + prefix + B + "_numPolymSites.obs", draws.data(), first);
        if (s.ComputeMultiSFS) writer.multi(names, draws.data(), first);
    }

    aos() << "done ! (" << get_sys_clock() - started << " ms)" << std::endl;
    settings::set_message("Finished computing SFS...");
    s.print_message();
}
