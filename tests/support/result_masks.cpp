/*
 * Turns program output into text that can be compared between runs, by putting fixed words in
 * place of directories, times, durations and seeds. masked_tree reads each regular file below a
 * directory and passes its text through masked, which replaces the paths first and then applies
 * the patterns. The results are keyed by relative path.
 */
#include "result_masks.h"

#include <filesystem>
#include <regex>
#include <utility>

#include "test_files.h"

std::string directory_of(const std::string& program) {
    // canonical resolves symbolic links and throws if the program does not exist.
    return std::filesystem::canonical(program).parent_path().string() + "/";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so `to` may contain `from`; an empty `from`
    // would match forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string without_time_stamps(const std::string& text) {
    static const std::pair<std::regex, const char*> masks[] = {
        {std::regex(R"(\d\d/\d\d/\d\d at \d\d:\d\d:\d\d)"), "DD/MM/YY at HH:MM:SS"},
        {std::regex(R"(\d\d_\d\d_\d\dat\d\d_\d\d_\d\d)"), "DD_MM_YYatHH_MM_SS"},
    };
    std::string masked_text = text;
    for (const auto& [pattern, word] : masks)
        masked_text = std::regex_replace(masked_text, pattern, word);
    return masked_text;
}

std::string masked(std::string text, const std::string& directory, const std::string& program_directory) {
    // With directory /b/t/ and program directory /b/, the reverse order would leave PROGRAM/t/.
    text = without_time_stamps(replaced(replaced(text, directory, "WORK/"), program_directory, "PROGRAM/"));
    // The full duration goes before the bare "ms" pattern, which would otherwise turn "0h 0m 3s 25
    // ms" into "0h 0m 3s N ms".
    static const std::pair<std::regex, const char*> masks[] = {
        {std::regex(R"(lidum=-?\d+)"), "lidum=SEED"},
        {std::regex(R"(\d+h \d+m \d+s \d+ ms)"), "Hh Mm Ss N ms"},
        {std::regex(R"(\d+ ms)"), "N ms"},
        {std::regex(R"(done in \d+ms)"), "done in Nms"},
    };
    for (const auto& [pattern, word] : masks)
        text = std::regex_replace(text, pattern, word);
    return text;
}

std::map<std::string, std::string> masked_tree(const std::string& dir, const std::string& program_directory) {
    static const std::regex creation(R"(File creation time    [^\n]*)");
    std::map<std::string, std::string> files;
    // The directory is named with and without its trailing '/'.
    const std::string root = working_dir() + dir;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) {
            const std::string text =
                masked(replaced(read_file(e.path().string()), root, "WORK"), "WORK/", program_directory);
            files[std::filesystem::relative(e.path(), dir).string()] =
                std::regex_replace(text, creation, "File creation time    DATE");
        }
    return files;
}
