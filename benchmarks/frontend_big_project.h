// The 10 MB project of the front end's benchmarks: 20 samples of 500 DNA
// sequences of 1,000 bp, in two groups, written into the working directory.
#pragma once

#include <fstream>
#include <string>

// Streams the project text from a fixed seed, so each call writes the same bytes, and returns the
// file's relative name; the stream closes on return, and callers delete the file.
inline const char* write_big_project() {
    static const char* const path = "frontend_reader_bench.qep";
    std::ofstream out(path, std::ios::binary);
    out << "[Profile]\n  Title=\"twenty samples of long sequences\"\n  NbSamples=20\n  DataType=DNA\n"
           "  GenotypicData=0\n  LocusSeparator=NONE\n  MissingData='?'\n[Data]\n  [[Samples]]\n";
    const char bases[] = "ACGT";
    unsigned state = 12345;
    std::string sequence(1000, 'A');
    for (int s = 0; s < 20; ++s) {
        out << "    SampleName=\"sample " << s + 1 << "\"\n    SampleSize=500\n    SampleData={\n";
        for (int i = 0; i < 500; ++i) {
            for (char& c : sequence) {
                state = state * 1103515245u + 12345u;
                // Bits 16 and 17 pick the base because the lowest two bits of this generator
                // repeat every four steps.
                c = bases[(state >> 16) & 3];
            }
            out << "      h" << s << "_" << i << " 1 " << sequence << "\n";
        }
        out << "    }\n";
    }
    out << "  [[Structure]]\n    StructureName=\"two groups\"\n    NbGroups=2\n";
    for (int g = 0; g < 2; ++g) {
        out << "    Group={\n";
        // Names must match the one-based SampleName lines above: g = 1 gives "sample 11" to
        // "sample 20".
        for (int s = g * 10; s < g * 10 + 10; ++s)
            out << "      \"sample " << s + 1 << "\"\n";
        out << "    }\n";
    }
    return path;
}
