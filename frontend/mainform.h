// The main window of WinQel35: its pages, tool bar, menus and status line,
// the state of the open file, and the one engine settings object that every
// page reads and writes. Its operations live in one source per concern:
//   mainform.cpp            construction, tabs, opening a file, about box
//   configuration.cpp       Qelevand.ini
//   project_properties.cpp  the project's profile, trees and batch tree
//   settings_tree.cpp       the settings tree, its panes and marks
//   settings_load.cpp       a settings file into the controls
//   settings_save.cpp       the controls into settings files
//   batch_summaries.cpp     the batch results to summarize (glbstreams.txt)
//   sumstats_page.cpp       the summary-statistics page
//   new_project_wizard.cpp  the project wizard's skeletons
//   structure_editor.cpp    regrouping samples and rewriting the structure
//   file_commands.cpp       close, view, help, the shell and R graphics
#pragma once

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "platform/qel_widgets.h"
#include "project_reader.h"
#include "settings/settings.h"

class QAction;
class QMenu;
class QKeyEvent;
class QProcess;
class QProgressBar;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidgetItem;

class TAboutBox : public QDialog {
  public:
    explicit TAboutBox(QWidget* parent = nullptr);
    void OKButtonClick() { accept(); }
};

// The dialog for genotypic data of unknown phase; its contents come later.
class TFormHandlingUnphasedData : public QDialog {
  public:
    explicit TFormHandlingUnphasedData(QWidget* parent = nullptr);
};

class TMainFormQelevand : public QMainWindow {
  public:
    explicit TMainFormQelevand(QWidget* parent = nullptr);
    ~TMainFormQelevand() override;

    static constexpr const char* application_title = "Qelevand 3.5.0.1";

    // A control of the pages by its name; a missing name is a programming
    // error and ends the program.
    QWidget* control(const QString& name) const;
    template <class T> T* control(const QString& name) const;
    QAction* menuItem(const QString& name) const;

    // Shows or hides a tab sheet, brings one to the front.
    void setTabShown(QWidget* sheet, bool shown);
    bool tabShown(QWidget* sheet) const;
    void bringToFront(QWidget* sheet);

    // Opening (the least of it: read, show, rebuild the tree, load, mark).
    bool OpenFileByName(const QString& path);
    void ReadBatchProjectList();
    void ReadRecentProjects();
    void BuildRecentProjectsMenu();

    // Configuration file.
    void ReadConfiguration();
    void WriteConfiguration();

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
    void EnableBatchSummaryBoxes() {}
    void showPane(const QString& node_text, QWidget* pane);
    QWidget* currentPane() const;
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

    // The controls into the settings object and settings files. Both check
    // every control first: on a bad value a message names the control, the
    // settings object is left as it was and false is returned.
    bool ControlsToSettings();
    bool SaveSettingsFile(const QString& name);
    void AssociatedSettingsName();

    // glbstreams.txt, the batch summaries chosen; false when it cannot be written.
    bool WriteBatchSummarySelection();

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
    void TabSheetBatchShow();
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
    bool BatchMode = false;
    bool ReadingBatchMember = false;
    QString AssociatedSettingsFile, CurrentSettingsFile, ResultFileName, LogFileName;
    QString TextEditorPath, RcmdPath;

    ProjectSummary Summary;
    StringVector BatchProjects;
    QStringList RecentProjects;
    static constexpr int max_recent_projects = 10;

    settings Settings;
    QString RunMode;
    int TimerTicks = 0;
    // Set while an in-process run fills the summary-statistics table: the
    // SumStats page then leaves the table alone.
    bool RunFlag = false;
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

  protected:
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    // Each page's own handlers are wired by its source.
    void connectProjectWizard();
    void connectStructureEditor();
    void connectSumStatsPage();
    void connectFileCommands();
    void buildMenus();
    void buildToolBar(QWidget* host);
    void buildPages();
    void addTab(const char* name, const char* caption, const char* hint, const char* layout);
    void connectNavigation();
    void writeRunMode(const QString& mode);
    void copyResultPageResources();
    void fillRecentProjectsMenu();
    void setFileCaption();
    void deriveResultNames();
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
