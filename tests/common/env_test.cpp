// The connection file, the folder table, run-time values and the daily log.

#include "common/LoginState.h"
#include "common/basDB.h"
#include "common/basEnv.h"
#include "platform/text/CodePage.h"
#include "platform/text/FileServer.h"
#include "platform/text/FileSteps.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ForkedChildren.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/RefusedLog.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

namespace {

class Environment : public testsupport::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        saved = {g_strDBName, g_strDBUser, g_strDBPwd};
    }
    void TearDown() override {
        g_strDBName = saved[0];
        g_strDBUser = saved[1];
        g_strDBPwd = saved[2];
        LIB_SetProgramFolder(db().programFolder());
        intInitEnvironment();
        g_strDBName = saved[0];
        DatabaseTest::TearDown();
    }
    void writeIni(const QString& folder, const QString& text) {
        QFile f(folder + "/QORLAN.INI");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text::toGb18030(QString(text).replace("\n", "\r\n")));
    }
    QString logFile() { return g_strPath[4] + QDate::currentDate().toString("yyyy-MM-dd") + "_Log.log"; }
    QStringList saved;
    QTemporaryDir dir;
};

TEST_F(Environment, ConnectionValuesFromTheIniFile) {
    writeIni(dir.path(), "[LIB-DATA]\nLIB_SERVER = 总馆服务器\n"
                         "[总馆服务器]\nDRIVER=x\nDSN = service_name\nUID=libuser\nPWD=" +
                             strScramblePwd("s3cret/中文") + "\n[Other]\nDSN=wrong\n");
    LIB_SetProgramFolder(dir.path());
    EXPECT_EQ(intInitEnvironment(), 0);
    EXPECT_EQ(g_strDBName, "service_name");
    EXPECT_EQ(g_strDBUser, "libuser");
    EXPECT_EQ(g_strDBPwd, "s3cret/中文");
}

TEST_F(Environment, MissingFileGivesEmptyValuesAndAFullFolderTable) {
    LIB_SetProgramFolder(dir.path());
    EXPECT_EQ(intInitEnvironment(), 0);
    EXPECT_EQ(g_strDBName, "");
    EXPECT_EQ(g_strDBUser, "");
    const QString p = dir.path() + "/";
    const QString expected[11] = {p, p + "BIN/", p + "DOC/", p + "CFG/", p + "LOG/", p + "TMP/", p + "DAT/",
                                  p + "CFG/BM/BaseParam/", p + "CFG/BM/CardParam/", p + "CFG/BM/Template/",
                                  p + "CFG/BM/Z3950/"};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(g_strPath[i], expected[i]) << i;
    EXPECT_EQ(varGetSysInfo(13).toString(), p + "TMP/");
    EXPECT_EQ(varGetSysInfo(14).toString(), p + "CFG/");
    EXPECT_EQ(varGetSysInfo(10).toString(), p);
    EXPECT_EQ(varGetSysInfo(20).toString(), p + "CFG/BM/Z3950/");
    // The connection then fails.
    EXPECT_EQ(LIB_DB_Connect(), -1);
    EXPECT_EQ(g_intErrKind, 1001);
    EXPECT_EQ(g_strErrProc, "LIB_DB_Connect");
    intShowDBError();
    EXPECT_TRUE(dialogs.lastText().startsWith("与数据库连接失败，启动失败！\n")) << dialogs.lastText().toStdString();
    EXPECT_TRUE(dialogs.lastText().contains("\n详细信息：")) << dialogs.lastText().toStdString();
}

// Values past the 255 bytes of the old INI buffers are read whole: a
// connection string's last pair (its sslmode) and a long password.
TEST_F(Environment, LongValuesAreReadWhole) {
    const QString dsn = "host=" + QString(200, 'h') +
                        ".example hostaddr=127.0.0.1 port=5432 dbname=图书馆 "
                        "application_name=consign sslrootcert=/etc/ssl/branch/root.crt sslmode=verify-full";
    const QString plain300(300, 'p');
    writeIni(dir.path(), "[LIB-DATA]\nLIB_SERVER=" + QString(300, u'馆') + "\n[" + QString(300, u'馆') +
                             "]\nDSN=" + dsn + "\nUID=" + QString(300, 'u') +
                             "\nPWD=" + strScramblePwd(plain300) + "\n");
    LIB_SetProgramFolder(dir.path());
    ASSERT_EQ(intInitEnvironment(), 0);
    EXPECT_EQ(connectionFile().server, QString(300, u'馆'));
    EXPECT_GT(text::gbkLength(dsn), 255);
    EXPECT_EQ(g_strDBName, dsn);
    EXPECT_EQ(g_strDBUser, QString(300, 'u'));
    EXPECT_EQ(g_strDBPwd, plain300);
}

