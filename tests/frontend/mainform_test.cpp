// The main window at start-up and every control of its pages.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QToolButton>

#include "frontend_fixture.h"

using fronttest::side;

namespace {

// The text that tree.tmp must hold after start-up, compared as one string. Each leading tab is one
// level of depth, so AMOVA with two tabs lies under Genetic structure with one, which lies under
// Calculation settings with none. The order of the lines and their CR LF endings count as well.
const char* const designed_tree =
    "Calculation settings\r\n"
    "\tGenetic structure\r\n"
    "\t\tAMOVA\r\n"
    "\t\tDetecting loci under selection\r\n"
    "\t\tPopulation comparisons\r\n"
    "\t\tPopulation differentiation\r\n"
    "\tGenotype assignment\r\n"
    "\tHaplotype inference\r\n"
    "\t\tEM algorithm\r\n"
    "\t\tZWB algorithm\r\n"
    "\tLinkage disequilibrium\r\n"
    "\t\tHardy-Weinberg\r\n"
    "\t\tPairwise linkage\r\n"
    "\tMantel test\r\n"
    "\tMismatch distribution\r\n"
    "\tMolecular diversity indices\r\n"
    "\tNeutrality tests\r\n"
    "General settings\r\n"
    "QELEVAND SETTINGS\r\n";

// The classes are tried in turn because each Qt type keeps its caption behind a different getter.
// QAbstractButton covers tool buttons, push buttons, check boxes and radio buttons at once. A
// widget of none of the three kinds, such as a plain frame, gives an empty string, so its row in
// the table below has to use nullptr as caption.
QString caption_of(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return QString();
}

} // namespace

// The settings file has to be on disk before start_window, since the state looked at is the one
// the window has when it starts.
TEST(MainWindow, StartsInAnEmptySideDirectoryWithTheDesignedState) {
    // A default settings file that turns XML output off must not hide Rcmd.
    fronttest::write_file(side() + "qel_run.qes", "[Setting for Calculations]\nXMLOutput=0\nTaskNumber=0\n");
    auto w = fronttest::start_window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Qelevand 3.5.0.1"));
    // This shows that the written file was read. Without it, the check that Rcmd stays visible
    // could pass with XML output still on and would prove nothing.
    EXPECT_FALSE(w->control<QCheckBox>("CheckBoxXMLOutput")->isChecked());
    auto* rcmd = w->control("ToolButtonRprocess");
    // Visibility and enabling are asked apart: with no project open, the button has to be there
    // but must not be usable. QWidget::isVisible() is false as long as a parent is hidden, and
    // this test does not call show() itself, hence the helper instead of the plain Qt call.
    EXPECT_TRUE(qelui::ownVisible(rcmd));
    EXPECT_FALSE(qelui::ownEnabled(rcmd));
    EXPECT_TRUE(qelui::ownVisible(w->control("ToolButtonSeparator2")));

    // The place in this array is the expected page index, so TabSheeProjectWizard must be page 6
    // counted from 0. The blank that leads each caption belongs to the expected text.
    const std::pair<const char*, const char*> tabs[] = {
        {"TabSheetAbout", " About"},        {"TabSheetProject", " Project"},
        {"TabSheetGroupMaker", " Structure Editor"}, {"TabSheetBatch", " Batch File"},
        {"TabSheetSettings", " Settings"},  {"TabSheetConfigQelevand", " Qelevand Configuration"},
        {"TabSheeProjectWizard", " Project wizard"}, {"TabSheetImportData", " Import data"},
        {"TabSheetSumStats", " SumStats"}};
    QTabWidget* pages = w->PageControlQelevand;
    // An assertion, not an expectation: with fewer pages, widget(i) would return null in the loop
    // below and the test would crash instead of failing.
    ASSERT_EQ(pages->count(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), QString::fromLatin1(tabs[i].first));
        EXPECT_EQ(pages->tabText(i), QString::fromLatin1(tabs[i].second));
    }
    // A hidden tab still counts in QTabWidget::count(), so these five pages have to exist and keep
    // their index, as checked above, while their tabs are out of sight.
    for (const char* hidden : {"TabSheetProject", "TabSheetGroupMaker", "TabSheetSettings", "TabSheetBatch",
                               "TabSheetSumStats"})
        EXPECT_FALSE(w->tabShown(w->control(hidden))) << hidden;
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheetAbout"));

    for (const char* off : {"ToolButtonClose", "ToolButtonViewProject", "ToolButtonViewLogFile",
                            "ToolButtonResults", "PanelProjectInformation", "ButtonEditProject", "ToolButtonStart",
                            "ToolButtonPause", "ToolButtonStop", "PanelSumStat", "ButtonReadSumStatFile"})
        EXPECT_FALSE(qelui::ownEnabled(w->control(off))) << off;
    // Menu entries are QActions and not widgets, so they are found through menuItem and asked for
    // their own enabled flag. They must agree with the tool buttons of the same purpose checked
    // above.
    for (const char* off : {"MenuCloseProject", "MenuViewProject", "MenuViewLogFile", "MenuViewResults"})
        EXPECT_FALSE(w->menuItem(off)->isEnabled()) << off;
    EXPECT_EQ(w->control<QToolButton>("ToolButtonStart")->text(), QStringLiteral("Start"));
    EXPECT_FALSE(qelui::ownVisible(w->control("GroupBoxNumParamsSpExp")));
    // There is no branch by platform here: the same one of the two images is expected on whatever
    // system the test runs.
    EXPECT_TRUE(qelui::ownVisible(w->control("ImageWinOS")));
    EXPECT_FALSE(qelui::ownVisible(w->control("ImageLinuxOS")));

    // A menu without projects is not an empty menu: it holds one placeholder entry. The assertion
    // on the size also guards the access to element 0.
    ASSERT_EQ(w->MenuRecentProjects->actions().size(), 1);
    EXPECT_EQ(w->MenuRecentProjects->actions()[0]->text(), QStringLiteral("(empty)"));

    // The settings tree is checked through the file found in the side directory once the window
    // has started, which covers node texts, order and depth in one comparison.
    EXPECT_EQ(fronttest::read_file(side() + "tree.tmp"), designed_tree);
    EXPECT_EQ(w->ProgramDir, side());
}

