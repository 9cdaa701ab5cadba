/*
 * Makes the files and windows that the front end's tests work on. write_project places a name
 * under the current working directory and passes the absolute path to write_file, which first
 * creates missing folders. Reading and writing are binary, so "\r\n" and other bytes come back
 * exactly as given.
 */
#include "frontend_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <fstream>
#include <sstream>

namespace fronttest {

QString side() { return qelui::sideDirectory(); }

void write_file(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes;
}

std::string read_file(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<TMainFormQelevand> start_window() { return std::make_unique<TMainFormQelevand>(); }

QString write_project(const QString& name, const std::string& body) {
    QString path = QDir::currentPath() + QLatin1Char('/') + name;
    write_file(path, body);
    return path;
}

} // namespace fronttest
