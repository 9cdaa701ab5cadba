// Alleles and names of every kind through every writer of the translator:
// each target reads back, through the reader of its format, as the data
// written, or the writer refuses the data before it writes anything, naming
// the allele (or the name) and its sample. What each format holds is the
// test's own table, from the formats' grammars: Phylip sites are letters,
// digits and - ? * ~ + (a '.' is no longer allowed), Mega sites the same and
// '.', Mega names end at a comment ('"' or '['), GenePop names at a comma;
// GenePop numbers every allele and Biosys writes them in fields of
// characters.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/popbase.h"
#include "project/project.h"
#include "project/struct.h"
#include "run/imp_exp.h"
#include "run/imp_exp_shared.h"
#include "support/test_files.h"
#include "translator_files.h"

using namespace translator_files;

namespace {

// What the test puts into a project: alleles (sites of one character when
// `sites`, else alleles of several characters separated by blanks) and
// the identifiers of the three haplotypes or individuals.
struct Data {
    bool genotypic;
    bool sites;
    std::string allele;
    std::vector<std::string> ids = {"h1", "h2", "h3"};
};

// Two samples, "north" and "south", of standard data. The allele stands in
// the first gene copy of "north" and again further on, beginning a gene
// copy's data there (but for a byte of a UTF-8 letter in haplotypic data,
// which the translator's reader of its intermediate project does not take
// at the start of a haplotype). Haplotypic data have the distance matrix and
// the genetic structure that a Tolmerix set needs.
std::string project_of(const Data& d) {
    const std::string& x = d.allele;
    const bool ascii = static_cast<unsigned char>(x[0]) < 128;
    const std::string a = d.sites ? "A" + x : "A " + x;
    const std::string b = !ascii && !d.genotypic ? (d.sites ? "C" : "C ") + x : d.sites ? x + "C" : x + " C";
    const std::string c = d.sites ? "GT" + std::string(x.size() - 1, 'A') : "G T";
    const std::string& h1 = d.ids[0];
    const std::string& h2 = d.ids[1];
    const std::string& h3 = d.ids[2];
    std::string p = "[Profile]\nTitle=\"alleles\"\nNbSamples=2\nGenotypicData=" +
                    std::string(d.genotypic ? "1\nGameticPhase=0" : "0") +
                    "\nDataType=STANDARD\nLocusSeparator=" + (d.sites ? "NONE" : "WHITESPACE") +
                    "\nMissingData='?'\n[Data]\n";
    if (d.genotypic)
        return p + "[[Samples]]\nSampleName=\"north\"\nSampleSize=6\nSampleData={\n" + h1 + " 1 " + a +
               "\n " + b + "\n" + h2 + " 2 " + c + "\n " + a +
               "\n}\nSampleName=\"south\"\nSampleSize=2\nSampleData={\n" + h3 + " 1 " + b + "\n " + c +
               "\n}\n";
    return p + "[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=3\nMatrixData={\n" + h1 + " " + h2 + " " +
           h3 + "\n0\n1 0\n2 1.5 0\n}\n[[Samples]]\nSampleName=\"north\"\nSampleSize=3\nSampleData={\n" + h1 +
           " 2 " + a + "\n" + h2 + " 1 " + b + "\n}\nSampleName=\"south\"\nSampleSize=2\nSampleData={\n" +
           h3 + " 1 " + c + "\n" + h1 + " 1 " + a +
           "\n}\n[[Structure]]\nStructureName=\"s\"\nNbGroups=2\n"
           "Group={\n\"north\"\n}\nGroup={\n\"south\"\n}\n";
}

enum class Expected { written, refused_whole, refused_allele, refused_name };

struct Format {
    const char* name;
    int code;
    // How the writer's refusals name the format.
    const char* logged;
    // What the format holds of the data `d` (the test's own table).
    Expected (*expected)(const Data& d);
};

bool name_holds(const Data& d, const char* marks) {
    return d.ids[0].find_first_of(marks) != std::string::npos;
}

const Format formats[] = {
    {"Phylip", FORMAT_PHYLIP, "PHYLIP",
     [](const Data& d) {
         if (!d.sites) return Expected::refused_whole;
         return holds_sites(d.allele, phylip_states) ? Expected::written : Expected::refused_allele;
     }},
    {"Mega", FORMAT_MEGA, "MEGA",
     [](const Data& d) {
         if (!d.sites) return Expected::refused_whole;
         if (!holds_sites(d.allele, mega_states)) return Expected::refused_allele;
         return name_holds(d, "\"[") ? Expected::refused_name : Expected::written;
     }},
    {"Genepop", FORMAT_GENEPOP, "GENEPOP",
     [](const Data& d) { return name_holds(d, ",") ? Expected::refused_name : Expected::written; }},
    {"Biosys", FORMAT_BIOSYS, "BIOSYS",
     [](const Data& d) {
         if (!d.genotypic) return Expected::refused_whole;
         // A site of one byte of a UTF-8 letter that continues it cannot
         // stand in a field of characters.
         for (char c : d.allele)
             if (d.sites && (static_cast<unsigned char>(c) & 0xC0) == 0x80) return Expected::refused_allele;
         return Expected::written;
     }},
    {"Tolmerix", FORMAT_TOLMERIX, "TOLMERIX",
     [](const Data& d) { return d.genotypic ? Expected::refused_whole : Expected::written; }},
    {"Qelevand", FORMAT_QELEVAND, "", [](const Data&) { return Expected::written; }},
};

// The first character of the allele that the format's table refuses.
char refused_character(const Format& f, const std::string& allele) {
    for (char c : allele) {
        if (f.code == FORMAT_BIOSYS
                ? (static_cast<unsigned char>(c) & 0xC0) == 0x80
                : !holds_sites(std::string(1, c), f.code == FORMAT_MEGA ? mega_states : phylip_states))
            return c;
    }
    return 0;
}

std::string as_named(std::size_t, const std::string& allele) {
    return allele;
}

// The data that the file `written` in format `f` reads back as equals the
// data of `original`.
void expect_read_back(const Format& f, const Data& d, const std::string& written, const Project& original) {
    std::string project = written;
    if (f.code != FORMAT_QELEVAND) {
        project = imported(f.code, written, [](imp_exp& t) {
            t.tolmerix_matrix_file = "set/out.dis";
            t.tolmerix_population_name = "north";
        });
        write_file("back.qep", project);
        project = "back.qep";
    }
    ReadBack back(project);
    ASSERT_EQ(back.result, 1) << read_file(project);
    const Project& b = back.project;
    switch (f.code) {
    case FORMAT_PHYLIP:
    case FORMAT_MEGA:
        EXPECT_EQ(sequence_counts(b), d.genotypic ? gene_copies(original) : sequence_counts(original));
        break;
    case FORMAT_GENEPOP:
        if (d.genotypic)
            EXPECT_EQ(renamed_genotypes(b), renamed_genotypes(original, d.sites));
        else
            EXPECT_EQ(renamed_haplotypes(b, false), renamed_haplotypes(original, d.sites));
        break;
    case FORMAT_BIOSYS:
        // The alleles keep their names.
        EXPECT_EQ(genotypes_named(b, false, as_named), genotypes_named(original, d.sites, as_named));
        break;
    case FORMAT_TOLMERIX:
        EXPECT_EQ(haplotype_counts(b), haplotype_counts(original));
        ASSERT_EQ(b.distance_matrix.size, 3);
        EXPECT_DOUBLE_EQ(b.distance_matrix(2, 1), 1.5);
        EXPECT_EQ(b.structure->NbGroups, 2);
        break;
    default:
        EXPECT_EQ(haplotype_entries(b), haplotype_entries(original));
        EXPECT_EQ(individuals(b), individuals(original));
    }
}

// The project of `d` written in every format: read back whole, or refused
// as the table says.
void expect_every_format(const Data& d) {
    write_file("p.qep", project_of(d));
    ReadBack original("p.qep");
    ASSERT_EQ(original.result, 1) << project_of(d);
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        std::filesystem::create_directory("set");
        const std::string target = "set/out.txt";
        Project project;
        imp_exp translator;
        translator.project = &project;
        std::ostringstream out;
        int result;
        std::string log;
        {
            LogCapture capture;
            result = translator.export_data(f.code, "p.qep", target.c_str(), out, "scratch.txt");
            log = capture.text();
        }
        const Expected expected = f.expected(d);
        switch (expected) {
        case Expected::written:
            ASSERT_EQ(result, 1) << log << out.str();
            write_file(target, out.str());
            expect_read_back(f, d, target, original.project);
            break;
        case Expected::refused_whole:
            // The reason stands in the target instead of data.
            EXPECT_EQ(result, 0) << log << out.str();
            EXPECT_TRUE(refusal(out.str())) << out.str();
            break;
        case Expected::refused_allele:
        case Expected::refused_name: {
            EXPECT_EQ(result, -1) << log << out.str();
            EXPECT_EQ(out.str(), "");
            const std::string because = std::string("Impossible to write this data into ") + f.logged +
                                        " format, because the " +
                                        (expected == Expected::refused_name
                                             ? "name \"" + d.ids[0] + "\" in the sample \"north\""
                                             : "allele " + translator::shown(refused_character(f, d.allele)) + " at ");
            EXPECT_NE(log.find(because), std::string::npos) << because << "\nnot in\n" << log;
            EXPECT_NE(log.find("in the sample \"north\""), std::string::npos) << log;
            EXPECT_NE(log.find(": nothing is written\n"), std::string::npos) << log;
            break;
        }
        }
        std::filesystem::remove_all("set");
    }
}

} // namespace

