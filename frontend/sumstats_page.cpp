// The summary-statistics page and its definitions file ssdefs.txt, which
// lies beside the current file (the batch file for a batch). The page is
// hidden until Shift+Alt+S.
#include <QCheckBox>
#include <algorithm>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>

#include "mainform.h"
#include "platform/qel_shell.h"
#include "sumstats/sumstat.h"

namespace {

// The statistic boxes in the order of the definitions file. Hidden boxes are
// set by reading only and are never written.
struct StatisticBox {
    // Rows that share a group text must stand next to each other: the page opens a new titled box
    // whenever this text differs from the row before, so a split group would show up as two boxes
    // with the same title.
    const char* group;
    // The object name, and the key under which the box is entered in controls_. Reading and
    // writing find the box by it, so it must be unique in the table.
    const char* name;
    const char* caption;
    // The writer appends it without a null test, so a row without a keyword must also be hidden.
    const char* keyword; // nullptr: the box selects nothing
    bool hidden;
};

// This one table drives the building of the page, the writing of the file and the reading back, so
// a statistic added here appears in all three. The row order fixes both the place on the page and
// the line in the file.
constexpr StatisticBox statistic_boxes[] = {
    {"No. of alleles", "CheckBoxKall", "All", "ALL_K", false},
    {"No. of alleles", "CheckBoxKsdall", "All s.d.", "ALLSD_K", false},
    {"No. of alleles", "CheckBoxKmean", "Mean", "MEAN_K", false},
    {"No. of alleles", "CheckBoxKsd", "s.d.", "SD_K", false},
    {"No. of alleles", "CheckBoxKtot", "Tot", "TOT_K", false},
    {"Heterozygosity", "CheckBoxHall", "All", "ALL_H", false},
    {"Heterozygosity", "CheckBoxHsdall", "All s.d.", "ALLSD_H", false},
    {"Heterozygosity", "CheckBoxHmean", "Mean", "MEAN_H", false},
    {"Heterozygosity", "CheckBoxHsd", "s.d.", "SD_H", false},
    {"Heterozygosity", "CheckBoxHtot", "Tot", "TOT_H", false},
    {"Num. Pol. Sites", "CheckBoxSall", "All", "ALL_S", false},
    {"Num. Pol. Sites", "CheckBoxSprivate", "Private", "PRIVATE_S", false},
    {"Num. Pol. Sites", "CheckBoxSmean", "Mean", "MEAN_S", false},
    {"Num. Pol. Sites", "CheckBoxSsd", "s.d.", "SD_S", false},
    {"Num. Pol. Sites", "CheckBoxStot", "Tot", "TOT_S", false},
    {"Num. Pol. Sites", "CheckBoxSsdall", "All s.d.", "ALLSD_S", true},
    {"Tajima's D", "CheckBoxDall", "All", "ALL_TAJIMAD", false},
    {"Tajima's D", "CheckBoxDmean", "Mean", "MEAN_TAJIMAD", false},
    {"Tajima's D", "CheckBoxDsd", "s.d.", "SD_TAJIMAD", false},
    {"Tajima's D", "CheckBoxDsdall", "All s.d.", "ALLSD_TAJIMAD", true},
    {"Tajima's D", "CheckBoxDtot", "Tot", "TOT_TAJIMAD", true},
    {"Fu's FS", "CheckBoxFSall", "All", "ALL_FUFS", false},
    {"Fu's FS", "CheckBoxFSmean", "Mean", "MEAN_FUFS", false},
    {"Fu's FS", "CheckBoxFSsd", "s.d.", "SD_FUFS", false},
    {"Fu's FS", "CheckBoxFSsdall", "All s.d.", "ALLSD_FUFS", true},
    {"Fu's FS", "CheckBoxFStot", "Tot", "TOT_FUFS", true},
    {"Pi", "CheckBoxPIall", "All", "ALL_PI", false},
    {"Pi", "CheckBoxPImean", "Mean", "MEAN_PI", false},
    {"Pi", "CheckBoxPIsd", "s.d.", "SD_PI", false},
    {"Pi", "CheckBoxPIpairwise", "Pairwise", "PAIRWISE_PI", false},
    {"Pi", "CheckBoxPItot", "Tot", "TOT_PI", true},
    {"(Delta-Mu)^2", "CheckBoxDMuSqPairwise", "Pairwise", "PAIRWISE_DMUSQR", false},
    {"Garza-Williamson", "CheckBoxGWall", "All", "ALL_GW", false},
    {"Garza-Williamson", "CheckBoxGWsdall", "All s.d.", "ALLSD_GW", false},
    {"Garza-Williamson", "CheckBoxGWmean", "Mean", "MEAN_GW", false},
    {"Garza-Williamson", "CheckBoxGWsd", "s.d.", "SD_GW", false},
    {"Garza-Williamson", "CheckBoxGWtot", "Tot", "TOT_GW", false},
    {"Nelson's Garza-Williamson", "CheckBoxNGWall", "All", "ALL_NGW", false},
    {"Nelson's Garza-Williamson", "CheckBoxNGWsdall", "All s.d.", "ALLSD_NGW", false},
    {"Nelson's Garza-Williamson", "CheckBoxNGWmean", "Mean", "MEAN_NGW", false},
    {"Nelson's Garza-Williamson", "CheckBoxNGWsd", "s.d.", "SD_NGW", false},
    {"Nelson's Garza-Williamson", "CheckBoxNGWtot", "Tot", nullptr, true},
    {"Range allele size", "CheckBoxRall", "All", "ALL_RANGE", false},
    {"Range allele size", "CheckBoxRsdall", "All s.d.", "ALLSD_RANGE", false},
    {"Range allele size", "CheckBoxRmean", "Mean", "MEAN_RANGE", false},
    {"Range allele size", "CheckBoxRsd", "s.d.", "SD_RANGE", false},
    {"Range allele size", "CheckBoxRtot", "Tot", "TOT_RANGE", false},
    {"F-Statistics", "CheckBoxFSTglobal", "Global", "GLOBAL_FSTAT", false},
    {"F-Statistics", "CheckBoxFSTpairwise", "Pairwise", "PAIRWISE_FST", false},
};

// The index is the level's code: 0 populations, 1 groups, 2 both. The writer's level_lines and the
// choice made after reading use the same order, so the three must change together.
const char* const level_radios[3] = {"RadioButtonOutputLevelPopulations", "RadioButtonOutputLevelGroups",
                                     "RadioButtonOutputLevelBoth"};

} // namespace

