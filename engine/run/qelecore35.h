// The console engines' entry: turns the command line into the hand-over files
// of the batch driver (the run file and the settings copy "qel_run.qes"),
// checks that the files a run needs exist, writes the front end's
// configuration "qelevand.ini" and runs the batch.
#pragma once

#include <atomic>

#include "../foundation/cstring.h"

// The body of the programs' main. Arguments (compared lower-cased): one
// containing "run_silent" silences the progress lines, "-help" prints the
// usage and ends, one ending in ".qep" names the project, ".qes" the settings
// file; any other argument stops the program with the usage. The result is
// the exit status: 0 when the batch ran and every project succeeded, 1 when
// the command line or a missing file stopped the program before the batch,
// 2 when a project of the batch failed.
int qelecore_main(int argc, char* argv[]);

// Set while the program waits for a key after a missing file: no run is left
// that a stop could end, so that a stop signal ends the program at once.
extern std::atomic<bool> waiting_for_key;

// Prints the usage on standard output.
void showHelp();
// Writes the run file of a single run of project_path with the settings in
// "qel_run.qes" of the working directory.
void make_qel_run_txt(my_string project_path);
// Writes the front end's configuration "qelevand.ini" in the working directory.
void make_qelevand_ini(my_string program_path);
// The working directory as the system gives it; empty when it cannot be read.
my_string current_directory();
