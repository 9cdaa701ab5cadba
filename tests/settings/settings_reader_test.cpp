// Reads the same files through both builds of the settings reader: the
// console engines' own lookup and the front end's profile-string lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/test_files.h"

namespace {
std::string str(const my_string& s) {
    return s.c_str();
}

int read(settings& s, const std::string& content) {
    write_file("test.qes", content);
    my_string path("test.qes");
    return s.read_settings(path);
}

const char* const header = "\n#Below are listed all parameter settings\n\n[Setting for Calculations]\n\n";
} // namespace

TEST(SettingsReader, ReadsKeysAndGivesKeysLeftOutTheirDefaults) {
    settings s;
    // Values of an earlier file, which keys left out of this one must not keep.
    s.EMUseZipper = 7;
    s.GibbsNumSamples = 9;
    s.MarkovChainStepsHW = 5;
    s.NumOfGroups = 4;
    s.TransitionWeight = 3.0;
    s.TargetHetHighBound = 0.5;
    s.ComputeAllAlleleFreqs = true;
    s.SimFileNameForFDist2 = "old.txt";
    std::string file = std::string(header) +
                       "#KEY \"TaskNumber\" sets which computations need to be performed\n"
                       "TaskNumber=1032\n"
                       "#XMLOutput controls if the results are output into an XML or an HTML file format\n"
                       "XMLOutput=0\r\n"
                       "DeletionWeight=2.500000\n"
                       "EpsilonValue=1.000000e-07\n"
                       "PrecProbPopDiff=0.010000\n"
                       "ComputeMissDataFreq=1\n"
                       "SimFileNameForFDist2=sims/dist.txt\n"
                       "EMUseZipper=1\n"
                       // Empty: no value, or blanks only.
                       "NumPermMantel=\n"
                       "NumPermutationsAMOVA= \t \n"
                       "GibbsGamma=  \n";
    EXPECT_EQ(read(s, file), 1);
    EXPECT_EQ(s.TaskNumber, 1032);
    EXPECT_EQ(s.XMLOutput, 0);
    EXPECT_DOUBLE_EQ(s.DeletionWeight, 2.5);
    EXPECT_EQ(s.EpsilonValue, 1e-7);
    EXPECT_EQ(s.PrecProbPopDiff, 0.01);
    EXPECT_TRUE(s.ComputeMissDataFreq);
    EXPECT_EQ(str(s.SimFileNameForFDist2), "sims/dist.txt");
    EXPECT_EQ(s.EMUseZipper, 1);
    // Left out or empty: the default, of every kind of member.
    EXPECT_EQ(s.qelecore64, 1);
    EXPECT_EQ(s.MarkovChainStepsHW, 1000000);
    EXPECT_EQ(s.NumOfGroups, 1);
    EXPECT_EQ(s.DiffusionMode, 2);
    EXPECT_EQ(s.TransitionWeight, 1.0);
    EXPECT_EQ(s.TranversionWeight, 1.0);
    EXPECT_EQ(s.AllowedLevelOfMissingData, 0.05);
    EXPECT_EQ(s.TargetHetHighBound, 1.0);
    EXPECT_EQ(s.InitialConditionsEM, 50);
    EXPECT_EQ(s.MaximumNumOfIterationsEM, 1000);
    EXPECT_EQ(s.ComputeDistanceMatrixAMOVA, 1);
    EXPECT_EQ(s.NumPermMantel, 1000);
    EXPECT_EQ(s.NumPermutationsAMOVA, 1000);
    EXPECT_EQ(s.PrintHistoPopDiff, 1);
    EXPECT_FALSE(s.MismatchDemogExp);
    EXPECT_FALSE(s.ComputeAllAlleleFreqs);
    EXPECT_EQ(s.GibbsNumSamples, 2000);
    EXPECT_EQ(s.EMWinSize, 1);
    EXPECT_EQ(s.GibbsGamma, 0.0);
    EXPECT_EQ(s.GibbsAlphaInitValue, 0.01);
    EXPECT_EQ(s.EstimateGameticPhase, 0);

    // A second file without the name and the zipper: their defaults again.
    read(s, std::string(header) + "TaskNumber=8\n");
    EXPECT_EQ(str(s.SimFileNameForFDist2), "");
    EXPECT_EQ(s.EMUseZipper, 0);
    EXPECT_EQ(s.XMLOutput, 1);
}

