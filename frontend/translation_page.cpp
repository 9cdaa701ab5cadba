// The Import data page: a source file and its format, a target format and the
// target's name proposed from the source, and TRANSLATE, which runs the
// engine's translator on the worker in the run file's translate mode.
//
// The format lists' items are the page's format codes: 0 the project format,
// 1 GenePop, 2 Phylip, 3 Biosys, 4 Mega, 5 Tolmerix.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "mainform.h"
#include "platform/qel_shell.h"
#include "platform/qel_widgets.h"
#include "qelecore_thread.h"
#include "run/imp_exp.h"
#include "run/qelestart.h"
#include "sumstats/sumstat.h"

namespace {

enum { format_project = 0, format_genepop = 1, format_tolmerix = 5 };

struct FormatRow {
    const char* filter;
    const char* target_extension;
};

// The source dialog's filter and the target's extension, by format code.
const FormatRow format_rows[6] = {
    {"Qelevand project files (*.qep)", ".qep"},
    {"Genepop files (*.*)", ".gpp"},
    {"Phylip files (*.*)", ".phy"},
    {"Biosys files (*.*)", ".bio"},
    {"Mega files (*.meg)", ".meg"},
    {"Tolmerix group files (*.grp)", ".grp"},
};

const FormatRow& row_of(int code) {
    return format_rows[std::clamp(code, 0, 5)];
}

const char* const none_selected = " (none selected)";

// A path label that holds a placeholder (the page's first caption or the
// text of a cancelled dialog) names no file.
bool names_a_file(const QString& caption) {
    return !caption.isEmpty() && caption != QLatin1String(none_selected) &&
           caption != QLatin1String("none selected");
}

// The "Diploid data" box follows the genotypes of a GenePop source, by the
// rule the translator reads it with: ticked when they hold two alleles (four
// or six digits), cleared when they hold one (two or three). A file that
// does not tell leaves the box as it was; a box changed against the file
// afterwards makes the translator refuse the file, naming the line.
void follow_genepop_ploidy(TMainFormQelevand& w) {
    const QString source = w.control<QLabel>(QStringLiteral("LabelSourceInputFile"))->text();
    if (w.control<QComboBox>(QStringLiteral("ComboBoxFormatSourceFile"))->currentIndex() != format_genepop ||
        !names_a_file(source))
        return;
    const int ploidy = genepop_ploidy(source.toLocal8Bit().toStdString());
    if (ploidy) w.control<QCheckBox>(QStringLiteral("CheckBoxDiploidData"))->setChecked(ploidy == 2);
}

} // namespace

QString TMainFormQelevand::WithExtension(const QString& path, const QString& extension) {
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? path.left(dot) : path) + extension;
}

void TMainFormQelevand::connectImportPage() {
    control<QLineEdit>(QStringLiteral("EditGenericPopName"))->setText(QStringLiteral("none"));
    connect(control<QPushButton>(QStringLiteral("ButtonBrowseSourceFileName")), &QPushButton::clicked, this,
            [this] { ButtonBrowseSourceFileClick(); });
    connect(control<QPushButton>(QStringLiteral("ButtonBrowseAMOVADistMatrix")), &QPushButton::clicked, this,
            [this] { ButtonBrowseAMOVADistMatrixClick(); });
    connect(control<QComboBox>(QStringLiteral("ComboBoxFormatSourceFile")), &QComboBox::activated, this,
            [this] { ComboBoxFormatSourceFileChange(); });
    connect(control<QComboBox>(QStringLiteral("ComboBoxFormatTargetFile")), &QComboBox::activated, this,
            [this] { ComboBoxFormatTargetFileChange(); });
    connect(control<QPushButton>(QStringLiteral("BitBtnTranslate")), &QPushButton::clicked, this,
            [this] { BitBtnTranslateClick(); });
}

// The source's name with the target's extension; when a file of that name
// exists (the project a GenePop file was made from, an earlier translation,
// the source itself), the first free name with "_1", "_2", ... before the
// extension.
void TMainFormQelevand::proposeTargetName() {
    const QString source = control<QLabel>(QStringLiteral("LabelSourceInputFile"))->text();
    if (!names_a_file(source)) return;
    const int target = control<QComboBox>(QStringLiteral("ComboBoxFormatTargetFile"))->currentIndex();
    const QString extension = QString::fromLatin1(row_of(target).target_extension);
    QString name = WithExtension(source, extension);
    const QString stem = name.left(name.size() - extension.size());
    for (int k = 1; QFileInfo::exists(name); ++k)
        name = stem + QStringLiteral("_%1").arg(k) + extension;
    control<QLabel>(QStringLiteral("LabelTargetFileName"))->setText(name);
}

