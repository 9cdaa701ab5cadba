/*
 * Builds the main window in code: menus, tool bar, tab pages, status line and start-up state. As
 * the builders make a widget or action, they file it by object name in controls_ or menu_items_,
 * and control() and menuItem() look it up there, so a lookup works only after the matching builder
 * has run. The constructor therefore goes in a fixed order: widgets first, then directories and
 * side-file paths, then settings and configuration, then the handlers of the pages and commands,
 * and the timer last. The destructor ends a running computation before the form goes away. Two
 * small pieces stand beside the window: the about box and the helpers that write side files.
 */
#include "mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "form_layout.h"
#include "platform/qel_shell.h"
#include "qelecore_thread.h"
#include "settings/glbobj.h"
#include "settings/html_out.h"

// The constructor sets this before it builds anything, so code called during construction already
// finds the form, though not yet its controls.
TMainFormQelevand* MainFormQelevand = nullptr;

namespace {

// Shown on the About tab and in the about box. The window title takes its version from
// application_title in the class, a separate text that has to be changed along with this one.
const char* const version_label = "Qelevand ver 3.5.0.1";

// Makes the large bold version line for both about displays. The object name set here is the key
// under which buildPages files the label in controls_.
QLabel* version_widget(QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(version_label), parent);
    label->setObjectName(QStringLiteral("LabelQelevandVersion"));
    QFont font = label->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A page or pane that scrolls where the window is smaller than its
// controls, instead of making the window taller than a small screen.
QScrollArea* scrolling(QWidget* content) {
    // Made without a parent: the caller has to put it into a layout or a stack, which then owns
    // it. The area in turn owns the content given to setWidget, taking it over from any earlier
    // parent.
    auto* area = new QScrollArea;
    // Lets the content grow with the area. Otherwise it would keep its own size and leave the rest
    // of a large window empty.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    // The page keeps the look of its tab.
    area->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, because QScrollArea turns the background filling of its widget
    // on when it takes it.
    content->setAutoFillBackground(false);
    return area;
}

} // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Qelevand"));
    auto* column = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* inside = new QVBoxLayout(panel);
    auto* label = version_widget(panel);
    // Leaves the name to the label of the About tab, the one that is filed in controls_.
    label->setObjectName(QString());
    inside->addWidget(label);
    inside->addWidget(new QLabel(QStringLiteral("Population-genetics analysis of project files"), panel));
    column->addWidget(panel);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    // The click goes through OKButtonClick, whose accept() closes the dialog and lets the exec()
    // of MenuAboutQelevandClick return.
    connect(ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    column->addWidget(ok, 0, Qt::AlignHCenter);
}

// Reads with value(), which gives nullptr for an unknown name and adds no entry to the table.
// Names are matched exactly, including case. The typed form of control() calls this one first and
// then checks the class of the widget.
QWidget* TMainFormQelevand::control(const QString& name) const {
    QWidget* w = controls_.value(name);
    if (!w) qFatal("no control named %s", qPrintable(name));
    return w;
}

// Knows the actions made by the item helper of buildMenus. The submenus MenuRecentProjects and
// MenuSettings are menus, not filed actions, and asking for them here ends the program.
QAction* TMainFormQelevand::menuItem(const QString& name) const {
    QAction* a = menu_items_.value(name);
    if (!a) qFatal("no menu item named %s", qPrintable(name));
    return a;
}

// Hides the tab and not the page's contents: the sheet stays in the tab widget and its controls
// can still be read and set by name. The sheet has to be the page itself, as filed by addTab,
// since indexOf finds no widget nested inside a page.
void TMainFormQelevand::setTabShown(QWidget* sheet, bool shown) {
    PageControlQelevand->setTabVisible(PageControlQelevand->indexOf(sheet), shown);
}

bool TMainFormQelevand::tabShown(QWidget* sheet) const {
    return PageControlQelevand->isTabVisible(PageControlQelevand->indexOf(sheet));
}

void TMainFormQelevand::bringToFront(QWidget* sheet) { PageControlQelevand->setCurrentWidget(sheet); }

