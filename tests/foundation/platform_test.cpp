#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/platform.h"
#include "support/optimised_build_only.h"
#include "support/test_files.h"

namespace {
// Writes text into a file made by platform_create_file; false when it could
// not be made.
bool create_with(const char* path, const char* text) {
    std::FILE* out = platform_create_file(path);
    if (!out) return false;
    std::fputs(text, out);
    return std::fclose(out) == 0;
}

// Whether body returns true on a disk that takes no more than 16 bytes a
// file: a file size limit stands for a full disk, and a child process keeps
// the limit away from the other tests.
bool on_a_full_disk(const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

TEST(FileUtilities, CreatedFilesReplaceWhatHeldTheirName) {
    write_file("target.txt", "keep");

    // A new name, then a file of that name: its content is replaced.
    EXPECT_TRUE(create_with("new.txt", "first"));
    EXPECT_TRUE(create_with("new.txt", "second"));
    EXPECT_EQ(read_file("new.txt"), "second");

    // A symbolic link is replaced by the file, its target is not written.
    std::filesystem::create_symlink("target.txt", "link.txt");
    EXPECT_TRUE(platform_is_symlink("link.txt"));
    EXPECT_TRUE(create_with("link.txt", "copy"));
    EXPECT_FALSE(platform_is_symlink("link.txt"));
    EXPECT_EQ(read_file("link.txt"), "copy");
    EXPECT_EQ(read_file("target.txt"), "keep");

    // So is a hard link: the other name keeps the old content.
    std::filesystem::create_hard_link("target.txt", "hard.txt");
    EXPECT_TRUE(create_with("hard.txt", "copy"));
    EXPECT_EQ(read_file("target.txt"), "keep");

    // A folder, or a name in a missing folder, cannot be made.
    std::filesystem::create_directory("folder");
    EXPECT_FALSE(create_with("folder", "x"));
    EXPECT_TRUE(platform_is_directory("folder"));
    EXPECT_FALSE(create_with("missing/x.txt", "x"));

    // Deleting a link removes the link only.
    std::filesystem::create_symlink("target.txt", "other_link.txt");
    EXPECT_TRUE(platform_delete_file("other_link.txt"));
    EXPECT_FALSE(platform_is_symlink("other_link.txt"));
    EXPECT_EQ(read_file("target.txt"), "keep");
    EXPECT_FALSE(platform_is_symlink("target.txt"));
    EXPECT_FALSE(platform_is_symlink("absent.txt"));
}

TEST(ProgramDirectory, FromTheProcessImageOrElseFromTheStartName) {
    const std::filesystem::path running = std::filesystem::canonical("/proc/self/exe");
    const std::string own = running.parent_path().string() + "/";
    const std::string here = std::filesystem::canonical(working_dir()).string() + "/";
    // "bin/other" stands for a program run through a loader or an emulator:
    // the process image is not the file the start name gives.
    std::filesystem::create_directories("bin");
    std::filesystem::create_directories("links");
    std::filesystem::create_directories("copy");
    write_file("bin/other", "");
    std::filesystem::permissions("bin/other", std::filesystem::perms::owner_all);
    std::filesystem::create_symlink("../bin/other", "links/alias");
    write_file("copy/" + running.filename().string(), "");

    const std::string search = "/nonexistent:" + here + "bin";
    const std::string same_name = "copy/" + running.filename().string();
    struct Case {
        const char* argv0;
        const char* path;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "", own},
        {"", "", own},
        {"bin/other", "", here + "bin/"},
        {"./links/alias", "", here + "bin/"},
        {"other", search.c_str(), here + "bin/"},
        {"other", "/nonexistent", own},
        {"missing/other", "", own},
        // A name like the running program's: the process image is the program.
        {same_name.c_str(), "", own},
    };
    const char* kept_path = std::getenv("PATH");
    const std::string kept = kept_path ? kept_path : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv0 ? c.argv0 : "(none)");
        setenv("PATH", c.path, 1);
        platform_set_program_argument(c.argv0);
        setenv("PATH", kept.c_str(), 1);
        // The start name was resolved when it was recorded.
        std::filesystem::current_path("links");
        EXPECT_EQ(platform_program_directory(), c.expected);
        std::filesystem::current_path("..");
    }
    platform_set_program_argument(nullptr);
}

