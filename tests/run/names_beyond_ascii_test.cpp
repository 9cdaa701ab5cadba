// Names in every language: the console program runs example projects whose
// file name, title, samples, structure and haplotypes are named beyond ASCII
// (accents, Greek, CJK, an emoji, markup characters, and a byte of a Western
// code page that is no UTF-8), and every page, result document and
// navigation script of the results folder is read back as a reader reads
// it: under the charset it declares (tests/run/read_as_declared.py, with
// Python's codecs, HTML and XML parsers). Each must show the names as
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_files.h"

namespace {

// A name as the project file holds it, and as a reader of the results must see
// it (UTF-8).
struct Name {
    std::string from;    // the example's name
    std::string in_file; // the project's bytes
    std::string shown;   // what a reader sees
    bool in_document = true;
};

Name same(const std::string& from, const std::string& to) {
    return {from, to, to};
}

// A name that none of the analyses asked writes into the document.
Name unshown(const std::string& from, const std::string& to) {
    return {from, to, to, false};
}

const std::string project_name = "Loch\xC3\xA1n donn\xC3\xA9"
                                 "es";

struct Study {
    const char* example;
    std::vector<Name> samples;
    std::vector<Name> others; // title, structure, haplotypes
    std::string settings;     // added to the example's settings
    std::string project = project_name;
    // Further texts the document shows (UTF-8), such as the names of files
    // the run wrote.
    std::vector<std::string> shown = {};
};

// A project name of a Latin letter beyond ASCII and a CJK one, which the
// files of the site-frequency spectra carry into their names.
const std::string spectra_project = "D\xC3\xBCna_\xE6\xB9\x96";

const Study microsat = {
    "microsat",
    {same("Loch Ard", "\xC3\x84rd M\xC3\xB3r & Co"), same("Loch Awe", "<Awe> \xE2\x80\x98l\xE2\x80\x99 's"),
     same("Loch Tay", "Loch\xC3\xA1n Tay"),
     same("Loch Earn", "\xCE\x9A\xCF\x81\xCE\xAE\xCF\x84\xCE\xB7 \xE5\x8C\x97\xE4\xBA\xAC \xF0\x9F\x90\x9F")},
    {same("West and east", "W\xC3\xA9st & \xC3\xABst")},
    // Every analysis of the genetic structure, with few permutations.
    "TaskNumber=108083\nNumPermutationsAMOVA=100\nNumPermutationsFST=100\nNumPermMantel=100\n"
    "MarkovChainStepsHW=1000\nMarkovChainDememorisationStepsHW=100\nNumPermutPopDiff=1000\n"
    "NumDememoPopDiff=100\nIncludeIndividualLevel=0\n",
};

const Study dna = {
    "dna",
    {same("North bay", "Loch\xC3\xA1n Tay"),
     same("North cape", "\xC3\x84rd M\xC3\xB3r & Co"),
     // ISO-8859-1 a-umlaut and the Windows-1252 en dash: read as that code page.
     {"South bay", "B\xE4le \x96 x", "B\xC3\xA4le \xE2\x80\x93 x"},
     same("South cape", "\xE5\x8C\x97\xE4\xBA\xAC\xE6\xB9\x96 \xF0\x9F\x90\x9F")},
    {same("Four coastal samples of a DNA fragment",
          "Br\xC3\xBC"
          "der & S\xC3\xB6hne <\xCE\xB2> \xF0\x9F\x90\x9F \xE2\x80\x9Ctest\xE2\x80\x9D"),
     same("North and south", "W\xC3\xA9st & \xC3\xABst"),
     same("H1 ", "H\xC3\xA4"
                 "1 "),
     same("H2 ", "\xCE\xA9"
                 "2 ")},
    // Diversity, mismatch with its fit, neutrality tests, AMOVA with its
    // distance matrix, pairwise FST and distances, the exact test, and the
    // minimum spanning networks.
    "TaskNumber=28231\nMismatchDemogExp=1\nNumBootExpDem=10\nPrintMinSpannNetworkPop=1\n"
    "PrintMinSpannNetworkGlob=1\nComputePairwiseFST=1\nPrintFstVals=1\nNumPermutationsFST=100\n"
    "NumSimulFuTest=100\nNumIterationsNeutralityTests=100\nNumPermutationsAMOVA=100\nPrintDistanceMatrix=1\n"
    "NumPermutPopDiff=1000\nNumDememoPopDiff=100\nDetectSelectedLoci=1\nNumberOfSimsForFDist2=50\n",
};

const Study standard = {
    "standard",
    {same("Pond 1", "\xC3\x89tang & \xC2\xABNord\xC2\xBB"),
     same("Pond 2", "\xCE\x9B\xCE\xAF\xCE\xBC\xCE\xBD\xCE\xB7"),
     same("Pond 3", "\xE6\xB1\xA0\xE5\xA1\x98 \xF0\x9F\x90\xB8")},
    {unshown("Three ponds", "Trois \xC3\xA9tangs"), unshown("Newts of three ponds", "Tritons <\xC3\xA4>")},
    // The EM haplotypes, the linkage and Hardy-Weinberg tests, and AMOVA
    // locus by locus with the samples' FST.
    "TaskNumber=41529\nNumPermutationsAMOVA=100\nLocByLocAMOVA=1\nPopSpecificFST=1\nMarkovChainStepsHW=1000\n"
    "MarkovChainDememorisationStepsHW=100\nMarkovChainStepsLD=100\nMarkovChainDememorisationStepsLD=100\n"
    "NumPermutPopDiff=1000\nNumDememoPopDiff=100\n"
    // The site-frequency spectra, listed by their file names.
    "ComputePopSFS=1\nComputeJointSFS=1\nComputeMultiSFS=1\n",
    spectra_project,
    {spectra_project + "_MAFpop0.obs", spectra_project + "_MAFpop2.obs",
     spectra_project + "_jointMAFpop2_1.obs", spectra_project + "_MSFS.obs"},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Settings with the keys of `keys` ("key=value" lines) set: each replaces the
// line of its key, or is added.
std::string with_keys(std::string settings, const std::string& keys) {
    std::istringstream lines(keys);
    for (std::string line; std::getline(lines, line);) {
        const std::string key = "\n" + line.substr(0, line.find('=') + 1);
        const std::size_t at = settings.find(key);
        if (at == std::string::npos) {
            settings += line + "\n";
        } else {
            const std::size_t end = settings.find('\n', at + 1);
            settings.replace(at + 1, end - at - 1, line);
        }
    }
    return settings;
}

// One file of the results folder as read_as_declared.py reads it.
struct Read {
    std::string charset;
    std::vector<std::string> text;
    std::vector<std::string> links;
    int controls = -1;

    bool shows(const std::string& part) const {
        for (const std::string& line : text)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    bool has_line(const std::string& whole) const {
        for (const std::string& line : text)
            if (line == whole) return true;
        return false;
    }
};

std::map<std::string, Read> read_folder(const std::string& python, const std::string& folder) {
    const int status =
        run_program({python, std::string(QEL_SOURCE_DIR) + "/tests/run/read_as_declared.py", folder},
                    "read.txt", "read_err.txt");
    EXPECT_EQ(status, 0) << read_file("read_err.txt");
    std::map<std::string, Read> files;
    std::istringstream in(read_file("read.txt"));
    Read* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        const std::size_t blank = line.find(' ');
        const std::string kind = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (kind == "FILE") {
            const std::size_t last = rest.rfind(' ');
            current = &files[rest.substr(0, last)];
            current->charset = rest.substr(last + 1);
        } else if (current && kind == "TEXT") {
            current->text.push_back(rest);
        } else if (current && kind == "LINK") {
            current->links.push_back(rest);
        } else if (current && kind == "CONTROLS") {
            current->controls = std::stoi(rest);
        }
    }
    return files;
}

} // namespace

TEST(NamesBeyondAscii, EveryFileOfTheResultsReadsAsWrittenUnderItsDeclaredCharset) {
    const std::string python = find_program("python3");
    if (python.empty()) GTEST_SKIP() << "python3 is not installed: the results cannot be read back";
    for (const Study* study : {&microsat, &dna, &standard}) {
        for (const bool xml : {false, true}) {
            SCOPED_TRACE(std::string(study->example) + (xml ? " xml" : " html"));
            const std::string dir = working_dir() + study->example + (xml ? "_xml/" : "_html/");
            std::filesystem::create_directories(dir);
            const std::string& project = study->project;
            const std::string example =
                std::string(QEL_SOURCE_DIR) + "/examples/" + study->example + "/" + study->example;
            std::string text = read_file(example + ".qep");
            for (const std::vector<Name>* names : {&study->samples, &study->others})
                for (const Name& n : *names)
                    text = replaced(text, n.from, n.in_file);
            write_file(dir + project + ".qep", text);
            write_file(dir + "s.qes", with_keys(read_file(example + ".qes"),
                                                study->settings + (xml ? "XMLOutput=1\n" : "XMLOutput=0\n")));
            std::filesystem::current_path(dir);
            const int status =
                run_program({QELECORE64_PATH, dir + project + ".qep", dir + "s.qes", "run_silent"},
                            "console.txt", "errors.txt");
            std::filesystem::current_path("..");
            ASSERT_EQ(status, 0) << read_file(dir + "console.txt");

            const std::string results = dir + project + ".res/";
            const std::string document = project + (xml ? ".xml" : ".htm");
            std::map<std::string, Read> files = read_folder(python, results);
            for (const std::string& page :
                 {document, project + ".js", project + "_main.htm", project + "_tree.htm"})
                ASSERT_EQ(files.count(page), 1u) << page << " was not read";
            for (const auto& [name, read] : files) {
                SCOPED_TRACE(name);
                // What the reader sees does not hang on the charset it
                // assumes: every byte is ASCII.
                const std::string bytes = read_file(results + name);
                EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(), [](char c) { return c & 0x80; }), 0);
                // The XML document keeps the declaration it has always had;
                // the pages and scripts declare none.
                EXPECT_EQ(read.charset, name == document && xml ? "ISO-8859-1" : "windows-1252");
                EXPECT_EQ(read.controls, 0);
                for (const std::string& link : read.links)
                    EXPECT_TRUE(file_exists(results + link)) << link;
            }

            const Read& doc = files[document];
            for (const std::vector<Name>* names : {&study->samples, &study->others})
                for (const Name& n : *names)
                    EXPECT_TRUE(doc.shows(n.shown) || !n.in_document) << n.shown;
            for (const std::string& text : study->shown)
                EXPECT_TRUE(doc.shows(text)) << text;
            const Read& script = files[project + ".js"];
            EXPECT_TRUE(script.has_line("QELEVAND RESULTS (" + project + ".qep)"));
            for (const Name& n : study->samples)
                EXPECT_TRUE(script.has_line(n.shown)) << n.shown;
            for (const std::string& link : script.links)
                EXPECT_EQ(link, link.rfind("Qelevand_log", 0) == 0 ? "Qelevand_log.txt" : document);
            EXPECT_TRUE(files[project + "_main.htm"].shows("Qelevand Result Browser - " + project + ".qep"));
            EXPECT_EQ(files[project + "_main.htm"].links,
                      (std::vector<std::string>{project + "_tree.htm", document}));
            const std::vector<std::string>& tree_links = files[project + "_tree.htm"].links;
            EXPECT_NE(std::find(tree_links.begin(), tree_links.end(), project + ".js"), tree_links.end());

            if (xml) {
                EXPECT_EQ(read_lines(results + document).at(0),
                          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
                const int formed = well_formed(results + document);
                if (formed >= 0) {
                    EXPECT_EQ(formed, 1) << read_file("xml_err.txt");
                }
            }
        }
    }
}
