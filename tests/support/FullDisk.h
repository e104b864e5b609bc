#pragma once
// A file system that can be made really full: a small memory file system
// (tmpfs) mounted on a folder of the test's own, filled to its last block on
// fill(), so that a file can still be made there but takes no byte. Only
// root may mount one: for any other account why() says so (the test then
// uses the program's fault seam instead). It is unmounted when the object
// ends.
//
//     testsupport::FullDisk disk(dir.filePath("full"));
//     if (disk.why().isEmpty()) { ...old files...; disk.fill(); ...a save fails: full...; disk.makeRoom(); }

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class FullDisk {
public:
    // Mounts it on `folder` (made when missing, a plain folder where none
    // can be mounted) with the rights `mode`.
    explicit FullDisk(const QString& folder, mode_t mode = 0777) : path_(folder) {
        const QByteArray at = QFile::encodeName(folder);
        if (!QDir().mkpath(folder) || ::geteuid() != 0) {
            why_ = "only root can mount a small file system to fill";
            return;
        }
        if (::mount("tmpfs", at.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0) {
            why_ = QStringLiteral("no small file system mounted here (%1)")
                       .arg(QString::fromLocal8Bit(strerror(errno)));
            return;
        }
        mounted_ = true;
        ::chmod(at.constData(), mode);
    }
    ~FullDisk() {
        if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Why there is no full file system; "" when there is one at path().
    QString why() const { return why_; }
    QString path() const { return path_; }
    // Fills it to its last block (its files so far stay); false when it
    // could not.
    bool fill() const {
        const int fd =
            ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const QByteArray block(4096, 'f');
        while (fd >= 0 && ::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        const int error = errno;
        if (fd >= 0) ::close(fd);
        return fd >= 0 && error == ENOSPC;
    }
    // Room again: what filled it goes.
    bool makeRoom() const { return QFile::remove(filler()); }

private:
    QString filler() const { return path_ + QStringLiteral("/.filler"); }

    QString path_;
    QString why_;
    bool mounted_ = false;
};

} // namespace testsupport
