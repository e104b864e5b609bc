#pragma once
// The database fixture of the tests.
//
// A CTest fixture starts one throw-away server per test run and builds a
// template database from db/; the file named by TESTDB_ENV tells where it is.
// Each test program clones its own database from the template on first use
// (dropped again when the program ends) and connects the common library to it
// through the program's own connect routine (LIB_DB_Connect).
//
//   class MyTest : public testsupport::DatabaseTest {};
//   TEST_F(MyTest, Lends) { ... LIB_DB_Execute(...) ... dialogs.shown ... }
//
// DatabaseTest gives every test a connected common library, a scripted dialog
// service (`dialogs`), an empty pending error, a private program folder with
// its LOG/ folder, and rolls back and unpins the clock afterwards. Tests of one
// program share the clone: leave it as you found it, or call
// TestDatabase::instance().recreate() for a pristine copy.

#include "platform/ui/DialogService.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

struct pg_conn;

namespace oradb { class Database; }

namespace testsupport {

class TestDatabase {
public:
    // The process's clone, created on first use. Fails the calling test (and
    // throws) when the server cannot be reached.
    static TestDatabase& instance();

    QString name() const { return name_; }
    // libpq connection string of the clone: "host=... port=... user=... dbname=...".
    QString conninfo() const;
    // The same through the connection pooler of the fixture (transaction
    // mode, fewer server connections than desks), with the program's setting
    // that names it; "" when the machine has no pooler.
    QString poolerConninfo() const;

    // Sets g_strDBName, g_strDBUser and g_strDBPwd to the clone and runs
    // LIB_DB_Connect(); returns its result. `role` logs in as that role
    // (the desks' role consign_desk, as the program does) instead of the
    // server's superuser.
    int connectCommon(const QString& role = QString());
    // The role the common library connects as when none is named, and again
    // after the clone is made anew: "" for the server's superuser, the desks'
    // role for tests that run the program as a library does. Reconnects at
    // once when the library is connected.
    void setCommonRole(const QString& role);
    // Drops the clone and clones it anew from the template; reconnects the
    // common library when it was connected.
    void recreate();
    // A connection string of the server with another database and user.
    QString serverConninfo(const QString& dbname, const QString& user = QString()) const;
    // Runs SQL on the server's own database "postgres" (a change of the
    // clone that its own sessions might not be let do, e.g. while it only reads).
    void execOnServer(const QString& sql);
    // Sessions opened on the clone from now on only read (on), or write again (off).
    void setReadOnly(bool on)
    {
        closeKept();
        execOnServer(QStringLiteral("ALTER DATABASE %1 %2").arg(name(), on ? QStringLiteral("SET default_transaction_read_only = on")
                                                                          : QStringLiteral("RESET default_transaction_read_only")));
    }
    // Drops the clone and builds it anew from these SQL scripts alone (loaded
    // in order by psql as the server's superuser, into an empty database, each
    // by `until`); reconnects the common library when it was connected.
    void rebuildFrom(const QStringList& scripts, const QDeadlineTimer& until);

    // A start many steps begin from (the points of a lost-connection check):
    // keepStart() keeps the clone as it stands (clock pin included) as a
    // template of this program; startAgain() replaces the clone with a copy of
    // it, made ahead while the step before ran, and reconnects the common
    // library when it was connected. Nothing but the common library may be
    // connected to the clone when either is called. forgetStart() drops the
    // start and the copy made ahead (as keepStart() and the end of the program do).
    void keepStart();
    void startAgain();
    void forgetStart();

    // Runs SQL on the clone over a connection of its own; fails the test on an
    // error. `scalar` gives the first cell ("" for none or null).
    void exec(const QString& sql);
    QString scalar(const QString& sql);
    QStringList column(const QString& sql);
    // The rows of tests/invariants.sql on the clone, each naming a broken invariant.
    QStringList invariantViolations();
    // column() over a session kept open for the reads a test repeats many
    // times (the invariants, a digest of the records): it reads what is
    // committed, and is closed when the clone is made anew.
    QStringList columnKept(const QString& sql);