// Sites of one character, haplotypic and genotypic: each character alone.
TEST(TranslatorAlleles, EverySiteReadsBackOrIsRefusedBeforeWriting) {
    int k = 0;
    for (const bool genotypic : {false, true})
        for (const std::string& c : characters_of_a_project()) {
            SCOPED_TRACE((genotypic ? "genotypic, site " : "haplotypic, site ") + c);
            CaseDirectory dir(k++);
            expect_every_format({genotypic, true, c});
        }
}

// Alleles of several characters, separated by blanks.
TEST(TranslatorAlleles, EveryAlleleOfSeveralCharactersReadsBackOrIsRefused) {
    std::vector<std::string> alleles = {"a[",   "]b", "1;2", "%@",           "x,y", "\"q\"",
                                        "null", "n",  "{",   "\xc3\x85land", "120", "0"};
    for (const std::string& c : characters_of_a_project())
        alleles.push_back("z" + c);
    int k = 0;
    for (const bool genotypic : {false, true})
        for (const std::string& allele : alleles) {
            SCOPED_TRACE((genotypic ? "genotypic, allele " : "haplotypic, allele ") + allele);
            CaseDirectory dir(k++);
            expect_every_format({genotypic, false, allele});
        }
}

// Names holding every character: Mega refuses a comment's marks, GenePop a
// comma.
TEST(TranslatorAlleles, EveryNameReadsBackOrIsRefused) {
    int k = 0;
    for (const std::string& c : characters_of_a_project()) {
        SCOPED_TRACE("name with " + c);
        CaseDirectory dir(k++);
        expect_every_format({false, true, "G", {"a" + c + "1", "a" + c + "2", "a" + c + "3"}});
    }
}

