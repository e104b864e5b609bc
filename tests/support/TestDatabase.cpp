/*
 * Gives the tests a PostgreSQL database of their own, cloned from the template named in the
 * fixture's KEY=VALUE file (TESTDB_ENV), reached through the library's common connection and
 * through plain libpq connections. TestDatabase is a function-local singleton: its constructor
 * clones and its destructor disconnects and drops. keepStart saves the current database as a start
 * copy and has a spare copy made in the background on maker_, so startAgain can switch to the
 * spare and drop the old database on dropper_ without waiting. Methods that copy or replace the
 * database close the common connection first and reconnect it only if it had been connected.
 * DatabaseTest connects on first use and checks invariants and the clock at teardown.
 */
#include "tests/support/TestDatabase.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Waits.h"

#include "common/basDB.h"
#include "common/basEnv.h"
#include "common/basMsg.h"
#include "platform/oradb/Database.h"
#include "platform/text/AnsiFile.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <libpq-fe.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

// Quotes a libpq keyword value with backslash and quote escaped so spaces stay inside one value,
// e.g. O'Hare becomes 'O\'Hare'.
QString quoteConn(const QString& v) {
    QString s = v;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Records a gtest failure, then throws so a test stops from any depth; callers that hold
// connections finish them in a catch block and rethrow.
[[noreturn]] void fatal(const QString& message) {
    ADD_FAILURE() << message.toStdString();
    throw std::runtime_error(message.toStdString());
}

PGconn* connectTo(const QString& conninfo) {
    // PQconnectdb returns an object even when it fails, so it is finished before the failure is
    // raised.
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const QString msg = QString::fromUtf8(PQerrorMessage(c));
        PQfinish(c);
        fatal(QStringLiteral("test database: cannot connect (%1): %2").arg(conninfo, msg));
    }
    // Server notices are dropped instead of being printed to stderr.
    PQsetNoticeReceiver(c, [](void*, const PGresult*) {}, nullptr);
    return c;
}

// Runs SQL; returns the result or fails the test with the server's message.
PGresult* run(PGconn* c, const QString& sql) {
    // A null result gives PGRES_FATAL_ERROR from PQresultStatus and so also takes the failure
    // branch.
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        const QString msg = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        fatal(QStringLiteral("test database: %1\n  in: %2").arg(msg.trimmed(), sql));
    }
    return r;
}

// Whether the current database's clock row is pinned: set and cleared with the pin, reset when the
// database is made afresh, saved with a kept start and restored by startAgain; TearDown unpins
// when it is set.
bool g_pinned = false;

// The values of the fixture's file (TESTDB_ENV: KEY=VALUE lines).
QMap<QString, QString> fixtureValues() {
    const QString envFile = qEnvironmentVariable("TESTDB_ENV");
    if (envFile.isEmpty())
        fatal(QStringLiteral(
            "TESTDB_ENV is not set: run the tests through ctest (the pg fixture starts the server)"));
    QFile f(envFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        fatal(QStringLiteral("cannot read %1: did the pg.setup test run?").arg(envFile));
    QMap<QString, QString> values;
    while (!f.atEnd()) {
        // The file is read afresh on each call; lines without '=' or starting with it are skipped,
        // the value is all after the first '=' ("A=b=c" gives A = "b=c"), and a later key
        // overwrites an earlier one.
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) values.insert(line.left(eq), line.mid(eq + 1));
    }
    return values;
}

} // namespace

QString ownServersFolder() {
    const QString folder = fixtureValues().value(QStringLiteral("TESTDB_DATA")) + QStringLiteral("/programs");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) fatal(QStringLiteral("cannot make %1").arg(folder));
    return folder;
}

// ---------------------------------------------------------------- TestDatabase

TestDatabase& TestDatabase::instance() {
    // Made on first use and destroyed at process exit, after the tests have run.
    static TestDatabase db;
    return db;
}

TestDatabase::TestDatabase() {
    const QMap<QString, QString> values = fixtureValues();
    template_ = values.value(QStringLiteral("TESTDB_TEMPLATE"));
    server_ = QStringLiteral("host=%1 port=%2 user=%3")
                  .arg(quoteConn(values.value(QStringLiteral("PGHOST"))),
                       quoteConn(values.value(QStringLiteral("PGPORT"))),
                       quoteConn(values.value(QStringLiteral("PGUSER"))));
    const QString poolerHost = values.value(QStringLiteral("TESTDB_POOLER_HOST"));
    if (!poolerHost.isEmpty())
        pooler_ =
            QStringLiteral("host=%1 port=%2 user=%3 pooler=transaction")
                .arg(quoteConn(poolerHost), quoteConn(values.value(QStringLiteral("TESTDB_POOLER_PORT"))),
                     quoteConn(values.value(QStringLiteral("PGUSER"))));
    for (const char* sub : {"BIN", "DOC", "CFG", "LOG", "TMP", "DAT"}) QDir(folder_.path()).mkpath(QLatin1String(sub));
    // Runs last: it needs server_ and template_ set above.
    clone();
}

