// Database session, statements, transactions, queries and the error report.

#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basDBRefusal.h"
#include "common/basEnv.h"
#include "common/basMarc.h"
#include "common/basMsg.h"
#include "common/basStart.h"
#include "platform/oradb/Database.h"
#include "platform/oradb/SqlText.h"
#include "platform/oradb/WaitHook.h"
#include "platform/ui/CommandEnd.h"
#include "platform/ui/DialogService.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <memory>
#include <optional>
#include <utility>

QString g_strSQL;
int g_intSQLRet = 0;

int g_intMarc03 = 0;
int g_intIdxContLen = 30;
int g_intClassSerialCols = 0;

int g_intErrKind = 0;
long g_lngErrNo = 0;
QString g_strErrMsgCode;
QString g_strErrText;
QString g_strErrProc;

namespace {

std::unique_ptr<oradb::Session> g_objOraSession;

// Server error text when no database object exists to keep it.
QString s_noDbErrText;

long s_runErrNo = 0;
QString s_runErrText;

const char* const kNotConnected = "ORA-03114: not connected to the database";

oradb::Database* database() {
    s_noDbErrText.clear();
    oradb::Database* db = g_objOraSession ? g_objOraSession->database() : nullptr;
    if (!db) {
        s_noDbErrText = QString::fromLatin1(kNotConnected);
        throw oradb::Error(oradb::ErrNotConnected, s_noDbErrText);
    }
    return db;
}

void beep() { ui::DialogService::current().beep(); }

void record(int kind, long number, const QString& text, const QString& proc) {
    beep();
    g_intErrKind = kind;
    g_lngErrNo = number;
    g_strErrText = text;
    g_strErrProc = proc;
}

void waitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void defaultCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

// The pending error's kind and texts dropped once reported (its number stays).
void clearReported() {
    g_intErrKind = 0;
    g_strErrMsgCode.clear();
    g_strErrText.clear();
    g_strErrProc.clear();
}

// A line of the daily log about a database failure: a log write that fails
// never changes the failure pending.
void logLine(const QString& text) {
    if (varGetSysInfo(8).toBool()) LIB_WriteLogKeepingError(QStringLiteral("数据库错误"), text);
}

} // namespace

// ---------------------------------------------------------------- session

namespace {

// A write action lost with its connection: kept from the lost session until a
// reconnect can ask the server how it ended.
oradb::InDoubt s_inDoubt;

void forgetWantedSession();
// A ROLLBACK that failed: logged, and a connection lost with it noted for
// the command's end; the failure pending (the action's own) stays.
void rollbackFailed(const QString& errText);

} // namespace

int LIB_DB_Connect() {
    waitCursor();
    s_noDbErrText.clear();
    if (g_objOraSession && g_objOraSession->database()) {
        const oradb::InDoubt lost = g_objOraSession->database()->TakeInDoubt();
        if (lost.lost) s_inDoubt = lost;
    }
    try {
        g_objOraSession = std::make_unique<oradb::Session>();
        g_objOraSession->OpenDatabase(g_strDBName, g_strDBUser + QLatin1Char('/') + g_strDBPwd, 0);
    } catch (const oradb::Error& e) {
        defaultCursor(); // the question that follows is the worker's to answer
        record(1001, e.number(), e.description(), QStringLiteral("LIB_DB_Connect"));
        return -1;
    }
    defaultCursor();
    // A new session is had: none is wanted any more.
    forgetWantedSession();
    if (intRunMarcSchemaProbes() != 0) {
        const QString text = g_strErrText;
        const long number = g_lngErrNo;
        record(1001, number, text, QStringLiteral("LIB_DB_Connect"));
        return -1;
    }
    return 0;
}

int LIB_DB_Close() { return 0; }

void LIB_DB_Disconnect() {
    g_objOraSession.reset();
    forgetWantedSession();
}

oradb::Database* LIB_DB_Database() { return g_objOraSession ? g_objOraSession->database() : nullptr; }

bool LIB_DB_Connected() {
    const oradb::Database* db = LIB_DB_Database();
    return db && db->IsConnected();
}

