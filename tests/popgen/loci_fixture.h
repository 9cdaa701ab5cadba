// Samples of multi-locus data read from small projects as a run reads them,
// with their allele vectors built and their loci checked, for the linkage,
// haplotype and allele tables; and the batch summary files a test selects.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datatypes/sample_fixture.h"
#include "popgen/popgen.h"
#include "run/qelestart.h"
#include "settings/glbobj.h"
#include "settings/settings.h"
#include "support/test_files.h"

// The [Profile] lines of haplotypic data whose loci are separated by blanks.
inline std::string loci_profile(const char* type = "STANDARD", char missing = '?') {
    return std::string("DataType=") + type + "\nGenotypicData=0\nLocusSeparator=WHITESPACE\nMissingData='" +
           missing + "'\n";
}

// One sample of haplotypes (texts of blank-separated alleles with their
// counts): read, its allele vectors built into the project's allele data
// base, its loci checked with every locus usable, and the settings pointed
// at a plain-text result document.
struct LociSample {
    explicit LociSample(const std::vector<fixture::Haplotype>& haplotypes,
                        const std::string& profile = loci_profile())
        : read(fixture::project_text(profile, {haplotypes})) {
        EXPECT_EQ(read.result, 1) << read.log.text();
        read.project.build_all_vectors(read.project.alleles);
        sample().allele_db = &read.project.alleles;
        s().AlleleDataBase = &read.project.alleles;
        s().ResultFile = &document;
        s().StopFlag = 0;
        xmlOutput = false;
        sample().allowed_missing_level = 1.0;
        sample().compare_haplotypes();
    }
    PopGenetics& sample() const { return dynamic_cast<PopGenetics&>(*read.sample(0)); }
    settings& s() { return read.project.Settings; }
    std::string text() const { return document.str(); }
    std::string log() const { return read.log.text(); }

    fixture::ReadProject read;
    std::stringstream document;
};

// Opens the batch summary files of the selected groups as a batch does;
// rows(file) gives what was written after the file's head, once the files
// are closed.
struct SummaryFiles {
    explicit SummaryFiles(const std::string& groups) {
        write_file("glbstreams.txt", "selection\n" + groups + "\n");
        read_global_flags("");
        initialize_qelevand_global_objects();
        for (const char* file : {"link_dis.sum", "l_d_pro.sum", "l_d_val.sum", "allele_freqs.sum"})
            heads.push_back({file, file_exists(file) ? read_file(file) : ""});
    }
    std::string rows(const std::string& file) {
        close_all_global_streams();
        for (const auto& head : heads)
            if (head.first == file) return read_file(file).substr(head.second.size());
        return "";
    }
    std::vector<std::pair<std::string, std::string>> heads;
};

inline std::string dashes(int n, char c = '-') {
    return std::string(static_cast<std::size_t>(n), c);
}

// The working copy's path as the summary rows name it.
inline std::string quoted_input() {
    return std::string("\"") + settings::input_file.c_str() + "\"";
}
