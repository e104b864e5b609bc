// The program folder on a real SFTP mount, as a library sets one up: a file
// system in user space over an SSH server (here a private one on 127.0.0.1,
// with a host key and a key for the account of the test's own), one mount
// per desk. Such a share numbers its files by name: a lock file made under
// its own name and linked at the lock's shows one inode through its
// descriptor and another through its name. A lock let go leaves no file
// there, and two desks on two mounts, of one computer or of two, take turns
// and are never inside together; a read sees what the server holds now,
// though the mount keeps what it read before. Where the test can be other
// accounts (as root), each mount is a desk account's of its own on the
// server, both in the desks' group the share is given to. Skipped, with the
// reason, where the SSH server, the mount program or the machine's FUSE
// device is missing or refused.
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"
#include "platform/text/IniFile.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ForkedChildren.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HeldFileStep.h"
#include "tests/support/LockHolderStops.h"
#include "tests/support/SftpShare.h"
#include "tests/support/TakingTurns.h"
#include "tests/support/Waits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

using namespace text;
using testsupport::readBytes;

namespace {

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

class OnAnSftpMount : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = programFolder();
        share_ = std::make_unique<testsupport::SftpShare>(2, mountOptions(), &accounts_);
        if (!share_->why().isEmpty()) GTEST_SKIP() << share_->why().toStdString();
        RecordProperty("accounts",
                       share_->accounts().available() ? "two" : share_->accounts().why().toStdString());
        ASSERT_TRUE(share_->makeShared("CFG"));
        setProgramFolder(share_->mountOf(0));
    }
    void TearDown() override {
        letKeptLocksGo();
        setProgramFolder(saved_);
        faults::setBeforeFileStep(nullptr);
        setFileServerBounds(FileServerBounds());
        faults::setComputerName(QByteArray());
        faults::setDirectReadsRefused(false);
        share_.reset();
    }
    virtual QString mountOptions() const { return QString(); }
    // A file of the program folder, as the desk on mount `m` names it.
    QString on(int m, const QString& relative) const { return share_->mountOf(m) + u'/' + relative; }
    QString onServer(const QString& relative) const { return share_->server() + u'/' + relative; }
    // A file another computer puts on the server, which the desks' group
    // may write (as the program makes its files).
    void writeShared(const QString& relative, const QByteArray& bytes) const {
        testsupport::writeBytes(onServer(relative), bytes);
        ::chmod(QFile::encodeName(onServer(relative)).constData(), 0664);
    }

    const testsupport::DeskAccounts accounts_;
    std::unique_ptr<testsupport::SftpShare> share_;
    QString saved_;
};

// The mount numbers its files by name (a file made at one name and linked
// at another shows another inode through its descriptor than through its
// name, as a lock file does); a lock let go, and an INI write, leave no lock
// file (nor any other) behind on the server.
TEST_F(OnAnSftpMount, ALockLetGoLeavesNoFile) {
    const QByteArray made = QFile::encodeName(on(0, "CFG/.made")),
                     linked = QFile::encodeName(on(0, "CFG/linked"));
    const int fd = ::open(made.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::link(made.constData(), linked.constData()), 0);
    ::unlink(made.constData());
    struct stat held {
    }, byName{};
    ASSERT_EQ(::fstat(fd, &held), 0);
    ASSERT_EQ(::stat(linked.constData(), &byName), 0);
    ::close(fd);
    ::unlink(linked.constData());
    EXPECT_NE(held.st_ino, byName.st_ino) << "the mount numbers its files by name";
    // (A file removed while open stands under a hidden name until closed.)
    const auto leftOnServer = [&](const QStringList& expected) {
        return testsupport::pollUntil([&] { return entriesOf(onServer("CFG")) == expected; });
    };
    ASSERT_TRUE(leftOnServer({}));

    const QString ini = on(0, "CFG/LT.ini");
    {
        const FileLock lock(lockFileFor(ini));
        ASSERT_TRUE(lock.locked()) << lock.failure().toStdString();
        EXPECT_TRUE(entriesOf(onServer("CFG")).contains("LT.ini.lock"));
    }
    EXPECT_TRUE(leftOnServer({})) << entriesOf(onServer("CFG")).join(' ').toStdString();
    QString error;
    ASSERT_TRUE(writePrivateProfileString("S", "K", "V", ini, &error)) << error.toStdString();
    EXPECT_TRUE(leftOnServer({"LT.ini"})) << entriesOf(onServer("CFG")).join(' ').toStdString();
    EXPECT_EQ(getPrivateProfileString("S", "K", "", ini), "V");
}

