#include "platform/text/FileSet.h"

#include "platform/text/RegularFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace text {

namespace {

// Why a small file cannot be made and written in `folder` now: the disk's
// words, or "" when it can.
QString probeFolder(const QString& folder) {
    QByteArray name = QFile::encodeName(folder + QStringLiteral("/.probe-XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return diskErrorText(errno);
    const QByteArray bytes(256, 'x');
    const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    const int error = n < 0 ? errno : n < bytes.size() ? ENOSPC : 0;
    ::close(fd);
    ::unlink(name.constData());
    return error ? diskErrorText(error) : QString();
}

// What a lock file holds: a process number and two names.
constexpr qint64 kMaxLockFileBytes = 64 * 1024;

// What is wrong with what stands at a lock file's name, "" when nothing is:
// a lock file this program or another holder made is a small regular file.
// (Anything else would be taken for another holder's lock for good, and a
// pipe would hold the reading of it for good.)
QString lockFileFault(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QString();
    FileFault fault;
    if (S_ISLNK(st.st_mode)) {
        fault.kind = FileFault::Link;
    } else if (!S_ISREG(st.st_mode)) {
        fault.kind = FileFault::NotRegular;
    } else if (st.st_size > kMaxLockFileBytes) {
        fault.kind = FileFault::TooLarge;
        fault.limit = kMaxLockFileBytes;
    } else {
        return QString();
    }
    return QStringLiteral("它%1，不是锁文件").arg(fault.text());
}

} // namespace

FileLock::FileLock(const QString& path, int timeoutMs) : lock_(path) {
    // Short polls: a holder keeps the lock for a few file writes only.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        failure_ = lockFileFault(path);
        if (!failure_.isEmpty()) return;
        if (lock_.tryLock(0)) {
            locked_ = true;
            return;
        }
        if (lock_.error() != QLockFile::LockFailedError) {
            failure_ = lock_.error() == QLockFile::PermissionError ? diskErrorText(EACCES)
                                                                   : probeFolder(QFileInfo(path).path());
            if (failure_.isEmpty()) failure_ = QStringLiteral("不能建立锁文件");
            return;
        }
        if (deadline.hasExpired()) {
            busy_ = true;
            return;
        }
        QThread::msleep(2);
    }
}

FileLock::~FileLock() {
    if (locked_) lock_.unlock();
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

namespace {

// Unbuffered: a write cut short (a full disk) shows in its count, where a
// buffered flush would let the shortened file be committed.
bool writeAside(QSaveFile& f, const QByteArray& bytes, bool privateFile) {
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (privateFile) f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.write(bytes) == bytes.size();
}

} // namespace

bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error, bool privateFile) {
    // A link planted at the name would have the save replace its target.
    const FileFault fault = replaceableFile(path);
    if (!fault.ok()) {
        const QString message = reportUnwritten(path, fault);
        if (error) *error = message;
        return false;
    }
    QSaveFile f(path);
    if (!writeAside(f, bytes, privateFile) || !f.commit()) {
        if (error)
            *error = f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("文件未能完整写入");
        return false;
    }
    if (privateFile) makePrivate(path);
    return true;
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
    if (!old_) return !QFileInfo::exists(path_) || QFile::remove(path_);
    return saveWholeFile(path_, *old_);
}

bool saveFileSet(const QList<FileContent>& files, QString* failedPath, QString* reason) {
    std::vector<std::unique_ptr<QSaveFile>> aside;
    std::vector<FileBackup> backups;
    for (const FileContent& c : files) {
        // A file that is no regular one (a link, a pipe) is not read: its
        // backup says so, and nothing is written.
        backups.emplace_back(c.path);
        aside.push_back(std::make_unique<QSaveFile>(c.path));
        const bool readable = backups.back().readable();
        if (!readable || !writeAside(*aside.back(), c.bytes, false)) {
            if (failedPath) *failedPath = c.path;
            if (reason) *reason = readable ? aside.back()->errorString() : backups.back().why();
            return false; // the temporary files go with their QSaveFile
        }
    }
    for (size_t i = 0; i < aside.size(); ++i) {
        if (aside[i]->commit()) continue;
        if (failedPath) *failedPath = files[qsizetype(i)].path;
        if (reason) *reason = aside[i]->errorString();
        for (size_t j = 0; j < i; ++j)
            backups[j].restore();
        return false;
    }
    return true;
}

} // namespace text
