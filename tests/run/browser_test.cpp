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

struct Page {
    int status;
    std::string dom;
    std::string log;
};

// The page at `address` as headless Chromium renders it, with the browser's
// console log.
Page rendered(const std::string& chromium, const std::string& address) {
    const int status =
        run_program({chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + working_dir() + "profile",
                     "--enable-logging=stderr", "--v=0", "--dump-dom", address},
                    "dom.html", "browser.log");
    return {status, read_file("dom.html"), read_file("browser.log")};
}

// The font of the tree as the browser computes it once the tree page has
// loaded (with every style sheet the menu script adds): family and size, or
// "no tree". Read through a copy of the tree page, beside it, that writes them
// into the page.
std::string tree_font(const std::string& chromium, const std::string& tree_page) {
    std::string page = read_file(tree_page);
    const std::size_t end = page.rfind("</html>");
    if (end == std::string::npos) return "no page";
    page.insert(end, "<script>window.addEventListener('load', function () {\n"
                     "  var box = document.querySelector('.qtree');\n"
                     "  var style = box ? getComputedStyle(box) : null;\n"
                     "  document.body.setAttribute('data-tree-font',\n"
                     "      style ? style.fontFamily + ' ' + style.fontSize : 'no tree');\n"
                     "});</script>\n");
    const std::string probe = tree_page.substr(0, tree_page.rfind('/') + 1) + "font_probe.htm";
    write_file(probe, page);
    const Page shown = rendered(chromium, "file://" + probe);
    const std::string mark = "data-tree-font=\"";
    const std::size_t at = shown.dom.find(mark);
    if (at == std::string::npos) return "not written: " + shown.log;
    return shown.dom.substr(at + mark.size(), shown.dom.find('"', at + mark.size()) - at - mark.size());
}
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

    const Page page = rendered(chromium, "file://" + working_dir() +
                                             "my%20results/o'k%20%3Ci%3E.res/o'k%20%3Ci%3E_tree.htm");
    ASSERT_EQ(page.status, 0) << page.log;
    EXPECT_NE(page.dom.find("QELEVAND RESULTS (o'k &lt;i&gt;.qep)"), std::string::npos) << page.dom;
    EXPECT_NE(page.dom.find("Run of "), std::string::npos) << page.dom;
    EXPECT_NE(page.dom.find("Settings"), std::string::npos);
    EXPECT_NE(page.dom.find("Qelevand log file"), std::string::npos);
    EXPECT_EQ(page.log.find("Uncaught"), std::string::npos) << page.log;
    EXPECT_EQ(page.log.find("CONSOLE"), std::string::npos) << page.log;
}

TEST(ResultsInABrowser, TreeShowsForTheConsoleProgramStartedInADataFolder) {
    const std::string chromium = find_program("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

    // The usage of the README: the program started in the project's folder,
    // which holds none of the tree-menu files. They come from beside the
    // program, the tree's style sheet too.
    std::filesystem::create_directory("data");
    const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";
    std::filesystem::copy_file(example + "dna.qep", "data/dna.qep");
    std::filesystem::copy_file(example + "dna.qes", "data/dna.qes");
    std::filesystem::current_path("data");
    const int status =
        run_program({QELECORE64_PATH, "dna.qep", "dna.qes"}, "../console.txt", "../errors.txt");
    std::filesystem::current_path("..");
    ASSERT_EQ(status, 0) << read_file("console.txt");

    const Page page = rendered(chromium, "file://" + working_dir() + "data/dna.res/dna_tree.htm");
    ASSERT_EQ(page.status, 0) << page.log;
    EXPECT_NE(page.dom.find("QELEVAND RESULTS (dna.qep)"), std::string::npos) << page.dom;
    EXPECT_NE(page.dom.find("Run of "), std::string::npos) << page.dom;
    EXPECT_NE(page.dom.find("Qelevand log file"), std::string::npos);
    EXPECT_EQ(page.log.find("Uncaught"), std::string::npos) << page.log;
    EXPECT_EQ(page.log.find("CONSOLE"), std::string::npos) << page.log;
    // The family and the 8-point size that resources/ftie4style.css gives the tree.
    EXPECT_EQ(tree_font(chromium, working_dir() + "data/dna.res/dna_tree.htm"),
              "verdana, helvetica, sans-serif 10.6667px");
}