// Two desks, each on its own mount (neither sees the other's flock), of one
// computer and of two: every taking finds the other inside or not, never
// both; each gets in once the other let go (a desk of another computer
// too: no taking waits out the 30 seconds of a lock left standing); every
// count and every key not refused is there, and nothing else is left.
TEST_F(OnAnSftpMount, TwoDesksOnTwoMountsTakeTurns) {
    for (const bool twoComputers : {false, true}) {
        SCOPED_TRACE(twoComputers ? "two computers" : "one computer");
        const QString marker = onServer("inside");
        writeShared("CFG/counter", "0");
        QFile::remove(onServer("CFG/LT.ini"));
        const testsupport::TakingTurns turns{marker, 30, 10};
        testsupport::ForkedChildren desks(2, [&](int desk) -> long {
            setProgramFolder(share_->mountOf(desk));
            if (twoComputers && desk == 1) faults::setComputerName("desk-b");
            return turns.run(desk, on(desk, "CFG/counter"), on(desk, "CFG/LT.ini"));
        });
        ASSERT_EQ(desks.started(), 2);
        // Refused only on a machine loaded far past its cores.
        const long refused = turns.expectTurnsKept(desks.results(), onServer("CFG/counter"), onServer("CFG/LT.ini"));
        RecordProperty("refused", int(refused));
        EXPECT_LT(refused, turns.takings);
        EXPECT_TRUE(testsupport::pollUntil([&] {
            return entriesOf(onServer("CFG")) == QStringList{"LT.ini", "counter"};
        })) << entriesOf(onServer("CFG")).join(' ').toStdString();
    }
}

