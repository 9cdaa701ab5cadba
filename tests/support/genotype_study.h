// A study of genotypes of unknown phase written as a project, for the tests
// and benchmarks of the genetic-structure pass at the size of real data:
// samples of individuals in two groups, a given percentage of each
// individual's loci missing at random (in both gene copies).
#pragma once

#include <string>
#include <vector>

#include "foundation/public.h"

namespace genotype_study {

enum class Kind { microsat, standard, dna, rflp };

struct Shape {
    int samples;
    int individuals;
    int loci;
};

// The project text; the same for the same arguments (the engine's generator
// is seeded here). Allele sizes (names, for standard data) from 90 to 130;
// DNA and RFLP: 10 sites a locus, each a tenth away from one reference
// (RFLP sites 0 or 1, a restriction site absent or present).
inline std::string project(Kind kind, Shape shape, int missing_percent) {
    const auto [samples, individuals, loci] = shape;
    initialize_ran3(-3434);
    int32_t one = 1;
    const bool rflp = kind == Kind::rflp;
    const bool dna = kind == Kind::dna || rflp;
    const int cells = dna ? 10 * loci : loci;
    const char* states = rflp ? "01" : "ACGT";
    const int state_count = rflp ? 2 : 4;
    auto state = [&] { return states[static_cast<int>(state_count * ran3(&one))]; };
    std::string reference;
    if (dna)
        for (int k = 0; k < cells; ++k)
            reference += state();
    auto allele = [&](int l) {
        if (!dna) return " " + std::to_string(90 + static_cast<int>(41 * ran3(&one)));
        return std::string(1, ran3(&one) < 0.1 ? state() : reference[l]);
    };
    const char* type = kind == Kind::microsat   ? "MICROSAT"
                       : kind == Kind::standard ? "STANDARD"
                       : rflp                   ? "RFLP"
                                                : "DNA";
    const char* title = kind == Kind::microsat   ? "microsatellites"
                        : kind == Kind::standard ? "genotypes"
                        : rflp                   ? "restriction sites"
                                                 : "sequences";
    std::string text = std::string("[Profile]\nTitle=\"") + title +
                       "\"\nNbSamples=" + std::to_string(samples) + "\nDataType=" + type +
                       "\nGenotypicData=1\nGameticPhase=0\nLocusSeparator=" + (dna ? "NONE" : "WHITESPACE") +
                       "\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (int p = 0; p < samples; ++p) {
        text += "SampleName=\"pop" + std::to_string(p) + "\"\nSampleSize=" + std::to_string(individuals) +
                "\nSampleData={\n";
        for (int i = 0; i < individuals; ++i) {
            std::vector<bool> missing(cells);
            for (int l = 0; l < cells; ++l)
                missing[l] = 100 * ran3(&one) < missing_percent;
            text += "p" + std::to_string(p) + "i" + std::to_string(i) + " 1" + (dna ? " " : "");
            for (int copy = 0; copy < 2; ++copy) {
                for (int l = 0; l < cells; ++l)
                    text += missing[l] ? std::string(dna ? "?" : " ?") : allele(l);
                text += "\n";
            }
        }
        text += "}\n";
    }
    text += "[[Structure]]\nStructureName=\"two groups\"\nNbGroups=2\n";
    for (int g = 0; g < 2; ++g) {
        text += "Group={\n";
        for (int p = g * samples / 2; p < (g + 1) * samples / 2; ++p)
            text += "\"pop" + std::to_string(p) + "\"\n";
        text += "}\n";
    }
    return text;
}

// A settings file for the AMOVA of gene copies in groups, without
// permutations, loci with up to 5 % missing data usable; HTML results.
inline const char* amova_settings() {
    return "[Setting for Calculations]\nTaskNumber=512\nXMLOutput=0\nAllowedLevelOfMissingData=0.05\n"
           "HaplAMOVA=1\nLocByLocAMOVA=0\nIncludeIndividualLevel=0\nNumPermutationsAMOVA=0\n"
           "ComputeDistanceMatrixAMOVA=1\nDistanceMethodAMOVA=0\nGammaAValueAMOVA=0\nDeletionWeight=1\n"
           "TransitionWeight=1\nTranversionWeight=1\nPopSpecificFST=0\nPopSpecificFIS=0\n"
           "PrintDistanceMatrix=0\nPrintMinSpannNetworkGlob=0\n";
}

} // namespace genotype_study
