#pragma once
// Environment file, folder table, run-time values and the daily log.

#include "common/basFile.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

extern QString g_strDBName;
extern QString g_strDBUser;
extern QString g_strDBPwd;

// The program folder (root of the folder table): the folder set here (the
// program's argument --home), else the environment variable CONSIGN_HOME, else
// the folder of the executable.
void LIB_SetProgramFolder(const QString& folder);
QString strProgramFolder();

// The program's title: the title of its boxes before the library's name (system
// parameter 1) is read, and the application name of its per-user settings.
QString strProgramTitle();

// What intInitEnvironment found of the connection file qorlan.ini in the
// program folder.
struct ConnectionFile {
    QString folder;       // the program folder looked in
    QString folderSource; // where it was taken from, in words ("环境变量 CONSIGN_HOME")
    QString path;         // the file (as spelt in the folder when there)
    bool found = false;   // a regular file there, read
    QString unread;       // why a file there was not read ("是一个链接"); "" when read or missing
    QString server;       // LIB_SERVER of section LIB-DATA
    bool dsnKey = false;  // the server's section has a key DSN (its value may be empty)
};
const ConnectionFile& connectionFile();

// The scrambled form of a database password as it stands in PWD, and back.
QString strScramblePwd(const QString& plain);
QString strUnscramblePwd(const QString& stored);

// Fills the folder table and reads the connection values; from then on a
// file of the program folder that is not read or written for its kind (a
// link, a pipe, a file too large) is said once in the day's log.
int intInitEnvironment();
QVariant varGetSysInfo(int code);
// The server's date (the library's clock, not the machine's); no date (an
// invalid one) when the server cannot tell it, after the failure was said.
QDate datServerToday();
// The day's log is a regular file: at a link, pipe or folder in its place
// nothing is written (-1, and the pending error names the file: kind 1007).
int LIB_WriteLogFile(const QString& title, const QString& text, int mode = 0);
// LIB_WriteLogFile appending, for every line the program writes: a log write
// that fails (-1, after a beep) leaves the pending error as it stood (none
// stays none), so a failure pending, about to be said or decided on, or met
// later, is said as it is.
int LIB_WriteLogKeepingError(const QString& title, const QString& text);
// Appends several lines to the day's log as LIB_WriteLogKeepingError appends
// one, in one opening of the file (nothing when there are none).
int LIB_WriteLogLines(const QStringList& texts);
// Whether the day's log can be written now: it is opened for appending (made
// when missing) and its disk asked whether it has room; nothing is written.
// "" when it can; else why not, in words that name the folder or the file
// ("文件夹 …/LOG 是一个链接", "文件 …/LOG/<day>_Log.log 不能读写：磁盘已满").
QString strDayLogFault();
// While it lives, the day's log is checked as strDayLogFault checks it, on a
// thread of its own, and the first strDayLogFault() of the same day on the
// thread that made it takes that check (waited for as a call of the file
// server) instead of checking again: a step that says the log's state later
// has the check made meanwhile.
class DayLogCheckAhead {
public:
    DayLogCheckAhead();
    ~DayLogCheckAhead();
    DayLogCheckAhead(const DayLogCheckAhead&) = delete;
    DayLogCheckAhead& operator=(const DayLogCheckAhead&) = delete;
    // For strDayLogFault: true, with what the check found, when the calling
    // thread's check ahead was of the log `name` and not taken yet.
    static bool take(const QString& name, QString* why);

private:
    struct Check;
    std::unique_ptr<Check> check_;
    DayLogCheckAhead* before_ = nullptr;
};
// Why the last line written to the day's log did not reach it (as
// strDayLogFault says it), "" when it did or none was written yet.
QString strLastDayLogFault();
// Whenever what strLastDayLogFault says changes (a log that stops taking
// lines, said so once and not at every line; one that takes them again),
// `changed` is called, on the thread that met the change: a window hands it
// on to its own thread. Set by the window's thread; nullptr removes it.
void LIB_OnDayLogFaultChange(std::function<void()> changed);
// The line that says a log not written: "日志没有写入：" and the fault; "" for none.
QString strDayLogFaultLine(const QString& fault);
