// The launcher's record of documents and programs (QELEVAND_LAUNCH_LOG), and
// a shell whose file dialogs answer from a queue.
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include "frontend_fixture.h"

namespace fronttest {

// Records launches into launch.log of the working directory while it lives.
class LaunchLog {
  public:
    LaunchLog() : path_(QDir::currentPath() + QStringLiteral("/launch.log")) {
        QFile::remove(path_);
        qputenv("QELEVAND_LAUNCH_LOG", path_.toUtf8());
    }
    ~LaunchLog() { qunsetenv("QELEVAND_LAUNCH_LOG"); }
    // Each launch as its fields ("program", the program, its arguments...).
    QList<QStringList> launches() const {
        QList<QStringList> all;
        for (const QString& line : QString::fromStdString(read_file(path_)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            all << line.split(QLatin1Char('\t'));
        return all;
    }

  private:
    QString path_;
};

// Message boxes recorded; each file dialog takes the next answer (empty:
// cancelled) and records its title, a save dialog also its folder and name.
class DialogShell : public RecordingShell {
  public:
    QString openFileName(QWidget*, const QString& title, const QString&) override { return next(title); }
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString& folder,
                         const QString& name) override {
        folders << folder;
        names << name;
        return next(title);
    }
    QStringList answers, titles, folders, names;

  private:
    QString next(const QString& title) {
        titles << title;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

} // namespace fronttest
