// The engine's reporter of numbered messages and its plain-message stream:
// all that the foundation routines need of the settings and output services
// to report a failure, without the settings object.
#pragma once

#include <iosfwd>

#include "../foundation/containers.h"
#include "../foundation/cstring.h"
#include "../foundation/platform.h"

// Severity of a report. Any other value is handled as an error.
enum ErrorType { WARNING = 0, ERROR = 1, MEMORY = 2, INFO = 3, DEBUG = 4 };

// Type of the object thrown after a memory report; the value is always 0.
enum ExceptionType { NOT_ENOUGH_MEMORY = 0 };

// The engine's reporter of numbered warnings, errors and memory failures.
// A report writes one numbered, tagged line into the current project's log
// and a short echo into the result document being written. Reports made while
// no log is open are dropped.
class Errors {
  public:
    static constexpr int number_of_messages = 212;

    Errors();
    ~Errors();
    Errors(const Errors&) = delete;
    Errors& operator=(const Errors&) = delete;

    // Reports message `number` of the table from the place `where` (by
    // convention the reporting function's qualified name and "()"). Number -1
    // sets the counters back to 1. Severity MEMORY throws ExceptionType 0 after
    // writing.
    void error(ErrorType type, my_string where, int number);

    // Opens path as the log (appending or truncating) and points _AOS_ at it.
    void init_log_file(const my_string& path, bool append);
    void CloseLog_file();

    const my_string& message(int number) const;

    int log_open = 0;
    output_file* log_stream = nullptr;
    my_string log_path;
    MY_TArrayAsVector<my_string> messages;
    // The result document that echoes receive; set and cleared by the run of
    // a project, not owned.
    std::ostream* echo_stream = nullptr;
};

// The one reporter of the process, built before the program's entry.
extern Errors E;

// Reports made on one thread and given to E on another, in the order made:
// while a HoldReports lives, E.error on its thread keeps every report in the
// HeldReports it names (a memory report is still thrown); replay() then
// reports them through E on the thread that owns the log. Work spread over
// threads so reports in the order of its pieces, whichever thread did what.
class HeldReports {
  public:
    HeldReports() = default;
    HeldReports(const HeldReports&) = delete;
    HeldReports& operator=(const HeldReports&) = delete;
    // Reports what was kept, in order, and forgets it.
    void replay();
    bool empty() const { return reports.count == 0; }

  private:
    friend class Errors;
    struct Report {
        ErrorType type;
        my_string where;
        int number;
    };
    MY_TIArrayAsVector<Report> reports{0, 4};
};

class HoldReports {
  public:
    explicit HoldReports(HeldReports& into);
    ~HoldReports();
    HoldReports(const HoldReports&) = delete;
    HoldReports& operator=(const HoldReports&) = delete;

  private:
    HeldReports* kept;
};

// The engine's plain-message stream (banners, progress notes, the explanatory
// lines of the readers); points at the current project's log.
extern std::ostream* _AOS_;

// The stream behind _AOS_, or a stream that discards everything while no log
// has been opened.
std::ostream& aos();
