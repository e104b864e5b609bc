// The error report: messages chosen by kind, server number and constraint
// names, log lines, the reconnect loop after a lost connection.

#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "platform/oradb/Database.h"
#include "tests/support/BoxWatch.h"
#include "tests/support/LostConnection.h"
#include "tests/support/RefusedLog.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WaitRefused.h"
#include "tests/support/WireRelay.h"

#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

class ErrorReport : public testsupport::DatabaseTest {
protected:
    void pending(int kind, long number, const QString& text) {
        g_intErrKind = kind;
        g_lngErrNo = number;
        g_strErrText = text;
        g_strErrProc = "LIB_DB_Execute";
    }
    QStringList logLines() {
        QFile f(g_strPath[4] + QDate::currentDate().toString("yyyy-MM-dd") + "_Log.log");
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }
    void clearLog() { QFile::remove(g_strPath[4] + QDate::currentDate().toString("yyyy-MM-dd") + "_Log.log"); }
};

TEST_F(ErrorReport, MessageByKindNumberAndText) {
    struct Case { int kind; long number; const char* text; const char* shown; } cases[] = {
        {1005, 1, "ORA-00001: unique constraint (LIB.PK_READER_CERT) violated", "读者条码号重复!"},
        {1005, 1, "ORA-00001: unique constraint (PK_READER) violated", "读者证件号重复!"},
        {1003, 1, "ora-00001: unique constraint (pk_asord_cata_detl) violated", "征订号重复!"},
        {1005, 1, "ORA-00001: unique constraint (PK_ASORD_CATA) violated", "征订目录重复!"},
        {1005, 1, "ORA-00001: unique constraint (INDI_BARCODE_IDX) violated", "条码号重复!"},
        {1005, 1, "ORA-00001: unique constraint (PK_SOMETHING) violated", "记录重复，不能保存！"},
        {1003, 2292, "ORA-02292: integrity constraint (FK_ITEM_RE_MARC) violated - child record found",
         "该MARC已经被相关记录引用!"},
        {1005, 2292, "ORA-02292: integrity constraint (FK3_RE_CALL) violated - child record found",
         "该索书号已经被相关记录引用!"},
        {1005, 2292, "ORA-02292: integrity constraint (READERFK) violated", "该读者已经被相关记录引用!"},
        {1005, 2292, "ORA-02292: integrity constraint (FK_X_RE_Y) violated - child record found",
         "该记录已经被相关记录引用，不能删除！"},
        {1005, 54, "ORA-00054: resource busy", "该记录已经被锁定!"},
        {1005, 60, "ORA-00060: deadlock detected while waiting for resource",
         "该记录与其他工作站的操作互相等待（死锁），本次操作没有完成，请重新做一次。"},
        {1005, -1, "no number here", "数据库操作出错，请查看日志文件或与系统管理员联系！"},
        {1003, 942, "ORA-00942: table or view does not exist", "数据库操作出错，请查看日志文件或与系统管理员联系！"},
        {1001, 12154, "cannot connect", "与数据库连接失败，启动失败！\n详细信息：cannot connect"},
        {1007, 75, "Path/File access error", "系统出错，请查看日志文件或与系统管理员联系！"},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        pending(c.kind, c.number, QString::fromUtf8(c.text));
        EXPECT_EQ(intShowDBError(), 0);
        ASSERT_EQ(dialogs.shown.size(), 1) << c.text;
        EXPECT_EQ(dialogs.lastText(), QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(dialogs.shown.last().icon, ui::BoxIcon::Error);
        EXPECT_EQ(g_intErrKind, 0);
        EXPECT_TRUE(g_strErrText.isEmpty() && g_strErrProc.isEmpty() && g_strErrMsgCode.isEmpty());
        EXPECT_EQ(g_lngErrNo, c.number); // kept
    }
    // The connection failure text has no type letter: shown whole, no beep.
    dialogs.clear();
    pending(1001, 1, "x");
    intShowDBError();
    EXPECT_FALSE(dialogs.shown.last().beep);
}

TEST_F(ErrorReport, NoOtherKeyOfTheSchemaPassesForAKnownDuplicate) {
    // A duplicate is named by the first known key its constraint name contains,
    // so a key such as PK_READER_TYPE would be reported as a duplicate card.
    const QStringList known = {"INDI_BARCODE_IDX", "PK_INDI_ACCT",       "PK_CALL_NO_LST", "PK_ORDER",
                               "PK_ASORD_CATA_DETL", "PK_ASORD_CATA",    "PK_INPUT_BATCH", "PK_CHECK_ACCT",
                               "PK_READER_CERT",   "PK_READER"};
    const QStringList names = db().column(
        "SELECT upper(c.relname) FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid"
        " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE i.indisunique AND n.nspname = 'public'");
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        for (const QString& key : known) {
            if (name.contains(key)) {
                EXPECT_EQ(name, key) << "unique key " << name.toStdString() << " reads as " << key.toStdString();
                break;
            }
        }
    }
}

