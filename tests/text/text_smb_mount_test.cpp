// The program folder on an SMB share mounted with smbnetfs, a client in user
// space (where the kernel has no SMB client of its own), one mount per desk,
// served by a Samba server of the test's own on 127.0.0.1. Such a mount
// refuses to rename or remove an open file, makes no hard links, fails
// O_APPEND, and gives one name to two mounts that make it at once: a save and
// a lock lose nothing there and leave nothing behind, the day's log takes its
// lines, two desks on two mounts take turns and are never inside together,
// and the start says what the share cannot do. Skipped, with the reason,
// where the server or the client is missing, the test may not open the SMB
// port (root only), or the machine gives no FUSE device.
#include "platform/text/AnsiFile.h"
#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"
#include "platform/text/IniFile.h"
#include "platform/text/RegularFile.h"
#include "platform/text/SharedFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ForkedChildren.h"
#include "tests/support/TakingTurns.h"
#include "tests/support/Waits.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace text;
using testsupport::readBytes;

namespace {

const QStringList kSystemFolders = {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin", "/bin"};

QString program(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name), kSystemFolders);
}

// Whether port 445 of 127.0.0.1 is free for a server of the test's own.
bool smbPortFree() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(445);
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool free = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) ::close(s);
    return free;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool writeText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// A Samba server of the test's own serving `share/` as [share] to guests,
// and smbnetfs mounts of it, `m0/`, `m1/`..., each with a home of its own
// (its configuration). Everything stops, and every mount is unmounted, when
// it ends.
class SmbShare {
public:
    explicit SmbShare(int mounts) {
        const QString smbd = program("smbd"), smbnetfs = program("smbnetfs");
        fusermount_ = program("fusermount3");
        if (smbd.isEmpty() || smbnetfs.isEmpty() || fusermount_.isEmpty()) {
            why_ = "no Samba server or smbnetfs installed (samba, smbnetfs)";
            return;
        }
        if (::geteuid() != 0) {
            why_ = "the SMB port (445) may be opened by root only";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "this machine gives no FUSE device (/dev/fuse) to this account";
            return;
        }
        if (!smbPortFree()) {
            why_ = "port 445 of 127.0.0.1 is taken by another server";
            return;
        }
        for (const char* f :
             {"share/CFG", "share/LOG", "private", "lock", "state", "cache", "pid", "log", "ncalrpc"})
            QDir().mkpath(in(f));
        const QString conf = QStringLiteral(
                                 "[global]\nsmb ports = 445\ninterfaces = 127.0.0.1\nbind interfaces only = yes\n"
                                 "private dir = %1/private\nlock directory = %1/lock\nstate directory = %1/state\n"
                                 "cache directory = %1/cache\npid directory = %1/pid\nncalrpc dir = %1/ncalrpc\n"
                                 "log file = %1/log/log.%m\nmap to guest = Bad User\nguest account = root\n"
                                 "server role = standalone server\ndisable netbios = yes\nload printers = no\n"
                                 "printing = bsd\nprintcap name = /dev/null\n"
                                 "[share]\npath = %1/share\nread only = no\nguest ok = yes\nforce user = root\n")
                                 .arg(dir_.path());
        if (!writeText(in("smb.conf"), conf.toUtf8())) {
            why_ = "no configuration written for the server";
            return;
        }
        // In a process group of its own (its default): at its end it stops its group.
        server_.setProgram(smbd);
        server_.setArguments({"--foreground", "-s", in("smb.conf"), "--debug-stdout"});
        server_.setProcessChannelMode(QProcess::MergedChannels);
        testsupport::endWithTest(server_);
        server_.start();
        for (int i = 0; i < mounts && why_.isEmpty(); ++i)
            mount(smbnetfs, i);
    }
    ~SmbShare() {
        for (size_t i = 0; i < mounts_.size(); ++i) {
            QProcess::execute(fusermount_, {"-u", in(QStringLiteral("m%1").arg(i))});
            if (!mounts_[i]->waitForFinished(5000)) mounts_[i]->kill();
            mounts_[i]->waitForFinished(5000);
            QProcess::execute(fusermount_, {"-u", "-z", in(QStringLiteral("m%1").arg(i))});
        }
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }
    SmbShare(const SmbShare&) = delete;
    SmbShare& operator=(const SmbShare&) = delete;