TEST_F(Environment, ScrambleRoundTripAndTheCommand) {
    for (const QString& s : {QString(""), QString("abc"), QString("密码 with blanks/and=signs"), QString(100, 'z')})
        EXPECT_EQ(strUnscramblePwd(strScramblePwd(s)), s);
    EXPECT_NE(strScramblePwd("abc"), "abc");
    EXPECT_EQ(strUnscramblePwd("plainpwd"), "plainpwd"); // not scrambled: taken as it is
    QProcess p;
    testsupport::endWithTest(p);
    p.start("python3", {qEnvironmentVariable("CONSIGN_SOURCE_DIR") + "/scripts/scramble-pwd", "密码/x"});
    ASSERT_TRUE(p.waitForFinished(testsupport::kEventWaitMs));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), strScramblePwd("密码/x"));
}

TEST_F(Environment, RunTimeValues) {
    db().pinClock("2023-07-08 09:10:11");
    EXPECT_EQ(varGetSysInfo(0).toString(), "2023-07-08 09:10:11");
    EXPECT_EQ(varGetSysInfo(1).toString(), "2023-07-08");
    EXPECT_EQ(varGetSysInfo(2).toString(), "09:10:11");
    EXPECT_EQ(varGetSysInfo(7).toString(), "2023");
    EXPECT_EQ(varGetSysInfo(8), QVariant(true));
    EXPECT_EQ(varGetSysInfo(6).toString(), "");
    EXPECT_EQ(varGetSysInfo(9).toString(), "");
    EXPECT_EQ(varGetSysInfo(21).toString(), "");
    // Asked anew each time.
    db().pinClock("2023-07-09 00:00:00");
    EXPECT_EQ(varGetSysInfo(1).toString(), "2023-07-09");
    g_strLocation.clear();
    g_strWkrNo.clear();
    g_strWkrPwd.clear();
    EXPECT_EQ(varGetSysInfo(3).toString(), "");
    EXPECT_EQ(varGetSysInfo(4).toString(), "");
    g_strLocation = "A01";
    g_strWkrNo = "0001";
    g_strWkrPwd = "PW";
    EXPECT_EQ(varGetSysInfo(3).toString(), "A01");
    EXPECT_EQ(varGetSysInfo(4).toString(), "0001");
    EXPECT_EQ(varGetSysInfo(5).toString(), "PW");
    g_strLocation.clear();
    g_strWkrNo.clear();
    g_strWkrPwd.clear();
}

TEST_F(Environment, DailyLogLinesInCallOrder) {
    QFile::remove(logFile());
    EXPECT_EQ(LIB_WriteLogFile("t", "第一行", 0), 0);
    EXPECT_EQ(LIB_WriteLogFile("t", "second", 0), 0);
    QFile f(logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QStringList lines = text::fromGb18030(bytes).split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], "");
    const QRegularExpression form("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2};第一行$");
    EXPECT_TRUE(form.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(";second"));
    EXPECT_TRUE(bytes.contains(text::toGb18030(QString("第一行"))));
    // Mode 1 rewrites the file.
    EXPECT_EQ(LIB_WriteLogFile("t", "only", 1), 0);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(f.readAll()).endsWith(";only\r\n"));
}

