// The main window's file commands that are not computations: closing,
// viewing the project, results and log, the help documents and pages, the
// tool bar's captions, and the hand-over of XML results to R for graphics.
//
// Outside programs get their arguments as a vector and are never handed a
// command line or a generated script: a path holding blanks, quotes, "#" or
// "%" stays one argument and cannot become code.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>

#include "mainform.h"
#include "platform/qel_shell.h"

namespace {

const char* const qelevand_web_site = "https://example.org/qelevand/";
const char* const discussion_forum = "https://example.org/qelevand/forum/";
const char* const r_project_web_site = "https://www.r-project.org/";

const char* const manual_name = "Qelevand35.pdf";
// The folder beside the program that holds the shipped R scripts, and the
// script that turns an XML result into graphics.
const char* const r_functions_folder = "Rfunctions/";
const char* const r_graphics_script = "parseQelevand.r";

const char* const helper_not_found = "Helper application not found";

// The path is taken by value because replace() edits in place; the caller's string keeps its
// backslashes.
QString forward_slashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// The frame page of a result names its document: an XML one or an HTML one.
bool frames_an_xml_document(const QString& frame_page) {
    // A page that cannot be opened counts as not XML, so a missing result brings up no XML note in
    // xmlResultNote().
    QFile file(frame_page);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The pattern wants the src value to end in .xml and the name attribute to follow it directly.
    // SRC="run.xml" name="basefrm" matches, src="run.htm" name="basefrm" does not, and neither
    // does a tag with name before src. Excluding quotes from the value keeps the match inside one
    // attribute. Being static, the expression is built once.
    static const QRegularExpression xml_frame(QStringLiteral("src=\"[^\"]*\\.xml\"\\s+name=\"basefrm\""),
                                              QRegularExpression::CaseInsensitiveOption);
    // The search covers the first 65536 bytes at most; a frame tag further down would not be
    // found.
    return xml_frame.match(QString::fromLocal8Bit(file.read(1 << 16))).hasMatch();
}

// The start of a file, enough to tell an XML document.
bool looks_like_xml(const QString& path) {
    // The test is for an XML declaration at the start: a byte order mark is dropped first, then
    // blanks and line ends. A document that leaves the declaration out gives false, as does a file
    // that cannot be opened.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray head = file.read(256);
    if (head.startsWith("\xEF\xBB\xBF")) head.remove(0, 3);
    return head.trimmed().startsWith("<?xml");
}

} // namespace

