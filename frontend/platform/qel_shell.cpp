/*
 * Puts dialogs, program launches, side-file paths, whole-file writes and number conversion behind
 * plain functions. Callers go through shell(), which returns the object that current points at,
 * and its virtual methods do the desktop work. The launching methods look up a log path first and,
 * when there is one, append a record and report success without starting anything. The conversion
 * functions share no state and report bad text by throwing, which guarded() turns into a message
 * box.
 */
#include "qel_shell.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace qelui {

namespace {
Shell real_shell;
// Not null at any time: setShell maps nullptr back to real_shell, so shell() can dereference it
// unchecked.
Shell* current = &real_shell;

// Read afresh at each launch, so a change of the variable takes effect on the next call.
QString launch_log() { return qEnvironmentVariable("QELEVAND_LAUNCH_LOG"); }

void log_launch(const QString& log, const QStringList& fields) {
    QFile file(log);
    // A log that cannot be opened loses the record without a sign; the launch method still answers
    // true.
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    // The temporary stream flushes into the file when this statement ends, before the file closes.
    QTextStream(&file) << fields.join(QLatin1Char('\t')) << '\n';
}
} // namespace

void Shell::message(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Information, caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Ok, parent);
    box.exec();
}

bool Shell::question(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    // Closing the box with Escape counts as No, so it gives false.
    return box.exec() == QMessageBox::Yes;
}

QString Shell::openFileName(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString Shell::saveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder,
                            const QString& name) {
    // The dialog takes its folder and proposed name as one path.
    QString start = folder;
    // Drops any directory in the name: folder "/x" with name "old/a.txt" starts the dialog at
    // "/x/a.txt". An empty file name leaves the folder alone as the start.
    const QString file = QFileInfo(name).fileName();
    if (!file.isEmpty()) start = start.isEmpty() ? file : start + QLatin1Char('/') + file;
    return QFileDialog::getSaveFileName(parent, title, start, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

bool Shell::launchDocument(const QString& path) {
    QString log = launch_log();
    if (!log.isEmpty()) {
        log_launch(log, {QStringLiteral("document"), path});
        return true;
    }
    // fromLocalFile escapes characters such as '#' and '%', which a URL parsed from the bare path
    // would take as syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool Shell::launchAddress(const QString& url) {
    QString log = launch_log();
    if (!log.isEmpty()) {
        log_launch(log, {QStringLiteral("address"), url});
        return true;
    }
    return QDesktopServices::openUrl(QUrl(url));
}

bool Shell::launchProgram(const QString& program, const QStringList& arguments) {
    QString log = launch_log();
    if (!log.isEmpty()) {
        log_launch(log, QStringList{QStringLiteral("program"), program} + arguments);
        return true;
    }
    return QProcess::startDetached(program, arguments);
}

bool Shell::startProcess(QProcess& process, const QString& program, const QStringList& arguments) {
    QString log = launch_log();
    if (!log.isEmpty()) {
        log_launch(log, QStringList{QStringLiteral("program"), program} + arguments);
        // The process object has not been started here, so a caller must not wait for its finished
        // signal after a logged launch.
        return true;
    }
    process.start(program, arguments);
    // start() returns before the outcome is known; this blocks until the program runs, fails or
    // the default timeout passes.
    return process.waitForStarted();
}

Shell& shell() { return *current; }
// The replacement must outlive its use, or be taken out again with nullptr before it is destroyed.
void setShell(Shell* replacement) { current = replacement ? replacement : &real_shell; }

QString sideDirectory() {
    QString dir = qEnvironmentVariable("QELEVAND_SIDE_DIR");
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.qelevand");
    dir = QDir::fromNativeSeparators(dir);
    // Only a directory made here gets the owner-only mode; one that already exists keeps the
    // permissions its user gave it.
    if (!QDir(dir).exists() && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

QString programDirectory() {
    QString dir = QDir::fromNativeSeparators(QCoreApplication::applicationDirPath());
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* why) {
    QSaveFile file(path);
    // The order matters: commit() runs only after every byte was written. Without it QSaveFile
    // discards its temporary file, and the old contents stay.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
    if (why) *why = file.errorString();
    return false;
}

// what_ keeps its own bytes, so the pointer from what() stays valid as long as the exception does.
ConversionError::ConversionError(const QString& t) : text(t), what_(t.toStdString()) {}

double toDouble(const QString& text) {
    bool ok = false;
    double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // Empty text fails as well; surrounding blanks do not, so " 2.5 " gives 2.5.
    if (!ok) throw ConversionError(text);
    return v;
}

int toInt(const QString& text) {
    bool ok = false;
    int v = QLocale::c().toInt(text.trimmed(), &ok);
    // Also thrown for a fraction such as "3.5" and for a value beyond the range of int.
    if (!ok) throw ConversionError(text);
    return v;
}

QString fromInt(long long value) { return QString::number(value); }

QString fromDouble(double value) {
    char buf[40];
    // 15 digits hide binary rounding: 0.1 prints as "0.1", where 17 digits would give
    // 0.10000000000000001. The longest results, such as "-1.23456789012345e-308", fit well inside
    // the buffer.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    return QString::fromLatin1(buf);
}

} // namespace qelui
