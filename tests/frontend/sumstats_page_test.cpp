// The SumStats page: its key combination, the definitions file it writes
// and reading one back into its boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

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
// Boxes without a keyword in the table above. They stay invisible even when the page is enabled,
// and checking one adds nothing to the written file, though reading a file can still check one.
const char* const hidden_boxes[] = {"CheckBoxSsdall", "CheckBoxDsdall", "CheckBoxDtot", "CheckBoxFSsdall",
                                    "CheckBoxFStot", "CheckBoxPItot", "CheckBoxNGWtot"};

// The written file is compared byte for byte, so a change to the wording, spelling or dashes of
// these two lines has to be made here as well.
const std::string header = "List of summary statistics to compute (# sign means that these summary statisticss "
                           "will not be computed)\n-------------------------------------\n";

// Sets CurrentFile directly instead of opening a project, so the named file need not exist. The
// path lies in the working directory, where the tests then find ssdefs.txt by its bare name.
std::unique_ptr<TMainFormQelevand> window_on(const char* file) {
    auto w = fronttest::start_window();
    w->CurrentFile = QDir::currentPath() + QLatin1Char('/') + QLatin1String(file);
    return w;
}

// Sets the box through its widget, so whatever the window has connected to the box runs too, as
// the test of the main box requires.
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
    // One window goes through all rows, so each starts from the state the row before left. The tab
    // starts hidden; the first three rows show, hide and show it. The next four, each with a
    // modifier missing or another key, must leave it shown, and the last hides it. Rows one to
    // three and the last also prove that an added Control key makes no difference.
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
        // Only the release is sent, without a press before it, so the combination has to work on
        // the release alone.
        QTest::keyRelease(w.get(), Qt::Key(r.key), r.modifiers);
        EXPECT_EQ(w->tabShown(tab), r.shown_after) << r.key << " " << int(r.modifiers);
    }
}

TEST(SumStatsPage, TheMainBoxEnablesThePanelAndBothButtons) {
    auto w = fronttest::start_window();
    // The state is checked three times, before the box is checked, while it is on and after it is
    // off, so the box has to work in both directions.
    const char* const parts[] = {"PanelSumStat", "ButtonReadSumStatFile", "ButtonWriteSumStatDef"};
    for (const char* p : parts)
        EXPECT_FALSE(qelui::ownEnabled(w->control(p))) << p;
    check(*w, "CheckBoxSumStat", true);
    for (const char* p : parts)
        EXPECT_TRUE(qelui::ownEnabled(w->control(p))) << p;
    check(*w, "CheckBoxSumStat", false);
    for (const char* p : parts)
        EXPECT_FALSE(qelui::ownEnabled(w->control(p))) << p;
    // Checked after the panel has been switched on and off, which must not have brought these
    // boxes into view.
    for (const char* h : hidden_boxes)
        EXPECT_FALSE(qelui::ownVisible(w->control(h))) << h;
}

