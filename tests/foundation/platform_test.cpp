#include <gtest/gtest.h>

#include <cstdio>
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