// A BEGIN the server refuses, or one that meets no connection, fails the
// action with its reason: nothing of it may run outside a transaction.
int LIB_DB_BeginTrans() {
    try {
        database()->BeginTrans();
    } catch (const oradb::Error& e) {
        record(1005, intGetOraErrNo(), e.description(), QStringLiteral("LIB_DB_BeginTrans"));
        return -1;
    }
    return 0;
}

// A commit the server refuses, or answers with a rollback, fails the action.
int LIB_DB_CommitTrans() {
    if (!g_objOraSession || !g_objOraSession->database()) return 0;
    try {
        g_objOraSession->CommitTrans();
    } catch (const oradb::Error& e) {
        record(1005, intGetOraErrNo(), e.description(), QStringLiteral("LIB_DB_CommitTrans"));
        return -1;
    }
    return 0;
}

// The transaction ends whatever the ROLLBACK met: the server undoes it
// with a lost session.
int LIB_DB_Rollback() {
    try {
        if (g_objOraSession) g_objOraSession->Rollback();
    } catch (const oradb::Error& e) {
        rollbackFailed(e.description());
    }
    return 0;
}

bool LIB_DB_InTrans() { return g_objOraSession && g_objOraSession->InTransaction(); }

int LIB_DB_RollbackTo(const QString& savepoint) {
    try {
        database()->RollbackToSavepoint(savepoint);
    } catch (const oradb::Error& e) {
        record(1005, intGetOraErrNo(), e.description(), QStringLiteral("LIB_DB_RollbackTo"));
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- statements

QString strBlankEmptyLiterals(const QString& sql) { return oradb::sqltext::emptyLiteralsToBlank(sql); }

int LIB_DB_Execute(const QString& sql, int mode) {
    QString text = sql.trimmed();
    if (mode == 1) text = strBlankEmptyLiterals(text);
    try {
        database()->ExecuteSQL(text);
    } catch (const oradb::Error& e) {
        record(1005, intGetOraErrNo(), e.description(), QStringLiteral("LIB_DB_Execute"));
        return -1;
    }
    return 0;
}

long ExecuteSQL(const QString& sql) {
    try {
        return database()->ExecuteSQL(sql.trimmed());
    } catch (const oradb::Error& e) {
        record(1005, intGetOraErrNo(), e.description(), QStringLiteral("ExecuteSQL"));
        return -1;
    }
}

int LIB_DB_CallProc(const QString& call, int mode) {
    const QString text = call.trimmed();
    const int blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        s_noDbErrText.clear();
        if (oradb::Database* db = LIB_DB_Database()) db->LastServerErrReset();
        record(1005, -1, QStringLiteral("procedure call without arguments: %1").arg(text),
               QStringLiteral("LIB_DB_CallProc"));
        return -1;
    }
    QString rewritten = text.left(blank) + QLatin1Char('(') + text.mid(blank + 1) + QLatin1Char(')');
    if (mode == 1) rewritten = strBlankEmptyLiterals(rewritten);
    try {
        database()->ExecuteSQL(QStringLiteral("Begin ") + rewritten + QStringLiteral("; end;"));
    } catch (const oradb::Error& e) {
        record(1005, intGetOraErrNo(), e.description(), QStringLiteral("LIB_DB_CallProc"));
        return -1;
    }
    return 0;
}

namespace {
// A fetched value as the result grid holds it: a text without its trailing
// blanks, a number as a double (0 for null), other types empty.
QVariant cellValue(const oradb::Field& f, int type) {
    switch (type) {
    case oradb::TypeText: {
        if (f.IsNull()) return QString();
        QString t = QString::fromUtf8(f.View());
        qsizetype end = t.size();
        while (end > 0 && t[end - 1] == QLatin1Char(' ')) --end;
        t.truncate(end);
        return QVariant(std::move(t));
    }
    case oradb::TypeInteger:
    case oradb::TypeLong:
    case oradb::TypeDouble:
        if (f.IsNull()) return QVariant::fromValue<short>(0);
        return f.View().toDouble();
    default:
        return {}; // dates, binary and the rest stay empty
    }
}
} // namespace

DBResultSet LIB_DB_ResultSet(oradb::Dynaset& dynaset) {
    oradb::Dynaset* ds = &dynaset;
    const long rows = ds->RecordCount();
    const int fields = ds->FieldCount();
    DBResultSet rs(static_cast<int>(rows), fields);
    QVector<int> types(fields);
    for (int c = 0; c < fields; ++c) {
        const oradb::Field f = ds->Fields(c);
        types[c] = f.Type();
        rs.setCell(c, 0, f.Name());
        rs.setCell(c, 1, QVariant::fromValue<short>(static_cast<short>(f.Type())));
    }
    if (rows != 0) {
        ds->MoveFirst();
        for (long j = 2; j <= rows + 1; ++j) {
            for (int c = 0; c < fields; ++c) {
                QVariant v = cellValue(ds->Fields(c), types[c]);
                if (v.isValid()) rs.setCell(c, int(j), std::move(v));
            }
            ds->MoveNext();
        }
    }
    ds->Close();
    return rs;
}

QVariant LIB_DB_Row::value(int c) const {
    if (c < 0 || c >= types_.size()) return {};
    return cellValue(ds_->Fields(c), types_[c]);
}

long LIB_DB_Row::count() const {
    return ds_->RecordCount();
}

QString LIB_DB_Row::text(int c) const {
    return value(c).toString();
}

double LIB_DB_Row::number(int c) const {
    return value(c).toDouble();
}

int LIB_DB_SelectEach(const QString& sql, const std::function<void(const LIB_DB_Row&)>& each) {
    try {
        std::unique_ptr<oradb::Dynaset> ds = LIB_DB_ReadAhead::take(sql);
        if (!ds) ds = database()->CreateDynaset(sql, 0);
        LIB_DB_Row row;
        row.ds_ = ds.get();
        row.types_.resize(ds->FieldCount());
        for (int c = 0; c < row.types_.size(); ++c)
            row.types_[c] = ds->Fields(c).Type();
        for (ds->MoveFirst(); !ds->IsEOF(); ds->MoveNext())
            each(row);
        ds->Close();
    } catch (const oradb::Error& e) {
        record(1003, intGetOraErrNo(), e.description(), QStringLiteral("LIB_DB_Select"));
        return -1;
    }
    return 0;
}

void LIB_DB_RecordError(int kind, long number, const QString& text, const QString& proc) {
    record(kind, number, text, proc);
}

int LIB_DB_Select(const QString& sql, DBResultSet& result, int) {
    try {
        std::unique_ptr<oradb::Dynaset> ds = LIB_DB_ReadAhead::take(sql);
        if (!ds) ds = database()->CreateDynaset(sql, 0);
        result = LIB_DB_ResultSet(*ds);
    } catch (const oradb::Error& e) {
        record(1003, intGetOraErrNo(), e.description(), QStringLiteral("LIB_DB_Select"));
        return -1;
    }
    return 0;
}

QString strSQLQuote(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QStringLiteral("''");
    return oradb::sqltext::quoteLiteral(value.toString());
}

QString strGetServerDate() {
    oradb::Database* db = nullptr;
    try {
        db = database();
        db->Parameters().Add(QStringLiteral("SVRDATE"), QString(), oradb::ParamOutput);
        db->Parameters().Item(QStringLiteral("SVRDATE")).ServerType = oradb::ServerVarchar2;
        db->DbExecuteSQL(QStringLiteral("Begin SYS_GetServerDate(:SVRDATE); end;"));
        const QString value = db->Parameters().Item(QStringLiteral("SVRDATE")).Value.toString();
        db->Parameters().Remove(QStringLiteral("SVRDATE"));
        return value;
    } catch (const oradb::Error& e) {
        if (db && db->Parameters().find(QStringLiteral("SVRDATE"))) db->Parameters().Remove(QStringLiteral("SVRDATE"));
        // A database failure, said as one (a lost connection noted for the
        // reconnect, which tells what became of the action under way).
        record(1003, intGetOraErrNo(), e.description(), QStringLiteral("strGetServerDate"));
        g_strSQL = QStringLiteral("Begin SYS_GetServerDate(:SVRDATE); end;");
        intShowDBError();
        return QString();
    }
}

// ---------------------------------------------------------------- error report

void LIB_SetRunError(long number, const QString& description) {
    s_runErrNo = number;
    s_runErrText = description;
}

void LIB_ClearRunError() {
    s_runErrNo = 0;
    s_runErrText.clear();
}

void LIB_ClearDBError() {
    g_intErrKind = 0;
    g_lngErrNo = 0;
    g_strErrMsgCode.clear();
    g_strErrText.clear();
    g_strErrProc.clear();
}

long LIB_RunErrorNumber() { return s_runErrNo; }
QString LIB_RunErrorText() { return s_runErrText; }

int intGetOraErrNo() {
    const oradb::Database* db = LIB_DB_Database();
    const QString text = db ? db->LastServerErrText() : s_noDbErrText;
    return static_cast<int>(oradb::oraNumber(text.isEmpty() ? s_noDbErrText : text));
}

namespace {

QString duplicateKeyMessage(const QString& upper) {
    static const char* const table[][2] = {
        {"INDI_BARCODE_IDX", "E条码号重复!"},     {"PK_INDI_ACCT", "E财产号重复!"},
        {"PK_CALL_NO_LST", "E索书号重复!"},       {"PK_ORDER", "E订购号重复!"},
        {"PK_ASORD_CATA_DETL", "E征订号重复!"},   {"PK_ASORD_CATA", "E征订目录重复!"},
        {"PK_INPUT_BATCH", "E批次号重复!"},       {"PK_CHECK_ACCT", "E验收批次号重复!"},
        {"PK_READER_CERT", "E读者条码号重复!"},   {"PK_READER", "E读者证件号重复!"},
    };
    for (const auto& row : table)
        if (upper.contains(QLatin1String(row[0]))) return QString::fromUtf8(row[1]);
    return QStringLiteral("ECM010");
}

QString referenceMessage(const QString& upper) {
    static const char* const table[][2] = {
        {"ITEM", "E该财产已经被相关记录引用!"},
        {"CALL", "E该索书号已经被相关记录引用!"},
        {"MARC", "E该MARC已经被相关记录引用!"},
        {"READER", "E该读者已经被相关记录引用!"},
    };
    const int re = upper.indexOf(QLatin1String("_RE"));
    for (const auto& row : table) {
        const int at = upper.indexOf(QLatin1String(row[0]));
        if (at >= 0 && (re < 0 || at > re)) return QString::fromUtf8(row[1]);
    }
    return QStringLiteral("ECM011");
}

void reconnectLog(const QString& text) {
    if (varGetSysInfo(8).toBool()) LIB_WriteLogKeepingError(QStringLiteral("重新连接数据库"), text);
}

// Waits about `ms` with the windows painted (the worker's input stays queued).
void pausePainted(qint64 ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(20);
    }
}

// How the transaction lost with the connection ended, asked of the new
// session: "committed", "aborted", "in progress", or "" when it cannot be
// asked; none when the new connection was lost too while asking (then it is
// asked again once connected). A COMMIT on its way (waiting for a standby,
// say) is given a moment.
std::optional<QString> transactionStatus(const QString& xid) {
    oradb::Database* db = LIB_DB_Database();
    bool digits = !xid.isEmpty();
    for (const QChar c : xid)
        digits = digits && c.isDigit();
    if (!db || !digits) return QString();
    QElapsedTimer settling;
    settling.start();
    for (;;) {
        QString status;
        try {
            std::unique_ptr<oradb::Dynaset> rows =
                db->CreateDynaset(QStringLiteral("SELECT pg_xact_status('%1'::xid8)").arg(xid));
            status = rows->RecordCount() == 1 ? rows->Fields(0).Text() : QString();
        } catch (const oradb::Error& e) {
            reconnectLog(e.description());
            if (!db->IsConnected()) return std::nullopt;
            // An id the server never gave out (a standby promoted before the
            // transaction reached it): the transaction is not in its records.
            // The server says so by its state, in whatever language it speaks.
            return e.state() == QLatin1String("22023") ? QStringLiteral("aborted") : QString();
        }
        if (status != QLatin1String("in progress") || settling.elapsed() >= oradb::bounds().doubtSettleMs)
            return status;
        pausePainted(100);
    }
}

const QString& lostConnectionQuestion() {
    static const QString text = QStringLiteral("网络非正常中断，重新连接数据库？");
    return text;
}

// A new session a report found wanted, made by the command that ran the
// action once the action has returned: the report itself only notes it.
enum class Wanted { None, Reconnect, WritingSession };
struct NewSessionWanted {
    Wanted what = Wanted::None;
    // Why the session was lost, as the worker is asked whether to reconnect.
    QString question;
    // The command level the failure came at (ui::commandLevel).
    int level = 0;
    // The action as it stood when its failure was reported.
    bool wroteNothingYet = false;
    bool showing = false;
    bool committedWrites = false;
    LIB_DB_Trans::Fate fate;
};
NewSessionWanted s_wanted;

void forgetWantedSession() {
    s_wanted = NewSessionWanted();
    ui::dropCommandEndWork();
}

QString fateText(const QString& own, const char* common) {
    return own.isEmpty() ? QString::fromUtf8(common) : own;
}

// Tells the worker whether the write action the lost connection took with it
// was done: asked of the server by its transaction's id. False when it could
// not be asked, the new connection lost on the way: it stays in doubt.
bool sayInDoubt(const NewSessionWanted& action) {
    oradb::InDoubt lost = std::exchange(s_inDoubt, oradb::InDoubt());
    const LIB_DB_Trans::Fate& own = action.fate;
    // An action for what it shows that gave its own words (a list read a
    // page at a time): what it was for never reached the desk, whatever
    // became of the transactions it read in, or when none was open.
    if (action.showing && !own.notDone.isEmpty()) {
        intShowMsg(own.notDone);
        return true;
    }
    // Lost before the action's transaction began (at a read ahead of its
    // locks): nothing of it can have been written.
    if (!lost.lost && action.wroteNothingYet) lost.lost = true;
    const char* const done = "I网络中断前的操作已经完成，数据库中已经保存了它的结果，不要再做一次。";
    const char* const notDone = "I网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。";
    if (!lost.lost) {
        // Nothing in doubt, and the write action had committed: the
        // connection was lost at a read after its commit, or before a later
        // transaction of its own began (which then did nothing).
        if (action.committedWrites && !action.showing)
            intShowMsg(own.done.isEmpty() || own.committed ? fateText(own.done, done)
                                                           : fateText(own.notDone, notDone));
        return true;
    }
    // Without its COMMIT a transaction cannot have committed, whatever the
    // server still holds of it.
    const std::optional<QString> asked = lost.commitSent ? transactionStatus(lost.xid) : QStringLiteral("aborted");
    if (!asked) {
        s_inDoubt = lost;
        return false;
    }
    const QString& status = *asked;
    reconnectLog(QStringLiteral("中断时的事务 %1：%2").arg(lost.xid.isEmpty() ? QStringLiteral("-") : lost.xid,
                                                        status.isEmpty() ? QStringLiteral("unknown") : status));
    if (status == QLatin1String("aborted"))
        intShowMsg(fateText(own.notDone, notDone));
    else if (action.showing)
        // An action for what it shows (a reader's load): what it was for
        // never reached the desk, whatever became of its transaction.
        intShowMsg(QStringLiteral("I网络中断前的操作没有完成，请重新做一次。"));
    else if (status == QLatin1String("committed"))
        intShowMsg(fateText(own.done, done));
    else
        intShowMsg(fateText(own.unknown,
                            "I网络中断前的操作是否完成还不能确定：请稍后查看记录，确认没有完成再重做。"));
    return true;
}

// At most one attempt about every reconnectPauseMs, whatever the worker
// answers: the windows are painted meanwhile.
void pauseBeforeTry(const QElapsedTimer& sinceLast) {
    if (sinceLast.isValid()) pausePainted(oradb::bounds().reconnectPauseMs - sinceLast.elapsed());
}

// The attempts while the worker wants them: 1 connected, -1 not.
int connectAttempts() {
    QElapsedTimer sinceLast;
    for (int attempt = 1;; ++attempt) {
        pauseBeforeTry(sinceLast);
        sinceLast.start();
        g_intSQLRet = LIB_DB_Connect();
        if (g_intSQLRet == 0) {
            reconnectLog(QStringLiteral("第%1次：成功").arg(attempt));
            intShowMsg(QStringLiteral("I数据库连接成功！"));
            return 1;
        }
        const QString failure = g_strErrText;
        const QString reason = strConnectReason(failure);
        reconnectLog(QStringLiteral("第%1次：失败，%2（%3）").arg(attempt).arg(reason, failure));
        // Said as at the start: the reason, the lines beneath, what to check.
        const QString check =
            reason.isEmpty() ? QString() : QStringLiteral("\n请检查：") + strConnectCheck(reason);
        const QString note = strRefusalNote(reason, strConnectDetail(failure)) + check;
        if (intShowMsg(QStringLiteral("S数据库连接失败，重新连接数据库？\n") + note) != 1) return -1;
    }
}

// The worker asked, the attempts, then what became of the lost action: 1
// connected, -1 not. A connection lost again while the server is asked about
// the action is asked about again, and the action once connected.
int reconnectLoop(const NewSessionWanted& action) {
    QString question = action.question.isEmpty() ? lostConnectionQuestion() : action.question;
    for (;;) {
        if (intShowMsg(QStringLiteral("S") + question) != 1) return -1;
        if (connectAttempts() != 1) return -1;
        if (sayInDoubt(action)) return 1;
        question = lostConnectionQuestion();
    }
}

// A session that writes, in place of one that only read: taken at once, the
// worker told the refused action was not done; failing that, the reconnect
// as after a lost connection.
int takeWritingSession(const NewSessionWanted& action) {
    if (LIB_DB_Connect() != 0) return reconnectLoop(action);
    // The refused transaction wrote nothing: said here, not asked of the server.
    s_inDoubt = oradb::InDoubt();
    intShowMsg(QStringLiteral("I刚才的数据库会话只允许读取，本次操作没有完成；已经重新连接数据库，请重新做一次。"));
    return 1;
}

// Notes that the session must be replaced once the action under way has
// returned, with what the worker will be told of the action then;
// `question` says why the session was lost (the common words when empty).
void wantNewSession(Wanted what, const QString& question = QString()) {
    if (s_wanted.what == Wanted::None) {
        s_wanted.what = what;
        s_wanted.question = question;
        s_wanted.level = ui::commandLevel();
        s_wanted.wroteNothingYet = LIB_DB_ActionWroteNothingYet();
        s_wanted.showing = LIB_DB_ShowingActionUnderWay();
        s_wanted.committedWrites = LIB_DB_ActionCommittedWrites();
        s_wanted.fate = LIB_DB_ActionFate();
    }
    // In the program, the window's command that ran the action asks once it
    // has ended: not while an action of that command is still under way, nor
    // in a modal window the action opened before the failure (the session
    // stays under the action until it has returned), nor while a transaction
    // is open on the session. A command of a window opened inside an action
    // asks at its own end.
    ui::runAtCommandEnd([] {
        if (s_wanted.what == Wanted::None) return true;
        if (ui::commandLevel() > s_wanted.level || LIB_DB_ActionUnderWay() || LIB_DB_InTrans()) return false;
        LIB_DB_ReconnectAfterAction();
        return true;
    });
}

void rollbackFailed(const QString& errText) {
    logLine(errText);
    logLine(QStringLiteral("ROLLBACK"));
    if (!LIB_DB_Connected()) wantNewSession(Wanted::Reconnect);
}

// Whether a new session of the desk's server writes, asked on a connection of
// its own (the desk's session stays as it is): 1 it writes, 0 it only reads,
// -1 no connection could be had.
int newSessionWrites() {
    try {
        const std::unique_ptr<oradb::Database> probe =
            oradb::Database::open(g_strDBName, g_strDBUser + QLatin1Char('/') + g_strDBPwd, 0);
        return probe->ReadsOnly() ? 0 : 1;
    } catch (const oradb::Error& e) {
        reconnectLog(e.description());
        return -1;
    }
}

// A write refused because the server (or the session) only reads. A new
// session that writes (only this one read, or another server took over) is
// wanted; where the connection looks for the server that writes among
// several and none writes now, the reconnect as after a lost connection;
// else the database only reads, and the worker is told so once.
void readOnlyRefusal(const QString& errText) {
    const int writes = newSessionWrites();
    if (writes == 1) {
        wantNewSession(Wanted::WritingSession);
        return;
    }
    oradb::Database* db = LIB_DB_Database();
    if (writes < 0 && db && db->SeeksWritingServer()) {
        wantNewSession(Wanted::Reconnect);
        return;
    }
    // The session stays: what it holds of the refused transaction is said here.
    if (db) db->TakeInDoubt();
    intShowMsg(strServerStateRefusal(kErrReadOnly, errText));
}

// A statement's or a query's failure in the program's words. A lost
// connection is only noted: the session is replaced by the command that ran
// the action, once the action has returned (LIB_DB_ReconnectAfterAction).
void showStatementFailure(long number, const QString& errText) {
    const QString upper = errText.toUpper();
    switch (number) {
    case 1:
        intShowMsg(duplicateKeyMessage(upper));
        break;
    case 28:
    case 1041:
    case 3113:
    case 3114:
        wantNewSession(Wanted::Reconnect);
        break;
    case kErrIdleLimit:
        // The server ended the session: asked as such, not as a broken network.
        wantNewSession(Wanted::Reconnect, strIdleLimitQuestion(errText));
        break;
    case 54:
        intShowMsg(QStringLiteral("E该记录已经被锁定!"));
        break;
    case 60: // the server undid the statement to end a deadlock
        intShowMsg(QStringLiteral("E该记录与其他工作站的操作互相等待（死锁），本次操作没有完成，请重新做一次。"));
        break;
    case 2292:
        intShowMsg(referenceMessage(upper));
        break;
    case kErrReadOnly:
        readOnlyRefusal(errText);
        break;
    case kErrPoolerNotNamed:
        intShowMsg(strPoolerNotNamedMessage());
        break;
    default: {
        const QString refusal = strServerStateRefusal(number, errText);
        intShowMsg(refusal.isEmpty() ? QStringLiteral("ECM012") : refusal);
        break;
    }
    }
}

} // namespace

