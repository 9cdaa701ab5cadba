// A sample (Population): construction and copies, pooling of samples, the
// small queries and writers of its members, and the conversions between its
// phenotypes, haplotypes and pseudo-haplotypes. Its data block is read and
// written in popbase_lines.cpp.
#include "popbase.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../foundation/public.h"
#include "../project/dmat.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "hashpos.h"

Population::Population()
    : locus_markers(nullptr), haplotypes(10, 100), gene_copies(10, 100), current_list(&haplotypes),
      phenotypes(10, 100), allele_db(nullptr), SSD_within(0.0), SSD_within_per_copy(0.0),
      SSD_within_individuals(0.0), permutation_counts(nullptr), present_haplotypes(nullptr),
      present_bits(nullptr), number_present(0), permutation_length(0), number_of_entries(0), number_of_original_haplotypes(0),
      sample_size(0.0), inverse_size(1.0), LD_degrees_of_freedom(0), phenotypes_converted(0),
      work_buffer(nullptr), pooled_group(false), coordinate_x(0.0), coordinate_y(0.0),
      contingency_table(nullptr), recessive_EM(0), table_dimension(0) {
    initialize();
}

Population::Population(const Population& other) : Population() {
    *this = other;
}

Population::~Population() {
    clean();
}

void Population::test_methods(settings&) {}

void Population::clean_bnum() {}

void Population::initialize() {
    name = "";
    sample_index = -1;
    sample_size = 0.0;
    untyped_individuals = 0.0;
    number_of_entries = 0;
    number_of_original_haplotypes = 0;
    number_present = 0;
    allele_db = nullptr;
    LD_degrees_of_freedom = 0;
    phenotypes_converted = 0;
    pooled_group = false;
    // clean() frees the permutation vectors, the locus markers and the work
    // buffer and leaves them null: nulling them here first would leak them.
    clean();
}

void Population::clean() {
    DeletePermutationVectors();
    phenotypes.Flush();
    haplotypes.Flush();
    gene_copies.Flush();
    double threshold = 2.0;
    candidates.cleanDB(threshold);
    candidates.empty();
    delete[] locus_markers;
    locus_markers = nullptr;
    delete[] work_buffer;
    work_buffer = nullptr;
}

void Population::DeletePermutationVectors() {
    delete[] permutation_counts;
    delete[] present_haplotypes;
    delete[] present_bits;
    permutation_counts = nullptr;
    present_haplotypes = nullptr;
    present_bits = nullptr;
    number_present = 0;
    permutation_length = 0;
}

void Population::CreatePermutationVectors(const int& n) {
    DeletePermutationVectors();
    const int rows = n > 0 ? n : 1;
    permutation_counts = new (std::nothrow) double[rows]();
    present_haplotypes = new (std::nothrow) int[rows]();
    present_bits = new (std::nothrow) uint64_t[(rows + 63) / 64]();
    if (!permutation_counts || !present_haplotypes || !present_bits) {
        DeletePermutationVectors();
        E.error(MEMORY, "Population::CreatePermutationVectors()", 0);
        return;
    }
    permutation_length = n;
}

namespace {

void mark_row(uint64_t* bits, int r, int& lowest, int& highest) {
    bits[r >> 6] |= uint64_t(1) << (r & 63);
    if (r < lowest) lowest = r;
    if (r > highest) highest = r;
}

void list_rows(uint64_t* bits, int* present, int32_t& number_present, int lowest, int highest) {
    for (int w = lowest >> 6; w <= highest >> 6 && highest >= 0; ++w) {
        for (uint64_t word = bits[w]; word; word &= word - 1)
            present[number_present++] = (w << 6) + std::countr_zero(word);
        bits[w] = 0;
    }
}

} // namespace

int recount_rows(const int* stretch, int n, int length, double* counts, int* present, uint64_t* bits,
                 int32_t& number_present) {
    // Only the rows listed before are cleared, and the rows present are
    // marked in a bit set that lists them in increasing order: a recount
    // costs the gene copies and a word per 64 rows, not a pass over the
    // counts of every row of the matrix.
    for (int a = 0; a < number_present; ++a)
        counts[present[a]] = 0.0;
    number_present = 0;
    int lowest = length, highest = -1;
    for (int i = 0; i < n; ++i) {
        const int r = stretch[i];
        if (r < 0 || r >= length) {
            // The vectors are left empty and clear for the next recount.
            for (int j = 0; j < i; ++j) {
                counts[stretch[j]] = 0.0;
                bits[stretch[j] >> 6] = 0;
            }
            return i;
        }
        if (counts[r]++ == 0.0) mark_row(bits, r, lowest, highest);
    }
    list_rows(bits, present, number_present, lowest, highest);
    return -1;
}