// Builds the boxes from the table and connects the page's controls. Reading and writing look the
// boxes up by name, so this has to run before either of them.
void TMainFormQelevand::connectSumStatsPage() {
    // The statistic boxes, a titled box per statistic, in a grid of three
    // columns under the level radios.
    QWidget* panel = control(QStringLiteral("PanelSumStat"));
    auto* grid_holder = new QWidget(panel);
    auto* grid = new QGridLayout(grid_holder);
    grid->setContentsMargins(0, 0, 0, 0);
    QGroupBox* group = nullptr;
    int groups = 0;
    for (const StatisticBox& b : statistic_boxes) {
        // The table has no list of groups: a change of title is what starts the next one. The
        // first row has no group yet, hence the null test before the title is compared.
        if (!group || group->title() != QString::fromUtf8(b.group)) {
            group = new QGroupBox(QString::fromUtf8(b.group), grid_holder);
            // A layout constructed with a widget as its parent installs itself there, which is why
            // group->layout() below finds it without a variable being kept.
            new QVBoxLayout(group);
            // The cell comes from the count before it is raised. The seventh group, (Delta-Mu)^2,
            // has index 6 and so goes to row 2, column 0.
            grid->addWidget(group, groups / 3, groups % 3);
            ++groups;
        }
        auto* box = new QCheckBox(QString::fromUtf8(b.caption), group);
        box->setObjectName(QString::fromLatin1(b.name));
        group->layout()->addWidget(box);
        // A hidden box is still created and registered, because reading ticks or clears every row
        // of the table and must find a widget for each.
        if (b.hidden) qelui::setOwnVisible(box, false);
        controls_.insert(box->objectName(), box);
    }
    panel->layout()->addWidget(grid_holder);
    // One level is chosen from the start, so a file written before any click still gets its level
    // lines.
    control<QRadioButton>(QString::fromLatin1(level_radios[0]))->setChecked(true);
    qelui::setOwnEnabled(control(QStringLiteral("ButtonWriteSumStatDef")), false);

    connect(control<QCheckBox>(QStringLiteral("CheckBoxSumStat")), &QCheckBox::toggled, this,
            [this] { CheckBoxSumStatClick(); });
    connect(control<QPushButton>(QStringLiteral("ButtonReadSumStatFile")), &QPushButton::clicked, this,
            [this] { ButtonReadSumStatFileClick(); });
    connect(control<QPushButton>(QStringLiteral("ButtonWriteSumStatDef")), &QPushButton::clicked, this,
            [this] { ButtonWriteSumStatDefClick(); });
}

void TMainFormQelevand::keyReleaseEvent(QKeyEvent* event) {
    // A key held down sends repeated releases. Without this test the page would flip between shown
    // and hidden for as long as the keys are held.
    if (!event->isAutoRepeat()) HandleKeyUp(event->key(), event->modifiers());
    QMainWindow::keyReleaseEvent(event);
}

