// Projects for the analysis tests: written by the test, then either read
// (the samples handed to an analysis directly) or run whole as the batch
// driver runs them.
#pragma once

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/public.h"
#include "project/project.h"
#include "project/sample.h"
#include "run/qelestart.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "support/test_files.h"
#include "support/written_project.h"

namespace project_fixture {

// A project of one locus of standard data: one sample per entry of
// `samples`, each a name and its entry lines ("id count allele" for
// haplotypes, "id count a\n b" for genotypes).
inline std::string standard_project(const std::vector<std::pair<std::string, std::string>>& samples,
                                    bool genotypic, const std::string& extra_profile = "") {
    std::string text = "[Profile]\nTitle=\"comparison\"\nNbSamples=" + std::to_string(samples.size()) +
                       "\nDataType=STANDARD\nGenotypicData=" + (genotypic ? "1\nGameticPhase=0" : "0") +
                       "\nLocusSeparator=WHITESPACE\nMissingData='?'\n" + extra_profile +
                       "[Data]\n[[Samples]]\n";
    for (const auto& [name, entries] : samples) {
        int size = 0;
        std::istringstream lines(entries);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string id;
            int count = 0;
            if (fields >> id >> count) size += count;
        }
        text += "SampleName=\"" + name + "\"\nSampleSize=" + std::to_string(size) + "\nSampleData={\n" +
                entries + "}\n";
    }
    return text;
}

// A project run whole in the working directory ("t.qep", results in "t.res").
struct ProjectRun {
    ProjectRun(const std::string& text, int task_number, int32_t seed = -4321) : seed(seed) {
        write_file("t.qep", text);
        QelevandExeDirectory = working_dir().c_str();
        settings::input_file = (working_dir() + "t.qep").c_str();
        my_string folder;
        create_log_dir(working_dir().c_str(), settings::input_file.c_str(), folder);
        E.init_log_file(folder + "Qelevand_log.txt", false);
        project.Settings.TaskNumber = task_number;
        project.Settings.XMLOutput = 0;
        // A document of its own, as a console run writes it: a test that
        // runs after another in the same folder does not read that one's run.
        project.Settings.AppendResults = 0;
        project.build_res_bac_names();
        project.project_valid = 1;
    }
    // The result document.
    std::string run() {
        initialize_ran3(seed);
        initialize_qelevand_global_objects();
        project.run();
        close_all_global_streams();
        E.CloseLog_file();
        return read_file("t.res/t.htm");
    }
    std::string log() const { return read_file("t.res/Qelevand_log.txt"); }
    int32_t seed;
    Project project;
};

// A project read and prepared as a run prepares it for the given tasks, its
// samples ready for an analysis that writes into `document`.
struct ReadProject : WrittenProject {
    explicit ReadProject(const std::string& text, int task_number = 0) : WrittenProject(text) {
        project.Settings.TaskNumber = task_number;
        if (result) result = project.make_run_possible();
        project.Settings.ResultFile = &document;
        xmlOutput = false;
    }
    ~ReadProject() { project.Settings.ResultFile = nullptr; }
    std::stringstream document;
};

// The numbers of text in order (signs and decimals kept).
inline std::vector<double> numbers_in(const std::string& text) {
    std::vector<double> found;
    static const std::regex number(R"(-?\d+\.\d+|-?\d+|-inf)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
        found.push_back(it->str() == "-inf" ? -INFINITY : std::stod(it->str()));
    return found;
}

// The text of document from the first `from` up to the next `to` (or the end).
inline std::string between(const std::string& document, const std::string& from, const std::string& to) {
    const std::size_t a = document.find(from);
    if (a == std::string::npos) return "";
    const std::size_t b = document.find(to, a + from.size());
    return document.substr(a + from.size(), b == std::string::npos ? std::string::npos : b - a - from.size());
}

} // namespace project_fixture
