// The wait hook of the database interface: called while a statement waits on
// a row another session holds (a plain statement, one in a transaction,
// statements sent together, a COMMIT), told once when the answer came, never
// called without a wait, never re-entered; the messages sent are the same
// with and without it; an answer that comes slowly turns it as it flows, and
// is no silence of the server's.

#include "platform/oradb/Pipeline.h"
#include "platform/oradb/WaitHook.h"
#include "tests/support/OraFailure.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WireRelay.h"

#include <functional>
#include <gtest/gtest.h>

using testsupport::failureOf;

using testsupport::TestDatabase;

namespace {

struct CountingHook : oradb::WaitHook {
    void waiting() override {
        ++waits;
        deepest = std::max(deepest, ++depth);
        if (during) std::exchange(during, {})();
        --depth;
    }
    void answered() override { ++answers; }
    bool keepWaiting(qint64) override {
        ++asked;
        return true;
    }
    int waits = 0, answers = 0, depth = 0, deepest = 0, asked = 0;
    std::function<void()> during;
};

class Installed {
public:
    explicit Installed(oradb::WaitHook* hook) : before_(oradb::installWaitHook(hook)) {}
    ~Installed() { oradb::installWaitHook(before_); }

private:
    oradb::WaitHook* before_;
};

class WaitHookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestDatabase::instance().exec(
            "DROP TABLE IF EXISTS wait_child, wait_kv, wait_deferred;"
            "CREATE TABLE wait_kv (k integer PRIMARY KEY, v integer);"
            "CREATE TABLE wait_child (k integer REFERENCES wait_kv(k));"
            "CREATE TABLE wait_deferred (k integer UNIQUE DEFERRABLE INITIALLY DEFERRED)");
    }
    void SetUp() override {
        TestDatabase::instance().exec("TRUNCATE wait_child, wait_kv, wait_deferred; INSERT INTO wait_kv VALUES (1, 1)");
        db = waitingDatabase();
    }
    static std::unique_ptr<oradb::Database> waitingDatabase() {
        auto d = testsupport::openSecondDatabase();
        d->ExecuteSQL("SET lock_timeout = '600ms'");
        return d;
    }
    std::unique_ptr<oradb::Database> db;
};

struct Case {
    const char* name;
    std::function<void(oradb::Database&)> run;
};

const Case kCases[] = {
    {"statement", [](oradb::Database& d) { d.ExecuteSQL("UPDATE wait_kv SET v = 2 WHERE k = 1"); }},
    {"query in a transaction",
     [](oradb::Database& d) {
         d.BeginTrans();
         d.CreateDynaset("SELECT v FROM wait_kv WHERE k = 1 FOR UPDATE");
     }},
    {"statements sent together",
     [](oradb::Database& d) {
         oradb::Batch b(d);
         b.Begin();
         b.Add("SELECT v FROM wait_kv");
         b.Add("UPDATE wait_kv SET v = 2 WHERE k = 1");
         b.Commit();
         b.Run();
     }},
    {"commit",
     [](oradb::Database& d) {
         d.BeginTrans();
         d.ExecuteSQL("INSERT INTO wait_deferred VALUES (7)");
         d.CommitTrans();
     }},
};

TEST_F(WaitHookTest, CalledWhileAStatementWaitsOnAHeldRow) {
    testsupport::RawConnection other;
    QString error;
    ASSERT_TRUE(other.exec("begin; select 1 from wait_kv where k = 1 for update;"
                           " insert into wait_deferred values (7)",
                           &error))
        << error.toStdString();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CountingHook hook;
        long withHook = 0, trips = 0;
        {
            Installed on(&hook);
            db->ResetTraffic();
            withHook = failureOf([&] { c.run(*db); });
            trips = db->RoundTrips();
            db->Rollback();
        }
        EXPECT_EQ(withHook, 54);
        EXPECT_GT(hook.waits, 0);
        EXPECT_EQ(hook.answers, 1);

        // Without the hook: the same answer after the same messages.
        const int waits = hook.waits;
        db->ResetTraffic();
        EXPECT_EQ(failureOf([&] { c.run(*db); }), 54);
        EXPECT_EQ(db->RoundTrips(), trips);
        db->Rollback();
        EXPECT_EQ(hook.waits, waits);
        EXPECT_EQ(hook.answers, 1);
    }
    other.exec("rollback");
}

TEST_F(WaitHookTest, NeverCalledWithoutAWait) {
    CountingHook hook;
    Installed on(&hook);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestDatabase::instance().exec("TRUNCATE wait_deferred");
        EXPECT_EQ(failureOf([&] { c.run(*db); }), -1);
        db->Rollback();
    }
    EXPECT_EQ(hook.waits, 0);
    EXPECT_EQ(hook.answers, 0);
}

