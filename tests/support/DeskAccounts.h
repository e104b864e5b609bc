#pragma once
// Desks of two accounts of one library, as its administrator sets them up:
// each account with a group of its own, both in the desks' group, and the
// shared folders given to that group (group-writable, setgid: what is made
// in them belongs to the group). The accounts are numbers no account of this
// computer uses (no entry in the password or group database is needed). Only
// root can be another account: as any other account the desks run as the
// test's own account (why() says so), and a test about accounts alone skips.
//
//     const testsupport::DeskAccounts accounts;
//     ASSERT_TRUE(accounts.share(folder));               // root:<desks' group>, 2775
//     { const testsupport::AsAccount b(accounts, 1); ... } // this process as desk 1 meanwhile
//     ... in a forked child: accounts.become(0);          // for good

#include <QByteArray>
#include <QFile>
#include <QString>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <vector>

namespace testsupport {

class DeskAccounts {
public:
    DeskAccounts() {
        if (::geteuid() != 0) {
            why_ = "only root can run a desk as another account";
            return;
        }
        // Numbers free both as an account and as a group.
        id_t n = 47000;
        for (id_t* id : {&group_, &ids_[0], &ids_[1]}) {
            while (::getpwuid(n) || ::getgrgid(n))
                ++n;
            *id = n++;
        }
    }

    // No accounts of their own: the desks run as the test's own, for `why`.
    static DeskAccounts none(const QString& why) {
        DeskAccounts a;
        a.why_ = why;
        return a;
    }

    // Why the desks run as the test's own account; "" when as two of their own.
    QString why() const { return why_; }
    bool available() const { return why_.isEmpty(); }
    uid_t uid(int i) const { return ids_[i]; }
    gid_t ownGroup(int i) const { return ids_[i]; } // its group of its own
    gid_t group() const { return group_; }          // the desks' group

    // Gives `folder` to root and the desks' group with `mode` (group-writable
    // and setgid unless told otherwise).
    bool share(const QString& folder, mode_t mode = 02775) const {
        if (!available()) return true;
        const QByteArray path = QFile::encodeName(folder);
        return ::chown(path.constData(), 0, group_) == 0 && ::chmod(path.constData(), mode) == 0;
    }

    // This process is desk `i`'s for good (a forked child: single-threaded),
    // and still ends with the test (the parent-death signal goes with an
    // account's change).
    bool become(int i) const {
        if (!available()) return true;
        const gid_t groups[] = {group_};
        const bool done = ::setgroups(1, groups) == 0 && ::setresgid(ids_[i], ids_[i], ids_[i]) == 0 &&
                          ::setresuid(ids_[i], ids_[i], ids_[i]) == 0;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        return done;
    }

private:
    QString why_;
    gid_t group_ = 0;
    uid_t ids_[2] = {0, 0};
};

// While it lives, this process (every thread of it) works as desk `i`'s
// account, root again afterwards (as its own where there are none).
class AsAccount {
public:
    AsAccount(const DeskAccounts& accounts, int i) : as_(accounts.available()) {
        if (!as_) return;
        saved_.resize(size_t(std::max(0, ::getgroups(0, nullptr))));
        saved_.resize(size_t(std::max(0, ::getgroups(int(saved_.size()), saved_.data()))));
        const gid_t groups[] = {accounts.group()};
        ok_ = ::setgroups(1, groups) == 0 && ::setegid(accounts.ownGroup(i)) == 0 &&
              ::seteuid(accounts.uid(i)) == 0;
    }
    ~AsAccount() {
        if (!as_) return;
        (void)!::seteuid(0);
        (void)!::setegid(0);
        (void)!::setgroups(saved_.size(), saved_.data());
    }
    AsAccount(const AsAccount&) = delete;
    AsAccount& operator=(const AsAccount&) = delete;
    bool ok() const { return ok_ || !as_; }

private:
    bool as_;
    std::vector<gid_t> saved_;
    bool ok_ = false;
};

// The mode a file or folder of the shared folder stands with (its rights
// and setgid bit), and its group.
inline mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
inline gid_t groupOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

} // namespace testsupport
