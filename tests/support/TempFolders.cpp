/*
 * Makes and sweeps marked temporary folders. A HeldFolder keeps an exclusive flock on a mark file
 * beside its folder while it lives, and HeldTemporaryDir pairs one with a QTemporaryDir.
 * cheapFolder, socketFolder and useOwnTemporaryFolder choose where such folders are made.
 * useOwnTemporaryFolder keeps the process's own folder and mark in globals and removes them from
 * an exit handler, only in the process that made them. removeLeftFolders tries a non-blocking lock
 * on each mark under a base; a lock it gets means the holder has ended, so the folder and then its
 * mark are removed with removeTree, which works through directory descriptors and never follows a
 * link.
 */
#include "tests/support/TempFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Appended to a folder's cleaned path to name its mark, e.g. "/tmp/test_x-AbC123" gets
// "/tmp/test_x-AbC123.consign-test-held"; the sweep matches names ending in it and strips it to
// find the folder.
constexpr char kMarkSuffix[] = ".consign-test-held";

// Removes `name` in the folder `parent` with everything in it, never through
// a link; a folder without the owner's rights is given them first (a test
// may leave a read-only folder behind). True when it is gone.
bool removeTree(int parent, const char* name) {
    struct stat st {};
    // A name that is already gone counts as removed.
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    // With AT_SYMLINK_NOFOLLOW a link is seen as a non-folder, so the link itself is unlinked and
    // never its target.
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    // The owner's rwx is added while the other mode bits are kept, so the folder can be listed and
    // its entries unlinked; a failure here is ignored and shows up at the final rmdir.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, 0);
    // O_NOFOLLOW rejects the name if it became a link between the stat above and this open.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray child(entry->d_name);
                // Each child is removed relative to this folder's descriptor, so no long path is
                // ever built; a child that stays makes the rmdir below fail.
                if (child != "." && child != "..") removeTree(::dirfd(dir), child.constData());
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    // Fails while anything is left inside, so false is returned and callers keep the mark for a
    // later sweep.
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// This process's own folder and its mark, removed at its end.
QByteArray g_ownFolder;
// A forked child inherits the exit handler and these globals but has another pid, which is how the
// handler tells them apart.
pid_t g_ownPid = 0;
// Deleted only once the folder is gone; otherwise the lock goes when the process ends and the mark
// stays for the next sweep.
HeldFolder* g_ownMark = nullptr;

void removeOwnFolder() {
    if (::getpid() != g_ownPid) return; // a forked child's exit
    if (removeTree(AT_FDCWD, g_ownFolder.constData())) {
        delete g_ownMark;
        g_ownMark = nullptr;
    }
}

} // namespace

HeldFolder::HeldFolder(const QString& folder) {
    // The mark is made under another name, locked, and only then given its
    // name: a mark the sweep finds is always held by a live process.
    const QString mark = QDir::cleanPath(folder) + QLatin1String(kMarkSuffix);
    QByteArray making = QFile::encodeName(mark + QStringLiteral(".XXXXXX"));
    // mkostemp replaces the six X's in `making` with a unique suffix and creates the file
    // exclusively.
    const int fd = ::mkostemp(making.data(), O_CLOEXEC);
    if (fd < 0) return;
    // Locking before the rename means a sweep opening the final name only ever sees a locked file,
    // so its LOCK_NB attempt fails while this process lives.
    if (::flock(fd, LOCK_EX) != 0 || ::rename(making.constData(), QFile::encodeName(mark).constData()) != 0) {
        ::unlink(making.constData());
        ::close(fd);
        // On any failure fd_ stays -1, so isValid() is false and release() does nothing.
        return;
    }
    mark_ = mark;
    fd_ = fd;
}

