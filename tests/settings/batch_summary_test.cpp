/*
 * Runs whole batches of the summary output and compares the files left in the working folder with
 * golden copies of their heads. A test writes a selection text to glbstreams.txt;
 * read_global_flags turns its tags into global flags, initialize_qelevand_global_objects opens the
 * files of the flags that are set, and close_all_global_streams releases them. The order of these
 * calls matters, because each step works on what the one before it left. Flags, stream pointers
 * and files are shared state, so a second batch in the same test meets the files of the first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/glbobj.h"
#include "support/test_files.h"

namespace {
// The order counts: summary_files_present() returns names in this order and the tests compare
// whole vectors, so an expected list must follow it too.
const std::vector<std::string> all_files = {"gen_div.sum",
                                            "nucl_comp.sum",
                                            "mold_div.sum",
                                            "mismatch.sum",
                                            "mismatch_sp3.sum",
                                            "mismatch_sp4.sum",
                                            "only_mismatch_sp.txt",
                                            "theta.sum",
                                            "link_dis.sum",
                                            "l_d_pro.sum",
                                            "l_d_proIBD.sum",
                                            "l_d_val.sum",
                                            "hw.sum",
                                            "tajima.sum",
                                            "fu_fs.sum",
                                            "ewens.sum",
                                            "chakra.sum",
                                            "pairdist.sum",
                                            "FSTdist.sum",
                                            "VCompdist.sum",
                                            "pairdiff.sum",
                                            "tau_uneq.sum",
                                            "coanst_c.sum",
                                            "slatkin.sum",
                                            "NM_value.sum",
                                            "amovares.sum",
                                            "selectionDetection.sum",
                                            "allele_freqs.sum"};

// The golden head is read from the source tree, so it cannot be mixed up with the file of the same
// name that the batch writes into the working folder.
std::string expected_head(const std::string& file) {
    return read_file(std::string(QEL_SOURCE_DIR) + "/tests/settings/golden/summary_heads/" + file);
}

// Opens and closes the files without writing a row, so what a batch adds to a file is its head
// alone. The selection must be on disk before the flags are read.
void run_batch(const std::string& selection) {
    write_file("glbstreams.txt", selection);
    read_global_flags("");
    initialize_qelevand_global_objects();
    close_all_global_streams();
}

std::vector<std::string> summary_files_present() {
    std::vector<std::string> present;
    for (const std::string& f : all_files)
        if (file_exists(f)) present.push_back(f);
    return present;
}
} // namespace

TEST(BatchSummary, EveryFileOpensWithItsHeadBlock) {
    // The tags begin on the second line because the first selects nothing. The fifteen tags open
    // 28 files: mismatch and linkage four each, pairwise distances eight, and the other twelve one
    // each.
    run_batch("selection written by the front end\n"
              "_GENE_DIVERSITY_ _NUCLEOTIDE_COMPOSITION_ _MOLECULAR_DIVERSITY_ _MISMATCH_ _THETA_\n"
              "_LINKAGE_DISEQUILIBRIUM_ _HARDY_WEINBERG_ _TAJIMA_ _FU_FS_ _EWENS_WATTERSON_ _CHAKRABORTY_\n"
              "_PAIRWISE_DIST_ _AMOVA_RES_ _DETECT_SELECTION_ _ALLELE_FREQS_\n");
    ASSERT_EQ(summary_files_present(), all_files);
    for (const std::string& f : all_files)
        EXPECT_EQ(read_file(f), expected_head(f)) << f;
    EXPECT_EQ(ofs_gen_div, nullptr); // closed and released
    EXPECT_STREQ(DistanceNames[8].c_str(), "Sum of squared size difference (RST)");
    EXPECT_STREQ(DistanceNames[9].c_str(), "");
}

TEST(BatchSummary, SelectionAndTwoBatches) {
    // A tag is found in lower case and also inside a longer word, as in x_mismatch_.
    run_batch("first line _THETA_ is ignored\nx_mismatch_ _theta_\n");
    EXPECT_EQ(_MISMATCH_, 1);
    EXPECT_EQ(_THETA_, 1);
    EXPECT_EQ(_TAJIMA_, 0);
    EXPECT_EQ(summary_files_present(),
              (std::vector<std::string>{"mismatch.sum", "mismatch_sp3.sum", "mismatch_sp4.sum",
                                        "only_mismatch_sp.txt", "theta.sum"}));
    // A second batch adds to the files already there, so mismatch.sum now holds its head twice,
    // while only_mismatch_sp.txt is started afresh and keeps a single line.
    run_batch("line\nx_mismatch_ _theta_\n");
    EXPECT_EQ(read_file("mismatch.sum"), expected_head("mismatch.sum") + expected_head("mismatch.sum"));
    EXPECT_EQ(read_file("only_mismatch_sp.txt"), "Mismatch distributions\n");
}

TEST(BatchSummary, OnlyTheFirstLineOrLinesPastTheLimitSelectNothing) {
    run_batch("_MISMATCH_ _THETA_\n");
    EXPECT_TRUE(summary_files_present().empty());

    std::string text = "header\n";
    for (int line = 2; line <= 201; ++line)
        text += line == 201 ? "_TAJIMA_\n" : "nothing\n";
    text += "_FU_FS_\n"; // line 202
    run_batch(text);
    EXPECT_EQ(_TAJIMA_, 1);
    EXPECT_EQ(_FU_FS_, 0);
}

TEST(BatchSummary, GroupsOpenTheirFiles) {
    struct Case {
        const char* tag;
        std::size_t files;
    };
    const Case cases[] = {
        {"_MISMATCH_", 4}, {"_PAIRWISE_DIST_", 8}, {"_LINKAGE_DISEQUILIBRIUM_", 4}, {"_HARDY_WEINBERG_", 1}};
    for (const Case& c : cases) {
        // The files of the case before would be counted again, so they are removed first; remove()
        // does nothing for a name that does not exist.
        for (const std::string& f : all_files)
            std::filesystem::remove(f);
        run_batch(std::string("header\n") + c.tag + "\n");
        EXPECT_EQ(summary_files_present().size(), c.files) << c.tag;
    }
}

TEST(BatchSummary, PlainMessagesFollowTheCurrentLog) {
    E.init_log_file("first_log.txt", false);
    E.CloseLog_file();
    // Cleared so that the check can pass only if the batch itself points plain messages at the
    // log; a selection without tags is enough for that.
    _AOS_ = nullptr;
    run_batch("header\n");
    EXPECT_EQ(_AOS_, E.log_stream);
}

TEST(BatchSummary, RowsGoOnlyToOpenFilesAndEveryFileClosesAtTheEnd) {
    {
        BatchSummaryFiles batch;
        std::filesystem::create_directory("theta.sum"); // a folder where the file should be
        write_file("glbstreams.txt", "header\n_THETA_ _TAJIMA_\n");
        read_global_flags("");
        initialize_qelevand_global_objects();
        // A row writer gets a null stream both for a file that failed to open and for one that was
        // not selected, so it must test the pointer before writing.
        EXPECT_EQ(summary_stream(_THETA_, ofs_theta), nullptr);     // could not be opened
        EXPECT_EQ(summary_stream(_FU_FS_, ofs_fu_fs), nullptr);     // not selected
        ASSERT_NE(summary_stream(_TAJIMA_, ofs_tajima), nullptr);
        *summary_stream(_TAJIMA_, ofs_tajima) << "row\n";
    } // the batch ends early: its files are closed all the same
    EXPECT_EQ(ofs_tajima, nullptr);
    EXPECT_EQ(read_file("tajima.sum"), expected_head("tajima.sum") + "row\n");
}
