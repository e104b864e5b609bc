// The local server of scripts/run (scripts/local-db) after a power cut: its
// lock file names a live process that is not the server (the number went to
// another program), its socket folder is gone, and its database is of the
// previous version. The server comes back with its library, upgraded in
// place, and nothing claims to build a database; a server that runs but
// cannot be reached is said as such, with the command that mends it. The
// desks' role gets in to the demo database only, and a misspelt database name
// is said as one that does not exist.
#include "common/basDBRefusal.h"
#include "common/basDBVersion.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

QString source(const QString& path) { return qEnvironmentVariable("CONSIGN_SOURCE_DIR") + QLatin1Char('/') + path; }

bool root() { return ::geteuid() == 0; }

struct Result {
    int status = -1;
    QString output;
};

// Waits until no process works in `folder` any more (the server and its
// children, after its postmaster was killed); false after an event's ceiling.
bool nobodyWorksIn(const QString& folder) {
    const QString target = QDir(folder).canonicalPath();
    return testsupport::pollUntil([&] {
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
            if (pid.toInt() > 0 && QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid)) == target)
                return false;
        return true;
    });
}

class LocalServer : public ::testing::Test {
protected:
    // The server's folder is known before the test starts it, so that the
    // test's end stops the server; the program folder lies where the
    // fixture's end, or the next run's start, stops it should the test
    // itself be stopped (Ctrl+C).
    void SetUp() override {
        home = std::make_unique<QTemporaryDir>(testsupport::ownServersFolder() + "/local_server-XXXXXX");
        ASSERT_TRUE(home->isValid());
        pgroot = serverFolder();
    }
    void TearDown() override {
        // The stop has time of its own, whatever the test spent of its deadline.
        programs = QDeadlineTimer(testsupport::kEventWaitMs);
        if (QFile::exists(pgroot + "/data/postmaster.pid"))
            runAsServer({bindir() + "/pg_ctl", "-D", pgroot + "/data", "-m", "immediate", "-w", "stop"});
        // For root the server lives outside the program folder.
        if (root() && !pgroot.isEmpty()) QDir(QFileInfo(pgroot).path()).removeRecursively();
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(testsupport::kEventWaitMs);
        }
    }

    // Where scripts/local-db keeps the server of the program folder `home`.
    QString serverFolder() const {
        const QString folder = QDir(home->path()).canonicalPath();
        if (!root()) return folder + "/pg";
        const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex();
        return "/var/lib/consign-desk/" + QString::fromLatin1(hash.left(12)) + "/pg";
    }
    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGSERVICE", "PGOPTIONS",
                                 "PGPASSWORD", "CONSIGN_DESK_GROUP"})
            e.remove(QLatin1String(name));
        e.insert("CONSIGN_HOME", home->path());
        e.insert("PGPASSFILE", home->filePath("pgpass"));
        e.insert("CONSIGN_TIMEZONE", "Asia/Shanghai");
        return e;
    }
    // A program's status and output; `input` is a file this process reads
    // for it. It runs from /: the server's account may neither read nor enter
    // the sources' folder (a checkout under root's home).
    Result runProgram(const QString& program, const QStringList& args, const QString& input = QString()) {
        QProcess p;
        p.setProcessEnvironment(env());
        p.setWorkingDirectory(QDir::rootPath());
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (!input.isEmpty()) p.setStandardInputFile(input);
        testsupport::endWithTest(p);
        p.start(program, args);
        Result r;
        if (testsupport::waitForExit(p, programs) && p.exitStatus() == QProcess::NormalExit) r.status = p.exitCode();
        r.output = QString::fromUtf8(p.readAll());
        return r;
    }
    Result localDb() { return runProgram("bash", {source("scripts/local-db")}); }
    static QString bindir() {
        const QStringList found = QDir("/usr/lib/postgresql").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        return found.isEmpty() ? QString() : "/usr/lib/postgresql/" + found.last() + "/bin";
    }
    // A command as the server's account.
    Result runAsServer(const QStringList& command, const QString& input = QString()) {
        if (root()) return runProgram("runuser", QStringList{"-u", "postgres", "--"} + command, input);
        return runProgram(command.first(), command.mid(1), input);
    }
    // SQL as the server's administrator, on the demo database.
    Result psql(const QStringList& args, const QString& input = QString()) {
        return runAsServer(QStringList{"psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", pgroot + "/sock",
                                       "-d", "consign_demo"} +
                               args,
                           input);
    }
    QString serverPid() {
        QFile f(pgroot + "/data/postmaster.pid");
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).trimmed() : QString();
    }

    std::unique_ptr<QTemporaryDir> home;
    QString pgroot;
    QProcess other; // a program of the server's account that took the server's number
    QDeadlineTimer programs{testsupport::kProgramsWaitMs};
};

