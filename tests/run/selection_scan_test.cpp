// The scan for loci under selection run whole on microsatellite projects
// written here: its refusals, its section and side files, its batch row, and
// what it leaves of the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "amova/amova_fixture.h"
#include "comparisons/fst_pvalues.h"
#include "demography/tree_helpers.h"
#include "foundation/parallel.h"
#include "project/struct.h"
#include "sumstats/sumstat.h"
#include "support/fixture_draws.h"
#include "support/optimised_build_only.h"
#include "support/project_fixture.h"

using namespace project_fixture;

namespace {

// Three samples of 20 haploid gene copies typed at `loci` microsatellites
// (a fixed pseudo-random draw), sample 3 shifted in allele size so that the
// samples differ; one group holding the three samples, or one group each.
// With `twins`, sample 2 repeats the alleles of sample 1.
std::string microsat_project(int loci, bool three_groups, bool twins = false) {
    std::string text = "[Profile]\nTitle=\"scan\"\nNbSamples=3\nDataType=MICROSAT\nGenotypicData=0\n"
                       "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    Draws next(12345u);
    std::vector<std::string> first_sample;
    for (int s = 0; s < 3; ++s) {
        text += "SampleName=\"pop" + std::to_string(s + 1) + "\"\nSampleSize=20\nSampleData={\n";
        for (int i = 0; i < 20; ++i) {
            std::string alleles;
            for (int l = 0; l < loci; ++l) {
                // Three to five alleles per locus; sample 3 leans to larger ones.
                int allele = 100 + 2 * static_cast<int>(next() % (3 + l % 3));
                if (s == 2 && (twins || next() % 2)) allele += twins ? 10 : 2;
                alleles += " " + std::to_string(allele);
            }
            if (s == 0) first_sample.push_back(alleles);
            if (s == 1 && twins) alleles = first_sample[i];
            text += "h" + std::to_string(s) + "_" + std::to_string(i) + " 1" + alleles + "\n";
        }
        text += "}\n";
    }
    text += "[[Structure]]\nStructureName=\"three\"\n";
    if (three_groups)
        text += "NbGroups=3\nGroup={\n\"pop1\"\n}\nGroup={\n\"pop2\"\n}\nGroup={\n\"pop3\"\n}\n";
    else
        text += "NbGroups=1\nGroup={\n\"pop1\"\n\"pop2\"\n\"pop3\"\n}\n";
    return text;
}

// Samples of `size` sequences of 12 sites in one group, each site T with
// probability (base + step s) / 10 in sample s (from 0), else C. With
// `fixed_first`, site 1 is instead C in the first sample and T in the
// others: a fixed difference.
std::string dna_sites_project(int samples, int size, int base, int step, bool fixed_first) {
    std::string text = "[Profile]\nTitle=\"dna\"\nNbSamples=" + std::to_string(samples) +
                       "\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    std::string members;
    Draws next(4242u);
    for (int s = 0; s < samples; ++s) {
        const std::string name = "pop" + std::to_string(s + 1);
        members += "\"" + name + "\"\n";
        text += "SampleName=\"" + name + "\"\nSampleSize=" + std::to_string(size) + "\nSampleData={\n";
        for (int i = 0; i < size; ++i) {
            std::string sequence = fixed_first ? (s == 0 ? "C" : "T") : "";
            for (int l = fixed_first ? 1 : 0; l < 12; ++l)
                sequence += static_cast<int>(next() % 10) < base + step * s ? 'T' : 'C';
            text += "d" + std::to_string(s) + "_" + std::to_string(i) + " 1 " + sequence + "\n";
        }
        text += "}\n";
    }
    return text + "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n" + members + "}\n";
}

// 3 samples of 10 diploid individuals at 12 microsatellite loci, phase
// unknown, in one group.
std::string genotypic_microsat_project() {
    std::string text = "[Profile]\nTitle=\"diploid\"\nNbSamples=3\nDataType=MICROSAT\nGenotypicData=1\n"
                       "GameticPhase=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    Draws next(777u);
    for (int s = 0; s < 3; ++s) {
        text += "SampleName=\"pop" + std::to_string(s + 1) + "\"\nSampleSize=10\nSampleData={\n";
        for (int i = 0; i < 10; ++i) {
            text += "i" + std::to_string(s) + "_" + std::to_string(i) + " 1";
            for (int copy = 0; copy < 2; ++copy) {
                for (int l = 0; l < 12; ++l)
                    text += " " + std::to_string(100 + 2 * static_cast<int>(next() % 4) + (s == 2 ? 2 : 0));
                text += "\n";
            }
        }
        text += "}\n";
    }
    text += "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"pop1\"\n\"pop2\"\n\"pop3\"\n}\n";
    return text;
}

struct ScanRun : ProjectRun {
    ScanRun(const std::string& text, int simulations) : ProjectRun(text, 0, -2718) {
        settings& s = project.Settings;
        s.DetectSelectedLoci = 1;
        s.NumberOfSimsForFDist2 = simulations;
        s.NumberOfDemesForFDist2 = 20;
        s.DistanceMethodAMOVA = 0;
        s.AllowedLevelOfMissingData = 0.05;
    }
};

int count_lines(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

int count_fields(const std::string& line) {
    int n = 1;
    for (char c : line)
        n += c == '\t';
    return n;
}

// Whether the log holds the warning of an analysis that cannot be made
// (message 59) from the scan before the run control's closing line.
bool scan_warned(const std::string& log) {
    const std::size_t warning = log.find(" #[WARNING #");
    const std::size_t place = log.find(
        "] from function \"Project::detectSelectedLociFromFSTHetComparison()\" : invalid data or output\n",
        warning);
    const std::size_t done = log.find("done with detection of loci under selection! (");
    return warning != std::string::npos && place != std::string::npos && done != std::string::npos &&
           place < done && log.find('\n', warning) > place;
}

} // namespace

TEST(SelectionScan, NineLociAreRefused) {
    ScanRun r(microsat_project(9, false), 50);
    const std::string doc = r.run();
    const std::string refusal = "\tThe input file contains information on only 9 loci!\n"
                                "\tDetecting outlier loci is not possible when fewer than 10 loci are available\n";
    EXPECT_NE(doc.find(refusal), std::string::npos) << doc;
    EXPECT_NE(r.log().find(refusal), std::string::npos);
    EXPECT_TRUE(scan_warned(r.log())) << r.log();
    EXPECT_FALSE(std::filesystem::exists("t.res/fdist2_ObsOut.txt"));
    EXPECT_FALSE(std::filesystem::exists("t.res/fdist2_simOut.txt"));
}

TEST(SelectionScan, IslandModelSectionSideFilesAndBatchRow) {
    _DETECT_SELECTION_ = 1;
    _AMOVA_RES_ = 1;
    std::remove("selectionDetection.sum");
    std::remove("amovares.sum");
    ScanRun r(microsat_project(12, true), 500);
    const std::string doc = r.run();
    _DETECT_SELECTION_ = 0;
    _AMOVA_RES_ = 0;

    // The three groups are scanned as one group of all samples.
    EXPECT_NE(doc.find("-------------------------\nTested Genetic Structure:\n-------------------------\n\n"
                       "No. of groups : 1\n\n"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("--------------------\nFinite island model:\n--------------------\n"
                       "No. of simulated demes:             20\n"
                       "No. of coalescent simulations performed:      500\n\n" +
                       std::string(53, '=') + "\n   Locus   Obs. Het. BP       Obs. FST         FST P-value"
                                              "      1-FST quantile\t(if P-value=2 -> uncomputed value due to "
                                              "Obs.Het.BP out. of simulated bounds)\n" +
                       std::string(53, '=') + "\n"),
              std::string::npos);
    EXPECT_NE(doc.find(std::string(94, '-') + "\n  Het. BP.") , std::string::npos);
    EXPECT_NE(doc.find("FST null distribution quantiles"), std::string::npos);
    EXPECT_NE(doc.find("Additional results can be found in files \"fdist2_ObsOut.txt\" and  \"fdist2_simOut.txt\"\n"
                       "File \"fdist2_ObsOut.txt\" contains observed F-statistics and their associated p-values\n"
                       "File \"fdist2_simOut.txt\" contains all simulated heterozygosities and F-statistics\n"
                       "These files can be used to produce graphical representations of observed  vs. simulated "
                       "data\n\n"),
              std::string::npos);

    const std::string observed = read_file("t.res/fdist2_ObsOut.txt");
    EXPECT_EQ(observed.rfind("Locus\tObs. Het. BP\tObs FST\tFST P-value\t1-FST quantile\t", 0), 0u);
    EXPECT_EQ(count_lines(observed), 1 + 12);
    const std::string simulated = read_file("t.res/fdist2_simOut.txt");
    EXPECT_EQ(simulated.rfind("FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = ", 0), 0u);
    EXPECT_EQ(count_lines(simulated), 1 + 500);

    // One row of 13 fields after the header.
    const std::string rows = read_file("selectionDetection.sum");
    const std::string last = rows.substr(rows.rfind('\n', rows.size() - 2) + 1);
    EXPECT_EQ(count_fields(last.substr(0, last.size() - 1)), 13) << rows;
    EXPECT_EQ(last.rfind(settings::input_file.c_str(), 0), 0u) << last;
    // The project's own AMOVA is not asked for, and the scan adds no row.
    EXPECT_EQ(read_file("amovares.sum").find(".qep\t"), std::string::npos);
}

TEST(SelectionScan, LeavesTheProjectsOwnResultsAsTheyWere) {
    // The project's AMOVA with the batch row, the missing-data file and the
    // fixation index of the summary statistics, without and with the scan.
    struct Outcome {
        std::string amova_row, missing, doc;
        double fst;
    };
    Outcome outcome[2];
    for (int scan : {0, 1}) {
        CaseDirectory dir(scan);
        _AMOVA_RES_ = 1;
        SumStat.GLOBAL_FSTAT = true;
        SumStat.FST.value = -99;
        ScanRun r(microsat_project(12, false), 100);
        settings& s = r.project.Settings;
        s.DetectSelectedLoci = scan;
        s.TaskNumber = TASK_AMOVA;
        s.HaplAMOVA = 1;
        s.LocByLocAMOVA = 0;
        s.NumPermutationsAMOVA = 0;
        s.ComputeDistanceMatrixAMOVA = 1;
        outcome[scan].doc = r.run();
        _AMOVA_RES_ = 0;
        SumStat.GLOBAL_FSTAT = false;
        const std::string rows = read_file("amovares.sum");
        outcome[scan].amova_row = rows.substr(rows.find(".qep\t"));
        EXPECT_EQ(rows.find(".qep\t"), rows.rfind(".qep\t")) << "one AMOVA row only:\n" << rows;
        outcome[scan].missing = read_file("t.res/MissDataPerLocus.txt");
        outcome[scan].fst = SumStat.FST.value;
    }
    EXPECT_EQ(outcome[1].amova_row, outcome[0].amova_row);
    EXPECT_FALSE(outcome[0].missing.empty());
    EXPECT_EQ(outcome[1].missing, outcome[0].missing);
    EXPECT_NE(outcome[0].fst, -99);
    EXPECT_EQ(outcome[1].fst, outcome[0].fst);
    // The document holds nothing of the analyses of simulated sets.
    const std::string section = outcome[1].doc.substr(outcome[1].doc.find("DETECTION OF LOCI UNDER SELECTION"));
    for (const char* text : {"AMOVA", "Number of usable loci", "GENETIC STRUCTURE", "#ERROR", "#WARNING"})
        EXPECT_EQ(section.find(text), std::string::npos) << text;
    EXPECT_NE(section.find("Tested Genetic Structure:"), std::string::npos);
}

TEST(SelectionScan, HaplotypeListStructureAndAllelesAreRestored) {
    const std::string text = microsat_project(10, true);
    ReadProject r(text);
    ASSERT_EQ(r.result, 1);
    Project& p = r.project;
    std::stringstream document;
    p.Settings.ResultFile = &document;
    p.Settings.NumberOfSimsForFDist2 = 30;
    p.Settings.NumberOfDemesForFDist2 = 20;
    p.Settings.ProjectGenotypicData = 0;
    std::vector<std::string> ids;
    for (int i = 0; i < p.haplotypes.definitions.count; ++i)
        ids.push_back(p.haplotypes.definitions.table[i]->id.c_str());
    std::vector<std::vector<std::string>> alleles;
    for (int l = 0; l < p.alleles.loci.count; ++l) {
        alleles.emplace_back();
        for (int a = 0; a < p.alleles.loci.table[l]->alleles.count; ++a)
            alleles.back().push_back(p.alleles.loci.table[l]->alleles.table[a]->name.c_str());
    }
    Structure* structure = p.structure;
    Samples* samples = p.samples;
    initialize_ran3(-3);
    p.detectSelectedLociFromFSTHetComparison(false);
    ASSERT_NE(document.str().find("Finite island model:"), std::string::npos) << document.str();
    EXPECT_EQ(p.samples, samples);
    ASSERT_EQ(p.structure, structure);
    // The island model scanned one group of all samples; the project keeps
    // its three.
    EXPECT_EQ(p.structure->NbGroups, 3);
    for (int g = 0; g < 3; ++g) {
        ASSERT_EQ(p.structure->groups[g]->count, 1);
        EXPECT_EQ(p.structure->groups[g]->table[0], samples->samples.table[g]);
    }
    ASSERT_EQ(p.haplotypes.definitions.count, static_cast<int>(ids.size()));
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(p.haplotypes.definitions.table[i]->id.c_str(), ids[i]);
    ASSERT_EQ(p.alleles.loci.count, static_cast<int>(alleles.size()));
    for (std::size_t l = 0; l < alleles.size(); ++l) {
        ASSERT_EQ(p.alleles.loci.table[l]->alleles.count, static_cast<int>(alleles[l].size()));
        for (std::size_t a = 0; a < alleles[l].size(); ++a)
            EXPECT_EQ(p.alleles.loci.table[l]->alleles.table[a]->name.c_str(), alleles[l][a]);
    }
    EXPECT_FALSE(p.inSelectionScan);
    EXPECT_FALSE(p.Settings.SelectionScanRunning);
    EXPECT_TRUE(htmlOutput);
}

TEST(SelectionScan, RefusalsOfTheHierarchicalModel) {
    const std::string two_groups = "NbGroups=2\nGroup={\n\"pop1\"\n\"pop2\"\n}\nGroup={\n\"pop3\"\n}\n";
    struct Case {
        bool twins;
        int demes;
        std::string text;
    };
    const Case cases[] = {
        // Two identical samples in one group: FCT reaches FST, no migration
        // rate within groups exists and every simulation fails.
        {true, 20,
         "\tObserved F-statistics lead to invalid migration rates. Coalescent simulations cannot be performed.\n"},
        // Two samples in a group of one deme.
        {false, 1,
         "\tA group of the genetic structure holds more samples than the 1 demes per group of the hierarchical "
         "island model (NumberOfDemesForFDist2): each sample needs a deme of its own.\n"},
    };
    int k = 5190;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CaseDirectory dir(k++);
        std::string text = microsat_project(12, true, c.twins);
        text.replace(text.find("NbGroups=3"), std::string::npos, two_groups);
        ScanRun r(text, 50);
        r.project.Settings.UseHierarchicalIslandModel = 1;
        r.project.Settings.NumberOfDemesForFDist2 = c.demes;
        const std::string doc = r.run();
        const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));
        EXPECT_NE(section.find(c.text), std::string::npos) << section;
        EXPECT_NE(r.log().find(c.text), std::string::npos);
        EXPECT_TRUE(scan_warned(r.log())) << r.log();
        EXPECT_EQ(section.find("Tested Genetic Structure:"), std::string::npos);
        // The refusal comes after the observed F-statistics were found valid.
        EXPECT_EQ(section.find("Perform a simple AMOVA"), std::string::npos);
    }
}

