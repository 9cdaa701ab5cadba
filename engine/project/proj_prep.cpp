#include "proj_prep.h"

#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>
#include <string_view>

#include "../foundation/platform.h"
#include "../foundation/public.h"
#include "../settings/settings.h"

namespace {

// Appends x, doubling the block when it is full so that a project naming many
// external files is listed in linear time.
template <class T> void append(MY_TArrayAsVector<T>& list, const T& x) {
    if (list.count == list.capacity) list.Resize(list.capacity * 2);
    list.Add(x);
}

bool is_path_separator(char c) {
    return c == '/' || c == '\\';
}

// Reads the next line of `in` into line. False when no line is left. A line
// longer than a string may hold is returned cut and leaves the stream failed,
// so that the copy ends after it (see line_was_cut).
bool next_line(std::istream& in, my_string& line) {
    if (!in.good()) return false;
    line.read_line(in);
    return !(in.fail() && line.is_null());
}

// Whether reading stopped inside a line longer than a string may hold: the rest
// of that line, and every line after it, are still unread.
bool line_was_cut(const std::istream& in) {
    return in.fail() && !in.eof();
}

// A file that cannot be copied whole must not be analysed as if it were the
// whole: the refusal of a line beyond the length a line may have.
void refuse_long_line(const char* what, const my_string& name, int line) {
    aos() << "	Line " << line << " of the " << what << " \"" << name << "\" is longer than "
          << my_string::max_length << " characters: it cannot be read whole. Aborting reading project."
          << std::endl;
    E.error(ERROR, "cleaner::execute()", 209);
}

void write_line(output_file& out, const my_string& line) {
    out.write(line.c_str(), line.length());
    out.put('\n');
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool starts_with(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Whether a run writes a file or folder of this name into the results
// folder of a project whose file is `project_file` (base: its name without
// the extension). A copy under such a name would be overwritten by the run's
// output, or would take that output with it when the copies are removed.
bool written_by_run(std::string_view name, std::string_view project_file, std::string_view base) {
    if (name == project_file) return true;
    static const char* const fixed[] = {"Qelevand_log.txt",  "ld_dis.xl", "MissDataPerLocus.txt",
                                        "PhaseDistribution", "Graphics",  "bootSFS",
                                        "PopNames.txt",      "sims.qeb",  "fdist2_simOut.txt"};
    for (const char* f : fixed)
        if (name == f) return true;
    // The frequency table of every locus: AllFreqLocus_<locus>.txt.
    if (starts_with(name, "AllFreqLocus_") && ends_with(name, ".txt")) return true;
    if (!starts_with(name, base)) return false;
    const std::string_view rest = name.substr(base.size());
    // The result document and its pages, the null distributions of the AMOVA.
    static const char* const suffixes[] = {".qep", ".htm", ".xml", "_main.htm", "_tree.htm",
                                           ".js",  ".va",  ".vb",  ".vc",       ".vd"};
    for (const char* suffix : suffixes)
        if (rest == suffix) return true;
    // The site-frequency spectra: <base>_<what>.obs.
    return starts_with(rest, "_") && ends_with(rest, ".obs");
}

std::string_view view(const my_string& s) {
    return std::string_view(s.c_str(), static_cast<std::size_t>(s.length()));
}

} // namespace

void clean_line(my_string& line, char separator) {
    // The cleaned line is never longer than the line: it is built in place.
    char* text = line.data();
    const int n = line.length();
    const std::string_view whole(text, static_cast<std::size_t>(n));
    const bool double_quotes = whole.find('"') != std::string_view::npos;
    const char quote = double_quotes ? '"' : whole.find('=') != std::string_view::npos ? '\'' : 0;
    int kept = 0;
    bool in_blanks = false;
    bool quoted = false;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || (separator != 0 && c == separator && !quoted)) {
            if (!in_blanks) text[kept++] = ' ';
            in_blanks = true;
            continue;
        }
        if (c == '#') break;
        if (c == quote && c != separator) quoted = !quoted;
        text[kept++] = c;
        in_blanks = false;
    }
    while (kept > 0 && text[kept - 1] == ' ')
        --kept;
    line.remove(kept, n - kept);
}

