#include "platform/text/RegularFile.h"

#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"
#include "platform/text/ReadAhead.h"
#include "platform/text/SharedFolder.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace text {

namespace {

// Opens without following a link or waiting on a pipe, in the file's folder
// as the walk finds it (SharedFolder.h); only a regular file is kept open.
int openChecked(const QString& path, int flags, FileFault* fault, int mode = 0666) {
    QString name;
    const Folder folder = folderOf(path, &name);
    return folder.openFile(name, flags, fault, mode);
}

std::atomic<FileFaultReporter> g_reporter{nullptr};

// A read goes in parts: each part answered tells that the server answers.
constexpr qint64 kReadPart = 1024 * 1024;

// The file system in user space, as fstatfs names it.
constexpr long kFuseMagic = 0x65735546;

} // namespace

namespace {

// The mounts this program has seen, by their number and device, with the
// kind of file system each is ("ext4", "fuse.sshfs", "cifs"). Read from this
// computer's own table of mounts, never asked of a file server.
struct MountKey {
    quint64 id;
    quint32 major, minor;
    bool operator<(const MountKey& o) const {
        return std::tie(id, major, minor) < std::tie(o.id, o.major, o.minor);
    }
};

// This computer's table of mounts, opened once: the kernel marks it changed
// (POLLPRI) after every mount and unmount until it is read again, so a mount's
// number and device, which a later mount may take over, are never judged by
// a table read before that.
class MountTable {
public:
    std::optional<QByteArray> kindOf(const MountKey& key) {
        const QMutexLocker lock(&mutex_);
        if (changed()) readTable();
        auto it = known_.find(key);
        if (it == known_.end()) {
            readTable(); // a mount made since the table was read
            it = known_.find(key);
        }
        if (it == known_.end()) return std::nullopt;
        return it->second;
    }

private:
    bool changed() {
        if (fd_ < 0) return true;
        pollfd p{fd_, POLLPRI, 0};
        return ::poll(&p, 1, 0) != 0;
    }
    // "36 35 98:0 /root /mnt rw,noatime master:1 - ext3 /dev/root rw"
    void readTable() {
        known_.clear();
        QByteArray all;
        for (int attempt = 0; attempt < 2 && !readAll(&all); ++attempt) {
            // A table another process opened (this one a child of it) that
            // no longer answers is opened again.
            if (fd_ >= 0) ::close(fd_);
            fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        }
        for (const QByteArray& line : all.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            const qsizetype dash = f.indexOf("-");
            if (f.size() < 3 || dash < 0 || dash + 1 >= f.size()) continue;
            const QList<QByteArray> dev = f.at(2).split(':');
            known_[{f.at(0).toULongLong(), dev.value(0).toUInt(), dev.value(1).toUInt()}] = f.at(dash + 1);
        }
    }
    bool readAll(QByteArray* all) {
        all->clear();
        if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            all->append(buffer, n);
        }
    }

    QMutex mutex_;
    int fd_ = -1;
    std::map<MountKey, QByteArray> known_;
};

std::optional<QByteArray> knownMount(const MountKey& key) {
    static MountTable* const table = new MountTable; // never destroyed: lines may ask at the program's end
    return table->kindOf(key);
}

// The kind of file system the descriptor is on, from what the kernel keeps
// (a request of the file server would cost a round trip on every opening);
// nothing when the table does not name its mount.
std::optional<QByteArray> mountKind(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0 ||
        (sx.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    return knownMount({sx.stx_mnt_id, sx.stx_dev_major, sx.stx_dev_minor});
}

bool userSpaceKind(const QByteArray& kind) {
    return kind == "fuse" || kind == "fuseblk" || kind.startsWith("fuse.");
}

// Whether the file system of `fd`, which the table of mounts does not name,
// is one in user space, as the kernel says.
bool userSpaceByKernel(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == kFuseMagic;
}

} // namespace

bool onUserSpaceFileSystem(int fd) {
    if (const std::optional<QByteArray> kind = mountKind(fd)) return userSpaceKind(*kind);
    return userSpaceByKernel(fd);
}

bool onFileServer(int fd) {
    const std::optional<QByteArray> kind = mountKind(fd);
    if (!kind) return userSpaceByKernel(fd);
    static const char* const kOverALine[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "afs", "glusterfs"};
    return userSpaceKind(*kind) || std::any_of(std::begin(kOverALine), std::end(kOverALine),
                                               [&kind](const char* k) { return *kind == k; });
}

bool appendsAtServersEnd(int fd) {
    const std::optional<QByteArray> kind = mountKind(fd);
    if (!kind) return false;
    // A share of Windows' kind (the kernel's client and those in user
    // space) adds at the end it saw last, or fails O_APPEND outright; of the
    // other file systems in user space only SFTP's is known to hand it on.
    if (*kind == "cifs" || *kind == "smb3" || *kind == "smbfs") return false;
    return !userSpaceKind(*kind) || *kind == "fuse.sshfs";
}