TEST(SettingsReader, StepsOfTheLinkageTestLeftOutFollowTheProject) {
    // The default number of steps of the linkage test depends on the
    // project's data (1000 permutations of the likelihood-ratio test of
    // genotypes of unknown phase, else 100000 steps of the exact test),
    // which the run learns after reading the settings.
    struct Case {
        const char* line;
        int genotypic, phase;
        int steps;
    };
    const Case cases[] = {
        {"", 1, 0, 1000},
        {"", 1, 1, 100000},
        {"", 0, 0, 100000},
        {"MarkovChainStepsLD=777\n", 1, 0, 777},
        {"MarkovChainStepsLD=777\n", 0, 0, 777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + std::to_string(c.genotypic) + std::to_string(c.phase));
        settings s;
        // The flags of an earlier project.
        s.ProjectGenotypicData = 1 - c.genotypic;
        s.ProjectGameticPhase = 1 - c.phase;
        read(s, std::string(header) + "TaskNumber=16\n" + c.line);
        s.set_project_flags(c.genotypic, c.phase);
        EXPECT_EQ(s.ProjectGenotypicData, c.genotypic);
        EXPECT_EQ(s.ProjectGameticPhase, c.phase);
        EXPECT_EQ(s.MarkovChainStepsLD, c.steps);
        // A copy made for a pass keeps the rule.
        settings copy;
        copy = s;
        copy.set_project_flags(1, 0);
        EXPECT_EQ(copy.MarkovChainStepsLD, *c.line ? 777 : 1000);
    }
    // Values set by a program rather than read from a file are kept.
    settings s;
    s.MarkovChainStepsLD = 55;
    s.set_project_flags(1, 0);
    EXPECT_EQ(s.MarkovChainStepsLD, 55);
}

TEST(SettingsReader, KeysMatchWholeNotInsideLongerKeysOrComments) {
    settings s;
    std::string file = std::string(header) + "MismatchGammaAValue=0.7\n"
                                             "GammaAValueAMOVA=0.9\n"
                                             "GammaAValue=0.3\n"
                                             "DistanceMethodAMOVA=2\n"
                                             "DistanceMethod=1\n"
                                             "GibbsEpsilonValue=0.1\n"
                                             "EpsilonValue=0.00001\n"
                                             "#MismatchSpatialExp=1 in a comment\n"
                                             "MismatchSpatialExpNumParams=3\n"
                                             "#a comment that mentions EMLociRandOrder=1 and more\n"
                                             "EMNumZipRandOrders=4\n"
                                             "TaskNumber=\n";
    read(s, file);
    EXPECT_DOUBLE_EQ(s.GammaAValue, 0.3);
    EXPECT_DOUBLE_EQ(s.MismatchGammaAValue, 0.7);
    EXPECT_DOUBLE_EQ(s.GammaAValueAMOVA, 0.9);
    EXPECT_EQ(s.DistanceMethod, 1);
    EXPECT_EQ(s.DistanceMethodAMOVA, 2);
    EXPECT_EQ(s.EpsilonValue, 1e-5);
    EXPECT_DOUBLE_EQ(s.GibbsEpsilonValue, 0.1);
    EXPECT_FALSE(s.MismatchSpatialExp);
    EXPECT_EQ(s.MismatchSpatialExpNumParams, 3);
    EXPECT_EQ(s.EMLociRandOrder, 0);
    EXPECT_EQ(s.EMNumZipRandOrders, 4);
    EXPECT_EQ(s.TaskNumber, 0); // a key without a value is absent
}