// Connects just the commands whose handlers are named here: project information, the settings
// panes and the about box. The constructor connects Open and Start later through menuItem(), so
// the object names given here must agree with the names used there.
void TMainFormQelevand::buildMenus() {
    // Creates an action, files it under its object name and returns it, so that the caller can add
    // a shortcut or a connection in the same statement. A name used twice would replace the
    // earlier entry in menu_items_, and the first action could no longer be looked up.
    auto item = [this](QMenu* menu, const char* name, const char* caption, bool checkable = false) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        menu_items_.insert(a->objectName(), a);
        return a;
    };
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenuQelevand"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    item(file, "MenuNewProject", "&New project ...");
    item(file, "MenuOpenProject", "&Open project ...");
    item(file, "MenuCloseProject", "&CloseProject");
    MenuRecentProjects = file->addMenu(QStringLiteral("&Recent projects ..."));
    MenuRecentProjects->setObjectName(QStringLiteral("MenuRecentProjects"));
    item(MenuRecentProjects, "MenuRecentEmpty", "(empty)");
    file->addSeparator();
    item(file, "MenuLoadSettings", "&Load settings ...");
    // The mnemonics stay clear of the others of the menu (S is Start's).
    item(file, "MenuSaveSettings", "Sa&ve settings");
    item(file, "MenuSaveSettingsAs", "Save settings &as ...");
    file->addSeparator();
    // The Start button from the keyboard.
    item(file, "MenuStartComputations", "&Start computations")->setShortcut(QKeySequence(Qt::Key_F9));
    file->addSeparator();
    item(file, "MenuExit", "E&xit");

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    connect(item(view, "MenuProjectInformation", "Project &Information"), &QAction::triggered, this,
            [this] { MenuProjectInformationClick(); });
    view->addSeparator();
    QMenu* panes = view->addMenu(QStringLiteral("&Settings"));
    panes->setObjectName(QStringLiteral("MenuSettings"));
    using Command = void (TMainFormQelevand::*)();
    struct PaneItem {
        const char* name;
        const char* caption;
        Command command;
    };
    // One row for each entry of the View > Settings submenu, in the order shown. A row with a null
    // name stands for a separator, so the second row draws a line between General settings and the
    // computation panes.
    const PaneItem pane_items[] = {
        {"MenuGeneralSettings", "&General settings", &TMainFormQelevand::MenuGeneralSettingsClick},
        {nullptr, nullptr, nullptr},
        {"MenuMolecularDiversity", "&Molecular diversity", &TMainFormQelevand::MenuMolecularDiversityClick},
        {"MenuNeutralityTests", "&Neutrality tests", &TMainFormQelevand::MenuNeutralityTestsClick},
        {"MenuMismatchDistribution", "M&ismatch analysis", &TMainFormQelevand::MenuMismatchDistributionClick},
        {"MenuAMOVA", "&AMOVA", &TMainFormQelevand::MenuAMOVAClick},
        {"MenuPopulationComparisons", "&Population comparisons",
         &TMainFormQelevand::MenuPopulationComparisonsClick},
        {"MenuPopulationDifferentiation", "Population &differentiation",
         &TMainFormQelevand::MenuPopulationDifferentiationClick},
        {"MenuSelectedLociDetection", "&Selected loci detection",
         &TMainFormQelevand::MenuSelectedLociDetectionClick},
        {"MenuHaplotypeInference", "&Haplotype inference", &TMainFormQelevand::MenuHaplotypeInferenceClick},
        {"MenuHWETest", "H&WE test", &TMainFormQelevand::MenuHWETestClick},
        {"MenuLDTest", "&LD test", &TMainFormQelevand::MenuLDTestClick},
        {"MenuMantelTest", "Man&tel test", &TMainFormQelevand::MenuMantelTestClick},
        {"MenuGenotypeAssignement", "G&enotype assignment", &TMainFormQelevand::MenuGenotypeAssignementClick},
    };
    for (const PaneItem& p : pane_items) {
        if (!p.name) {
            panes->addSeparator();
            continue;
        }
        // A copy of the member pointer for the lambda to hold by value. The rows live in a local
        // array that is gone by the time a user picks the entry, so the lambda must not refer to
        // p.
        Command command = p.command;
        connect(item(panes, p.name, p.caption), &QAction::triggered, this, [this, command] { (this->*command)(); });
    }
    view->addSeparator();
    item(view, "MenuViewProject", "View &Project");
    item(view, "MenuViewResults", "View &Results");
    item(view, "MenuViewLogFile", "View &Log file");
    view->addSeparator();
    item(view, "MenuButtonText", "Show &button text", true);

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    // The options of this menu are checkable and start unticked; their ticks are not set here.
    item(options, "MenuRun64bitQelecore", "Use &64bit external qelecore program for computations", true);
    item(options, "MenuXMLOutput", "&XML Output", true);
    item(options, "MenuAppendResults", "&Append results", true);
    item(options, "MenuComputeStatisticsAtGroupLevel", "&Compute statistics within groups", true);
    item(options, "MenuUseAssociatedSettings", "&Use associated settings", true);
    item(options, "MenuKeepAmovaNullDistributions", "&Keep Amova null distributions", true);
    item(options, "MenuPromptForHandlingUnphasedData", "&Prompt for handling unphased multi-locus data", true);

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    item(help, "MenuPDFHelp", "Qelevand PDF &Manual");
    help->addSeparator();
    item(help, "MenuQelevandWebSite", "Qelevand &web site");
    item(help, "QelevandDiscussionForum1", "Qelevand discussion &forum");
    item(help, "MenuRprojectwebsite", "R project web site");
    help->addSeparator();
    connect(item(help, "MenuAboutQelevand", "&About Qelevand ..."), &QAction::triggered, this,
            [this] { MenuAboutQelevandClick(); });
}

