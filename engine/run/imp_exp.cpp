#include "imp_exp.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <streambuf>

#include "../foundation/platform.h"
#include "../project/proj_prep.h"
#include "../settings/glbobj.h"
#include "imp_exp_shared.h"

using namespace translator;

namespace {
// Passes what is written into the log on to it while a reader or a writer
// runs, counting it.
class log_count : public std::streambuf {
  public:
    explicit log_count(std::ostream& log) : log_(log), to_(log.rdbuf()) {
        const std::ios_base::iostate state = log_.rdstate();
        log_.rdbuf(this);
        log_.clear(state);
    }
    ~log_count() override {
        const std::ios_base::iostate state = log_.rdstate();
        log_.rdbuf(to_);
        log_.clear(state);
    }
    log_count(const log_count&) = delete;
    log_count& operator=(const log_count&) = delete;
    bool any() const { return count_ > 0; }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        ++count_;
        return to_ ? to_->sputc(traits_type::to_char_type(c)) : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        count_ += n;
        return to_ ? to_->sputn(s, n) : n;
    }
    int sync() override { return to_ ? to_->pubsync() : 0; }

  private:
    std::ostream& log_;
    std::streambuf* const to_;
    std::streamsize count_ = 0;
};
} // namespace

imp_exp::imp_exp() = default;
imp_exp::~imp_exp() = default;

const imp_exp::Step* imp_exp::step_of(int code) {
    static const Step steps[] = {
        {FORMAT_GENEPOP, &imp_exp::read_gen_pop, &imp_exp::write_gen_pop},
        {FORMAT_PHYLIP, &imp_exp::read_phylip, &imp_exp::write_phylip},
        {FORMAT_MEGA, &imp_exp::read_mega, &imp_exp::write_mega},
        {FORMAT_BIOSYS, &imp_exp::read_biosys, &imp_exp::write_biosys},
        {FORMAT_TOLMERIX, &imp_exp::read_tolmerix, &imp_exp::write_tolmerix},
        {FORMAT_QELEVAND, &imp_exp::read_qelevand, &imp_exp::write_qelevand},
    };
    for (const Step& step : steps)
        if (step.code == code) return &step;
    return nullptr;
}

int imp_exp::is_line_blank_rm(std::string& line) {
    if (blank(line)) return 1;
    line.erase(line.find_last_not_of(" \t") + 1);
    return 0;
}

void imp_exp::create_header() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%d/%m/%Y at %H:%M:%S", &local);
    *out_ << "#File created by Qelevand translator on " << stamp << ")\n";
    *out_ << "#The input file was \"" << input_file << "\"  with format \"" << format_name(format_code)
          << "\" \n\n";
}

int imp_exp::refuse(int line, const std::string& why) {
    return refuse(input_file, line, why);
}

int imp_exp::refuse(const std::string& file, int line, const std::string& why) {
    // A stopped reading ends early: its source is not at fault.
    if (stop_asked()) return 0;
    aos() << "\n\t\t" << format_name(format_code) << " file \"" << file << "\", line " << line << ": " << why;
    return 0;
}

int imp_exp::import_data(int format, const my_string& input, const my_string& output, std::ostream& out) {
    input_file = input.c_str();
    output_file = output.c_str();
    // Files the source names are found beside it, as in a run.
    source_folder = directory_of(input_file);
    source_read = true;
    source_file = input_file;
    files_read_.assign(1, input_file);
    aos() << "\tReading  " << input_file << " ...";
    out_ = &out;
    format_code = format;
    if (!opens(input_file)) {
        aos() << "\n\t\tTranslator is unable to read " << input_file << std::endl;
        return 0;
    }
    // A control character (a carriage return alone, a NUL) would shift every
    // field or site after it: no format holds one. A project is cleaned as a
    // run cleans it.
    if (format != FORMAT_QELEVAND && !without_control_characters(input_file)) {
        aos() << "\n\t\tThe file is not translated." << std::endl;
        return 0;
    }
    const Step* step = step_of(format);
    // A file imported from the project format is the project itself.
    if (format != FORMAT_QELEVAND) create_header();
    int read = 0;
    changes_logged_ = false;
    try {
        const log_count logged(aos());
        read = step ? (this->*step->read)() : 0;
        changes_logged_ = logged.any();
    } catch (const std::bad_alloc&) {
        const std::string place = std::string("Haplo_DB::imp_exp::read_") + format_name(format) + "()";
        aos() << std::endl;
        E.error(MEMORY, place.c_str(), 0);
    }
    if (stop_asked()) return 0;
    if (read)
        aos() << "\tdone." << std::endl;
    else
        aos() << "\n\t\tThe file is not translated." << std::endl;
    return read;
}

