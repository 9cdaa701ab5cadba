// The translator on files that other programs write: Biopython's own GenePop
// and Phylip writers run on data the test makes, and the Phylip layouts of
// ape's writer written here by its published rules (names padded with blanks
// to the longest name and one more, sites in columns of 10 separated by a
// blank, 6 columns a line, further lines and blocks indented by 10 blanks,
// an empty line between the blocks of an interleaved file). Every name,
// sequence and allele must come through whole, compared with the data the
// test made; a translated project must run as the same data written as a
// project; and every shipped example must go through every format that can
// hold it and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "project/struct.h"
#include "support/project_fixture.h"
#include "support/result_masks.h"
#include "support/test_files.h"
#include "translator_files.h"

using namespace translator_files;

namespace {

// A small linear congruential generator: the data of a test are the same on
// every machine.
class Draws {
  public:
    explicit Draws(uint32_t seed) : state_(seed) {}
    uint32_t below(uint32_t n) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % n;
    }

  private:
    uint32_t state_;
};

struct Sequence {
    std::string name;
    std::string sites;
};

// `n` aligned sequences of `s` sites drawn from a few ancestral haplotypes,
// with a gap column, missing sites and identical sequences under other
// names, named by `name_of`.
template <class Name> std::vector<Sequence> alignment(int n, int s, uint32_t seed, Name name_of) {
    Draws draw(seed);
    std::vector<std::string> ancestors(4);
    for (char& c : ancestors[0].assign(s, 'A'))
        c = "ACGT"[draw.below(4)];
    for (std::size_t a = 1; a < ancestors.size(); ++a) {
        ancestors[a] = ancestors[a - 1];
        for (int m = 0; m < 1 + s / 40; ++m)
            ancestors[a][draw.below(s)] = "ACGT"[draw.below(4)];
    }
    std::vector<Sequence> list;
    for (int k = 0; k < n; ++k) {
        std::string sites = ancestors[draw.below(4)];
        if (draw.below(3) == 0) sites[draw.below(s)] = "ACGT"[draw.below(4)];
        if (draw.below(4) == 0) sites[draw.below(s)] = '?';
        sites[s / 2] = k % 5 == 0 ? '-' : sites[s / 2];
        list.push_back({name_of(k), sites});
    }
    return list;
}

// The sample lines of a translated project ("name 1 sites"), in order, their
// words separated by one blank.
std::vector<std::string> sample_lines(const std::string& project) {
    std::vector<std::string> lines;
    std::istringstream in(project);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("SampleData={") != std::string::npos) {
            inside = true;
        } else if (inside && line.find('}') != std::string::npos) {
            inside = false;
        } else if (inside) {
            lines.push_back(words_of(line));
        }
    }
    return lines;
}

std::vector<std::string> expected_lines(const std::vector<Sequence>& data) {
    std::vector<std::string> lines;
    for (const Sequence& q : data)
        lines.push_back(q.name + " 1 " + q.sites);
    return lines;
}

// Biopython's writer of `format` run on the sequences; false (the test then
// fails) when it did not write the file.
const char* const alignment_writer =
    "import sys\n"
    "from Bio import AlignIO\n"
    "from Bio.Align import MultipleSeqAlignment\n"
    "from Bio.Seq import Seq\n"
    "from Bio.SeqRecord import SeqRecord\n"
    "records = []\n"
    "for line in open(sys.argv[2]):\n"
    "    name, sites = line.split()\n"
    "    records.append(SeqRecord(Seq(sites), id=name, description=''))\n"
    "AlignIO.write(MultipleSeqAlignment(records), sys.argv[3], sys.argv[1])\n";

bool biopython_writes(const std::string& python, const std::string& format, const std::vector<Sequence>& data,
                      const std::string& path) {
    std::string listing;
    for (const Sequence& q : data)
        listing += q.name + " " + q.sites + "\n";
    write_file("sequences.txt", listing);
    write_file("writer.py", alignment_writer);
    const int status =
        run_program({python, "writer.py", format, "sequences.txt", path}, "writer_out.txt", "writer_err.txt");
    EXPECT_EQ(status, 0) << read_file("writer_err.txt");
    return status == 0;
}

// ape's Phylip layouts.
enum class ApeLayout { sequential, blocked, interleaved };

// The sites from `from` on, in columns of 10 separated by a blank, at most
// `columns` of them (all when negative).
std::string ape_columns(const std::string& sites, std::size_t from, int columns) {
    std::string line;
    for (int c = 0; from < sites.size() && (columns < 0 || c < columns); ++c, from += 10)
        line += (c ? " " : "") + sites.substr(from, 10);
    return line;
}

// `columns` columns of 10 sites a line; further lines of a sequence and
// further blocks indented by `indent` blanks (ape's default is 10; with 0
// they begin at the first column, as Phylip's own documentation lays out its
// interleaved example).
std::string ape_phylip(const std::vector<Sequence>& data, ApeLayout layout, int columns = 6,
                       int indent = 10) {
    std::size_t longest = 0;
    for (const Sequence& q : data)
        longest = std::max(longest, q.name.size());
    const std::size_t s = data.front().sites.size();
    const std::size_t per_line = 10 * static_cast<std::size_t>(columns);
    const std::string blanks(static_cast<std::size_t>(indent), ' ');
    const auto padded = [&](const std::string& name) {
        return name + std::string(longest + 1 - name.size(), ' ');
    };
    std::string text = std::to_string(data.size()) + " " + std::to_string(s) + "\n";
    switch (layout) {
    case ApeLayout::blocked:
        for (const Sequence& q : data)
            text += padded(q.name) + ape_columns(q.sites, 0, -1) + "\n";
        break;
    case ApeLayout::sequential:
        for (const Sequence& q : data) {
            text += padded(q.name) + ape_columns(q.sites, 0, columns) + "\n";
            for (std::size_t from = per_line; from < s; from += per_line)
                text += blanks + ape_columns(q.sites, from, columns) + "\n";
        }
        break;
    case ApeLayout::interleaved:
        for (const Sequence& q : data)
            text += padded(q.name) + ape_columns(q.sites, 0, columns) + "\n";
        for (std::size_t from = per_line; from < s; from += per_line) {
            text += "\n";
            for (const Sequence& q : data)
                text += blanks + ape_columns(q.sites, from, columns) + "\n";
        }
        break;
    }
    return text;
}

