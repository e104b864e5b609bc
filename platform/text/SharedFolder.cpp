#include "platform/text/SharedFolder.h"

#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <atomic>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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
    // The kind of file system it was first opened on (0 until then), and
    // which opening of the program folder this is.
    long fsType = 0;
    unsigned generation = 0;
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

// The program folder opened by its path; once it was opened on a kind of
// file system (`fsType`), only a folder on that kind is taken for it: while
// a share is away its mount point is an empty folder of the local disk.
std::atomic<unsigned> g_openings{0};

std::shared_ptr<ProgramRoot> openedRoot(const QString& path, long fsType) {
    auto root = std::make_shared<ProgramRoot>();
    root->path = path;
    root->fsType = fsType;
    root->generation = ++g_openings;
    if (path.isEmpty()) return root;
    root->fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    root->error = root->fd < 0 ? errno : 0;
    if (root->fd < 0) return root;
    struct statfs fs {};
    if (::fstatfs(root->fd, &fs) == 0 && root->fsType == 0) root->fsType = long(fs.f_type);
    if (root->fsType != 0 && long(fs.f_type) != root->fsType) {
        ::close(root->fd);
        root->fd = -1;
        root->error = ENOTCONN;
        return root;
    }
    const QString real = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(root->fd)).symLinkTarget();
    if (!real.isEmpty() && real != path) root->real = QDir::cleanPath(real);
    return root;
}

// The same as one call of its file server: a root that could not be opened
// (ETIMEDOUT) when it was given up.
std::shared_ptr<ProgramRoot> openedRootAside(const QString& path, long fsType) {
    auto opened = onServer<std::shared_ptr<ProgramRoot>>(!path.isEmpty(),
                                                         [path, fsType] { return openedRoot(path, fsType); });
    if (opened.value) return opened.value;
    auto root = std::make_shared<ProgramRoot>();
    root->path = path;
    root->fsType = fsType;
    root->generation = ++g_openings;
    root->error = opened.givenUp;
    return root;
}

// The program folder, opened at the first walk after it was set (and again
// while it cannot be).
std::shared_ptr<const ProgramRoot> currentRoot() {
    std::shared_ptr<const ProgramRoot> root;
    {
        const QMutexLocker lock(&g_rootMutex);
        root = g_root;
    }
    if (!root || root->fd >= 0 || root->path.isEmpty()) return root;
    std::shared_ptr<const ProgramRoot> fresh = openedRootAside(root->path, root->fsType);
    const QMutexLocker lock(&g_rootMutex);
    if (g_root == root) g_root = std::move(fresh);
    return g_root;
}

// The faults of a folder whose share went away.
bool staleFault(int error) {
    return error == ENOTCONN || error == ESTALE || error == EIO;
}

// After a call below the program folder failed with `error`: whether the
// program folder's descriptor in force is another than the opening
// `generation` names. When the fault is the program folder's own (its
// descriptor leads nowhere any more), it is opened again by its path first.
bool renewedSince(unsigned generation, int error) {
    if (!staleFault(error)) return false;
    const auto root = currentRoot();
    if (!root || root->fd < 0) return false;
    if (root->generation != generation) return true;
    // The root goes with the call: its descriptor stays open while it runs.
    const int rootFault = onServer<int>(true, [root] {
                              int e = faults::beforeFileStep(faults::FileStep::Root);
                              struct stat st {};
                              if (e == 0 && ::fstat(root->fd, &st) != 0) e = errno;
                              return e;
                          }).value;
    if (!staleFault(rootFault)) return false;
    const QString path = root->path;
    const long fsType = root->fsType;
    if (faults::beforeFileStep(faults::FileStep::Root) != 0) return false;
    std::shared_ptr<const ProgramRoot> fresh = openedRootAside(path, fsType);
    if (fresh->fd < 0) return false;
    {
        const QMutexLocker lock(&g_rootMutex);
        if (g_root != root) return true; // opened again meanwhile
        g_root = std::move(fresh);
    }
    // Lock files this program could not remove while the share was away.
    removeLockFilesLeftBehind();
    return true;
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

// A call's errno, or 0.
struct Done {
    int error = 0;
};

Done doneIf(bool done) {
    return Done{done ? 0 : (errno ? errno : EIO)};
}

// A folder just made as `name` in `at` gets the rights its folder gives
// its group (a desk of another account of the group makes files in it),
// through a descriptor of what stands there (never through a link).
void giveFolderGroupRights(int at, const QByteArray& name, int mode) {
    const int made = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made < 0) return;
    steps::giveGroupRights(at, made, mode_t(mode));
    ::close(made);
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
                giveFolderGroupRights(at, name, mode);
                continue;
            }
            const int refused = errno;
            if (contendedError(refused, at, name) == EEXIST) continue;
            *fault = FileFault::of(FileFault::Failed, refused);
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
        ::chmod(QStringLiteral("/proc/self/fd/%1").arg(at).toLatin1().constData(),
                (st->st_mode & 07777) | S_IRWXU);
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
        aside::answered();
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
    std::shared_ptr<const ProgramRoot> root = openedRootAside(cleanAbsolute(folder), 0);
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

