// The results folder of a run opened in a real browser: headless Chromium
// loads the tree page, which runs the tree-menu script and the run's
// navigation script; the tree must show the run's entries and no script may
// raise an error. The navigation script of a run of every analysis of the
// genetic structure files each entry under the folder of its own pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
// console log. `extra` adds switches of the browser.
Page rendered(const std::string& chromium, const std::string& address,
              const std::vector<std::string>& extra = {}) {
    std::vector<std::string> command = {chromium,
                                        "--headless",
                                        "--no-sandbox",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--user-data-dir=" + working_dir() + "profile",
                                        "--enable-logging=stderr",
                                        "--v=0"};
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back("--dump-dom");
    command.push_back(address);
    const int status = run_program(command, "dom.html", "browser.log");
    return {status, read_file("dom.html"), read_file("browser.log")};
}

// What `probe`, a script body run once the page at `page_path` has loaded
// with its frames, writes into the variable `found`: read through a copy of
// the page, beside it, holding the probe. Frames of file pages can read each
// other only with file access between file pages allowed, which changes
// nothing in what the pages themselves load.
std::string probed(const std::string& chromium, const std::string& page_path, const std::string& probe) {
    std::string page = read_file(page_path);
    const std::size_t head_end = page.find("</head>");
    if (head_end == std::string::npos) return "no page";
    page.insert(head_end, "<script>window.addEventListener('load', function () {\n"
                          "  var found = 'nothing';\n"
                          "  try {\n" +
                              probe +
                              "\n  } catch (e) { found = 'error: ' + e; }\n"
                              "  document.documentElement.setAttribute('data-found', found);\n"
                              "});</script>\n");
    const std::string copy = page_path.substr(0, page_path.rfind('/') + 1) + "probe.htm";
    write_file(copy, page);
    std::string address = "file://";
    for (char c : copy)
        address += c == ' ' ? std::string("%20") : std::string(1, c);
    const Page shown = rendered(chromium, address, {"--allow-file-access-from-files"});
    const std::string mark = "data-found=\"";
    const std::size_t at = shown.dom.find(mark);
    if (at == std::string::npos) return "not written: " + shown.log;
    return shown.dom.substr(at + mark.size(), shown.dom.find('"', at + mark.size()) - at - mark.size());
}

// The tree of the tree page in the window `view`, as its text and the font
// the browser computes for it once every style sheet the menu script adds has
// loaded: family and size.
const char* const tree_and_font = "var box = view.document.querySelector('.qtree');\n"
                                  "    var style = box ? view.getComputedStyle(box) : null;\n"
                                  "    found = box ? box.textContent + ' | ' + style.fontFamily + ' ' + "
                                  "style.fontSize : 'no tree';";

// The font of the tree in the tree page `tree_page`, or "no tree".
std::string tree_font(const std::string& chromium, const std::string& tree_page) {
    const std::string found =
        probed(chromium, tree_page, std::string("var view = window;\n    ") + tree_and_font);
    const std::size_t bar = found.rfind(" | ");
    return bar == std::string::npos ? found : found.substr(bar + 3);
}

const char* const page_resources[] = {"ftiens4.js", "ua.js", "ftie4style.css", "QelevandStyleSheet.xsl"};
} // namespace

