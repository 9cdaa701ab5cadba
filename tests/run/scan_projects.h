// Projects for the end-to-end runs of the scan for loci under selection.
#pragma once

#include <cstdint>
#include <string>

// Four haploid microsatellite samples of 20 gene copies in two groups, 60
// loci: the samples of a group share one range of allele sizes, the groups
// are apart by three repeats and the samples within a group by one, so that
// FST, FCT and FSC all lie within ]0, 1[.
inline std::string two_groups_scan_project() {
    std::uint32_t state = 12345;
    auto draw = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(n));
    };
    std::string text = "[Profile]\nTitle=\"two groups of two samples\"\nNbSamples=4\nDataType=MICROSAT\n"
                       "GenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
    for (int p = 0; p < 4; ++p) {
        text += "SampleName=\"s" + std::to_string(p) + "\"\nSampleSize=20\nSampleData={\n";
        const int base = 100 + 2 * (3 * (p / 2) + p % 2);
        for (int i = 0; i < 20; ++i) {
            text += "h" + std::to_string(p) + "_" + std::to_string(i) + " 1";
            for (int l = 0; l < 60; ++l)
                text += " " + std::to_string(base + 2 * draw(5));
            text += "\n";
        }
        text += "}\n";
    }
    return text + "[[Structure]]\nStructureName=\"two groups\"\nNbGroups=2\nGroup={\n\"s0\"\n\"s1\"\n}\n"
                  "Group={\n\"s2\"\n\"s3\"\n}\n";
}
