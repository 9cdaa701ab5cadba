#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "project/proj_prep.h"
#include "settings/settings.h"
#include "support/test_files.h"

namespace {
std::string str(const char* s) {
    return s ? s : "<none>";
}

std::vector<std::string> listed(const MY_TArrayAsVector<my_string>& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back(list[i].c_str());
    return out;
}

std::vector<int> listed(const MY_TArrayAsVector<int>& list) {
    return std::vector<int>(list.block, list.block + list.count);
}

std::string cleaned(const std::string& line, char separator) {
    cleaner c;
    c.separator = separator;
    c.curr_line = line.c_str();
    c.clean_curr_line();
    return c.curr_line.c_str();
}

const char* const project_text = "# a project\r\n"
                                 "[Profile]\r\n"
                                 "\r\n"
                                 "  Title = \"Two  pops\"   # quotes do not protect blanks\r\n"
                                 "  NbSamples\t=\t2   #c\r\n"
                                 "\t\t   \r\n"
                                 "   LocusSeparator = ','\r\n"
                                 "[Data]\n"
                                 "[[Samples]]\n"
                                 "SampleName=\"p1\"\n"
                                 "SampleData= {\n"
                                 "h1  2\ta,b,c\n"
                                 "}\n"
                                 "SampleName=\"p2\"\n"
                                 "SampleData= EXTERN \"pop2.txt\"";

const char* const copy_without_separator = "[Profile]\n"
                                           " Title = \"Two pops\"\n"
                                           " NbSamples = 2\n"
                                           " LocusSeparator = ','\n"
                                           "[Data]\n"
                                           "[[Samples]]\n"
                                           "SampleName=\"p1\"\n"
                                           "SampleData= {\n"
                                           "h1 2 a,b,c\n"
                                           "}\n"
                                           "SampleName=\"p2\"\n"
                                           "SampleData= EXTERN \"pop2.txt\"\n"
                                           "\n";
} // namespace

