// Opening projects and batches, and the recent-projects list with its file
// recent_pro.txt and its submenu.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include <fstream>
#include <string>

#include "mainform.h"
#include "qelecore_thread.h"
#include "platform/qel_shell.h"
#include "platform/qel_widgets.h"
#include "settings/html_out.h"
#include "unphased_dialog.h"

namespace {

// One line of a side file without its line end; a line written on Windows
// ends in a carriage return that belongs to no path.
bool read_plain_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

} // namespace

void TMainFormQelevand::ToForwardSlashes(QString& path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool TMainFormQelevand::IsBatchName(const QString& path) {
    QString name = path;
    ToForwardSlashes(name);
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).contains(QStringLiteral(".qeb"));
}

void TMainFormQelevand::setFileCaption() {
    setWindowTitle(QString::fromLatin1(application_title) + QStringLiteral(" [") + CurrentFile +
                   QStringLiteral("]"));
}

void TMainFormQelevand::deriveResultNames() {
    my_string path(CurrentFile.toLocal8Bit().constData());
    ResultFileName = QString::fromLocal8Bit(buildQelevandResultFileName(path).c_str());
    LogFileName = QString::fromLocal8Bit(buildQelevandLogFileName(path).c_str());
}

// Reads the current file with the project reader; a file it refuses leaves
// no file open.
bool TMainFormQelevand::readOrRefuse() {
    if (ReadProjectFile()) return true;
    qelui::shell().message(this, QString::fromLatin1(application_title),
                           QStringLiteral("Cannot open file ") + CurrentFile);
    setWindowTitle(QString::fromLatin1(application_title));
    CurrentFile.clear();
    showNoFileState();
    return false;
}

bool TMainFormQelevand::OpenFileByName(const QString& path) {
    dropKeptStatus();
    CurrentFile = path;
    if (!OpenProjectFile()) return false;
    ShowProjectProperties();
    // The tree is built again for the phase the properties have just shown,
    // and marked again.
    showFileTabsAndCommands();
    RefreshSettingsMarks();
    if (!BatchMode) AssociatedSettingsName();
    return true;
}

bool TMainFormQelevand::refusedWhileRunning(const char* action) {
    if (!WorkerThread && !ExternalRun) return false;
    qelui::shell().message(this, QString::fromLatin1(application_title),
                           QStringLiteral("A computation is running or paused: stop it and let it end before %1.")
                               .arg(QString::fromLatin1(action)));
    return true;
}

void TMainFormQelevand::ToolButtonOpenClick() {
    if (refusedWhileRunning("opening another file")) return;
    SaveSettingsFile(QString());
    BatchMode = false;
    ReadingBatchMember = false;
    // The first filter, which the dialog starts with, shows both kinds.
    const QString path = qelui::shell().openFileName(
        this, QStringLiteral("Open Qelevand project or batch file"),
        QStringLiteral("Qelevand project or batch files (*.qep *.qeb);;Qelevand project files (*.qep);;"
                       "Qelevand batch files (*.qeb)"));
    if (path.isEmpty()) return;
    CurrentFile = path;
    BatchMode = IsBatchName(CurrentFile);
    OpenFileByName(CurrentFile);
}

bool TMainFormQelevand::OpenProjectFile() {
    // The previous file's settings reach their own file first.
    SaveSettingsFile(QString());
    BatchMode = IsBatchName(CurrentFile);
    if (!BatchMode) setTabShown(control(QStringLiteral("TabSheetBatch")), false);
    ReadingBatchMember = false;
    ToForwardSlashes(CurrentFile);
    deriveResultNames();
    // Every load and save below concerns the new file's settings.
    AssociatedSettingsName();
    setFileCaption();

    if (RecentProjects.contains(CurrentFile)) {
        // The settings were saved above, under the previous file's name.
        if (!reopenCurrentFile()) return false;
    } else {
        if (!readOrRefuse()) return false;
        RecentProjects.prepend(CurrentFile);
        WriteRecentProjects();
        BuildRecentProjectsMenu();
        loadChosenSettings();
        if (BatchMode) ReadBatchProjectList();
        showFileTabsAndCommands();
    }
    if (!BatchMode) showUnphasedDialogIfAsked();
    loadSettingsOfCurrentFile();
    return true;
}

bool TMainFormQelevand::OpenCurrentFile() {
    SaveSettingsFile(QString());
    return reopenCurrentFile();
}

bool TMainFormQelevand::reopenCurrentFile() {
    if (!readOrRefuse()) return false;
    setFileCaption();
    moveToFrontOfRecent(RecentProjects.indexOf(CurrentFile));
    if (BatchMode) ReadBatchProjectList();
    ShowProjectProperties();
    showFileTabsAndCommands();
    if (!BatchMode) deriveResultNames();
    loadSettingsOfCurrentFile();
    return true;
}

void TMainFormQelevand::RecentProjectClick(QAction* item) {
    const int position = MenuRecentProjects->actions().indexOf(item);
    if (position < 0 || position >= RecentProjects.size()) return;
    if (refusedWhileRunning("opening another file")) return;
    dropKeptStatus();
    CurrentFile = RecentProjects[position];
    BatchMode = IsBatchName(CurrentFile);
    ReadingBatchMember = false;
    if (!OpenCurrentFile()) return;
    if (!BatchMode) showUnphasedDialogIfAsked();
}

