#include "platform/text/FileSteps.h"

#include "platform/text/FileServer.h"
#include "platform/text/RegularFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>

namespace text {

namespace {

std::atomic<bool> g_inodesByName{false};
std::atomic<bool> g_directReadsRefused{false};
std::mutex g_computerNameMutex;
QByteArray g_computerName;

QByteArray smallFileText(const char* path) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

// An inode made of what names a file in its folder (the folder's own inode
// and the name), as a share that numbers its files by name reports it.
ino_t inodeOfName(int folder, const QByteArray& name) {
    struct stat at {};
    ::fstat(folder, &at);
    const QByteArray digest = QCryptographicHash::hash(QByteArray::number(quint64(at.st_ino)) + '/' + name,
                                                       QCryptographicHash::Sha1);
    quint64 ino = 0;
    for (int i = 0; i < 8; ++i)
        ino = ino << 8 | quint8(digest.at(i));
    return ino_t(ino | 1);
}

} // namespace

namespace steps {

int statOf(int fd, struct stat* st) {
    if (::fstat(fd, st) != 0) return -1;
    // A descriptor keeps the number of the name it was opened by.
    if (g_inodesByName) st->st_ino = ino_t(~quint64(st->st_ino) & ~quint64(1));
    return 0;
}

int statAt(int folder, const QByteArray& name, struct stat* st) {
    if (::fstatat(folder, name.constData(), st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (g_inodesByName) st->st_ino = inodeOfName(folder, name);
    return 0;
}

bool inodesByName(int fd) {
    return g_inodesByName || onUserSpaceFileSystem(fd);
}

namespace {

// Up to `n` bytes of `fd` from `at` into `into`: fewer only at the file's
// end; -1 (errno) when a read failed.
ssize_t readAt(int fd, char* into, size_t n, off_t at) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, into + got, n - got, at + off_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += size_t(r);
    }
    return ssize_t(got);
}

} // namespace

int sameBytes(int a, int b) {
    readsFromServer(a);
    readsFromServer(b);
    struct stat sa {}, sb{};
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return -1;
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return 0;
    // Compared over the size both gave, and both end there: a file that grew
    // meanwhile is another, and is not read on.
    constexpr off_t kPart = 256 * 1024;
    QByteArray partA(kPart, Qt::Uninitialized), partB(kPart, Qt::Uninitialized);
    for (off_t at = 0; at < sa.st_size;) {
        const size_t want = size_t(std::min(kPart, sa.st_size - at));
        const ssize_t na = readAt(a, partA.data(), want, at), nb = readAt(b, partB.data(), want, at);
        if (na < 0 || nb < 0) return -1;
        if (size_t(na) != want || size_t(nb) != want) return 0; // one ended first
        if (std::memcmp(partA.constData(), partB.constData(), want) != 0) return 0;
        at += off_t(want);
        aside::answered(); // inside a call of the file server: it answers
    }
    char more = 0;
    const ssize_t ma = readAt(a, &more, 1, sa.st_size), mb = readAt(b, &more, 1, sa.st_size);
    if (ma < 0 || mb < 0) return -1;
    return ma == 0 && mb == 0 ? 1 : 0;
}

QByteArray processStart(qint64 pid) {
    const QByteArray stat =
        smallFileText(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData());
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return QByteArray();
    // After the name: the state is field 3, the start time field 22.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

bool processRuns(qint64 pid, const QByteArray& start) {
    if (pid <= 0) return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
    // Another account's process may hide its start (hidepid): it runs.
    const QByteArray now = processStart(pid);
    return now.isEmpty() || now == start;
}

Identity self() {
    static std::mutex mutex;
    static Identity known;
    Identity me;
    {
        // Read again in a child of fork().
        const std::lock_guard<std::mutex> lock(mutex);
        if (known.pid != qint64(::getpid())) {
            known.pid = ::getpid();
            known.host = QSysInfo::machineHostName().toUtf8();
            known.start = processStart(known.pid);
            known.boot = smallFileText("/proc/sys/kernel/random/boot_id").trimmed();
            known.pidSpace = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/pid")).toUtf8();
        }
        me = known;
    }
    const std::lock_guard<std::mutex> lock(g_computerNameMutex);
    if (!g_computerName.isEmpty()) me.host = g_computerName;
    return me;
}

bool noRoomOn(int fd) {
    if (faults::beforeFileStep(faults::FileStep::Room) == ENOSPC) return true;
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0) return false;
    // Root may take the blocks kept for it.
    return (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0;
}

int writeError(int fd, int error) {
    return error == EIO && noRoomOn(fd) ? ENOSPC : error;
}

void giveGroupRights(int folder, int fd, mode_t asked) {
    // As the making and the walk answered them: no round trip.
    constexpr int kQuick = AT_EMPTY_PATH | AT_STATX_DONT_SYNC;
    constexpr mode_t kGroup = S_IRWXG;
    struct statx in {
    }, made{};
    if ((asked & kGroup) == 0 || ::statx(folder, "", kQuick, STATX_MODE | STATX_GID, &in) != 0 ||
        (in.stx_mask & (STATX_MODE | STATX_GID)) != (STATX_MODE | STATX_GID) ||
        (in.stx_mode & S_IWGRP) == 0 || ::statx(fd, "", kQuick, STATX_MODE | STATX_GID, &made) != 0 ||
        (made.stx_mask & (STATX_MODE | STATX_GID)) != (STATX_MODE | STATX_GID))
        return;
    // Another group's file gets no rights of the folder's group.
    if (made.stx_gid != in.stx_gid && ::fchown(fd, uid_t(-1), in.stx_gid) != 0) return;
    const mode_t now = made.stx_mode & 07777;
    const mode_t wanted = now | (asked & kGroup);
    if (wanted != now) ::fchmod(fd, wanted);
}

bool renameReplacing(int at, const QByteArray& from, const QByteArray& into) {
    return onceLetGo([&] {
        if (::renameat(at, from.constData(), at, into.constData()) == 0) return true;
        // A file renamed so is never refused for the name taken, but where
        // another desk holds the file there open (a folder over a folder
        // that holds something is).
        const int error = errno;
        struct stat st {};
        const bool file = error == EEXIST && ::fstatat(at, from.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(st.st_mode);
        errno = file ? EBUSY : error;
        return false;
    });
}

bool onceLetGo(const std::function<bool()>& step) {
    for (int i = 0;; ++i) {
        if (step()) return true;
        if (errno != EBUSY || i >= 8) return false;
        const int error = errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(5 << i));
        errno = error;
    }
}

bool renameNoReplace(int at, const QByteArray& from, int to, const QByteArray& into) {
    if (::renameat2(at, from.constData(), to, into.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) {
        errno = contendedError(errno, to, into);
        return false;
    }
    struct stat st {};
    if (::fstatat(at, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(at, from.constData(), to, into.constData(), 0) == 0) {
            ::unlinkat(at, from.constData(), 0);
            return true;
        }
        const int refused = contendedError(errno, to, into);
        // Where the file system makes no hard links, renamed while nothing
        // stands at the name.
        if (refused != EPERM && refused != EOPNOTSUPP && refused != ENOSYS) {
            errno = refused;
            return false;
        }
    }
    struct stat there {};
    if (::fstatat(to, into.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(at, from.constData(), to, into.constData()) == 0;
}

QByteArray makerPart(qint64 pid, const QByteArray& start, const QByteArray& tag) {
    return '-' + QByteArray::number(pid) + '-' + start + '-' + tag;
}

namespace {

// Removes the temporary files of `maker` in the folder open on `dir`
// (named `prefix` from where the removal began); with `below`, in each
// folder directly in it too. 0, or the errno of the first that stays (its
// name in `left`, the folder's own when it could not be listed).
int removeMadeBy(int dir, const QByteArray& maker, bool below, const QByteArray& prefix, QByteArray* left) {
    const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!d) {
        const int error = errno;
        if (listed >= 0) ::close(listed);
        if (left) *left = prefix.isEmpty() ? QByteArray(".") : prefix;
        return error;
    }
    std::vector<QByteArray> files, folders;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        const qsizetype mark = name.indexOf(".~");
        if (name.startsWith('.') && mark > 0 && name.endsWith(maker) && name.size() > mark + 2 + maker.size())
            files.push_back(name);
        else if (below && (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN))
            folders.push_back(name);
    }
    ::closedir(d);
    aside::answered();
    for (const QByteArray& name : files) {
        struct stat st {};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        const bool gone = onceLetGo([&] {
            const int fault = faults::beforeFileStep(faults::FileStep::Fence);
            if (fault == 0 && (::unlinkat(dir, name.constData(), 0) == 0 || errno == ENOENT)) return true;
            if (fault) errno = fault;
            return false;
        });
        if (!gone) {
            if (left) *left = prefix + name;
            return errno;
        }
    }
    for (const QByteArray& name : folders) {
        const int sub = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        const int error = removeMadeBy(sub, maker, false, name + '/', left);
        ::close(sub);
        if (error) return error;
    }
    return 0;
}

} // namespace

int removeTemporariesOf(int at, const QByteArray& maker, QByteArray* left) {
    return removeMadeBy(at, maker, true, QByteArray(), left);
}

QByteArray computerTag(const Identity& who) {
    return QCryptographicHash::hash(who.host + '\n' + who.boot + '\n' + who.pidSpace,
                                    QCryptographicHash::Sha1)
        .toHex()
        .left(12);
}

} // namespace steps

namespace faults {

void setInodesByName(bool byName) {
    g_inodesByName = byName;
}

void setDirectReadsRefused(bool refused) {
    g_directReadsRefused = refused;
}

bool directReadsRefused() {
    return g_directReadsRefused.load();
}

void setComputerName(const QByteArray& name) {
    const std::lock_guard<std::mutex> lock(g_computerNameMutex);
    g_computerName = name;
}

} // namespace faults

} // namespace text