HeldFolder::~HeldFolder() { release(); }

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : mark_(std::exchange(other.mark_, QString())), fd_(std::exchange(other.fd_, -1)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        // A mark this object already held is released first, so its descriptor is not lost.
        release();
        mark_ = std::exchange(other.mark_, QString());
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void HeldFolder::release() {
    if (fd_ < 0) return;
    ::unlink(QFile::encodeName(mark_).constData());
    ::close(fd_);
    fd_ = -1;
}

HeldTemporaryDir::HeldTemporaryDir(const QString& templatePath) : dir_(templatePath) {
    // The mark is made only once QTemporaryDir has made the folder; an invalid folder leaves held_
    // default and isValid() false.
    if (dir_.isValid()) held_ = HeldFolder(dir_.path());
}

std::unique_ptr<HeldTemporaryDir> cheapFolder(const QString& name) {
    if (::access("/dev/shm", W_OK) == 0) {
        auto dir = std::make_unique<HeldTemporaryDir>(QStringLiteral("/dev/shm/consign-%1-XXXXXX").arg(name));
        // If making the folder or its mark under /dev/shm fails, the temporary folder is used
        // instead.
        if (dir->isValid()) return dir;
    }
    return std::make_unique<HeldTemporaryDir>(QDir::tempPath() + QStringLiteral("/consign-%1-XXXXXX").arg(name));
}

std::unique_ptr<HeldTemporaryDir> socketFolder(const QString& prefix, const QString& socket, QString* why) {
    const QString tail = QStringLiteral("/%1-XXXXXX/%2").arg(prefix, socket);
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        // The template's XXXXXX has the length of the suffix it becomes, so this is the real
        // path's length; it must be shorter than sun_path to leave room for the terminating NUL.
        if (size_t(QFile::encodeName(base + tail).size()) >= sizeof(sockaddr_un::sun_path)) continue;
        auto dir = std::make_unique<HeldTemporaryDir>(base + QStringLiteral("/%1-XXXXXX").arg(prefix));
        if (dir->isValid()) return dir;
        *why =
            QStringLiteral("no folder for the socket %1 under %2: %3").arg(socket, base, dir->errorString());
        // Only the first base that fits is tried; a failure to make the folder there ends the
        // search instead of falling back to /tmp.
        return nullptr;
    }
    *why = QStringLiteral("no folder where the socket %1 fits a socket's address (%2)")
               .arg(socket, QDir::tempPath());
    return nullptr;
}

QString useOwnTemporaryFolder(const QString& base, const QString& prefix) {
    QByteArray path = QFile::encodeName(base + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
    // mkdtemp makes the folder with mode 0700 and writes the chosen suffix into `path`.
    if (!::mkdtemp(path.data())) return {};
    // On the heap so it outlives this call; the exit handler deletes it.
    auto* mark = new HeldFolder(QFile::decodeName(path));
    if (!mark->isValid()) {
        delete mark;
        ::rmdir(path.constData());
        return {};
    }
    g_ownFolder = path;
    g_ownPid = ::getpid();
    g_ownMark = mark;
    // Registered before any static object of the tests is made: those are
    // gone before the folder is removed.
    std::atexit(removeOwnFolder);
    // Set only after the mark is held, so any failure above leaves TMPDIR unchanged; programs
    // started later inherit it.
    qputenv("TMPDIR", path);
    return QFile::decodeName(path);
}

QStringList removeLeftFolders(const QString& base) {
    QStringList removed;
    const int at = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return removed;
    const QByteArray suffix(kMarkSuffix);
    QList<QByteArray> marks;
    // fdopendir gets a duplicate because closedir closes the descriptor it was given; `at` stays
    // open for the openat and removeTree calls below.
    if (DIR* dir = ::fdopendir(::fcntl(at, F_DUPFD_CLOEXEC, 0))) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            // Names are collected first and handled after the listing is closed, so removals do
            // not disturb the listing being read; a bare suffix with no folder name is skipped.
            if (name.size() > suffix.size() && name.endsWith(suffix)) marks << name;
        }
        ::closedir(dir);
    }
    for (const QByteArray& mark : marks) {
        const QByteArray folder = mark.left(mark.size() - suffix.size());
        struct stat st {};
        // O_NONBLOCK keeps the open from hanging on a FIFO under a mark's name, and O_NOFOLLOW
        // rejects a link.
        const int fd = ::openat(at, mark.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // Only this account's mark, and one nobody holds.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat marked {};
            // A missing folder counts as ours, so a mark whose folder is already gone is still
            // removed; an existing one must be a real folder of this account.
            const bool ours = ::fstatat(at, folder.constData(), &marked, AT_SYMLINK_NOFOLLOW) != 0 ||
                              (S_ISDIR(marked.st_mode) && marked.st_uid == ::geteuid());
            // The mark goes only after its folder, still under the lock; if the folder cannot be
            // removed the mark stays.
            if (ours && removeTree(at, folder.constData())) {
                ::unlinkat(at, mark.constData(), 0);
                removed << QFile::decodeName(folder);
            }
        }
        ::close(fd);
    }
    ::close(at);
    return removed;
}

QStringList leftFolderPlaces(const QString& temporaryBase) {
    QStringList places{temporaryBase, QStringLiteral("/tmp"), QStringLiteral("/dev/shm")};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) places << runtime;
    places << QDir::homePath();
    // Drops repeats such as a temporary base that is /tmp itself, keeping the first occurrence and
    // the order.
    places.removeDuplicates();
    return places;
}

} // namespace testsupport
