// What the front end asks of the desktop: message boxes, file dialogs, the
// launching of documents and programs, and the directory of its side files.
// The window code reaches them through shell(), which tests replace.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <string>

class QByteArray;
class QProcess;
class QWidget;

namespace qelui {

class Shell {
  public:
    virtual ~Shell() = default;
    // A message box with an OK button.
    virtual void message(QWidget* parent, const QString& caption, const QString& text);
    // A question with Yes and No buttons, No the default; true for Yes.
    virtual bool question(QWidget* parent, const QString& caption, const QString& text);
    // Non-native file dialogs; an empty text when cancelled. The save dialog
    // opens in `folder` (none: the working directory) with `name`, a file
    // name or a path whose file name is taken, proposed.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& filter);
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& folder = QString(), const QString& name = QString());
    // A document opens in the desktop's program for it; a program starts with
    // its argument vector, never through a command interpreter. Neither is
    // waited for. With QELEVAND_LAUNCH_LOG set to a file, each launch is
    // appended to that file as one line ("document <path>" or "program <path>
    // <arguments...>", TAB separated) instead of being made.
    virtual bool launchDocument(const QString& path);
    // A web address opens in the desktop's browser; logged as "address <url>".
    virtual bool launchAddress(const QString& url);
    virtual bool launchProgram(const QString& program, const QStringList& arguments);
    // A program whose end the caller watches through `process`; false when
    // it cannot start. Logged as launchProgram logs, and then not started.
    virtual bool startProcess(QProcess& process, const QString& program, const QStringList& arguments);
};

Shell& shell();
// Replaces the shell (nullptr restores the real one); not owned.
void setShell(Shell* replacement);

// The directory of the side files (configuration, recent projects, tree
// snapshots, hand-over files) with a trailing slash: QELEVAND_SIDE_DIR when
// set, else the user's application configuration directory. Made, mode 0700
// when it is new.
QString sideDirectory();
// The directory of the running program with a trailing slash.
QString programDirectory();

// Replaces the file with bytes whole or not at all (a temporary file renamed
// over it); false with the reason in *why when it cannot.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* why = nullptr);

// Numbers in the C locale whatever the user's locale is.
class ConversionError : public std::exception {
  public:
    explicit ConversionError(const QString& text);
    const char* what() const noexcept override { return what_.c_str(); }
    QString text;

  private:
    std::string what_;
};
double toDouble(const QString& text); // throws ConversionError
int toInt(const QString& text);       // throws ConversionError
QString fromInt(long long value);
// The general float-to-text form with 15 significant digits.
QString fromDouble(double value);

// Runs a handler; a number that does not convert is shown in a message box
// captioned with the application's title, and the handler is abandoned.
template <class Handler> void guarded(QWidget* parent, Handler handler) {
    try {
        handler();
    } catch (const ConversionError& e) {
        shell().message(parent, QString(), QStringLiteral("'%1' is not a valid number").arg(e.text));
    }
}

} // namespace qelui