TEST(MainWindow, RecentProjectsAsTheirFileAnnouncesThem) {
    // The first line of the file is a count and the paths follow, one to a line. The count rules:
    // with 0 the path below it must be ignored and the menu shows its placeholder.
    fronttest::write_file(side() + "recent_pro.txt", "0\n/a.qep\n");
    auto none = fronttest::start_window();
    ASSERT_EQ(none->MenuRecentProjects->actions().size(), 1);
    EXPECT_EQ(none->MenuRecentProjects->actions()[0]->text(), QStringLiteral("(empty)"));

    std::string twelve = "12\n";
    for (int i = 1; i <= 12; ++i)
        twelve += "/data/p" + std::to_string(i) + ".qep\n";
    // The file is replaced before a second window is started. The first window is still alive, but
    // its menu is not looked at again.
    fronttest::write_file(side() + "recent_pro.txt", twelve);
    auto w = fronttest::start_window();
    const QList<QAction*> items = w->MenuRecentProjects->actions();
    // At start-up the announced count is taken as it is, so all twelve entries appear. The limit
    // of ten is seen only after the rebuild below.
    ASSERT_EQ(items.size(), 12);
    // Object names count from 1 while the list counts from 0, so items[0] is Project1 and
    // items[11] carries the twelfth path.
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("Project1"));
    EXPECT_EQ(items[11]->text(), QStringLiteral("/data/p12.qep"));
    // Rebuilding cuts the twelve entries down to ten. The size is asked from the menu again,
    // because the items list still holds the pointers taken before the rebuild.
    w->BuildRecentProjectsMenu();
    EXPECT_EQ(w->MenuRecentProjects->actions().size(), 10);
}