TEST(SettingsReader, SpecialKeys) {
    settings s;
    s.ProjectGameticPhase = 1;
    read(s, std::string(header) + "GameticPhaseIsKnown=0\nPrintHaplDistMat=0\nPrintPopDistMat=1\n"
                                  "ComputeAllHaplotypesEM=1\n");
    EXPECT_EQ(s.GameticPhaseIsKnown, 0);
    EXPECT_EQ(s.ProjectGameticPhase, 1);
    EXPECT_EQ(s.PrintPopDistMat, 1);
    EXPECT_EQ(s.PrintHaplDistMat, 1);
    EXPECT_EQ(s.ComputeAllHaplotypesEM, 1);
    EXPECT_EQ(s.EstimateGameticPhase, 1);

    // The older key wins over the newer one; without PrintPopDistMat the
    // haplotype matrix flag keeps its own value.
    read(s, std::string(header) + "ComputeAllHaplotypesEM=1\nEMEstimHaplFreqs=0\nPrintHaplDistMat=1\n");
    EXPECT_EQ(s.ComputeAllHaplotypesEM, 0);
    EXPECT_EQ(s.PrintHaplDistMat, 1);
    EXPECT_EQ(s.PrintPopDistMat, 0);
    EXPECT_EQ(s.EstimateGameticPhase, 0);

    read(s, std::string(header) + "GibbsInferGamPhase=1\n");
    EXPECT_EQ(s.EstimateGameticPhase, 1);
}

TEST(SettingsReader, MissingFileIsReported) {
    LogCapture log;
    settings s;
    s.TaskNumber = 4;
    my_string path("absent.qes");
    EXPECT_EQ(s.read_settings(path), 0);
    EXPECT_NE(log.text().find("\"settings::read_settings()\" : unable to open Qelevand input file"),
              std::string::npos);
#ifdef QEL_FRONTEND_BUILD
    EXPECT_EQ(s.TaskNumber, 0); // the front end restores its defaults
    EXPECT_EQ(s.MarkovChainStepsHW, 1000000);
#else
    EXPECT_EQ(s.TaskNumber, 4); // the run of that project is skipped; nothing changes
#endif
}

TEST(SettingsReader, FileWithoutSettingsSection) {
    settings s;
    s.MarkovChainStepsHW = 5;
    EXPECT_EQ(read(s, "TaskNumber=2\n"), 1);
#ifdef QEL_FRONTEND_BUILD
    // The section-aware lookup finds no section: the defaults are restored.
    EXPECT_EQ(s.TaskNumber, 0);
    EXPECT_EQ(s.MarkovChainStepsHW, 1000000);
#else
    // The engine's lookup does not look at sections; the keys left out take
    // their defaults.
    EXPECT_EQ(s.TaskNumber, 2);
    EXPECT_EQ(s.MarkovChainStepsHW, 1000000);
#endif
}

#ifndef QEL_FRONTEND_BUILD
TEST(SettingsReader, OnlyTheFirstCharactersOfALineCount) {
    char value[100];
    int size = 100;
    write_file("long.qes", "TaskNumber=" + std::string(139, '1') + "\n");
    EXPECT_EQ(GetPrivateProfileString("Setting for Calculations", "TaskNumber", "", value, size, "long.qes"),
              1);
    EXPECT_EQ(std::string(value), std::string(89, '1'));
    EXPECT_EQ(GetPrivateProfileString("Setting for Calculations", "Absent", "", value, size, "long.qes"), 0);
    EXPECT_EQ(std::string(value), "");
}
#endif

