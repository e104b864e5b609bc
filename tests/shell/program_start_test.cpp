// The program itself at a failed start. Run with a program folder of its own
// and a fault in what it connects with, it says the failure in one box with
// its own title: what failed and why in Chinese, the client library's or the
// server's line beneath, the connection file it read (or that none was found)
// and what to check, naming the README's section. The daily log has the
// failure before the box waits, and the program ends with a status other
// than 0.

#include "common/basEnv.h" // strProgramTitle
#include "common/basStart.h"
#include "platform/text/CodePage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/RefusedLog.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct Box {
    QString title;
    QString text;
    QString log; // the daily log as it stood when the box showed
};

struct ProgramRun {
    int status = -1; // the exit status; -1 when the program did not end by itself
    QList<Box> boxes;
    QString output;
};

// Runs the program on `home` to its end, its boxes recorded and answered
// (tests/support/programboxes).
ProgramRun runProgram(const QString& home, const QString& work, const QProcessEnvironment& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"PGHOST", "PGPORT", "PGUSER", "PGDATABASE", "PGSERVICE", "PGSERVICEFILE", "PGOPTIONS",
                             "PGPASSWORD", "CONSIGN_HOME"})
        env.remove(QLatin1String(name));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_PRELOAD", PROGRAM_BOXES);
    // Where the program is built with the address sanitizer, its runtime
    // comes after the preloaded library.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    env.insert("PROGRAM_BOXES_RECORD", work + "/boxes.jsonl");
    env.insert("PROGRAM_BOXES_LOG", home + "/LOG");
    env.insert("CONSIGN_SETTINGS_DIR", work + "/settings");
    env.insert("CONSIGN_COMPUTER", "DESK01");
    env.insert(extra);
    QFile::remove(work + "/boxes.jsonl");

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    testsupport::endWithTest(program);
    program.start(CONSIGN_PROGRAM, {"--home", home});
    ProgramRun run;
    if (testsupport::waitForExit(program, QDeadlineTimer(testsupport::kEventWaitMs)) &&
        program.exitStatus() == QProcess::NormalExit)
        run.status = program.exitCode();
    run.output = QString::fromUtf8(program.readAll());

    QFile record(work + "/boxes.jsonl");
    if (record.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : record.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty()) continue;
            QString log;
            const QJsonObject files = o.value("log").toObject();
            for (const QString& name : files.keys())
                log += text::fromGb18030(QByteArray::fromBase64(files.value(name).toString().toLatin1()));
            run.boxes << Box{o.value("title").toString(), o.value("text").toString(), log};
        }
    }
    return run;
}

// What scripts/run's steps (scripts/local-db) say or give for the program
// folder `home`: `call` is one of its functions with its arguments.
QString runScript(const QString& home, const QString& call) {
    QProcess bash;
    bash.setProcessChannelMode(QProcess::MergedChannels);
    testsupport::endWithTest(bash);
    bash.start("bash", {"-c", "here=\"$1\"; home=\"$2\"; . \"$1/local-db\"; " + call, "run",
                        qEnvironmentVariable("CONSIGN_SOURCE_DIR") + "/scripts", home});
    testsupport::waitForExit(bash, QDeadlineTimer(testsupport::kEventWaitMs));
    return QString::fromUtf8(bash.readAll()).trimmed();
}

class ProgramStart : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A program folder with no LOG/ in it: the program makes it for the
        // daily log.
        ASSERT_TRUE(home.isValid() && work.isValid());
    }
    QString ini() const { return home.filePath("qorlan.ini"); }
    void writeIni(const QByteArray& bytes) {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void writeServer(const QString& dsn, const QString& uid = QString()) {
        writeIni("[LIB-DATA]\r\nLIB_SERVER=S\r\n[S]\r\nDSN=" + dsn.toUtf8() + "\r\nUID=" + uid.toUtf8() + "\r\nPWD=\r\n");
    }

    QTemporaryDir home;
    QTemporaryDir work;
};