    QString why() const { return why_; }
    // The share as the desk on mount `i` sees it.
    QString mountOf(int i) const { return in(QStringLiteral("m%1/127.0.0.1/share").arg(i)); }
    QString server() const { return in("share"); }

private:
    QString in(const QString& name) const { return dir_.filePath(name); }

    void mount(const QString& smbnetfs, int i) {
        const QString home = in(QStringLiteral("home%1").arg(i)), folder = in(QStringLiteral("m%1").arg(i));
        QDir().mkpath(home + "/.smb");
        QDir().mkpath(folder);
        writeText(home + "/.smb/smb.conf", "[global]\nsmb ports = 445\nclient min protocol = SMB2\n");
        writeText(home + "/.smb/smbnetfs.conf", "auth \"guest\" \"\"\nshow_hidden_hosts \"true\"\n");
        QFile::setPermissions(home + "/.smb/smbnetfs.conf", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        p->setProcessEnvironment(env);
        p->setProgram(smbnetfs);
        p->setArguments({"-f", "-o", "config=" + home + "/.smb/smbnetfs.conf", folder});
        p->setProcessChannelMode(QProcess::MergedChannels);
        testsupport::endWithTest(*p);
        p->start();
        // Ready once a folder of the share is seen through it (the server may
        // still start; the client's first look may fail meanwhile).
        const bool ready = p->waitForStarted(testsupport::kEventWaitMs) &&
                           testsupport::pollUntil([&] { return QDir(mountOf(i) + "/CFG").exists(); });
        if (!ready)
            why_ = "the share was not mounted (FUSE refused here, or no server?): " +
                   QString::fromLocal8Bit(p->readAll() + server_.readAll());
        mounts_.push_back(std::move(p));
    }

    QTemporaryDir dir_;
    QString fusermount_;
    QProcess server_;
    std::vector<std::unique_ptr<QProcess>> mounts_;
    QString why_;
};

class OnAnSmbMount : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = programFolder();
        share_ = std::make_unique<SmbShare>(2);
        if (!share_->why().isEmpty()) GTEST_SKIP() << share_->why().toStdString();
        setProgramFolder(share_->mountOf(0));
    }
    void TearDown() override {
        letKeptLocksGo();
        setProgramFolder(saved_);
        faults::setComputerName(QByteArray());
        share_.reset();
    }
    QString on(int m, const QString& relative) const { return share_->mountOf(m) + u'/' + relative; }
    QString onServer(const QString& relative) const { return share_->server() + u'/' + relative; }

    std::unique_ptr<SmbShare> share_;
    QString saved_;
};