void Population::SetUpVectorsAfterPermutation(int* stretch) {
    const int bad = recount_rows(stretch, static_cast<int>(sample_size), permutation_length,
                                 permutation_counts, present_haplotypes, present_bits, number_present);
    if (bad >= 0) report_abnormal_row(bad, stretch[bad]);
}

void Population::SetUpVectorsFromList(const MY_TIArrayAsVector<PHaploDef>& list) {
    clear_present_rows();
    int lowest = permutation_length, highest = -1;
    for (int e = 0; e < list.count; ++e) {
        const PHaploDef& entry = *list.table[e];
        const int r = entry.def->dist_mat_index;
        if (r < 0 || r >= permutation_length) {
            for (int j = 0; j < e; ++j) {
                const int done = list.table[j]->def->dist_mat_index;
                permutation_counts[done] = 0.0;
                present_bits[done >> 6] = 0;
            }
            report_abnormal_row(e, r);
            return;
        }
        if (entry.count <= 0) continue;
        if (permutation_counts[r] == 0.0) mark_present_row(r, lowest, highest);
        permutation_counts[r] += entry.count;
    }
    list_present_rows(lowest, highest);
}

void Population::clear_present_rows() {
    for (int a = 0; a < number_present; ++a)
        permutation_counts[present_haplotypes[a]] = 0.0;
    number_present = 0;
}

void Population::mark_present_row(int r, int& lowest, int& highest) {
    mark_row(present_bits, r, lowest, highest);
}

void Population::list_present_rows(int lowest, int highest) {
    list_rows(present_bits, present_haplotypes, number_present, lowest, highest);
}

void Population::report_abnormal_row(int i, int r) {
    aos() << "\nAbnormal behaviour for pop:" << name << "\nnb_gene_copies=" << sample_size
          << "\nHDB.Nb_haplo=" << permutation_length << "\ni=" << i << " H_vect:" << r << std::endl;
    E.error(MEMORY, "Population::SetUpVectorsAfterPermutation", 1);
}

void Population::SetUpVectorOfExistingHaplotypes() {
    number_present = 0;
    for (int r = 0; r < permutation_length; ++r)
        if (permutation_counts[r] != 0.0) present_haplotypes[number_present++] = r;
}

Population& Population::operator=(const Population& src) {
    if (this != &src) {
        initialize();
        name = src.name;
        sample_index = src.sample_index;
        sample_size = src.sample_size;
        untyped_individuals = src.untyped_individuals;
        inverse_size = src.inverse_size;
        SSD_within = src.SSD_within;
        SSD_within_per_copy = src.SSD_within_per_copy;
        SSD_within_individuals = src.SSD_within_individuals;
        number_of_entries = src.number_of_entries;
        number_of_original_haplotypes = src.number_of_original_haplotypes;
        recessive_EM = src.recessive_EM;
        candidates = src.candidates;
        phenotypes = src.phenotypes;
        profile = src.profile;
        LD_degrees_of_freedom = src.LD_degrees_of_freedom;
        pooled_group = src.pooled_group;
        for (int i = 0; i < src.haplotypes.count; ++i) {
            stop_point();
            const PHaploDef* e = src.haplotypes.table[i];
            haplotypes.Add(new PHaploDef{e->def, e->count});
        }
        if (src.haplotypes.count > 0 && src.locus_markers) {
            // One marker per locus of the sample. The loci are counted as
            // evaluate_nb_loci() counts them: definitions made from
            // phenotypes carry no allele vector to count.
            const int n = src.evaluate_nb_loci();
            locus_markers = new (std::nothrow) int[n > 0 ? n : 1]();
            if (!locus_markers) {
                E.error(MEMORY, "Population::operator=()", 0);
            } else {
                for (int i = 0; i < n; ++i)
                    locus_markers[i] = src.locus_markers[i];
            }
        }
    }
    coordinate_x = src.coordinate_x;
    coordinate_y = src.coordinate_y;
    location_label = src.location_label;
    return *this;
}