TEST(SettingsReader, ValuesTheRunCannotHoldAreRefused) {
    // Counts and codes must be whole numbers within the limits of their key
    // (those of the 64-bit build here); any other integer key must lie within
    // the int range instead of wrapping into it.
    struct Refused {
        const char* key;
        const char* value;
        const char* range;
    };
    const Refused refused[] = {
        // One file per sample of the Gibbs chain.
        {"GibbsNumSamples", "2147483647", "from 0 to 999999"},
        {"GibbsNumSamples", "100000000", "from 0 to 999999"},
        {"GibbsNumSamples", "-1", "from 0 to 999999"},
        {"GibbsNumSamples", "1e300", "from 0 to 999999"},
        {"GibbsNumSamples", "many", "from 0 to 999999"},
        {"NumBootSFS", "100000000", "from -2147483648 to 999999"},
        // Null distributions of doubles, rounded up to whole blocks.
        {"NumPermutationsAMOVA", "2147483647", "from 0 to 1073741823"},
        {"NumPermutationsAMOVA", "-1", "from 0 to 1073741823"},
        {"NumPermutationsAMOVA", "1e300", "from 0 to 1073741823"},
        {"NumPermutationsAMOVA", "2.5", "from 0 to 1073741823"},
        {"NumberOfSimsForFDist2", "99999999999", "from 0 to 1073741823"},
        {"NumBootExpDem", "1073741824", "from -2147483648 to 1073741823"},
        // Loop counts: the count plus one must be an int.
        {"MarkovChainStepsHW", "2147483647", "from 0 to 2147483646"},
        {"MarkovChainStepsLD", "-1", "from 0 to 2147483646"},
        {"NumBootstrapReplicatesEM", "text", "from 0 to 2147483646"},
        {"GibbsBurnIn", "-1", "from 0 to 2147483646"},
        {"EMNumZipRandOrders", "-3", "from 0 to 2147483646"},
        {"NumberOfDemesForFDist2", "46341", "from 0 to 46340"},
        // Codes: a distance method of no data type printed an empty name and
        // was computed as another method; 1e0 read leniently is 10.
        {"DistanceMethod", "99", "from 0 to 6"},
        {"DistanceMethod", "1e0", "from 0 to 6"},
        {"MismatchDistanceMethod", "7", "from 0 to 6"},
        {"DistanceMethodAMOVA", "-1", "from 0 to 6"},
        {"ComputeTheta", "16", "from 0 to 15"},
        {"TypeOfTestHW", "3", "from 0 to 2"},
        {"MismatchSpatialExpNumParams", "5", "from 0 to 4"},
        // Other integers: 99999999999 and 4294967297 would wrap to 1215752191
        // and 1, 4294967296 to 0 (a flag switched off).
        {"TaskNumber", "99999999999", "from -2147483648 to 2147483647"},
        {"TaskNumber", "4294967297", "from -2147483648 to 2147483647"},
        {"ComputeMissDataFreq", "4294967296", "from -2147483648 to 2147483647"},
    };
    int k = 0;
    // Reads the one line into s and expects its refusal.
    const auto refused_with = [&](const std::string& key, const std::string& value,
                                  const std::string& requirement, settings& s) {
        CaseDirectory dir(k++);
        LogCapture log;
        const std::string line = key + "=" + value;
        EXPECT_EQ(read(s, std::string(header) + line + "\n"), 0) << line;
        const std::string text = log.text();
        EXPECT_NE(text.find("\tSettings file: the value \"" + value + "\" of key \"" + key +
                            "\" is refused, it must be " + requirement + "\n"),
                  std::string::npos)
            << line << "\n"
            << text;
        EXPECT_NE(text.find("\"settings::read_settings()\" : invalid value assigned to keyword"),
                  std::string::npos)
            << text;
    };
    for (const Refused& c : refused) {
        settings s;
        refused_with(c.key, c.value, std::string("a whole number ") + c.range, s);
        if (std::string(c.key) == "GibbsNumSamples") {
            EXPECT_EQ(s.GibbsNumSamples, 2000) << c.value;
        }
    }

    // Real numbers must be finite (the lenient conversion reads some texts
    // as infinity) and, for the keys the analyses read, within their domain.
    // The member keeps the value it had.
    struct OutOfDomain {
        const char* key;
        const char* value;
        const char* requirement;
        double settings::*member;
        double kept;
    };
    const OutOfDomain out_of_domain[] = {
        {"FrequencyThreshold", "1e400", "a finite number", &settings::FrequencyThreshold, 1e-5},
        {"GammaAValue", "-1e400", "a finite number", &settings::GammaAValue, 0.0},
        {"FrequencyThreshold", "1.0000uencyThreshold=1.000000e-05", "a finite number",
         &settings::FrequencyThreshold, 1e-5},
        // Printed as "less than -100.00 % missing data", every locus refused.
        {"AllowedLevelOfMissingData", "-1", "a number from 0 to 1", &settings::AllowedLevelOfMissingData,
         0.05},
        {"AllowedLevelOfMissingData", "1.5", "a number from 0 to 1", &settings::AllowedLevelOfMissingData,
         0.05},
        // Gamma-corrected distances with a negative shape.
        {"GammaAValue", "-1", "a number of 0 or more", &settings::GammaAValue, 0.0},
        {"MismatchGammaAValue", "-0.5", "a number of 0 or more", &settings::MismatchGammaAValue, 0.0},
        {"GammaAValueAMOVA", "-2", "a number of 0 or more", &settings::GammaAValueAMOVA, 0.0},
        {"TransitionWeight", "-1", "a number of 0 or more", &settings::TransitionWeight, 1.0},
        {"SignificanceLevelLD", "5", "a number from 0 to 1", &settings::SignificanceLevelLD, 0.05},
        {"SignLevelPopDiff", "-0.05", "a number from 0 to 1", &settings::SignLevelPopDiff, 0.05},
        {"PrecProbPopDiff", "1.01", "a number from 0 to 1", &settings::PrecProbPopDiff, 0.0},
        {"EpsilonValue", "-1e-7", "a number from 0 to 1", &settings::EpsilonValue, 1e-7},
        // Its logarithm gives the significant digits of the summary.
        {"FrequencyThreshold", "-0.001", "a number from 0 to 1", &settings::FrequencyThreshold, 1e-5},
        {"TargetHetHighBound", "2", "a number from 0 to 1", &settings::TargetHetHighBound, 1.0},
        // A percentage where a fraction is read; the key is read only when
        // present, and then keeps its default as the others do.
        {"GibbsPercentageOfRecSteps", "30", "a number from 0 to 1", &settings::GibbsPercentageOfRecSteps,
         0.0},
        {"GibbsAlphaInitValue", "-0.01", "a number of 0 or more", &settings::GibbsAlphaInitValue, 0.01},
    };
    for (const OutOfDomain& c : out_of_domain) {
        settings s;
        refused_with(c.key, c.value, c.requirement, s);
        EXPECT_EQ(s.*c.member, c.kept) << c.key << "=" << c.value;
    }

    // The limits themselves, negative values that a key gives a meaning to,
    // and blanks around a whole number are taken.
    struct Accepted {
        const char* line;
        int settings::*member;
        int value;
    };
    const Accepted accepted[] = {
        {"GibbsNumSamples=999999", &settings::GibbsNumSamples, 999999},
        {"NumBootSFS=-1", &settings::NumBootSFS, -1},
        {"MarkovChainDememorisationStepsLD=-5", &settings::MarkovChainDememorisationStepsLD, -5},
        {"NumPermutationsAMOVA=1073741823", &settings::NumPermutationsAMOVA, 1073741823},
        {"MarkovChainStepsHW=2147483646", &settings::MarkovChainStepsHW, 2147483646},
        {"NumberOfDemesForFDist2=46340", &settings::NumberOfDemesForFDist2, 46340},
        {"NumPermutationsFST= 250 ", &settings::NumPermutationsFST, 250},
        {"TaskNumber=-2147483648", &settings::TaskNumber, INT32_MIN},
        {"DistanceMethod=6", &settings::DistanceMethod, 6},
        {"ComputeTheta=15", &settings::ComputeTheta, 15},
        // Integers that are neither counts nor codes keep their lenient
        // reading.
        {"TaskNumber=1e0", &settings::TaskNumber, 10},
    };
    // Reads the one line into a fresh object and expects the member's value.
    const auto accepts = [&](const char* line, auto member, auto value) {
        CaseDirectory dir(k++);
        LogCapture log;
        settings s;
        EXPECT_EQ(read(s, std::string(header) + line + "\n"), 1) << line << "\n" << log.text();
        EXPECT_EQ(s.*member, value) << line;
    };
    for (const Accepted& c : accepted)
        accepts(c.line, c.member, c.value);
    // The ends of the real domains; a gamma shape of 0 means equal rates.
    struct AcceptedReal {
        const char* line;
        double settings::*member;
        double value;
    };
    const AcceptedReal accepted_real[] = {
        {"GammaAValue=0", &settings::GammaAValue, 0.0},
        {"GammaAValueAMOVA=0.000001", &settings::GammaAValueAMOVA, 1e-6},
        {"AllowedLevelOfMissingData=1", &settings::AllowedLevelOfMissingData, 1.0},
        {"SignificanceLevelLD=0", &settings::SignificanceLevelLD, 0.0},
        {"EpsilonValue=0", &settings::EpsilonValue, 0.0},
        {"DeletionWeight=0", &settings::DeletionWeight, 0.0},
        {"TranversionWeight=2.5", &settings::TranversionWeight, 2.5},
    };
    for (const AcceptedReal& c : accepted_real)
        accepts(c.line, c.member, c.value);
}

