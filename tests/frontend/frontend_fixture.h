// Helpers of the front end's tests: files in the side directory, a shell
// that records instead of showing, and a main window made on demand.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <string>

#include "mainform.h"
#include "platform/qel_shell.h"

// Failures show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace fronttest {

// The side directory of this test process, with a trailing slash.
QString side();
// Writes bytes into a file (made with its directory).
void write_file(const QString& path, const std::string& bytes);
std::string read_file(const QString& path);

// Records message boxes while it lives, then gives the shell back to the one
// it replaced.
class RecordingShell : public qelui::Shell {
  public:
    RecordingShell() : replaced_(&qelui::shell()) { qelui::setShell(this); }
    ~RecordingShell() override { qelui::setShell(replaced_); }
    void message(QWidget*, const QString& caption, const QString& text) override {
        messages << caption + QLatin1Char('|') + text;
    }
    // Questions are recorded and answered from `replies` (none left: No).
    bool question(QWidget*, const QString& caption, const QString& text) override {
        questions << caption + QLatin1Char('|') + text;
        return !replies.isEmpty() && replies.takeFirst();
    }
    // A dialog this shell was not scripted for goes to the shell it replaced.
    QString openFileName(QWidget* parent, const QString& title, const QString& filter) override {
        return replaced_->openFileName(parent, title, filter);
    }
    QString saveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder,
                         const QString& name) override {
        return replaced_->saveFileName(parent, title, filter, folder, name);
    }
    QStringList messages, questions;
    QList<bool> replies;

  private:
    qelui::Shell* replaced_;
};

// A main window started in the side directory as it is now.
std::unique_ptr<TMainFormQelevand> start_window();

// Lets the window's own timer and events run until pred holds or the limit
// passes; the last answer of pred.
template <class Predicate> bool run_events_until(Predicate pred, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!pred() && clock.elapsed() < limit_ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// A project of the given profile lines and samples in the working directory.
QString write_project(const QString& name, const std::string& body);

} // namespace fronttest