TEST(MainWindow, EveryNamedControlHasItsKindAndCaption) {
    auto w = fronttest::start_window();
    // One row for each control. The kind is a class name for QObject::inherits, which also accepts
    // base classes: a QFrame row is met by any subclass of QFrame, and classes of the program's
    // own need their namespace, as in qelui::TreeView.
    struct Expected {
        const char* name;
        const char* kind;
        const char* caption; // nullptr: the caption is the implementer's
    };
    // Captions are compared letter for letter, including the ampersand that marks a mnemonic, as
    // in the 64bit check box. A new control needs only a row here, under its findChild name; the
    // loop below does the rest.
    const Expected table[] = {
        // Tool bar.
        {"ToolButtonOpen", "QToolButton", "Open project"},
        {"ToolButtonViewProject", "QToolButton", "View project"},
        {"ToolButtonResults", "QToolButton", "View results"},
        {"ToolButtonClose", "QToolButton", "Close project"},
        {"ToolButtonViewLogFile", "QToolButton", "View Log file"},
        {"ToolButtonStart", "QToolButton", "Start"},
        {"ToolButtonPause", "QToolButton", "Pause"},
        {"ToolButtonStop", "QToolButton", "Stop"},
        {"ToolButtonRprocess", "QToolButton", "Rcmd"},
        {"ToolButtonSeparator", "QFrame", nullptr},
        {"ToolButtonSeparator2", "QFrame", nullptr},
        {"LabelQelevandVersion", "QLabel", "Qelevand ver 3.5.0.1"},
        {"ImageWinOS", "QLabel", nullptr},
        {"ImageLinuxOS", "QLabel", nullptr},
        // Project, structure and batch pages.
        {"LabelProjectTitleOutput", "QLabel", nullptr},
        {"LabelProjectFileNameInfo", "QLabel", nullptr},
        {"RadioButtonGenotypicData", "QRadioButton", "Genotypic data"},
        {"RadioButtonHaplotypicData", "QRadioButton", "Haplotypic data"},
        {"RadioButtonKnownGamPhase", "QRadioButton", "Known"},
        {"RadioButtonUnknownGamPhase", "QRadioButton", "Unknown"},
        {"RadioButtonRecessiveData", "QRadioButton", "Recessive data"},
        {"RadioButtonCodominantData", "QRadioButton", "Codominant data"},
        {"RadioButtonStandard", "QRadioButton", "Standard"},
        {"RadioButtonRFLP", "QRadioButton", "RFLP"},
        {"RadioButtonDNA", "QRadioButton", "DNA"},
        {"RadioButtonFrequency", "QRadioButton", "Frequency"},
        {"RadioButtonMicrosat", "QRadioButton", "Microsat"},
        {"LabelRecessiveAlleleOutput", "QLabel", nullptr},
        {"LabelMissingDataOutput", "QLabel", nullptr},
        {"LabelLocusSeparatorOutput", "QLabel", nullptr},
        {"TreeViewProject", "qelui::TreeView", nullptr},
        {"TreeViewResultingStructure", "qelui::TreeView", nullptr},
        {"ListViewStructureEditor", "qelui::ListView", nullptr},
        {"TreeViewBatch", "qelui::TreeView", nullptr},
        {"LabelNumFilesOutput", "QLabel", nullptr},
        {"GroupBoxResutlsToSummarize", "QGroupBox", "Results to summarize"},
        {"CheckBoxGeneDiversity", "QCheckBox", "Gene diversity"},
        {"CheckBoxNucleotideComposition", "QCheckBox", "Nucleotide composition"},
        {"CheckBoxMolDiv", "QCheckBox", "Molecular diversity"},
        {"CheckBoxMismatch", "QCheckBox", "Mismatch distribution"},
        {"CheckBoxThetaValues", "QCheckBox", "Theta values"},
        {"CheckBoxLD", "QCheckBox", "Linkage disequilibrium"},
        {"CheckBoxHWE", "QCheckBox", "Hardy Weinberg"},
        {"CheckBoxTajima", "QCheckBox", "Tajima's D"},
        {"CheckBoxFusFS", "QCheckBox", "Fu's Fs"},
        {"CheckBoxEwensTest", "QCheckBox", "Ewens-Watterson's test"},
        {"CheckBoxChakraborty", "QCheckBox", "Chakraborty's test"},
        {"CheckBoxPopComp", "QCheckBox", "Population comparisons"},
        {"CheckBoxAMOVABatchOutput", "QCheckBox", "AMOVA"},
        {"CheckBoxAlleFreq", "QCheckBox", "Allele frequencies"},
        {"CheckBoxDetectLociUnderSelectionBatch", "QCheckBox", "Detect loci under selection"},
        {"RadioButtonUseInterfaceSettings", "QRadioButton", "Use interface settings"},
        {"RadioButtonUseAssociatedSettings", "QRadioButton", "Use associated settings"},
        {"ButtonTestWriteBatchSettings", "QPushButton", "Write Batch settings"},
        // Settings tab.
        {"TreeViewSettings", "qelui::TreeView", nullptr},
        {"PanelGeneralSettings", "QFrame", nullptr},
        {"PanelCalculationSettings", "QFrame", nullptr},
        {"PanelDiversityIndices", "QFrame", nullptr},
        {"PanelMismatchDistribution", "QFrame", nullptr},
        {"PanelHaplFreqHaplotypic", "QFrame", nullptr},
        {"PanelHaplFreqGenotypic", "QFrame", nullptr},
        {"PanelEMAlgorithm", "QFrame", nullptr},
        {"PanelZWBAlgorithm", "QFrame", nullptr},
        {"PanelGenotypeAssignment", "QFrame", nullptr},
        {"PanelMantelTest", "QFrame", nullptr},
        {"PanelLinkageDisequilibriumHaplotypic", "QFrame", nullptr},
        {"PanelLinkageDisequilibriumGenotypic", "QFrame", nullptr},
        {"PanelHardyWeinberg", "QFrame", nullptr},
        {"PanelNeutralityTests", "QFrame", nullptr},
        {"PanelAMOVA", "QFrame", nullptr},
        {"PanelPopComp", "QFrame", nullptr},
        {"PanelPopDiffExactTest", "QFrame", nullptr},
        {"PanelDetectSelectedLoci", "QFrame", nullptr},
        {"LabelEMAlgorithmPane", "qelui::ClickLabel", "Settings for EM algorithm"},
        {"LabelZWBAlgorithmPane", "qelui::ClickLabel", "Settings for ZWB algorithm"},
        {"CheckBoxStandardDivIndices", "QCheckBox", "Standard diversity indices"},
        {"CheckBoxMolDivIndices", "QCheckBox", "Molecular diversity indices"},
        {"CheckBoxDemogExpansion", "QCheckBox", "Estimate parameters of demographic expansion"},
        {"CheckBoxSpatialExpansion", "QCheckBox", "Estimate parameters of spatial expansion"},
        {"CheckBoxEstHaplFreqHaplData", "QCheckBox", "Estimate haplotype frequencies by mere counting"},
        {"CheckBoxSearchSharedHapl", "QCheckBox", "Search for shared haplotypes"},
        {"CheckBoxUseEMAlgorithm", "QCheckBox", "Use EM algorithm to estimate ML haplotype frequencies"},
        {"CheckBoxUseZWBAlgorithm", "QCheckBox", "Use ZWB algorithm to estimate gametic phases"},
        {"CheckBoxEstSDWithBootstrap", "QCheckBox", "Estimate s.d. through bootstrap"},
        {"CheckBoxEMZipper", "QCheckBox", "Use zipper version of EM"},
        {"CheckBoxCompMantelTest", "QCheckBox", "Compute correlation between distance matrices"},
        {"CheckBoxLinkageDiseqHaplot", "QCheckBox", "Linkage disequilibrium between all pairs of loci"},
        {"CheckBoxLinkageDiseqGenot", "QCheckBox", "Linkage disequilibrium between all pairs of loci"},
        {"CheckBoxComputeDPrime", "QCheckBox", "Compute D, D', and r2 coefficients"},
        {"CheckBoxWriteLDHistFileHaplot", "QCheckBox", "Generate histograms and table in file \"LD_DIS.XL\""},
        {"CheckBoxWriteLDHistFileGenot", "QCheckBox", "Generate histograms and table in file \"LD_DIS.XL\""},
        {"CheckBoxHWTest", "QCheckBox", "Perform exact test of Hardy-Weinberg equilibrium"},
        {"CheckBoxTajimaD", "QCheckBox", "Tajima's D"},
        {"CheckBoxFuFS", "QCheckBox", "Fu's Fs"},
        {"CheckBoxEwensWatterson", "QCheckBox", "Ewens-Watterson neutrality test"},
        {"CheckBoxChakrabortyTest", "QCheckBox", "Chakraborty's test of population amalgamation"},
        {"CheckBoxAMOVA", "QCheckBox", "Standard AMOVA computations (haplotypic format)"},
        {"CheckBoxLocusByLocusAMOVA", "QCheckBox", "Locus by locus AMOVA"},
        {"CheckBoxIncludeIndividualLevel", "QCheckBox", "Include individual level"},
        {"CheckBoxCompPairwiseDiffs", "QCheckBox", "Compute pairwise differences (pi)"},
        {"CheckBoxPairwiseFST", "QCheckBox", "Compute pairwise FST"},
        {"CheckBoxDeltaMuSqr", "QCheckBox", "Compute pairwise (delta-mu)^2"},
        {"CheckBoxExactTestPopDiff", "QCheckBox", "Exact test of population differentiation"},
        {"CheckBoxHistoPopDiff", "QCheckBox", "Generate histogram and table"},
        {"CheckBoxGenotypeAssignment", "QCheckBox", "Perform genotype assignment for all pairs of populations"},
        {"CheckBoxDetectSelectedLoci", "QCheckBox", "Detect loci under selection from genetic structure analysis"},
        {"CheckBoxUseHierarchicalIslandModel", "QCheckBox", "Use hierarchical island model"},
        {"CheckBoxUseSimFile", "QCheckBox", "Use existing simulation file"},
        {"CheckBoxOutputFiles", "QCheckBox", "Output phase distribution files"},
        {"RadioButtonHaplDefOriginalPolymControl", "QRadioButton", "Use original definition"},
        {"RadioButtonHaplDefDistMatPolymControl", "QRadioButton", "Infer from distance matrix"},
        {"RadioButtonHaplDefOriginalHaplFreq", "QRadioButton", "Use original definition"},
        {"RadioButtonHaplDefDistMatHaplFreql", "QRadioButton", "Infer from distance matrix"},
        {"RadioButtonUseOrigDefNeutrTest", "QRadioButton", "Use original definition"},
        {"RadioButtonInfDistMatNeutrTest", "QRadioButton", "Infer from distance matrix"},
        {"RadioButtonWholeHaploHWE", "QRadioButton", "Whole haplotype"},
        {"RadioButtonBothHWE", "QRadioButton", "Locus by locus and whole haplotype"},
        {"RadioButtonLocusByLocusHWE", "QRadioButton", "Locus by locus"},
        {"RadioButtonSpExp3And4Param", "QRadioButton", "both cases"},
        {"RadioButtonSpExp3Param", "QRadioButton", "3"},
        {"RadioButtonSpExp4Param", "QRadioButton", "4"},
        {"RadioButtonLocusLevel", "QRadioButton", nullptr},
        {"RadioButtonHaplotypeAndLocusLevel", "QRadioButton", nullptr},
        {"RadioButtonHaplotypeLevel", "QRadioButton", nullptr},
        {"ButtonBrowseSimFile", "QPushButton", "Browse..."},
        {"LabelSimFileName", "QLabel", nullptr},
        {"SpinEditNumLociOrdersZipperEM", "QSpinBox", nullptr},
        {"GroupBoxCalcAllFreqs", "QGroupBox", nullptr},
        {"GroupBoxEstHaplFreqGenotData", "QGroupBox", nullptr},
        {"GroupBoxEstHaplotypeFrequencyHaploData", "QGroupBox", nullptr},
        {"GroupBoxMolDiversity", "QGroupBox", nullptr},
        {"GroupBoxNeutrTestInfiniteAlleleModel", "QGroupBox", nullptr},
        {"GroupBoxNeutrTestInfiniteSiteModel", "QGroupBox", nullptr},
        {"GroupBoxNumParamsSpExp", "QGroupBox", nullptr},
        {"GroupBoxSFS", "QGroupBox", nullptr},
        {"GroupBoxZWBBayesianAlgorithm", "QGroupBox", nullptr},
        {"LabelProjectFileOutput", "QLabel", nullptr},
        {"LabelResultFileOutput", "QLabel", nullptr},
        // Configuration page.
        {"CheckBoxUseAssociatedSettings", "QCheckBox", "Use associated settings"},
        {"CheckBoxAppendResults", "QCheckBox", "Append results"},
        {"CheckBoxKeepAMOVANullDistrib", "QCheckBox", "Keep AMOVA null distributions"},
        {"CheckBoxSumStatGroupLevel", "QCheckBox", "Compute statistics within groups"},
        {"CheckBox64bitComputation", "QCheckBox", "Use &64bit external qelecore program for computations"},
        {"CheckBoxXMLOutput", "QCheckBox", "XML Output"},
        {"CheckBoxHandlingUnknownGamPhase", "QCheckBox", "Prompt for handling unphased multi-locus data"},
        {"LabelTextEditorLocation", "QLabel", nullptr},
        {"LabelRPackageLocation", "QLabel", nullptr},
        // Wizard and summary statistics.
        {"ButtonEditProject", "QPushButton", "Edit project"},
        {"CheckBoxSumStat", "QCheckBox", nullptr},
        {"PanelSumStat", "QFrame", nullptr},
        {"ButtonReadSumStatFile", "QPushButton", nullptr},
    };
    for (const Expected& e : table) {
        // The lookup uses findChild directly, so that a missing control arrives here as null and
        // can be reported by its name.
        QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(e.name));
        // A missing control ends the whole test, since the lines below dereference the pointer.
        // Rows after it are then not checked, whereas a wrong kind or caption is reported and the
        // loop goes on.
        ASSERT_NE(c, nullptr) << e.name;
        EXPECT_TRUE(c->inherits(e.kind)) << e.name << " is a " << c->metaObject()->className();
        // A row with a null caption checks only that the control exists and is of its kind.
        if (e.caption) {
            EXPECT_EQ(caption_of(c), QString::fromUtf8(e.caption)) << e.name;
        }
    }
    EXPECT_EQ(w->findChild<QWidget*>("ToolBarQelevandMain")->windowTitle(), QStringLiteral("Qelevand toolbar"));
    EXPECT_EQ(w->control("ToolButtonOpen")->toolTip(), QStringLiteral("Open a project already present on your disk"));
    EXPECT_EQ(w->control("TreeViewSettings")->toolTip(), QStringLiteral("Computation settings"));
    EXPECT_EQ(w->control("GroupBoxResutlsToSummarize")->toolTip(),
              QStringLiteral("Check boxes to get summary of different statistics in special (*.sum) files"));

    // Edit limits by width of field, and the lists' items.
    const std::pair<const char*, int> limits[] = {
        {"EditNumInitCondEMLDGenot", 2}, {"EditNumStartingPointsEM", 3}, {"EditNumBootSFS", 4},
        {"EditDelWeight", 5},           {"EditGammaAMolDiv", 5},        {"EditPercentRecStepsZWB", 6},
        {"EditNumDememoStepsPopDiff", 7}, {"EditMinTargetHet", 0},      {"EditMinDAFFreq", 0}};
    // The stored limit is compared as a number. Nothing is typed into the fields, so this pins the
    // value each one was given and not its effect on input.
    for (auto [name, limit] : limits)
        EXPECT_EQ(w->control<qelui::LimitedEdit>(name)->editLimit(), limit) << name;
    // Joins the entries of a combo box with a bar, so that one string comparison covers their
    // number, wording and order: the entries 2, 3 and 4 become 2|3|4. This is unambiguous because
    // no expected entry contains a bar itself.
    auto items = [&](const char* name) {
        QStringList all;
        auto* list = w->control<QComboBox>(name);
        for (int i = 0; i < list->count(); ++i)
            all << list->itemText(i);
        return all.join(QLatin1Char('|'));
    };
    EXPECT_EQ(items("ComboBoxDNADistDetSel"),
              QStringLiteral("Pairwise difference|Jukes & Cantor|Kimura 2P|Proportion of differences|Tajima & Nei|"
                             "Tamura|Tamura & Nei"));
    EXPECT_EQ(items("ComboBoxMIcrosatDistAMOVA"),
              QStringLiteral("Number of different alleles (FST-like)|Sum of squared differences (RST-like)"));
    EXPECT_EQ(items("ComboBoxDistChoicePopComp"),
              QStringLiteral("Use project distance matrix|Compute distance matrix|"
                             "Use conventional F-statistics (haplotype frequencies only)"));
    EXPECT_EQ(items("ComboBoxEpsilonValueEM"), QStringLiteral("1e-5|1e-6|1e-7|1e-8|1e-9|1e-10|1e-11|1e-12"));
    EXPECT_EQ(items("ComboBoxSignifDigitsEM"), QStringLiteral("2|3|4|5|6|7"));
    auto* spin = w->control<QSpinBox>("SpinEditNumLociOrdersZipperEM");
    EXPECT_EQ(spin->minimum(), 0);
    EXPECT_EQ(spin->maximum(), 50);

    // QAction::text() returns the ampersand along with the caption, so these rows pin the mnemonic
    // letter too: G&enotype assignment is reached by E, not by G.
    const std::pair<const char*, const char*> menu_items[] = {
        {"MenuUseAssociatedSettings", "&Use associated settings"},
        {"MenuAppendResults", "&Append results"},
        {"MenuKeepAmovaNullDistributions", "&Keep Amova null distributions"},
        {"MenuComputeStatisticsAtGroupLevel", "&Compute statistics within groups"},
        {"MenuRun64bitQelecore", "Use &64bit external qelecore program for computations"},
        {"MenuXMLOutput", "&XML Output"},
        {"MenuPromptForHandlingUnphasedData", "&Prompt for handling unphased multi-locus data"},
        {"MenuGenotypeAssignement", "G&enotype assignment"},
        {"MenuAboutQelevand", "&About Qelevand ..."},
        {"MenuSaveSettings", "Sa&ve settings"},
        {"MenuSaveSettingsAs", "Save settings &as ..."}};
    for (auto [name, caption] : menu_items)
        EXPECT_EQ(w->menuItem(name)->text(), QString::fromUtf8(caption)) << name;
}

