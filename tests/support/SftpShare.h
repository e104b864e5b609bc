#pragma once
// The program folder on a real SFTP mount, as a library sets one up: a file
// system in user space over an SSH server (here a private one on 127.0.0.1,
// with a host key and a key for each mount), one mount per desk. Where the
// test can be other accounts (DeskAccounts.h, as root), mount `i` logs the
// server in as desk account `i`: its key's forced command starts the
// server's SFTP program as that account (with the usual umask), so every
// file it makes is that account's on the server, as with an SFTP account per
// desk (the account named for it in a mount namespace of its own: the
// system's password file is not touched); the server's folder is then given
// to the desks' group and the mounts are open to every account of this
// computer. Everything it started stops,
// and every mount is unmounted, when it ends (a mount also unmounts itself
// when its program is killed with the test).
//
//     testsupport::SftpShare share(2, QString(), &accounts);
//     if (!share.why().isEmpty()) GTEST_SKIP() << share.why().toStdString();
//     share.makeShared("CFG");   // a folder on the server the desks' group may write
//     ... share.mountOf(1) + "/CFG/LT.ini" as desk 1 names it ...

#include "tests/support/ChildProcess.h"
#include "tests/support/DeskAccounts.h"
#include "tests/support/FreePort.h"
#include "tests/support/TempFolders.h"
#include "tests/support/Waits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace testsupport {

namespace sftp {

constexpr long kFuseMagic = 0x65735546;

inline QString program(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name),
                                          {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin", "/bin"});
}

// OpenSSH's SFTP program, where the system keeps it.
inline QString serverProgram() {
    for (const char* p : {"/usr/lib/openssh/sftp-server", "/usr/libexec/openssh/sftp-server",
                          "/usr/lib/ssh/sftp-server", "/usr/libexec/sftp-server"})
        if (QFile::exists(QString::fromLatin1(p))) return QString::fromLatin1(p);
    return QString();
}

inline bool mounted(const QString& folder) {
    struct statfs fs {};
    return ::statfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_type == kFuseMagic;
}

} // namespace sftp

