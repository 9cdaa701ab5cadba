// For the tests that drive the settings commands and panes: a shell whose
// file dialogs answer from a script, and small projects of each data type.
#pragma once

#include <QStringList>

#include <gtest/gtest.h>

#include "frontend_fixture.h"

namespace fronttest {

class ScriptedShell : public RecordingShell {
  public:
    // Each dialog takes the next answer; an empty answer (or none left) is a
    // cancelled dialog. Save dialogs record the folder and name they propose.
    QStringList answers;
    QStringList titles, filters;
    QStringList folders, names;
    QString openFileName(QWidget*, const QString& title, const QString& filter) override {
        filters << filter;
        return next(title);
    }
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString& folder,
                         const QString& name) override {
        folders << folder;
        names << name;
        return next(title);
    }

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

// A main window with such a project open as "p.qep" in the working directory.
inline std::unique_ptr<TMainFormQelevand> open_project(const char* type, bool genotypic, bool phase_known) {
    auto w = start_window();
    EXPECT_TRUE(w->OpenFileByName(write_project("p.qep", project_text(type, genotypic, phase_known))));
    return w;
}

} // namespace fronttest