TEST(SelectionScan, SideFilesThatCannotBeOpenedAreReported) {
    CaseDirectory dir(5192);
    ScanRun r(microsat_project(12, false), 20);
    std::filesystem::create_directories("t.res/fdist2_ObsOut.txt");
    const std::string doc = r.run();
    const std::string log = r.log();
    EXPECT_NE(log.find(std::string("] from function \"Project::detectSelectedLociFromFSTHetComparison()\" : ") +
                       E.message(9).c_str()),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("fdist2_ObsOut.txt\""), std::string::npos);
    // The section is written all the same.
    EXPECT_NE(doc.find("FST null distribution quantiles"), std::string::npos);
}

TEST(SelectionScan, GenerationModeWritesProjectsThatReadBack) {
    CaseDirectory dir(5193);
    write_file("simParamFile.txt", "passes\n2\nloci per pass\n10\ngroups\n1\ndemes\n15\nFST\n0.1\nFCT\n0\n");
    ScanRun r(microsat_project(12, false), 500);
    const std::string doc = r.run();
    EXPECT_EQ(doc.find("Tested Genetic Structure:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("t.res/fdist2_ObsOut.txt"));
    const std::string batch = read_file("t.res/sims.qeb");
    EXPECT_NE(batch.find("t_sim1.qep\n"), std::string::npos) << batch;
    EXPECT_NE(batch.find("t_sim2.qep\n"), std::string::npos);
    for (const char* name : {"t_sim1.qep", "t_sim2.qep"}) {
        SCOPED_TRACE(name);
        const std::string generated = read_file(std::string("t.res/") + name);
        write_file("back.qep", generated);
        ReadProject back(generated);
        ASSERT_EQ(back.result, 1) << generated.substr(0, 2000);
        ASSERT_EQ(back.project.samples->samples.count, 3);
        EXPECT_EQ(back.project.alleles.loci.count, 10);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(back.project.samples->samples.table[j]->sample_size, 20);
    }
}

TEST(SelectionScan, BadParameterFileKeepsTheNormalScan) {
    CaseDirectory dir(5194);
    write_file("simParamFile.txt", "passes\n2\nloci per pass\nten\ngroups\n1\ndemes\n15\nFST\n0.1\nFCT\n0\n");
    ScanRun r(microsat_project(12, false), 30);
    const std::string doc = r.run();
    EXPECT_NE(r.log().find("simParamFile.txt\" cannot be used (line 4 must hold a whole number of at least 0)"),
              std::string::npos)
        << r.log();
    EXPECT_NE(doc.find("Tested Genetic Structure:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("t.res/sims.qeb"));
}

TEST(SelectionScan, HierarchicalModelSection) {
    std::string text = microsat_project(12, true);
    text.replace(text.find("NbGroups=3"), std::string::npos,
                 "NbGroups=2\nGroup={\n\"pop1\"\n\"pop2\"\n}\nGroup={\n\"pop3\"\n}\n");
    ScanRun r(text, 200);
    r.project.Settings.UseHierarchicalIslandModel = 1;
    r.project.Settings.NumberOfGroupsForFDist2 = 5;
    const std::string doc = r.run();
    const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));
    EXPECT_NE(section.find("No. of groups : 2\n"), std::string::npos) << section;
    EXPECT_NE(section.find("--------------------------\nHierarchical island model:\n--------------------------\n"
                           "No. of simulated groups:                        5\n"
                           "No. of simulated demes per groups:             20\n"
                           "No. of coalescent simulations performed:      200\n\n" +
                           std::string(84, '=') + "   Locus"),
              std::string::npos)
        << section;
    const std::string simulated = read_file("t.res/fdist2_simOut.txt");
    EXPECT_EQ(simulated.rfind("FST\tTarget Het.\tExpHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = ", 0), 0u);
    EXPECT_EQ(count_lines(simulated), 1 + 200);
    EXPECT_EQ(count_lines(read_file("t.res/fdist2_ObsOut.txt")), 1 + 12);
}

// The scan measures every locus by a locus-by-locus AMOVA that writes into
// no document: its tree holds no entry for it. Every entry of the navigation
// script links to an anchor of the document, and to an anchor no other entry
// links to, whether or not the project's own locus-by-locus AMOVA is asked.
TEST(SelectionScan, EveryEntryOfTheTreeLinksToASectionOfTheDocument) {
    for (const int locus_by_locus : {0, 1}) {
        SCOPED_TRACE("LocByLocAMOVA=" + std::to_string(locus_by_locus));
        ScanRun r(microsat_project(12, false), 100);
        r.project.Settings.TaskNumber = locus_by_locus ? 512 : 0;
        r.project.Settings.LocByLocAMOVA = locus_by_locus;
        r.project.Settings.HaplAMOVA = 0;
        const std::string doc = r.run();
        ASSERT_NE(doc.find("DETECTION OF LOCI UNDER SELECTION"), std::string::npos);
        ASSERT_NE(doc.find("No. of coalescent simulations performed:      100\n"), std::string::npos) << doc;
        EXPECT_EQ(doc.find("\nLocus by locus AMOVA:\n") != std::string::npos, locus_by_locus == 1);

        const std::string script = read_file("t.res/t.js");
        static const std::regex link(R"re(, "t\.htm#([^"]*)"\)\)?$)re");
        std::map<std::string, int> linked;
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, link)) continue;
            ++linked[m[1]];
            EXPECT_NE(doc.find("<A NAME=\"" + m[1].str() + "\"></A>"), std::string::npos) << line;
        }
        for (const auto& [anchor, entries] : linked)
            EXPECT_EQ(entries, 1) << anchor;
        EXPECT_NE(script.find("\"Loci under selection\""), std::string::npos) << script;
        const bool leaf = script.find("\"Locus by locus AMOVA\"") != std::string::npos;
        EXPECT_EQ(leaf, locus_by_locus == 1) << script;
    }
}

TEST(SelectionScan, APresimulatedFileReplacesTheSimulations) {
    // FST and heterozygosity of four "simulated" loci; the header line is
    // skipped, and the second field, which the island model ignores, may be
    // NA.
    write_file("pre.txt", "FST\tx\tHetBP\n0.05 1 0.7 extra\n0.02 1 0.8\n0.08 1 0.75\n0.1 NA 0.7\n");
    ScanRun r(microsat_project(12, false), 500);
    r.project.Settings.UseSimFileForFDist2 = 1;
    r.project.Settings.SimFileNameForFDist2 = (working_dir() + "pre.txt").c_str();
    const std::string doc = r.run();
    // No simulation: the simulation file holds its header alone, and the
    // quantile table runs from the smallest to the largest HetBP read.
    EXPECT_EQ(count_lines(read_file("t.res/fdist2_simOut.txt")), 1);
    EXPECT_NE(doc.find("\n  0.700000"), std::string::npos) << doc.substr(doc.find("Het. BP."));
    EXPECT_NE(doc.find("\n  0.800000"), std::string::npos);
    EXPECT_NE(doc.find("Simulated loci read from the file \"" + working_dir() +
                       "pre.txt\"\nNo. of simulated loci read:                     4\n"),
              std::string::npos)
        << doc;
    EXPECT_EQ(doc.find("No. of coalescent simulations performed:"), std::string::npos);
}

TEST(SelectionScan, NeutralLociAreSignificantAtTheirLevel) {
    // 100 neutral loci generated under the finite island model, then
    // scanned: each tail at the 5 % level holds a binomial(L, 0.05) number
    // of the L loci tested (mean 5 and s.d. 2.2 for 100), so a count above
    // 15 or no significant locus at all in either tail would be a fault.
    std::string neutral;
    {
        CaseDirectory dir(0);
        write_file("simParamFile.txt",
                   "passes\n1\nloci per pass\n100\ngroups\n1\ndemes\n20\nFST\n0.1\nFCT\n0\n");
        ScanRun r(microsat_project(12, false), 100);
        r.run();
        neutral = read_file("t.res/t_sim1.qep");
    }
    CaseDirectory dir(1);
    _DETECT_SELECTION_ = 1;
    std::remove("selectionDetection.sum");
    ScanRun r(neutral, 2000);
    const std::string doc = r.run();
    _DETECT_SELECTION_ = 0;
    ASSERT_NE(doc.find("Finite island model:"), std::string::npos) << doc;
    const std::string rows = read_file("selectionDetection.sum");
    std::istringstream last(rows.substr(rows.rfind('\n', rows.size() - 2) + 1));
    std::vector<std::string> fields;
    for (std::string field; std::getline(last, field, '\t');)
        fields.push_back(field);
    ASSERT_EQ(fields.size(), 13u) << rows;
    const int tested = std::stoi(fields[2]);
    const int low = std::stoi(fields[7]), high = std::stoi(fields[12]);
    EXPECT_GE(tested, 80);
    EXPECT_LE(low, 15);
    EXPECT_LE(high, 15);
    EXPECT_GE(low + high, 1);
    // The counters grow with the level.
    for (int i = 3; i < 7; ++i)
        EXPECT_LE(std::stoi(fields[i]), std::stoi(fields[i + 1]));
    for (int i = 8; i < 12; ++i)
        EXPECT_LE(std::stoi(fields[i]), std::stoi(fields[i + 1]));
}

TEST(SelectionScan, GenotypicMicrosatellites) {
    ScanRun r(genotypic_microsat_project(), 100);
    r.project.Settings.ProjectGenotypicData = 1;
    const std::string doc = r.run();
    const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));
    EXPECT_NE(section.find("Finite island model:"), std::string::npos) << section;
    EXPECT_EQ(count_lines(read_file("t.res/fdist2_simOut.txt")), 1 + 100);
    EXPECT_EQ(count_lines(read_file("t.res/fdist2_ObsOut.txt")), 1 + 12);
}

TEST(SelectionScan, DnaSitesAreScannedWithSingleSnps) {
    // 3 samples of 12 sequences of 12 sites, every site polymorphic.
    ScanRun r(dna_sites_project(3, 12, 3, 2, false), 100);
    const std::string doc = r.run();
    ASSERT_NE(doc.find("Finite island model:"), std::string::npos) << doc.substr(doc.find("DETECTION OF LOCI"));
    std::istringstream rows(read_file("t.res/fdist2_simOut.txt"));
    std::string line;
    std::getline(rows, line);
    int count = 0;
    while (std::getline(rows, line)) {
        ++count;
        std::istringstream fields(line);
        std::string fst, target;
        fields >> fst >> target;
        EXPECT_EQ(target, "NA") << line;
    }
    EXPECT_EQ(count, 100);
}

// A monomorphic locus has no P value: the document shows "N.A." where a
// number would stand, and the side file keeps its -1 with the locus left out
// of the counts.
TEST(SelectionScan, AMonomorphicLocusHasNoPValue) {
    std::istringstream in(microsat_project(11, false));
    std::string text, line;
    while (std::getline(in, line)) {
        if (line.rfind("h", 0) == 0) line = line.substr(0, line.rfind(' ')) + " 100";
        text += line + "\n";
    }
    ScanRun r(text, 200);
    const std::string doc = r.run();
    const std::size_t row = doc.find("\n      11     0.00000000");
    ASSERT_NE(row, std::string::npos) << doc;
    const std::string cells = doc.substr(row + 1, doc.find('\n', row + 1) - row - 1);
    EXPECT_EQ(cells, "      11     0.00000000     0.00000000" + std::string(16, ' ') + "N.A." +
                         std::string(16, ' ') + "N.A.");
    const std::string observed = read_file("t.res/fdist2_ObsOut.txt");
    EXPECT_NE(observed.find("\n11\t0\t0\t-1\t-1\n"), std::string::npos) << observed;
}

namespace {

// The rows of "fdist2_ObsOut.txt" (locus, HetBP, FST, P; the quantile when
// written).
struct ObservedRow {
    int locus;
    double het, fst, p;
};
std::vector<ObservedRow> observed_rows() {
    std::istringstream in(read_file("t.res/fdist2_ObsOut.txt"));
    std::string line;
    std::getline(in, line);
    std::vector<ObservedRow> rows;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ObservedRow r{};
        fields >> r.locus >> r.het >> r.fst >> r.p;
        rows.push_back(r);
    }
    return rows;
}

// The fields of the last row of selectionDetection.sum.
std::vector<std::string> last_selection_row() {
    const std::string rows = read_file("selectionDetection.sum");
    std::istringstream last(rows.substr(rows.rfind('\n', rows.size() - 2) + 1));
    std::vector<std::string> fields;
    for (std::string field; std::getline(last, field, '\t');)
        fields.push_back(field);
    return fields;
}

} // namespace

// A locus whose samples are fixed for different alleles (FST = 1) is tested
// at the heterozygosity of its pooled gene copies and counted. No simulated
// locus of three samples of 20 copies is fixed, so its P value lies below
// 1/(number of simulations).
TEST(SelectionScan, AFixedDifferenceIsTestedAndCounted) {
    std::istringstream in(microsat_project(12, false));
    std::string text, line;
    while (std::getline(in, line)) {
        if (line.rfind("h", 0) == 0) line = line.substr(0, line.rfind(' ')) + (line[1] == '2' ? " 110" : " 100");
        text += line + "\n";
    }
    CaseDirectory dir(5180);
    _DETECT_SELECTION_ = 1;
    std::remove("selectionDetection.sum");
    const int simulations = 500;
    ScanRun r(text, simulations);
    const std::string doc = r.run();
    _DETECT_SELECTION_ = 0;
    ASSERT_NE(doc.find("Finite island model:"), std::string::npos) << doc;

    const std::vector<ObservedRow> rows = observed_rows();
    ASSERT_EQ(rows.size(), 12u);
    const ObservedRow& fixed = rows[11];
    EXPECT_EQ(fixed.fst, 1.0);
    // Alleles 100 in 40 copies and 110 in 20: 60/59 (1 - (2/3)^2 - (1/3)^2).
    EXPECT_NEAR(fixed.het, 60.0 / 59.0 * (1.0 - 4.0 / 9.0 - 1.0 / 9.0), 1e-7);
    EXPECT_GT(fixed.p, 0.0);
    EXPECT_LT(fixed.p, 1.0 / simulations);
    const std::size_t row = doc.find("\n      12     0.45197740     1.00000000");
    ASSERT_NE(row, std::string::npos) << doc.substr(doc.find("Obs. Het. BP"), 2000);

    // The counts of the batch row, from the P values printed: FST above the
    // target mean counts as high, below as low.
    const std::string header = read_file("t.res/fdist2_simOut.txt");
    const double mean_fst = std::stod(header.substr(header.find("Target Mean FST = ") + 18));
    // The target of the simulations weighs each locus by its
    // heterozygosity, and leaves the fixed one out.
    double sum_fh = 0, sum_h = 0;
    for (const ObservedRow& o : rows) {
        if (o.fst == 1.0) continue;
        sum_fh += o.fst * o.het;
        sum_h += o.het;
    }
    EXPECT_NEAR(mean_fst, sum_fh / sum_h, 1e-5);
    const double levels[5] = {0.001, 0.005, 0.01, 0.025, 0.05};
    int tested = 0, low[5] = {}, high[5] = {};
    for (const ObservedRow& o : rows) {
        if (o.het == 0) continue;
        tested += o.p < 2;
        for (int i = 0; i < 5; ++i) {
            low[i] += o.fst < mean_fst && o.p <= levels[i];
            high[i] += o.fst > mean_fst && o.p <= levels[i];
        }
    }
    EXPECT_GE(high[0], 1);
    const std::vector<std::string> fields = last_selection_row();
    ASSERT_EQ(fields.size(), 13u);
    EXPECT_EQ(std::stoi(fields[1]), simulations);
    EXPECT_EQ(std::stoi(fields[2]), tested);
    EXPECT_EQ(tested, 12);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::stoi(fields[3 + i]), low[i]) << levels[i];
        EXPECT_EQ(std::stoi(fields[8 + i]), high[i]) << levels[i];
    }
}