// Every item of the File menu is reached from the keyboard by a letter of
// its own.
TEST(MainWindow, EachFileMenuItemHasAMnemonicOfItsOwn) {
    auto w = fronttest::start_window();
    // The File menu is found by its position, as the first entry of the menu bar. An entry without
    // a submenu gives null here, which the next line catches.
    QMenu* file = w->menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    QStringList letters;
    for (QAction* item : file->actions()) {
        // Separators are actions too, but they carry no text and would fail the search for a
        // mnemonic.
        if (item->isSeparator()) continue;
        const QString text = item->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        // indexOf gives -1 when there is no ampersand, and an ampersand at the very end has no
        // letter after it. Both cases stop the test before mid() is asked for the letter.
        ASSERT_TRUE(amp >= 0 && amp + 1 < text.size()) << text.toStdString();
        // Upper case makes the comparison blind to case, as the keyboard is: s and S would
        // collide. For a caption such as Sa&ve settings, amp is 2 and the character at index 3
        // gives V.
        const QString letter = text.mid(amp + 1, 1).toUpper();
        EXPECT_FALSE(letters.contains(letter)) << text.toStdString();
        letters << letter;
    }
    // Letters are appended even when they repeat, so this size is the number of entries that are
    // not separators, not the number of distinct letters.
    EXPECT_EQ(letters.size(), 9);
}

