// Statements sent together and prepared statements against the real server:
// one round trip, savepoints per statement, error numbers, transactions.

#include "platform/oradb/Pipeline.h"
#include "tests/support/OraFailure.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WaitRefused.h"

#include <functional>
#include <gtest/gtest.h>

using testsupport::failureOf;

using testsupport::TestDatabase;

namespace {

class OraPipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestDatabase::instance().exec(
            "DROP TABLE IF EXISTS pipe_child, pipe_kv, pipe_deferred;"
            "CREATE TABLE pipe_kv (k integer CONSTRAINT pk_pipe_kv PRIMARY KEY, v varchar(20));"
            "CREATE TABLE pipe_child (id integer PRIMARY KEY, k integer CONSTRAINT fk_pipe_kv REFERENCES "
            "pipe_kv(k));"
            "CREATE TABLE pipe_deferred (k integer CONSTRAINT pk_reader_cert_p UNIQUE DEFERRABLE INITIALLY "
            "DEFERRED)");
    }
    void SetUp() override {
        TestDatabase::instance().exec("TRUNCATE pipe_kv, pipe_child, pipe_deferred");
        db = testsupport::openSecondDatabase();
        db->ResetTraffic();
    }
    QStringList keys() { return TestDatabase::instance().column("SELECT k FROM pipe_kv ORDER BY k"); }
    std::unique_ptr<oradb::Database> db;
};

TEST_F(OraPipeline, IndependentStatementsTravelInOneRoundTrip) {
    db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'a'), (2, 'b')");
    db->ResetTraffic();
    oradb::Batch b(*db);
    const int all = b.Add("SELECT k, v FROM pipe_kv ORDER BY k");
    const int none = b.Add("SELECT k FROM pipe_kv WHERE v = ''"); // '' is NULL: no row
    const int ins = b.Add("INSERT INTO pipe_kv VALUES (3, 'c')");
    const int one = b.AddPrepared("pipe_v_of", "SELECT v FROM pipe_kv WHERE k = $1", {2});
    b.Run();
    EXPECT_EQ(db->RoundTrips(), 1);
    EXPECT_EQ(db->StatementsSent(), 4);
    EXPECT_EQ(b.Result(all).RecordCount(), 2);
    EXPECT_EQ(b.Result(all).Fields("V").Text(), "a");
    EXPECT_EQ(b.Result(none).RecordCount(), 0);
    EXPECT_EQ(b.RowsAffected(ins), 1);
    EXPECT_EQ(b.Result(one).Fields(0).Text(), "b");
    EXPECT_EQ(keys(), QStringList({"1", "2", "3"}));
}

TEST_F(OraPipeline, FailingStatementInTransactionUndoesOnlyItselfAndStopsTheRest) {
    struct Case {
        const char* bad;
        long number;
    };
    const Case cases[] = {
        {"INSERT INTO pipe_kv VALUES (1, 'again')", 1},
        {"INSERT INTO pipe_kv VALUES (9", 900},          // the server cannot parse it
        {"INSERT INTO pipe_child VALUES (1, 77)", 2291}, // no such parent
        {"SELECT no_such FROM pipe_kv", 904},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        TestDatabase::instance().exec("TRUNCATE pipe_kv, pipe_child");
        db->BeginTrans();
        oradb::Batch b(*db);
        b.Add("INSERT INTO pipe_kv VALUES (1, 'a')");
        const int bad = b.Add(c.bad);
        const int after = b.Add("INSERT INTO pipe_kv VALUES (2, 'b')");
        EXPECT_EQ(failureOf([&] { b.Run(); }), c.number);
        EXPECT_TRUE(db->LastServerErrText().startsWith(QString("ORA-%1").arg(c.number, 5, 10, QChar('0'))))
            << db->LastServerErrText().toStdString();
        EXPECT_EQ(b.FailedAt(), bad);
        EXPECT_TRUE(b.Ran(0));
        EXPECT_FALSE(b.Ran(after));
        // The transaction goes on with what ran before the failure.
        EXPECT_TRUE(db->InTransaction());
        db->ExecuteSQL("INSERT INTO pipe_kv VALUES (3, 'c')");
        db->CommitTrans();
        EXPECT_EQ(keys(), QStringList({"1", "3"}));
    }
}