// Ties buttons and menu items, looked up by object name, to their handlers, so a renamed widget
// must be renamed in these tables too. Several commands share one handler between button and menu.
// Call it once per window: a second call would add a second set of connections, and each click
// would then run its handler twice.
void TMainFormQelevand::connectFileCommands() {
    struct Command {
        const char* name;
        void (TMainFormQelevand::*handler)();
    };
    const Command buttons[] = {
        {"ToolButtonClose", &TMainFormQelevand::ToolButtonCloseClick},
        {"ToolButtonViewProject", &TMainFormQelevand::ToolButtonViewProjectClick},
        {"ToolButtonResults", &TMainFormQelevand::ToolButtonResultsClick},
        {"ToolButtonViewLogFile", &TMainFormQelevand::ViewLogFile},
        {"ToolButtonRprocess", &TMainFormQelevand::ToolButtonRprocessClick},
        {"ButtonRPackage", &TMainFormQelevand::ButtonRPackageClick},
    };
    for (const Command& c : buttons) {
        // The member pointer is copied out because the lambda outlives both the loop variable and
        // the local table; capturing c by reference would leave it dangling.
        auto handler = c.handler;
        connect(control<QAbstractButton>(QString::fromLatin1(c.name)), &QAbstractButton::clicked, this,
                [this, handler] { (this->*handler)(); });
    }
    const Command items[] = {
        {"MenuCloseProject", &TMainFormQelevand::ToolButtonCloseClick},
        {"MenuViewProject", &TMainFormQelevand::ToolButtonViewProjectClick},
        {"MenuViewResults", &TMainFormQelevand::ToolButtonResultsClick},
        {"MenuViewLogFile", &TMainFormQelevand::ViewLogFile},
        {"MenuExit", &TMainFormQelevand::ExitQelevand},
        {"MenuPDFHelp", &TMainFormQelevand::MenuPDFHelpClick},
        {"MenuQelevandWebSite", &TMainFormQelevand::MenuQelevandWebSiteClick},
        {"QelevandDiscussionForum1", &TMainFormQelevand::QelevandDiscussionForum1Click},
        {"MenuRprojectwebsite", &TMainFormQelevand::MenuRprojectwebsiteClick},
    };
    for (const Command& c : items) {
        auto handler = c.handler;
        connect(menuItem(QString::fromLatin1(c.name)), &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    // The captions are shown from the start; the check mark says so.
    QAction* captions = menuItem(QStringLiteral("MenuButtonText"));
    // The mark is set before the connection below is made, so setting it does not run the slot at
    // start-up.
    captions->setChecked(true);
    // Listening to toggled rather than triggered makes the captions follow the check mark however
    // it changes, be it by a click or by toggle() in MenuButtonTextClick().
    connect(captions, &QAction::toggled, this, [this](bool shown) {
        for (QToolButton* b : findChild<QWidget*>(QStringLiteral("ToolBarQelevandMain"))->findChildren<QToolButton*>())
            b->setToolButtonStyle(shown ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    });
}

// A failure is reported to the user here, so callers may ignore the return value and need not show
// a message of their own.
bool TMainFormQelevand::OpenDocument(const QString& document) {
    if (qelui::shell().launchDocument(document)) return true;
    qelui::shell().message(this, QString::fromLatin1(helper_not_found),
                           QStringLiteral("No program could open \"%1\"").arg(document));
    return false;
}

namespace {
void tell_cannot_start(QWidget* parent, const QString& program) {
    qelui::shell().message(parent, QString::fromLatin1(helper_not_found),
                           QStringLiteral("The program \"%1\" could not be started.").arg(program));
}
} // namespace

// As with OpenDocument(), a failed launch has already been reported when this returns false.
// Arguments go in as a list, one entry for each argument, without added quotes.
bool TMainFormQelevand::RunProgram(const QString& program, const QStringList& arguments) {
    if (qelui::shell().launchProgram(program, arguments)) return true;
    tell_cannot_start(this, program);
    return false;
}

namespace {
// An empty path and the label's text for no editor both mean no choice. Whether the program exists
// is not checked here; RunProgram() reports it if the launch fails.
bool editor_chosen(const QString& path) {
    return !path.isEmpty() && path != QLatin1String(TMainFormQelevand::no_text_editor);
}

void tell_no_editor(QWidget* parent) {
    qelui::shell().message(parent, QString::fromLatin1(helper_not_found),
                           QStringLiteral("Qelevand does not know which Text Editor to use.\n"
                                          "Please choose one in the \"Qelevand Configuration\" pane."));
}
} // namespace

void TMainFormQelevand::ButtonEditProjectClick() {
    ReadingBatchMember = false;
    // The path comes from the label, not from CurrentFile, so the file edited need not be the open
    // project.
    const QString path = forward_slashes(control<QLabel>(QStringLiteral("LabelNewOutlineProjectName"))->text());
    if (editor_chosen(TextEditorPath))
        RunProgram(TextEditorPath, {path});
    else
        tell_no_editor(this);
}

void TMainFormQelevand::ToolButtonCloseClick() {
    // This test comes first so that a refused close leaves the title, tree, settings and tabs
    // untouched.
    if (refusedWhileRunning("closing the project")) return;
    dropKeptStatus();
    ShowProjectProperties();
    setWindowTitle(QString::fromLatin1(application_title));
    control<QLabel>(QStringLiteral("LabelProjectTitleOutput"))->setText(QStringLiteral("none"));
    control<QLabel>(QStringLiteral("LabelProjectFileNameInfo"))->setText(QStringLiteral("no file opened yet"));
    auto* tree = control<qelui::TreeView>(QStringLiteral("TreeViewProject"));
    tree->clearNodes();
    // Sorting goes off before the placeholders are added, so they stay in the order given; sorted
    // alphabetically, "no groups" would come before "no samples".
    tree->setSortingEnabled(false);
    tree->addNode(nullptr, QStringLiteral("no samples"));
    tree->addNode(nullptr, QStringLiteral("no groups"));
    tree->expandAll();

    CurrentSettingsFile = DefaultSettingsPath;
    SaveSettingsFile(QString());
    // This also refreshes the editor and browser paths from their labels. Its result is ignored: a
    // failed write shows its own message and the close goes on.
    WriteConfiguration();
    BatchMode = false;

    showNoFileState();
}

// The tabs and commands of a window with no file open: after Close, and
// after an open that could not read its file.
void TMainFormQelevand::showNoFileState() {
    // Must be cleared before showViewLogState() below, which reads it to decide whether the log
    // commands stay enabled.
    FileOpen = false;
    for (const char* tab : {"TabSheetProject", "TabSheetGroupMaker", "TabSheetBatch", "TabSheetSettings"})
        setTabShown(control(QString::fromLatin1(tab)), false);
    setTabShown(control(QStringLiteral("TabSheetAbout")), true);
    bringToFront(control(QStringLiteral("TabSheetAbout")));
    // The log button and its menu item are left out of these lists because showViewLogState() sets
    // them: a kept log can still be viewed with no file open.
    for (const char* name :
         {"ToolButtonClose", "ToolButtonViewProject", "ToolButtonResults", "ToolButtonRprocess"})
        qelui::setOwnEnabled(control(QString::fromLatin1(name)), false);
    for (const char* name : {"MenuCloseProject", "MenuViewProject", "MenuViewResults"})
        menuItem(QString::fromLatin1(name))->setEnabled(false);
    showViewLogState();
    showComputationState();
}

void TMainFormQelevand::showViewLogState() {
    // Matches the choice in ViewLogFile(): a kept log is enough by itself, otherwise the open
    // file's log is used. Call this again whenever FileOpen or KeptLog changes, or the commands
    // show the old state.
    const bool log = FileOpen || !KeptLog.isEmpty();
    qelui::setOwnEnabled(control(QStringLiteral("ToolButtonViewLogFile")), log);
    menuItem(QStringLiteral("MenuViewLogFile"))->setEnabled(log);
}

void TMainFormQelevand::ToolButtonViewProjectClick() {
    if (editor_chosen(TextEditorPath))
        RunProgram(TextEditorPath, {forward_slashes(CurrentFile)});
    else
        tell_no_editor(this);
}

void TMainFormQelevand::ToolButtonResultsClick() {
    // The note is fetched before the result opens, so its one-time message comes ahead of a page
    // that may be blank. For an HTML result it is empty, and the status line is left alone.
    const QString xml = xmlResultNote();
    if (!xml.isEmpty()) keepStatus(xml);
    openResult();
}

// A web browser chosen on the configuration page shows the results; a path
// that names no program (the console engine's placeholder) is no choice.
void TMainFormQelevand::openResult() {
    const QString result = forward_slashes(ResultFileName);
    // Read from the label at each call, so a browser just chosen counts before the configuration
    // is written. The member may then hold the label's text for no browser; the file test below
    // rejects that, and WriteConfiguration() turns it back into an empty path.
    WebBrowserPath = control<QLabel>(QStringLiteral("LabelWebBrowserLocation"))->text();
    const QFileInfo browser(WebBrowserPath);
    if (!WebBrowserPath.isEmpty() && browser.isFile() && browser.isExecutable())
        RunProgram(WebBrowserPath, {QUrl::fromLocalFile(result).toString()});
    else
        OpenDocument(result);
}

// Browsers built on Chromium show XML results opened from local files as
// blank pages (they refuse the style sheet such a file names): the status
// line says so whenever an XML result opens, a message once.
QString TMainFormQelevand::xmlResultNote() {
    if (!frames_an_xml_document(ResultFileName)) return QString();
    if (!XmlNoteShown) {
        // Set before the message is shown, so a call arriving while the box is open does not put
        // up a second one.
        XmlNoteShown = true;
        qelui::shell().message(
            this, QString::fromLatin1(application_title),
            QStringLiteral("The results are an XML document. Browsers built on Chromium (Chromium, Chrome, Edge) "
                           "cannot show XML results opened from local files: they show a blank page.\n"
                           "For results that every browser shows, uncheck \"XML Output\" (XMLOutput=0; the "
                           "Qelevand Configuration tab or the Options menu) and run the project again: the "
                           "results are then HTML."));
    }
    return QStringLiteral("XML results: browsers built on Chromium show them blank from local files; "
                          "XMLOutput=0 gives HTML that every browser shows");
}

void TMainFormQelevand::ViewLogFile() {
    // A kept log takes precedence over the current project's LogFileName, even while a file is
    // open.
    const QString log = forward_slashes(KeptLog.isEmpty() ? LogFileName : KeptLog);
    // Checked before the editor is considered, so a missing log is reported as such instead of
    // being handed to the editor as a new file name. A folder or an empty name fails the test too.
    if (!QFileInfo(log).isFile()) {
        qelui::shell().message(this, QStringLiteral("Log File not found"), QStringLiteral("File\"%1\" not found").arg(log));
        return;
    }
    if (editor_chosen(TextEditorPath))
        RunProgram(TextEditorPath, {log});
    else
        tell_no_editor(this);
}

// Only flips the check mark; the toggled connection made in connectFileCommands() restyles the
// buttons. The action is absent from the table there, since connecting its click to this method
// would flip the mark a second time.
void TMainFormQelevand::MenuButtonTextClick() { menuItem(QStringLiteral("MenuButtonText"))->toggle(); }

// Goes through close(), so the window's close event is delivered and may still refuse, just as
// when the user closes the window itself.
void TMainFormQelevand::ExitQelevand() { close(); }

void TMainFormQelevand::MenuPDFHelpClick() {
    // The two parts are joined without a separator, so ExecutableDir must end in a slash:
    // "/opt/q/" gives "/opt/q/Qelevand35.pdf", while "/opt/q" would give "/opt/qQelevand35.pdf".
    const QString manual = ExecutableDir + QString::fromLatin1(manual_name);
    if (!QFileInfo(manual).isFile()) {
        qelui::shell().message(this, QStringLiteral("Manual not found"),
                               QStringLiteral("The manual \"%1\" is not beside the program.\n"
                                              "The documentation is in the sources: README.md, and in the "
                                              "folder docs/ the guides to project files (project-files.md), "
                                              "settings (settings.md) and results (results.md).")
                                   .arg(manual));
        return;
    }
    OpenDocument(manual);
}

void TMainFormQelevand::MenuQelevandWebSiteClick() { qelui::shell().launchAddress(QString::fromLatin1(qelevand_web_site)); }

void TMainFormQelevand::LabelQelevandWebSiteKSTLClick() { MenuQelevandWebSiteClick(); }

void TMainFormQelevand::QelevandDiscussionForum1Click() {
    qelui::shell().launchAddress(QString::fromLatin1(discussion_forum));
}

void TMainFormQelevand::MenuRprojectwebsiteClick() { qelui::shell().launchAddress(QString::fromLatin1(r_project_web_site)); }

void TMainFormQelevand::ButtonRPackageClick() {
    const QString chosen = qelui::shell().openFileName(this, QStringLiteral("Open"), QString());
    // An empty name means nothing was chosen, and the previous path stays.
    if (chosen.isEmpty()) return;
    auto* label = control<QLabel>(QStringLiteral("LabelRPackageLocation"));
    label->setText(forward_slashes(chosen));
    // Label and member must change together: WriteConfiguration() takes the editor and browser
    // paths from their labels but writes RcmdPath from the member. The choice reaches the file at
    // the next such write.
    RcmdPath = label->text();
}

// Checks the R program, then that no earlier run is active, then the result file, and returns with
// a message at the first failure. R then runs alongside the window, and its outcome arrives later
// through the finished signal.
void TMainFormQelevand::ToolButtonRprocessClick() {
    const QString r = forward_slashes(RcmdPath);
    const QFileInfo program(r);
    if (!program.isFile() || !program.isExecutable()) {
        qelui::shell().message(this, QString::fromLatin1(helper_not_found),
                               QStringLiteral("Path to Rcmd.exe is invalid\n(%1)\n"
                                              "Please select it in the \"Qelevand Configuration\" pane")
                                   .arg(r));
        return;
    }
    // One QProcess object serves all runs and cannot be started again while active. Testing this
    // before the names are rebuilt also leaves Settings alone during a run.
    if (RProcess && RProcess->state() != QProcess::NotRunning) {
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("R is still drawing the previous graphics."));
        return;
    }
    // Result and graphics names are derived afresh from CurrentFile and stored in Settings, which
    // stays changed even if a check below fails. The names cross as UTF-8 in both directions, so
    // letters outside ASCII survive.
    Settings.buildFilenamesFromCurrentProjectName(forward_slashes(CurrentFile).toUtf8().constData());
    const QString result = QString::fromUtf8(Settings.ResultFileName.c_str());
    const QString graphics = QString::fromUtf8(Settings.GraphicsDirectory.c_str());
    if (!QFileInfo(result).isFile()) {
        qelui::shell().message(this, QStringLiteral("XML result not found"),
                               QStringLiteral("The result \"%1\" does not exist.\n"
                                              "Run the project with XML output first.")
                                   .arg(result));
        return;
    }
    // Name and content must both fit: an HTML result fails on its ending, and a file named .xml
    // without an XML declaration fails on its content. The ending is compared with case, so ".XML"
    // is refused.
    if (!result.endsWith(QStringLiteral(".xml")) || !looks_like_xml(result)) {
        qelui::shell().message(this, QStringLiteral("XML result not found"),
                               QStringLiteral("The result \"%1\" is not an XML document.\n"
                                              "Run the project with XML output first.")
                                   .arg(result));
        return;
    }
    // Creates missing parent folders as well, and an existing folder is no error.
    QDir().mkpath(graphics);
    // The trailing slash in r_functions_folder matters, as the script's name is appended directly
    // to this path below.
    const QString scripts = forward_slashes(ExecutableDir) + QString::fromLatin1(r_functions_folder);

    // Created on first use and kept, so the finished handler is connected once; connecting it at
    // every run would repeat the closing message. The window is its parent and deletes it.
    if (!RProcess) {
        RProcess = new QProcess(this);
        RProcess->setObjectName(QStringLiteral("RProcess"));
        // R's own messages say what went wrong in a script.
        RProcess->setProcessChannelMode(QProcess::ForwardedChannels);
        // The exit code means something only after a normal exit, so a crash is reported as an
        // error whatever its code. A program that fails to start does not emit finished, which is
        // why that case has its own message below.
        connect(RProcess, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            StatusBarQelevand->showMessage(
                status == QProcess::NormalExit && code == 0
                    ? QStringLiteral("R has drawn the graphics")
                    : QStringLiteral("R ended with errors (exit status %1): see its messages").arg(code));
        });
    }
    // Order matters: the script's path is followed by its own arguments, namely the XML result,
    // the graphics folder and the scripts folder. With --vanilla, R skips the user's profile and
    // saved workspace, so these cannot alter the run.
    const QStringList arguments{QStringLiteral("--vanilla"), scripts + QString::fromLatin1(r_graphics_script), result,
                                graphics, scripts};
    if (!qelui::shell().startProcess(*RProcess, r, arguments)) {
        tell_cannot_start(this, r);
        return;
    }
    StatusBarQelevand->showMessage(QStringLiteral("R is drawing the graphics into %1").arg(graphics));
}
