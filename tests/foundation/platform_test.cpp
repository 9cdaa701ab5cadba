#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A program that ends at once (a second terminate signal) removes the
// files it is writing under temporary names, and the temporaries noted,
// from the thread that ends it; a file already named stays, and so does
// nothing else. The removal keeps any file from being named afterwards: the
// child ends without giving its files back.
TEST(TemporaryFiles, AProgramEndingAtOnceLeavesNone) {
    write_file("kept.txt", "old\n");
    write_file("noted.tmp", "");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* named = new replacing_file("named.txt");
        *named << "whole\n";
        const bool committed = named->commit();
        auto* writing = new replacing_file("kept.txt");
        *writing << std::string(10000, 'x');
        writing->flush();
        platform_note_temporary_file("noted.tmp");
        const bool both = file_exists("kept.txt.part") && file_exists("noted.tmp");
        std::thread ending([] { platform_remove_temporary_files(); });
        ending.join();
        _exit(committed && both ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists("kept.txt.part"));
    EXPECT_FALSE(std::filesystem::exists("noted.tmp"));
    EXPECT_EQ(read_file("kept.txt"), "old\n");
    EXPECT_EQ(read_file("named.txt"), "whole\n");
}

// The room for a file in a folder: what its file system leaves the process,
// and no more than the process's file-size limit (a test's small room).
TEST(DiskRoom, TheFreeSpaceOfTheFolderWithinTheFileSizeLimit) {
    const double free_space = static_cast<double>(std::filesystem::space(".").available);
    EXPECT_NEAR(platform_disk_room(""), free_space, 0.01 * free_space + 1e6);
    EXPECT_NEAR(platform_disk_room("./"), free_space, 0.01 * free_space + 1e6);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(platform_disk_room("") == 100000.0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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

// Whether body, run in a child process for each of the two limits of the
// process's memory (address space, then data), returns true; body is told the
// limit and the field of /proc/self/status that it bounds.
void expect_in_a_child_for_each_limit(const std::function<bool(int resource, const char* field)>& body) {
    struct Case {
        int resource;
        const char* field;
    };
    for (const Case c : {Case{RLIMIT_AS, "VmSize:"}, Case{RLIMIT_DATA, "VmData:"}}) {
        SCOPED_TRACE(c.field);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(body(c.resource, c.field) ? 0 : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// Lets what `field` counts grow by `margin` bytes only.
bool limit_to_more(int resource, const char* field, double margin) {
    const rlim_t limit = static_cast<rlim_t>(status_bytes(field) + margin);
    const rlimit space{limit, limit};
    return setrlimit(resource, &space) == 0;
}
} // namespace

// The room is what the process can still map, within the machine's memory.
// In a child whose address space, or whose data, may grow by 64 MB only: the
// room is those 64 MB (less the bits of the heap the child takes
// meanwhile), the check leaves the process's address space as it was, and
// 16 MB that the process maps come off the room.
TEST(MemoryRoom, IsWhatTheProcessCanStillMapWithinItsLimits) {
    const double machine = platform_memory_room();
    EXPECT_GT(machine, 1e6);
    EXPECT_LT(machine, 1e18);
    QEL_ADDRESS_LIMITS_ONLY();
    expect_in_a_child_for_each_limit([](int resource, const char* field) {
        const double margin = 64 << 20, held_size = 16 << 20;
        if (!limit_to_more(resource, field, margin)) return false;
        const double size = status_bytes("VmSize:");
        const double room = platform_memory_room();
        const double size_after = status_bytes("VmSize:");
        void* held = mmap(nullptr, static_cast<std::size_t>(held_size), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        const double less = held != MAP_FAILED ? platform_memory_room() : -1;
        std::fprintf(stderr, "room %.0f, size %.0f then %.0f, less %.0f\n", room, size, size_after, less);
        return room > margin - (4 << 20) && room <= margin && size_after == size &&
               std::abs(room - held_size - less) < (1 << 20);
    });
}

// The check takes none of the room it measures, so that nothing else in the
// process fails while it looks: in a child that may map 64 MB more (of
// address space, then of data), one thread maps and unmaps 56 MB over and
// over while another checks the room as fast as it can. Every mapping of the
// first thread succeeds, for the check never holds more than 8 MB; each room
// found is what the other thread leaves at that moment, 8 or 64 MB.
TEST(MemoryRoom, TheCheckTakesNoneOfTheRoomItMeasures) {
    QEL_ADDRESS_LIMITS_ONLY();
    expect_in_a_child_for_each_limit([](int resource, const char* field) {
        constexpr std::size_t margin = std::size_t{64} << 20, taken = std::size_t{56} << 20;
        std::atomic<bool> limited{false}, done{false};
        std::atomic<long> mapped{0}, failed{0};
        // Made before the limit: its stack is no part of the margin.
        std::thread other([&] {
            while (!limited)
                std::this_thread::yield();
            while (!done) {
                void* at = mmap(nullptr, taken, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                if (at == MAP_FAILED) {
                    ++failed;
                    continue;
                }
                ++mapped;
                munmap(at, taken);
            }
        });
        // The check's own files read once, so that the heap holds their
        // buffers before the limit is set.
        platform_memory_room();
        const bool set = limit_to_more(resource, field, margin);
        limited = true;
        long checks = 0;
        double least = 1e18, most = 0;
        const auto start = std::chrono::steady_clock::now();
        while (set && (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300) ||
                       mapped.load() < 100)) {
            const double room = platform_memory_room();
            least = std::min(least, room);
            most = std::max(most, room);
            ++checks;
        }
        done = true;
        other.join();
        std::fprintf(stderr, "%ld checks, room %.0f to %.0f; %ld mappings, %ld failed\n", checks, least, most,
                     mapped.load(), failed.load());
        return set && failed == 0 && checks > 100 && least > 4 << 20 && most <= margin;
    });
}

// A kernel that never overcommits charges every writable page mapped: what
// it will still charge is its commit limit less what it has charged, the
// administrator's reserve, and the process's share of the user's reserve (a
// 32nd of its address space, at most the reserve). Worked by hand.
TEST(MemoryRoom, UnderStrictOvercommitItIsWhatTheKernelWillStillCharge) {
    const double admin = 8192.0 * 1024, user = 131072.0 * 1024;
    const struct {
        const char* meminfo;
        double address_used, room;
    } cases[] = {
        // 600,000 kB, less 8 MiB and 10 MiB (a 32nd of 320 MiB).
        {"MemTotal:        2000000 kB\nCommitLimit:     1000000 kB\nCommitted_AS:     400000 kB\n",
         335544320.0, 595525632.0},
        // A 32nd of 8 GiB is beyond the user's reserve of 128 MiB.
        {"CommitLimit:     1000000 kB\nCommitted_AS:     400000 kB\n", 8589934592.0, 471793664.0},
        // Charged beyond the limit already.
        {"CommitLimit:     1000000 kB\nCommitted_AS:    1200000 kB\n", 0.0, 0.0},
        // No figures: no bound of this kind.
        {"MemTotal:        2000000 kB\n", 0.0, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) {
        std::istringstream meminfo(c.meminfo);
        EXPECT_EQ(strict_commit_room(meminfo, admin, user, c.address_used), c.room) << c.meminfo;
    }
}

// The free addresses of a 32-bit process: the gaps between its mappings,
// from the lowest address the kernel lets it map up to 4 GB. Worked by hand.
TEST(MemoryRoom, TheFreeAddressesAreTheGapsBetweenTheMappings) {
    const double low = 0x10000, top = 4294967296.0;
    const std::string layout = "08048000-08050000 r-xp 00000000 fe:00 1 /usr/bin/p\n"
                               "08050000-08051000 rw-p 00008000 fe:00 1 /usr/bin/p\n"
                               "09000000-09021000 rw-p 00000000 00:00 0 [heap]\n"
                               "f7000000-f7200000 r-xp 00000000 fe:00 2 /usr/lib32/libc.so.6\n"
                               "ffd00000-ffe00000 rw-p 00000000 00:00 0 [stack]\n";
    const struct {
        std::string maps;
        double free;
    } cases[] = {
        {"", top - low},
        // 0x08038000 + 0xFAF000 + 0xEDFDF000 + 0x8B00000 + 0x200000.
        {layout, 4291584000.0},
        // A mapping below the lowest address takes nothing more.
        {"00000000-00001000 r--p 00000000 00:00 0\n" + layout, 4291584000.0},
        // Adjacent mappings, and one up to the top.
        {"00010000-00020000 rw-p 0 0:0 0\n00020000-00030000 rw-p 0 0:0 0\nfffff000-100000000 r--p 0 0:0 0\n",
         top - 0x30000 - 0x1000},
    };
    for (const auto& c : cases) {
        std::istringstream maps(c.maps);
        EXPECT_EQ(free_address_space(maps, low, top), c.free) << c.maps;
    }
}

// The top of a 32-bit program's addresses, found above its highest mapping
// by asking for pages: an emulator's space of 256 MB (qemu-i386 -R 256M,
// whose maps show nothing at its top), a native space whose last page
// the kernel keeps, and the whole 4 GB. The pages asked for are all above
// the highest mapping, each asked for once, and about twenty of them.
TEST(MemoryRoom, TheTopOfTheAddressesIsTheFirstPageAboveTheMappingsThatCannotBeMapped) {
    const std::uint64_t page = 4096, four_gb = std::uint64_t{1} << 32;
    const std::string emulated = "0e58c000-0e7a7000 r--p 00000000 fe:00 1 /usr/lib32/libc.so.6\n"
                                 "0e7fb000-0effb000 rw-p 00000000 00:00 0 [stack]\n"
                                 "0f000000-0f022000 rw-p 00000000 00:00 0\n";
    const std::string native = "56555000-56556000 r--p 00000000 fe:00 1 /usr/bin/p\n"
                               "ff7dd000-ff7fe000 rw-p 00000000 00:00 0 [stack]\n";
    const struct {
        std::string maps;
        std::uint64_t top;
    } cases[] = {
        {emulated, 0x10000000},
        {native, four_gb - page},
        {native, four_gb},
        {"", four_gb},
        {"", 0x10000},
        // The top just above the highest mapping.
        {emulated, 0x0f022000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maps + "top " + std::to_string(c.top));
        std::istringstream maps(c.maps);
        std::vector<std::uint64_t> asked;
        const std::uint64_t top = address_space_top(maps, page, [&](std::uint64_t at) {
            asked.push_back(at);
            return at + page <= c.top;
        });
        EXPECT_EQ(top, c.top);
        std::istringstream again(c.maps);
        const std::uint64_t highest = [&] {
            std::uint64_t h = 0;
            for (std::string line; std::getline(again, line);)
                h = std::max<std::uint64_t>(h, std::stoull(line.substr(line.find('-') + 1), nullptr, 16));
            return h;
        }();
        EXPECT_LE(asked.size(), 21u);
        for (std::size_t k = 0; k < asked.size(); ++k) {
            EXPECT_GE(asked[k], highest);
            EXPECT_EQ(asked[k] % page, 0u);
            EXPECT_EQ(std::count(asked.begin(), asked.end(), asked[k]), 1);
        }
    }
}

// A container's memory is its control group's limit less what the group
// holds, its reclaimable file cache set aside, through every group above
// the process's. Trees of group files made here, figures worked by hand.
TEST(MemoryRoom, AControlGroupLeavesItsLimitLessWhatItsMembersHold) {
    namespace fs = std::filesystem;
    const double unlimited = std::numeric_limits<double>::infinity();
    struct File {
        const char* path;
        const char* text;
    };
    const struct {
        const char* self_cgroup;
        std::vector<File> files;
        double room;
    } cases[] = {
        // Version 2: 1,000,000 less 300,000 held, of which 100,000 cache.
        {"0::/box\n",
         {{"cgroup.controllers", "cpu memory\n"},
          {"box/memory.max", "1000000\n"},
          {"box/memory.current", "300000\n"},
          {"box/memory.stat", "anon 200000\nfile 100000\ninactive_file 100000\n"}},
         800000},
        // A group above with a lower limit holds the process too.
        {"0::/outer/box/\n",
         {{"cgroup.controllers", "memory\n"},
          {"outer/memory.max", "500000\n"},
          {"outer/memory.current", "400000\n"},
          {"outer/box/memory.max", "max\n"},
          {"outer/box/memory.current", "350000\n"}},
         100000},
        // "max" everywhere: no limit.
        {"0::/box\n",
         {{"cgroup.controllers", "memory\n"}, {"box/memory.max", "max\n"}, {"box/memory.current", "5\n"}},
         unlimited},
        // Version 2 beside version 1, in the folder "unified"; a group
        // holding more than its limit leaves nothing.
        {"1:name=systemd:/\n0::/box\n",
         {{"unified/cgroup.controllers", "memory\n"},
          {"unified/box/memory.max", "1000\n"},
          {"unified/box/memory.current", "2000\n"}},
         0},
        // Version 1: the limit of "no limit" is a huge number.
        {"4:memory:/box\n3:cpu,cpuacct:/box\n",
         {{"memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"memory/memory.usage_in_bytes", "1737584640\n"},
          {"memory/box/memory.limit_in_bytes", "2000000\n"},
          {"memory/box/memory.usage_in_bytes", "1500000\n"},
          {"memory/box/memory.stat", "cache 600000\ninactive_file 1\ntotal_inactive_file 500000\n"}},
         1000000},
        // A container that shows its own group as the mount's root, under a
        // path of the host's.
        {"4:memory:/docker/abc\n",
         {{"memory/memory.limit_in_bytes", "3000\n"}, {"memory/memory.usage_in_bytes", "1000\n"}},
         2000},
        // No memory controller: nothing to bound.
        {"3:cpu,cpuacct:/box\n", {{"memory/box/memory.limit_in_bytes", "1\n"}}, unlimited},
        {"", {}, unlimited},
    };
    int k = 0;
    for (const auto& c : cases) {
        const std::string mount = "groups" + std::to_string(k++);
        for (const File& f : c.files) {
            const fs::path path = fs::path(mount) / f.path;
            fs::create_directories(path.parent_path());
            std::ofstream(path) << f.text;
        }
        std::istringstream self(c.self_cgroup);
        EXPECT_EQ(cgroup_memory_room(self, mount), c.room) << c.self_cgroup;
    }
}
