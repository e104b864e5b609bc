// The database interface against the real server: statement-level atomicity,
// commit outcome, empty strings, procedure blocks, server errors and results.

#include "platform/oradb/Database.h"
#include "platform/oradb/FaultHook.h"
#include "platform/oradb/Pipeline.h"
#include "platform/oradb/PoolerHosts.h"
#include "tests/support/FakePooler.h"
#include "tests/support/OraFailure.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"
#include "tests/support/WireRelay.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cstdio>
#include <functional>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <clocale>
#include <string>

#include <gtest/gtest.h>
#include <libpq-fe.h>

using testsupport::failureOf;

using testsupport::TestDatabase;

namespace {

class OraDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestDatabase::instance().exec(
            "DROP TABLE IF EXISTS ora_child, ora_parent, ora_kv, ora_types, ora_deferred, ora_self;"
            "CREATE TABLE ora_kv (k integer CONSTRAINT pk_ora_kv PRIMARY KEY, v varchar(20));"
            "CREATE TABLE ora_parent (id varchar(10) CONSTRAINT pk_reader_t PRIMARY KEY);"
            "CREATE TABLE ora_child (id integer PRIMARY KEY, parent varchar(10)"
            "  CONSTRAINT fk9_re_reader_t REFERENCES ora_parent(id));"
            "CREATE TABLE ora_self (id integer PRIMARY KEY, up integer CONSTRAINT ora_parent REFERENCES ora_self(id));"
            "CREATE TABLE ora_deferred (k integer CONSTRAINT pk_reader_cert_t UNIQUE DEFERRABLE INITIALLY DEFERRED);"
            "CREATE TABLE ora_types (t text, vc varchar(30), ch char(4), i2 smallint, i4 integer, i8 bigint,"
            "  n numeric(12,2), f double precision, d date, ts timestamp, b boolean, raw bytea);");
    }
    void SetUp() override {
        TestDatabase::instance().exec("TRUNCATE ora_kv, ora_child, ora_parent, ora_types, ora_deferred, ora_self");
        db = testsupport::openSecondDatabase();
    }
    long count(const QString& where = "true") {
        return TestDatabase::instance().scalar("SELECT count(*) FROM ora_kv WHERE " + where).toLong();
    }
    std::unique_ptr<oradb::Database> db;
};

TEST_F(OraDatabase, FailedStatementInTransactionUndoesOnlyItself) {
    db->BeginTrans();
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'a')");
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'again')"); }), 1);
    EXPECT_EQ(failureOf([&] { db->CreateDynaset("SELECT no_such_column FROM ora_kv"); }), 904);
    // A text the server cannot even parse fails before any part of its request runs.
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL("INSERT INTO ora_kv VALUES (3"); }), 900);
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL("INSERT INTO ora_kv VALUES (3, 'x"); }), 900);
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (2, 'b')");
    EXPECT_TRUE(db->InTransaction());
    db->CommitTrans();
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(count("k = 1 AND v = 'a'"), 1);
}

// Counts the query messages the client sends while f runs.
int queriesSent(oradb::Database& db, const std::function<void()>& f) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.path() + "/trace");
    FILE* trace = std::fopen(path.constData(), "w");
    PQtrace(db.handle(), trace);
    f();
    PQuntrace(db.handle());
    std::fclose(trace);
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    int n = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.contains("\tF\t") && line.contains("\tQuery\t")) ++n;
    return n;
}

