// Small projects written for the tests and read as a run reads them, and
// their samples as data-type objects.
#pragma once

#include <string>
#include <vector>

#include "datatypes/popdna.h"
#include "project/project.h"
#include "project/sample.h"
#include "settings/settings.h"
#include "support/test_files.h"
#include "support/written_project.h"

namespace fixture {

inline std::string str(const my_string& s) {
    return s.c_str();
}

// One haplotype of a sample block: its text and its number of copies.
struct Haplotype {
    std::string text;
    int count;
};

// A project file of one sample per block; `profile` holds the [Profile] lines
// after the title and the number of samples.
inline std::string project_text(const std::string& profile,
                                const std::vector<std::vector<Haplotype>>& samples) {
    std::string text = "[Profile]\nTitle=\"test\"\nNbSamples=" + std::to_string(samples.size()) + "\n" +
                       profile + "[Data]\n[[Samples]]\n";
    int id = 0;
    for (std::size_t s = 0; s < samples.size(); ++s) {
        int size = 0;
        for (const Haplotype& h : samples[s])
            size += h.count;
        text += "SampleName=\"s" + std::to_string(s) + "\"\nSampleSize=" + std::to_string(size) +
                "\nSampleData={\n";
        for (const Haplotype& h : samples[s])
            text += "h" + std::to_string(id++) + " " + std::to_string(h.count) + " " + h.text + "\n";
        text += "}\n";
    }
    return text;
}

inline std::string dna_profile(char missing = '?') {
    return std::string("DataType=DNA\nGenotypicData=0\nLocusSeparator=NONE\nMissingData='") + missing + "'\n";
}

// A project read through its working copy, as a run reads it, with the log
// open in the working directory.
struct ReadProject : WrittenProject {
    explicit ReadProject(const std::string& text, const char* name = "p.qep") : WrittenProject(text, name) {
        // Every site counts unless a test says otherwise.
        project.Settings.AllowedLevelOfMissingData = 1.0;
    }
    Population* sample(int i) const { return project.samples->samples.table[i]; }
    PopulDNA& dna(int i = 0) const { return dynamic_cast<PopulDNA&>(*sample(i)); }
};

// A read project made ready for a driver's run: the tasks, the document,
// every theta estimator, no simulation or bootstrap, weights of 1, and the
// run's preparation, which gives the haplotypes their alleles (loci).
inline void prepare_driver_run(ReadProject& read, int tasks, std::iostream& out) {
    settings& s = read.project.Settings;
    s.TaskNumber = tasks;
    s.ResultFile = &out;
    s.ComputeTheta = 15;
    s.NumSimulFuTest = 0;
    s.NumBootExpDem = 0;
    s.TransitionWeight = s.TranversionWeight = s.DeletionWeight = 1.0;
    read.project.make_run_possible();
}

// The sequences of a DNA project with one sample, read and evaluated: the
// reference haplotype and the usable sites are made.
struct DnaSample {
    explicit DnaSample(const std::vector<Haplotype>& haplotypes, char missing = '?')
        : read(project_text(dna_profile(missing), {haplotypes})) {}
    PopulDNA& operator*() const { return read.dna(); }
    PopulDNA* operator->() const { return &read.dna(); }
    int evaluate() { return read.dna().evaluate_polymorphism(read.project.Settings); }
    const char* text(int e) const { return read.dna().haplotypes.table[e]->def->content.c_str(); }
    std::string log() const { return read.log.text(); }

    ReadProject read;
};

// The mean of distance(a, b) over every pair of gene copies, the copies
// listed one by one.
template <class Distance>
double mean_over_copy_pairs(const std::vector<Haplotype>& haplotypes, Distance distance) {
    std::vector<std::string> copies;
    for (const Haplotype& h : haplotypes)
        copies.insert(copies.end(), static_cast<std::size_t>(h.count), h.text);
    double sum = 0;
    int pairs = 0;
    for (std::size_t i = 0; i < copies.size(); ++i)
        for (std::size_t j = 0; j < i; ++j, ++pairs)
            sum += distance(copies[i], copies[j]);
    return sum / pairs;
}

// Whether the log holds a line reporting `message` with that severity from
// that place.
inline bool reported(const std::string& log, const char* severity, const char* place,
                     const std::string& message) {
    const std::string tail = std::string("] from function \"") + place + "\" : " + message;
    const std::string head = std::string("#[") + severity + " # ";
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find(head) != std::string::npos && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Whether Tajima's section of a document ends as it does when no coalescent
// tree of `copies` gene copies can be made: D printed, its simulated P value
// marked as not computed with the reason, and no simulation block.
inline bool tajima_without_tree(const std::string& text, const std::string& copies) {
    return text.find("\nTajima's D                            : ") != std::string::npos &&
           text.find("\n\nP(D simul &lt; D obs)                    : not computed\n(the coalescent tree of " +
                     copies + " gene copies cannot be made)\n\n") != std::string::npos &&
           text.find("No. of simulations") == std::string::npos;
}

} // namespace fixture