// Two samples of 6 sequences give many simulated single sites fixed for
// different bases: each has the heterozygosity of its pooled copies,
// 12/11 x 1/2, and so has the observed fixed site, whose P value is the
// kernel-weighted share of the simulated sites of its window that are fixed
// too.
TEST(SelectionScan, FixedLociOfTheNullHaveTheirOwnHeterozygosity) {
    CaseDirectory dir(5181);
    ScanRun r(dna_sites_project(2, 6, 2, 5, true), 400);
    const std::string doc = r.run();
    ASSERT_NE(doc.find("Finite island model:"), std::string::npos) << doc.substr(doc.find("DETECTION OF LOCI"));
    const double pooled = 12.0 / 11.0 * 0.5;

    std::istringstream sims(read_file("t.res/fdist2_simOut.txt"));
    std::string line;
    std::getline(sims, line);
    std::vector<std::pair<double, double>> simulated; // HetBP, FST
    int fixed = 0;
    while (std::getline(sims, line)) {
        std::istringstream fields(line);
        std::string target;
        double fst, het, het_within;
        fields >> fst >> target >> het >> het_within;
        simulated.emplace_back(het, fst);
        if (fst != 1.0) continue;
        ++fixed;
        EXPECT_NEAR(het, pooled, 1e-6) << line;
        EXPECT_EQ(het_within, 0.0) << line;
    }
    ASSERT_EQ(simulated.size(), 400u);
    ASSERT_GT(fixed, 20);

    double weights = 0, at_one = 0;
    for (const auto& [het, fst] : simulated) {
        const double u = (het - pooled) / 0.04;
        if (std::fabs(u) > 1) continue;
        weights += 1 - u * u;
        if (fst == 1.0) at_one += 1 - u * u;
    }
    const ObservedRow site = observed_rows().at(0);
    EXPECT_EQ(site.fst, 1.0);
    EXPECT_NEAR(site.het, pooled, 1e-6);
    EXPECT_NEAR(site.p, at_one / weights, 1e-4);
    EXPECT_GT(site.p, 0.05);
}

// The AMOVA that measures each simulated locus can fail where the observed
// loci were measured. Observed and simulated loci are measured alike, so no
// project does this by itself any more; the test makes it so with
// genotypic data flagged recessive after reading, for which the
// genetic-structure pass runs no AMOVA, and observed FSTs given in the
// allele data base. No simulated locus is measured: the section says so in
// the document, tests no locus and writes no side file of observed values.
TEST(SelectionScan, SimulatedLociThatCannotBeMeasuredAreNotCounted) {
    CaseDirectory dir(5182);
    ReadProject r(genotypic_microsat_project());
    ASSERT_EQ(r.result, 1);
    Project& p = r.project;
    p.Settings.NumberOfSimsForFDist2 = 150;
    p.Settings.NumberOfDemesForFDist2 = 20;
    p.Settings.ProjectGenotypicData = 1;
    p.profile.RecessiveData = 1;
    for (int l = 0; l < p.alleles.loci.count; ++l)
        p.alleles.loci.table[l]->stats[8] = 0.05;
    initialize_ran3(-3);
    p.detectSelectedLociFromFSTHetComparison(false);
    p.profile.RecessiveData = 0;
    const std::string doc = r.document.str();
    EXPECT_NE(
        doc.find("\tNone of the first 100 simulated loci could be measured (their AMOVA failed, see the "
                 "numbered messages of the log): no locus is tested\n"),
        std::string::npos)
        << doc;
    EXPECT_EQ(doc.find("Finite island model:"), std::string::npos);
    EXPECT_EQ(doc.find("FST null distribution quantiles"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("fdist2_ObsOut.txt"));
    EXPECT_EQ(count_lines(read_file("fdist2_simOut.txt")), 1);
}

// The side files of a scan that ran to its tables, every simulated locus
// measured.
struct SideFiles {
    std::string simulated, observed;
};
SideFiles scan_side_files(ScanRun& r) {
    const std::string doc = r.run();
    const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));
    EXPECT_NE(section.find("Finite island model:"), std::string::npos) << section;
    EXPECT_EQ(section.find("could not be measured"), std::string::npos);
    SideFiles files{read_file("t.res/fdist2_simOut.txt"), read_file("t.res/fdist2_ObsOut.txt")};
    EXPECT_EQ(count_lines(files.simulated), 1 + r.project.Settings.NumberOfSimsForFDist2);
    return files;
}

// The scan measures each simulated locus by its FST alone: the keys of the
// pairwise comparisons, null distributions, printed matrices and
// population-specific indices change neither its simulated values nor its
// observed ones, at the same seed, and leave no file of theirs behind.
TEST(SelectionScan, SimulatedLociDoNotDependOnTheKeysOfOtherAnalyses) {
    struct Case {
        const char* name;
        void (*set)(settings&);
    };
    const Case cases[] = {
        {"none", [](settings&) {}},
        {"ComputeDeltaMuSqr", [](settings& s) { s.ComputeDeltaMuSqr = 1; }},
        {"ComputeDeltaMuSqr and ComputePairwiseFST",
         [](settings& s) {
             s.ComputeDeltaMuSqr = 1;
             s.ComputePairwiseFST = 1;
         }},
        {"every key",
         [](settings& s) {
             s.ComputeDeltaMuSqr = 1;
             s.ComputePairwiseFST = 1;
             s.KeepNullDistrib = 1;
             s.PrintDistanceMatrix = 1;
             s.PrintMinSpannNetworkGlob = 1;
             s.PopSpecificFST = 1;
             s.PopSpecificFIS = 1;
         }},
    };
    SideFiles first;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDirectory dir(5195 + k);
        ScanRun r(microsat_project(12, false), 100);
        c.set(r.project.Settings);
        auto keys = [](const settings& s) {
            return std::vector<int>{s.ComputeDeltaMuSqr,   s.ComputePairwiseFST,       s.KeepNullDistrib,
                                    s.PrintDistanceMatrix, s.PrintMinSpannNetworkGlob, s.PopSpecificFST,
                                    s.PopSpecificFIS};
        };
        const std::vector<int> kept = keys(r.project.Settings);
        const SideFiles files = scan_side_files(r);
        if (k == 0) first = files;
        EXPECT_EQ(files.simulated, first.simulated);
        EXPECT_EQ(files.observed, first.observed);
        for (const char* null_file : {"t.res/t.va", "t.res/t.vb", "t.res/t.vc"})
            EXPECT_FALSE(std::filesystem::exists(null_file)) << null_file;
        // The project's keys are its own again after the scan.
        EXPECT_EQ(keys(r.project.Settings), kept);
        ++k;
    }
}

// Sequences and restriction sites are measured by their number of
// differences, observed and simulated loci alike: the scan of DNA data gives
// the same values whatever distance DistanceMethodAMOVA names for the
// project's own AMOVA, Jukes and Cantor's too, which is undefined between
// the one-site sequences that differ.
TEST(SelectionScan, DnaLociAreMeasuredByTheirDifferencesWhateverTheDistance) {
    SideFiles first;
    const int methods[3] = {0, 1, 2};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(methods[k]);
        CaseDirectory dir(5199 + k);
        ScanRun r(dna_sites_project(3, 12, 3, 2, false), 100);
        r.project.Settings.DistanceMethodAMOVA = methods[k];
        const SideFiles files = scan_side_files(r);
        if (k == 0) first = files;
        EXPECT_EQ(files.simulated, first.simulated);
        EXPECT_EQ(files.observed, first.observed);
        EXPECT_EQ(r.project.Settings.DistanceMethodAMOVA, methods[k]);
    }
}

// The arrays of simulated values grow with the loci made or read, not with
// the number of simulations asked for: three pre-simulated records under
// NumberOfSimsForFDist2 = 10^8 take no 1.6 GB of zeroed arrays.
TEST(SelectionScan, SimulatedValuesTakeMemoryAsTheyComeIn) {
    CaseDirectory dir(5202);
    write_file("pre.txt", "FST\tx\tHetBP\n0.05 1 0.7\n0.02 1 0.8\n0.08 1 0.75\n");
    ScanRun r(microsat_project(12, false), 100000000);
    r.project.Settings.UseSimFileForFDist2 = 1;
    r.project.Settings.SimFileNameForFDist2 = (working_dir() + "pre.txt").c_str();
    auto peak_kib = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<long>(usage.ru_maxrss);
    };
    const long before = peak_kib();
    _DETECT_SELECTION_ = 1;
    std::remove("selectionDetection.sum");
    const std::string doc = r.run();
    _DETECT_SELECTION_ = 0;
    EXPECT_LT(peak_kib() - before, 200L * 1024) << "KiB more at the peak";
    EXPECT_NE(doc.find("No. of simulated loci read:                     3\n"), std::string::npos);
    EXPECT_NE(doc.find("FST null distribution quantiles"), std::string::npos);
    // The batch row counts the simulated loci of the null: those read.
    const std::vector<std::string> row = last_selection_row();
    ASSERT_GE(row.size(), 2u);
    EXPECT_EQ(row[1], "3");
}

namespace {

// The simulated pairs (HetBP, FST) of "fdist2_simOut.txt", and the target
// mean FST of its header.
struct SimulatedPairs {
    std::vector<std::pair<double, double>> pairs;
    double mean_fst = 0;
};
SimulatedPairs simulated_pairs() {
    std::istringstream in(read_file("t.res/fdist2_simOut.txt"));
    std::string line;
    std::getline(in, line);
    SimulatedPairs s;
    s.mean_fst = std::stod(line.substr(line.find("Target Mean FST = ") + 18));
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string target;
        double fst, het;
        fields >> fst >> target >> het;
        s.pairs.emplace_back(het, fst);
    }
    return s;
}

// The number of simulated loci that one P value at heterozygosity h rests
// on: the effective size (sum w)^2 / sum w^2 of the Epanechnikov weights of
// the window of half-width 0.04.
double loci_in_window(const SimulatedPairs& s, double h) {
    double w = 0, w2 = 0;
    for (const auto& [het, fst] : s.pairs) {
        const double u = (het - h) / 0.04;
        if (std::fabs(u) > 1) continue;
        w += 1 - u * u;
        w2 += (1 - u * u) * (1 - u * u);
    }
    return w2 > 0 ? w * w / w2 : 0;
}

// The heterozygosity-weighted mean FST of the rows of loci whose FST is
// neither 1 nor unanalysed.
double weighted_mean_fst(const std::vector<ObservedRow>& rows) {
    double sum_fh = 0, sum_h = 0;
    for (const ObservedRow& o : rows)
        if (o.fst != 1.0 && o.fst != -2.0) {
            sum_fh += o.fst * o.het;
            sum_h += o.het;
        }
    return sum_fh / sum_h;
}

} // namespace

// Loci whose samples are fixed for different alleles (FST = 1) are tested
// and counted, but the simulations are fitted to the other loci: two fixed
// loci added to twelve leave the target mean FST as it was, and the twelve
// loci's P values agree with those of a scan without them (another seed)
// within the Monte-Carlo error of the simulated loci near each locus.
TEST(SelectionScan, FixedLociDoNotMoveTheNullModel) {
    const std::string ordinary = microsat_project(12, false);
    std::istringstream in(ordinary);
    std::string with_fixed, line;
    while (std::getline(in, line)) {
        // Locus 13: sample 1 apart; locus 14: sample 3 apart.
        if (line.rfind("h", 0) == 0)
            line += std::string(line[1] == '0' ? " 100" : " 120") + (line[1] == '2' ? " 130" : " 100");
        with_fixed += line + "\n";
    }
    const int simulations = 1500;
    struct Outcome {
        std::vector<ObservedRow> rows;
        SimulatedPairs simulated;
        std::vector<std::string> batch_row;
        std::string section;
    };
    Outcome outcome[2];
    for (int k = 0; k < 2; ++k) {
        CaseDirectory dir(5210 + k);
        _DETECT_SELECTION_ = 1;
        std::remove("selectionDetection.sum");
        ScanRun r(k == 0 ? ordinary : with_fixed, simulations);
        r.seed = k == 0 ? -2718 : -31415;
        const std::string doc = r.run();
        _DETECT_SELECTION_ = 0;
        ASSERT_NE(doc.find("Finite island model:"), std::string::npos) << doc.substr(doc.find("DETECTION OF LOCI"));
        outcome[k] = {observed_rows(), simulated_pairs(), last_selection_row(),
                      doc.substr(doc.find("DETECTION OF LOCI"))};
    }
    const Outcome& alone = outcome[0];
    const Outcome& fixed = outcome[1];
    ASSERT_EQ(alone.rows.size(), 12u);
    ASSERT_EQ(fixed.rows.size(), 14u);

    // The target is the heterozygosity-weighted mean FST of the ordinary
    // loci, with or without the fixed ones.
    EXPECT_NEAR(alone.simulated.mean_fst, weighted_mean_fst(alone.rows), 1e-5);
    EXPECT_NEAR(fixed.simulated.mean_fst, weighted_mean_fst(fixed.rows), 1e-5);
    EXPECT_EQ(fixed.simulated.mean_fst, alone.simulated.mean_fst);

    for (int l = 0; l < 12; ++l) {
        SCOPED_TRACE("locus " + std::to_string(l + 1));
        const ObservedRow& a = alone.rows[l];
        const ObservedRow& b = fixed.rows[l];
        ASSERT_EQ(a.fst, b.fst);
        ASSERT_EQ(a.het, b.het);
        // Four standard errors of the difference of two binomial shares.
        const double p = (a.p + b.p) / 2;
        const double n1 = loci_in_window(alone.simulated, a.het), n2 = loci_in_window(fixed.simulated, b.het);
        ASSERT_GT(n1, 50);
        ASSERT_GT(n2, 50);
        EXPECT_NEAR(a.p, b.p, 4 * std::sqrt(std::max(p * (1 - p), 0.01) * (1 / n1 + 1 / n2))) << n1 << " " << n2;
    }

    // The fixed loci are tested and counted among the loci with high FST.
    for (int l : {12, 13}) {
        EXPECT_EQ(fixed.rows[l].fst, 1.0);
        EXPECT_GT(fixed.rows[l].p, 0.0);
        EXPECT_LT(fixed.rows[l].p, 2.0);
    }
    ASSERT_EQ(fixed.batch_row.size(), 13u);
    ASSERT_EQ(alone.batch_row.size(), 13u);
    EXPECT_EQ(std::stoi(fixed.batch_row[2]), 14);
    EXPECT_EQ(std::stoi(alone.batch_row[2]), 12);
    int high_at_5 = 0;
    for (const ObservedRow& o : fixed.rows)
        high_at_5 += o.fst > fixed.simulated.mean_fst && o.p <= 0.05;
    EXPECT_EQ(std::stoi(fixed.batch_row[12]), high_at_5);
    EXPECT_GE(high_at_5, 2);

    // The section says so.
    EXPECT_NE(fixed.section.find("Loci with FST = 1 (samples fixed for different alleles): 13 14\n"
                                 "They are tested as the other loci, but left out of the mean FST to which the "
                                 "simulations are fitted.\n"),
              std::string::npos)
        << fixed.section;
    EXPECT_EQ(alone.section.find("Loci with FST = 1"), std::string::npos);
}

