// The token-by-token reader of a [[Samples]] section (the older project
// reader and the format translator) and the scan of the sample names that
// explore mode makes.
#include <fstream>
#include <istream>
#include <ostream>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "older_reader.h"
#include "sample.h"

namespace {
const char* const read_place = "Samples::Read()";

// The profile keywords that a sample block may hold; they change the sample
// set's profile, which the following blocks copy.
bool is_block_profile_keyword(const my_string& keyword) {
    static const char* const keywords[] = {"nbloci",       "genotypicdata", "gameticphase", "datatype",
                                           "locusseparator", "locilabels",  "locuslisting", "usedhapllist",
                                           "missingdata",  "individuallevel", "interleave",  "frequency"};
    for (const char* k : keywords)
        if (keyword == k) return true;
    return false;
}

// The coordinates of "SampleLocation = (x, y)" from the rest of its line:
// x from the first blank or "(" up to the ",", y after it up to ")". A line
// without those leaves both at 0.
void read_sample_location(std::istream& in, Population& sample) {
    my_string line;
    line.read_to_delim(in, '\n');
    sample.coordinate_x = 0.0;
    sample.coordinate_y = 0.0;
    int start = line.find_first_of(' ');
    const int paren = line.find_first_of('(');
    if (start < 0 || (paren >= 0 && paren < start)) start = paren;
    if (start < 0) return;
    const int comma = line.find_first_of(',', start);
    if (comma < 0) return;
    my_string x;
    x.assign(line.c_str() + start, comma - start);
    my_string y = line.c_str() + comma + 1;
    const int closing = y.find_first_of(')');
    if (closing >= 0) y.remove(closing, y.length() - closing);
    sample.coordinate_x = my_atof(x.c_str());
    sample.coordinate_y = my_atof(y.c_str());
}

bool name_taken(const MY_TIArrayAsVector<Population>& samples, const my_string& name) {
    for (int k = 0; k < samples.count; ++k)
        if (samples.table[k]->name == name) return true;
    return false;
}
} // namespace

int Samples::Read(std::istream& in, ProfileSettings& project_profile, Haplo_DB& haplotypes) {
    clean();
    profile = project_profile;
    const defined_again_notes defined_again;
    const int blocks = blocks_to_read >= 0 ? blocks_to_read : profile.NbSamples;
    if (blocks < 1) return 1;
    for (int i = 0; i < blocks; ++i) {
        my_string keyword;
        if (!get_next_ident(in, keyword)) {
            E.error(ERROR, read_place, 62);
            return 0;
        }
        if (!(keyword == "samplename")) {
            E.error(ERROR, read_place, 61);
            return 0;
        }
        Population work;
        if (!get_qstring(in, work.name)) {
            E.error(ERROR, read_place, 62);
            return 0;
        }
        work.sample_index = i;
        work.profile = profile;

        for (;;) {
            if (!get_next_ident(in, keyword)) {
                // The block ends before its data.
                E.error(ERROR, read_place, 63);
                return 0;
            }
            if (keyword == "sampledata") break;
            if (keyword == "samplesize") {
                int size;
                if (!get_whole_number(in, size)) {
                    E.error(ERROR, read_place, 66);
                    return 0;
                }
                if (size < 0)
                    E.error(ERROR, read_place, 66);
                else
                    work.sample_size = size;
            } else if (keyword == "samplelocation") {
                read_sample_location(in, work);
            } else if (is_block_profile_keyword(keyword)) {
                if (!profile.read_profile_id_content(in, keyword)) return 0;
            } else {
                E.error(ERROR, read_place, 67);
                return 0;
            }
        }
        if (!read_sample_data(in, work, haplotypes)) return 0;

        for (int r = 0; r < 100 && name_taken(samples, work.name); ++r) {
            my_string digits;
            digits = r;
            work.name += digits;
            E.error(WARNING, read_place, 65);
        }
        Population* sample = typed_sample(work);
        if (!samples.Add(sample)) {
            delete sample;
            E.error(MEMORY, read_place, 0);
            return 0;
        }
    }
    return 1;
}

int Samples::read_sample_data(std::istream& in, Population& work, Haplo_DB& haplotypes) {
    char c;
    if (!older_reader::next_graphic(in, c)) return 0;
    bool external = false;
    if (older_reader::is_alnum(c)) {
        in.putback(c);
        my_string file_name;
        const older_reader::ExternWord found = older_reader::read_extern(in, file_name);
        if (found == older_reader::ExternWord::no_word || found == older_reader::ExternWord::other_word) {
            E.error(ERROR, read_place, 38);
            return 0;
        }
        external = true;
        // EXTERN without a name: a sample without data.
        if (found == older_reader::ExternWord::named) {
            E.error(INFO, read_place, 35);
            my_string path;
            build_ext_name(path, file_name);
            aos() << "\tReading sample data for population \"" << work.name << "\" in external file \"" << path
                  << "\"" << std::endl;
            if (!external_file_is_regular(path, read_place)) return 0;
            std::ifstream file(path.c_str());
            if (!file.is_open()) {
                E.error(ERROR, read_place, 36);
                return 0;
            }
            const int ok = work.profile.GenotypicData ? work.read_genotypic_data(file, 1)
                                                      : work.read_gametic_data(file, haplotypes, 1);
            if (!ok) {
                E.error(ERROR, read_place, 37);
                return 0;
            }
        }
    } else if (c == '{') {
        aos() << "\tReading " << work.name << " ... " << std::endl;
        const int start = get_sys_clock();
        const int ok = work.profile.GenotypicData ? work.read_genotypic_data(in, 0)
                                                  : work.read_gametic_data(in, haplotypes, 0);
        if (!ok) {
            E.error(ERROR, read_place, 63);
            return 0;
        }
        aos() << "\tdone ! (" << older_reader::elapsed_ms(start) << " ms)\n" << std::endl;
    } else {
        E.error(ERROR, read_place, 39);
        return 0;
    }

    if (external) {
        // What follows the file name belongs to what comes next: the next
        // block's SampleName, the next section.
        while (in.get(c))
            if (c == '[' || c == '}' || older_reader::is_alnum(c)) {
                in.putback(c);
                break;
            }
    }
    // Data in the project file end at their closing brace, which the data
    // readers take, so that nothing of the next block is lost.
    return 1;
}

int Samples::explore(std::istream& in, const ProfileSettings& project_profile) {
    output_file names("samples.txt", output_mode::replace);
    names << project_profile.NbSamples << "\n";
    if (project_profile.NbSamples <= 0) return 1;
    int found = 0;
    my_string line;
    while (found < project_profile.NbSamples) {
        if (!in.good()) {
            // The message of a sample block that ends before its data.
            E.error(ERROR, "Samples::explore(): Unable to extract all population names", 63);
            return 0;
        }
        line.read_line(in);
        if (line.length() > 0 && line[line.length() - 1] == '\r') line.remove(line.length() - 1, 1);
        line.Lower();
        if (!line.contains("samplename")) continue;
        const my_string value = line.extract_after('=').extract_after('"').extract_before('"');
        names << value << "\n";
        ++found;
    }
    return 1;
}
