// The project wizard: the skeletons it writes, and Edit project after a
// good write only.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "frontend_fixture.h"
#include "launch_log.h"
#include "project_fixture.h"
#include "project/struct.h"
#include "project_reader.h"

namespace {

// The texts of the skeleton, line by line as the wizard's description gives
// them.
std::string profile(int samples, const char* type, int g, int ph, const char* sep, int r, char missing) {
    // The result is compared with the whole file as written, so blanks, the blank lines and the
    // trailing remarks all count. The values go in as given: g, ph and r are written as numbers,
    // so a caller passes 0 or 1.
    std::string t = "#================================\n"
                    "#Project file created by Qelevand\n"
                    "#================================\n"
                    "\n"
                    "#    (symbol # is used to comment what follows on a line)\n"
                    "\n"
                    "[Profile]\n";
    t += "     NbSamples=" + std::to_string(samples) + "\n";
    t += std::string("     DataType=") + type + "  # - {DNA, RFLP, MICROSAT, STANDARD, FREQUENCY}\n";
    t += "     GenotypicData=" + std::to_string(g) + "  # - {0, 1}\n";
    t += "     GameticPhase=" + std::to_string(ph) + "  # - {0, 1}\n";
    t += std::string("     LocusSeparator=") + sep + "  # - {TAB, WHITESPACE, NONE}\n";
    t += "     RecessiveData=" + std::to_string(r) + "  # - {0, 1}\n";
    // This line exists only for recessive data. Of the three profiles expected below, only the one
    // of "full.qep" (r = 1) has it.
    if (r) t += "     RecessiveAllele=\"null\"  # A string of character specifying the recessive allele\n";
    t += std::string("     MissingData='") + missing + "'  # A single character specifying missing data\n";
    t += "#    Some advanced settings the experienced user can uncomment\n"
         "#    Frequency= ABS             # - {ABS, REL}\n"
         "#    FrequencyThreshold= 1.0e-5 # - (Any real number, usually between 1.0e-7 and 1.e-3)\n"
         "#    EpsilonValue= 1.0e-7       # - (Any real number, usually between 1.0e-12 and 1.0e-5)\n"
         "\n"
         "[Data]\n"
         "\n";
    // The text ends just after "[Data]" and a blank line, so a caller can append the section texts
    // directly, in the order the file holds them.
    return t;
}

// Apart from the section heading, each line with text is commented out: the section names the
// choices but defines no haplotype. The blank line at the end separates it from whatever follows.
const std::string haplotype_list = "[[HaplotypeDefinition]]\n"
                                   "\n"
                                   "#    Giving a name to the haplotype list is optional\n"
                                   "#    HaplListName=\"Internal name for the haplotypes definitions\"\n"
                                   "\n"
                                   "#    If the haplotype list can be found in an external file:\n"
                                   "#    HaplList=EXTERN \"Name of external haplotype file\"\n"
                                   "\n"
                                   "#    Alternatively, the haplotype list can be included directly:\n"
                                   "\n"
                                   "#    HaplList={\n"
                                   "#        h1  ATC\n"
                                   "#        h2  ATT\n"
                                   "#             .\n"
                                   "#             .\n"
                                   "#             .\n"
                                   "#     }\n"
                                   "\n";

// Unlike the haplotype list, this section holds live data. MatrixSize=4 agrees with the four
// labels and with a lower triangle of four rows, which have 1, 2, 3 and 4 entries with 0 on the
// diagonal.
const std::string distance_matrix = "[[DistanceMatrix]]\n"
                                    "\n"
                                    "     MatrixSize=4           # - size of the matrix {1,2,3....}\n"
                                    "     LabelPosition=LINE     # - {LINE, COLUMN }\n"
                                    "\n"
                                    "#    If the distance matrix is given in an external file:\n"
                                    "#    MatrixData=EXTERN \"Name of external distance matrix file\"\n"
                                    "\n"
                                    "#    If the data is given directly:\n"
                                    "     MatrixData= {\n"
                                    "        h1 h2 h3 h4    # - in the first line you specify the labels, which\n"
                                    "                       #   correspond to the name of the haplotypes\n"
                                    "        0\n"
                                    "        1 0\n"
                                    "        2 3 0\n"
                                    "        2 1 3 0\n"
                                    "     }\n"
                                    "\n";

// One heading, then n blocks that differ only in the number within the name. SampleSize 6 is the
// sum of the two haplotype counts, 2 + 4. The tab before SampleData is part of the expected text.
std::string samples(int n) {
    std::string t = "[[Samples]]\n\n";
    // Counting starts at 1 because the number is printed: samples(3) names populations 1, 2 and 3.
    // The reader test below looks for number 1 in the default outline.
    for (int i = 1; i <= n; ++i)
        t += "     SampleName=\"Name of Population number " + std::to_string(i) +
             "\"\n"
             "     SampleSize= 6  #Fictive number, but must match the sume of haplotype frequencies given below\n"
             "\t   SampleData= {\n"
             "        #Example of a sample consisiting of haplotypic data (2 haplotypes, 2 loci):\n"
             "        h1       2     TC\n"
             "        h2       4     GT\n"
             "     }\n"
             "\n";
    return t;
}

// A fixed text that takes no sample count: two groups of two names each, to agree with NbGroups =
// 2, spelled as samples() spells them. Its two leading blank lines come on top of the one that
// ends the last sample.
const std::string structure = "\n"
                              "\n"
                              "[[Structure]]\n"
                              "\n"
                              "     StructureName = \"Name of the genetic structure\"\n"
                              "     NbGroups = 2         #Number of groups + {1,2,3...}\n"
                              "     IndividualLevel = 0  # - {0, 1}\n"
                              "     #Define hereafter the structure of the first group\n"
                              "     Group ={\n"
                              "        \"Name of Population number 1\"   # Must match exactly a 'SampleName' defined above\n"
                              "        \"Name of Population number 2\"\n"
                              "     }\n"
                              "     #Define hereafter the structure of the second group\n"
                              "     #IMPORTANT: The same population sample CANNOT be in different groups\n"
                              "     Group ={\n"
                              "        \"Name of Population number 3\"\n"
                              "        \"Name of Population number 4\"\n"
                              "     }\n"
                              "\n";

// setChecked() signals a change only when the state really changes, and it does not emit
// clicked(). Setting a box to the state it already has is therefore harmless.
void check(TMainFormQelevand& w, const char* name, bool on) {
    w.control<QCheckBox>(QString::fromLatin1(name))->setChecked(on);
}

// Puts the path straight into the label the button reads its target from, so the browse dialog,
// with its added extension and its question, plays no part. The path is returned so that a call
// can stand inside read_file(): the file is written during click().
QString create(TMainFormQelevand& w, const QString& path) {
    w.control<QLabel>("LabelNewOutlineProjectName")->setText(path);
    w.control<QPushButton>("ButtonCreateNewProject")->click();
    return path;
}

} // namespace

