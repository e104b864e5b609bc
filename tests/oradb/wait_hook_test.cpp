// The wait hook of the database interface: called while a statement waits on
// a row another session holds (a plain statement, one in a transaction,
// statements sent together, a COMMIT), told once when the answer came, never
// called without a wait, never re-entered; the messages sent are the same
// with and without it; an answer that comes slowly turns it as it flows, and
// one not whole within the bound is put to the worker whether its bytes still
// come or not.

#include "platform/oradb/Pipeline.h"
#include "platform/oradb/WaitHook.h"
#include "tests/support/OraFailure.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"
#include "tests/support/WireRelay.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using testsupport::failureOf;

using testsupport::TestDatabase;

namespace {

struct CountingHook : oradb::WaitHook {
    void waitingFor(oradb::WaitFor, qint64 waitedMs) override {
        ++begun;
        shortest = std::min(shortest, waitedMs);
    }
    void waiting() override {
        ++waits;
        deepest = std::max(deepest, ++depth);
        if (during) std::exchange(during, {})();
        --depth;
    }
    void answered() override { ++answers; }
    bool keepWaiting(qint64, qint64) override {
        ++asked;
        return true;
    }
    int begun = 0, waits = 0, answers = 0, depth = 0, deepest = 0, asked = 0;
    qint64 shortest = std::numeric_limits<qint64>::max(); // of the waits told begun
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

// Each case's statement meets the row (or the key) another session holds,
// and that session lets go from inside the hook once the server shows the
// statement waiting on its lock: the hook was called during that wait, and
// the statement then goes through. Other statements may be waits too on a
// busy machine; every wait begun is told its end once, and the messages are
// those of the same case without a wait or a hook.
TEST_F(WaitHookTest, CalledWhileAStatementWaitsOnAHeldRow) {
    // Past this the holder never let go: the statement fails, and so does the test.
    db->ExecuteSQL(QStringLiteral("SET lock_timeout = %1").arg(testsupport::kEventWaitMs));
    const int pid = db->BackendPid();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestDatabase::instance().exec("TRUNCATE wait_deferred");
        db->ResetTraffic();
        EXPECT_EQ(failureOf([&] { c.run(*db); }), -1);
        const long trips = db->RoundTrips();
        db->Rollback();
        TestDatabase::instance().exec("TRUNCATE wait_deferred");

        testsupport::RawConnection holder, watcher;
        QString error;
        ASSERT_TRUE(holder.exec("begin; select 1 from wait_kv where k = 1 for update;"
                                " insert into wait_deferred values (7)",
                                &error))
            << error.toStdString();
        bool released = false;
        struct Releasing : CountingHook {
            std::function<void()> onTurn;
            void waiting() override {
                CountingHook::waiting();
                onTurn();
            }
        } releasing;
        releasing.onTurn = [&] {
            if (released ||
                watcher.scalar(QStringLiteral("select count(*) from pg_locks where pid = %1 and not granted")
                                   .arg(pid)) == "0")
                return;
            released = holder.exec("rollback");
        };
        {
            Installed on(&releasing);
            db->ResetTraffic();
            EXPECT_EQ(failureOf([&] { c.run(*db); }), -1);
            EXPECT_EQ(db->RoundTrips(), trips);
            db->Rollback();
        }
        EXPECT_TRUE(released);
        EXPECT_EQ(releasing.answers, releasing.begun);
        EXPECT_GE(releasing.shortest, oradb::kWaitShownAfterMs);
    }
}

// A statement's answer is awaited a moment before the hook hears of it: the
// hook is never told of a wait shorter than that moment, and of none at all
// whose answer came within it (on a quiet machine, none here).
TEST_F(WaitHookTest, NeverCalledWithoutAWait) {
    CountingHook hook;
    Installed on(&hook);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestDatabase::instance().exec("TRUNCATE wait_deferred");
        EXPECT_EQ(failureOf([&] { c.run(*db); }), -1);
        db->Rollback();
    }
    EXPECT_EQ(hook.answers, hook.begun);
    EXPECT_GE(hook.shortest, oradb::kWaitShownAfterMs);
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

// An answer that comes a little at a time over a slow line. One that flows
// (a relay passing on 2 KB every 10 ms, so 400 KB take two seconds at the
// least) turns the hook while its bytes flow, not only when they pause: the
// line goes on slowly until the hook has turned five times (a turn each 50 ms
// from the first 200 ms on), then passes the rest, so the answer comes whole
// within the bound on a machine however loaded, and nobody is asked. One that
// trickles (a byte every 150 ms: its end lies some ten bounds away) is put to
// the worker at the bound, counted from the request though its bytes keep
// coming, and again a bound later; the question says how long ago its last
// bytes came (some pass after the first question, so at the second that is
// shorter than the wait by the first question's wait), and giving up ends it
// as a lost connection. Each way the statements go.
TEST_F(WaitHookTest, AnAnswerComingSlowlyTurnsTheHookAndIsPutToTheWorkerAtTheBound) {
    testsupport::ShortBounds bounds;
    testsupport::WireRelay relay;
    std::unique_ptr<oradb::Database> d;
    const struct {
        const char* name;
        std::function<long(const QString&)> read;
    } paths[] = {
        {"a query alone", [&](const QString& sql) { return d->CreateDynaset(sql)->RecordCount(); }},
        {"statements sent together",
         [&](const QString& sql) {
             oradb::Batch b(*d);
             const int rows = b.Add(sql);
             b.Add("SELECT 1");
             b.Run();
             return b.Result(rows).RecordCount();
         }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        relay.trickle(0, 0);
        d = oradb::Database::open(relay.conninfo(), QString());
        struct ReleasingHook : CountingHook {
            void waiting() override {
                CountingHook::waiting();
                if (waits == 5) relay->trickle(0, 0);
            }
            testsupport::WireRelay* relay = nullptr;
        } flowing;
        flowing.relay = &relay;
        relay.trickle(2048, 10);
        {
            Installed on(&flowing);
            EXPECT_EQ(path.read(QStringLiteral("SELECT repeat('x', 1000) FROM generate_series(1, 400)")),
                      400);
        }
        EXPECT_GE(flowing.waits, 5);
        EXPECT_EQ(flowing.asked, 0);
        EXPECT_EQ(flowing.answers, 1);

        struct TrickleAsked : oradb::WaitHook {
            void waiting() override {}
            void answered() override { ++answers; }
            bool keepWaiting(qint64 waitedMs, qint64 silentMs) override {
                waited << waitedMs;
                silent << silentMs;
                if (waited.size() > 1) return false;
                const qint64 passed = relay->bytesPassedDown();
                EXPECT_TRUE(testsupport::pollUntil([&] { return relay->bytesPassedDown() > passed; }));
                return true;
            }
            testsupport::WireRelay* relay = nullptr;
            QList<qint64> waited, silent;
            int answers = 0;
        } trickled;
        trickled.relay = &relay;
        relay.trickle(1, 150);
        QString text;
        {
            Installed on(&trickled);
            EXPECT_EQ(failureOf([&] { path.read(QStringLiteral("SELECT 1")); }, &text), 3113)
                << text.toStdString();
        }
        EXPECT_TRUE(text.contains("given up")) << text.toStdString();
        ASSERT_EQ(trickled.waited.size(), 2);
        EXPECT_GE(trickled.waited[0], oradb::bounds().answerMs);
        EXPECT_GE(trickled.waited[1], trickled.waited[0] + oradb::bounds().answerMs);
        EXPECT_LE(trickled.silent[1], trickled.waited[1] - trickled.waited[0]);
        EXPECT_EQ(trickled.answers, 1);
        EXPECT_FALSE(d->IsConnected());
    }
    // The first rows come (the server sends a buffer's worth as it fills),
    // then the server sleeps.
    relay.trickle(0, 0);
    d = oradb::Database::open(relay.conninfo(), QString());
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