TEST_F(WaitHookTest, AStatementTheHookRunsWaitsWithoutCallingItAgain) {
    testsupport::RawConnection other;
    ASSERT_TRUE(other.exec("begin; select 1 from wait_kv where k = 1 for update"));
    auto second = waitingDatabase();
    long nested = 0;
    CountingHook hook;
    hook.during = [&] {
        nested = failureOf([&] { second->CreateDynaset("SELECT v FROM wait_kv WHERE k = 1 FOR UPDATE"); });
    };
    Installed on(&hook);
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL("UPDATE wait_kv SET v = 3 WHERE k = 1"); }), 54);
    EXPECT_EQ(nested, 54);
    EXPECT_EQ(hook.deepest, 1);
    EXPECT_EQ(hook.answers, 1);
    other.exec("rollback");
}

// A server that does not answer: the flow dropped (a relay that forwards
// nothing more) or its backend stopped. The wait is put to the worker at the
// bound, again after each further bound while the worker waits on; giving up
// ends the call as a lost connection (03113), the connection closed and the
// open transaction left in doubt (its COMMIT never sent).
TEST_F(WaitHookTest, AnUnansweredStatementIsPutToTheWorkerWhoMayGiveUp) {
    testsupport::ShortBounds bounds;
    testsupport::WireRelay relay;
    struct Silence {
        const char* name;
        bool relayed;
    };
    for (const Silence& c : {Silence{"silent flow", true}, Silence{"stopped backend", false}}) {
        SCOPED_TRACE(c.name);
        auto d = c.relayed ? oradb::Database::open(relay.conninfo(), QString()) : waitingDatabase();
        d->BeginTrans();
        d->ExecuteSQL("INSERT INTO wait_deferred VALUES (11)");
        const QString xid = d->TransactionId();
        EXPECT_FALSE(xid.isEmpty());
        testsupport::GivingUp hook(2);
        QString text;
        long failure = 0;
        {
            testsupport::HookInstalled on(&hook);
            testsupport::StoppedBackend stopped(c.relayed ? 0 : d->BackendPid());
            relay.silence(c.relayed);
            failure = failureOf([&] { d->ExecuteSQL("UPDATE wait_kv SET v = 5 WHERE k = 1"); }, &text);
            relay.silence(false);
        }
        EXPECT_EQ(failure, 3113) << text.toStdString();
        EXPECT_TRUE(text.contains("given up")) << text.toStdString();
        EXPECT_EQ(hook.asked, 2);
        EXPECT_EQ(hook.told, QList<oradb::WaitFor>{oradb::WaitFor::Answer});
        EXPECT_EQ(hook.answers, 1);
        EXPECT_FALSE(d->IsConnected());
        EXPECT_FALSE(d->InTransaction());
        const oradb::InDoubt lost = d->TakeInDoubt();
        EXPECT_TRUE(lost.lost);
        EXPECT_EQ(lost.xid, xid);
        EXPECT_FALSE(lost.commitSent);
        EXPECT_EQ(failureOf([&] { d->ExecuteSQL("SELECT 1"); }), 3114);
    }
    EXPECT_EQ(TestDatabase::instance().scalar("SELECT count(*) FROM wait_deferred"), "0");
}

