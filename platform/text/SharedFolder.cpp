#include "platform/text/SharedFolder.h"

#include "platform/text/FileSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace text {

namespace {

// The program folder as set, its real path, and its descriptor (-1 until
// it could be opened). A value never changes once made: a new one replaces it.
struct ProgramRoot {
    QString path;
    QString real;
    int fd = -1;
    int error = 0; // why it could not be opened
    ~ProgramRoot() {
        if (fd >= 0) ::close(fd);
    }
};

QMutex g_rootMutex;
std::shared_ptr<const ProgramRoot> g_root;

QString cleanAbsolute(const QString& path) {
    if (path.isEmpty()) return QString();
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::shared_ptr<const ProgramRoot> openedRoot(const QString& path) {
    auto root = std::make_shared<ProgramRoot>();
    root->path = path;
    if (path.isEmpty()) return root;
    root->fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    root->error = root->fd < 0 ? errno : 0;
    if (root->fd >= 0) {
        const QString real = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(root->fd)).symLinkTarget();
        if (!real.isEmpty() && real != path) root->real = QDir::cleanPath(real);
    }
    return root;
}

// The program folder, opened at the first walk after it was set (and again
// while it cannot be).
std::shared_ptr<const ProgramRoot> currentRoot() {
    const QMutexLocker lock(&g_rootMutex);
    if (g_root && g_root->fd < 0 && !g_root->path.isEmpty()) g_root = openedRoot(g_root->path);
    return g_root;
}

// The names below `root` that lead to `path`; false when it lies elsewhere.
bool namesBelow(const QString& root, const QString& path, QStringList* names) {
    if (root.isEmpty()) return false;
    if (path == root) {
        names->clear();
        return true;
    }
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (!path.startsWith(prefix)) return false;
    *names = path.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
    return true;
}

// The fault of opening a folder (or a name in one) that failed with `error`.
FileFault openFault(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileFault::of(FileFault::Missing);
    default:
        return FileFault::of(FileFault::Failed, error);
    }
}

bool validName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

// One step of the walk: the folder `name` in `at`, opened without following
// a link; with `make` it is made when missing. -1 with `fault` (its folder
// not yet named). A name that changes under the step (made, removed or
// exchanged meanwhile) is looked at again a few times.
int stepInto(int at, const QByteArray& name, bool make, int mode, bool* made, FileFault* fault) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::openat(at, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        const int error = errno;
        if (error == ENOENT) {
            if (!make) {
                *fault = FileFault::of(FileFault::Missing);
                return -1;
            }
            if (::mkdirat(at, name.constData(), mode_t(mode)) == 0) {
                *made = true;
                continue;
            }
            if (errno == EEXIST) continue;
            *fault = FileFault::of(FileFault::Failed, errno);
            return -1;
        }
        if (error != ENOTDIR && error != ELOOP) {
            *fault = FileFault::of(FileFault::Failed, error);
            return -1;
        }
        // What stands there, as it stands: a link or no folder refuses the walk.
        struct stat st {};
        if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue; // gone meanwhile
            *fault = FileFault::of(FileFault::Failed, errno);
            return -1;
        }
        if (S_ISDIR(st.st_mode)) continue; // a folder again meanwhile
        *fault = FileFault::of(FileFault::FolderRefused, S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR);
        return -1;
    }
    // Exchanged again and again while it was being opened: refused as well.
    *fault = FileFault::of(FileFault::FolderRefused, EAGAIN);
    return -1;
}

// A folder outside the program folder, as the system finds it; with `make`
// the missing ones are made first.
int openOutside(const QString& path, bool make, int mode, QStringList* made, FileFault* fault) {
    if (make) {
        QStringList missing;
        for (QString p = path; !QFileInfo(p).isDir(); p = QFileInfo(p).path()) {
            if (p == QFileInfo(p).path()) break; // the root itself is missing
            missing.prepend(p);
        }
        for (const QString& p : missing) {
            if (::mkdir(QFile::encodeName(p).constData(), mode_t(mode)) == 0) {
                if (made) made->append(p);
            } else if (errno != EEXIST) {
                *fault = FileFault::of(FileFault::Failed, errno);
                return -1;
            }
        }
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) *fault = openFault(errno);
    return fd;
}

QString folderFaultText(const FileFault& fault) {
    if (fault.error == EAGAIN) return QStringLiteral("在打开时一再被换掉");
    return fault.error == ELOOP ? QStringLiteral("是一个链接")
                                : QStringLiteral("不是文件夹（是文件、管道或设备）");
}