TEST(OutputFile, NeitherModeWritesThroughALink) {
    write_file("target.txt", "keep");
    std::filesystem::create_symlink("target.txt", "replaced.txt");
    std::filesystem::create_symlink("target.txt", "appended.txt");
    {
        output_file out("replaced.txt", output_mode::replace);
        ASSERT_TRUE(out.is_open());
        out << "new";
    }
    EXPECT_FALSE(platform_is_symlink("replaced.txt"));
    EXPECT_EQ(read_file("replaced.txt"), "new");

    // Appending would have to follow the link: refused.
    output_file refused("appended.txt", output_mode::append);
    EXPECT_FALSE(refused.is_open());
    EXPECT_TRUE(refused.fail());
    refused << "lost" << std::flush;
    EXPECT_TRUE(platform_is_symlink("appended.txt"));
    EXPECT_EQ(read_file("target.txt"), "keep");
}

TEST(OutputFile, AppendingTakesOnlyARegularFile) {
    write_file("log.txt", "a");
    {
        output_file out("log.txt", output_mode::append);
        out << "b";
        EXPECT_TRUE(out.close());
    }
    {
        output_file out("new.txt", output_mode::append);
        out << "made";
    }
    EXPECT_EQ(read_file("log.txt"), "ab");
    EXPECT_EQ(read_file("new.txt"), "made");

    // A FIFO without a reader would block the opening for ever, a folder
    // cannot be written; neither is opened. Replacing removes the FIFO.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    std::filesystem::create_directory("folder");
    for (const char* name : {"pipe", "folder"}) {
        output_file out(name, output_mode::append);
        EXPECT_FALSE(out.is_open()) << name;
    }
    output_file out("pipe", output_mode::replace);
    EXPECT_TRUE(out.is_open());
    EXPECT_TRUE(platform_is_regular_file("pipe"));
    EXPECT_FALSE(output_file("folder", output_mode::replace).is_open());
}

TEST(OutputFile, TruncatedThenWrittenAtTheNewEnd) {
    write_file("doc.xml", "<root>\n</root>\n");
    {
        output_file out("doc.xml", output_mode::append);
        ASSERT_TRUE(out.truncate(7));
        out << "<run/>\n</root>\n";
    }
    EXPECT_EQ(read_file("doc.xml"), "<root>\n<run/>\n</root>\n");
}

// A note never splits a line: at a line start it goes at once; in a line it
// waits for the line's end, through flushes, a full buffer and writes of
// any size; a line never ended gets it at the close.
TEST(OutputFile, ATextWrittenAfterTheLineWaitsForTheLineEnd) {
    const std::string long_line(20000, 'x');
    struct Case {
        const char* what;
        std::function<void(output_file&)> write;
        std::string expected;
    };
    const Case cases[] = {
        {"at the start of the file", [](output_file& f) { f.write_after_line("[note]"); }, "[note]"},
        {"after a whole line",
         [](output_file& f) {
             f << "row 1\n";
             f.write_after_line("[note]");
             f << "row 2\n";
         },
         "row 1\n[note]row 2\n"},
        {"in a line, through a flush",
         [](output_file& f) {
             f << "    1";
             f.write_after_line("[note]");
             f << std::flush << "  12  0.5";
             f.flush();
             f << "\n    2  10\n";
         },
         "    1  12  0.5\n[note]    2  10\n"},
        {"in a line longer than the buffer",
         [&](output_file& f) {
             f << "start ";
             f.write_after_line("[note]");
             f << long_line << "\nnext\n";
         },
         "start " + long_line + "\n[note]next\n"},
        {"one character at a time",
         [](output_file& f) {
             f << "ab";
             f.write_after_line("[note]");
             for (char c : std::string("cd\nef\n"))
                 f.put(c);
         },
         "abcd\n[note]ef\n"},
        {"in a line never ended",
         [](output_file& f) {
             f << "last";
             f.write_after_line("[note]");
         },
         "last[note]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            output_file f("notes.txt", output_mode::replace);
            c.write(f);
            EXPECT_TRUE(f.close());
        }
        EXPECT_EQ(read_file("notes.txt"), c.expected);
    }
}

TEST(OutputFile, ALostWriteIsReportedAtTheClose) {
    EXPECT_TRUE(on_a_full_disk([] {
        output_file out("big.txt", output_mode::replace);
        out << std::string(100, 'x');
        const bool closed = out.close();
        return !closed && out.fail();
    }));
}

