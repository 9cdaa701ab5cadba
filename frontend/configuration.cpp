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

const char* const no_web_browser = "No web browser selected";

} // namespace

void TMainFormQelevand::ReadConfiguration() {
    auto* associated = control<QCheckBox>(QStringLiteral("CheckBoxUseAssociatedSettings"));
    auto* append = control<QCheckBox>(QStringLiteral("CheckBoxAppendResults"));
    auto* keep_null = control<QCheckBox>(QStringLiteral("CheckBoxKeepAMOVANullDistrib"));
    auto* prompt = control<QCheckBox>(QStringLiteral("CheckBoxHandlingUnknownGamPhase"));
    auto* editor_label = control<QLabel>(QStringLiteral("LabelTextEditorLocation"));
    auto* rcmd_label = control<QLabel>(QStringLiteral("LabelRPackageLocation"));
    auto* browser_label = control<QLabel>(QStringLiteral("LabelWebBrowserLocation"));
    auto set_browser = [&](const QString& path) {
        WebBrowserPath = path;
        browser_label->setText(path.isEmpty() ? QString::fromLatin1(no_web_browser) : path);
    };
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
        TextEditorPath.clear();
        RcmdPath.clear();
        editor_label->setText(QString());
        rcmd_label->setText(QString());
        set_browser(QString());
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
    set_browser(forward_slashes(lines[4]));
    TextEditorPath = forward_slashes(lines[5]);
    editor_label->setText(TextEditorPath);
    RcmdPath = forward_slashes(lines[7]);
    rcmd_label->setText(RcmdPath);
    set_box(prompt, "MenuPromptForHandlingUnphasedData", lines[9].contains(QStringLiteral("true")));
}

bool TMainFormQelevand::WriteConfiguration() {
    auto flag = [this](const char* box) {
        return QString::fromLatin1(control<QCheckBox>(QString::fromLatin1(box))->isChecked() ? "true" : "false");
    };
    TextEditorPath = control<QLabel>(QStringLiteral("LabelTextEditorLocation"))->text();
    const QString browser = control<QLabel>(QStringLiteral("LabelWebBrowserLocation"))->text();
    WebBrowserPath = browser == QLatin1String(no_web_browser) ? QString() : browser;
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
