#pragma once
// Database session, statements, transactions, queries and the error report.
// Every routine returns 0 on success and -1 on failure and records the cause in
// the pending error (DBError); callers roll back and call intShowDBError().

#include "common/DBResultSet.h"

#include <QString>
#include <QVariant>
#include <functional>

namespace oradb { class Session; class Database; class Dynaset; }

// Shared scratch: the SQL text a caller is about to run, and its last status.
extern QString g_strSQL;
extern int g_intSQLRet;

// Schema facts set by the probes right after connecting.
extern int g_intMarc03;
extern int g_intIdxContLen;
extern int g_intClassSerialCols;

// The pending error.
extern int g_intErrKind;      // 0 none, 1001 connect, 1003 query, 1005 statement, 1007 log write
extern long g_lngErrNo;
extern QString g_strErrMsgCode;
extern QString g_strErrText;
extern QString g_strErrProc;

int LIB_DB_Connect();
int LIB_DB_Close();
int LIB_DB_BeginTrans();
int LIB_DB_CommitTrans();
int LIB_DB_Rollback();
bool LIB_DB_InTrans();
// Undoes the open transaction back to a savepoint a batch set
// (LIB_DB_Batch::savepoint) and drops it; the transaction stays open.
int LIB_DB_RollbackTo(const QString& savepoint);
int LIB_DB_Execute(const QString& sql, int mode = 0);
// LIB_DB_Execute that tells how many rows the statement changed: the count, or
// -1 on failure (the error pending).
long ExecuteSQL(const QString& sql);
int LIB_DB_CallProc(const QString& call, int mode = 0);
int LIB_DB_Select(const QString& sql, DBResultSet& result, int flag = 0);
// A row of a fetched result, its values as LIB_DB_Select's grid holds them,
// read from the fetched rows in place.
class LIB_DB_Row {
public:
    // The rows of the result.
    long count() const;
    QString text(int c) const;
    double number(int c) const;

private:
    friend int LIB_DB_SelectEach(const QString& sql, const std::function<void(const LIB_DB_Row&)>& each);
    QVariant value(int c) const;
    oradb::Dynaset* ds_ = nullptr;
    QVector<int> types_;
};
// LIB_DB_Select that hands the rows to `each` in their order, in place of a
// grid of them all (a list of many rows read once into rows of its own).
int LIB_DB_SelectEach(const QString& sql, const std::function<void(const LIB_DB_Row&)>& each);
// Records a failure as the pending error (with the beep), as the routines
// above do.
void LIB_DB_RecordError(int kind, long number, const QString& text, const QString& proc);
// A fetched result in the grid LIB_DB_Select fills (the dynaset is closed).
DBResultSet LIB_DB_ResultSet(oradb::Dynaset& dynaset);
QString strSQLQuote(const QVariant& value);
QString strGetServerDate();

int intGetOraErrNo();
// Writes a failure to the daily log as intShowDBError does (its text, then
// the statement), for a caller that says it its own way.
void LIB_DB_LogError(const QString& errText, const QString& sql);
// Whether the session is connected (false before the connect and once the
// connection was lost).
bool LIB_DB_Connected();
// Reports the pending error: the message (or none), the daily log. It never
// replaces the session: a lost connection (or a session that only reads
// where one that writes can be had) is noted, and the command that ran the
// action asks for the new session once the action has returned.
int intShowDBError();

// The new session a report noted, had by the command that ran the action once
// the action has returned and its transaction is over: the worker asked
// whether to reconnect ("网络非正常中断，重新连接数据库？"), the attempts, then
// told what became of the lost action; or a session that writes taken in
// place of one that only read. 0 none was wanted, 1 a new session, -1 none
// (the worker declined, or gave up). In the program the window's command
// does it as its event ends (ui::runAtCommandEnd); code that runs actions
// without windows calls it, or runs them through LIB_DB_RunCommand.
int LIB_DB_ReconnectAfterAction();
bool LIB_DB_ReconnectWanted();
// `action`, then the new session its report noted: as a window's command
// runs it. The action's result.
int LIB_DB_RunCommand(const std::function<int()>& action);

// Runs a SELECT through the shared scratch (g_strSQL, g_intSQLRet); a failure
// is shown with intShowDBError and gives false.
bool blnSelectShown(const QString& sql, DBResultSet& result);

// The caller's current run-time error (number and description), which
// intShowDBError reports when no database failure is pending: 5 invalid
// argument, 6 overflow, 364 a window unloaded while loading, others.
// Error handlers set it before calling intShowDBError; the report clears it.
void LIB_SetRunError(long number, const QString& description);
void LIB_ClearRunError();
long LIB_RunErrorNumber();
QString LIB_RunErrorText();

// Drops the pending database error (kind, number, message code, text and
// routine) without reporting it: for a caller that reported the failure its
// own way, or expected it.
void LIB_ClearDBError();

// Ends the database session for good (LIB_DB_Close keeps it, as the program
// ends with it); used at program exit and by the test fixture.
void LIB_DB_Disconnect();

// Rewrites whole empty literals '' of SQL text to a one-blank literal ' '
// (mode 1 of LIB_DB_Execute and LIB_DB_CallProc); a doubled quote inside a
// literal is left alone.
QString strBlankEmptyLiterals(const QString& sql);

// The open database object (nullptr before LIB_DB_Connect); for the MARC and
// portrait readers and for add-ins.
oradb::Database* LIB_DB_Database();