// A batch that stands whole: a failure undoes what ran before it in the
// batch too (back to the start of its part), never what came before the
// batch, nor a statement undone alone that went before; the transaction goes
// on as it was before the batch, and a later batch's failure leaves the whole
// batch standing.
TEST_F(OraPipeline, ABatchThatStandsWholeFallsWhole) {
    struct Case {
        const char* what;
        const char* third;
        enum { Shared, Alone, Part } thirdIs;
        const char* fourth;
        int failedAt;
        QStringList kept;
    };
    const char* dup = "INSERT INTO pipe_kv VALUES (1, 'dup')";
    const Case cases[] = {
        {"all shared", "INSERT INTO pipe_kv VALUES (4, 'c')", Case::Shared, dup, 3, {"1", "9"}},
        {"cannot be parsed", "INSERT INTO pipe_kv VALUES (4, 'c')", Case::Shared, "INSERT INTO pipe_kv VALUES (9",
         3, {"1", "9"}},
        {"the one undone alone fails", dup, Case::Alone, "INSERT INTO pipe_kv VALUES (5, 'never')", 2,
         {"1", "2", "3", "9"}},
        {"a failure after the one undone alone", "INSERT INTO pipe_kv VALUES (4, 'c')", Case::Alone, dup, 3,
         {"1", "2", "3", "4", "9"}},
        {"a failure in a part of its own", "INSERT INTO pipe_kv VALUES (4, 'c')", Case::Part, dup, 3,
         {"1", "2", "3", "9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase::instance().exec("TRUNCATE pipe_kv, pipe_child");
        db->BeginTrans();
        db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'before')");
        oradb::Batch b(*db);
        b.StandWhole();
        const int read = b.Add("INSERT INTO pipe_kv VALUES (2, 'a') RETURNING k");
        b.Add("INSERT INTO pipe_kv VALUES (3, 'b')");
        const int third = b.Add(c.third);
        if (c.thirdIs == Case::Alone) b.UndoneAlone(third);
        if (c.thirdIs == Case::Part) b.PartFrom(third);
        b.Add(c.fourth);
        EXPECT_NE(failureOf([&] { b.Run(); }), 0);
        EXPECT_EQ(b.FailedAt(), c.failedAt);
        EXPECT_EQ(b.Result(read).Fields(0).Text(), "2"); // the answers that came stay readable
        EXPECT_TRUE(db->InTransaction());
        db->ExecuteSQL("INSERT INTO pipe_kv VALUES (9, 'after')");
        db->CommitTrans();
        EXPECT_EQ(keys(), c.kept);
    }
    // Whole and standing: a later failure undoes only itself.
    TestDatabase::instance().exec("TRUNCATE pipe_kv, pipe_child");
    db->BeginTrans();
    oradb::Batch whole(*db);
    whole.StandWhole();
    whole.Add("INSERT INTO pipe_kv VALUES (1, 'a')");
    whole.Add("INSERT INTO pipe_kv VALUES (2, 'b')");
    whole.Run();
    EXPECT_NE(failureOf([&] { db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'dup')"); }), 0);
    db->CommitTrans();
    EXPECT_EQ(keys(), QStringList({"1", "2"}));
}

TEST_F(OraPipeline, OutsideTransactionEveryStatementStandsAlone) {
    oradb::Batch b(*db);
    b.Add("INSERT INTO pipe_kv VALUES (1, 'a')");
    b.Add("INSERT INTO pipe_kv VALUES (1, 'again')");
    const int after = b.Add("INSERT INTO pipe_kv VALUES (2, 'b')");
    EXPECT_EQ(failureOf([&] { b.Run(); }), 1);
    EXPECT_EQ(b.FailedAt(), 1);
    EXPECT_TRUE(b.Ran(after));
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(keys(), QStringList({"1", "2"}));
    EXPECT_EQ(db->RoundTrips(), 1);
}

TEST_F(OraPipeline, BeginAndCommitRideWithTheStatements) {
    oradb::Batch b(*db);
    b.Begin();
    b.Add("INSERT INTO pipe_kv VALUES (1, 'a')");
    b.Add("UPDATE pipe_kv SET v = 'z' WHERE k = 1");
    b.Commit();
    b.Run();
    EXPECT_EQ(db->RoundTrips(), 1);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT v FROM pipe_kv WHERE k = 1"), "z");

    // A failure before the commit leaves the transaction open for the caller.
    oradb::Batch failing(*db);
    failing.Begin();
    failing.Add("INSERT INTO pipe_kv VALUES (2, 'b')");
    failing.Add("INSERT INTO pipe_kv VALUES (1, 'again')");
    failing.Commit();
    EXPECT_EQ(failureOf([&] { failing.Run(); }), 1);
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    EXPECT_EQ(keys(), QStringList({"1"}));

    // A commit the server refuses is a failure, and the transaction is over.
    oradb::Batch refused(*db);
    refused.Begin();
    refused.Add("INSERT INTO pipe_deferred VALUES (7)");
    refused.Add("INSERT INTO pipe_deferred VALUES (7)");
    refused.Commit();
    QString text;
    EXPECT_EQ(failureOf([&] { refused.Run(); }), 1);
    EXPECT_TRUE(db->LastServerErrText().contains("PK_READER_CERT")) << db->LastServerErrText().toStdString();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT count(*) FROM pipe_deferred"), "0");
}

TEST_F(OraPipeline, StatementsBehindTheCommitRunOnlyWhenItWentThrough) {
    // Read behind the commit in the same round trip: they see the committed rows.
    oradb::Batch b(*db);
    b.Begin();
    b.Add("INSERT INTO pipe_kv VALUES (1, 'a')");
    b.AfterCommit();
    const int read = b.Add("SELECT count(*) FROM pipe_kv");
    b.Run();
    EXPECT_EQ(db->RoundTrips(), 1);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(b.Result(read).Fields(0).Text(), "1");

    // A failure behind the commit leaves the commit standing.
    oradb::Batch behind(*db);
    behind.Begin();
    behind.Add("INSERT INTO pipe_kv VALUES (2, 'b')");
    behind.AfterCommit();
    behind.Add("SELECT no_such_column FROM pipe_kv");
    const int after = behind.Add("SELECT count(*) FROM pipe_kv");
    EXPECT_NE(failureOf([&] { behind.Run(); }), -1);
    EXPECT_EQ(behind.FailedAt(), 1);
    EXPECT_FALSE(behind.Ran(after));
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(keys(), QStringList({"1", "2"}));

    // A refused commit runs none of them.
    oradb::Batch refused(*db);
    refused.Begin();
    refused.Add("INSERT INTO pipe_deferred VALUES (7)");
    refused.Add("INSERT INTO pipe_deferred VALUES (7)");
    refused.AfterCommit();
    const int never = refused.Add("INSERT INTO pipe_kv VALUES (3, 'c')");
    EXPECT_EQ(failureOf([&] { refused.Run(); }), 1);
    EXPECT_EQ(refused.FailedAt(), -1);
    EXPECT_FALSE(refused.Ran(never));
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(keys(), QStringList({"1", "2"}));
}

TEST_F(OraPipeline, PreparedStatementIsPreparedOnceAndTakesItsValues) {
    db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'a'), (2, NULL)");
    const QString sql = "SELECT k FROM pipe_kv WHERE k = $1 OR v = $2 ORDER BY k";
    auto run = [&](const QList<QVariant>& params) {
        QStringList out;
        std::unique_ptr<oradb::Dynaset> d = oradb::CreatePreparedDynaset(*db, "pipe_find", sql, params);
        for (d->MoveFirst(); !d->IsEOF(); d->MoveNext())
            out << d->Fields(0).Text();
        return out;
    };
    db->ResetTraffic();
    EXPECT_EQ(run({2, QString("a")}), QStringList({"1", "2"}));
    EXPECT_EQ(run({1, QString()}), QStringList({"1"})); // an empty text is NULL, which matches nothing
    EXPECT_EQ(run({QVariant(), QString("a")}), QStringList({"1"}));
    EXPECT_EQ(db->RoundTrips(), 3);
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT 1"), "1");

    // A list of texts is an array, its elements kept as they are.
    db->ExecuteSQL("INSERT INTO pipe_kv VALUES (3, 'x\"y\\z,{}')");
    db->ExecuteSQL("INSERT INTO pipe_kv VALUES (4, '\"\\\"')");
    std::unique_ptr<oradb::Dynaset> any = oradb::CreatePreparedDynaset(
        *db, "pipe_any", "SELECT k FROM pipe_kv WHERE v = ANY ($1::text[]) ORDER BY k",
        {QStringList({"a", "x\"y\\z,{}", "b", "\"\\\""})});
    QStringList found;
    for (any->MoveFirst(); !any->IsEOF(); any->MoveNext())
        found << any->Fields(0).Text();
    EXPECT_EQ(found, QStringList({"1", "3", "4"}));

    // A name whose preparing was skipped behind a failure is prepared again later.
    db->BeginTrans();
    oradb::Batch b(*db);
    b.Add("SELECT 1/0");
    b.AddPrepared("pipe_late", "SELECT v FROM pipe_kv WHERE k = $1", {1});
    EXPECT_EQ(failureOf([&] { b.Run(); }), 1476);
    EXPECT_EQ(oradb::CreatePreparedDynaset(*db, "pipe_late", "SELECT v FROM pipe_kv WHERE k = $1", {1})
                  ->Fields(0)
                  .Text(),
              "a");
    db->Rollback();
}

// Every transaction carries its own lock time-out and idle bound (a time-out
// the session set itself is kept) and learns its id with its BEGIN, whether
// it opens alone or with the statements of a batch; the session's own
// settings stay as they were.
TEST_F(OraPipeline, EveryTransactionCarriesItsBoundsAndLearnsItsId) {
    struct Opening {
        const char* name;
        std::function<void(oradb::Database&)> begin;
    };
    const Opening openings[] = {
        {"alone", [](oradb::Database& d) { d.BeginTrans(); }},
        {"in a batch",
         [](oradb::Database& d) {
             oradb::Batch b(d);
             b.Begin();
             b.Add("SELECT 1");
             b.Run();
         }},
    };
    for (const Opening& o : openings)
        for (const char* session : {"", "300ms"}) {
            SCOPED_TRACE(std::string(o.name) + " " + session);
            db->ExecuteSQL(*session ? QString("SET lock_timeout = '%1'").arg(session) : QString("RESET lock_timeout"));
            db->ResetTraffic();
            o.begin(*db);
            EXPECT_EQ(db->RoundTrips(), 1);
            EXPECT_TRUE(db->InTransaction());
            const QString xid = db->TransactionId();
            EXPECT_FALSE(xid.isEmpty());
            EXPECT_EQ(db->CreateDynaset("SELECT pg_current_xact_id()::text")->Fields(0).Text(), xid);
            EXPECT_EQ(db->CreateDynaset("SHOW lock_timeout")->Fields(0).Text(), *session ? session : "15s");
            EXPECT_EQ(db->CreateDynaset("SHOW idle_in_transaction_session_timeout")->Fields(0).Text(), "30s");
            db->Rollback();
            EXPECT_EQ(db->CreateDynaset("SHOW lock_timeout")->Fields(0).Text(), *session ? session : "0");
            EXPECT_EQ(db->CreateDynaset("SHOW idle_in_transaction_session_timeout")->Fields(0).Text(), "0");
        }
}

// Behind a transaction pooler (named by the connection string) nothing is
// kept in the server session, which the pooler lends to another desk between
// two transactions: the interface's BEGIN, savepoints and COMMIT and the
// callers' prepared statements go unnamed. On a direct connection the session
// keeps them by name.
TEST_F(OraPipeline, NothingNamedStaysInTheSessionBehindAPooler) {
    auto named = [](oradb::Database& d) {
        return d.CreateDynaset("SELECT string_agg(name, ',' ORDER BY name) FROM pg_prepared_statements")
            ->Fields(0)
            .Text();
    };
    auto pooled = oradb::Database::open(TestDatabase::instance().conninfo() + " pooler=transaction", QString());
    EXPECT_TRUE(pooled->IsPooled());
    EXPECT_FALSE(db->IsPooled());
    for (oradb::Database* d : {db.get(), pooled.get()}) {
        SCOPED_TRACE(d->IsPooled() ? "pooled" : "direct");
        for (int k : {1, 2}) {
            oradb::Batch b(*d);
            b.Begin();
            b.AddPrepared("pipe_put", "INSERT INTO pipe_kv VALUES ($1, 'p')", {k + (d->IsPooled() ? 10 : 0)});
            b.AddSavepoint("pipe_mark");
            b.Commit();
            b.Run();
        }
        EXPECT_EQ(named(*d), d->IsPooled() ? "" : "oradb_begin,oradb_commit,oradb_mark,oradb_setup,oradb_unmark,pipe_put");
    }
    EXPECT_EQ(keys(), QStringList({"1", "2", "11", "12"}));
}

// A COMMIT that failed while the server still holds the transaction open
// (here its prepared name gone from the session, as when a pooler lends the
// desk another server session) ends nothing: the transaction stays open for
// the caller's rollback, and what it wrote is undone. The failure is said as
// a pooler between; the session keeps nothing by name from then on.
TEST_F(OraPipeline, ACommitThatFailedIsNoEndOfTheTransaction) {
    // A connection string of its own: the one found behind a pooler opens
    // so for the rest of the process.
    auto d = oradb::Database::open(TestDatabase::instance().conninfo() + " application_name=commit_failed", QString());
    auto commitOne = [&](int k) {
        oradb::Batch b(*d);
        b.Begin();
        b.Add(QString("INSERT INTO pipe_kv VALUES (%1, 'c')").arg(k));
        b.Commit();
        return failureOf([&] { b.Run(); });
    };
    EXPECT_EQ(commitOne(1), -1);
    d->ExecuteSQL("DEALLOCATE oradb_commit");
    EXPECT_EQ(commitOne(2), oradb::ErrPoolerNotNamed);
    EXPECT_TRUE(d->InTransaction());
    d->Rollback();
    EXPECT_EQ(keys(), QStringList({"1"}));
    EXPECT_EQ(d->CreateDynaset("SELECT count(*) FROM pipe_kv")->Fields(0).Text(), "1");
    EXPECT_TRUE(d->IsPooled());
    EXPECT_EQ(commitOne(3), -1); // unnamed
    EXPECT_EQ(keys(), QStringList({"1", "3"}));
}

// Behind a transaction pooler that the connection string does not name, a
// statement name the server session already holds (another desk's), or one
// the desk prepared that its server session does not hold (the pooler lent it
// another): the statement fails, said as a pooler between, naming the
// setting; from then on the session keeps nothing by name (its statements
// go through), and the connection string opens so again. The pooler lends
// the server session used last, another while that one is held (two server
// sessions here).
TEST_F(OraPipeline, APoolerTheConnectionStringDoesNotNameIsFound) {
    const QString pooler = TestDatabase::instance().poolerConninfo();
    if (pooler.isEmpty()) GTEST_SKIP() << "no connection pooler on this machine (install pgbouncer)";
    bool named = false;
    const QString unnamed = oradb::withoutPoolerSetting(pooler, &named);
    ASSERT_TRUE(named);
    auto use = [](oradb::Database& d, const QString& name) {
        oradb::Batch b(d);
        b.AddPrepared(name, "SELECT 1", {});
        return failureOf([&] { b.Run(); });
    };
    const struct {
        const char* name;
        bool held; // the server session of the first use held by another desk meanwhile
    } cases[] = {{"pipe_held_already", false}, {"pipe_held_elsewhere", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dsn = unnamed + " application_name=" + c.name;
        auto desk = oradb::Database::open(dsn, QString());
        auto other = oradb::Database::open(dsn, QString());
        ASSERT_EQ(use(*desk, c.name), -1);
        if (c.held) other->BeginTrans();
        oradb::Database& next = c.held ? *desk : *other;
        QString text;
        EXPECT_EQ(failureOf([&] {
                      oradb::Batch b(next);
                      b.AddPrepared(c.name, "SELECT 1", {});
                      b.Run();
                  },
                            &text),
                  oradb::ErrPoolerNotNamed)
            << text.toStdString();
        EXPECT_TRUE(text.contains("pooler=transaction")) << text.toStdString();
        EXPECT_TRUE(next.IsPooled());
        EXPECT_EQ(use(next, c.name), -1);
        if (c.held) other->Rollback();
        EXPECT_TRUE(oradb::Database::open(dsn, QString())->IsPooled());
    }
}

// The session counts what it sends: every exchange, and every statement in
// it with the BEGIN, COMMIT and ROLLBACK, alone or riding with a batch's
// statements (not the statement savepoints of its own).
TEST_F(OraPipeline, RoundTripCounterCountsEveryExchange) {
    db->BeginTrans();                                                                        // 1
    db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'a')");                                   // 1
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'a')"); }), 1); // 2: the undo
    db->CommitTrans();                                                                       // 1
    EXPECT_EQ(db->RoundTrips(), 5);
    EXPECT_EQ(db->StatementsSent(), 4); // BEGIN, the two inserts, COMMIT
    oradb::Batch b(*db);
    b.Begin();
    b.Add("INSERT INTO pipe_kv VALUES (2, 'b')");
    b.Commit();
    b.Run();
    db->BeginTrans();
    db->Rollback();
    db->Rollback(); // nothing open: nothing sent
    const oradb::Database::Traffic& t = db->traffic();
    EXPECT_EQ(t.roundTrips, 8);
    EXPECT_EQ(t.statements, 9);
    EXPECT_EQ(t.begins, 3);
    EXPECT_EQ(t.commits, 2);
    EXPECT_EQ(t.rollbacks, 1);
    db->ResetTraffic();
    EXPECT_EQ(db->RoundTrips(), 0);
    EXPECT_EQ(db->traffic().begins, 0);
}

// A prepared statement's name is bound to the text it was first met with.
// Met again with another text it is refused while names are strict (the
// developer and CI builds), nothing sent; otherwise that text runs unnamed.
// The first text never runs in its place, and keeps its name.
TEST_F(OraPipeline, APreparedNameMetWithAnotherTextNeverRunsTheFirst) {
    db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'a'), (2, 'b')");
#ifdef CONSIGN_STRICT_NAMES
    EXPECT_TRUE(db->StrictNames());
#else
    EXPECT_FALSE(db->StrictNames());
#endif
    auto value = [&](int k) {
        return oradb::CreatePreparedDynaset(*db, "pipe_one", QString("SELECT v FROM pipe_kv WHERE k = %1").arg(k), {})
            ->Fields(0)
            .Text();
    };
    db->SetStrictNames(true);
    EXPECT_EQ(value(1), "a");
    db->ResetTraffic();
    EXPECT_EQ(failureOf([&] { value(2); }), oradb::ErrNameReused);
    EXPECT_EQ(db->RoundTrips(), 0);
    EXPECT_TRUE(db->LastServerErrText().contains("pipe_one"));
    db->SetStrictNames(false);
    EXPECT_EQ(value(2), "b");
    EXPECT_EQ(value(1), "a");
    EXPECT_EQ(db->CreateDynaset("SELECT statement FROM pg_prepared_statements WHERE name = 'pipe_one'")
                  ->Fields(0)
                  .Text(),
              "SELECT v FROM pipe_kv WHERE k = 1");
}

