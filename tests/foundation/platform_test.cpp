#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/platform.h"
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