// Whole translations: the alleles of the issue's example into Mega and
// Phylip, a locus of 1000 alleles into GenePop, whose codes have three
// digits at most, and a '?' that is no missing data (the project's
// missing-data character is another) into Phylip and Biosys, which read
// '?' as missing. Each is refused with status 2, and an output file
// already there stays as it was.
TEST(TranslatorAlleles, ATranslationRefusedForAnAlleleWritesNothing) {
    const std::string because = "Impossible to write this data into ";
    std::string many = "[Profile]\nTitle=\"many\"\nNbSamples=2\nGenotypicData=0\nDataType=STANDARD\n"
                       "LocusSeparator=WHITESPACE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=999\n"
                       "SampleData={\n";
    for (int k = 1; k <= 999; ++k)
        many += "h" + std::to_string(k) + " 1 x a" + std::to_string(k) + "\n";
    many += "}\nSampleName=\"t\"\nSampleSize=2\nSampleData={\nh1 1 x a1\nlast 1 y a1000\n}\n";
    const std::string brackets = "[Profile]\nTitle=\"t\"\nNbSamples=1\nGenotypicData=0\nDataType=STANDARD\n"
                                 "LocusSeparator=NONE\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=3\n"
                                 "SampleData={\nh1 1 A[\nh2 1 ]C\nh3 1 GT\n}\n";
    const std::string sites =
        " is not one of the sequence states that such a file holds (a letter, a digit, or one of ";
    const std::string missing_x = "[Profile]\nTitle=\"t\"\nNbSamples=1\nDataType=STANDARD\nMissingData='X'\n";
    const std::string samples = "[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=4\nSampleData={\n";
    const std::string no_missing_data =
        " is no missing data (the project's missing-data character is \"X\"), "
        "but such a file reads \"?\" as missing data: nothing is written";
    const std::string half_individual = "[Profile]\nTitle=\"t\"\nNbSamples=1\nDataType=DNA\nGenotypicData=1\n"
                                        "GameticPhase=0\nLocusSeparator=NONE\n" +
                                        samples + "a 1 ACG\n  ACT\nb 1.5 ACG\n  TCG\n}\n";
    struct Case {
        const char* format;
        std::string project;
        std::string logged;
    };
    const Case cases[] = {
        {"Mega", brackets,
         because + "MEGA format, because the allele \"[\" at site 2 of \"h1\" in the sample \"s\"" + sites +
             "- ? . * ~ +): nothing is written"},
        {"Phylip", brackets,
         because + "PHYLIP format, because the allele \"[\" at site 2 of \"h1\" in the sample \"s\"" + sites +
             "- ? * ~ +): nothing is written"},
        {"Genepop", many,
         because +
             "GENEPOP format, because the allele \"a1000\" at locus 2 of \"last\" in the sample \"t\" is "
             "the 1000th allele of its locus, past the 999 that three digits number: nothing is written"},
        {"Phylip", missing_x + "GenotypicData=0\nLocusSeparator=NONE\n" + samples + "h1 3 AB?\nh2 1 AAX\n}\n",
         because + "PHYLIP format, because the allele \"?\" at site 3 of \"h1\" in the sample \"s\"" +
             no_missing_data},
        {"Biosys",
         missing_x + "GenotypicData=1\nGameticPhase=0\nLocusSeparator=WHITESPACE\n" + samples +
             "a 1 A1 B1\n  A1 X\nb 1 A1 B2\n  A1 ?\n}\n",
         because + "BIOSYS format, because the allele \"?\" at locus 2 of \"b\" in the sample \"s\"" +
             no_missing_data},
        // A line for each individual: one and a half individuals were
        // written once.
        {"Genepop", half_individual,
         because +
             "GENEPOP format, because the count 1.5 of \"b\" in the sample \"s\" is no whole number of "
             "individuals, and such a file writes each individual on lines of its own: nothing is written"},
        {"Mega", half_individual,
         because +
             "MEGA format, because the count 1.5 of \"b\" in the sample \"s\" is no whole number of "
             "individuals, and such a file writes each individual on lines of its own: nothing is written"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        CaseDirectory dir(k++);
        write_file("p.qep", c.project);
        write_file("out.txt", "older\n");
        EXPECT_EQ(translate("Qelevand", c.format, "p.qep", "out.txt"), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, "\t\t" + c.logged + "\n")) << log;
        EXPECT_FALSE(holds(log, "Writing")) << log;
        EXPECT_EQ(read_file("out.txt"), "older\n");
        EXPECT_EQ(left_files(), (std::set<std::string>{"p.qep", "out.txt", "Qelevand_log.txt"}));
        EXPECT_TRUE(holds(read_file("console.txt"), "The translation of 'p.qep' failed"));
    }
}