TEST_F(ErrorReport, RunTimeErrorsWhenNothingIsPending) {
    struct Case { long number; const char* shown; } cases[] = {
        {5, "程序运行出错：无效的参数！"},
        {6, "程序运行出错：数值溢出！"},
        {13, "程序运行出错：Type mismatch"},
    };
    for (const Case& c : cases) {
        dialogs.clear();
        LIB_SetRunError(c.number, "Type mismatch");
        EXPECT_EQ(intShowDBError(), 0);
        EXPECT_EQ(dialogs.lastText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(LIB_RunErrorNumber(), 0);
    }
    // 364: nothing shown, nothing logged, -1.
    clearLog();
    dialogs.clear();
    LIB_SetRunError(364, "unloaded");
    EXPECT_EQ(intShowDBError(), -1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
    EXPECT_EQ(LIB_RunErrorNumber(), 0);
}

TEST_F(ErrorReport, ServerFailureIsShownAndLoggedWithItsSql) {
    db().exec("DROP TABLE IF EXISTS err_t; CREATE TABLE err_t (k integer CONSTRAINT pk_reader_cert_e PRIMARY KEY)");
    clearLog();
    g_strSQL = "INSERT INTO err_t VALUES (1)";
    ASSERT_EQ(LIB_DB_Execute(g_strSQL), 0);
    g_intSQLRet = LIB_DB_Execute(g_strSQL);
    ASSERT_EQ(g_intSQLRet, -1);
    // The daily log has it before the box waits for the worker.
    QStringList lines;
    {
        testsupport::BoxWatch watch(dialogs, [&](const ui::BoxRequest&) { lines = logLines(); });
        intShowDBError();
    }
    EXPECT_EQ(dialogs.lastText(), "读者条码号重复!");
    EXPECT_EQ(logLines(), lines);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("ORA-00001")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(";INSERT INTO err_t VALUES (1)")) << lines[1].toStdString();
}

TEST_F(ErrorReport, RowLockedByAnotherDeskIsReportedAsLocked) {
    db().exec("DROP TABLE IF EXISTS err_lock; CREATE TABLE err_lock (k integer PRIMARY KEY); INSERT INTO err_lock VALUES (1)");
    testsupport::RawConnection otherDesk;
    ASSERT_TRUE(otherDesk.exec("BEGIN; SELECT * FROM err_lock WHERE k = 1 FOR UPDATE"));
    LIB_DB_BeginTrans();
    DBResultSet rs;
    g_strSQL = "SELECT * FROM err_lock WHERE k = 1 FOR UPDATE NOWAIT";
    g_intSQLRet = LIB_DB_Select(g_strSQL, rs);
    ASSERT_EQ(g_intSQLRet, -1);
    LIB_DB_Rollback();
    intShowDBError();
    EXPECT_EQ(dialogs.lastText(), "该记录已经被锁定!");
    otherDesk.exec("ROLLBACK");
}

TEST_F(ErrorReport, AnOldServerErrorNeverClassifiesANewFailure) {
    db().exec("DROP TABLE IF EXISTS err_u; CREATE TABLE err_u (k integer PRIMARY KEY); INSERT INTO err_u VALUES (1)");
    ASSERT_EQ(LIB_DB_Execute("INSERT INTO err_u VALUES (1)"), -1);
    EXPECT_EQ(intGetOraErrNo(), 1);
    ASSERT_EQ(LIB_DB_CallProc("no_blank_here"), -1);
    EXPECT_EQ(g_lngErrNo, -1);
    EXPECT_EQ(intGetOraErrNo(), -1);
    intShowDBError();
    EXPECT_EQ(dialogs.lastText(), "数据库操作出错，请查看日志文件或与系统管理员联系！");
}

// Kills the common library's server session, then runs a statement.
void loseConnection() {
    ASSERT_TRUE(LIB_DB_Database());
    ASSERT_TRUE(testsupport::killBackend(LIB_DB_Database()->BackendPid()));
    g_strSQL = "SELECT 1";
    g_intSQLRet = LIB_DB_Execute(g_strSQL);
    ASSERT_EQ(g_intSQLRet, -1);
    ASSERT_TRUE(g_lngErrNo == 28 || g_lngErrNo == 3113) << g_lngErrNo;
}

// The day's log refused (its folder LOG/ a link, so nothing is written
// through it) while a failure is reported: the failure is said as it is,
// and a lost connection still asked about. The log's own failure changes
// neither.
TEST_F(ErrorReport, AFailedLogWriteChangesNeitherWhatIsSaidNorTheReconnect) {
    const testsupport::RefusedLog refused(db().programFolder());
    ASSERT_EQ(LIB_WriteLogFile("x", "probe"), -1);
    LIB_ClearDBError();

    db().exec("DROP TABLE IF EXISTS err_lock; CREATE TABLE err_lock (k integer PRIMARY KEY); INSERT INTO "
              "err_lock VALUES (1)");
    testsupport::RawConnection otherDesk;
    ASSERT_TRUE(otherDesk.exec("BEGIN; SELECT * FROM err_lock WHERE k = 1 FOR UPDATE"));
    LIB_DB_BeginTrans();
    DBResultSet rs;
    ASSERT_EQ(LIB_DB_Select("SELECT * FROM err_lock WHERE k = 1 FOR UPDATE NOWAIT", rs), -1);
    LIB_DB_Rollback();
    intShowDBError();
    EXPECT_EQ(shownTexts(), QStringList{"该记录已经被锁定!"});
    EXPECT_EQ(g_lngErrNo, 54);
    otherDesk.exec("ROLLBACK");

    dialogs.clear();
    loseConnection();
    dialogs.answers = {ui::BoxAnswer::Ok};
    LIB_DB_RunCommand(intShowDBError);
    EXPECT_EQ(shownTexts(), QStringList({"网络非正常中断，重新连接数据库？", "数据库连接成功！"}));
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
    EXPECT_EQ(g_intErrKind, 0);
}

TEST_F(ErrorReport, LostConnectionReconnectsWhenTheWorkerAgrees) {
    loseConnection();
    dialogs.answers = {ui::BoxAnswer::Ok};
    EXPECT_EQ(LIB_DB_RunCommand(intShowDBError), 0);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].text, "网络非正常中断，重新连接数据库？");
    EXPECT_EQ(dialogs.shown[0].defaultAnswer, ui::BoxAnswer::Ok);
    EXPECT_EQ(dialogs.shown[1].text, "数据库连接成功！");
    EXPECT_EQ(g_intSQLRet, 0);
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
}