// The host must already have a layout, because the finished bar is appended to it at the end. The
// constructor calls this before it adds the tab widget to the same column, and that order is what
// puts the bar above the pages.
void TMainFormQelevand::buildToolBar(QWidget* host) {
    auto* control_bar = new QFrame(host);
    control_bar->setObjectName(QStringLiteral("ControlBarQelevand"));
    control_bar->setFrameShape(QFrame::StyledPanel);
    auto* bar_layout = new QHBoxLayout(control_bar);
    bar_layout->setContentsMargins(2, 2, 2, 2);
    auto* tool_bar = new QFrame(control_bar);
    tool_bar->setObjectName(QStringLiteral("ToolBarQelevandMain"));
    tool_bar->setWindowTitle(QStringLiteral("Qelevand toolbar"));
    auto* row = new QHBoxLayout(tool_bar);
    row->setContentsMargins(0, 0, 0, 0);
    struct Button {
        const char* name;
        const char* caption;
        const char* hint;
        QStyle::StandardPixmap icon;
    };
    // The order of the rows is the order on the bar. A null caption makes the row a vertical line,
    // and its hint and icon are then not used.
    const Button buttons[] = {
        {"ToolButtonOpen", "Open project", "Open a project already present on your disk", QStyle::SP_DialogOpenButton},
        {"ToolButtonViewProject", "View project", "View the currently open project", QStyle::SP_FileIcon},
        {"ToolButtonResults", "View results", "View results in browser", QStyle::SP_FileDialogContentsView},
        {"ToolButtonClose", "Close project", "Close current project", QStyle::SP_DialogCloseButton},
        {"ToolButtonViewLogFile", "View Log file", "View Log file for current project",
         QStyle::SP_FileDialogDetailedView},
        {"ToolButtonStart", "Start", "Start computations", QStyle::SP_MediaPlay},
        {"ToolButtonPause", "Pause", "Pause computations", QStyle::SP_MediaPause},
        {"ToolButtonSeparator", nullptr, nullptr, QStyle::SP_CustomBase},
        {"ToolButtonStop", "Stop", "Stop computations", QStyle::SP_MediaStop},
        {"ToolButtonSeparator2", nullptr, nullptr, QStyle::SP_CustomBase},
        {"ToolButtonRprocess", "Rcmd", "Call R to include graphics into XML output", QStyle::SP_ComputerIcon},
    };
    for (const Button& b : buttons) {
        QWidget* w;
        if (!b.caption) {
            auto* line = new QFrame(tool_bar);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            w = line;
        } else {
            auto* button = new QToolButton(tool_bar);
            button->setText(QString::fromUtf8(b.caption));
            button->setToolTip(QString::fromUtf8(b.hint));
            button->setIcon(style()->standardIcon(b.icon));
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            button->setAutoRaise(true);
            w = button;
        }
        // Separators are named and filed like buttons, so they can be shown and hidden by name:
        // the constructor gives ToolButtonSeparator2 the same visibility as the Rcmd button beside
        // it.
        w->setObjectName(QString::fromLatin1(b.name));
        controls_.insert(w->objectName(), w);
        row->addWidget(w);
    }
    // Takes up the spare width, so the buttons stay together at the left.
    row->addStretch();
    bar_layout->addWidget(tool_bar);
    host->layout()->addWidget(control_bar);
}