    // Pins the server clock (desk_now(), SYS_GetServerDate) at a
    // "yyyy-mm-dd hh:mm:ss" value for every connection to the clone; unpin
    // returns it to the real time.
    void pinClock(const QString& dateTime);
    void unpinClock();

    // Has the clone read a backslash in a quoted string as an escape
    // (standard_conforming_strings off) in the sessions opened from now on,
    // or return to the server's own setting.
    void setBackslashEscapes(bool on)
    {
        closeKept();
        exec("ALTER DATABASE " + name() +
             (on ? QStringLiteral(" SET standard_conforming_strings = off")
                 : QStringLiteral(" RESET standard_conforming_strings")));
    }

    // The private program folder of this test program (with LOG/, CFG/, TMP/, ...).
    QString programFolder() const { return folder_.path() + QLatin1Char('/'); }

    ~TestDatabase();

private:
    TestDatabase();
    void clone();
    void newName();
    void drop();
    // Drops the common library's connection; true when it was connected.
    bool disconnectCommon();
    // Closes the session of columnKept().
    void closeKept();
    // A clone of the kept start, its making sent ahead on maker_.
    void makeSpare();
    QString server_;   // host/port/user part of the connection string
    QString pooler_;   // the same through the pooler, "" without one
    QString template_;
    QString name_;
    QString commonRole_;
    QTemporaryDir folder_;
    // The kept start: its template, whether the clock was pinned, the copy
    // made ahead, and the connections that make copies and drop old clones
    // while a step runs.
    QString start_;
    bool startPinned_ = false;
    QString spare_;
    pg_conn* maker_ = nullptr;
    pg_conn* dropper_ = nullptr;
    pg_conn* kept_ = nullptr; // the session of columnKept()
};

// The folder below which a test keeps a server it starts of its own
// (scripts/local-db on a program folder made there): it lies in the
// fixture's server folder, and stopping the fixture's server (at the end of
// the run, or at the start of the next one after a run ended half-way, e.g.
// by Ctrl+C) stops every server below it too (scripts/testdb).
QString ownServersFolder();

// A connection of its own to the test database, as a second desk would have.
class RawConnection {
public:
    RawConnection();
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    pg_conn* get() const { return conn_; }
    // Runs SQL; false (with the server's message in *error) when it fails.
    bool exec(const QString& sql, QString* error = nullptr);
    QString scalar(const QString& sql);
    int backendPid() const;

private:
    pg_conn* conn_ = nullptr;
};

// A second database object of the program's own interface on the test
// database (another desk running the program).
std::unique_ptr<oradb::Database> openSecondDatabase();

// Ends the backend of a connection from outside, as a network failure or an
// administrator would; true when the server did so.
bool killBackend(int pid);

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TestDatabase& db() { return TestDatabase::instance(); }
    // The texts of the message boxes shown so far, in order.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const ui::BoxRequest& b : dialogs.shown)
            texts << b.text;
        return texts;
    }
    // The daily log of today in the program folder ("" when none was written).
    QString todaysLog();
    // Checks the invariants after the test: it must leave no broken invariant
    // beyond those the database broke when this was called (the demo keeps a
    // few broken records for the refusals they show).
    void watchInvariants() {
        captureInvariants();
        watchingInvariants_ = true;
    }
    // Takes the invariants the database breaks now as the ones it started with.
    void captureInvariants() { invariantsBefore_ = db().invariantViolations(); }
    // The invariants broken now that were not broken when they were captured.
    QStringList newInvariantViolations() {
        QStringList now = db().invariantViolations();
        for (const QString& v : invariantsBefore_)
            now.removeOne(v);
        return now;
    }
    ui::ScriptedDialogService dialogs;

private:
    bool watchingInvariants_ = false;
    QStringList invariantsBefore_;
};

} // namespace testsupport