TestDatabase::~TestDatabase() {
    // The common connection is closed before the drop; exceptions from fatal are swallowed because
    // a destructor must not throw.
    LIB_DB_Disconnect();
    try {
        forgetStart();
        drop();
    } catch (...) {
    }
}

QString TestDatabase::conninfo() const { return server_ + QStringLiteral(" dbname=") + name_; }

QString TestDatabase::poolerConninfo() const {
    return pooler_.isEmpty() ? QString() : pooler_ + QStringLiteral(" dbname=") + name_;
}

namespace {

QString newCloneName() {
    return QStringLiteral("t_%1_%2")
        .arg(::getpid())
        .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
}

// CREATE DATABASE `name` from the template `from`, on `c`. Another program may
// be cloning the same template at this moment.
void createFrom(PGconn* c, const QString& name, const QString& from) {
    const QDeadlineTimer deadline(kEventWaitMs);
    for (;;) {
        PGresult* r = PQexec(c, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, from).toUtf8());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString msg = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        if (ok) return;
        // Only an error saying the template is being accessed (another session on it) is retried,
        // every 100 ms until the deadline; any other error fails at once.
        if (deadline.hasExpired() || !msg.contains(QLatin1String("being accessed")))
            fatal(QStringLiteral("test database: cannot clone %1: %2").arg(from, msg));
        QThread::msleep(100);
    }
}

// Waits for the answers to what was sent on `c`; the last error, "" when none.
QString finishSent(PGconn* c) {
    QString error;
    // Ends when the connection is null or PQgetResult returns null, which means every command sent
    // has been answered and the connection can take a new one.
    while (c)
        if (PGresult* r = PQgetResult(c)) {
            // Only the last failing result's message is kept.
            if (PQresultStatus(r) != PGRES_COMMAND_OK) error = QString::fromUtf8(PQresultErrorMessage(r));
            PQclear(r);
        } else {
            break;
        }
    return error;
}

} // namespace

void TestDatabase::newName() { name_ = newCloneName(); }

void TestDatabase::clone() {
    newName();
    PGconn* c = connectTo(server_ + QStringLiteral(" dbname=postgres"));
    try {
        createFrom(c, name_, template_);
    } catch (...) {
        PQfinish(c);
        throw;
    }
    PQfinish(c);
}

void TestDatabase::drop() {
    closeKept();
    // The kept connection is closed even when there is no database; name_ is cleared even if the
    // admin connection failed, so a second drop does nothing.
    if (name_.isEmpty()) return;
    PGconn* c = PQconnectdb((server_ + QStringLiteral(" dbname=postgres")).toUtf8().constData());
    if (PQstatus(c) == CONNECTION_OK)
        PQclear(PQexec(c, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_).toUtf8()));
    PQfinish(c);
    name_.clear();
}

bool TestDatabase::disconnectCommon() {
    const bool wasConnected = LIB_DB_Database() != nullptr;
    LIB_DB_Disconnect();
    return wasConnected;
}

void TestDatabase::keepStart() {
    // An earlier start and spare are dropped first, so there is one start at a time.
    forgetStart();
    closeKept();
    // The common connection must be gone before name_ serves as a template, else the copy meets
    // the being-accessed error.
    const bool wasConnected = disconnectCommon();
    const QString admin = server_ + QStringLiteral(" dbname=postgres");
    // Two admin connections, because each may have one command outstanding: maker_ makes spares
    // and dropper_ drops old databases.
    maker_ = connectTo(admin);
    dropper_ = connectTo(admin);
    start_ = name_ + QStringLiteral("_start");
    createFrom(maker_, start_, name_);
    startPinned_ = g_pinned;
    makeSpare();
    if (wasConnected) connectCommon();
}

void TestDatabase::makeSpare() {
    spare_ = newCloneName();
    // PQsendQuery does not wait, so the copy is made while the test runs; if it cannot be sent
    // spare_ is empty and startAgain copies then.
    if (!PQsendQuery(maker_, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(spare_, start_).toUtf8()))
        spare_.clear();
}