TEST(OutputFile, EveryFileNotWrittenWholeIsListedOnceWithItsReason) {
    platform_take_lost_files();
    // Within the limit, on a full disk, through a temporary name: the list
    // names the file the caller named, once, however often it failed.
    EXPECT_TRUE(on_a_full_disk([] {
        {
            output_file small("small.txt", output_mode::replace);
            small << "fits";
            output_file big("big.txt", output_mode::replace);
            big << std::string(100, 'x') << std::flush << "more" << std::flush;
            big.close();
            replacing_file copy("copy.txt");
            copy << std::string(100, 'x');
            copy.commit();
        }
        const std::vector<lost_file> lost = platform_take_lost_files();
        return lost.size() == 2 && lost[0].path == "big.txt" && lost[0].reason == "File too large" &&
               lost[1].path == "copy.txt" && lost[1].reason == "File too large" &&
               platform_take_lost_files().empty();
    }));
    // A file that cannot be made, and a name held by a folder.
    std::filesystem::create_directory("folder");
    output_file absent("none/out.txt", output_mode::replace);
    replacing_file held("folder");
    const std::vector<lost_file> lost = platform_take_lost_files();
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].path, "none/out.txt");
    EXPECT_EQ(lost[0].reason, "it could not be opened (No such file or directory)");
    EXPECT_EQ(lost[1].path, "folder");
    EXPECT_EQ(lost[1].reason, "the name is not a file");
}

