// Working copies of a project. Before a project is read, the cleaner writes
// into the project's results folder a normalised copy of the project file and
// a copy of every file the project names after EXTERN; the project reader of a
// run reads the copy of the project file, whose lines have lost their
// comments, tabs, carriage returns, runs of blanks, trailing blanks and empty
// lines, and whose locus separator has become a blank. The files the project
// names are read through the same cleaning (external_file), so that a data
// line means the same inside the project and in a file of its own. At the end
// of the run the copies are removed.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <istream>
#include <streambuf>
#include <string>
#include <unordered_set>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "profile.h"

// Normalises one line of a project or of a file it names: tabs, carriage
// returns, blanks and the separator (when not 0) become single blanks, '#'
// ends the line (unless it is the separator), trailing blanks go. Quoted text
// keeps the separator, so that names of files, samples and groups stay whole:
// text between double quotes on any line, and between single quotes on a
// keyword line (one holding "=") without double quotes, as the line functions
// read values. A separator that is a quote character separates.
void clean_line(my_string& line, char separator);

class cleaner {
  public:
    // Kinds of the listed sources.
    static constexpr int project_file = 0;
    static constexpr int external_file = 1;
    // The project copy stops after this many lines.
    static constexpr int max_project_lines = 5000000;
    // Only lines shorter than this are searched for an EXTERN file name.
    static constexpr int max_external_line = 1001;

    cleaner();
    ~cleaner();
    cleaner(const cleaner&) = delete;
    cleaner& operator=(const cleaner&) = delete;

    // Copies the project at `path` and then every external file it names, in
    // the order they are met. `separator` is a character that counts as a
    // blank on every line (0 for none) but the lines that name the
    // LocusSeparator keyword; the project's line that declares it becomes
    // "LocusSeparator=WHITESPACE". Returns 1; whether the project copy was
    // made is told by get_clean_proj.
    int execute(char separator, const my_string& path);

    // The working copy of the project, or null when none was written or a
    // file it names holds a line too long to be read whole.
    const char* get_clean_proj() const;
    // The project path given to execute, or null before execute.
    const char* get_orig_proj() const;
    // The results folder: the project path without its extension followed by
    // ".res/" (empty before a project was opened).
    const my_string& get_proj_dir() const { return results_folder; }
    // Deletes every copy that this cleaner wrote and that is still there (the
    // name itself: nothing a link points to is touched).
    void rm_clean_files();

    // Copies source k, the project file: every line cleaned, examined for an
    // external file and for the locus separator, and written when not empty,
    // its line number in the project listed in user_lines. 0 when the project
    // cannot be read or its copy cannot be written.
    int clean_proj_file(int k);
    // Copies source k, an external file read from the project folder: every
    // line cleaned and written, empty lines included. 1 when the copy was
    // written; only a regular file is copied.
    int clean_haplo_file(int k);
    // Kept for the older file layout; nothing to copy (0).
    int clean_matrix_file(int k);
    int clean_pop_file(int k);

    // clean_line on curr_line with the separator.
    void clean_curr_line();
    // Lists the file named between the first two double quotes of a line
    // holding EXTERN as a further source with its copy in the results folder.
    void line_has_external();
    // Rewrites the line that declares the separator being blanked (as the
    // reader decides it) into "LocusSeparator=WHITESPACE". Any other
    // declaration is left to the reader, which warns about an invalid one.
    void line_locus_sep();
    // The path of the copy of an external file: its base name in the results
    // folder, numbered when another copy, a file or folder the run writes
    // there, or a symbolic link already has that name.
    my_string copy_name_for(const my_string& name);

    // The path of the project being copied.
    my_string proj_path;
    my_string curr_line;
    // Entry 0 the project path, then each EXTERN name as written.
    MY_TArrayAsVector<my_string> sources;
    // Entry k is the copy of source k; empty when source k must not be copied
    // (its name would place the copy outside the results folder).
    MY_TArrayAsVector<my_string> copies;
    // project_file or external_file, per source.
    MY_TArrayAsVector<int> kinds;
    // 1 once copy k has been made by this cleaner, whole or not; only those
    // are removed.
    MY_TArrayAsVector<int> written;
    // Entry i is the line of the project file that line i + 1 of its copy
    // comes from: the reader names the user's lines in its messages.
    MY_TArrayAsVector<int> user_lines;
    char separator = 0;
    // Set when a file the project names holds a line too long to be read
    // whole: the project is not read.
    bool refused = false;
    // Base names already taken in the results folder (the index of copy_name_for).
    std::unordered_set<std::string> taken_names;
    // The folder of the project file with its trailing separator.
    my_string proj_folder;
    my_string results_folder;
};

// A file that a project names after EXTERN, read through the cleaning of the
// project's working copy (clean_line with the separator the copy was made
// with, empty lines left out): its data then read as they would inside the
// project. Like the cleaner for the project, it lists the line of the file
// that each line read comes from.
class external_file : public std::istream {
  public:
    external_file();
    external_file(const external_file&) = delete;
    external_file& operator=(const external_file&) = delete;

    // False when the file cannot be opened.
    bool open(const my_string& path, char separator);
    bool is_open() const { return source_.is_open(); }
    void close();
    // Entry i is the line of the file that the cleaned line i + 1 comes from.
    const MY_TArrayAsVector<int>& user_lines() const { return lines_.user_lines; }

  private:
    class cleaned_lines : public std::streambuf {
      public:
        cleaned_lines(std::istream& source) : user_lines(5, 5), source_(source) {}
        char separator = 0;
        MY_TArrayAsVector<int> user_lines;

      protected:
        int_type underflow() override;

      private:
        std::istream& source_;
        my_string line_;
        int lines_read_ = 0;
    };

    std::ifstream source_;
    cleaned_lines lines_;
};

// The locus separator that the project file at `path` declares in its
// [Profile] part, decided line by line by the reader's own rule, the last
// declaration winning (0 for none or when it declares none): the separator the
// cleaner is given, so that a working copy depends on its own project only.
char project_locus_separator(const my_string& path);

// Writers of the fixed parts of the project files the engine generates: a
// header ([Profile], [Data] and the [[Samples]] line), the head of a sample
// block and its closing brace; the caller writes the data lines between a
// sample head and its footer. A generated project declares genotypic data,
// missing data '?' and no recessive data; DNA and RFLP gene copies are one
// string each, other data have their alleles separated by tabs. Names are
// written as they are: these are project files, not the result document.
std::ostream& write_Qelevand_header(int samples, TDataType type, std::ostream& out);
std::ostream& write_Qelevand_header_gibbs(const char* title, int samples, TDataType type, std::ostream& out);
std::ostream& write_Qelevand_sample_header(int sample, int size, std::ostream& out);
std::ostream& write_Qelevand_sample_header_gibbs(const char* name, int64_t size, std::ostream& out);
std::ostream& write_Qelevand_sample_footer(std::ostream& out);
std::ostream& write_Qelevand_sample_footer_gibbs(std::ostream& out);
