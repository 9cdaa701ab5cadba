// The SumStats page: its key combination, the definitions file it writes
// and reading one back into its boxes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "frontend_fixture.h"
#include "sumstats/sumstat.h"

namespace {

// The written keywords in the order of the file, each with its box.
const std::pair<const char*, const char*> written[] = {
    {"ALL_K", "CheckBoxKall"},         {"ALLSD_K", "CheckBoxKsdall"},      {"MEAN_K", "CheckBoxKmean"},
    {"SD_K", "CheckBoxKsd"},           {"TOT_K", "CheckBoxKtot"},          {"ALL_H", "CheckBoxHall"},
    {"ALLSD_H", "CheckBoxHsdall"},     {"MEAN_H", "CheckBoxHmean"},        {"SD_H", "CheckBoxHsd"},
    {"TOT_H", "CheckBoxHtot"},         {"ALL_S", "CheckBoxSall"},          {"PRIVATE_S", "CheckBoxSprivate"},
    {"MEAN_S", "CheckBoxSmean"},       {"SD_S", "CheckBoxSsd"},            {"TOT_S", "CheckBoxStot"},
    {"ALL_TAJIMAD", "CheckBoxDall"},   {"MEAN_TAJIMAD", "CheckBoxDmean"},  {"SD_TAJIMAD", "CheckBoxDsd"},
    {"ALL_FUFS", "CheckBoxFSall"},     {"MEAN_FUFS", "CheckBoxFSmean"},    {"SD_FUFS", "CheckBoxFSsd"},
    {"ALL_PI", "CheckBoxPIall"},       {"MEAN_PI", "CheckBoxPImean"},      {"SD_PI", "CheckBoxPIsd"},
    {"PAIRWISE_PI", "CheckBoxPIpairwise"}, {"PAIRWISE_DMUSQR", "CheckBoxDMuSqPairwise"},
    {"ALL_GW", "CheckBoxGWall"},       {"ALLSD_GW", "CheckBoxGWsdall"},    {"MEAN_GW", "CheckBoxGWmean"},
    {"SD_GW", "CheckBoxGWsd"},         {"TOT_GW", "CheckBoxGWtot"},        {"ALL_NGW", "CheckBoxNGWall"},
    {"ALLSD_NGW", "CheckBoxNGWsdall"}, {"MEAN_NGW", "CheckBoxNGWmean"},    {"SD_NGW", "CheckBoxNGWsd"},
    {"ALL_RANGE", "CheckBoxRall"},     {"ALLSD_RANGE", "CheckBoxRsdall"},  {"MEAN_RANGE", "CheckBoxRmean"},
    {"SD_RANGE", "CheckBoxRsd"},       {"TOT_RANGE", "CheckBoxRtot"},      {"GLOBAL_FSTAT", "CheckBoxFSTglobal"},
    {"PAIRWISE_FST", "CheckBoxFSTpairwise"},
};
const char* const hidden_boxes[] = {"CheckBoxSsdall", "CheckBoxDsdall", "CheckBoxDtot", "CheckBoxFSsdall",
                                    "CheckBoxFStot", "CheckBoxPItot", "CheckBoxNGWtot"};

const std::string header = "List of summary statistics to compute (# sign means that these summary statisticss "
                           "will not be computed)\n-------------------------------------\n";

std::unique_ptr<TMainFormQelevand> window_on(const char* file) {
    auto w = fronttest::start_window();
    w->CurrentFile = QDir::currentPath() + QLatin1Char('/') + QLatin1String(file);
    return w;
}

void check(TMainFormQelevand& w, const char* name, bool on) {
    w.control<QCheckBox>(QString::fromLatin1(name))->setChecked(on);
}

} // namespace

TEST(SumStatsPage, ShiftAltSReleasedTogglesTheTab) {
    auto w = fronttest::start_window();
    QWidget* tab = w->control("TabSheetSumStats");
    struct Release {
        Qt::KeyboardModifiers modifiers;
        int key;
        bool shown_after;
    };
    const Release releases[] = {
        {Qt::ShiftModifier | Qt::AltModifier, Qt::Key_S, true},
        {Qt::ShiftModifier | Qt::AltModifier, Qt::Key_S, false},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_S, true},
        {Qt::NoModifier, Qt::Key_S, true},
        {Qt::ShiftModifier, Qt::Key_S, true},
        {Qt::AltModifier, Qt::Key_S, true},
        {Qt::ShiftModifier | Qt::AltModifier, Qt::Key_A, true},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_S, false},
    };
    for (const Release& r : releases) {
        QTest::keyRelease(w.get(), Qt::Key(r.key), r.modifiers);
        EXPECT_EQ(w->tabShown(tab), r.shown_after) << r.key << " " << int(r.modifiers);
    }
}

TEST(SumStatsPage, TheMainBoxEnablesThePanelAndBothButtons) {
    auto w = fronttest::start_window();
    const char* const parts[] = {"PanelSumStat", "ButtonReadSumStatFile", "ButtonWriteSumStatDef"};
    for (const char* p : parts)
        EXPECT_FALSE(qelui::ownEnabled(w->control(p))) << p;
    check(*w, "CheckBoxSumStat", true);
    for (const char* p : parts)
        EXPECT_TRUE(qelui::ownEnabled(w->control(p))) << p;
    check(*w, "CheckBoxSumStat", false);
    for (const char* p : parts)
        EXPECT_FALSE(qelui::ownEnabled(w->control(p))) << p;
    for (const char* h : hidden_boxes)
        EXPECT_FALSE(qelui::ownVisible(w->control(h))) << h;
}