namespace {

// 4 samples of 12 diploid individuals at 12 microsatellite loci, phase
// unknown, in two groups: allele sizes lean upward in the second group and
// in the second sample of each group. With `missing`, one allele in 40 is
// missing.
amova_fixture::IndividualPop hierarchical_individuals(int s, bool missing, Draws& next) {
    amova_fixture::IndividualPop individuals;
    for (int i = 0; i < 12; ++i) {
        amova_fixture::Individual ind;
        for (int copy = 0; copy < 2; ++copy) {
            amova_fixture::Alleles& a = copy ? ind.second : ind.first;
            for (int l = 0; l < 12; ++l) {
                int size = 100 + 2 * static_cast<int>(next() % 4);
                if (s >= 2 && next() % 3 == 0) size += 2;
                if (s % 2 == 1 && next() % 4 == 0) size += 2;
                if (missing && next() % 40 == 0) size = -1;
                a.push_back(size);
            }
        }
        individuals.push_back(ind);
    }
    return individuals;
}

// The hierarchical model of 2 groups of 10 demes on genotypic data, with
// or without the individual level.
void hierarchical_scan_of_individuals(settings& s, int individual_level) {
    s.ProjectGenotypicData = 1;
    s.UseHierarchicalIslandModel = 1;
    s.IncludeIndividualLevel = individual_level;
    s.NumberOfDemesForFDist2 = 10;
    s.NumberOfGroupsForFDist2 = 2;
}

} // namespace

// The hierarchical model with the individual level: the locus-by-locus
// AMOVA of groups with individuals keeps no FST of its own, and the scan
// takes that of its populations, (Va + Vb) / total. Both designs of one
// project are scanned, each locus's FST checked against the textbook
// analysis over every pair of gene copies of that locus, and the target
// mean FST against the observed rows; with missing alleles too.
TEST(SelectionScan, HierarchicalModelWithAndWithoutTheIndividualLevel) {
    for (bool missing : {false, true}) {
        Draws next(missing ? 99u : 98u);
        std::vector<amova_fixture::GenotypeSample> samples;
        for (int s = 0; s < 4; ++s)
            samples.push_back({"pop" + std::to_string(s + 1), hierarchical_individuals(s, missing, next)});
        const amova_fixture::Groups groups = {{"pop1", "pop2"}, {"pop3", "pop4"}};
        const std::string text = amova_fixture::genotype_project(samples, groups);
        for (int individuals : {0, 1}) {
            SCOPED_TRACE(std::string(missing ? "missing alleles, " : "") +
                         (individuals ? "individual level" : "gene copies"));
            CaseDirectory dir(5220 + 2 * missing + individuals);
            ScanRun r(text, 100);
            hierarchical_scan_of_individuals(r.project.Settings, individuals);
            const std::string doc = r.run();
            const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));
            ASSERT_NE(section.find("Hierarchical island model:"), std::string::npos) << section;
            EXPECT_EQ(section.find("invalid migration rates"), std::string::npos);
            const std::vector<ObservedRow> rows = observed_rows();
            ASSERT_EQ(rows.size(), 12u);
            EXPECT_NEAR(simulated_pairs().mean_fst, weighted_mean_fst(rows), 1e-5);
            if (missing) continue;
            for (int l = 0; l < 12; ++l) {
                // The samples at locus l alone.
                std::vector<amova_fixture::GenotypeSample> one = samples;
                for (auto& sample : one)
                    for (auto& ind : sample.individuals) {
                        ind.first = {ind.first[l]};
                        ind.second = {ind.second[l]};
                    }
                const auto delta2 = [](const amova_fixture::Alleles& a, const amova_fixture::Alleles& b) {
                    return amova_fixture::microsat_delta2(a, b, 0);
                };
                double want;
                if (individuals) {
                    const amova_fixture::IndividualTextbook t = amova_fixture::textbook_amova_individuals(
                        amova_fixture::individual_groups(one, groups), delta2);
                    want = (t.sigma[0] + t.sigma[1]) / t.total;
                } else {
                    std::vector<amova_fixture::Group> copies;
                    std::vector<amova_fixture::Alleles> alleles;
                    for (const amova_fixture::IndividualGroup& g : amova_fixture::individual_groups(one, groups)) {
                        copies.emplace_back();
                        for (const amova_fixture::IndividualPop& p : g) {
                            copies.back().emplace_back();
                            for (const amova_fixture::Individual& ind : p)
                                for (const amova_fixture::Alleles* a : {&ind.first, &ind.second}) {
                                    alleles.push_back(*a);
                                    copies.back().back().push_back(static_cast<int>(alleles.size()) - 1);
                                }
                        }
                    }
                    want = amova_fixture::textbook_amova(copies, [&](int a, int b) {
                               return delta2(alleles[a], alleles[b]);
                           }).phi_st;
                }
                EXPECT_NEAR(rows[l].fst, want, 1e-6 + 1e-5 * std::fabs(want)) << "locus " << l + 1;
            }
        }
    }
}

// The simulated loci are made side by side, each from a stream of its own:
// the side files, the section and the numbered messages of the log are the
// same bytes with 1, 2 and 4 threads, for every mutation model (stepwise,
// four-state single sites, a new allele per hit) and under the hierarchical
// model with individuals and missing alleles.
TEST(SelectionScan, TheSameResultsWithAnyNumberOfThreads) {
    Draws next(99u);
    std::vector<amova_fixture::GenotypeSample> individuals;
    for (int s = 0; s < 4; ++s)
        individuals.push_back({"pop" + std::to_string(s + 1), hierarchical_individuals(s, true, next)});
    std::string standard = microsat_project(12, false);
    standard.replace(standard.find("MICROSAT"), 8, "STANDARD");
    struct Case {
        const char* name;
        std::string text;
        int simulations;
        bool hierarchical;
        // Squared size differences: the null is fitted by pilots first.
        int distance = 0;
    };
    const Case cases[] = {
        {"microsatellites", microsat_project(12, false), 300, false},
        {"microsatellites by squared size differences", microsat_project(12, false), 100, false, 1},
        {"single sites", dna_sites_project(3, 12, 3, 2, false), 200, false},
        {"standard data", standard, 200, false},
        {"individuals in groups",
         amova_fixture::genotype_project(individuals, {{"pop1", "pop2"}, {"pop3", "pop4"}}), 100, true},
    };
    struct Outcome {
        std::string simulated, observed, section, messages;
    };
    int k = 5230;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome first;
        for (int threads : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            CaseDirectory dir(k++);
            parallel::set_thread_count(threads);
            ScanRun r(c.text, c.simulations);
            if (c.hierarchical) hierarchical_scan_of_individuals(r.project.Settings, 1);
            r.project.Settings.DistanceMethodAMOVA = c.distance;
            const std::string doc = r.run();
            parallel::set_thread_count(0);
            // The section after its anchor, which names the time of the run.
            const std::size_t start = doc.find("_fdist2_\"></A>");
            const std::size_t end = doc.find("These files can be used", start);
            ASSERT_NE(end, std::string::npos) << doc.substr(doc.find("DETECTION OF LOCI"));
            std::string messages;
            std::istringstream log(r.log());
            for (std::string line; std::getline(log, line);)
                if (line.find(" #[") != std::string::npos) messages += line + "\n";
            const Outcome o{read_file("t.res/fdist2_simOut.txt"), read_file("t.res/fdist2_ObsOut.txt"),
                            doc.substr(start, end - start), messages};
            EXPECT_EQ(count_lines(o.simulated), 1 + c.simulations);
            if (threads == 1) {
                first = o;
                continue;
            }
            EXPECT_EQ(o.simulated, first.simulated);
            EXPECT_EQ(o.observed, first.observed);
            EXPECT_TRUE(o.section == first.section) << o.section << "\n\n" << first.section;
            EXPECT_EQ(o.messages, first.messages);
        }
    }
}

namespace {

// Two groups of five samples of 10 diploid individuals at 12 microsatellite
// loci, phase unknown, no allele missing: sizes lean upward in the second
// group and in every other sample.
std::string two_groups_of_five(std::vector<amova_fixture::GenotypeSample>* kept = nullptr) {
    Draws next(2024u);
    std::vector<amova_fixture::GenotypeSample> samples;
    amova_fixture::Groups groups(2);
    for (int s = 0; s < 10; ++s) {
        amova_fixture::IndividualPop individuals;
        for (int i = 0; i < 10; ++i) {
            amova_fixture::Individual ind;
            for (amova_fixture::Alleles* copy : {&ind.first, &ind.second})
                for (int l = 0; l < 12; ++l) {
                    int size = 100 + 2 * static_cast<int>(next() % 4);
                    if (s >= 5 && next() % 3 == 0) size += 2;
                    if (s % 2 == 1 && next() % 4 == 0) size += 2;
                    copy->push_back(size);
                }
            individuals.push_back(ind);
        }
        const std::string name = "pop" + std::to_string(s + 1);
        samples.push_back({name, individuals});
        groups[s / 5].push_back(name);
    }
    if (kept) *kept = samples;
    return amova_fixture::genotype_project(samples, groups);
}

// The mean FST of the simulated loci of "fdist2_simOut.txt" weighted by
// their heterozygosity between samples, as the target weighs the observed
// loci, with its standard error (a ratio of two means, by the delta
// method), and the share of simulated loci with an FST other than 0.
struct NullMean {
    double mean = 0, se = 0, varying = 0;
};
NullMean weighted_null_mean(const SimulatedPairs& s) {
    double sum_h = 0, sum_hf = 0;
    int varying = 0;
    for (const auto& [het, fst] : s.pairs) {
        sum_h += het;
        sum_hf += het * fst;
        varying += fst != 0.0;
    }
    NullMean m;
    m.mean = sum_hf / sum_h;
    const double n = static_cast<double>(s.pairs.size());
    double squares = 0;
    for (const auto& [het, fst] : s.pairs)
        squares += het * het * (fst - m.mean) * (fst - m.mean);
    m.se = std::sqrt(squares * n / (n - 1)) / sum_h;
    m.varying = varying / n;
    return m;
}

} // namespace

// The hierarchical scan with the individual level took the FST of a
// simulated locus from a design that keeps none of its own (groups with
// individuals): every simulated locus had FST 0, and every observed locus
// lay beyond them ("2"). Simulated loci are now measured as the observed
// ones, by the FST of their samples in the whole, and every observed locus
// gets a P value. Under the island model the mean FST of the simulated
// loci, weighted by their heterozygosity as the target weighs the observed
// loci, is the target within four standard errors, under either model and
// at both levels.
TEST(SelectionScan, SimulatedLociAreMeasuredAsTheObservedOnesAtBothLevels) {
    const std::string text = two_groups_of_five();
    const int simulations = 400;
    int k = 5240;
    for (bool islands : {true, false}) {
        for (int individuals : {0, 1}) {
            SCOPED_TRACE(std::string(islands ? "island model, " : "hierarchical model, ") +
                         (individuals ? "individual level" : "gene copies"));
            CaseDirectory dir(k++);
            ScanRun r(text, simulations);
            hierarchical_scan_of_individuals(r.project.Settings, individuals);
            r.project.Settings.UseHierarchicalIslandModel = islands ? 0 : 1;
            const std::string doc = r.run();
            ASSERT_NE(doc.find(islands ? "Finite island model:" : "Hierarchical island model:"),
                      std::string::npos)
                << doc.substr(doc.find("DETECTION OF LOCI"));
            const SimulatedPairs simulated = simulated_pairs();
            ASSERT_EQ(simulated.pairs.size(), static_cast<std::size_t>(simulations));
            NullMean null = weighted_null_mean(simulated);
            EXPECT_GT(null.varying, 0.5);
            EXPECT_NEAR(null.mean, simulated.mean_fst, 4 * null.se);
            const std::vector<ObservedRow> rows = observed_rows();
            ASSERT_EQ(rows.size(), 12u);
            for (const ObservedRow& o : rows) {
                EXPECT_GE(o.p, 0.0) << "locus " << o.locus;
                EXPECT_LE(o.p, 1.0) << "locus " << o.locus;
            }
        }
    }
}

namespace {

// Samples of gene copies at 12 microsatellite loci, `per_group` samples in
// each of `groups` groups: sizes from 5 classes, one class up with
// probability pg x the group's number (from 0), and one more with
// probability ps in every other sample of a group.
std::vector<std::vector<amova_fixture::Alleles>> grouped_copies(int groups, int per_group, int copies, int pg,
                                                                int ps, unsigned seed) {
    Draws next(seed);
    std::vector<std::vector<amova_fixture::Alleles>> samples;
    for (int s = 0; s < groups * per_group; ++s) {
        samples.emplace_back();
        for (int c = 0; c < copies; ++c) {
            amova_fixture::Alleles sizes;
            for (int l = 0; l < 12; ++l) {
                int size = 100 + 2 * static_cast<int>(next() % 5);
                if (static_cast<int>(next() % 100) < pg) size += 4 * (s / per_group);
                if (s % 2 == 1 && static_cast<int>(next() % 100) < ps) size += 2;
                sizes.push_back(size);
            }
            samples.back().push_back(sizes);
        }
    }
    return samples;
}

amova_fixture::Groups group_names(int groups, int per_group) {
    amova_fixture::Groups names(static_cast<std::size_t>(groups));
    for (int s = 0; s < groups * per_group; ++s)
        names[static_cast<std::size_t>(s / per_group)].push_back("pop" + std::to_string(s + 1));
    return names;
}

// The copies as haplotypes of a sample each.
std::string haploid_project(const std::vector<std::vector<amova_fixture::Alleles>>& samples,
                            const amova_fixture::Groups& groups) {
    std::vector<amova_fixture::Sample> written;
    for (std::size_t s = 0; s < samples.size(); ++s) {
        written.push_back({"pop" + std::to_string(s + 1), {}});
        for (std::size_t c = 0; c < samples[s].size(); ++c) {
            std::string sizes;
            for (int size : samples[s][c])
                sizes += " " + std::to_string(size);
            written.back().haplotypes.push_back({"h" + std::to_string(s) + "_" + std::to_string(c), sizes, 1});
        }
    }
    return amova_fixture::project_text(written, groups, "MICROSAT", "WHITESPACE");
}

// The copies paired into diploid individuals of unknown phase.
std::string diploid_project(const std::vector<std::vector<amova_fixture::Alleles>>& samples,
                            const amova_fixture::Groups& groups) {
    std::vector<amova_fixture::GenotypeSample> written;
    for (std::size_t s = 0; s < samples.size(); ++s) {
        written.push_back({"pop" + std::to_string(s + 1), {}});
        for (std::size_t c = 0; c + 1 < samples[s].size(); c += 2)
            written.back().individuals.push_back({samples[s][c], samples[s][c + 1]});
    }
    return amova_fixture::genotype_project(written, groups);
}

} // namespace

// Under the hierarchical model, microsatellites compared by their different
// alleles: the mean FST of the simulated loci, weighted by their
// heterozygosity as the target weighs the observed loci, is the target
// within two standard errors, for haploid samples in 2 groups (4 simulated)
// and diploid individuals in 5, 10 demes a group. The rates solved from mean
// coalescence times alone left it 8 and 16 % below (0.0590 for 0.0638,
// 0.0804 for 0.0958): copies of one group that coalesce within it, the
// source of FCT, are often told apart by the mutations on the way where
// theta is high, so that the null made ordinary loci of high heterozygosity
// look differentiated.
TEST(SelectionScan, TheHierarchicalNullMeetsTheObservedMeanFst) {
    struct Design {
        const char* name;
        std::string text;
        bool genotypic;
        int groups;
    };
    const Design designs[] = {
        {"haploid, 2 groups of 5", haploid_project(grouped_copies(2, 5, 16, 70, 80, 31u), group_names(2, 5)),
         false, 4},
        {"diploid individuals, 5 groups of 2",
         diploid_project(grouped_copies(5, 2, 16, 80, 40, 32u), group_names(5, 2)), true, 5},
    };
    const int simulations = 2000;
    int k = 5260;
    for (const Design& d : designs) {
        SCOPED_TRACE(d.name);
        CaseDirectory dir(k++);
        ScanRun r(d.text, simulations);
        settings& s = r.project.Settings;
        s.UseHierarchicalIslandModel = 1;
        s.ProjectGenotypicData = d.genotypic;
        s.IncludeIndividualLevel = d.genotypic;
        s.NumberOfDemesForFDist2 = 10;
        s.NumberOfGroupsForFDist2 = d.groups;
        const std::string doc = r.run();
        ASSERT_NE(doc.find("Hierarchical island model:"), std::string::npos) << doc.substr(doc.find("DETECTION"));
        const SimulatedPairs simulated = simulated_pairs();
        ASSERT_EQ(simulated.pairs.size(), static_cast<std::size_t>(simulations));
        const NullMean null = weighted_null_mean(simulated);
        EXPECT_NEAR(null.mean, simulated.mean_fst, 2 * null.se);
    }
}