TEST(SumStatsPage, WritingTheDefinitionsFile) {
    auto w = window_on("batch.qeb");
    // Every box unchecked, item 0.
    ASSERT_TRUE(w->WriteSumStatDefinitions());
    // An unselected keyword is still written, with a # in front. Only the population level is
    // active at the start, so POP_LEVEL is the one line here without the sign.
    std::string expected = header + "POP_LEVEL\n#GROUP_LEVEL\n";
    for (auto [keyword, box] : written)
        expected += std::string("#") + keyword + "\n";
    EXPECT_EQ(fronttest::read_file("ssdefs.txt"), expected);

    // Each level item, and a few boxes checked (a hidden one is never written).
    const std::pair<const char*, const char*> levels[] = {
        {"RadioButtonOutputLevelGroups", "#POP_LEVEL\nGROUP_LEVEL\n"},
        {"RadioButtonOutputLevelBoth", "POP_LEVEL\nGROUP_LEVEL\n"}};
    // CheckBoxSsdall is the hidden one of the four: it is checked on purpose, and the expected
    // text below has no line for it.
    for (const char* box : {"CheckBoxKall", "CheckBoxSprivate", "CheckBoxFSTpairwise", "CheckBoxSsdall"})
        check(*w, box, true);
    for (auto [radio, lines] : levels) {
        w->control<QRadioButton>(radio)->setChecked(true);
        // The main box is off in this test, so the button is disabled, and click() on a disabled
        // button does nothing.
        w->control<QPushButton>("ButtonWriteSumStatDef")->setEnabled(true);
        w->control<QPushButton>("ButtonWriteSumStatDef")->click();
        expected = header + lines;
        for (auto [keyword, box] : written) {
            const std::string k = keyword;
            // The keywords of the three visible boxes checked above. Of the 42 statistics lines,
            // these three lose their sign and 39 keep it.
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
    // Boxes and level are moved away from what was written, so that the values found after the
    // reading can only come from the file.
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
    // ALLSD_S must not be mistaken for the similar SD_S, whose box this is.
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxSsd")->isChecked());
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxHall")->isChecked());
    // This box was on after the first reading and the new file does not name it, so a reading has
    // to clear what it does not find.
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxKall")->isChecked());
    EXPECT_TRUE(w->control<QRadioButton>("RadioButtonOutputLevelGroups")->isChecked());
    ASSERT_TRUE(w->WriteSumStatDefinitions());
    const std::string again = fronttest::read_file("ssdefs.txt");
    // Two searches are needed to show that the keyword is absent both as an active line and as one
    // switched off with a #.
    EXPECT_EQ(again.find("\nALLSD_S"), std::string::npos);
    EXPECT_EQ(again.find("#ALLSD_S"), std::string::npos);
    EXPECT_NE(again.find("\nMEAN_K\n"), std::string::npos);

    // A missing file clears every box and keeps the level.
    QFile::remove("ssdefs.txt");
    w->ButtonReadSumStatFileClick();
    // MEAN_K was still checked before this call, so the loop sees a real change and not boxes that
    // were clear anyway.
    for (auto [keyword, box] : written)
        EXPECT_FALSE(w->control<QCheckBox>(box)->isChecked()) << keyword;
    EXPECT_TRUE(w->control<QRadioButton>("RadioButtonOutputLevelGroups")->isChecked());
}

TEST(SumStatsPage, ReadingIsRefusedWhileARunFillsTheTable) {
    fronttest::RecordingShell shell;
    auto w = window_on("p.qep");
    fronttest::write_file("ssdefs.txt", "ALL_K\nPOP_LEVEL\n");
    // Fills the global SumStat from a first file, and the next line gives it a header, as if a
    // table were under way. The file is then replaced by one that selects ALL_H, so a reading that
    // went through would show up in the selections, the header and the box.
    SumStat.readDefSSFile(my_string("ssdefs.txt"));
    SumStat.header_text = "K_1\t\n";
    fronttest::write_file("ssdefs.txt", "ALL_H\n");
    // Set by hand; no run is started. The flag alone has to make the page refuse and show its one
    // message.
    w->RunFlag = true;
    w->ButtonReadSumStatFileClick();
    ASSERT_EQ(shell.messages.size(), 1);
    // The selection of the first file has to survive: K still on and H still off.
    EXPECT_TRUE(SumStat.sample_statistics[TSumStat::STAT_K].all.selected);
    EXPECT_FALSE(SumStat.sample_statistics[TSumStat::STAT_H].all.selected);
    EXPECT_EQ(SumStat.header_text, "K_1\t\n");
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxHall")->isChecked());
}

namespace {

// The numbers after a row label in one summary of a result document ("within
// populations" or "within groups"), as the document shows them ("Total:"
// skipped).
std::vector<double> summary_row(const std::string& document, const std::string& level, const std::string& label) {
    // The level completes the heading, so the same row label can be looked up for populations or
    // for groups.
    const std::size_t start = document.find("== Summary of computations done within " + level);
    EXPECT_NE(start, std::string::npos) << level;
    // If the heading is missing, the failure is already recorded and the search starts at 0,
    // because substr throws when the start lies beyond the text.
    std::istringstream lines(document.substr(start == std::string::npos ? 0 : start));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at = line.find_first_not_of(' ');
        // Labels are compared after the indentation and only for their own length. The space
        // demanded below then rules out longer labels: a line beginning with Pi and another letter
        // is not the Pi row.
        if (at == std::string::npos || line.compare(at, label.size(), label) != 0) continue;
        std::istringstream rest(line.substr(at + label.size()));
        if (rest.peek() != ' ') continue; // a longer label that begins the same
        std::vector<double> values;
        std::string word;
        while (rest >> word)
            if (word != "Total:") values.push_back(std::stod(word));
        return values;
    }
    ADD_FAILURE() << "no row " << label << " within " << level;
    // An empty result lets the caller's size checks fail instead of leading to reads past the end.
    return {};
}

// Cuts a line at its tabs. A tab has to follow the last field too: a line of a, tab, b, tab has
// length 4 and ends with from at 4, giving two fields. Without the last tab, b would be left out
// and the check below would fail.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> all;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        all.push_back(line.substr(from, tab - from));
    EXPECT_EQ(from, line.size()) << "every field ends with a tab: " << line;
    return all;
}

// The line feed at the end of the text yields no extra empty line, so the last element is the last
// row written, which the run test relies on.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

// A column name and the value the document shows for it, with the number of
// decimals it is shown with.
struct Column {
    // Holds the full column name, with the gr_ prefix for groups, as it has to appear in the
    // header of the output.
    std::string name;
    double value;
    // Sets how far the output may differ from the document's rounded value: three decimals allow
    // half of 0.001.
    int decimals;
};

// The columns of polymorphic sites, private sites and pairwise differences
// for the n samples of one summary, in the table's order.
std::vector<Column> site_columns(const std::string& document, const std::string& level, const std::string& prefix,
                                 std::size_t n) {
    // The per-sample counts, mean and s.d. of S come from the polymorphic loci row, while its
    // total is taken from the substitution sites row, which alone has a value at position n + 2.
    const std::vector<double> polymorphic = summary_row(document, level, "No. of polym. loci");
    const std::vector<double> private_sites = summary_row(document, level, "No. private subst. sites");
    const std::vector<double> sites = summary_row(document, level, "No. of subst. sites");
    const std::vector<double> pi = summary_row(document, level, "Pi");
    // n samples, then mean and s.d.; the substitution-site row ends with the
    // total over all samples.
    EXPECT_EQ(polymorphic.size(), n + 2);
    EXPECT_EQ(private_sites.size(), n + 2);
    EXPECT_EQ(sites.size(), n + 3);
    EXPECT_EQ(pi.size(), n + 2);
    // The checks above record a failure but do not stop, so this return keeps the indexing below
    // within the rows. The caller then stops at its own check of the column count.
    if (polymorphic.size() != n + 2 || private_sites.size() != n + 2 || sites.size() != n + 3 || pi.size() != n + 2)
        return {};
    std::vector<Column> columns;
    // Samples are numbered from 1 in the column names, so the value at index 0 belongs to S_1. In
    // all there are 3n + 5 columns: three for each sample and five single ones.
    for (std::size_t i = 0; i < n; ++i)
        columns.push_back({prefix + "S_" + std::to_string(i + 1), polymorphic[i], 0});
    for (std::size_t i = 0; i < n; ++i)
        columns.push_back({prefix + "prS_" + std::to_string(i + 1), private_sites[i], 0});
    columns.push_back({prefix + "mean_S", polymorphic[n], 3});
    columns.push_back({prefix + "sd_S", polymorphic[n + 1], 3});
    columns.push_back({prefix + "tot_S", sites[n + 2], 0});
    for (std::size_t i = 0; i < n; ++i)
        columns.push_back({prefix + "Pi_" + std::to_string(i + 1), pi[i], 3});
    // The mean and s.d. of Pi are shown with five decimals, the values of the samples with three,
    // so the two need different tolerances.
    columns.push_back({prefix + "mean_Pi", pi[n], 5});
    columns.push_back({prefix + "sd_Pi", pi[n + 1], 5});
    return columns;
}

} // namespace