TEST(SumStatsPage, WritingTheDefinitionsFile) {
    auto w = window_on("batch.qeb");
    // Every box unchecked, item 0.
    ASSERT_TRUE(w->WriteSumStatDefinitions());
    std::string expected = header + "POP_LEVEL\n#GROUP_LEVEL\n";
    for (auto [keyword, box] : written)
        expected += std::string("#") + keyword + "\n";
    EXPECT_EQ(fronttest::read_file("ssdefs.txt"), expected);

    // Each level item, and a few boxes checked (a hidden one is never written).
    const std::pair<const char*, const char*> levels[] = {
        {"RadioButtonOutputLevelGroups", "#POP_LEVEL\nGROUP_LEVEL\n"},
        {"RadioButtonOutputLevelBoth", "POP_LEVEL\nGROUP_LEVEL\n"}};
    for (const char* box : {"CheckBoxKall", "CheckBoxSprivate", "CheckBoxFSTpairwise", "CheckBoxSsdall"})
        check(*w, box, true);
    for (auto [radio, lines] : levels) {
        w->control<QRadioButton>(radio)->setChecked(true);
        w->control<QPushButton>("ButtonWriteSumStatDef")->setEnabled(true);
        w->control<QPushButton>("ButtonWriteSumStatDef")->click();
        expected = header + lines;
        for (auto [keyword, box] : written) {
            const std::string k = keyword;
            const bool on = k == "ALL_K" || k == "PRIVATE_S" || k == "PAIRWISE_FST";
            expected += (on ? "" : "#") + k + "\n";
        }
        EXPECT_EQ(fronttest::read_file("ssdefs.txt"), expected) << radio;
    }
}

TEST(SumStatsPage, ReadingRestoresTheBoxesAndTheLevel) {
    auto w = window_on("p.qep");
    // Every other box and "Groups", written and read back.
    for (std::size_t i = 0; i < std::size(written); ++i)
        check(*w, written[i].second, i % 2 == 0);
    w->control<QRadioButton>("RadioButtonOutputLevelGroups")->setChecked(true);
    ASSERT_TRUE(w->WriteSumStatDefinitions());
    for (auto [keyword, box] : written)
        check(*w, box, false);
    w->control<QRadioButton>("RadioButtonOutputLevelPopulations")->setChecked(true);
    w->ButtonReadSumStatFileClick();
    for (std::size_t i = 0; i < std::size(written); ++i)
        EXPECT_EQ(w->control<QCheckBox>(written[i].second)->isChecked(), i % 2 == 0) << written[i].first;
    EXPECT_TRUE(w->control<QRadioButton>("RadioButtonOutputLevelGroups")->isChecked());

    // A hidden keyword checks its hidden box and is not written again; a file
    // without a level keeps the item.
    fronttest::write_file("ssdefs.txt", "ALLSD_S\nmean_k\n#ALL_H\n");
    w->ButtonReadSumStatFileClick();
    EXPECT_TRUE(w->control<QCheckBox>("CheckBoxSsdall")->isChecked());
    EXPECT_TRUE(w->control<QCheckBox>("CheckBoxKmean")->isChecked());
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxSsd")->isChecked());
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxHall")->isChecked());
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxKall")->isChecked());
    EXPECT_TRUE(w->control<QRadioButton>("RadioButtonOutputLevelGroups")->isChecked());
    ASSERT_TRUE(w->WriteSumStatDefinitions());
    const std::string again = fronttest::read_file("ssdefs.txt");
    EXPECT_EQ(again.find("\nALLSD_S"), std::string::npos);
    EXPECT_EQ(again.find("#ALLSD_S"), std::string::npos);
    EXPECT_NE(again.find("\nMEAN_K\n"), std::string::npos);

    // A missing file clears every box and keeps the level.
    QFile::remove("ssdefs.txt");
    w->ButtonReadSumStatFileClick();
    for (auto [keyword, box] : written)
        EXPECT_FALSE(w->control<QCheckBox>(box)->isChecked()) << keyword;
    EXPECT_TRUE(w->control<QRadioButton>("RadioButtonOutputLevelGroups")->isChecked());
}

TEST(SumStatsPage, ReadingIsRefusedWhileARunFillsTheTable) {
    fronttest::RecordingShell shell;
    auto w = window_on("p.qep");
    fronttest::write_file("ssdefs.txt", "ALL_K\nPOP_LEVEL\n");
    SumStat.readDefSSFile(my_string("ssdefs.txt"));
    SumStat.header_text = "K_1\t\n";
    fronttest::write_file("ssdefs.txt", "ALL_H\n");
    w->RunFlag = true;
    w->ButtonReadSumStatFileClick();
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(SumStat.sample_statistics[TSumStat::STAT_K].all.selected);
    EXPECT_FALSE(SumStat.sample_statistics[TSumStat::STAT_H].all.selected);
    EXPECT_EQ(SumStat.header_text, "K_1\t\n");
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxHall")->isChecked());
}