// Two desks on two mounts add to one file opened with O_APPEND, turn about,
// each mount's kernel knowing only the size it saw last: every addition
// lands at the end the server holds, none over another's, and once a second
// descriptor of the file is closed the server has answered the write (the
// day's log is written so on such a share).
TEST_F(OnAnSftpMount, AdditionsLandAtTheEndTheServerHolds) {
    writeShared("CFG/day.log", "");
    int fds[2];
    for (int m = 0; m < 2; ++m) {
        fds[m] = ::open(QFile::encodeName(on(m, "CFG/day.log")).constData(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_GE(fds[m], 0) << m;
        EXPECT_TRUE(appendsAtServersEnd(fds[m]));
    }
    QByteArray expected;
    for (int n = 0; n < 20; ++n)
        for (int m = 0; m < 2; ++m) {
            const QByteArray line = QByteArray::number(m) + " " + QByteArray::number(n) + "\n";
            ASSERT_TRUE(steps::writeAll(fds[m], line.constData(), line.size()));
            ASSERT_EQ(::close(::fcntl(fds[m], F_DUPFD_CLOEXEC, 0)), 0);
            expected += line;
        }
    for (const int fd : fds)
        EXPECT_EQ(::close(fd), 0);
    EXPECT_EQ(readBytes(onServer("CFG/day.log")), expected);
}

// A save on mount 0 whose rename the server holds past the answer bound is
// given up with its rename on its way; its lock stands until the rename came
// back, so the desk on mount 1 (another computer) does not get in meanwhile,
// and once in it writes on top of what the late rename put there.
TEST_F(OnAnSftpMount, ALockStandsUntilEveryStepMadeUnderItCameBack) {
    writeShared("CFG/LT.ini", "[S]\r\nold=1\r\n");
    const QString said = share_->server() + "/../said";
    testsupport::ForkedChildren holder(1, [&](int, testsupport::ForkedChildren::Rounds& rounds) -> long {
        if (!rounds.next()) return -1;
        setFileServerBounds(testsupport::silentShareBounds());
        faults::setComputerName("desk-a");
        faults::setBeforeFileStep([&rounds](faults::FileStep step) {
            if (step == faults::FileStep::Rename) rounds.next();
            return 0;
        });
        QString error;
        const bool saved = writePrivateProfileString("S", "holder", "1", on(0, "CFG/LT.ini"), &error);
        testsupport::writeBytes(said, error.toUtf8());
        rounds.done();
        const bool over = testsupport::pollUntil([] { return fileCallsGivenUp() == 0 && locksStanding() == 0; });
        rounds.done();
        return over && !saved ? 0 : 1;
    });
    ASSERT_TRUE(holder.round());
    EXPECT_TRUE(QString::fromUtf8(readBytes(said)).contains(u"改名已经发出"_qs)) << readBytes(said).constData();
    setProgramFolder(share_->mountOf(1));
    faults::setComputerName("desk-b");
    EXPECT_TRUE(FileLock(lockFileFor(on(1, "CFG/LT.ini")), 500).busy()) << "let go while its rename was on its way";
    ASSERT_TRUE(holder.round());
    EXPECT_EQ(holder.results(), std::vector<long>{0});
    QString error;
    ASSERT_TRUE(writePrivateProfileString("S", "taker", "1", on(1, "CFG/LT.ini"), &error)) << error.toStdString();
    EXPECT_EQ(getPrivateProfileString("S", "holder", "", onServer("CFG/LT.ini")), "1");
    EXPECT_EQ(getPrivateProfileString("S", "taker", "", onServer("CFG/LT.ini")), "1");
    EXPECT_TRUE(testsupport::pollUntil([&] { return entriesOf(onServer("CFG")) == QStringList{"LT.ini"}; }))
        << entriesOf(onServer("CFG")).join(' ').toStdString();
}

// A lock made on the share goes on to the save under it while the name it
// was made under is still being removed: the save is done, but the lock is
// let go only once that removal came back (the desk on mount 1, another
// computer, is kept out meanwhile, longer than a release waits for a name
// aside another desk has), and then nothing is left.
TEST_F(OnAnSftpMount, ALockIsLetGoOnlyOnceTheNameItWasMadeUnderIsGone) {
    FileServerBounds b = testsupport::silentShareBounds();
    b.lockLeaseMs = 0;
    setFileServerBounds(b);
    const QString ini = on(0, "CFG/LT.ini");
    testsupport::HeldFileStep removal(faults::FileStep::MakingAside);
    QString error;
    ASSERT_TRUE(writePrivateProfileString("S", "a", "1", ini, &error)) << error.toStdString();
    EXPECT_TRUE(testsupport::pollUntil([&] { return removal.reached() == 1; }));
    EXPECT_EQ(entriesOf(onServer("CFG")), (QStringList{".LT.ini.lock.aside", "LT.ini", "LT.ini.lock"}));
    testsupport::ForkedChildren other(1, [&](int) -> long {
        setProgramFolder(share_->mountOf(1));
        faults::setComputerName("desk-b");
        return FileLock(lockFileFor(on(1, "CFG/LT.ini")), 2500).busy() ? 1 : 0;
    });
    EXPECT_EQ(other.results(), std::vector<long>{1}) << "let go before the removal came back";
    removal.release();
    EXPECT_TRUE(testsupport::pollUntil([&] {
        return locksStanding() == 0 && entriesOf(onServer("CFG")) == QStringList{"LT.ini"};
    })) << entriesOf(onServer("CFG")).join(' ').toStdString();
    EXPECT_EQ(getPrivateProfileString("S", "a", "", onServer("CFG/LT.ini")), "1");
}

// A holder on mount 0 stopped at each step of an INI save under its lock
// (its program paused, or its share cut) until the desk on mount 1, of
// another computer, took the lock over and saved: the taker's key stays, the
// holder's is in only when it was in place before the stop, and no third
// desk gets in while the taker holds the lock.
TEST_F(OnAnSftpMount, AHolderPausedOrCutAtAnyStepNeverCostsTheTakersWrite) {
    using testsupport::Away;
    const QString said = share_->server() + "/../said";
    int n = 0;
    for (const Away away : {Away::Paused, Away::Cut})
        for (const testsupport::HolderStop& stop : testsupport::kHolderStops) {
            SCOPED_TRACE(std::string(away == Away::Paused ? "paused " : "cut ") + stop.where);
            const QString name = QStringLiteral("LT%1.ini").arg(n++);
            writeShared("CFG/" + name, "[S]\r\nold=1\r\n");
            setProgramFolder(share_->mountOf(0));
            testsupport::HolderStopped holder(
                stop, away,
                [] {
                    FileServerBounds b = testsupport::silentShareBounds();
                    b.lockBeatMs = 600000;
                    setFileServerBounds(b);
                    faults::setComputerName("desk-a");
                },
                on(0, "CFG/" + name), said);
            ASSERT_TRUE(holder.start());
            setProgramFolder(share_->mountOf(1));
            faults::setComputerName("desk-b");
            FileServerBounds b;
            b.lockStaleMs = 1500;
            b.lockBeatMs = 600000;
            setFileServerBounds(b);
            const testsupport::TakerSaw saw = testsupport::takeOverFrom(holder, on(1, "CFG/" + name));
            ASSERT_TRUE(saw.took) << saw.failure.toStdString();
            EXPECT_FALSE(saw.thirdGotIn);
            EXPECT_EQ(saw.lost, "");
            EXPECT_EQ(saw.holder.saved, stop.saved) << saw.holder.said.toStdString();
            const QString file = onServer("CFG/" + name);
            EXPECT_EQ(getPrivateProfileString("S", "taker", "", file), "1");
            EXPECT_EQ(getPrivateProfileString("S", "holder", "", file), stop.saved ? "1" : "");
            EXPECT_TRUE(testsupport::pollUntil([&] {
                return entriesOf(onServer("CFG")).filter(name) == QStringList{name};
            })) << entriesOf(onServer("CFG")).join(' ').toStdString();
            faults::setComputerName(QByteArray());
            setFileServerBounds(FileServerBounds());
        }
}

// A lock on the share is kept a moment after the save made under it: the
// desk's next save takes it back (the same taking's lines stand), another
// desk waits for it meanwhile, and nothing is left once the desk lets its
// kept locks go or the moment is over (nor by a save refused after its
// temporary file was made beside the reading). A lock taken over while it was kept
// is not written under: the next save is refused, the file and the taker's
// lines as they were, and the lock is not kept again.
TEST_F(OnAnSftpMount, ALockIsKeptAMomentAfterItsUseAndTakenBackMeanwhile) {
    FileServerBounds b;
    b.lockLeaseMs = testsupport::kEventWaitMs;
    setFileServerBounds(b);
    const QString ini = on(0, "CFG/LT.ini"), lockFile = onServer("CFG/LT.ini.lock");
    QString error;
    ASSERT_TRUE(writePrivateProfileString("S", "a", "1", ini, &error)) << error.toStdString();
    const QByteArray taking = readBytes(lockFile).left(512);
    ASSERT_EQ(taking.size(), 512) << "kept after the save";
    EXPECT_EQ(locksStanding(), 1);
    ASSERT_TRUE(writePrivateProfileString("S", "b", "1", ini, &error)) << error.toStdString();
    EXPECT_EQ(readBytes(lockFile).left(512), taking) << "taken back, not made anew";
    testsupport::ForkedChildren other(1, [&](int) -> long {
        setProgramFolder(share_->mountOf(1));
        faults::setComputerName("desk-b");
        return FileLock(lockFileFor(on(1, "CFG/LT.ini")), 300).busy() ? 1 : 0;
    });
    EXPECT_EQ(other.results(), std::vector<long>{1}) << "another desk waits while it is kept";
    // The temporary file made beside the reading goes with a save refused.
    EXPECT_FALSE(writePrivateProfileString("S", "a=b", "1", ini, &error));
    letKeptLocksGo();
    EXPECT_EQ(locksStanding(), 0);
    // (A file removed while open stands under a hidden name until closed.)
    EXPECT_TRUE(testsupport::pollUntil([&] { return entriesOf(onServer("CFG")) == QStringList{"LT.ini"}; }))
        << entriesOf(onServer("CFG")).join(' ').toStdString();

    ASSERT_TRUE(writePrivateProfileString("S", "c", "1", ini, &error)) << error.toStdString();
    const QByteArray taker = "4242\nconsign\ndesk-b\n77\nboot\npids\n00000000000000aa\n0000000000\n";
    testsupport::writeBytes(lockFile, taker);
    EXPECT_FALSE(writePrivateProfileString("S", "d", "1", ini, &error));
    EXPECT_TRUE(error.contains(u"锁已经被另一个工作站（desk-b）接管"_qs)) << error.toStdString();
    EXPECT_TRUE(testsupport::pollUntil([] { return locksStanding() == 0; })) << "a lost lock is not kept";
    EXPECT_EQ(readBytes(lockFile), taker);
    EXPECT_EQ(getPrivateProfileString("S", "c", "", onServer("CFG/LT.ini")), "1");
    EXPECT_EQ(getPrivateProfileString("S", "d", "", onServer("CFG/LT.ini")), "");

    QFile::remove(lockFile);
    b.lockLeaseMs = 100;
    setFileServerBounds(b);
    ASSERT_TRUE(writePrivateProfileString("S", "e", "1", ini, &error)) << error.toStdString();
    EXPECT_TRUE(testsupport::pollUntil([&] {
        return locksStanding() == 0 && entriesOf(onServer("CFG")) == QStringList{"LT.ini"};
    })) << "let go once the moment is over";
}

// A desk that saves key after key without a pause keeps its lock no longer
// than a few moments, then leaves it to a desk that waits: the waiting desk,
// of another computer on the other mount, gets in while the first still
// saves, and no key of either is lost.
TEST_F(OnAnSftpMount, ADeskSavingWithoutAPauseLetsAWaitingDeskIn) {
    const QString gotIn = onServer("../got-in");
    testsupport::ForkedChildren saver(1, [&](int) -> long {
        FileServerBounds b;
        b.lockLeaseMs = 200;
        setFileServerBounds(b);
        faults::setComputerName("desk-a");
        long n = 0;
        for (; !QFile::exists(gotIn); ++n)
            if (!writePrivateProfileString("A", QString::number(n), "1", on(0, "CFG/LT.ini"))) return -1;
        letKeptLocksGo();
        return n;
    });
    ASSERT_TRUE(testsupport::pollUntil([&] { return QFile::exists(onServer("CFG/LT.ini.lock")); }));
    setProgramFolder(share_->mountOf(1));
    faults::setComputerName("desk-b");
    QString error;
    const bool in = writePrivateProfileString("B", "in", "1", on(1, "CFG/LT.ini"), &error);
    testsupport::writeBytes(gotIn, "1");
    ASSERT_TRUE(in) << error.toStdString();
    const std::vector<long> saved = saver.results();
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_GT(saved[0], 0);
    const QString file = onServer("CFG/LT.ini");
    EXPECT_EQ(getPrivateProfileString("B", "in", "", file), "1");
    QStringList lost;
    for (long k = 0; k < saved[0]; ++k)
        if (getPrivateProfileString("A", QString::number(k), "", file) != "1") lost << QString::number(k);
    EXPECT_TRUE(lost.isEmpty()) << lost.join(' ').toStdString();
}

// The desk on mount 0 (its account's on the server, of another computer)
// killed while it holds the INI file's lock, its temporary file written: the
// desk on mount 1 (the other account's, another computer) takes the lock over
// at its bound, removes the holder's temporary file and saves.
TEST_F(OnAnSftpMount, AKilledHoldersLockIsTakenOverByTheOtherAccount) {
    FileServerBounds b;
    b.lockStaleMs = 1500;
    setFileServerBounds(b);
    writeShared("CFG/LT.ini", "[S]\r\nold=1\r\n");
    testsupport::ForkedChildren holder(1, [&](int, testsupport::ForkedChildren::Rounds& rounds) -> long {
        faults::setComputerName("desk-a");
        faults::setBeforeFileStep([&rounds](faults::FileStep step) {
            if (step != faults::FileStep::Sync) return 0;
            rounds.done();
            for (;;)
                ::pause();
        });
        writePrivateProfileString("S", "holder", "1", on(0, "CFG/LT.ini"));
        return -2;
    });
    ASSERT_TRUE(holder.round());
    holder.kill(0);
    ASSERT_EQ(entriesOf(onServer("CFG")).size(), 3) << entriesOf(onServer("CFG")).join(' ').toStdString();
    setProgramFolder(share_->mountOf(1));
    faults::setComputerName("desk-b");
    QString error;
    ASSERT_TRUE(writePrivateProfileString("S", "taker", "1", on(1, "CFG/LT.ini"), &error))
        << error.toStdString();
    const QString file = onServer("CFG/LT.ini");
    EXPECT_EQ(getPrivateProfileString("S", "taker", "", file), "1");
    EXPECT_EQ(getPrivateProfileString("S", "old", "", file), "1");
    EXPECT_EQ(getPrivateProfileString("S", "holder", "", file), "");
    letKeptLocksGo();
    EXPECT_TRUE(testsupport::pollUntil([&] { return entriesOf(onServer("CFG")) == QStringList{"LT.ini"}; }))
        << entriesOf(onServer("CFG")).join(' ').toStdString();
}

// Mounts that keep what they read: the pages of a file while its size and
// time look unchanged to them, its size and its name for ten minutes.
class OnAMountThatKeepsWhatItRead : public OnAnSftpMount {
protected:
    QString mountOptions() const override {
        return QStringLiteral("kernel_cache,entry_timeout=600,attr_timeout=600,dcache_timeout=600");
    }
    // Another computer puts `bytes` at the file on the server: written
    // beside it and renamed over it, with the time of the file it replaces
    // (one written in the same second).
    void replaceOnServer(const QString& relative, const QByteArray& bytes) const {
        const QString file = onServer(relative), aside = file + ".new";
        struct stat was {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &was), 0);
        testsupport::writeBytes(aside, bytes);
        const timespec times[2] = {was.st_atim, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(aside).constData(), times, 0), 0);
        ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), QFile::encodeName(file).constData()), 0);
    }
};

