/*
 * Reads the samples of a project into a set of populations, prepares and checks their data, and
 * tabulates or merges their haplotypes. NewReadSamples() fills the set; the operations after it
 * walk the same list and pick the phenotypes or the haplotype entries of a sample by
 * profile.GenotypicData. The static ProfileSettings::LocusSeparator is shared state: the reader
 * and rm_separators() may clear it, and the locus counts of verify_data() depend on it while
 * allele vectors are not yet built. The haplotype table and the merging step address the distance
 * matrix through the dist_mat_index of each definition, so matrix and definitions must belong
 * together. The one-locus builder fills a fresh set from another one and needs the allele vectors
 * of that source to be built already.
 */
#include "sample.h"

#include <algorithm>
#include <climits>
#include <iomanip>
#include <istream>
#include <new>
#include <ostream>
#include <string_view>
#include <unordered_set>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "../settings/html_out.h"
#include "../settings/settings.h"
#include "../settings/xml.h"
#include "proj_prep.h"
#include "struct.h"

Samples::Samples()
    : samples(20, 20), number_of_distinct_haplotypes(0), pooled(false), last_mutation_result(0) {}

Samples::~Samples() {
    clean();
}

// Runs from the destructor and at the start of NewReadSamples(), so a second read starts from an
// empty set instead of adding to the old one. The hit list is a static of TNode, not part of this
// set, so only its count is reset, and only when the tree here has tips.
void Samples::clean() {
    samples.Flush();
    if (tree.num_tips > 0) TNode::hits.count = 0;
}

// ---------------------------------------------------------------------------
// The [[Samples]] section

namespace {
const char* const read_place = "Samples::NewRead()";

// The view does not own its text: it stays valid only while the my_string it came from is alive
// and unchanged.
std::string_view key_of(const my_string& name) {
    return std::string_view(name.c_str(), static_cast<std::size_t>(name.length()));
}

// Opens the file that the SampleData line names after EXTERN, with its own
// line counter; false (reported) when its name cannot be read, it is no
// regular file or it cannot be opened: a sample without its data would be
// analysed as an empty sample, so the project is refused instead.
bool open_sample_file(const my_string& current, const line_counter& line, const ProfileSettings& profile,
                      char external_separator, const my_string& sample_name, external_file& file,
                      line_counter& file_line) {
    E.error(INFO, read_place, 191);
    my_string file_name;
    if (!getQuotedString(current, file_name, "SampleData", line)) {
        E.error(ERROR, read_place, 63);
        return false;
    }
    my_string path;
    profile.external_file_path(path, file_name);
    if (!external_file_is_regular(path, read_place)) return false;
    if (!file.open(path, external_separator)) {
        aos() << "\tWarning: External file \"" << path << "\" listed on line " << line
              << " cannot be open. Check that it exists...\n"
              << std::endl;
        E.error(ERROR, read_place, 192);
        return false;
    }
    aos() << "\tReading sample data for population \"" << sample_name << "\" in external file\"" << path
          << "\"" << std::endl;
    // Set last, so a failed call leaves the caller's counter untouched. It counts in the external
    // file and carries the file name as the project gives it.
    file_line = line_counter(&file.user_lines(), file_name);
    return true;
}
} // namespace

