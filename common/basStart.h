#pragma once
// The start's failures in the program's own words. They come before the
// messages and the system parameters are read, so their texts are built in.
// Each box says what failed and why, with the client library's or the
// server's lines beneath, names the connection file the start read (or says
// that none was found) and says in one line what to check, naming the
// README's section that lists every such box. It carries the program's
// title, and the daily log has it before the box waits; the program then
// ends with kStartFailedStatus.

#include <QString>
#include <QStringList>

#include <optional>

// The status the program ends with after a failed start (after the worker's
// own exit it is 0).
constexpr int kStartFailedStatus = 1;

// The heading of the README's section that lists the start's boxes and what
// to check for each.
QString strStartHelpSection();

struct StartFailure {
    QString what;   // the first line: what failed, ending "启动失败！"
    QString reason; // why, in Chinese ("" when not known)
    QString detail; // the client library's or the server's lines ("" for none)
    QString check;  // what to check, one line
    // The README's sections that say more, where the remedy is not in the
    // start's own section (strStartHelpSection, taken when there are none).
    QStringList sections = {};
};

// The box's text: what failed, "（reason）", "详细信息：" and the detail, the
// connection file ("连接配置文件：…"), a daily log not written
// ("日志没有写入：" and `logFault`, when given), then "请检查：" with the check
// and the README's sections.
QString strStartFailureText(const StartFailure& failure, const QString& logFault = QString());

// Writes the failure to the daily log, then shows it in an error box titled
// with the program's title (saying why the log did not take it, when it did
// not); the pending database error is dropped. -1.
int intShowStartFailure(const StartFailure& failure);

// The connection file's failure, when the start has nothing to connect to:
// no qorlan.ini in the program folder (or no such folder), one that was not
// read, or one that names no server (no LIB_SERVER, or no DSN in the section
// it names). Nothing when the file names a server (an empty DSN leaves the
// whole connection to the client library's PG* variables).
std::optional<StartFailure> startFailureOfConnectionFile();

// What to check for the reasons of a failed connect (strConnectReason: one
// or several, "；" between them), in one line.
QString strConnectCheck(const QString& reasons);
// The README's sections where the remedies for those reasons are, each once:
// "How many desks a server admits" for a server whose sessions are all
// taken, the start's own section for the others.
QStringList strConnectHelpSections(const QString& reasons);

// A failed connect, from its error text (LIB_DB_Connect's pending error).
StartFailure startFailureOfConnect(const QString& errText);

// A start-up read that failed, from the pending error's number and text:
// `read` names it ("读取数据库的版本号（表 schema_version）").
StartFailure startFailureOfRead(const QString& read, long number, const QString& errText);

// Whether a read failed for its table: one the database lacks, or one the
// user name may not read (startFailureOfRead's reasons
// "数据库中没有这张表" and "这个用户名没有读取这张表的权限").
bool blnReadRefusedForItsTable(long number);