// Names as writers of strict files need them (10 characters at most, some
// of exactly 10), and longer ones as relaxed writers keep them.
std::string short_name(int k) {
    return k % 3 == 0 ? "Apodem_" + std::to_string(100 + k) : "No" + std::to_string(300 + k);
}
std::string long_name(int k) {
    return "Apodemus_sylvaticus_" + std::to_string(k) + (k % 2 ? "S" : "");
}

// Translates the Phylip file "in.phy" into a project and expects the
// sequences of `data` in it, names and sites whole.
void expect_phylip_read(const std::vector<Sequence>& data) {
    ASSERT_EQ(translate("Phylip", "Qelevand", "in.phy", "out.qep"), 0) << read_file("Qelevand_log.txt");
    EXPECT_EQ(sample_lines(read_file("out.qep")), expected_lines(data));
    ReadBack back("out.qep");
    EXPECT_EQ(back.result, 1) << read_file("out.qep");
}

} // namespace

TEST(TranslatorSources, PhylipOfBiopython) {
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    struct Case {
        const char* format;
        int n, s;
        std::string (*name)(int);
    };
    // Strict files of more than 50 sites are interleaved; relaxed ones pad
    // the names to the longest.
    const Case cases[] = {
        {"phylip", 12, 130, short_name},
        {"phylip", 5, 40, short_name},
        {"phylip-sequential", 12, 130, short_name},
        {"phylip-relaxed", 12, 130, long_name},
        {"phylip-relaxed", 4, 30, long_name},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.s));
        CaseDirectory dir(k++);
        const std::vector<Sequence> data = alignment(c.n, c.s, 17u + k, c.name);
        if (!biopython_writes(python, c.format, data, "in.phy")) continue;
        expect_phylip_read(data);
    }
}

TEST(TranslatorSources, PhylipLayoutsOfApe) {
    struct Case {
        ApeLayout layout;
        int n, s;
        std::string (*name)(int);
    };
    // 15 sequences of 965 sites, as a mitochondrial fragment of wood mice
    // is often laid out, and smaller files with longer names.
    const Case cases[] = {
        {ApeLayout::sequential, 15, 965, short_name}, {ApeLayout::interleaved, 15, 965, short_name},
        {ApeLayout::blocked, 15, 965, short_name},    {ApeLayout::sequential, 3, 61, long_name},
        {ApeLayout::interleaved, 3, 120, long_name},  {ApeLayout::blocked, 2, 9, long_name},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        CaseDirectory dir(k++);
        const std::vector<Sequence> data = alignment(c.n, c.s, 5u + k, c.name);
        write_file("in.phy", ape_phylip(data, c.layout));
        expect_phylip_read(data);
    }
}

// One sequence over several lines reads the same sequentially and
// interleaved: the file reads whole, whoever wrote it.
TEST(TranslatorSources, OnePhylipSequenceOverSeveralLines) {
    const std::vector<Sequence> one = alignment(1, 130, 68u, short_name);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"1 12\nalpha      ACGTAC\n           GTACGT\n", "alpha 1 ACGTACGTACGT"},
        {ape_phylip(one, ApeLayout::sequential), one.front().name + " 1 " + one.front().sites},
        {ape_phylip(one, ApeLayout::interleaved), one.front().name + " 1 " + one.front().sites},
    };
    int k = 0;
    for (const auto& [file, line] : files) {
        SCOPED_TRACE(file);
        CaseDirectory dir(k++);
        write_file("in.phy", file);
        EXPECT_EQ(sample_lines(imported(FORMAT_PHYLIP, "in.phy")), std::vector<std::string>{line});
    }
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    for (const char* format : {"phylip", "phylip-relaxed"}) {
        SCOPED_TRACE(format);
        CaseDirectory dir(k++);
        const std::vector<Sequence> data = alignment(1, 60, 3u, short_name);
        ASSERT_TRUE(biopython_writes(python, format, data, "in.phy"));
        EXPECT_EQ(sample_lines(imported(FORMAT_PHYLIP, "in.phy")), expected_lines(data));
    }
}