// A folder on the way that is a link or none, said once in the daily log.
void reportRefusedFolder(const FileFault& fault) {
    reportFileFault(QStringLiteral("文件夹 %1 %2，没有在其中读写")
                        .arg(QDir::toNativeSeparators(fault.folder), folderFaultText(fault)));
}

constexpr int kNoFollow = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// ---- the recursive deletion -------------------------------------------------

// How deep a deletion goes: each level holds a descriptor open.
constexpr int kMaxRemoveDepth = 128;

// The folder `name` in the folder `parent`, opened for listing without
// following a link (judged on what was opened); with `force` it is first made
// readable and writable for its owner. -1 when it is no folder (a link among
// them) or cannot be opened.
int openFolderToEmpty(int parent, const char* name, bool force, struct stat* st) {
    const int at = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (at < 0) return -1;
    if (::fstat(at, st) != 0) {
        ::close(at);
        return -1;
    }
    // The rights go on the folder opened, by way of its descriptor.
    if (force && (st->st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(QStringLiteral("/proc/self/fd/%1").arg(at).toLatin1().constData(), (st->st_mode & 07777) | S_IRWXU);
    const int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    return fd;
}

// Deletes the entries of the folder open on `dir`; stops at the first
// failure. Each entry is judged as it stands (a link is removed as a link,
// never followed) and a sub-folder is opened from this one, so a folder
// renamed or swapped for a link meanwhile leads nowhere else.
bool removeEntries(int dir, bool force, int depth) {
    if (depth > kMaxRemoveDepth) return false;
    const int listed = ::dup(dir);
    DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!d) {
        if (listed >= 0) ::close(listed);
        return false;
    }
    bool ok = true;
    while (ok) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            ok = errno == 0;
            break;
        }
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = openFolderToEmpty(dir, name, force, &st);
            ok = sub >= 0 && removeEntries(sub, force, depth + 1) && (force || (st.st_mode & S_IWUSR) != 0) &&
                 ::unlinkat(dir, name, AT_REMOVEDIR) == 0;
            if (sub >= 0) ::close(sub);
            continue;
        }
        ok = (force || S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0) && ::unlinkat(dir, name, 0) == 0;
    }
    ::closedir(d);
    return ok;
}

} // namespace

void setProgramFolder(const QString& folder) {
    auto root = openedRoot(cleanAbsolute(folder));
    const QMutexLocker lock(&g_rootMutex);
    g_root = std::move(root);
}

QString programFolder() {
    const QMutexLocker lock(&g_rootMutex);
    return g_root ? g_root->path : QString();
}

bool inProgramFolder(const QString& path) {
    const auto root = currentRoot();
    if (!root) return false;
    const QString p = cleanAbsolute(path);
    QStringList names;
    return namesBelow(root->path, p, &names) || namesBelow(root->real, p, &names);
}

// ---- Folder -------------------------------------------------------------------

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), walked_(other.walked_), path_(std::move(other.path_)),
      fault_(std::move(other.fault_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        walked_ = other.walked_;
        path_ = std::move(other.path_);
        fault_ = std::move(other.fault_);
    }
    return *this;
}

Folder Folder::refused(const QString& path, const FileFault& fault) {
    Folder f;
    f.path_ = path;
    f.fault_ = fault;
    return f;
}

Folder Folder::open(const QString& path) {
    return walk(path, false, 0, nullptr);
}

Folder Folder::make(const QString& path, QStringList* made, int mode) {
    return walk(path, true, mode, made);
}