TEST(FileCopy, TheTargetTakesTheWholeCopyOrStaysAsItWas) {
    write_file("empty", "");
    write_file("text", std::string(100, 'x'));
    mkfifo("pipe", 0600);
    struct Case {
        const char* source;
        bool copied;
    };
    const Case cases[] = {{"empty", true}, {"text", true}, {"absent", false}, {"pipe", false}, {".", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        write_file("target", "old");
        EXPECT_EQ(platform_copy_file(c.source, "target"), c.copied);
        EXPECT_EQ(read_file("target"), c.copied ? read_file(c.source) : "old");
        EXPECT_FALSE(file_exists("target.part"));
    }
    // A short write leaves the target as it was.
    write_file("target", "old");
    EXPECT_TRUE(on_a_full_disk([] { return !platform_copy_file("text", "target"); }));
    EXPECT_EQ(read_file("target"), "old");
    EXPECT_FALSE(file_exists("target.part"));

    write_file("same", std::string(100, 'x'));
    write_file("longer", std::string(101, 'x'));
    EXPECT_TRUE(platform_same_content("text", "same"));
    EXPECT_FALSE(platform_same_content("text", "longer"));
    EXPECT_FALSE(platform_same_content("longer", "text"));
    EXPECT_FALSE(platform_same_content("text", "absent"));
    EXPECT_TRUE(platform_same_content("empty", "empty"));
}

TEST(ReplacingFile, TheTargetChangesOnlyWhenTheWholeFileIsWritten) {
    write_file("t.txt", "old\n");
    // A file of the user's under the first temporary name is left alone.
    write_file("t.txt.part", "user's\n");
    {
        replacing_file out("t.txt");
        ASSERT_TRUE(out.is_open());
        out << "new\n";
        out.flush();
        EXPECT_EQ(read_file("t.txt"), "old\n");
        EXPECT_EQ(read_file("t.txt.part1"), "new\n");
        EXPECT_TRUE(out.commit());
    }
    EXPECT_EQ(read_file("t.txt"), "new\n");
    EXPECT_EQ(read_file("t.txt.part"), "user's\n");
    EXPECT_FALSE(std::filesystem::exists("t.txt.part1"));

    // Not committed: the temporary file goes, the target stays.
    {
        replacing_file out("t.txt");
        out << "lost\n";
    }
    EXPECT_EQ(read_file("t.txt"), "new\n");
    EXPECT_FALSE(std::filesystem::exists("t.txt.part1"));

    // A link at the name is replaced, its file left as it was.
    write_file("linked.txt", "linked\n");
    std::filesystem::create_symlink("linked.txt", "link.txt");
    {
        replacing_file out("link.txt");
        out << "own\n";
        EXPECT_TRUE(out.commit());
    }
    EXPECT_FALSE(std::filesystem::is_symlink("link.txt"));
    EXPECT_EQ(read_file("link.txt"), "own\n");
    EXPECT_EQ(read_file("linked.txt"), "linked\n");

    // A folder or a device at the name is refused; nothing is made beside it.
    std::filesystem::create_directory("folder");
    for (const char* name : {"folder", "/dev/full"}) {
        replacing_file out(name);
        EXPECT_FALSE(out.is_open()) << name;
        EXPECT_TRUE(out.target_refused()) << name;
        EXPECT_FALSE(out.commit()) << name;
        EXPECT_FALSE(std::filesystem::exists(std::string(name) + ".part")) << name;
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    replacing_file nowhere("no/such/folder/t.txt");
    EXPECT_FALSE(nowhere.is_open());
    EXPECT_FALSE(nowhere.target_refused());
}

TEST(ReplacingFile, AShortWriteLeavesTheTargetAsItWas) {
    write_file("short.txt", "old\n");
    // A file size limit stands for a full disk; the child process keeps the
    // limit away from the other tests.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        replacing_file out("short.txt");
        out << std::string(100000, 'x');
        _exit(out.is_open() && !out.commit() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file("short.txt"), "old\n");
    EXPECT_FALSE(std::filesystem::exists("short.txt.part"));
}

TEST(PlainDirectory, ALinkToAFolderIsNotOne) {
    std::filesystem::create_directory("real");
    std::filesystem::create_directory_symlink("real", "linked");
    write_file("file", "");
    EXPECT_TRUE(platform_is_plain_directory("real"));
    EXPECT_TRUE(platform_is_plain_directory("real/"));
    EXPECT_TRUE(platform_is_directory("linked/"));
    EXPECT_FALSE(platform_is_plain_directory("linked/"));
    EXPECT_FALSE(platform_is_plain_directory("linked"));
    EXPECT_FALSE(platform_is_plain_directory("file"));
    EXPECT_FALSE(platform_is_plain_directory("absent"));
}

TEST(CNumbers, ReadAsTheCLibraryReadsThemInTheCLocale) {
    // Plain digit runs take a short way; everything a run of digits may
    // continue into must still read as strtod reads it.
    const char* texts[] = {"0",    "7",        "123 4",   "00012",  "12.5",      "1e3",       "1E2",
                           "0x1A", "12x",      "5,5",     "12abc",  "-5",        " 5",        "+3",
                           "",     "abc",      ".5",      "1e",     "999999999999999",        "9999999999999999",
                           "123456789012345678901234567890", "4294967296", "007.0", "9}"};
    for (const char* text : texts) {
        char* expected_end = nullptr;
        char* end = nullptr;
        const double expected = std::strtod(text, &expected_end);
        EXPECT_EQ(c_strtod(text, &end), expected) << '"' << text << '"';
        EXPECT_EQ(end - text, expected_end - text) << '"' << text << '"';
    }
    EXPECT_EQ(c_strtod("42", nullptr), 42.0);
}

namespace {
// A figure of this process's /proc/self/status ("VmSize:", "VmData:"), in
// bytes; -1 when it cannot be read.
double status_bytes(const std::string& field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (field.compare(0, field.size(), line, field.size()) == 0) kb = std::atof(line + field.size());
    std::fclose(status);
    return kb * 1024;
}
} // namespace

// The room is what the process can still map, taken and given back at once,
// within the machine's memory: a megabyte fits, an exabyte does not. In a
// child whose address space, or whose data, may grow by 64 MB only: the room
// found up to a gigabyte is those 64 MB (less the bits of the heap the child
// takes meanwhile), up to a megabyte it is at least a megabyte, the process
// keeps nothing of what it mapped to find them, and 16 MB that the process
// holds come off the room.
TEST(MemoryRoom, IsWhatTheProcessCanStillMapWithinItsLimits) {
    EXPECT_GE(platform_memory_room(1e6), 1e6);
    const double machine = platform_memory_room(1e18);
    EXPECT_GT(machine, 1e6);
    EXPECT_LT(machine, 1e18);
    QEL_ADDRESS_LIMITS_ONLY();
    struct Case {
        int resource;
        const char* field;
    };
    for (const Case c : {Case{RLIMIT_AS, "VmSize:"}, Case{RLIMIT_DATA, "VmData:"}}) {
        SCOPED_TRACE(c.field);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const double margin = 64 << 20, held_size = 16 << 20;
            const rlim_t limit = static_cast<rlim_t>(status_bytes(c.field) + margin);
            const rlimit space{limit, limit};
            if (setrlimit(c.resource, &space) != 0) _exit(2);
            const double size = status_bytes("VmSize:");
            const double room = platform_memory_room(1e9);
            const double small = platform_memory_room(1e6);
            const double size_after = status_bytes("VmSize:");
            void* held = mmap(nullptr, static_cast<std::size_t>(held_size), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            const double less = held != MAP_FAILED ? platform_memory_room(1e9) : -1;
            std::fprintf(stderr, "room %.0f, up to 1 MB %.0f, size %.0f then %.0f, less %.0f\n", room, small,
                         size, size_after, less);
            const bool passed = room > margin - (4 << 20) && room <= margin && small >= 1e6 &&
                                size_after == size && std::abs(room - held_size - less) < (1 << 20);
            _exit(passed ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}