// Acts when S is released while Shift and Alt are both still down; letting go of either one first
// does nothing. Further modifiers are not looked at, so Ctrl held as well makes no difference.
void TMainFormQelevand::HandleKeyUp(int key, Qt::KeyboardModifiers shift) {
    // Qt's key code for the letter S, which is the same for the small and the capital letter.
    constexpr int key_S = 83;
    if (key != key_S || !(shift & Qt::ShiftModifier) || !(shift & Qt::AltModifier)) return;
    QWidget* sheet = control(QStringLiteral("TabSheetSumStats"));
    setTabShown(sheet, !tabShown(sheet));
}

// Brings the panel and the two file buttons into the state of the main tick box. The statistic
// boxes and the level keep their values, so switching off and on again loses no selection.
void TMainFormQelevand::CheckBoxSumStatClick() {
    const bool on = control<QCheckBox>(QStringLiteral("CheckBoxSumStat"))->isChecked();
    for (const char* name : {"PanelSumStat", "ButtonReadSumStatFile", "ButtonWriteSumStatDef"})
        qelui::setOwnEnabled(control(QString::fromLatin1(name)), on);
}

namespace {
// Keeps everything up to and including the last separator and puts the fixed name behind it. Both
// kinds of slash count, as a path may mix them: in "C:\data/run.qep" they stand at 2 and 7, the
// larger wins, and the result is "C:\data/ssdefs.txt". With no separator both searches give -1,
// left(0) is empty and the bare file name remains.
QString definitions_path(const QString& current_file) {
    const int slash = std::max(current_file.lastIndexOf(QLatin1Char('/')), current_file.lastIndexOf(QLatin1Char('\\')));
    return current_file.left(slash + 1) + QStringLiteral("ssdefs.txt");
}
} // namespace

// Puts the whole text together in memory and writes it in one call, whose result is returned for
// the caller to report. Nothing in SumStat is read or changed: the file reflects the boxes as they
// stand on the page.
bool TMainFormQelevand::WriteSumStatDefinitions() {
    QByteArray text = "List of summary statistics to compute (# sign means that these summary statisticss will "
                      "not be computed)\n-------------------------------------\n";
    // Both level keywords are written whichever radio is chosen, the unwanted one behind a # sign,
    // just as the statistics below are.
    static const char* const level_lines[3] = {"POP_LEVEL\n#GROUP_LEVEL\n", "#POP_LEVEL\nGROUP_LEVEL\n",
                                               "POP_LEVEL\nGROUP_LEVEL\n"};
    for (int item = 0; item < 3; ++item)
        if (control<QRadioButton>(QString::fromLatin1(level_radios[item]))->isChecked()) text += level_lines[item];
    for (const StatisticBox& b : statistic_boxes) {
        // This skip also protects the append below, since the one row whose keyword is nullptr is
        // a hidden one.
        if (b.hidden) continue;
        // An unticked statistic keeps its line and is marked off. With Mean alone ticked among the
        // alleles boxes, the file gets #ALL_K, #ALLSD_K, MEAN_K, #SD_K and #TOT_K.
        if (!control<QCheckBox>(QString::fromLatin1(b.name))->isChecked()) text += '#';
        text += b.keyword;
        text += '\n';
    }
    return qelui::writeWholeFile(definitions_path(CurrentFile), text);
}

// A successful write is silent. The path in the message is worked out again from CurrentFile and
// so is the one the write used.
void TMainFormQelevand::ButtonWriteSumStatDefClick() {
    if (!WriteSumStatDefinitions())
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("Cannot write \"%1\"").arg(definitions_path(CurrentFile)));
}

// Loads the file into SumStat first and then copies the levels and the flags from there to the
// page, so the page shows what the engine's table took from the file rather than the file's own
// text.
void TMainFormQelevand::ButtonReadSumStatFileClick() {
    // Reading empties the selection and the texts of the table that a run
    // is filling.
    if (RunFlag) {
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("The summary statistics cannot be read while computations are "
                                              "running."));
        return;
    }
    SumStat.readDefSSFile(my_string(definitions_path(CurrentFile).toUtf8().constData()));
    // Both levels give radio 2, populations alone radio 0, groups alone radio 1. When neither is
    // set no radio fits, and the one chosen before stays.
    const bool pop = SumStat.pop_level, group = SumStat.group_level;
    if (pop || group)
        control<QRadioButton>(QString::fromLatin1(level_radios[pop && group ? 2 : pop ? 0 : 1]))->setChecked(true);
    for (const StatisticBox& b : statistic_boxes) {
        // A row without a keyword, or a keyword for which no flag is returned, counts as not
        // selected. Every box is set one way or the other, so ticks made before the reading do not
        // survive it.
        const bool* flag = b.keyword ? SumStat.selection(b.keyword) : nullptr;
        control<QCheckBox>(QString::fromLatin1(b.name))->setChecked(flag && *flag);
    }
}
