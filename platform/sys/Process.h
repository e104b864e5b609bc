#pragma once
// Starting other programs.
//
// Programs are started directly with an argument vector, never through a
// shell. runAndWait starts a program and waits for it to end without a time
// limit; while it waits, a running event loop keeps painting windows but takes
// no keyboard or mouse input, so the program behaves as blocked without
// looking frozen.

#include <QString>
#include <QStringList>

namespace sys {

struct RunResult {
    bool started = false; // false: the program could not be started
    int exitCode = -1;    // the program's exit code once it has ended
    QString error;        // why starting failed
};

// `environment`: "NAME=value" entries the program gets besides the inherited
// environment (for values that must not stand on a command line).
RunResult runAndWait(const QString& program, const QStringList& arguments,
                     const QStringList& environment = {});

// Starts the program file at `execPath`, a path through the descriptor
// `kept` ("/proc/self/fd/<kept>/<name>": a folder the caller opened and
// judged), which stays open in the started program (a script's interpreter
// reads the script by that path, and the program finds its folder by it).
// `program` is what the program is told it was started as (its first
// argument). With `wait` as runAndWait; without it the program runs on its
// own (in a session of its own) and nothing waits for it.
RunResult startProgram(const QString& execPath, int kept, const QString& program, const QStringList& arguments,
                       const QStringList& environment, bool wait);

// Splits a command line into program and arguments by the usual quoting rules
// (double quotes group, a doubled quote inside quotes is a quote); no shell
// expansion of any kind takes place.
QStringList splitCommandLine(const QString& commandLine);

// A write beyond the file-size limit (ulimit -f) then fails as on a full
// disk, and the save that made it says so like any refused save, where the
// signal the system sends for it would end the program without a word. The
// program calls it first thing in main().
void ignoreFileSizeSignal();

} // namespace sys