namespace {

// Samples of gene copies at 12 microsatellite loci, `per_group` samples in
// each of `groups` groups: each copy carries its sample's own size with
// probability `own` percent, else its group's with probability `in_group`
// percent, else one of the locus's 3 to 10 sizes at random.
std::vector<std::vector<amova_fixture::Alleles>> own_size_copies(int groups, int per_group, int copies, int own,
                                                                 int in_group, unsigned seed) {
    Draws next(seed);
    const int loci = 12;
    std::vector<int> sizes(loci), group_size(loci * groups), sample_size(loci * groups * per_group);
    for (int l = 0; l < loci; ++l) {
        sizes[l] = 3 + static_cast<int>(next() % 8);
        for (int g = 0; g < groups; ++g)
            group_size[l * groups + g] = static_cast<int>(next()) % sizes[l];
        for (int s = 0; s < groups * per_group; ++s)
            sample_size[l * groups * per_group + s] = static_cast<int>(next()) % sizes[l];
    }
    std::vector<std::vector<amova_fixture::Alleles>> samples;
    for (int s = 0; s < groups * per_group; ++s) {
        samples.emplace_back();
        for (int c = 0; c < copies; ++c) {
            amova_fixture::Alleles alleles;
            for (int l = 0; l < loci; ++l) {
                const int u = static_cast<int>(next() % 100);
                int k;
                if (u < own)
                    k = sample_size[l * groups * per_group + s];
                else if (u < own + in_group)
                    k = group_size[l * groups + s / per_group];
                else
                    k = static_cast<int>(next()) % sizes[l];
                alleles.push_back(100 + 2 * k);
            }
            samples.back().push_back(alleles);
        }
    }
    return samples;
}

// A scan's null for a design: its simulated loci's weighted mean FST with
// its standard error, and the target.
struct NullDesign {
    const char* name;
    std::string text;
    int simulations;
    int demes;
    // Groups of the hierarchical model; 0 for the island model.
    int groups;
    // DistanceMethodAMOVA: 0 the number of different alleles, 1 squared
    // size differences.
    int distance;
};

// The null of each design meets its target: the simulated loci's weighted
// mean FST is the observed one within two standard errors. Loci compared
// by squared size differences are simulated with the F-statistics a pilot
// of at least 2000 loci (and as many as the null's) fitted them to: the
// pilot's own error adds to the null's.
void expect_nulls_meet_their_targets(const std::vector<NullDesign>& designs, int first_directory) {
    int k = first_directory;
    for (const NullDesign& d : designs) {
        SCOPED_TRACE(d.name);
        CaseDirectory dir(k++);
        ScanRun r(d.text, d.simulations);
        settings& s = r.project.Settings;
        s.UseHierarchicalIslandModel = d.groups > 0;
        s.NumberOfDemesForFDist2 = d.demes;
        s.NumberOfGroupsForFDist2 = d.groups;
        s.DistanceMethodAMOVA = d.distance;
        const std::string doc = r.run();
        ASSERT_NE(doc.find(d.groups > 0 ? "Hierarchical island model:" : "Finite island model:"), std::string::npos)
            << doc.substr(doc.find("DETECTION"));
        const SimulatedPairs simulated = simulated_pairs();
        ASSERT_EQ(simulated.pairs.size(), static_cast<std::size_t>(d.simulations));
        const NullMean null = weighted_null_mean(simulated);
        const double pilot = d.distance ? std::max(d.simulations, 2000) : INFINITY;
        EXPECT_NEAR(null.mean, simulated.mean_fst, 2 * null.se * std::sqrt(1 + d.simulations / pilot))
            << "target " << simulated.mean_fst;
    }
}

} // namespace

// Under the island model, loci compared by the identity of their alleles:
// the mean FST of the simulated loci, weighted by their heterozygosity as
// the target weighs the observed loci, is the target within two standard
// errors, with 10 and 100 demes, for microsatellites and standard data. The
// rate solved from mean coalescence times alone left it 4 to 6 % below
// (0.1192 for 0.1269 with 10 demes, 0.2053 for 0.2172 with 100, 0.1697 for
// 0.1765 for standard data): copies of one deme that coalesce there are
// often told apart by the mutations on the way where theta is high, so
// that the null made ordinary loci of high heterozygosity look
// differentiated.
TEST(SelectionScan, TheIslandNullMeetsTheObservedMeanFst) {
    auto standard = [](const std::vector<std::vector<amova_fixture::Alleles>>& copies) {
        std::string text = haploid_project(copies, group_names(1, static_cast<int>(copies.size())));
        return text.replace(text.find("DataType=MICROSAT"), 17, "DataType=STANDARD");
    };
    expect_nulls_meet_their_targets(
        {{"microsatellites, 10 demes", haploid_project(own_size_copies(1, 8, 10, 40, 0, 41u), group_names(1, 8)),
          2000, 10, 0, 0},
         {"microsatellites, FST about 0.2, 100 demes",
          haploid_project(own_size_copies(1, 8, 10, 50, 0, 42u), group_names(1, 8)), 4000, 100, 0, 0},
         {"standard data, 10 demes", standard(own_size_copies(1, 8, 10, 40, 0, 43u)), 2000, 10, 0, 0}},
        5280);
}

// Microsatellites compared by their squared size differences: the null's
// weighted mean FST is the target, under the island model with 10 and 100
// demes and under the hierarchical model. Simulated at the observed means,
// samples of 4 gene copies gave weighted means 13 to 19 % above them
// (0.153 for 0.133 and 0.250 for 0.221 under the island model, 0.242 for
// 0.203 under the hierarchical model): the weight HetWP / (1 - FST) rises
// with a locus's own FST, and squared sizes spread the loci's FSTs widely,
// so that the null made loci of high FST look ordinary.
TEST(SelectionScan, TheNullOfSquaredSizeDifferencesMeetsTheObservedMeanFst) {
    std::vector<NullDesign> designs = {
        {"island model, 8 samples of 4, 10 demes",
         haploid_project(own_size_copies(1, 8, 4, 34, 0, 44u), group_names(1, 8)), 3000, 10, 0, 1},
        {"island model, 8 samples of 4, 100 demes",
         haploid_project(own_size_copies(1, 8, 4, 34, 0, 45u), group_names(1, 8)), 3000, 100, 0, 1},
        {"hierarchical model, 3 groups of 2 samples of 4, 10 demes in each of 3 groups",
         haploid_project(own_size_copies(3, 2, 4, 20, 30, 46u), group_names(3, 2)), 3000, 10, 3, 1}};
#ifdef QEL_SANITIZED_BUILD
    designs.resize(1);
    expect_nulls_meet_their_targets(designs, 5290);
    GTEST_SKIP() << "the first design only: each takes most of a minute under the sanitizers, and the optimised "
                    "build checks all three";
#else
    expect_nulls_meet_their_targets(designs, 5290);
#endif
}

// Squared size differences: the two pilots that fit the null (1000 and 2000
// loci for 100 simulations) are counted in the run's work, so that the
// progress reaches its end with the scan's last step and not before, and
// the console says what it simulates meanwhile; the log gives each pilot's
// weighted mean FST and the FST taken next, the observed mean over the
// pilot's times the FST it was simulated with.
TEST(SelectionScan, ThePilotsOfSquaredSizeDifferencesAreCountedAndLogged) {
    struct Restore {
        ~Restore() { settings::terminate_requested = kept; }
        bool (*kept)() = settings::terminate_requested;
    } restore;
    static double highest, last;
    static bool fitting;
    highest = last = 0.0;
    fitting = false;
    settings::terminate_requested = [] {
        last = settings::global_work_done / settings::global_work_to_do;
        highest = std::max(highest, last);
        fitting = fitting || settings::message_copy().find("simulations fitting the model done") != std::string::npos;
        return false;
    };
    ScanRun r(microsat_project(12, false), 100);
    r.project.Settings.DistanceMethodAMOVA = 1;
    r.run();
    EXPECT_LE(highest, 1.0 + 1e-9);
    EXPECT_GT(last, 0.99);
    EXPECT_TRUE(fitting);

    const double target = simulated_pairs().mean_fst;
    const std::string log = r.log();
    double simulated_with = target;
    for (const char* round : {"\t1000 loci simulated with FST = ", "\t2000 loci simulated with FST = "}) {
        SCOPED_TRACE(round);
        const std::size_t at = log.find(round);
        ASSERT_NE(at, std::string::npos) << log;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        const std::vector<double> values = numbers_in(line.substr(std::string(round).size() - 1));
        ASSERT_EQ(values.size(), 3u) << line;
        EXPECT_NEAR(values[0], simulated_with, 1e-5);
        EXPECT_NEAR(values[2], values[0] * target / values[1], 2e-5);
        simulated_with = values[2];
    }
    EXPECT_LT(log.find(": the next loci are simulated with FST = "),
              log.find(": the null loci are simulated with FST = "));
}

namespace {

struct Means {
    double fst, fct;
};
// The heterozygosity-weighted mean FST and FCT of samples of gene copies at
// 12 loci, `per_group` samples a group, by the textbook analysis of each
// locus with the number of different alleles as the distance: the weight of
// a locus is Nei's unbiased gene diversity within samples, weighted by
// sample size, over 1 - FST.
Means textbook_means(const std::vector<std::vector<amova_fixture::Alleles>>& copies, int per_group) {
    double sum_h = 0, sum_fh = 0, sum_ch = 0;
    double total = 0;
    for (const auto& sample : copies)
        total += static_cast<double>(sample.size());
    for (int l = 0; l < 12; ++l) {
        std::vector<amova_fixture::Group> layout(copies.size() / static_cast<std::size_t>(per_group));
        std::vector<int> sizes;
        double weighted_het = 0;
        for (std::size_t s = 0; s < copies.size(); ++s) {
            layout[s / static_cast<std::size_t>(per_group)].emplace_back();
            std::map<int, int> counts;
            for (const amova_fixture::Alleles& c : copies[s]) {
                sizes.push_back(c[static_cast<std::size_t>(l)]);
                layout[s / static_cast<std::size_t>(per_group)].back().push_back(static_cast<int>(sizes.size()) - 1);
                ++counts[c[static_cast<std::size_t>(l)]];
            }
            const double n = static_cast<double>(copies[s].size());
            double homozygosity = 0;
            for (const auto& [size, count] : counts)
                homozygosity += (count / n) * (count / n);
            weighted_het += n * (1 - homozygosity) * n / (n - 1);
        }
        const amova_fixture::Textbook t = amova_fixture::textbook_amova(
            layout, [&](int a, int b) { return sizes[a] != sizes[b] ? 1.0 : 0.0; });
        const double het_between = weighted_het / total / (1 - t.phi_st);
        sum_h += het_between;
        sum_fh += t.phi_st * het_between;
        sum_ch += t.phi_ct * het_between;
    }
    return {sum_fh / sum_h, sum_ch / sum_h};
}

// The hierarchical model's migration rate within groups for FST and FCT
// (a demes in each of g groups of 1000 gene copies), from the mean
// coalescence times of two copies of one deme, T0 = a g, of two demes of a
// group, T1 = T0 / (1 - FSC), and of two groups, T2 = T0 / (1 - FST): the
// rates of a copy's moves within its group (W) and to another group (B)
// give T1 - T0 = g / (2W/(a-1) + 2B/a) and T2 - T0 - (a-1)(T1 - T0)/a =
// (g-1)/2B.
double rate_within_groups(double fst, double fct, double a, double g) {
    const double T0 = a * g, T1 = T0 * (1 - fct) / (1 - fst), T2 = T0 / (1 - fst);
    const double twice_B = (g - 1) / (T2 - T0 - (a - 1) * (T1 - T0) / a);
    const double twice_W = (a - 1) * (g / (T1 - T0) - twice_B / a);
    return twice_W / 2000;
}

// The three means a hierarchical refusal gives, "mean FST of the loci ...,
// is F, their mean FCT C, so that FSC = ... is S", each to 6 decimals, within
// the rounding of 6 decimals of the textbook means.
void expect_means_to_six_decimals(const std::string& line, const Means& means) {
    static const std::regex six(
        R"(, is (-?\d+\.\d{6}), their mean FCT (-?\d+\.\d{6}), so that FSC = 1 - \(1 - FST\) )"
        R"(/ \(1 - FCT\) is (-?\d+\.\d{6})\. )");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, six)) << line;
    EXPECT_NEAR(std::stod(m[1]), means.fst, 6e-7);
    EXPECT_NEAR(std::stod(m[2]), means.fct, 6e-7);
    EXPECT_NEAR(std::stod(m[3]), 1 - (1 - means.fst) / (1 - means.fct), 6e-7);
}
} // namespace