// A file read through the mount, then replaced on the server by another
// computer (of the same size and time, longer, shorter): the next read, by
// each way the program reads a file of its folder, gives the new bytes;
// where the mount refuses to read past its kept pages too.
TEST_F(OnAMountThatKeepsWhatItRead, AReadSeesWhatTheServerHoldsNow) {
    const struct {
        const char* what;
        QByteArray after;
    } cases[] = {{"same size and time", "[S]\nK=two\n"},
                 {"longer", "[S]\nK=three, and more\n"},
                 {"shorter", "[S]\nK=1\n"}};
    const std::pair<const char*, std::function<QByteArray(const QString&)>> ways[] = {
        {"read whole",
         [](const QString& file) {
             QByteArray bytes;
             const FileFault fault = readRegularFile(file, kMaxTextFileBytes, &bytes);
             EXPECT_TRUE(fault.ok()) << fileFaultMessage(file, fault).toStdString();
             return bytes;
         }},
        {"INI key",
         [](const QString& file) {
             return "[S]\nK=" + getPrivateProfileString("S", "K", "", file).toUtf8() + '\n';
         }},
        {"opened, then read from its descriptor", [](const QString& file) {
             QString name;
             FileFault fault;
             const int fd = folderOf(file, &name).openFile(name, O_RDONLY, &fault);
             EXPECT_GE(fd, 0) << fileFaultMessage(file, fault).toStdString();
             QByteArray bytes(256, Qt::Uninitialized);
             const ssize_t n = fd < 0 ? 0 : ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
             if (fd >= 0) ::close(fd);
             return bytes.left(n < 0 ? 0 : qsizetype(n));
         }}};
    for (int i = 0; i < 2 * int(std::size(ways) * std::size(cases)); ++i) {
        const bool refused = i % 2 == 1;
        const auto& [way, read] = ways[size_t(i / 2) % std::size(ways)];
        const auto& c = cases[size_t(i / 2) / std::size(ways)];
        SCOPED_TRACE(std::string(way) + ", " + c.what + (refused ? ", reads past its pages refused" : ""));
        faults::setDirectReadsRefused(refused);
        const QString relative = QStringLiteral("CFG/f%1.ini").arg(i);
        testsupport::writeBytes(onServer(relative), "[S]\nK=one\n");
        // Read once from the server, then from what the mount kept.
        ASSERT_EQ(read(on(0, relative)), "[S]\nK=one\n");
        ASSERT_EQ(read(on(0, relative)), "[S]\nK=one\n");
        replaceOnServer(relative, c.after);
        EXPECT_EQ(read(on(0, relative)), c.after);
    }
}

