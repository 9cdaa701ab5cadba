// The launcher's record of documents and programs (QELEVAND_LAUNCH_LOG).
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include "frontend_fixture.h"
#include "scripted_shell.h"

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

} // namespace fronttest