TEST(SettingsReader, InbreedingCoefficientOutsideItsRangeIsRefused) {
    // A fixed inbreeding coefficient beyond [-1, 1] would make the EM's
    // genotype probabilities negative: refused, naming key, value and range,
    // and the member keeps its value. The bounds themselves are taken.
    struct Case {
        const char* value;
        bool taken;
        double read;
    };
    const Case cases[] = {{"1.5", false, 0.0},  {"-1.0001", false, 0.0}, {"2", false, 0.0},
                          {"-30", false, 0.0},  {"1", true, 1.0},        {"-1", true, -1.0},
                          {"0.25", true, 0.25}, {" 0 ", true, 0.0}};
    int k = 0;
    for (const Case& c : cases) {
        CaseDirectory dir(k++);
        LogCapture log;
        settings s;
        s.EMInbreedingFixedVal = 0.125;
        const std::string line = std::string("EMInbreedingFixedVal=") + c.value;
        EXPECT_EQ(read(s, std::string(header) + line + "\n"), c.taken ? 1 : 0) << line;
        EXPECT_EQ(s.EMInbreedingFixedVal, c.taken ? c.read : 0.125) << line;
        const std::string text = log.text();
        const bool refused = text.find("\tSettings file: the value \"" + std::string(c.value) +
                                       "\" of key \"EMInbreedingFixedVal\" is refused, it must be a number "
                                       "from -1 to 1\n") != std::string::npos;
        EXPECT_EQ(refused, !c.taken) << line << "\n" << text;
        EXPECT_EQ(text.find("\"settings::read_settings()\" : invalid value assigned to keyword") !=
                      std::string::npos,
                  !c.taken)
            << text;
    }
}

