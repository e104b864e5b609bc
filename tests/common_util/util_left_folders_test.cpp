// A test program stopped half-way (Ctrl+C, a kill) leaves its temporary
// folders behind, a print server's spool and socket among them; the next test
// program removes them at its start, and leaves alone those of a program
// still running and folders that are none of the tests'.

#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolders.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The program stopped half-way: it makes its folders (its own temporary
// folder with a spool folder and a listening socket in it, and a marked
// folder of its own beside), says where, and waits until it is stopped.
// Runs only as the child of the test below (hence disabled).
TEST(LeftFolders, DISABLED_HelperHoldsItsFoldersUntilStopped) {
    if (qEnvironmentVariableIsEmpty("LEFT_FOLDERS_HELPER")) GTEST_SKIP() << "run by LeftFolders tests only";
    const QString own = QDir::tempPath();
    ASSERT_TRUE(QDir(own).mkpath("spool/d00001"));
    const QByteArray socketPath = QFile::encodeName(own + "/print.sock");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(s, 1), 0);
    const testsupport::HeldTemporaryDir beside(qEnvironmentVariable("LEFT_FOLDERS_BASE") + "/private-XXXXXX");
    ASSERT_TRUE(beside.isValid());
    std::cout << "ready " << own.toStdString() << ' ' << beside.path().toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line); // until stopped
}

struct Helper {
    QProcess process;
    QString own;    // its temporary folder
    QString beside; // its marked folder beside
};

// This program again, as a test run with `filter`, working under `base`.
void startRun(QProcess& process, const QString& base, const QString& filter) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", base);
    env.insert("LEFT_FOLDERS_BASE", base);
    env.insert("LEFT_FOLDERS_HELPER", "1");
    // Built with the address sanitizer: what the font library of a fresh
    // process keeps at its end is no leak of the runs looked at here.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    process.setProcessEnvironment(env);
    testsupport::endWithTest(process);
    process.start(QCoreApplication::applicationFilePath(), {"--gtest_also_run_disabled_tests", "--gtest_filter=" + filter});
}

TEST(LeftFolders, AStoppedTestsFoldersGoAtTheNextRunAndNoOthers) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Not the tests': a folder named as theirs without a mark (an older
    // run's, another program's).
    ASSERT_TRUE(QDir(base.path()).mkpath("test_other-AbC123/kept"));

    for (const int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal == SIGINT ? "Ctrl+C" : "killed");
        Helper helper;
        startRun(helper.process, base.path(), "LeftFolders.DISABLED_HelperHoldsItsFoldersUntilStopped");
        QString output;
        QStringList ready;
        ASSERT_TRUE(testsupport::pollUntil([&] {
            helper.process.waitForReadyRead(100);
            output += QString::fromUtf8(helper.process.readAll());
            for (const QString& line : output.split('\n'))
                if (line.startsWith("ready ")) ready = line.trimmed().split(' ');
            return !ready.isEmpty() || helper.process.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(ready.size(), 3) << output.toStdString();
        helper.own = ready[1];
        helper.beside = ready[2];
        EXPECT_EQ(QFileInfo(helper.own).path(), base.path());
        EXPECT_TRUE(QFileInfo(helper.own).fileName().startsWith("test_common_util-"));
        EXPECT_TRUE(QFileInfo::exists(helper.own + "/print.sock"));

        // While it runs, a sweep leaves its folders alone.
        EXPECT_EQ(testsupport::removeLeftFolders(base.path()), QStringList());
        ASSERT_EQ(::kill(helper.process.processId(), signal), 0);
        ASSERT_TRUE(testsupport::waitForExit(helper.process, QDeadlineTimer(testsupport::kEventWaitMs)));
        EXPECT_EQ(helper.process.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(QFileInfo::exists(helper.own + "/spool/d00001")); // left behind

        // The next run: a test program that runs nothing removes them, and
        // its own folder at its end.
        QProcess next;
        next.setProcessChannelMode(QProcess::MergedChannels);
        startRun(next, base.path(), "NoSuchTest.None");
        ASSERT_TRUE(testsupport::waitForExit(next, QDeadlineTimer(testsupport::kEventWaitMs)));
        EXPECT_EQ(next.exitCode(), 0) << next.readAll().toStdString();
        QStringList left = QDir(base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        EXPECT_EQ(left, QStringList{"test_other-AbC123"});
    }
}

} // namespace
