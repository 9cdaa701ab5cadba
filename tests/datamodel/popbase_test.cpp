#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/popbase.h"
#include "datatypes/sample_fixture.h"
#include "foundation/public.h"
#include "project/dmat.h"
#include "run/qelestart.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
std::string str(const my_string& s) {
    return s.c_str();
}

// A plain sample as the project reader sets it up before reading its block.
struct Sample {
    Sample(TDataType type, int genotypic, int frequency_mode = 0, int declared = 0) {
        ProfileSettings::DataType = type;
        ProfileSettings::LocusSeparator = type == DNA ? 0 : ' ';
        pop.profile.GenotypicData = genotypic;
        pop.profile.Frequency = frequency_mode;
        pop.name = "pop1";
        pop.sample_size = declared;
    }
    int read(const std::string& block) {
        std::istringstream in(block);
        line_counter line = 0;
        my_string buffer;
        int ok = pop.profile.GenotypicData ? pop.New_read_genotypic_data(in, 0, line, buffer)
                                           : pop.New_read_gametic_data(in, list, 0, line, buffer);
        lines_read = line;
        return ok;
    }
    // The same block through the older readers.
    int read_older(const std::string& block, int external = 0) {
        std::istringstream in(block);
        return pop.profile.GenotypicData ? pop.read_genotypic_data(in, external)
                                         : pop.read_gametic_data(in, list, external);
    }
    Population pop;
    Haplo_DB list;
    int lines_read = 0;
};

std::string entries_of(const Population& p) {
    std::string text;
    for (int i = 0; i < p.haplotypes.count; ++i)
        text +=
            str(p.haplotypes.table[i]->def->id) + ":" + std::to_string(p.haplotypes.table[i]->count) + " ";
    return text;
}

std::string phenotypes_of(const Population& p) {
    std::string text;
    for (int i = 0; i < p.phenotypes.count; ++i) {
        const TPhenotype* ph = p.phenotypes.table[i];
        text += str(ph->id) + ":" + std::to_string(static_cast<int>(ph->count)) + "[" + str(ph->text1) + "|" +
                str(ph->text2) + "] ";
    }
    return text;
}
} // namespace

TEST(SampleReaders, HaplotypicDna) {
    LogCapture log;
    Sample s(DNA, 0, 0, 6);
    ASSERT_EQ(s.read("h1 2 ACGT\n  h2\t3  AC GA # comment\nh1 1\n}\n"), 1);
    EXPECT_EQ(entries_of(s.pop), "h1:2 h2:3 h1:1 ");
    EXPECT_EQ(s.pop.sample_size, 6);
    EXPECT_EQ(s.pop.number_of_entries, 3);
    ASSERT_EQ(s.list.definitions.count, 2);
    EXPECT_EQ(str(s.list.definitions.table[1]->content), "ACGA");
    EXPECT_EQ(s.list.definitions.table[0]->total_count, 3);
    EXPECT_EQ(log.text(), "");
}

// Thousands of identifiers, each defined once and met again further down the
// block and in a second block on the same list: every line must find its own
// definition. The expected entries and totals are tallied here line by line.
TEST(SampleReaders, ManyIdentifiersEachFindTheirOwnDefinition) {
    LogCapture log;
    const int distinct = 5000;
    auto sequence = [](int i) {
        std::string text;
        for (int k = 0; k < 8; ++k, i /= 4)
            text += "ACGT"[i % 4];
        return text;
    };
    std::vector<int> total(distinct, 0);
    std::string first, second;
    std::string expected_first, expected_second;
    int copies_first = 0, copies_second = 0;
    for (int i = 0; i < distinct; ++i) {
        // Identifiers that share prefixes and lengths (h1, h10, h100, ...).
        first += "h" + std::to_string(i) + " 1 " + sequence(i) + "\n";
        expected_first += "h" + std::to_string(i) + ":1 ";
        total[i] += 1;
        ++copies_first;
    }
    for (int k = 0; k < distinct; ++k) {
        const int i = (7 * k + 3) % distinct;
        const int count = 1 + k % 3;
        (k % 2 ? second : first) += "h" + std::to_string(i) + " " + std::to_string(count) + "\n";
        (k % 2 ? expected_second : expected_first) +=
            "h" + std::to_string(i) + ":" + std::to_string(count) + " ";
        (k % 2 ? copies_second : copies_first) += count;
        total[i] += count;
    }
    Sample s(DNA, 0, 0, copies_first);
    ASSERT_EQ(s.read(first + "}\n"), 1);
    EXPECT_EQ(entries_of(s.pop), expected_first);
    EXPECT_EQ(s.pop.sample_size, copies_first);

    Population other;
    other.profile = s.pop.profile;
    other.name = "pop2";
    other.sample_size = copies_second;
    std::istringstream in(second + "}\n");
    line_counter line = 0;
    my_string buffer;
    ASSERT_EQ(other.New_read_gametic_data(in, s.list, 0, line, buffer), 1);
    EXPECT_EQ(entries_of(other), expected_second);

    ASSERT_EQ(s.list.definitions.count, distinct);
    for (int i = 0; i < distinct; ++i) {
        const HaploDef* def = s.list.definitions.table[i];
        ASSERT_EQ(str(def->id), "h" + std::to_string(i));
        EXPECT_EQ(str(def->content), sequence(i));
        EXPECT_EQ(def->total_count, total[i]) << "h" << i;
    }
    EXPECT_EQ(log.text(), "");
}

