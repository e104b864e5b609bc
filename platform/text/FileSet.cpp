#include "platform/text/FileSet.h"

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

} // namespace

FileLock::FileLock(const QString& path, int timeoutMs) : lock_(path) {
    // Short polls: a holder keeps the lock for a few file writes only.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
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
    QSaveFile f(path);
    if (!writeAside(f, bytes, privateFile) || !f.commit()) {
        if (error)
            *error = f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("文件未能完整写入");
        return false;
    }
    if (privateFile) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

FileBackup::FileBackup(const QString& path) : path_(path) {
    if (!QFileInfo::exists(path)) return;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        old_ = f.readAll();
    else
        readable_ = false;
}

bool FileBackup::restore() const {
    if (!readable_) return false;
    if (!old_) return !QFileInfo::exists(path_) || QFile::remove(path_);
    return saveWholeFile(path_, *old_);
}

bool saveFileSet(const QList<FileContent>& files, QString* failedPath) {
    std::vector<std::unique_ptr<QSaveFile>> aside;
    std::vector<FileBackup> backups;
    for (const FileContent& c : files) {
        backups.emplace_back(c.path);
        aside.push_back(std::make_unique<QSaveFile>(c.path));
        if (!backups.back().readable() || !writeAside(*aside.back(), c.bytes, false)) {
            if (failedPath) *failedPath = c.path;
            return false; // the temporary files go with their QSaveFile
        }
    }
    for (size_t i = 0; i < aside.size(); ++i) {
        if (aside[i]->commit()) continue;
        if (failedPath) *failedPath = files[qsizetype(i)].path;
        for (size_t j = 0; j < i; ++j)
            backups[j].restore();
        return false;
    }
    return true;
}

} // namespace text