// Desks write the one day's log of the shared program folder at once, each
// line at the end the file has then: no line lands over another's, and
// none is lost. A line after the log was moved aside, or removed, makes it
// anew at its name.
TEST_F(Environment, DesksWritingTheDaysLogAtOnceLoseNoLine) {
    QFile::remove(logFile());
    constexpr int kLines = 300;
    testsupport::ForkedChildren desks(2, [](int desk) -> long {
        int failed = 0;
        for (int n = 0; n < kLines; ++n)
            failed += LIB_WriteLogFile("t", QStringLiteral("工作站%1 第%2行").arg(desk).arg(n), 0) != 0;
        return failed;
    });
    ASSERT_EQ(desks.started(), 2);
    for (const long failed : desks.results())
        EXPECT_EQ(failed, 0);
    const QStringList lines = text::fromGb18030(testsupport::readBytes(logFile())).split("\r\n");
    ASSERT_EQ(lines.size(), 2 * kLines + 1);
    for (int desk = 0; desk < 2; ++desk) {
        int next = 0;
        for (const QString& line : lines)
            if (line.endsWith(QStringLiteral(";工作站%1 第%2行").arg(desk).arg(next))) ++next;
        EXPECT_EQ(next, kLines) << "desk " << desk << "'s lines in order and whole";
    }

    const QString aside = logFile() + ".aside";
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "moved aside");
        ASSERT_EQ(LIB_WriteLogFile("t", "before", 0), 0);
        ASSERT_TRUE(removed ? QFile::remove(logFile()) : QFile::rename(logFile(), aside));
        ASSERT_EQ(LIB_WriteLogFile("t", "after", 0), 0);
        EXPECT_TRUE(testsupport::readBytes(logFile()).endsWith(";after\r\n"));
        EXPECT_FALSE(testsupport::readBytes(logFile()).contains("before"));
        QFile::remove(aside);
    }
}

