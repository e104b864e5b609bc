#include "common/FileTrust.h"

#include "common/TrustedReadAhead.h"
#include "common/basEnv.h"
#include "platform/text/FileServer.h"
#include "platform/text/FileSet.h"
#include "platform/text/FileSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QStringList>

#include <cerrno>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString accountName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

QString unreadable(const QString& path) {
    return QStringLiteral("%1 不存在或不能读取").arg(path);
}

// Why one step of the way, opened and described by `st`, may not be
// trusted ("" when it may): a folder on the way, or the file itself (`last`).
QString stepReason(const QString& path, const struct stat& st, bool last) {
    if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 不是%2").arg(path, last ? QStringLiteral("普通文件") : QStringLiteral("文件夹"));
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return QStringLiteral("%1 属于账户 %2，不属于本账户或 root").arg(path, accountName(st.st_uid));
    // Others may add entries to a sticky folder of root's, but never rename
    // or remove one they do not own.
    const bool stickyRoots = !last && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !stickyRoots)
        return QStringLiteral("%1 可被本账户以外的账户写入（权限 %2）")
            .arg(path)
            .arg(uint(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
    return {};
}

// Why `name` in the folder `dir` could not be opened as the step `path`.
QString openFailure(int dir, const QByteArray& name, const QString& path, bool last, int error) {
    struct stat st {};
    if (error == ELOOP || (error == ENOTDIR && ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISLNK(st.st_mode)))
        return QStringLiteral("%1 是一个链接").arg(path);
    if (error == ENOTDIR || error == ENXIO)
        return QStringLiteral("%1 不是%2").arg(path, last ? QStringLiteral("普通文件") : QStringLiteral("文件夹"));
    return unreadable(path);
}

// The look at the file's name before it is opened, on a share that numbers
// its files by name: there the status of a descriptor is asked of the
// server by the name, after the opening, so a file put at the name meanwhile
// is what that look judges, not the file opened. Judged as the file is:
// whichever file stood at the name when it was opened, one of the two looks
// saw it (one put there between them by the second, one there before by
// this one). "" when it passes, or where inodes tell files apart.
QString lookBeforeOpening(int dir, const QByteArray& name, const QString& path) {
    if (!text::steps::inodesByName(dir)) return {};
    struct statx sx {};
    const unsigned int asked = STATX_TYPE | STATX_MODE | STATX_UID;
    if (::statx(dir, name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC, asked, &sx) != 0)
        return openFailure(dir, name, path, true, errno);
    if (S_ISLNK(sx.stx_mode)) return openFailure(dir, name, path, true, ELOOP);
    struct stat st {};
    st.st_mode = sx.stx_mode;
    st.st_uid = sx.stx_uid;
    return stepReason(path, st, true);
}

bool isInside(const QString& path, const QString& folder) {
    return folder == QLatin1String("/") ? path.size() > 1 && path.startsWith(u'/')
                                        : path.startsWith(folder + u'/');
}

QString cleanAbsolute(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The path to walk for `file`: below the program folder the folder's real
// path and the rest as named (a link there is refused by the walk); any
// other file by its real path. "" with *why when there is none.
QString pathToWalk(const QString& file, const QString& programFolder, QString* why) {
    const QString base = cleanAbsolute(programFolder.isEmpty() ? g_strPath[0] : programFolder);
    const QString path = cleanAbsolute(file);
    if (path.isEmpty()) {
        *why = QStringLiteral("没有指定文件");
        return {};
    }
    if (!base.isEmpty() && isInside(path, base)) {
        if (base == QLatin1String("/")) return path;
        const QString realBase = QFileInfo(base).canonicalFilePath();
        if (realBase.isEmpty()) {
            *why = unreadable(base);
            return {};
        }
        return realBase + path.mid(base.size());
    }
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) *why = unreadable(path);
    return real;
}

} // namespace

TrustedFile::~TrustedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (folder_ >= 0) ::close(folder_);
}

TrustedFile::TrustedFile(TrustedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)), why_(std::move(other.why_)), path_(std::move(other.path_)),
      shared_(other.shared_), device_(other.device_), inode_(other.inode_) {}