// A lock held on such a mount and taken over by another computer meanwhile
// (its file replaced on the server by one with another taking's lines, of
// the same size and time): the save under it is refused with the reason,
// though the mount kept the holder's own lines.
TEST_F(OnAMountThatKeepsWhatItRead, ALockTakenOverMeanwhileIsSeen) {
    const QString ini = on(0, "CFG/LT.ini");
    const FileLock lock(lockFileFor(ini));
    ASSERT_TRUE(lock.locked()) << lock.failure().toStdString();
    QString error;
    ASSERT_TRUE(saveWholeFile(ini, "[S]\nK=1\n", &error)) << error.toStdString();
    ASSERT_TRUE(saveWholeFile(ini, "[S]\nK=2\n", &error)) << error.toStdString();
    QList<QByteArray> lines = readBytes(onServer("CFG/LT.ini.lock")).split('\n');
    ASSERT_GT(lines.size(), 7);
    // Another taking's token, of the same length.
    lines[6] = QByteArray(lines[6].size(), lines[6].startsWith('f') ? 'e' : 'f');
    replaceOnServer("CFG/LT.ini.lock", lines.join('\n'));
    EXPECT_FALSE(saveWholeFile(ini, "[S]\nK=3\n", &error));
    EXPECT_TRUE(error.contains("接管")) << error.toStdString();
    EXPECT_EQ(readBytes(onServer("CFG/LT.ini")), "[S]\nK=2\n");
}