// A prepared statement let go of frees its name for another text (strict
// names too); one the session does not hold sends nothing; a batch does not
// let go of a name it uses.
TEST_F(OraPipeline, APreparedStatementLetGoOfFreesItsName) {
    db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'a'), (2, 'b')");
    db->SetStrictNames(true);
    auto held = [&] {
        return db->CreateDynaset("SELECT string_agg(statement, '|') FROM pg_prepared_statements WHERE name = "
                                 "'pipe_let'")
            ->Fields(0)
            .Text();
    };
    const QStringList texts = {"SELECT v FROM pipe_kv WHERE k = $1", "SELECT v || v FROM pipe_kv WHERE k = $1"};
    for (int round = 0; round < 2; ++round) {
        oradb::Batch release(*db);
        const int at = release.AddRelease("pipe_let"); // the first time: held by no one
        release.Add("SELECT 1");
        db->ResetTraffic();
        release.Run();
        EXPECT_EQ(release.Ran(at), round == 1);
        EXPECT_EQ(db->StatementsSent(), round == 1 ? 2 : 1);
        EXPECT_EQ(held(), "");
        EXPECT_EQ(oradb::CreatePreparedDynaset(*db, "pipe_let", texts[round], {round + 1})->Fields(0).Text(),
                  round == 0 ? "a" : "bb");
        EXPECT_EQ(held(), texts[round]);
    }
    oradb::Batch both(*db);
    both.AddRelease("pipe_let");
    both.AddPrepared("pipe_let", texts[1], {1});
    EXPECT_EQ(failureOf([&] { both.Run(); }), oradb::ErrBadParameter);
    EXPECT_EQ(held(), texts[1]);
    EXPECT_EQ(failureOf([&] { oradb::Batch(*db).AddRelease("x; DROP TABLE pipe_kv"); }), oradb::ErrBadParameter);
    db->SetStrictNames(false);
}