// Hierarchical scans that cannot be made say why, in the section and the
// log, with the mean FST, FCT and FSC to 6 decimals (checked against the
// textbook analysis of each locus, weighted by its heterozygosity between
// samples): groups that differ less than random samples of one population
// (FCT below 0), samples of a group that do (FSC below 0), an FSC too small
// for a migration rate; and groups of one sample each, which the finite
// island model scans.
TEST(SelectionScan, AHierarchicalScanThatCannotRunNamesItsCause) {
    const std::string cannot =
        "\tObserved F-statistics lead to invalid migration rates. Coalescent simulations "
        "cannot be performed.\n";
    {
        SCOPED_TRACE("FCT below 0");
        CaseDirectory dir(5274);
        // Two groups of two samples of their own sizes; the second group
        // repeats the first.
        std::vector<std::vector<amova_fixture::Alleles>> copies = own_size_copies(2, 2, 20, 50, 0, 34u);
        copies[2] = copies[0];
        copies[3] = copies[1];
        const Means means = textbook_means(copies, 2);
        ASSERT_GT(means.fst, 0.0);
        ASSERT_LT(means.fct, 0.0);
        ScanRun r(haploid_project(copies, group_names(2, 2)), 50);
        r.project.Settings.UseHierarchicalIslandModel = 1;
        const std::string doc = r.run();
        const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));
        const std::string cause =
            "\tThe mean FST of the loci, weighted by their heterozygosity between samples, is ";
        const std::size_t at = section.find(cause);
        ASSERT_NE(at, std::string::npos) << section;
        const std::string line = section.substr(at, section.find('\n', at) + 1 - at);
        expect_means_to_six_decimals(line, means);
        EXPECT_NE(line.find(". The hierarchical island model needs FCT above 0 and below 1 for its migration "
                            "between groups; the finite island model (UseHierarchicalIslandModel=0) needs no "
                            "FCT.\n"),
                  std::string::npos)
            << line;
        EXPECT_NE(section.find(cannot +
                               "Perform a simple AMOVA to check that all F-statistics are within the "
                               "interval ]0..1[\n" +
                               line),
                  std::string::npos)
            << section;
        EXPECT_NE(r.log().find(line), std::string::npos);
        EXPECT_TRUE(scan_warned(r.log())) << r.log();
        EXPECT_FALSE(std::filesystem::exists("t.res/fdist2_simOut.txt"));
    }
    {
        SCOPED_TRACE("FSC below 0");
        CaseDirectory dir(5270);
        // Two groups of two samples; the samples of the first group are one.
        std::vector<std::vector<amova_fixture::Alleles>> copies = grouped_copies(2, 2, 20, 60, 0, 33u);
        copies[1] = copies[0];
        const amova_fixture::Groups groups = group_names(2, 2);
        ScanRun r(haploid_project(copies, groups), 50);
        r.project.Settings.UseHierarchicalIslandModel = 1;
        const std::string doc = r.run();
        const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));

        const Means means = textbook_means(copies, 2);
        ASSERT_GT(means.fst, 0.0);
        ASSERT_GT(means.fct, means.fst);
        const std::string cause =
            "\tThe samples of a group differ no more than random samples of one population: "
            "the mean FST of the loci, weighted by their heterozygosity between samples, is ";
        const std::size_t at = section.find(cause);
        ASSERT_NE(at, std::string::npos) << section;
        const std::string line = section.substr(at, section.find('\n', at) + 1 - at);
        expect_means_to_six_decimals(line, means);
        EXPECT_NE(
            line.find(
                ". The hierarchical island model needs FSC above 0 for its migration within groups; the "
                "finite island model (UseHierarchicalIslandModel=0) needs no FSC.\n"),
            std::string::npos)
            << line;
        EXPECT_NE(section.find(cannot + line), std::string::npos);
        EXPECT_NE(r.log().find(line), std::string::npos);
        EXPECT_TRUE(scan_warned(r.log())) << r.log();
        // Refused before any simulation.
        EXPECT_FALSE(std::filesystem::exists("t.res/fdist2_simOut.txt"));
    }
    {
        // The engineer's case: FST 0.128811, FCT 0.128754, FSC 0.000066.
        SCOPED_TRACE("FSC above 0 but too small for a migration rate within groups");
        CaseDirectory dir(5273);
        // Two groups of two samples of 20 copies; the second sample of each
        // group repeats the first, then takes one copy of a new size after
        // another, locus by locus, until the mean FSC is above 0.
        std::vector<std::vector<amova_fixture::Alleles>> copies = grouped_copies(2, 2, 20, 60, 0, 33u);
        copies[1] = copies[0];
        copies[3] = copies[2];
        Means means = textbook_means(copies, 2);
        for (int step = 0; step < 480 && 1 - (1 - means.fst) / (1 - means.fct) <= 0; ++step) {
            const std::size_t sample = step % 2 ? 3 : 1;
            copies[sample][static_cast<std::size_t>(step / 24 % 20)][static_cast<std::size_t>(step / 2 % 12)] += 1;
            means = textbook_means(copies, 2);
        }
        const double fsc = 1 - (1 - means.fst) / (1 - means.fct);
        ASSERT_GT(fsc, 0.0);
        // 20 demes in each of 10 groups, as the scan takes them here.
        const double m_within = rate_within_groups(means.fst, means.fct, 20, 10);
        ASSERT_GT(m_within, 1.0) << fsc;
        ScanRun r(haploid_project(copies, group_names(2, 2)), 50);
        r.project.Settings.UseHierarchicalIslandModel = 1;
        const std::string doc = r.run();
        const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));
        const std::string cause = "\tThe mean FST of the loci, weighted by their heterozygosity between samples, is ";
        const std::size_t at = section.find(std::string("\tObserved F-statistics lead to invalid migration rates. "
                                                        "Coalescent simulations cannot be performed.\n") +
                                            cause);
        ASSERT_NE(at, std::string::npos) << section;
        const std::string line = section.substr(at, section.find('\n', section.find(cause, at)) - at);
        const std::vector<double> values = numbers_in(line.substr(line.find(cause)));
        // FST, FCT, the 1s of the formula, FSC, the groups, the demes, the
        // deme size, the rate, the 0 and 1 of the interval, the key's 0.
        ASSERT_EQ(values.size(), 13u) << line;
        expect_means_to_six_decimals(line, means);
        EXPECT_EQ(values[6], 10);
        EXPECT_EQ(values[7], 20);
        EXPECT_NEAR(values[9], m_within, 0.005 * m_within);
        EXPECT_NE(line.find("The samples of a group differ so little that the hierarchical island model of 10 groups "
                            "of 20 demes of 1000 gene copies would need a migration rate within groups of "),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(" per generation; a migration rate must lie above 0 and below 1. The finite island "
                            "model (UseHierarchicalIslandModel=0) needs no FSC."),
                  std::string::npos)
            << line;
        EXPECT_NE(r.log().find(line.substr(line.find(cause))), std::string::npos);
        EXPECT_TRUE(scan_warned(r.log())) << r.log();
        // Refused before any simulation.
        EXPECT_FALSE(std::filesystem::exists("t.res/fdist2_simOut.txt"));
    }
    {
        SCOPED_TRACE("one sample per group");
        const std::string cause =
            "\tEvery group of the genetic structure holds a single sample: the analysis of variance cannot tell "
            "the differences between the samples of a group (FSC) from those between groups (FCT), and the loci "
            "have no F-statistics for the hierarchical island model. The finite island model "
            "(UseHierarchicalIslandModel=0) scans these samples as one group.\n";
        for (int hierarchical : {1, 0}) {
            CaseDirectory dir(5271 + hierarchical);
            ScanRun r(microsat_project(12, true), 50);
            r.project.Settings.UseHierarchicalIslandModel = hierarchical;
            const std::string doc = r.run();
            const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));
            if (!hierarchical) {
                EXPECT_NE(section.find("Finite island model:"), std::string::npos) << section;
                continue;
            }
            EXPECT_NE(section.find(cause), std::string::npos) << section;
            EXPECT_EQ(section.find("The mean FST of the loci"), std::string::npos);
            EXPECT_NE(r.log().find(cause), std::string::npos);
            // After the warnings of the analysis of variance that refused
            // the groups.
            EXPECT_NE(r.log().find("] from function \"Project::detectSelectedLociFromFSTHetComparison()\" : "
                                   "invalid data or output\n"),
                      std::string::npos)
                << r.log();
        }
    }
}

// Simulated loci whose heterozygosities all lie below those of the observed
// loci test nothing: no locus has a P value. Under either model the column
// shows the mark its head explains ("2"), never a number read as a P value
// (the hierarchical model printed 2.00000000e+00), and the quantile beside
// it "N.A." (it printed 0.00000000e+00); the section and the log say that no
// locus could be tested, the log with a warning.
TEST(SelectionScan, NoLocusTestableIsSaidAndNoMarkReadsAsAPValue) {
    const std::string text = two_groups_of_five();
    int k = 5250;
    for (bool islands : {true, false}) {
        SCOPED_TRACE(islands ? "island model" : "hierarchical model");
        CaseDirectory dir(k++);
        ScanRun r(text, 100);
        hierarchical_scan_of_individuals(r.project.Settings, 1);
        r.project.Settings.UseHierarchicalIslandModel = islands ? 0 : 1;
        r.project.Settings.TargetHetLowBound = 0.0;
        r.project.Settings.TargetHetHighBound = 0.02;
        const std::string doc = r.run();
        const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));
        const SimulatedPairs simulated = simulated_pairs();
        double largest = 0;
        for (const auto& [het, fst] : simulated.pairs)
            largest = std::max(largest, het);
        const std::vector<ObservedRow> rows = observed_rows();
        ASSERT_EQ(rows.size(), 12u);
        for (const ObservedRow& o : rows) {
            ASSERT_GT(o.het, largest) << "locus " << o.locus;
            EXPECT_EQ(o.p, 2.0);
            // The row of the document: locus (width 8), HetBP and FST (15
            // each), then the mark (20).
            std::ostringstream locus;
            locus << "\n" << std::setw(8) << o.locus << " ";
            const std::size_t row = section.find(locus.str());
            ASSERT_NE(row, std::string::npos) << locus.str() << "\n" << section;
            EXPECT_EQ(section.substr(row + 1 + 38, 40), std::string(19, ' ') + "2" + std::string(16, ' ') + "N.A.")
                << section.substr(row, 80);
        }
        const std::string note =
            "\tNo locus could be tested: none of the 12 polymorphic loci has a P value: 12 "
            "whose heterozygosity between samples lies above that of every simulated "
            "locus (that of the simulated loci lies from ";
        EXPECT_NE(section.find(note), std::string::npos) << section;
        EXPECT_NE(r.log().find(note), std::string::npos);
        EXPECT_TRUE(scan_warned(r.log())) << r.log();
    }
}

// Ten loci whose three samples have the same gene copies (FST below 0) and
// two loci fixed for different alleles: the simulations have no migration
// rate to fit. The section keeps the texts of the refusal, names the cause
// (the heterozygosity-weighted mean FST of the ordinary loci, computed here
// from the textbook analysis of each locus), still lists the fixed loci, and
// the log has the refusal with a warning before the scan's closing line.
TEST(SelectionScan, AScanThatCannotRunSaysWhyAndListsTheFixedLoci) {
    std::istringstream in(microsat_project(10, false, true));
    std::string text, line;
    std::vector<std::vector<int>> first_sample;
    while (std::getline(in, line)) {
        if (line.rfind("h", 0) == 0) {
            std::istringstream fields(line);
            std::string id;
            int count;
            fields >> id >> count;
            std::vector<int> sizes;
            for (int a; fields >> a;)
                sizes.push_back(a);
            const int s = line[1] - '0';
            if (s == 0) first_sample.push_back(sizes);
            // Every sample holds the gene copies of the first one.
            sizes = first_sample[std::stoi(id.substr(3))];
            line = id + " 1";
            for (int a : sizes)
                line += " " + std::to_string(a);
            // Locus 11: the first sample apart; locus 12: the third.
            line += std::string(s == 0 ? " 100" : " 120") + (s == 2 ? " 130" : " 100");
        }
        text += line + "\n";
    }
    ScanRun r(text, 100);
    const std::string doc = r.run();
    const std::string section = doc.substr(doc.find("DETECTION OF LOCI"));

    // The ten ordinary loci, each alone: three samples of the same 20 copies.
    double sum_fh = 0, sum_h = 0;
    for (int l = 0; l < 10; ++l) {
        std::vector<amova_fixture::Group> copies(1);
        std::vector<int> sizes;
        for (int s = 0; s < 3; ++s) {
            copies[0].emplace_back();
            for (const std::vector<int>& c : first_sample) {
                sizes.push_back(c[l]);
                copies[0].back().push_back(static_cast<int>(sizes.size()) - 1);
            }
        }
        const double fst = amova_fixture::textbook_amova(copies, [&](int a, int b) {
                               return sizes[a] != sizes[b] ? 1.0 : 0.0;
                           }).phi_st;
        ASSERT_LT(fst, 0.0);
        // Nei's unbiased gene diversity of one sample, the same in all three.
        std::map<int, int> counts;
        for (const std::vector<int>& c : first_sample)
            ++counts[c[l]];
        const double n = static_cast<double>(first_sample.size());
        double homozygosity = 0;
        for (const auto& [size, count] : counts)
            homozygosity += (count / n) * (count / n);
        const double het_between = (1 - homozygosity) * n / (n - 1) / (1 - fst);
        sum_fh += fst * het_between;
        sum_h += het_between;
    }
    const std::string refusal =
        "\tObserved F-statistics lead to invalid migration rates. Coalescent simulations cannot be "
        "performed.\n"
        "Perform a simple AMOVA to check that all F-statistics are within the interval ]0..1[\n"
        "\tThe mean FST of the loci other than those with FST = 1, weighted by their heterozygosity between "
        "samples, is ";
    const std::size_t at = section.find(refusal);
    ASSERT_NE(at, std::string::npos) << section;
    EXPECT_NEAR(std::stod(section.substr(at + refusal.size())), sum_fh / sum_h, 6e-6);
    const std::string rest =
        ": the simulations need it above 0 and below 1.\n"
        "Loci with FST = 1 (samples fixed for different alleles): 11 12\n"
        "Without the simulations they have no P value, but their samples differ as much as "
        "samples can.\n";
    EXPECT_NE(section.find(rest, at), std::string::npos) << section;
    EXPECT_NE(r.log().find(refusal), std::string::npos);
    EXPECT_NE(r.log().find(rest), std::string::npos) << r.log();
    EXPECT_TRUE(scan_warned(r.log())) << r.log();
    EXPECT_FALSE(std::filesystem::exists("t.res/fdist2_ObsOut.txt"));
}

// A stop asked while a simulated locus is measured (the first progress
// report after the one that counts the simulations) ends the scan there:
// the measurement cut short is no fault of the data, and no error is
// reported, for it nor for the loci after it.
TEST(SelectionScan, AStopDuringTheSimulationsReportsNoError) {
    struct Restore {
        ~Restore() { settings::terminate_requested = kept; }
        bool (*kept)() = settings::terminate_requested;
    } restore;
    static int reports_since_count;
    reports_since_count = -1;
    settings::terminate_requested = [] {
        if (reports_since_count < 0 && settings::message_copy().find("simulations done") != std::string::npos)
            reports_since_count = 0;
        return reports_since_count >= 0 && ++reports_since_count > 1;
    };
    ScanRun r(microsat_project(12, true), 1000000);
    const std::string doc = r.run();
    ASSERT_GT(reports_since_count, 1) << "the scan stopped before its simulations";
    EXPECT_NE(doc.find(settings::stop_marker), std::string::npos);
    EXPECT_EQ(doc.find("No. of coalescent simulations performed"), std::string::npos);
    const std::string log = r.log();
    EXPECT_NE(log.find("Process stopped by user"), std::string::npos) << log;
    const auto error = log.find("#[ERROR");
    EXPECT_EQ(error, std::string::npos) << log.substr(error == std::string::npos ? 0 : error, 400);
}

namespace {
// Four samples of a 12-site DNA fragment in one group, the third holding
// `copies` gene copies of one haplotype beside 7 others.
std::string dna_project_with_a_large_sample(int64_t copies) {
    const std::string big = std::to_string(copies + 7);
    return "[Profile]\nTitle=\"large\"\nNbSamples=4\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
           "MissingData='?'\nFrequency=ABS\n[Data]\n[[HaplotypeDefinition]]\nHaplListName=\"h\"\nHaplList={\n"
           "h1 ACGTTAGCCTAG\nh2 ACGTTAGCCTAA\nh3 ACGTCAGCCTAA\nh4 ACGTCAGGCTTA\nh5 GCGTCAGGCTTA\n"
           "h6 ACGTCTGGCTTA\n}\n[[Samples]]\n"
           "SampleName=\"bay\"\nSampleSize=10\nSampleData={\nh1 5\nh2 3\nh3 2\n}\n"
           "SampleName=\"cape\"\nSampleSize=8\nSampleData={\nh1 3\nh2 4\nh4 1\n}\n"
           "SampleName=\"reef\"\nSampleSize=" + big + "\nSampleData={\nh3 " + std::to_string(copies) +
           "\nh4 4\nh5 3\n}\n"
           "SampleName=\"cove\"\nSampleSize=7\nSampleData={\nh4 3\nh5 2\nh6 2\n}\n"
           "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"bay\"\n\"cape\"\n\"reef\"\n\"cove\"\n}\n";
}
} // namespace

// A sample of 100,006 gene copies: its deme starts with 5e9 pairs of
// lineages, far beyond an int. The scan runs through, and the genealogies it
// draws its loci from coalesce at the rates of those pairs.
TEST(SelectionScan, ASampleOfAHundredThousandCopiesIsSimulatedAtItsPairRates) {
    const int copies = 100006;
    const std::string text = dna_project_with_a_large_sample(copies - 7);
    {
        ScanRun r(text, 10);
        const std::string doc = r.run();
        EXPECT_NE(doc.find("--------------------\nFinite island model:\n--------------------\n"
                           "No. of simulated demes:             20\n"
                           "No. of coalescent simulations performed:       10\n\n"),
                  std::string::npos)
            << doc.substr(doc.find("DETECTION OF LOCI"));
        EXPECT_EQ(count_lines(read_file("t.res/fdist2_simOut.txt")), 1 + 10);
        EXPECT_EQ(r.log().find("#[ERROR"), std::string::npos) << r.log();
    }
    // The island-model genealogies of the samples as read: the first
    // thousand events are coalescences in the large sample's deme (its
    // lineages move at a total rate of some 1e5 against 5e9 for their pairs).
    ReadProject read(text);
    ASSERT_EQ(read.result, 1);
    const Samples& observed = *read.project.samples;
    initialize_ran3(-31);
    Samples simulated;
    Haplo_DB list;
    ASSERT_GE(Project::simulateSample(simulated, list, &read.project.alleles, 1.0, 1, FOUR_STATE, 0.0, 1.0, 1.0,
                                      1.0 / 3.0, 0, 0.5, observed, 20, false),
              0);
    const TTree& tree = simulated.tree;
    ASSERT_EQ(tree.num_tips, 10 + 8 + copies + 7);
    const int events = 1000;
    EXPECT_NEAR(scaled_waiting_times(tree, copies, events), events, 5 * std::sqrt(events));
    // Every simulated sample holds its observed number of copies.
    ASSERT_EQ(simulated.samples.count, 4);
    for (int j = 0; j < 4; ++j) {
        int sum = 0;
        const Population& sample = *simulated.samples.table[j];
        for (int e = 0; e < sample.haplotypes.count; ++e)
            sum += sample.haplotypes.table[e]->count;
        EXPECT_EQ(sum, static_cast<int>(observed.samples.table[j]->sample_size)) << j;
    }
    list.definitions.Flush();
}

