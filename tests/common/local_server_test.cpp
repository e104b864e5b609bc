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
#include "common/basEnv.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TreeSnapshot.h"
#include "tests/support/Waits.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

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
        for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE", "PGSERVICE", "PGOPTIONS",
                                 "PGPASSWORD", "CONSIGN_DESK_GROUP"})
            e.remove(QLatin1String(name));
        for (auto it = moreEnv.begin(); it != moreEnv.end(); ++it) e.insert(it.key(), it.value());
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
    // What scripts/run does to the program folder before the server, its
    // build's packages in `packages`.
    Result prepareAsRun(const QString& packages) {
        return runProgram("bash", {"-c",
                                   "set -euo pipefail; here=\"$1\"; home=\"$CONSIGN_HOME\"; . \"$here/local-db\"; "
                                   "make_home; local_db_init; prepare_home \"$2\"",
                                   "run", source("scripts"), packages});
    }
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
    void writeIni(const QByteArray& bytes) {
        QFile f(home->filePath("qorlan.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray iniBytes() const {
        QFile f(home->filePath("qorlan.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString serverPid() {
        QFile f(pgroot + "/data/postmaster.pid");
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).trimmed() : QString();
    }

    std::unique_ptr<QTemporaryDir> home;
    QMap<QString, QString> moreEnv; // beside the environment above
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

    // A connection file naming this server is this program folder's, whatever
    // its section is called and however its DSN is spelt: left as it is
    // while it names the desks' role, else rewritten with its earlier content
    // kept beside it.
    const QByteArray ownFile = "[LIB-DATA]\r\nLIB_SERVER=LIBRARY\r\nCOMPUTER_FROM_ENV=1\r\n[LIBRARY]\r\n"
                               "DSN=postgresql:///consign_demo?host=" + QUrl::toPercentEncoding(dsn) +
                               "&port=5432\r\nUID=consign_desk\r\nPWD=\r\n";
    writeIni(ownFile);
    const Result kept = localDb();
    ASSERT_EQ(kept.status, 0) << kept.output.toStdString();
    EXPECT_EQ(iniBytes(), ownFile);
    EXPECT_FALSE(kept.output.contains("qorlan.ini")) << kept.output.toStdString();
    QByteArray otherRole = ownFile;
    otherRole.replace("UID=consign_desk", "UID=librarian");
    writeIni(otherRole);
    const Result rewritten = localDb();
    ASSERT_EQ(rewritten.status, 0) << rewritten.output.toStdString();
    EXPECT_TRUE(rewritten.output.contains("rewriting " + home->filePath("qorlan.ini"))) << rewritten.output.toStdString();
    EXPECT_TRUE(iniBytes().contains("LIB_SERVER=LOCALDEMO") && iniBytes().contains("UID=consign_desk"));
    const QStringList copies = QDir(home->path()).entryList({"qorlan.ini.*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
    EXPECT_TRUE(rewritten.output.contains("kept in " + home->filePath(copies.first()))) << rewritten.output.toStdString();
    QFile copy(home->filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), otherRole);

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
    ASSERT_TRUE(other.waitForStarted(testsupport::kEventWaitMs));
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

// README's sample of the connection file, its lines as they stand there.
QByteArray readmeSample() {
    QFile readme(source("README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> lines = readme.readAll().split('\n');
    QByteArray sample;
    for (qsizetype i = lines.indexOf("    [LIB-DATA]"); i >= 0 && i < lines.size() && lines[i].startsWith("    "); ++i)
        sample += lines[i].mid(4) + "\r\n";
    return sample;
}

// A connection file that names another server than this program folder's
// own local server (by its DSN's host, address and port, whatever its
// section is called) is left as it is, and so is the program folder: no
// local server is made, nothing is made, copied or written there, and the
// run says which server the program uses, as the client library finds it.
TEST_F(LocalServer, AConnectionFileOfAnotherServerIsLeftAsItIs) {
    const QByteArray sample = readmeSample();
    ASSERT_TRUE(sample.contains("LIB_SERVER=LOCALDEMO") && sample.contains("DSN=host='<server folder>/sock' port=5432"))
        << sample.toStdString();
    auto withDsn = [&](const QByteArray& dsn) {
        QByteArray file = sample;
        return file.replace("host='<server folder>/sock' port=5432 dbname=consign_demo connect_timeout=10", dsn)
            .replace("UID=consign_desk", "UID=librarian")
            .replace("PWD=\r\n", "PWD=" + strScramblePwd("s3cret").toUtf8() + "\r\n");
    };
    const QByteArray sock = (pgroot + "/sock").toUtf8();
    QTemporaryDir build;
    ASSERT_TRUE(build.isValid());
    for (const char* package : {"demo.qpz", "demo-theme.qtz"}) {
        QFile f(build.filePath(package));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("package") > 0);
    }
    const struct {
        const char* name;
        QByteArray file;
        QString said;
        QMap<QString, QString> env = {};
    } cases[] = {
        {"README's sample edited to the library's server",
         withDsn("host=db.library.example port=5432 dbname=library connect_timeout=10"),
         "the server at db.library.example, port 5432, database library (section [LOCALDEMO])"},
        {"this program folder's socket folder on another port", withDsn("host='" + sock + "' port=5433"),
         "the server at " + pgroot + "/sock, port 5433"},
        {"several servers in a URI", withDsn("postgresql://db1,db2/library?target_session_attrs=read-write"),
         "the server at db1,db2"},
        {"a service of pg_service.conf", withDsn("library"), "the server of the service library of pg_service.conf"},
        {"no server named", "[LIB-DATA]\r\nCOMPUTER_NAME=DESK07\r\n", "no server ([LIB-DATA] has no LIB_SERVER)"},
        // The client library connects to the address, whatever host says.
        {"an address", withDsn("hostaddr=192.0.2.10 port=5432 dbname=library"),
         "the server at the address 192.0.2.10, port 5432, database library"},
        {"this program folder's socket folder with an address",
         withDsn("host='" + sock + "' hostaddr=127.0.0.1 port=5432 dbname=consign_demo"),
         "the server at the address 127.0.0.1 (host name " + pgroot + "/sock), port 5432, database consign_demo"},
        {"an address from the environment", withDsn("host=db.library.example dbname=library"),
         "the server at the address 192.0.2.11 (host name db.library.example), port 5432", {{"PGHOSTADDR", "192.0.2.11"}}},
        // The database the client library takes where the DSN names none.
        {"a database from the environment", withDsn("host=db.library.example"),
         "the server at db.library.example, port 5432, database library (PGDATABASE)", {{"PGDATABASE", "library"}}},
        {"no database named", withDsn("postgresql://reader@db.library.example"),
         "the server at db.library.example, port 5432, database librarian (the user name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.file);
        moreEnv = c.env;
        const auto before = testsupport::snapshot(home->path());
        const Result run = localDb();
        EXPECT_EQ(run.status, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(home->filePath("qorlan.ini") + " names " + c.said)) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("the file is left as it is, no local server is made or started, nothing is "
                                        "made or copied in the program folder"))
            << run.output.toStdString();
        const Result asRun = prepareAsRun(build.path());
        EXPECT_EQ(asRun.status, 0) << asRun.output.toStdString();
        EXPECT_EQ(testsupport::snapshot(home->path()), before);
        EXPECT_EQ(iniBytes(), c.file);
        EXPECT_FALSE(QFileInfo::exists(pgroot)); // no server made
        EXPECT_FALSE(QFileInfo::exists(home->filePath("pgpass")));
    }
    // A program folder of these scripts' own (no connection file yet) gets
    // the program's folders, resources/ and the packages.
    moreEnv.clear();
    QFile::remove(home->filePath("qorlan.ini"));
    const Result own = prepareAsRun(build.path());
    EXPECT_EQ(own.status, 0) << own.output.toStdString();
    for (const char* made : {"LOG", "addins", "themes", "InfoCenter/setting.ini", "demo.qpz", "demo-theme.qtz"})
        EXPECT_TRUE(QFileInfo::exists(home->filePath(made))) << made;
}

} // namespace