TEST(SettingsReader, AbsentAndUnknownKeysAreLogged) {
    const std::string complete =
        read_file(std::string(QEL_SOURCE_DIR) + "/tests/settings/golden/default_settings.qes");
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const auto line_of = [](const std::string& text, const std::string& part) {
        const std::size_t at = text.find(part);
        EXPECT_NE(at, std::string::npos) << part;
        return std::to_string(1 + std::count(text.begin(), text.begin() + at, '\n'));
    };
    const std::string absent_head =
        "\tSettings file \"test.qes\": keys absent or empty, read as their defaults: ";
    const std::string unknown_head = "\tSettings file \"test.qes\": unknown keys, not read: ";
    {
        // A file as the writer writes it lacks only keys that no settings
        // file carries, and holds no other key.
        CaseDirectory dir(0);
        LogCapture log;
        settings s;
        EXPECT_EQ(read(s, complete), 1);
        EXPECT_EQ(log.text().find("\tSettings file \"test.qes\""), std::string::npos) << log.text();
    }
    {
        // A misspelt key, a key without a value, keys that are not there and
        // lines that are not key lines.
        CaseDirectory dir(1);
        std::string file = replaced(complete, "\nTaskNumber=0\n", "\nTaskNumbr=515\n");
        file = replaced(file, "\nComputeTheta=0\n", "\n");
        file = replaced(file, "\nEMUseZipper=0\n", "\n  Zipper = 1\r\n");
        file = replaced(file, "\nNumPermMantel=1000\n", "\nNumPermMantel=\n# NotAKey=3\nnot a key line\n");
        LogCapture log;
        settings s;
        s.EMUseZipper = 4;
        EXPECT_EQ(read(s, file), 1);
        EXPECT_EQ(s.TaskNumber, 0);
        EXPECT_EQ(s.EMUseZipper, 0);
        EXPECT_EQ(s.NumPermMantel, 1000);
        const std::string text = log.text();
        EXPECT_NE(text.find(absent_head + "TaskNumber, ComputeTheta, NumPermMantel, EMUseZipper\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(unknown_head + "\"TaskNumbr\" on line " + line_of(file, "TaskNumbr=") +
                            " (did you mean TaskNumber?), \"Zipper\" on line " + line_of(file, "  Zipper") +
                            "\n"),
                  std::string::npos)
            << text;
    }
    {
        // Each lookup's own rule decides whether a key is known: the front
        // end's ignores case, the engine's does not.
        CaseDirectory dir(2);
        LogCapture log;
        settings s;
        EXPECT_EQ(read(s, replaced(complete, "\nTaskNumber=0\n", "\ntasknumber=8\n")), 1);
        const std::string text = log.text();
#ifdef QEL_FRONTEND_BUILD
        EXPECT_EQ(s.TaskNumber, 8);
        EXPECT_EQ(text.find("\tSettings file \"test.qes\""), std::string::npos) << text;
#else
        EXPECT_EQ(s.TaskNumber, 0);
        EXPECT_NE(text.find(absent_head + "TaskNumber\n"), std::string::npos) << text;
        EXPECT_NE(text.find(unknown_head + "\"tasknumber\" on line 31 (did you mean TaskNumber?)\n"),
                  std::string::npos)
            << text;
#endif
    }
}