// The day's log kept open from one line to the next is opened again once
// its bound passed where the share numbers its files by name (another
// computer's removal of it would not be seen there); on a disk that tells,
// it stays open.
TEST_F(Environment, AKeptLogIsOpenedAgainAfterItsBoundOnAShareThatNumbersFilesByName) {
    const struct {
        const char* what;
        bool byName;
        int keptOpenMs;
        int openings;
    } cases[] = {
        {"a local disk", false, 0, 1},
        {"by name, within the bound", true, 600000, 1},
        {"by name, past the bound", true, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(logFile()); // nothing kept: the first line opens it
        text::faults::setInodesByName(c.byName);
        text::FileServerBounds bounds;
        bounds.keptOpenMs = c.keptOpenMs;
        text::setFileServerBounds(bounds);
        int openings = 0;
        text::faults::setBeforeFileStep([&openings](text::faults::FileStep step) {
            openings += step == text::faults::FileStep::Open;
            return 0;
        });
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(LIB_WriteLogFile("t", QStringLiteral("第%1行").arg(n), 0), 0);
        text::faults::setBeforeFileStep(nullptr);
        text::faults::setInodesByName(false);
        text::setFileServerBounds(text::FileServerBounds());
        EXPECT_EQ(openings, c.openings);
        EXPECT_TRUE(testsupport::readBytes(logFile()).endsWith(text::toGb18030(QStringLiteral("第2行\r\n"))));
    }
}

TEST_F(Environment, LogFailuresBeepAndStayPendingWithoutAMessage) {
    EXPECT_EQ(LIB_WriteLogFile("t", "x", 2), -1);
    EXPECT_EQ(g_intErrKind, 1007);
    EXPECT_EQ(g_strErrProc, "LIB_WriteLogFile");
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    g_intErrKind = 0;
    LIB_SetProgramFolder(dir.path() + "/gone"); // no program folder: nothing is made
    intInitEnvironment();
    EXPECT_EQ(LIB_WriteLogFile("t", "x", 0), -1);
    EXPECT_EQ(g_intErrKind, 1007);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/gone"));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // A pending log failure turns the next report of a run-time error into ECM002.
    LIB_SetRunError(13, "Type mismatch");
    intShowDBError();
    EXPECT_EQ(dialogs.lastText(), "系统出错，请查看日志文件或与系统管理员联系！");
    EXPECT_EQ(g_intErrKind, 0);
}

// A program folder without LOG/ (one made by hand, or one whose LOG/ was
// removed while the program ran): the log's folder is made in it, and the
// day's log is written there.
TEST_F(Environment, TheDaysLogMakesItsFolderWhenItIsMissing) {
    LIB_SetProgramFolder(dir.path());
    intInitEnvironment();
    for (const char* line : {"第一行", "after LOG/ went away"}) {
        SCOPED_TRACE(line);
        ASSERT_FALSE(QFileInfo::exists(dir.path() + "/LOG"));
        EXPECT_EQ(LIB_WriteLogFile("t", line, 0), 0) << g_strErrText.toStdString();
        const QFileInfo folder(dir.path() + "/LOG");
        EXPECT_TRUE(folder.isDir() && !folder.isSymLink());
        EXPECT_TRUE(text::fromGb18030(testsupport::readBytes(logFile())).endsWith(QString(line) + "\r\n"));
        ASSERT_TRUE(QDir(dir.path() + "/LOG").removeRecursively());
    }
}

TEST_F(Environment, LogLineThatCannotBeWrittenOutFails) {
    // Today's log file on a full disk: opening works, writing the line does not.
    QDir(dir.path()).mkpath("LOG");
    LIB_SetProgramFolder(dir.path());
    intInitEnvironment();
    testsupport::writeBytes(logFile(), "earlier\r\n");
    int result = 0;
    {
        const testsupport::FileSizeLimit full(9);
        result = LIB_WriteLogFile("t", "x", 0);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_intErrKind, 1007);
    EXPECT_EQ(dialogs.beeps, 1);
    EXPECT_EQ(testsupport::readBytes(logFile()), "earlier\r\n");
}

// Others may plant anything at the log's name in the shared program folder:
// nothing is written there or through it, the call comes back at once, and
// the pending error names the file.
TEST_F(Environment, TheDaysLogIsWrittenOnlyToARegularFile) {
    using testsupport::Planted;
    QDir(dir.path()).mkpath("LOG");
    LIB_SetProgramFolder(dir.path());
    intInitEnvironment();
    const QString target = dir.path() + "/elsewhere.txt";
    for (const Planted kind : {Planted::Fifo, Planted::LinkToFile, Planted::Folder}) {
        SCOPED_TRACE(testsupport::plantedName(kind));
        ASSERT_TRUE(testsupport::plant(kind, logFile(), target, "elsewhere"));
        for (const int mode : {0, 1}) {
            g_intErrKind = 0;
            int result = 0;
            EXPECT_TRUE(
                testsupport::returnsByItself(logFile(), [&] { result = LIB_WriteLogFile("t", "line", mode); }));
            EXPECT_EQ(result, -1);
            EXPECT_EQ(g_intErrKind, 1007);
            EXPECT_TRUE(g_strErrText.contains(logFile())) << g_strErrText.toStdString();
        }
        if (kind == Planted::LinkToFile) {
            EXPECT_EQ(testsupport::readBytes(target), "elsewhere");
        }
        QFile::remove(logFile());
        QDir().rmdir(logFile());
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A log file with another name besides (a hard link planted in LOG/ on a
// system that lets one link another's file) is not appended to: the line
// would land in the other file. A LOG folder exchanged for a link is not
// written through either. Each time the pending error names what it met.
TEST_F(Environment, TheDaysLogIsNoHardLinkAndItsFolderNoLink) {
    QDir(dir.path()).mkpath("LOG");
    LIB_SetProgramFolder(dir.path());
    intInitEnvironment();
    const QString other = dir.path() + "/other.txt";
    testsupport::writeBytes(other, "the other file\r\n");
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(logFile()).constData()), 0);
    for (const int mode : {0, 1}) {
        g_intErrKind = 0;
        EXPECT_EQ(LIB_WriteLogFile("t", "line", mode), -1);
        EXPECT_EQ(g_intErrKind, 1007);
        EXPECT_TRUE(g_strErrText.contains(logFile()) && g_strErrText.contains(QStringLiteral("硬链接")))
            << g_strErrText.toStdString();
    }
    EXPECT_EQ(testsupport::readBytes(other), "the other file\r\n");
    ASSERT_TRUE(QFile::remove(logFile()));

    const QString away = dir.path() + "/away";
    QDir(dir.path()).mkpath("away");
    ASSERT_TRUE(QDir(dir.path() + "/LOG").removeRecursively());
    ASSERT_TRUE(QFile::link(away, dir.path() + "/LOG"));
    g_intErrKind = 0;
    EXPECT_EQ(LIB_WriteLogFile("t", "line", 0), -1);
    EXPECT_EQ(g_intErrKind, 1007);
    EXPECT_TRUE(g_strErrText.contains(QStringLiteral("文件夹 %1/LOG 是一个链接").arg(dir.path())))
        << g_strErrText.toStdString();
    EXPECT_TRUE(QDir(away).isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A day's log that cannot be written is known, with the folder or the file
// and the reason in Chinese: tried at the start (nothing written), and kept
// from the last line that did not reach it, for the start to say; a log
// written again clears it.
TEST_F(Environment, ALogThatCannotBeWrittenIsKnownWithItsFolderAndWhy) {
    using testsupport::LogRefusal;
    const QString folder = dir.path() + "/LOG";
    QDir(dir.path()).mkpath("LOG");
    LIB_SetProgramFolder(dir.path());
    intInitEnvironment();
    const struct {
        const char* name;
        std::function<std::unique_ptr<testsupport::RefusedLog>()> refuse;
        QString said; // "" when the log is written
    } cases[] = {
        {"LOG a link", [&] { return std::make_unique<testsupport::RefusedLog>(dir.path() + "/", LogRefusal::Link); },
         QStringLiteral("文件夹 %1 是一个链接").arg(folder)},
        {"LOG a file", [&] { return std::make_unique<testsupport::RefusedLog>(dir.path() + "/", LogRefusal::File); },
         QStringLiteral("文件夹 %1 不是文件夹（是文件、管道或设备）").arg(folder)},
        // Root may write a read-only folder: its log is written.
        {"LOG read-only",
         [&] { return std::make_unique<testsupport::RefusedLog>(dir.path() + "/", LogRefusal::ReadOnly); },
         ::geteuid() == 0 ? QString() : QStringLiteral("文件 %1 没有访问的权限").arg(logFile())},
        {"a read-only disk",
         [] {
             text::faults::setBeforeFileStep(
                 [](text::faults::FileStep step) { return step == text::faults::FileStep::Open ? EROFS : 0; });
             return std::unique_ptr<testsupport::RefusedLog>();
         },
         QStringLiteral("文件 %1 不能读写：磁盘是只读的").arg(logFile())},
        // A full disk opens the log and then takes nothing.
        {"a full disk", [&] { return std::make_unique<testsupport::RefusedLog>(dir.path() + "/", LogRefusal::Full); },
         QStringLiteral("文件 %1 不能读写：磁盘已满").arg(logFile())},
    };
    // Nothing kept yet: what a line not written keeps is told apart from
    // what the start's own try keeps.
    ASSERT_EQ(LIB_WriteLogFile("t", "line", 0), 0);
    ASSERT_EQ(strLastDayLogFault(), QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(logFile());
        {
            const auto refused = c.refuse();
            EXPECT_EQ(LIB_WriteLogFile("t", "line", 0), c.said.isEmpty() ? 0 : -1);
            EXPECT_EQ(strLastDayLogFault(), c.said);
            if (!c.said.isEmpty()) {
                EXPECT_EQ(g_strErrText, c.said + "，日志没有写入");
            }
            EXPECT_EQ(strDayLogFault(), c.said);
            EXPECT_EQ(strLastDayLogFault(), c.said);
            text::faults::setBeforeFileStep(nullptr);
        }
        // Mended: the next line reaches the log, and nothing is said of it.
        EXPECT_EQ(LIB_WriteLogFile("t", "line", 0), 0);
        EXPECT_EQ(strLastDayLogFault(), QString());
        EXPECT_EQ(strDayLogFault(), QString());
        EXPECT_EQ(strDayLogFaultLine(c.said), c.said.isEmpty() ? QString() : "日志没有写入：" + c.said);
    }
    // Without a program folder there is no log either.
    LIB_SetProgramFolder(dir.path() + "/gone");
    intInitEnvironment();
    EXPECT_EQ(strDayLogFault(), QStringLiteral("文件夹 %1/gone/LOG 不存在").arg(dir.path()));
}

// The day's log checked while a step runs: the step's first check of it
// takes what that check found (made on another thread), once; a check of a
// log folder set anew since is made again; one never taken has ended with
// its object.
TEST_F(Environment, TheDaysLogCheckedAheadIsTakenOnceByTheStep) {
    QDir(dir.path()).mkpath("LOG");
    LIB_SetProgramFolder(dir.path());
    intInitEnvironment();
    std::atomic<int> checks{0};
    std::atomic<bool> full{true};
    text::faults::setBeforeFileStep([&](text::faults::FileStep step) {
        if (step != text::faults::FileStep::Write) return 0;
        ++checks;
        return full ? ENOSPC : 0;
    });
    const QString fullText = QStringLiteral("文件 %1 不能读写：磁盘已满").arg(logFile());
    {
        const DayLogCheckAhead ahead;
        // Checked while the step goes on: the disk then full, room made since.
        ASSERT_TRUE(testsupport::waitUntil([&] { return checks == 1; }));
        full = false;
        EXPECT_EQ(strDayLogFault(), fullText);
        EXPECT_EQ(strLastDayLogFault(), fullText);
        EXPECT_EQ(checks.load(), 1);
        // Taken once: the next check is the step's own.
        EXPECT_EQ(strDayLogFault(), QString());
        EXPECT_EQ(checks.load(), 2);
    }
    {
        const DayLogCheckAhead ahead;
        LIB_SetProgramFolder(dir.path() + "/gone");
        intInitEnvironment();
        EXPECT_EQ(strDayLogFault(), QStringLiteral("文件夹 %1/gone/LOG 不存在").arg(dir.path()));
        LIB_SetProgramFolder(dir.path());
        intInitEnvironment();
    }
    checks = 0;
    { const DayLogCheckAhead untaken; }
    EXPECT_EQ(checks.load(), 1);
    text::faults::setBeforeFileStep(nullptr);
}

// A log that stops taking lines is told once, not at every line it refuses,
// from whichever thread met it; told again when it takes lines again, and
// when it stops again later in the day.
TEST_F(Environment, ALogThatStopsTakingLinesIsToldOnceNotAtEveryLine) {
    QDir(dir.path()).mkpath("LOG");
    LIB_SetProgramFolder(dir.path());
    intInitEnvironment();
    ASSERT_EQ(LIB_WriteLogFile("t", "line", 0), 0);
    std::atomic<int> told{0};
    struct Unhook {
        ~Unhook() { LIB_OnDayLogFaultChange(nullptr); }
    } unhook;
    LIB_OnDayLogFaultChange([&told] { ++told; });
    std::optional<testsupport::RefusedLog> disk;
    const auto fill = [&] { disk.emplace(dir.path() + "/", testsupport::LogRefusal::Full); };
    const QString full = QStringLiteral("文件 %1 不能读写：磁盘已满").arg(logFile());
    fill();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LIB_WriteLogKeepingError("t", "line"), -1);
    std::thread other([] { LIB_WriteLogLines({"from another thread"}); });
    other.join();
    EXPECT_EQ(strDayLogFault(), full);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(strLastDayLogFault(), full);

    disk.reset();
    EXPECT_EQ(LIB_WriteLogKeepingError("t", "line"), 0);
    EXPECT_EQ(LIB_WriteLogKeepingError("t", "line"), 0);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(strLastDayLogFault(), QString());

    fill();
    EXPECT_EQ(LIB_WriteLogKeepingError("t", "line"), -1);
    EXPECT_EQ(LIB_WriteLogKeepingError("t", "line"), -1);
    EXPECT_EQ(told, 3);
    disk.reset();
    LIB_OnDayLogFaultChange(nullptr);
    EXPECT_EQ(LIB_WriteLogKeepingError("t", "line"), 0);
    EXPECT_EQ(told, 3);
}

// A connection file that is a FIFO holds nothing up: its values are empty,
// and the day's log says which file was not read.
TEST_F(Environment, AConnectionFileThatIsNoRegularFileIsNamedInTheLog) {
    QDir(dir.path()).mkpath("LOG");
    const QString ini = dir.path() + "/qorlan.ini";
    ASSERT_TRUE(testsupport::plant(testsupport::Planted::Fifo, ini));
    LIB_SetProgramFolder(dir.path());
    int result = -1;
    EXPECT_TRUE(testsupport::returnsByItself(ini, [&] { result = intInitEnvironment(); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_strDBName, "");
    QCoreApplication::processEvents(); // the log line of a reading thread is written on the program's
    QFile log(logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = text::fromGb18030(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("文件 %1 不是普通文件").arg(ini))) << text.toStdString();
}

} // namespace
