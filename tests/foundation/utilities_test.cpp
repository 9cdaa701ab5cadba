#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/platform.h"
#include "foundation/public.h"
#include "support/test_files.h"

TEST(Conversions, AtoiSkipsWhatIsNotADigit) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"-12", -12}, {"1 2", 12}, {"3.5", 35}, {"1-2", 8}, {"", 0}, {"abc", 0}, {"2147483647", 2147483647}};
    for (const Case& c : cases) {
        EXPECT_EQ(my_atoi(c.text), c.value) << c.text;
        EXPECT_EQ(my_atol(c.text), c.value) << c.text;
    }
}

TEST(Conversions, Atof) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.05", 0.05},
        {"-0.05", -0.05},
        {"-12.5", -12.5},
        {"1.5e-3", 0.0015},
        {"1.5d-3", 0.0015},
        {"1.5E3", 1500},
        {"1.5D3", 1500},
        {"1e-7", 1e-7},
        {"1E-7", 1e-7},
        {"2e3", 2000},
        {".5", 0.5},
        {"", 0},
        {"7", 7},
        {"0.010000", 0.01},
        {"1.000000e-05", 1e-5},
        {"0.5 ", 0.5},  // white space in the fraction does not scale it
        {"0.5\r", 0.5}, // nor does a Windows line end
        {"0.333333333333", 0.333333333333},
        {"1.5x3", 1.053}, // a character of the fraction that is not a digit still counts in its scale
        {"1 000.5", 1000.5},
        {"12345678901234", 12345678901234.0},
        {"1-2.5", 8.5}, // a "-" inside the integer text negates the part to its right
        {"5-.25", 5.25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(my_atof(c.text), c.value) << c.text;

    // Integers of any length, and above 2^53, give the double nearest to their
    // decimal value: the same as the C library's conversion of the clean text.
    const std::string hundred_zeros(100, '0');
    const std::string long_digits = "123456789012345678901234567890123456789012345678901234567890123456789";
    struct LongCase {
        std::string text, clean;
    };
    const LongCase long_cases[] = {
        {"1" + hundred_zeros, "1e100"},
        {"1" + hundred_zeros + ".5", "1" + hundred_zeros + ".5"},
        {"-" + long_digits + ".25", "-" + long_digits + ".25"},
        {long_digits + "e-40", long_digits + "e-40"},
        {"1" + std::string(320, '0') + "e-300", "1e20"},
        {"12345678901234567890", "12345678901234567890"},
        {"9007199254740993", "9007199254740993"},   // 2^53 + 1: a tie, to even
        {"79781028686849033", "79781028686849033"}, // summing digit by digit gives a neighbour
        {"1 000 000 000 000 000 000 001", "1000000000000000000001"},
        {"2-100000000000000000000", "1.9e21"},
    };
    for (const LongCase& c : long_cases)
        EXPECT_EQ(my_atof(c.text.c_str()), c_strtod(c.clean.c_str(), nullptr)) << c.text;
}

TEST(Conversions, ItoaAndFtoa) {
    char buffer[16] = "junk";
    EXPECT_EQ(my_itoa(-305, buffer, sizeof buffer, 10), buffer);
    EXPECT_STREQ(buffer, "-305");
    EXPECT_EQ(my_itoa(255, buffer, sizeof buffer, 16), nullptr);
    EXPECT_STREQ(buffer, "");
    EXPECT_STREQ(my_ftoa(0.25f, buffer, sizeof buffer, 10), "0.250000");
    // A buffer too small for the text gets a cut text, never an overflow.
    char small[4];
    my_itoa(123456, small, sizeof small, 10);
    EXPECT_STREQ(small, "123");
}