cleaner::cleaner()
    : sources(5, 5), copies(5, 5), kinds(5, 5), written(5, 5), user_lines(5, 5), proj_folder("//") {}

cleaner::~cleaner() = default;

int cleaner::execute(char separator_, const my_string& path) {
    separator = separator_;
    proj_path = path;
    append(sources, path);
    append(kinds, project_file);
    // The list grows while the project file is copied: external files are
    // copied after it, in the order they are named.
    for (int k = 0; k < sources.count; ++k) {
        if (kinds[k] == project_file)
            clean_proj_file(k);
        else
            clean_haplo_file(k);
    }
    return 1;
}

const char* cleaner::get_clean_proj() const {
    if (refused || copies.count == 0 || copies[0].is_null()) return nullptr;
    return copies[0].c_str();
}

const char* cleaner::get_orig_proj() const {
    return sources.count == 0 ? nullptr : sources[0].c_str();
}

void cleaner::rm_clean_files() {
    for (int k = 0; k < copies.count; ++k) {
        if (!written[k] || copies[k].is_null()) continue;
        written[k] = 0;
        // The name is removed as it stands: a link put in place of a copy
        // since is removed itself, and nothing it points to is touched.
        platform_delete_file(copies[k].c_str());
    }
}

int cleaner::clean_proj_file(int k) {
    proj_path = sources[k];
    std::ifstream in(proj_path.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) return 0;

    results_folder = results_folder_of(proj_path);
    proj_folder = proj_path;
    proj_folder.extract_path();
    MY_CreateDirectory(results_folder.c_str());
    // A link in place of the folder would take the copies wherever it points.
    if (!platform_is_plain_directory(results_folder.c_str())) return 0;

    my_string file_name(proj_path);
    file_name.rm_path();
    my_string copy = results_folder + file_name;
    // Made anew, so that a link left under the copy's name cannot send the
    // copy elsewhere.
    output_file out(copy.c_str(), output_mode::replace);
    // Listing a copy that could not be written would send the reader to a
    // missing file or to a stale copy of an earlier run.
    if (!out.is_open()) return 0;
    append(copies, copy);
    // The copy is this cleaner's to remove from now on, whole or not (a
    // stop of a translation may end the copying).
    append(written, 1);

    user_lines.Reallocate(user_lines.initial_capacity);
    int lines = 0;
    for (; lines < max_project_lines && next_line(in, curr_line); ++lines) {
        // The declaration of the separator reaches the reader as written, so
        // that it decides it as project_locus_separator did.
        if (holds_in_any_case(curr_line, "LOCUSSEPARATOR"))
            clean_line(curr_line, 0);
        else
            clean_curr_line();
        line_has_external();
        line_locus_sep();
        if (curr_line.is_null()) continue;
        write_line(out, curr_line);
        append(user_lines, lines + 1);
    }
    if (line_was_cut(in)) {
        refuse_long_line("project file", proj_path, lines);
        out.close();
        platform_delete_file(copy.c_str());
        copies[k] = "";
        return 0;
    }
    if (lines == max_project_lines && next_line(in, curr_line)) {
        // Half a project must not be analysed as if it were the whole.
        aos() << "\tThe project file has more than " << max_project_lines
              << " lines: it cannot be copied whole. Aborting reading project." << std::endl;
        out.close();
        platform_delete_file(copy.c_str());
        copies[k] = "";
        return 0;
    }
    out.put('\n');
    if (!out.close()) {
        // A copy cut short (a full disk) must not be read as the project.
        platform_delete_file(copy.c_str());
        copies[k] = "";
        return 0;
    }
    return 1;
}