void readsFromServer(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_DIRECT) != 0 || !onUserSpaceFileSystem(fd)) return;
    // Asked of the server: a size or time that changed drops the kept pages.
    struct statx now {};
    ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME, &now);
    if (!faults::directReadsRefused() && ::fcntl(fd, F_SETFL, flags | O_DIRECT) == 0) return;
    // One that keeps pages and refuses to read past them: they are dropped.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

QString FileFault::text() const {
    switch (kind) {
    case None:
        return QString();
    case Missing:
        return QStringLiteral("不存在");
    case Link:
        return QStringLiteral("是一个链接");
    case NotRegular:
        return QStringLiteral("不是普通文件（是文件夹、管道或设备）");
    case TooLarge:
        return QStringLiteral("超过了 %1 字节的上限").arg(limit);
    case FolderRefused:
        return QStringLiteral("所在的") + folderFaultMessage(folder, *this);
    case HardLinked:
        return QStringLiteral("另有别的名称（硬链接），写入会改变另一个文件");
    case Failed:
        break;
    }
    if (error == EACCES || error == EPERM) return QStringLiteral("没有访问的权限");
    return QStringLiteral("不能读写：") + diskErrorText(error);
}

FileFault readRegularFile(const QString& path, qint64 limit, QByteArray* bytes) {
    if (FileFault ahead; ReadAhead::take(path, limit, bytes, &ahead)) return ahead;
    QString name;
    return folderOf(path, &name).read(name, limit, bytes);
}

FileFault readOpenFile(int fd, qint64 limit, QByteArray* bytes) {
    bytes->clear();
    readsFromServer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FileFault::of(FileFault::Failed, errno);
    if (!S_ISREG(st.st_mode)) return FileFault::of(FileFault::NotRegular);
    FileFault tooLarge = FileFault::of(FileFault::TooLarge);
    tooLarge.limit = limit;
    if (st.st_size > limit) return tooLarge;
    // One byte more than allowed is asked for: a file that grew is refused too.
    QByteArray out(qsizetype(std::min<qint64>(st.st_size, limit)) + 1, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (got == out.size()) {
            if (got > limit) break;
            out.resize(qsizetype(std::min<qint64>(qint64(out.size()) * 2, limit + 1)));
        }
        const ssize_t n =
            ::pread(fd, out.data() + got, size_t(std::min(qint64(out.size()) - got, kReadPart)), off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FileFault::of(FileFault::Failed, errno);
        if (n == 0) break;
        got += n;
        aside::answered(); // inside a call of the file server: it answers
    }
    if (got > limit) return tooLarge;
    out.resize(qsizetype(got));
    *bytes = std::move(out);
    return FileFault();
}

bool writeAtEnd(int fd, const QByteArray& bytes, qsizetype markBytes) {
    // The size asked of the server, past what a file system in user space kept.
    struct statx now {};
    const int sync = onUserSpaceFileSystem(fd) ? AT_STATX_FORCE_SYNC : AT_STATX_SYNC_AS_STAT;
    if (::statx(fd, "", AT_EMPTY_PATH | sync, STATX_SIZE, &now) != 0) return false;
    aside::answered();
    if (::lseek(fd, off_t(now.stx_size), SEEK_SET) < 0) return false;
    const qsizetype skip = now.stx_size == 0 ? 0 : std::min(markBytes, bytes.size());
    return steps::writeAll(fd, bytes.constData() + skip, bytes.size() - skip);
}

int openRegularForWrite(const QString& path, int flags, FileFault* fault, int mode) {
    return openChecked(path, O_WRONLY | (flags & ~O_TRUNC), fault, mode);
}

QString fileFaultMessage(const QString& path, const FileFault& fault) {
    return QStringLiteral("文件 %1 %2").arg(QDir::toNativeSeparators(path), fault.text());
}

void setFileFaultReporter(FileFaultReporter reporter) {
    g_reporter.store(reporter);
}

void reportFileFault(const QString& message) {
    static QMutex mutex;
    static QSet<QString> said;
    // The reporter's own file may meet a fault too (the log's folder a
    // link): that one is not said again from within the reporter.
    static thread_local bool reporting = false;
    const FileFaultReporter reporter = g_reporter.load();
    if (!reporter || reporting) return;
    // Serialised: the reporter may be called from reading threads.
    const QMutexLocker lock(&mutex);
    if (said.contains(message)) return;
    said.insert(message);
    reporting = true;
    reporter(message);
    reporting = false;
}

namespace {
QString reportNotDone(const QString& path, const FileFault& fault, const QString& notDone) {
    const QString message = fileFaultMessage(path, fault) + notDone;
    // The walk that met a refused folder has said so, once for the folder.
    if (fault.kind != FileFault::FolderRefused) reportFileFault(message);
    return message;
}
} // namespace

QString reportUnread(const QString& path, const FileFault& fault) {
    return reportNotDone(path, fault, QStringLiteral("，没有读取"));
}

QString reportUnwritten(const QString& path, const FileFault& fault) {
    return reportNotDone(path, fault, QStringLiteral("，没有写入"));
}

} // namespace text