TrustedFile& TrustedFile::operator=(TrustedFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        if (folder_ >= 0) ::close(folder_);
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        why_ = std::move(other.why_);
        path_ = std::move(other.path_);
        shared_ = other.shared_;
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

QString TrustedFile::folderPath() const {
    return QStringLiteral("/proc/self/fd/%1/").arg(folder_) + QFile::decodeName(name_);
}

namespace {

// Runs `op(file, folder)` on copies of the descriptors of a file judged, as
// one call of the program folder's file server when `shared`.
template <typename T, typename Op> text::CallOutcome<T> onCopies(bool shared, int fd, int folder, Op op) {
    const int file = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    const int at = file < 0 ? -1 : ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (at < 0) {
        const int error = errno;
        if (file >= 0) ::close(file);
        return {T{}, error};
    }
    return text::onServer<T>(shared, [fds = text::Handed{file, at}, op] { return op(fds[0], fds[1]); });
}

// A file whose file server did not answer (or whose descriptor could not
// be copied), in a sentence.
QString notAnswered(const QString& path, int error) {
    return QStringLiteral("%1 不能读取：%2").arg(path, text::diskErrorText(error));
}

} // namespace

QString TrustedFile::strReplaced() const {
    if (!ok()) return unreadable(path_);
    enum Still { Same, Unreadable, Replaced };
    const auto still = onCopies<int>(shared_, fd_, folder_, [name = name_](int fd, int folder) {
        struct stat judged {
        }, now{};
        if (text::faults::beforeFileStep(text::faults::FileStep::Walk) != 0 || ::fstat(fd, &judged) != 0)
            return int(Unreadable);
        if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode))
            return int(Replaced);
        if (!text::steps::inodesByName(fd))
            return judged.st_dev == now.st_dev && judged.st_ino == now.st_ino ? int(Same) : int(Replaced);
        // A share that numbers its files by name gives whatever stands at
        // the name the judged file's number: it is known by what it holds.
        const int there = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (there < 0) return int(Replaced);
        const int same = text::steps::sameBytes(fd, there);
        ::close(there);
        return same < 0 ? int(Unreadable) : same == 1 ? int(Same) : int(Replaced);
    });
    if (still.givenUp) return notAnswered(path_, still.givenUp);
    if (still.value == Unreadable) return unreadable(path_);
    if (still.value == Replaced) return QStringLiteral("%1 在检查之后被替换了").arg(path_);
    return {};
}

text::FileFault TrustedFile::read(qint64 limit, QByteArray* bytes) const {
    bytes->clear();
    if (fd_ < 0) return text::FileFault::of(text::FileFault::Missing);
    struct Read {
        text::FileFault fault;
        QByteArray bytes;
    };
    auto r = onCopies<Read>(shared_, fd_, folder_, [limit](int fd, int) {
        Read read;
        if (const int e = text::faults::beforeFileStep(text::faults::FileStep::Read))
            read.fault = text::FileFault::of(text::FileFault::Failed, e);
        else
            read.fault = text::readOpenFile(fd, limit, &read.bytes);
        return read;
    });
    if (r.givenUp) return text::FileFault::of(text::FileFault::Failed, r.givenUp);
    *bytes = std::move(r.value.bytes);
    return r.value.fault;
}

TrustedFile TrustedFile::judged(const QString& walk) {
    TrustedFile out;
    out.path_ = walk;
    if (const int e = text::faults::beforeFileStep(text::faults::FileStep::Walk)) {
        out.why_ = notAnswered(walk, e);
        return out;
    }
    // From the root down, each step opened in the one before it and judged
    // on what was opened.
    int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (dir < 0 || ::fstat(dir, &st) != 0) out.why_ = unreadable(QStringLiteral("/"));
    const QStringList steps = walk.split(u'/', Qt::SkipEmptyParts);
    if (out.why_.isEmpty()) out.why_ = stepReason(QStringLiteral("/"), st, steps.isEmpty());
    QString at;
    int fd = -1;
    for (qsizetype i = 0; i < steps.size() && out.why_.isEmpty(); ++i) {
        const bool last = i + 1 == steps.size();
        at += u'/' + steps.at(i);
        const QByteArray name = QFile::encodeName(steps.at(i));
        const int flags = last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                               : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        if (last) out.why_ = lookBeforeOpening(dir, name, at);
        if (!out.why_.isEmpty()) {
            out.name_ = name;
            break;
        }
        fd = ::openat(dir, name.constData(), flags);
        if (fd >= 0 && last) text::readsFromServer(fd); // judged, and read, as the server holds it now
        if (fd < 0)
            out.why_ = openFailure(dir, name, at, last, errno);
        else if (::fstat(fd, &st) != 0)
            out.why_ = unreadable(at);
        else
            out.why_ = stepReason(at, st, last);
        text::aside::answered();
        if (last) {
            out.name_ = name;
            break; // the folder stays open with the file
        }
        ::close(dir);
        dir = fd;
        fd = -1;
    }
    if (out.why_.isEmpty()) {
        out.fd_ = std::exchange(fd, -1);
        out.folder_ = std::exchange(dir, -1);
        out.device_ = quint64(st.st_dev);
        out.inode_ = quint64(st.st_ino);
    }
    if (fd >= 0) ::close(fd);
    if (dir >= 0) ::close(dir);
    return out;
}