TEST(ResultsInABrowser, TreePageShowsTheRunWithoutScriptErrors) {
    const std::string chromium = find_program("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";

    // The program folder holds the tree-menu resources, as beside the programs.
    std::filesystem::create_directory("program");
    for (const char* f : page_resources)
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

TEST(ResultsInABrowser, AResultsFolderOpensWhereverItIsCopied) {
    // The programs' folder as the build lays it out: the engine beside the
    // page resources. The project's folder holds none of them.
    std::filesystem::create_directory("program");
    std::filesystem::copy_file(QELECORE64_PATH, "program/qelecore64");
    for (const char* f : page_resources)
        std::filesystem::copy_file(std::string(QEL_SOURCE_DIR) + "/resources/" + f,
                                   std::string("program/") + f);
    std::filesystem::create_directory("data");
    const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";
    const std::string settings = read_file(example + "dna.qes");
    write_file("data/dna.qep", read_file(example + "dna.qep"));
    write_file("data/dna.qes", settings);
    // The same project with an XML result.
    write_file("data/xdna.qep", read_file(example + "dna.qep"));
    const std::size_t xml_key = settings.find("XMLOutput=0");
    ASSERT_NE(xml_key, std::string::npos);
    write_file("data/xdna.qes", settings.substr(0, xml_key) + "XMLOutput=1" + settings.substr(xml_key + 11));
    const std::string program = working_dir() + "program/qelecore64";
    std::filesystem::current_path("data");
    for (const char* project : {"dna", "xdna"}) {
        const std::string name = project;
        const int status =
            run_program({program, name + ".qep", name + ".qes"}, "../console.txt", "../errors.txt");
        ASSERT_EQ(status, 0) << read_file("../console.txt");
    }
    std::filesystem::current_path("..");

    // Sent to a co-author: the folders alone, somewhere else, while the
    // programs' resources and the project's folder are gone.
    std::filesystem::create_directory("sent to");
    for (const char* folder : {"dna.res", "xdna.res"})
        std::filesystem::copy(std::string("data/") + folder, std::string("sent to/") + folder,
                              std::filesystem::copy_options::recursive);
    std::filesystem::remove_all("data");
    for (const char* f : page_resources)
        std::filesystem::remove(std::string("program/") + f);
    for (const char* page : {"dna_main.htm", "dna_tree.htm", "dna.js"})
        EXPECT_EQ(read_file(std::string("sent to/dna.res/") + page).find("file:"), std::string::npos) << page;
    EXPECT_EQ(read_file("sent to/xdna.res/xdna.xml").find("file:"), std::string::npos);

    const std::string chromium = find_program("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    // The frame page as a user opens it: the tree in its frame, drawn by the
    // menu script and styled by its style sheet, and the result document in
    // the other frame.
    const std::string main_page = working_dir() + "sent to/dna.res/dna_main.htm";
    const std::string tree =
        probed(chromium, main_page, std::string("var view = frames['treeframe'];\n    ") + tree_and_font);
    EXPECT_NE(tree.find("QELEVAND RESULTS (dna.qep)"), std::string::npos) << tree;
    EXPECT_NE(tree.find("Run of "), std::string::npos) << tree;
    EXPECT_NE(tree.find("Qelevand log file"), std::string::npos) << tree;
    EXPECT_NE(tree.find(" | verdana, helvetica, sans-serif 10.6667px"), std::string::npos) << tree;
    const std::string result =
        probed(chromium, main_page, "found = frames['basefrm'].document.body.textContent.substr(0, 400);");
    EXPECT_NE(result.find("RUN NUMBER 1 ("), std::string::npos) << result;
    // The XML result through its style sheet: the browser shows the page the
    // sheet makes of it.
    const Page xml = rendered(chromium, "file://" + working_dir() + "sent%20to/xdna.res/xdna.xml",
                              {"--allow-file-access-from-files"});
    EXPECT_NE(xml.dom.find("<title>Qelevand results</title>"), std::string::npos) << xml.dom.substr(0, 2000);
    EXPECT_NE(xml.dom.find("RUN NUMBER 1 ("), std::string::npos);
}

namespace {
// Four samples of ten individuals of unknown phase at seven microsatellite
// loci, in two groups, with a Mantel section of distances between the four
// places.
std::string four_bays_project() {
    uint32_t state = 12345;
    auto below = [&state](int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    };
    const char* const names[] = {"North bay", "South bay", "East reef", "West reef"};
    std::string text = "[Profile]\nTitle=\"Four bays\"\nNbSamples=4\nDataType=MICROSAT\nGenotypicData=1\n"
                       "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (int p = 0; p < 4; ++p) {
        text += std::string("SampleName=\"") + names[p] + "\"\nSampleSize=10\nSampleData={\n";
        for (int i = 0; i < 10; ++i) {
            text += "i" + std::to_string(p) + "_" + std::to_string(i) + " 1";
            for (int l = 0; l < 7; ++l)
                text += " " + std::to_string(100 + 2 * (below(5) + p % 2));
            text += "\n";
            for (int l = 0; l < 7; ++l)
                text += " " + std::to_string(100 + 2 * below(6));
            text += "\n";
        }
        text += "}\n";
    }
    return text + "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\n"
                  "Group={\n\"North bay\"\n\"South bay\"\n}\nGroup={\n\"East reef\"\n\"West reef\"\n}\n"
                  "[[Mantel]]\nMatrixSize=4\nMatrixNumber=2\nYMatrix=\"fst\"\n"
                  "YMatrixLabels={\"North bay\" \"South bay\" \"East reef\" \"West reef\"}\n"
                  "DistMatMantel={\n0\n10 0\n40 35 0\n45 38 6 0\n}\n"
                  "UsedYMatrixLabels={\"North bay\" \"South bay\" \"East reef\" \"West reef\"}\n";
}

// Every analysis of the genetic structure with the Mantel test, in the
// group-level pass and the population-level one: the AMOVA with the
// individual level and population-specific indices, locus by locus (F-stat
// bootstraps over more than five loci), the pairwise comparisons, the exact
// test of differentiation and the scan for loci under selection. Few
// permutations and simulations: the tree is what counts.
const char* const every_structure_analysis = R"([Setting for Calculations]
TaskNumber=75265
XMLOutput=0
HaplAMOVA=1
LocByLocAMOVA=1
IncludeIndividualLevel=1
PopSpecificFST=1
PopSpecificFIS=1
NumPermutationsAMOVA=100
ComputeDistanceMatrixAMOVA=1
DistanceMethodAMOVA=0
ComputePairwiseFST=1
PrintFstVals=1
PrintMissIntermatchs=1
NumPermutationsFST=100
NumPermMantel=100
NumPermutPopDiff=1000
NumDememoPopDiff=100
DetectSelectedLoci=1
NumberOfSimsForFDist2=200
NumberOfDemesForFDist2=10
NumberOfGroupsForFDist2=2
ComputeSumStatsWithinGroups=1
)";

// The four-bays project run by the console program in `folder` with every
// analysis of the genetic structure; the path of its results folder.
std::string run_every_structure_analysis(const std::string& folder) {
    std::filesystem::create_directory(folder);
    write_file(folder + "/bays.qep", four_bays_project());
    write_file(folder + "/bays.qes", every_structure_analysis);
    std::filesystem::current_path(folder);
    const int status = run_program({QELECORE64_PATH, "bays.qep", "bays.qes"}, "console.txt", "errors.txt");
    std::filesystem::current_path("..");
    EXPECT_EQ(status, 0) << read_file(folder + "/console.txt");
    return working_dir() + folder + "/bays.res/";
}

// The tree a navigation script builds, as one line per entry in the order of
// the script: "<folder> > <entry>", a folder or document named by its title
// ("Run of" for the run's folder, whose title holds the time). The script is
// read as JavaScript would run it: a folder goes into the folder its first
// argument names, and a variable names what was last assigned to it.
std::vector<std::string> tree_of_script(const std::string& script) {
    static const std::regex root(R"re(^foldersTree = gFld\("<i>(.*)</i>", ".*"\)$)re");
    static const std::regex folder(R"re(^(\w+) = insFld\((\w+), gFld\("(.*)", ".*"\)\)$)re");
    static const std::regex document(R"re(^insDoc\((\w+), gLnk\("R", "(.*)", ".*"\)\)$)re");
    static const std::regex assignment(R"re(^(?:var )?(\w+) = (\w+)$)re");
    std::map<std::string, std::string> folders;
    std::vector<std::string> tree;
    auto title = [](const std::string& t) { return t.rfind("Run of ", 0) == 0 ? std::string("Run of") : t; };
    // A parent never assigned is the root, as the tree-menu script takes it.
    auto parent = [&](const std::string& name) {
        const auto at = folders.find(name);
        return at == folders.end() ? folders["foldersTree"] : at->second;
    };
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        line.erase(0, line.find_first_not_of('\t'));
        std::smatch m;
        if (std::regex_match(line, m, root)) {
            folders["foldersTree"] = m[1];
        } else if (std::regex_match(line, m, folder)) {
            tree.push_back(parent(m[2]) + " > " + title(m[3]));
            folders[m[1]] = title(m[3]);
        } else if (std::regex_match(line, m, document)) {
            tree.push_back(parent(m[1]) + " > " + m[2].str());
        } else if (std::regex_match(line, m, assignment) && folders.count(m[2])) {
            folders[m[1]] = folders[m[2]];
        }
    }
    return tree;
}
} // namespace