namespace {

// The walk below the program folder (a descriptor of it at `at`, which the
// walk closes): `names` one at a time from `level` on.
struct Walked {
    int fd = -1;
    FileFault fault;
    QStringList made;
    int error = 0;
};

Walked walkNames(int at, QString level, const QStringList& names, bool making, int mode) {
    Walked w;
    if (const int e = faults::beforeFileStep(faults::FileStep::Walk)) {
        ::close(at);
        w.fault = FileFault::of(FileFault::Failed, e);
        w.error = e;
        return w;
    }
    for (const QString& name : names) {
        level += (level.endsWith(u'/') ? QString() : QStringLiteral("/")) + name;
        bool madeOne = false;
        const int next = stepInto(at, QFile::encodeName(name), making, mode, &madeOne, &w.fault);
        ::close(at);
        aside::answered();
        if (next < 0) {
            if (w.fault.kind == FileFault::FolderRefused) w.fault.folder = level;
            w.error = w.fault.error;
            return w;
        }
        if (madeOne) w.made.append(level);
        at = next;
    }
    w.fd = at;
    return w;
}

void closeWalked(Walked& w) {
    if (w.fd >= 0) ::close(w.fd);
}

// The errno that the FileFault of a call stands for (0 when none).
int faultError(const FileFault& fault) {
    return fault.kind == FileFault::Failed ? fault.error : 0;
}

} // namespace

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), generation_(other.generation_), walked_(other.walked_),
      path_(std::move(other.path_)), fault_(std::move(other.fault_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        generation_ = other.generation_;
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
    for (int attempt = 0;; ++attempt) {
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
        // The root goes with the call; the walk starts from a copy of its
        // descriptor.
        const auto outcome = text::onServer<Walked>(
            true,
            [root, level, names, making, mode] {
                const int at = ::fcntl(root->fd, F_DUPFD_CLOEXEC, 0);
                if (at >= 0) return walkNames(at, level, names, making, mode);
                Walked w;
                w.fault = FileFault::of(FileFault::Failed, w.error = errno);
                return w;
            },
            &closeWalked);
        Walked w = outcome.value;
        if (outcome.givenUp) w.fault = FileFault::of(FileFault::Failed, w.error = outcome.givenUp);
        if (made) *made += w.made;
        if (w.fd >= 0) {
            Folder f;
            f.fd_ = w.fd;
            f.generation_ = root->generation;
            f.walked_ = true;
            f.path_ = p;
            return f;
        }
        if (attempt == 0 && renewedSince(root->generation, w.error)) continue;
        if (w.fault.kind == FileFault::FolderRefused) reportRefusedFolder(w.fault);
        return refused(p, w.fault);
    }
}

bool Folder::againAfter(int error) const {
    if (!walked_ || !renewedSince(generation_, error)) return false;
    Folder again = walk(path_, false, 0, nullptr);
    if (!again.ok()) return false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(again.fd_, -1);
    generation_ = again.generation_;
    return true;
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
    struct Stepped {
        int fd = -1;
        bool made = false;
        FileFault fault;
        int error = 0;
    };
    const Stepped step = onServer<Stepped>(
        [n, make, mode](int at) {
            Stepped s;
            s.error = faults::beforeFileStep(faults::FileStep::Walk);
            if (s.error == 0)
                s.fd = stepInto(at, n, make, mode, &s.made, &s.fault);
            else
                s.fault = FileFault::of(FileFault::Failed, s.error);
            if (s.fd < 0) s.error = faultError(s.fault);
            return s;
        },
        [](Stepped& s) {
            if (s.fd >= 0) ::close(s.fd);
        });
    if (made) *made = step.made;
    Folder f;
    f.path_ = path;
    f.walked_ = walked_;
    f.generation_ = generation_;
    f.fd_ = step.fd;
    f.fault_ = step.fd < 0 && step.fault.ok() ? FileFault::of(FileFault::Failed, step.error) : step.fault;
    if (f.fd_ < 0 && f.fault_.kind == FileFault::FolderRefused) {
        f.fault_.folder = path;
        reportRefusedFolder(f.fault_);
    }
    return f;
}

EntryKind Folder::kind(const QString& name, int* error) const {
    const QByteArray n = QFile::encodeName(name);
    if (error) *error = ok() ? (validName(n) ? 0 : EINVAL) : fault().missing() || !fault().error ? ENOENT : fault().error;
    if (!ok() || !validName(n)) return EntryKind::None;
    struct Kind {
        EntryKind kind = EntryKind::None;
        int error = 0;
    };
    const int follow = walked_ ? AT_SYMLINK_NOFOLLOW : 0;
    const Kind found = onServer<Kind>([n, follow](int at) {
               Kind k;
               struct stat st {};
               if (const int e = faults::beforeFileStep(faults::FileStep::Open)) {
                   k.error = e;
               } else if (::fstatat(at, n.constData(), &st, follow) != 0) {
                   k.error = errno == ENOENT ? 0 : errno;
               } else {
                   k.kind = S_ISREG(st.st_mode)   ? EntryKind::File
                            : S_ISDIR(st.st_mode) ? EntryKind::Folder
                            : S_ISLNK(st.st_mode) ? EntryKind::Link
                                                  : EntryKind::Other;
               }
               return k;
           });
    if (error) *error = found.error;
    return found.kind;
}

QStringList Folder::entries(EntryKind kind, bool hidden) const {
    struct Listed {
        QStringList names;
        int error = 0;
    };
    const int follow = walked_ ? AT_SYMLINK_NOFOLLOW : 0;
    return onServer<Listed>([kind, hidden, follow](int at) {
               Listed l;
               if ((l.error = faults::beforeFileStep(faults::FileStep::List))) return l;
               const int listed = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
               DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
               if (!d) {
                   l.error = errno;
                   if (listed >= 0) ::close(listed);
                   return l;
               }
               while (const dirent* e = ::readdir(d)) {
                   const char* name = e->d_name;
                   if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
                       (!hidden && name[0] == '.'))
                       continue;
                   struct stat st {};
                   if (::fstatat(at, name, &st, follow) != 0) continue;
                   aside::answered();
                   const bool wanted = kind == EntryKind::File     ? S_ISREG(st.st_mode)
                                       : kind == EntryKind::Folder ? S_ISDIR(st.st_mode)
                                       : kind == EntryKind::Link   ? S_ISLNK(st.st_mode)
                                                                   : true;
                   if (wanted) l.names << QFile::decodeName(name);
               }
               ::closedir(d);
               return l;
           })
        .names;
}

