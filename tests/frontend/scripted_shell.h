// A shell whose file dialogs answer from a script, for the tests that drive
// the commands which ask for a file.
#pragma once

#include <QStringList>

#include "frontend_fixture.h"

namespace fronttest {

class ScriptedShell : public RecordingShell {
  public:
    // Each dialog takes the next answer; an empty answer (or none left) is a
    // cancelled dialog.
    QStringList answers;
    QStringList titles;
    QString openFileName(QWidget*, const QString& title, const QString&) override { return next(title); }
    QString saveFileName(QWidget*, const QString& title, const QString&) override { return next(title); }

  private:
    QString next(const QString& title) {
        titles << title;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// A project of one data type, haplotypic or genotypic of known or unknown
// gametic phase, with two samples in one group.
inline std::string project_text(const char* type, bool genotypic, bool phase_known) {
    return std::string("[Profile]\nDataType=") + type + "\nGenotypicData=" + (genotypic ? "1" : "0") +
           "\nGameticPhase=" + (phase_known ? "1" : "0") +
           "\n[Data]\n[[Samples]]\nSampleName=\"a\"\nSampleName=\"b\"\n[[Structure]]\nStructureName=\"s\"\n"
           "Group={\"a\" \"b\"}\n";
}

} // namespace fronttest