TrustedFile openTrusted(const QString& file, const QString& programFolder) {
    const QString base = programFolder.isEmpty() ? g_strPath[0] : programFolder;
    const QString path = cleanAbsolute(file);
    // Below the program folder the real paths and the walk are one call of
    // its file server.
    const bool shared = !path.isEmpty() && text::inProgramFolder(path);
    auto judged = text::onServer<TrustedFile>(shared, [file, base] {
        TrustedFile out;
        const QString walk = pathToWalk(file, base, &out.why_);
        return walk.isEmpty() ? std::move(out) : TrustedFile::judged(walk);
    });
    if (judged.givenUp) judged.value.why_ = notAnswered(path, judged.givenUp);
    judged.value.shared_ = shared;
    return std::move(judged.value);
}

TrustedFile TrustedFile::givenUp(const QString& file, int error) {
    TrustedFile out;
    out.why_ = notAnswered(cleanAbsolute(file), error);
    return out;
}

QString strUntrustedReason(const QString& file, const QString& programFolder) {
    return openTrusted(file, programFolder).why();
}

namespace {

// The longest name a memory file takes.
constexpr int kMemoryFileName = 240;

// A private copy of a library's bytes: a sealed memory file, or -1 with errno.
int memoryCopy(const QByteArray& name, const QByteArray& bytes) {
    const int fd = ::memfd_create(name.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    if (!text::steps::writeAll(fd, bytes.constData(), bytes.size()) ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

namespace {

// The libraries loaded for the run, each from a memory file of its own, by
// the file judged (device and inode).
struct LoadedLibraries {
    QMutex mutex;
    QHash<QPair<quint64, quint64>, void*> handles;
    std::vector<int> copies;
    std::vector<TrustedFile> judged;
};

LoadedLibraries& loadedLibraries() {
    static auto& loaded = *new LoadedLibraries;
    return loaded;
}

} // namespace

bool blnLibraryLoaded(const TrustedFile& library) {
    LoadedLibraries& loaded = loadedLibraries();
    const QMutexLocker lock(&loaded.mutex);
    return library.ok() && loaded.handles.contains({library.device_, library.inode_});
}

void* pLoadTrustedLibrary(const QString& file, QString* why, bool* untrusted) {
    // The library is opened once, by the walk that judges it, and read
    // through that descriptor (one call of the file server); what is loaded
    // is what was read, so nothing looks at its name again. Loaded
    // libraries stay loaded for the run, each from a memory file of its own
    // made from those bytes, named after the path judged: the loader never
    // reads the share, so a silent server never holds it, nor the next
    // library anything loads. The memory file stays open for the run: the
    // loader knows a library by the name it was given, so that name must
    // never come to stand for another file. One file (device and inode) is
    // loaded once, found before a byte of it is read; the file judged stays
    // open too, so its inode never comes to stand for another file.
    LoadedLibraries& loaded = loadedLibraries();
    if (untrusted) *untrusted = false;
    // Judged and read ahead (TrustedReadAhead), or judged here and read
    // below; a library loaded already is not read.
    TrustedFile library;
    QByteArray bytes;
    text::FileFault fault;
    const bool ahead = TrustedReadAhead::take(file, kMaxLibraryBytes, &library, &bytes, &fault);
    if (!ahead) library = openTrusted(file);
    if (!library.ok()) {
        if (why) *why = library.why().isEmpty() ? unreadable(file) : library.why();
        if (untrusted) *untrusted = true;
        return nullptr;
    }
    const QPair<quint64, quint64> id(library.device_, library.inode_);
    {
        const QMutexLocker lock(&loaded.mutex);
        if (void* handle = loaded.handles.value(id)) return handle;
    }
    const auto failed = [&](const QString& reason) {
        if (why) *why = QStringLiteral("%1 不能载入：%2").arg(library.path(), reason);
        return nullptr;
    };
    if (!ahead || (fault.ok() && bytes.isEmpty())) fault = library.read(kMaxLibraryBytes, &bytes);
    if (!fault.ok())
        return failed(fault.kind == text::FileFault::Failed ? text::diskErrorText(fault.error)
                                                            : fault.text());
    const QMutexLocker lock(&loaded.mutex);
    if (void* handle = loaded.handles.value(id)) return handle;
    const int copy = memoryCopy(QFile::encodeName(library.path()).right(kMemoryFileName), bytes);
    if (copy < 0) return failed(text::diskErrorText(errno));
    void* handle =
        ::dlopen(QStringLiteral("/proc/self/fd/%1").arg(copy).toLatin1().constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const QString error = QString::fromLocal8Bit(::dlerror());
        ::close(copy);
        return failed(error);
    }
    loaded.copies.push_back(copy);
    loaded.judged.push_back(std::move(library));
    loaded.handles.insert(id, handle);
    return handle;
}