namespace {

// The file `name` in the folder `at`, opened without following a link or
// waiting on a pipe, and judged on what was opened.
struct Opened {
    int fd = -1;
    FileFault fault;
    int error = 0;
};

// Opens `name` in `at` for `flags`; with O_CREAT, `made` tells whether this
// opening made the file (one that stands is opened as it is, one made gets
// the rights the folder gives its group, steps::giveGroupRights). -1 with
// errno.
int openOrMake(int at, const QByteArray& name, int flags, int mode, bool* made) {
    *made = false;
    if ((flags & O_CREAT) == 0) return ::openat(at, name.constData(), flags | kNoFollow);
    const bool exclusive = (flags & O_EXCL) != 0;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        if (!exclusive) {
            fd = ::openat(at, name.constData(), (flags & ~O_CREAT) | kNoFollow);
            if (fd >= 0 || errno != ENOENT) return fd;
        }
        fd = ::openat(at, name.constData(), flags | O_EXCL | kNoFollow, mode_t(mode));
        *made = fd >= 0;
        const int error = errno;
        // Made by another desk meanwhile: opened as it stands.
        if (fd < 0 && (exclusive || contendedError(error, at, name) != EEXIST)) {
            errno = error;
            return -1;
        }
    }
    if (*made) steps::giveGroupRights(at, fd, mode_t(mode));
    return fd;
}