TEST(SettingsReader, AnUnknownKeyIsNamedWithTheKnownKeysNearestToIt) {
    // Near: at most two edits (case aside), and no more than one for every
    // three characters of the key; every known key at the least distance.
    struct Case {
        const char* key;
        const char* note; // after "on line N"
    };
    const Case cases[] = {
        // Two letters swapped: the Hardy-Weinberg test would silently not run.
        {"MakeHWExactTets", " (did you mean MakeHWExactTest?)"},
        {"NumPermutationAMOVA", " (did you mean NumPermutationsAMOVA?)"},
        {"MarkovChainSteps", " (did you mean MarkovChainStepsHW or MarkovChainStepsLD?)"},
        // The older name is a known key too.
        {"EMEstimHaplFreq", " (did you mean EMEstimHaplFreqs?)"},
        // Far from every key, or too short to be near one.
        {"BackgroundColour", ""},
        {"Comment", ""},
        {"Tsk", ""},
        // Case alone (the console engines' lookup compares case).
        {"makehwexacttest", " (did you mean MakeHWExactTest?)"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CaseDirectory dir(k++);
        LogCapture log;
        settings s;
        EXPECT_EQ(read(s, std::string(header) + "TaskNumber=32\n" + c.key + "=1\n"), 1);
#ifdef QEL_FRONTEND_BUILD
        // The front end's lookup compares keys without regard to case.
        if (std::string(c.key) == "makehwexacttest") {
            EXPECT_TRUE(s.UnknownKeys.empty());
            continue;
        }
#endif
        const std::string note = std::string("\"") + c.key + "\" on line 7" + c.note;
        EXPECT_EQ(s.UnknownKeys, std::vector<std::string>{note});
        EXPECT_NE(log.text().find("\tSettings file \"test.qes\": unknown keys, not read: " + note + "\n"),
                  std::string::npos)
            << log.text();
    }
}

TEST(SettingsReader, KeysTheAskedAnalysesReadAreCountedWhenAbsent) {
    // Of the keys a file lacks, those that the analyses asked by TaskNumber
    // and their switches read are logged once more and counted; so are the
    // keys the reader does not know.
    const std::string complete =
        read_file(std::string(QEL_SOURCE_DIR) + "/tests/settings/golden/default_settings.qes");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> edits;
        std::string asked; // the logged list, empty when none
        std::size_t missing, unknown;
    };
    const Case cases[] = {
        {"molecular diversity, not the AMOVA",
         {{"\nTaskNumber=0\n", "\nTaskNumber=2\n"},
          {"\nDistanceMethod=0\n", "\n"},
          {"\nNumPermutationsAMOVA=1000\n", "\n"}},
         "DistanceMethod",
         1,
         0},
        {"an AMOVA over all loci reads its permutations",
         {{"\nTaskNumber=0\n", "\nTaskNumber=512\n"},
          {"\nHaplAMOVA=0\n", "\nHaplAMOVA=1\n"},
          {"\nNumPermutationsAMOVA=1000\n", "\n"}},
         "NumPermutationsAMOVA",
         1,
         0},
        {"an AMOVA of neither form reads none",
         {{"\nTaskNumber=0\n", "\nTaskNumber=512\n"}, {"\nNumPermutationsAMOVA=1000\n", "\n"}},
         "",
         0,
         0},
        {"EM of haplotypes without bootstrap",
         {{"\nTaskNumber=0\n", "\nTaskNumber=8\n"},
          {"\nComputeAllHaplotypesEM=0\n", "\nComputeAllHaplotypesEM=1\n"},
          {"\nInitialConditionsEM=50\n", "\n"},
          {"\nMaximumNumOfIterationsEM=1000\n", "\n"},
          {"\nNumInitCondBootstrapEM=10\n", "\n"}},
         "InitialConditionsEM, MaximumNumOfIterationsEM",
         2,
         0},
        {"no mask, a misspelt one", {{"\nTaskNumber=0\n", "\nTaskNumbr=8\n"}}, "TaskNumber", 1, 1},
        {"the selection scan, whatever the mask",
         {{"\nDetectSelectedLoci=0\n", "\nDetectSelectedLoci=1\n"},
          {"\nNumberOfSimsForFDist2=20000\n", "\n"}},
         "NumberOfSimsForFDist2",
         1,
         0},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDirectory dir(k++);
        std::string file = complete;
        for (const auto& [from, to] : c.edits) {
            ASSERT_NE(file.find(from), std::string::npos) << from;
            file.replace(file.find(from), from.size(), to);
        }
        LogCapture log;
        settings s;
        s.MissingAskedKeys = s.UnknownKeys = {"left from an earlier file"};
        EXPECT_EQ(read(s, file), 1);
        EXPECT_EQ(s.MissingAskedKeys.size(), c.missing);
        EXPECT_EQ(s.UnknownKeys.size(), c.unknown);
        const std::string head =
            "\tSettings file \"test.qes\": keys the asked analyses read, absent or empty, "
            "read as their defaults: ";
        const std::string text = log.text();
        if (c.asked.empty()) {
            EXPECT_EQ(text.find(head), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find(head + c.asked + "\n"), std::string::npos) << text;
        }
    }
}
