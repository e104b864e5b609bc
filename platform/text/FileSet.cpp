#include "platform/text/FileSet.h"

#include "platform/text/RegularFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace text {

namespace {

// The folder of `path`, opened once by the walk (SharedFolder.h), and the
// file's name in it. Outside the program folder a link to the folder itself
// is followed unless `noLink`: where such a folder lies is the
// administrator's choice.
Folder openFolderOf(const QString& path, QByteArray* name, bool noLink = false) {
    QString n;
    Folder folder;
    if (!noLink || inProgramFolder(path)) {
        folder = folderOf(path, &n);
    } else {
        const QFileInfo fi(path);
        n = fi.fileName();
        const QFileInfo own(fi.path());
        folder = Folder::open(own.path()).folder(own.fileName());
    }
    *name = QFile::encodeName(n);
    return folder;
}

// Why a folder that did not open takes no file, in words for the user.
QString folderFailure(const Folder& folder) {
    const FileFault& fault = folder.fault();
    if (fault.kind == FileFault::FolderRefused) return folder.why();
    return diskErrorText(fault.kind == FileFault::Missing ? ENOENT : fault.error);
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `name` from the folder only while it is still the file `fd` holds
// open: what another program put there since stays.
void unlinkIfStill(int folder, const QByteArray& name, int fd) {
    struct stat held {}, now {};
    if (::fstat(fd, &held) == 0 && ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(held, now))
        ::unlinkat(folder, name.constData(), 0);
}

bool writeAll(int fd, const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// What a lock file holds: a process number and two names.
constexpr qint64 kMaxLockFileBytes = 64 * 1024;
// A lock file of another computer, or one whose holder's lines are not all
// written, is taken over only when it is older than this.
constexpr qint64 kStaleLockSeconds = 30;

QByteArray lockFileLines() {
    return QByteArray::number(qint64(::getpid())) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n';
}

// Whether a lock file nobody holds locked any more was left by a program
// that ended: one of this computer, whose lines are all written (its
// holder held it locked while it ran), or one older than kStaleLockSeconds.
bool leftBehind(const QByteArray& lines, const struct stat& st) {
    const QList<QByteArray> parts = lines.split('\n');
    const bool whole = parts.size() >= 4 && parts.at(0).toLongLong() > 0;
    const QByteArray host = parts.value(2);
    if (whole && (host.isEmpty() || host == QSysInfo::machineHostName().toUtf8())) return true;
    const qint64 age = QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtime);
    return age > kStaleLockSeconds || age < -kStaleLockSeconds;
}

QString notALockFile(const FileFault& fault) {
    return QStringLiteral("它%1，不是锁文件").arg(fault.text());
}

} // namespace

FileLock::FileLock(const QString& path, int timeoutMs) {
    folder_ = openFolderOf(path, &name_);
    if (!folder_.ok()) {
        failure_ = folderFailure(folder_);
        return;
    }
    // Short polls: a holder keeps the lock for a few file writes only. A
    // lock file that went away (or was left behind and removed) is tried
    // again at once, a bounded number of times.
    const QDeadlineTimer deadline(timeoutMs);
    int again = 0;
    for (;;) {
        const Step step = tryOnce();
        if (step == Step::Taken) {
            locked_ = true;
            return;
        }
        if (step == Step::Fault) return;
        if (step == Step::Again && ++again < 100) continue;
        again = 0;
        if (deadline.hasExpired()) {
            busy_ = true;
            return;
        }
        if (step == Step::Held) QThread::msleep(2);
    }
}

FileLock::~FileLock() {
    // Removed while still locked: nobody takes it for a left-over meanwhile.
    if (locked_) unlinkIfStill(folder_.descriptor(), name_, fd_);
    closeIfOpen(fd_);
}

// One attempt: a new lock file, made and locked; or the one that stands
// there judged.
FileLock::Step FileLock::tryOnce() {
    const int fd =
        ::openat(folder_.descriptor(), name_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return judgeStanding();
        failure_ = diskErrorText(errno);
        return Step::Fault;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another program judges it at this very moment: made anew.
        unlinkIfStill(folder_.descriptor(), name_, fd);
        ::close(fd);
        return Step::Again;
    }
    const QByteArray lines = lockFileLines();
    if (!writeAll(fd, lines.constData(), lines.size())) {
        failure_ = diskErrorText(errno);
        unlinkIfStill(folder_.descriptor(), name_, fd);
        ::close(fd);
        return Step::Fault;
    }
    fd_ = fd;
    return Step::Taken;
}

// The file at the lock file's name, opened once and judged on what was
// opened: no lock file (a link, a pipe, a folder, a large file) is a fault;
// one its holder still holds is held; one left behind is removed.
FileLock::Step FileLock::judgeStanding() {
    const int fd =
        ::openat(folder_.descriptor(), name_.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        switch (errno) {
        case ENOENT: // gone meanwhile
            return Step::Again;
        case ELOOP:
            failure_ = notALockFile(FileFault::of(FileFault::Link));
            return Step::Fault;
        case ENXIO:
            failure_ = notALockFile(FileFault::of(FileFault::NotRegular));
            return Step::Fault;
        default: // one this account may not read: its holder's
            return Step::Held;
        }
    }
    struct stat st {};
    FileFault fault;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fault.kind = FileFault::NotRegular;
    } else if (st.st_size > kMaxLockFileBytes) {
        fault.kind = FileFault::TooLarge;
        fault.limit = kMaxLockFileBytes;
    }
    if (!fault.ok()) {
        ::close(fd);
        failure_ = notALockFile(fault);
        return Step::Fault;
    }
    // Its holder holds it locked while its program runs; while this one
    // holds it, nobody else removes it or takes it over.
    Step step = Step::Held;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        char lines[512];
        const ssize_t n = ::pread(fd, lines, sizeof lines, 0);
        if (n >= 0 && leftBehind(QByteArray(lines, int(n)), st)) {
            unlinkIfStill(folder_.descriptor(), name_, fd);
            step = Step::Again;
        }
    }
    ::close(fd);
    return step;
}