TEST(TextUtilities, StrrevRmInZeroAndSlashes) {
    char three[] = "abc";
    my_strrev(three);
    EXPECT_STREQ(three, "cba");
    std::string long_text(3001, 'a');
    long_text[0] = 'b';
    my_strrev(long_text.data());
    EXPECT_EQ(long_text[0], 'b');

    struct Case {
        const char* in;
        const char* out;
        int result;
    };
    const Case cases[] = {{"1.500", "1.5", 1}, {"100", "1", 1}, {"0", "0", 1}, {"", "", 0}};
    for (const Case& c : cases) {
        char buffer[16];
        std::strcpy(buffer, c.in);
        EXPECT_EQ(rm_in_zero(buffer), c.result);
        EXPECT_STREQ(buffer, c.out);
    }

    char path[] = "C:\\data\\run.qep";
    convert_to_slash(path);
    EXPECT_STREQ(path, "C:/data/run.qep");
}

// The positions of the non-zero values, in order, across the blocks the scan
// takes at once and in the tail after the last whole block.
TEST(TextUtilities, NonzeroPositions) {
    for (int n : {0, 1, 15, 16, 17, 33, 100}) {
        for (int stride : {1, 5, 16, 40}) {
            std::vector<int> values(static_cast<std::size_t>(n), 0), expected;
            for (int i = stride - 1; i < n; i += stride) {
                values[static_cast<std::size_t>(i)] = i % 3 == 0 ? -i - 1 : i + 1;
                expected.push_back(i);
            }
            std::vector<int> positions(static_cast<std::size_t>(n) + 1, -7);
            const int count = nonzero_positions(values.data(), n, positions.data());
            positions.resize(static_cast<std::size_t>(count));
            EXPECT_EQ(positions, expected) << n << " " << stride;
        }
    }
}

TEST(FileUtilities, CreateAndDelete) {
    EXPECT_EQ(MY_CreateDirectory("made"), 1);
    EXPECT_TRUE(platform_is_directory("made"));
    EXPECT_EQ(MY_CreateDirectory("made"), 1); // an existing folder is fine
    EXPECT_EQ(MY_DeleteFile("made/none.txt"), 1);
    EXPECT_FALSE(file_exists("made/none.txt"));
    write_file("made/some.txt", "x");
    EXPECT_EQ(MY_DeleteFile("made/some.txt"), 1);
    EXPECT_FALSE(file_exists("made/some.txt"));
    // A link goes alone: its target keeps its content.
    write_file("target.txt", "keep");
    std::filesystem::create_symlink("../target.txt", "made/link.js");
    EXPECT_EQ(MY_DeleteFile("made/link.js"), 1);
    EXPECT_FALSE(std::filesystem::is_symlink("made/link.js"));
    EXPECT_EQ(read_file("target.txt"), "keep");
}

TEST(FileUtilities, CopyFileAddsOneLineEnd) {
    write_file("two.txt", "first\nsecond\n");
    EXPECT_TRUE(MY_CopyFile("copy.txt", "two.txt"));
    EXPECT_EQ(read_file("copy.txt"), "first\nsecond\n\n");

    EXPECT_FALSE(MY_CopyFile("never.txt", "missing.txt"));
    EXPECT_FALSE(file_exists("never.txt"));
}

TEST(FileUtilities, CopyFileCopiesLongLinesWhole) {
    std::string line(1500000, 'A');
    write_file("long.txt", "head\n" + line + "\ntail\n");
    EXPECT_TRUE(MY_CopyFile("long_copy.txt", "long.txt"));
    EXPECT_EQ(read_file("long_copy.txt"), "head\n" + line + "\ntail\n\n");
    EXPECT_FALSE(MY_CopyFile("no_such_folder/copy.txt", "long.txt"));
}

TEST(FileUtilities, RunFileNameAndClock) {
    EXPECT_STREQ(getQelRunString().c_str(), "qel_run.txt");
    SIMPLE_QELRUN_NAME = false;
    EXPECT_EQ(std::string(getQelRunString().c_str()),
              "qel_run_" + std::to_string(platform_process_id()) + ".txt");
    SIMPLE_QELRUN_NAME = true;

    int start = get_sys_clock();
    int later = get_sys_clock();
    EXPECT_GE(later - start, 0);
}
