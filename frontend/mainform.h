// The main window of WinQel35: its pages, tool bar, menus and status line,
// the state of the open file, and the one engine settings object that every
// page reads and writes. Its operations live in one source per concern:
//   mainform.cpp            construction, tabs, about box
//   opening.cpp             opening projects and batches, the recent list
//   computation.cpp         Start, Pause, Stop, the timer, the external run
//   run_file.cpp            qel_run.txt
//   configuration.cpp       Qelevand.ini
//   project_properties.cpp  the project's profile, trees and batch tree
//   settings_tree.cpp       the settings tree, its panes and marks
//   settings_load.cpp       a settings file into the controls
//   settings_save.cpp       the controls into settings files
//   pane_handlers.cpp       the settings panes' handlers and option mirrors
//   batch_summaries.cpp     the batch results to summarize (glbstreams.txt)
//   sumstats_page.cpp       the summary-statistics page
//   new_project_wizard.cpp  the project wizard's skeletons
//   structure_editor.cpp    regrouping samples and rewriting the structure
//   file_commands.cpp       close, view, help, the shell and R graphics
//   unphased_dialog.cpp     the unphased-data dialog and phase-file generation
//   translation_page.cpp    the Import data page and its translations
#pragma once

#include <QDialog>
#include <initializer_list>
#include <vector>
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "platform/qel_widgets.h"
#include "project_reader.h"
#include "settings/settings.h"

class QAction;
class QProcess;
class TQelecore;
class TFormHandlingUnphasedData;
class QMenu;
class QKeyEvent;
class QProgressBar;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTimer;
namespace binding {
struct Row;
}
class QCloseEvent;
class QTreeWidgetItem;

class TAboutBox : public QDialog {
  public:
    explicit TAboutBox(QWidget* parent = nullptr);
    void OKButtonClick() { accept(); }
};

class TMainFormQelevand : public QMainWindow {
  public:
    explicit TMainFormQelevand(QWidget* parent = nullptr);
    ~TMainFormQelevand() override;

    static constexpr const char* application_title = "Qelevand 3.5.0.1";
    // What the configuration page's labels show where no helper program is
    // chosen; none of them is a path.
    static constexpr const char* no_text_editor = "No text editor selected";
    static constexpr const char* no_rcmd = "Path to program Rcmd not selected";
    static constexpr const char* no_web_browser = "No web browser selected";

    // A control of the pages by its name; a missing name is a programming
    // error and ends the program.
    QWidget* control(const QString& name) const;
    template <class T> T* control(const QString& name) const;
    QAction* menuItem(const QString& name) const;

    // Shows or hides a tab sheet, brings one to the front.
    void setTabShown(QWidget* sheet, bool shown);
    bool tabShown(QWidget* sheet) const;
    void bringToFront(QWidget* sheet);

    // Opening projects and batches (opening.cpp). The openers return false
    // when the file could not be read (the message is shown, no file is open).
    void ToolButtonOpenClick();
    bool OpenFileByName(const QString& path);
    bool OpenProjectFile();
    bool OpenCurrentFile();
    void RecentProjectClick(QAction* item);
    void ReadBatchProjectList();
    void ReadRecentProjects();
    void WriteRecentProjects();
    void BuildRecentProjectsMenu();
    static void ToForwardSlashes(QString& path);
    // Whether a path names a batch: its file name (never a folder) holds ".qeb".
    static bool IsBatchName(const QString& path);
    // The path with its file name's extension replaced, or appended when the
    // name has none; a dot in a folder name is no extension.
    static QString WithExtension(const QString& path, const QString& extension);

    // Computations (computation.cpp, run_file.cpp). WriteRunFile returns
    // false, with a message shown, when the run file cannot be written or a
    // path it would carry holds a line break.
    void StartComputations();
    void PauseComputations();
    void StopComputations();
    void TimerQelevandTimer();
    bool WriteRunFile();
    // Ends a running or paused worker and joins it; the window's end calls it.
    void EndComputations();

    // Configuration file. WriteConfiguration returns false, with a message
    // shown, when the file cannot be written; the previous file then stays.
    void ReadConfiguration();
    bool WriteConfiguration();

    // Project reader, properties and trees.
    bool ReadProjectFile();
    void ShowProjectProperties();
    void BuildProjectTree();
    void BuildBatchTree();
    void TreeViewProjectGetSelectedIndex(QTreeWidgetItem* node);