// The files written read as the same data in Biopython's own readers: the
// sites Phylip holds, every one of them in one sequence, and GenePop codes
// of alleles named with every character.
TEST(TranslatorAlleles, WrittenFilesReadByBiopython) {
    // One sample of haplotypic standard data.
    const auto project = [](const char* separator, const std::string& data) {
        return "[Profile]\nTitle=\"t\"\nNbSamples=1\nGenotypicData=0\nDataType=STANDARD\nLocusSeparator=" +
               std::string(separator) +
               "\n[Data]\n[[Samples]]\nSampleName=\"s\"\nSampleSize=3\nSampleData={\n" + data + "}\n";
    };
    std::string sites = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-?*~+";
    std::string reversed(sites.rbegin(), sites.rend());
    write_file("p.qep", project("NONE", "h1 2 " + sites + "\nh2 1 " + reversed + "\n"));
    ASSERT_EQ(translate("Qelevand", "Phylip", "p.qep", "out.phy"), 0) << read_file("Qelevand_log.txt");
    expect_biopython_reads(phylip_reader, "out.phy",
                           "h10 " + sites + "\nh11 " + sites + "\nh20 " + reversed + "\n");

    // Every locus holds an allele of an odd character in "h1" and "y" in
    // "h2": codes 1 and 2.
    std::string alleles, other, ones, twos;
    const std::vector<std::string> odd = characters_of_a_project();
    for (const std::string& c : odd) {
        alleles += " z" + c;
        other += " y";
        ones += ones.empty() ? "1" : " 1";
        twos += twos.empty() ? "2" : " 2";
    }
    write_file("p.qep", project("WHITESPACE", "h1 1" + alleles + "\nh2 1" + other + "\n"));
    ASSERT_EQ(translate("Qelevand", "Genepop", "p.qep", "out.gen"), 0) << read_file("Qelevand_log.txt");
    expect_biopython_reads(genepop_reader, "out.gen",
                           std::to_string(odd.size()) + "\nPOP\nh1 " + ones + "\nh2 " + twos + "\n");
}