// The answer of a batch as it came: its first bytes once the server's work
// was done (a transaction's answers go together at its end), its end after.
TEST_F(OraPipeline, AnAnswersFirstBytesComeAfterTheServersWork) {
    oradb::Batch b(*db);
    b.Begin();
    b.Add("SELECT pg_sleep(0.2)");
    b.Add("SELECT repeat('x', 100000)");
    b.Commit();
    b.Run();
    const oradb::Database::AnswerTimes& answer = db->LastAnswer();
    EXPECT_GE(answer.firstBytesUs, 200000);
    EXPECT_GE(answer.wholeUs, answer.firstBytesUs);
}

} // namespace

namespace {

// A named savepoint set in a batch outlives the statements after it (a failed
// one still undoes only itself), and the return to it undoes all of them
// while the transaction goes on; set alone it behaves the same.
TEST_F(OraPipeline, NamedSavepointOutlivesTheStatementsAfterIt) {
    for (const bool inBatch : {true, false}) {
        SCOPED_TRACE(inBatch ? "set in a batch" : "set alone");
        TestDatabase::instance().exec("TRUNCATE pipe_kv, pipe_child");
        db->BeginTrans();
        db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'kept')");
        oradb::Batch b(*db);
        if (inBatch) {
            b.Add("INSERT INTO pipe_kv VALUES (2, 'kept')");
            b.AddSavepoint("attempt");
        } else {
            db->Savepoint("attempt");
        }
        b.Add("INSERT INTO pipe_kv VALUES (3, 'undone')");
        b.Add("INSERT INTO pipe_kv VALUES (1, 'dup')"); // fails: undoes only itself
        b.Add("INSERT INTO pipe_kv VALUES (4, 'never')");
        EXPECT_EQ(failureOf([&] { b.Run(); }), 1);
        EXPECT_TRUE(db->InTransaction());
        db->ExecuteSQL("INSERT INTO pipe_kv VALUES (5, 'undone')");
        db->RollbackToSavepoint("attempt");
        EXPECT_TRUE(db->InTransaction());
        db->ExecuteSQL("INSERT INTO pipe_kv VALUES (6, 'after')");
        db->CommitTrans();
        EXPECT_EQ(keys(), inBatch ? QStringList({"1", "2", "6"}) : QStringList({"1", "6"}));
    }
    EXPECT_THROW(db->Savepoint("oradb_stmt"), oradb::Error);
    EXPECT_THROW(db->Savepoint("x; drop table pipe_kv"), oradb::Error);
}