    // Settings tree and panes.
    void BuildSettingsTree();
    void TreeViewSettingsGetSelectedIndex(QTreeWidgetItem* node);
    void RefreshSettingsMarks();
    void MarkCalculationSettingsNode();
    void MarkGeneticStructureNode();
    void MarkLinkageDisequilibriumNode();
    void EnableBatchSummaryBoxes();
    void showPane(const QString& node_text, QWidget* pane);
    QWidget* currentPane() const;
    // "AMOVA: Number of permutations": the pane or tab and the label by which
    // a user finds the named control.
    QString controlDescription(const QString& name) const;
    QTreeWidgetItem* settingsNode(const QString& text) const;
    void markNode(const QString& text, bool marked);
    bool nodeMarked(const QString& text) const;

    // Navigation commands (View > Settings and the link labels).
    void MenuGeneralSettingsClick();
    void MenuMolecularDiversityClick();
    void MenuNeutralityTestsClick();
    void MenuMismatchDistributionClick();
    void MenuAMOVAClick();
    void MenuPopulationComparisonsClick();
    void MenuPopulationDifferentiationClick();
    void MenuSelectedLociDetectionClick();
    void MenuHaplotypeInferenceClick();
    void MenuHWETestClick();
    void MenuLDTestClick();
    void MenuMantelTestClick();
    void MenuGenotypeAssignementClick();
    void LabelEMAlgorithmPaneClick();
    void LabelZWBAlgorithmPaneClick();
    void MenuProjectInformationClick();
    void MenuAboutQelevandClick();

    // Settings into the controls.
    void LoadSettingsFile(const QString& path);
    void SettingsToControls();
    void ShowDefaultsInEveryEdit();

    // The controls into the settings object and settings files. Both check
    // every control first: on a bad value a message names the control, the
    // settings object is left as it was and false is returned.
    bool ControlsToSettings();
    bool SaveSettingsFile(const QString& name);
    void AssociatedSettingsName();

    // File commands of the settings, Reset, and the save at closing.
    void MenuSaveSettingsClick();
    void MenuSaveSettingsAsClick();
    void BitBtnSaveSettingsClick();
    void MenuLoadSettingsClick();
    void BitBtnLoadSetingsClick();
    void ResetSettings();
    void BitBtnResetSettingsClick();
    void FormClose();