// Two samples of the largest size sharing most alleles: their pooled copies
// (4,294,967,293 of some alleles) pass what a square in 64 bits holds. The
// scan measures them and refuses, as the AMOVA cannot take such samples.
TEST(SelectionScan, SamplesOfTheLargestSizeAreRefusedWithoutOverflow) {
    const std::string text =
        "[Profile]\nTitle=\"largest\"\nNbSamples=2\nDataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\n"
        "MissingData='?'\nFrequency=ABS\n[Data]\n[[HaplotypeDefinition]]\nHaplListName=\"h\"\nHaplList={\n"
        "h1 ACGTTAGCCTAG\nh2 ACGTTAGCCTAA\nh3 ACGTCAGCCTAG\n}\n[[Samples]]\n"
        "SampleName=\"A\"\nSampleSize=2147483647\nSampleData={\nh1 2147483646\nh3 1\n}\n"
        "SampleName=\"B\"\nSampleSize=2147483647\nSampleData={\nh2 2147483647\n}\n"
        "[[Structure]]\nStructureName=\"one\"\nNbGroups=1\nGroup={\n\"A\"\n\"B\"\n}\n";
    ScanRun r(text, 10);
    const std::string doc = r.run();
    EXPECT_NE(doc.find("\tObserved F-statistics lead to invalid migration rates. Coalescent simulations cannot "
                       "be performed.\n"),
              std::string::npos)
        << doc;
    EXPECT_TRUE(scan_warned(r.log())) << r.log();
    EXPECT_FALSE(std::filesystem::exists("t.res/fdist2_simOut.txt"));
}

// A stop asked while the P values of the observed loci are computed (after
// the ninth, seen at the tenth) cuts "fdist2_ObsOut.txt" short: it is
// removed, and a line of the log says so, while the file of simulated
// loci, written whole before, stays.
TEST(SelectionScan, AStopInTheTableOfLociRemovesItsCutFile) {
    struct Restore {
        ~Restore() { settings::terminate_requested = kept; }
        bool (*kept)() = settings::terminate_requested;
    } restore;
    settings::terminate_requested = [] {
        return settings::message_copy().find("Calculating pValue of 9/12 locus") != std::string::npos;
    };
    ScanRun r(microsat_project(12, true), 200);
    const std::string doc = r.run();
    EXPECT_NE(doc.find(settings::stop_marker), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("t.res/fdist2_ObsOut.txt"));
    EXPECT_EQ(read_lines("t.res/fdist2_simOut.txt").size(), 201u);
    const std::string log = r.log();
    const std::string said =
        "\nThe run was stopped while \"" +
        working_dir() +
        "t.res/fdist2_ObsOut.txt\" was written, after the rows of 9 of its 12 loci: the file "
        "was removed\n";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    const auto error = log.find("#[ERROR");
    EXPECT_EQ(error, std::string::npos) << log.substr(error == std::string::npos ? 0 : error, 400);
}

namespace {

// A small coalescent simulator of the test's own, for data that owe nothing
// to the engine: haploid samples of `copies` gene copies from `samples`
// demes of a finite island model of `demes` demes, infinite alleles, with a
// random generator of its own (splitmix64). Time runs in units in which two
// lineages of one deme coalesce at rate 1; a lineage moves at rate
// `migration` to one of the other demes and mutates at rate theta / 2.
// Looking back in time, a mutation ends the lineage it hits: its gene copies
// carry an allele of their own. The last lineage left carries the ancestral
// allele.
class IslandCoalescent {
  public:
    IslandCoalescent(int demes, int samples, int copies, double migration, uint64_t seed)
        : demes_(demes), samples_(samples), copies_(copies), migration_(migration), state_(seed) {}

    // The allele of every gene copy, sample after sample, at a locus of
    // mutation rate theta.
    std::vector<int> locus(double theta) {
        struct Lineage {
            int deme;
            std::vector<int> copies;
        };
        std::vector<Lineage> lineages;
        for (int s = 0; s < samples_; ++s)
            for (int c = 0; c < copies_; ++c)
                lineages.push_back({s, {s * copies_ + c}});
        std::vector<int> allele(static_cast<std::size_t>(samples_ * copies_), 0);
        int next_allele = 1;
        std::vector<double> pairs(static_cast<std::size_t>(demes_));
        while (lineages.size() > 1) {
            std::vector<double> in_deme(static_cast<std::size_t>(demes_), 0.0);
            for (const Lineage& l : lineages)
                in_deme[static_cast<std::size_t>(l.deme)] += 1;
            double coalescences = 0;
            for (int d = 0; d < demes_; ++d)
                coalescences += pairs[d] = in_deme[d] * (in_deme[d] - 1) / 2;
            const double k = static_cast<double>(lineages.size());
            const double mutations = theta / 2 * k, moves = migration_ * k;
            double u = uniform() * (mutations + moves + coalescences);
            if (u < mutations) {
                const auto hit = lineages.begin() + static_cast<std::ptrdiff_t>(pick(lineages.size()));
                for (int c : hit->copies)
                    allele[static_cast<std::size_t>(c)] = next_allele;
                ++next_allele;
                lineages.erase(hit);
            } else if (u < mutations + moves) {
                Lineage& l = lineages[pick(lineages.size())];
                const int to = static_cast<int>(pick(static_cast<std::size_t>(demes_ - 1)));
                l.deme = to < l.deme ? to : to + 1;
            } else {
                // A pair of lineages of one deme, the deme drawn by its
                // number of pairs.
                u -= mutations + moves;
                int deme = 0;
                while (deme < demes_ - 1 && u >= pairs[deme])
                    u -= pairs[deme++];
                std::vector<std::size_t> here;
                for (std::size_t i = 0; i < lineages.size(); ++i)
                    if (lineages[i].deme == deme) here.push_back(i);
                const std::size_t a = pick(here.size());
                std::size_t b = pick(here.size() - 1);
                b += b >= a;
                std::vector<int>& kept = lineages[here[a]].copies;
                const std::vector<int>& gone = lineages[here[b]].copies;
                kept.insert(kept.end(), gone.begin(), gone.end());
                lineages.erase(lineages.begin() + static_cast<std::ptrdiff_t>(here[b]));
            }
        }
        return allele;
    }

    // A number of [0, 1).
    double uniform() {
        state_ += 0x9e3779b97f4a7c15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

  private:
    // One of 0 .. n - 1.
    std::size_t pick(std::size_t n) {
        return std::min(n - 1, static_cast<std::size_t>(uniform() * static_cast<double>(n)));
    }

    int demes_, samples_, copies_;
    double migration_;
    uint64_t state_;
};

// A locus of haploid samples of `copies` gene copies each (the allele of
// every copy, sample after sample), as the scan measures it: FST by the
// textbook analysis of variance over every pair of copies with the identity
// of alleles as the distance, and the heterozygosity between samples, Nei's
// unbiased gene diversity within samples (weighted by their size) over
// 1 - FST, or that of the copies pooled for an FST of 1.
struct MeasuredLocus {
    double het = 0, fst = 0;
};
MeasuredLocus measure_locus(const std::vector<int>& alleles, int copies) {
    const int samples = static_cast<int>(alleles.size()) / copies;
    std::vector<amova_fixture::Group> layout(1);
    auto diversity = [](const std::map<int, int>& counts, double n) {
        double homozygosity = 0;
        for (const auto& [allele, count] : counts)
            homozygosity += (count / n) * (count / n);
        return (1 - homozygosity) * n / (n - 1);
    };
    double within = 0;
    std::map<int, int> pooled;
    for (int s = 0; s < samples; ++s) {
        layout[0].emplace_back();
        std::map<int, int> counts;
        for (int c = s * copies; c < (s + 1) * copies; ++c) {
            layout[0].back().push_back(c);
            ++counts[alleles[static_cast<std::size_t>(c)]];
            ++pooled[alleles[static_cast<std::size_t>(c)]];
        }
        within += diversity(counts, copies) / samples;
    }
    if (pooled.size() == 1) return {};
    const double fst =
        amova_fixture::textbook_amova(layout, [&](int a, int b) {
            return alleles[static_cast<std::size_t>(a)] != alleles[static_cast<std::size_t>(b)] ? 1.0 : 0.0;
        }).phi_st;
    return {fst >= 1 - 1e-12 ? diversity(pooled, static_cast<double>(alleles.size())) : within / (1 - fst),
            fst};
}

} // namespace

// In samples of equal size, a locus whose only variant is one gene copy has
// FST exactly 0: in 4 samples of 4 copies, one copy apart, the sums of
// squared deviations are 3/16 among samples (3 degrees of freedom) and 12/16
// within them (12), both mean squares 1/16.
TEST(SelectionScan, ASingletonInSamplesOfEqualSizeHasFstZero) {
    std::vector<amova_fixture::Sample> samples;
    for (int s = 0; s < 4; ++s) {
        samples.push_back({"pop" + std::to_string(s + 1), {{"a", "1", s == 2 ? 3 : 4}}});
        if (s == 2) samples.back().haplotypes.push_back({"b", "2", 1});
    }
    amova_fixture::AmovaRun r(
        amova_fixture::project_text(samples, group_names(1, 4), "STANDARD", "WHITESPACE"), 0);
    r.run();
    ASSERT_TRUE(r.prepared) << r.log.text();
    const amova_results& a = r.record();
    // One group: among samples in the first row, within them in the second.
    ASSERT_EQ(a.dfA, 3);
    ASSERT_EQ(a.dfB, 12);
    EXPECT_DOUBLE_EQ(a.SSDAP, 3.0 / 16);
    EXPECT_DOUBLE_EQ(a.SSDWP, 12.0 / 16);
    EXPECT_EQ(a.SSDAP / a.dfA, 1.0 / 16);
    EXPECT_EQ(a.SSDWP / a.dfB, 1.0 / 16);
    EXPECT_EQ(a.Va, 0.0);
    EXPECT_EQ(a.population_fst(), 0.0);
}

// Neutral loci simulated apart from the engine, under the model the scan
// tests against: 4 haploid samples of 4 gene copies from 5 demes of a finite
// island model (a lineage moves at rate 3.6, an FST of 0.1 by the mean
// coalescence times), infinite alleles, 400 polymorphic loci of standard
// data, each of a per-deme theta drawn as the scan draws its own: from a
// heterozygosity H uniform on [0, 1), H / (1 - H) / 5, and 0.95 where that
// passes 1. The console program scans them under the island model of 5
// demes with 5,000 simulations.
//
// In samples of equal size every locus whose variant is one gene copy has
// FST exactly 0 (one in fifteen here), and so have many simulated loci:
// the simulated ones were given a heterozygosity of 0 instead of their
// 0.125, so that the observed ones had no simulated neighbour and got
// P = 1e-07: 6 to 9 % of these neutral loci lay at or below 0.01. Every
// simulated locus now takes its heterozygosity as the observed loci do.
//
// The P values are a smoothed two-tailed share of simulated FSTs: with
// continuous FSTs about 2 % of the loci would lie at or below 0.01 and 10 %
// at or below 0.05. At 16 gene copies a locus's FST takes few values, and a
// value's own share counts half in its tail, so that each tail may hold
// anywhere from none to twice the level of the loci. What a correct null
// gives is therefore measured: 1,000 further loci of the same simulator are
// tested, by the scan's kernel estimate, against 5,000 more as their null
// (1 to 2.6 % and 6.6 to 9 % over seeds). The scan's shares lie within
// three binomial standard errors of theirs.
TEST(SelectionScan, NeutralLociOfSmallEqualSamplesHaveCalibratedPValues) {
    // Most of a minute under the sanitizers; the scan's paths it takes run
    // there in the other tests.
    QEL_OPTIMISED_BUILD_ONLY();
    const int samples = 4, copies = 4, demes = 5, loci = 400, simulations = 5000, reference_loci = 1000;
    IslandCoalescent coalescent(demes, samples, copies, 3.6, 83u);
    auto next_locus = [&](bool polymorphic) {
        for (;;) {
            const double H = coalescent.uniform();
            const double theta = H / (1 - H) / demes;
            std::vector<int> a = coalescent.locus(theta > 1 ? 0.95 : theta);
            if (!polymorphic || std::count(a.begin(), a.end(), a[0]) < static_cast<std::ptrdiff_t>(a.size()))
                return a;
        }
    };
    std::vector<std::vector<int>> data; // locus, then gene copy
    for (int l = 0; l < loci; ++l)
        data.push_back(next_locus(true));

    // What a correct null gives: the shares of P values at or below 0.01 and
    // 0.05 among loci of the same model (loci of the same heterozygosity and
    // FST have the same P value).
    MY_TArrayAsVector<double> null_het(simulations, 0), null_fst(simulations, 0);
    for (int k = 0; k < simulations; ++k) {
        const MeasuredLocus m = measure_locus(next_locus(false), copies);
        null_het.Append(m.het);
        null_fst.Append(m.fst);
    }
    double reference[2] = {0, 0};
    std::map<std::pair<double, double>, double> known;
    for (int k = 0; k < reference_loci; ++k) {
        MeasuredLocus m = measure_locus(next_locus(true), copies);
        auto [at, fresh] = known.emplace(std::make_pair(m.het, m.fst), 0.0);
        if (fresh) {
            double quantile = 0;
            at->second = calcFSTpvalue4(m.fst, null_het, null_fst, 0.025, m.het, 0.04, 200, quantile);
        }
        reference[0] += at->second <= 0.01;
        reference[1] += at->second <= 0.05;
    }
    for (double& r : reference)
        r /= reference_loci;

    std::string text = "[Profile]\nTitle=\"neutral\"\nNbSamples=" + std::to_string(samples) +
                       "\nDataType=STANDARD\nGenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n"
                       "[Data]\n[[Samples]]\n";
    for (int s = 0; s < samples; ++s) {
        text += "SampleName=\"pop" + std::to_string(s + 1) + "\"\nSampleSize=" + std::to_string(copies) +
                "\nSampleData={\n";
        for (int c = 0; c < copies; ++c) {
            text += "c" + std::to_string(s) + "_" + std::to_string(c) + " 1";
            for (const std::vector<int>& a : data)
                text += " " + std::to_string(a[static_cast<std::size_t>(s * copies + c)]);
            text += "\n";
        }
        text += "}\n";
    }
    write_file("t.qep", text + amova_fixture::structure_text(group_names(1, samples), "islands"));
    write_file("t.qes", "[Setting for Calculations]\nTaskNumber=0\nXMLOutput=0\nDetectSelectedLoci=1\n"
                        "UseHierarchicalIslandModel=0\nNumberOfDemesForFDist2=" +
                            std::to_string(demes) + "\nNumberOfSimsForFDist2=" + std::to_string(simulations) +
                            "\nDistanceMethodAMOVA=0\n");
    setenv("QELEVAND_SEED", "-8383", 1);
    const int status =
        run_program({QELECORE64_PATH, "t.qep", "t.qes", "run_silent"}, "console.txt", "errors.txt");
    unsetenv("QELEVAND_SEED");
    ASSERT_EQ(status, 0) << read_file("console.txt");

    // Every simulated locus has HetBP = HetWP / (1 - FST), those of FST 0
    // too, among them the loci of one copy apart: 0.125, a quarter of the
    // gene diversity 1/2 of the sample that holds it.
    std::vector<double> simulated_het;
    int singletons = 0;
    {
        std::istringstream in(read_file("t.res/fdist2_simOut.txt"));
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            double fst, target, het, het_within;
            ASSERT_TRUE(fields >> fst >> target >> het >> het_within) << line;
            if (fst != 1) {
                EXPECT_NEAR(het, het_within / (1 - fst), 1e-5 * het) << line;
            }
            singletons += fst == 0 && het == 0.125;
            simulated_het.push_back(het);
        }
    }
    ASSERT_EQ(simulated_het.size(), static_cast<std::size_t>(simulations));
    EXPECT_GT(singletons, 100);
    std::sort(simulated_het.begin(), simulated_het.end());

