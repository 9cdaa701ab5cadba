// The numbered-message reporter: the message table, the log file and the
// echo into the result document, and the plain-message stream.
#include "settings_reporter.h"

#include <ostream>
#include <streambuf>
#include <utility>

// Turns a message number into a tagged, counted line in the log file, shorter on the echo stream,
// and gives the rest of the program one stream for free-form output. A report enters through
// Errors::error, which either parks it in the HeldReports that the current thread's HoldReports
// has installed, or formats it at once using counters shared by the whole process. Parked reports
// come back through the same method when HeldReports::replay runs, so they are numbered and
// written as if made then. init_log_file must have opened a log before a report is written, and it
// also points _AOS_ at that log. While _AOS_ is null, aos() hands out a stream that discards its
// input.
std::ostream* _AOS_ = nullptr;

namespace {
// The message table; the index is the message number.
const char* const message_texts[Errors::number_of_messages] = {
    /*   0 */ "not enough memory",
    /*   1 */ "array out of bounds",
    /*   2 */ "ill-defined genetic structure",
    /*   3 */ "too many elements to permute distance matrix",
    /*   4 */ "missing file (Var A null distribution)",
    /*   5 */ "missing file (Var B null distribution)",
    /*   6 */ "missing file (Var C null distribution)",
    /*   7 */ "missing file (Var D null distribution)",
    /*   8 */ "missing file (BNumMat)",
    /*   9 */ "invalid stream",
    /*  10 */ "invalid BNumMat file",
    /*  11 */ "missing haplotype label(s)",
    /*  12 */ "error while reading haplotype labels",
    /*  13 */ "error while reading distance matrix",
    /*  14 */ "no value assigned to \"MatrixSize\"",
    /*  15 */ "invalid value assigned to \"MatrixSize\"",
    /*  16 */ "invalid value assigned to \"LabelPosition\"",
    /*  17 */ "reading distance matrix in external file",
    /*  18 */ "error while reading distance matrix in external file",
    /*  19 */ "unexpected keyword after \"MatrixData\"",
    /*  20 */ "missing file name for external distance matrix",
    /*  21 */ "error while reading distance matrix data",
    /*  22 */ "\"MatrixData\" section not found",
    /*  23 */ "unexpected keyword in [DistanceMatrix] section",
    /*  24 */ "error while reading distance matrix",
    /*  25 */ "invalid RFLP data",
    /*  26 */ "invalid DNA data",
    /*  27 */ "invalid MICROSAT data",
    /*  28 */ "haplotype defined in distance matrix is not found in samples",
    /*  29 */ "warning, no labels defined for distance matrix",
    /*  30 */ "invalid distance matrix size",
    /*  31 */ "haplotype already defined",
    /*  32 */ "missing haplotype data",
    /*  33 */ "unable to read haplotype data",
    /*  34 */ "bad value assigned to \"HaplListName\"",
    /*  35 */ "reading haplotype list in external file",
    /*  36 */ "unable to open external haplotype file",
    /*  37 */ "error while reading external haplotype file",
    /*  38 */ "invalid keyword assigned to \"HaplList\"",
    /*  39 */ "missing braces after HaplList",
    /*  40 */ "error while reading haplotype list",
    /*  41 */ "invalid keyword in section [HaplotypeDefinition]",
    /*  42 */ "unable to open matrix file",
    /*  43 */ "error while reading matrix",
    /*  44 */ "attempt to operate on two matrices of different size",
    /*  45 */ "unable to open external structure file",
    /*  46 */ "invalid value assigned to \"StructureName\"",
    /*  47 */ "invalid value assigned to \"NbGroups\"",
    /*  48 */ "invalid value assigned to \"DistMatLabel\"",
    /*  49 */ "unknown number of groups",
    /*  50 */ "missing opening brace for group definition",
    /*  51 */ "unknown sample name",
    /*  52 */ "missing closing brace for group definition",
    /*  53 */ "too many groups defined in [Structure]",
    /*  54 */ "invalid keyword in section [Structure]",
    /*  55 */ "invalid value assigned to keyword",
    /*  56 */ "invalid value assigned to \"StructureName\"",
    /*  57 */ "invalid value assigned to \"DistMatLabel\"",
    /*  58 */ "unable to build haplotype table",
    /*  59 */ "invalid data or output",
    /*  60 */ "invalid index in contingency table",
    /*  61 */ "section [Samples] must begin with \"SampleName\"",
    /*  62 */ "invalid value assigned to \"SampleName\"",
    /*  63 */ "unable to read sample data",
    /*  64 */ "missing closing brace in sample definition",
    /*  65 */ "two samples have the same name: renaming second sample",
    /*  66 */ "invalid value assigned to \"SampleSize\"",
    /*  67 */ "invalid keyword in section [Samples]",
    /*  68 */ "a population has no defined data",
    /*  69 */ "phenotypes have different number of loci",
    /*  70 */ "haplotypes have different number of loci",
    /*  71 */ "samples do not have the same number of loci",
    /*  72 */ "no degrees of freedom left",
    /*  73 */ "missing value for \"GenotypicData\": setting to default",
    /*  74 */ "invalid value assigned to \"GenotypicData: setting to default\"",
    /*  75 */ "invalid value assigned to \"DataType\": setting to default",
    /*  76 */ "missing loci labels",
    /*  77 */ "missing value for \"UsedHaplList\": setting to default",
    /*  78 */ "missing value for \"MissingData\": setting to default",
    /*  79 */ "missing value for \"LocusListing\": setting to default",
    /*  80 */ "invalid value for \"LocusListing\": setting to default",
    /*  81 */ "invalid value for \"NbLoci\": setting to default",
    /*  82 */ "invalid value for \"LocusSeparator\": setting to default",
    /*  83 */ "missing value for \"IndividualLevel\"",
    /*  84 */ "invalid value for \"IndividualLevel\": setting to default",
    /*  85 */ "missing value for \"Interleave\": setting to default",
    /*  86 */ "invalid value for \"Interleave\": setting to default",
    /*  87 */ "invalid value for \"Frequency\": setting to default",
    /*  88 */ "missing value for \"GameticPhase\": setting to default",
    /*  89 */ "invalid value for \"GameticPhase\": setting to default",
    /*  90 */ "invalid recessive allele, switching off recessive data",
    /*  91 */ "invalid frequency threshold value, restoring default (1e-5)",
    /*  92 */ "invalid epsilon value, restoring default (1e-7)",
    /*  93 */ "unable to read project \"Title\"",
    /*  94 */ "missing value for \"NbSamples\"",
    /*  95 */ "invalid value for \"NbSamples\"",
    /*  96 */ "missing value for \"NbGroups\"",
    /*  97 */ "invalid value for \"NbGroups\"",
    /*  98 */ "invalid keyword in section [Profile]",
    /*  99 */ "unable to open Qelevand ini file",
    /* 100 */ "invalid character in input file",
    /* 101 */ "unable to read a character in input file",
    /* 102 */ "unable to find section in profile",
    /* 103 */ "unable to open Qelevand input file",
    /* 104 */ "unable to read subsection id",
    /* 105 */ "numerical error",
    /* 106 */ "haplotype frequencies are not absolute frequencies",
    /* 107 */ "allele index exceeds vector size",
    /* 108 */ "haplotype list is empty",
    /* 109 */ "number of haplotype is zero",
    /* 110 */ "sum of haplotype frequencies do not Add up to specified number",
    /* 111 */ "number of haplotypes does not correspond to initial value",
    /* 112 */ "invalid character while reading phenotype",
    /* 113 */ "invalid data type",
    /* 114 */ "too many heterozygous loci",
    /* 115 */ "attempt to do computation on non-selected alleles",
    /* 116 */ "unable to find specified allele",
    /* 117 */ "a phenotype has zero probability",
    /* 118 */ "invalid number of selected loci",
    /* 119 */ "number of alleles changed after permutation",
    /* 120 */ "number of phenotypes changed after DB expansion",
    /* 121 */ "microsatellite allele not coded as an integer value",
    /* 122 */ "distance matrix does not exist",
    /* 123 */ "no samples have been defined",
    /* 124 */ "no group(s) have been defined",
    /* 125 */ "invalid structure: only one population per group",
    /* 126 */ "unable to open project file",
    /* 127 */ "unable to read Profile Settings",
    /* 128 */ "no subsections found",
    /* 129 */ "distance matrix in project file is ignored",
    /* 130 */ "specified haplotype list was found empty",
    /* 131 */ "too many sub-sections found (max=4)",
    /* 132 */ "unable to write distance matrix output file",
    /* 133 */ "unable to write project back-up file",
    /* 134 */ "project contains invalid data after check",
    /* 135 */ "haplotype list incompatible with distance matrix",
    /* 136 */ "distance matrix could not be computed",
    /* 137 */ "haplotype distance matrix cannot be computed on genotypic data",
    /* 138 */ "incompatibility between known gametic phase and recessive data",
    /* 139 */ "RFLP haplotypes have different length",
    /* 140 */ "sample size is zero",
    /* 141 */ "sum of haplotype frequencies do not match specified sample size : adjusting sample size",
    /* 142 */ "unable to read haplotype id",
    /* 143 */ "haplotype cannot be inserted into database",
    /* 144 */ "unable to read haplotype frequency",
    /* 145 */ "missing haplotype definition",
    /* 146 */ "data already defined",
    /* 147 */ "error while reading haplotypic data",
    /* 148 */ "sum of genotype frequencies do not match specified sample size : adjusting sample size",
    /* 149 */ "unable to read genotype frequency",
    /* 150 */ "unable to read genotype data",
    /* 151 */ "error while reading genotypic data",
    /* 152 */ "phenotype data base is empty",
    /* 153 */ "recessive allele inserted at unspecified position in DB",
    /* 154 */ "invalid number of batches",
    /* 155 */ "unable to build contingency table",
    /* 156 */ "haplotype DB is not empty: flushing DB",
    /* 157 */ "suspicious haplotype DB transfer",
    /* 158 */ "sum of allele frequencies is zero",
    /* 159 */ "missing haplotype definition",
    /* 160 */ "allele not found in DB",
    /* 161 */ "DNA sequences have different lengths",
    /* 162 */ "sequences too divergent for Jukes and Cantor correction",
    /* 163 */ "sequences too divergent for Kimura-2P correction",
    /* 164 */ "a nucleotide is not found, impossible to apply Tajima-Nei correction ",
    /* 165 */ "sequences too divergent for Tajima-Nei correction",
    /* 166 */ "mismatch vector not available",
    /* 167 */ "linkage disequilibrium cannot be computed on a single locus",
    /* 168 */ "invalid number of pairwise linkage disequilibrium values",
    /* 169 */ "sum of haplotype frequencies do not match specified sample size",
    /* 170 */ "sum of haplotype frequencies is zero",
    /* 171 */ "nucleotide composition too unbalanced for Tamura correction",
    /* 172 */ "unable to read \"Structure\" section, no samples are defined",
    /* 173 */ "unable to associate Haplotype with a valid matrix LABEL",
    /* 174 */ "Sum of elements should be equal to 1",
    /* 175 */ "attempting to compute log(0)",
    /* 176 */ "nucleotide composition too unbalanced for Tamura-Nei correction",
    /* 177 */ "hits vector has a bad size ",
    /* 178 */ "negative S value, Fs cannot be computed ",
    /* 179 */ "too many alleles, or too large sample ",
    /* 180 */ "attempt to compute negative sqrt ",
    /* 181 */ "given seed is too large, initializing ran3 with random seed ",
    /* 182 */ "singular Jacobian",
    /* 183 */ "r singular in broydn",
    /* 184 */ "equation solving did not converge, too many iterations",
    /* 185 */ "Roundoff problem in lnsrch.",
    /* 186 */ "Unable to read specified number of Mantel Matrices",
    /* 187 */ "No molecular diversity within a sample while performing Fu's test",
    /* 188 */ "missing '=' sign in keyword definition in project file",
    /* 189 */ "missing keyword in project file",
    /* 190 */ "bad value assigned to keyword in project file",
    /* 191 */ "reading sample data in external file",
    /* 192 */ "unable to open external sample data file",
    /* 193 */ "error while reading external sample data file",
    /* 194 */ "missing closing brace in Sampledata definition",
    /* 195 */ "External definition of the \"Genetic Structure\" is not supported anymore in ver 3",
    /* 196 */ "unable to read \"Mantel\" section, no samples are defined",
    /* 197 */ "unable to read value in \"Mantel\" section",
    /* 198 */ "no value assigned to \"MatrixNumber\"",
    /* 199 */ "invalid value assigned to \"MatrixNumber\"",
    /* 200 */ "unable to read external distance matrix file",
    /* 201 */ "problem in reading labels in UsedYmatrixLabels section",
    /* 202 */ "unable to compute Genetic Structure with current settings",
    /* 203 */ "missing required keywords definition in project file",
    /* 204 */ "unable to make connections in minimum spanning tree",
    /* 205 */ "group does not contain any population sample",
    /* 206 */ "sample included twice in a group",
    /* 207 */ "\"SampleName\" keyword not found",
    /* 208 */ "A population does not contain any data for a given locus",
    /* 209 */ "Attempting to read a too long string ",
    /* 210 */ "Too many mutations during simulations",
    /* 211 */ "the EM algorithm needs at least one initial condition and one iteration",
};

// The tag is left open on purpose: the caller appends the per-type count and the closing bracket,
// so a third warning reads " #[WARNING # 3]". A type without a case of its own gets the ERROR tag.
const char* tag_of(ErrorType type) {
    switch (type) {
    case WARNING:
        return " #[WARNING # ";
    case MEMORY:
        return " #[MEMORY # ";
    case INFO:
        return " #[INFO # ";
    case DEBUG:
        return " #[DEBUG # ";
    default:
        return " #[ERROR # ";
    }
}

// A stream buffer that accepts and drops everything.
class NullBuffer : public std::streambuf {
  protected:
    // Returning the end-of-file value would tell the ostream that the write failed and set its
    // badbit. not_eof gives back c, or some other value when c is itself end-of-file, so the
    // stream stays good.
    int overflow(int c) override { return traits_type::not_eof(c); }
    // Claiming all n characters as written keeps the stream in a good state; a smaller count would
    // be taken as a failed write.
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
} // namespace

// _AOS_ is read afresh on each call, so callers should ask again rather than keep the reference:
// init_log_file deletes the previous log stream and a kept reference to it would dangle. The
// fallback objects are function statics, built on first use, which makes the call usable before
// any log exists. The buffer is declared ahead of the stream because the stream holds a pointer to
// it and must be destroyed first.
std::ostream& aos() {
    static NullBuffer null_buffer;
    static std::ostream null_stream(&null_buffer);
    return _AOS_ ? *_AOS_ : null_stream;
}

// Texts are added in table order so that the position in messages equals the message number, which
// message() relies on. The table's declared size fixes the loop bound: an entry left out at the
// end would be a null pointer handed to my_string, so number_of_messages and the list of texts
// have to change together.
Errors::Errors() : messages(number_of_messages, 10) {
    for (int k = 0; k < number_of_messages; ++k)
        messages.Add(my_string(message_texts[k]));
}

// The log stream is owned by this object, and deleting a null pointer does nothing when no log was
// ever created. echo_stream is left alone, since it is only borrowed here.
Errors::~Errors() {
    delete log_stream;
}

// Any number is accepted: a negative one, or one equal to messages.count or above, yields the
// fallback text, while messages.count - 1 is the last real entry. The fallback is static because
// the method returns a reference, which must outlive the call.
const my_string& Errors::message(int number) const {
    static const my_string unknown("unknown message");
    return number >= 0 && number < messages.count ? messages[number] : unknown;
}

namespace {
// The reports of this thread are kept there while a HoldReports lives.
constinit thread_local HeldReports* held_reports = nullptr;
} // namespace

// Remembers the target that was active before, so holds can nest: with an outer and an inner hold,
// reports go to the inner target until it ends, then to the outer one again. The target is kept by
// address and must outlive this object.
HoldReports::HoldReports(HeldReports& into) : kept(held_reports) {
    held_reports = &into;
}

// Puts back the earlier target, or null when this was the outermost hold. This works only if holds
// end in reverse order of their creation and on the thread that created them, as scoped locals do;
// it then also holds when the MEMORY throw unwinds the scope.
HoldReports::~HoldReports() {
    held_reports = kept;
}

// Sends the held reports through E.error in the order they were made. If a hold is still active on
// this thread, they are parked again in its target instead of being written, so replay normally
// follows the end of the hold.
void HeldReports::replay() {
    // Taken out first: a memory report throws again when replayed.
    MY_TIArrayAsVector<Report> made{0, 4};
    // Exchanging table, count and capacity moves the whole array without copying a report and
    // leaves this object empty. Say a warning, a memory report and an error were held: with a log
    // open, the warning is written, the memory report is written and throws, and the error is
    // dropped with the local array. A second replay then repeats nothing.
    std::swap(made.table, reports.table);
    std::swap(made.count, reports.count);
    std::swap(made.capacity, reports.capacity);
    for (int i = 0; i < made.count; ++i) {
        const Report& r = *made.table[i];
        E.error(r.type, r.where, r.number);
    }
}

// For DEBUG, where carries the text itself and number is not looked up; for the other types where
// names the reporting function. The number -1 is reserved as a command to restart the numbering,
// whatever the type.
void Errors::error(ErrorType type, my_string where, int number) {
    // The restart command is never parked; it takes effect at once even during a hold.
    if (held_reports && number != -1) {
        // Neither the counters nor log_open is consulted here. A held report therefore gets its
        // numbers at replay, and whether it is written depends on a log being open at that time.
        held_reports->reports.Add(new HeldReports::Report{type, where, number});
        // Thrown even though the report is only parked, so that the code which ran out of memory
        // does not carry on as though the call had succeeded.
        if (type == MEMORY) throw NOT_ENOUGH_MEMORY;
        return;
    }
    // Process-wide numbering: a new log continues where the last one stopped.
    static int mess_count = 1;
    // Each count holds the next number to show, hence the start at 1. They run beside mess_count,
    // which advances for every written message of whatever type.
    static int warning_count = 1;
    static int error_count = 1;
    static int memory_count = 1;
    static int info_count = 1;

    // The numbering restarts also while no log is open, so that a process
    // running several batches (a test, a fuzz target) can start each afresh.
    if (number == -1) {
        mess_count = warning_count = error_count = memory_count = info_count = 1;
        return;
    }
    // Leaving before any count is advanced means that reports made without an open log cause no
    // gaps in the numbering.
    if (!log_open) return;
    int* counter;
    switch (type) {
    case WARNING:
        counter = &warning_count;
        break;
    case MEMORY:
        counter = &memory_count;
        break;
    case INFO:
        counter = &info_count;
        break;
    // DEBUG lands here and shares the count with errors: an error, a debug line and another error
    // show 1, 2 and 3.
    default:
        counter = &error_count;
        break;
    }
    // Taken once and stored, so that the log line and its echo carry the same number.
    const int shown = (*counter)++;
    const char* tag = tag_of(type);

    // The log line goes to the log file itself, not through _AOS_, so that
    // reports made while _AOS_ is pointed elsewhere still reach the log.
    char running[16];
    // Pads to four columns, so 7 becomes three spaces and a 7; larger numbers simply widen the
    // field. The buffer has room for any 32-bit int with its terminator.
    c_snprintf(running, sizeof running, "%4d", mess_count++);
    std::ostream& log = *log_stream;
    // With running count 7, warning count 3, function f and number 140, the finished line is the
    // padded 7 followed by " #[WARNING # 3] from function "f" : sample size is zero".
    log << running << tag << shown << "] ";
    if (type == DEBUG)
        log << where;
    else
        log << "from function \"" << where << "\" : " << message(number);
    log << '\n';
    // Flushed per message, so the line has left the stream's buffer before the throw below or an
    // abrupt end of the program.
    log.flush();

    // The echo leaves out the running number and the function name. Debug lines go to the log
    // alone.
    if (type != DEBUG && echo_stream) {
        *echo_stream << tag << shown << "] : " << message(number) << '\n';
        echo_stream->flush();
    }
    // Comes last so that the report is already in the log and the echo when control leaves.
    if (type == MEMORY) throw NOT_ENOUGH_MEMORY;
}

// Switches to a new log, replacing any current one. Message counts are not touched; a caller
// wanting to start from 1 also reports number -1.
void Errors::init_log_file(const my_string& path, bool append) {
    if (log_stream) {
        log_stream->close();
        delete log_stream;
    }
    log_stream = new output_file(path.c_str(), append ? output_mode::append : output_mode::replace);
    // When the file cannot be opened, the 0 stored here makes error() return before it writes to
    // log_stream.
    log_open = log_stream->is_open() ? 1 : 0;
    log_path = path;
    // Must follow the replacement, since _AOS_ may still point at the stream deleted above.
    _AOS_ = log_stream;
}

// Closes the file but keeps the stream object, because _AOS_ may still refer to it; the next
// init_log_file or the destructor frees it.
void Errors::CloseLog_file() {
    if (log_stream) log_stream->close();
}