TEST(SampleReaders, RelativeFrequencies) {
    struct Case {
        const char* block;
        double size;
        bool warns;
    };
    const Case cases[] = {
        {"a 0.5 AC\nb 0.5 AG\n}\n", 10, false},
        {"a 0.5 AC\nb 0.4 AG\n}\n", 9, true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Sample s(DNA, 0, 1, 10);
        ASSERT_EQ(s.read(c.block), 1);
        EXPECT_EQ(s.pop.sample_size, c.size);
        std::string text = log.text();
        EXPECT_EQ(
            // The warning's number counts the warnings of the whole process.
            text.find("] from function \"Population::New_read_gametic_data() sum of Relative "
                      "frequencies=0.900000\" : Sum of elements should be equal to 1") != std::string::npos,
            c.warns);
        EXPECT_EQ(text.find("141"), std::string::npos);
        EXPECT_EQ(text.find("adjusting sample size"), std::string::npos);
    }
}

TEST(SampleReaders, AbsoluteCountsAdjustTheSize) {
    LogCapture log;
    Sample s(DNA, 0, 0, 20);
    ASSERT_EQ(s.read("a 10 AC\nb 8 AG\n}\n"), 1);
    EXPECT_EQ(s.pop.sample_size, 18);
    EXPECT_NE(
        log.text().find("\"Population::New_read_gametic_data() (SampleSize=20; Sum. Freq.=18)\" : sum of "
                        "haplotype frequencies do not match specified sample size : adjusting sample size"),
        std::string::npos);
}

TEST(SampleReaders, HaplotypicFailuresExplainTheirLine) {
    struct Case {
        const char* block;
        const char* explanation;
        const char* message;
    };
    const Case cases[] = {
        {"a 1 AC\nb 1 AG\n", "\tMissing closing brace for sample \"pop1\", aborting reading procedure\n",
         "missing closing brace in Sampledata definition"},
        {"a 1 AC\nSampleName=\"next\"\n}\n",
         "\tMissing closing brace for sample \"pop1\". New section found on line 2 before finding closing "
         "brace.  "
         "Aborting reading procedure\n",
         "missing closing brace in Sampledata definition"},
        // Section names in any case, anywhere on the line.
        {"a 1 AC\n  samplename=\"next\"\n}\n",
         "\tMissing closing brace for sample \"pop1\". New section found on line 2 before finding closing "
         "brace.  Aborting reading procedure\n",
         "missing closing brace in Sampledata definition"},
        {"a 1 AC\n[[Structure]]\n}\n",
         "\tMissing closing brace for sample \"pop1\". New section found on line 2 before finding closing "
         "brace.  Aborting reading procedure\n",
         "missing closing brace in Sampledata definition"},
        {"a 1 AC\nb 1 AG [mantel]\n}\n",
         "\tMissing closing brace for sample \"pop1\". New section found on line 2 before finding closing "
         "brace.  Aborting reading procedure\n",
         "missing closing brace in Sampledata definition"},
        {"a 1 AC\nb\n}\n",
         "\tUnable to read haplotype \"b\" frequency on line2, aborting reading procedure\n",
         "unable to read haplotype frequency"},
        {"a x1 AC\n}\n", "\tProblem reading haplotype frequency (\"x1\") on line1 . Aborting reading file\n",
         "unable to read haplotype frequency"},
        {"a -2 AC\n}\n", "\tProblem reading haplotype frequency (\"-2\") on line1 . Aborting reading file\n",
         "unable to read haplotype frequency"},
        {"a 3e12 AC\n}\n",
         "\tProblem reading haplotype frequency (\"3e12\") on line1 . Aborting reading file\n",
         "unable to read haplotype frequency"},
        {"a 1\n}\n", "\tHaplotype \"a\" listed on line1 is undefined. Aborting reading project.\n",
         "unable to read sample data"},
        {"a 1 ACG\nb 1 AG\n}\n",
         "\tNumber of loci for haplotype \"b\" is different (2) from that previously defined (3) on line2\n",
         "phenotypes have different number of loci"},
        {"a 1 A5\n}\n", "\tUnable to read haplotype definition on line1, aborting reading procedure\n",
         "unable to read sample data"},
        {"a 1 AC\na 1 AG\n}\n",
         "\tDefinition of haplotype a defined on line 2 does not match its previous definition, aborting "
         "reading "
         "project.\n",
         "haplotype already defined"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Sample s(DNA, 0, 0, 2);
        EXPECT_EQ(s.read(c.block), 0) << c.block;
        std::string text = log.text();
        EXPECT_NE(text.find(c.explanation), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST(SampleReaders, KnownHaplotypeAndZeroFrequency) {
    LogCapture log;
    Sample s(DNA, 0, 0, 3);
    auto* known = new HaploDef;
    known->id = "h1";
    known->content = "ACGT";
    s.list.definitions.Add(known);
    ASSERT_EQ(s.read("h1 3\nh2 0 AAAA\nh1 0 ACGT\n}\n"), 1);
    EXPECT_EQ(entries_of(s.pop), "h1:3 ");
    EXPECT_EQ(known->total_count, 3);
    EXPECT_EQ(str(s.list.definitions.table[1]->content), "AAAA"); // defined, no entry
    EXPECT_NE(log.text().find("data already defined"), std::string::npos);
}

TEST(SampleReaders, BraceEndsTheBlock) {
    Sample s(DNA, 0, 0, 2);
    ASSERT_EQ(s.read("h1 1 AC\nh2 1 ACGT }\nh3 1 AC\n"), 0); // loci differ: h2 is read
    Sample t(DNA, 0, 0, 2);
    ASSERT_EQ(t.read("h1 1 AC\nh2 1 AG}\nh3 1 AC\n"), 1);
    EXPECT_EQ(entries_of(t.pop), "h1:1 h2:1 ");
}

TEST(SampleReaders, GenotypicSamplesCountGeneCopies) {
    LogCapture log;
    Sample s(MICROSAT, 1, 0, 2);
    ASSERT_EQ(s.read("ind1 1 120 134\n       122 134\nind2 1 120 120\n 124 136\n}\n"), 1);
    EXPECT_EQ(s.pop.sample_size, 4);
    EXPECT_EQ(s.pop.number_of_entries, 4);
    ASSERT_EQ(s.pop.phenotypes.count, 2);
    EXPECT_EQ(str(s.pop.phenotypes.table[0]->text1), " 120 134");
    EXPECT_EQ(str(s.pop.phenotypes.table[1]->text2), "  124 136"); // a leading blank is an empty token
    EXPECT_EQ(log.text(), "");

    std::ostringstream out;
    out << s.pop;
    EXPECT_NE(out.str().find("\t\tSampleSize=2\n"), std::string::npos);
}

TEST(SampleReaders, GenotypicIndividualOfCountZeroMakesNoEntry) {
    // As a haplotype of frequency 0: the individual is read and checked,
    // and makes no entry (the linkage test's likelihoods, for one, would
    // find its alleles at frequency 0).
    LogCapture log;
    Sample s(MICROSAT, 1, 0, 2);
    ASSERT_EQ(s.read("ind0 0 118 130\n 118 132\nind1 1 120 134\n 122 134\nind2 1 120 120\n 124 136\n}\n"), 1);
    EXPECT_EQ(phenotypes_of(s.pop), "ind1:1[ 120 134|  122 134] ind2:1[ 120 120|  124 136] ");
    EXPECT_EQ(s.pop.sample_size, 4);
    EXPECT_EQ(s.pop.number_of_entries, 4);
    EXPECT_EQ(log.text(), "");
    // Checked all the same.
    Sample t(MICROSAT, 1, 0, 2);
    EXPECT_EQ(t.read("ind1 1 120 134\n 122 134\nind0 0 118\n 118 132\n}\n"), 0);
    EXPECT_NE(log.text().find("phenotypes have different number of loci"), std::string::npos) << log.text();
}

TEST(SampleReaders, GenotypicFailures) {
    struct Case {
        const char* block;
        int lines; // lines read before the refusal
        const char* explanation;
        const char* message; // null: no numbered report
    };
    const Case cases[] = {
        {"ind1 1 AC\n}\n", 2,
         "\tUnable to read genotype \"ind1\" definition on line2, aborting reading procedure\n",
         "unable to read genotype data"},
        {"ind1 -1 AC\nAG\n}\n", 1,
         "\tProblem reading genotype frequency (\"-1\") on line1 . Aborting reading project\n",
         "unable to read genotype frequency"},
        {"ind1 1 AC\nAGT\n}\n", 2,
         "\tNumber of loci for genotype \"ind1\" is different (3) from that previously defined (2) on "
         "line2\n",
         "phenotypes have different number of loci"},
        {"ind1 1  \nAG\n}\n", 1,
         "\tUnable to read phenotype \"ind1\" definition on line1. Aborting reading project\n",
         "unable to read genotype data"},
        // The line ending right after a field, and one blank after it, are
        // told apart.
        {"i1\nAG\n}\n", 1, "\tUnable to read genotype ID on line1, aborting reading procedure\n", nullptr},
        {"i1 \nAG\n}\n", 1, "\tUnable to read read genotype frequency on line1. Aborting reading project\n",
         "unable to read genotype frequency"},
        {"i1 1\nAG\n}\n", 1,
         "\tUnable to read genotype \"i1\" definition on line1. Aborting reading project\n",
         "unable to read genotype frequency"},
        {"i1 1 \nAG\n}\n", 1,
         "\tUnable to read phenotype \"i1\" definition on line1. Aborting reading project\n",
         "unable to read genotype data"},
        // The block closes before the second gene copy: on the first line
        // (the line after the block is not read), or on an indented line.
        {"i1 1 AC }\nAG\n", 1,
         "\tUnable to read genotype \"i1\" definition on line1, aborting reading procedure\n",
         "unable to read genotype data"},
        {"i1 1 AC\n   }\n", 2,
         "\tUnable to read genotype \"i1\" definition on line2, aborting reading procedure\n",
         "unable to read genotype data"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Sample s(DNA, 1, 0, 1);
        EXPECT_EQ(s.read(c.block), 0) << c.block;
        EXPECT_EQ(s.lines_read, c.lines) << c.block;
        std::string text = log.text();
        EXPECT_NE(text.find(c.explanation), std::string::npos) << text;
        if (c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("#[ERROR"), std::string::npos) << text;
        }
    }
}

TEST(SampleReaders, CountsBeyondThe32BitRangeAreRefused) {
    struct Case {
        int genotypic;
        int frequency_mode;
        const char* block;
        const char* explanation; // null: accepted
        const char* message;
    };
    const Case cases[] = {
        {0, 1, "h1 1e300 AC\n}\n",
         "\tProblem reading haplotype frequency (\"1e300\") on line1 . Aborting reading file\n",
         "unable to read haplotype frequency"},
        {1, 1, "i1 1e300 AC\nAG\n}\n",
         "\tProblem reading genotype frequency (\"1e300\") on line1 . Aborting reading project\n",
         "unable to read genotype frequency"},
        {0, 0, "h1 2147483647 AC\n}\n", nullptr, nullptr},
        {0, 0, "h1 2147483648 AC\n}\n",
         "\tProblem reading haplotype frequency (\"2147483648\") on line1 . Aborting reading file\n",
         "unable to read haplotype frequency"},
        // Each count fits, but the sample would hold more gene copies than
        // the analyses count (they printed -2147483648 of them).
        {0, 0, "h1 2147483647 AC\nh2 1 AG\n}\n",
         "\tThe counts of sample \"pop1\" pass 2147483647 gene copies on line2, the most a sample can hold. "
         "Aborting reading procedure\n",
         "\"Population::New_read_gametic_data()\" : too many alleles, or too large sample"},
        {0, 0, "h1 2000000000 AC\nh1 2000000000\n}\n",
         "\tThe counts of sample \"pop1\" pass 2147483647 gene copies on line2",
         "too many alleles, or too large sample"},
        // Individuals count twice: 1,073,741,823 of them fit, one more does not.
        {1, 0, "i1 1073741823 AC\nAG\n}\n", nullptr, nullptr},
        {1, 0, "i1 1073741823 AC\nAG\ni2 1 AA\nAG\n}\n",
         "\tThe counts of sample \"pop1\" pass 2147483647 gene copies on line3",
         "\"Population::New_read_genotypic_data()\" : too many alleles, or too large sample"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Sample s(DNA, c.genotypic, c.frequency_mode, 10);
        EXPECT_EQ(s.read(c.block), c.explanation ? 0 : 1) << c.block;
        const std::string text = log.text();
        if (!c.explanation) continue;
        EXPECT_NE(text.find(c.explanation), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }

    // The most a sample holds: the sum is reported as it is.
    LogCapture log;
    Sample s(DNA, 0, 0, 10);
    ASSERT_EQ(s.read("h1 2000000000 AC\nh2 147483647 AG\n}\n"), 1);
    EXPECT_EQ(s.pop.sample_size, 2147483647.0);
    EXPECT_NE(log.text().find("(SampleSize=10; Sum. Freq.=2147483647)"), std::string::npos) << log.text();
    Sample t(DNA, 1, 0, 10);
    ASSERT_EQ(t.read("i1 1000000000 AC\nAG\ni2 73741823.5 AA\nAG\n}\n"), 1);
    EXPECT_EQ(t.pop.sample_size, 2147483647.0);
}

// A haplotype entry holds whole gene copies: a fractional count keeps its
// whole part (warning 106, the line named), one below 1 makes no entry, and
// the sample size is the sum of the entries, so that the sample never has
// more haplotypes than gene copies (1, 1, 1 and 0.5 gave 3 gene copies and 4
// haplotypes).
TEST(SampleReaders, FractionalCountsKeepWholeGeneCopies) {
    struct Case {
        bool older;
        const char* block;
        const char* entries;
        double size;
        const char* explanation;
    };
    const Case cases[] = {
        {false, "h1 1 A\nh2 1 C\nh3 1 G\nh4 0.5 T\n}\n", "h1:1 h2:1 h3:1 ", 3,
         "\tThe count 0.5 of haplotype \"h4\" on line4 is not a whole number of gene copies: it is taken as "
         "0 "
         "and the line makes no entry\n"},
        {false, "h1 2.75 A\nh2 1 C\n}\n", "h1:2 h2:1 ", 3,
         "\tThe count 2.75 of haplotype \"h1\" on line1 is not a whole number of gene copies: it is taken as "
         "2\n"},
        {true, "h1 1 A\nh2 1 C\nh3 1 G\nh4 0.5 T\n}\n", "h1:1 h2:1 h3:1 ", 3,
         "\tThe count 0.5 of haplotype \"h4\" is not a whole number of gene copies: it is taken as 0 and the "
         "line makes no entry\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Sample s(DNA, 0, 0, 3);
        ASSERT_EQ(c.older ? s.read_older(c.block) : s.read(c.block), 1) << c.block;
        EXPECT_EQ(entries_of(s.pop), c.entries) << c.block;
        EXPECT_EQ(s.pop.number_of_entries, s.pop.haplotypes.count) << c.block;
        EXPECT_EQ(s.pop.sample_size, c.size) << c.block;
        const std::string text = log.text();
        EXPECT_NE(text.find(c.explanation), std::string::npos) << text;
        EXPECT_TRUE(fixture::reported(text, "WARNING",
                                      c.older ? "Population::read_gametic_data()"
                                              : "Population::New_read_gametic_data()",
                                      "haplotype frequencies are not absolute frequencies"))
            << text;
    }
}

namespace {
// The recessive allele's name stands for an allele of a genotypic block
// where recessive data are declared, and nowhere else.
void expect_recessive_name_read_only_when_declared(TDataType type, const std::string& block) {
    for (int recessive : {1, 0}) {
        LogCapture log;
        Sample s(type, 1, 0, 1);
        s.pop.profile.RecessiveData = recessive;
        s.pop.profile.RecessiveAllele = "null";
        EXPECT_EQ(s.read(block), recessive) << block;
    }
}
} // namespace

// Microsatellite alleles are whole sizes from 0 to 2147483647 in every
// reader: a decimal, hexadecimal, negative, non-numeric or too large size is
// refused with message 121 and a line naming it (the genotypic readers took
// 150.5, 0x96, nan, A and -5, strtod reading them as sizes or 0, and every
// reader took 1 followed by 308 zeros, whose squared differences overflow).
TEST(SampleReaders, MicrosatelliteSizesAreWholeNumbers) {
    const std::string huge = "1" + std::string(308, '0');
    const std::string refused[] = {"150.5", "0x96", "nan", "A", "-5", "2147483648", "1e3", huge};
    for (const std::string& size : refused) {
        const std::string allele = "\"" + size + "\"";
        for (int genotypic : {0, 1}) {
            for (bool older : {false, true}) {
                LogCapture log;
                Sample s(MICROSAT, genotypic, 0, 2);
                const std::string block = genotypic ? "i1 1 120 134\n 122 " + size + "\n}\n"
                                                    : "h1 1 120 134\nh2 1 122 " + size + "\n}\n";
                EXPECT_EQ(older ? s.read_older(block) : s.read(block), 0) << block;
                const std::string text = log.text();
                // The haplotypic readers check the characters first: what is
                // not plain digits stays invalid microsatellite data there.
                const bool digits = size.find_first_not_of("0123456789") == std::string::npos;
                EXPECT_NE(text.find(genotypic || digits
                                        ? ": microsatellite allele not coded as an integer value"
                                        : ": invalid MICROSAT data"),
                          std::string::npos)
                    << block << text;
                if (genotypic || digits) {
                    EXPECT_NE(text.find("\tMicrosatellite allele " + allele), std::string::npos) << text;
                }
                if (genotypic && !older) {
                    EXPECT_NE(text.find(allele +
                                        " of genotype \"i1\" on line2 is not a whole number from 0 to "
                                        "2147483647. Aborting reading project\n"),
                              std::string::npos)
                        << text;
                }
            }
        }
    }
    // Leading zeros, the bound itself and the missing-data character pass;
    // the recessive allele's name passes where recessive data are declared.
    for (int genotypic : {0, 1}) {
        LogCapture log;
        Sample s(MICROSAT, genotypic, 0, genotypic ? 1 : 2);
        EXPECT_EQ(s.read(genotypic ? "i1 1 0 007\n 2147483647 ?\n}\n" : "h1 1 0 007\nh2 1 2147483647 ?\n}\n"),
                  1);
        EXPECT_EQ(log.text(), "");
    }
    expect_recessive_name_read_only_when_declared(MICROSAT, "i1 1 null 12\n 13 14\n}\n");
}

// A restriction site is present (1), absent (0), a deletion (-) or missing:
// the genotypic readers refuse any other state (message 25, as the
// haplotypic reader does), naming the state, the individual and the line. An
// RFLP locus is one site: with a separator, "10" or "110" is no state either.
TEST(SampleReaders, GenotypicRflpStatesAreRestrictionSites) {
    struct Case {
        char separator;
        const char* block;
        const char* bad;   // null: accepted
        const char* where; // the explanation after the state, for the newer reader
    };
    const Case cases[] = {
        {' ', "i1 1 0 1 108\n 0 1 1\n}\n", "108", " of genotype \"i1\" on line1"},
        {' ', "i1 1 0 1 1\n 0 1 1\ni2 0 1 1 0\n 0 110 1\n}\n", "110", " of genotype \"i2\" on line4"},
        {' ', "i1 1 0 1 1\n 10 1 1\n}\n", "10", " of genotype \"i1\" on line2"},
        {0, "i1 1 0182\n0110\n}\n", "8", " of genotype \"i1\" on line1"},
        {' ', "i1 1 0 1 -\n ? 1 1\n}\n", nullptr, nullptr},
        {0, "i1 1 01-1\n0?11\n}\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        for (int phase : {0, 1}) {
            for (bool older : {false, true}) {
                SCOPED_TRACE(std::string(c.block) + (older ? " older" : "") + (phase ? " phased" : ""));
                LogCapture log;
                Sample s(RFLP, 1, 0, 1);
                ProfileSettings::LocusSeparator = c.separator;
                s.pop.profile.GameticPhase = phase;
                const int ok = older ? s.read_older(c.block) : s.read(c.block);
                const std::string text = log.text();
                if (!c.bad) {
                    EXPECT_EQ(ok, 1);
                    EXPECT_EQ(text, "");
                    continue;
                }
                EXPECT_EQ(ok, 0);
                const std::string place = older ? "Population::read_genotypic_data()" : "Population::New_read_genotypic_data()";
                EXPECT_NE(text.find("from function \"" + place + "\" : invalid RFLP data\n"), std::string::npos)
                    << text;
                const std::string state = std::string("\tRFLP state \"") + c.bad + "\"";
                EXPECT_NE(text.find(state + (older ? " of genotype \"i" : c.where)), std::string::npos) << text;
                EXPECT_NE(text.find(" is not a restriction-site state (0, 1, - or the missing-data character). "
                                    "Aborting reading project\n"),
                          std::string::npos)
                    << text;
            }
        }
    }
    expect_recessive_name_read_only_when_declared(RFLP, "i1 1 null 1\n 0 1\n}\n");
}

TEST(OlderSampleReaders, Haplotypic) {
    struct Case {
        TDataType type;
        int frequency_mode;
        const char* block;
        int external;
        int declared;
        int ok;
        const char* entries;
        const char* in_log; // "": nothing logged
    };
    const Case cases[] = {
        {DNA, 0, "h1 2 AC # c\n# whole line\nh2 1 AG\n}\n", 0, 3, 1, "h1:2 h2:1 ", ""},
        // A new haplotype without alleles: its line ends after the frequency.
        {DNA, 0, "h1 1 AC\nh2 1\nh3 1 AG\n}\n", 0, 3, 0, "h1:1 ", "missing haplotype definition"},
        {DNA, 0, "h1 1 AC\nh2 1 \nh3 1 AG\n}\n", 0, 3, 0, "h1:1 ", "missing haplotype definition"},
        {DNA, 0, "h1 1 AC\nh1 2 AC\n}\n", 0, 3, 1, "h1:1 h1:2 ", "data already defined"},
        {DNA, 0, "h1 1 AC\nh1 2 AG\n}\n", 0, 3, 0, "h1:1 ", "haplotype already defined"},
        {FREQUENCY, 0, "h1 1\nh2 2\n}\n", 0, 3, 1, "h1:1 h2:2 ", ""},
        {FREQUENCY, 0, "h1 1\nh2 2", 0, 3, 0, "h1:1 h2:2 ", "error while reading haplotypic data"},
        {DNA, 0, "h1 1 AC\nh2 2 AG\n", 0, 3, 0, "h1:1 h2:2 ", "invalid character in input file"},
        // An external file needs no closing brace; its size follows the data.
        {DNA, 0, "h1 1 AC\nh2 2 AG\n", 1, 5, 1, "h1:1 h2:2 ",
         "\"Population::read_gametic_data() (SampleSize=5; Sum. Freq.=3)\""},
        {DNA, 1, "h1 1e300 AC\n}\n", 0, 10, 0, "", "unable to read haplotype frequency"},
        // The sample would hold more gene copies than the analyses count.
        {DNA, 0, "h1 2000000000 AC\nh1 2000000000\n}\n", 0, 10, 0, "h1:2000000000 ",
         "\tThe counts of sample \"pop1\" pass 2147483647 gene copies, the most a sample can hold. Aborting "
         "reading procedure\n"},
        {DNA, 0, "h1 2147483647 AC\nh2 1 AG\n}\n", 0, 10, 0, "h1:2147483647 ",
         "too many alleles, or too large sample"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Sample s(c.type, 0, c.frequency_mode, c.declared);
        EXPECT_EQ(s.read_older(c.block, c.external), c.ok) << c.block;
        EXPECT_EQ(entries_of(s.pop), c.entries) << c.block;
        const std::string text = log.text();
        if (*c.in_log) {
            EXPECT_NE(text.find(c.in_log), std::string::npos) << c.block << text;
        } else {
            EXPECT_EQ(text, "") << c.block;
        }
        if (c.ok) {
            EXPECT_EQ(s.pop.sample_size, 3) << c.block;
        }
    }
}

TEST(OlderSampleReaders, Genotypic) {
    struct Case {
        int frequency_mode;
        const char* block;
        int external;
        int declared;
        int ok;
        const char* phenotypes;
        const char* in_log; // "": nothing logged
    };
    const Case cases[] = {
        {0, "i1 1 AC # c\nAG\ni2 2 AA\n AG \n}\n", 0, 3, 1, "i1:1[AC|AG] i2:2[AA|AG] ", ""},
        // The first line ends after the frequency: the next line is not taken
        // for the first gene copy.
        {0, "i1 1\nAG\n}\n", 0, 3, 0, "", "unable to read genotype data"},
        {0, "i1 1 \nAG\n}\n", 0, 3, 0, "", "unable to read genotype data"},
        // No individual, no entry (as a haplotype of frequency 0).
        {0, "i0 0 AA\nAA\ni1 1 AC\nAG\ni2 2 AA\nAG\n}\n", 0, 3, 1, "i1:1[AC|AG] i2:2[AA|AG] ", ""},
        {0, "i1 -1 AC\nAG\n}\n", 0, 3, 0, "", "unable to read genotype frequency"},
        {1, "i1 1e300 AC\nAG\n}\n", 0, 3, 0, "", "unable to read genotype frequency"},
        {0, "i1 1 AC\nAG\n", 0, 3, 0, "i1:1[AC|AG] ", "missing closing brace in sample definition"},
        {0, "i1 1 AC\nAG", 0, 3, 0, "i1:1[AC|AG] ", "error while reading genotypic data"},
        // 2 x 1,073,741,824 gene copies: one more than the analyses count.
        {0, "i1 1073741823 AC\nAG\ni2 1 AA\nAG\n}\n", 0, 3, 0, "i1:1073741823[AC|AG] ",
         "\"Population::read_genotypic_data()\" : too many alleles, or too large sample"},
        // An external file needs no closing brace; its size counts gene copies.
        {0, "i1 1 AC\nAG\ni2 2 AA\nAG\n", 1, 2, 1, "i1:1[AC|AG] i2:2[AA|AG] ",
         "\"Population::read_genotypic_data() (SampleSize=2; Sum. Freq.=3)\""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Sample s(DNA, 1, c.frequency_mode, c.declared);
        EXPECT_EQ(s.read_older(c.block, c.external), c.ok) << c.block;
        EXPECT_EQ(phenotypes_of(s.pop), c.phenotypes) << c.block;
        const std::string text = log.text();
        if (*c.in_log) {
            EXPECT_NE(text.find(c.in_log), std::string::npos) << c.block << text;
        } else {
            EXPECT_EQ(text, "") << c.block;
        }
        if (!c.ok) continue;
        EXPECT_EQ(s.pop.sample_size, 6) << c.block; // 3 individuals
        EXPECT_EQ(s.pop.number_of_entries, 2) << c.block;
    }
}

TEST(SampleReaders, WindowsLineEndsReadAsUnixOnes) {
    const std::string unix_block = "h1 2 ACGT # c\nh2 3 ACGA\n}\n";
    std::string windows_block;
    for (char c : unix_block)
        windows_block += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Sample a(DNA, 0, 0, 5), b(DNA, 0, 0, 5);
    ASSERT_EQ(a.read(unix_block), 1);
    ASSERT_EQ(b.read(windows_block), 1);
    EXPECT_EQ(entries_of(a.pop), entries_of(b.pop));
    EXPECT_EQ(str(b.list.definitions.table[0]->content), "ACGT");

    Sample g(DNA, 1, 0, 1);
    ASSERT_EQ(g.read("ind 1 AC\r\nAG\r\n}\r\n"), 1);
    EXPECT_EQ(str(g.pop.phenotypes.table[0]->text2), "AG");
}

TEST(SampleWriter, EveryDataTypeReadsBackFromItsBlock) {
    struct Case {
        TDataType type;
        int genotypic;
        const char* block;
    };
    const Case cases[] = {
        {DNA, 0, "a 2 ACGT\nb 1 ACGA\n}\n"},
        {RFLP, 0, "a 2 0 1 1\nb 1 1 1 0\n}\n"},
        {MICROSAT, 0, "a 2 120 134\nb 1 122 134\n}\n"},
        {STANDARD, 0, "a 2 X Y\nb 1 Z Y\n}\n"},
        {FREQUENCY, 0, "a 2\nb 1\n}\n"},
        {DNA, 1, "i1 1 ACGT\nACGA\ni2 2 ACGA\nACGA\n}\n"},
        {MICROSAT, 1, "i1 1 120 134\n 122 134\n}\n"},
    };
    for (const Case& c : cases) {
        Sample first(c.type, c.genotypic, 0, 3);
        ASSERT_EQ(first.read(c.block), 1) << c.block;
        std::ostringstream written;
        written << first.pop;
        std::string text = written.str();
        const std::string data = text.substr(text.find("SampleData={\n") + 13);
        Sample second(c.type, c.genotypic, 0, 3);
        ASSERT_EQ(second.read(data), 1) << data;
        std::ostringstream again;
        again << second.pop;
        if (!c.genotypic || c.type == DNA) {
            EXPECT_EQ(again.str(), text);
            continue;
        }
        // The blanks that the writer puts before a second gene copy read back
        // as empty tokens: the text gains separators, the loci stay the same.
        ASSERT_EQ(second.pop.phenotypes.count, first.pop.phenotypes.count);
        for (int i = 0; i < first.pop.phenotypes.count; ++i) {
            my_string a, b;
            rm_mult_delim(first.pop.phenotypes.table[i]->text2, a, ' ');
            rm_mult_delim(second.pop.phenotypes.table[i]->text2, b, ' ');
            EXPECT_EQ(str(a), str(b));
            EXPECT_EQ(second.pop.phenotypes.table[i]->count, first.pop.phenotypes.table[i]->count);
        }
    }
}

TEST(SampleWriter, HaploidIndividualsHeldAsPhenotypes) {
    Population p;
    p.name = "my pop";
    auto* ph = new TPhenotype;
    ph->count = 1;
    ph->text1 = "AC";
    p.phenotypes.Add(ph);
    std::ostringstream out;
    out << p;
    EXPECT_NE(out.str().find("                      my_pop_1      1.00\tAC\n"), std::string::npos)
        << out.str();
}

TEST(Conversions, PhenotypesBecomeHaplotypes) {
    Sample s(DNA, 1, 0, 2);
    ASSERT_EQ(s.read("i1 1 AC\nAC\ni2 1 AC\nAG\n}\n"), 1);
    settings run;
    run.TaskNumber = TASK_AMOVA;
    s.pop.phen_to_gam(&s.list, &s.pop.profile, &run);
    EXPECT_EQ(entries_of(s.pop), "h1:3 h2:1 ");
    ASSERT_EQ(s.list.definitions.count, 2);
    EXPECT_EQ(str(s.list.definitions.table[0]->content), "AC");
    EXPECT_EQ(s.list.definitions.table[0]->total_count, 3);
    EXPECT_EQ(s.list.definitions.table[1]->total_count, 1);
    EXPECT_EQ(s.pop.gene_copies.count, 4);
    EXPECT_EQ(s.pop.phenotypes_converted, 1);
    EXPECT_EQ(s.pop.sample_size, 4); // unchanged
}

TEST(Conversions, DoubledSeparatorsGiveOneHaplotype) {
    Sample s(STANDARD, 1, 0, 1);
    ProfileSettings::LocusSeparator = ';';
    auto* ph = new TPhenotype;
    ph->count = 1;
    ph->text1 = "12;;14";
    ph->text2 = "12;14";
    s.pop.phenotypes.Add(ph);
    s.pop.phen_to_gam(&s.list, &s.pop.profile, nullptr);
    EXPECT_EQ(entries_of(s.pop), "h1:2 ");
}

TEST(Conversions, PseudoHaplotypesAndBlankAlleles) {
    Sample s(DNA, 1, 0, 1);
    TAlleleDB db;
    s.pop.allele_db = &db;
    ASSERT_EQ(s.read("i1 1 AC\nAG\n}\n"), 1);
    s.pop.make_all_blanks(0);
    ASSERT_EQ(db.loci.count, 2);
    EXPECT_EQ(str(db.loci.table[0]->alleles.table[0]->name), "null");
    s.pop.build_allele_vectors(0);
    // One individual: relative frequency 1, each gene copy adds 0.5.
    EXPECT_EQ(db.loci.table[0]->find_allele_by_name(my_string("A"))->count, 1.0);
    EXPECT_EQ(db.loci.table[1]->find_allele_by_name(my_string("C"))->count, 0.5);
    EXPECT_EQ(db.loci.table[1]->find_allele_by_name(my_string("G"))->count, 0.5);
    TPhenotype* ph = s.pop.phenotypes.table[0];
    ASSERT_NE(ph->gamete1, nullptr);
    EXPECT_EQ(ph->gamete1->alleles.table[1], db.loci.table[1]->find_allele_by_name(my_string("C")));
    EXPECT_EQ(str(ph->gamete2->id), "UNKNOWN");

    // The blank alleles are placed once per data base.
    Population other;
    other.allele_db = &db;
    other.make_all_blanks(0);
    EXPECT_EQ(db.loci.count, 2);
    EXPECT_EQ(db.loci.table[1]->alleles.count, 3);
}

TEST(Conversions, PseudoHaplotypesWithASeparator) {
    Sample s(MICROSAT, 1, 0, 1);
    TAlleleDB db;
    s.pop.allele_db = &db;
    ASSERT_EQ(s.read("i1 1 120 134\n 122 134\n}\n"), 1);
    s.pop.make_all_blanks(' ');
    s.pop.build_allele_vectors(' ');
    ASSERT_EQ(db.loci.count, 2);
    EXPECT_EQ(db.loci.table[0]->alleles.count, 3); // null, 120, 122
    EXPECT_EQ(db.loci.table[1]->find_allele_by_name(my_string("134"))->count, 1.0);
    EXPECT_EQ(s.pop.phenotypes.table[0]->gamete2->alleles.count, 2);
}

// The data base holds more loci than a later sample's individuals: their
// pseudo-haplotypes have room for every locus of the data base, and the slots
// past their own loci hold no allele.
TEST(Conversions, PseudoHaplotypesShorterThanTheDataBase) {
    TAlleleDB db;
    Sample wide(MICROSAT, 1, 0, 1);
    wide.pop.allele_db = &db;
    ASSERT_EQ(wide.read("i1 1 120 134 150 160\n 122 134 152 162\n}\n"), 1);
    wide.pop.make_all_blanks(' ');
    wide.pop.build_allele_vectors(' ');
    ASSERT_EQ(db.loci.count, 4);

    Sample narrow(MICROSAT, 1, 0, 2);
    narrow.pop.allele_db = &db;
    ASSERT_EQ(narrow.read("j1 1 120 136\n 124 134\nj2 1 122 134\n 120 136\n}\n"), 1);
    narrow.pop.build_allele_vectors(' ');
    for (int i = 0; i < narrow.pop.phenotypes.count; ++i) {
        for (const TPopHaplotype* h :
             {narrow.pop.phenotypes.table[i]->gamete1, narrow.pop.phenotypes.table[i]->gamete2}) {
            ASSERT_EQ(h->alleles.count, 2);
            ASSERT_EQ(h->alleles.capacity, 5);
            EXPECT_EQ(h->alleles.table[2], nullptr);
            EXPECT_EQ(h->alleles.table[3], nullptr);
            EXPECT_EQ(h->alleles.table[4], nullptr);
        }
    }
    EXPECT_EQ(str(narrow.pop.phenotypes.table[0]->gamete1->alleles.table[1]->name), "136");
}

TEST(Conversions, EstimatedHaplotypesAndMerging) {
    Population p;
    Haplo_DB list;
    TAlleleDB db;
    db.InsertAllPos(0, my_string("A"), 0);
    db.InsertAllPos(0, my_string("G"), 0);
    p.sample_size = 10;
    TPopHaplotype rare, common;
    rare.separator = 0;
    common.separator = 0;
    rare.alleles.Add(db.loci.table[0]->alleles.table[0]);
    common.alleles.Add(db.loci.table[0]->alleles.table[1]);
    p.candidates.insert(rare, 0.04);
    p.candidates.insert(common, 0.96);
    p.h_pop_db_to_gam(&list, nullptr);
    EXPECT_EQ(entries_of(p), "h1:10 ");
    EXPECT_EQ(str(list.definitions.table[0]->content), "G");
    EXPECT_EQ(p.sample_size, 10);

    Population q;
    HaploDef h1, h2;
    h1.id = "h1";
    h2.id = "h2";
    q.haplotypes.Add(new PHaploDef{&h1, 2});
    q.haplotypes.Add(new PHaploDef{&h2, 1});
    q.haplotypes.Add(new PHaploDef{&h1, 3});
    q.check_phaplodef_redond();
    EXPECT_EQ(entries_of(q), "h1:5 h2:1 ");
}

TEST(SampleObject, CopyPoolAndNames) {
    Sample s(FREQUENCY, 0, 0, 3);
    ASSERT_EQ(s.read("a 2\nb 1\n}\n"), 1);
    Population copy = s.pop;
    EXPECT_EQ(entries_of(copy), "a:2 b:1 ");
    EXPECT_NE(copy.haplotypes.table[0], s.pop.haplotypes.table[0]);
    EXPECT_EQ(copy.haplotypes.table[0]->def, s.pop.haplotypes.table[0]->def);
    EXPECT_EQ(copy.allele_db, nullptr);

    // Frequency data have no allele vectors: only the same definition merges.
    Population pooled;
    pooled += s.pop;
    pooled += copy;
    EXPECT_EQ(entries_of(pooled), "a:4 b:2 ");
    EXPECT_EQ(pooled.sample_size, 6);
    Population empty_pool;
    Population nothing;
    empty_pool += nothing;
    EXPECT_EQ(empty_pool.inverse_size, 0.0);

    struct Case {
        const char* name;
        const char* small;
    };
    const Case names[] = {{"Pop", "Pop"},
                          {"Population", "Populanoi"},
                          {"Population 12", "Popula21n"},
                          {"Pop1234", "Pop123"},
                          {"Pop12345", "Pop123"}};
    for (const Case& c : names) {
        Population p;
        p.name = c.name;
        EXPECT_EQ(str(p.get_small_name()), c.small) << c.name;
    }
}

TEST(SampleObject, WorkEstimate) {
    Sample s(DNA, 1, 0, 1);
    ASSERT_EQ(s.read("i 1 ACGT\nACGA\n}\n"), 1);
    s.pop.profile.GameticPhase = 0;
    settings run;
    run.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
    run.NumBootstrapReplicatesEM = 3;
    run.NumInitCondBootstrapEM = 10;
    settings::global_work_to_do = 0;
    s.pop.evaluate_work(&run);
    EXPECT_EQ(settings::global_work_to_do, 100.0 * 4 * 3 * 10);
    // Counts at the largest values the settings take: their product with the
    // loci is beyond 64-bit integers.
    run.NumBootstrapReplicatesEM = 2147483646;
    run.NumInitCondBootstrapEM = 1073741823;
    settings::global_work_to_do = 0;
    s.pop.evaluate_work(&run);
    EXPECT_DOUBLE_EQ(settings::global_work_to_do, 100.0 * 4 * 2147483646.0 * 1073741823.0);

    // A zipper window of 0 counts as 1; long chains do not overflow. A chain
    // of 2e9 steps runs 44721 classes of 2e9 / 44721 + 1 = 44722 steps.
    run.ComputeAllHaplotypesEM = 1;
    run.EMUseZipper = 1;
    run.EMWinSize = 0;
    run.InitialConditionsEM = 50;
    run.NumBootstrapReplicatesEM = 0;
    run.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES | TASK_HARDY_WEINBERG;
    run.MakeHWExactTest = 1;
    run.MarkovChainStepsHW = 2000000000;
    run.TypeOfTestHW = 0;
    settings::global_work_to_do = 0;
    s.pop.evaluate_work(&run);
    EXPECT_EQ(settings::global_work_to_do, 4 * 100 * 50 + 44721.0 * 44722 * 4 / 1000);

    Sample h(DNA, 0, 0, 1);
    ASSERT_EQ(h.read("a 1 ACGT\n}\n"), 1);
    settings::global_work_to_do = 0;
    run.TaskNumber = TASK_HAPLOTYPE_FREQUENCIES;
    h.pop.evaluate_work(&run);
    EXPECT_EQ(settings::global_work_to_do, 0.0);

    // The exact linkage test of 70,000 phased sites with the longest chain:
    // steps x (L - 1) x L is beyond 64-bit integers.
    Sample sites(DNA, 1, 0, 1);
    const std::string sequence(70000, 'A');
    ASSERT_EQ(sites.read("i 1 " + sequence + "\n" + sequence + "\n}\n"), 1);
    sites.pop.profile.GameticPhase = 1;
    run.TaskNumber = TASK_LINKAGE_DISEQUILIBRIUM;
    run.MakeExactTestLD = 1;
    run.MarkovChainStepsLD = 2147483646;
    settings::global_work_to_do = 0;
    sites.pop.evaluate_work(&run);
    EXPECT_DOUBLE_EQ(settings::global_work_to_do, 2147483646.0 * 69999 * 70000 * 0.5 / 1000);
}

// The term of each per-sample analysis in the work total, worked by hand for
// a sample of 4 loci, unphased unless said otherwise.
TEST(SampleObject, WorkEstimateTermOfEachAnalysis) {
    struct Case {
        const char* what;
        int task;
        bool phased;
        void (*set_up)(settings&);
        double expected;
    };
    const Case cases[] = {
        // 100000 / 5 + 30 x 2000
        {"Gibbs", TASK_HAPLOTYPE_FREQUENCIES, false, [](settings& s) { s.GibbsInferGamPhase = 1; }, 80000},
        {"Gibbs of phased data", TASK_HAPLOTYPE_FREQUENCIES, true,
         [](settings& s) { s.GibbsInferGamPhase = 1; }, 0},
        // 100 x 50 runs, and 50 x (6 pairs e^2 + 4 e) for the two-locus haplotypes
        {"EM with two-locus haplotypes", TASK_HAPLOTYPE_FREQUENCIES, false,
         [](settings& s) {
             s.ComputeAllHaplotypesEM = 1;
             s.ComputeAllSubHaplotypesEM = 1;
         },
         5000 + 50 * (6 * std::exp(2.0) + 4 * std::exp(1.0))},
        // two fits of 100 bootstraps each, phased DNA only
        {"expansion fits", TASK_MISMATCH, true,
         [](settings& s) {
             s.MismatchDemogExp = true;
             s.MismatchSpatialExp = true;
         },
         200},
        {"expansion fits of unphased data", TASK_MISMATCH, false,
         [](settings& s) { s.MismatchDemogExp = true; }, 0},
        // 3 x 400 x 0.5 pairs x 2 EM starts x (1023 permutations + 1): the
        // 1000 permutations asked for run as 31 classes of 1000 / 31 + 1 = 33
        {"likelihood-ratio linkage test", TASK_LINKAGE_DISEQUILIBRIUM, false,
         [](settings& s) {
             s.MakeExactTestLD = 1;
             s.MarkovChainStepsLD = 1000;
         },
         3 * 400 * 0.5 * 2 * 1024},
        // 100000 steps x 6 pairs / 1000
        {"exact linkage test", TASK_LINKAGE_DISEQUILIBRIUM, true, [](settings& s) { s.MakeExactTestLD = 1; },
         600},
        // The 1000000 steps run as 1000 classes of 1001: 1001000 / 1000 for
        // the haplotypes and x 4 loci; the haplotypes need the phase
        {"Hardy-Weinberg at both levels", TASK_HARDY_WEINBERG, true,
         [](settings& s) {
             s.MakeHWExactTest = 1;
             s.TypeOfTestHW = 2;
         },
         1001 + 4004},
        {"Hardy-Weinberg at both levels, unphased", TASK_HARDY_WEINBERG, false,
         [](settings& s) {
             s.MakeHWExactTest = 1;
             s.TypeOfTestHW = 2;
         },
         4004},
        {"Hardy-Weinberg of the haplotypes, unphased", TASK_HARDY_WEINBERG, false,
         [](settings& s) {
             s.MakeHWExactTest = 1;
             s.TypeOfTestHW = 1;
         },
         4004},
        // 1000 / 100 + 1000 / 50 + 1000 / 50
        {"neutrality tests", TASK_EWENS_WATTERSON | TASK_FU_FS | TASK_TAJIMA, true, [](settings&) {}, 50},
    };
    for (const Case& c : cases) {
        Sample s(DNA, 1, 0, 1);
        ASSERT_EQ(s.read("i 1 ACGT\nACGA\n}\n"), 1);
        s.pop.profile.GameticPhase = c.phased ? 1 : 0;
        settings run;
        run.TaskNumber = c.task;
        c.set_up(run);
        settings::global_work_to_do = 0;
        s.pop.evaluate_work(&run);
        EXPECT_DOUBLE_EQ(settings::global_work_to_do.load(), c.expected) << c.what;
    }
}

TEST(SampleObject, SharedHaplotypesAndAnchor) {
    Population a, b;
    a.name = "A";
    b.name = "B";
    HaploDef x, y;
    x.id = "x";
    y.id = "y";
    x.dist_mat_index = 0;
    y.dist_mat_index = 1;
    a.haplotypes.Add(new PHaploDef{&x, 1});
    b.haplotypes.Add(new PHaploDef{&y, 1});
    DistMat d(2);
    d(0, 1) = 0.0;
    std::ostringstream out;
    a.print_out_redondant(&b, &out, d);
    EXPECT_EQ(out.str(), "\n   Haplotypes shared between \"A\" and \"B\":\n\n\t\tx = y\n");

    settings s;
    std::stringstream document;
    s.ResultFile = &document;
    s.ResultFileName = "/tmp/x/run.htm";
    s.TreeScriptFileName = "tree.js";
    s.RunTimeStamp = "12/12/26at14:33:38";
    xmlOutput = false;
    a.sample_index = 2;
    a.print_population_anchor(2, s, "samp");
    EXPECT_EQ(document.str(), "<A NAME=\"12_12_26at14_33_38_samp2\"></A>\n");
    EXPECT_NE(read_file("tree.js").find("run.htm#12_12_26at14_33_38_samp2"), std::string::npos);
}

TEST(SampleObject, AssignmentAndInitializeReleaseTheDerivedData) {
    // The sanitizer build reports any of these arrays left behind.
    Population a, b;
    a.locus_markers = new int[3]();
    a.work_buffer = new double[4]();
    a.CreatePermutationVectors(5);
    a = b;
    EXPECT_EQ(a.locus_markers, nullptr);
    EXPECT_EQ(a.work_buffer, nullptr);
    EXPECT_EQ(a.permutation_counts, nullptr);
    EXPECT_EQ(a.present_haplotypes, nullptr);
    a.CreatePermutationVectors(7);
    a.work_buffer = new double[2]();
    a.initialize();
    EXPECT_EQ(a.permutation_counts, nullptr);
    EXPECT_EQ(a.work_buffer, nullptr);
}

TEST(SampleObject, CopiedLocusMarkersCoverEveryLocus) {
    // Definitions made from phenotypes carry no allele vector: the markers
    // are still one per locus of the sample.
    Sample s(DNA, 1, 0, 1);
    ASSERT_EQ(s.read("i1 1 ACGT\nACGA\n}\n"), 1);
    s.pop.phen_to_gam(&s.list, &s.pop.profile, nullptr);
    ASSERT_EQ(s.list.definitions.table[0]->alleles.count, 0);
    s.pop.locus_markers = new int[4]{1, 0, 1, 1};
    Population copy = s.pop;
    ASSERT_NE(copy.locus_markers, nullptr);
    EXPECT_EQ(std::vector<int>(copy.locus_markers, copy.locus_markers + 4), (std::vector<int>{1, 0, 1, 1}));
}

namespace {
// The pooling rule as a scan of the target list: an entry is added to the
// first entry holding the same haplotype (same definition; the same alleles;
// or, when one of the two has no alleles, the same identifier), else appended.
bool same_haplotype(const HaploDef* a, const HaploDef* b) {
    if (a == b) return true;
    if (a->alleles.count == 0 || b->alleles.count == 0) return str(a->id) == str(b->id);
    if (a->alleles.count != b->alleles.count) return false;
    for (int i = 0; i < a->alleles.count; ++i)
        if (a->alleles.table[i] != b->alleles.table[i]) return false;
    return true;
}

void pool_by_scan(std::vector<std::pair<const HaploDef*, int>>& target, const Population& other) {
    for (int i = 0; i < other.haplotypes.count; ++i) {
        const PHaploDef* e = other.haplotypes.table[i];
        bool found = false;
        for (auto& t : target) {
            if (!same_haplotype(t.first, e->def)) continue;
            t.second += e->count;
            found = true;
            break;
        }
        if (!found) target.emplace_back(e->def, e->count);
    }
}
} // namespace

TEST(SampleObject, PoolingMergesIntoTheFirstSameHaplotype) {
    ProfileSettings::DataType = DNA;
    ProfileSettings::LocusSeparator = 0;
    TAlleleDB db;
    auto make = [&](const char* id, const char* content) {
        auto* def = new HaploDef;
        def->id = id;
        def->content = content;
        if (*content) def->build_haplovect(&db, 0, 0, 1.0);
        return def;
    };
    Haplo_DB list;
    HaploDef* h1 = make("h1", "ACGT");
    HaploDef* x7 = make("x7", "ACGT"); // another definition of the same alleles
    HaploDef* h3 = make("h3", "ACGA");
    HaploDef* f1 = make("f1", ""); // no allele vector
    for (HaploDef* d : {h1, x7, h3, f1})
        list.definitions.Add(d);
    Population a, b, pooled;
    a.haplotypes.Add(new PHaploDef{h1, 2});
    a.haplotypes.Add(new PHaploDef{h3, 1});
    a.sample_size = 3;
    b.haplotypes.Add(new PHaploDef{h3, 4});
    b.haplotypes.Add(new PHaploDef{x7, 5});
    b.haplotypes.Add(new PHaploDef{f1, 1});
    b.sample_size = 10;
    pooled += a;
    pooled += b;
    EXPECT_EQ(entries_of(pooled), "h1:7 h3:5 f1:1 ");
    EXPECT_EQ(pooled.number_of_entries, 3);
    EXPECT_EQ(pooled.sample_size, 13);

    // Many samples over few alleles, with shared identifiers and definitions
    // without alleles, against the scan.
    initialize_ran3(-77);
    int32_t one = 1;
    auto draw = [&](int n) { return static_cast<int>(n * ran3(&one)); };
    std::vector<HaploDef*> defs;
    for (int i = 0; i < 40; ++i) {
        std::string content;
        if (draw(4) != 0)
            for (int l = 0; l < 3; ++l)
                content += "AG"[draw(2)];
        const std::string id = "d" + std::to_string(draw(15));
        defs.push_back(make(id.c_str(), content.c_str()));
        list.definitions.Add(defs.back());
    }
    Population target;
    std::vector<std::pair<const HaploDef*, int>> expected;
    for (int s = 0; s < 6; ++s) {
        Population sample;
        for (int i = 0; i < 12; ++i)
            sample.haplotypes.Add(new PHaploDef{defs[draw(40)], 1 + draw(5)});
        target += sample;
        pool_by_scan(expected, sample);
    }
    ASSERT_EQ(target.haplotypes.count, static_cast<int>(expected.size()));
    for (int i = 0; i < target.haplotypes.count; ++i) {
        EXPECT_EQ(target.haplotypes.table[i]->def, expected[i].first) << i;
        EXPECT_EQ(target.haplotypes.table[i]->count, expected[i].second) << i;
    }
}

TEST(SampleWriter, ExactBlockLayout) {
    Sample h(DNA, 0, 0, 3);
    ASSERT_EQ(h.read("h1 2 ACGT\nh2 1 ACGA\n}\n"), 1);
    std::ostringstream haplotypic;
    haplotypic << h.pop;
    EXPECT_EQ(haplotypic.str(), "\t\tSampleName=\"pop1\"\n\t\tSampleSize=3\n\t\tSampleData={\n"
                                "              h1         2\tACGT\n"
                                "              h2         1\tACGA\n"
                                "\t\t}\n");

    Sample g(DNA, 1, 0, 1);
    ASSERT_EQ(g.read("i1 1 ACGT\nACGA\n}\n"), 1);
    std::ostringstream genotypic;
    genotypic << g.pop;
    EXPECT_EQ(genotypic.str(), "\t\tSampleName=\"pop1\"\n\t\tSampleSize=1\n\t\tSampleData={\n"
                               "              i1      1.00\tACGT\n"
                               "                          \tACGA\n"
                               "\t\t}\n");
}

TEST(Conversions, NewDefinitionsAreNumberedAfterTheList) {
    Sample s(DNA, 1, 0, 2);
    for (const char* content : {"AA", "GG"}) {
        auto* def = new HaploDef;
        def->id = content[0] == 'A' ? "first" : "second";
        def->content = content;
        def->total_count = 1;
        s.list.definitions.Add(def);
    }
    ASSERT_EQ(s.read("i1 1 AC\nAG\ni2 1 GG\nAC\n}\n"), 1);
    s.pop.phen_to_gam(&s.list, &s.pop.profile, nullptr);
    EXPECT_EQ(entries_of(s.pop), "h3:2 h4:1 second:1 ");
    ASSERT_EQ(s.list.definitions.count, 4);
    EXPECT_EQ(str(s.list.definitions.table[2]->content), "AC");
    EXPECT_EQ(str(s.list.definitions.table[3]->content), "AG");
    EXPECT_EQ(s.list.definitions.table[1]->total_count, 2); // GG: 1 before, 1 here
}

// An individual counted below 1 stays for the estimations (a weight), but
// holds no whole gene copy: the reader names its line (warning 106) and the
// conversion into haplotypes makes no definition and no entry for it, where
// it made entries of 0 gene copies.
TEST(Conversions, IndividualsBelowOneMakeNoEntry) {
    LogCapture log;
    Sample s(DNA, 1, 0, 2);
    ASSERT_EQ(s.read("i1 1 AC\nAG\ni2 0.5 CC\nGG\n}\n"), 1);
    EXPECT_EQ(phenotypes_of(s.pop), "i1:1[AC|AG] i2:0[CC|GG] ");
    EXPECT_EQ(s.pop.phenotypes.table[1]->count, 0.5);
    const std::string text = log.text();
    EXPECT_NE(
        text.find("\tThe count 0.5 of genotype \"i2\" on line3 is below one individual: its gene copies "
                  "make no haplotype entry\n"),
        std::string::npos)
        << text;
    EXPECT_TRUE(fixture::reported(text, "WARNING", "Population::New_read_genotypic_data()",
                                  "haplotype frequencies are not absolute frequencies"))
        << text;
    s.pop.phen_to_gam(&s.list, &s.pop.profile, nullptr);
    EXPECT_EQ(entries_of(s.pop), "h1:1 h2:1 ");
    EXPECT_EQ(s.list.definitions.count, 2);
    EXPECT_EQ(s.pop.number_of_entries, 2);
}

TEST(Conversions, CountsBeyondThe32BitRangeAreHeldAndReported) {
    // Two samples of 1e9 homozygous individuals, each within the readers'
    // bound, pool into 4e9 gene copies of one haplotype.
    {
        LogCapture log;
        Sample s(DNA, 1, 0, 1), other(DNA, 1, 0, 1);
        ASSERT_EQ(s.read("i1 1000000000 AC\nAC\n}\n"), 1);
        ASSERT_EQ(other.read("i2 1000000000 AC\nAC\n}\n"), 1);
        s.pop += other.pop;
        s.pop.phen_to_gam(&s.list, &s.pop.profile, nullptr);
        EXPECT_EQ(entries_of(s.pop), "h1:2147483647 ");
        EXPECT_EQ(s.list.definitions.table[0]->total_count, INT_MAX);
        EXPECT_NE(log.text().find("\"Population::phen_to_gam()\" : too many alleles, or too large sample"),
                  std::string::npos)
            << log.text();
    }
    {
        LogCapture log;
        HaploDef h1;
        h1.id = "h1";
        Population p;
        p.haplotypes.Add(new PHaploDef{&h1, 2000000000});
        p.haplotypes.Add(new PHaploDef{&h1, 2000000000});
        Population pooled;
        pooled += p;
        EXPECT_EQ(entries_of(pooled), "h1:2147483647 ");
        p.check_phaplodef_redond();
        EXPECT_EQ(entries_of(p), "h1:2147483647 ");
        const std::string text = log.text();
        EXPECT_NE(text.find("\"Population::operator+=()\" : too many alleles"), std::string::npos) << text;
        EXPECT_NE(text.find("\"PopGenetics::check_phaplodef_redond()\" : too many alleles"),
                  std::string::npos)
            << text;
    }
}

TEST(SampleReaders, AllelesJoinWithTheSeparatorWhateverTheBlanks) {
    // Every blank or tab ends a token, so that two in a row stand for an
    // empty token, whose separator stays alone; the blank after the last
    // token only ends it. The second gene copy's line is taken whole.
    struct Case {
        const char* first;  // after "i1 1 "
        const char* second; // the whole next line
        const char* text1;
        const char* text2;
    };
    const Case cases[] = {
        {"a b", "a b", ";a;b", ";a;b"},
        {"a  b", "a b ", ";a;;b", ";a;b"},
        {"a\tb  ", " a b", ";a;b;", ";;a;b"},
        {"a b\t", "a\t\tb", ";a;b", ";a;;b"},
        {"abc defgh", "  abc defgh", ";abc;defgh", ";;;abc;defgh"},
    };
    for (const Case& c : cases) {
        Sample s(STANDARD, 1, 0, 1);
        ProfileSettings::LocusSeparator = ';';
        ASSERT_EQ(s.read(std::string("i1 1 ") + c.first + "\n" + c.second + "\n}\n"), 1) << c.first;
        ASSERT_EQ(s.pop.phenotypes.count, 1);
        EXPECT_EQ(str(s.pop.phenotypes.table[0]->text1), c.text1) << c.first;
        EXPECT_EQ(str(s.pop.phenotypes.table[0]->text2), c.text2) << c.second;
    }
    // DNA tokens are joined as they are.
    Sample dna(DNA, 1, 0, 1);
    ASSERT_EQ(dna.read("i1 1 AC  GT \n A C\tGT\n}\n"), 1);
    EXPECT_EQ(phenotypes_of(dna.pop), "i1:1[ACGT|ACGT] ");
}

TEST(SampleReaders, ABlockStopsWhereTheProjectPassesItsLineLimit) {
    // The line counter comes from the project reader; the block stops at the
    // first line beyond the limit and leaves the rest of the stream unread.
    const int limit = max_project_file_lines;
    auto holds = [](const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    };
    struct Case {
        int genotypic;
        int first_line; // the counter before the block
        const char* block;
        const char* unread; // the next line left in the stream
        const char* place;
    };
    const Case cases[] = {
        {0, limit - 2, "h1 1 AC\nh2 1 AG\nh3 1 AC\nh4 1 AG\n}\n", "h4 1 AG",
         "Population::New_read_gametic_data()"},
        // An individual's first line passes the limit, then its second one.
        {1, limit - 4, "i1 1 AC\nAG\ni2 1 AC\nAG\ni3 1 AC\nAG\n}\n", "AG",
         "Population::New_read_genotypic_data()"},
        {1, limit - 3, "i1 1 AC\nAG\ni2 1 AC\nAG\ni3 1 AC\nAG\n}\n", "i3 1 AC",
         "Population::New_read_genotypic_data()"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Sample s(DNA, c.genotypic, 0, 3);
        std::istringstream in(c.block);
        line_counter line = c.first_line;
        my_string buffer;
        const int ok = c.genotypic ? s.pop.New_read_genotypic_data(in, 0, line, buffer)
                                   : s.pop.New_read_gametic_data(in, s.list, 0, line, buffer);
        EXPECT_EQ(ok, 0) << c.block;
        EXPECT_EQ(line.count(), limit + 1) << c.block;
        std::string unread;
        std::getline(in, unread);
        EXPECT_EQ(unread, c.unread) << c.block;
        const std::string text = log.text();
        EXPECT_TRUE(holds(text, "\tThe project file has more than 499999 lines: it cannot be read whole. "
                                "Aborting reading project.\n"))
            << text;
        EXPECT_TRUE(holds(text, std::string("\"") + c.place +
                                    "\" : missing required keywords definition in project file"))
            << text;

        // Lines of an external file are not lines of the project file.
        Sample external(DNA, c.genotypic, 0, 3);
        std::istringstream again(c.block);
        line = c.first_line;
        EXPECT_EQ(c.genotypic ? external.pop.New_read_genotypic_data(again, 1, line, buffer)
                              : external.pop.New_read_gametic_data(again, external.list, 1, line, buffer),
                  1)
            << c.block;
    }
}

namespace {
// The allele data base as text: per locus its name and its alleles' names
// and counts (exact), in order.
std::string alleles_of(const TAlleleDB& db) {
    std::ostringstream out;
    out.precision(17);
    for (int l = 0; l < db.loci.count; ++l) {
        const TLocus* locus = db.loci.table[l];
        out << str(locus->name) << ":";
        for (int k = 0; k < locus->alleles.count; ++k)
            out << " " << str(locus->alleles.table[k]->name) << "=" << locus->alleles.table[k]->count;
        out << "\n";
    }
    return out.str();
}

// The pseudo-haplotypes of a sample as allele names, with the locus each
// allele belongs to.
std::string gametes_of(const Population& p) {
    std::string text;
    for (int i = 0; i < p.phenotypes.count; ++i) {
        for (const TPopHaplotype* g : {p.phenotypes.table[i]->gamete1, p.phenotypes.table[i]->gamete2}) {
            text += str(g->id) + ":";
            for (int l = 0; l < g->alleles.count; ++l) {
                const TAllele* a = g->alleles.table[l];
                text += a ? " " + str(a->name) + "@" + std::to_string(a->locus_index) : " -";
            }
            text += "\n";
        }
    }
    return text;
}

// The individuals [first, last) of texts (two gene copies each) as a
// genotypic sample with the given counts.
std::unique_ptr<Population> genotypic_sample(const std::vector<std::pair<std::string, std::string>>& texts,
                                             const std::vector<int>& counts, std::size_t first,
                                             std::size_t last) {
    auto p = std::make_unique<Population>();
    p->profile.GenotypicData = 1;
    for (std::size_t i = first; i < last; ++i) {
        auto* ph = new TPhenotype;
        ph->count = counts[i];
        ph->text1 = texts[i].first.c_str();
        ph->text2 = texts[i].second.c_str();
        p->phenotypes.Add(ph);
    }
    return p;
}

// Two samples (the individuals before `split` and the others) share one
// allele data base, as the samples of a project do; their pseudo-haplotypes
// are built by build_allele_vectors and, as the slow twin, by inserting every
// piece with TAlleleDB::InsertAllPos. The data bases and the gene copies must
// come out the same. Returns the fast data base's locus count and the second
// sample's gene copies.
std::pair<int, std::string>
expect_same_as_insertion(const std::vector<std::pair<std::string, std::string>>& texts,
                         const std::vector<int>& counts, std::size_t split) {
    ProfileSettings::DataType = STANDARD;
    ProfileSettings::LocusSeparator = ' ';

    TAlleleDB fast_db;
    auto fast1 = genotypic_sample(texts, counts, 0, split),
         fast2 = genotypic_sample(texts, counts, split, texts.size());
    fast1->allele_db = fast2->allele_db = &fast_db;
    fast1->make_all_blanks(' ');
    fast1->build_allele_vectors(' ');
    fast2->build_allele_vectors(' ');

    TAlleleDB slow_db;
    auto slow1 = genotypic_sample(texts, counts, 0, split),
         slow2 = genotypic_sample(texts, counts, split, texts.size());
    slow1->allele_db = &slow_db;
    slow1->make_all_blanks(' ');
    PseudoHaplotypeContext plain{&slow_db, ' '};
    for (Population* p : {slow1.get(), slow2.get()}) {
        p->phenotypes.convert_freq_to_real();
        for (int i = 0; i < p->phenotypes.count; ++i)
            build_pseudo_hapl1(*p->phenotypes.table[i], &plain);
    }

    EXPECT_EQ(alleles_of(fast_db), alleles_of(slow_db));
    EXPECT_EQ(gametes_of(*fast1), gametes_of(*slow1));
    EXPECT_EQ(gametes_of(*fast2), gametes_of(*slow2));
    return {fast_db.loci.count, gametes_of(*fast2)};
}
} // namespace

TEST(Conversions, PseudoHaplotypesThroughTheNameIndexMatchTheDataBaseLookUp) {
    // Names longer than 8 characters that share their first 8, a locus only
    // the last individual has, and counts whose sums depend on their order.
    const auto [loci, second] = expect_same_as_insertion({{"12 abcdefgh1 x", "12 abcdefgh2 y"},
                                                          {"13 abcdefgh2 x", "12 abcdefgh1 x"},
                                                          {"12 abcdefgh x", "14   abcdefgh1 y"},
                                                          {"13 abcdefgh1 y", "12 abcdefgh2 x"},
                                                          {"15 abcdefgh2 x", "12 abcdefgh x extra"}},
                                                         {1, 3, 7, 2, 5}, 2);
    EXPECT_EQ(loci, 4);
    EXPECT_NE(second.find(" extra@3"), std::string::npos);
}

TEST(Conversions, PseudoHaplotypesOfManyLociMatchTheDataBaseLookUp) {
    // Thirty loci, built a few at a time: gene copies that end at different
    // loci, so that loci beyond the first individual's are made by later
    // individuals, some of them in the middle of a run of loci the builder
    // handles together; names of 1 to 10 characters, some of one length
    // differing only after their first 2, 4 or 8 characters; and one locus
    // with fifty alleles.
    const char* const names[] = {"1",        "12",        "123",        "124",       "1234",      "1243",
                                 "abcdefgh", "abcdefgh1", "abcdefgh12", "abcdefgh2", "abcdefgi1", "100",
                                 "1200",     "12345",     "12346",      "123456",    "1234567",   "12345678"};
    const int name_count = static_cast<int>(std::size(names));
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<int> counts;
    for (int i = 0; i < 25; ++i) {
        std::string copies[2];
        for (int g = 0; g < 2; ++g) {
            const int loci = i == 0 ? 20 : 14 + (7 * i + 3 * g) % 17;
            for (int l = 0; l < loci; ++l) {
                if (l > 0) copies[g] += (l + i) % 5 == 0 ? "  " : " ";
                copies[g] +=
                    l == 5 ? "a" + std::to_string(2 * i + g) : names[(31 * i + 17 * g + 7 * l) % name_count];
            }
        }
        texts.emplace_back(copies[0], copies[1]);
        counts.push_back(1 + i % 4);
    }
    const auto [loci, second] = expect_same_as_insertion(texts, counts, 12);
    EXPECT_EQ(loci, 30);
}

// Identifiers that differ only in their last character, at the lengths
// around each eight characters and one of thousands, each keep their own
// definition whatever size the sample declares (none, its own, far more
// than its lines).
TEST(SampleReaders, IdentifiersDifferingOnlyInTheirLastCharacter) {
    std::vector<std::string> ids;
    for (int length : {1, 7, 8, 9, 15, 16, 17, 24, 25, 5000})
        for (char last : {'a', 'b'})
            ids.push_back(std::string(static_cast<std::size_t>(length - 1), 'x') + last);
    std::string block, expected;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        block += ids[i] + " 1 " + (i % 2 ? "ACGT" : "ACGA") + "\n";
        expected += ids[i] + ":1 ";
    }
    for (std::size_t i = ids.size(); i-- > 0;) {
        block += ids[i] + " 2\n";
        expected += ids[i] + ":2 ";
    }
    for (double declared : {0.0, 60.0, 1e9}) {
        LogCapture log;
        Sample s(DNA, 0);
        s.pop.sample_size = declared;
        ASSERT_EQ(s.read(block + "}\n"), 1) << declared;
        EXPECT_EQ(entries_of(s.pop), expected);
        ASSERT_EQ(s.list.definitions.count, static_cast<int>(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const HaploDef* def = s.list.definitions.table[i];
            EXPECT_EQ(str(def->id), ids[i]);
            EXPECT_EQ(str(def->content), i % 2 ? "ACGT" : "ACGA");
            EXPECT_EQ(def->total_count, 3);
        }
        EXPECT_EQ(s.pop.sample_size, 60);
        if (declared == 60.0) {
            EXPECT_EQ(log.text(), "");
        }
    }
}

// What an allele text may hold follows the profile of each read, also when
// reads with different missing-data characters follow one another (after a
// read of another data type).
TEST(SampleReaders, AcceptedCharactersFollowEachReadsMissingDataCharacter) {
    ASSERT_EQ(Sample(DNA, 0, 0, 1).read("h1 1 A\n}\n"), 1);
    for (char missing : {'*', '?', '*', '?'}) {
        LogCapture log;
        Sample s(RFLP, 0, 0, 1);
        s.pop.profile.MissingData = missing;
        EXPECT_EQ(s.read("h1 1 0 1 *\n}\n"), missing == '*' ? 1 : 0) << missing;
    }
}