// The three outlines come from one window, and each starts from the settings the one before left.
// Moving or dropping a step changes what the later comparisons must expect.
TEST(ProjectWizard, SkeletonsOfTheDefaultAndOfChosenProfiles) {
    // Declared before the window and so destroyed after it: the window has this shell for its
    // whole life.
    fronttest::RecordingShell shell;
    auto w = fronttest::start_window();
    w->menuItem("MenuNewProject")->trigger();
    EXPECT_EQ(w->PageControlQelevand->currentWidget(), w->control("TabSheeProjectWizard"));

    // The page as it starts: STANDARD, haplotypic, one sample, WHITESPACE, "?".
    EXPECT_EQ(fronttest::read_file(create(*w, "default.qep")), profile(1, "STANDARD", 0, 1, "WHITESPACE", 0, '?') +
                                                                   samples(1));
    EXPECT_TRUE(qelui::ownEnabled(w->control("ButtonEditProject")));

    // Genotypic recessive DNA of unknown phase, three samples, every section.
    w->control<QComboBox>("ComboBoxDataTypeNewProject")->setCurrentText("DNA");
    // Genotypic data comes first because it enables the panel whose state decides whether the
    // phase and recessive boxes count.
    check(*w, "CheckBoxSetGenotypicData", true);
    EXPECT_TRUE(qelui::ownEnabled(w->control("PanelGenotypicData")));
    check(*w, "CheckBoxSetGamPhase", false);
    check(*w, "CheckBoxSetRecessiveData", true);
    // This one value shows twice in the outline: as NbSamples=3 in the profile and as three sample
    // blocks.
    w->control<QSpinBox>("SpinEditSetNumSamples")->setValue(3);
    w->control<QComboBox>("ComboBoxSetLocusSeparator")->setCurrentText("TAB");
    w->control<QLineEdit>("EditSetMissingData")->setText("-");
    for (const char* section : {"CheckBoxIncludeHaplList", "CheckBoxIncludeDistMatrix", "CheckBoxIncludeGeneticStructure"})
        check(*w, section, true);
    // The boxes add sections at fixed places: haplotype list and distance matrix before the
    // samples, the genetic structure after them.
    EXPECT_EQ(fronttest::read_file(create(*w, "full.qep")),
              profile(3, "DNA", 1, 0, "TAB", 1, '-') + haplotype_list + distance_matrix + samples(3) + structure);

    // Haplotypic data: the boxes of the disabled panel do not count.
    check(*w, "CheckBoxSetGenotypicData", false);
    EXPECT_FALSE(qelui::ownEnabled(w->control("PanelGenotypicData")));
    // Both boxes are held at the opposite of what the file must say. With GenotypicData=0 the
    // outline has GameticPhase=1, RecessiveData=0 and no RecessiveAllele line, so a value taken
    // from the disabled panel would fail the comparison.
    check(*w, "CheckBoxSetGamPhase", false);
    check(*w, "CheckBoxSetRecessiveData", true);
    check(*w, "CheckBoxIncludeDistMatrix", false);
    check(*w, "CheckBoxIncludeGeneticStructure", false);
    // An empty field falls back to '?', in place of the '-' set for the outline before.
    w->control<QLineEdit>("EditSetMissingData")->setText("");
    // DNA, TAB, three samples and the haplotype list carry over from the second outline, as
    // nothing has reset them.
    EXPECT_EQ(fronttest::read_file(create(*w, "haplotypic.qep")),
              profile(3, "DNA", 0, 1, "TAB", 0, '?') + haplotype_list + samples(3));
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

TEST(ProjectWizard, BothReadersReadTheDefaultSkeleton) {
    auto w = fronttest::start_window();
    // The outline is created under its full path and scanned below as plain "outline.qep"; both
    // name the same file as long as the current folder does not change.
    const std::string text = fronttest::read_file(create(*w, QDir::currentPath() + "/outline.qep"));

    ProjectSummary summary;
    // Starts at 0 so that the 1 expected below can only come from the scan.
    int phase = 0;
    ASSERT_TRUE(scan_project_file(my_string("outline.qep"), summary, phase));
    // An ASSERT, because the next line reads element 0 and must not run on an empty list.
    ASSERT_EQ(summary.sample_names.count, 1);
    EXPECT_STREQ(summary.sample_names[0].c_str(), "Name of Population number 1");
    EXPECT_EQ(summary.data_type, FRONT_STANDARD);
    EXPECT_EQ(phase, 1);

    // The engine's reader is given the text already read, where the scan above opens the file by
    // name.
    project_fixture::ReadProject engine(text);
    ASSERT_EQ(engine.result, 1) << engine.log.text();
    ASSERT_EQ(engine.project.samples->samples.count, 1);
    EXPECT_STREQ(engine.project.samples->samples.table[0]->name.c_str(), "Name of Population number 1");
    // Only the word "ERROR" is ruled out here; other remarks in the log would pass.
    EXPECT_EQ(engine.log.text().find("ERROR"), std::string::npos) << engine.log.text();
}

TEST(ProjectWizard, AFailedWriteIsReportedAndLeavesEditProjectDisabled) {
    fronttest::ScriptedShell shell;
    auto w = fronttest::start_window();
    auto* edit = w->control("ButtonEditProject");
    EXPECT_FALSE(qelui::ownEnabled(edit));

    // The + binds tighter than <<, so the whole path is queued as a single answer.
    shell.answers << QDir::currentPath() + "/chosen.qep";
    w->control<QPushButton>("ButtonBrowseProjectOutlineName")->click();
    // Comparing the whole list also proves that exactly one dialog has been opened so far.
    EXPECT_EQ(shell.titles, QStringList{"Name project outline as ..."});
    EXPECT_EQ(w->control<QLabel>("LabelNewOutlineProjectName")->text(), QDir::currentPath() + "/chosen.qep");
    w->control<QPushButton>("ButtonCreateNewProject")->click();
    EXPECT_TRUE(qelui::ownEnabled(edit));

    // A folder that does not exist: nothing written, said so, and nothing to edit.
    create(*w, QDir::currentPath() + "/no such folder/x.qep");
    // The missing folder must not be created on the way either, or the write would have succeeded.
    EXPECT_FALSE(QFile::exists("no such folder/x.qep"));
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].contains("no such folder/x.qep")) << shell.messages[0].toStdString();
    // The good write above had enabled the button, so the failed one must actively disable it
    // again.
    EXPECT_FALSE(qelui::ownEnabled(edit));

    // A cancelled dialog keeps the name.
    w->control<QPushButton>("ButtonBrowseProjectOutlineName")->click();
    // The one scripted answer was used up by the first browse, so this dialog returns no name. The
    // label still holds the path whose write failed.
    EXPECT_EQ(w->control<QLabel>("LabelNewOutlineProjectName")->text(), QDir::currentPath() + "/no such folder/x.qep");
}