// One failure of each kind a start meets, as the program itself says it.
TEST_F(ProgramStart, AFailedStartSaysWhatFailedWhyWhatWasReadAndWhatToCheck) {
    const QString folder = QDir::toNativeSeparators(home.path() + "/");
    const QString fileRead = "连接配置文件：" + QDir::toNativeSeparators(ini()) + "（服务器 [S]）";
    const QString connectFailed = QStringLiteral("与数据库连接失败，启动失败！");
    const QString versionFailed = QStringLiteral("读取数据库的版本号（表 schema_version）失败，启动失败！");
    const QString marcFailed = QStringLiteral("读取书目记录的结构（表 marc_data）失败，启动失败！");
    const QString emptyDatabase = db().name() + "_empty";
    testsupport::RawConnection holder; // holds a lock for the time-out
    struct Case {
        const char* name;
        std::function<void()> arrange, undo;
        QString what, reason, detail, file, check;
        QString home; // another program folder ("" for the test's)
        QProcessEnvironment env;
    };
    QProcessEnvironment services;
    services.insert("PGSERVICEFILE", work.filePath("pg_service.conf"));
    {
        QFile f(work.filePath("pg_service.conf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[library]\nhost=/nonexistent\ndbname=library\n");
    }
    const QString missingFolder = home.path() + "/not-made";
    Case cases[] = {
        {"no qorlan.ini in the program folder", [] {}, [] {}, "找不到连接配置文件 qorlan.ini，启动失败！", {}, {},
         "连接配置文件：没有找到，程序文件夹 " + folder + "（启动参数 --home）中没有 qorlan.ini", "程序文件夹是否选对了", {}, {}},
        {"no program folder", [] {}, [] {}, "找不到连接配置文件 qorlan.ini，启动失败！", {}, {},
         "连接配置文件：没有找到，程序文件夹 " + QDir::toNativeSeparators(missingFolder + "/") + "（启动参数 --home）不存在",
         "程序文件夹是否选对了", missingFolder, {}},
        {"a connection file that is a pipe",
         [&] { ASSERT_TRUE(testsupport::plant(testsupport::Planted::Fifo, ini())); }, [&] { QFile::remove(ini()); },
         "连接配置文件 qorlan.ini 没有读取，启动失败！", {}, {},
         "连接配置文件：" + QDir::toNativeSeparators(ini()) + " 不是普通文件", "普通文件", {}, {}},
        {"no LIB_SERVER", [&] { writeIni("[LIB-DATA]\r\n[S]\r\nDSN=x\r\n"); }, [] {},
         "连接配置文件没有指定数据库服务器，启动失败！", "[LIB-DATA] 中没有 LIB_SERVER", {},
         "连接配置文件：" + QDir::toNativeSeparators(ini()), "LIB_SERVER", {}, {}},
        {"LIB_SERVER names no section", [&] { writeIni("[LIB-DATA]\r\nLIB_SERVER=NOWHERE\r\n[S]\r\nDSN=x\r\n"); },
         [] {}, "连接配置文件没有指定数据库服务器，启动失败！", "没有 LIB_SERVER 指定的服务器节 [NOWHERE]，或该节中没有 DSN", {},
         "（服务器 [NOWHERE]）", "LIB_SERVER", {}, {}},
        {"a connection string with a slip", [&] { writeServer("host=/nonexistent dbname"); }, [] {}, connectFailed,
         "连接串（DSN）的写法有误", "missing \"=\" after \"dbname\" in connection info string", fileRead,
         "DSN 的写法", {}, {}},
        {"a service name that does not exist", [&] { writeServer("no_such_service"); }, [] {}, connectFailed,
         "找不到 DSN 指定的服务名（pg_service.conf）", "definition of service \"no_such_service\" not found", fileRead,
         "pg_service.conf", {}, services},
        {"a misspelt database name", [&] { writeServer(db().conninfo() + "_gone"); }, [] {}, connectFailed,
         "数据库不存在", "database \"" + db().name() + "_gone\" does not exist", fileRead, "dbname", {}, {}},
        {"the desks' role without SELECT on schema_version",
         [&] {
             writeServer(db().conninfo(), "consign_desk");
             db().exec("revoke select on schema_version from consign_desk");
         },
         [&] { db().exec("grant select on schema_version to consign_desk"); }, versionFailed,
         "这个用户名没有读取这张表的权限", "permission denied for table schema_version", fileRead,
         "db/roles/desk_role.sql", {}, {}},
        // A database of another system: the first of the start's reads finds
        // no table of this one; a table in a schema the role may not use is
        // not found either, and one it may not read is refused.
        {"an empty database",
         [&] {
             db().execOnServer("create database " + emptyDatabase + " template template0");
             writeServer(db().serverConninfo(emptyDatabase));
         },
         [&] { db().execOnServer("drop database if exists " + emptyDatabase + " with (force)"); }, marcFailed,
         "数据库中没有这张表", "relation \"marc_data\" does not exist", fileRead, "本系统的数据库", {}, {}},
        {"the MARC tables in a schema the desks' role may not use",
         [&] {
             writeServer(db().conninfo(), "consign_desk");
             db().exec("create schema library; alter table marc_data set schema library; alter database " +
                       db().name() + " set search_path = library, public");
         },
         [&] {
             db().exec("alter database " + db().name() +
                       " reset search_path; alter table library.marc_data set schema public; drop schema library");
         },
         marcFailed, "数据库中没有这张表", "relation \"marc_data\" does not exist", fileRead, "USAGE", {}, {}},
        {"the desks' role without SELECT on marc_idx",
         [&] {
             writeServer(db().conninfo(), "consign_desk");
             db().exec("revoke select on marc_idx from consign_desk");
         },
         [&] { db().exec("grant select on marc_idx to consign_desk"); },
         QStringLiteral("读取书目索引的结构（表 marc_idx）失败，启动失败！"), "这个用户名没有读取这张表的权限",
         "permission denied for table marc_idx", fileRead, "db/roles/desk_role.sql", {}, {}},
        {"the version read timed out",
         [&] {
             writeServer(db().conninfo() + " options='-c statement_timeout=1500'");
             ASSERT_TRUE(holder.exec("begin; lock table schema_version in access exclusive mode"));
         },
         [&] { holder.exec("rollback"); }, versionFailed, "数据库服务器在规定的时间内没有做完这一步（语句超时）",
         "canceling statement due to statement timeout", fileRead, "statement_timeout", {}, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ini());
        c.arrange();
        const QString programHome = c.home.isEmpty() ? home.path() : c.home;
        const ProgramRun run = runProgram(programHome, work.path(), c.env);
        c.undo();
        EXPECT_EQ(run.status, kStartFailedStatus) << run.output.toStdString();
        ASSERT_EQ(run.boxes.size(), 1) << run.output.toStdString();
        const Box& box = run.boxes.first();
        EXPECT_EQ(box.title, strProgramTitle());
        const QStringList lines = box.text.split('\n');
        ASSERT_GE(lines.size(), 3) << box.text.toStdString();
        EXPECT_EQ(lines.first(), c.what) << box.text.toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(lines[1], "（" + c.reason + "）") << box.text.toStdString();
        }
        if (!c.detail.isEmpty()) {
            EXPECT_TRUE(lines[2].startsWith("详细信息：") && lines[2].contains(c.detail)) << box.text.toStdString();
        }
        // Without a program folder there is no log either: the box says so
        // last before what to check.
        const int fileLine = int(lines.size()) - (c.home.isEmpty() ? 2 : 3);
        EXPECT_TRUE(lines[fileLine].startsWith("连接配置文件：") && lines[fileLine].contains(c.file))
            << box.text.toStdString();
        if (!c.home.isEmpty()) {
            EXPECT_EQ(lines[lines.size() - 2], "日志没有写入：文件夹 " + QDir::toNativeSeparators(c.home + "/LOG") + " 不存在")
                << box.text.toStdString();
        }
        EXPECT_TRUE(lines.last().startsWith("请检查：") && lines.last().contains(c.check) &&
                    lines.last().contains(strStartHelpSection()))
            << box.text.toStdString();
        // The daily log had it before the box waited (no log without a folder).
        if (c.home.isEmpty()) {
            EXPECT_TRUE(box.log.contains(c.what)) << box.log.toStdString();
        }
    }
}