namespace {
// Two entries of pooled samples hold the same haplotype when their
// definitions point to the same alleles; a definition whose allele vector is
// not built yet (frequency data) can only be the same definition.
bool same_haplotype(const HaploDef* a, const HaploDef* b) {
    if (a == b) return true;
    if (a->alleles.count == 0 || b->alleles.count == 0) return a->id == b->id;
    return a->hasSameAllelicContent(*b) != 0;
}

// Adds k gene copies to a 32-bit count; a sum beyond the 32-bit range is
// held at its largest value and the answer is false.
bool add_count(int32_t& count, int64_t k) {
    const int64_t sum = static_cast<int64_t>(count) + k;
    if (sum > INT_MAX) {
        count = INT_MAX;
        return false;
    }
    count = static_cast<int32_t>(sum);
    return true;
}

// A polynomial hash of the allele addresses, mixed once at the end: one
// multiply-add per locus keeps hashing long sequences cheap.
uint64_t hash_of_alleles(const HaploDef* def) {
    uint64_t h = static_cast<uint64_t>(def->alleles.count);
    for (int i = 0; i < def->alleles.count; ++i)
        h = h * 0x9e3779b97f4a7c15ULL + reinterpret_cast<uintptr_t>(def->alleles.table[i]);
    return mix_bits(h);
}

uint64_t hash_of_id(const HaploDef* def) {
    return mix_bits(std::hash<std::string_view>{}(std::string_view(def->id.c_str(), def->id.length())));
}

// The entries of a haplotype list indexed for pooling: by allele sequence
// (entries whose definition has an allele vector) and by identifier (every
// entry). A look-up gives the first entry that same_haplotype() accepts, as a
// scan of the list from its start would, without scanning it.
class PoolingIndex {
  public:
    explicit PoolingIndex(const MY_TIArrayAsVector<PHaploDef>& list) : list_(list) {
        by_alleles_.clear(list.count);
        by_id_.clear(list.count);
        for (int i = 0; i < list.count; ++i)
            add(i);
    }
    // Position of the first entry holding the same haplotype as def; -1.
    int32_t find(const HaploDef* def) const {
        const uint64_t id_hash = hash_of_id(def);
        // Without alleles, def is the same as any entry of its identifier.
        if (def->alleles.count == 0)
            return by_id_.find(id_hash, [&](int32_t p) { return same_haplotype(def_at(p), def); });
        // With alleles: the same as an entry with the same alleles, or as an
        // entry of its identifier whose definition has none.
        const int32_t same_alleles =
            by_alleles_.find(hash_of_alleles(def), [&](int32_t p) { return same_haplotype(def_at(p), def); });
        const int32_t same_id = by_id_.find(id_hash, [&](int32_t p) {
            return def_at(p)->alleles.count == 0 && same_haplotype(def_at(p), def);
        });
        if (same_alleles < 0) return same_id;
        if (same_id < 0) return same_alleles;
        return same_alleles < same_id ? same_alleles : same_id;
    }
    // Indexes the entry at position i (appended after the indexed ones).
    void add(int32_t i) {
        const HaploDef* def = def_at(i);
        by_id_.add(hash_of_id(def), i);
        if (def->alleles.count > 0) by_alleles_.add(hash_of_alleles(def), i);
    }

  private:
    const HaploDef* def_at(int32_t i) const { return list_.table[i]->def; }

    const MY_TIArrayAsVector<PHaploDef>& list_;
    // Equal keys are probed in the order they were added, so the earliest
    // entry wins every look-up.
    HashedPositions by_alleles_;
    HashedPositions by_id_;
};
} // namespace

Population& Population::operator+=(const Population& other) {
    if (other.phenotypes.count > 0) {
        for (int i = 0; i < other.phenotypes.count; ++i) {
            auto* copy = new TPhenotype(*other.phenotypes.table[i]);
            copy->count = other.phenotypes.table[i]->count;
            phenotypes.Add(copy);
        }
    } else {
        if (other.haplotypes.count > 0) {
            PoolingIndex index(haplotypes);
            bool capped = false;
            for (int i = 0; i < other.haplotypes.count; ++i) {
                const PHaploDef* e = other.haplotypes.table[i];
                const int32_t match = index.find(e->def);
                if (match >= 0) {
                    if (!add_count(haplotypes.table[match]->count, e->count)) capped = true;
                } else {
                    haplotypes.Add(new PHaploDef{e->def, e->count});
                    index.add(haplotypes.count - 1);
                }
            }
            if (capped) E.error(ERROR, "Population::operator+=()", 179);
        }
        number_of_entries = haplotypes.count;
    }
    sample_size += other.sample_size;
    untyped_individuals += other.untyped_individuals;
    inverse_size = sample_size != 0.0 ? 1.0 / sample_size : 0.0;
    allele_db = other.allele_db;
    candidates.own_haplotypes = other.candidates.own_haplotypes;
    recessive_EM = other.recessive_EM;
    return *this;
}

my_string Population::get_small_name() const {
    const int n = name.length();
    my_string small;
    for (int i = 0; i < n && i < 6; ++i)
        small += name[i];
    if (n > 8) {
        int appended = 0;
        for (int i = n - 1; i >= 6 && appended < 3; --i) {
            if (name[i] == ' ') continue;
            small += name[i];
            ++appended;
        }
    }
    return small;
}

