// The results folder of a run opened in a real browser: headless Chromium
// loads the tree page, which runs the tree-menu script and the run's
// navigation script; the tree must show the run's entries and no script may
// raise an error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "project/project.h"
#include "run/qelestart.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
const char* const project_text = R"([Profile]
    Title="Browser check"
    NbSamples=2
    DataType=DNA
    GenotypicData=0
    LocusSeparator=NONE
[Data]
    [[Samples]]
        SampleName="a b"
        SampleSize=2
        SampleData={
            h1 2 ACGT
        }
        SampleName="b"
        SampleSize=1
        SampleData={
            h2 1 ACGA
        }
)";
} // namespace

TEST(ResultsInABrowser, TreePageShowsTheRunWithoutScriptErrors) {
    const std::string chromium = find_program("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

    // The program folder holds the tree-menu resources, as beside the programs.
    std::filesystem::create_directory("program");
    for (const char* f : {"ftiens4.js", "ua.js", "ftie4style.css", "QelevandStyleSheet.xsl"})
        std::filesystem::copy_file(std::string(QEL_SOURCE_DIR) + "/resources/" + f,
                                   std::string("program/") + f);
    // A project name holding a quote and markup reaches the tree's title: it
    // must show as text, not break the script.
    std::filesystem::create_directory("my results");
    write_file("my results/o'k <i>.qep", project_text);
    QelevandExeDirectory = (working_dir() + "program/").c_str();
    settings::input_file = (working_dir() + "my results/o'k <i>.qep").c_str();
    my_string folder;
    ASSERT_EQ(create_log_dir(QelevandExeDirectory.c_str(), settings::input_file.c_str(), folder), 1);
    E.init_log_file(folder + "Qelevand_log.txt", false);
    {
        Project project;
        project.Settings.XMLOutput = 0;
        project.Settings.AppendResults = 0;
        project.build_res_bac_names();
        project.project_valid = 1;
        ASSERT_EQ(project.run(), 1);
    }
    E.CloseLog_file();

    const std::string page = "file://" + working_dir() + "my%20results/o'k%20%3Ci%3E.res/o'k%20%3Ci%3E_tree.htm";
    const int status =
        run_program({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + working_dir() + "profile",
                     "--enable-logging=stderr", "--v=0", "--dump-dom", page},
                    "dom.html", "browser.log");
    ASSERT_EQ(status, 0) << read_file("browser.log");
    const std::string dom = read_file("dom.html");
    EXPECT_NE(dom.find("QELEVAND RESULTS (o'k &lt;i&gt;.qep)"), std::string::npos) << dom;
    EXPECT_NE(dom.find("Run of "), std::string::npos) << dom;
    EXPECT_NE(dom.find("Settings"), std::string::npos);
    EXPECT_NE(dom.find("Qelevand log file"), std::string::npos);
    const std::string log = read_file("browser.log");
    EXPECT_EQ(log.find("Uncaught"), std::string::npos) << log;
    EXPECT_EQ(log.find("CONSOLE"), std::string::npos) << log;
}