Opened openIn(int at, const QByteArray& name, int flags, int mode) {
    Opened o;
    if (const int e = faults::beforeFileStep(faults::FileStep::Open)) {
        o.fault = FileFault::of(FileFault::Failed, o.error = e);
        return o;
    }
    bool made = false;
    const int fd = openOrMake(at, name, flags, mode, &made);
    if (fd < 0) {
        int error = errno;
        if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) error = contendedError(error, at, name);
        switch (error) {
        case ENOENT:
        case ENOTDIR:
            o.fault = FileFault::of(FileFault::Missing);
            break;
        case ELOOP: // O_NOFOLLOW met a link
            o.fault = FileFault::of(FileFault::Link);
            break;
        case ENXIO:  // a pipe nobody reads, a socket
        case EISDIR: // a folder opened for writing
            o.fault = FileFault::of(FileFault::NotRegular);
            break;
        default:
            o.fault = FileFault::of(FileFault::Failed, o.error = error);
        }
        return o;
    }
    // Judged, and read, as the server holds it now.
    if ((flags & O_ACCMODE) != O_WRONLY) readsFromServer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        o.fault = FileFault::of(FileFault::Failed, o.error = errno);
    else if (!S_ISREG(st.st_mode))
        o.fault = FileFault::of(FileFault::NotRegular);
    else if ((flags & O_ACCMODE) != O_RDONLY && st.st_nlink > 1)
        o.fault = FileFault::of(FileFault::HardLinked);
    if (o.fault.ok())
        o.fd = fd;
    else
        ::close(fd);
    return o;
}

void closeOpened(Opened& o) {
    if (o.fd >= 0) ::close(o.fd);
}

} // namespace

int Folder::openFile(const QString& name, int flags, FileFault* fault, int mode) const {
    const QByteArray n = QFile::encodeName(name);
    if (!ok()) {
        *fault = fault_;
        return -1;
    }
    if (!validName(n)) {
        *fault = FileFault::of(
            n.isEmpty() || n == "." || n == ".." ? FileFault::NotRegular : FileFault::Failed, EINVAL);
        return -1;
    }
    const Opened o =
        onServer<Opened>([n, flags, mode](int at) { return openIn(at, n, flags, mode); }, &closeOpened);
    *fault = o.fd < 0 && o.fault.ok() ? FileFault::of(FileFault::Failed, o.error) : o.fault;
    return o.fd;
}

FileFault Folder::read(const QString& name, qint64 limit, QByteArray* bytes) const {
    bytes->clear();
    const QByteArray n = QFile::encodeName(name);
    if (!ok()) return fault_;
    if (!validName(n))
        return FileFault::of(n.isEmpty() || n == "." || n == ".." ? FileFault::NotRegular : FileFault::Failed,
                             EINVAL);
    struct Read {
        FileFault fault;
        QByteArray bytes;
        int error = 0;
    };
    Read r = onServer<Read>([n, limit](int at) {
        Read r;
        Opened o = openIn(at, n, O_RDONLY, 0);
        if (o.fd >= 0 && (r.error = faults::beforeFileStep(faults::FileStep::Read)))
            o.fault = FileFault::of(FileFault::Failed, r.error);
        else if (o.fd >= 0)
            o.fault = readOpenFile(o.fd, limit, &r.bytes);
        closeOpened(o);
        r.fault = o.fault;
        r.error = faultError(o.fault);
        return r;
    });
    if (r.error && r.fault.ok()) r.fault = FileFault::of(FileFault::Failed, r.error);
    *bytes = std::move(r.bytes);
    return r.fault;
}

namespace {
// A step that removes or renames; errno set from the call's when it failed.
bool doneHere(const Done& d) {
    errno = d.error;
    return d.error == 0;
}
} // namespace

bool Folder::remove(const QString& name) const {
    const QByteArray n = QFile::encodeName(name);
    if (!ok() || !validName(n)) {
        errno = ok() ? EINVAL : EBADF;
        return false;
    }
    return doneHere(onServer<Done>([n](int at) {
        if (const int e = faults::beforeFileStep(faults::FileStep::Remove)) return Done{e};
        return doneIf(::unlinkat(at, n.constData(), 0) == 0 || errno == ENOENT);
    }));
}

bool Folder::removeFolder(const QString& name) const {
    const QByteArray n = QFile::encodeName(name);
    if (!ok() || !validName(n)) {
        errno = ok() ? EINVAL : EBADF;
        return false;
    }
    return doneHere(onServer<Done>([n](int at) {
        if (const int e = faults::beforeFileStep(faults::FileStep::Remove)) return Done{e};
        return doneIf(::unlinkat(at, n.constData(), AT_REMOVEDIR) == 0);
    }));
}