TEST_F(LocalServer, AfterAPowerCutTheServerComesBackWithItsLibraryUpgraded) {
    ASSERT_FALSE(bindir().isEmpty());
    const Result built = localDb();
    ASSERT_EQ(built.status, 0) << built.output.toStdString();
    EXPECT_TRUE(built.output.contains("building the database consign_demo")) << built.output.toStdString();
    // The program folder as scripts/run prepares it: the program's folders
    // (the daily log's among them) and the files of resources/.
    for (const char* folder : {"BIN", "DOC", "CFG", "LOG", "TMP", "DAT", "addins", "themes"})
        EXPECT_TRUE(QFileInfo(home->filePath(folder)).isDir()) << folder;
    EXPECT_TRUE(QFileInfo::exists(home->filePath("InfoCenter/setting.ini")));
    QFile ini(home->filePath("qorlan.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString dsn = QString::fromUtf8(ini.readAll()).section("DSN=host='", 1).section("'", 0, 0);
    ASSERT_EQ(dsn, pgroot + "/sock");

    // The desks' role may try any database of the server: a misspelt name is
    // said by the server as a database that does not exist, and the server's
    // other databases refuse it by their right.
    auto deskConnect = [&](const QString& database) {
        return runProgram("psql", {"-X", "-w", "-At", "-h", dsn, "-U", "consign_desk", "-d", database, "-c", "select 1"});
    };
    EXPECT_EQ(deskConnect("consign_demo").output.trimmed(), "1");
    const QString misspelt = deskConnect("consign_demx").output;
    EXPECT_TRUE(misspelt.contains("database \"consign_demx\" does not exist")) << misspelt.toStdString();
    EXPECT_EQ(strConnectReason("ORA-12154: could not connect to the database (" + misspelt + ")"),
              QStringLiteral("数据库不存在"));
    const QString closed = deskConnect("postgres").output;
    EXPECT_TRUE(closed.contains("permission denied for database \"postgres\"")) << closed.toStdString();

    // The library as the previous version built it, and a row of its own.
    ASSERT_EQ(psql({"-d", "postgres", "-c", "DROP DATABASE consign_demo WITH (FORCE)", "-c",
                    "CREATE DATABASE consign_demo TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"})
                  .status,
              0);
    ASSERT_EQ(psql({}, source("tests/upgrade/fixtures/v1_81b7445.sql")).status, 0);
    ASSERT_EQ(psql({"-c", "insert into msg_mst (msg_id, msg_content) values ('ZZZ999', 'kept')"}).status, 0);

    // The cut: the server ends at once, its number goes to another program of
    // its account, and the socket folder is gone.
    const QString pid = serverPid();
    ASSERT_EQ(::kill(pid.toInt(), SIGKILL), 0);
    ASSERT_TRUE(nobodyWorksIn(pgroot + "/data"));
    testsupport::endWithTest(other);
    if (root())
        other.start("setpriv", {"--reuid=postgres", "--regid=postgres", "--clear-groups", "sleep", "600"});
    else
        other.start("sleep", {"600"});
    ASSERT_TRUE(other.waitForStarted());
    QFile lock(pgroot + "/data/postmaster.pid");
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = lock.readAll().split('\n');
    lock.close();
    lines[0] = QByteArray::number(other.processId());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(lines.join('\n'));
    lock.close();
    ASSERT_TRUE(QDir(pgroot + "/sock").removeRecursively());

    const Result back = localDb();
    ASSERT_EQ(back.status, 0) << back.output.toStdString();
    EXPECT_TRUE(back.output.contains(QString("names process %1, which is not this server").arg(other.processId())))
        << back.output.toStdString();
    EXPECT_TRUE(back.output.contains("socket folder")) << back.output.toStdString();
    EXPECT_TRUE(back.output.contains("upgrading it to version")) << back.output.toStdString();
    EXPECT_FALSE(back.output.contains("building the database")) << back.output.toStdString();
    EXPECT_EQ(other.state(), QProcess::Running); // left alone
    EXPECT_EQ(psql({"-c", "select msg_content from msg_mst where msg_id = 'ZZZ999'"}).output.trimmed(), "kept");
    EXPECT_EQ(psql({"-c", "select version from schema_version"}).output.trimmed(), QString::number(kSchemaVersion));

    // A server that runs but lost its socket folder: said, with the command.
    ASSERT_TRUE(QDir(pgroot + "/sock").removeRecursively());
    const Result unreachable = localDb();
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_TRUE(unreachable.output.contains("runs but does not answer on its socket")) << unreachable.output.toStdString();
    EXPECT_TRUE(unreachable.output.contains("pg_ctl -D " + pgroot + "/data restart")) << unreachable.output.toStdString();
    EXPECT_FALSE(unreachable.output.contains("building the database")) << unreachable.output.toStdString();
}

} // namespace
