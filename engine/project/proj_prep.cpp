#include "proj_prep.h"

#include <fstream>
#include <istream>
#include <ostream>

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

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether text holds `needle` (upper case) in any case, without making an
// upper-cased copy of the line.
bool holds_in_any_case(const my_string& text, const char* needle) {
    const int n = text.length();
    for (int i = 0; i < n; ++i) {
        int j = 0;
        while (needle[j] && i + j < n && upper(text[i + j]) == needle[j])
            ++j;
        if (!needle[j]) return true;
    }
    return false;
}

bool is_path_separator(char c) {
    return c == '/' || c == '\\';
}

// Reads the next line of `in` into line. False when no line is left. A line
// longer than the line buffer is returned cut and leaves the stream failed,
// so that the copy ends after it.
bool next_line(std::istream& in, my_string& line) {
    if (!in.good()) return false;
    line.read_line(in);
    return !(in.fail() && line.is_null());
}

void write_line(std::ostream& out, const my_string& line) {
    out.write(line.c_str(), line.length());
    out.put('\n');
}

} // namespace

cleaner::cleaner() : sources(5, 5), copies(5, 5), kinds(5, 5), written(5, 5), proj_folder("//") {}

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
    if (copies.count == 0 || copies[0].is_null()) return nullptr;
    return copies[0].c_str();
}

const char* cleaner::get_orig_proj() const {
    return sources.count == 0 ? nullptr : sources[0].c_str();
}

void cleaner::rm_clean_files() {
    for (int k = 0; k < copies.count; ++k) {
        if (!written[k]) continue;
        written[k] = 0;
        std::ifstream probe(copies[k].c_str());
        if (!probe.is_open()) continue;
        probe.close();
        MY_DeleteFile(copies[k].c_str());
    }
}

int cleaner::clean_proj_file(int k) {
    proj_path = sources[k];
    std::ifstream in(proj_path.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) return 0;

    results_folder = proj_path;
    results_folder.remove_extension();
    results_folder += ".res/";
    proj_folder = proj_path;
    proj_folder.extract_path();
    MY_CreateDirectory(results_folder.c_str());

    my_string file_name(proj_path);
    file_name.rm_path();
    my_string copy = results_folder + file_name;
    std::ofstream out(copy.c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
    // Listing a copy that could not be written would send the reader to a
    // missing file or to a stale copy of an earlier run.
    if (!out.is_open()) return 0;
    append(copies, copy);
    append(written, 0);

    int lines = 0;
    for (; lines < max_project_lines && next_line(in, curr_line); ++lines) {
        clean_curr_line();
        line_has_external();
        line_locus_sep();
        if (!curr_line.is_null()) write_line(out, curr_line);
    }
    if (lines == max_project_lines && next_line(in, curr_line)) {
        // Half a project must not be analysed as if it were the whole.
        aos() << "\tThe project file has more than " << max_project_lines
              << " lines: it cannot be copied whole. Aborting reading project." << std::endl;
        out.close();
        MY_DeleteFile(copy.c_str());
        copies[k] = "";
        return 0;
    }
    out.put('\n');
    out.close();
    if (out.fail()) {
        // A copy cut short (a full disk) must not be read as the project.
        MY_DeleteFile(copy.c_str());
        copies[k] = "";
        return 0;
    }
    written[k] = 1;
    return 1;
}

int cleaner::clean_haplo_file(int k) {
    if (copies[k].is_null()) return 0;
    // The file is read where the project reader finds it: at the name itself
    // when it begins with "/", otherwise in the project folder.
    my_string source = detectFullPathInFileName(sources[k]) ? sources[k] : proj_folder + sources[k];
    std::ifstream in(source.c_str(), std::ios::in | std::ios::binary);
    if (!in.is_open()) return 0;
    // A name holding folders that do not exist inside the results folder
    // cannot be opened here and stays without a copy.
    std::ofstream out(copies[k].c_str(), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) return 0;
    while (next_line(in, curr_line)) {
        clean_curr_line();
        write_line(out, curr_line);
    }
    out.close();
    if (out.fail()) {
        MY_DeleteFile(copies[k].c_str());
        return 0;
    }
    written[k] = 1;
    return 1;
}

int cleaner::clean_matrix_file(int) {
    return 0;
}

int cleaner::clean_pop_file(int) {
    return 0;
}

void cleaner::clean_curr_line() {
    // The cleaned line is never longer than the line: it is built in place.
    char* text = curr_line.data();
    const int n = curr_line.length();
    int kept = 0;
    bool in_blanks = false;
    for (int i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || (separator != 0 && c == separator)) {
            if (!in_blanks) text[kept++] = ' ';
            in_blanks = true;
            continue;
        }
        if (c == '#') break;
        text[kept++] = c;
        in_blanks = false;
    }
    while (kept > 0 && text[kept - 1] == ' ')
        --kept;
    curr_line.remove(kept, n - kept);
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
    if (taken_names.empty()) {
        // The files the run itself writes in the results folder.
        my_string base = proj_path;
        base.rm_path();
        base.remove_extension();
        for (const char* suffix : {".qep", ".htm", ".xml", "_main.htm", "_tree.htm", ".js"})
            taken_names.insert(std::string((base + suffix).c_str()));
        taken_names.insert("Qelevand_log.txt");
    }
    my_string base = name;
    int cut = -1;
    for (int i = 0; i < base.length(); ++i)
        if (is_path_separator(base[i])) cut = i;
    if (cut >= 0) base.remove(0, cut + 1);
    if (base.is_null() || base == "." || base == "..") base = "external";
    my_string candidate = base;
    const int dot = base.find_last_of('.');
    for (int k = 2; taken_names.count(candidate.c_str()); ++k) {
        char suffix[24];
        c_snprintf(suffix, sizeof suffix, "_%d", k);
        candidate = base;
        if (dot < base.length()) {
            my_string extension = base.c_str() + dot;
            candidate.remove(dot, base.length() - dot);
            candidate += suffix;
            candidate += extension;
        } else {
            candidate += suffix;
        }
    }
    taken_names.insert(candidate.c_str());
    return results_folder + candidate;
}

void cleaner::line_locus_sep() {
    if (separator == 0) return;
    if (holds_in_any_case(curr_line, "LOCUSSEPARATOR") && !holds_in_any_case(curr_line, "NONE"))
        curr_line = "LocusSeparator=WHITESPACE";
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

std::ostream& write_Qelevand_sample_header_gibbs(const char* name, int size, std::ostream& out) {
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
    std::ifstream in(path.c_str());
    my_string line;
    while (next_line(in, line)) {
        clearLineAfterPoundSign(line);
        my_string upper = line;
        upper.Upper();
        if (!upper.contains("LOCUSSEPARATOR")) continue;
        if (upper.contains("TAB")) return '\t';
        if (upper.contains("WHITESPACE")) return ' ';
        if (upper.contains("NONE") || upper.contains("\\0")) return 0;
        my_string value = line.extract_after('=');
        const int open = value.find_first_of('\'');
        const int dquote = value.find_first_of('"');
        const int q = open >= 0 ? open : dquote;
        if (q < 0) return 0;
        my_string inner = value.c_str() + q + 1;
        const int close = inner.find_first_of(value[q]);
        if (close >= 0) inner.remove(close, inner.length() - close);
        inner.remove_blanks();
        return inner.length() == 1 ? inner[0] : ' ';
    }
    return 0;
}
