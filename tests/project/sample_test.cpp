/*
 * Checks how a set of population samples is read, verified, converted, measured, printed and
 * merged. Reading tests wrap section text in a Reading, which writes it to a file and passes the
 * stream to NewReadSamples, then compare the set, the line counter and the log. The other tests
 * mostly build their sets in memory through add_sample and add_individuals and call one method of
 * Samples on the result. The data type and the locus separator are static members of
 * ProfileSettings, so a value set by one test is still there in the next, and tests that depend on
 * them assign them before building data. LogCapture holds the log text against which messages are
 * matched.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <typeinfo>

#include "datamodel/alldb.h"
#include "datatypes/popdna.h"
#include "datatypes/popmic.h"
#include "datatypes/poprflp.h"
#include "datatypes/popsta.h"
#include "foundation/public.h"
#include "project/dmat.h"
#include "project/sample.h"
#include "run/qelestart.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
std::string str(const my_string& s) {
    return s.c_str();
}

// The search resumes one character after each match rather than after its end, so overlapping
// matches count too: "aa" is found twice in "aaa".
int occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// n must not be negative: the cast would turn it into a huge length and the string constructor
// would throw.
std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

const char* const renaming =
    "from function \"Samples::NewRead()\" : two samples have the same name: renaming "
    "second sample";

// The [[Samples]] section of a project as the project reader hands it over:
// the stream after the section's header line.
struct Reading {
    // The first two arguments go into static members, so building a second Reading also changes
    // them for one that is still alive. The other two belong to this profile alone.
    Reading(TDataType type, int genotypic, int declared_samples, char separator = ' ') {
        ProfileSettings::DataType = type;
        ProfileSettings::LocusSeparator = separator;
        profile.GenotypicData = genotypic;
        profile.NbSamples = declared_samples;
    }
    int read(const std::string& section) {
        // The same file name is used for each call, so a new section replaces the one before it.
        // The stream is opened after the write and closes when the call returns.
        write_file("section.qep", section);
        std::ifstream in("section.qep");
        // The counter, the current line and the three flags are members rather than locals because
        // the reader updates them and tests look at them afterwards.
        return set.NewReadSamples(in, profile, list, line, current, name_seen, size_seen, data_seen,
                                  external_separator);
    }
    // Each name is followed by a blank, the last one included, so expected strings end with a
    // blank.
    std::string names() const {
        std::string text;
        for (int i = 0; i < set.samples.count; ++i)
            text += str(set.samples.table[i]->name) + " ";
        return text;
    }
    ProfileSettings profile;
    Haplo_DB list;
    Samples set;
    line_counter line = 0;
    // Holds the line the reader stopped on: empty at the end of the file, or the header of the
    // section that follows.
    my_string current;
    bool name_seen = false, size_seen = false, data_seen = false;
    // The separator the working copy shows as blanks.
    char external_separator = 0;
};

// With a size, a block takes four lines plus its data lines; the line numbers expected in the
// tests are sums of these. The data must end with a newline, or the closing brace would land on
// the last entry.
std::string block(const std::string& name, const std::string& size, const std::string& data) {
    std::string text = "SampleName=\"" + name + "\"\n";
    // An empty size leaves the keyword out altogether, which is how tests reach the case where a
    // block relies on the size of an earlier one.
    if (!size.empty()) text += "SampleSize=" + size + "\n";
    return text + "SampleData={\n" + data + "}\n";
}

// A haplotypic sample built directly: (identifier, content, count) entries on
// definitions taken from, or added to, the list.
struct Entry {
    const char* id;
    // Used when the identifier is new to the list. For a known identifier the stored content stays
    // and this one is ignored.
    const char* content;
    int count;
};

// Fills the fields by hand instead of going through the reader, so a test can build sets the
// reader would refuse, such as a sample with no entries. Samples built with the same list share
// their definitions.
Population* add_sample(Samples& set, Haplo_DB& list, const char* name, std::initializer_list<Entry> entries) {
    auto* p = new PopulStandard;
    p->name = name;
    p->profile = set.profile;
    for (const Entry& e : entries) {
        HaploDef* def = nullptr;
        // Looks the identifier up among the definitions left by earlier entries and samples, so
        // that h1 in two samples points to one HaploDef.
        for (int i = 0; i < list.definitions.count; ++i)
            if (str(list.definitions.table[i]->id) == e.id) def = list.definitions.table[i];
        if (!def) {
            def = new HaploDef;
            def->id = e.id;
            def->content = e.content;
            // Taken before the definition is added, so it equals its position in the list: the
            // first gets 0, the second 1. Distance matrices in the tests are filled with these
            // indices.
            def->dist_mat_index = list.definitions.count;
            list.definitions.Add(def);
        }
        // The total runs over all samples sharing the list, while the count in the PHaploDef
        // belongs to this sample: h1 with 5 in A and 1 in B has a total of 6.
        def->total_count += e.count;
        p->haplotypes.Add(new PHaploDef{def, e.count});
        p->sample_size += e.count;
    }
    // A sample without entries has size 0; 1.0 stands in to avoid dividing by zero.
    p->inverse_size = p->sample_size > 0 ? 1.0 / p->sample_size : 1.0;
    set.samples.Add(p);
    return p;
}

// A genotypic sample built directly from (identifier, count, copy 1, copy 2).
struct Individual {
    const char* id;
    double count;
    const char* first;
    const char* second;
};

// Needs no haplotype list, as each individual carries the text of its own two gene copies. The
// profile is copied from the set at this moment, so set.profile has to be filled in before the
// call.
Population* add_individuals(Samples& set, const char* name, std::initializer_list<Individual> individuals) {
    auto* p = new PopulStandard;
    p->name = name;
    p->profile = set.profile;
    for (const Individual& i : individuals) {
        auto* ph = new TPhenotype;
        ph->id = i.id;
        ph->count = i.count;
        ph->text1 = i.first;
        ph->text2 = i.second;
        p->phenotypes.Add(ph);
        // The size counts gene copies, two per individual: individuals with counts 1 and 2 make a
        // size of 6.
        p->sample_size += 2 * i.count;
    }
    set.samples.Add(p);
    return p;
}
} // namespace

// ---------------------------------------------------------------------------
// Reading the sample blocks

TEST(SampleBlocks, RepeatedNamesAreNumberedUntilUnique) {
    // The capture has to exist before the read, because the checks on renamings and warnings look
    // at what was logged during it.
    LogCapture log;
    Reading r(DNA, 0, 3);
    ASSERT_EQ(r.read(block("Pop", "2", "h1 2 ACGT\n") + block("Pop", "1", "h2 1 ACGA\n") +
                     "SampleName=\"Pop\"\nSampleData={\nh1 1\n}\n"),
              1);
    // The third block tries Pop, then Pop0, both taken, and the next digit is appended to the name
    // already changed, giving Pop01 and not Pop1.
    EXPECT_EQ(r.names(), "Pop Pop0 Pop01 ");
    // One renaming for the second block, two for the third (Pop0 is taken).
    EXPECT_EQ(occurrences(log.text(), renaming), 3);
    for (int i = 0; i < 3; ++i) {
        // Binding a reference first lets typeid report the class of the object built, not the
        // pointer's declared class.
        const Population& sample = *r.set.samples.table[i];
        EXPECT_EQ(typeid(sample), typeid(PopulDNA));
        EXPECT_EQ(sample.sample_index, i);
    }
    // The third block declares no size: the previous block's size is used.
    EXPECT_EQ(r.set.samples.table[2]->sample_size, 1);
    // The third block has one copy of h1 and inherits size 1, so size and sum agree and no
    // adjustment is announced. Its h1 needs no content because the first block defined it.
    EXPECT_EQ(log.text().find("adjusting sample size"), std::string::npos);
    EXPECT_TRUE(r.name_seen && r.size_seen && r.data_seen);
    // Two blocks of five lines and one of four, which lacks the size line, make 14.
    EXPECT_EQ(r.line, 14);
    EXPECT_EQ(str(r.current), "");
    EXPECT_EQ(log.text().find("NbSamples"), std::string::npos);
    EXPECT_NE(log.text().find("\tReading Pop ... \n\tdone ! ("), std::string::npos);
}

TEST(SampleBlocks, RenamingStaysLinearInTheNumberOfSamples) {
    // Many distinct names and a few repeats: every look-up goes through the
    // index of names.
    std::string section;
    // The names repeat from i = 2900 on, so the last 100 blocks collide with N0x to N99x. The
    // closing x keeps a renamed name from hitting another original one: N1 with a 0 appended would
    // be N10, while N1x0 is free.
    for (int i = 0; i < 3000; ++i)
        section += block("N" + std::to_string(i % 2900) + "x", "1", "h1 1\n");
    LogCapture log;
    // Frequency data need no content after the count, which keeps the 3000 blocks short.
    Reading r(FREQUENCY, 0, 3000);
    ASSERT_EQ(r.read(section), 1);
    // An ASSERT leaves the test when it fails, so the look-ups at 2900 and 2999 below are not
    // reached with a shorter table.
    ASSERT_EQ(r.set.samples.count, 3000);
    EXPECT_EQ(str(r.set.samples.table[2900]->name), "N0x0");
    EXPECT_EQ(str(r.set.samples.table[2999]->name), "N99x0");
    // One message for each of the 100 repeated names: a single added digit was enough every time.
    EXPECT_EQ(occurrences(log.text(), renaming), 100);
}

TEST(SampleBlocks, DeclaredNumberOfSamplesIsCheckedAtTheEnd) {
    struct Case {
        int declared;
        // Text placed after the last block. Empty means that the samples end with the file.
        const char* trailer;
        // The value NbSamples should have after the read, as opposed to the number of samples
        // found, which is 2 in every case.
        int kept;
        char separator;
        const char* explanation;
    };
    // With 3 declared and 2 found, the outcome depends on what follows. At the end of the file the
    // number is corrected to 2 and the DNA separator is dropped to 0. When another section
    // follows, there is a warning but the declared 3 and the blank separator stay. When the
    // numbers agree, the separator is dropped in both situations and nothing is logged.
    const Case cases[] = {
        {3, "", 2, 0,
         "Warning: 2 samples are actually listed in project file, while \n3 are defined in the [[Profile]] "
         "section. Adjusting no. of samples...\n\n"},
        {3, "[[Structure]]\nStructureName=\"x\"\n", 3, ' ',
         "Warning: 2 samples are actually listed in project file, while 3 are defined in the [[Profile]] "
         "section\n\n"},
        {2, "[[Structure]]\n", 2, 0, nullptr},
        {2, "", 2, 0, nullptr},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Reading r(DNA, 0, c.declared);
        ASSERT_EQ(r.read(block("A", "1", "h1 1 AC\n") + block("B", "1", "h2 1 AG\n") + c.trailer), 1);
        EXPECT_EQ(r.set.profile.NbSamples, c.kept) << c.trailer;
        EXPECT_EQ(ProfileSettings::LocusSeparator, c.separator) << c.trailer;
        const std::string text = log.text();
        if (c.explanation) {
            EXPECT_NE(text.find(c.explanation), std::string::npos) << text;
            EXPECT_NE(text.find("from function \"Samples::NewRead()\" : invalid value for \"NbSamples\""),
                      std::string::npos);
        } else {
            EXPECT_EQ(text.find("NbSamples"), std::string::npos) << text;
        }
        // True when the trailer is not empty. The reader has then consumed the header of the next
        // section and hands it back in current, for whoever reads that section.
        if (*c.trailer) {
            EXPECT_EQ(str(r.current), "[[Structure]]");
            // Two blocks of five lines and the header itself. In the case with a StructureName
            // line, that line is still unread.
            EXPECT_EQ(r.line, 11);
        }
    }
}

TEST(SampleBlocks, EveryDataTypeBuildsItsSampleClass) {
    struct Case {
        TDataType type;
        const char* data;
        // A reference because type_info cannot be copied; the objects typeid refers to live until
        // the program ends.
        const std::type_info& built;
    };
    // STANDARD and FREQUENCY share PopulStandard, so the class alone does not tell the two apart.
    // Each entry follows the form of its type: one unbroken string for DNA, separated alleles for
    // RFLP, microsatellites and standard data, and nothing after the count for frequencies.
    const Case cases[] = {
        {DNA, "h1 1 ACGT\n", typeid(PopulDNA)},
        {RFLP, "h1 1 0 1 1\n", typeid(PopulRFLP)},
        {MICROSAT, "h1 1 102 104\n", typeid(PopulMicrosat)},
        {STANDARD, "h1 1 A B\n", typeid(PopulStandard)},
        {FREQUENCY, "h1 1\n", typeid(PopulStandard)},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Reading r(c.type, 0, 1);
        ASSERT_EQ(r.read(block("A", "1", c.data)), 1) << log.text();
        ASSERT_EQ(r.set.samples.count, 1);
        const Population& sample = *r.set.samples.table[0];
        EXPECT_EQ(typeid(sample), c.built);
        EXPECT_EQ(sample.haplotypes.count, 1);
    }
    // Genotypic data are read as individuals.
    LogCapture log;
    Reading r(STANDARD, 1, 1);
    // An individual takes two lines, the second holding the other gene copy without an identifier
    // or a count.
    ASSERT_EQ(r.read(block("G", "1", "i1 1 A B\n B A\n")), 1);
    const Population& sample = *r.set.samples.table[0];
    EXPECT_EQ(typeid(sample), typeid(PopulStandard));
    EXPECT_EQ(sample.phenotypes.count, 1);
    // The declared size of 1 counts individuals, whereas the stored size counts gene copies, hence
    // 2.
    EXPECT_EQ(sample.sample_size, 2);
}

TEST(SampleBlocks, SampleSizeMismatchIsTheReadersWarning) {
    LogCapture log;
    Reading r(DNA, 0, 1);
    ASSERT_EQ(r.read(block("A", "5", "h1 2 AC\nh2 1 AG\n")), 1);
    // The sum of the entries, 2 + 1, wins over the declared 5, and the read still succeeds.
    EXPECT_EQ(r.set.samples.table[0]->sample_size, 3);
    EXPECT_NE(log.text().find("\"Population::New_read_gametic_data() (SampleSize=5; Sum. Freq.=3)\" : sum of "
                              "haplotype frequencies do not match specified sample size"),
              std::string::npos);
}

TEST(SampleBlocks, RelativeFrequenciesUseTheSizeInForce) {
    LogCapture log;
    Reading r(DNA, 0, 2);
    // Marks the numbers after the identifiers as shares of the sample size instead of counts.
    r.profile.Frequency = 1;
    ASSERT_EQ(r.read(block("A", "10", "h1 0.5 AC\nh2 0.5 AG\n") + block("B", "", "h1 0.2\nh2 0.8\n")), 1);
    // B declares no size, so the 10 of block A still applies and its shares become counts: 0.2 x
    // 10 = 2 and 0.8 x 10 = 8.
    const Population& b = *r.set.samples.table[1];
    ASSERT_EQ(b.haplotypes.count, 2);
    EXPECT_EQ(b.haplotypes.table[0]->count, 2);
    EXPECT_EQ(b.haplotypes.table[1]->count, 8);
}

TEST(SampleBlocks, ExternalData) {
    std::filesystem::create_directory("proj");
    write_file("proj/plain.txt", "h1 2 ACGT\nh2 1 ACGA\n");
    write_file("absolute.txt", "h1 3 ACGT\n");
    settings run;
    // The directory ends with a slash, and a relative file name is joined to it: plain.txt becomes
    // proj/plain.txt under the working directory. A full path is used as it stands, as the second
    // case shows.
    run.ProjectDirectory = (working_dir() + "proj/").c_str();
    struct Case {
        std::string file;
        double size;
        std::string log_line;
    };
    const Case cases[] = {
        {"plain.txt", 3,
         "\tReading sample data for population \"A\" in external file\"" + working_dir() +
             "proj/plain.txt\"\n"},
        {working_dir() + "absolute.txt", 3,
         "\tReading sample data for population \"A\" in external file\"" + working_dir() +
             "absolute.txt\"\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Reading r(DNA, 0, 2);
        r.profile.RunSettings = &run;
        // Block B follows to show that reading goes on in the project once the external file is
        // used up. There is no closing brace after EXTERN, so A takes three lines and B five.
        ASSERT_EQ(r.read("SampleName=\"A\"\nSampleSize=3\nSampleData= EXTERN \"" + c.file + "\"\n" +
                         block("B", "1", "h9 1 ACGT\n")),
                  1);
        const std::string text = log.text();
        ASSERT_EQ(r.set.samples.count, 2) << text;
        // For plain.txt this is 2 + 1, for absolute.txt the single entry of 3; both match the
        // declared size.
        EXPECT_EQ(r.set.samples.table[0]->sample_size, c.size);
        EXPECT_NE(text.find("from function \"Samples::NewRead()\" : reading sample data in external file"),
                  std::string::npos);
        EXPECT_NE(text.find(c.log_line), std::string::npos) << text;
        // The lines of the external file are not counted as project lines.
        EXPECT_EQ(r.line, 8);
    }

    // A file that cannot be opened refuses the project (no empty sample).
    {
        LogCapture log;
        Reading r(DNA, 0, 2);
        r.profile.RunSettings = &run;
        // The file name stands on the third line of the section, which is the line the warning
        // must give.
        EXPECT_EQ(r.read("SampleName=\"A\"\nSampleSize=3\nSampleData= EXTERN \"absent.txt\"\n"), 0);
        EXPECT_EQ(r.set.samples.count, 0);
        const std::string text = log.text();
        EXPECT_NE(text.find("\tWarning: External file \"" + working_dir() +
                            "proj/absent.txt\" listed on line 3 cannot be open. Check that it exists...\n\n"),
                  std::string::npos);
        EXPECT_NE(text.find("\"Samples::NewRead()\" : unable to open external sample data file"),
                  std::string::npos);
    }

    // Only a regular file is read: a device or a folder refuses the project.
    for (const std::string& file : {std::string("/dev/null"), working_dir() + "proj"}) {
        LogCapture log;
        Reading r(DNA, 0, 2);
        r.profile.RunSettings = &run;
        EXPECT_EQ(r.read("SampleName=\"A\"\nSampleSize=3\nSampleData= EXTERN \"" + file + "\"\n"), 0);
        EXPECT_EQ(r.set.samples.count, 0);
        const std::string text = log.text();
        EXPECT_NE(text.find("\tThe external file \"" + file +
                            "\" is not a regular file (a device, a pipe or a folder) and is not read. "
                            "Aborting reading project\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\"Samples::NewRead()\" : unable to open external sample data file"),
                  std::string::npos);
    }

    // A name that is not quoted opens nothing and stops the reading.
    LogCapture log;
    Reading r(DNA, 0, 1);
    r.profile.RunSettings = &run;
    // proj/plain.txt exists at this point, so the missing quotes are the reason for the refusal,
    // not a missing file.
    EXPECT_EQ(r.read("SampleName=\"A\"\nSampleData= EXTERN plain.txt\n"), 0);
    EXPECT_EQ(r.set.samples.count, 0);
    EXPECT_NE(log.text().find("from function \"Samples::NewRead()\" : unable to read sample data"),
              std::string::npos);
}

TEST(SampleBlocks, ExternalDataReadAsInsideTheProject) {
    // Genotypes whose alleles are separated by commas, a comment and an empty
    // line between the gene copies of an individual; the working copy shows
    // the same block inside the project cleaned.
    write_file("geno.txt", "ind1 1 1,2,3 # first copy\n# the second copy\n\n4,5,6\nind2 1 1,2,3\n1,2,3\n");
    settings run;
    run.ProjectDirectory = working_dir().c_str();
    // This Reading and the next are alive together and share the static data type and separator,
    // which is why both are built with the same arguments.
    Reading external(STANDARD, 1, 1);
    external.profile.RunSettings = &run;
    // The comma is declared here for the external file, where it still separates the alleles; the
    // block inside the project below is already written with blanks.
    external.external_separator = ',';
    ASSERT_EQ(external.read("SampleName=\"A\"\nSampleSize=2\nSampleData = EXTERN \"geno.txt\"\n"), 1);
    Reading inside(STANDARD, 1, 1);
    ASSERT_EQ(
        inside.read(
            "SampleName=\"A\"\nSampleSize=2\nSampleData={\nind1 1 1 2 3\n4 5 6\nind2 1 1 2 3\n1 2 3\n}\n"),
        1);
    // Both ways of reading must give the same individuals. The comment and the empty line inside
    // ind1 must not be taken for its second gene copy, or text2 would differ.
    for (const Reading* r : {&external, &inside}) {
        ASSERT_EQ(r->set.samples.count, 1);
        const Population& a = *r->set.samples.table[0];
        ASSERT_EQ(a.phenotypes.count, 2);
        // Each allele keeps a blank in front of it, the first one included, so the text begins
        // with a blank.
        EXPECT_EQ(str(a.phenotypes.table[0]->text1), " 1 2 3");
        EXPECT_EQ(str(a.phenotypes.table[0]->text2), " 4 5 6");
        EXPECT_EQ(str(a.phenotypes.table[1]->text2), " 1 2 3");
        EXPECT_EQ(a.evaluate_nb_loci(), 3);
    }
}

TEST(SampleBlocks, Refusals) {
    struct Case {
        const char* section;
        int result;
        // The number of samples left in the set: blocks completed before the refused one remain,
        // so a return value of 0 does not mean an empty set.
        int samples;
        const char* message;
        const char* explanation;
    };
    const Case cases[] = {
        // Data before a name in the second block.
        {"SampleName=\"A\"\nSampleSize=1\nSampleData={\nh1 1 AC\n}\nSampleSize=1\nSampleData={\nh2 1 AG\n}\n",
         0, 1, "from function \"Samples::NewRead()\" : \"SampleName\" keyword not found",
         "Warning: Keyword \"SampleName\" not found while data is defined for population #2\n"},
        // A block whose data cannot be read; the samples before it stay.
        {"SampleName=\"A\"\nSampleSize=1\nSampleData={\nh1 1 AC\n}\nSampleName=\"B\"\nSampleData={\nh2 "
         "1\n}\n",
         0, 1, "from function \"Samples::NewRead()\" : unable to read sample data",
         "\tHaplotype \"h2\" listed on line8 is undefined"},
        // A name or a size that cannot be read refuses the project: the
        // samples after it would be lost with it.
        {"SampleName=\"A\"\nSampleSize=1\nSampleData={\nh1 1 AC\n}\nSampleName=B\nSampleData={\nh2 1 AG\n}\n",
         0, 1, "from function \"Samples::NewRead()\" : invalid value assigned to \"SampleName\"",
         "\tProject file, Line #6 : Invalid value assigned to keyword 'SampleName'. Aborting reading "
         "project.\n"},
        {"SampleName=\"A\"\nSampleSize=x\nSampleData={\nh1 1 AC\n}\n", 0, 0,
         "from function \"Samples::NewRead()\" : invalid value assigned to \"SampleSize\"",
         "\tProject file, Line #2 : Invalid value assigned to keyword 'SampleSize'. Aborting reading "
         "project.\n"},
        {"SampleName=\"A\"\nSampleSize=-4\nSampleData={\nh1 1 AC\n}\n", 0, 0,
         "from function \"Samples::NewRead()\" : invalid value assigned to \"SampleSize\"",
         "\tProject file, Line #2 : Invalid value assigned to keyword 'SampleSize'. Aborting reading "
         "project.\n"},
        {"SampleName=\"A\"\nSampleSize=1e300\nSampleData={\nh1 1 AC\n}\n", 0, 0,
         "from function \"Samples::NewRead()\" : invalid value assigned to \"SampleSize\"",
         "\tProject file, Line #2 : Invalid value assigned to keyword 'SampleSize'. Aborting reading "
         "project.\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Reading r(DNA, 0, 2);
        EXPECT_EQ(r.read(c.section), c.result) << c.section;
        EXPECT_EQ(r.set.samples.count, c.samples) << c.section;
        const std::string text = log.text();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        if (c.explanation) {
            EXPECT_NE(text.find(c.explanation), std::string::npos) << text;
        }
    }
}

// ---------------------------------------------------------------------------
// Checks and conversions of the whole set

TEST(SampleSet, VerifyDropsHaplotypesMissingAtEveryLocus) {
    // Runs once with the text of the haplotypes alone and once with their allele vectors built,
    // because missing data must be recognised in both states with the same result.
    for (bool vectors : {false, true}) {
        LogCapture log;
        ProfileSettings::DataType = DNA;
        ProfileSettings::LocusSeparator = 0;
        Samples set;
        Haplo_DB list;
        TAlleleDB db;
        // Three situations in one sample: h1 is complete, h2 is missing at every locus and goes,
        // h3 lacks one locus of three and stays.
        Population* p = add_sample(set, list, "A", {{"h1", "ACG", 5}, {"h2", "???", 2}, {"h3", "A?G", 3}});
        add_sample(set, list, "B", {{"h2", "???", 1}, {"h1", "ACG", 1}});
        if (vectors)
            for (int i = 0; i < list.definitions.count; ++i)
                list.definitions.table[i]->build_haplovect(&db, 0, 0, 0.1);
        ASSERT_EQ(set.verify_data(), 1) << log.text();
        ASSERT_EQ(p->haplotypes.count, 2);
        EXPECT_EQ(str(p->haplotypes.table[0]->def->id), "h1");
        EXPECT_EQ(str(p->haplotypes.table[1]->def->id), "h3");
        // 5 + 2 + 3 = 10 copies less the 2 of h2. The inverse size has to be recomputed with it.
        EXPECT_EQ(p->sample_size, 8);
        EXPECT_DOUBLE_EQ(p->inverse_size, 1.0 / 8);
        EXPECT_EQ(set.samples.table[1]->haplotypes.count, 1);
        EXPECT_EQ(set.samples.table[1]->sample_size, 1);
        // Both samples give up their copies of h2, 2 + 1, so its total falls to 0, but the
        // definition keeps its place in the list and the indices of the others do not shift.
        EXPECT_EQ(list.definitions.table[1]->total_count, 0);
        // Entries are dropped without a message.
        EXPECT_EQ(log.text(), "");
    }
}

TEST(SampleSet, VerifyKeepsFrequencyData) {
    // Frequency data carry no alleles: no entry is missing at every locus.
    LogCapture log;
    ProfileSettings::DataType = FREQUENCY;
    Samples set;
    Haplo_DB list;
    Population* p = add_sample(set, list, "A", {{"h1", "", 5}, {"h2", "", 2}});
    ASSERT_EQ(set.verify_data(), 1);
    EXPECT_EQ(p->haplotypes.count, 2);
    // Still 5 + 2, although the contents are empty strings.
    EXPECT_EQ(p->sample_size, 7);
}

TEST(SampleSet, VerifyDropsIndividualsMissingAtEveryLocus) {
    // Read and prepared as the run prepares genotypic samples.
    LogCapture log;
    Reading r(STANDARD, 1, 1);
    ASSERT_EQ(r.read(block("A", "4",
                           "i1 1 a b\n b a\n"
                           "i2 1 ? ?\n ? ?\n"
                           "i3 1 ? ?\n a ?\n"
                           "i4 1 b b\n a a\n")),
              1);
    TAlleleDB db;
    // build_all_vectors receives just the separator, not the data base, so each sample gets its
    // pointer to the data base first.
    r.set.init_all_pointers(&db);
    EXPECT_EQ(r.set.samples.table[0]->allele_db, &db);
    r.set.build_all_vectors(' ');
    ASSERT_EQ(r.set.verify_data(), 1) << log.text();
    const Population& p = *r.set.samples.table[0];
    // i2 is the one that goes. i3 has a single known allele among its four and is kept.
    ASSERT_EQ(p.phenotypes.count, 3);
    EXPECT_EQ(str(p.phenotypes.table[1]->id), "i3");
    // Three individuals with two gene copies each. The inverse size is per gene copy, 1/6, whereas
    // rel_freq below is per individual, 1/3, and was rescaled when the fourth individual left.
    EXPECT_EQ(p.sample_size, 6);
    EXPECT_DOUBLE_EQ(p.inverse_size, 1.0 / 6);
    EXPECT_DOUBLE_EQ(p.phenotypes.table[0]->rel_freq, 1.0 / 3);
}

TEST(SampleSet, VerifyRefusals) {
    struct Case {
        int genotypic;
        // Selects the situation and is not a count: 0 builds a sample with data next to an empty
        // one, 1 a single sample whose entries differ in length, 2 two samples that are consistent
        // in themselves but differ from each other.
        int samples;
        const char* message;
    };
    const Case cases[] = {
        {0, 0, "a population has no defined data"},
        {0, 1, "haplotypes have different number of loci"},
        {1, 1, "phenotypes have different number of loci"},
        {0, 2, "samples do not have the same number of loci"},
        {1, 2, "samples do not have the same number of loci"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ProfileSettings::DataType = DNA;
        // Without a separator each character is a locus, so ACGTA has 5 loci, ACGT 4 and ACGTAC 6.
        ProfileSettings::LocusSeparator = 0;
        Samples set;
        set.profile.GenotypicData = c.genotypic;
        Haplo_DB list;
        if (c.samples == 0) {
            add_sample(set, list, "A", {{"h1", "ACGTA", 1}});
            add_sample(set, list, "B", {});
        } else if (c.samples == 1 && !c.genotypic) {
            add_sample(set, list, "A", {{"h1", "ACGTA", 1}, {"h2", "ACGT", 1}});
        } else if (c.samples == 1) {
            add_individuals(set, "A", {{"i1", 1, "ACGTA", "ACGTA"}, {"i2", 1, "ACGT", "ACGT"}});
        } else if (!c.genotypic) {
            add_sample(set, list, "A", {{"h1", "ACGTA", 1}});
            add_sample(set, list, "B", {{"h2", "ACGTAC", 1}});
        } else {
            add_individuals(set, "A", {{"i1", 1, "ACGTA", "ACGTA"}});
            add_individuals(set, "B", {{"i1", 1, "ACGTAC", "ACGTAC"}});
        }
        // The refusals differ by their message alone, since the return value is 0 for all of them.
        EXPECT_EQ(set.verify_data(), 0);
        EXPECT_NE(log.text().find(std::string("from function \"Samples::verify_data()\" : ") + c.message),
                  std::string::npos)
            << log.text();
    }
}

TEST(SampleSet, VerifyNamesASampleMissingEverywhere) {
    // Beside a sample with data, one whose every gene copy is missing at
    // every locus is refused by its name, whichever place it holds. When
    // every sample is so, none has loci the others lack: the samples pass,
    // empty, and the analyses say what they cannot do.
    struct Case {
        int genotypic;
        bool gone_first;
        bool others_have_data;
    };
    const Case cases[] = {{0, false, true}, {0, true, true},   {1, false, true},
                          {1, true, true},  {0, false, false}, {1, false, false}};
    for (const Case& c : cases) {
        // gtest writes a bool as a word, so a failure in the first case is labelled 0falsetrue.
        SCOPED_TRACE(testing::Message() << c.genotypic << c.gone_first << c.others_have_data);
        LogCapture log;
        ProfileSettings::DataType = DNA;
        ProfileSettings::LocusSeparator = 0;
        Samples set;
        set.profile.GenotypicData = c.genotypic;
        set.profile.MissingData = '?';
        Haplo_DB list;
        // The sample called Kept is itself without data in the last two cases, which makes every
        // sample of the set missing everywhere.
        const char* kept = c.others_have_data ? "ACGTA" : "?????";
        auto add = [&](const char* name, const char* content) {
            // The second individual has one missing copy even in the sample with data, and must
            // not cause a refusal there. On the haplotypic side the identifier is made from the
            // sample name, Gone1 and Kept1: with a common identifier, add_sample would reuse the
            // first content for both samples.
            if (c.genotypic)
                add_individuals(set, name, {{"i1", 1, content, content}, {"i2", 2, content, "?????"}});
            else
                add_sample(set, list, name, {{(std::string(name) + "1").c_str(), content, 2}});
        };
        if (c.gone_first) add("Gone", "?????");
        add("Kept", kept);
        if (!c.gone_first) add("Gone", "?????");
        // The lambda is called on the spot so that verify_data runs before the log is copied into
        // text.
        const std::string text = [&] {
            const int result = set.verify_data();
            EXPECT_EQ(result, c.others_have_data ? 0 : 1);
            return log.text();
        }();
        if (c.others_have_data) {
            EXPECT_NE(
                text.find("from function \"Samples::verify_data()\" : a population has no defined data"),
                std::string::npos)
                << text;
            EXPECT_NE(
                text.find(
                    "\tSample \"Gone\" has no usable data: every gene copy is missing at every locus\n"),
                std::string::npos)
                << text;
        }
        // A sample emptied by the check has no loci against the 5 of the other. Comparing numbers
        // of loci first would give this misleading message instead of naming the sample.
        EXPECT_EQ(text.find("samples do not have the same number of loci"), std::string::npos) << text;
    }
}

TEST(SampleSet, DnaIsUpperCased) {
    LogCapture log;
    ProfileSettings::DataType = DNA;
    Samples set;
    Haplo_DB list;
    add_sample(set, list, "A", {{"h1", "acgT", 1}});
    // For haplotypic data the letters live in the definitions of the list, so the change is
    // visible there, while for genotypic data below it is in the two texts of each individual.
    set.convert_dna_upper();
    EXPECT_EQ(str(list.definitions.table[0]->content), "ACGT");

    Samples genotypic;
    genotypic.profile.GenotypicData = 1;
    add_individuals(genotypic, "A", {{"i1", 1, "ac", "gt"}});
    // Placed between two samples with data, so that A shows what is converted before the stop and
    // C what is left alone after it.
    add_individuals(genotypic, "B", {});
    add_individuals(genotypic, "C", {{"i1", 1, "ac", "gt"}});
    genotypic.convert_dna_upper();
    EXPECT_EQ(str(genotypic.samples.table[0]->phenotypes.table[0]->text2), "GT");
    // The empty sample stops the conversion.
    EXPECT_EQ(str(genotypic.samples.table[2]->phenotypes.table[0]->text1), "ac");
    EXPECT_NE(log.text().find("\"Samples::convert_dna_upper()\" : a population has no defined data"),
              std::string::npos);

    ProfileSettings::DataType = STANDARD;
    Samples standard;
    add_sample(standard, list, "A", {{"s1", "a b", 1}});
    standard.convert_dna_upper();
    // Index 1 because the list already holds h1 from the DNA set. Alleles of standard data are
    // names in which case may matter, so they are left as they are.
    EXPECT_EQ(str(list.definitions.table[1]->content), "a b");
}

TEST(SampleSet, SeparatorsAreRemovedFromDnaAndRflp) {
    struct Case {
        TDataType type;
        char separator;
        const char* content;
        const char* cleaned;
        char separator_after;
    };
    // RFLP and DNA alleles are single characters, so they can be run together and still be told
    // apart. Microsatellite or standard alleles can be longer: 102 and 104 joined would read
    // 102104. The first case also has a tab, which goes although the separator is a blank.
    const Case cases[] = {
        {RFLP, ' ', " 0 1\t1", "011", 0},
        {RFLP, ',', ",0,1,1", "011", 0},
        {DNA, ' ', "AC GT", "ACGT", 0},
        {STANDARD, ' ', " a b", " a b", ' '},
        {MICROSAT, ' ', " 102 104", " 102 104", ' '},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ProfileSettings::DataType = c.type;
        ProfileSettings::LocusSeparator = c.separator;
        Samples set;
        Haplo_DB list;
        add_sample(set, list, "A", {{"h1", c.content, 1}});
        set.rm_separators();
        EXPECT_EQ(str(list.definitions.table[0]->content), c.cleaned);
        // The separator becomes 0 together with the cleaning; text without separators combined
        // with a separator still set would be split wrongly.
        EXPECT_EQ(ProfileSettings::LocusSeparator, c.separator_after);
    }

    // Gene copies of genotypic data; an empty sample keeps the separator.
    LogCapture log;
    ProfileSettings::DataType = RFLP;
    ProfileSettings::LocusSeparator = ' ';
    Samples set;
    set.profile.GenotypicData = 1;
    add_individuals(set, "A", {{"i1", 1, " 0 1", " 1 1"}});
    set.rm_separators();
    EXPECT_EQ(str(set.samples.table[0]->phenotypes.table[0]->text2), "11");
    EXPECT_EQ(ProfileSettings::LocusSeparator, 0);
    // Set again because the call above cleared it. Sample A is clean by now, and the empty B alone
    // decides that the separator stays.
    ProfileSettings::LocusSeparator = ' ';
    add_individuals(set, "B", {});
    set.rm_separators();
    EXPECT_EQ(ProfileSettings::LocusSeparator, ' ');
    EXPECT_NE(log.text().find("\"Samples::rm_separators()\" : a population has no defined data"),
              std::string::npos);
}

namespace {
// A scan of 7 simulated loci, or of those of a file.
void ask_scan(settings& s, bool from_file, const char* file) {
    s.DetectSelectedLoci = 1;
    s.NumberOfSimsForFDist2 = 7;
    s.UseSimFileForFDist2 = from_file ? 1 : 0;
    s.SimFileNameForFDist2 = file;
}
} // namespace

TEST(SampleSet, WorkTotalOfTheStructureAnalyses) {
    struct Case {
        const char* what;
        int task;
        // The lambdas in the table capture nothing, which is what lets them convert to a plain
        // function pointer.
        void (*set_up)(settings&);
        double expected;
    };
    // Three samples give 3 x 2 / 2 = 3 pairs. The long exact test is charged at half the rate:
    // 20000 x 4 / 500 would be 160, and 80 is 20000 x 4 / 1000. The haplotypic AMOVA has no
    // individual level, so the factor is 3 instead of 4: 150 x 3 / 100 = 4.5, a fraction that must
    // not be cut off.
    const Case cases[] = {
        // 1000 x (3 pairs + 1) / 500
        {"exact test", TASK_EXACT_TEST_DIFFERENTIATION, [](settings& s) { s.NumPermutPopDiff = 1000; }, 8},
        {"long exact test", TASK_EXACT_TEST_DIFFERENTIATION, [](settings& s) { s.NumPermutPopDiff = 20000; },
         80},
        // 1000 x 4 / 100 + 2 loci x 4 x 1000 / 100
        {"AMOVA", TASK_AMOVA,
         [](settings& s) {
             s.NumPermutationsAMOVA = 1000;
             s.HaplAMOVA = 1;
             s.LocByLocAMOVA = 1;
             s.IncludeIndividualLevel = 1;
         },
         120},
        {"haplotypic AMOVA", TASK_AMOVA,
         [](settings& s) {
             s.NumPermutationsAMOVA = 150;
             s.HaplAMOVA = 1;
         },
         4.5},
        // 3 pairs x 100 / 100, and each sample's own 100 / 100
        {"pairwise FST", TASK_PAIRWISE_FST, [](settings& s) { s.NumPermutationsFST = 100; }, 6},
        // 10 x 7 + 3 x 2 loci in the allele data base
        {"selection scan", 0, [](settings& s) { ask_scan(s, false, ""); }, 76},
        // A scan that reads its simulated loci from a file plans none: its 3 x
        // 2 loci; with no file named it simulates.
        {"selection scan from a file", 0, [](settings& s) { ask_scan(s, true, "sims.txt"); }, 6},
        {"selection scan with no file named", 0, [](settings& s) { ask_scan(s, true, ""); }, 76},
    };
    for (const Case& c : cases) {
        ProfileSettings::DataType = DNA;
        ProfileSettings::LocusSeparator = 0;
        Samples set;
        Haplo_DB list;
        TAlleleDB db;
        add_sample(set, list, "A", {{"h1", "AC", 2}});
        add_sample(set, list, "B", {{"h2", "AG", 2}});
        add_sample(set, list, "C", {{"h1", "AC", 1}});
        // Building the vectors enters the two loci of each haplotype into the data base, which
        // starts empty. The totals that depend on 2 loci need this done before evaluate_work.
        for (int i = 0; i < list.definitions.count; ++i)
            list.definitions.table[i]->build_haplovect(&db, 0, 0, 0.1);
        set.init_all_pointers(&db);
        settings s;
        s.TaskNumber = c.task;
        c.set_up(s);
        // Both counters are static and start from 5 on purpose, to show that evaluate_work
        // replaces old values instead of adding to them.
        settings::global_work_done = 5;
        settings::global_work_to_do = 5;
        set.evaluate_work(s);
        EXPECT_DOUBLE_EQ(settings::global_work_to_do.load(), c.expected) << c.what;
        EXPECT_EQ(settings::global_work_done.load(), 0) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Haplotype classes

namespace {
// S1 has 4 copies and Sample2 has 2, and h2 occurs in both. The list holds h1 at index 0 and h2 at
// index 1, so a matrix for it needs size 2. The names differ in length to put the column width to
// the test.
struct ClassFixture {
    ClassFixture() {
        ProfileSettings::DataType = DNA;
        add_sample(set, list, "S1", {{"h1", "AC", 3}, {"h2", "AG", 1}});
        add_sample(set, list, "Sample2", {{"h2", "AG", 2}});
    }
    Samples set;
    Haplo_DB list;
};
} // namespace

TEST(HaplotypeClasses, ConstantMatrixGivesOneClassPerHaplotype) {
    LogCapture log;
    xmlOutput = false;
    ClassFixture f;
    DistMat d;
    // In this mode a matrix built without a size is accepted for two haplotypes, whereas one of
    // size 3 is refused in MatrixOfAnotherSizeIsRefused.
    d.constant_mode = 1;
    std::ostringstream out;
    f.set.print_out_haplo_cl(out, d, f.list);
    // W = 2, V = 7, two samples: rows of 2 + 10 + 2 x 12 = 36 characters.
    const std::string dashes(36, '-');
    const std::string header = "  Haplotype:" + blanks(10) + "S1" + blanks(5) + "Sample2\n" + blanks(12) +
                               blanks(9) + "(4)" + blanks(9) + "(2)\n" + dashes + "\n";
    // Each value ends in the ninth character of its 12 character column and is followed by three
    // blanks: 8 + 1 for a 3, 5 + 4 for 0.75. The relative part divides by the size of the sample:
    // h1 has 3/4 in S1, h2 has 1/4 there and 2/2 in Sample2.
    const std::string expected =
        "\n\nHaplotype frequency distribution among the samples:\n"
        "===================================================\n\n"
        "\nHaplotype list\n==============\n"
        "Haplotype id" +
        blanks(19) + "Haplotype definition\n------------" + blanks(19) + "--------------------\n" + "   h1" +
        blanks(25) + "AC\n" + "   h2" + blanks(25) + "AG\n" +
        "\n\n\nHaplotype frequencies in populations\n====================================\n\n" + dashes +
        "\n" + header + "h1" + blanks(10) + blanks(8) + "3   " + blanks(8) + "0   \n" + blanks(36) + "\n" +
        "h2" + blanks(10) + blanks(8) + "1   " + blanks(8) + "2   \n" + blanks(36) + "\n" +
        "\n\nRelative frequencies:\n\n" + header + "h1" + blanks(10) + blanks(5) + "0.75   " + blanks(8) +
        "0   \n" + blanks(36) + "\n" + "h2" + blanks(10) + blanks(5) + "0.25   " + blanks(8) + "1   \n" +
        blanks(36) + "\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(f.set.number_of_distinct_haplotypes, 2);
    // Printing leaves its precision of 3 on the stream instead of restoring the default of 6.
    EXPECT_EQ(out.precision(), 3);
    EXPECT_EQ(log.text(), "");
}

TEST(HaplotypeClasses, HaplotypesAtDistanceZeroShareAClass) {
    LogCapture log;
    ClassFixture f;
    // h3 has the content of h1 under another identifier, so two definitions stand for the same
    // haplotype.
    add_sample(f.set, f.list, "S3", {{"h3", "AC", 4}});
    DistMat d(3);
    // The indices follow the order of the list, h1, h2, h3: h3 is at distance 0 from h1, and h2 at
    // distance 1 from both.
    d(1, 0) = 1;
    d(2, 0) = 0;
    d(2, 1) = 1;
    xmlOutput = true;
    std::ostringstream out;
    f.set.print_out_haplo_cl(out, d, f.list);
    // The switch is global, so it is turned off again for the tests that follow.
    xmlOutput = false;
    const std::string text = out.str();
    EXPECT_NE(text.find("   h1\n   h3" + blanks(25) + "AC\n   h2" + blanks(25) + "AG\n"), std::string::npos)
        << text;
    // h1 and h3 are counted together in their class, on the line of h3.
    EXPECT_NE(text.find("h1" + blanks(10) + "\nh3" + blanks(10) + blanks(8) + "3   " + blanks(8) + "0   " +
                        blanks(8) + "4   \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<absHapFreq samp=\"whatever\""), std::string::npos);
    EXPECT_NE(text.find("</absHapFreq> <data>"), std::string::npos);
    EXPECT_NE(text.find("<relHapFreq samp=\"whatever\""), std::string::npos);
    // Classes are counted, not definitions: three definitions make two classes.
    EXPECT_EQ(f.set.number_of_distinct_haplotypes, 2);
}

TEST(HaplotypeClasses, MatrixOfAnotherSizeIsRefused) {
    LogCapture log;
    ClassFixture f;
    DistMat d(3);
    std::ostringstream out;
    f.set.print_out_haplo_cl(out, d, f.list);
    // The sizes are compared before anything is printed, so a refusal leaves no half-written
    // table.
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(
        log.text().find("from function \" Samples::print_out_haplo_cl()\" : haplotype list incompatible "
                        "with distance matrix"),
        std::string::npos);
}

TEST(SampleSet, WriterListsEverySample) {
    ProfileSettings::DataType = DNA;
    Samples set;
    Haplo_DB list;
    add_sample(set, list, "S1", {{"h1", "AC", 3}});
    add_sample(set, list, "S2", {{"h1", "AC", 1}});
    std::ostringstream out;
    out << set;
    const std::string sample1 = "\t\tSampleName=\"S1\"\n\t\tSampleSize=3\n\t\tSampleData={\n" + blanks(14) +
                                "h1" + blanks(9) + "3\tAC\n\t\t}\n";
    // S2 uses the same definition as S1, and its content AC is written out again, so each block
    // can be read without the one before it.
    const std::string sample2 = "\t\tSampleName=\"S2\"\n\t\tSampleSize=1\n\t\tSampleData={\n" + blanks(14) +
                                "h1" + blanks(9) + "1\tAC\n\t\t}\n";
    EXPECT_EQ(out.str(), "\n\t[[Samples]]\n\n" + sample1 + sample2 + "\n\n");
}

TEST(IdenticalHaplotypes, MergeWithinSamples) {
    // H1 and H3 in one class at distance 0, H2 in another.
    HaploDef h1, h2, h3;
    h1.dist_mat_index = 0;
    h2.dist_mat_index = 1;
    h3.dist_mat_index = 2;
    h1.total_count = 3;
    h2.total_count = 2;
    h3.total_count = 1;
    DistMat d(3);
    d(0, 1) = 1.0;
    d(0, 2) = 0.0;
    d(1, 2) = 1.0;
    // Indexed by dist_mat_index: h1 and h3 are in class 0, h2 in class 1.
    const int classes[] = {0, 1, 0};
    Samples set;
    auto* p = new Population;
    p->haplotypes.Add(new PHaploDef{&h1, 3});
    p->haplotypes.Add(new PHaploDef{&h2, 2});
    p->haplotypes.Add(new PHaploDef{&h3, 1});
    set.samples.Add(p);
    Haplo_DB list;
    std::ostringstream unused;
    set.IdentifyIdenticalHaplotypes(unused, d, list, classes);
    ASSERT_EQ(p->haplotypes.count, 2);
    EXPECT_EQ(p->haplotypes.table[0]->def, &h1);
    // The first entry of the class survives and takes over the count of h3, 3 + 1.
    EXPECT_EQ(p->haplotypes.table[0]->count, 4);
    EXPECT_EQ(p->haplotypes.table[1]->count, 2);
    // The totals move with the copies: h1 goes from 3 to 4 and h3 from 1 to 0, so the sum over the
    // definitions is still 6.
    EXPECT_EQ(h1.total_count, 4);
    EXPECT_EQ(h3.total_count, 0);
    // The counts before and after the merge.
    EXPECT_EQ(p->unpooled_haplotype_count(), 3);
    EXPECT_EQ(p->number_of_entries, 2);

    // Close but not identical, or identical in another class: kept apart.
    d(0, 2) = 0.001;
    auto* q = new Population;
    q->haplotypes.Add(new PHaploDef{&h1, 1});
    q->haplotypes.Add(new PHaploDef{&h3, 1});
    Samples other;
    other.samples.Add(q);
    other.IdentifyIdenticalHaplotypes(unused, d, list, classes);
    EXPECT_EQ(q->haplotypes.count, 2);
}

TEST(IdenticalHaplotypes, AnIdentifierListedTwiceKeepsItsTotal) {
    HaploDef h1;
    h1.dist_mat_index = 0;
    // Covers both entries below, 2 + 3.
    h1.total_count = 5;
    DistMat d(1);
    const int classes[] = {0};
    Samples set;
    auto* p = new Population;
    p->haplotypes.Add(new PHaploDef{&h1, 2});
    p->haplotypes.Add(new PHaploDef{&h1, 3});
    set.samples.Add(p);
    Haplo_DB list;
    std::ostringstream unused;
    set.IdentifyIdenticalHaplotypes(unused, d, list, classes);
    ASSERT_EQ(p->haplotypes.count, 1);
    EXPECT_EQ(p->haplotypes.table[0]->count, 5);
    // Both entries point to the same definition, so the merge must not move any total: adding the
    // 3 again would give 8, and clearing the absorbed entry's total would wipe out the one that is
    // kept.
    EXPECT_EQ(h1.total_count, 5);
}
