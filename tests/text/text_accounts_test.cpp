// The shared folder of a library whose desks log in with accounts of their
// own, all in the desks' group the folder is given to (group-writable,
// setgid): what a desk of one account makes there (a lock file, a saved
// file, a line of a log, a folder) a desk of the other may write, whatever
// the first desk's umask; so a lock the first account left (its desk killed
// while it held it; paused or cut off: text_share_test, whose two desks are
// these accounts) is taken over at its bound by the other account exactly as
// by one of its own, the holder's temporary files removed first; and where the folder does not let it (a lock file another
// account's alone in a sticky folder, or one it may not even read), the desk
// says which lock file, whose, and what to do. The desks run as accounts no
// account of this computer uses: only root can be one, any other account
// skips.
#include "platform/text/AnsiFile.h"
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"
#include "platform/text/IniFile.h"
#include "platform/text/SharedFolder.h"
#include "tests/support/DeskAccounts.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ForkedChildren.h"
#include "tests/support/TempFolders.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace text;
using testsupport::AsAccount;
using testsupport::modeOf;

namespace {

QStringList listedIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList g_notes;
void noteInTest(const QString& message) {
    g_notes << message;
}

} // namespace

// The program folder of the test's own, given to the desks' group, with the
// usual umask (the group's write right taken away) while a test runs.
class DesksOfTwoAccounts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!accounts_.available()) GTEST_SKIP() << accounts_.why().toStdString();
        ASSERT_TRUE(root_->isValid());
        umask_ = ::umask(022);
        saved_ = programFolder();
        ASSERT_TRUE(QDir().mkpath(in("CFG")));
        ASSERT_TRUE(accounts_.share(root_->path()) && accounts_.share(in("CFG")));
        setProgramFolder(root_->path());
    }
    void TearDown() override {
        if (!accounts_.available()) return;
        faults::setBeforeFileStep(nullptr);
        faults::setFlocksApart(false);
        faults::setComputerName(QByteArray());
        setFileFaultReporter(nullptr);
        setFileServerBounds(FileServerBounds());
        EXPECT_TRUE(testsupport::pollUntil([] { return fileCallsGivenUp() == 0; }));
        setProgramFolder(saved_);
        ::umask(umask_);
    }
    QString in(const QString& relative) const { return root_->path() + u'/' + relative; }

    // Desk 0 (named `computer`) holds the lock of `ini` while it writes a key
    // into it, its temporary file written, and is killed there.
    void killHolderMidSave(const QString& ini, const QByteArray& computer) {
        testsupport::ForkedChildren holder(1, [&](int, testsupport::ForkedChildren::Rounds& rounds) -> long {
            if (!accounts_.become(0)) return -1;
            faults::setComputerName(computer);
            faults::setBeforeFileStep([&rounds](faults::FileStep step) {
                if (step != faults::FileStep::Sync) return 0;
                rounds.done();
                for (;;)
                    ::pause();
            });
            writePrivateProfileString("S", "holder", "1", ini);
            return -2;
        });
        ASSERT_TRUE(holder.round());
        holder.kill(0);
    }

    const testsupport::DeskAccounts accounts_;
    std::unique_ptr<testsupport::HeldTemporaryDir> root_ =
        testsupport::cheapFolder(QStringLiteral("accounts"));
    QString saved_;
    mode_t umask_ = 022;
};