QString diskErrorText(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("磁盘已满");
    case EDQUOT:
        return QStringLiteral("超出了磁盘配额");
    case EFBIG:
        return QStringLiteral("文件超过了允许的大小");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入的权限");
    case EIO:
        return QStringLiteral("磁盘读写出错");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString lockFileFor(const QString& path) {
    return path + QStringLiteral(".lock");
}

ReplacingFile::ReplacingFile(const QString& path, bool privateFile, bool folderNoLink)
    : path_(path), privateFile_(privateFile), folderNoLink_(folderNoLink) {}

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::fail(const QString& why) {
    error_ = why;
    discard();
    return false;
}

void ReplacingFile::discard() {
    if (fd_ < 0) return;
    unlinkIfStill(folder_.descriptor(), temporary_, fd_);
    closeIfOpen(fd_);
}

bool ReplacingFile::open() {
    if (fd_ >= 0) return true;
    const auto refused = [this](int error) {
        return fail(QStringLiteral("文件 %1 不能写入：%2").arg(QDir::toNativeSeparators(path_), diskErrorText(error)));
    };
    if (!folder_.ok()) folder_ = openFolderOf(path_, &name_, folderNoLink_);
    if (!folder_.ok()) {
        const FileFault& fault = folder_.fault();
        // A folder refused on the way is named; the walk has reported it.
        if (fault.kind == FileFault::FolderRefused) return fail(reportUnwritten(path_, fault));
        return refused(fault.kind == FileFault::Missing ? ENOENT : fault.error);
    }
    const int folder = folder_.descriptor();
    // What stands at the name now: a link or a pipe is not replaced (it was
    // not this program's); the old file's rights are kept.
    struct stat st {};
    if (::fstatat(folder, name_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode))
            return fail(reportUnwritten(path_, FileFault::of(S_ISLNK(st.st_mode) ? FileFault::Link : FileFault::NotRegular)));
        if (::faccessat(folder, name_.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOSYS &&
            errno != EINVAL)
            return refused(errno);
        mode_ = int(st.st_mode & 07777 & ~(S_ISUID | S_ISGID));
    } else if (errno != ENOENT) {
        return refused(errno);
    }
    const int initial = privateFile_ || mode_ >= 0 ? 0600 : 0666;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = '.' + name_ + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd_ = ::openat(folder, temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode_t(initial));
        if (fd_ < 0 && errno != EEXIST) return refused(errno);
    }
    if (fd_ < 0) return refused(EEXIST);
    const int mode = privateFile_ ? 0600 : mode_;
    if (mode >= 0 && ::fchmod(fd_, mode_t(mode)) != 0) return refused(errno);
    return true;
}

