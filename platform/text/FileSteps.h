#pragma once
// Steps that the saves (FileSet.cpp) and the lock files (FileLock.cpp) share.

#include "platform/text/SharedFolder.h"

#include <QString>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace text::steps {

inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `name` from the folder only while it is still the file `fd` holds
// open: what another program put there since stays. False with errno when
// it could not be removed (ENOENT: gone already, or another file there now).
inline bool unlinkIfStill(int folder, const QByteArray& name, int fd) {
    struct stat held {
    }, now{};
    if (::fstat(fd, &held) != 0 || ::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!sameFile(held, now)) {
        errno = ENOENT;
        return false;
    }
    return ::unlinkat(folder, name.constData(), 0) == 0;
}

inline void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes all of `size` bytes; false with errno (ENOSPC when the disk took
// nothing more).
bool writeAll(int fd, const char* data, qint64 size);

// Why a folder that did not open takes no file, in words for the user.
QString folderFailure(const Folder& folder);

} // namespace text::steps
