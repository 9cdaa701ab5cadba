// WinQel35: the graphical front end.
//   WinQel35 [file] [--screenshot out.png]
// opens the project or batch file when one is named; with --screenshot it
// saves a picture of the main window once the window is idle and exits.
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <exception>

#include "mainform.h"
#include "unphased_dialog.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // No display name: the desktop would add it to every window title,
    // which names the program already.
    app.setApplicationName(QStringLiteral("WinQel35"));
    const QString title = QString::fromLatin1(TMainFormQelevand::application_title);
    QString file, screenshot;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size())
            screenshot = args[++i];
        else
            // Every path the window keeps is absolute: a run moves the
            // process into the open file's folder while it goes on.
            file = QFileInfo(args[i]).absoluteFilePath();
    }
    try {
        TMainFormQelevand main_form;
        TAboutBox about(&main_form);
        main_form.AboutBox = &about;
        TFormHandlingUnphasedData unphased(&main_form);
        main_form.FormHandlingUnphasedData = &unphased;
        main_form.show();
        if (!file.isEmpty()) main_form.OpenFileByName(file);
        if (!screenshot.isEmpty()) {
            // Posted behind every pending event: the window has laid itself
            // out and painted when it runs.
            QTimer::singleShot(300, &main_form, [&] {
                bool saved = main_form.grab().save(screenshot, "PNG");
                app.exit(saved ? 0 : 1);
            });
        }
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, title, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, title, QString());
    }
    return 0;
}
