// The run file qel_run.txt, which the batch driver reads: the core
// directory, the mode and what the mode needs.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include "mainform.h"
#include "platform/qel_shell.h"
#include "platform/qel_widgets.h"

namespace {

// The names the batch driver knows, by the item of either format list.
const char* const format_names[] = {"Qelevand", "Genepop", "Phylip", "Biosys", "Mega", "Tolmerix"};

// An item outside the six names, such as the -1 a combo box reports with nothing selected, gives
// an empty string. It still takes a line of its own, so the items after it keep their places.
QString format_name(int item) {
    return QString::fromLatin1(item >= 0 && item < 6 ? format_names[item] : "");
}

QString flag(bool on) {
    return QString::fromLatin1(on ? "1" : "0");
}

} // namespace

// True once the whole file is written; false follows a message to the user. Any mode other than
// translation or specified settings is decided afresh from the check box, so the choice of an
// earlier run does not linger.
bool TMainFormQelevand::WriteRunFile() {
    if (RunMode != run_translate && RunMode != run_specified_settings)
        RunMode = control<QCheckBox>(QStringLiteral("CheckBoxUseAssociatedSettings"))->isChecked()
                      ? run_associated_settings
                      : run_interface_settings;

    QString core = ProgramDir;
    ToForwardSlashes(core);
    // The last character goes unconditionally, so ProgramDir has to end in a separator:
    // "/opt/qel/" is written as "/opt/qel".
    core.chop(1);
    QStringList lines{core};
    // Looked up by the value of RunMode, so the order of the words must follow that enumeration,
    // with nothing at 0.
    static const char* const mode_words[] = {"", "translate", "use_ass_settings", "use_spe_settings",
                                             "use_interf_settings"};
    lines << QString::fromLatin1(mode_words[RunMode]);
    if (RunMode == run_specified_settings) lines << CurrentSettingsFile;

    if (RunMode == run_translate) {
        const int source = control<QComboBox>(QStringLiteral("ComboBoxFormatSourceFile"))->currentIndex();
        lines << format_name(source)
              << format_name(control<QComboBox>(QStringLiteral("ComboBoxFormatTargetFile"))->currentIndex())
              << control<QLabel>(QStringLiteral("LabelSourceInputFile"))->text()
              << control<QLabel>(QStringLiteral("LabelTargetFileName"))->text();
        // Items 5 and 1 are Tolmerix and Genepop in format_names; reordering the list would break
        // both tests.
        if (source == 5)
            lines << control<QLabel>(QStringLiteral("LabelTolmerixDistanceMatrix"))->text()
                  << control<QLineEdit>(QStringLiteral("EditGenericPopName"))->text();
        if (source == 1) {
            auto* diploid = control<QCheckBox>(QStringLiteral("CheckBoxDiploidData"));
            // A hidden box counts as unchecked, even if a check is left in it from another source
            // format.
            lines << flag(qelui::ownVisible(diploid) && diploid->isChecked());
        }
    } else {
        const QString append = flag(control<QCheckBox>(QStringLiteral("CheckBoxAppendResults"))->isChecked());
        const QString keep =
            flag(control<QCheckBox>(QStringLiteral("CheckBoxKeepAMOVANullDistrib"))->isChecked());
        QString file = CurrentFile;
        ToForwardSlashes(file);
        if (BatchMode) {
            // Entries are relative to the batch file's folder; an absolute
            // entry stands as it is.
            const QDir folder = QFileInfo(file).dir();
            // Three lines go out per project. With the batch in /data/runs, the entry "a.qep"
            // becomes "/data/runs/a.qep", then the two flags.
            for (int i = 0; i < BatchProjects.count; ++i)
                lines << folder.filePath(QString::fromLocal8Bit(BatchProjects[i].c_str())) << append << keep;
        } else {
            lines << file << append << keep;
        }
        // The number of projects is written nowhere, so this word closes the list.
        lines << QStringLiteral("end");
    }

    // The driver reads one item a line: a path holding a line break would
    // shift every line after it.
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) {
            qelui::shell().message(
                this, QString::fromLatin1(application_title),
                QStringLiteral("The path \"%1\" holds a line break: the computation cannot be "
                               "started. Rename the file or its folder.")
                    .arg(QString(line)
                             .replace(QLatin1Char('\n'), QLatin1Char(' '))
                             .replace(QLatin1Char('\r'), QLatin1Char(' '))));
            return false;
        }
    QFile out(RunFilePath);
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit();
    // The size compared is that of the encoded bytes, not of the characters. The flush brings out
    // errors, such as a full disk, that a buffered write does not report yet.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() ||
        !out.flush()) {
        qelui::shell().message(this, QString::fromLatin1(application_title),
                               QStringLiteral("Cannot write the run file ") + RunFilePath);
        return false;
    }
    return true;
}