// The settings of the open file: a batch takes the interface settings, a
// project its associated file when those are asked for; a project is read
// again (the load changes nothing of it) and everything is shown.
void TMainFormQelevand::loadSettingsOfCurrentFile() {
    if (BatchMode) {
        LoadSettingsFile(DefaultSettingsPath);
    } else {
        AssociatedSettingsName();
        loadChosenSettings();
        ReadProjectFile();
    }
    SettingsToControls();
    RefreshSettingsMarks();
}

void TMainFormQelevand::loadChosenSettings() {
    const bool associated = control<QCheckBox>(QStringLiteral("CheckBoxUseAssociatedSettings"))->isChecked();
    LoadSettingsFile(associated ? AssociatedSettingsFile : DefaultSettingsPath);
}

// Phase means something for genotypes only: haplotypic data whose profile
// also says "GameticPhase=0" (as the GenePop translation of haploid data
// writes it) get no dialog.
void TMainFormQelevand::showUnphasedDialogIfAsked() {
    if (Settings.ProjectGameticPhase != 0 || !Summary.genotypic) return;
    if (!control<QCheckBox>(QStringLiteral("CheckBoxHandlingUnknownGamPhase"))->isChecked()) return;
    if (!FormHandlingUnphasedData) FormHandlingUnphasedData = new TFormHandlingUnphasedData(this);
    // The dialog's values go through the panes of this project's phase: the
    // Project tab and the panes show this project before it asks, whatever
    // was open before.
    ShowProjectProperties();
    FormHandlingUnphasedData->exec();
}

void TMainFormQelevand::showFileTabsAndCommands() {
    setTabShown(control(QStringLiteral("TabSheetAbout")), false);
    setTabShown(control(QStringLiteral("TabSheetProject")), true);
    setTabShown(control(QStringLiteral("TabSheetGroupMaker")), true);
    BuildSettingsTree();
    setTabShown(control(QStringLiteral("TabSheetSettings")), true);
    for (const char* name : {"ToolButtonClose", "ToolButtonViewProject", "ToolButtonViewLogFile"})
        qelui::setOwnEnabled(control(QString::fromLatin1(name)), true);
    for (const char* name : {"MenuCloseProject", "MenuViewProject", "MenuViewLogFile"})
        menuItem(QString::fromLatin1(name))->setEnabled(true);
    setTabShown(control(QStringLiteral("TabSheetBatch")), BatchMode);
    qelui::setOwnEnabled(control(QStringLiteral("ToolButtonResults")), !BatchMode);
    menuItem(QStringLiteral("MenuViewResults"))->setEnabled(!BatchMode);
    qelui::setOwnEnabled(control(QStringLiteral("ToolButtonRprocess")), !BatchMode);
    bringToFront(control(QString::fromLatin1(BatchMode ? "TabSheetBatch" : "TabSheetProject")));
    // A phase-file generation started by the opening's own dialog may be
    // running.
    FileOpen = true;
    showComputationState();
}

void TMainFormQelevand::moveToFrontOfRecent(int position) {
    if (position > 0) RecentProjects.move(position, 0);
    WriteRecentProjects();
    BuildRecentProjectsMenu();
}

// The recent list as its file gives it: every announced entry gets its item,
// even beyond the limit of 10 that the next rebuild applies.
void TMainFormQelevand::ReadRecentProjects() {
    std::ifstream in(RecentProjectsPath.toLocal8Bit().constData(), std::ios::binary);
    std::string line;
    if (!read_plain_line(in, line)) return;
    const int n = static_cast<int>(std::atof(line.c_str()));
    RecentProjects.clear();
    for (int i = 0; i < n && read_plain_line(in, line); ++i)
        RecentProjects << QString::fromLocal8Bit(line);
    if (n > 0) fillRecentProjectsMenu();
}

void TMainFormQelevand::WriteRecentProjects() {
    while (RecentProjects.size() > max_recent_projects)
        RecentProjects.removeLast();
    QFile file(RecentProjectsPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QByteArray text = QByteArray::number(RecentProjects.size()) + '\n';
    for (const QString& path : RecentProjects)
        text += path.toLocal8Bit() + '\n';
    file.write(text);
}

void TMainFormQelevand::BuildRecentProjectsMenu() {
    while (RecentProjects.size() > max_recent_projects)
        RecentProjects.removeLast();
    fillRecentProjectsMenu();
}

void TMainFormQelevand::fillRecentProjectsMenu() {
    MenuRecentProjects->clear();
    menu_items_.remove(QStringLiteral("MenuRecentEmpty"));
    for (int i = 0; i < RecentProjects.size(); ++i) {
        QAction* a = MenuRecentProjects->addAction(RecentProjects[i]);
        a->setObjectName(QStringLiteral("Project%1").arg(i + 1));
        connect(a, &QAction::triggered, this, [this, a] { RecentProjectClick(a); });
    }
}

void TMainFormQelevand::ReadBatchProjectList() {
    BatchProjects.count = 0;
    std::ifstream in(CurrentFile.toLocal8Bit().constData(), std::ios::binary);
    std::string line;
    while (read_plain_line(in, line))
        if (!line.empty()) BatchProjects.Add(my_string(line.c_str()));
}