// Every Phylip writer of Biopython over numbers of sequences (one and two
// among them), of sites (about the ends of its lines and blocks of 50) and
// names of 10 characters or of any length: each file reads whole. One run of
// Biopython writes them all.
TEST(TranslatorSources, PhylipOfBiopythonOverSequencesAndSites) {
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    struct File {
        std::string format, path;
        std::vector<Sequence> data;
    };
    std::vector<File> files;
    std::string listing;
    for (const char* format : {"phylip", "phylip-sequential", "phylip-relaxed"})
        for (const int n : {1, 2, 3, 7})
            for (const int s : {1, 10, 11, 50, 51, 60, 101, 250}) {
                const bool relaxed = std::string(format) == "phylip-relaxed";
                const uint32_t seed = static_cast<uint32_t>(1000 * n + s);
                File f{format, "f" + std::to_string(files.size()) + ".phy",
                       alignment(n, s, seed, relaxed ? long_name : short_name)};
                listing += "FILE " + f.format + " " + f.path + "\n";
                for (const Sequence& q : f.data)
                    listing += q.name + " " + q.sites + "\n";
                files.push_back(f);
            }
    write_file("listing.txt", listing);
    write_file("writer.py", "import sys\n"
                            "from Bio import AlignIO\n"
                            "from Bio.Align import MultipleSeqAlignment\n"
                            "from Bio.Seq import Seq\n"
                            "from Bio.SeqRecord import SeqRecord\n"
                            "files = []\n"
                            "for line in open(sys.argv[1]):\n"
                            "    a, b, *c = line.split()\n"
                            "    if a == 'FILE':\n"
                            "        files.append((b, c[0], []))\n"
                            "    else:\n"
                            "        files[-1][2].append(SeqRecord(Seq(b), id=a, description=''))\n"
                            "for fmt, path, records in files:\n"
                            "    AlignIO.write(MultipleSeqAlignment(records), path, fmt)\n");
    ASSERT_EQ(run_program({python, "writer.py", "listing.txt"}, "writer_out.txt", "writer_err.txt"), 0)
        << read_file("writer_err.txt");
    LogCapture log;
    for (const File& f : files) {
        SCOPED_TRACE(f.format + " " + std::to_string(f.data.size()) + " sequences of " +
                     std::to_string(f.data.front().sites.size()) + " sites");
        imp_exp translator;
        std::ostringstream out;
        ASSERT_EQ(translator.import_data(FORMAT_PHYLIP, f.path.c_str(), "i.qep", out), 1)
            << read_file(f.path) << log.text();
        EXPECT_EQ(sample_lines(out.str()), expected_lines(f.data)) << read_file(f.path);
    }
}

// Interleaved files whose later blocks begin at the first column may also
// add up as sequential files (the first sequence continued on the line that
// names the second): over the numbers of sites and the line widths, with and
// without indentation, every file must read as it was written.
TEST(TranslatorSources, PhylipLayoutsOfApeOverSitesAndLineWidths) {
    struct Width {
        int columns;
        int largest;
    };
    const Width widths[] = {{1, 70}, {5, 400}, {6, 200}};
    // Two sequences: every number of sites up to two lines and a little
    // more; beyond that, and for one sequence or more than two, whole columns
    // of sites and the numbers about the ends of whole lines, where the
    // readings change.
    const auto swept = [](int n, int s, int per_line) {
        const int r = s % per_line;
        return (n == 2 && s <= 2 * per_line + 12) || s % 10 == 0 || r <= 1 || r == 11 || r == per_line - 1;
    };
    int files = 0;
    LogCapture log;
    for (const int n : {1, 2, 3, 5})
        for (const Width& w : widths)
            for (const int indent : {0, 10})
                for (const ApeLayout layout : {ApeLayout::interleaved, ApeLayout::sequential})
                    for (int s = 1; s <= w.largest; ++s) {
                        if (!swept(n, s, 10 * w.columns)) continue;
                        // Names of 10 characters among them, or all of 10
                        // characters: the sequential reading then adds up
                        // most often.
                        const std::vector<Sequence> data =
                            alignment(n, s, 40u + static_cast<uint32_t>(s), [n](int k) {
                                return k % 2 || n == 5 ? "Apodem_" + std::to_string(100 + k)
                                                       : "No0" + std::to_string(909 + k) + "S";
                            });
                        write_file("in.phy", ape_phylip(data, layout, w.columns, indent));
                        ++files;
                        imp_exp translator;
                        std::ostringstream out;
                        const int read = translator.import_data(FORMAT_PHYLIP, "in.phy", "i.qep", out);
                        ASSERT_EQ(read, 1) << read_file("in.phy") << log.text();
                        ASSERT_EQ(sample_lines(out.str()), expected_lines(data)) << read_file("in.phy");
                    }
    EXPECT_GT(files, 1500);
}

// A stray byte in the sites of a file another program wrote (a carriage
// return alone, a byte of another encoding, '#') is refused, naming its
// line and column: counted as a site it would shift sites into names.
TEST(TranslatorSources, PhylipStrayBytesRefusedWithTheirColumn) {
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    const std::string state = ", which is not a sequence state (a letter, a digit, or one of - ? . * ~ +)";
    const std::pair<std::string, std::string> strays[] = {
        {"\r", "a carriage return, which a Phylip file cannot hold"},
        {"\xe9", "\"\xe9\"" + state},
        {"#", "\"#\"" + state},
        {"\x01", "the control character 0x01, which a Phylip file cannot hold"},
    };
    int k = 0;
    for (const char* format : {"phylip", "phylip-sequential", "phylip-relaxed"}) {
        SCOPED_TRACE(format);
        CaseDirectory dir(k++);
        const std::vector<Sequence> data = alignment(5, 70, 9u, short_name);
        ASSERT_TRUE(biopython_writes(python, format, data, "written.phy"));
        const std::vector<std::string> written = read_lines("written.phy");
        for (const auto& [stray, told] : strays) {
            // The site at column 15 or after of the third line (the second
            // sequence) is replaced: the file still adds up.
            std::vector<std::string> lines = written;
            std::string& line = lines[2];
            const std::size_t at = line.find_first_not_of(' ', 14);
            line.replace(at, 1, stray);
            std::string text;
            for (const std::string& l : lines)
                text += l + "\n";
            write_file("in.phy", text);
            EXPECT_EQ(translate("Phylip", "Qelevand", "in.phy", "out.qep"), 2);
            const std::string log = read_file("Qelevand_log.txt");
            EXPECT_TRUE(holds(log, "Phylip file \"in.phy\", line 3: column " + std::to_string(at + 1) +
                                       " holds " + told + "\n\t\tThe file is not translated.\n"))
                << log;
            EXPECT_FALSE(file_exists("out.qep"));
        }
    }
}

