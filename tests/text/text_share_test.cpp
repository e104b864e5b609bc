// The program folder on a file server, shared by desks whose locks may not
// meet (each desk's mount keeps its own flocks) and whose inodes may say
// nothing (a share that numbers its files by name): a lock is let go and
// taken by its lines, and taken from another program only once that program
// is known to have ended, so no file is written by two desks at once; a
// holder that lost its lock writes nothing more; a refusal that stands for
// contention is judged as such; every error is said in Chinese; a share that
// went away and came back is opened again; a silent server is given up with
// a word, and what was saved stays whole with no temporary file left behind
// (one a desk left when it ended mid-save goes with the next save).
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"
#include "platform/text/IniFile.h"
#include "platform/text/SharedFolder.h"
#include "tests/support/DeskAccounts.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ForkedChildren.h"
#include "tests/support/FullDisk.h"
#include "tests/support/HeldFileStep.h"
#include "tests/support/LockHolderStops.h"
#include "tests/support/TakingTurns.h"
#include "tests/support/TempFolders.h"
#include "tests/support/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace text;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace {

QByteArray fileText(const char* path) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The start time of a process as /proc/<pid>/stat has it (field 22).
QByteArray startOf(qint64 pid) {
    const QByteArray stat = fileText(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData());
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19);
}

// The lines a desk's lock file holds: the process, the program, the
// computer, the process's start, the boot, the process namespace, the
// taking's token (none in an older program's), the beat.
struct LockLines {
    qint64 pid = ::getpid();
    QByteArray start = startOf(::getpid());
    QByteArray host = QSysInfo::machineHostName().toUtf8();
    QByteArray boot = fileText("/proc/sys/kernel/random/boot_id").trimmed();
    QByteArray pidSpace = QFile::symLinkTarget("/proc/self/ns/pid").toUtf8();
    QByteArray token;
    QByteArray beat = "0000000000";
    QByteArray bytes() const {
        return QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' + host +
               '\n' + start + '\n' + boot + '\n' + pidSpace + '\n' + (token.isEmpty() ? "" : token + '\n') +
               beat + '\n';
    }
};

// A process of this computer that has ended: its number and start time.
LockLines endedProcess() {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[1]);
        char c;
        (void)!::read(ready[0], &c, 1);
        ::_exit(0);
    }
    LockLines l;
    l.pid = pid;
    l.start = startOf(pid);
    ::close(ready[0]);
    ::close(ready[1]);
    ::waitpid(pid, nullptr, 0);
    return l;
}

// A process of this computer that runs until the object ends.
class RunningProcess {
public:
    RunningProcess() {
        EXPECT_EQ(::pipe(end_), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(end_[1]);
            char c;
            (void)!::read(end_[0], &c, 1);
            ::_exit(0);
        }
        ::close(end_[0]);
    }
    ~RunningProcess() {
        ::close(end_[1]);
        ::waitpid(pid_, nullptr, 0);
    }
    LockLines lines() const {
        LockLines l;
        l.pid = pid_;
        l.start = startOf(pid_);
        return l;
    }

private:
    int end_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// What a folder holds, hidden names too.
QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The window's thread's hook, counting what it is told.
struct CountingHook : FileWaitHook {
    int begun = 0, beats = 0, ended = 0;
    void fileWaitBegins(qint64) override { ++begun; }
    void fileWaiting(FileWaitFor) override { ++beats; }
    void fileWaitEnded() override { ++ended; }
};

} // namespace

// A program folder of the test's own on a share, with the file server's
// bounds and faults put back after each test. Its desks run as two accounts
// of the desks' group it is given to, with the usual umask, where the test
// can be another account (as root); else as the test's own.
class OnAShare : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_->isValid());
        saved_ = programFolder();
        umask_ = ::umask(022);
        setProgramFolder(root_->path());
        ASSERT_TRUE(QDir().mkpath(in("CFG")));
        ASSERT_TRUE(accounts_.share(root_->path()) && accounts_.share(in("CFG")));
        RecordProperty("accounts", accounts_.available() ? "two" : accounts_.why().toStdString());
    }
    void TearDown() override {
        faults::setBeforeFileStep(nullptr);
        faults::setFlocksApart(false);
        faults::setInodesByName(false);
        faults::setComputerName(QByteArray());
        setFileServerBounds(FileServerBounds());
        // Calls given up end once their step is let go.
        EXPECT_TRUE(testsupport::pollUntil([] { return fileCallsGivenUp() == 0; }));
        setProgramFolder(saved_);
        ::umask(umask_);
    }
    QString in(const QString& relative) const { return root_->path() + u'/' + relative; }

    const testsupport::DeskAccounts accounts_;
    std::unique_ptr<testsupport::HeldTemporaryDir> root_ = testsupport::cheapFolder(QStringLiteral("share"));
    QString saved_;
    mode_t umask_ = 022;
};

// The same share as the disk numbers its files, and as a share that numbers
// them by name does (a descriptor and its name report different inodes,
// successive files at one name the same one).
class LocksOnAShare : public OnAShare, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        OnAShare::SetUp();
        faults::setInodesByName(GetParam());
    }
};
INSTANTIATE_TEST_SUITE_P(Inodes, LocksOnAShare, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "ByName" : "OfTheDisk");
                         });

namespace {

QStringList g_logged;
void logInTest(const QString& message) {
    g_logged << message;
}

} // namespace

// Two desks of one computer, and of two, each with its own mount of the
// shared folder: neither sees the other's flock. Every taking of a lock
// finds the other inside or not, never both inside, and gets in once the
// other let go (never 30 seconds later: a desk of another computer waits for
// a release, as one of this computer does); every INI key written is there.
TEST_P(LocksOnAShare, TwoDesksWhoseFlocksDoNotMeetNeverWriteAtOnce) {
    for (const bool twoComputers : {false, true}) {
        SCOPED_TRACE(twoComputers ? "two computers" : "one computer");
        const QString ini = in("CFG/LT_desk.ini"), counter = in("CFG/counter"), marker = in("CFG/inside");
        QFile::remove(ini);
        ASSERT_TRUE(saveWholeFile(counter, "0"));
        // Inside: nobody else is; a counter read and written back loses no count.
        const testsupport::TakingTurns turns{marker, 200, 150};
        testsupport::ForkedChildren desks(2, [&](int desk) -> long {
            if (!accounts_.become(desk)) return -1;
            faults::setFlocksApart(true);
            if (twoComputers && desk == 1) faults::setComputerName("desk-b");
            return turns.run(desk, counter, ini);
        });
        ASSERT_EQ(desks.started(), 2);
        for (const long r : desks.results())
            EXPECT_EQ(r, 0) << "inside together " << r / 100000 << " times, refused " << r % 100000;
        EXPECT_EQ(readBytes(counter), QByteArray::number(2 * turns.takings));
        const QStringList lost = turns.keysLost(2, ini);
        EXPECT_TRUE(lost.isEmpty()) << lost.join(' ').toStdString();
        EXPECT_EQ(namesIn(in("CFG")), (QStringList{"LT_desk.ini", "counter"}));
    }
}