int cleaner::clean_haplo_file(int k) {
    if (copies[k].is_null()) return 0;
    // The file is read where the project reader finds it.
    const my_string source = project_file_path(proj_folder, sources[k]);
    // A device, a pipe or a folder is not copied: a copy of /dev/zero would
    // never end, and opening a pipe blocks until something writes into it.
    // Like a file that cannot be opened, it is left to the reader to refuse.
    if (!platform_leads_to_regular_file(source.c_str())) return 0;
    std::ifstream in(source.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) return 0;
    output_file out(copies[k].c_str(), output_mode::replace);
    if (!out.is_open()) return 0;
    written[k] = 1;
    int lines = 0;
    while (next_line(in, curr_line)) {
        ++lines;
        clean_curr_line();
        write_line(out, curr_line);
    }
    if (line_was_cut(in)) {
        // The reader, which reads the file through the same cleaning, would
        // take the cut line for the end of the file.
        refuse_long_line("external file", source, lines);
        refused = true;
    }
    if (!out.close()) {
        platform_delete_file(copies[k].c_str());
        return 0;
    }
    return 1;
}

int cleaner::clean_matrix_file(int) {
    return 0;
}

int cleaner::clean_pop_file(int) {
    return 0;
}

void cleaner::clean_curr_line() {
    clean_line(curr_line, separator);
}

void cleaner::line_has_external() {
    if (curr_line.length() >= max_external_line || !curr_line.contains("EXTERN")) return;
    my_string name;
    const int open = curr_line.find_first_of('"');
    if (open >= 0) {
        const int close = curr_line.find_first_of('"', open + 1);
        const int end = close >= 0 ? close : curr_line.length();
        name.assign(curr_line.c_str() + open + 1, end - open - 1);
    }
    // Every copy lies in the results folder under its own base name, so that
    // no name from a project can place a copy (or its later removal) anywhere
    // else.
    my_string copy = name.is_null() ? my_string() : copy_name_for(name);
    append(sources, name);
    append(copies, copy);
    append(kinds, external_file);
    append(written, 0);
}

my_string cleaner::copy_name_for(const my_string& name) {
    my_string project_file = proj_path;
    project_file.rm_path();
    my_string project_base = project_file;
    project_base.remove_extension();
    // A name is free when no other copy took it, the run writes no file of
    // its own under it, and no link lies there (a copy written through a link
    // would land wherever the link points).
    auto taken = [&](const my_string& candidate) {
        return taken_names.count(candidate.c_str()) != 0 ||
               written_by_run(view(candidate), view(project_file), view(project_base)) ||
               platform_is_symlink((results_folder + candidate).c_str());
    };
    my_string base = name;
    int cut = -1;
    for (int i = 0; i < base.length(); ++i)
        if (is_path_separator(base[i])) cut = i;
    if (cut >= 0) base.remove(0, cut + 1);
    if (base.is_null() || base == "." || base == "..") base = "external";
    my_string candidate = base;
    const int dot = base.find_last_of('.');
    for (int k = 2; taken(candidate); ++k) {
        char suffix[24];
        c_snprintf(suffix, sizeof suffix, "_%d", k);
        candidate = base;
        if (dot < base.length()) {
            my_string extension = base.c_str() + dot;
            candidate.remove(dot, base.length() - dot);
            candidate += suffix;
            // A numbered name that the run would still write (a spectrum
            // file keeps its ending) is numbered after its extension.
            if (written_by_run(view(candidate + extension), view(project_file), view(project_base)))
                candidate = base + suffix;
            else
                candidate += extension;
        } else {
            candidate += suffix;
        }
    }
    taken_names.insert(candidate.c_str());
    return results_folder + candidate;
}

void cleaner::line_locus_sep() {
    // A blank separator leaves the data as they are: its declaration, valid
    // or not, is left to the reader.
    if (separator == 0 || separator == ' ' || !holds_in_any_case(curr_line, "LOCUSSEPARATOR")) return;
    my_string upper = curr_line;
    upper.Upper();
    // Only a line that the reader takes as the separator's, and that declares
    // the separator turned into blanks: a title that names the keyword keeps
    // its text, and an invalid declaration its warning.
    if (declares_locus_separator(upper) && locus_separator_of(curr_line, upper, 0, false) == separator)
        curr_line = "LocusSeparator=WHITESPACE";
}