namespace {
// Biopython's Phylip reader run on a file: each record's name and sites.
const char* const alignment_reader = "import sys\n"
                                     "from Bio import AlignIO\n"
                                     "for r in AlignIO.read(sys.argv[2], sys.argv[1]):\n"
                                     "    print(r.id, r.seq)\n";

std::vector<std::string> biopython_reads(const std::string& python, const std::string& format,
                                         const std::string& path) {
    write_file("reader.py", alignment_reader);
    EXPECT_EQ(run_program({python, "reader.py", format, path}, "reader_out.txt", "reader_err.txt"), 0)
        << read_file("reader_err.txt");
    std::vector<std::string> lines;
    for (const std::string& line : read_lines("reader_out.txt"))
        lines.push_back(words_of(line));
    return lines;
}
} // namespace

// Names of Swedish islands: two differ only by their first letter, and one
// takes 10 characters in 11 bytes, as strict Phylip allows.
TEST(TranslatorSources, NamesOfNonAsciiLettersKeptWhole) {
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    const std::vector<std::string> names = {"Åland_0001", "Öland_0001", "Ängsö", "Sjöö7"};
    const auto name_of = [&](int k) { return names[static_cast<std::size_t>(k)]; };
    int k = 0;
    for (const char* format : {"phylip-sequential", "phylip", "phylip-relaxed"}) {
        SCOPED_TRACE(format);
        CaseDirectory dir(k++);
        const std::vector<Sequence> data = alignment(4, 70, 7u + static_cast<uint32_t>(k), name_of);
        ASSERT_TRUE(biopython_writes(python, format, data, "in.phy"));
        expect_phylip_read(data);
    }

    // The same names written by each writer, the first two with one
    // sequence: they stay two haplotypes of their own names.
    CaseDirectory dir(k++);
    write_file("p.qep", "[Profile]\nTitle=\"islands\"\nNbSamples=1\nGenotypicData=0\nDataType=DNA\n"
                        "LocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\nSampleName=\"s\"\n"
                        "SampleSize=4\nSampleData={\nÅland_0001 1 ACGT\nÖland_0001 1 ACGT\nÄngsö 1 ACGA\n"
                        "Sjöö7 1 TCGA\n}\n");
    ASSERT_EQ(translate("Qelevand", "Phylip", "p.qep", "out.phy"), 0) << read_file("Qelevand_log.txt");
    EXPECT_EQ(biopython_reads(python, "phylip", "out.phy"),
              (std::vector<std::string>{"Åland_0 ACGT", "Öland_0 ACGT", "Ängsö0 ACGA", "Sjöö70 TCGA"}));
    for (const auto& [format, back_names] :
         {std::pair<std::string, std::vector<std::string>>{
              "Mega", {"Åland_00010", "Öland_00010", "Ängsö0", "Sjöö70"}},
          {"Genepop", {"Åland_0001_1", "Öland_0001_2", "Ängsö_3", "Sjöö7_4"}}}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(translate("Qelevand", format, "p.qep", "out.txt"), 0) << read_file("Qelevand_log.txt");
        ASSERT_EQ(translate(format, "Qelevand", "out.txt", "back.qep", {"0"}), 0)
            << read_file("Qelevand_log.txt");
        ReadBack back("back.qep");
        ASSERT_EQ(back.result, 1) << read_file("back.qep");
        std::vector<std::string> ids;
        const std::vector<std::vector<std::string>> entries = haplotype_entries(back.project);
        for (const std::string& entry : entries.front())
            ids.push_back(entry.substr(0, entry.find(' ')));
        EXPECT_EQ(ids, back_names);
    }

    // Individuals and alleles of such names through Biosys, whose fields
    // are counted in characters.
    write_file("g.qep", "[Profile]\nTitle=\"g\"\nNbSamples=1\nGenotypicData=1\nGameticPhase=0\n"
                        "DataType=STANDARD\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                        "SampleName=\"s\"\nSampleSize=2\nSampleData={\nÅland1 1 12 Ö3\n 14 Ö3\n"
                        "Sjöö7 1 12 ä\n 12 Ö3\n}\n");
    ASSERT_EQ(translate("Qelevand", "Biosys", "g.qep", "out.bio"), 0) << read_file("Qelevand_log.txt");
    ASSERT_EQ(translate("Biosys", "Qelevand", "out.bio", "back.qep"), 0) << read_file("Qelevand_log.txt");
    ReadBack back("back.qep");
    ASSERT_EQ(back.result, 1) << read_file("back.qep");
    EXPECT_EQ(individuals(back.project), (std::vector<std::vector<std::string>>{
                                             {"Åland1 1 | 12 Ö3 | 14 Ö3", "Sjöö7 1 | 12 ä | 12 Ö3"}}));
}