// A name typed without ".qep" gets it, so that the outline is a project the
// window opens; when the name so made is taken, the user is asked first.
TEST(ProjectWizard, ANameTypedWithoutTheExtensionGetsIt) {
    fronttest::ScriptedShell shell;
    auto w = fronttest::start_window();
    auto* label = w->control<QLabel>("LabelNewOutlineProjectName");
    const QString here = QDir::currentPath() + "/";
    // "run.v2" is the telling case: it has a dot, yet still gets ".qep", so the test must be for
    // that extension and not for just having one. "kept.qep" must not become "kept.qep.qep".
    const struct {
        const char* typed;
        const char* named;
    } cases[] = {{"fresh", "fresh.qep"}, {"run.v2", "run.v2.qep"}, {"kept.qep", "kept.qep"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        shell.answers << here + c.typed;
        w->control<QPushButton>("ButtonBrowseProjectOutlineName")->click();
        EXPECT_EQ(label->text(), here + c.named);
    }
    // Browsing only sets the label, so this click writes the last name of the loop, "kept.qep",
    // and neither of the other two.
    w->control<QPushButton>("ButtonCreateNewProject")->click();
    EXPECT_TRUE(w->OpenFileByName(here + "kept.qep"));

    // "fresh.qep" exists now: Yes takes it.
    fronttest::write_file(here + "fresh.qep", "mine\n");
    shell.answers << here + "fresh";
    shell.replies << true;
    w->control<QPushButton>("ButtonBrowseProjectOutlineName")->click();
    // The list of questions is never cleared in this test, so a count of 1 also shows that the
    // three free names and the first write asked nothing.
    ASSERT_EQ(shell.questions.size(), 1);
    EXPECT_TRUE(shell.questions[0].contains(here + "fresh.qep")) << shell.questions[0].toStdString();
    EXPECT_EQ(label->text(), here + "fresh.qep");
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
}

// Nothing is written over a file the user did not agree to replace: after
// No to an existing name no name is kept and CREATE PROJECT writes nothing
// until a new name is chosen; CREATE PROJECT again over the outline it wrote
// (which the user may have edited since) asks first. A name just chosen was
// agreed to in the dialog, which asks about an existing file itself.
TEST(ProjectWizard, NoFileIsReplacedWithoutTheUsersYes) {
    fronttest::ScriptedShell shell;
    auto w = fronttest::start_window();
    auto* label = w->control<QLabel>("LabelNewOutlineProjectName");
    auto* edit = w->control("ButtonEditProject");
    const QString here = QDir::currentPath() + "/";
    shell.answers << here + "kept.qep";
    w->control<QPushButton>("ButtonBrowseProjectOutlineName")->click();
    w->control<QPushButton>("ButtonCreateNewProject")->click();
    ASSERT_TRUE(QFile::exists(here + "kept.qep"));
    EXPECT_TRUE(shell.questions.isEmpty());
    // The text serves as a marker: as long as it reads back unchanged, the wizard has not written
    // over the file.
    fronttest::write_file(here + "kept.qep", "edited by the user\n");
    fronttest::write_file(here + "taken.qep", "someone's project\n");

    // No to the name typed without its extension.
    shell.answers << here + "taken";
    // No reply is queued here, and the checks below show that this counts as a No.
    w->control<QPushButton>("ButtonBrowseProjectOutlineName")->click();
    ASSERT_EQ(shell.questions.size(), 1);
    // A null QString equals an empty one, so this holds for a label that was cleared.
    EXPECT_EQ(label->text(), QString());
    EXPECT_FALSE(qelui::ownEnabled(edit));
    // Two clicks, to show that the first refusal does not open the way for the second. Each gives
    // one message, hence the two expected below.
    for (int click = 0; click < 2; ++click)
        w->control<QPushButton>("ButtonCreateNewProject")->click();
    EXPECT_EQ(fronttest::read_file(here + "taken.qep"), "someone's project\n");
    EXPECT_EQ(fronttest::read_file(here + "kept.qep"), "edited by the user\n");
    EXPECT_EQ(shell.messages.size(), 2) << shell.messages.join('\n').toStdString();

    // CREATE PROJECT over an existing outline: No keeps it, Yes replaces it.
    shell.answers << here + "kept.qep";
    w->control<QPushButton>("ButtonBrowseProjectOutlineName")->click();
    // Drops the question about "taken.qep", so that the counts from here on start at 0.
    shell.questions.clear();
    w->control<QPushButton>("ButtonCreateNewProject")->click();
    EXPECT_TRUE(shell.questions.isEmpty());
    // The click just before replaced the file without asking, as its name was freshly chosen. The
    // marker is put back so that the next two clicks can be told apart by the file's content.
    fronttest::write_file(here + "kept.qep", "edited by the user\n");
    shell.replies << false;
    w->control<QPushButton>("ButtonCreateNewProject")->click();
    ASSERT_EQ(shell.questions.size(), 1);
    EXPECT_TRUE(shell.questions[0].contains(here + "kept.qep")) << shell.questions[0].toStdString();
    EXPECT_EQ(fronttest::read_file(here + "kept.qep"), "edited by the user\n");
    shell.replies << true;
    w->control<QPushButton>("ButtonCreateNewProject")->click();
    // The count runs on from the refused click: one question for the No and one for the Yes.
    EXPECT_EQ(shell.questions.size(), 2);
    // The marker text has no "[Profile]", so finding it proves that the outline was written anew.
    EXPECT_NE(fronttest::read_file(here + "kept.qep").find("[Profile]"), std::string::npos);
    EXPECT_TRUE(qelui::ownEnabled(edit));
}