TEST(NavigationTree, EveryEntryHangsUnderTheFolderOfItsOwnPassOnce) {
    const std::string results = run_every_structure_analysis("bays");
    const std::vector<std::string> summary = {"Basic indices",   "Heterozygosity",         "Theta(H)",
                                              "No. of alleles",  "Allelic range",          "Garza-Williamson index",
                                              "Garza-Williamson modified index"};
    std::vector<std::string> expected = {"QELEVAND RESULTS (bays.qep) > Qelevand log file",
                                         "QELEVAND RESULTS (bays.qep) > Run of", "Run of > Settings",
                                         "Run of > Groups", "Groups > Group1", "Groups > Group2",
                                         "Run of > Within-groups summary"};
    for (const std::string& entry : summary)
        expected.push_back("Within-groups summary > " + entry);
    expected.push_back("Run of > Genetic structure (samp=group)");
    for (const char* entry : {"AMOVA", "FIS per group", "Pairwise distances", "Locus by locus AMOVA",
                              "F-stat bootstraps", "FIS per group per locus", "Exact tests"})
        expected.push_back(std::string("Genetic structure (samp=group) > ") + entry);
    expected.push_back("Run of > Samples");
    for (const char* sample : {"North bay", "South bay", "East reef", "West reef"})
        expected.push_back(std::string("Samples > ") + sample);
    expected.push_back("Run of > Within-samples summary");
    for (const std::string& entry : summary)
        expected.push_back("Within-samples summary > " + entry);
    expected.push_back("Run of > Genetic structure (samp=pop)");
    for (const char* entry : {"AMOVA", "FIS per pop", "Pairwise distances"})
        expected.push_back(std::string("Genetic structure (samp=pop) > ") + entry);
    // The Mantel test stands beside the pass's folder; the pass's entries
    // after it go on in the pass's folder.
    expected.push_back("Run of > Mantel test");
    expected.push_back("Mantel test > Matrix correlation");
    for (const char* entry : {"Locus by locus AMOVA", "F-stat bootstraps", "FIS per pop per locus", "Exact tests",
                              "Loci under selection"})
        expected.push_back(std::string("Genetic structure (samp=pop) > ") + entry);

    const std::vector<std::string> tree = tree_of_script(read_file(results + "bays.js"));
    for (std::size_t k = 0; k < expected.size() || k < tree.size(); ++k)
        EXPECT_EQ(k < tree.size() ? tree[k] : "(none)", k < expected.size() ? expected[k] : "(none)")
            << "entry " << k;
}