namespace {
// Genotypes that the test makes: per sample, per individual its name and
// per locus the two alleles (0 missing; the second 0 too for haploid data).
struct Individual {
    std::string name;
    std::vector<std::pair<int, int>> loci;
};
using GenePopData = std::vector<std::vector<Individual>>;

GenePopData genotypes(int samples, int per_sample, int loci, int largest, bool diploid, uint32_t seed) {
    Draws draw(seed);
    GenePopData data(samples);
    for (int p = 0; p < samples; ++p)
        for (int i = 0; i < per_sample; ++i) {
            Individual ind{"ind" + std::to_string(p) + "-" + std::to_string(i), {}};
            for (int l = 0; l < loci; ++l) {
                // A few alleles a locus, spread over the range of the codes.
                const auto allele = [&]() {
                    return draw.below(12) == 0 ? 0
                                               : largest - static_cast<int>(draw.below(5)) * (largest / 9);
                };
                const int a = allele();
                ind.loci.emplace_back(a, diploid ? allele() : 0);
            }
            data[p].push_back(ind);
        }
    return data;
}

const char* const genepop_writer =
    "import sys\n"
    "from Bio.PopGen.GenePop import Record\n"
    "r = Record()\n"
    "r.marker_len = int(sys.argv[1])\n"
    "r.comment_line = 'Made by the test'\n"
    "lines = open(sys.argv[2]).read().split('\\n')\n"
    "r.loci_list = lines[0].split()\n"
    "for line in lines[1:]:\n"
    "    if line == 'POP':\n"
    "        r.populations.append([])\n"
    "    elif line:\n"
    "        name, *loci = line.split()\n"
    "        name = name.replace('~', ' ')\n"
    "        r.populations[-1].append((name, [tuple(None if a == '0' else int(a)\n"
    "            for a in g.split('/')) for g in loci]))\n"
    "open(sys.argv[3], 'w').write(str(r))\n";

bool biopython_writes(const std::string& python, const GenePopData& data, int digits, bool diploid,
                      const std::string& path) {
    std::string listing;
    for (std::size_t l = 0; l < data.front().front().loci.size(); ++l)
        listing += "Locus" + std::to_string(l + 1) + " ";
    listing += "\n";
    for (const auto& sample : data) {
        listing += "POP\n";
        for (const Individual& ind : sample) {
            listing += ind.name;
            for (const auto& [a, b] : ind.loci)
                listing += " " + std::to_string(a) + (diploid ? "/" + std::to_string(b) : "");
            listing += "\n";
        }
    }
    write_file("genotypes.txt", listing);
    write_file("writer.py", genepop_writer);
    const int status = run_program({python, "writer.py", std::to_string(digits), "genotypes.txt", path},
                                   "writer_out.txt", "writer_err.txt");
    EXPECT_EQ(status, 0) << read_file("writer_err.txt");
    return status == 0;
}

std::string allele_text(int a) {
    return a ? std::to_string(a) : "?";
}

// The individuals of `data` as the project read back gives them: each name
// followed by "_" and its place in its sample.
std::vector<std::vector<std::string>> expected_individuals(const GenePopData& data, bool diploid) {
    std::vector<std::vector<std::string>> result;
    for (const auto& sample : data) {
        result.emplace_back();
        for (std::size_t i = 0; i < sample.size(); ++i) {
            std::string first, second;
            for (const auto& [a, b] : sample[i].loci) {
                first += (first.empty() ? "" : " ") + allele_text(a);
                second += (second.empty() ? "" : " ") + allele_text(b);
            }
            result.back().push_back(sample[i].name + "_" + std::to_string(i + 1) + " 1 | " + first + " | " +
                                    (diploid ? second : std::string()));
        }
    }
    return result;
}

// The haplotypes of a haploid project read back, in the same form.
std::vector<std::vector<std::string>> haploid_individuals(const Project& p) {
    std::vector<std::vector<std::string>> result;
    for (const auto& sample : haplotype_entries(p)) {
        result.emplace_back();
        for (const std::string& entry : sample) {
            // "id content count", the content of blank-separated alleles.
            const std::size_t first = entry.find(' ');
            const std::size_t last = entry.rfind(' ');
            result.back().push_back(entry.substr(0, first) + " " + entry.substr(last + 1) + " | " +
                                    words_of(entry.substr(first, last - first)) + " | ");
        }
    }
    return result;
}
} // namespace

TEST(TranslatorSources, GenepopOfBiopython) {
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    struct Case {
        int digits;
        bool diploid;
        int largest;
        bool tabs; // the file written again with tabs for every blank after its loci
    };
    const Case cases[] = {{2, true, 99, false},
                          {3, true, 281, false},
                          {3, true, 281, true},
                          {2, false, 45, false},
                          {3, false, 160, true}};
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        CaseDirectory dir(k++);
        const GenePopData data = genotypes(3, 7, 6, c.largest, c.diploid, 31u + k);
        if (!biopython_writes(python, data, c.digits, c.diploid, "in.gen")) continue;
        if (c.tabs) {
            std::string text = read_file("in.gen");
            std::replace(text.begin() + static_cast<long>(text.find("Pop\n")), text.end(), ' ', '\t');
            write_file("in.gen", text);
        }
        // With the run file's ploidy line, and without it: the genotypes
        // then tell the ploidy.
        for (const std::vector<std::string>& ploidy_line :
             {std::vector<std::string>{c.diploid ? "1" : "0"}, std::vector<std::string>{}}) {
            SCOPED_TRACE(ploidy_line.size());
            ASSERT_EQ(translate("Genepop", "Qelevand", "in.gen", "out.qep", ploidy_line), 0)
                << read_file("Qelevand_log.txt");
            LogCapture log;
            ReadBack back("out.qep");
            ASSERT_EQ(back.result, 1) << read_file("out.qep");
            // The sample sizes are right: no warning.
            EXPECT_FALSE(holds(log.text(), "WARNING")) << log.text();
            EXPECT_EQ(c.diploid ? individuals(back.project) : haploid_individuals(back.project),
                      expected_individuals(data, c.diploid));
            EXPECT_EQ(genepop_ploidy("in.gen"), c.diploid ? 2 : 1);
        }
        // The other ploidy asked for: refused with the line of the first
        // genotype, no allele dropped.
        const std::string written = read_file("in.gen");
        const long first_line =
            std::count(written.begin(), written.begin() + static_cast<long>(written.find("Pop\n")), '\n') + 2;
        EXPECT_EQ(translate("Genepop", "Qelevand", "in.gen", "out.qep", {c.diploid ? "0" : "1"}), 2);
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(
            holds(log, "GenePop file \"in.gen\", line " + std::to_string(first_line) + ": the genotype \""))
            << log;
        EXPECT_TRUE(holds(log, c.diploid ? "\" holds two alleles where haploid data were asked for\n"
                                         : "\" holds one allele where diploid data were asked for\n"))
            << log;
    }
}