// A start that fails while its daily log cannot be written says so in its
// box, with the folder and the reason, and scripts/run then says that the
// log does not keep it and why, instead of pointing at a file that is not
// there; after a log that took the box's text it says where the log is.
TEST_F(ProgramStart, ALogNotWrittenIsSaidInTheBoxAndByTheRunScript) {
    using testsupport::LogRefusal;
    const QString log = QDir::toNativeSeparators(home.path() + "/LOG");
    const struct {
        const char* name;
        std::optional<LogRefusal> refusal;
        QString boxSays;    // the box's line of the log ("" for none)
        QString scriptSays; // what scripts/run says of the log
    } cases[] = {
        {"a log written", std::nullopt, {}, "keeps it"},
        {"LOG a file", LogRefusal::File, "日志没有写入：文件夹 " + log + " 不是文件夹（是文件、管道或设备）",
         log + " is no folder"},
        {"LOG a link", LogRefusal::Link, "日志没有写入：文件夹 " + log + " 是一个链接",
         log + " is a link, which the program does not write through"},
        {"LOG read-only", LogRefusal::ReadOnly, "日志没有写入：文件 " + log + "/", "this account may not write in " + log},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString day = QDate::currentDate().toString(Qt::ISODate);
        QFile::remove(home.filePath("LOG/" + day + "_Log.log")); // a folder others may not write takes no new file
        std::optional<testsupport::RefusedLog> refused;
        if (c.refusal) refused.emplace(home.path() + "/", *c.refusal);
        const bool refuses = refused && refused->refuses();
        const QString from = runScript(home.path(), "day_log_size " + day);
        const ProgramRun run = runProgram(home.path(), work.path(), {});
        ASSERT_EQ(run.status, kStartFailedStatus) << run.output.toStdString();
        ASSERT_EQ(run.boxes.size(), 1);
        const QStringList lines = run.boxes.first().text.split('\n');
        ASSERT_GE(lines.size(), 3);
        const QString said = runScript(home.path(), "say_failed_start " + day + " " + from);
        if (refuses) {
            EXPECT_TRUE(lines[lines.size() - 2].startsWith(c.boxSays)) << run.boxes.first().text.toStdString();
            EXPECT_TRUE(said.contains("does not keep it: " + c.scriptSays)) << said.toStdString();
            EXPECT_FALSE(said.contains("keeps it")) << said.toStdString();
        } else {
            EXPECT_FALSE(run.boxes.first().text.contains("日志没有写入")) << run.boxes.first().text.toStdString();
            EXPECT_TRUE(said.contains("the daily log " + log + "/" + day + "_Log.log keeps it")) << said.toStdString();
        }
    }
}

} // namespace