// ---------------------------------------------------------------------------
// External files read through the cleaning

external_file::external_file() : std::istream(nullptr), lines_(source_) {
    rdbuf(&lines_);
}

bool external_file::open(const my_string& path, char separator) {
    source_.open(path.c_str(), std::ios::in | std::ios::binary);
    lines_.separator = separator;
    clear();
    if (!source_.is_open()) setstate(std::ios::failbit);
    return source_.is_open();
}

void external_file::close() {
    source_.close();
}

external_file::cleaned_lines::int_type external_file::cleaned_lines::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    do {
        if (!next_line(source_, line_)) return traits_type::eof();
        ++lines_read_;
        clean_line(line_, separator);
    } while (line_.is_null());
    append(user_lines, lines_read_);
    line_ += '\n';
    char* text = line_.data();
    setg(text, text, text + line_.length());
    return traits_type::to_int_type(*gptr());
}

// ---------------------------------------------------------------------------
// Generated project writers

namespace {
std::ostream& write_header(const char* title_line_start, const char* title, int samples, const char* phase,
                           TDataType type, std::ostream& out) {
    static const char* const type_lines[] = {"DNA\n", "RFLP\n", "MICROSAT\n", "STANDARD\n", "FREQUENCY\n"};
    out << "\n[Profile]\n" << title_line_start << title << "\"\n";
    out << "\tNbSamples=" << samples << "\n";
    out << "\tGenotypicData=1\n" << phase << "\tRecessiveData=0\n";
    out << "\tDataType=";
    if (type >= DNA && type <= FREQUENCY) {
        out << type_lines[type];
        out << (type == DNA || type == RFLP ? "\tLocusSeparator=NONE\n" : "\tLocusSeparator=TAB\n");
    }
    out << "\tMissingData='?'\n\n[Data]\n\t[[Samples]]\n\n";
    return out;
}
} // namespace

std::ostream& write_Qelevand_header(int samples, TDataType type, std::ostream& out) {
    return write_header("\tTitle=\"", "A series of simulated samples", samples, "\tGameticPhase=0\n", type,
                        out);
}

std::ostream& write_Qelevand_header_gibbs(const char* title, int samples, TDataType type, std::ostream& out) {
    return write_header("\tTitle=\"", title, samples, "\tGameticPhase=1\n", type, out);
}

std::ostream& write_Qelevand_sample_header(int sample, int size, std::ostream& out) {
    return out << "\t\tSampleName=\"Sample " << sample << "\"\n\t\tSampleSize=" << size
               << "\n\t\tSampleData= {\n";
}

std::ostream& write_Qelevand_sample_header_gibbs(const char* name, int64_t size, std::ostream& out) {
    return out << "\t\tSampleName=\"" << name << "\"\n\t\tSampleSize=" << size << "\n\t\tSampleData= {\n";
}

std::ostream& write_Qelevand_sample_footer(std::ostream& out) {
    return out << "}" << std::endl;
}

std::ostream& write_Qelevand_sample_footer_gibbs(std::ostream& out) {
    return out << "\n\t\t}" << std::endl;
}

// ---------------------------------------------------------------------------
// The project's own locus separator

char project_locus_separator(const my_string& path) {
    std::ifstream in(path.c_str(), std::ios::in | std::ios::binary);
    // Each line is examined as the reader will see it in the working copy:
    // cleaned, then decided by the reader's own rule. The last declaration of
    // the [Profile] part wins, as it does in the reader.
    cleaner line_cleaner;
    char separator = 0;
    while (next_line(in, line_cleaner.curr_line)) {
        line_cleaner.clean_curr_line();
        my_string upper = line_cleaner.curr_line;
        upper.Upper();
        if (declares_locus_separator(upper))
            separator = locus_separator_of(line_cleaner.curr_line, upper, 0, false);
        else if (upper.contains("[DATA]") && !upper.contains("TITLE"))
            break;
    }
    return separator;
}