// Works as a small state machine over lines: SampleName and SampleSize are held until a SampleData
// line turns them into a population. Returns 1 when the section ends normally and 0 when the
// project is refused; samples added before a refusal stay in the set. The three seen flags are
// only raised here, so the caller must clear them first. On a normal end, current holds the
// heading of the next section, or is empty if the input ran out.
int Samples::NewReadSamples(std::ifstream& in, ProfileSettings& project_profile, Haplo_DB& haplotypes,
                            line_counter& line, my_string& current, bool& name_seen, bool& size_seen,
                            bool& data_seen, char external_separator) {
    clean();
    profile = project_profile;
    const defined_again_notes defined_again;

    // Names of the samples of the set (views of their own texts), for the
    // renaming of repeated names.
    std::unordered_set<std::string_view> names;
    int names_read = 0;
    bool holding_name = false;
    my_string held_name;
    double declared_size = 0.0;
    bool section_keyword = false;

    while (in.good()) {
        current.read_line(in);
        // A last line without a line end can set the stream state and still deliver text. It is
        // processed like any other, and the loop condition then ends the reading.
        if (in.fail() && current.is_null()) break;
        // Counted before blank lines are skipped, so that reported numbers match the lines of the
        // file.
        ++line;
        if (current.is_null()) continue;
        // The upper-case copy serves only to find keywords; names and file names are taken from
        // current, which keeps their case.
        my_string upper = current;
        upper.Upper();

        // The heading is left in current for the caller, because the stream has already moved past
        // it.
        if (upper.contains("[STRUCTURE]") || upper.contains("[MANTEL]")) {
            section_keyword = true;
            break;
        }

        // Tested before the other keywords, so a line such as SampleName="SampleData" is taken as
        // a name and does not start a data block.
        if (upper.contains("SAMPLENAME")) {
            name_seen = true;
            if (checkForPresenceOfEqualSign(current, "SampleName", line) <= 0) continue;
            my_string value;
            // The samples after a name that cannot be read would be lost
            // with it: the project is refused.
            if (!getQuotedString(current, value, "SampleName", line)) {
                refuse_keyword_value("SampleName", line, read_place, 62);
                return 0;
            }
            // Counts names, not stored samples. The sample index is this count minus one, so the
            // first name gives index 0, and the comparison with profile.NbSamples after the loop
            // uses the same count.
            ++names_read;
            held_name = value;
            holding_name = true;
            continue;
        }

        if (upper.contains("SAMPLESIZE")) {
            size_seen = true;
            if (checkForPresenceOfEqualSign(current, "SampleSize", line) <= 0) continue;
            double value = 0.0;
            // A size must be a count that the samples can hold.
            if (!getValue(current, value, "SampleSize", line) || value < 0.0 || value > INT_MAX) {
                refuse_keyword_value("SampleSize", line, read_place, 66);
                return 0;
            }
            declared_size = value;
            continue;
        }

        if (!upper.contains("SAMPLEDATA")) continue;

        // The flag drops after each stored sample, so every data block needs a SampleName line of
        // its own; a second block under the same name is refused here.
        if (!holding_name) {
            E.error(WARNING, read_place, 207);
            aos() << "Warning: Keyword \"SampleName\" not found while data is defined for population #"
                  << names_read + 1 << std::endl;
            return 0;
        }
        data_seen = true;

        // The data are read into this local object, which typed_sample() then turns into the heap
        // object that the set keeps. A refusal on the way therefore leaves nothing half-read in
        // the set.
        Population plain;
        plain.profile = profile;
        plain.sample_index = names_read - 1;
        // The cast drops a fraction, so 12.7 becomes 12. It stays within the range of int because
        // larger and negative values were refused when the size was read.
        plain.sample_size = static_cast<int>(declared_size);
        plain.name = held_name;

        external_file data_file;
        const bool external = current.contains("EXTERN");
        // Source and counter are switched together. With EXTERN the data reader consumes and
        // counts lines of the external file, while the project stream and its counter stay at the
        // SampleData line.
        std::istream* source = &in;
        line_counter data_file_line;
        line_counter* counter = &line;
        if (external) {
            if (!open_sample_file(current, line, profile, external_separator, held_name, data_file,
                                  data_file_line))
                return 0;
            source = &data_file;
            counter = &data_file_line;
        }

        aos() << "\tReading " << held_name << " ... " << std::endl;
        const int start = get_sys_clock();
        const int ok = plain.profile.GenotypicData
                           ? plain.New_read_genotypic_data(*source, external, *counter, current)
                           : plain.New_read_gametic_data(*source, haplotypes, external, *counter, current);
        if (!ok) {
            E.error(ERROR, read_place, 63);
            return 0;
        }
        aos() << "\tdone ! (" << get_sys_clock() - start << " ms)\n" << std::endl;
        if (data_file.is_open()) data_file.close();

        // Each round appends to the name already extended, not to the original one: a repeated
        // "Pop" becomes "Pop0", and if that is taken too, "Pop01", then "Pop012". Every round
        // gives a warning, and the loop gives up after 100 rounds.
        for (int r = 0; r < 100 && names.count(key_of(plain.name)); ++r) {
            my_string digits;
            digits = r;
            plain.name += digits;
            E.error(WARNING, read_place, 65);
        }

        // Ownership passes to the set only when Add() succeeds, so on failure the object must be
        // freed here.
        Population* sample = typed_sample(plain);
        if (!samples.Add(sample)) {
            delete sample;
            E.error(MEMORY, read_place, 0);
            return 0;
        }
        // The key must view the name inside the stored sample: plain dies at the end of this pass,
        // and a view of its text would dangle at the next lookup.
        names.insert(key_of(sample->name));
        holding_name = false;
    }

    // No heading followed, so current is emptied; otherwise the caller could take the last data
    // line for the start of another section. In this branch the sample count of the profile is
    // also set to the number of names found.
    if (!section_keyword) {
        current = "";
        if (ProfileSettings::DataType == DNA) ProfileSettings::LocusSeparator = 0;
        if (names_read != profile.NbSamples) {
            E.error(WARNING, read_place, 95);
            aos() << "Warning: " << names_read << " samples are actually listed in project file, while \n"
                  << profile.NbSamples
                  << " are defined in the [[Profile]] section. Adjusting no. of samples...\n"
                  << std::endl;
            profile.NbSamples = names_read;
        }
    } else if (names_read == profile.NbSamples) {
        if (ProfileSettings::DataType == DNA) ProfileSettings::LocusSeparator = 0;
    } else {
        E.error(WARNING, read_place, 95);
        aos() << "Warning: " << names_read << " samples are actually listed in project file, while "
              << profile.NbSamples << " are defined in the [[Profile]] section\n"
              << std::endl;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Operations on every sample

void Samples::init_all_pointers(TAlleleDB* alleles) {
    // The samples all share the one database passed in, which must outlive their use of it.
    for (int i = 0; i < samples.count; ++i)
        samples.table[i]->allele_db = alleles;
}

void Samples::build_all_vectors(const char& separator) {
    for (int i = 0; i < samples.count; ++i)
        samples.table[i]->build_allele_vectors(separator);
}

void Samples::phen_to_gam(Haplo_DB* haplotypes, ProfileSettings* project_profile, settings* s) {
    for (int i = 0; i < samples.count; ++i)
        samples.table[i]->phen_to_gam(haplotypes, project_profile, s);
}

void Samples::h_pop_db_to_gam(Haplo_DB* haplotypes) {
    for (int i = 0; i < samples.count; ++i)
        samples.table[i]->h_pop_db_to_gam(haplotypes, nullptr);
}

namespace {
// Whether a sample holds data: phenotypes for genotypic data, haplotype
// entries otherwise.
bool has_data(const Population& p, bool genotypic) {
    return genotypic ? p.phenotypes.count > 0 : p.haplotypes.count > 0;
}

// Removes every blank and tab, and the locus separator.
void strip_separators(my_string& text, char separator) {
    // Compacts the text in place. The write position never passes the read position, so no
    // character is overwritten before it is read. With ',' as separator, "A C,G" keeps 3
    // characters, and remove(3, 2) cuts the tail, leaving "ACG".
    int kept = 0;
    char* s = text.data();
    for (int i = 0; i < text.length(); ++i)
        if (s[i] != ' ' && s[i] != '\t' && s[i] != separator) s[kept++] = s[i];
    text.remove(kept, text.length() - kept);
}
} // namespace

// Stops with an error at the first sample without data, leaving the samples before it already
// converted. A definition listed by several samples may be converted more than once, which changes
// nothing further.
void Samples::convert_dna_upper() {
    if (ProfileSettings::DataType != DNA) return;
    const bool genotypic = profile.GenotypicData != 0;
    for (int i = 0; i < samples.count; ++i) {
        Population& p = *samples.table[i];
        if (!has_data(p, genotypic)) {
            E.error(ERROR, "Samples::convert_dna_upper()", 68);
            return;
        }
        if (genotypic) {
            for (int k = 0; k < p.phenotypes.count; ++k) {
                p.phenotypes.table[k]->text1.Upper();
                p.phenotypes.table[k]->text2.Upper();
            }
        } else {
            for (int k = 0; k < p.haplotypes.count; ++k)
                if (p.haplotypes.table[k]->def) p.haplotypes.table[k]->def->content.Upper();
        }
    }
}

// The separator is cleared only after every sample has been stripped, because from then on each
// character of these texts counts as one locus. An empty sample ends the work early with the
// separator still set. A call after a completed one returns at once, since the separator is then
// 0.
void Samples::rm_separators() {
    const char separator = ProfileSettings::LocusSeparator;
    if (ProfileSettings::DataType != DNA && ProfileSettings::DataType != RFLP) return;
    if (separator == 0) return;
    const bool genotypic = profile.GenotypicData != 0;
    for (int i = 0; i < samples.count; ++i) {
        Population& p = *samples.table[i];
        if (!has_data(p, genotypic)) {
            E.error(ERROR, "Samples::rm_separators()", 68);
            return;
        }
        if (genotypic) {
            for (int k = 0; k < p.phenotypes.count; ++k) {
                strip_separators(p.phenotypes.table[k]->text1, separator);
                strip_separators(p.phenotypes.table[k]->text2, separator);
            }
        } else {
            for (int k = 0; k < p.haplotypes.count; ++k)
                if (p.haplotypes.table[k]->def)
                    strip_separators(p.haplotypes.table[k]->def->content, separator);
        }
    }
    ProfileSettings::LocusSeparator = 0;
}

// ---------------------------------------------------------------------------
// Checks of the data

namespace {
// Allele texts are split as the readers split them: DNA and data without a
// locus separator hold one character per locus, other data the non-empty
// pieces between separators.
char text_separator() {
    return ProfileSettings::DataType == DNA ? 0 : ProfileSettings::LocusSeparator;
}

// Counts the starts of pieces, so repeated, leading or trailing separators add no locus: "12,,7"
// has 2 loci with ',' as separator. Without a separator, "ACGT" has 4.
int text_loci(const my_string& text) {
    const char separator = text_separator();
    if (!separator) return text.length();
    int loci = 0;
    bool in_piece = false;
    for (int i = 0; i < text.length(); ++i) {
        if (text[i] == separator) {
            in_piece = false;
        } else if (!in_piece) {
            in_piece = true;
            ++loci;
        }
    }
    return loci;
}

// True when the text has loci and every one of them is the missing-data
// character alone.
bool text_all_missing(const my_string& text, char missing) {
    const char separator = text_separator();
    int loci = 0;
    int piece_length = 0;
    for (int i = 0; i <= text.length(); ++i) {
        const bool end = i == text.length() || (separator && text[i] == separator);
        if (!end && !separator) {
            if (text[i] != missing) return false;
            ++loci;
            continue;
        }
        if (end) {
            if (piece_length > 1) return false;
            if (piece_length == 1) ++loci;
            piece_length = 0;
            continue;
        }
        if (text[i] != missing) return false;
        ++piece_length;
    }
    return loci > 0;
}

// An empty vector or a null allele counts as not missing, so an entry is never dropped for lack of
// information about it.
bool alleles_all_missing(const MY_TIArrayAsVector<TAllele>& alleles, char missing) {
    if (alleles.count == 0) return false;
    for (int i = 0; i < alleles.count; ++i) {
        const TAllele* a = alleles.table[i];
        if (!a || a->name.length() != 1 || a->name[0] != missing) return false;
    }
    return true;
}

// Loci of a haplotype entry: its allele vector once built, else its text.
int entry_loci(const PHaploDef& e) {
    if (!e.def) return 0;
    return e.def->alleles.count > 0 ? e.def->alleles.count : text_loci(e.def->content);
}

bool entry_all_missing(const PHaploDef& e, char missing) {
    if (!e.def) return false;
    if (e.def->alleles.count > 0) return alleles_all_missing(e.def->alleles, missing);
    return text_all_missing(e.def->content, missing);
}

// Looks only at the first gene copy: its allele vector if there is one, else text1. The length of
// the second copy is not compared here.
int phenotype_loci(const TPhenotype& p) {
    if (p.gamete1 && p.gamete1->alleles.count > 0) return p.gamete1->alleles.count;
    return text_loci(p.text1);
}

bool gene_copy_all_missing(const TPopHaplotype* gamete, const my_string& text, char missing) {
    if (gamete && gamete->alleles.count > 0) return alleles_all_missing(gamete->alleles, missing);
    return text_all_missing(text, missing);
}

bool phenotype_all_missing(const TPhenotype& p, char missing) {
    return gene_copy_all_missing(p.gamete1, p.text1, missing) &&
           gene_copy_all_missing(p.gamete2, p.text2, missing);
}

// When the size falls to 0 or below, inverse_size keeps its former value, which avoids a division
// by zero. Code that uses it must look at sample_size first.
void lower_size(Population& p, double copies) {
    p.sample_size -= copies;
    if (p.sample_size > 0) p.inverse_size = 1.0 / p.sample_size;
}

// The first entry can stand for the whole sample because verify_data() has by then checked that
// all entries agree. An emptied sample gives 0.
int sample_loci(const Population& p, bool genotypic) {
    if (genotypic) return p.phenotypes.count > 0 ? phenotype_loci(*p.phenotypes.table[0]) : 0;
    return p.haplotypes.count > 0 ? entry_loci(*p.haplotypes.table[0]) : 0;
}
} // namespace

// Works in three stages: within each sample it compares the numbers of loci and then drops the
// entries missing everywhere, next it looks for samples left empty, and last it compares loci
// between samples. It changes the data as it checks, so a return of 0 can leave earlier samples
// already reduced. With keep_untyped set, nothing is dropped.
int Samples::verify_data() {
    static const char* const place = "Samples::verify_data()";
    const bool genotypic = profile.GenotypicData != 0;
    const char missing = profile.MissingData;
    for (int i = 0; i < samples.count; ++i) {
        Population& p = *samples.table[i];
        if (!has_data(p, genotypic)) {
            E.error(ERROR, place, 68);
            return 0;
        }
        if (genotypic) {
            TPhenDB& list = p.phenotypes;
            const int loci = phenotype_loci(*list.table[0]);
            for (int k = 1; k < list.count; ++k)
                if (phenotype_loci(*list.table[k]) != loci) {
                    E.error(ERROR, place, 69);
                    return 0;
                }
            // Retained phenotypes slide down over the dropped ones, keeping their order. The slots
            // past kept are then set to null, so that no pointer to a freed phenotype remains in
            // the table.
            int kept = 0;
            for (int k = 0; k < list.count; ++k) {
                TPhenotype* ph = list.table[k];
                if (keep_untyped || !phenotype_all_missing(*ph, missing)) {
                    list.table[kept++] = ph;
                    continue;
                }
                // One individual carries two gene copies. A phenotype shared by 3 individuals
                // lowers the sample size by 6 and the entries by 2, and raises untyped_individuals
                // by 3.
                lower_size(p, 2 * ph->count);
                p.untyped_individuals += ph->count;
                p.number_of_entries -= 2;
                ph->delete_pheno();
                if (list.owns_elements) delete ph;
            }
            for (int k = kept; k < list.count; ++k)
                list.table[k] = nullptr;
            list.count = kept;
            list.convert_freq_to_real();
        } else {
            MY_TIArrayAsVector<PHaploDef>& list = p.haplotypes;
            const int loci = entry_loci(*list.table[0]);
            for (int k = 1; k < list.count; ++k)
                if (entry_loci(*list.table[k]) != loci) {
                    E.error(ERROR, place, 70);
                    return 0;
                }
            int kept = 0;
            for (int k = 0; k < list.count; ++k) {
                PHaploDef* e = list.table[k];
                if (keep_untyped || !entry_all_missing(*e, missing)) {
                    list.table[kept++] = e;
                    continue;
                }
                // def cannot be null here, because entry_all_missing() returns false for an entry
                // without one. Only the entry is removed; the definition stays in existence with a
                // total of 0.
                e->def->total_count = 0;
                lower_size(p, e->count);
                --p.number_of_entries;
                if (list.owns_elements) delete e;
            }
            for (int k = kept; k < list.count; ++k)
                list.table[k] = nullptr;
            list.count = kept;
        }
    }
    // A sample missing at every locus in every gene copy has nothing left:
    // beside samples that have data, it is refused by its name, where the
    // comparison of loci below would blame the numbers of loci.
    auto data_left = [&](const Population& p) {
        return genotypic ? p.phenotypes.count > 0 : p.haplotypes.count > 0;
    };
    // If no sample has anything left, the loop below is skipped. Every sample_loci() is then 0,
    // the comparison between samples agrees, and the method returns 1.
    bool any_left = false;
    for (int i = 0; i < samples.count; ++i)
        any_left = any_left || data_left(*samples.table[i]);
    for (int i = 0; any_left && i < samples.count; ++i)
        if (!data_left(*samples.table[i])) {
            E.error(ERROR, place, 68);
            aos() << "\tSample \"" << samples.table[i]->name
                  << "\" has no usable data: every gene copy is missing at every locus\n";
            return 0;
        }
    if (samples.count > 0) {
        const int loci = sample_loci(*samples.table[0], genotypic);
        for (int i = 1; i < samples.count; ++i)
            if (sample_loci(*samples.table[i], genotypic) != loci) {
                E.error(ERROR, place, 71);
                return 0;
            }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Haplotype classes at distance 0 and their frequencies in the samples

namespace {
std::ostream& repeat(std::ostream& out, char c, int n) {
    for (int i = 0; i < n; ++i)
        out.put(c);
    return out;
}
} // namespace

// Groups the definitions into classes, sums the entry counts per class and sample, then prints
// that table twice, first as counts and then as shares. It also sets number_of_distinct_haplotypes
// to the number of classes. A matrix in constant mode answers for any pair, so only a stored one
// must match the number of definitions.
void Samples::print_out_haplo_cl(std::ostream& out, DistMat& d, Haplo_DB& haplotypes) {
    const int P = haplotypes.definitions.count;
    if (!d.constant_mode && d.dimension() != P) {
        E.error(ERROR, " Samples::print_out_haplo_cl()", 135);
        return;
    }
    const int S = samples.count;

    // Classes: each unvisited definition, in list order, founds a class that
    // every later unvisited definition at distance 0 from it joins. members
    // lists the classes one after the other, founder first; class c ends
    // before class_end[c].
    MY_TArrayAsVector<int> members(P, 1), class_end(P, 1), visited(P, 1);
    int classes = 0;
    for (int i = 0; i < P; ++i) {
        if (visited[i]) continue;
        visited[i] = 1;
        // Written by index without a bounds check: each definition is entered once, so the count
        // cannot pass P.
        members[members.count++] = i;
        // In constant mode the scan is skipped and each definition founds its own class, so the
        // class number equals the definition's position. The shortcut for rows below relies on
        // this.
        if (!d.constant_mode)
            for (int j = i + 1; j < P; ++j)
                if (!visited[j] && d(i, j) == 0.0) {
                    visited[j] = 1;
                    members[members.count++] = j;
                }
        class_end[classes++] = members.count;
    }
    // If only definitions 0 and 2 of four are at distance 0, members is 0, 2, 1, 3 and class_end
    // is 2, 3, 4. The founder of class 1 is then members[2], which is definition 1.
    auto founder = [&](int c) { return members[c == 0 ? 0 : class_end[c - 1]]; };

    // The classes whose founder lies at distance 0 from each matrix row, so
    // that every entry is placed without a scan of all classes.
    MY_TArrayAsVector<int> row_start(P + 1, 1), row_classes(P, P + 1);
    // The classes of row r lie in row_classes from row_start[r] up to, but not including,
    // row_start[r + 1]. The rows must be filled in ascending order, since each end is also the
    // start of the next.
    for (int r = 0; r < P; ++r) {
        if (d.constant_mode && d.off_diagonal_constant != 0.0) {
            // Every class is one definition, the only row at distance 0.
            if (d.diagonal_constant == 0.0) row_classes.Add(r);
        } else {
            for (int c = 0; c < classes; ++c)
                if (d(r, founder(c)) == 0.0) row_classes.Add(c);
        }
        row_start[r + 1] = row_classes.count;
    }

    // The product is formed in size_t because two int factors could overflow. At least one cell is
    // requested, and the empty parentheses set all cells to 0, which the summing below needs.
    const std::size_t cells = static_cast<std::size_t>(classes) * static_cast<std::size_t>(S);
    double* counts = new (std::nothrow) double[cells > 0 ? cells : 1]();
    if (!counts) {
        E.error(MEMORY, "Samples::print_out_haplo_cl()", 0);
        return;
    }
    // Cells are stored class by class: with 3 samples, class 2 and sample 1 are at 2 * 3 + 1 = 7.
    auto cell = [&](int c, int s) -> double& { return counts[static_cast<std::size_t>(c) * S + s]; };
    for (int s = 0; s < S; ++s) {
        const Population& p = *samples.table[s];
        for (int k = 0; k < p.haplotypes.count; ++k) {
            const PHaploDef* e = p.haplotypes.table[k];
            if (!e->def) continue;
            // The row comes from the definition's matrix index, not from its place in the sample.
            // A row at distance 0 from several founders adds its count to each of their classes.
            // An index outside 0 to P - 1 has no prepared list, so the matrix is asked for each
            // founder instead.
            const int row = e->def->dist_mat_index;
            if (row >= 0 && row < P) {
                for (int x = row_start[row]; x < row_start[row + 1]; ++x)
                    cell(row_classes[x], s) += e->count;
            } else {
                for (int c = 0; c < classes; ++c)
                    if (d(row, founder(c)) == 0.0) cell(c, s) += e->count;
            }
        }
    }

    int W = 0, V = 0;
    for (int i = 0; i < P; ++i)
        W = std::max(W, shown_length(haplotypes.definitions.table[i]->id));
    for (int s = 0; s < S; ++s)
        V = std::max(V, shown_length(samples.table[s]->name));
    // The width of a table line: the id column, ten more characters, and V + 5 for each sample.
    // With W = 6, V = 8 and two samples this is 42. The rows below reach the same width with V + 2
    // for the number and three blanks, so a change to one needs the other.
    const int R = W + 10 + S * (V + 5);

    out.setf(std::ios::right, std::ios::adjustfield);
    out << "\n\nHaplotype frequency distribution among the samples:\n"
        << "===================================================\n\n"
        << "\nHaplotype list"
        << "\n==============\n";
    out << "Haplotype id";
    repeat(out, ' ', 19) << "Haplotype definition\n";
    out << "------------";
    repeat(out, ' ', 19) << "--------------------\n";
    // m is not reset between classes: it walks members once from end to end while c moves the
    // limit. The definition text is printed only beside the last member of a class.
    for (int c = 0, m = 0; c < classes; ++c) {
        for (; m < class_end[c]; ++m) {
            const HaploDef& def = *haplotypes.definitions.table[members[m]];
            out << "   " << project_text(def.id);
            if (m == class_end[c] - 1) {
                // An id of 4 characters is followed by 23 blanks. From 26 characters on a single
                // blank remains, so id and definition never run together.
                const int gap = 27 - def.id.length();
                repeat(out, ' ', gap > 1 ? gap : 1) << project_text(def.content);
            }
            out << "\n";
        }
    }
    out << "\n\n"
        << "\nHaplotype frequencies in populations"
        << "\n====================================\n\n";

    auto header = [&](bool leading_dashes) {
        if (leading_dashes) repeat(out, '-', R) << "\n";
        out << std::setw(W + 10) << "Haplotype:";
        for (int s = 0; s < S; ++s)
            out << project_text(samples.table[s]->name, V + 5);
        out << "\n" << std::setw(W + 10) << "          ";
        for (int s = 0; s < S; ++s) {
            char size[32];
            c_snprintf(size, sizeof size, "(%lld)", static_cast<long long>(samples.table[s]->sample_size));
            out << std::setw(V + 5) << size;
        }
        out << "\n";
        repeat(out, '-', R) << "\n";
    };
    // The numbers of a class appear on the line of its last member; the members before it show
    // their id alone. Counting is switched on for the first table only, since the second pass over
    // the same classes would double the total.
    auto rows = [&](bool count_classes) {
        for (int c = 0, m = 0; c < classes; ++c) {
            for (; m < class_end[c]; ++m) {
                out << project_text(haplotypes.definitions.table[members[m]]->id, W) << "          ";
                if (m < class_end[c] - 1) {
                    out << "\n";
                    continue;
                }
                for (int s = 0; s < S; ++s)
                    out << std::setw(V + 2) << cell(c, s) << "   ";
                out << "\n";
                repeat(out, ' ', R) << "\n";
                if (count_classes) ++number_of_distinct_haplotypes;
            }
        }
    };

    TXmlTag absolute("absHapFreq");
    absolute.attribute_name = "samp";
    absolute.attribute_value = "whatever";
    document_element absolute_element(out, absolute);
    header(true);
    number_of_distinct_haplotypes = 0;
    rows(true);
    absolute_element.close();

    // Overwrites the counts with shares, so the absolute table must be printed before this. The
    // divisor is the column sum, not sample_size: counts 3 and 1 become 0.75 and 0.25. A column
    // that sums to 0 is left as it is, avoiding 0 / 0.
    for (int s = 0; s < S; ++s) {
        double total = 0.0;
        for (int c = 0; c < classes; ++c)
            total += cell(c, s);
        if (total > 0)
            for (int c = 0; c < classes; ++c)
                cell(c, s) /= total;
    }

    out << "\n\nRelative frequencies:\n\n";
    TXmlTag relative("relHapFreq");
    relative.attribute_name = "samp";
    relative.attribute_value = "whatever";
    document_element relative_element(out, relative);
    header(false);
    // Set after the first table, so the counts there use the precision the stream came with. The
    // new precision stays in force on the stream after the return.
    out.precision(3);
    rows(false);
    relative_element.close();
    // The array is held by a plain pointer, so any return added between its allocation and this
    // line would have to free it as well.
    delete[] counts;
}

my_string& Samples::build_ext_name(my_string& dst, const my_string& file_name) const {
    return profile.external_file_path(dst, file_name);
}

std::ostream& operator<<(std::ostream& out, Samples& s) {
    out << "\n\t[[Samples]]\n\n";
    for (int i = 0; i < s.samples.count; ++i)
        out << *s.samples.table[i];
    out << "\n\n";
    return out;
}

// ---------------------------------------------------------------------------
// Merging identical haplotypes within samples

void Samples::IdentifyIdenticalHaplotypes(std::ostream&, const DistMat& d, Haplo_DB&, const int* classes) {
    // Both classes and the matrix are indexed by dist_mat_index. Three entries with counts 3, 2
    // and 4, the first and third identical, become 7 and 2: number_of_original_haplotypes is then
    // 3 and number_of_entries 2.
    for (int s = 0; s < samples.count; ++s) {
        Population* p = samples.table[s];
        // A sample that lists one haplotype twice has its entries merged first:
        // folding one entry into another of the same definition would move
        // the definition's total onto itself and leave it 0.
        p->check_phaplodef_redond();
        MY_TIArrayAsVector<PHaploDef>& list = p->haplotypes;
        const int n = list.count;
        for (int i = 0; i + 1 < n; ++i) {
            PHaploDef* first = list.table[i];
            // A count of 0 marks an entry already folded into an earlier one. The compaction below
            // removes by the same mark, so an entry that came in with 0 is dropped too.
            if (first->count == 0) continue;
            const int a = first->def->dist_mat_index;
            for (int j = i + 1; j < n; ++j) {
                PHaploDef* other = list.table[j];
                if (other->count == 0) continue;
                const int b = other->def->dist_mat_index;
                // Both conditions must hold for a merge. The comparison of classes comes first and
                // spares the matrix access for pairs that differ in class.
                if (classes[a] != classes[b] || d(a, b) != 0.0) continue;
                first->count += other->count;
                // The total moves from one definition to the other, so their sum is unchanged.
                // When a later sample holds the same pair in the same order, it adds 0.
                first->def->total_count += other->def->total_count;
                other->def->total_count = 0;
                other->count = 0;
            }
        }
        // Taken before the compaction but after check_phaplodef_redond(), so it counts the
        // distinct definitions of the sample and not the entries as they were read.
        p->number_of_original_haplotypes = n;
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            PHaploDef* e = list.table[i];
            if (e->count == 0) {
                if (list.owns_elements) delete e;
                continue;
            }
            list.table[kept++] = e;
        }
        for (int i = kept; i < n; ++i)
            list.table[i] = nullptr;
        list.count = kept;
        p->number_of_entries = kept;
    }
}

// For a tag "x" the anchor is "_gr_comp_sum_x" in a pooled set and "_comp_sum_x" otherwise, which
// keeps the entries of the two kinds of pass apart.
void Samples::print_computation_anchor(int level, settings& s, const my_string& tag, const my_string& title) {
    // The entry writer puts the anchor text right after the time stamp; here
    // "_" and the pass's prefix stand between them.
    my_string anchor = my_string("_") + (pooled ? "gr_comp_sum_" : "comp_sum_") + tag;
    print_js_doc_entry(s, level, anchor.c_str(), title.c_str());
}

// ---------------------------------------------------------------------------
// One-locus samples of the locus-by-locus AMOVA

namespace {

// The one-allele definition of `allele` in the list: the first one of that
// name, or a new one at the end, which is its row in the distance matrix.
HaploDef* one_allele_definition(Haplo_DB& list, TAllele* allele) {
    // Compares names, not pointers, so equal alleles from different samples lead to one definition
    // and one matrix row.
    for (int i = 0; i < list.definitions.count; ++i) {
        HaploDef* def = list.definitions.table[i];
        if (def->alleles.count > 0 && def->alleles.table[0]->name == allele->name) return def;
    }
    auto* def = new HaploDef;
    // Read before the definition is added: the first one gets id "h0" and row 0. The list must not
    // be reordered afterwards, or rows and positions would no longer agree.
    const int position = list.definitions.count;
    def->alleles.Add(allele);
    char id[24];
    c_snprintf(id, sizeof id, "h%i", position);
    def->id = id;
    def->content = allele->name;
    def->dist_mat_index = position;
    list.definitions.Add(def);
    return def;
}

} // namespace

// Adds one population per source sample that belongs to the structure, holding only the alleles at
// the given zero-based locus. It does not empty this set or the definition list first, so the
// caller supplies them fresh for each locus. It returns 0 when the locus is out of range or a
// sample has no data there, leaving the populations built so far in the set.
int Samples::build_one_loci_sample(int locus, Samples* source, Structure* structure, Haplo_DB* one_locus) {
    static const char* const place = "Samples::build_one_loci_sample(..)";
    // The missing character is made into a string so that the whole allele name is compared: with
    // '?', the name "?" is missing but "?1" is not.
    const char missing[2] = {source->profile.MissingData, '\0'};
    auto is_missing = [&](const TAllele* a) { return a->name == missing; };
    auto too_large = [&]() {
        aos() << "\t\tSamples::build_one_loci_sample(..): ERROR the selected loci is too large" << std::endl;
        return 0;
    };
    profile = source->profile;
    // Without run settings the individual level counts as switched off.
    const bool individual_level = profile.RunSettings && profile.RunSettings->IncludeIndividualLevel;
    for (int i = 0; i < source->samples.count; ++i) {
        Population* s = source->samples.table[i];
        if (!structure->has_population(s)) continue;
        auto* p = new Population;
        p->initialize();
        p->profile = profile;
        p->name = s->name;
        p->sample_index = s->sample_index;
        p->allele_db = s->allele_db;
        p->sample_size = 0.0;
        int copies = 0;
        // For genotypes, `count` identical individuals: their gene copies
        // at the locus enter the per-gene-copy list as one class (paired
        // when both copies are known).
        auto add_copy = [&](TAllele* allele, int count, bool per_copy, bool paired = false) {
            HaploDef* def = one_allele_definition(*one_locus, allele);
            p->haplotypes.Add(new PHaploDef{def, count});
            if (per_copy) p->gene_copies.Add(new PHaploDef{def, count, paired});
            copies += count;
        };
        // The sample joins the set first: it is freed with the set on every
        // way out.
        samples.Add(p);
        if (!s->profile.GenotypicData) {
            for (int h = 0; h < s->haplotypes.count; ++h) {
                const PHaploDef& entry = *s->haplotypes.table[h];
                if (locus >= entry.def->alleles.count) return too_large();
                TAllele* a = entry.def->alleles.table[locus];
                if (!is_missing(a)) add_copy(a, entry.count, false);
            }
        } else {
            for (int k = 0; k < s->phenotypes.count; ++k) {
                const TPhenotype& phenotype = *s->phenotypes.table[k];
                // The count is cut to a whole number, and a phenotype standing for less than one
                // individual is passed over.
                const int c = static_cast<int>(phenotype.count);
                if (c < 1) continue;
                if (!phenotype.gamete1 || !phenotype.gamete2 || locus >= phenotype.gamete1->alleles.count ||
                    locus >= phenotype.gamete2->alleles.count)
                    return too_large();
                TAllele* a1 = phenotype.gamete1->alleles.table[locus];
                TAllele* a2 = phenotype.gamete2->alleles.table[locus];
                // The individual level compares the two gene copies of a person, so an individual
                // with only one known copy is left out. Without that level the known copy still
                // counts.
                if (individual_level && (is_missing(a1) || is_missing(a2))) continue;
                // Only the first copy is flagged as paired; its partner is the next entry of
                // gene_copies, so the two calls must stay in this order. Three individuals with
                // both alleles known add two entries of 3 and raise copies by 6; with one allele
                // missing they add a single entry of 3.
                const bool both = !is_missing(a1) && !is_missing(a2);
                if (!is_missing(a1)) add_copy(a1, c, true, both);
                if (!is_missing(a2)) add_copy(a2, c, true);
            }
        }
        // The size is the number of gene copies known at this locus, which can be lower than in
        // the source. Repeated definitions must be merged before the entries are counted, since
        // add_copy() adds one entry per call even for an allele already listed.
        p->sample_size = copies;
        p->check_phaplodef_redond();
        p->number_of_entries = p->haplotypes.count;
        // One sample without data gives up the whole locus, not just that sample.
        if (copies == 0) {
            E.error(WARNING, place, 208);
            aos() << "\t\tSamples::build_one_loci_sample(..): Population '" << s->name
                  << "' does not contain any data at locus #" << locus + 1
                  << ".\n\t\tIt is therefore impossible to make an AMOVA for this locus" << std::endl;
            return 0;
        }
    }
    return 1;
}