// Individuals named "pop" or "POP", as Biopython writes them ("pop, 0101
// ..."), are individuals; an individual whose name begins with the word
// "Pop" and goes on ("Pop 2, ...") would read as the line of a sample and
// lose its genotypes: it is refused, naming its line.
TEST(TranslatorSources, GenepopIndividualsNamedPopOfBiopython) {
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    GenePopData data = genotypes(2, 4, 3, 20, true, 7u);
    data[0][1].name = "pop";
    data[1][0].name = "POP";
    data[1][3].name = "Pop1";
    ASSERT_TRUE(biopython_writes(python, data, 2, true, "in.gen"));
    ASSERT_TRUE(holds(read_file("in.gen"), "\npop, ")) << read_file("in.gen");
    ASSERT_EQ(translate("Genepop", "Qelevand", "in.gen", "out.qep"), 0) << read_file("Qelevand_log.txt");
    ReadBack back("out.qep");
    ASSERT_EQ(back.result, 1) << read_file("out.qep");
    EXPECT_EQ(individuals(back.project), expected_individuals(data, true));

    for (const std::size_t at : {0, 2}) {
        SCOPED_TRACE(at);
        CaseDirectory dir(static_cast<int>(at));
        GenePopData named = data;
        named[1][at].name = "Pop~2";
        ASSERT_TRUE(biopython_writes(python, named, 2, true, "in.gen"));
        const std::vector<std::string> lines = read_lines("in.gen");
        const long line = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.rfind("Pop 2,", 0) == 0; }) -
                          lines.begin() + 1;
        LogCapture log;
        imp_exp translator;
        std::ostringstream out;
        EXPECT_EQ(translator.import_data(FORMAT_GENEPOP, "in.gen", "i.qep", out), 0);
        EXPECT_TRUE(
            holds(log.text(), "GenePop file \"in.gen\", line " + std::to_string(line) +
                                  ": the line begins with the word \"Pop\", which begins a sample, and "
                                  "goes on with a comma and genotypes, as an individual does: the name "
                                  "of an individual cannot begin with the word \"Pop\"\n"))
            << log.text();
    }
}

// A haploid individual is a haplotype of its own name: one name first in
// two samples with other alleles ("a_1" twice) is numbered on, not refused.
TEST(TranslatorSources, GenepopHaploidNamesMetInTwoSamples) {
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    GenePopData data = genotypes(2, 3, 2, 20, false, 9u);
    data[0][0] = {"a", {{3, 0}, {5, 0}}};
    data[1][0] = {"a", {{4, 0}, {5, 0}}};
    // The same name and alleles: one haplotype, as before.
    data[0][1] = {"b", {{3, 0}, {6, 0}}};
    data[1][1] = {"b", {{3, 0}, {6, 0}}};
    ASSERT_TRUE(biopython_writes(python, data, 3, false, "in.gen"));
    ASSERT_EQ(translate("Genepop", "Qelevand", "in.gen", "out.qep"), 0) << read_file("Qelevand_log.txt");
    // Line 9: the title, two loci, "Pop", three individuals, "Pop", "a".
    EXPECT_TRUE(holds(read_file("Qelevand_log.txt"),
                      "\t\tThe haploid individual \"a\" of line 9 is written \"a_1_2\": \"a_1\" names an "
                      "individual of other alleles in an earlier sample\n"))
        << read_file("Qelevand_log.txt");
    ReadBack back("out.qep");
    ASSERT_EQ(back.result, 1) << read_file("out.qep");
    std::vector<std::vector<std::string>> expected = expected_individuals(data, false);
    expected[1][0] = "a_1_2" + expected[1][0].substr(3);
    EXPECT_EQ(haploid_individuals(back.project), expected);
}

// Many samples of haploid individuals whose names come back in every sample
// with other alleles, some as the numbered name of another ("a_1" as the
// second individual is "a_1_2", the name "a" numbered on once): each gets
// the name of the rule, the first of label, label_2, ... free or naming the
// same alleles, checked against that rule applied name by name.
TEST(TranslatorSources, GenepopHaploidNamesOfManySamplesAsTheRuleNumbersThem) {
    const std::vector<std::string> names = {"a", "a_1", "b"};
    const std::vector<std::string> codes = {"001", "002", "003"};
    std::uint32_t state = 12345u;
    const auto draw = [&state](std::size_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::size_t>(state >> 16) % n;
    };
    std::ostringstream file;
    file << "Many samples\nLocus_1\nLocus_2\n";
    std::map<std::string, std::string> alleles_named;
    std::vector<std::vector<std::string>> expected;
    for (int k = 0; k < 300; ++k) {
        file << "Pop\n";
        expected.emplace_back();
        for (int i = 1; i <= 3; ++i) {
            const std::string name = names[draw(names.size())];
            const std::string first = codes[draw(codes.size())], second = codes[draw(codes.size())];
            file << name << ", " << first << " " << second << "\n";
            const std::string label = name + "_" + std::to_string(i);
            std::string written = label;
            for (int r = 2;; ++r) {
                const auto [known, fresh] = alleles_named.emplace(written, first + " " + second);
                if (fresh || known->second == first + " " + second) break;
                written = label + "_" + std::to_string(r);
            }
            expected.back().push_back(written);
        }
    }
    write_file("in.gen", file.str());
    ASSERT_EQ(translate("Genepop", "Qelevand", "in.gen", "out.qep"), 0) << read_file("Qelevand_log.txt");
    ReadBack back("out.qep");
    ASSERT_EQ(back.result, 1) << read_file("out.qep");
    std::vector<std::vector<std::string>> written;
    for (const auto& sample : haplotype_entries(back.project)) {
        written.emplace_back();
        for (const std::string& entry : sample)
            written.back().push_back(entry.substr(0, entry.find(' ')));
    }
    EXPECT_EQ(written, expected);
}