namespace {
// The widget lies whole inside the window and nothing of it is clipped.
bool in_view(QWidget* window, QWidget* widget) {
    // The widget's corner is moved into window coordinates so that it can be compared with
    // window->rect(). The visible region is in the widget's own coordinates, like rect(), and
    // shrinks when a scroll area or another parent cuts the widget off. Lying inside the window is
    // therefore not enough. The window must have been shown, or isVisible() is false.
    const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return widget->isVisible() && window->rect().contains(place) &&
           widget->visibleRegion().boundingRect() == widget->rect();
}
} // namespace

// On a 1024x768 screen, with room for a title bar and a task bar, no page
// makes the window taller, and the status line, the progress bar and the
// settings tree's Save, Load and Reset stay in view; tall pages scroll.
TEST(MainWindow, FitsA1024x768ScreenWithTheStatusLineAndTheSettingsButtonsInView) {
    // Declared before the window, so it is in place when the window starts and is destroyed after
    // it. The messages it gathers are checked at the end of the test.
    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    w->show();
    // Lets the pending show and layout events run, since the frame geometry read next is settled
    // only after them.
    QApplication::processEvents();
    // It opens inside the screen it is on.
    EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry()))
        << w->frameGeometry().width() << "x" << w->frameGeometry().height();

    const QSize small(1024, 700);
    // A window cannot become smaller than its contents allow. If a page needs more room, the
    // window stays larger than asked, and the size checks in the loop detect it.
    w->resize(small);
    // Several pages are hidden at start-up, and the loop below skips tabs that are not visible, so
    // a project is opened first to bring its pages into the walk.
    ASSERT_TRUE(w->OpenFileByName(QStringLiteral(QEL_SOURCE_DIR "/examples/microsat/microsat.qep")));
    QWidget* const in_sight[] = {w->StatusBarQelevand, w->ProgressBarComputations,
                                 w->control("ButtonSaveSettings"), w->control("ButtonLoadSettings"),
                                 w->control("ButtonResetSettings")};
    // Every page in turn, then the tallest settings pane.
    for (int i = 0; i <= w->PageControlQelevand->count(); ++i) {
        // The loop runs one step past the last page. With nine pages, i goes from 0 to 9: 0 to 8
        // are pages, and 9 takes the else branch, which opens the tall settings pane.
        if (i < w->PageControlQelevand->count()) {
            if (!w->PageControlQelevand->isTabVisible(i)) continue;
            w->PageControlQelevand->setCurrentIndex(i);
        } else {
            w->MenuMolecularDiversityClick();
        }
        // The page just chosen gets its layout only when events are handled. Measured earlier, the
        // window and its widgets could still have the geometry of the page before.
        QApplication::processEvents();
        const QString page = w->PageControlQelevand->currentWidget()->objectName();
        EXPECT_LE(w->width(), small.width()) << page.toStdString();
        EXPECT_LE(w->height(), small.height()) << page.toStdString();
        for (QWidget* widget : in_sight) {
            // A widget whose object name ends in Settings, as ButtonSaveSettings does, belongs to
            // the settings page and is looked for only there. The others must be in view on every
            // page visited.
            const bool on_settings = widget->objectName().endsWith(QStringLiteral("Settings"));
            if (on_settings && page != QStringLiteral("TabSheetSettings")) continue;
            EXPECT_TRUE(in_view(w.get(), widget))
                << widget->objectName().toStdString() << " on " << page.toStdString();
        }
    }
    // Confirms that the last round really measured the tall pane. Without this, a menu command
    // that did nothing would let the size checks pass on another page.
    EXPECT_EQ(w->currentPane()->objectName(), QStringLiteral("PanelDiversityIndices"));
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// A status longer than the line is cut at the window's edge: its tooltip
// shows it whole, and follows it.
TEST(MainWindow, TheStatusLineShowsItsWholeTextInItsTooltip) {
    auto w = fronttest::start_window();
    w->resize(1024, 700);
    w->show();
    // The 200 letters stand for a long path and make the text wider than the 1024 pixels of the
    // window, which is the case where the tooltip is needed.
    const QString status = QStringLiteral("Computations are over; the results are in ") +
                           QString(200, QLatin1Char('d')) +
                           QStringLiteral("/p.res/; XML results: XMLOutput=0 gives HTML");
    w->StatusBarQelevand->showMessage(status);
    EXPECT_EQ(w->StatusBarQelevand->toolTip(), status);
    w->StatusBarQelevand->showMessage(QStringLiteral("short"));
    EXPECT_EQ(w->StatusBarQelevand->toolTip(), QStringLiteral("short"));
    // Clearing the line must empty the tooltip as well, or it would go on showing a message that
    // is no longer there.
    w->StatusBarQelevand->clearMessage();
    EXPECT_EQ(w->StatusBarQelevand->toolTip(), QString());
}