void TMainFormQelevand::ButtonBrowseSourceFileClick() {
    const int source = control<QComboBox>(QStringLiteral("ComboBoxFormatSourceFile"))->currentIndex();
    const QString path = qelui::shell().openFileName(this, QStringLiteral("Select a file for translation"),
                                                     QString::fromLatin1(row_of(source).filter));
    if (path.isEmpty()) {
        control<QLabel>(QStringLiteral("LabelSourceInputFile"))->setText(QString::fromLatin1(none_selected));
        control<QLabel>(QStringLiteral("LabelTargetFileName"))->setText(QString::fromLatin1(none_selected));
        return;
    }
    control<QLabel>(QStringLiteral("LabelSourceInputFile"))->setText(path);
    proposeTargetName();
    follow_genepop_ploidy(*this);
}

void TMainFormQelevand::ComboBoxFormatSourceFileChange() {
    const int source = control<QComboBox>(QStringLiteral("ComboBoxFormatSourceFile"))->currentIndex();
    QWidget* tolmerix = control(QStringLiteral("PanelTolmerix"));
    QWidget* diploid = control(QStringLiteral("CheckBoxDiploidData"));
    qelui::setOwnVisible(tolmerix, source == format_tolmerix);
    // A Tolmerix source leaves the diploid box as it was.
    if (source != format_tolmerix) qelui::setOwnVisible(diploid, source == format_genepop);
    follow_genepop_ploidy(*this);
}

void TMainFormQelevand::ComboBoxFormatTargetFileChange() {
    const int target = control<QComboBox>(QStringLiteral("ComboBoxFormatTargetFile"))->currentIndex();
    qelui::setOwnVisible(control(QStringLiteral("CheckBoxLoadInQelevand")), target == format_project);
    proposeTargetName();
}

void TMainFormQelevand::ButtonBrowseAMOVADistMatrixClick() {
    const QString path =
        qelui::shell().openFileName(this, QStringLiteral("Select an AMOVA distance matrix file"),
                                    QStringLiteral("Tolmerix distance matrix (*.dis)"));
    control<QLabel>(QStringLiteral("LabelTolmerixDistanceMatrix"))
        ->setText(path.isEmpty() ? QString::fromLatin1(none_selected) : path);
}

void TMainFormQelevand::BitBtnTranslateClick() {
    // The engine keeps its state in statics and both engines share the side
    // files: one run at a time, a second request is ignored.
    if (WorkerThread || ExternalRun) return;
    const auto refuse = [this](const char* text) {
        qelui::shell().message(this, QString::fromLatin1(application_title), QString::fromLatin1(text));
    };
    if (!names_a_file(control<QLabel>(QStringLiteral("LabelSourceInputFile"))->text())) {
        refuse("Choose the file to translate first (Browse... beside the source format)");
        return;
    }
    if (!names_a_file(control<QLabel>(QStringLiteral("LabelTargetFileName"))->text())) {
        refuse("The target file has no name: choose the file to translate again");
        return;
    }
    // The translator writes its target whole: an existing file is replaced
    // only when the user says so, and otherwise a free name is proposed.
    const QString target = control<QLabel>(QStringLiteral("LabelTargetFileName"))->text();
    if (QFileInfo::exists(target) &&
        !qelui::shell().question(
            this, QString::fromLatin1(application_title),
            QStringLiteral("The file %1 exists already.\nReplace it with the translation?").arg(target))) {
        proposeTargetName();
        return;
    }
    dropKeptStatus();
    // The end of the run names the file written, or the log of a refusal.
    TranslationTarget = target;
    const QString source = control<QLabel>(QStringLiteral("LabelSourceInputFile"))->text();
    TranslationLog =
        QString::fromLocal8Bit(translation_log_name(my_string(source.toLocal8Bit().constData())).c_str());
    RunMode = run_translate;
    translation_changed_data = false;
    if (!WriteRunFile()) return;
    // A translation writes no batch summary, whatever the last batch chose.
    if (!handOverBatchSummaries(false, false)) return;
    // The translator reads no settings; they are saved as at every run so
    // that a bad value is still pointed out, but it does not hold the run up.
    SaveSettingsFile(QString());
    WriteConfiguration();
    // The summary-statistics flag stays as the last Start left it; while the
    // worker holds the table the page must leave it alone.
    RunFlag = SumStat.in_use;
    WorkerThread = new TQelecore(ProgramDir, CurrentFile);
    WorkerThread->Resume();
    showComputationState();
}