    // Handlers of the settings panes (pane_handlers.cpp).
    void CheckBoxStandardDivIndicesClick();
    void CheckBoxMolDivIndicesClick();
    void CheckBoxMismatchDistributionClick();
    void CheckBoxSpatialExpansionClick();
    void CheckBoxEstHaplFreqHaplDataClick();
    void CheckBoxSearchSharedHaplClick();
    void CheckBoxUseEMAlgorithmClick();
    void CheckBoxUseZWBAlgorithmClick();
    void CheckBoxEstSDWithBootstrapClick();
    void CheckBoxEMZipperClick();
    void CheckBoxCompMantelTestClick();
    void CheckBoxLinkageDiseqHaplotClick();
    void CheckBoxLinkageDiseqGenotClick();
    void CheckBoxComputeDPrimeClick();
    void CheckBoxWriteLDHistFileHaplotClick();
    void CheckBoxWriteLDHistFileGenotClick();
    void CheckBoxHWTestClick();
    void CheckBoxTajimaDClick();
    void CheckBoxFuFSClick();
    void CheckBoxEwensWattersonClick();
    void CheckBoxChakrabortyTestClick();
    void CheckBoxAMOVAClick();
    void CheckBoxLocusByLocusAMOVAClick();
    void CheckBoxIncludeIndividualLevelClick();
    void CheckBoxCompPairwiseDiffsClick();
    void CheckBoxPairwiseFSTClick();
    void CheckBoxDeltaMuSqrClick();
    void CheckBoxExactTestPopDiffClick();
    void CheckBoxHistoPopDiffClick();
    void CheckBoxGenotypeAssignmentClick();
    void CheckBoxDetectSelectedLociClick();
    void CheckBoxUseHierarchicalIslandModelClick();
    void CheckBoxUseSimFileClick();
    void CheckBoxOutputFilesClick();
    void RadioButtonHaplDefOriginalPolymControlClick();
    void RadioButtonHaplDefDistMatPolymControlClick();
    void RadioButtonHaplDefDistMatHaplFreqlClick();
    void RadioButtonHaplDefOriginalHaplFreqClick();
    void RadioButtonWholeHaploHWEClick();
    void RadioButtonBothHWEClick();
    void ComboBoxDistChoiceAMOVAChange();
    void ComboBoxDistChoicePopCompChange();
    // A distance or gamma value chosen on one of the AMOVA, population-
    // comparison and selection-detection panes shows on the two others.
    void ComboBoxStandardDistAMOVAChange() { distanceListChange(FRONT_STANDARD, 1); }
    void ComboBoxDNADistAMOVAChange() { distanceListChange(FRONT_DNA, 1); }
    void ComboBoxRFLPDistAMOVAChange() { distanceListChange(FRONT_RFLP, 1); }
    void ComboBoxMIcrosatDistAMOVAChange() { distanceListChange(FRONT_MICROSAT, 1); }
    void EditGammaAValAMOVAChange() { gammaEditChange("EditGammaAValAMOVA"); }
    void ComboBoxStandardDistPopCompChange() { distanceListChange(FRONT_STANDARD, 2); }
    void ComboBoxDNADistPopCompChange() { distanceListChange(FRONT_DNA, 2); }
    void ComboBoxRFLPDistPopCompChange() { distanceListChange(FRONT_RFLP, 2); }
    void ComboBoxMicrosatDistPopCompChange() { distanceListChange(FRONT_MICROSAT, 2); }
    void EditGammaAValPopCompChange() { gammaEditChange("EditGammaAValPopComp"); }
    void ComboBoxStandardDistPopDetSelChange() { distanceListChange(FRONT_STANDARD, 3); }
    void ComboBoxDNADistPopDetSelChange() { distanceListChange(FRONT_DNA, 3); }
    void ComboBoxRFLPDistPopDetSelChange() { distanceListChange(FRONT_RFLP, 3); }
    void ComboBoxMicrosatDistPopDetSelChange() { distanceListChange(FRONT_MICROSAT, 3); }
    void EditGammaAValPopDetSelChange() { gammaEditChange("EditGammaAValDetSel"); }
    void ButtonBrowseSimFileClick();
    // Option mirrors and the helper programs.
    void CheckBoxAppendResultsClick();
    void MenuAppendResultsClick();
    void CheckBoxKeepAMOVANullDistribClick();
    void MenuKeepAmovaNullDistributionsClick();
    void CheckBoxSumStatGroupLevelClick();
    void MenuComputeStatisticsAtGroupLevelClick();
    void CheckBox64bitComputationCheck();
    void Menu64bitClick();
    void CheckBoxXMLOutputClick();
    void MenuXMLOutputClick();
    void CheckBoxUseAssociatedSettingsClick();
    void MenuUseAssociatedSettingsClick();
    void CheckBoxHandlingUnknownGamPhaseClick();
    void MenuHandlingUnknownGamPhaseClick();
    void ButtonBrowseTextEditorClick();
    void ButtonBrowseWebBrowserClick();

    // glbstreams.txt, the batch summaries chosen, for a batch run; for any
    // other run (batch_run false) a file that names no batch and chooses
    // nothing. False when it cannot be written.
    bool WriteBatchSummarySelection(bool batch_run = true);
    // The keys of the batch summaries chosen, in the order of the file.
    std::vector<const char*> chosenBatchSummaries() const;
    void ReadBatchSummarySelection();
    // 1 when some line of the file holds the text (case-sensitive); 0 for an
    // empty text or a file that cannot be opened.
    static bool FileContainsText(const char* file_name, const char* text);
    void TabSheetBatchShow();
    void ButtonTestWriteBatchSettingsClick();
    void RadioButtonUseInterfaceSettingsClick();
    void RadioButtonUseAssociatedSettingsClick();

    // ssdefs.txt beside the current file; false when it cannot be written.
    bool WriteSumStatDefinitions();

    // Project wizard (new_project_wizard.cpp).
    void MenuNewProjectClick();
    void ButtonBrowseProjectOutlineNameClick();
    void CheckBoxSetGenotypicDataClick();
    void ButtonCreateNewProjectClick();
    void ButtonEditProjectClick();

    // Structure editor (structure_editor.cpp). The edit handler may change
    // the typed caption S; the list then shows S.
    void ListViewStructureEditorEdited(QTreeWidgetItem* item, QString& S);
    void ListViewStructureEditorItemClick() {}
    void ButtonUpdateProjectClick();

    // Import data page (translation_page.cpp).
    void ButtonBrowseSourceFileClick();
    void ComboBoxFormatSourceFileChange();
    void ComboBoxFormatTargetFileChange();
    void ButtonBrowseAMOVADistMatrixClick();
    void BitBtnTranslateClick();

    // Summary-statistics page (sumstats_page.cpp).
    void HandleKeyUp(int key, Qt::KeyboardModifiers shift);
    void CheckBoxSumStatClick();
    void ButtonReadSumStatFileClick();
    void ButtonWriteSumStatDefClick();