TEST_F(OraPipeline, AConnectionThatCannotLeavePipelineModeIsLost) {
    db->ExecuteSQL("INSERT INTO pipe_kv VALUES (1, 'a')");
    db->BeginTrans();
    db->ExecuteSQL("UPDATE pipe_kv SET v = 'b' WHERE k = 1"); // its row lock is held
    oradb::Batch b(*db);
    b.Add("SELECT pg_sleep(0.2)");
    b.Add("INSERT INTO pipe_kv VALUES (2, 'c')");
    long number = 0;
    QString text;
    {
        const testsupport::WaitRefused refused;
        number = failureOf([&] { b.Run(); }, &text);
    }
    // Said as a lost connection, and the connection is not used again.
    EXPECT_EQ(number, 3113) << text.toStdString();
    EXPECT_TRUE(text.startsWith("ORA-03113: end-of-file on communication channel")) << text.toStdString();
    EXPECT_FALSE(db->IsConnected());
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(failureOf([&] { db->CreateDynaset("SELECT 1"); }), 3114);
    EXPECT_EQ(failureOf([&] { db->CommitTrans(); }), 3114);
    // The server ended the session: the transaction is undone and its lock gone.
    TestDatabase::instance().exec("UPDATE pipe_kv SET v = 'd' WHERE k = 1");
    EXPECT_EQ(TestDatabase::instance().column("SELECT k || v FROM pipe_kv ORDER BY k"), QStringList{"1d"});
}

} // namespace