// Makes a page in one of two ways. With a layout text, the controls are built inside a scrolling
// area that fills the sheet. With a null layout the sheet stays empty and has no layout of its
// own, and the caller fills it, as buildPages does for the About and Settings tabs. The hint may
// be null too, which leaves the page without a tooltip.
void TMainFormQelevand::addTab(const char* name, const char* caption, const char* hint, const char* layout) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QString::fromLatin1(name));
    if (hint) sheet->setToolTip(QString::fromUtf8(hint));
    if (layout) {
        auto* content = new QWidget;
        // The builder receives controls_ as well, and this is how the controls described in a
        // layout text become known to control(). All pages share the one table, so a control name
        // has to be unique across the whole window.
        qelui::buildControls(content, layout, controls_);
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(scrolling(content));
    }
    controls_.insert(sheet->objectName(), sheet);
    // Tabs appear in the order of the calls, and the tab widget becomes the owner of the sheet.
    PageControlQelevand->addTab(sheet, QString::fromUtf8(caption));
}

// Needs PageControlQelevand to exist, since each addTab call appends to it. The About and Settings
// sheets are added empty and completed in the block that follows, where control() can already find
// them.
void TMainFormQelevand::buildPages() {
    // About tab: the product, its version and the two platform pictures.
    addTab("TabSheetAbout", " About", "Some information about Qelevand", nullptr);
    {
        QWidget* about = control(QStringLiteral("TabSheetAbout"));
        auto* column = new QVBoxLayout(about);
        auto* icon = new QLabel(about);
        icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
        column->addWidget(icon);
        QLabel* version = version_widget(about);
        controls_.insert(version->objectName(), version);
        column->addWidget(version);
        column->addWidget(new QLabel(QStringLiteral("An integrated package for population-genetics data analysis"), about));
        for (const char* picture : {"ImageWinOS", "ImageLinuxOS"}) {
            auto* image = new QLabel(about);
            image->setObjectName(QString::fromLatin1(picture));
            image->setPixmap(style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(32, 32));
            controls_.insert(image->objectName(), image);
            column->addWidget(image);
        }
        auto* web = new qelui::ClickLabel(QStringLiteral("Qelevand on the web"), about);
        web->setObjectName(QStringLiteral("LabelWebAddress"));
        web->onClick = [this] { LabelQelevandWebSiteKSTLClick(); };
        column->addWidget(web);
        column->addStretch();
    }
    addTab("TabSheetProject", " Project", "Some information on current project", form_layout::project_page);
    addTab("TabSheetGroupMaker", " Structure Editor", nullptr, form_layout::structure_page);
    addTab("TabSheetBatch", " Batch File",
           "Information on batch files handling a series of Qelevand project", form_layout::batch_page);
    addTab("TabSheetSettings", " Settings", "Dialog boxes to set up the parameters of different computations",
           nullptr);
    {
        QWidget* sheet = control(QStringLiteral("TabSheetSettings"));
        auto* row = new QHBoxLayout(sheet);
        auto* left = new QWidget(sheet);
        auto* left_column = new QVBoxLayout(left);
        left_column->setContentsMargins(0, 0, 0, 0);
        auto* tree = new qelui::TreeView(left);
        tree->setObjectName(QStringLiteral("TreeViewSettings"));
        tree->setToolTip(QStringLiteral("Computation settings"));
        controls_.insert(tree->objectName(), tree);
        left_column->addWidget(tree);
        auto* buttons = new QHBoxLayout;
        // std::pair deduces const char* for both texts whatever their length, so the three entries
        // have one type and can stand in the same list.
        for (auto [name, caption] : {std::pair{"ButtonSaveSettings", "Save"}, std::pair{"ButtonLoadSettings", "Load"},
                                     std::pair{"ButtonResetSettings", "Reset"}}) {
            auto* b = new QPushButton(QString::fromLatin1(caption), left);
            b->setObjectName(QString::fromLatin1(name));
            controls_.insert(b->objectName(), b);
            buttons->addWidget(b);
        }
        left_column->addLayout(buttons);
        row->addWidget(left);
        SettingsPanes = new QStackedWidget(sheet);
        SettingsPanes->setObjectName(QStringLiteral("StackSettingsPanes"));
        // Each layout text becomes one page of the stack, in the order of
        // form_layout::settings_panes. The text must describe exactly one outer widget, the pane,
        // with its controls inside it.
        for (const char* pane_layout : form_layout::settings_panes) {
            // A temporary parent for the builder to work in. The scroll area takes the pane over
            // before the holder is destroyed at the end of the round. Anything still in the holder
            // at that point is deleted with it, while its entry in controls_ would remain,
            // pointing at nothing.
            QWidget holder;
            qelui::buildControls(&holder, pane_layout, controls_);
            QWidget* pane = holder.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(0);
            // The tree and its Save, Load and Reset stay in view; a tall pane
            // scrolls.
            SettingsPanes->addWidget(scrolling(pane));
        }
        // The stretch gives the panes the extra width when the window grows, and the tree's side
        // keeps about its preferred width.
        row->addWidget(SettingsPanes, 1);
    }
    addTab("TabSheetConfigQelevand", " Qelevand Configuration",
           "Choice of a few general options to configure Qelevand", form_layout::configuration_page);
    // The name is spelled without the second t of Sheet, and a lookup has to use the same
    // spelling.
    addTab("TabSheeProjectWizard", " Project wizard", nullptr, form_layout::wizard_page);
    addTab("TabSheetImportData", " Import data", nullptr, form_layout::import_page);
    addTab("TabSheetSumStats", " SumStats", nullptr, form_layout::sumstats_page);
}