void TestDatabase::startAgain() {
    if (start_.isEmpty()) fatal(QStringLiteral("test database: no start kept"));
    const bool wasConnected = disconnectCommon();
    closeKept();
    const QString old = name_;
    // The copy made ahead, else one made now.
    if (finishSent(maker_).isEmpty() && !spare_.isEmpty()) {
        name_ = spare_;
    } else {
        name_ = newCloneName();
        createFrom(maker_, name_, start_);
    }
    // The previous drop is awaited first, since libpq refuses a new query while one is still
    // outstanding.
    finishSent(dropper_);
    // Not awaited here; its answer is collected by the next startAgain or by forgetStart.
    PQsendQuery(dropper_, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(old).toUtf8());
    // The next spare is started at once from the start copy, which has no sessions on it.
    makeSpare();
    g_pinned = startPinned_;
    if (wasConnected) connectCommon();
}

void TestDatabase::forgetStart() {
    if (start_.isEmpty()) return;
    // Outstanding commands are answered before maker_ is used for the drops below.
    finishSent(maker_);
    finishSent(dropper_);
    for (const QString& name : {spare_, start_})
        if (!name.isEmpty())
            PQclear(PQexec(maker_, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name).toUtf8()));
    PQfinish(maker_);
    PQfinish(dropper_);
    maker_ = dropper_ = nullptr;
    start_.clear();
    spare_.clear();
}

QString TestDatabase::serverConninfo(const QString& dbname, const QString& user) const {
    QString info = server_ + QStringLiteral(" dbname=") + quoteConn(dbname);
    if (!user.isEmpty()) info += QStringLiteral(" user=") + quoteConn(user);
    return info;
}

int TestDatabase::connectCommon(const QString& role) {
    // g_strDBName takes the whole conninfo rather than a bare name; LIB_DB_Connect's code is
    // returned, 0 on success as SetUp expects.
    g_strDBName = conninfo();
    g_strDBUser = role.isEmpty() ? commonRole_ : role;
    g_strDBPwd.clear();
    return LIB_DB_Connect();
}

void TestDatabase::setCommonRole(const QString& role) {
    commonRole_ = role;
    // Reconnects only when connected; otherwise the role applies at the next connectCommon.
    if (disconnectCommon()) connectCommon();
}

void TestDatabase::recreate() {
    const bool wasConnected = disconnectCommon();
    drop();
    clone();
    // The fresh clone is taken as unpinned.
    g_pinned = false;
    if (wasConnected) connectCommon();
}

void TestDatabase::rebuildFrom(const QStringList& scripts, const QDeadlineTimer& until) {
    const bool wasConnected = disconnectCommon();
    drop();
    newName();
    PGconn* c = connectTo(server_ + QStringLiteral(" dbname=postgres"));
    try {
        // Made from template0 with UTF8 and C collation, so the scripts alone decide its contents.
        PQclear(run(c, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' "
                                      "LC_CTYPE 'C'")
                           .arg(name_)));
    } catch (...) {
        PQfinish(c);
        throw;
    }
    PQfinish(c);
    for (const QString& script : scripts) {
        QProcess psql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // client_min_messages=warning keeps notices out of psql's output.
        env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c client_min_messages=warning"));
        psql.setProcessEnvironment(env);
        endWithTest(psql);
        // -X skips the user's psqlrc, and ON_ERROR_STOP makes psql exit nonzero at the first
        // failing statement, which the check below turns into a failure.
        psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), conninfo(),
                                            QStringLiteral("-f"), script});
        // One deadline covers every script, not each one.
        if (!waitForExit(psql, until) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
            fatal(QStringLiteral("test database: loading %1 failed: %2")
                      .arg(script, QString::fromUtf8(psql.readAllStandardError())));
    }
    g_pinned = false;
    if (wasConnected) connectCommon();
}

namespace {

// Runs SQL over a connection of its own; fails the test on an error.
void execOver(const QString& conninfo, const QString& sql) {
    PGconn* c = connectTo(conninfo);
    try {
        PQclear(run(c, sql));
    } catch (...) {
        PQfinish(c);
        throw;
    }
    PQfinish(c);
}

QStringList firstColumn(PGconn* c, const QString& sql) {
    PGresult* r = run(c, sql);
    QStringList out;
    for (int i = 0; i < PQntuples(r); ++i) out << QString::fromUtf8(PQgetvalue(r, i, 0));
    PQclear(r);
    return out;
}

} // namespace

void TestDatabase::exec(const QString& sql) { execOver(conninfo(), sql); }

void TestDatabase::execOnServer(const QString& sql) { execOver(serverConninfo(QStringLiteral("postgres")), sql); }

QStringList TestDatabase::column(const QString& sql) {
    PGconn* c = connectTo(conninfo());
    QStringList out;
    try {
        out = firstColumn(c, sql);
    } catch (...) {
        PQfinish(c);
        throw;
    }
    PQfinish(c);
    return out;
}

