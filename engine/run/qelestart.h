// The batch driver: reads the run file "qel_run.txt" of a core directory and
// runs, explores or translates what it lists; and the batch's globals. The
// flags silentQelevand, xmlOutput and htmlOutput, defined with the driver,
// are declared with the other global objects in settings/glbobj.h.
#pragma once

#include "../settings/glbobj.h"

class Project;

// The one project object of a batch, created by qelestart and kept after it
// (the console entry deletes it when the program ends).
extern Project* PPP;
// The run file of the batch (core directory + "qel_run.txt"), the settings
// file of the current project and the current project line of the run file.
extern my_string run_file;
extern my_string set_file;
extern my_string proj_file;

// How a batch ended; the console programs end with these values as their
// exit status.
enum BatchOutcome {
    // The batch ran and every project (or the translation) succeeded; also an
    // empty batch.
    BATCH_SUCCEEDED = 0,
    // The batch did not start: the run file could not be read.
    BATCH_NOT_RUN = 1,
    // At least one project could not be found, read, run or explored, a file
    // of the batch could not be written whole, or the translation could not
    // be made.
    BATCH_PROJECT_FAILED = 2,
};

// The files written since the last look that could not be written whole (a
// full disk, a file-size limit): each named with the reason on the console,
// where a run that ends in "terminated gracefully" must not pass for whole,
// and in the log when log_open says the current log can take lines. Whether
// there were any: what wrote them failed.
bool tell_lost_files(bool log_open);

// Whether the file can be opened for reading.
bool file_readable(const my_string& path);

// The log of a translation: "Qelevand_log.txt" in the folder of the file
// translated (the working directory for a bare file name).
my_string translation_log_name(const my_string& input);
// Set when a translation succeeded and its log notes what it changed in
// the data (a name rewritten, samples merged, missing data written with
// another symbol): the file written is not the source as it stood. Cleared
// at the start of every translation, and by the front end before it starts
// one.
extern bool translation_changed_data;

// Runs the batch described by the run file in core_dir (empty, or ending with
// a separator; null counts as empty). Line 1 of the run file replaces core_dir
// for everything that follows.
int qelestart(const char* core_dir);