void LIB_DB_LogError(const QString& errText, const QString& sql) {
    logLine(errText);
    logLine(sql);
}

int intShowDBError() {
    defaultCursor();
    int result = 0;
    // The failure as it stands now, taken before anything else runs: what
    // the worker is told, and whether the reconnect is asked, rest on it
    // alone, whatever the daily log's writing or the question of a new
    // session below meet.
    const int kind = g_intErrKind;
    const long number = g_lngErrNo;
    const QString errText = g_strErrText;
    const QString sql = g_strSQL;
    const long runNumber = s_runErrNo;
    const QString runText = s_runErrText;
    // Every failure is written to the daily log before a box waits for the worker.
    switch (kind) {
    case 0:
        if (runNumber == 5) {
            logLine(errText);
            intShowMsg(QStringLiteral("ECM204"));
        } else if (runNumber == 6) {
            logLine(errText);
            intShowMsg(QStringLiteral("ECM205"));
        } else if (runNumber == 364) {
            result = -1;
        } else {
            logLine(runText);
            intShowMsg(QStringLiteral("ECM206") + runText);
        }
        break;
    case 1001:
        logLine(errText);
        intShowMsg(strConnectFailedAtStart(errText));
        break;
    case 1003:
    case 1005:
        LIB_DB_LogError(errText, sql);
        showStatementFailure(number, errText);
        break;
    default:
        logLine(errText);
        intShowMsg(QStringLiteral("ECM002"));
        break;
    }
    LIB_ClearRunError();
    clearReported();
    return result;
}

int LIB_DB_ReconnectAfterAction() {
    if (s_wanted.what == Wanted::None) return 0;
    const NewSessionWanted wanted = std::exchange(s_wanted, NewSessionWanted());
    ui::dropCommandEndWork(); // asked here, not again at the command's end
    defaultCursor();
    const int result = wanted.what == Wanted::WritingSession ? takeWritingSession(wanted) : reconnectLoop(wanted);
    // A failed attempt was said with its question: nothing of it stays pending.
    clearReported();
    return result;
}

bool LIB_DB_ReconnectWanted() { return s_wanted.what != Wanted::None; }

int LIB_DB_RunCommand(const std::function<int()>& action) {
    const int result = action();
    LIB_DB_ReconnectAfterAction();
    return result;
}

bool blnSelectShown(const QString& sql, DBResultSet& result) {
    g_strSQL = sql;
    g_intSQLRet = LIB_DB_Select(g_strSQL, result);
    if (g_intSQLRet < 0) {
        intShowDBError();
        return false;
    }
    return true;
}