TEST(Cleaner, LinesAreNormalised) {
    struct Case {
        const char* line;
        char separator;
        const char* expected;
    };
    const Case cases[] = {
        {"  NbSamples\t=\t2   #c", 0, " NbSamples = 2"},
        {" \t \r", 0, ""},
        {"", 0, ""},
        {"# only a comment", 0, ""},
        {"a\t\t b\r", 0, "a b"},
        {"Title = \"a # b\"", 0, "Title = \"a"},
        {"a,b,c", ',', "a b c"},
        {"a, ,b", ',', "a b"},
        {"a,b,c", 0, "a,b,c"},
        // A '#' that is the separator separates instead of starting a comment.
        {"a#b#c # x", '#', "a b c x"},
        // Quoted text keeps the separator: names of files, samples and groups.
        {"SampleData= EXTERN \"sub/p.txt\" /", '/', "SampleData= EXTERN \"sub/p.txt\""},
        {"Group={\"a:b\":\"c\"}", ':', "Group={\"a:b\" \"c\"}"},
        {"SampleName='a;b'", ';', "SampleName='a;b'"},
        {"\"open,quote", ',', "\"open,quote"},
        // Single quotes count only where a value follows "=": a data line
        // with an apostrophe is split whole.
        {"h1 1 a',b,c'", ',', "h1 1 a' b c'"},
        // A separator that is a quote character separates.
        {"h1 1 a\"b\"c", '"', "h1 1 a b c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleaned(c.line, c.separator), c.expected)
            << '"' << c.line << "\" separator " << int(c.separator);

    // Long lines (a whole genome on one line) are cleaned like short ones.
    std::string sequence(50000, 'A');
    EXPECT_EQ(cleaned("h1\t1\t" + sequence + "\r", 0), "h1 1 " + sequence);
    EXPECT_EQ(cleaned("h1 1 " + sequence + ",C", ','), "h1 1 " + sequence + " C");
}

TEST(Cleaner, ProjectCopyInTheResultsFolder) {
    std::filesystem::create_directory("x");
    write_file("x/p.qep", project_text);
    write_file("x/pop2.txt", "h1 1\ta,b,c   # first\r\n\r\nh2 1 a,b,d\n");
    {
        cleaner c;
        EXPECT_EQ(c.execute(0, "x/p.qep"), 1);
        EXPECT_EQ(str(c.get_proj_dir().c_str()), "x/p.res/");
        EXPECT_EQ(str(c.get_clean_proj()), "x/p.res/p.qep");
        EXPECT_EQ(str(c.get_orig_proj()), "x/p.qep");
        EXPECT_EQ(c.proj_folder, "x/");
        // Comments, empty and blank lines dropped; one line feed more at the end.
        EXPECT_EQ(read_file("x/p.res/p.qep"), copy_without_separator);
        // The external file keeps its empty lines and is not examined further.
        EXPECT_EQ(read_file("x/p.res/pop2.txt"), "h1 1 a,b,c\n\nh2 1 a,b,d\n");
        EXPECT_EQ(listed(c.sources), (std::vector<std::string>{"x/p.qep", "pop2.txt"}));
        EXPECT_EQ(listed(c.copies), (std::vector<std::string>{"x/p.res/p.qep", "x/p.res/pop2.txt"}));
        EXPECT_EQ(listed(c.kinds), (std::vector<int>{0, 1}));
        // The line of the project that each line of the copy comes from.
        EXPECT_EQ(listed(c.user_lines), (std::vector<int>{2, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
        // The originals are never touched.
        EXPECT_EQ(read_file("x/p.qep"), project_text);
    }

    // A project without a folder.
    write_file("q.qep", "[Profile]\n");
    cleaner c;
    c.execute(0, "q.qep");
    EXPECT_EQ(str(c.get_proj_dir().c_str()), "q.res/");
    EXPECT_EQ(str(c.get_clean_proj()), "q.res/q.qep");
    EXPECT_EQ(c.proj_folder, "");
    EXPECT_EQ(read_file("q.res/q.qep"), "[Profile]\n\n");
}

TEST(Cleaner, SeparatorBecomesABlank) {
    write_file("p.qep", project_text);
    write_file("pop2.txt", "h1 1 a,b,c\n");
    cleaner c;
    c.execute(',', "p.qep");
    std::string expected = "[Profile]\n"
                           " Title = \"Two pops\"\n"
                           " NbSamples = 2\n"
                           "LocusSeparator=WHITESPACE\n"
                           "[Data]\n"
                           "[[Samples]]\n"
                           "SampleName=\"p1\"\n"
                           "SampleData= {\n"
                           "h1 2 a b c\n"
                           "}\n"
                           "SampleName=\"p2\"\n"
                           "SampleData= EXTERN \"pop2.txt\"\n"
                           "\n";
    EXPECT_EQ(read_file("p.res/p.qep"), expected);
    EXPECT_EQ(read_file("p.res/pop2.txt"), "h1 1 a b c\n");

    // Only the declaration of the separator being blanked is rewritten: a
    // separator line saying none (in any case), a title that names the
    // keyword and the declaration of another separator are kept, and so is
    // an invalid declaration with the blank it stands for, for the reader to
    // warn about.
    struct Kept {
        const char* line;
        char separator;
    };
    for (const Kept& k : {Kept{"LocusSeparator = NONE", ','}, Kept{"locusseparator=none", ','},
                          Kept{"Title=\"LocusSeparator ','\"", ','}, Kept{"LocusSeparator=';'", ','},
                          Kept{"LocusSeparator='ab'", ' '}, Kept{"LocusSeparator=WHITESPACE", ' '}}) {
        cleaner d;
        d.separator = k.separator;
        d.curr_line = k.line;
        d.line_locus_sep();
        EXPECT_EQ(d.curr_line, k.line);
    }
    // The declaration is not cleaned with its own separator, whatever
    // quotes it is written with.
    write_file("q.qep", "[Profile]\nLocusSeparator=/\n");
    cleaner e;
    e.execute('/', "q.qep");
    EXPECT_EQ(read_file("q.res/q.qep"), "[Profile]\nLocusSeparator=WHITESPACE\n\n");
}

TEST(ExternalFile, ReadThroughTheCleaningOfTheProject) {
    write_file("data.txt", "h1 2\ta,b,,c   # first\r\n\n# a comment\n  h2 1 \"x,y\",d\nlast,line");
    external_file in;
    ASSERT_TRUE(in.open("data.txt", ','));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Empty and comment lines go, as in the working copy; the line of the file
    // each line read comes from is listed.
    EXPECT_EQ(lines, (std::vector<std::string>{"h1 2 a b c", " h2 1 \"x,y\" d", "last line"}));
    EXPECT_EQ(listed(in.user_lines()), (std::vector<int>{1, 4, 5}));

    // The readers put back the character they looked at.
    external_file again;
    ASSERT_TRUE(again.open("data.txt", 0));
    char c = 0;
    ASSERT_TRUE(again.get(c));
    again.putback(c);
    std::string word;
    again >> word;
    EXPECT_EQ(word, "h1");

    external_file missing;
    EXPECT_FALSE(missing.open("absent.txt", ','));
    EXPECT_FALSE(missing.is_open());
    EXPECT_FALSE(missing.good());
}

TEST(Cleaner, ExternalFilesAreListedInOrderAndNotFollowed) {
    write_file("p.qep", "[Data]\n"
                        "HaplList = EXTERN \"hapl.txt\"\n"
                        "SampleData = EXTERN \"pop1.txt\"\n"
                        "SampleData = EXTERN pop9.txt\n"
                        "SampleData = extern \"pop8.txt\"\n"
                        "SampleData = EXTERN \"data/pop7.txt\"\n");
    write_file("hapl.txt", "h1 ACG\n");
    write_file("pop1.txt", "SampleData = EXTERN \"pop2.txt\"\n");
    write_file("pop2.txt", "h1 1\n");
    std::filesystem::create_directory("data");
    write_file("data/pop7.txt", "h1 1\n");
    cleaner c;
    c.execute(0, "p.qep");
    // A name without quotes is empty; lower-case extern is not recognised.
    EXPECT_EQ(listed(c.sources),
              (std::vector<std::string>{"p.qep", "hapl.txt", "pop1.txt", "", "data/pop7.txt"}));
    // Copies take the base name of their file.
    EXPECT_EQ(listed(c.copies), (std::vector<std::string>{"p.res/p.qep", "p.res/hapl.txt", "p.res/pop1.txt",
                                                          "", "p.res/pop7.txt"}));
    EXPECT_EQ(listed(c.kinds), (std::vector<int>{0, 1, 1, 1, 1}));
    EXPECT_EQ(read_file("p.res/hapl.txt"), "h1 ACG\n");
    EXPECT_EQ(read_file("p.res/pop1.txt"), "SampleData = EXTERN \"pop2.txt\"\n");
    EXPECT_FALSE(file_exists("p.res/pop2.txt"));
    EXPECT_EQ(read_file("p.res/pop7.txt"), "h1 1\n");
    EXPECT_EQ(listed(c.written), (std::vector<int>{1, 1, 1, 0, 1}));
}

TEST(Cleaner, OnlyRegularFilesAreCopied) {
    // A device or a folder gets no copy (a device such as /dev/urandom would be
    // copied without end); a link to a regular file is followed.
    std::filesystem::create_directory("folder");
    write_file("pop1.txt", "h1 1\n");
    std::filesystem::create_symlink("pop1.txt", "linked.txt");
    write_file("p.qep", "[Data]\n"
                        "SampleData = EXTERN \"/dev/null\"\n"
                        "SampleData = EXTERN \"folder\"\n"
                        "SampleData = EXTERN \"linked.txt\"\n");
    cleaner c;
    c.execute(0, "p.qep");
    EXPECT_EQ(listed(c.copies),
              (std::vector<std::string>{"p.res/p.qep", "p.res/null", "p.res/folder", "p.res/linked.txt"}));
    EXPECT_EQ(listed(c.written), (std::vector<int>{1, 0, 0, 1}));
    EXPECT_FALSE(file_exists("p.res/null"));
    EXPECT_FALSE(file_exists("p.res/folder"));
    EXPECT_EQ(read_file("p.res/linked.txt"), "h1 1\n");
}

TEST(Cleaner, ALineTooLongToBeReadWholeRefusesTheProject) {
    // A line beyond the longest line a string may hold is cut where the line
    // buffer ends; what follows it must not be dropped silently, in the
    // project file or in a file it names.
    const std::string long_line = "h1 1 " + std::string(my_string::max_length + 100, 'A') + "\n";
    struct Case {
        std::string project, external, expected;
    };
    const Case cases[] = {
        {"[Data]\n" + long_line + "SampleName=\"last\"\n", "",
         "\tLine 2 of the project file \"p.qep\" is longer than 20000000 characters"},
        {"[Data]\nSampleData = EXTERN \"pop1.txt\"\n", "h0 1\n" + long_line + "h2 1\n",
         "\tLine 2 of the external file \"pop1.txt\" is longer than 20000000 characters"},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(k);
        CaseDirectory dir(k++);
        LogCapture log;
        write_file("p.qep", c.project);
        if (!c.external.empty()) write_file("pop1.txt", c.external);
        cleaner clean;
        clean.execute(0, "p.qep");
        EXPECT_EQ(clean.get_clean_proj(), nullptr);
        const std::string text = log.text();
        EXPECT_NE(text.find(c.expected + ": it cannot be read whole. Aborting reading project.\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\"cleaner::execute()\" : Attempting to read a too long string"), std::string::npos)
            << text;
        clean.rm_clean_files();
        EXPECT_FALSE(file_exists("p.res/p.qep"));
        EXPECT_FALSE(file_exists("p.res/pop1.txt"));
    }
}

TEST(Cleaner, RemovesExactlyTheCopiesItWrote) {
    std::filesystem::create_directory("p.res");
    // Files of the results folder that the cleaner did not write: the log and a
    // file named like an external file whose source is missing.
    write_file("p.res/Qelevand_log.txt", "log");
    write_file("p.res/missing.txt", "keep");
    write_file("p.qep", "[Data]\nSampleData = EXTERN \"pop1.txt\"\nSampleData = EXTERN \"missing.txt\"\n");
    write_file("pop1.txt", "h1 1\n");
    cleaner c;
    c.execute(0, "p.qep");
    ASSERT_TRUE(file_exists("p.res/p.qep"));
    ASSERT_TRUE(file_exists("p.res/pop1.txt"));
    std::filesystem::remove("p.res/pop1.txt");
    c.rm_clean_files();
    EXPECT_FALSE(file_exists("p.res/p.qep"));
    EXPECT_EQ(read_file("p.res/missing.txt"), "keep");
    EXPECT_EQ(read_file("p.res/Qelevand_log.txt"), "log");
    EXPECT_EQ(read_file("p.qep").substr(0, 7), "[Data]\n");
    EXPECT_EQ(read_file("pop1.txt"), "h1 1\n");
}

TEST(Cleaner, CopiesStayInsideTheResultsFolder) {
    // The project lies in d/sub/, its results folder is d/sub/p.res/. Each name
    // below, appended to the results folder, would reach d/sub/victim.txt or a
    // file outside the results folder; its copy takes its base name instead,
    // made unique, and the names the run itself writes are never taken.
    std::filesystem::create_directories("d/sub");
    write_file("d/victim.txt", "h9 1\n");
    write_file("d/sub/victim.txt", "victim");
    const std::string absolute = working_dir() + "d/victim.txt";
    const std::vector<std::string> names = {"../victim.txt",   "x/../../victim.txt", "..\\victim.txt",
                                            absolute,          "C:\\victim.txt",     "..data.txt",
                                            "Qelevand_log.txt"};
    std::string project = "[Data]\n";
    for (const std::string& name : names)
        project += "SampleData = EXTERN \"" + name + "\"\n";
    write_file("d/sub/p.qep", project);
    write_file("d/sub/..data.txt", "h1 1\n");
    write_file("d/sub/Qelevand_log.txt", "h2 1\n");

    cleaner c;
    c.execute(0, "d/sub/p.qep");
    std::vector<std::string> sources = {"d/sub/p.qep"};
    sources.insert(sources.end(), names.begin(), names.end());
    EXPECT_EQ(listed(c.sources), sources);
    EXPECT_EQ(listed(c.copies),
              (std::vector<std::string>{"d/sub/p.res/p.qep", "d/sub/p.res/victim.txt",
                                        "d/sub/p.res/victim_2.txt", "d/sub/p.res/victim_3.txt",
                                        "d/sub/p.res/victim_4.txt", "d/sub/p.res/victim_5.txt",
                                        "d/sub/p.res/..data.txt", "d/sub/p.res/Qelevand_log_2.txt"}));
    // Sources are read where the project reader finds them.
    EXPECT_EQ(read_file("d/sub/p.res/victim.txt"), "h9 1\n");
    EXPECT_EQ(read_file("d/sub/p.res/victim_4.txt"), "h9 1\n");
    EXPECT_EQ(read_file("d/sub/p.res/..data.txt"), "h1 1\n");
    EXPECT_EQ(read_file("d/sub/p.res/Qelevand_log_2.txt"), "h2 1\n");
    EXPECT_EQ(read_file("d/sub/victim.txt"), "victim");

    c.rm_clean_files();
    EXPECT_EQ(read_file("d/sub/victim.txt"), "victim");
    EXPECT_EQ(read_file("d/victim.txt"), "h9 1\n");
    EXPECT_EQ(read_file("d/sub/Qelevand_log.txt"), "h2 1\n");
    for (const char* copy : {"victim.txt", "victim_4.txt", "..data.txt", "Qelevand_log_2.txt"})
        EXPECT_FALSE(file_exists(std::string("d/sub/p.res/") + copy)) << copy;

    // A project whose file is not a .qep: no copy takes the working copy's
    // name, nor a name under which the run writes its own files in the
    // results folder (they would be overwritten, or removed with the copies).
    std::filesystem::create_directories("e/in");
    const std::vector<std::string> run_names = {"in/data.txt",          "ld_dis.xl",         "data.va",
                                                "MissDataPerLocus.txt", "PhaseDistribution", "data.htm",
                                                "data_DAFpop0.obs",     "AllFreqLocus_1.txt"};
    std::string data_project = "[Profile]\nTitle=\"not a qep\"\n[Data]\n";
    for (const std::string& name : run_names) {
        data_project += "SampleData = EXTERN \"" + name + "\"\n";
        write_file("e/" + name, "h1 1 " + name + "\n");
    }
    write_file("e/data.txt", data_project);
    cleaner d;
    d.execute(0, "e/data.txt");
    EXPECT_EQ(listed(d.copies), (std::vector<std::string>{
                                    "e/data.res/data.txt", "e/data.res/data_2.txt", "e/data.res/ld_dis_2.xl",
                                    "e/data.res/data_2.va", "e/data.res/MissDataPerLocus_2.txt",
                                    "e/data.res/PhaseDistribution_2", "e/data.res/data_2.htm",
                                    "e/data.res/data_DAFpop0.obs_2", "e/data.res/AllFreqLocus_1.txt_2"}));
    // The working copy is the project's.
    EXPECT_EQ(read_file("e/data.res/data.txt").substr(0, 10), "[Profile]\n");
    EXPECT_EQ(read_file("e/data.res/ld_dis_2.xl"), "h1 1 ld_dis.xl\n");
    // The run's own output survives the removal of the copies.
    write_file("e/data.res/ld_dis.xl", "run output");
    d.rm_clean_files();
    EXPECT_EQ(read_file("e/data.res/ld_dis.xl"), "run output");
    EXPECT_FALSE(file_exists("e/data.res/data.txt"));
    EXPECT_FALSE(file_exists("e/data.res/ld_dis_2.xl"));
}

TEST(Cleaner, LinksInTheResultsFolderAreNeverFollowed) {
    // Links left in the results folder under the names of the project copy
    // and of an external file's copy point at files outside it.
    std::filesystem::create_directories("p.res");
    write_file("outside_project.txt", "keep project");
    write_file("outside_pop.txt", "keep pop");
    std::filesystem::create_symlink("../outside_project.txt", "p.res/p.qep");
    std::filesystem::create_symlink("../outside_pop.txt", "p.res/pop.txt");
    write_file("p.qep", "[Data]\nSampleData = EXTERN \"pop.txt\"\n");
    write_file("pop.txt", "h1 1\n");
    cleaner c;
    c.execute(0, "p.qep");
    // The project copy replaces the link; the external copy takes another name.
    EXPECT_EQ(listed(c.copies), (std::vector<std::string>{"p.res/p.qep", "p.res/pop_2.txt"}));
    EXPECT_FALSE(std::filesystem::is_symlink("p.res/p.qep"));
    EXPECT_EQ(read_file("p.res/p.qep"), "[Data]\nSampleData = EXTERN \"pop.txt\"\n\n");
    EXPECT_EQ(read_file("p.res/pop_2.txt"), "h1 1\n");
    EXPECT_TRUE(std::filesystem::is_symlink("p.res/pop.txt"));

    // A link put in place of a copy during the run is removed, not emptied.
    std::filesystem::remove("p.res/pop_2.txt");
    std::filesystem::create_symlink("../outside_pop.txt", "p.res/pop_2.txt");
    c.rm_clean_files();
    EXPECT_FALSE(file_exists("p.res/p.qep"));
    EXPECT_FALSE(std::filesystem::is_symlink("p.res/pop_2.txt"));
    EXPECT_EQ(read_file("outside_project.txt"), "keep project");
    EXPECT_EQ(read_file("outside_pop.txt"), "keep pop");
}

TEST(Cleaner, TheProjectDeclaresItsOwnSeparator) {
    struct Case {
        const char* line;
        char separator;
    };
    const Case cases[] = {{"LocusSeparator=TAB", '\t'},      {"LocusSeparator = WHITESPACE", ' '},
                          {"locusseparator=none", 0},        {"LocusSeparator=','", ','},
                          {"LocusSeparator=\";\" # c", ';'}, {"LocusSeparator='ab'", ' '}};
    for (const Case& c : cases) {
        write_file("s.qep", std::string("[Profile]\nTitle=\"x\"\n") + c.line + "\n[Data]\n");
        EXPECT_EQ(project_locus_separator("s.qep"), c.separator) << c.line;
    }
    write_file("s.qep", "[Profile]\nTitle=\"x\"\n");
    EXPECT_EQ(project_locus_separator("s.qep"), 0);
}

TEST(Cleaner, NoCopyNoWorkingProject) {
    // An unreadable project: nothing written, not even the results folder.
    {
        cleaner c;
        EXPECT_EQ(c.execute(0, "absent.qep"), 1);
        EXPECT_EQ(c.get_clean_proj(), nullptr);
        EXPECT_EQ(str(c.get_orig_proj()), "absent.qep");
        EXPECT_FALSE(file_exists("absent.res"));
        c.rm_clean_files();
    }
    // A copy that cannot be written (the results folder's name is taken by a
    // file) is not handed to the reader.
    write_file("p.qep", "[Profile]\n");
    write_file("p.res", "not a folder");
    cleaner c;
    EXPECT_EQ(c.execute(0, "p.qep"), 1);
    EXPECT_EQ(c.get_clean_proj(), nullptr);
    EXPECT_EQ(read_file("p.res"), "not a folder");
}

TEST(GeneratedProjects, HeadersAndSampleBlocks) {
    std::ostringstream out;
    write_Qelevand_header_gibbs("Best", 3, MICROSAT, out);
    write_Qelevand_sample_header(2, 10, out);
    write_Qelevand_sample_footer(out);
    write_Qelevand_sample_header_gibbs("pop A", 4, out);
    write_Qelevand_sample_footer_gibbs(out);
    EXPECT_EQ(out.str(), "\n[Profile]\n\tTitle=\"Best\"\n\tNbSamples=3\n\tGenotypicData=1\n\tGameticPhase=1\n"
                         "\tRecessiveData=0\n\tDataType=MICROSAT\n\tLocusSeparator=TAB\n\tMissingData='?'\n\n"
                         "[Data]\n\t[[Samples]]\n\n"
                         "\t\tSampleName=\"Sample 2\"\n\t\tSampleSize=10\n\t\tSampleData= {\n}\n"
                         "\t\tSampleName=\"pop A\"\n\t\tSampleSize=4\n\t\tSampleData= {\n\n\t\t}\n");
    std::ostringstream simulated;
    write_Qelevand_header(5, DNA, simulated);
    EXPECT_NE(
        simulated.str().find("\tTitle=\"A series of simulated samples\"\n\tNbSamples=5\n\tGenotypicData=1\n"
                             "\tGameticPhase=0\n\tRecessiveData=0\n\tDataType=DNA\n\tLocusSeparator=NONE\n"),
        std::string::npos);
}