// One desk: INI keys written under their lock (the temporary file closed
// before its rename, the lock file before its removal) keep the file and
// leave nothing else; lines added to a log land one after another; the
// start says what such a share cannot do.
TEST_F(OnAnSmbMount, OneDeskLosesNothingAndLeavesNothing) {
    const QString ini = on(0, "CFG/LT.ini");
    for (int i = 0; i < 5; ++i) {
        QString error;
        ASSERT_TRUE(writePrivateProfileString("S", QString("K%1").arg(i), QString::number(i), ini, &error))
            << error.toStdString();
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(getPrivateProfileString("S", QString("K%1").arg(i), "", onServer("CFG/LT.ini")),
                  QString::number(i));
    // The lock kept a moment after the last key goes as the desk ends.
    EXPECT_TRUE(entriesOf(onServer("CFG")).contains("LT.ini.lock"));
    letKeptLocksGo();
    EXPECT_EQ(entriesOf(onServer("CFG")), QStringList{"LT.ini"});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writeAnsiFile(on(0, "LOG/day.log"), QString("line %1\n").arg(i), WriteMode::Append,
                                  FileEncoding::Gb18030));
    EXPECT_EQ(readBytes(onServer("LOG/day.log")), "line 0\r\nline 1\r\nline 2\r\n");
    // Never opened with O_APPEND there: the day's log is written at the end the server reports.
    const int logFolder = ::open(QFile::encodeName(on(0, "LOG")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(logFolder, 0);
    EXPECT_FALSE(appendsAtServersEnd(logFolder));
    ::close(logFolder);
    EXPECT_TRUE(programFolderShortcoming().contains(u"smbnetfs"_qs)) << programFolderShortcoming().toStdString();
}

// Two desks on two mounts, of two computers: every taking finds the other
// inside or not, never both (the lock file's making is exclusive through a
// folder made for it, where the share's making of a file is not); nothing is
// lost unsaid: every count and key is there but for those a desk was told it
// could not save (such a client refuses to remove a lock file another desk
// has open to judge it, so a desk may be told the file is busy), and nothing
// else is left.
TEST_F(OnAnSmbMount, TwoDesksOnTwoMountsTakeTurns) {
    const QString marker = share_->server() + "/../inside";
    testsupport::writeBytes(onServer("CFG/counter"), "0");
    const testsupport::TakingTurns turns{marker, 20, 8};
    testsupport::ForkedChildren desks(2, [&](int desk) -> long {
        setProgramFolder(share_->mountOf(desk));
        if (desk == 1) faults::setComputerName("desk-b");
        return turns.run(desk, on(desk, "CFG/counter"), on(desk, "CFG/LT.ini"));
    });
    ASSERT_EQ(desks.started(), 2);
    RecordProperty("refused",
                   int(turns.expectTurnsKept(desks.results(), onServer("CFG/counter"), onServer("CFG/LT.ini"))));
    EXPECT_TRUE(testsupport::pollUntil([&] {
        return entriesOf(onServer("CFG")) == QStringList{"LT.ini", "counter"};
    })) << entriesOf(onServer("CFG")).join(' ').toStdString();
}

// A file the desk on mount 1 holds open (reading it) while the desk on mount
// 0 saves it: the share refuses to replace it (saying, wrongly, that a file
// of that name exists), and the save says the file is in use and to try
// again; the old file stays whole and nothing is left beside it. Once it is
// let go, the save goes through.
TEST_F(OnAnSmbMount, AFileAnotherDeskHoldsOpenIsSaidInUse) {
    ASSERT_TRUE(writeText(onServer("CFG/LT.ini"), "old"));
    const QString file = on(0, "CFG/LT.ini");
    const int held = ::open(QFile::encodeName(on(1, "CFG/LT.ini")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    char first = 0;
    ASSERT_EQ(::read(held, &first, 1), 1);
    QString error;
    EXPECT_FALSE(saveWholeFile(file, "new", &error));
    EXPECT_EQ(error, "文件 " + QDir::toNativeSeparators(file) +
                         u" 不能写入：文件或文件夹正被使用（可能是另一个工作站打开着它），请稍后再试"_qs)
        << error.toStdString();
    EXPECT_EQ(readBytes(onServer("CFG/LT.ini")), "old");
    ::close(held);
    EXPECT_TRUE(testsupport::pollUntil([&] { return saveWholeFile(file, "new"); }));
    EXPECT_EQ(readBytes(onServer("CFG/LT.ini")), "new");
    EXPECT_TRUE(testsupport::pollUntil([&] { return entriesOf(onServer("CFG")) == QStringList{"LT.ini"}; }))
        << entriesOf(onServer("CFG")).join(' ').toStdString();
}