namespace {
// The sections of the standard and molecular diversity indices of the run
// of a project, one per sample, the time stamps of their anchors blanked.
std::string diversity_sections(const std::string& project) {
    project_fixture::ProjectRun run(project, TASK_STANDARD_INDICES | TASK_MOLECULAR_DIVERSITY);
    const std::string document = run.run();
    EXPECT_FALSE(holds(run.log(), "WARNING")) << run.log();
    std::string sections;
    for (const char* head : {"== Standard diversity indices : (", "== Molecular diversity indices : ("})
        for (std::size_t at = document.find(head); at != std::string::npos;
             at = document.find(head, at + 1)) {
            const std::size_t end = document.find("\n== ", at + 1);
            sections += document.substr(at, end == std::string::npos ? std::string::npos : end - at);
        }
    EXPECT_FALSE(sections.empty()) << document;
    return without_time_stamps(sections);
}

// The run of the translated project "out.qep", with `profile` replacing its
// DataType line when given, and the run of `direct`: the same sections.
void expect_same_run(const std::string& direct, const std::string& data_type = "") {
    std::string translated = read_file("out.qep");
    if (!data_type.empty()) {
        const std::size_t at = translated.find("DataType=STANDARD");
        translated.replace(at, 17, "DataType=" + data_type);
    }
    std::string from_translation, from_project;
    {
        CaseDirectory dir(100);
        from_translation = diversity_sections(translated);
    }
    {
        CaseDirectory dir(101);
        from_project = diversity_sections(direct);
    }
    EXPECT_EQ(from_translation, from_project);
}
} // namespace

TEST(TranslatorSources, TranslatedProjectsRunAsTheirDataWrittenAsProjects) {
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    {
        // Sequences: standard data, one locus per site; with DataType=DNA
        // the same as a DNA project.
        CaseDirectory dir(0);
        const std::vector<Sequence> data = alignment(14, 120, 3u, long_name);
        ASSERT_TRUE(biopython_writes(python, "phylip-relaxed", data, "in.phy"));
        ASSERT_EQ(translate("Phylip", "Qelevand", "in.phy", "out.qep"), 0) << read_file("Qelevand_log.txt");
        for (const std::string type : {"STANDARD", "DNA"}) {
            SCOPED_TRACE(type);
            std::string direct =
                "[Profile]\nTitle=\"direct\"\nNbSamples=1\nGenotypicData=0\nDataType=" + type +
                "\nLocusSeparator=NONE\nMissingData='?'\n[Data]\n[[Samples]]\n"
                "SampleName=\"Population1\"\nSampleSize=14\nSampleData={\n";
            for (const Sequence& q : data)
                direct += q.name + " 1 " + q.sites + "\n";
            expect_same_run(direct + "}\n", type == "DNA" ? type : "");
        }
    }
    {
        // Genotypes of microsatellites, in three samples.
        CaseDirectory dir(1);
        const GenePopData data = genotypes(3, 9, 4, 240, true, 11u);
        ASSERT_TRUE(biopython_writes(python, data, 3, true, "in.gen"));
        ASSERT_EQ(translate("Genepop", "Qelevand", "in.gen", "out.qep", {"1"}), 0)
            << read_file("Qelevand_log.txt");
        std::string direct =
            "[Profile]\nTitle=\"direct\"\nNbSamples=3\nGenotypicData=1\nGameticPhase=0\n"
            "DataType=STANDARD\nLocusSeparator=WHITESPACE\nMissingData='?'\n[Data]\n[[Samples]]\n";
        for (std::size_t p = 0; p < data.size(); ++p) {
            direct += "SampleName=\"Population" + std::to_string(p + 1) +
                      "\"\nSampleSize=" + std::to_string(data[p].size()) + "\nSampleData={\n";
            for (const Individual& ind : data[p]) {
                std::string first, second;
                for (const auto& [a, b] : ind.loci) {
                    first += " " + allele_text(a);
                    second += " " + allele_text(b);
                }
                direct += ind.name + " 1" + first + "\n" + second + "\n";
            }
            direct += "}\n";
        }
        expect_same_run(direct);
    }
}

// Names holding '#' or '}', which a project cannot hold ('#' begins a
// comment there, '}' ends the data), are written with '_' in their place,
// numbered on where that meets another name, each change logged; the
// project then runs.
TEST(TranslatorSources, NamesAProjectCannotHoldAreChanged) {
    const std::string python = biopython();
    if (python.empty()) GTEST_SKIP() << "Biopython is not at hand for /usr/bin/python3";
    const std::vector<std::string> names = {"pop#1", "pop_1", "x}y", "x_y", "No0909S"};
    const std::vector<std::string> held = {"pop_1_2", "pop_1", "x_y_2", "x_y", "No0909S"};
    const auto logged = [](const std::string& from, const std::string& to) {
        return "The name \"" + from + "\" is written \"" + to +
               "\": a project cannot hold \"#\" or \"}\" in a name";
    };
    int k = 0;
    for (const char* format : {"phylip", "phylip-relaxed"}) {
        SCOPED_TRACE(format);
        CaseDirectory dir(k++);
        const std::vector<Sequence> data =
            alignment(5, 30, 3u, [&](int i) { return names[static_cast<std::size_t>(i)]; });
        ASSERT_TRUE(biopython_writes(python, format, data, "in.phy"));
        ASSERT_EQ(translate("Phylip", "Qelevand", "in.phy", "out.qep"), 0) << read_file("Qelevand_log.txt");
        std::vector<Sequence> expected = data;
        for (std::size_t i = 0; i < expected.size(); ++i)
            expected[i].name = held[i];
        EXPECT_EQ(sample_lines(read_file("out.qep")), expected_lines(expected));
        const std::string log = read_file("Qelevand_log.txt");
        EXPECT_TRUE(holds(log, logged("pop#1", "pop_1_2"))) << log;
        EXPECT_TRUE(holds(log, logged("x}y", "x_y_2"))) << log;
        diversity_sections(read_file("out.qep"));
    }

    CaseDirectory dir(k++);
    GenePopData data = genotypes(2, 3, 2, 20, true, 5u);
    data[0][0].name = "pop#1";
    data[1][2].name = "a}b";
    ASSERT_TRUE(biopython_writes(python, data, 2, true, "in.gen"));
    ASSERT_EQ(translate("Genepop", "Qelevand", "in.gen", "out.qep", {"1"}), 0)
        << read_file("Qelevand_log.txt");
    const std::string log = read_file("Qelevand_log.txt");
    EXPECT_TRUE(holds(log, logged("pop#1", "pop_1"))) << log;
    EXPECT_TRUE(holds(log, logged("a}b", "a_b"))) << log;
    data[0][0].name = "pop_1";
    data[1][2].name = "a_b";
    ReadBack back("out.qep");
    ASSERT_EQ(back.result, 1) << read_file("out.qep");
    EXPECT_EQ(individuals(back.project), expected_individuals(data, true));
    diversity_sections(read_file("out.qep"));
}