TEST_F(OraDatabase, SavepointStatementAndReleaseGoInOneRoundTrip) {
    db->BeginTrans();
    EXPECT_EQ(queriesSent(*db, [&] { db->ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'a')"); }), 1);
    EXPECT_EQ(queriesSent(*db, [&] { db->CreateDynaset("SELECT * FROM ora_kv"); }), 1);
    db->CommitTrans();
    EXPECT_EQ(count(), 1);
}

TEST_F(OraDatabase, OutsideTransactionEachStatementCommitsAtOnce) {
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'a')");
    EXPECT_EQ(count(), 1);
    db->BeginTrans();
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (2, 'b')");
    EXPECT_EQ(count(), 1); // not visible to others before the commit
    db->Rollback();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(count(), 1);
    // Commit and rollback without a transaction are harmless.
    db->CommitTrans();
    db->Rollback();
}

TEST_F(OraDatabase, RefusedCommitIsAFailure) {
    // A deferred unique check refuses the commit itself.
    db->BeginTrans();
    db->ExecuteSQL("INSERT INTO ora_deferred VALUES (7)");
    db->ExecuteSQL("INSERT INTO ora_deferred VALUES (7)");
    QString text;
    EXPECT_EQ(failureOf([&] { db->CommitTrans(); }, &text), 1);
    EXPECT_TRUE(text.contains("PK_READER_CERT")) << text.toStdString();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT count(*) FROM ora_deferred"), "0");

    // A transaction the server has aborted answers COMMIT with ROLLBACK.
    db->BeginTrans();
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (5, 'lost')");
    PQclear(PQexec(db->handle(), "SELECT 1/0")); // bypasses the savepoints
    EXPECT_EQ(failureOf([&] { db->CommitTrans(); }), 2091);
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(db->LastServerErrText().startsWith("ORA-02091"));
}

TEST_F(OraDatabase, EmptyLiteralArrivesAsNullDoubledQuoteUntouched) {
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (1, '')");
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (2, 'it''s')");
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (3, '''')");
    EXPECT_EQ(count("v IS NULL"), 1);
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT v FROM ora_kv WHERE k = 2"), "it's");
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT v FROM ora_kv WHERE k = 3"), "'");
    // A comparison with '' finds nothing, as with NULL.
    EXPECT_EQ(db->CreateDynaset("SELECT k FROM ora_kv WHERE v = ''")->RecordCount(), 0);
    // A bound value never carries a NUL (which would cut the statement short)
    // or a lone surrogate to the server.
    db->Parameters().Add("V", QString("B") + QChar(0) + "7" + QChar(0xDC00), oradb::ParamInput);
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (4, :V)");
    db->Parameters().Remove("V");
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT v FROM ora_kv WHERE k = 4"), "B7");
    // Nor does a value sent apart from the statement (a NUL would end it there).
    oradb::Batch b(*db);
    b.Add("INSERT INTO ora_kv VALUES (5, $1)", {QString("B") + QChar(0) + "7" + QChar(0xDC00)});
    b.Run();
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT v FROM ora_kv WHERE k = 5"), "B7");
}

TEST_F(OraDatabase, ProcedureBlockRunsAsCallAndOutputBindIsRead) {
    TestDatabase::instance().pinClock("2024-02-29 23:59:58");
    db->ExecuteSQL("Begin XT_wkr_job_qty('401','0001',0,1,0); end;");
    EXPECT_EQ(TestDatabase::instance().scalar(
                  "SELECT volume FROM wkr_job_qty WHERE wkr_no_f='0001' AND job_type='401' AND oper_date='2024-02-29'"),
              "1");

    db->Parameters().Add("SVRDATE", QString(), oradb::ParamOutput);
    db->DbExecuteSQL("Begin SYS_GetServerDate(:SVRDATE); end;");
    EXPECT_EQ(db->Parameters().Item("svrdate").Value.toString(), "2024-02-29 23:59:58");
    db->Parameters().Remove("SVRDATE");

    TestDatabase::instance().unpinClock();
    db->Parameters().Add("SVRDATE", QString(), oradb::ParamOutput);
    db->DbExecuteSQL("Begin SYS_GetServerDate(:SVRDATE); end;");
    static const QRegularExpression form("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$");
    EXPECT_TRUE(form.match(db->Parameters().Item("SVRDATE").Value.toString()).hasMatch());
    TestDatabase::instance().exec("DELETE FROM wkr_job_qty");
}

TEST_F(OraDatabase, ServerErrorsCarryTheNumbersTheErrorReportActsOn) {
    db->ExecuteSQL("INSERT INTO ora_parent VALUES ('R1')");
    db->ExecuteSQL("INSERT INTO ora_child VALUES (1, 'R1')");
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'a')");
    struct Case { const char* sql; long number; const char* inText; } cases[] = {
        {"INSERT INTO ora_parent VALUES ('R1')", 1, "ORA-00001: unique constraint (PK_READER_T) violated"},
        {"DELETE FROM ora_parent", 2292, "(FK9_RE_READER_T) violated - child record found"},
        {"INSERT INTO ora_child VALUES (2, 'NONE')", 2291, "(FK9_RE_READER_T) violated - parent key not found"},
        {"INSERT INTO ora_kv VALUES (NULL, 'x')", 1400, "ORA-01400"},
        {"INSERT INTO ora_kv VALUES (9, 'a string far too long for it')", 12899, "ORA-12899"},
        {"SELECT 'x'::integer", 1722, "ORA-01722"},
        {"SELECT * FROM no_such_table", 942, "ORA-00942"},
        {"SELEC 1", 900, "ORA-00900"},
    };
    for (const Case& c : cases) {
        QString text;
        EXPECT_EQ(failureOf([&] { db->ExecuteSQL(c.sql); }, &text), c.number) << c.sql;
        EXPECT_TRUE(text.contains(c.inText)) << c.sql << " -> " << text.toStdString();
        EXPECT_EQ(db->LastServerErrText(), text);
    }
    // The server's states keep the server's own words in the text: its disk
    // full, its own statement time-out, a session that only reads.
    struct State { const char* before; const char* sql; const char* after; long number; const char* inText; } states[] = {
        {"SELECT 1",
         "DO $$ BEGIN RAISE EXCEPTION USING ERRCODE = '53100', MESSAGE = 'could not extend file'; END $$", "SELECT 1",
         1653, "ORA-01653: unable to extend (could not extend file)"},
        {"SET statement_timeout = '50ms'", "SELECT pg_sleep(30)", "RESET statement_timeout", 1013,
         "(canceling statement due to statement timeout)"},
        {"SET default_transaction_read_only = on", "INSERT INTO ora_kv VALUES (2, 'b')",
         "RESET default_transaction_read_only", 16000,
         "ORA-16000: database open for read-only access (cannot execute INSERT in a read-only transaction)"},
    };
    for (const State& c : states) {
        QString text;
        db->ExecuteSQL(c.before);
        EXPECT_EQ(failureOf([&] { db->ExecuteSQL(c.sql); }, &text), c.number) << c.sql;
        EXPECT_TRUE(text.contains(c.inText)) << c.sql << " -> " << text.toStdString();
        EXPECT_TRUE(db->IsConnected()) << c.sql;
        EXPECT_EQ(c.number == 16000, db->ReadsOnly()) << c.sql;
        db->ExecuteSQL(c.after);
    }
    EXPECT_FALSE(db->ReadsOnly());
    // The text is reset by the next call.
    db->ExecuteSQL("SELECT 1");
    EXPECT_EQ(db->LastServerErrText(), "");
}

// A missing parent and a remaining child are told apart by the tables the
// server names, not by the words of its message: the same in Chinese, inside a
// transaction and out of it, for a table that refers to itself and for a
// constraint named like a table.
TEST_F(OraDatabase, ForeignKeyNumbersDoNotDependOnTheMessageLanguage) {
    db->ExecuteSQL("INSERT INTO ora_parent VALUES ('R1')");
    db->ExecuteSQL("INSERT INTO ora_child VALUES (1, 'R1')");
    db->ExecuteSQL("INSERT INTO ora_self VALUES (1, NULL), (2, 1)");
    struct Case { const char* sql; long number; } cases[] = {
        {"DELETE FROM ora_parent", 2292},
        {"UPDATE ora_parent SET id = 'R9'", 2292},
        {"INSERT INTO ora_child VALUES (2, 'NONE')", 2291},
        {"UPDATE ora_child SET parent = 'NONE'", 2291},
        {"DELETE FROM ora_self WHERE id = 1", 2292},
        {"INSERT INTO ora_self VALUES (3, 7)", 2291},
        {"UPDATE ora_self SET up = 7 WHERE id = 2", 2291},
    };
    for (const char* language : {"C", "zh_CN.UTF-8"}) {
        ASSERT_EQ(failureOf([&] { db->ExecuteSQL(QStringLiteral("SET lc_messages = '%1'").arg(language)); }), -1)
            << language << " is not a locale of this machine (scripts/install-deps generates it)";
        QString text;
        failureOf([&] { db->ExecuteSQL("SELECT * FROM no_such_table"); }, &text);
        EXPECT_EQ(text.contains(QString::fromUtf8("不存在")), language[0] == 'z')
            << text.toStdString() << " (are the server's message translations installed?)";
        for (const bool inTrans : {false, true}) {
            if (inTrans) db->BeginTrans();
            for (const Case& c : cases)
                EXPECT_EQ(failureOf([&] { db->ExecuteSQL(c.sql); }), c.number) << language << ": " << c.sql;
            if (inTrans) db->Rollback();
        }
    }
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT count(*) FROM ora_self"), "2");
}

TEST_F(OraDatabase, LockedRowWithNowaitIs54) {
    auto other = testsupport::openSecondDatabase();
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'a')");
    other->BeginTrans();
    other->CreateDynaset("SELECT * FROM ora_kv WHERE k = 1 FOR UPDATE");
    db->BeginTrans();
    EXPECT_EQ(failureOf([&] { db->CreateDynaset("SELECT * FROM ora_kv WHERE k = 1 FOR UPDATE NOWAIT"); }), 54);
    // The transaction goes on after the refused lock.
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (2, 'b')");
    other->Rollback();
    db->CommitTrans();
    EXPECT_EQ(count(), 2);
}

TEST_F(OraDatabase, KilledConnectionGivesLostConnectionNumbers) {
    db->BeginTrans();
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'a')");
    ASSERT_TRUE(testsupport::killBackend(db->BackendPid()));
    const long first = failureOf([&] { db->ExecuteSQL("INSERT INTO ora_kv VALUES (2, 'b')"); });
    EXPECT_TRUE(first == 28 || first == 3113) << first;
    EXPECT_FALSE(db->IsConnected());
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL("SELECT 1"); }), 3114);
    EXPECT_EQ(count(), 0);
}

// A connection lost with a transaction open, or while it commits, leaves the
// transaction in doubt with the id its BEGIN learnt and whether its COMMIT
// went out; the server, asked later, tells how it ended. A transaction that
// ended in view leaves nothing in doubt.
TEST_F(OraDatabase, ALostConnectionLeavesItsTransactionInDoubt) {
    struct Loss {
        const char* name;
        std::function<void(oradb::Database&)> act;
        bool commitSent;
        const char* status;
    };
    const Loss losses[] = {
        {"before the commit",
         [](oradb::Database& d) {
             d.BeginTrans();
             d.ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'a')");
             testsupport::killBackend(d.BackendPid());
             d.ExecuteSQL("INSERT INTO ora_kv VALUES (2, 'b')");
         },
         false, "aborted"},
        {"the commit's answer",
         [](oradb::Database& d) {
             d.BeginTrans();
             d.ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'a')");
             oradb::faults::loseNextCommitAnswer();
             d.CommitTrans();
         },
         true, "committed"},
        {"the answer of a batch's commit",
         [](oradb::Database& d) {
             oradb::Batch b(d);
             b.Begin();
             b.Add("INSERT INTO ora_kv VALUES (1, 'a')");
             b.Commit();
             oradb::faults::loseNextCommitAnswer();
             b.Run();
         },
         true, "committed"},
    };
    for (const Loss& l : losses) {
        SCOPED_TRACE(l.name);
        TestDatabase::instance().exec("TRUNCATE ora_kv");
        auto d = testsupport::openSecondDatabase();
        EXPECT_TRUE(failureOf([&] { l.act(*d); }) > 0);
        oradb::faults::clear();
        // The next action's BEGIN on the dead connection forgets nothing of it.
        EXPECT_EQ(failureOf([&] { d->BeginTrans(); }), 3114);
        const oradb::InDoubt lost = d->TakeInDoubt();
        EXPECT_TRUE(lost.lost);
        EXPECT_FALSE(lost.xid.isEmpty());
        EXPECT_EQ(lost.commitSent, l.commitSent);
        // The ended session's backend may still be on its way out.
        QString status;
        const QDeadlineTimer deadline(testsupport::kEventWaitMs);
        while ((status.isEmpty() || status == "in progress") && !deadline.hasExpired()) {
            status = TestDatabase::instance().scalar("SELECT pg_xact_status('" + lost.xid + "'::xid8)");
            if (status.isEmpty() || status == "in progress") QThread::msleep(10);
        }
        EXPECT_EQ(status, l.status);
        EXPECT_FALSE(d->TakeInDoubt().lost);
    }
    db->BeginTrans();
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (3, 'c')");
    db->CommitTrans();
    EXPECT_EQ(failureOf([&] { db->BeginTrans(); db->ExecuteSQL("INSERT INTO ora_kv VALUES (3, 'c')"); }), 1);
    db->Rollback();
    // A COMMIT the server refused (a deferred unique check) ended its
    // transaction in view too, alone or riding with a batch.
    const std::function<void(oradb::Database&)> refusedCommits[] = {
        [](oradb::Database& d) {
            d.BeginTrans();
            d.ExecuteSQL("INSERT INTO ora_deferred VALUES (7), (7)");
            d.CommitTrans();
        },
        [](oradb::Database& d) {
            oradb::Batch b(d);
            b.Begin();
            b.Add("INSERT INTO ora_deferred VALUES (8), (8)");
            b.Commit();
            b.Run();
        },
    };
    for (const auto& refuse : refusedCommits) {
        auto d = testsupport::openSecondDatabase();
        EXPECT_EQ(failureOf([&] { refuse(*d); }), 1);
        d->Rollback();
        testsupport::killBackend(d->BackendPid());
        EXPECT_TRUE(failureOf([&] { d->ExecuteSQL("SELECT 1"); }) > 0);
        EXPECT_FALSE(d->TakeInDoubt().lost);
    }
    testsupport::killBackend(db->BackendPid());
    EXPECT_TRUE(failureOf([&] { db->ExecuteSQL("SELECT 1"); }) > 0);
    EXPECT_FALSE(db->TakeInDoubt().lost);
}

// Behind a transaction pooler every transaction carries its own lock
// time-out, whichever server connection it gets: a desk meeting a row another
// desk holds is refused (54), each time, instead of waiting for the holder.
TEST_F(OraDatabase, BehindAPoolerALockWaitIsBounded) {
    const QString pooled = TestDatabase::instance().poolerConninfo();
    if (pooled.isEmpty()) GTEST_SKIP() << "no connection pooler on this machine (install pgbouncer)";
    testsupport::ShortBounds bounds;
    oradb::Bounds b = oradb::bounds();
    b.lockTimeoutMs = 300;
    // The holder sits idle in its transaction while the waiter is refused
    // twice: on a busy machine that takes longer than the short idle bound.
    b.idleInTransactionMs = testsupport::kEventWaitMs;
    oradb::setBounds(b);
    db->ExecuteSQL("INSERT INTO ora_kv VALUES (1, 'a')");
    auto holder = oradb::Database::open(pooled, QString());
    auto waiter = oradb::Database::open(pooled, QString());
    holder->BeginTrans();
    holder->CreateDynaset("SELECT v FROM ora_kv WHERE k = 1 FOR UPDATE");
    for (int i = 0; i < 2; ++i) {
        waiter->BeginTrans();
        EXPECT_EQ(failureOf([&] { waiter->CreateDynaset("SELECT v FROM ora_kv WHERE k = 1 FOR UPDATE"); }), 54);
        waiter->Rollback();
    }
    holder->Rollback();
    waiter->BeginTrans();
    EXPECT_EQ(waiter->CreateDynaset("SELECT v FROM ora_kv WHERE k = 1 FOR UPDATE")->Fields(0).Text(), "a");
    waiter->Rollback();
}

// The program's own pair naming a transaction pooler is taken out of the
// connection string before the client library reads it, wherever it stands.
// A failed connect is told in the client library's English words on a desk
// whose language is Chinese: the program's reasons are found by them.
TEST(OraConnectionString, AFailedConnectIsToldInEnglishWhateverTheDesksLanguage) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "zh_CN.UTF-8")) GTEST_SKIP() << "no zh_CN.UTF-8 locale";
    QString text;
    try {
        oradb::Database::open("host=127.0.0.1 port=1 connect_timeout=2", QString());
    } catch (const oradb::Error& e) {
        text = e.description();
    }
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_TRUE(text.contains("Connection refused")) << text.toStdString();
}

TEST(OraConnectionString, ThePoolerSettingIsTheProgramsOwn) {
    struct Case {
        const char* dsn;
        const char* rest;
        bool pooled;
    };
    const Case cases[] = {
        {"host=a pooler=transaction dbname=x", "host=a  dbname=x", true},
        {"pooler = 'transaction' host=a", "host=a", true},
        {"host=a pooler=session", "host=a", false},
        {"application_name='x pooler=transaction' host=a", "application_name='x pooler=transaction' host=a", false},
        {"postgresql://h:6432/db?pooler=transaction&target_session_attrs=read-write",
         "postgresql://h:6432/db?target_session_attrs=read-write", true},
        {"postgresql://h/db?pooler=transaction", "postgresql://h/db", true},
        {"lib", "lib", false},
    };
    for (const Case& c : cases) {
        bool pooled = !c.pooled;
        EXPECT_EQ(oradb::withoutPoolerSetting(c.dsn, &pooled), c.rest) << c.dsn;
        EXPECT_EQ(pooled, c.pooled) << c.dsn;
    }
}

// A string naming poolers on several hosts: each host's string the rest of
// the list, the pooler named, a server that writes asked of the server.
TEST(OraConnectionString, PoolerHostsAreTriedOneAfterTheOther) {
    struct Case {
        const char* dsn;
        int count;
        bool tried;
        const char* second; // the string from the second host on ("": none)
    };
    const Case cases[] = {
        {"host=db1,db2 port=6432,6433 dbname=lib target_session_attrs=read-write", 2, true,
         "dbname='lib' host='db2' port='6433' target_session_attrs=any pooler=transaction"},
        {"host=db1,db2,db3 port=6432 dbname='a b'", 3, true, "dbname='a b' host='db2,db3' port='6432' pooler=transaction"},
        {"hostaddr=10.0.0.1,10.0.0.2 host=a,b target_session_attrs=primary", 2, true,
         "host='b' hostaddr='10.0.0.2' target_session_attrs=any pooler=transaction"},
        {"postgresql://db1:6432,db2:6433/lib?target_session_attrs=read-write", 2, true,
         "dbname='lib' host='db2' port='6433' target_session_attrs=any pooler=transaction"},
        {"host=db1 dbname=lib", 1, false, ""},
        {"host=db1 dbname=lib target_session_attrs=read-write", 1, true, ""},
        {"lib", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn);
        const oradb::PoolerHosts hosts{QString::fromUtf8(c.dsn)};
        EXPECT_EQ(hosts.count(), c.count);
        EXPECT_EQ(hosts.triedByProgram(), c.tried);
        if (c.count > 1) EXPECT_EQ(hosts.from(1), QString::fromUtf8(c.second));
    }
}

// Poolers on the servers' hosts, the first one's server down or only
// reading (the pooler saying what its server said when it was a primary): a
// desk whose string names the poolers goes on to the next host, and the
// reasons of the hosts passed stand in a failure at the last; one whose
// string does not name them is told the first pooler's words.
TEST(OraConnectionString, APoolerWithoutItsServerPassesTheDeskOnToTheNextHost) {
    using Way = testsupport::FakePooler::Way;
    testsupport::WireRelay server;
    const QString real = server.conninfo(); // host=127.0.0.1 port=N user=U dbname=D
    const QString realPort = real.section(QStringLiteral("port="), 1).section(u' ', 0, 0);
    const QString rest = real.section(QStringLiteral("port="), 1).section(u' ', 1);
    struct Case {
        const char* name;
        Way way;
        const char* words;
    };
    const Case cases[] = {
        {"log-in refused", Way::RefusesLogIn, "server login has been failing, try again later (server_login_retry)"},
        {"first statement refused", Way::RefusesFirstStatement, "query_wait_timeout"},
        {"a server that only reads", Way::OnlyReads, "session is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakePooler pooler(c.way, c.words);
        const QString both = QStringLiteral("host=127.0.0.1,127.0.0.1 port=%1,%2 %3 target_session_attrs=read-write")
                                 .arg(pooler.port())
                                 .arg(realPort, rest);
        std::unique_ptr<oradb::Database> d;
        EXPECT_EQ(failureOf([&] { d = oradb::Database::open(both + " pooler=transaction", QString()); }), -1);
        ASSERT_TRUE(d);
        EXPECT_EQ(pooler.logIns(), 1);
        EXPECT_TRUE(d->SeeksWritingServer());
        EXPECT_EQ(d->CreateDynaset("SELECT current_setting('transaction_read_only')")->Fields(0).Text(), "off");

        QString text;
        const QString alone = QStringLiteral("host=127.0.0.1 port=%1 %2 target_session_attrs=read-write")
                                  .arg(pooler.port())
                                  .arg(rest);
        EXPECT_NE(failureOf([&] { oradb::Database::open(alone + " pooler=transaction", QString()); }, &text), -1);
        EXPECT_TRUE(text.contains(c.words)) << text.toStdString();
        if (c.way == Way::OnlyReads) continue; // the client library believes what the pooler repeats
        EXPECT_NE(failureOf([&] { oradb::Database::open(both, QString()); }, &text), -1);
        EXPECT_TRUE(text.contains(c.words)) << text.toStdString();
    }
    // Every host passed: each host's words in the failure, once.
    testsupport::FakePooler first(Way::RefusesLogIn), second(Way::OnlyReads);
    QString text;
    EXPECT_EQ(failureOf(
                  [&] {
                      oradb::Database::open(QStringLiteral("host=127.0.0.1,127.0.0.1 port=%1,%2 %3 "
                                                           "target_session_attrs=read-write pooler=transaction")
                                                .arg(first.port())
                                                .arg(second.port())
                                                .arg(rest),
                                            QString());
                  },
                  &text),
              12154);
    EXPECT_TRUE(text.contains(QStringLiteral("port %1 failed: FATAL:  server login has been failing").arg(first.port())))
        << text.toStdString();
    EXPECT_EQ(text.count("connection to server at"), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("port %1 failed: session is read-only").arg(second.port())))
        << text.toStdString();
}

// The server ends an idle session: the next statement meets a lost
// connection, numbered as the server's idle limit (not a broken network).
TEST_F(OraDatabase, SessionEndedByTheServerIsALostConnection) {
    const int pid = db->BackendPid();
    db->ExecuteSQL("SET idle_session_timeout = '100ms'");
    // Until the server has ended it.
    const QDeadlineTimer deadline(testsupport::kEventWaitMs);
    while (TestDatabase::instance().scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1")
                                               .arg(pid)) != "0" &&
           !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL("SELECT 1"); }), 2396);
    EXPECT_FALSE(db->IsConnected());
}

TEST_F(OraDatabase, ResultShapeTypesSizesAndNulls) {
    db->ExecuteSQL("INSERT INTO ora_types VALUES ('  ab  ', 'x', 'ab', 7, 70000, 9000000000, 12.50, 0.25,"
                   " '2024-01-02', '2024-01-02 03:04:05', true, '\\x424d00ff'::bytea)");
    db->ExecuteSQL("INSERT INTO ora_types (t) VALUES (NULL)");
    auto ds = db->CreateDynaset("SELECT t, vc, ch, i2, i4, i8, n, f, d, ts, b, raw, count(*) over () AS cnt "
                                "FROM ora_types ORDER BY t NULLS LAST");
    ASSERT_EQ(ds->RecordCount(), 2);
    ASSERT_EQ(ds->FieldCount(), 13);
    const int types[] = {10, 10, 10, 3, 4, 7, 7, 7, 8, 8, 11, 24, 7};
    for (int c = 0; c < 13; ++c) EXPECT_EQ(ds->Fields(c).Type(), types[c]) << c;
    EXPECT_EQ(ds->Fields(0).Name(), "T");
    EXPECT_EQ(ds->Fields("Cnt").Name(), "CNT");
    EXPECT_EQ(ds->Fields("vc").Size(), 30);
    EXPECT_EQ(ds->Fields("ch").Size(), 4);
    EXPECT_EQ(ds->Fields("n").Size(), 12);
    EXPECT_EQ(ds->Fields("t").Size(), 0);

    ds->MoveFirst();
    EXPECT_EQ(ds->Fields("t").Value().toString(), "  ab  ");
    EXPECT_EQ(ds->Fields("i8").Value().toLongLong(), 9000000000LL);
    EXPECT_DOUBLE_EQ(ds->Fields("n").Value().toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(ds->Fields("f").Value().toDouble(), 0.25);
    QByteArray chunk;
    EXPECT_EQ(ds->GetChunkByte(chunk, 11, 0, 2), 2);
    EXPECT_EQ(chunk, QByteArray("\x42\x4d", 2));
    EXPECT_EQ(ds->GetChunkByte(chunk, 11, 2, 100), 2);
    EXPECT_EQ(chunk, QByteArray("\x00\xff", 2));
    ds->MoveNext();
    EXPECT_TRUE(ds->Fields("t").IsNull());
    EXPECT_TRUE(ds->Fields("n").Value().isNull());
    ds->MoveNext();
    EXPECT_TRUE(ds->IsEOF());
    EXPECT_EQ(failureOf([&] { ds->Fields("nope"); }), oradb::ErrNoSuchField);
}

TEST_F(OraDatabase, ServiceNameFromTheServiceFile) {
    // A plain DSN names a service of the libpq service file.
    QTemporaryDir dir;
    QFile file(dir.path() + "/pg_service.conf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[desk_test]\n");
    PQconninfoOption* opts = PQconninfoParse(TestDatabase::instance().conninfo().toUtf8().constData(), nullptr);
    ASSERT_NE(opts, nullptr);
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (o->val) file.write(QByteArray(o->keyword) + "=" + o->val + "\n");
    PQconninfoFree(opts);
    file.close();
    qputenv("PGSERVICEFILE", QFile::encodeName(file.fileName()));
    auto viaService = oradb::Database::open("desk_test", "");
    qunsetenv("PGSERVICEFILE");
    auto ds = viaService->CreateDynaset("SELECT current_database()");
    ds->MoveFirst();
    EXPECT_EQ(ds->Fields(0).Text(), TestDatabase::instance().name());
}

TEST_F(OraDatabase, ConnectFailureAndServiceNames) {
    EXPECT_EQ(failureOf([] { oradb::Database::open("host=/nonexistent-socket-dir dbname=x", "u/p"); }),
              oradb::ErrConnectFailed);
    EXPECT_EQ(failureOf([] { oradb::Database::open("no_such_service_name", "u/p"); }), oradb::ErrConnectFailed);
}

} // namespace