bool ReplacingFile::write(const QByteArray& bytes) {
    if (fd_ < 0) return false;
    // A write cut short (a full disk, the file-size limit) shows in its count.
    if (!writeAll(fd_, bytes.constData(), bytes.size())) return fail(QStringLiteral("文件未能完整写入"));
    return true;
}

bool ReplacingFile::commit() {
    if (fd_ < 0) return false;
    if (::fsync(fd_) != 0 && errno != EINVAL)
        return fail(QStringLiteral("文件 %1 不能写入：%2").arg(QDir::toNativeSeparators(path_), diskErrorText(errno)));
    // A rename replaces what stands at the name, never writing through it.
    if (::renameat(folder_.descriptor(), temporary_.constData(), folder_.descriptor(), name_.constData()) != 0) {
        const int error = errno;
        const FileFault fault = FileFault::of(error == EISDIR ? FileFault::NotRegular : FileFault::Failed);
        if (error == EISDIR) return fail(reportUnwritten(path_, fault));
        return fail(QStringLiteral("文件 %1 不能写入：%2").arg(QDir::toNativeSeparators(path_), diskErrorText(error)));
    }
    closeIfOpen(fd_);
    return true;
}

bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error, bool privateFile) {
    ReplacingFile f(path, privateFile);
    if (f.open() && f.write(bytes) && f.commit()) return true;
    if (error) *error = f.error();
    return false;
}

FileBackup::FileBackup(const QString& path) : path_(path) {
    QByteArray bytes;
    fault_ = readRegularFile(path, kMaxTextFileBytes, &bytes);
    if (fault_.ok())
        old_ = std::move(bytes);
    else if (!fault_.missing())
        readable_ = false;
}

QString FileBackup::why() const {
    return readable_ ? QString() : fileFaultMessage(path_, fault_);
}

bool FileBackup::restore() const {
    if (!readable_) return false;
    if (!old_) return removeFile(path_);
    return saveWholeFile(path_, *old_);
}

bool saveFileSet(const QList<FileContent>& files, QString* failedPath, QString* reason) {
    std::vector<std::unique_ptr<ReplacingFile>> aside;
    std::vector<FileBackup> backups;
    for (const FileContent& c : files) {
        // A file that is no regular one (a link, a pipe) is not read: its
        // backup says so, and nothing is written.
        backups.emplace_back(c.path);
        aside.push_back(std::make_unique<ReplacingFile>(c.path));
        const bool readable = backups.back().readable();
        if (!readable || !aside.back()->open() || !aside.back()->write(c.bytes)) {
            if (failedPath) *failedPath = c.path;
            if (reason) *reason = readable ? aside.back()->error() : backups.back().why();
            return false; // the temporary files go with their ReplacingFile
        }
    }
    for (size_t i = 0; i < aside.size(); ++i) {
        if (aside[i]->commit()) continue;
        if (failedPath) *failedPath = files[qsizetype(i)].path;
        if (reason) *reason = aside[i]->error();
        for (size_t j = 0; j < i; ++j)
            backups[j].restore();
        return false;
    }
    return true;
}

} // namespace text
