// The user's guide to the settings file (docs/settings.md) against the
// engine: its table of keys holds exactly the keys the reader knows, with the
// default the writer writes (or, for a key it leaves out, the default a file
// without it reads as), and its table of task bits holds every bit of the
// task mask.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/test_files.h"

namespace {
const std::string source_dir = QEL_SOURCE_DIR;

// The cells of a Markdown table row, trimmed; empty when the line is no row.
std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    if (line.size() < 2 || line[0] != '|') return cells;
    std::string cell;
    for (std::size_t k = 1; k < line.size(); ++k) {
        if (line[k] != '|') {
            cell += line[k];
            continue;
        }
        const auto first = cell.find_first_not_of(' ');
        const auto last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        cell.clear();
    }
    return cells;
}

// The rows of the tables under the level-2 heading `heading` of the guide,
// up to the next level-2 heading, without their header and rule rows.
std::vector<std::vector<std::string>> rows_under(const std::string& heading) {
    const std::vector<std::string> lines = read_lines(source_dir + "/docs/settings.md");
    std::vector<std::vector<std::string>> rows;
    bool inside = false;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].rfind("## ", 0) == 0) inside = lines[k] == "## " + heading;
        const bool rule = lines[k].rfind("|---", 0) == 0;
        const bool header = k + 1 < lines.size() && lines[k + 1].rfind("|---", 0) == 0;
        if (inside && !rule && !header && !cells_of(lines[k]).empty()) rows.push_back(cells_of(lines[k]));
    }
    return rows;
}

// The key named in backticks in a cell ("`TaskNumber`"); empty otherwise.
std::string key_in(const std::string& cell) {
    static const std::regex key(R"(^`([A-Za-z0-9_]+)`$)");
    std::smatch m;
    return std::regex_match(cell, m, key) ? m[1].str() : "";
}

// The values the writer writes for a settings object at its defaults, by key.
std::map<std::string, std::string> written_defaults() {
    settings s;
    my_string path("defaults.qes");
    s.print_settings(path);
    std::map<std::string, std::string> values;
    for (const std::string& line : read_lines("defaults.qes")) {
        if (line.empty() || line[0] == '#') continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 1);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        values[line.substr(0, equals)] = value;
    }
    return values;
}
} // namespace

TEST(SettingsGuide, ListsEveryKeyTheReaderKnowsWithItsDefault) {
    const auto rows = rows_under("Every key");
    ASSERT_FALSE(rows.empty()) << "docs/settings.md has no table under \"## Every key\"";
    std::map<std::string, std::vector<std::string>> documented;
    for (const auto& row : rows) {
        const std::string key = key_in(row.at(0));
        ASSERT_FALSE(key.empty()) << "a row of the table of keys does not begin with a key: " << row.at(0);
        EXPECT_TRUE(documented.emplace(key, row).second) << key << " is listed twice";
    }

    std::set<std::string> known;
    for (const KeyBinding& binding : settings_keys)
        known.insert(binding.key);
    known.insert(older_key.key);
    for (const std::string& key : known)
        EXPECT_TRUE(documented.count(key)) << "the guide lacks the key " << key;
    for (const auto& [key, row] : documented)
        EXPECT_TRUE(known.count(key))
            << "the guide names the key " << key << ", which the reader does not know";

    // Columns: key, type, default as written (or, for a key the writer
    // leaves out, the default it reads as), read by.
    const auto defaults = written_defaults();
    const settings fresh;
    for (const KeyBinding& binding : settings_keys) {
        const auto row = documented.find(binding.key);
        if (row == documented.end()) continue;
        SCOPED_TRACE(binding.key);
        ASSERT_EQ(row->second.size(), 4u);
        const auto written = defaults.find(binding.key);
        if (written == defaults.end()) {
            std::ostringstream value;
            std::visit([&](auto member) { value << fresh.*member; }, binding.member);
            EXPECT_EQ(row->second[2], "not written, reads as `" + value.str() + "`");
        } else {
            EXPECT_EQ(row->second[2], written->second.empty() ? "empty" : "`" + written->second + "`");
        }
    }
}

