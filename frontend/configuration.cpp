// Qelevand.ini: 23 positional lines that keep a few options from one start
// of the front end to the next. The console engine writes the same layout,
// so the reader takes only the lines the front end owns.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>

#include "mainform.h"
#include "platform/qel_shell.h"
#include "settings/settings_reporter.h"

namespace {

QString forward_slashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

constexpr int configuration_lines = 23;

// A helper program's path as read from the file, and its label: the path,
// or the label's text for no program where none is chosen (an empty line, or
// that text itself, which earlier versions wrote as the text editor's path).
void show_path(QLabel* label, QString& path, const QString& read, const char* none) {
    path = read == QLatin1String(none) ? QString() : forward_slashes(read);
    label->setText(path.isEmpty() ? QString::fromLatin1(none) : path);
}

// The path a label shows, empty when it shows that none is chosen.
QString path_shown(const QLabel* label, const char* none) {
    const QString text = label->text();
    return text == QLatin1String(none) ? QString() : text;
}

} // namespace

void TMainFormQelevand::ReadConfiguration() {
    auto* associated = control<QCheckBox>(QStringLiteral("CheckBoxUseAssociatedSettings"));
    auto* append = control<QCheckBox>(QStringLiteral("CheckBoxAppendResults"));
    auto* keep_null = control<QCheckBox>(QStringLiteral("CheckBoxKeepAMOVANullDistrib"));
    auto* prompt = control<QCheckBox>(QStringLiteral("CheckBoxHandlingUnknownGamPhase"));
    auto* editor_label = control<QLabel>(QStringLiteral("LabelTextEditorLocation"));
    auto* rcmd_label = control<QLabel>(QStringLiteral("LabelRPackageLocation"));
    auto* browser_label = control<QLabel>(QStringLiteral("LabelWebBrowserLocation"));
    auto set_associated = [&](bool on) {
        associated->setChecked(on);
        control<QRadioButton>(QString::fromLatin1(on ? "RadioButtonUseAssociatedSettings"
                                                     : "RadioButtonUseInterfaceSettings"))
            ->setChecked(true);
        menuItem(QStringLiteral("MenuUseAssociatedSettings"))->setChecked(on);
    };
    auto set_box = [&](QCheckBox* box, const char* item, bool on) {
        box->setChecked(on);
        menuItem(QString::fromLatin1(item))->setChecked(on);
    };

    QFile file(ConfigurationPath);
    if (!file.open(QIODevice::ReadOnly)) {
        set_associated(false);
        set_box(append, "MenuAppendResults", true);
        set_box(keep_null, "MenuKeepAmovaNullDistributions", false);
        show_path(editor_label, TextEditorPath, QString(), no_text_editor);
        show_path(rcmd_label, RcmdPath, QString(), no_rcmd);
        show_path(browser_label, WebBrowserPath, QString(), no_web_browser);
        set_box(prompt, "MenuPromptForHandlingUnphasedData", false);
        return;
    }
    // Lines end at a line feed; a carriage return before it stays, as the
    // engine's line reader keeps it.
    QStringList lines;
    for (int i = 0; i < 10; ++i) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n')) line.chop(1);
        lines << QString::fromLocal8Bit(line);
    }
    set_associated(lines[0].toLower().contains(QStringLiteral("true")));
    set_box(append, "MenuAppendResults", lines[1].toLower().contains(QStringLiteral("true")));
    set_box(keep_null, "MenuKeepAmovaNullDistributions", lines[3].toLower().contains(QStringLiteral("true")));
    show_path(browser_label, WebBrowserPath, lines[4], no_web_browser);
    show_path(editor_label, TextEditorPath, lines[5], no_text_editor);
    show_path(rcmd_label, RcmdPath, lines[7], no_rcmd);
    set_box(prompt, "MenuPromptForHandlingUnphasedData", lines[9].contains(QStringLiteral("true")));
}

bool TMainFormQelevand::WriteConfiguration() {
    auto flag = [this](const char* box) {
        return QString::fromLatin1(control<QCheckBox>(QString::fromLatin1(box))->isChecked() ? "true" : "false");
    };
    TextEditorPath = path_shown(control<QLabel>(QStringLiteral("LabelTextEditorLocation")), no_text_editor);
    WebBrowserPath = path_shown(control<QLabel>(QStringLiteral("LabelWebBrowserLocation")), no_web_browser);
    QStringList lines{flag("CheckBoxUseAssociatedSettings"),
                      flag("CheckBoxAppendResults"),
                      QStringLiteral("false"),
                      flag("CheckBoxKeepAMOVANullDistrib"),
                      WebBrowserPath,
                      TextEditorPath,
                      QelecorePath,
                      RcmdPath,
                      ProgramDir,
                      flag("CheckBoxHandlingUnknownGamPhase")};
    while (lines.size() < configuration_lines)
        lines << QStringLiteral("false");
    // Written whole or not at all: a failed write keeps the previous file.
    QString why;
    if (qelui::writeWholeFile(ConfigurationPath, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLocal8Bit(),
                              &why))
        return true;
    E.error(ERROR, "TMainFormQelevand::WriteConfiguration()", 99);
    qelui::shell().message(this, QString::fromLatin1(application_title),
                           QStringLiteral("Cannot write the configuration file %1: %2").arg(ConfigurationPath, why));
    return false;
}