class SftpShare {
public:
    // `options` are the mounts' own (a cache they keep); with `accounts`
    // (available), each mount is its desk account's. `prepare` gets the
    // server's folder before the server starts (what is mounted in it then
    // is seen by the server too); false from it: no share.
    using Prepare = std::function<bool(const QString& serverFolder)>;
    explicit SftpShare(int mounts, const QString& options = QString(), const DeskAccounts* accounts = nullptr,
                       const Prepare& prepare = nullptr)
        : options_(options),
          accounts_(accounts ? *accounts
                             : DeskAccounts::none(QStringLiteral("one account for every mount"))) {
        const QString sshd = sftp::program("sshd"), sshfs = sftp::program("sshfs"),
                      keygen = sftp::program("ssh-keygen");
        fusermount_ = sftp::program("fusermount3");
        if (fusermount_.isEmpty()) fusermount_ = sftp::program("fusermount");
        if (sshd.isEmpty() || sshfs.isEmpty() || keygen.isEmpty() || fusermount_.isEmpty()) {
            why_ = "no SSH server or SFTP mount program installed (openssh-server, sshfs)";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "this machine gives no FUSE device (/dev/fuse) to this account";
            return;
        }
        // The desks' accounts reach the server's folder through this one.
        if (!dir_->isValid() || !QDir(dir_->path()).mkdir("share") ||
            (accounts_.available() && ::chmod(QFile::encodeName(dir_->path()).constData(), 0711) != 0) ||
            !accounts_.share(server()) || (prepare && !prepare(server()))) {
            why_ = "no folder for the server";
            return;
        }
        for (int i = 0; i < mounts; ++i)
            if (QProcess::execute(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", keyOf(i)}) != 0) {
                why_ = "ssh-keygen made no key";
                return;
            }
        if (QProcess::execute(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", in("host_key")}) != 0 ||
            !authorize(mounts) || !startServer(sshd))
            return;
        for (int i = 0; i < mounts && why_.isEmpty(); ++i)
            mount(sshfs, i);
    }
    ~SftpShare() {
        for (size_t i = 0; i < mounts_.size(); ++i) {
            const QString folder = mountOf(int(i));
            QProcess::execute(fusermount_, {"-u", folder});
            if (!mounts_[i]->waitForFinished(5000)) mounts_[i]->kill();
            mounts_[i]->waitForFinished(5000);
            if (sftp::mounted(folder)) QProcess::execute(fusermount_, {"-u", "-z", folder});
        }
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
        if (madeRunFolder_) QDir().rmdir("/run/sshd");
    }
    SftpShare(const SftpShare&) = delete;
    SftpShare& operator=(const SftpShare&) = delete;

    // Why there is no share; "" when it is mounted.
    QString why() const { return why_; }
    QString mountOf(int i) const { return in(QStringLiteral("m%1").arg(i)); }
    QString server() const { return in("share"); }
    // The accounts of the mounts: not available where each mount is the
    // test's own account's.
    const DeskAccounts& accounts() const { return accounts_; }
    // Makes the folder `relative` on the server (and those above it), each
    // given to the desks' group.
    bool makeShared(const QString& relative) const {
        QString path = server();
        for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
            path += u'/' + part;
            if (!QDir().mkpath(path) || !accounts_.share(path)) return false;
        }
        return true;
    }

private:
    QString in(const QString& name) const { return dir_->filePath(name); }
    QString keyOf(int i) const { return in(QStringLiteral("user_key%1").arg(i)); }

    // Each mount's key; with accounts, forced to start the SFTP program as
    // its account: in a mount namespace of its own, where the password file
    // names the account (the program asks for its name), the system's own
    // untouched. The copies of the FUSE mounts there (the other mounts of
    // this share among them) are let go first: a mount stays while any
    // namespace holds it, and its program would outlive its unmounting.
    bool authorize(int mounts) {
        const QString unshare = sftp::program("unshare"), mount = sftp::program("mount"),
                      setpriv = sftp::program("setpriv"), sftpServer = sftp::serverProgram();
        if (accounts_.available() && (unshare.isEmpty() || mount.isEmpty() || setpriv.isEmpty() ||
                                      sftpServer.isEmpty() || !namedAccounts(mounts)))
            accounts_ = DeskAccounts::none(
                QStringLiteral("no unshare, mount, setpriv or sftp-server to serve an account"));
        QFile keys(in("authorized_keys"));
        if (!keys.open(QIODevice::WriteOnly)) return false;
        for (int i = 0; i < mounts; ++i) {
            QFile key(keyOf(i) + ".pub");
            if (!key.open(QIODevice::ReadOnly)) return false;
            const QString serve = in(QStringLiteral("serve%1.sh").arg(i));
            QFile script(serve);
            if (accounts_.available() &&
                (!script.open(QIODevice::WriteOnly) ||
                 script.write(
                     QStringLiteral(
                         "awk '$3 ~ /^fuse/ { print $2 }' /proc/self/mounts | while read -r m; do\n"
                         "    umount -l \"$m\"\n"
                         "done\n"
                         "%1 --bind %2 /etc/passwd && exec %3 --reuid=%4 --regid=%5 --groups=%6 %7 -u 022\n")
                         .arg(mount, in("passwd"), setpriv)
                         .arg(accounts_.uid(i))
                         .arg(accounts_.ownGroup(i))
                         .arg(accounts_.group())
                         .arg(sftpServer)
                         .toUtf8()) < 0))
                return false;
            if (accounts_.available())
                keys.write(
                    QStringLiteral("command=\"exec %1 --mount /bin/sh %2\" ").arg(unshare, serve).toUtf8());
            keys.write(key.readAll());
        }
        return true;
    }

    // The system's password file with a line for each desk account.
    bool namedAccounts(int mounts) const {
        QFile system(QStringLiteral("/etc/passwd")), named(in("passwd"));
        if (!system.open(QIODevice::ReadOnly) || !named.open(QIODevice::WriteOnly)) return false;
        QByteArray lines = system.readAll();
        if (!lines.isEmpty() && !lines.endsWith('\n')) lines += '\n';
        for (int i = 0; i < mounts; ++i)
            lines += QStringLiteral("desk%1:x:%2:%3::/:/usr/sbin/nologin\n")
                         .arg(i)
                         .arg(accounts_.uid(i))
                         .arg(accounts_.ownGroup(i))
                         .toUtf8();
        return named.write(lines) == lines.size() &&
               named.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }

    bool startServer(const QString& sshd) {
        // As root the server wants its privilege separation folder.
        if (::geteuid() == 0 && !QFileInfo::exists("/run/sshd")) madeRunFolder_ = QDir().mkpath("/run/sshd");
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = testsupport::freePort();
            QFile config(in("sshd_config"));
            if (!config.open(QIODevice::WriteOnly)) break;
            config.write(QStringLiteral("ListenAddress 127.0.0.1:%1\nHostKey %2\nAuthorizedKeysFile %3\n"
                                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                        "PermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\n"
                                        "PidFile none\nSubsystem sftp internal-sftp\n")
                             .arg(port_)
                             .arg(in("host_key"), in("authorized_keys"))
                             .toUtf8());
            config.close();
            server_.setProgram(sshd);
            server_.setArguments({"-D", "-e", "-f", in("sshd_config")});
            server_.setProcessChannelMode(QProcess::MergedChannels);
            endWithTest(server_);
            server_.start();
            // Ready once it says it listens; a port taken meanwhile: another.
            const QString line = nextLineOf(server_, kEventWaitMs);
            if (line.startsWith("Server listening")) return true;
            server_.kill();
            server_.waitForFinished(5000);
            why_ = "the SSH server did not start: " + line + QString::fromLocal8Bit(server_.readAll());
        }
        return false;
    }

    void mount(const QString& sshfs, int i) {
        const QString folder = mountOf(i);
        QDir().mkpath(folder);
        const passwd* pw = ::getpwuid(::geteuid());
        const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
        QString options = "IdentityFile=" + keyOf(i) +
                          ",IdentitiesOnly=yes,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                          "BatchMode=yes,LogLevel=ERROR,auto_unmount";
        if (accounts_.available()) options += QStringLiteral(",allow_other");
        if (!options_.isEmpty()) options += u',' + options_;
        auto p = std::make_unique<QProcess>();
        p->setProgram(sshfs);
        p->setArguments({"-f", "-F", "/dev/null", "-p", QString::number(port_), "-o", options,
                         user + "@127.0.0.1:" + server(), folder});
        p->setProcessChannelMode(QProcess::MergedChannels);
        endWithTest(*p);
        p->start();
        const QDeadlineTimer ready(kEventWaitMs);
        while (!sftp::mounted(folder) && p->state() != QProcess::NotRunning && !ready.hasExpired())
            p->waitForFinished(20);
        if (!sftp::mounted(folder))
            why_ = "the share was not mounted (FUSE refused here?): " + QString::fromLocal8Bit(p->readAll());
        mounts_.push_back(std::move(p));
    }

    const QString options_;
    DeskAccounts accounts_;
    std::unique_ptr<HeldTemporaryDir> dir_ = cheapFolder(QStringLiteral("sftp"));
    QString fusermount_;
    QProcess server_;
    std::vector<std::unique_ptr<QProcess>> mounts_;
    int port_ = 0;
    bool madeRunFolder_ = false;
    QString why_;
};

} // namespace testsupport