// A refusal ends its transaction with a COMMIT; when the connection is lost
// there, the worker hears of it as the action returns, after the refusal.
TEST_F(ErrorReport, ARefusalWhoseCommitIsLostSaysBoth) {
    LIB_DB_Trans trans;
    LIB_DB_Batch reads;
    trans.begin(reads);
    reads.select("SELECT 1");
    ASSERT_EQ(reads.run(), 0);
    ASSERT_TRUE(testsupport::killBackend(LIB_DB_Database()->BackendPid()));
    dialogs.answers = {ui::BoxAnswer::Ok, ui::BoxAnswer::Ok};
    EXPECT_EQ(LIB_DB_RunCommand([&] { return trans.endRefusing("E证件已挂失"); }), -1);
    QStringList texts;
    for (const auto& box : dialogs.shown)
        texts << box.text;
    ASSERT_GE(texts.size(), 2) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts[0], "证件已挂失");
    EXPECT_EQ(texts[1], "网络非正常中断，重新连接数据库？");
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
}

// A report in the middle of an action only notes the lost connection: the
// action goes on to its end on the session it began with (what it says after
// the report included), and the command that ran it asks and reconnects once
// it has returned, then tells what became of the action.
TEST_F(ErrorReport, AReportInsideAnActionKeepsItsSessionUntilTheActionHasReturned) {
    const QString notDone = "网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。";
    const struct {
        const char* name;
        std::function<int()> fail; // ends the session, then fails and reports
        QStringList fate;
    } cases[] = {
        {"a write action, its transaction open",
         [] {
             LIB_DB_Trans trans;
             LIB_DB_Batch first;
             trans.begin(first);
             first.select("SELECT 1");
             if (first.run() != 0) return trans.abort();
             testsupport::killBackend(LIB_DB_Database()->BackendPid());
             LIB_DB_Batch second;
             second.select("SELECT 2");
             const int rc = second.run() == 0 ? 0 : trans.abort();
             // Still under way, its transaction object alive.
             intShowMsg("I之后的话");
             return rc;
         },
         {notDone}},
        {"a read outside any transaction",
         [] {
             testsupport::killBackend(LIB_DB_Database()->BackendPid());
             DBResultSet rs;
             const int rc = blnSelectShown("SELECT 1", rs) ? 0 : -1;
             intShowMsg("I之后的话");
             return rc;
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LIB_DB_Connect(), 0);
        dialogs.clear();
        dialogs.answers = {ui::BoxAnswer::Ok};
        const oradb::Database* session = LIB_DB_Database();
        const oradb::Database* under = nullptr;
        bool connected = true;
        QStringList said;
        const int result = LIB_DB_RunCommand([&] {
            const int rc = c.fail();
            under = LIB_DB_Database();
            connected = under && under->IsConnected();
            said = testsupport::boxTexts(dialogs);
            return rc;
        });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(under, session) << "the session was replaced under the action";
        EXPECT_FALSE(connected);
        EXPECT_EQ(said, QStringList{"之后的话"});
        EXPECT_EQ(testsupport::boxTexts(dialogs),
                  QStringList({"之后的话", "网络非正常中断，重新连接数据库？", "数据库连接成功！"}) + c.fate);
        ASSERT_TRUE(LIB_DB_Database() && LIB_DB_Database()->IsConnected());
        EXPECT_FALSE(LIB_DB_ReconnectWanted());
        EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
    }
}

// A write action that committed, then lost its connection at its next read:
// told done after the reconnect (in its own words where it gave them),
// whether its COMMIT went alone or rode in the batch of its writes.
TEST_F(ErrorReport, AnActionCommittedBeforeItsConnectionWasLostIsToldDone) {
    db().exec("DROP TABLE IF EXISTS fate_t; CREATE TABLE fate_t (k integer)");
    const LIB_DB_Trans::Fate own{"I行已写入", "I行没有写入", "I行是否写入不能确定"};
    const QString commonDone = "网络中断前的操作已经完成，数据库中已经保存了它的结果，不要再做一次。";
    int rows = 0;
    for (const bool inBatch : {false, true})
        for (const bool words : {false, true}) {
            SCOPED_TRACE(std::string(inBatch ? "in its batch" : "alone") + (words ? ", its own words" : ""));
            testsupport::answerOk(dialogs);
            LIB_DB_RunCommand([&] {
                LIB_DB_Trans trans;
                if (words) trans.tellFateAs(own);
                if (inBatch) {
                    LIB_DB_Batch writes;
                    trans.begin(writes);
                    writes.execute("INSERT INTO fate_t VALUES (1)");
                    trans.commit(writes);
                    if (writes.run() != 0) return trans.abort();
                } else if (trans.begin() != 0 || LIB_DB_Execute("INSERT INTO fate_t VALUES (1)") != 0 ||
                           trans.commit() != 0) {
                    return trans.abort();
                }
                testsupport::killBackend(LIB_DB_Database()->BackendPid());
                DBResultSet rs;
                return blnSelectShown("SELECT count(*) FROM fate_t", rs) ? 0 : -1;
            });
            EXPECT_EQ(shownTexts(), QStringList({"网络非正常中断，重新连接数据库？", "数据库连接成功！",
                                                 words ? QString("行已写入") : commonDone}));
            EXPECT_EQ(db().scalar("select count(*) from fate_t").toInt(), ++rows);
        }
}

// A server stopped the immediate way (or crashed) beside a desk that reaches
// it over a local socket: the client library meets the end of the connection
// while its status still says it is up. Whatever path the request took, it
// is a lost connection: the reconnect is asked (never the generic box), and
// what became of the action is told after it. The common library reaches
// the server through a relay on a local socket of its own.
class ServerStoppedAtOnce : public ErrorReport {
protected:
    void SetUp() override {
        ErrorReport::SetUp();
        relay.emplace(testsupport::WireRelay::Listen::LocalSocket);
        direct = g_strDBName;
        g_strDBName = relay->conninfo();
        ASSERT_EQ(LIB_DB_Connect(), 0);
        db().exec("DROP TABLE IF EXISTS stop_t; CREATE TABLE stop_t (k integer)");
    }
    void TearDown() override {
        g_strDBName = direct;
        LIB_DB_Connect();
        ErrorReport::TearDown();
    }
    std::optional<testsupport::WireRelay> relay;
    QString direct;
};

TEST_F(ServerStoppedAtOnce, IsALostConnectionOnEveryPath) {
    const QString notDone = "网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。";
    const auto stop = [this] { relay->stopServerImmediately(); };
    const struct {
        const char* path;
        std::function<int()> act; // the server stopped on the way
        QStringList fate;
    } cases[] = {
        {"a single statement on an idle desk",
         [&] {
             stop();
             DBResultSet rs;
             return blnSelectShown("SELECT 1", rs) ? 0 : -1;
         },
         {}},
        {"a batch on an idle desk",
         [&] {
             stop();
             LIB_DB_Batch b;
             b.select("SELECT 1");
             b.select("SELECT 2");
             if (b.run() == 0) return 0;
             intShowDBError();
             return -1;
         },
         {}},
        {"the server's date on an idle desk",
         [&] {
             stop();
             return varGetSysInfo(1).toString().isEmpty() ? -1 : 0;
         },
         {}},
        {"a COMMIT alone",
         [&] {
             LIB_DB_Trans trans;
             if (trans.begin() != 0 || LIB_DB_Execute("INSERT INTO stop_t VALUES (1)") != 0)
                 return trans.abort();
             stop();
             return trans.commit() == 0 ? 0 : trans.abort();
         },
         {notDone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(LIB_DB_Connect(), 0);
        testsupport::answerOk(dialogs);
        EXPECT_NE(LIB_DB_RunCommand(c.act), 0);
        EXPECT_EQ(shownTexts(),
                  QStringList({"网络非正常中断，重新连接数据库？", "数据库连接成功！"}) + c.fate);
        EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
    }
    EXPECT_EQ(db().scalar("select count(*) from stop_t"), "0");
}

// The server stopped the immediate way right after the reconnect, as the
// desk asks it how the lost action ended: asked about again once connected,
// and the action told done (it had committed), never "cannot tell yet".
TEST_F(ServerStoppedAtOnce, AfterTheReconnectIsAskedAboutAgain) {
    testsupport::answerOk(dialogs);
    int reconnected = 0;
    testsupport::BoxWatch watch(dialogs, [&](const ui::BoxRequest& box) {
        if (box.text == "数据库连接成功！" && ++reconnected == 1) relay->stopServerImmediately();
    });
    oradb::faults::loseNextCommitAnswer();
    EXPECT_NE(LIB_DB_RunCommand([] {
                  LIB_DB_Trans trans;
                  LIB_DB_Batch writes;
                  trans.begin(writes);
                  writes.execute("INSERT INTO stop_t VALUES (1)");
                  trans.commit(writes);
                  return writes.run() == 0 ? 0 : trans.abort();
              }),
              0);
    oradb::faults::clear();
    EXPECT_EQ(shownTexts(),
              QStringList({"网络非正常中断，重新连接数据库？", "数据库连接成功！",
                           "网络非正常中断，重新连接数据库？", "数据库连接成功！",
                           "网络中断前的操作已经完成，数据库中已经保存了它的结果，不要再做一次。"}));
    EXPECT_EQ(db().scalar("select count(*) from stop_t"), "1");
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
}

// A window's command: the click's event runs the action; the worker is asked
// once the event has been handled, not while the action keeps the windows
// painted, and the action's fate is told after the reconnect.
TEST_F(ErrorReport, AWindowsCommandAsksOnceTheActionHasReturned) {
    dialogs.answers = {ui::BoxAnswer::Ok};
    const oradb::Database* session = LIB_DB_Database();
    QStringList inside;
    bool sameSession = false;
    QEventLoop main;
    QTimer::singleShot(0, &main, [&] {
        LIB_DB_Trans trans;
        LIB_DB_Batch b;
        trans.begin(b);
        b.select("SELECT 1");
        testsupport::killBackend(LIB_DB_Database()->BackendPid());
        if (b.run() != 0) trans.abort();
        QTimer::singleShot(0, [] {});
        QCoreApplication::processEvents();
        inside = testsupport::boxTexts(dialogs);
        sameSession = LIB_DB_Database() == session;
        main.quit();
    });
    main.exec();
    EXPECT_TRUE(inside.isEmpty()) << inside.join('|').toStdString();
    EXPECT_TRUE(sameSession);
    EXPECT_EQ(testsupport::boxTexts(dialogs), QStringList({"网络非正常中断，重新连接数据库？", "数据库连接成功！",
                                           "网络中断前的操作没有完成，数据库中没有它的任何改动，请重新做一次。"}));
    ASSERT_TRUE(LIB_DB_Database() && LIB_DB_Database()->IsConnected());
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
}

TEST_F(ErrorReport, CancelLeavesTheConnectionBrokenAndTheNextCallAsksAgain) {
    loseConnection();
    dialogs.answers = {ui::BoxAnswer::Cancel};
    LIB_DB_RunCommand(intShowDBError);
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), -1);
    EXPECT_EQ(g_lngErrNo, 3114);
    dialogs.clear();
    dialogs.answers = {ui::BoxAnswer::Ok};
    LIB_DB_RunCommand(intShowDBError);
    EXPECT_EQ(dialogs.lastText(), "数据库连接成功！");
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
}

TEST_F(ErrorReport, ABatchLeftInPipelineModeIsALostConnection) {
    // The wait for the batch's answers fails while the connection still looks up.
    LIB_DB_Batch b;
    b.select("SELECT pg_sleep(0.2)");
    b.select("SELECT 1");
    int rc = 0;
    {
        const testsupport::WaitRefused refused;
        rc = b.run();
    }
    ASSERT_EQ(rc, -1);
    EXPECT_EQ(g_lngErrNo, 3113) << g_strErrText.toStdString();
    dialogs.answers = {ui::BoxAnswer::Ok};
    LIB_DB_RunCommand(intShowDBError);
    QStringList texts;
    for (const auto& box : dialogs.shown)
        texts << box.text;
    EXPECT_EQ(texts, QStringList({"网络非正常中断，重新连接数据库？", "数据库连接成功！"}));
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
}

// Answers OK to everything and lets the server come back after the second
// failed attempt.
class ComingBack : public ui::ScriptedDialogService {
public:
    QString goodName;
    int failures = 0;
    int underWaitCursor = 0; // boxes shown while the wait cursor stood
    ui::BoxAnswer showBox(const ui::BoxRequest& r) override {
        if (QGuiApplication::overrideCursor()) ++underWaitCursor;
        if (r.text.startsWith(QString::fromUtf8("数据库连接失败，重新连接数据库？")) && ++failures == 2)
            g_strDBName = goodName;
        return ScriptedDialogService::showBox(r);
    }
};

TEST_F(ErrorReport, TwoFailedAttemptsThenSuccess) {
    const testsupport::ShortBounds bounds; // the pause between two attempts
    loseConnection();
    ComingBack script;
    script.goodName = g_strDBName;
    g_strDBName = "host=/nonexistent-folder dbname=none";
    script.answers = {ui::BoxAnswer::Ok, ui::BoxAnswer::Ok, ui::BoxAnswer::Ok};
    LIB_DB_RunCommand(intShowDBError);
    QStringList texts;
    for (const auto& b : script.shown) texts << b.text;
    // Each failed attempt says why; the log has every attempt with its
    // reason (and the time, as every log line).
    // The error is shown beneath, not the client library's hint.
    const QString failed =
        "数据库连接失败，重新连接数据库？\n（服务器没有在运行，或拒绝连接）\n详细信息："
        "connection to server on socket \"/nonexistent-folder/.s.PGSQL.5432\" failed: "
        "No such file or directory\n请检查：数据库服务器是否在运行，DSN 中的 host 和 port 是否写对了";
    EXPECT_EQ(texts, QStringList({"网络非正常中断，重新连接数据库？", failed, failed, "数据库连接成功！"}));
    EXPECT_EQ(script.underWaitCursor, 0);
    EXPECT_EQ(g_intSQLRet, 0);
    EXPECT_EQ(g_intErrKind, 0); // the failed attempts' records are cleared
    EXPECT_EQ(LIB_DB_Execute("SELECT 1"), 0);
    const QString log = todaysLog();
    EXPECT_TRUE(log.contains("第1次：失败，服务器没有在运行，或拒绝连接（ORA-12154")) << log.toStdString();
    EXPECT_TRUE(log.contains("第2次：失败，服务器没有在运行，或拒绝连接（ORA-12154")) << log.toStdString();
    EXPECT_TRUE(log.contains("第3次：成功")) << log.toStdString();
}

// A session that alone refuses to write, where a new session of the server
// writes: the desk takes a new one at once, and the worker is told that the
// action was not done (no question: the network did not break).
TEST_F(ErrorReport, ASessionThatAloneReadsIsReplacedAtOnce) {
    ASSERT_EQ(LIB_DB_Execute("SET default_transaction_read_only = on"), 0);
    ASSERT_EQ(LIB_DB_BeginTrans(), 0);
    g_strSQL = "CREATE TEMP TABLE read_only_probe (k integer)";
    ASSERT_EQ(LIB_DB_Execute(g_strSQL), -1);
    EXPECT_EQ(g_lngErrNo, 16000) << g_strErrText.toStdString();
    LIB_DB_Rollback();
    LIB_DB_RunCommand(intShowDBError);
    QStringList texts;
    for (const auto& b : dialogs.shown) texts << b.text;
    EXPECT_EQ(texts, QStringList({"刚才的数据库会话只允许读取，本次操作没有完成；已经重新连接数据库，请重新做一次。"}));
    EXPECT_EQ(LIB_DB_Execute(g_strSQL), 0);
}

// The server's date read on a lost connection: a lost connection, noted for
// the reconnect (no box of its own, no run-time error in English), and
// written to the daily log.
TEST_F(ErrorReport, ServerDateOnALostConnectionIsALostConnection) {
    ASSERT_TRUE(testsupport::killBackend(LIB_DB_Database()->BackendPid()));
    EXPECT_EQ(strGetServerDate(), "");
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.lastText().toStdString();
    EXPECT_TRUE(LIB_DB_ReconnectWanted());
    EXPECT_EQ(g_intErrKind, 0);
    EXPECT_TRUE(todaysLog().contains("SYS_GetServerDate")) << todaysLog().toStdString();
    EXPECT_EQ(varGetSysInfo(1).toString(), "");
    dialogs.answers = {ui::BoxAnswer::Ok, ui::BoxAnswer::Ok};
    EXPECT_EQ(LIB_DB_ReconnectAfterAction(), 1);
    EXPECT_EQ(shownTexts(), (QStringList{"网络非正常中断，重新连接数据库？", "数据库连接成功！"}));
    EXPECT_EQ(varGetSysInfo(1).toString().size(), 10);
}

} // namespace