// The designed settings tree; the tree keeps each level sorted.
static void design_settings_tree(qelui::TreeView* tree) {
    // A null parent makes a top-level node, and the tree has three of them. Calculation settings
    // carries eight direct children, three of which have children of their own.
    tree->addNode(nullptr, QStringLiteral("QELEVAND SETTINGS"));
    tree->addNode(nullptr, QStringLiteral("General settings"));
    QTreeWidgetItem* calc = tree->addNode(nullptr, QStringLiteral("Calculation settings"));
    QTreeWidgetItem* structure = tree->addNode(calc, QStringLiteral("Genetic structure"));
    for (const char* t : {"AMOVA", "Detecting loci under selection", "Population comparisons",
                          "Population differentiation"})
        tree->addNode(structure, QString::fromLatin1(t));
    tree->addNode(calc, QStringLiteral("Genotype assignment"));
    QTreeWidgetItem* haplotypes = tree->addNode(calc, QStringLiteral("Haplotype inference"));
    tree->addNode(haplotypes, QStringLiteral("EM algorithm"));
    tree->addNode(haplotypes, QStringLiteral("ZWB algorithm"));
    QTreeWidgetItem* ld = tree->addNode(calc, QStringLiteral("Linkage disequilibrium"));
    tree->addNode(ld, QStringLiteral("Hardy-Weinberg"));
    tree->addNode(ld, QStringLiteral("Pairwise linkage"));
    for (const char* t : {"Mantel test", "Mismatch distribution", "Molecular diversity indices", "Neutrality tests"})
        tree->addNode(calc, QString::fromLatin1(t));
}