    // Each observed locus as the textbook analysis measures it, with a P
    // value resting on simulated loci of about its heterozygosity.
    const std::vector<ObservedRow> rows = observed_rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(loci));
    int observed_singletons = 0, tail[2] = {0, 0};
    for (const ObservedRow& o : rows) {
        SCOPED_TRACE("locus " + std::to_string(o.locus));
        const MeasuredLocus m = measure_locus(data[static_cast<std::size_t>(o.locus - 1)], copies);
        EXPECT_NEAR(o.fst, m.fst, 5e-6);
        EXPECT_NEAR(o.het, m.het, 5e-6);
        observed_singletons += o.het == 0.125 && o.fst == 0;
        const auto neighbour = std::lower_bound(simulated_het.begin(), simulated_het.end(), o.het - 0.04);
        EXPECT_TRUE(neighbour != simulated_het.end() && *neighbour <= o.het + 0.04) << o.het;
        EXPECT_NE(o.p, 1e-7);
        EXPECT_GT(o.p, 0.0);
        EXPECT_LT(o.p, 2.0);
        tail[0] += o.p <= 0.01;
        tail[1] += o.p <= 0.05;
    }
    EXPECT_GT(observed_singletons, 10);
    const double levels[2] = {0.01, 0.05};
    for (int i = 0; i < 2; ++i) {
        const double r = reference[i];
        const double se = std::sqrt(r * (1 - r) * (1.0 / loci + 1.0 / reference_loci));
        EXPECT_NEAR(static_cast<double>(tail[i]) / loci, r, 3 * se)
            << tail[i] << " of " << loci << " loci at or below " << levels[i];
    }
}

// The P value of a locus in the scan for loci under selection rests on the
// simulated loci within 0.04 of its heterozygosity between samples. Where
// none lies there (a file of simulated loci that leaves a range of
// heterozygosity empty, or a scan's own simulations when they are few) the
// locus has no P value: it is marked "2", as a locus beyond every simulated
// heterozygosity is, and is neither tested nor counted. Every other locus
// keeps the P value of the kernel estimate, checked here against that
// estimate integrated in closed form over the simulated loci, and the
// windows against a count of the simulated loci by hand.
namespace {

// (HetBP, FST) of simulated loci, as SimulatedPairs holds them.
using HetFstPairs = std::vector<std::pair<double, double>>;

// Five haploid samples of 10 gene copies at 60 standard loci, in two groups
// (p0 and p1, then p2 to p4). Locus l has 2 to 5 alleles, its commonest at
// a share falling from 0.98 to 0.40 along the loci, so that the loci's
// heterozygosity between samples spreads from about 0.04 to 0.8; each
// group, and each sample within it, moves the shares at random, so that
// FST, FCT and FSC lie above 0.
std::string window_project() {
    constexpr int samples = 5, copies = 10, loci = 60;
    Draws next(9091u);
    auto u = [&next] { return next() / 1000.0; };
    std::vector<std::vector<std::string>> alleles(samples, std::vector<std::string>(copies));
    for (int l = 0; l < loci; ++l) {
        const int k = 2 + l % 4;
        const double top = 0.98 - 0.58 * l / (loci - 1);
        std::vector<double> base(k, (1 - top) / (k - 1));
        base[0] = top;
        std::vector<double> group[2];
        for (auto& g : group)
            for (int a = 0; a < k; ++a)
                g.push_back(base[a] * (0.6 + 0.8 * u()));
        for (int s = 0; s < samples; ++s) {
            std::vector<double> w = group[s < 2 ? 0 : 1];
            double total = 0;
            for (double& x : w)
                total += x *= 0.6 + 0.8 * u();
            for (int i = 0; i < copies; ++i) {
                double pick = u() * total;
                int a = 0;
                while (a < k - 1 && pick >= w[a])
                    pick -= w[a++];
                alleles[s][i] += std::string(" ") + static_cast<char>('A' + a);
            }
        }
    }
    std::string text = "[Profile]\nTitle=\"windows\"\nNbSamples=5\nDataType=STANDARD\nGenotypicData=0\n"
                       "LocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (int s = 0; s < samples; ++s) {
        text += "SampleName=\"p" + std::to_string(s) + "\"\nSampleSize=10\nSampleData={\n";
        for (int i = 0; i < copies; ++i)
            text += "c" + std::to_string(s) + "_" + std::to_string(i) + " 1" + alleles[s][i] + "\n";
        text += "}\n";
    }
    return text + "[[Structure]]\nStructureName=\"two\"\nNbGroups=2\nGroup={\n\"p0\"\n\"p1\"\n}\n"
                  "Group={\n\"p2\"\n\"p3\"\n\"p4\"\n}\n";
}

// `count` simulated loci whose HetBP are spread evenly over [low, high]
// and whose FST follow a normal distribution about 0.05 (sd 0.04), written
// as the scan writes its own file: 5 numbers a line, the island model
// reading the first and third, the hierarchical one the same.
HetFstPairs write_simulated_file(const std::string& path, int count, double low, double high) {
    Draws next(4646u);
    HetFstPairs pairs;
    std::string text = "FST\tTarget Het.\tMeanHetBP\tMeanHetWP\tNumMutsOnTree\tTarget Mean FST = 0.05\n";
    for (int k = 0; k < count; ++k) {
        // A normal deviate from twelve uniform ones.
        double z = -6;
        for (int i = 0; i < 12; ++i)
            z += next() / 1000.0;
        char line[120];
        std::snprintf(line, sizeof line, "%.6f\t0.5\t%.6f\t%.6f\t1\n", 0.05 + 0.04 * z,
                      count == 1 ? low : low + (high - low) * k / (count - 1), 0.3);
        double fst = 0, het = 0;
        std::sscanf(line, "%lf %*s %lf", &fst, &het);
        pairs.emplace_back(het, fst);
        text += line;
    }
    write_file(path, text);
    return pairs;
}

double normal_cdf(double z) {
    return 0.5 * (1.0 + std::erf(z / std::sqrt(2.0)));
}

// The probability that the kernel estimate at heterozygosity h gives to FST
// in [a, b]: Epanechnikov weights of half-width 0.04 on heterozygosity,
// Gaussian kernels of standard deviation 0.0125 on FST, integrated exactly.
double kernel_mass(const HetFstPairs& sims, double h, double a, double b) {
    double weights = 0, mass = 0;
    for (const auto& [het, fst] : sims) {
        const double r = (het - h) / 0.04;
        if (std::fabs(r) >= 1) continue;
        const double w = 1 - r * r;
        weights += w;
        mass += w * (normal_cdf((b - fst) / 0.0125) - normal_cdf((a - fst) / 0.0125));
    }
    return weights > 0 ? mass / weights : 0.0;
}

// The simulated loci strictly within 0.04 of h, counted one by one. `edge`
// tells whether one lies so near the window's edge (1e-7) that the 8
// decimals of the table cannot tell on which side: at the edge its weight
// is 0, or as good as 0.
int loci_within_window(const HetFstPairs& sims, double h, bool& edge) {
    int n = 0;
    edge = false;
    for (const auto& [het, fst] : sims) {
        const double d = std::fabs(het - h);
        edge = edge || std::fabs(d - 0.04) < 1e-7;
        n += d < 0.04 - 1e-7;
    }
    return n;
}

struct TableRow {
    int locus;
    double het, fst, p;
};

// The rows of the section's table of loci, whose heterozygosity and FST
// have 8 decimals; P is 2 for the mark "2", -1 for "N.A." (a monomorphic
// locus).
std::vector<TableRow> table_rows(const std::string& document) {
    const std::string table = between(document, "1-FST quantile", "Het. BP.");
    static const std::regex row(R"(\n +(\d+) +(-?\d+\.\d+) +(-?\d+\.\d+) +(\S+) +\S+(?=\n))");
    std::vector<TableRow> rows;
    for (std::sregex_iterator i(table.begin(), table.end(), row), end; i != end; ++i) {
        const std::string p = (*i)[4];
        rows.push_back(
            {std::stoi((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), p == "N.A." ? -1.0 : std::stod(p)});
    }
    return rows;
}

// Whether p is the P value of the kernel estimate for the observed FST f at
// h: the upper tail, or, when the observed value lies in its lowest 5 %, the
// lower tail from -0.1 normalised by both. The engine integrates on a grid
// of 200 cells (within 0.005 of the exact tails); where the upper tail is
// that near the 5 % that decides the side, either side passes.
bool is_kernel_p_value(const HetFstPairs& sims, double h, double f, double p, std::string& why) {
    const double upper = kernel_mass(sims, h, f, 1.0);
    const double lower = kernel_mass(sims, h, f <= -0.1 ? f - 0.1 : -0.1, f);
    const double p_upper = upper <= 0.5 ? upper : 1 - upper;
    const double p_lower = upper + lower > 0 ? lower / (upper + lower) : lower;
    std::vector<double> allowed;
    if (1 - upper >= 0.05 - 0.005) allowed.push_back(p_upper);
    if (1 - upper < 0.05 + 0.005) allowed.push_back(p_lower);
    for (double expected : allowed) {
        // An estimate of exactly 0, beyond every simulated FST of the
        // window, is written 1e-07.
        if (expected < 1e-6 ? p <= 1e-6 : std::fabs(p - expected) < 0.005) return true;
        why += " expected " + std::to_string(expected);
    }
    return false;
}

const char* const untested_tail =
    " polymorphic loci have no P value (\"2\") and are neither tested nor counted: ";

} // namespace

TEST(SelectionScanWindows, ALocusWithNoSimulatedLocusNearItsHeterozygosityHasNoPValue) {
    struct Case {
        const char* name;
        bool hierarchical;
        // Simulated loci of a file, their HetBP spread over [low, high];
        // none: the scan simulates `simulations` loci itself.
        int file_loci;
        double low, high;
        int simulations;
    };
    const Case cases[] = {
        // What a simulator run at target heterozygosities 0.5 to 0.8 gives.
        {"island, file from 0.5 to 0.8", false, 2000, 0.5, 0.8, 0},
        {"island, file of one locus", false, 1, 0.6, 0.6, 0},
        {"hierarchical, file from 0.5 to 0.8", true, 2000, 0.5, 0.8, 0},
        // Too few simulations to cover every heterozygosity.
        {"island, 30 own simulations", false, 0, 0, 0, 30},
    };
    const std::string project = window_project();
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseDirectory dir(k++);
        HetFstPairs sims;
        if (c.file_loci > 0)
            sims = write_simulated_file(working_dir() + "sims.txt", c.file_loci, c.low, c.high);
        _DETECT_SELECTION_ = 1;
        ProjectRun r(project, 0, -6161);
        settings& s = r.project.Settings;
        s.DetectSelectedLoci = 1;
        s.UseHierarchicalIslandModel = c.hierarchical ? 1 : 0;
        s.NumberOfSimsForFDist2 = c.file_loci > 0 ? 500 : c.simulations;
        s.NumberOfDemesForFDist2 = 10;
        s.NumberOfGroupsForFDist2 = 2;
        s.UseSimFileForFDist2 = c.file_loci > 0 ? 1 : 0;
        if (c.file_loci > 0) s.SimFileNameForFDist2 = (working_dir() + "sims.txt").c_str();
        const std::string document = r.run();
        _DETECT_SELECTION_ = 0;
        ASSERT_NE(document.find(c.hierarchical ? "Hierarchical island model:" : "Finite island model:"),
                  std::string::npos)
            << r.log();
        const SimulatedPairs own = simulated_pairs();
        const double mean_fst = own.mean_fst;
        if (c.file_loci == 0) sims = own.pairs;
        ASSERT_FALSE(sims.empty());

        double largest = -1;
        for (const auto& [het, fst] : sims)
            largest = std::max(largest, het);
        const std::vector<TableRow> rows = table_rows(document);
        ASSERT_EQ(rows.size(), 60u);
        // Polymorphic loci; those with no simulated locus within 0.04 in the
        // range of the simulated loci, and above it; those with a P value.
        int polymorphic = 0, empty = 0, above = 0, with_p = 0;
        int low[5] = {}, high[5] = {};
        const double levels[5] = {0.001, 0.005, 0.01, 0.025, 0.05};
        for (const TableRow& row : rows) {
            SCOPED_TRACE("locus " + std::to_string(row.locus) + " HetBP " + std::to_string(row.het) +
                         " FST " + std::to_string(row.fst));
            if (row.het == 0) continue;
            ++polymorphic;
            ASSERT_LT(row.fst, 1.0);
            bool edge = false;
            const int near = loci_within_window(sims, row.het, edge);
            if (near == 0) {
                // Loci on the edge alone (monomorphic simulated loci at
                // HetBP 0 for a locus at 0.04) may weigh as nothing or as
                // next to nothing: either way passes.
                if (!edge || row.p == 2.0) {
                    ++(row.het > largest ? above : empty);
                    EXPECT_EQ(row.p, 2.0);
                    continue;
                }
                EXPECT_TRUE(row.p >= 0 && row.p <= 1) << row.p;
            } else {
                std::string why;
                // Above every simulated locus, an estimate of 0 is marked
                // "2" as well.
                const bool beyond = row.het > largest && row.p == 2.0;
                EXPECT_TRUE(is_kernel_p_value(sims, row.het, row.fst, beyond ? 0.0 : row.p, why))
                    << row.p << why;
                if (beyond) {
                    ++above;
                    continue;
                }
            }
            ++with_p;
            for (int i = 0; i < 5; ++i) {
                low[i] += row.fst < mean_fst && levels[i] >= row.p;
                high[i] += row.fst > mean_fst && levels[i] >= row.p;
            }
        }
        // The fixture leaves loci on both sides.
        ASSERT_GT(empty, 0);
        ASSERT_GT(with_p, 0);

        // The section and the log say how many and why.
        std::string said = "\t" + std::to_string(empty + above) + " of the " + std::to_string(polymorphic) +
                           untested_tail + std::to_string(empty) +
                           " with no simulated locus within 0.04 of their heterozygosity between samples";
        if (above > 0)
            said += " and " + std::to_string(above) +
                    " whose heterozygosity between samples lies above that of every simulated locus";
        EXPECT_NE(document.find(said), std::string::npos) << document.substr(document.find("FST P-value"));
        EXPECT_NE(r.log().find(said), std::string::npos) << r.log();

        // The batch row: the loci tested and the outliers among them.
        const std::vector<std::string> fields = last_selection_row();
        ASSERT_EQ(fields.size(), 13u);
        EXPECT_EQ(std::stoi(fields[2]), with_p);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(std::stoi(fields[3 + i]), low[i]) << "low FST, P <= " << levels[i];
            EXPECT_EQ(std::stoi(fields[8 + i]), high[i]) << "high FST, P <= " << levels[i];
        }
    }
}