// An answer that comes a little at a time over a slow line (a relay passing
// on 2 KB every 10 ms, so the answer's 400 KB take two seconds at the least,
// twice the bound on silence set here): the hook turns while its bytes flow,
// not only when they pause, and the worker is not asked whether to wait on
// while they flow, whichever way the statement went. A server silent after
// the first bytes of its answer is put to the worker, who may give up.
TEST_F(WaitHookTest, AnAnswerComingSlowlyTurnsTheHookAndIsNoSilence) {
    testsupport::ShortBounds bounds;
    testsupport::WireRelay relay;
    const QString large = QStringLiteral("SELECT repeat('x', 1000) FROM generate_series(1, 400)");
    auto d = oradb::Database::open(relay.conninfo(), QString());
    const struct {
        const char* name;
        std::function<long()> read;
    } paths[] = {
        {"a query alone", [&] { return d->CreateDynaset(large)->RecordCount(); }},
        {"statements sent together",
         [&] {
             oradb::Batch b(*d);
             const int rows = b.Add(large);
             b.Add("SELECT 1");
             b.Run();
             return b.Result(rows).RecordCount();
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        // The line goes slowly until the hook has turned five times (a turn
        // each 50 ms from the first 200 ms on), then passes the rest at once:
        // however loaded the machine, the hook turns before the answer ends.
        struct ReleasingHook : CountingHook {
            void waiting() override {
                CountingHook::waiting();
                if (waits == 5) relay->trickle(0, 0);
            }
            testsupport::WireRelay* relay = nullptr;
        } hook;
        hook.relay = &relay;
        relay.trickle(2048, 10);
        Installed on(&hook);
        EXPECT_EQ(path.read(), 400);
        EXPECT_GE(hook.waits, 5);
        EXPECT_EQ(hook.asked, 0);
        EXPECT_EQ(hook.answers, 1);
    }
    // The first rows come (the server sends a buffer's worth as it fills),
    // then the server sleeps.
    relay.trickle(0, 0);
    testsupport::GivingUp hook(1);
    testsupport::HookInstalled on(&hook);
    QString text;
    EXPECT_EQ(failureOf([&] {
                  d->CreateDynaset("SELECT CASE WHEN n = 100 THEN (SELECT 'z' FROM pg_sleep(30)) END, "
                                   "repeat('x', 1000) FROM generate_series(1, 100) n");
              },
                        &text),
              3113)
        << text.toStdString();
    EXPECT_TRUE(text.contains("given up")) << text.toStdString();
    EXPECT_EQ(hook.asked, 1);
    EXPECT_EQ(hook.answers, 1);
    EXPECT_FALSE(d->IsConnected());
}

// A connection shows the rate its answers come at over its network: none
// over a local socket; over TCP none before an answer of some kilobytes,
// then no faster than the line that brought it.
TEST_F(WaitHookTest, AConnectionShowsItsLinesRate) {
    EXPECT_EQ(db->LineBytesPerSecond(), -1);
    testsupport::WireRelay relay;
    auto d = oradb::Database::open(relay.conninfo(), QString());
    EXPECT_EQ(d->LineBytesPerSecond(), 0);
    constexpr int kRate = 200000;
    relay.limitRate(kRate);
    EXPECT_EQ(d->CreateDynaset("SELECT repeat('x', 1000) FROM generate_series(1, 300)")->RecordCount(), 300);
    EXPECT_GT(d->LineBytesPerSecond(), 0);
    EXPECT_LE(d->LineBytesPerSecond(), 2 * kRate);
}

// The catalog look-up that tells which table a failed foreign key refers to
// waits through the hook like the statement before it: a catalog held
// elsewhere is put to the worker, who may give up.
TEST_F(WaitHookTest, TheLookUpBehindAFailedForeignKeyWaitsThroughTheHook) {
    testsupport::ShortBounds bounds;
    db->ExecuteSQL("SET lock_timeout = '10s'");
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL("INSERT INTO wait_child VALUES (9)"); }), 2291);
    testsupport::RawConnection other;
    QString error;
    ASSERT_TRUE(other.exec("BEGIN; LOCK TABLE pg_catalog.pg_constraint IN ACCESS EXCLUSIVE MODE", &error))
        << error.toStdString();
    testsupport::GivingUp hook(1);
    QString text;
    {
        testsupport::HookInstalled on(&hook);
        EXPECT_EQ(failureOf([&] { db->ExecuteSQL("INSERT INTO wait_child VALUES (9)"); }, &text), 3113);
    }
    other.exec("ROLLBACK");
    EXPECT_TRUE(text.contains("given up")) << text.toStdString();
    EXPECT_EQ(hook.asked, 1);
    EXPECT_FALSE(db->IsConnected());
}

// A server that takes the connection and never answers: the opening ends at
// the connect time-out with the client library's reason, the hook told that
// a connection is being opened.
TEST_F(WaitHookTest, AConnectionNeverAnsweredEndsAtItsTimeOut) {
    testsupport::ShortBounds bounds;
    testsupport::WireRelay relay;
    relay.silence(true);
    testsupport::GivingUp hook(1);
    testsupport::HookInstalled on(&hook);
    QString text;
    EXPECT_EQ(failureOf([&] { oradb::Database::open(relay.conninfo(), QString()); }, &text), 12154);
    EXPECT_TRUE(text.contains("timeout expired")) << text.toStdString();
    EXPECT_EQ(hook.told, QList<oradb::WaitFor>{oradb::WaitFor::Connect});
    EXPECT_EQ(hook.asked, 0);
}

// A desk gone in the middle of an action (it sends nothing more): the server
// ends its session after the transaction's idle bound, and another desk gets
// the row it held; the desk meets its idle limit's end (no broken network).
TEST_F(WaitHookTest, TheServerFreesTheRowsOfADeskThatIsGone) {
    testsupport::ShortBounds bounds;
    db->BeginTrans();
    db->CreateDynaset("SELECT v FROM wait_kv WHERE k = 1 FOR UPDATE");
    testsupport::RawConnection other;
    QString error;
    EXPECT_TRUE(other.exec("SET lock_timeout = '60s'; BEGIN; SELECT v FROM wait_kv WHERE k = 1 FOR UPDATE", &error))
        << error.toStdString();
    other.exec("ROLLBACK");
    EXPECT_EQ(failureOf([&] { db->ExecuteSQL("UPDATE wait_kv SET v = 6 WHERE k = 1"); }), 2396);
    EXPECT_TRUE(db->TakeInDoubt().lost);
}

} // namespace