int Population::evaluate_nb_loci() const {
    if (profile.GenotypicData) {
        if (phenotypes.count == 0) return 0;
        const my_string& text = phenotypes.table[0]->text1;
        const char separator = ProfileSettings::LocusSeparator;
        if (!separator) return text.length();
        int loci = 0;
        separated_pieces pieces(text, separator);
        while (pieces.next())
            ++loci;
        return loci;
    }
    if (haplotypes.count == 0) return 0;
    return haplotypes.table[0]->def->alleles.count;
}

void Population::rm_blanks_at_end(my_string& s) {
    int at = s.find_first_of('#');
    if (at >= 0) s.remove(at, s.length() - at);
    int n = s.length();
    while (n > 1 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        --n;
    s.remove(n, s.length() - n);
}

int Population::print_out_redondant(Population* other, std::ostream* out, const DistMat& d) {
    bool first = true;
    for (int i = 0; i < haplotypes.count; ++i) {
        const HaploDef* a = haplotypes.table[i]->def;
        for (int j = other == this ? i + 1 : 0; j < other->haplotypes.count; ++j) {
            const HaploDef* b = other->haplotypes.table[j]->def;
            if (d(a->dist_mat_index, b->dist_mat_index) != 0.0) continue;
            if (first) {
                *out << "\n   Haplotypes shared between \"" << project_text(name) << "\" and \""
                     << project_text(other->name) << "\":\n"
                     << std::endl;
                first = false;
            }
            *out << "\t\t" << project_text(a->id) << " = " << project_text(b->id) << "\n";
        }
    }
    return 1;
}

void Population::print_population_anchor(int level, settings& s, const char* label) {
    output_file script(s.TreeScriptFileName.c_str(), output_mode::append);
    my_string stamp = s.RunTimeStamp;
    stamp.remove_blanks();
    stamp.convert_to_underline();
    my_string anchor_name = stamp + "_";
    anchor_name += label;
    my_string index;
    index = static_cast<int>(sample_index);
    anchor_name += index;
    if (s.ResultFile) {
        if (xmlOutput)
            *s.ResultFile << xml_anchor(anchor_name);
        else
            *s.ResultFile << html_anchor(anchor_name);
    }
    my_string file = s.ResultFileName;
    file.rm_path();
    TJSOut(script).doc(level, name, url_path(file, true) + "#" + anchor_name);
}

void Population::convertAlleleStringsToHaplotypes() {
    for (int i = 0; i < phenotypes.count; ++i) {
        HaploDef first, second;
        first.id = phenotypes.table[i]->text1;
        second.id = phenotypes.table[i]->text2;
    }
}

void rm_mult_delim(const my_string& in, my_string& out, char d) {
    out = "";
    out.reserve(in.length());
    for (int i = 0; i < in.length(); ++i)
        if (in[i] != d || i == 0 || in[i - 1] != d) out += in[i];
}

// ---------------------------------------------------------------------------
// Conversions between phenotypes, haplotypes and pseudo-haplotypes

namespace {
// The definitions of a haplotype list, looked up by their allele text; the
// first of equal texts is found, as a scan of the list would find it.
class DefinitionsByContent {
  public:
    explicit DefinitionsByContent(Haplo_DB& list) : list_(list) {
        for (int i = 0; i < list.definitions.count; ++i)
            add(list.definitions.table[i]);
    }
    HaploDef* find(const my_string& content) const {
        auto it = map_.find(std::string_view(content.c_str(), content.length()));
        return it == map_.end() ? nullptr : it->second;
    }
    // Appends a new definition "h<number>" with this content and total count.
    HaploDef* append(const my_string& content, int number, int total) {
        auto* def = new HaploDef;
        def->id = "h";
        my_string digits;
        digits = number;
        def->id += digits;
        def->content = content;
        def->total_count = total;
        list_.definitions.Add(def);
        add(def);
        return def;
    }

  private:
    void add(HaploDef* def) {
        map_.emplace(std::string_view(def->content.c_str(), def->content.length()), def);
    }
    Haplo_DB& list_;
    std::unordered_map<std::string_view, HaploDef*> map_;
};

// The entries of a sample's haplotype list by definition, for adding counts.
class EntriesByDefinition {
  public:
    explicit EntriesByDefinition(MY_TIArrayAsVector<PHaploDef>& list) : list_(list) {
        for (int i = 0; i < list.count; ++i)
            map_.emplace(list.table[i]->def, list.table[i]);
    }
    // Adds count to the entry of def (a new entry when there is none). False
    // when the entry's count had to be held at the largest 32-bit count.
    bool add(HaploDef* def, int count) {
        auto it = map_.find(def);
        if (it != map_.end()) return add_count(it->second->count, count);
        auto* entry = new PHaploDef{def, count};
        list_.Add(entry);
        map_.emplace(def, entry);
        return true;
    }

  private:
    MY_TIArrayAsVector<PHaploDef>& list_;
    std::unordered_map<const HaploDef*, PHaploDef*> map_;
};

TAllele* allele_at(const TAlleleDB* db, int locus, int position) {
    if (locus < 0 || locus >= db->loci.count || position < 0) return nullptr;
    const TLocus* l = db->loci.table[locus];
    return position < l->alleles.count ? l->alleles.table[position] : nullptr;
}
} // namespace

void Population::phen_to_gam(Haplo_DB* list, ProfileSettings*, settings* s) {
    haplotypes.Flush();
    haplotypes.Reallocate(2 * phenotypes.count);
    DefinitionsByContent definitions(*list);
    EntriesByDefinition entries(haplotypes);
    int next = list->definitions.count;
    const char separator = ProfileSettings::LocusSeparator;
    const bool per_gene_copy = s && (s->TaskNumber & (TASK_AMOVA | TASK_PAIRWISE_FST));
    // Counts are 32-bit: a sum beyond that range is held at its largest value
    // and reported once (a homozygous class of k individuals alone adds 2k).
    bool capped = false;
    for (int i = 0; i < phenotypes.count; ++i) {
        const TPhenotype* p = phenotypes.table[i];
        const int k = static_cast<int>(p->count);
        // An individual counted below 1 (reported by the readers) holds no
        // whole gene copy: no definition and no entry of count 0.
        if (k == 0) continue;
        HaploDef* defs[2];
        const my_string* texts[2] = {&p->text1, &p->text2};
        for (int g = 0; g < 2; ++g) {
            my_string text;
            if (separator)
                rm_mult_delim(*texts[g], text, separator);
            else
                text = *texts[g];
            HaploDef* def = definitions.find(text);
            if (def) {
                if (!add_count(def->total_count, k)) capped = true;
            } else {
                def = definitions.append(text, ++next, k);
            }
            defs[g] = def;
        }
        // The k individuals as one class: the AMOVA expands it into gene
        // copies only for its permutation tests, which stop at a bound.
        if (per_gene_copy) {
            gene_copies.Add(new PHaploDef{defs[0], k, true});
            gene_copies.Add(new PHaploDef{defs[1], k});
        }
        if (!entries.add(defs[0], k)) capped = true;
        if (!entries.add(defs[1], k)) capped = true;
    }
    if (capped) E.error(ERROR, "Population::phen_to_gam()", 179);
    number_of_entries = haplotypes.count;
    phenotypes_converted = 1;
}

void Population::h_pop_db_to_gam(Haplo_DB* list, MY_TIArrayAsVector<PHaploDef>* target) {
    if (!target) target = &haplotypes;
    DefinitionsByContent definitions(*list);
    EntriesByDefinition entries(*target);
    int next = list->definitions.count;
    bool capped = false;
    for (int i = 0; i < candidates.candidates.count; ++i) {
        const TPopHaplotype* h = candidates.candidates.table[i];
        // k = int(frequency x size + 0.5), skipped when 0; a count beyond the
        // 32-bit range is held at its largest value and reported.
        const double scaled = h->freq * sample_size + 0.5;
        if (!(scaled >= 1.0)) continue;
        int k = INT_MAX;
        if (scaled < static_cast<double>(INT_MAX))
            k = static_cast<int>(scaled);
        else
            capped = true;
        my_string text;
        for (int l = 0; l < h->alleles.count; ++l) {
            if (l > 0 && h->separator) text += h->separator;
            if (h->alleles.table[l]) text += h->alleles.table[l]->name;
        }
        HaploDef* def = definitions.find(text);
        if (def) {
            if (!add_count(def->total_count, k)) capped = true;
        } else {
            for (int l = 0; l < h->alleles.count; ++l) {
                if (!h->alleles.table[l]) {
                    E.error(ERROR, "Population::h_pop_db_to_gam()", 160);
                    return;
                }
            }
            def = definitions.append(text, ++next, k);
            def->dist_mat_index = next;
            def->alleles.owns_elements = 0;
            for (int l = 0; l < h->alleles.count; ++l)
                def->alleles.Add(h->alleles.table[l]);
        }
        if (!entries.add(def, k)) capped = true;
    }
    if (capped) E.error(ERROR, "Population::h_pop_db_to_gam()", 179);
    number_of_entries = target->count;
    double size = 0.0;
    for (int i = 0; i < target->count; ++i)
        size += target->table[i]->count;
    sample_size = size;
}

void Population::haplotype_transf(Haplo_DB& list) {
    if (haplotypes.count > 0) {
        haplotypes.Flush();
        E.error(WARNING, "Population::haplotype_transf()", 156);
    }
    for (int i = 0; i < list.definitions.count; ++i) {
        HaploDef* def = list.definitions.table[i];
        haplotypes.Add(new PHaploDef{def, def->total_count});
    }
    if (haplotypes.count != list.definitions.count) E.error(WARNING, "Population::haplotype_transf()", 157);
}

int Population::check_phaplodef_redond() {
    MY_TIArrayAsVector<PHaploDef> merged(10, 10);
    EntriesByDefinition entries(merged);
    bool capped = false;
    for (int i = 0; i < haplotypes.count; ++i)
        if (!entries.add(haplotypes.table[i]->def, haplotypes.table[i]->count)) capped = true;
    if (capped) E.error(ERROR, "PopGenetics::check_phaplodef_redond()", 179);
    haplotypes.Flush();
    for (int i = 0; i < merged.count; ++i)
        haplotypes.Add(new PHaploDef{merged.table[i]->def, merged.table[i]->count});
    return 1;
}

// The alleles of a few consecutive loci of an allele data base by name, for
// the pseudo-haplotype builder, which places the alleles of a block of loci
// of every gene copy before it moves on to the next block. One small
// open-addressing table serves each block in turn (the block's alleles are
// entered when it comes up), so that a placement costs about one probe
// however many alleles a locus has, and data of 10^5 loci need no table per
// locus. An allele is found and made as TAlleleDB::InsertAllPos finds and
// makes it (the first allele of the name at its locus; its count raised by
// the same additions in the same order), so the data base ends the same.
class AlleleNameIndex {
  public:
    explicit AlleleNameIndex(TAlleleDB& db) : db_(db) {}
    AlleleNameIndex(const AlleleNameIndex&) = delete;
    AlleleNameIndex& operator=(const AlleleNameIndex&) = delete;

    // Makes the table that of loci [first, last).
    void load(int first, int last) {
        first_ = first;
        last_ = last;
        const int made = std::min(last, db_.loci.count);
        std::size_t alleles = 0;
        for (int l = first; l < made; ++l)
            alleles += static_cast<std::size_t>(db_.loci.table[l]->alleles.count);
        // At most half the slots in use, so that probes stay short.
        std::size_t size = 64;
        while (size < 2 * (alleles + 1))
            size *= 2;
        if (size > slots_.size()) {
            slots_.assign(size, Slot{});
            mask_ = size - 1;
            shift_ = 64 - std::countr_zero(size);
            generation_ = 0;
        }
        if (++generation_ == 0) {
            std::fill(slots_.begin(), slots_.end(), Slot{});
            generation_ = 1;
        }
        used_ = 0;
        for (int l = first; l < made; ++l) {
            const TLocus* locus = db_.loci.table[l];
            for (int k = 0; k < locus->alleles.count; ++k)
                add(l, locus->alleles.table[k]);
        }
    }

    // The allele named name[0, length) at the locus, its count raised by
    // weight (a new allele when there is none); null when the data base has
    // no allele at the position InsertAllPos answers.
    [[gnu::always_inline]] TAllele* insert(int locus, const char* name, int length, double weight) {
        if (locus >= first_ && locus < last_ && locus < db_.loci.count) {
            const uint64_t key = packed(name, length);
            for (std::size_t s = first_slot(key, locus);; s = (s + 1) & mask_) {
                const Slot& slot = slots_[s];
                if (slot.generation != generation_) break;
                if (slot.key != key || slot.locus != locus) continue;
                TAllele* a = slot.allele;
                // Equal keys tell equal names up to 8 characters apart; a
                // longer name is compared whole.
                if (a->name.length() != length) continue;
                if (length > 8 && std::memcmp(a->name.c_str(), name, static_cast<std::size_t>(length)) != 0)
                    continue;
                a->count += weight;
                return a;
            }
        }
        return insert_new(locus, name, length, weight);
    }

  private:
    // insert() for a name the table does not hold, or a locus outside it:
    // kept out of line, so that the look-up inlines into the builder's loop.
    [[gnu::noinline]] TAllele* insert_new(int locus, const char* name, int length, double weight) {
        if (locus < first_ || locus >= last_) {
            load(locus, locus + 1);
            return insert(locus, name, length, weight);
        }
        piece_.assign(name, length);
        if (locus >= db_.loci.count) {
            // A locus the data base has yet to make: its own insertion makes it.
            TAllele* a = allele_at(&db_, locus, db_.InsertAllPos(locus, piece_, weight));
            if (a)
                enter(locus, a);
            else
                load(first_, last_); // the locus made may be another of the block
            return a;
        }
        // The table holds every allele of the locus: this name is new.
        TAllele* a = allele_at(&db_, locus, db_.AppendAllele(locus, piece_, weight));
        if (a) enter(locus, a);
        return a;
    }

    struct Slot {
        uint64_t key;
        TAllele* allele;
        // The slot belongs to the block loaded as this generation: a new
        // block invalidates every slot without clearing the table.
        uint32_t generation;
        int32_t locus;
    };

    // The first 8 characters of a name, zero-padded (names hold no NUL).
    // Read in at most two overlapping loads of the piece itself: a copy
    // through memory of a variable length would stall the load of the key.
    static uint64_t packed(const char* name, int length) {
        if (length >= 8) return load_bytes<uint64_t>(name);
        if (length >= 4) {
            const uint64_t low = load_bytes<uint32_t>(name);
            const uint64_t high = load_bytes<uint32_t>(name + length - 4);
            return low | high << (8 * (length - 4));
        }
        if (length >= 2) {
            const uint64_t low = load_bytes<uint16_t>(name);
            const uint64_t high = load_bytes<uint16_t>(name + length - 2);
            return low | high << (8 * (length - 2));
        }
        return length == 1 ? static_cast<unsigned char>(name[0]) : 0;
    }
    template <class U> static U load_bytes(const char* p) {
        U u;
        std::memcpy(&u, p, sizeof u);
        return u;
    }
    // Fibonacci hashing: the top bits of the product depend on every byte of
    // the key, also on names that differ only in their last digit.
    std::size_t first_slot(uint64_t key, int locus) const {
        const uint64_t mixed = key + 0x632BE59BD9B4E019ULL * static_cast<uint64_t>(locus);
        return static_cast<std::size_t>((mixed * 0x9E3779B97F4A7C15ULL) >> shift_);
    }

    // Enters an allele the data base has just made at a locus of the block.
    void enter(int locus, TAllele* a) {
        if (2 * (used_ + 1) > slots_.size())
            load(first_, last_); // a larger table, the new allele in it
        else
            add(locus, a);
    }

    // Enters an allele, unless an allele of its name is there already: the
    // data base's look-up finds the first one.
    void add(int locus, TAllele* a) {
        const uint64_t key = packed(a->name.c_str(), a->name.length());
        std::size_t s = first_slot(key, locus);
        for (; slots_[s].generation == generation_; s = (s + 1) & mask_) {
            const Slot& slot = slots_[s];
            if (slot.key == key && slot.locus == locus && slot.allele->name == a->name) return;
        }
        slots_[s] = Slot{key, a, generation_, locus};
        ++used_;
    }

    TAlleleDB& db_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    int shift_ = 64;
    uint32_t generation_ = 0;
    std::size_t used_ = 0;
    // The block of loci the table holds.
    int first_ = 0;
    int last_ = 0;
    my_string piece_;
};

namespace {
void replace_gamete(TPhenotype& p, int g, std::unique_ptr<TPopHaplotype> h);
// A new pseudo-haplotype with room for n alleles; with `cleared` false its
// slots are left for the caller to fill and clear (clear_unused).
std::unique_ptr<TPopHaplotype> new_pseudo_haplotype(int n, bool cleared = true);

// The pseudo-haplotypes of every gene copy of the phenotypes, built a block
// of loci at a time rather than gene copy by gene copy: the index entries of
// the block stay in the cache while every copy is placed, so that the work
// grows linearly with the number of loci, and each copy's text and allele
// table are still read and written a run of loci at a time. Each locus sees
// the gene copies in the same order as build_pseudo_hapl1 would, and loci are
// made in their order, so the data base gets the same alleles in the same
// order with the same counts.
void build_pseudo_haplotypes_by_locus(MY_TIArrayAsVector<TPhenotype>& phenotypes, TAlleleDB& db,
                                      char separator) {
    AlleleNameIndex index(db);
    struct GeneCopy {
        separated_pieces pieces;
        TPopHaplotype* haplotype;
        double weight;
    };
    std::vector<GeneCopy> copies;
    copies.reserve(2 * static_cast<std::size_t>(phenotypes.count));
    // The allele tables are written once, locus by locus; what no locus
    // filled is cleared when the building ends, however it ends.
    struct ClearUnused {
        std::vector<GeneCopy>& copies;
        ~ClearUnused() {
            for (GeneCopy& c : copies)
                c.haplotype->alleles.clear_unused();
        }
    } clear_unused{copies};
    for (int i = 0; i < phenotypes.count; ++i) {
        stop_point();
        TPhenotype& p = *phenotypes.table[i];
        for (int g = 0; g < 2; ++g) {
            auto h = new_pseudo_haplotype(db.loci.count, false);
            TPopHaplotype* built = h.get();
            replace_gamete(p, g, std::move(h));
            copies.push_back({separated_pieces(g == 0 ? p.text1 : p.text2, separator), built, 0.5 * p.rel_freq});
        }
    }
    // A block's index fits the first-level cache with some 20 alleles a locus.
    constexpr int loci_per_block = 8;
    for (int first = 0;; first += loci_per_block) {
        stop_point();
        const int last = first + loci_per_block;
        index.load(first, last);
        bool placed = false;
        for (GeneCopy& c : copies) {
            for (int locus = first; locus < last && c.pieces.next(); ++locus) {
                c.haplotype->alleles.Add(
                    index.insert(locus, c.pieces.piece(), c.pieces.piece_length(), c.weight));
                placed = true;
            }
        }
        if (!placed) break;
    }
}
} // namespace

int Population::build_allele_vectors(const char& separator) {
    phenotypes.convert_freq_to_real();
    if (separator) {
        build_pseudo_haplotypes_by_locus(phenotypes, *allele_db, separator);
        return 1;
    }
    PseudoHaplotypeContext context{allele_db, separator};
    for (int i = 0; i < phenotypes.count; ++i) {
        stop_point();
        build_pseudo_hapl0(*phenotypes.table[i], &context);
    }
    return 1;
}

namespace {
std::unique_ptr<TPopHaplotype> new_pseudo_haplotype(int n, bool cleared) {
    auto h = std::make_unique<TPopHaplotype>();
    h->id = "UNKNOWN";
    if (cleared)
        h->alleles.Reallocate(n);
    else
        h->alleles.Reallocate_uncleared(n);
    return h;
}

// h replaces gamete g of p, whose former haplotype is deleted. The haplotype
// is built in place rather than copied in: it holds one pointer per locus.
void replace_gamete(TPhenotype& p, int g, std::unique_ptr<TPopHaplotype> h) {
    TPopHaplotype*& gamete = g == 0 ? p.gamete1 : p.gamete2;
    delete gamete;
    gamete = h.release();
}
} // namespace

void build_pseudo_hapl0(TPhenotype& p, void* context) {
    auto* c = static_cast<PseudoHaplotypeContext*>(context);
    const double weight = 0.5 * p.rel_freq;
    for (int g = 0; g < 2; ++g) {
        const my_string& text = g == 0 ? p.text1 : p.text2;
        const int L = text.length();
        auto h = new_pseudo_haplotype(L);
        for (int i = 0; i < L; ++i) {
            const int position = c->alleles->InsertAllPos(i, text[i], weight);
            h->alleles.Add(allele_at(c->alleles, i, position));
        }
        replace_gamete(p, g, std::move(h));
    }
}

void build_pseudo_hapl1(TPhenotype& p, void* context) {
    auto* c = static_cast<PseudoHaplotypeContext*>(context);
    const double weight = 0.5 * p.rel_freq;
    my_string piece;
    for (int g = 0; g < 2; ++g) {
        auto h = new_pseudo_haplotype(c->alleles->loci.count);
        separated_pieces pieces(g == 0 ? p.text1 : p.text2, c->separator);
        int locus = 0;
        while (pieces.next()) {
            piece.assign(pieces.piece(), pieces.piece_length());
            const int position = c->alleles->InsertAllPos(locus, piece, weight);
            h->alleles.Add(allele_at(c->alleles, locus, position));
            ++locus;
        }
        replace_gamete(p, g, std::move(h));
    }
}

void Population::make_all_blanks(const char& separator) {
    if (allele_db->blank_alleles_placed == 1) return;
    allele_db->blank_alleles_placed = 1;
    my_string reference;
    if (profile.GenotypicData) {
        if (phenotypes.count == 0) {
            E.error(WARNING, "Population::make_all_blanks()", 152);
            return;
        }
        reference = phenotypes.table[0]->text1;
    } else {
        if (haplotypes.count == 0) {
            E.error(WARNING, "Population::make_all_blanks()", 152);
            return;
        }
        reference = haplotypes.table[0]->def->content;
    }
    if (!separator) {
        const int n = reference.length();
        allele_db->loci.Flush();
        allele_db->loci.Reallocate(n);
        for (int i = 0; i < n; ++i) {
            if (allele_db->InsertAllPos(i, profile.RecessiveAllele, 0.0) != 0) {
                E.error(ERROR, "Population::make_all_blanks()", 153);
                return;
            }
        }
        return;
    }
    int locus = 0;
    separated_pieces pieces(reference, separator);
    while (pieces.next()) {
        if (allele_db->InsertAllPos(locus, profile.RecessiveAllele, 0.0) != 0)
            E.error(ERROR, "Population::make_all_blanks()", 153);
        ++locus;
    }
}