namespace {

// The real program on a display server of its own (Xvfb), started by the
// tests' script that waits until the server accepts connections.
void start_on_a_display(QProcess& run, const QStringList& command) {
    // Works on a copy of the environment, so the changes reach only the child process and not the
    // test itself.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform plugin chosen for the tests, such as offscreen, would be inherited by the
    // program, which would then open no window on the X server.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Memory that the desktop's system libraries keep until the program
    // ends is theirs: named by library in the suppressions (sanitized build).
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=" QEL_SOURCE_DIR "/tests/frontend/lsan_suppressions.txt"));
    // The environment has to be set before start(), since the child receives it when it is
    // launched.
    run.setProcessEnvironment(env);
    // The script takes the screen's size and depth first, then the command to run on that display
    // with its own arguments.
    QStringList arguments{QStringLiteral(QEL_SOURCE_DIR "/tests/frontend/on_a_display.sh"),
                          QStringLiteral("1280x1024x24")};
    // start() returns without waiting for the end. The caller owns the process and has to call
    // waitForFinished before it reads the exit code or the output.
    run.start(QStringLiteral("sh"), arguments + command);
}

} // namespace

TEST(MainWindow, ScreenshotOfTheRealProgramOnTheExampleProject) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) GTEST_SKIP() << "Xvfb missing";
    QProcess run;
    // An absolute path, so that the program and the test mean the same file whatever directory the
    // program works in.
    const QString shot = QDir::currentPath() + QStringLiteral("/shot.png");
    start_on_a_display(run,
                       {QStringLiteral(WINQEL35_PATH), QStringLiteral(QEL_SOURCE_DIR "/examples/dna/dna.qep"),
                        QStringLiteral("--screenshot"), shot});
    // Returns false after 120 seconds, so a program that hangs fails the test instead of blocking
    // the run.
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QImage image(shot);
    // QImage is null both when the file is missing and when it cannot be decoded, so this covers
    // the writing and the format of the picture.
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 640);
    EXPECT_GE(image.height(), 480);
    // A picture of one single colour would mean that nothing was drawn. Every seventh pixel in
    // both directions is compared with the corner, and both loops stop at the first difference. At
    // 640x480 that is at most 92 by 69 points, 6348 in all.
    QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
        for (int x = 0; x < image.width() && !varied; x += 7)
            varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied);
}