TEST(SettingsGuide, TheTableOfTaskBitsHoldsEveryBitOfTheTaskMask) {
    // The bits as the engine declares them, read from its header so that the
    // test follows the one declaration.
    const std::string header = read_file(source_dir + "/engine/settings/settings.h");
    const auto begin = header.find("enum TaskBit {");
    ASSERT_NE(begin, std::string::npos);
    const std::string block = header.substr(begin, header.find("};", begin) - begin);
    static const std::regex bit(R"(TASK_[A-Z_]+ = (\d+),)");
    std::set<long> bits;
    for (std::sregex_iterator m(block.begin(), block.end(), bit), end; m != end; ++m)
        bits.insert(std::stol((*m)[1].str()));
    ASSERT_EQ(bits.size(), 17u);
    // One of them, through the enum itself, pins the reading of the header.
    EXPECT_TRUE(bits.count(TASK_MANTEL));

    std::set<long> documented;
    for (const auto& row : rows_under("The TaskNumber bits")) {
        ASSERT_EQ(row.size(), 5u) << row.at(0);
        documented.insert(std::stol(row.at(0)));
    }
    EXPECT_EQ(documented, bits);
}

TEST(SettingsGuide, EachTaskBitNamesTheKeysItsSectionsRead) {
    // The column "keys it reads" names, in backticks, the keys and switches
    // that the table of asked keys gives the bit (those the console names
    // when a file lacks them), or all those of another bit as "the keys of
    // bit N".
    static const std::regex key(R"(`([A-Za-z0-9_]+)`)");
    static const std::regex other_bit(R"(the keys of bit (\d+))");
    int rows = 0;
    for (const auto& row : rows_under("The TaskNumber bits")) {
        ASSERT_EQ(row.size(), 5u) << row.at(0);
        const int bit = std::stoi(row.at(0));
        SCOPED_TRACE("bit " + row.at(0));
        std::set<std::string> documented;
        for (std::sregex_iterator m(row[3].begin(), row[3].end(), key), end; m != end; ++m)
            documented.insert((*m)[1].str());
        for (std::sregex_iterator m(row[3].begin(), row[3].end(), other_bit), end; m != end; ++m)
            for (const std::string& k : keys_read_by_task_bit(std::stoi((*m)[1].str())))
                documented.insert(k);
        const std::vector<std::string> read = keys_read_by_task_bit(bit);
        EXPECT_EQ(documented, std::set<std::string>(read.begin(), read.end()));
        ++rows;
    }
    EXPECT_EQ(rows, 17);
}

TEST(SettingsGuide, EveryMinimalSettingsFileGivesTheKeysItsAnalysesRead) {
    const std::vector<std::string> lines = read_lines(source_dir + "/docs/settings.md");
    std::vector<std::string> files;
    bool inside = false, in_block = false;
    for (const std::string& line : lines) {
        if (line.rfind("## ", 0) == 0) inside = line == "## Minimal settings files";
        if (!inside) continue;
        if (line.rfind("```", 0) == 0) {
            in_block = !in_block;
            if (in_block) files.emplace_back();
            continue;
        }
        if (in_block) files.back() += line + "\n";
    }
    ASSERT_GE(files.size(), 10u);
    LogCapture log;
    for (std::size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(files[k]);
        write_file("minimal.qes", files[k]);
        settings s;
        my_string path("minimal.qes");
        EXPECT_EQ(s.read_settings(path), 1);
        EXPECT_NE(s.TaskNumber | s.DetectSelectedLoci, 0);
        EXPECT_EQ(s.MissingAskedKeys, std::vector<std::string>{});
        EXPECT_EQ(s.UnknownKeys, std::vector<std::string>{});
    }
}
