// Statements, procedures, transactions, quoting, the server date and query
// results through the common library's routines.

#include "common/basDB.h"
#include "common/basDBBatch.h"
#include "platform/oradb/Database.h"
#include "tests/support/RefusedBegin.h"
#include "tests/support/TestDatabase.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class DbRoutines : public testsupport::DatabaseTest {
protected:
    static void SetUpTestSuite() {
        testsupport::TestDatabase::instance().exec(
            "DROP TABLE IF EXISTS db_t, db_shape;"
            "CREATE TABLE db_t (k integer PRIMARY KEY, v varchar(40));"
            "CREATE TABLE db_shape (name varchar(20), qty integer, small smallint, amount numeric(12,2),"
            "  day date, flag char(1));");
    }
    void SetUp() override {
        DatabaseTest::SetUp();
        db().exec("TRUNCATE db_t, db_shape");
    }
    QString value(int k) { return db().scalar(QString("SELECT coalesce(v, '<null>') FROM db_t WHERE k = %1").arg(k)); }
};

TEST_F(DbRoutines, ExecuteModesRewriteOnlyWholeEmptyLiterals) {
    // Mode 1 turns an empty literal into one blank; mode 0 sends it as NULL.
    // A doubled quote inside a literal is never touched by either.
    const QString quoted = strSQLQuote("O'Neil");
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (1, " + quoted + ")", 1), 0);
    EXPECT_EQ(LIB_DB_Execute("  INSERT INTO db_t VALUES (2, '')  ", 1), 0);
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (3, '')", 0), 0);
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (4, " + strSQLQuote("'") + ")", 1), 0);
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (5, " + strSQLQuote("it's ''quoted''") + ")", 1), 0);
    EXPECT_EQ(value(1), "O'Neil");
    EXPECT_EQ(value(2), " ");
    EXPECT_EQ(value(3), "<null>");
    EXPECT_EQ(value(4), "'");
    EXPECT_EQ(value(5), "it's ''quoted''");
    EXPECT_EQ(strBlankEmptyLiterals("a='' AND b='it''s'"), "a=' ' AND b='it''s'");
}

TEST_F(DbRoutines, QuotingHelper) {
    EXPECT_EQ(strSQLQuote("O'Neil"), "'O''Neil'");
    EXPECT_EQ(strSQLQuote(QVariant()), "''");
    EXPECT_EQ(strSQLQuote(QString()), "''");
    EXPECT_EQ(strSQLQuote(12), "'12'");
    EXPECT_EQ(strSQLQuote(12.5), "'12.5'");
    EXPECT_EQ(strSQLQuote("''"), "''''''");
    // No length limit: every quote of a long value is doubled.
    const QString longText = QString(40000, 'x') + "'" + QString(10, 'y') + "'";
    EXPECT_EQ(strSQLQuote(longText), "'" + QString(40000, 'x') + "''" + QString(10, 'y') + "'''");
}

TEST_F(DbRoutines, FailedStatementRecordsAndTheRestCommits) {
    ASSERT_EQ(LIB_DB_BeginTrans(), 0);
    EXPECT_TRUE(LIB_DB_InTrans());
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (1, 'a')"), 0);
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (1, 'dup')"), -1);
    EXPECT_EQ(g_intErrKind, 1005);
    EXPECT_EQ(g_lngErrNo, 1);
    EXPECT_EQ(g_strErrProc, "LIB_DB_Execute");
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(dialogs.shown.isEmpty()); // the routines show nothing
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (2, 'b')"), 0);
    EXPECT_EQ(LIB_DB_CommitTrans(), 0);
    EXPECT_FALSE(LIB_DB_InTrans());
    EXPECT_EQ(db().scalar("SELECT count(*) FROM db_t"), "2");
}

// A prepared write of a batch fails as a statement does, and the statement
// on record carries its values; the statements before it stand. The batch
// takes the failure as it stands, and the pending error is set from it.
TEST_F(DbRoutines, FailedPreparedWriteOfABatchIsRecordedWithItsValues) {
    LIB_DB_Trans trans;
    LIB_DB_Batch b;
    trans.begin(b);
    const LIB_DB_Stmt put = b.preparedWrite("db_t_put", "INSERT INTO db_t VALUES ($1, $2)", {1, "a"});
    const LIB_DB_Stmt dup = b.preparedWrite("db_t_put", "INSERT INTO db_t VALUES ($1, $2)", {1, "O'Neil"});
    EXPECT_EQ(b.run(), -1);
    EXPECT_TRUE(put.ran());
    EXPECT_FALSE(put.failed());
    EXPECT_TRUE(dup.failed());
    const LIB_DB_Failure& f = b.failure();
    EXPECT_EQ(f.kind, 1005);
    EXPECT_EQ(f.number, 1);
    EXPECT_EQ(f.state, "23505");
    EXPECT_TRUE(f.connected);
    EXPECT_TRUE(f.inTrans);
    EXPECT_EQ(f.sql, "INSERT INTO db_t VALUES ('1', 'O''Neil')");
    EXPECT_EQ(g_intErrKind, f.kind);
    EXPECT_EQ(g_lngErrNo, f.number);
    EXPECT_EQ(g_strErrText, f.text);
    EXPECT_EQ(g_strSQL, f.sql);
    ASSERT_TRUE(trans.isOpen());
    EXPECT_EQ(trans.commit(), 0);
    EXPECT_EQ(value(1), "a");
}

TEST_F(DbRoutines, RefusedCommitFails) {
    db().exec("DROP TABLE IF EXISTS db_deferred;"
              "CREATE TABLE db_deferred (k integer CONSTRAINT uq_db_deferred UNIQUE DEFERRABLE INITIALLY DEFERRED)");
    LIB_DB_BeginTrans();
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_deferred VALUES (1)"), 0);
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_deferred VALUES (1)"), 0);
    EXPECT_EQ(LIB_DB_CommitTrans(), -1);
    EXPECT_EQ(g_intErrKind, 1005);
    EXPECT_EQ(g_lngErrNo, 1);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM db_deferred"), "0");
    // Commit and rollback without a transaction: 0, nothing shown.
    EXPECT_EQ(LIB_DB_CommitTrans(), 0);
    EXPECT_EQ(LIB_DB_Rollback(), 0);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The connection breaks inside the action and the one failing call is ignored
// (as the workload counter's is): the commit must not report success.
TEST_F(DbRoutines, CommitAfterTheConnectionBrokeFails) {
    LIB_DB_BeginTrans();
    ASSERT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (1, 'a')"), 0);
    ASSERT_TRUE(testsupport::killBackend(LIB_DB_Database()->BackendPid()));
    EXPECT_EQ(LIB_DB_CallProc("XT_wkr_job_qty '401','0001',0,1,0"), -1);
    EXPECT_EQ(LIB_DB_CommitTrans(), -1);
    EXPECT_EQ(g_intErrKind, 1005);
    EXPECT_EQ(g_lngErrNo, 3114); // the error report offers to reconnect
    EXPECT_EQ(db().scalar("SELECT count(*) FROM db_t"), "0");
    // The lost transaction is reported once; a rollback also forgets it.
    EXPECT_EQ(LIB_DB_CommitTrans(), 0);
    EXPECT_EQ(LIB_DB_Rollback(), 0);
    EXPECT_EQ(LIB_DB_CommitTrans(), 0);
}

// A BEGIN that fails, refused by the server or without a connection, fails
// with its reason pending; the transaction object's abort rolls back what
// the server began and reports it. Nothing runs outside a transaction.
TEST_F(DbRoutines, ABeginThatFailsFailsWithItsReason) {
    {
        testsupport::RefusedBegin refused;
        LIB_DB_ResetTraffic();
        EXPECT_EQ(LIB_DB_BeginTrans(), -1);
        EXPECT_EQ(g_intErrKind, 1005);
        EXPECT_EQ(g_strErrProc, "LIB_DB_BeginTrans");
        EXPECT_TRUE(g_strErrText.contains("pg_current_xact_id")) << g_strErrText.toStdString();
        EXPECT_EQ(LIB_DB_Rollback(), 0);
        EXPECT_FALSE(LIB_DB_InTrans());
        LIB_ClearDBError();

        LIB_DB_Trans trans;
        EXPECT_EQ(trans.begin(), -1);
        EXPECT_TRUE(g_strErrText.contains("pg_current_xact_id")) << g_strErrText.toStdString();
        EXPECT_EQ(trans.abort(), -1);
        EXPECT_FALSE(LIB_DB_InTrans());
        EXPECT_EQ(dialogs.shown.size(), 1);
        const LIB_DB_TrafficCount sent = LIB_DB_Traffic();
        EXPECT_EQ(sent.begins, 2);
        EXPECT_EQ(sent.rollbacks, 2);
        EXPECT_EQ(sent.statements, 4);
    }
    LIB_DB_Disconnect();
    EXPECT_EQ(LIB_DB_BeginTrans(), -1);
    EXPECT_EQ(g_intErrKind, 1005);
    EXPECT_EQ(g_lngErrNo, 3114);
    ASSERT_EQ(db().connectCommon(), 0);
}

// The texts of what the interface sent, while watched, are the statements
// it counts: plain, with values, prepared, calls and reads ahead alike; a
// secret's values stay out; the BEGINs and COMMITs are counted, not listed.
TEST_F(DbRoutines, TheWatchedTextsAreTheStatementsCounted) {
    QStringList texts;
    LIB_DB_ResetTraffic();
    LIB_DB_WatchStatements(&texts);
    DBResultSet rs;
    {
        LIB_DB_ReadAhead ahead({"SELECT 1", "SELECT 2"});
        EXPECT_EQ(LIB_DB_Select("SELECT 2", rs), 0);
    }
    EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (1, 'a')"), 0);
    EXPECT_EQ(LIB_DB_CallProc("XT_wkr_job_qty '401','0001',0,1,0"), 0);
    LIB_DB_Trans trans;
    LIB_DB_Batch b;
    trans.begin(b);
    b.preparedWrite("db_t_put", "INSERT INTO db_t VALUES ($1, $2)", {2, "O'Neil"});
    b.select("SELECT v FROM db_t WHERE k = $1", {2});
    b.secretWrite("UPDATE db_t SET v = $1 WHERE k = 1", {"s3cret"});
    trans.commit(b);
    ASSERT_EQ(b.run(), 0);
    LIB_DB_WatchStatements(nullptr);
    const LIB_DB_TrafficCount sent = LIB_DB_Traffic();
    EXPECT_EQ(texts, (QStringList{"SELECT 1", "SELECT 2", "INSERT INTO db_t VALUES (1, 'a')",
                                  "CALL XT_wkr_job_qty('401','0001',0,1,0)",
                                  "INSERT INTO db_t VALUES ('2', 'O''Neil')", "SELECT v FROM db_t WHERE k = '2'",
                                  "UPDATE db_t SET v = $1 WHERE k = 1"}));
    EXPECT_EQ(sent.begins, 1);
    EXPECT_EQ(sent.commits, 1);
    EXPECT_EQ(sent.statements - sent.begins - sent.commits, texts.size());
    EXPECT_EQ(value(1), "s3cret");
    db().exec("DELETE FROM wkr_job_qty");
}

// An action's transaction rides on its batches (BEGIN with the first, COMMIT
// with the last), as the database interface counts them, and leaving the
// action without its commit rolls it back. A write action whose one batch
// carries both sends its COMMIT in a round trip of its own, once the answers
// with the transaction's id are in; an action for what it shows keeps its
// COMMIT with its reads.
TEST_F(DbRoutines, TransactionRidesOnItsBatchesAndRollsBackWhenLeftOpen) {
    struct Case {
        LIB_DB_Trans::Kind kind;
        long roundTrips;
    } cases[] = {{LIB_DB_Trans::Writes, 2}, {LIB_DB_Trans::Shows, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        db().exec("DELETE FROM db_t");
        {
            LIB_DB_Trans trans(c.kind);
            LIB_DB_Batch writes;
            trans.begin(writes);
            writes.execute("INSERT INTO db_t VALUES (1, 'a')");
            writes.execute("INSERT INTO db_t VALUES (2, 'b')");
            trans.commit(writes);
            LIB_DB_ResetTraffic();
            ASSERT_EQ(writes.run(), 0);
            EXPECT_FALSE(trans.isOpen());
        }
        const LIB_DB_TrafficCount sent = LIB_DB_Traffic();
        EXPECT_EQ(sent.roundTrips, c.roundTrips);
        EXPECT_EQ(sent.statements, 4); // BEGIN, the two writes, COMMIT
        EXPECT_EQ(sent.begins, 1);
        EXPECT_EQ(sent.commits, 1);
        EXPECT_EQ(sent.rollbacks, 0); // nothing sent at the object's end
        EXPECT_EQ(db().scalar("SELECT count(*) FROM db_t"), "2");
    }

    auto leftOpen = [&] {
        LIB_DB_Trans trans;
        LIB_DB_Batch locked;
        trans.begin(locked);
        locked.select("SELECT v FROM db_t WHERE k = 1 FOR UPDATE");
        locked.execute("UPDATE db_t SET v = 'changed' WHERE k = 1");
        ASSERT_EQ(locked.run(), 0);
        ASSERT_TRUE(trans.isOpen());
    }; // an early return: no commit
    LIB_DB_ResetTraffic();
    leftOpen();
    EXPECT_FALSE(LIB_DB_InTrans());
    EXPECT_EQ(LIB_DB_Traffic().rollbacks, 1);
    EXPECT_EQ(value(1), "a");

    // An unexpected error leaving the action: rolled back the same way.
    auto thrown = [&] {
        LIB_DB_Trans trans;
        LIB_DB_Batch locked;
        trans.begin(locked);
        locked.execute("UPDATE db_t SET v = 'thrown' WHERE k = 1");
        const LIB_DB_Stmt none = locked.select("SELECT v FROM db_t WHERE false");
        ASSERT_EQ(locked.run(), 0);
        none.raw(); // no rows kept as sent
    };
    EXPECT_THROW(thrown(), oradb::Error);
    EXPECT_FALSE(LIB_DB_InTrans());
    EXPECT_EQ(value(1), "a");
}

// The object knows its own transaction: closed by its commit, it ends
// nothing that opens after it; one that never began, or whose BEGIN met a
// transaction open already, is no owner of that one.
TEST_F(DbRoutines, ATransactionObjectEndsOnlyItsOwnTransaction) {
    auto commitThenLeaveAnotherOpen = [&] {
        LIB_DB_Trans first;
        LIB_DB_Batch writes;
        first.begin(writes);
        writes.execute("INSERT INTO db_t VALUES (1, 'first')");
        first.commit(writes);
        ASSERT_EQ(writes.run(), 0);
        ASSERT_FALSE(first.isOpen());
        ASSERT_EQ(LIB_DB_BeginTrans(), 0); // another's, opened after it
        ASSERT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (2, 'other')"), 0);
        LIB_DB_Trans notBegun; // never begins: ends nothing
        LIB_DB_Trans joined;
        LIB_DB_Batch more;
        joined.begin(more); // the transaction is open already: not its own
        more.execute("INSERT INTO db_t VALUES (3, 'joined')");
        joined.commit(more); // nor is its commit
        ASSERT_EQ(more.run(), 0);
        EXPECT_FALSE(joined.isOpen());
        EXPECT_EQ(first.rollback(), 0);
        EXPECT_EQ(first.commit(), 0);
        EXPECT_EQ(joined.rollback(), 0);
        EXPECT_TRUE(LIB_DB_InTrans());
    };
    LIB_DB_ResetTraffic();
    commitThenLeaveAnotherOpen();
    EXPECT_EQ(LIB_DB_Traffic().rollbacks, 0);
    EXPECT_EQ(LIB_DB_Traffic().commits, 1);
    ASSERT_TRUE(LIB_DB_InTrans());
    EXPECT_EQ(LIB_DB_CommitTrans(), 0);
    EXPECT_EQ(db().scalar("SELECT string_agg(v, ',' ORDER BY k) FROM db_t"), "first,other,joined");
}

// A failure is told by the groups of the statement that failed, wherever it
// stands in its batch; a group is the block that opened it.
TEST_F(DbRoutines, FailedStatementIsToldByItsGroup) {
    LIB_DB_Trans trans;
    LIB_DB_Batch b;
    trans.begin(b);
    LIB_DB_Stmt first, divided, after;
    {
        LIB_DB_Group reads(b, "reads");
        first = b.select("SELECT 1");
        {
            LIB_DB_Group own(b, "own");
            divided = b.select("SELECT 1 / (SELECT count(*) FROM db_t)::int");
        }
        after = b.select("SELECT 2");
    }
    const LIB_DB_Stmt outside = b.select("SELECT 3");
    EXPECT_EQ(b.run(), -1);
    EXPECT_EQ(first.rows().text(0, 0), "1");
    EXPECT_TRUE(divided.failed());
    EXPECT_FALSE(after.ran());
    EXPECT_EQ(divided.groups(), QStringList({"reads", "own"}));
    EXPECT_EQ(after.groups(), QStringList({"reads"}));
    EXPECT_TRUE(outside.groups().isEmpty());
    const LIB_DB_Failure& f = b.failure();
    EXPECT_TRUE(f.in("reads"));
    EXPECT_TRUE(f.in("own"));
    EXPECT_FALSE(f.in("writes"));
    EXPECT_EQ(f.kind, 1003);
    EXPECT_EQ(f.state, "22012");
    EXPECT_FALSE(f.behindCommit);
    LIB_ClearDBError();

    // A read behind the commit that fails leaves the commit standing.
    LIB_DB_Batch tail;
    tail.execute("INSERT INTO db_t VALUES (1, 'a')");
    trans.commit(tail);
    tail.afterCommit();
    const LIB_DB_Stmt read = tail.select("SELECT 1 / (SELECT count(*) - 1 FROM db_t)::int");
    EXPECT_EQ(tail.run(), -1);
    EXPECT_TRUE(read.failed());
    EXPECT_TRUE(tail.failure().behindCommit);
    EXPECT_FALSE(trans.isOpen());
    EXPECT_EQ(value(1), "a");
    LIB_ClearDBError();
}

// After a statement that undid only itself, the statements behind it go
// again as they were sent: their names, values and groups, with the COMMIT.
TEST_F(DbRoutines, TheRestOfABatchGoesAgainAsItWasSent) {
    LIB_DB_Trans trans;
    LIB_DB_Batch b;
    trans.begin(b);
    b.preparedWrite("db_t_put", "INSERT INTO db_t VALUES ($1, $2)", {1, "a"});
    {
        LIB_DB_Group calls(b, "calls");
        b.preparedWrite("db_t_put", "INSERT INTO db_t VALUES ($1, $2)", {1, "dup"});
        b.preparedWrite("db_t_put_again", "INSERT INTO db_t VALUES ($1, $2)", {2, "b"});
        b.callProc("no_such_procedure 3");
    }
    trans.commit(b);
    ASSERT_EQ(b.run(), -1);
    EXPECT_EQ(b.failure().number, 1);
    LIB_DB_Batch rest = b.rest();
    EXPECT_EQ(rest.count(), 2);
    EXPECT_TRUE(rest.commits());
    LIB_ClearDBError();
    ASSERT_EQ(rest.run(), -1); // the call behind it fails in its turn
    EXPECT_TRUE(rest.failure().in("calls"));
    EXPECT_TRUE(trans.isOpen());
    LIB_ClearDBError();
    LIB_DB_Batch last = rest.rest();
    EXPECT_EQ(last.count(), 0);
    ASSERT_EQ(last.run(), 0); // the COMMIT
    EXPECT_FALSE(trans.isOpen());
    EXPECT_EQ(db().scalar("SELECT string_agg(k || v, ',' ORDER BY k) FROM db_t"), "1a,2b");
    EXPECT_EQ(LIB_DB_Database()
                  ->CreateDynaset("SELECT count(*) FROM pg_prepared_statements WHERE name = 'db_t_put_again'")
                  ->Fields(0)
                  .Text(),
              "1");
}

// In a batch that stands whole a failed write undoes the batch, while a
// workload call that fails undoes only itself: the writes before it commit.
TEST_F(DbRoutines, AWholeBatchFallsWholeButAWorkloadCallUndoesOnlyItself) {
    for (const bool callFails : {true, false}) {
        SCOPED_TRACE(callFails ? "a workload call fails" : "a write fails");
        db().exec("TRUNCATE db_t");
        LIB_DB_Trans trans;
        ASSERT_EQ(trans.begin(), 0);
        LIB_DB_Execute("INSERT INTO db_t VALUES (1, 'before')");
        LIB_DB_Batch writes;
        writes.standWhole();
        writes.preparedWrite("db_t_put", "INSERT INTO db_t VALUES ($1, $2)", {2, "a"});
        if (!callFails) writes.preparedWrite("db_t_put", "INSERT INTO db_t VALUES ($1, $2)", {1, "dup"});
        trans.commit(writes);
        const int written = LIB_DB_RunWithWorkload(writes, {"no_such_procedure 3"});
        LIB_ClearDBError();
        if (callFails) {
            EXPECT_EQ(written, 0);
            EXPECT_FALSE(trans.isOpen());
            EXPECT_EQ(db().scalar("SELECT string_agg(k || v, ',' ORDER BY k) FROM db_t"), "1before,2a");
        } else {
            EXPECT_EQ(written, -1);
            ASSERT_TRUE(trans.isOpen());
            EXPECT_EQ(LIB_DB_Execute("INSERT INTO db_t VALUES (3, 'after')"), 0);
            ASSERT_EQ(trans.commit(), 0);
            EXPECT_EQ(db().scalar("SELECT string_agg(k || v, ',' ORDER BY k) FROM db_t"), "1before,3after");
        }
    }
}

TEST_F(DbRoutines, RollbackUndoesTheAction) {
    LIB_DB_BeginTrans();
    LIB_DB_Execute("INSERT INTO db_t VALUES (1, 'a')");
    EXPECT_EQ(LIB_DB_Rollback(), 0);
    EXPECT_EQ(db().scalar("SELECT count(*) FROM db_t"), "0");
}

TEST_F(DbRoutines, CallProcBuildsTheCallAndFailsWithoutArguments) {
    db().pinClock("2025-03-04 10:11:12");
    EXPECT_EQ(LIB_DB_CallProc("  XT_wkr_job_qty '402','0007',0,1,0  "), 0);
    EXPECT_EQ(db().scalar("SELECT job_type || wkr_no_f || oper_date || volume FROM wkr_job_qty WHERE wkr_no_f = '0007'"),
              "40200072025-03-041");
    EXPECT_EQ(LIB_DB_CallProc("SYS_GetServerDate"), -1);
    EXPECT_EQ(g_intErrKind, 1005);
    EXPECT_EQ(g_strErrProc, "LIB_DB_CallProc");
    EXPECT_EQ(LIB_DB_CallProc("no_such_proc 1,2"), -1);
    EXPECT_EQ(g_lngErrNo, 6550);
    db().exec("DELETE FROM wkr_job_qty");
}

TEST_F(DbRoutines, ServerDateFormAndPinnedClock) {
    db().pinClock("2024-12-31 23:59:59");
    EXPECT_EQ(strGetServerDate(), "2024-12-31 23:59:59");
    db().unpinClock();
    static const QRegularExpression form("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$");
    EXPECT_TRUE(form.match(strGetServerDate()).hasMatch());
    // The parameter is removed again: a second call works the same.
    EXPECT_TRUE(form.match(strGetServerDate()).hasMatch());
}

TEST_F(DbRoutines, SelectFillsTheResultShape) {
    db().exec("INSERT INTO db_shape VALUES ('  two  ', 3, 4, 12.50, '2024-01-01', 'Y'),"
              " (NULL, NULL, NULL, NULL, NULL, NULL), ('x', 0, 0, 0, NULL, '0')");
    DBResultSet rs;
    ASSERT_EQ(LIB_DB_Select("SELECT name, qty, amount, day, small, flag FROM db_shape ORDER BY name NULLS LAST", rs),
              0);
    EXPECT_EQ(rs.rowCount(), 3);
    EXPECT_EQ(rs.fieldCount(), 6);
    EXPECT_EQ(rs.cell(0, 0).toString(), "NAME");
    EXPECT_EQ(rs.fieldIndex("amount"), 2);
    const int types[] = {10, 4, 7, 8, 3, 10};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(rs.fieldType(c), types[c]) << c;
    // Text right-trimmed only; numbers as doubles; dates empty.
    EXPECT_EQ(rs.value(0, 0), QVariant(QString("  two")));
    EXPECT_EQ(rs.value(0, 1).metaType().id(), QMetaType::Double);
    EXPECT_EQ(rs.number(0, 2), 12.5);
    EXPECT_FALSE(rs.value(0, 3).isValid());
    // Null cells: "" for text, integer 0 for numbers, empty for dates.
    EXPECT_EQ(rs.value(2, 0), QVariant(QString()));
    EXPECT_EQ(rs.value(2, 0).metaType().id(), QMetaType::QString);
    EXPECT_EQ(rs.value(2, 1).toInt(), 0);
    EXPECT_NE(rs.value(2, 1).metaType().id(), QMetaType::Double);
    EXPECT_FALSE(rs.value(2, 3).isValid());
    // Spare column and row exist and stay empty.
    EXPECT_FALSE(rs.cell(6, 0).isValid());
    EXPECT_FALSE(rs.cell(0, 5).isValid());
}

TEST_F(DbRoutines, EmptySelectAndFailureLeaveTheRightShape) {
    DBResultSet rs;
    ASSERT_EQ(LIB_DB_Select("SELECT k, v FROM db_t", rs), 0);
    EXPECT_EQ(rs.rowCount(), 0);
    EXPECT_EQ(rs.fieldName(1), "V");
    EXPECT_EQ(rs.fieldType(1), 10);
    EXPECT_FALSE(rs.cell(0, 2).isValid());

    // A failing SELECT leaves the caller's previous result as it was.
    EXPECT_EQ(LIB_DB_Select("SELECT nothing FROM db_t", rs), -1);
    EXPECT_EQ(g_intErrKind, 1003);
    EXPECT_EQ(g_lngErrNo, 904);
    EXPECT_EQ(g_strErrProc, "LIB_DB_Select");
    EXPECT_EQ(rs.fieldName(1), "V");
}

TEST_F(DbRoutines, CountsAndSumsArriveAsNumbers) {
    db().exec("INSERT INTO db_shape (qty, amount) VALUES (2, 0.10), (3, 0.20)");
    DBResultSet rs;
    ASSERT_EQ(LIB_DB_Select("SELECT count(*), sum(amount), sum(qty) FROM db_shape", rs), 0);
    EXPECT_EQ(rs.fieldType(0), 7);
    EXPECT_EQ(rs.number(0, 0), 2.0);
    EXPECT_EQ(qRound64(rs.number(0, 1) * 100), 30); // exact cents
    EXPECT_EQ(rs.number(0, 2), 5.0);
}

TEST_F(DbRoutines, LongResultsHaveNoSixteenBitLimit) {
    db().exec("INSERT INTO db_t SELECT g, 'v' || g FROM generate_series(1, 40000) g");
    DBResultSet rs;
    ASSERT_EQ(LIB_DB_Select("SELECT k, v FROM db_t ORDER BY k", rs), 0);
    EXPECT_EQ(rs.rowCount(), 40000);
    EXPECT_EQ(rs.text(39999, 1), "v40000");
}

} // namespace