    // File commands, shell hand-over and R graphics (file_commands.cpp).
    // Documents open in the desktop's program for them; programs start with
    // an argument vector. Both report what cannot be opened or started.
    bool OpenDocument(const QString& document);
    bool RunProgram(const QString& program, const QStringList& arguments);
    void ToolButtonCloseClick();
    void ToolButtonViewProjectClick();
    void ToolButtonResultsClick();
    void ViewLogFile();
    void MenuButtonTextClick();
    void ExitQelevand();
    void MenuPDFHelpClick();
    void MenuQelevandWebSiteClick();
    void LabelQelevandWebSiteKSTLClick();
    void QelevandDiscussionForum1Click();
    void MenuRprojectwebsiteClick();
    void ButtonRPackageClick();
    void ToolButtonRprocessClick();
    // The R program of the last graphics request while it runs; its end is
    // shown in the status bar.
    QProcess* RProcess = nullptr;

    // The program directory of the side files (ends with a slash) and the
    // directory of the program itself.
    QString ProgramDir;
    QString ExecutableDir;
    QString QelecorePath, RunFilePath, DefaultSettingsPath, ConfigurationPath, RecentProjectsPath,
        BatchStreamsPath, TreeSnapshotPath, TempTreeSnapshotPath;

    QString CurrentFile;
    // A project or batch is open: its reading succeeded and it was not
    // closed since (Close keeps the current file's path).
    bool FileOpen = false;
    bool BatchMode = false;
    bool ReadingBatchMember = false;
    QString AssociatedSettingsFile, CurrentSettingsFile, ResultFileName, LogFileName;
    QString TextEditorPath, RcmdPath, SimFileName, WebBrowserPath;

    ProjectSummary Summary;
    StringVector BatchProjects;
    QStringList RecentProjects;
    static constexpr int max_recent_projects = 10;

    settings Settings;
    // The run file's mode (1 translate, 2 associated settings, 3 a specified
    // settings file, 4 interface settings).
    enum { run_translate = 1, run_associated_settings = 2, run_specified_settings = 3, run_interface_settings = 4 };
    int RunMode = run_interface_settings;
    int IdleTickCount = 0;
    // Set while an in-process run fills the summary-statistics table: the
    // SumStats page then leaves the table alone.
    bool RunFlag = false;
    bool PhaseFileGeneration = false;
    // The in-process run's worker (none while idle) and the external engine's
    // process, kept until it ends.
    TQelecore* WorkerThread = nullptr;
    QProcess* ExternalRun = nullptr;
    // The run of qelecore64 is held (Pause), was asked to stop (Stop, or
    // Exit), or was ended by the window when it did not stop within
    // ExternalStopGraceMs of the request.
    bool ExternalPaused = false, ExternalStopAsked = false, ExternalEnded = false;
    int ExternalStopGraceMs = 10000;
    // Exit was asked for while a run went on: the window closes once the
    // run, told to stop, has ended.
    bool ExitAfterStop = false;
    // The result document as the run found it when it started (size and
    // time, empty when there was none), to tell whether the run wrote it.
    QString DocumentBeforeRun;
    // The end of the last run in the status line, kept there until the
    // next action, and the log it names, which View Log file then opens.
    QString KeptStatus, KeptLog;
    // The file a translation writes and the translator's log, beside the
    // file translated.
    QString TranslationTarget, TranslationLog;
    // qelecore64's batch: its projects' logs as the run found them, and the
    // project it is at (-1 before the first).
    QStringList BatchLogStamps;
    int ExternalBatchProject = -1;
    // The word on XML results in browsers has been shown in a message.
    bool XmlNoteShown = false;
    // CREATE PROJECT may write over the file named: the user chose the name
    // (the save dialog asks about an existing file) and nothing was written
    // since.
    bool OutlineNameAgreed = false;
    // Where the batch summaries of the run go (the working directory of its
    // engine); empty when none is chosen.
    QString SummaryFolder;
    QString StartCaption{QStringLiteral("Start")}, ResumeCaption{QStringLiteral("Resume")};

    // The designed settings tree in its text form: kept here so that an
    // unwritable snapshot file cannot stop an open.
    QString DesignedTreeText;
    // Positions of the named settings nodes, recorded by BuildSettingsTree.
    QHash<QString, int> SettingsNodeIndex;

