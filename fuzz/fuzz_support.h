// What every fuzz target shares: a working folder of the process's own, the
// input written as the file a reader expects, and the reset of the engine's
// process-wide state, so that one input's run cannot change the next one's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Makes a fresh folder of this process under the temporary directory the
// working directory (on the first call), silences the console output, gives
// the engine an empty standard input and fixes the random seed. Every target
// calls it from LLVMFuzzerInitialize.
void fuzz_initialize();

// Empties the working folder and sets the engine's process-wide state back to
// its state at program start: every input starts from the same process.
void fuzz_start_input();

// Writes text into the file `name` of the working folder.
void fuzz_write_file(const char* name, const std::string& text);

// The absolute path of `name` in the working folder (the working directory
// before fuzz_initialize).
std::string fuzz_path(const char* name);

// Whether the input may be run: false when a path in it could lead outside
// the working folder (".." or a "/" or "\" beginning a name), so that no
// input makes the engine read or write the machine's own files.
bool fuzz_input_stays_inside(const uint8_t* data, size_t size);

// Opens the log "Qelevand_log.txt" in the working folder with the message
// numbering from 1, as a batch does for each project.
void fuzz_open_log();

// What each target does with an input, in the working folder (the test
// suite reads its regression files through the same functions).
//
// The bytes as a project file, read through its working copy as a run reads
// it: the cleaner copies it (and every file it names) into its results
// folder, the reader reads the copy, and the data and copies are released.
void fuzz_project_input(const std::string& bytes);
// The first byte chooses a small project's profile, the rest is the data
// block of its one sample, in the file its SampleData names after EXTERN:
//   byte % 5          DataType: DNA, RFLP, MICROSAT, STANDARD, FREQUENCY
//   (byte / 5) % 2    GenotypicData
//   (byte / 10) % 2   GameticPhase
//   (byte / 20) % 2   Frequency: ABS or REL
//   (byte / 40) % 3   LocusSeparator: NONE, WHITESPACE, ','
void fuzz_sample_input(const std::string& bytes);
// The bytes as a settings file, read by the build's key lookup; the values
// read then go where a run sends them: into the summary of the result
// document and back into a settings file.
void fuzz_settings_input(const std::string& bytes);
// The first line holds the console entry's arguments (separated by blanks),
// the rest is the run file "qel_run.txt"; the console entry then runs in this
// process. The folder also holds a small project "p.qep" with its associated
// settings "p.qes", and the settings "qel_run.qes" and "s.qes", all asking
// for no analysis, so that a run file naming them runs them quickly.
void fuzz_run_input(const std::string& bytes);

// The bytes as a project file, run by the console entry in this process
// with settings that ask for every analysis, each with few permutations,
// replicates and chain steps: the analyses on whatever data a reader lets
// through.
void fuzz_analyses_input(const std::string& bytes);

// Sets every global of the engine that a reader or a run changes back to its
// value at program start.
void reset_engine_globals();