// The title the desktop shows names the program once, with the open file.
// Read from the X server while the real program runs under Xvfb.
TEST(MainWindow, TheTitleOnTheDesktopNamesTheProgramOnce) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "Xvfb or xwininfo missing";
    // The same string is given to the program, searched for in the window list and expected in the
    // title, so the title has to show the path exactly as it was passed.
    const QString project = QStringLiteral(QEL_SOURCE_DIR "/examples/dna/dna.qep");
    // The program runs until its window shows the project, then is ended.
    const QString script = QStringLiteral(
        "\"$0\" \"$1\" & pid=$!\n"
        "i=0\n"
        "while [ $i -lt 300 ]; do\n"
        "  title=$(xwininfo -root -tree 2>/dev/null | grep -F \"[$1]\")\n"
        "  if [ -n \"$title\" ]; then echo \"$title\"; kill $pid; wait $pid; exit 0; fi\n"
        "  sleep 0.1; i=$((i+1))\n"
        "done\n"
        "kill $pid; exit 1\n");
    QProcess run;
    // After sh -c and the script, the next arguments become $0, the program, and $1, the project.
    // The script polls up to 300 times with a pause of 0.1 s, so it gives up after some 30 s plus
    // the time of the calls. grep needs -F because the brackets around the path would otherwise
    // form a character class.
    start_on_a_display(
        run, {QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral(WINQEL35_PATH), project});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    // The script exits with 1 when no window showed the project in time. Both output streams are
    // printed then, to tell a missing title from a failed start.
    ASSERT_EQ(run.exitCode(), 0) << out.toStdString() << run.readAllStandardError().toStdString();
    // xwininfo prints window names in double quotes. Including them in the search pins both ends
    // of the title, so nothing may stand before the program's name or after the closing bracket.
    EXPECT_TRUE(out.contains("\"Qelevand 3.5.0.1 [" + project + "]\"")) << out.toStdString();
    // Counts over all the lines found, so a second window with the same title would fail here too,
    // as would a title that repeats the name.
    EXPECT_EQ(out.count(QStringLiteral("Qelevand 3.5.0.1")), 1) << out.toStdString();
}

