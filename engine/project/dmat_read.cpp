// The token-by-token reader of a [[DistanceMatrix]] section (the older
// project reader and the format translator), whose matrix body is read by
// the reader of a run, and the scan of the section for the matrix name that
// explore mode makes.
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

#include "../foundation/public.h"
#include "../settings/glbobj.h"
#include "dmat.h"
#include "older_reader.h"
#include "proj_prep.h"

using older_reader::is_alnum;

namespace {
const char* const settings_place = "DistMat::get_settings( ifstream& ifs)";
const char* const content_place = "DistMat::read_id_content()";
} // namespace

int DistMat::get_settings(std::istream& in) {
    for (;;) {
        my_string keyword;
        if (!get_next_ident(in, keyword)) return 1;
        if (!is_identifier(keyword)) {
            E.error(WARNING, settings_place, 23);
            return 0;
        }
        if (!read_id_content(in, keyword)) {
            E.error(ERROR, settings_place, 24);
            return 0;
        }
    }
}

int DistMat::read_id_content(std::istream& in, my_string keyword) {
    if (keyword == "matrixname") return get_qstring(in, name);
    if (keyword == "matrixsize") {
        int n;
        if (!get_whole_number(in, n)) {
            E.error(ERROR, content_place, 14);
            return 0;
        }
        if (n < 0 || !initializeMatrixAndArrays(n)) {
            E.error(ERROR, content_place, 15);
            return 0;
        }
        return 1;
    }
    if (keyword == "labelposition") {
        my_string value;
        if (!get_qstring(in, value)) return 1;
        value.Upper();
        if (value == "LINE") {
            LabelPosition = 0;
        } else if (value == "COLUMN") {
            LabelPosition = 1;
        } else {
            E.error(ERROR, content_place, 16);
            return 0;
        }
        return 1;
    }
    if (keyword == "hapllabels") return read_hapl_labels(in);
    if (keyword == "matrixdata") return read_matrix_data_keyword(in);
    E.error(ERROR, content_place, 22);
    return 0;
}

void DistMat::make_empty_labels() {
    release_labels();
    if (size > 0) labels = new my_string[size];
}

int DistMat::read_hapl_labels(std::istream& in) {
    older_reader::skip_past(in, '{');
    make_empty_labels();
    // The labels stand on the line of the brace.
    for (int32_t i = 0; i < size; ++i) {
        in >> labels[i];
        const int brace = labels[i].find_first_of('}');
        if (brace >= 0) {
            labels[i].remove(brace, labels[i].length() - brace);
            E.error(ERROR, content_place, 11);
            return 0;
        }
    }
    older_reader::skip_past(in, '}');
    return 1;
}

int DistMat::read_matrix_data_keyword(std::istream& in) {
    if (size == 0) {
        E.error(ERROR, content_place, 14);
        return 0;
    }
    make_empty_labels();
    char c;
    if (!older_reader::next_graphic(in, c)) return 0;
    if (c == '{') {
        // The body is read as a run reads it, so that the translator reads
        // every matrix a run reads: its lines, from the rest of the brace's
        // line to the line of the closing brace, cleaned as a run's working
        // copy is, each named by its line in the file.
        int number = lines_before(in) + 1;
        std::string body;
        MY_TArrayAsVector<int> user_lines(16, 16);
        std::string text;
        std::getline(in, text);
        for (;;) {
            my_string cleaned(text.c_str());
            clean_line(cleaned, 0);
            if (!cleaned.is_null()) {
                body += cleaned.c_str();
                body += '\n';
                user_lines.Add(number);
            }
            if (cleaned.contains('}') || !std::getline(in, text)) break;
            ++number;
        }
        std::istringstream lines(body);
        line_counter line(&user_lines);
        return ReadDistanceMatrix(lines, false, line);
    }
    if (!is_alnum(c)) {
        E.error(ERROR, content_place, 21);
        return 0;
    }
    in.putback(c);
    my_string file_name;
    switch (older_reader::read_extern(in, file_name)) {
    case older_reader::ExternWord::no_word:
        E.error(ERROR, content_place, 21);
        return 0;
    case older_reader::ExternWord::other_word:
        E.error(ERROR, content_place, 19);
        return 0;
    case older_reader::ExternWord::no_name:
        E.error(ERROR, content_place, 20);
        return 0;
    case older_reader::ExternWord::named:
        break;
    }
    my_string path;
    build_ext_name(path, file_name);
    aos() << "\tReading distance matrix in external file \"" << path << "\"" << std::endl;
    if (!external_file_is_regular(path, content_place)) return 0;
    // An external file is read through the cleaning a run reads it through.
    external_file external;
    if (!external.open(path, ProfileSettings::LocusSeparator)) {
        E.error(ERROR, content_place, 18);
        return 0;
    }
    line_counter line(&external.user_lines(), file_name);
    if (!ReadDistanceMatrix(external, true, line)) {
        E.error(ERROR, content_place, 18);
        return 0;
    }
    name = path;
    return 1;
}

void DistMat::get_mat_name(std::istream& in) {
    name = "none";
    for (;;) {
        my_string keyword;
        if (!get_next_ident(in, keyword)) return;
        if (!is_identifier(keyword)) {
            E.error(WARNING, settings_place, 23);
            return;
        }
        if (!(keyword == "matrixdata")) {
            my_string value;
            get_qstring(in, value);
            continue;
        }
        name = "Defined In project file";
        char c;
        if (!older_reader::next_graphic(in, c) || !is_alnum(c)) return;
        in.putback(c);
        my_string file_name;
        if (older_reader::read_extern(in, file_name) == older_reader::ExternWord::named) name = file_name;
        return;
    }
}
