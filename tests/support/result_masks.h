// Result files of whole runs compared across runs: what changes from one run
// to the next (folders, dates, seeds, timings) replaced by fixed words.
#pragma once

#include <map>
#include <string>

// The directory of a program, as it finds itself: absolute, links resolved,
// with a trailing '/'.
std::string directory_of(const std::string& program);
// text with every occurrence of from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to);
// A result file with the working directory and the program's, dates and
// anchors made of them, the seed and timings replaced by fixed words.
std::string masked(std::string text, const std::string& directory, const std::string& program_directory);
// A result text with the run's date and time, and the anchors made of them,
// replaced by fixed words: the documents of two runs of the same data then
// compare equal whatever second each run started in.
std::string without_time_stamps(const std::string& text);
// Every file under dir (relative to the working directory), by its path below
// dir, masked as above with dir itself as the working directory (and the date
// of a null-distribution file masked).
std::map<std::string, std::string> masked_tree(const std::string& dir, const std::string& program_directory);