// A file opened on such a mount and then replaced on the server (by one of
// the same size and time): the name still shows the opened file's number,
// so only what the two hold tells them apart; a file left as it was holds
// the same.
TEST_F(OnAMountThatKeepsWhatItRead, AFileReplacedOnTheServerIsToldApartByWhatItHolds) {
    const QByteArray name = "tool";
    testsupport::writeBytes(onServer(QString::fromLatin1(name)), "#!/bin/sh\necho judged\n");
    const int folder = ::open(QFile::encodeName(on(0, ".")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const int judged = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(judged, 0);
    EXPECT_TRUE(steps::inodesByName(judged));
    const auto sameAsJudged = [&] {
        const int there = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        EXPECT_GE(there, 0);
        const int same = steps::sameBytes(judged, there);
        ::close(there);
        return same;
    };
    EXPECT_EQ(sameAsJudged(), 1);
    replaceOnServer(QString::fromLatin1(name), "#!/bin/sh\necho judgd\n");
    struct stat was {}, now{};
    ASSERT_EQ(::fstat(judged, &was), 0);
    ASSERT_EQ(::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW), 0);
    RecordProperty("same number", was.st_ino == now.st_ino ? "yes" : "no");
    EXPECT_EQ(sameAsJudged(), 0);
    ::close(judged);
    ::close(folder);
}

// The share's folder on a disk that is full (a small file system filled on
// the server, mounted before the server starts): the server says only that a
// write failed, so the desk asks the share's room and says the disk is full,
// naming the file; the old file stays whole, and once there is room the next
// save works. Where no such file system can be mounted (not root), the seam
// of text_share_test stands for it.
TEST(AFullSftpShare, IsSaidFull) {
    const testsupport::DeskAccounts accounts;
    std::unique_ptr<testsupport::FullDisk> disk;
    auto share =
        std::make_unique<testsupport::SftpShare>(1, QString(), &accounts, [&](const QString& server) {
            disk = std::make_unique<testsupport::FullDisk>(server + "/DOC");
            return !disk->why().isEmpty() || accounts.share(disk->path());
        });
    // The small file system goes first, then the share's folder.
    const QString saved = programFolder();
    const auto gone = qScopeGuard([&] {
        setProgramFolder(saved);
        disk.reset();
        share.reset();
    });
    if (!share->why().isEmpty()) GTEST_SKIP() << share->why().toStdString();
    if (!disk->why().isEmpty())
        GTEST_SKIP() << disk->why().toStdString() << " (the fault seam: text_share_test)";
    const QString old = share->server() + "/DOC/report.txt", file = share->mountOf(0) + "/DOC/report.txt";
    testsupport::writeBytes(old, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0664), 0);
    ASSERT_TRUE(disk->fill());
    setProgramFolder(share->mountOf(0));
    QString error;
    EXPECT_FALSE(saveWholeFile(file, QByteArray(10 * 1024, 'x'), &error));
    EXPECT_EQ(error, "文件 " + QDir::toNativeSeparators(file) + u" 不能写入：磁盘已满"_qs)
        << error.toStdString();
    EXPECT_EQ(readBytes(old), "old");
    ASSERT_TRUE(disk->makeRoom());
    EXPECT_TRUE(saveWholeFile(file, "new", &error)) << error.toStdString();
    EXPECT_TRUE(testsupport::pollUntil([&] {
        return entriesOf(share->server() + "/DOC") == QStringList{"report.txt"};
    })) << entriesOf(share->server() + "/DOC").join(' ').toStdString();
}
