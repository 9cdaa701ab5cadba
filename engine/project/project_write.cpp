// The back-up writer of a whole project, the project-skeleton placeholder and
// the two small directive readers of the project classes.
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "../settings/glbobj.h"
#include "project.h"
#include "sample.h"
#include "struct.h"

int Project::write() {
    if (!writer_flag) return 1;
    const my_string& path = Settings.BackupFileName;
    std::ofstream out(path.c_str(), std::ios::trunc);
    if (!out.is_open()) {
        E.error(ERROR, "Project::write()", 133);
        return 0;
    }
    // Sequences are written without separators, as their data lines hold them.
    if (ProfileSettings::DataType == DNA || ProfileSettings::DataType == RFLP) ProfileSettings::LocusSeparator = 0;
    out << profile << haplotypes << distance_matrix << *samples << *structure;
    aos() << "Back-up file with input data written in " << path << std::endl;
    return 1;
}

void Project::create_qep_example(const char* path) {
    std::ofstream out(path, std::ios::trunc);
}

int read_directive_my_string(std::istream& in, char* destination, std::size_t size) {
    my_string token;
    token.read_token(in);
    token.Lower();
    if (size > 0) {
        const std::size_t n = static_cast<std::size_t>(token.length()) < size - 1
                                  ? static_cast<std::size_t>(token.length())
                                  : size - 1;
        std::memcpy(destination, token.c_str(), n);
        destination[n] = '\0';
    }
    return in.good() ? 1 : 0;
}

long read_directive_value(std::istream& in) {
    long value;
    if (!(in >> value)) return -1;
    return value;
}