bool Folder::removeTree(const QString& name, bool force) const {
    const QByteArray n = QFile::encodeName(name);
    if (!ok() || !validName(n)) return false;
    return doneHere(onServer<Done>([n, force](int at) {
        if (const int e = faults::beforeFileStep(faults::FileStep::Remove)) return Done{e};
        struct stat st {};
        errno = 0;
        const int top = openFolderToEmpty(at, n.constData(), force, &st);
        const bool removed = top >= 0 && removeEntries(top, force, 0) &&
                             (force || (st.st_mode & S_IWUSR) != 0) &&
                             ::unlinkat(at, n.constData(), AT_REMOVEDIR) == 0;
        // A read-only entry stops it without an errno.
        const Done d{removed ? 0 : (errno ? errno : EPERM)};
        if (top >= 0) ::close(top);
        return d;
    }));
}

bool Folder::rename(const QString& name, const QString& toName, const Folder* to, bool replace) const {
    const Folder& target = to ? *to : *this;
    const QByteArray from = QFile::encodeName(name), into = QFile::encodeName(toName);
    if (!ok() || !target.ok() || !validName(from) || !validName(into)) {
        errno = ok() && target.ok() ? EINVAL : EBADF;
        return false;
    }
    // The target folder's own descriptor goes with the call (a copy of it).
    const int intoAt = &target == this ? -1 : ::fcntl(target.fd_, F_DUPFD_CLOEXEC, 0);
    if (&target != this && intoAt < 0) return false;
    // Made under the lock files this thread holds: refused (kLockTakenOver)
    // once one of them holds another's lines.
    const steps::Guards guards = steps::guardsHere();
    const Done done = onServer<Done>([from, into, intoFd = Handed{intoAt}, replace, guards](int at) {
        if (const int e = faults::beforeFileStep(faults::FileStep::Rename)) return Done{e};
        if (const int e = steps::checkGuards(guards)) return Done{e};
        const int toAt = intoFd[0] >= 0 ? intoFd[0] : at;
        if (!aside::beginRename()) return Done{ETIMEDOUT};
        const bool renamed = replace ? toAt == at
                                           ? steps::renameReplacing(at, from, into)
                                           : ::renameat(at, from.constData(), toAt, into.constData()) == 0
                                     : steps::renameNoReplace(at, from, toAt, into);
        const Done d = doneIf(renamed);
        aside::endRename(d.error);
        return d;
    });
    // Given up while its lock was taken over: said as such.
    if (!steps::takenWhileAway(walked_, guards, done.error).isEmpty()) return doneHere(Done{kLockTakenWhileAway});
    return doneHere(done);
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

int contendedError(int error, int at, const QByteArray& name) {
    struct stat st {};
    if ((error == EPERM || error == EACCES) && ::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return error;
}

namespace {

// A field of the mount table, its blanks and the like written as "\ooo".
QByteArray unescapedField(const QByteArray& field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(c);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The kind of file system (as the mount table names it: "fuse.sshfs",
// "cifs", ...) of the mount that holds `path` (a real path).
QByteArray mountKindOf(const QString& path) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return QByteArray();
    const QByteArray p = QFile::encodeName(path);
    QByteArray kind;
    qsizetype longest = -1;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size()) continue;
        const QByteArray point = unescapedField(fields.at(4));
        const bool holds = p == point || point == "/" || p.startsWith(point + '/');
        if (holds && point.size() > longest) {
            longest = point.size();
            kind = fields.at(dash + 1);
        }
    }
    return kind;
}

} // namespace

QString programFolderShortcoming() {
    const auto root = currentRoot();
    if (!root || root->path.isEmpty()) return QString();
    const QString real = root->real.isEmpty() ? root->path : root->real;
    if (mountKindOf(real) != "fuse.smbnetfs") return QString();
    return QStringLiteral("程序文件夹 %1 在 smbnetfs 挂载的 SMB 共享上：这种挂载不能改名或删除另一个工作站正打开着的文件，"
                          "几个工作站同时保存同一个文件时，保存可能被拒绝（“另一程序正在写入这个文件”，文件不会丢失）。"
                          "请用内核的 SMB 客户端（cifs）、NFS 或 SFTP 挂载程序文件夹")
        .arg(QDir::toNativeSeparators(root->path));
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