Folder Folder::walk(const QString& path, bool making, int mode, QStringList* made) {
    const QString p = cleanAbsolute(path);
    if (p.isEmpty()) return refused(path, FileFault::of(FileFault::Missing));
    const auto root = currentRoot();
    QStringList names;
    QString level = root ? root->path : QString();
    if (!root || !namesBelow(root->path, p, &names)) {
        level = root ? root->real : QString();
        if (!root || !namesBelow(root->real, p, &names)) {
            Folder f;
            f.path_ = p;
            f.fd_ = openOutside(p, making, mode, made, &f.fault_);
            return f;
        }
    }
    if (root->fd < 0) return refused(p, openFault(root->error));
    int at = ::openat(root->fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return refused(p, FileFault::of(FileFault::Failed, errno));
    for (const QString& name : names) {
        level += (level.endsWith(u'/') ? QString() : QStringLiteral("/")) + name;
        bool madeOne = false;
        FileFault fault;
        const int next = stepInto(at, QFile::encodeName(name), making, mode, &madeOne, &fault);
        ::close(at);
        if (next < 0) {
            if (fault.kind == FileFault::FolderRefused) {
                fault.folder = level;
                reportRefusedFolder(fault);
            }
            return refused(p, fault);
        }
        if (madeOne && made) made->append(level);
        at = next;
    }
    Folder f;
    f.fd_ = at;
    f.walked_ = true;
    f.path_ = p;
    return f;
}

QString Folder::why() const {
    return ok() ? QString() : folderFaultMessage(path_, fault_);
}

Folder Folder::folder(const QString& name, bool make, bool* made, int mode) const {
    const QString path = path_ + u'/' + name;
    const QByteArray n = QFile::encodeName(name);
    if (made) *made = false;
    if (!ok()) return refused(path, fault_);
    if (!validName(n)) return refused(path, FileFault::of(FileFault::Failed, EINVAL));
    FileFault fault;
    bool madeOne = false;
    Folder f;
    f.path_ = path;
    f.walked_ = walked_;
    f.fd_ = stepInto(fd_, n, make, mode, &madeOne, &fault);
    if (made) *made = madeOne;
    if (f.fd_ < 0 && fault.kind == FileFault::FolderRefused) {
        fault.folder = path;
        reportRefusedFolder(fault);
    }
    f.fault_ = fault;
    return f;
}

EntryKind Folder::kind(const QString& name) const {
    const QByteArray n = QFile::encodeName(name);
    struct stat st {};
    if (!ok() || !validName(n) || ::fstatat(fd_, n.constData(), &st, walked_ ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return EntryKind::None;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

QStringList Folder::entries(EntryKind kind, bool hidden) const {
    QStringList out;
    const int listed = ok() ? ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!d) {
        if (listed >= 0) ::close(listed);
        return out;
    }
    while (const dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || (!hidden && name[0] == '.')) continue;
        struct stat st {};
        if (::fstatat(fd_, name, &st, walked_ ? AT_SYMLINK_NOFOLLOW : 0) != 0) continue;
        const bool wanted = kind == EntryKind::File     ? S_ISREG(st.st_mode)
                            : kind == EntryKind::Folder ? S_ISDIR(st.st_mode)
                            : kind == EntryKind::Link   ? S_ISLNK(st.st_mode)
                                                        : true;
        if (wanted) out << QFile::decodeName(name);
    }
    ::closedir(d);
    return out;
}

int Folder::openFile(const QString& name, int flags, FileFault* fault, int mode) const {
    const QByteArray n = QFile::encodeName(name);
    if (!ok()) {
        *fault = fault_;
        return -1;
    }
    if (!validName(n)) {
        *fault = FileFault::of(n.isEmpty() || n == "." || n == ".." ? FileFault::NotRegular : FileFault::Failed,
                               EINVAL);
        return -1;
    }
    const int fd = ::openat(fd_, n.constData(), flags | kNoFollow, mode_t(mode));
    if (fd < 0) {
        const int error = errno;
        switch (error) {
        case ENOENT:
        case ENOTDIR:
            *fault = FileFault::of(FileFault::Missing);
            break;
        case ELOOP: // O_NOFOLLOW met a link
            *fault = FileFault::of(FileFault::Link);
            break;
        case ENXIO:  // a pipe nobody reads, a socket
        case EISDIR: // a folder opened for writing
            *fault = FileFault::of(FileFault::NotRegular);
            break;
        default:
            *fault = FileFault::of(FileFault::Failed, error);
        }
        return -1;
    }
    struct stat st {};
    FileFault judged;
    if (::fstat(fd, &st) != 0)
        judged = FileFault::of(FileFault::Failed, errno);
    else if (!S_ISREG(st.st_mode))
        judged = FileFault::of(FileFault::NotRegular);
    else if ((flags & O_ACCMODE) != O_RDONLY && st.st_nlink > 1)
        judged = FileFault::of(FileFault::HardLinked);
    *fault = judged;
    if (judged.ok()) return fd;
    ::close(fd);
    return -1;
}

FileFault Folder::read(const QString& name, qint64 limit, QByteArray* bytes) const {
    bytes->clear();
    FileFault fault;
    const int fd = openFile(name, O_RDONLY, &fault);
    if (fd < 0) return fault;
    fault = readOpenFile(fd, limit, bytes);
    ::close(fd);
    return fault;
}

bool Folder::remove(const QString& name) const {
    const QByteArray n = QFile::encodeName(name);
    if (!ok() || !validName(n)) {
        errno = ok() ? EINVAL : EBADF;
        return false;
    }
    return ::unlinkat(fd_, n.constData(), 0) == 0 || errno == ENOENT;
}

bool Folder::removeFolder(const QString& name) const {
    const QByteArray n = QFile::encodeName(name);
    if (!ok() || !validName(n)) {
        errno = ok() ? EINVAL : EBADF;
        return false;
    }
    return ::unlinkat(fd_, n.constData(), AT_REMOVEDIR) == 0;
}

bool Folder::removeTree(const QString& name, bool force) const {
    const QByteArray n = QFile::encodeName(name);
    if (!ok() || !validName(n)) return false;
    struct stat st {};
    const int top = openFolderToEmpty(fd_, n.constData(), force, &st);
    const bool removed = top >= 0 && removeEntries(top, force, 0) && (force || (st.st_mode & S_IWUSR) != 0) &&
                         ::unlinkat(fd_, n.constData(), AT_REMOVEDIR) == 0;
    if (top >= 0) ::close(top);
    return removed;
}

bool Folder::rename(const QString& name, const QString& toName, const Folder* to, bool replace) const {
    const Folder& target = to ? *to : *this;
    const QByteArray from = QFile::encodeName(name), into = QFile::encodeName(toName);
    if (!ok() || !target.ok() || !validName(from) || !validName(into)) {
        errno = ok() && target.ok() ? EINVAL : EBADF;
        return false;
    }
    if (replace) return ::renameat(fd_, from.constData(), target.fd_, into.constData()) == 0;
    if (::renameat2(fd_, from.constData(), target.fd_, into.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // A file system that takes no such flag (a network one): a file gets its
    // new name as a link, which never replaces one there, then loses the old;
    // a folder moves only while nothing stands at the name (and a rename
    // never replaces a folder that holds anything).
    struct stat st {};
    if (::fstatat(fd_, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(fd_, from.constData(), target.fd_, into.constData(), 0) != 0) return false;
        ::unlinkat(fd_, from.constData(), 0);
        return true;
    }
    struct stat there {};
    if (::fstatat(target.fd_, into.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fd_, from.constData(), target.fd_, into.constData()) == 0;
}

// ---- by path ----------------------------------------------------------------

Folder folderOf(const QString& path, QString* name) {
    const QFileInfo fi(path);
    *name = fi.fileName();
    if (name->isEmpty()) return Folder::refused(path, FileFault::of(FileFault::NotRegular));
    return Folder::open(fi.path());
}

bool makeFolders(const QString& path, QString* error) {
    const Folder f = Folder::make(path);
    if (f.ok()) return true;
    if (error) {
        const FileFault& fault = f.fault();
        QString reason;
        if (fault.kind == FileFault::FolderRefused)
            reason = folderFaultMessage(fault.folder, fault);
        else if (fault.kind == FileFault::Failed)
            reason = diskErrorText(fault.error);
        *error = QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(path)) +
                 (reason.isEmpty() ? QString() : QStringLiteral("：") + reason);
    }
    return false;
}

EntryKind entryKind(const QString& path) {
    QString name;
    const Folder f = folderOf(path, &name);
    return f.kind(name);
}

QStringList folderEntries(const QString& folder, EntryKind kind, bool hidden) {
    return Folder::open(folder).entries(kind, hidden);
}

bool removeFile(const QString& path) {
    QString name;
    const Folder f = folderOf(path, &name);
    if (!f.ok()) return f.fault().missing();
    return f.remove(name);
}

bool removeTree(const QString& path, bool force) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    QString name;
    const Folder f = folderOf(p, &name);
    return f.removeTree(name, force);
}

QString folderFaultMessage(const QString& path, const FileFault& fault) {
    const QString shown = QDir::toNativeSeparators(fault.folder.isEmpty() ? path : fault.folder);
    switch (fault.kind) {
    case FileFault::None:
        return QString();
    case FileFault::Missing:
        return QStringLiteral("文件夹 %1 不存在").arg(shown);
    case FileFault::FolderRefused:
        return QStringLiteral("文件夹 %1 %2").arg(shown, folderFaultText(fault));
    default:
        break;
    }
    if (fault.error == EACCES || fault.error == EPERM)
        return QStringLiteral("文件夹 %1 没有访问的权限").arg(shown);
    return QStringLiteral("文件夹 %1 不能打开：%2").arg(shown, diskErrorText(fault.error));
}

} // namespace text