// A gene copy missing at every locus, which a run leaves out of its
// analyses, is a gene copy of the source all the same: every writer that
// takes the data writes it (they were dropped with status 0 and no word).
TEST(TranslatorAlleles, GeneCopiesMissingAtEveryLocusAreWritten) {
    const std::string haplotypic =
        "[Profile]\nTitle=\"t\"\nNbSamples=2\nGenotypicData=0\nDataType=DNA\nLocusSeparator=NONE\n"
        "MissingData='?'\n[Data]\n[[DistanceMatrix]]\nMatrixName=\"m\"\nMatrixSize=2\nMatrixData={\n"
        "h1 h2\n0\n1 0\n}\n[[Samples]]\nSampleName=\"north\"\nSampleSize=5\nSampleData={\nh1 2 ACGT\n"
        "h2 3 ????\n}\nSampleName=\"south\"\nSampleSize=2\nSampleData={\nh1 1\nh2 1\n}\n[[Structure]]\n"
        "StructureName=\"s\"\nNbGroups=2\nGroup={\n\"north\"\n}\nGroup={\n\"south\"\n}\n";
    const std::string genotypic =
        "[Profile]\nTitle=\"t\"\nNbSamples=2\nGenotypicData=1\nGameticPhase=0\nDataType=DNA\n"
        "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"north\"\nSampleSize=3\n"
        "SampleData={\ni1 1 ACGT\n   ACGA\ni2 2 ????\n   ????\n}\nSampleName=\"south\"\nSampleSize=1\n"
        "SampleData={\ni3 1 TCGT\n   ACGA\n}\n";
    struct Case {
        const char* format;
        int code;
        const std::string* project;
    };
    const Case cases[] = {
        {"Genepop", FORMAT_GENEPOP, &haplotypic}, {"Phylip", FORMAT_PHYLIP, &haplotypic},
        {"Mega", FORMAT_MEGA, &haplotypic},       {"Tolmerix", FORMAT_TOLMERIX, &haplotypic},
        {"Genepop", FORMAT_GENEPOP, &genotypic},  {"Phylip", FORMAT_PHYLIP, &genotypic},
        {"Mega", FORMAT_MEGA, &genotypic},        {"Biosys", FORMAT_BIOSYS, &genotypic},
    };
    int k = 0;
    for (const Case& c : cases) {
        const bool genotypic_data = c.project == &genotypic;
        SCOPED_TRACE(std::string(c.format) + (genotypic_data ? ", genotypic" : ", haplotypic"));
        CaseDirectory dir(k++);
        write_file("p.qep", *c.project);
        ASSERT_EQ(translate("Qelevand", c.format, "p.qep", "out.txt"), 0) << read_file("Qelevand_log.txt");
        write_file("back.qep", imported(c.code, "out.txt", [](imp_exp& t) {
                       t.tolmerix_matrix_file = "out.dis";
                       t.tolmerix_population_name = "north";
                   }));
        ReadBack back("back.qep");
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        int copies = 0;
        if (back.project.profile.GenotypicData) {
            for (const auto& [text, n] : gene_copies(back.project))
                copies += n;
        } else {
            for (const auto& sample : haplotype_counts(back.project))
                for (const auto& [id, n] : sample)
                    copies += n;
        }
        // Haplotypic: 2 + 3 + 1 + 1; genotypic: two gene copies of 1 + 2 + 1
        // individuals.
        EXPECT_EQ(copies, genotypic_data ? 8 : 7) << read_file("out.txt");
    }
}