TEST(ResultsInABrowser, EveryEntryOfTheTreeOpensItsSection) {
    const std::string chromium = find_program("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    const std::string results = run_every_structure_analysis("bays");
    // Every entry of the tree in the frame page, clicked as a user clicks
    // it: where the result frame then is, and whether the document holds the
    // entry's anchor. An entry that links to another file names the file.
    const std::string opened = probed(chromium, results + "bays_main.htm", R"(
    var view = frames['treeframe'];
    var result = frames['basefrm'];
    var links = view.document.querySelectorAll('.qtree a');
    var lines = [];
    for (var i = 0; i < links.length; i++) {
      var a = links[i];
      var url = new URL(a.getAttribute('href'), view.location.href);
      var line = a.textContent + ': ';
      if (url.pathname != result.location.pathname) {
        line += 'file ' + url.pathname.substring(url.pathname.lastIndexOf('/') + 1);
      } else {
        a.click();
        var name = decodeURIComponent(url.hash.substring(1));
        line += (result.location.hash == url.hash ? 'shown' : 'not shown') + ', ' +
                result.document.getElementsByName(name).length + ' anchor';
      }
      lines.push(line);
    }
    found = lines.join('|');)");
    std::vector<std::string> entries;
    std::istringstream list(opened);
    for (std::string entry; std::getline(list, entry, '|');)
        entries.push_back(entry);
    // Every entry of the script with a link is in the tree.
    const std::string script = read_file(results + "bays.js");
    static const std::regex linked(R"re(gFld\("[^"]*", "[^"]+"\)|gLnk\("R", "[^"]*", "[^"]+"\))re");
    const auto with_links = std::distance(std::sregex_iterator(script.begin(), script.end(), linked),
                                          std::sregex_iterator());
    ASSERT_EQ(static_cast<long>(entries.size()), with_links) << opened;
    for (const std::string& entry : entries) {
        if (entry.find(": file ") != std::string::npos) {
            EXPECT_TRUE(std::filesystem::exists(results + entry.substr(entry.find(": file ") + 7))) << entry;
        } else {
            EXPECT_NE(entry.find(": shown, 1 anchor"), std::string::npos) << entry;
        }
    }
    EXPECT_NE(opened.find("Loci under selection: shown, 1 anchor"), std::string::npos) << opened;
}

namespace {
// Text percent-encoded by the probe (encodeURIComponent), back as UTF-8.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}
} // namespace

// A project whose file name and samples are named beyond ASCII, opened as a
// user opens it: the browser shows every name as written in the page's title,
// in the tree and in the result document, HTML or XML, and a click on a
// sample's entry opens its section.
TEST(ResultsInABrowser, NamesBeyondAsciiShowAsWritten) {
    const std::string chromium = find_program("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    const std::vector<std::pair<std::string, std::string>> names = {
        {"North bay", "Loch\xC3\xA1n Tay"},
        {"North cape", "\xC3\x84rd M\xC3\xB3r & Co"},
        {"South bay", "\xCE\x9A\xCF\x81\xCE\xAE\xCF\x84\xCE\xB7"},
        {"South cape", "\xE5\x8C\x97\xE4\xBA\xAC\xE6\xB9\x96 \xF0\x9F\x90\x9F"}};
    const std::string example = std::string(QEL_SOURCE_DIR) + "/examples/dna/";
    std::string project = read_file(example + "dna.qep");
    for (const auto& [from, to] : names)
        for (std::size_t at = project.find(from); at != std::string::npos;
             at = project.find(from, at + to.size()))
            project.replace(at, from.size(), to);
    const std::string settings = read_file(example + "dna.qes");
    const std::size_t xml_key = settings.find("XMLOutput=0");
    ASSERT_NE(xml_key, std::string::npos);
    const std::string name = "Loch\xC3\xA1n donn\xC3\xA9"
                             "es";
    std::filesystem::create_directory("d\xC3\xA9j\xC3\xA0");
    std::filesystem::current_path("d\xC3\xA9j\xC3\xA0");
    for (const bool xml : {false, true}) {
        write_file(name + (xml ? " x" : "") + ".qep", project);
        write_file("s.qes", xml ? settings.substr(0, xml_key) + "XMLOutput=1" + settings.substr(xml_key + 11)
                                : settings);
        const int status = run_program({QELECORE64_PATH, name + (xml ? " x" : "") + ".qep", "s.qes"},
                                       "console.txt", "errors.txt");
        ASSERT_EQ(status, 0) << read_file("console.txt");
    }
    std::filesystem::current_path("..");
    const std::string results = working_dir() + "d\xC3\xA9j\xC3\xA0/" + name + ".res/";

    const std::string shown = percent_decoded(probed(chromium, results + name + "_main.htm", R"(
    var view = frames['treeframe'];
    var result = frames['basefrm'];
    var samples = result.document.body.textContent.split('\n').filter(function (l) {
      return l.indexOf('== Sample : ') == 0;
    });
    var opened = 'no entry';
    var links = view.document.querySelectorAll('.qtree a');
    for (var i = 0; i < links.length; i++) {
      if (links[i].textContent != 'Loch\u00e1n Tay') continue;
      links[i].click();
      var anchor = decodeURIComponent(result.location.hash.substring(1));
      opened = result.document.getElementsByName(anchor).length + ' anchor';
    }
    found = encodeURIComponent([document.title, view.document.querySelector('.qtree').textContent,
                                samples.join('\n'), opened].join('|'));)"));
    std::vector<std::string> parts;
    std::istringstream split(shown);
    for (std::string part; std::getline(split, part, '|');)
        parts.push_back(part);
    ASSERT_EQ(parts.size(), 4u) << shown;
    EXPECT_EQ(parts[0], "Qelevand Result Browser - " + name + ".qep");
    EXPECT_NE(parts[1].find("QELEVAND RESULTS (" + name + ".qep)"), std::string::npos) << parts[1];
    std::string sample_lines;
    for (const auto& [from, to] : names) {
        EXPECT_NE(parts[1].find(to), std::string::npos) << to << " in " << parts[1];
        sample_lines += (sample_lines.empty() ? "" : "\n") + std::string("== Sample : \t") + to;
    }
    EXPECT_EQ(parts[2], sample_lines);
    EXPECT_EQ(parts[3], "1 anchor");

    // The XML result through its style sheet.
    const Page page = rendered(chromium,
                               "file://" + working_dir() + "d%C3%A9j%C3%A0/" +
                                   "Loch%C3%A1n%20donn%C3%A9es%20x.res/Loch%C3%A1n%20donn%C3%A9es%20x.xml",
                               {"--allow-file-access-from-files"});
    ASSERT_NE(page.dom.find("RUN NUMBER 1 ("), std::string::npos) << page.dom.substr(0, 2000);
    for (const auto& [from, to] : names) {
        std::string serialised = to;
        for (std::size_t at = serialised.find('&'); at != std::string::npos;
             at = serialised.find('&', at + 1))
            serialised.replace(at, 1, "&amp;");
        EXPECT_NE(page.dom.find(serialised), std::string::npos) << to;
    }
}