    QTabWidget* PageControlQelevand = nullptr;
    QStackedWidget* SettingsPanes = nullptr;
    QStatusBar* StatusBarQelevand = nullptr;
    QProgressBar* ProgressBarComputations = nullptr;
    QTimer* TimerQelevand = nullptr;
    QMenu* MenuRecentProjects = nullptr;
    TAboutBox* AboutBox = nullptr;
    // Made at start-up by the program, or on its first showing.
    TFormHandlingUnphasedData* FormHandlingUnphasedData = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    // The phase-file generation starts its run as Start does.
    friend class TFormHandlingUnphasedData;
    void startWorker(bool lower_priority);
    // While a run goes on (running or paused, in the window or in
    // qelecore64) the open file stays: true, with a message naming the
    // refused action.
    bool refusedWhileRunning(const char* action);

    // Small helpers of the pane handlers.
    bool isChecked(const char* name) const;
    void enableControl(const char* name, bool on);
    void checkControl(const char* name, bool on);
    void markGroups(int groups);
    void markWithPartner(const char* node, bool on, const char* partner, int groups);
    void tajimaOrFuClick(const char* box, const char* other);
    void pairwiseClick(const char* box, const char* other, std::initializer_list<const char*> own);
    void distanceChoiceChange(const char* changed, bool compute_allowed);
    // Both structure panes show the one choice of distances.
    void showDistanceChoice(int item);
    void distanceListChange(int data_type, int pane);
    void gammaEditChange(const char* changed);
    void optionBoxClick(const char* box, const char* item);
    void optionMenuClick(const char* box, const char* item);
    QString chosenSettingsFile() const;
    void connectPaneHandlers();

    // Each page's own handlers are wired by its source.
    void connectProjectWizard();
    void connectStructureEditor();
    void connectSumStatsPage();
    void connectFileCommands();
    void connectImportPage();
    void proposeTargetName();
    void buildMenus();
    void buildToolBar(QWidget* host);
    void buildPages();
    void addTab(const char* name, const char* caption, const char* hint, const char* layout);
    void connectNavigation();
    void writeRunMode(int mode);
    void copyResultPageResources();
    void fillRecentProjectsMenu();
    void setFileCaption();
    void deriveResultNames();
    bool readOrRefuse();
    bool reopenCurrentFile();
    void loadChosenSettings();
    void moveToFrontOfRecent(int position);
    void showFileTabsAndCommands();
    void showNoFileState();
    void showNumber(const binding::Row& row, double value);
    void loadSettingsOfCurrentFile();
    void showUnphasedDialogIfAsked();
    void showComputationState();
    bool writeHandOverFiles(bool external);
    // glbstreams.txt for the run about to start (the batch's choice for a
    // batch run, none for any other) and where its summaries will be;
    // false, with a message, when it cannot be written.
    bool handOverBatchSummaries(bool batch_run, bool external);
    // The end of a run in the status line, kept until the next action, with
    // the log it names (none: View Log file opens the project's).
    void keepStatus(const QString& status, const QString& log = QString());
    void dropKeptStatus();
    // View Log file serves the open file's log or the log the status names.
    void showViewLogState();
    // The end of a single project's run: where its results are, the result
    // document opened when the run wrote it, the log offered when not.
    void reportProjectRunEnd(const QString& status);
    // Opens the project's result document in the chosen web browser, else
    // in the desktop's program for it; an XML result gets its note.
    void openResult();
    QString xmlResultNote();
    // Whether a run goes on when the window is to close: the user is asked
    // whether to stop it and exit, and the window closes once it has ended.
    bool runGoesOnAtExit();
    void resumeExternalRun();
    void stopExternalRun();
    void endExternalRun(int code, bool crashed);
    void closeCutRun(const QString& how);
    // The status at the end of a run, with where its batch summaries went.
    QString withSummaryFolder(const QString& status) const;
    void startExternalRun();
    void tellEngineCannotStart(const QString& why);
    void endOfRun();
    void showProgress();
    void showBatchProgress(const QString& current, int done_projects);
    void showBatchEnd();
    QString batchProject(int i) const;
    static QString logOfProject(const QString& project);
    void startFollowingExternalBatch();
    void followExternalBatch();
    void showNavigationPane(const QString& node_text, QWidget* pane);

    QHash<QString, QWidget*> controls_;
    QHash<QString, QAction*> menu_items_;
};

template <class T> T* TMainFormQelevand::control(const QString& name) const {
    T* typed = qobject_cast<T*>(control(name));
    if (!typed) qFatal("control %s has another kind", qPrintable(name));
    return typed;
}

// The main window of the running program (the worker thread and the engine's
// progress call look it up here); nullptr outside the program's lifetime.
extern TMainFormQelevand* MainFormQelevand;