namespace {
// What a format keeps of an example, compared between the example and the
// project read back.
enum class Kept {
    // The sequences and their counts, all samples merged (Phylip, Mega).
    sequences,
    // The gene copies of genotypic data, as sequences (Phylip, Mega).
    gene_copies,
    // The genotypes of each sample, alleles renamed (GenePop, Biosys).
    genotypes,
    // The haplotypes of each sample as allele vectors, alleles renamed
    // (GenePop of haplotypic data).
    haplotypes,
    // The haplotype counts of each sample, the matrix and the groups
    // (Tolmerix).
    frequencies,
};

struct Target {
    const char* format;
    Kept kept;
};

struct Example {
    const char* name;
    // Sites are single characters without separator.
    bool sites;
    std::vector<Target> targets;
};
} // namespace

TEST(TranslatorSources, EveryExampleThroughEveryFormatItCanHoldAndBack) {
    using K = Kept;
    const Example examples[] = {
        {"dna", true, {{"Phylip", K::sequences}, {"Mega", K::sequences}, {"Genepop", K::haplotypes}}},
        {"rflp", true, {{"Phylip", K::sequences}, {"Mega", K::sequences}, {"Genepop", K::haplotypes}}},
        {"dna_unphased",
         true,
         {{"Phylip", K::gene_copies},
          {"Mega", K::gene_copies},
          {"Genepop", K::genotypes},
          {"Biosys", K::genotypes}}},
        {"microsat", false, {{"Genepop", K::genotypes}, {"Biosys", K::genotypes}}},
        {"standard", false, {{"Genepop", K::genotypes}, {"Biosys", K::genotypes}}},
        {"frequency", false, {{"Tolmerix", K::frequencies}}},
    };
    int k = 0;
    for (const Example& e : examples) {
        for (const char* format : {"Genepop", "Phylip", "Mega", "Biosys", "Tolmerix"}) {
            SCOPED_TRACE(std::string(e.name) + " into " + format);
            CaseDirectory dir(k++);
            std::filesystem::create_directory("set");
            const std::string example =
                std::string(QEL_SOURCE_DIR) + "/examples/" + e.name + "/" + e.name + ".qep";
            std::filesystem::copy_file(example, "p.qep");
            const int status = translate("Qelevand", format, "p.qep", "set/out.txt");
            const std::string target = read_file("set/out.txt");
            const auto held = std::find_if(e.targets.begin(), e.targets.end(),
                                           [&](const Target& t) { return std::string(t.format) == format; });
            if (held == e.targets.end()) {
                // Either written or refused by the writer, with its reason.
                EXPECT_TRUE(status == 0 || (status == 2 && refusal(target)))
                    << status << "\n"
                    << target << read_file("Qelevand_log.txt");
                continue;
            }
            ASSERT_EQ(status, 0) << read_file("Qelevand_log.txt");

            // And back into a project.
            std::vector<std::string> extra;
            if (std::string(format) == "Genepop") extra = {held->kept == K::genotypes ? "1" : "0"};
            if (std::string(format) == "Tolmerix") extra = {"set/out.dis", "Stand"};
            ASSERT_EQ(translate(format, "Qelevand", "set/out.txt", "back.qep", extra), 0)
                << read_file("set/Qelevand_log.txt");
            ReadBack original("p.qep"), back("back.qep");
            ASSERT_EQ(original.result, 1);
            ASSERT_EQ(back.result, 1) << read_file("back.qep");
            const Project& o = original.project;
            const Project& b = back.project;
            switch (held->kept) {
            case K::sequences:
                EXPECT_EQ(sequence_counts(b), sequence_counts(o));
                break;
            case K::gene_copies:
                EXPECT_EQ(sequence_counts(b), gene_copies(o));
                break;
            case K::haplotypes:
                EXPECT_EQ(renamed_haplotypes(b, false), renamed_haplotypes(o, e.sites));
                break;
            case K::genotypes:
                EXPECT_EQ(renamed_genotypes(b), renamed_genotypes(o, e.sites));
                break;
            case K::frequencies: {
                std::vector<std::map<std::string, int>> counts = haplotype_counts(o);
                EXPECT_EQ(haplotype_counts(b).size(), counts.size());
                ASSERT_EQ(b.distance_matrix.size, o.distance_matrix.size);
                for (int i = 0; i < o.distance_matrix.size; ++i) {
                    EXPECT_EQ(std::string(b.distance_matrix.labels[i].c_str()),
                              o.distance_matrix.labels[i].c_str());
                    for (int j = 0; j <= i; ++j)
                        EXPECT_DOUBLE_EQ(b.distance_matrix(i, j), o.distance_matrix(i, j));
                }
                EXPECT_EQ(haplotype_counts(b), counts);
                ASSERT_EQ(b.structure->NbGroups, o.structure->NbGroups);
                for (int g = 0; g < o.structure->NbGroups; ++g)
                    EXPECT_EQ(b.structure->groups[g]->count, o.structure->groups[g]->count);
                break;
            }
            }
        }
    }
}