QStringList TestDatabase::columnKept(const QString& sql) {
    // A kept connection that has gone bad (e.g. its backend was terminated) is replaced; otherwise
    // it is reused across calls.
    if (kept_ && PQstatus(kept_) != CONNECTION_OK) closeKept();
    if (!kept_) kept_ = connectTo(conninfo());
    return firstColumn(kept_, sql);
}

void TestDatabase::closeKept() {
    if (kept_) PQfinish(kept_);
    kept_ = nullptr;
}

QStringList TestDatabase::invariantViolations() {
    QFile f(qEnvironmentVariable("CONSIGN_SOURCE_DIR") + QStringLiteral("/tests/invariants.sql"));
    if (!f.open(QIODevice::ReadOnly)) fatal(QStringLiteral("cannot read tests/invariants.sql (CONSIGN_SOURCE_DIR)"));
    // The whole file goes as one query; PQexec returns only the last statement's result, so its
    // first column is what is reported.
    return columnKept(QString::fromUtf8(f.readAll()));
}

QString TestDatabase::scalar(const QString& sql) {
    const QStringList c = column(sql);
    // An empty string both when there are no rows and when the first value is empty.
    return c.isEmpty() ? QString() : c.first();
}

void TestDatabase::pinClock(const QString& dateTime) {
    exec(QStringLiteral("UPDATE sys_clock SET pinned_at = '%1'::timestamp WHERE id = 1").arg(dateTime));
    // Set only after exec succeeded, since a failure throws before it.
    g_pinned = true;
}

void TestDatabase::unpinClock() {
    exec(QStringLiteral("UPDATE sys_clock SET pinned_at = NULL WHERE id = 1"));
    g_pinned = false;
}

// ---------------------------------------------------------------- RawConnection

RawConnection::RawConnection() : conn_(connectTo(TestDatabase::instance().conninfo())) {}

RawConnection::~RawConnection() {
    if (conn_) PQfinish(conn_);
}

bool RawConnection::exec(const QString& sql, QString* error) {
    PGresult* r = PQexec(conn_, sql.toUtf8().constData());
    const ExecStatusType st = PQresultStatus(r);
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    // `error` may be null; the message is trimmed of its trailing newline.
    if (!ok && error) *error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    PQclear(r);
    return ok;
}

QString RawConnection::scalar(const QString& sql) {
    PGresult* r = run(conn_, sql);
    // The first row's first value, or an empty string when there is no row or no column.
    const QString v = PQntuples(r) > 0 && PQnfields(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    return v;
}

int RawConnection::backendPid() const { return PQbackendPID(conn_); }

std::unique_ptr<oradb::Database> openSecondDatabase() {
    // A second, separate Database on the same clone, with an empty second argument.
    return oradb::Database::open(TestDatabase::instance().conninfo(), QString());
}

bool killBackend(int pid) {
    RawConnection admin;
    // pg_terminate_backend's boolean comes back as text, so true only for "t", when the server
    // signalled that process.
    return admin.scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)) == QLatin1String("t");
}

// ---------------------------------------------------------------- DatabaseTest

void DatabaseTest::SetUp() {
    TestDatabase& d = TestDatabase::instance();
    LIB_SetProgramFolder(d.programFolder());
    intInitEnvironment();
    const oradb::Database* live = LIB_DB_Database();
    // Connection and caches are set up only when there is no live connection; otherwise it is kept
    // across tests and only g_strDBName is set to the current clone.
    if (!live || !live->IsConnected()) {
        ASSERT_EQ(d.connectCommon(), 0) << "LIB_DB_Connect: " << g_strErrText.toStdString();
        ASSERT_EQ(intInitBaseData(), 0) << "message and parameter caches: " << g_strErrText.toStdString();
    } else {
        g_strDBName = d.conninfo();
    }
    LIB_ClearDBError();
    LIB_ClearRunError();
    dialogs.clear();
}

void DatabaseTest::TearDown() {
    // The connection outlives the test, so an open transaction is rolled back before the next test
    // uses it.
    if (LIB_DB_InTrans()) LIB_DB_Rollback();
    if (watchingInvariants_) {
        watchingInvariants_ = false;
        // Compared with invariantsBefore_, so violations already there when watching began do not
        // fail the test.
        EXPECT_EQ(db().invariantViolations(), invariantsBefore_) << "broken invariants (tests/invariants.sql)";
    }
    // Only when pinned, which avoids a connection at every teardown.
    if (g_pinned) TestDatabase::instance().unpinClock();
}

QString DatabaseTest::todaysLog() {
    QString text;
    // The log file for the current day is named as "yyyy-MM-dd_Log.log" under the program folder's
    // LOG folder.
    text::readAnsiFile(db().programFolder() + "LOG/" + QDate::currentDate().toString("yyyy-MM-dd") + "_Log.log",
                       &text);
    return text;
}

} // namespace testsupport