// Writes a side file; a file that cannot be written is skipped, as every
// side-file write of the front end is.
static void write_side_file(const QString& path, const QByteArray& bytes) {
    // The file object closes and flushes the file when it goes out of scope. If the open fails,
    // the previous file stays as it was; if it succeeds, the old content is dropped, so a shorter
    // text leaves no tail of a longer one.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

// The side directory is the engine's core directory for the front end's
// runs: each run copies the result pages' tree-menu files from it into the
// results folder.
void TMainFormQelevand::copyResultPageResources() {
    // A file missing beside the program is passed over and the others are still copied. Source and
    // target paths are formed by plain joining, so both directories have to be set already and end
    // with a slash.
    for (const char* name : {"ftiens4.js", "ftie4style.css", "ua.js", "QelevandStyleSheet.xsl"}) {
        QFile source(ExecutableDir + QString::fromLatin1(name));
        if (!source.open(QIODevice::ReadOnly)) continue;
        QByteArray bytes = source.readAll();
        QFile target(ProgramDir + QString::fromLatin1(name));
        // A target that already holds the same bytes is not rewritten. One that is absent,
        // unreadable or different falls through to the write.
        if (target.open(QIODevice::ReadOnly) && target.readAll() == bytes) continue;
        // Releases the file opened for the comparison before write_side_file opens the same path
        // for writing. Closing is harmless when the open above failed.
        target.close();
        write_side_file(target.fileName(), bytes);
    }
}

// The run file at start-up: the core directory and the mode word only.
void TMainFormQelevand::writeRunMode(int mode) {
    // Kept in the member for later runs. ProgramDir and RunFilePath must be set before this method
    // is called.
    RunMode = mode;
    QString core = ProgramDir;
    // Removes the closing slash, so "data/side/" is written as "data/side". A ProgramDir without
    // that slash would lose its last letter here.
    core.chop(1);
    write_side_file(RunFilePath, (core + QStringLiteral("\nuse_interf_settings\n")).toUtf8());
}

// The numbered steps depend on each other: lookups by name need the pages of step 1, the paths of
// step 5 need the directories of step 3, and loading settings needs both. A new step belongs after
// everything it reads.
TMainFormQelevand::TMainFormQelevand(QWidget* parent) : QMainWindow(parent), BatchProjects(10, 10) {
    MainFormQelevand = this;
    // The engine's progress call asks the worker of a run for a stop and
    // holds there while the run is paused.
    settings::terminate_requested = TQelecore::TerminateRequested;
    // Both hooks are static members, so they hold for every settings object in the process and not
    // just for the Settings of this form.
    settings::pause_gate = TQelecore::PauseGate;
    setObjectName(QStringLiteral("MainFormQelevand"));
    setWindowTitle(QString::fromLatin1(application_title));

    // 1. The form and its components.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(2, 2, 2, 2);
    buildMenus();
    buildToolBar(central);
    // Has to exist before buildPages, which adds its sheets to this member. It joins the column
    // afterwards, below the tool bar, with all the spare height.
    PageControlQelevand = new QTabWidget(central);
    PageControlQelevand->setObjectName(QStringLiteral("PageControlQelevand"));
    buildPages();
    column->addWidget(PageControlQelevand, 1);
    auto* bottom = new QWidget(central);
    auto* bottom_row = new QHBoxLayout(bottom);
    bottom_row->setContentsMargins(0, 0, 0, 0);
    // A status bar of the form's own, placed in a row with the progress bar. Messages have to go
    // through this member: QMainWindow::statusBar() would create a second, separate bar.
    StatusBarQelevand = new QStatusBar(bottom);
    StatusBarQelevand->setObjectName(QStringLiteral("StatusBarQelevand"));
    StatusBarQelevand->setSizeGripEnabled(false);
    ProgressBarComputations = new QProgressBar(bottom);
    ProgressBarComputations->setObjectName(QStringLiteral("ProgressBarComputations"));
    // A status longer than the line is cut there; its tooltip shows it whole.
    connect(StatusBarQelevand, &QStatusBar::messageChanged, StatusBarQelevand, &QWidget::setToolTip);
    bottom_row->addWidget(StatusBarQelevand, 1);
    bottom_row->addWidget(ProgressBarComputations);
    column->addWidget(bottom);
    setCentralWidget(central);
    TimerQelevand = new QTimer(this);
    TimerQelevand->setObjectName(QStringLiteral("TimerQelevand"));
    // In milliseconds, so about ten ticks a second once the timer is started at the end of the
    // constructor.
    TimerQelevand->setInterval(100);
    auto* settings_tree = control<qelui::TreeView>(QStringLiteral("TreeViewSettings"));
    design_settings_tree(settings_tree);
    connectNavigation();
    connectPaneHandlers();

    // 2. The state is empty (members); 3. the directories. The side files go
    // to a directory of the user's own: the program's directory is shared by
    // every user and not writable once installed.
    ExecutableDir = qelui::programDirectory();
    // Files that the program writes go here, while files that come with it, such as qelecore64,
    // are found through ExecutableDir. Keep the two apart when adding a path.
    ProgramDir = qelui::sideDirectory();

    // 4. The designed settings tree, kept in memory and saved best effort.
    DesignedTreeText = settings_tree->toText();
    // The snapshot text is taken before any settings file is loaded, so it describes the tree as
    // designed.
    TreeSnapshotPath = ProgramDir + QStringLiteral("tree.tmp");
    TempTreeSnapshotPath = ProgramDir + QStringLiteral("temptree.tmp");
    write_side_file(TreeSnapshotPath, DesignedTreeText.toUtf8());

    // 5. Side-file paths and the run mode.
    QelecorePath = ExecutableDir + QStringLiteral("qelecore64");
    RunFilePath = ProgramDir + QStringLiteral("qel_run.txt");
    DefaultSettingsPath = ProgramDir + QStringLiteral("qel_run.qes");
    ConfigurationPath = ProgramDir + QStringLiteral("Qelevand.ini");
    RecentProjectsPath = ProgramDir + QStringLiteral("recent_pro.txt");
    BatchStreamsPath = ProgramDir + QStringLiteral("glbstreams.txt");
    writeRunMode(run_interface_settings);
    copyResultPageResources();

    // 6. The default settings; the engine is the default one until a
    // settings file names another.
    ShowDefaultsInEveryEdit();
    // Set from the fresh settings object before the file is loaded, so that a choice in the file
    // comes later and wins.
    control<QCheckBox>(QStringLiteral("CheckBox64bitComputation"))->setChecked(Settings.qelecore64 != 0);
    LoadSettingsFile(DefaultSettingsPath);

    // 7. Trees expanded; the file tabs hidden.
    control<QTreeWidget>(QStringLiteral("TreeViewProject"))->expandAll();
    control<QTreeWidget>(QStringLiteral("TreeViewResultingStructure"))->expandAll();
    settings_tree->expandAll();
    // These tabs are hidden after the settings have been loaded. Their controls remain in
    // controls_ and keep what was put into them.
    for (const char* tab : {"TabSheetProject", "TabSheetGroupMaker", "TabSheetSettings", "TabSheetBatch"})
        setTabShown(control(QString::fromLatin1(tab)), false);

    // 8. Recent projects.
    ReadRecentProjects();

    // 9. Nothing open: the file commands are disabled.
    for (const char* name : {"ToolButtonClose", "ToolButtonViewProject", "ToolButtonViewLogFile", "ToolButtonResults",
                             "PanelProjectInformation", "ButtonEditProject"})
        qelui::setOwnEnabled(control(QString::fromLatin1(name)), false);
    // The menu counterparts of the tool buttons disabled above. A button and its menu entry are
    // separate objects, so each has to be switched.
    for (const char* name : {"MenuCloseProject", "MenuViewProject", "MenuViewLogFile", "MenuViewResults"})
        menuItem(QString::fromLatin1(name))->setEnabled(false);

    // 10. The Rcmd button follows the process-wide XML flag, which only a run
    // changes: at start-up it is shown, disabled until a project is open.
    qelui::setOwnVisible(control(QStringLiteral("ToolButtonRprocess")), xmlOutput);
    qelui::setOwnVisible(control(QStringLiteral("ToolButtonSeparator2")), xmlOutput);
    if (xmlOutput) qelui::setOwnEnabled(control(QStringLiteral("ToolButtonRprocess")), false);
    qelui::setOwnVisible(control(QStringLiteral("ImageWinOS")), true);
    qelui::setOwnVisible(control(QStringLiteral("ImageLinuxOS")), false);

    // 11. Computation controls.
    control<QToolButton>(QStringLiteral("ToolButtonPause"))->setCheckable(true);
    showComputationState();
    // Progress is given as a percentage. QProgressBar ignores a value outside its range, so
    // anything above 100 would leave the bar where it was.
    ProgressBarComputations->setRange(0, 100);
    ProgressBarComputations->setValue(0);
    // The caption shows only while a run in the window goes on: hidden
    // here as at the end of a run.
    ProgressBarComputations->setTextVisible(false);
    IdleTickCount = 0;

    // 12. Configuration; 13. the About tab in front.
    ReadConfiguration();
    bringToFront(control(QStringLiteral("TabSheetAbout")));

    // 14. Spatial expansion and summary statistics.
    qelui::setOwnVisible(control(QStringLiteral("CheckBoxSpatialExpansion")), true);
    qelui::setOwnEnabled(control(QStringLiteral("CheckBoxSpatialExpansion")), true);
    qelui::setOwnVisible(control(QStringLiteral("GroupBoxNumParamsSpExp")), false);
    qelui::setOwnEnabled(control(QStringLiteral("GroupBoxNumParamsSpExp")), false);
    RunFlag = false;
    control<QCheckBox>(QStringLiteral("CheckBoxSumStat"))->setChecked(false);
    // Matches the box unticked just above: its panel and the button that reads a file start
    // disabled, and the page's tab starts hidden.
    qelui::setOwnEnabled(control(QStringLiteral("PanelSumStat")), false);
    qelui::setOwnEnabled(control(QStringLiteral("ButtonReadSumStatFile")), false);
    setTabShown(control(QStringLiteral("TabSheetSumStats")), false);

    // These handlers are connected after the initial state is set, so the changes made above do
    // not reach them.
    connectProjectWizard();
    connectStructureEditor();
    connectSumStatsPage();
    connectFileCommands();
    connectImportPage();

    // The window fits the screen it opens on, down to 1024x768 with room
    // for a title bar and a task bar; every page scrolls when it is smaller.
    QSize size(1100, 800);
    // Takes the smaller value in each direction. With 1024x768 available the bound is 1000x704,
    // and that becomes the size; with 1920x1080 the bound is 1896x1016 and the window stays at
    // 1100x800. Without a screen the full size is kept.
    if (const QScreen* on = screen()) size = size.boundedTo(on->availableGeometry().size() - QSize(24, 64));
    resize(size);
    // Opening and computation commands.
    using Command = void (TMainFormQelevand::*)();
    // The first entry spells out the pair type and the others are converted to it. The lambda
    // makes its own copy of command, because a name from a structured binding cannot be captured
    // directly before C++20.
    for (auto [name, command] : {std::pair<const char*, Command>{"ToolButtonOpen", &TMainFormQelevand::ToolButtonOpenClick},
                                 {"ToolButtonStart", &TMainFormQelevand::StartComputations},
                                 {"ToolButtonPause", &TMainFormQelevand::PauseComputations},
                                 {"ToolButtonStop", &TMainFormQelevand::StopComputations}})
        connect(control<QToolButton>(QString::fromLatin1(name)), &QToolButton::clicked, this,
                [this, command = command] { (this->*command)(); });
    // The menu entry runs the same method as the tool button, so both ways of opening behave
    // alike.
    connect(menuItem(QStringLiteral("MenuOpenProject")), &QAction::triggered, this, [this] { ToolButtonOpenClick(); });
    connect(menuItem(QStringLiteral("MenuStartComputations")), &QAction::triggered, this,
            [this] { StartComputations(); });
    connect(TimerQelevand, &QTimer::timeout, this, [this] { TimerQelevandTimer(); });
    // Started last, so a tick cannot reach a half-built window, even if a step above shows a
    // message and runs an event loop.
    TimerQelevand->start();
}

// EndComputations comes first because the worker thread uses the form and looks it up through
// MainFormQelevand. It has to be joined while the members still exist and before the pointer is
// cleared.
TMainFormQelevand::~TMainFormQelevand() {
    EndComputations();
    // Clears the pointer only if it still names this form, so a form created later keeps its
    // registration.
    if (MainFormQelevand == this) MainFormQelevand = nullptr;
}

// The constructor leaves AboutBox null, and until a dialog is assigned the command does nothing.
// The dialog is modal, so this call returns once it is closed.
void TMainFormQelevand::MenuAboutQelevandClick() {
    if (AboutBox) AboutBox->exec();
}