int imp_exp::export_data(int format, const my_string& input, const my_string& output, std::ostream& out,
                         const my_string& scratch) {
    input_file = input.c_str();
    output_file = output.c_str();
    out_ = &out;
    beside_.clear();
    stopped_ = false;
    Project& p = *project;
    settings& s = p.Settings;
    settings::input_file = input;
    p.build_res_bac_names();
    // The intermediate project lies in the core directory, but the files
    // that the source names after EXTERN lie beside the source.
    if (source_read) s.ProjectDirectory = source_folder.c_str();

    // Whatever the preparation writes into a result document lands in the
    // scratch file, which the caller removes.
    const project_scope scope(p, scratch);
    // A project that runs is translated as the run reads it: every sample
    // block it holds, whatever its NbSamples declares.
    struct blocks_given {
        Samples* samples;
        ~blocks_given() {
            if (samples) samples->blocks_to_read = -1;
        }
    } given{p.samples};
    if (p.samples) p.samples->blocks_to_read = samples_read_back_;
    if (!p.open()) {
        aos() << "\t\tTranslator is unable to open the Qelevand File" << std::endl;
        return -1;
    }
    // The target holds every gene copy of the source, those missing at every
    // locus too, which a run leaves out.
    if (p.samples) p.samples->keep_untyped = true;
    const bool prepared = prepare();
    if (p.samples) p.samples->keep_untyped = false;
    if (!prepared) {
        aos() << "\t\tTranslator is unable to prepare the data of the Qelevand File" << std::endl;
        return -1;
    }
    format_code = format;
    const Step* step = step_of(format);
    const log_count logged(aos());
    const int written = step ? (this->*step->write)() : 0;
    if (logged.any()) changes_logged_ = true;
    // The last look at a stop: a translation stopped before it writes
    // nothing; after it, the files written beside the target take their
    // names (the target takes its own next).
    stopped_ = stop_asked();
    if (stopped_)
        beside_.clear();
    else if (!name_files_beside())
        out.setstate(std::ios::badbit);
    return written;
}

bool imp_exp::name_files_beside() {
    for (auto& [name, file] : beside_)
        if (!*out_ || !file->commit()) {
            aos() << "\t\tThe file \"" << name << "\" could not be written" << std::endl;
            beside_.clear();
            return false;
        }
    beside_.clear();
    return true;
}

bool imp_exp::prepare() {
    Project& p = *project;
    settings& s = p.Settings;
    if (!genotypic(p)) {
        if (!p.make_run_possible()) return false;
        p.build_all_vectors(p.alleles);
        return true;
    }
    // Only the allele vectors are made; the run's tasks come back with the
    // scope.
    p.profile.GameticPhase = 0;
    s.TaskNumber = TASK_ALLELE_VECTORS_ONLY;
    s.InitialConditionsEM = 0;
    s.NumBootstrapReplicatesEM = 0;
    return p.make_run_possible() != 0 && p.samples->compute_stuff(&p, s) != 0;
}

std::string imp_exp::read_file_named(const std::string& path) const {
    for (const std::string& file : files_read_) {
        std::error_code ec;
        if (std::filesystem::equivalent(path, file, ec)) return file;
    }
    return "";
}

bool imp_exp::without_control_characters(const std::string& file) {
    std::ifstream in(file);
    numbered_lines source(in);
    std::string line;
    while (source.next(line)) {
        const std::size_t at = control_character(line);
        if (at != npos)
            return refuse(file, source.number(),
                          column_holds(line, at) + ", which a " + format_name(format_code) +
                              " file cannot hold") != 0;
    }
    return true;
}