// Desk 0 makes, in folders of three kinds, a lock file (held), a file saved,
// a private file, a log line and a folder on the way to a file. In the
// desks' setgid folder, and in one of the group without setgid, each is the
// group's and the group may write it (search a folder), though the umask
// took that away; a private file stays the desk's. A folder the group may
// not write gives the group nothing.
TEST_F(DesksOfTwoAccounts, WhatADeskMakesTheGroupMayWrite) {
    const QString own = in("own");
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_EQ(::chown(QFile::encodeName(own).constData(), accounts_.uid(0), accounts_.ownGroup(0)), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(in("plain")));
    ASSERT_TRUE(accounts_.share(in("plain"), 0775));
    const struct {
        const char* folder;
        mode_t file, made; // a file's and a folder's rights as made
        gid_t group;
    } cases[] = {
        {"CFG", 0664, 02775, accounts_.group()},
        {"plain", 0664, 0775, accounts_.group()},
        {"own", 0644, 0755, accounts_.ownGroup(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = in(QString::fromLatin1(c.folder));
        testsupport::ForkedChildren desk(1, [&](int) -> long {
            if (!accounts_.become(0)) return -1;
            const FileLock lock(lockFileFor(folder + "/LT.ini"));
            const long lockMode = modeOf(folder + "/LT.ini.lock");
            const bool made = lock.locked() && saveWholeFile(folder + "/LT.ini", "[S]\r\n") &&
                              saveWholeFile(folder + "/own.ini", "x", nullptr, true) &&
                              makeFolders(folder + "/BM/sub") &&
                              saveWholeFile(folder + "/BM/sub/t.txt", "t") &&
                              writeAnsiFile(folder + "/day.log", "line\n", WriteMode::Append);
            return made ? lockMode : -2;
        });
        EXPECT_EQ(desk.results(), std::vector<long>{long(c.file)}) << "the lock file's rights while held";
        for (const char* file : {"LT.ini", "BM/sub/t.txt", "day.log"}) {
            EXPECT_EQ(modeOf(folder + '/' + file), c.file) << file;
            EXPECT_EQ(testsupport::groupOf(folder + '/' + file), c.group) << file;
        }
        EXPECT_EQ(modeOf(folder + "/own.ini"), 0600u);
        for (const char* made : {"BM", "BM/sub"}) {
            EXPECT_EQ(modeOf(folder + '/' + made), c.made) << made;
            EXPECT_EQ(testsupport::groupOf(folder + '/' + made), c.group) << made;
        }
    }
}

// A desk of account 0 killed while it holds an INI file's lock, its
// temporary file written: a desk of account 1 takes the lock over at its
// bound (at once from a process of this computer known to have ended, once
// it stood unchanged past the stale bound from another computer's, which
// the day's log notes), removes the holder's temporary file and saves.
TEST_F(DesksOfTwoAccounts, AKilledHoldersLockIsTakenOverByTheOtherAccount) {
    FileServerBounds b;
    b.lockStaleMs = 1500;
    setFileServerBounds(b);
    int n = 0;
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "the holder of another computer" : "the holder of this computer");
        const QString name = QStringLiteral("K%1.ini").arg(n++), ini = in("CFG/" + name);
        ASSERT_TRUE(saveWholeFile(ini, "[S]\r\nold=1\r\n"));
        killHolderMidSave(ini, elsewhere ? "desk-a" : "");
        ASSERT_EQ(listedIn(in("CFG")).filter(name).size(), 3)
            << "the file, its lock and the holder's temporary file";
        g_notes.clear();
        setFileFaultReporter(&noteInTest);
        faults::setComputerName(elsewhere ? "desk-b" : "");
        QString error;
        bool saved = false;
        {
            const AsAccount desk1(accounts_, 1);
            ASSERT_TRUE(desk1.ok());
            saved = writePrivateProfileString("S", "taker", "1", ini, &error);
        }
        EXPECT_TRUE(saved) << error.toStdString();
        setFileFaultReporter(nullptr);
        EXPECT_EQ(getPrivateProfileString("S", "taker", "", ini), "1");
        EXPECT_EQ(getPrivateProfileString("S", "old", "", ini), "1");
        EXPECT_EQ(getPrivateProfileString("S", "holder", "", ini), "");
        EXPECT_EQ(listedIn(in("CFG")).filter(name), QStringList{name})
            << "the holder's temporary file removed";
        EXPECT_EQ(g_notes.filter(u"接管了锁文件"_qs).size(), elsewhere ? 1 : 0)
            << g_notes.join('\n').toStdString();
    }
}

// A lock file account 0 left without the group's write right (as a program
// of before made it): a desk of account 1 takes it over all the same where
// the folder lets it replace the file (a file of its own renamed over it);
// in a sticky folder, which does not, and where it may not even read the
// file, it says which lock file, whose, and what to do, and saves nothing.
TEST_F(DesksOfTwoAccounts, ALockFileTheOtherAccountCannotTakeOverIsSaid) {
    FileServerBounds b;
    b.lockStaleMs = 300;
    setFileServerBounds(b);
    const struct {
        const char* what;
        mode_t folder, lockFile;
        const char* said; // "" taken over
    } cases[] = {
        {"its folder lets another's file be replaced", 02775, 0644, ""},
        {"a sticky folder", 03775, 0644, "不让本账户写入，它所在的文件夹也不让本账户替换它"},
        {"a lock file it may not read", 02775, 0600, "不让本账户读取"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(accounts_.share(in("CFG"), c.folder));
        const QString name = QStringLiteral("R%1.ini").arg(n++), ini = in("CFG/" + name);
        const QString lockPath = lockFileFor(ini);
        ASSERT_TRUE(saveWholeFile(ini, "[S]\r\nold=1\r\n"));
        killHolderMidSave(ini, "desk-a");
        ASSERT_EQ(::chmod(QFile::encodeName(lockPath).constData(), c.lockFile), 0);
        const QByteArray left = testsupport::readBytes(lockPath);
        faults::setComputerName("desk-b");
        bool locked = false, saved = false;
        QString failure;
        {
            const AsAccount desk1(accounts_, 1);
            ASSERT_TRUE(desk1.ok());
            // Waits past the stale bound (more than twice it).
            const FileLock lock(lockPath, 1500);
            locked = lock.locked();
            failure = lock.failure();
            EXPECT_FALSE(lock.busy());
            saved = locked && saveWholeFile(ini, "[S]\r\ntaker=1\r\n");
        }
        EXPECT_EQ(locked, *c.said == 0) << failure.toStdString();
        if (*c.said) {
            for (const QString& part :
                 {QString::fromUtf8(c.said), u"编号为 %1 的账户"_qs.arg(accounts_.uid(0)), u"请系统管理员"_qs,
                  u"删除锁文件 "_qs + QDir::toNativeSeparators(lockPath), u"setgid"_qs})
                EXPECT_TRUE(failure.contains(part)) << part.toStdString() << " in " << failure.toStdString();
            EXPECT_EQ(testsupport::readBytes(lockPath), left);
            EXPECT_EQ(getPrivateProfileString("S", "old", "", ini), "1");
        } else {
            EXPECT_TRUE(saved);
            EXPECT_EQ(getPrivateProfileString("S", "taker", "", ini), "1");
            EXPECT_FALSE(QFile::exists(lockPath));
        }
        QFile::remove(lockPath);
        faults::setComputerName(QByteArray());
    }
}
