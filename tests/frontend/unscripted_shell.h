// The shell every test starts with: message boxes and file dialogs that no
// test scripted fail the running test and return at once, as a cancelled
// dialog does, where the real ones would wait for a click that never comes.
// Launches stay those of the real shell (logged under QELEVAND_LAUNCH_LOG).
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/qel_shell.h"

namespace fronttest {

class UnscriptedShell : public qelui::Shell {
  public:
    UnscriptedShell() { qelui::setShell(this); }
    ~UnscriptedShell() override { qelui::setShell(nullptr); }
    void message(QWidget*, const QString& caption, const QString& text) override {
        ADD_FAILURE() << "unscripted message box: " << caption.toStdString() << "|" << text.toStdString();
    }
    bool question(QWidget*, const QString& caption, const QString& text) override {
        ADD_FAILURE() << "unscripted question: " << caption.toStdString() << "|" << text.toStdString();
        return false;
    }
    QString openFileName(QWidget*, const QString& title, const QString&) override {
        ADD_FAILURE() << "unscripted open dialog: " << title.toStdString();
        return QString();
    }
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString&,
                         const QString&) override {
        ADD_FAILURE() << "unscripted save dialog: " << title.toStdString();
        return QString();
    }
};

// A modal window made outside the shell (a form's own exec()) runs its own
// event loop, in which this watch still ticks: one still open on two ticks
// in a row fails the test and is closed, so that a test that shows one
// without closing it ends.
class ModalWatch {
  public:
    ModalWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal == seen_) {
                ADD_FAILURE() << "a modal window stayed open: " << modal->windowTitle().toStdString();
                modal->close();
                seen_ = nullptr;
                return;
            }
            seen_ = modal;
        });
        timer_.start(2000);
    }

  private:
    QTimer timer_;
    QPointer<QWidget> seen_;
};

} // namespace fronttest