// An in-process run with the page on appends to ssOutput.txt beside the
// project one header and one row per run, whose values are those of the
// result document's summary tables (with both levels, the group columns
// first on the same line); a run with the page off leaves the file alone.
TEST(SumStatsPage, ARunAppendsTheDocumentsSummaryValuesToTheOutput) {
    const QString side = fronttest::side();
    const std::string example = QEL_SOURCE_DIR "/examples/dna/";
    // Four samples in two groups; standard indices, molecular diversity, AMOVA.
    fronttest::write_file(side + "dna.qep", fronttest::read_file(QString::fromStdString(example + "dna.qep")));
    // The example's settings go beside the project under the name qel_run.qes, not under their
    // own.
    fronttest::write_file(side + "qel_run.qes", fronttest::read_file(QString::fromStdString(example + "dna.qes")));
    // Both variables are set before the window is created and removed at the end, so that later
    // tests in the same process do not inherit them.
    qputenv("QELEVAND_SEED", "-20262");
    qputenv("QELEVAND_LAUNCH_LOG", (QDir::currentPath() + "/launches.txt").toLocal8Bit());
    // The line counts below start from zero, so output left by an earlier test has to go.
    QFile::remove(side + "ssOutput.txt");

    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    ASSERT_TRUE(w->OpenFileByName(side + "dna.qep"));
    w->control<QCheckBox>("CheckBox64bitComputation")->setChecked(false);
    // The page is reached as a user would reach it, with the key combination that shows its tab,
    // before its main box is checked.
    QTest::keyRelease(w.get(), Qt::Key_S, Qt::ShiftModifier | Qt::AltModifier);
    check(*w, "CheckBoxSumStat", true);
    // These eight boxes match the columns built by site_columns; a box added here needs its
    // columns there, in the table's order.
    for (const char* box : {"CheckBoxSall", "CheckBoxSprivate", "CheckBoxSmean", "CheckBoxSsd", "CheckBoxStot",
                            "CheckBoxPIall", "CheckBoxPImean", "CheckBoxPIsd"})
        check(*w, box, true);
    // Starts a run and waits for its end. An ASSERT inside leaves only this lambda, so a caller
    // that must not go on after a failure has to check for one itself.
    auto run = [&] {
        // The old results are removed first, so that the document read afterwards can only come
        // from this run.
        QDir(side + "dna.res").removeRecursively();
        w->control<QToolButton>("ToolButtonStart")->click();
        ASSERT_NE(w->WorkerThread, nullptr) << shell.messages.join('\n').toStdString();
        QElapsedTimer clock;
        clock.start();
        // The event loop has to keep turning while the worker runs, because the test waits in the
        // window's own thread. The limit of 300000 ms, five minutes, ends a run that hangs, and
        // the check after the loop reports it.
        while (w->WorkerThread && clock.elapsed() < 300000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_EQ(w->WorkerThread, nullptr);
        EXPECT_EQ(w->StatusBarQelevand->currentMessage(),
                  "Computations are over; the results are in " + side + "dna.res/");
    };

    struct Level {
        const char* radio;
        bool groups;
    };
    // The whole content of the output file after the previous run. It is empty at first, since the
    // file was removed.
    std::vector<std::string> expected_lines;
    for (const Level level : {Level{"RadioButtonOutputLevelPopulations", false},
                              Level{"RadioButtonOutputLevelBoth", true}}) {
        SCOPED_TRACE(level.radio);
        w->control<QRadioButton>(level.radio)->setChecked(true);
        // Turns a fatal failure inside the lambda into an end of the test, before a missing or
        // half-written document is read.
        ASSERT_NO_FATAL_FAILURE(run());
        const std::string document = fronttest::read_file(side + "dna.res/dna.htm");
        std::vector<Column> columns;
        // The group columns go in before those of the populations, because header and row are
        // compared by position.
        if (level.groups) columns = site_columns(document, "groups", "gr_", 2);
        for (const Column& c : site_columns(document, "populations", "", 4))
            columns.push_back(c);
        // With 3n + 5 columns a level, the four samples give 17 and the two groups 11, so 17
        // columns in the first run and 28 in the second.
        ASSERT_EQ(columns.size(), level.groups ? 17u + 11u : 17u);

        std::string header;
        for (const Column& c : columns)
            header += c.name + "\t";
        const std::vector<std::string> out = split_lines(fronttest::read_file(side + "ssOutput.txt"));
        // Each run adds two lines, a header and a row, so the file has 2 lines after the first run
        // and 4 after the second.
        ASSERT_EQ(out.size(), expected_lines.size() + 2) << fronttest::read_file(side + "ssOutput.txt");
        for (std::size_t k = 0; k < expected_lines.size(); ++k)
            EXPECT_EQ(out[k], expected_lines[k]) << "an earlier run's line";
        // The new header is the last line but one, and it is written again because the second run
        // has other columns than the first.
        EXPECT_EQ(out[out.size() - 2], header);
        const std::vector<std::string> row = fields(out.back());
        ASSERT_EQ(row.size(), columns.size());
        for (std::size_t k = 0; k < row.size(); ++k) {
            // The output keeps six significant digits, the document its
            // fixed decimals: they agree within both roundings.
            const double tolerance = 0.5 * std::pow(10.0, -columns[k].decimals) + 5e-6 * std::fabs(columns[k].value);
            EXPECT_NEAR(std::stod(row[k]), columns[k].value, tolerance) << columns[k].name;
        }
        // Kept for the next round, which has to find these lines unchanged ahead of its own two.
        expected_lines = out;
    }

    const std::string kept = fronttest::read_file(side + "ssOutput.txt");
    // Only the main box is cleared; the statistics boxes and the level stay as they were, so it
    // alone has to keep the run from adding lines.
    check(*w, "CheckBoxSumStat", false);
    run();
    EXPECT_EQ(fronttest::read_file(side + "ssOutput.txt"), kept);
    qunsetenv("QELEVAND_SEED");
    qunsetenv("QELEVAND_LAUNCH_LOG");
}