// The holder of a lock file is judged by its lines alone (its flock is not
// seen): a process of this computer by itself, another computer's holder by
// its beat. Only a holder known to have ended, or one that let its lock
// stand unchanged past the bound, loses it.
TEST_P(LocksOnAShare, ALockIsTakenOnlyFromAHolderKnownToHaveEnded) {
    // A holder that renews its lock before each look of the taker's stays
    // inside the stale bound however busy the machine; the file server's
    // answer bound is left as a desk has it (no step here is silent).
    FileServerBounds b;
    b.lockStaleMs = 500;
    setFileServerBounds(b);
    faults::setFlocksApart(true);
    const RunningProcess running;
    const LockLines ended = endedProcess();
    LockLines otherStart = running.lines();
    otherStart.start = QByteArray::number(otherStart.start.toLongLong() + 1);
    LockLines elsewhere = running.lines();
    elsewhere.host = "another-desk";
    LockLines otherBoot = running.lines();
    otherBoot.boot = "00000000-0000-0000-0000-000000000000";
    const struct {
        const char* holder;
        QByteArray lines;
        bool beating; // its holder renews it meanwhile
        bool taken;
    } cases[] = {
        {"a process of this computer that ended", ended.bytes(), false, true},
        {"a running process of this computer", running.lines().bytes(), false, false},
        {"its number now another process's", otherStart.bytes(), false, true},
        {"this very program, which no longer holds it", LockLines().bytes(), false, true},
        {"another computer's holder gone quiet", elsewhere.bytes(), false, true},
        {"another computer's holder that renews it", elsewhere.bytes(), true, false},
        {"an earlier boot's holder gone quiet", otherBoot.bytes(), false, true},
        {"an older program's three lines", "4242\nLT\nanother-desk\n", false, true},
        {"lines not whole", "4242\nLT", false, false},
        {"no lines", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        const QString file = in("CFG/judged.ini"), lockPath = lockFileFor(file);
        writeBytes(lockPath, c.lines);
        int beats = 0;
        faults::setBeforeFileStep([&](faults::FileStep step) {
            if (c.beating && step == faults::FileStep::Lock) {
                QFile f(lockPath);
                if (f.open(QIODevice::ReadWrite) && f.seek(c.lines.size() - 11))
                    f.write(QByteArray::number(++beats).rightJustified(10, '0'));
            }
            return 0;
        });
        {
            // Waits past the bound of an unchanged lock (more than twice it).
            const FileLock lock(lockPath, 1500);
            EXPECT_EQ(lock.locked(), c.taken);
            EXPECT_EQ(lock.busy(), !c.taken);
            if (!c.taken) {
                EXPECT_EQ(readBytes(lockPath).left(c.lines.size() - 11), c.lines.left(c.lines.size() - 11));
            }
        }
        faults::setBeforeFileStep(nullptr);
        QFile::remove(lockPath);
        EXPECT_EQ(namesIn(in("CFG")), QStringList()) << "nothing of the taking is left";
    }
}

// A lock file left by a desk that ended, judged by two desks at once, round
// after round: the one that removes it does so under its `.break` lock and
// only while the name still holds what was judged, so the lock the other
// took meanwhile stays and never two are inside.
TEST_P(LocksOnAShare, TwoDesksTakingOverALeftLockAtOnceNeverBothGetIn) {
    const QString marker = in("CFG/inside"), lockPath = lockFileFor(in("CFG/counter"));
    const QByteArray left = endedProcess().bytes();
    testsupport::ForkedChildren desks(2, [&](int desk, testsupport::ForkedChildren::Rounds& rounds) -> long {
        if (!accounts_.become(desk)) return -1;
        faults::setFlocksApart(true);
        long together = 0, refused = 0;
        while (rounds.next()) {
            {
                const FileLock lock(lockPath);
                const int fd =
                    ::open(QFile::encodeName(marker).constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
                if (!lock.locked()) ++refused;
                if (fd < 0) ++together;
                QByteArray count;
                readRegularFile(in("CFG/counter"), 64, &count); // a step inside, as a change makes
                if (fd >= 0) {
                    ::close(fd);
                    ::unlink(QFile::encodeName(marker).constData());
                }
            }
            rounds.done();
        }
        return together * 100000 + refused;
    });
    ASSERT_EQ(desks.started(), 2);
    for (int round = 0; round < 300; ++round) {
        writeBytes(lockPath, left); // the desk that held it ended
        ASSERT_TRUE(desks.round());
    }
    for (const long r : desks.results())
        EXPECT_EQ(r, 0) << "inside together " << r / 100000 << " times, refused " << r % 100000;
    EXPECT_EQ(namesIn(in("CFG")), QStringList());
}

// A new taking counts anew: a desk that saw one taking of a holder of
// another computer, and then finds that holder's next taking at the name
// (its beat still 0; on a share numbering by name the same inode too), does
// not take the next one over for the time it watched the first.
TEST_P(LocksOnAShare, UnchangedIsCountedForOneTakingAtOneBeat) {
    FileServerBounds b;
    b.lockStaleMs = 1000;
    setFileServerBounds(b);
    faults::setFlocksApart(true);
    const QString lockPath = lockFileFor(in("CFG/LT.ini"));
    testsupport::ForkedChildren holder(1, [&](int, testsupport::ForkedChildren::Rounds& rounds) -> long {
        if (!accounts_.become(0)) return -1;
        faults::setComputerName("desk-b");
        std::unique_ptr<FileLock> lock;
        for (int taking = 0; rounds.next(); ++taking) {
            lock.reset();
            lock = std::make_unique<FileLock>(lockPath);
            rounds.done();
        }
        return lock && lock->locked() ? 0 : 1;
    });
    const testsupport::AsAccount desk1(accounts_, 1);
    ASSERT_TRUE(holder.round());
    EXPECT_TRUE(FileLock(lockPath, 600).busy()); // the first taking watched
    ASSERT_TRUE(holder.round());
    // Past the bound since the first taking was first seen, well within it
    // since the next one was.
    EXPECT_TRUE(FileLock(lockPath, 600).busy()) << "the next taking taken for the first";
    EXPECT_EQ(holder.results(), std::vector<long>{0});
    EXPECT_EQ(namesIn(in("CFG")), QStringList());
}

// A holder whose lock file another program took over writes nothing more:
// the beat finds its file no longer its own, or the save finds it right
// before its rename; the save is refused with the reason, naming the
// computer whose lines stand there, and the file keeps what it held. The
// holder's release leaves the other's lock file as it stands.
TEST_P(LocksOnAShare, AHolderWhoseLockWasTakenWritesNothingMore) {
    const QString file = in("CFG/LT.ini"), lockPath = lockFileFor(file);
    LockLines other;
    other.host = "desk-b";
    other.token = "00000000000000b2";
    const QString taken = u"锁已经被另一个工作站（desk-b）接管，本次保存没有做"_qs;
    const QString gone = u"锁已经被另一个工作站接管，本次保存没有做"_qs;
    const QString refused = "文件 " + QDir::toNativeSeparators(file) + u" 不能写入："_qs;
    const struct {
        const char* how;
        bool beat;     // the beat finds it before the save
        bool replaced; // another's lines at the name, else none
        std::function<QString()> save;
        QString said;
    } cases[] = {
        {"the beat finds another's lines, a whole file saved", true, true,
         [&] {
             QString error;
             EXPECT_FALSE(saveWholeFile(file, "new", &error));
             return error;
         },
         refused + taken},
        {"the rename finds another's lines, a set saved", false, true,
         [&] {
             QString failed, reason;
             EXPECT_FALSE(saveFileSet({{file, "new"}}, &failed, &reason));
             EXPECT_EQ(failed, file);
             return reason;
         },
         refused + taken},
        {"the rename finds none, a file renamed", false, false,
         [&] {
             writeBytes(in("CFG/new.ini"), "new");
             EXPECT_FALSE(Folder::open(in("CFG")).rename("new.ini", "LT.ini"));
             const int error = errno;
             QFile::remove(in("CFG/new.ini"));
             return error == kLockTakenOver ? diskErrorText(error) : QString::number(error);
         },
         gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        FileServerBounds b;
        if (c.beat) b.lockBeatMs = 20;
        setFileServerBounds(b);
        ASSERT_TRUE(saveWholeFile(file, "old"));
        {
            const FileLock lock(lockPath);
            ASSERT_TRUE(lock.locked());
            ASSERT_TRUE(QFile::remove(lockPath)); // taken over by another
            if (c.replaced) writeBytes(lockPath, other.bytes());
            if (c.beat) {
                EXPECT_TRUE(testsupport::pollUntil([&] { return !lock.lost().isEmpty(); }));
            } else {
                EXPECT_EQ(lock.lost(), "");
            }
            EXPECT_EQ(c.save(), c.said);
            EXPECT_EQ(lock.lost(), c.replaced ? taken : gone);
        }
        EXPECT_EQ(readBytes(file), "old");
        if (c.replaced) {
            EXPECT_EQ(readBytes(lockPath), other.bytes());
        }
        QFile::remove(lockPath);
        EXPECT_EQ(namesIn(in("CFG")), QStringList{"LT.ini"}) << "no temporary file left";
    }
}

// A holder stopped (a paused machine, a suspended laptop) past the takeover,
// before its write or between its write and its rename: the desk of another
// computer takes the lock over, says so in its day's log, and its key stays;
// the holder, going on, renames nothing and says why (naming that computer
// while its lock file stands there).
TEST_F(OnAShare, AHolderStoppedPastTheTakeoverWritesNothing) {
    FileServerBounds b;
    b.lockStaleMs = 300;
    b.lockBeatMs = 50;
    setFileServerBounds(b);
    faults::setFlocksApart(true);
    const QString ini = in("CFG/LT.ini"), said = root_->filePath("said");
    const struct {
        const char* when;
        faults::FileStep stopsAt;
        bool takerHolds; // the other desk still holds the lock when the holder goes on
        QString words;
    } cases[] = {
        {"before its write", faults::FileStep::Write, true,
         u"锁已经被另一个工作站（desk-b）接管，本次保存没有做"_qs},
        {"between its write and its rename", faults::FileStep::Sync, false,
         u"锁已经被另一个工作站接管，本次保存没有做"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        ASSERT_TRUE(saveWholeFile(ini, "[S]\r\nold=1\r\n"));
        testsupport::ForkedChildren holder(1, [&](int, testsupport::ForkedChildren::Rounds& rounds) -> long {
            if (!accounts_.become(0)) return -1;
            bool stopped = false;
            faults::setBeforeFileStep([&](faults::FileStep step) {
                if (step == c.stopsAt && !stopped) {
                    stopped = true;
                    rounds.done();
                    ::raise(SIGSTOP);
                }
                return 0;
            });
            QString error;
            const bool saved = writePrivateProfileString("S", "holder", "1", ini, &error);
            writeBytes(said, error.toUtf8());
            return saved ? 1 : 0;
        });
        ASSERT_TRUE(holder.round());
        ASSERT_TRUE(holder.waitStopped(0));
        faults::setComputerName("desk-b");
        g_logged.clear();
        setFileFaultReporter(&logInTest);
        {
            const testsupport::AsAccount desk1(accounts_, 1);
            std::unique_ptr<FileLock> kept;
            if (c.takerHolds) {
                kept = std::make_unique<FileLock>(lockFileFor(ini));
                ASSERT_TRUE(kept->locked());
                ASSERT_TRUE(saveWholeFile(ini, "[S]\r\nold=1\r\nother=1\r\n"));
            } else {
                ASSERT_TRUE(writePrivateProfileString("S", "other", "1", ini));
            }
            holder.goOn(0);
            EXPECT_EQ(holder.results(), std::vector<long>{0}) << "the holder's save refused";
        }
        setFileFaultReporter(nullptr);
        faults::setComputerName(QByteArray());
        EXPECT_EQ(QString::fromUtf8(readBytes(said)),
                  "文件 " + QDir::toNativeSeparators(ini) + u" 不能写入："_qs + c.words);
        EXPECT_EQ(getPrivateProfileString("S", "other", "", ini), "1");
        EXPECT_EQ(getPrivateProfileString("S", "holder", "", ini), "");
        ASSERT_EQ(g_logged.size(), 1);
        EXPECT_TRUE(g_logged[0].startsWith(u"接管了锁文件 "_qs + QDir::toNativeSeparators(lockFileFor(ini))))
            << g_logged[0].toStdString();
        EXPECT_TRUE(g_logged[0].contains(u"工作站 "_qs + QSysInfo::machineHostName()))
            << g_logged[0].toStdString();
        EXPECT_EQ(namesIn(in("CFG")), QStringList{"LT.ini"});
    }
}

// A save whose rename the file server holds past the answer bound is given
// up with its rename on its way, and its lock stands until the rename came
// back: a desk of another computer does not get in meanwhile; once in, it
// reads what the late rename put there and writes on top of it.
TEST_F(OnAShare, ALockStandsUntilEveryStepMadeUnderItCameBack) {
    const QString ini = in("CFG/LT.ini"), said = root_->filePath("said");
    ASSERT_TRUE(saveWholeFile(ini, "[S]\r\nold=1\r\n"));
    testsupport::ForkedChildren holder(1, [&](int, testsupport::ForkedChildren::Rounds& rounds) -> long {
        if (!rounds.next() || !accounts_.become(0)) return -1;
        setFileServerBounds(testsupport::silentShareBounds());
        faults::setFlocksApart(true);
        faults::setComputerName("desk-a");
        // The rename waits on the server until the test lets it go.
        faults::setBeforeFileStep([&rounds](faults::FileStep step) {
            if (step == faults::FileStep::Rename) rounds.next();
            return 0;
        });
        QString error;
        const bool saved = writePrivateProfileString("S", "holder", "1", ini, &error);
        writeBytes(said, error.toUtf8());
        rounds.done();
        const bool over = testsupport::pollUntil([] { return fileCallsGivenUp() == 0 && locksStanding() == 0; });
        rounds.done();
        return over && !saved ? 0 : 1;
    });
    ASSERT_TRUE(holder.round()); // the save given up, its rename held
    EXPECT_TRUE(QString::fromUtf8(readBytes(said)).contains(u"改名已经发出"_qs)) << readBytes(said).constData();
    faults::setComputerName("desk-b");
    faults::setFlocksApart(true);
    const testsupport::AsAccount desk1(accounts_, 1);
    EXPECT_TRUE(FileLock(lockFileFor(ini), 500).busy()) << "let go while its rename was on its way";
    ASSERT_TRUE(holder.round()); // the rename came back, the lock let go
    EXPECT_EQ(holder.results(), std::vector<long>{0});
    QString error;
    ASSERT_TRUE(writePrivateProfileString("S", "taker", "1", ini, &error)) << error.toStdString();
    EXPECT_EQ(getPrivateProfileString("S", "holder", "", ini), "1");
    EXPECT_EQ(getPrivateProfileString("S", "taker", "", ini), "1");
    EXPECT_EQ(namesIn(in("CFG")), QStringList{"LT.ini"});
}

// A holder stopped at each step of an INI save under its lock (its program
// paused, or its share cut) until a desk of another computer took the lock
// over and saved: the taker's key stays, whatever the holder's late steps do
// (a rename arriving after the takeover finds no temporary file to rename),
// the holder's key is in only when it was in place before the stop, and the
// holder is told its save was not done. While the taker holds the lock no
// third desk gets in: the holder's release never removes the taker's lock
// file.
TEST_F(OnAShare, AHolderPausedOrCutAtAnyStepNeverCostsTheTakersWrite) {
    using testsupport::Away;
    int n = 0;
    for (const Away away : {Away::Paused, Away::Cut})
        for (const testsupport::HolderStop& stop : testsupport::kHolderStops) {
            SCOPED_TRACE(std::string(away == Away::Paused ? "paused " : "cut ") + stop.where);
            const QString name = QStringLiteral("LT%1.ini").arg(n++);
            const QString ini = in("CFG/" + name), said = root_->filePath("said");
            ASSERT_TRUE(saveWholeFile(ini, "[S]\r\nold=1\r\n"));
            testsupport::HolderStopped holder(
                stop, away,
                [this] {
                    accounts_.become(0);
                    // Its lines stand as it wrote them: what it does after the
                    // stop is its save's steps and its release.
                    FileServerBounds b = testsupport::silentShareBounds();
                    b.lockBeatMs = 600000;
                    setFileServerBounds(b);
                    faults::setFlocksApart(true);
                    faults::setComputerName("desk-a");
                },
                ini, said);
            ASSERT_TRUE(holder.start());
            faults::setComputerName("desk-b");
            faults::setFlocksApart(true);
            FileServerBounds b;
            b.lockStaleMs = 1500;
            b.lockBeatMs = 600000; // the taker's lines stand as it wrote them
            setFileServerBounds(b);
            testsupport::TakerSaw saw;
            {
                const testsupport::AsAccount desk1(accounts_, 1);
                saw = testsupport::takeOverFrom(holder, ini);
            }
            ASSERT_TRUE(saw.took) << saw.failure.toStdString();
            EXPECT_FALSE(saw.thirdGotIn);
            EXPECT_EQ(saw.lost, "");
            const testsupport::HolderStopped::Outcome& o = saw.holder;
            EXPECT_EQ(o.saved, stop.saved) << o.said.toStdString();
            // Paused, the holder is told why once it goes on; a share still cut is
            // said as such. Paused before its rename, it renames nothing when it
            // goes on (its temporary file is gone): said as a save not done,
            // with the pause named when its call was given up before it went on
            // (which of the two comes first after the pause is the machine's).
            if (away == Away::Paused && !stop.saved) {
                const QString taken = u"锁已经被另一个工作站（desk-b）接管，本次保存没有做"_qs;
                EXPECT_TRUE(stop.step == faults::FileStep::Rename
                                ? o.said.endsWith(taken)
                                : o.said.endsWith(u"本工作站暂停或文件服务器没有回答期间，"_qs + taken))
                    << o.said.toStdString();
            } else if (!stop.saved) {
                EXPECT_TRUE(o.said.contains(u"接管"_qs) || o.said.contains(u"没有回答"_qs)) << o.said.toStdString();
            }
            EXPECT_EQ(getPrivateProfileString("S", "taker", "", ini), "1");
            EXPECT_EQ(getPrivateProfileString("S", "holder", "", ini), stop.saved ? "1" : "");
            EXPECT_EQ(namesIn(in("CFG")).filter(name), QStringList{name});
            faults::setComputerName(QByteArray());
            setFileServerBounds(FileServerBounds());
        }
}

// A holder paused inside a step of its own that straddles the takeover of
// its lock (computers whose names differ in length, as their lock files'
// lines then do): its release, having taken the taker's lock file aside,
// lets no third desk make one meanwhile and puts it back; its beat, having
// found its own lines just before the taker wrote its own, writes nothing
// that spoils the taker's. Either way the taker still holds its lock and
// saves under it, and no third desk gets in.
TEST_F(OnAShare, AHoldersLateStepNeverLetsAThirdDeskInNorSpoilsTheTakersLock) {
    const struct {
        const char* what;
        faults::FileStep step;
    } cases[] = {
        {"its release, the taker's lock file aside", faults::FileStep::Aside},
        {"its beat, between its read and its write", faults::FileStep::BeatWrite},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString ini = in(QStringLiteral("CFG/LS%1.ini").arg(n++)), lockPath = lockFileFor(ini);
        const bool release = c.step == faults::FileStep::Aside;
        testsupport::ForkedChildren holder(1, [&](int, testsupport::ForkedChildren::Rounds& rounds) -> long {
            if (!rounds.next() || !accounts_.become(0)) return -1;
            FileServerBounds b = testsupport::silentShareBounds();
            b.lockBeatMs = release ? 600000 : 50;
            setFileServerBounds(b);
            faults::setFlocksApart(true);
            faults::setComputerName("desk-a");
            bool stopped = false;
            faults::setBeforeFileStep([&](faults::FileStep step) {
                if (step == c.step && !stopped) {
                    stopped = true;
                    rounds.done();
                    ::raise(SIGSTOP);
                }
                return 0;
            });
            {
                const FileLock lock(lockPath);
                if (!lock.locked()) return -2;
                if (release) {
                    rounds.done(); // holding; the taker takes it over
                    if (!rounds.next()) return -1;
                } else if (!testsupport::pollUntil([&lock] { return !lock.lost().isEmpty(); })) {
                    return -3;
                }
            }
            return testsupport::pollUntil([] { return fileCallsGivenUp() == 0 && locksStanding() == 0; }) ? 1 : -4;
        });
        ASSERT_TRUE(holder.round());
        faults::setComputerName("desk-bbbb");
        faults::setFlocksApart(true);
        FileServerBounds b;
        b.lockStaleMs = 1500;
        b.lockBeatMs = 600000;
        setFileServerBounds(b);
        const auto thirdGetsIn = [&lockPath] {
            testsupport::ForkedChildren third(1, [&lockPath](int) -> long {
                faults::setComputerName("desk-c");
                return FileLock(lockPath, 300).locked() ? 1 : 0;
            });
            return third.results() != std::vector<long>{0};
        };
        {
            const testsupport::AsAccount desk1(accounts_, 1);
            ASSERT_TRUE(release || holder.waitStopped(0));
            const FileLock taken(lockPath, testsupport::kEventWaitMs);
            ASSERT_TRUE(taken.locked()) << taken.failure().toStdString();
            if (release) {
                ASSERT_TRUE(holder.round()); // its release took the lock file aside
                ASSERT_TRUE(holder.waitStopped(0));
                EXPECT_FALSE(thirdGetsIn()) << "a third desk in while the lock file stood aside";
            }
            holder.goOn(0);
            EXPECT_EQ(holder.results(), std::vector<long>{1});
            QString error;
            EXPECT_TRUE(saveWholeFile(ini, "taker", &error)) << error.toStdString();
            EXPECT_EQ(taken.lost(), "");
            EXPECT_FALSE(thirdGetsIn());
        }
        EXPECT_EQ(readBytes(ini), "taker");
        EXPECT_EQ(namesIn(in("CFG")).filter(QStringLiteral("LS%1").arg(n - 1)),
                  QStringList{QStringLiteral("LS%1.ini").arg(n - 1)});
        faults::setComputerName(QByteArray());
        setFileServerBounds(FileServerBounds());
    }
}

namespace {

// The temporary files of saves in `folder`.
QStringList temporariesIn(const QString& folder) {
    return namesIn(folder).filter(QRegularExpression("^\\..*\\.~"));
}

} // namespace

// A rename of a save under the lock that the share says busy, the save's
// temporary file gone and a file at the name: made, when the name holds
// what was written (a client that says a rename busy and makes it all the
// same); not made, and said so, when a desk of another computer took the
// lock over and removed the temporary file first.
TEST_F(OnAShare, ARenameSaidBusyIsKnownByWhatStandsAtTheName) {
    const QString ini = in("CFG/LT.ini"), lockPath = lockFileFor(ini);
    LockLines taker;
    taker.host = "desk-b";
    taker.token = "00000000000000b2";
    const struct {
        const char* share;
        bool made; // the share made the rename before it said busy
    } cases[] = {{"made it all the same", true}, {"found the temporary file removed by a takeover", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        ASSERT_TRUE(saveWholeFile(ini, "[S]\r\nold=1\r\n"));
        bool said = false;
        faults::setBeforeFileStep([&](faults::FileStep step) {
            if (step != faults::FileStep::Renaming || std::exchange(said, true)) return 0;
            const QString temporary = in("CFG/" + temporariesIn(in("CFG")).value(0));
            if (c.made) {
                EXPECT_TRUE(QFile::remove(ini) && QFile::rename(temporary, ini));
            } else {
                writeBytes(lockPath, taker.bytes());
                EXPECT_TRUE(QFile::remove(temporary));
            }
            return EBUSY;
        });
        QString error;
        EXPECT_EQ(writePrivateProfileString("S", "holder", "1", ini, &error), c.made) << error.toStdString();
        faults::setBeforeFileStep(nullptr);
        EXPECT_TRUE(said);
        EXPECT_EQ(getPrivateProfileString("S", "holder", "", ini), c.made ? "1" : "");
        if (!c.made) {
            EXPECT_EQ(error, "文件 " + QDir::toNativeSeparators(ini) +
                                 u" 不能写入：锁已经被另一个工作站（desk-b）接管，本次保存没有做"_qs);
            EXPECT_EQ(readBytes(lockPath), taker.bytes());
            QFile::remove(lockPath);
        }
        EXPECT_EQ(namesIn(in("CFG")), QStringList{"LT.ini"});
    }
}

// A desk of another computer that takes over a lock whose holder is
// stopped mid-save, and cannot remove the holder's temporary file (a share
// of Windows' kind refuses while the holder's mount holds it open): the
// holder's late rename might still land, so the takeover is undone (the
// holder's lines back at the name) and the desk says why, naming the file,
// writing nothing. Once the file can be removed the lock is taken over, and
// the holder, going on, saves nothing.
TEST_F(OnAShare, ATakeoverThatCannotRemoveTheHoldersTemporaryFileIsUndoneAndSaid) {
    FileServerBounds b;
    b.lockStaleMs = 300;
    setFileServerBounds(b);
    faults::setFlocksApart(true);
    const QString ini = in("CFG/LT.ini"), lockPath = lockFileFor(ini);
    ASSERT_TRUE(saveWholeFile(ini, "[S]\r\nold=1\r\n"));
    const testsupport::HolderStop stop = testsupport::kHolderStops[1]; // its temporary file written
    testsupport::HolderStopped holder(
        stop, testsupport::Away::Paused,
        [this] {
            accounts_.become(0);
            faults::setComputerName("desk-a");
        },
        ini, root_->filePath("said"));
    ASSERT_TRUE(holder.start());
    const QByteArray holders = readBytes(lockPath);
    const QStringList temporaries = temporariesIn(in("CFG"));
    ASSERT_EQ(temporaries.size(), 1);
    faults::setComputerName("desk-b");
    {
        const testsupport::AsAccount desk1(accounts_, 1);
        faults::setBeforeFileStep(
            [](faults::FileStep step) { return step == faults::FileStep::Fence ? EBUSY : 0; });
        {
            const FileLock refused(lockPath, 1500);
            EXPECT_FALSE(refused.locked());
            EXPECT_FALSE(refused.busy());
            for (const QString& part :
                 {u"工作站 desk-a 上的进程"_qs,
                  u"留下的临时文件 "_qs + QDir::toNativeSeparators(in("CFG/" + temporaries[0])) +
                      u" 不能删除（文件或文件夹正被使用"_qs,
                  u"所以没有接管这个锁：请稍后再试"_qs})
                EXPECT_TRUE(refused.failure().contains(part)) << refused.failure().toStdString();
        }
        EXPECT_EQ(readBytes(lockPath), holders) << "the holder's lines back";
        EXPECT_EQ(temporariesIn(in("CFG")), temporaries);
        faults::setBeforeFileStep(nullptr);
        QString error;
        EXPECT_TRUE(writePrivateProfileString("S", "taker", "1", ini, &error)) << error.toStdString();
    }
    const testsupport::HolderStopped::Outcome o = holder.goOn();
    EXPECT_FALSE(o.saved);
    EXPECT_TRUE(o.said.contains(u"接管"_qs)) << o.said.toStdString();
    EXPECT_EQ(getPrivateProfileString("S", "taker", "", ini), "1");
    EXPECT_EQ(getPrivateProfileString("S", "holder", "", ini), "");
    EXPECT_EQ(namesIn(in("CFG")), QStringList{"LT.ini"});
}

// A release cut short once its lock file stood aside (its removal there
// refused: the share away): the desk does not take its lock for let go
// while its lock file stands aside, where a desk of this computer waits for
// it as for a lock of a program that runs. Once the share answers again the
// desk's beat removes it, and that desk gets in at once, no stale bound
// waited out.
TEST_F(OnAShare, AReleaseCutShortLeavesNoLockFileAsideForTheNextDesk) {
    FileServerBounds b;
    b.lockBeatMs = 50;
    setFileServerBounds(b);
    const QString lockPath = lockFileFor(in("CFG/LT.ini"));
    std::atomic<bool> away{true};
    faults::setBeforeFileStep(
        [&away](faults::FileStep step) { return step == faults::FileStep::LetGo && away ? ENOTCONN : 0; });
    ASSERT_TRUE(FileLock(lockPath).locked());
    EXPECT_EQ(namesIn(in("CFG")), QStringList{".LT.ini.lock.aside"});
    const auto nextDeskGetsIn = [&lockPath] {
        testsupport::ForkedChildren desk(
            1, [&lockPath](int) -> long { return FileLock(lockPath, 300).locked() ? 1 : 0; });
        return desk.results() == std::vector<long>{1};
    };
    EXPECT_FALSE(nextDeskGetsIn()) << "in while the lock file stood aside";
    away = false;
    EXPECT_TRUE(testsupport::pollUntil([&] { return namesIn(in("CFG")).isEmpty(); }))
        << namesIn(in("CFG")).join(' ').toStdString();
    EXPECT_TRUE(nextDeskGetsIn());
}

// A temporary file a desk left when it ended mid-save goes with the next
// save of that file: one whose maker, a process of this computer, has ended;
// one of another computer, or naming no maker, once it stood past the stale
// bound by the file server's clock. One whose maker still runs stays however
// old, as do a temporary of another file, a name no save makes, and a link.
TEST_F(OnAShare, ATemporaryLeftByADeskThatEndedGoesWithTheNextSave) {
    FileServerBounds b;
    b.lockStaleMs = 1000;
    setFileServerBounds(b);
    const steps::Identity me = steps::self();
    steps::Identity elsewhere = me;
    elsewhere.host = "desk-b";
    const RunningProcess running;
    const LockLines ended = endedProcess();
    const auto maker = [](const LockLines& l, const steps::Identity& computer) {
        return '-' + QByteArray::number(l.pid) + '-' + l.start + '-' + steps::computerTag(computer);
    };
    const struct {
        const char* what;
        QByteArray name;
        int ageMs;
        bool removed;
    } cases[] = {
        {"its maker of this computer ended", ".LT.ini.~a1" + maker(ended, me), 0, true},
        {"its maker of this computer runs", ".LT.ini.~a2" + maker(running.lines(), me), 60000, false},
        {"this program's own", ".LT.ini.~a3" + maker(LockLines(), me), 60000, false},
        {"another computer's, fresh", ".LT.ini.~a4" + maker(ended, elsewhere), 0, false},
        {"another computer's, past the bound", ".LT.ini.~a5" + maker(ended, elsewhere), 5000, true},
        {"no maker named, fresh", ".LT.ini.~a6", 0, false},
        {"no maker named, past the bound", ".LT.ini.~a7", 5000, true},
        {"another file's", ".LT.ini.bak.~a8", 5000, false},
        {"a name no save makes", ".LT.ini.~a9.txt", 5000, false},
    };
    const auto age = [](const QString& path, int ms, int flags) {
        struct timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= ms / 1000;
        times[1] = times[0];
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, flags) == 0;
    };
    for (const auto& c : cases) {
        writeBytes(in("CFG/" + QString::fromLatin1(c.name)), "half");
        ASSERT_TRUE(age(in("CFG/" + QString::fromLatin1(c.name)), c.ageMs, 0)) << c.what;
    }
    ASSERT_TRUE(QFile::link("LT.ini", in("CFG/.LT.ini.~b1")));
    ASSERT_TRUE(age(in("CFG/.LT.ini.~b1"), 5000, AT_SYMLINK_NOFOLLOW));
    ASSERT_TRUE(saveWholeFile(in("CFG/LT.ini"), "new"));
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(in("CFG/" + QString::fromLatin1(c.name))), !c.removed) << c.what;
    EXPECT_TRUE(QFileInfo(in("CFG/.LT.ini.~b1")).isSymLink()) << "a link stays";
    EXPECT_EQ(readBytes(in("CFG/LT.ini")), "new");
}

// An exclusive making refused as a missing right while the name stands is
// another program's making at that moment, as a share over SFTP says it.
TEST_F(OnAShare, ARefusalWhileTheNameStandsIsContention) {
    writeBytes(in("CFG/standing"), "x");
    const int folder = ::open(QFile::encodeName(in("CFG")).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const struct {
        int error;
        const char* name;
        int judged;
    } cases[] = {
        {EPERM, "standing", EEXIST}, {EACCES, "standing", EEXIST}, {EPERM, "missing", EPERM},
        {EACCES, "missing", EACCES}, {ENOSPC, "standing", ENOSPC}, {EEXIST, "standing", EEXIST},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contendedError(c.error, folder, c.name), c.judged) << c.error << " " << c.name;
    ::close(folder);
}

// Every error a file operation can meet is said in Chinese; one the program
// does not know by its number, with the system's words only after "详细信息：".
TEST(DiskErrorText, EveryErrorIsSaidInChinese) {
    const QRegularExpression latin("[A-Za-z]");
    for (const int e : {ENOTCONN,   ESTALE,  EIO,    ETIMEDOUT,   EHOSTDOWN,    EHOSTUNREACH, ECONNABORTED,
                        ECONNRESET, EDQUOT,  ENOSPC, EROFS,       EMFILE,       ENFILE,       ENAMETOOLONG,
                        EBUSY,      ETXTBSY, EACCES, EPERM,       ENOENT,       EEXIST,       ENOTDIR,
                        EISDIR,     ELOOP,   EXDEV,  EAGAIN,      EINTR,        EINVAL,       ENOLCK,
                        EOPNOTSUPP, EFBIG,   EPIPE,  ENETUNREACH, ECONNREFUSED, EREMOTEIO,    EKEYEXPIRED}) {
        const QString said = diskErrorText(e);
        EXPECT_FALSE(said.contains(latin) || said.contains(u"详细信息"_qs)) << e << " " << said.toStdString();
        EXPECT_FALSE(said.isEmpty()) << e;
    }
    // Every number the system has: Chinese words, its own text below only.
    for (int e = 1; e < 134; ++e) {
        const QString said = diskErrorText(e);
        EXPECT_TRUE(said.section(u"详细信息"_qs, 0, 0).contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")))
            << e << " " << said.toStdString();
        EXPECT_FALSE(said.section(u"详细信息"_qs, 0, 0).contains(latin)) << e << " " << said.toStdString();
    }
    EXPECT_EQ(diskErrorText(9999),
              u"系统报告了第 9999 号错误\n详细信息："_qs + QString::fromLocal8Bit(std::strerror(9999)));
}

namespace {

// The share of the program folder gone and back as the test says: while it
// is away every step fails (the program folder too); once it is back the old
// descriptor still leads nowhere until the program folder is opened again.
class Share {
public:
    Share() {
        faults::setBeforeFileStep([s = state_](faults::FileStep step) {
            const std::lock_guard<std::mutex> lock(s->m);
            if (s->away) return ENOTCONN;
            if (step == faults::FileStep::Root) {
                // The program folder judged (the old descriptor), then opened anew.
                if (!s->judged) {
                    s->judged = true;
                    return ENOTCONN;
                }
                ++s->openings;
                s->renewed = true;
                return 0;
            }
            return s->renewed ? 0 : ENOTCONN;
        });
    }
    ~Share() { faults::setBeforeFileStep(nullptr); }
    void goAway() {
        const std::lock_guard<std::mutex> lock(state_->m);
        state_->away = true;
        state_->judged = state_->renewed = false;
    }
    void comeBack() {
        const std::lock_guard<std::mutex> lock(state_->m);
        state_->away = false;
    }
    int openings() {
        const std::lock_guard<std::mutex> lock(state_->m);
        return state_->openings;
    }

private:
    struct State {
        std::mutex m;
        bool away = false, judged = true, renewed = true;
        int openings = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace

// The share drops and comes back: while it is away a save fails, said in
// words, the file as it was; once it is back the program folder is opened
// again by its path (once) and the next save, read and INI write work
// without a restart, a folder opened before as well.
TEST_F(OnAShare, AShareThatDropsAndComesBackIsOpenedAgain) {
    const QString file = in("CFG/big.cfg");
    ASSERT_TRUE(saveWholeFile(file, "old"));
    const Folder openBefore = Folder::open(in("CFG"));
    ASSERT_TRUE(openBefore.ok());
    Share share;
    share.goAway();
    QString error;
    EXPECT_FALSE(saveWholeFile(file, "new", &error));
    EXPECT_EQ(error, "文件 " + QDir::toNativeSeparators(file) + u" 不能写入：与文件服务器的连接已经断开"_qs);
    EXPECT_FALSE(writePrivateProfileString("S", "K", "V", in("CFG/LT.ini"), &error));
    EXPECT_TRUE(error.contains(u"与文件服务器的连接已经断开"_qs)) << error.toStdString();
    EXPECT_EQ(share.openings(), 0);

    share.comeBack();
    EXPECT_TRUE(saveWholeFile(file, "new", &error)) << error.toStdString();
    EXPECT_EQ(share.openings(), 1);
    QByteArray bytes;
    EXPECT_TRUE(openBefore.read("big.cfg", 64, &bytes).ok());
    EXPECT_EQ(bytes, "new");
    EXPECT_TRUE(writePrivateProfileString("S", "K", "V", in("CFG/LT.ini"), &error)) << error.toStdString();
    EXPECT_EQ(share.openings(), 1);
    EXPECT_EQ(namesIn(in("CFG")), (QStringList{"LT.ini", "big.cfg"}));
}

// While the share is away its mount point is an empty folder of the local
// disk: the program folder opened again there is not taken for it.
TEST_F(OnAShare, AnEmptyMountPointIsNotTakenForTheShare) {
    QTemporaryDir local; // on the disk, /dev/shm being memory
    struct statfs shm {
    }, disk{};
    if (::statfs(QFile::encodeName(root_->path()).constData(), &shm) != 0 ||
        ::statfs(QFile::encodeName(local.path()).constData(), &disk) != 0 || shm.f_type == disk.f_type)
        GTEST_SKIP() << "no two kinds of file system to tell apart here";
    // The program folder is reached by a link, which the test points elsewhere.
    const QString link = local.filePath("program");
    ASSERT_TRUE(QFile::link(root_->path(), link));
    setProgramFolder(link);
    const QString file = link + "/CFG/big.cfg";
    ASSERT_TRUE(saveWholeFile(file, "old"));
    Share share;
    share.goAway();
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QDir().mkpath(local.filePath("mountpoint/CFG")));
    ASSERT_TRUE(QFile::link(local.filePath("mountpoint"), link));
    share.comeBack();
    QString error;
    EXPECT_FALSE(saveWholeFile(file, "new", &error));
    EXPECT_TRUE(error.contains(u"与文件服务器的连接已经断开"_qs)) << error.toStdString();
    EXPECT_EQ(namesIn(local.filePath("mountpoint/CFG")), QStringList());
    EXPECT_EQ(readBytes(root_->path() + "/CFG/big.cfg"), "old");
}

// A disk that is full (a small file system filled, where the test may mount
// one; else the write's fault seam): a whole file, an INI key (its lock file
// first) and a set of files each say the file and that the disk is full,
// leave the old files whole and nothing beside them; once there is room the
// next save works, without a restart.
TEST_F(OnAShare, AFullDiskIsSaidFullNamingTheFile) {
    testsupport::FullDisk disk(in("DOC"));
    RecordProperty("full disk", disk.why().isEmpty()
                                    ? "a small file system filled"
                                    : (disk.why() + ": the write's fault seam").toStdString());
    const QString text = in("DOC/report.txt"), ini = in("DOC/LT.ini"), other = in("DOC/other.txt");
    ASSERT_TRUE(saveWholeFile(text, "old") && saveWholeFile(ini, "[S]\r\nK=old\r\n") &&
                saveWholeFile(other, "old"));
    const QStringList before = namesIn(in("DOC"));
    const QStringList filled = disk.why().isEmpty() ? QStringList{".filler"} + before : before;
    if (disk.why().isEmpty())
        ASSERT_TRUE(disk.fill());
    else
        faults::setBeforeFileStep(
            [](faults::FileStep step) { return step == faults::FileStep::Write ? ENOSPC : 0; });
    const QByteArray bytes(10 * 1024, 'x');
    const struct {
        const char* what;
        QString file; // named in the words
        std::function<QString()> save;
    } cases[] = {
        {"a whole file", text,
         [&] {
             QString error;
             EXPECT_FALSE(saveWholeFile(text, bytes, &error));
             return error;
         }},
        {"an INI key", ini,
         [&] {
             QString error;
             EXPECT_FALSE(writePrivateProfileString("S", "K", QString(bytes), ini, &error));
             return error;
         }},
        {"a set of files", text,
         [&] {
             QString failed, reason;
             EXPECT_FALSE(saveFileSet({{text, bytes}, {other, bytes}}, &failed, &reason));
             return reason;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString said = c.save();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(c.file)) && said.endsWith(u"：磁盘已满"_qs))
            << said.toStdString();
        EXPECT_EQ(readBytes(text), "old");
        EXPECT_EQ(readBytes(other), "old");
        EXPECT_EQ(getPrivateProfileString("S", "K", "", ini), "old");
        EXPECT_EQ(namesIn(in("DOC")), filled) << "nothing left beside them";
    }
    if (disk.why().isEmpty())
        ASSERT_TRUE(disk.makeRoom());
    else
        faults::setBeforeFileStep(nullptr);
    QString error;
    EXPECT_TRUE(saveWholeFile(text, bytes, &error)) << error.toStdString();
    EXPECT_TRUE(writePrivateProfileString("S", "K", "new", ini, &error)) << error.toStdString();
    EXPECT_EQ(namesIn(in("DOC")), before);
}

// A file server that says only EIO for a write it could not make (an SFTP
// server has no word for a full disk): the share's room is asked, and the
// save says the disk is full when there is none, else the server's failure.
TEST_F(OnAShare, AFileServersFailedWriteIsSaidFullWhenTheShareHasNoRoom) {
    const QString file = in("CFG/report.txt");
    ASSERT_TRUE(saveWholeFile(file, "old"));
    const struct {
        const char* share;
        int room; // what the look at the room gives
        QString said;
    } cases[] = {{"without room", ENOSPC, u"磁盘已满"_qs}, {"with room", 0, u"磁盘或文件服务器读写出错"_qs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        faults::setBeforeFileStep([&c](faults::FileStep step) {
            return step == faults::FileStep::Write ? EIO : step == faults::FileStep::Room ? c.room : 0;
        });
        QString error;
        EXPECT_FALSE(saveWholeFile(file, "new", &error));
        EXPECT_EQ(error, "文件 " + QDir::toNativeSeparators(file) + u" 不能写入："_qs + c.said);
        EXPECT_EQ(readBytes(file), "old");
        EXPECT_EQ(namesIn(in("CFG")), QStringList{"report.txt"});
    }
}

// A server that goes silent in the middle of a call: the call is given up
// past its bound and says so, the window's thread told of the wait
// meanwhile; once the server answers, what the call made is taken away.
// Given up before its rename a save never renames; given up with its rename
// on the way, the file is whole (with the new content) when it lands.
TEST_F(OnAShare, ASilentServerIsGivenUpAndLeavesNothingBehind) {
    setFileServerBounds(testsupport::silentShareBounds());
    const QString file = in("CFG/big.cfg");
    const QString notAnswered = u"文件服务器在规定的时间内没有回答"_qs;
    struct Case {
        const char* step;
        faults::FileStep held;
        QString said;
        QByteArray after; // the file once the server answered
    } cases[] = {
        {"making the temporary file", faults::FileStep::Open, notAnswered, "old"},
        {"writing it", faults::FileStep::Write, notAnswered, "old"},
        {"making it durable", faults::FileStep::Sync, notAnswered, "old"},
        {"renaming it", faults::FileStep::Rename, u"改名已经发出"_qs, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ASSERT_TRUE(saveWholeFile(file, "old"));
        CountingHook hook;
        installFileWaitHook(&hook);
        QString error;
        bool saved = true;
        {
            testsupport::HeldFileStep silent(c.held);
            saved = saveWholeFile(file, "new", &error);
            EXPECT_EQ(silent.reached(), 1);
            EXPECT_EQ(readBytes(file), "old");
        }
        installFileWaitHook(nullptr);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(error.startsWith("文件 " + QDir::toNativeSeparators(file) + u" 不能写入：文件服务器"_qs))
            << error.toStdString();
        EXPECT_TRUE(error.contains(c.said)) << error.toStdString();
        EXPECT_EQ(hook.begun, 1);
        EXPECT_GT(hook.beats, 0);
        EXPECT_EQ(hook.ended, 1);
        ASSERT_TRUE(testsupport::pollUntil([] { return fileCallsGivenUp() == 0; }));
        EXPECT_EQ(readBytes(file), c.after);
        EXPECT_EQ(namesIn(in("CFG")), QStringList{"big.cfg"}) << "no temporary file left";
    }

    // A lock given up takes nothing; a read given up reads nothing.
    {
        testsupport::HeldFileStep silent(faults::FileStep::Lock);
        const FileLock lock(lockFileFor(file));
        EXPECT_FALSE(lock.locked());
        EXPECT_FALSE(lock.busy());
        EXPECT_EQ(lock.failure(), notAnswered);
    }
    {
        testsupport::HeldFileStep silent(faults::FileStep::Read);
        QByteArray bytes;
        const FileFault fault = readRegularFile(file, 64, &bytes);
        EXPECT_EQ(fault.kind, FileFault::Failed);
        EXPECT_EQ(fault.error, ETIMEDOUT);
        EXPECT_TRUE(bytes.isEmpty());
    }
    ASSERT_TRUE(testsupport::pollUntil([] { return fileCallsGivenUp() == 0; }));
    EXPECT_EQ(namesIn(in("CFG")), QStringList{"big.cfg"});
    EXPECT_TRUE(saveWholeFile(file, "later"));
    EXPECT_EQ(readBytes(file), "later");
}

namespace {

// Entries of a folder of /proc: the process's descriptors or threads.
int entriesOf(const char* folder) {
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

} // namespace

// Hundreds of calls on a server gone silent: each is given up and said as
// the server's silence, never for want of descriptors; only a few wait on
// the server at once, each with its line and the descriptors it was handed,
// and once the server answers every descriptor comes back, nothing half-made
// is left, and the desk works on.
TEST_F(OnAShare, CallsOnASilentServerHoldOnlyAFewLinesAndDescriptors) {
    setFileServerBounds(testsupport::silentShareBounds());
    const QString file = in("CFG/a.cfg");
    ASSERT_TRUE(saveWholeFile(file, "old"));
    const QString notAnswered = u"文件服务器在规定的时间内没有回答"_qs;
    // The desk's calls, each giving what the worker is told.
    const std::function<QString()> calls[] = {
        [&] {
            QByteArray bytes;
            return readRegularFile(file, 64, &bytes).text();
        },
        [&] {
            QString error;
            return saveWholeFile(file, "new", &error) ? QString() : error;
        },
        [&] { return FileLock(lockFileFor(file)).failure(); },
        [&] { return Folder::open(in("CFG")).why(); },
    };
    const int descriptors = entriesOf("/proc/self/fd"), threads = entriesOf("/proc/self/task");
    {
        testsupport::HeldFileStep silent{testsupport::EveryFileStep()};
        QStringList unsaid;
        for (int i = 0; i < 500; ++i) {
            const QString said = calls[i % std::size(calls)]();
            if (!said.contains(notAnswered)) unsaid << said;
        }
        EXPECT_TRUE(unsaid.isEmpty()) << unsaid.join(u"; ").toStdString();
        EXPECT_EQ(fileCallsGivenUp(), kMaxCallsGivenUp);
        EXPECT_TRUE(testsupport::pollUntil([&] { return silent.reached() == kMaxCallsGivenUp; }))
            << silent.reached();
        const int threadsHeld = entriesOf("/proc/self/task") - threads,
                  descriptorsHeld = entriesOf("/proc/self/fd") - descriptors;
        EXPECT_LE(threadsHeld, kMaxCallsGivenUp);
        EXPECT_LE(descriptorsHeld, 2 * kMaxCallsGivenUp);
        RecordProperty("threads held", threadsHeld);
        RecordProperty("descriptors held", descriptorsHeld);
    }
    EXPECT_TRUE(testsupport::pollUntil([&] {
        return fileCallsGivenUp() == 0 && entriesOf("/proc/self/fd") == descriptors;
    })) << entriesOf("/proc/self/fd")
        << " descriptors, " << descriptors << " before";
    EXPECT_EQ(readBytes(file), "old");
    EXPECT_EQ(namesIn(in("CFG")), QStringList{"a.cfg"});
    EXPECT_TRUE(saveWholeFile(file, "later"));
    EXPECT_EQ(readBytes(file), "later");
}

namespace {

// The window's thread's hook held in its first word of a wait until `free`
// says so: the thread that waits does not look at its call meanwhile, as
// when the whole program was stopped (or the machine suspended) and its
// line goes on first.
struct HeldWaiter : FileWaitHook {
    explicit HeldWaiter(std::function<bool()> free) : free(std::move(free)) {}
    void fileWaitBegins(qint64) override {}
    void fileWaiting(FileWaitFor) override {
        if (!held) held = testsupport::pollUntil(free);
    }
    void fileWaitEnded() override {}
    std::function<bool()> free;
    bool held = false;
};

} // namespace

// A call paused past its bound between two steps (its line held there while
// the waiting thread does not look) is given up by its own next step: a save
// never writes or renames, a rename is not made; what was made is removed.
TEST_F(OnAShare, ACallPausedPastItsBoundIsNotContinued) {
    setFileServerBounds(testsupport::silentShareBounds());
    const QString file = in("CFG/a.cfg");
    ASSERT_TRUE(saveWholeFile(file, "old"));
    struct Case {
        const char* pause;
        faults::FileStep step;
        std::function<bool()> act; // whether it says it went through
    } cases[] = {
        {"before a save's write", faults::FileStep::Write, [&] { return saveWholeFile(file, "new"); }},
        {"before a save's sync", faults::FileStep::Sync, [&] { return saveWholeFile(file, "new"); }},
        {"before a rename", faults::FileStep::Rename,
         [&] { return Folder::open(in("CFG")).rename("a.cfg", "b.cfg"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pause);
        // The step waits, once, until its call is past its bound; the
        // descriptors open then, the line's among them.
        auto openAtPause = std::make_shared<std::atomic<int>>(0);
        faults::setBeforeFileStep([openAtPause, step = c.step](faults::FileStep at) {
            if (at != step || openAtPause->load() != 0) return 0;
            *openAtPause = entriesOf("/proc/self/fd");
            const qint64 deadline = aside::deadline();
            testsupport::pollUntil([deadline] { return aside::bootClockMs() > deadline; });
            return 0;
        });
        // The waiter looks again only once the line has ended (its
        // descriptors closed, no call given up left waiting).
        HeldWaiter waiter([&] {
            const int atPause = openAtPause->load();
            return atPause != 0 && entriesOf("/proc/self/fd") < atPause && fileCallsGivenUp() == 0;
        });
        installFileWaitHook(&waiter);
        const bool done = c.act();
        installFileWaitHook(nullptr);
        faults::setBeforeFileStep(nullptr);
        EXPECT_TRUE(waiter.held);
        EXPECT_FALSE(done);
        EXPECT_EQ(readBytes(file), "old");
        EXPECT_EQ(namesIn(in("CFG")), QStringList{"a.cfg"});
    }
}