// At 1280x1024 the settings tree shows every node's label whole, and the
// structure editor every column header.
TEST(MainWindow, LabelsAndHeadersAreWholeAt1280x1024) {
    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    w->resize(1280, 1024);
    w->show();
    ASSERT_TRUE(w->OpenFileByName(QStringLiteral(QEL_SOURCE_DIR "/examples/microsat/microsat.qep")));
    // The page has to be in front and its events handled before anything is measured, because the
    // cells of the tree get their final place only with the layout of the visible page.
    w->bringToFront(w->control("TabSheetSettings"));
    QApplication::processEvents();
    auto* tree = w->control<qelui::TreeView>("TreeViewSettings");
    // A label is cut when its cell is narrower than the item's delegate asks
    // for its mark, its text and their margins.
    QStyleOptionViewItem option;
    // A delegate normally receives its option from the view while painting. Here it is asked from
    // outside, so style, font and icon size must be filled in by hand for sizeHint to match what
    // the view would draw.
    option.initFrom(tree->viewport());
    option.font = tree->font();
    // iconSize() is invalid as long as no size was set on the tree. The view then uses the small
    // icon size of its style, and so does this fallback.
    option.decorationSize = tree->iconSize().isValid()
                                ? tree->iconSize()
                                : QSize(tree->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                        tree->style()->pixelMetric(QStyle::PM_SmallIconSize));
    for (int i = 0; i < tree->nodeCount(); ++i) {
        QTreeWidgetItem* node = tree->nodeAt(i);
        // A node inside a collapsed branch has an empty rectangle and fails the width check, so
        // the tree must be fully expanded. A node that is only scrolled out of sight still has its
        // rectangle and is measured.
        const QRect cell = tree->visualItemRect(node);
        const int needed = tree->itemDelegate()->sizeHint(option, tree->indexFromItem(node)).width();
        // QRect::right() is left plus width minus 1, hence the + 1. The viewport's edge limits the
        // cell: one that starts at 40 and is 200 wide ends at 240, but in a viewport of 220 only
        // 180 pixels are left for the label.
        EXPECT_GE(std::min(cell.right() + 1, tree->viewport()->width()) - cell.left(), needed)
            << node->text(0).toStdString();
    }

    w->bringToFront(w->control("TabSheetGroupMaker"));
    // The second page needs its own round of events, as its header is laid out only now that the
    // page is in front.
    QApplication::processEvents();
    auto* list = w->control<qelui::ListView>("ListViewStructureEditor");
    for (int c = 0; c < list->columnCount(); ++c)
        EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c)) << c;
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}
