#include "platform/text/FileSet.h"

#include "platform/text/FileServer.h"
#include "platform/text/FileSteps.h"
#include "platform/text/ReadAhead.h"
#include "platform/text/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace text {

namespace steps {

// A write goes in parts: each part answered tells that the server answers.
constexpr qint64 kWritePart = 256 * 1024;

bool writeAll(int fd, const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size_t(std::min(size - done, kWritePart)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += n;
        aside::answered();
    }
    return true;
}

QString folderFailure(const Folder& folder) {
    const FileFault& fault = folder.fault();
    if (fault.kind == FileFault::FolderRefused) return folder.why();
    return diskErrorText(fault.kind == FileFault::Missing ? ENOENT : fault.error);
}

} // namespace steps

namespace {

using steps::closeIfOpen;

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

QString cannotWrite(const QString& path, const QString& why) {
    return QStringLiteral("文件 %1 不能写入：%2").arg(QDir::toNativeSeparators(path), why);
}

QString cannotWrite(const QString& path, int error) {
    return cannotWrite(path, diskErrorText(error));
}

// A save of `path` under `guards` given up (`givenUp`, in `call`), after one
// more look: done after all (its rename on its way came back made), or why
// not, naming the file. A rename that came back having found nothing (a
// desk took the lock over meanwhile and removed its temporary file) did not
// happen, and a save given up before its rename while the lock was taken
// over never happens: both are said as a lock taken while this desk was
// paused or its server silent. A rename that did not come back may still
// land.
struct SaveOutcome {
    bool done = false;
    QString why;
    int error = 0;
};

SaveOutcome afterGiveUp(const QString& path, bool shared, const steps::Guards& guards, int givenUp,
                    const std::shared_ptr<aside::Call>& call) {
    if (givenUp == EINPROGRESS && !guards.empty()) {
        const int back = aside::renameCameBack(shared, call);
        if (back == 0) return {true, QString(), 0};
        if (back == kLockTakenOver) {
            const QString away = steps::takenWhileAway(shared, guards, ETIMEDOUT);
            return {false, cannotWrite(path, away.isEmpty() ? steps::guardsLost(guards) : away),
                    kLockTakenWhileAway};
        }
        if (back != EINPROGRESS) return {false, cannotWrite(path, back), back};
    }
    if (const QString away = steps::takenWhileAway(shared, guards, givenUp); !away.isEmpty())
        return {false, cannotWrite(path, away), kLockTakenWhileAway};
    return {false, cannotWrite(path, givenUp), givenUp};
}

} // namespace

// What was written to a temporary file: its size and a sum of its bytes
// (FNV-1a), by which the file a rename put at the name is known.
struct Written {
    qint64 size = 0;
    quint64 sum = 14695981039346656037ULL;
    void add(const char* data, qint64 n) {
        for (qint64 i = 0; i < n; ++i)
            sum = (sum ^ quint8(data[i])) * 1099511628211ULL;
        size += n;
    }
};

// A temporary file made beside the name, with a descriptor of its folder of
// its own: what a call given up leaves to the line that still runs it.
struct ReplacingFile::Temporary {
    int folder = -1;
    int fd = -1;
    QByteArray name;
    Written written;
};

namespace {

using Temporary = ReplacingFile::Temporary;

// Whether the file at `into` holds what was written to the temporary file.
bool holdsWritten(const Temporary& t, const QByteArray& into) {
    const int fd =
        ::openat(t.folder, into.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    readsFromServer(fd);
    struct stat st {};
    Written there;
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == t.written.size;
    QByteArray part(64 * 1024, Qt::Uninitialized);
    while (read && there.size < t.written.size) {
        const ssize_t n = ::pread(fd, part.data(), size_t(part.size()), off_t(there.size));
        read = n > 0 || (n < 0 && errno == EINTR);
        if (n > 0) there.add(part.constData(), n);
    }
    ::close(fd);
    return read && there.sum == t.written.sum;
}

// Renames the temporary file over `into`; false with `error`. A share that
// says the rename busy (another desk holds the file there open, which one
// SMB client says as the name taken; or its client lets go of the
// temporary file a moment late) is asked again for a second and a half. One
// that said it busy with the temporary file gone made it, when the name
// holds what was written; else a desk that took the lock over removed the
// temporary file first (ENOENT: nothing was renamed). A client that removes
// the target before it renames and then fails (as one SMB client does)
// leaves the name free: the new file is put there once more, so the name
// never stays empty.
bool renameOver(const Temporary& t, const QByteArray& into, int* error) {
    bool busy = false;
    if (steps::onceLetGo([&] {
            const int fault = faults::beforeFileStep(faults::FileStep::Renaming);
            const bool renamed =
                fault == 0 && ::renameat(t.folder, t.name.constData(), t.folder, into.constData()) == 0;
            if (fault) errno = fault;
            if (!renamed && errno == EEXIST) errno = EBUSY;
            busy = busy || (!renamed && errno == EBUSY);
            return renamed;
        }))
        return true;
    *error = errno;
    struct stat gone {}, standing{};
    if (busy && ::fstatat(t.folder, t.name.constData(), &gone, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
        ::fstatat(t.folder, into.constData(), &standing, AT_SYMLINK_NOFOLLOW) == 0) {
        *error = holdsWritten(t, into) ? 0 : ENOENT;
        return *error == 0;
    }
    struct stat there {};
    if (*error == ENOENT || ::fstatat(t.folder, into.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 ||
        errno != ENOENT || !steps::renameNoReplace(t.folder, t.name, t.folder, into))
        return false;
    *error = 0;
    return true;
}

// Ends a temporary file: renamed over `into` when `rename` (and the call was
// not given up before, and every lock file it is saved under still holds its
// taking's lines), else removed; its descriptors closed either way. The errno
// of the rename (kLockTakenOver: a lock another took), or 0.
int finishTemporary(Temporary t, const QByteArray& into, bool rename, const steps::Guards& guards = {}) {
    int error = 0;
    bool renamed = false;
    if (rename) {
        error = faults::beforeFileStep(faults::FileStep::Sync);
        // On a file server the lock files are read again beside the sync and
        // the close, each a round trip of its own; both are over before the
        // rename.
        std::optional<StepAhead<int>> checked;
        if (error == 0 && !guards.empty() && onFileServer(t.folder))
            checked.emplace([guards] { return steps::checkGuards(guards); });
        if (error == 0 && ::fsync(t.fd) != 0 && errno != EINVAL) error = steps::writeError(t.fd, errno);
        // Closed before it is renamed: a share of Windows' kind refuses to
        // rename an open file (and one client removes the target first).
        if (::close(std::exchange(t.fd, -1)) != 0 && error == 0 && errno != EINTR)
            error = steps::writeError(t.folder, errno);
        aside::answered();
        if (checked) {
            int givenUp = 0;
            const std::optional<int> check = checked->take(&givenUp);
            if (error == 0) error = check ? *check : givenUp;
        } else if (error == 0) {
            error = steps::checkGuards(guards);
        }
        // Given up before this point, it never renames.
        if (error == 0 && !aside::beginRename())
            error = ETIMEDOUT;
        else if (error == 0) {
            error = faults::beforeFileStep(faults::FileStep::Rename);
            if (error == 0) renamed = renameOver(t, into, &error);
            // Its temporary file gone: removed by a desk that took the lock over.
            if (error == ENOENT && !guards.empty() && steps::checkGuards(guards) == kLockTakenOver)
                error = kLockTakenOver;
            aside::endRename(error);
        }
    }
    // Its name is its own (random, made O_EXCL), whatever inode it shows;
    // closed first (a share over SFTP keeps a file removed while open under a
    // hidden name of its own until it is closed).
    closeIfOpen(t.fd);
    if (!renamed) steps::onceLetGo([&] { return ::unlinkat(t.folder, t.name.constData(), 0) == 0 || errno == ENOENT; });
    closeIfOpen(t.folder);
    return error;
}

void discardTemporary(Temporary t) {
    finishTemporary(std::move(t), QByteArray(), false);
}

// A temporary file's name: hidden, the file's own name, then ".~", a random
// part and its maker (process number, start, computer: steps::computerTag),
// so that the next save of the file can tell one left behind. Where such a
// name would be too long, the random part alone.
QByteArray temporaryName(const QByteArray& name) {
    const steps::Identity me = steps::self();
    const QByteArray head =
        '.' + name + ".~" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
    const QByteArray full = head + steps::makerPart(me.pid, me.start, steps::computerTag(me));
    return me.start.isEmpty() || full.size() > NAME_MAX ? head : full;
}

bool allOf(const QByteArray& text, const char* chars, qsizetype most) {
    if (text.isEmpty() || text.size() > most) return false;
    for (const char c : text)
        if (!std::strchr(chars, c)) return false;
    return true;
}

// Whether `entry` is a name temporaryName(`name`) gives, and its maker's
// process of this computer (`pid` 0: no maker named, or another computer's).
bool temporaryOf(const QByteArray& name, const QByteArray& entry, qint64* pid, QByteArray* start) {
    const QByteArray prefix = '.' + name + ".~";
    if (!entry.startsWith(prefix)) return false;
    const QList<QByteArray> parts = entry.mid(prefix.size()).split('-');
    constexpr const char* kDigits = "0123456789";
    if (!allOf(parts.at(0), "0123456789abcdefghijklmnopqrstuvwxyz", 13)) return false;
    *pid = 0;
    if (parts.size() == 1) return true;
    if (parts.size() != 4 || !allOf(parts.at(1), kDigits, 19) || !allOf(parts.at(2), kDigits, 20) ||
        !allOf(parts.at(3), "0123456789abcdef", 12))
        return false;
    if (parts.at(3) == steps::computerTag(steps::self())) {
        *pid = parts.at(1).toLongLong();
        *start = parts.at(2);
    }
    return true;
}

qint64 msBetween(const struct timespec& from, const struct timespec& to) {
    return (qint64(to.tv_sec) - qint64(from.tv_sec)) * 1000 +
           (qint64(to.tv_nsec) - qint64(from.tv_nsec)) / 1000000;
}

// Removes the temporary files of `name` in the folder `at` that a save left
// behind (its desk ended mid-save): one whose maker, a process of this
// computer, has ended; one of another computer (or not naming its maker)
// whose last write is older than the stale bound of a lock by the file
// server's clock (against `own`, the temporary file just made): its maker
// has given its save up by then. A maker of this computer that runs keeps
// its own, however old.
void removeLeftTemporaries(int at, const QByteArray& name, const Temporary& own) {
    struct stat made {};
    if (steps::statOf(own.fd, &made) != 0) return;
    const int listed = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!d) {
        if (listed >= 0) ::close(listed);
        return;
    }
    std::vector<QByteArray> left;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray entry(e->d_name);
        qint64 pid = 0;
        QByteArray start;
        struct stat st {};
        if (entry == own.name || !temporaryOf(name, entry, &pid, &start) ||
            steps::statAt(at, entry, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (pid > 0 ? !steps::processRuns(pid, start)
                    : msBetween(st.st_mtim, made.st_mtim) >= fileServerBounds().lockStaleMs)
            left.push_back(entry);
    }
    ::closedir(d);
    aside::answered();
    for (const QByteArray& entry : left)
        ::unlinkat(at, entry.constData(), 0);
}

// What stands at `name` in the folder `at` judged (a link or a pipe is not
// replaced: it was not this program's; the old file's rights are kept), and
// a temporary file made beside it.
struct Made {
    Temporary temporary;
    int mode = -1;
    FileFault standing; // what stands at the name, when it is refused
    int error = 0;
};

// Whether this is the first save of `path` in this run: the temporary
// files a desk that ended left beside a file are looked for then (a listing
// of the folder), not at every save; a takeover removes those of the holder
// it took over from (FileLock).
bool firstSaveOf(const QString& path) {
    static std::mutex mutex;
    static std::set<QString> saved;
    const std::lock_guard<std::mutex> lock(mutex);
    return saved.insert(QDir::cleanPath(path)).second;
}

// Whether the file just made on `fd` has the mode `mode`, as the making's
// answer said it (a file server is not asked again).
bool madeWithMode(int fd, int mode) {
    struct statx made {};
    return ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MODE, &made) == 0 &&
           (made.stx_mask & STATX_MODE) != 0 && (made.stx_mode & 07777) == mode;
}

Made makeTemporary(int at, const QByteArray& name, bool privateFile, bool tidy) {
    Made m;
    if ((m.error = faults::beforeFileStep(faults::FileStep::Open))) return m;
    struct stat st {};
    if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            m.standing = FileFault::of(S_ISLNK(st.st_mode) ? FileFault::Link : FileFault::NotRegular);
            return m;
        }
        if (::faccessat(at, name.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
            errno != ENOSYS && errno != EINVAL) {
            m.error = errno;
            return m;
        }
        m.mode = int(st.st_mode & 07777 & ~(S_ISUID | S_ISGID));
    } else if (errno != ENOENT) {
        m.error = errno;
        return m;
    }
    aside::answered();
    // Made with the mode it is to have (a private file's, or the one it
    // replaces), so that it is set again only where the umask (of this
    // program or of the file server) took some of it away.
    const int initial = privateFile ? 0600 : m.mode >= 0 ? m.mode : 0666;
    Temporary& t = m.temporary;
    for (int attempt = 0; attempt < 100 && t.fd < 0; ++attempt) {
        t.name = temporaryName(name);
        t.fd = ::openat(at, t.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode_t(initial));
        const int refused = t.fd < 0 ? errno : 0;
        if (t.fd < 0 && contendedError(refused, at, t.name) != EEXIST) {
            m.error = refused;
            return m;
        }
    }
    if (t.fd < 0) {
        m.error = EEXIST;
        return m;
    }
    t.folder = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    const int mode = privateFile ? 0600 : m.mode;
    // A new file gets the rights the folder gives its group.
    if (mode < 0) steps::giveGroupRights(at, t.fd, 0666);
    if (t.folder < 0 || (mode >= 0 && !madeWithMode(t.fd, mode) && ::fchmod(t.fd, mode_t(mode)) != 0)) {
        m.error = errno;
        if (t.folder < 0) ::unlinkat(at, t.name.constData(), 0);
        discardTemporary(std::exchange(t, Temporary()));
        return m;
    }
    if (tidy) removeLeftTemporaries(at, name, t);
    return m;
}

} // namespace

ReplacingFile::ReplacingFile(const QString& path, bool privateFile, bool folderNoLink)
    : path_(path), privateFile_(privateFile), folderNoLink_(folderNoLink) {}

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::fail(const QString& why, int error) {
    error_ = why;
    errorNumber_ = error;
    discard();
    return false;
}

void ReplacingFile::discard() {
    if (!temporary_) return;
    aside::cleanUp(folder_.shared(), [t = *std::exchange(temporary_, nullptr)] { discardTemporary(t); });
}

bool ReplacingFile::open() {
    if (temporary_) return true;
    // A lock it is saved under, found lost already: nothing more is written.
    if (const QString lost = steps::guardsLost(steps::guardsHere()); !lost.isEmpty())
        return fail(cannotWrite(path_, lost), kLockTakenOver);
    if (!folder_.ok()) folder_ = openFolderOf(path_, &name_, folderNoLink_);
    if (!folder_.ok()) {
        const FileFault& fault = folder_.fault();
        // A folder refused on the way is named; the walk has reported it.
        if (fault.kind == FileFault::FolderRefused) return fail(reportUnwritten(path_, fault));
        const int error = fault.kind == FileFault::Missing ? ENOENT : fault.error;
        return fail(cannotWrite(path_, error), error);
    }
    const Made m = folder_.onServer<Made>(
        [name = name_, privateFile = privateFile_, tidy = firstSaveOf(path_)](int at) {
            return makeTemporary(at, name, privateFile, tidy);
        },
        [](Made& made) {
            if (made.temporary.fd >= 0) discardTemporary(made.temporary);
        });
    if (!m.standing.ok()) return fail(reportUnwritten(path_, m.standing));
    if (m.temporary.fd < 0) return fail(cannotWrite(path_, m.error), m.error);
    temporary_ = std::make_unique<Temporary>(m.temporary);
    return true;
}

bool ReplacingFile::write(const QByteArray& bytes) {
    if (!temporary_) return false;
    const Temporary t = *temporary_;
    const auto written = onServer<int>(
        folder_.shared(),
        [fd = t.fd, bytes] {
            const int fault = faults::beforeFileStep(faults::FileStep::Write);
            if (fault == 0 && steps::writeAll(fd, bytes.constData(), bytes.size())) return 0;
            // A write cut short (a full disk, the file-size limit) shows in
            // its count; a file server may say only EIO for it.
            return steps::writeError(fd, fault ? fault : errno);
        },
        [t](int&) { discardTemporary(t); });
    // A write given up still runs: the temporary file is its to remove
    // (one never sent leaves it here).
    if (written.givenUp && written.sent) temporary_.reset();
    const int error = written.givenUp ? written.givenUp : written.value;
    if (error == 0) {
        temporary_->written.add(bytes.constData(), bytes.size());
        return true;
    }
    return fail(cannotWrite(path_, error), error);
}

bool ReplacingFile::commit() {
    if (!temporary_) return false;
    const Temporary t = *temporary_;
    // The call ends the temporary file whatever comes: renamed, or removed
    // (one never sent leaves it here).
    const steps::Guards guards = steps::guardsHere();
    const auto renamed = onServer<int>(
        folder_.shared(), [t, into = name_, guards] { return finishTemporary(t, into, true, guards); });
    if (renamed.sent) temporary_.reset();
    const int error = renamed.givenUp ? renamed.givenUp : renamed.value;
    if (error == 0) return true;
    if (error == kLockTakenOver) return fail(cannotWrite(path_, steps::guardsLost(guards)), error);
    if (renamed.givenUp) {
        const SaveOutcome g = afterGiveUp(path_, folder_.shared(), guards, renamed.givenUp, renamed.call);
        if (g.done) return true;
        return fail(g.why, g.error);
    }
    // A rename replaces what stands at the name, never writing through it.
    if (error == EISDIR) return fail(reportUnwritten(path_, FileFault::of(FileFault::NotRegular)));
    return fail(cannotWrite(path_, error), error);
}

bool ReplacingFile::shareCameBack() const {
    return folder_.againAfter(errorNumber_);
}

namespace {

// One save, made on one line: opened, written and renamed (once more when
// the program folder's share went away and came back meanwhile).
struct Saved {
    bool done = false;
    QString error;
};

using MadeAhead = StepAhead<std::unique_ptr<ReplacingFile>>;

// `made`: the temporary file begun beside (SaveBegun), when there is one;
// taken for the first attempt when it was made.
Saved saveOnce(const QString& path, const QByteArray& bytes, bool privateFile, MadeAhead* made) {
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<ReplacingFile> f;
        if (attempt == 0 && made)
            if (std::optional<std::unique_ptr<ReplacingFile>> begun = made->take()) f = std::move(*begun);
        if (!f || !f->isOpen()) f = std::make_unique<ReplacingFile>(path, privateFile);
        if (f->open() && f->write(bytes) && f->commit()) return {true, QString()};
        if (attempt == 0 && f->shareCameBack()) continue;
        return {false, f->error()};
    }
}

thread_local SaveBegun::Begun* t_begun = nullptr;

} // namespace

struct SaveBegun::Begun {
    QString path;
    bool privateFile = false;
    // Shared with the save's call, which may end after the caller.
    std::shared_ptr<MadeAhead> made;
};

SaveBegun::SaveBegun(const QString& path, bool privateFile, bool ahead) {
    if (!ahead) return;
    begun_ = std::make_unique<Begun>();
    begun_->path = QDir::cleanPath(path);
    begun_->privateFile = privateFile;
    begun_->made = std::make_shared<MadeAhead>([path, privateFile] {
        auto f = std::make_unique<ReplacingFile>(path, privateFile);
        f->open();
        return f;
    });
    before_ = std::exchange(t_begun, begun_.get());
}

// One not taken is waited for as the step ends, and its temporary file
// removed with it.
SaveBegun::~SaveBegun() {
    if (begun_) t_begun = before_;
}

namespace {

// The temporary file begun on this thread for a save of `path` as
// `privateFile`, taken by that save; none when none was.
std::shared_ptr<MadeAhead> takeBegun(const QString& path, bool privateFile) {
    SaveBegun::Begun* b = t_begun;
    if (!b || !b->made || b->privateFile != privateFile || b->path != QDir::cleanPath(path)) return nullptr;
    return std::move(b->made);
}

} // namespace

bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* error, bool privateFile) {
    // Made under the lock files this thread holds, on whatever line it runs.
    const steps::Guards guards = steps::guardsHere();
    const std::shared_ptr<MadeAhead> made = takeBegun(path, privateFile);
    const auto saved = onServer<Saved>(inProgramFolder(path), [path, bytes, privateFile, guards, made] {
        const steps::UnderGuards under(guards);
        return saveOnce(path, bytes, privateFile, made.get());
    });
    if (saved.value.done) return true;
    if (!saved.givenUp) {
        if (error) *error = saved.value.error;
        return false;
    }
    const SaveOutcome g = afterGiveUp(path, inProgramFolder(path), guards, saved.givenUp, saved.call);
    if (error) *error = g.why;
    return g.done;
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

namespace {

struct SetSaved {
    bool done = false;
    QString failedPath;
    QString reason;
};

SetSaved saveSetOnce(const QList<FileContent>& files) {
    std::vector<std::unique_ptr<ReplacingFile>> written;
    std::vector<FileBackup> backups;
    for (const FileContent& c : files) {
        // A file that is no regular one (a link, a pipe) is not read: its
        // backup says so, and nothing is written. The temporary files made
        // go with their ReplacingFile.
        backups.emplace_back(c.path);
        written.push_back(std::make_unique<ReplacingFile>(c.path));
        const bool readable = backups.back().readable();
        if (!readable || !written.back()->open() || !written.back()->write(c.bytes))
            return {false, c.path, readable ? written.back()->error() : backups.back().why()};
    }
    // Once the first file is renamed, the set is put in place or back whole:
    // a call given up from here on may have done either.
    if (!aside::beginRename())
        return {false, files.value(0).path, cannotWrite(files.value(0).path, ETIMEDOUT)};
    SetSaved saved{true, QString(), QString()};
    int error = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i]->commit()) continue;
        saved = {false, files[qsizetype(i)].path, written[i]->error()};
        error = written[i]->errorNumber() ? written[i]->errorNumber() : EIO;
        for (size_t j = 0; j < i; ++j)
            backups[j].restore();
        break;
    }
    aside::endRename(error);
    return saved;
}

} // namespace

bool saveFileSet(const QList<FileContent>& files, QString* failedPath, QString* reason) {
    bool shared = false;
    for (const FileContent& c : files)
        shared = shared || inProgramFolder(c.path);
    const steps::Guards guards = steps::guardsHere();
    const auto saved = onServer<SetSaved>(shared, [files, guards] {
        const steps::UnderGuards under(guards);
        return saveSetOnce(files);
    });
    if (saved.value.done) return true;
    const QString path = saved.givenUp ? files.value(0).path : saved.value.failedPath;
    SaveOutcome g{false, saved.value.reason, 0};
    if (saved.givenUp) g = afterGiveUp(path, shared, guards, saved.givenUp, saved.call);
    if (g.done) return true;
    if (failedPath) *failedPath = path;
    if (reason) *reason = g.why;
    return false;
}

QString lockFileFor(const QString& path) {
    return path + QStringLiteral(".lock");
}

bool saveUnderWay(const QString& lockPath) {
    QString name;
    const Folder folder = folderOf(lockPath, &name);
    int error = 0;
    return folder.kind(name, &error) != EntryKind::None || (error != 0 && error != ENOENT);
}

namespace {

struct ErrorText {
    int error;
    const char* text;
};

// What the system's errors mean to the worker. Those of a share (a network
// file system) say what happened to the connection with the file server.
constexpr ErrorText kErrorTexts[] = {
    {ENOSPC, "磁盘已满"},
    {EDQUOT, "磁盘已满（超出了磁盘配额）"},
    {EFBIG, "磁盘已满（文件超过了允许的大小）"},
    {EROFS, "磁盘是只读的"},
    {EACCES, "没有写入的权限"},
    {EPERM, "没有写入的权限"},
    {EIO, "磁盘或文件服务器读写出错"},
    {ENOENT, "文件或文件夹不存在"},
    {ENOTDIR, "路径中有一级不是文件夹"},
    {EISDIR, "是一个文件夹"},
    {EEXIST, "同名的文件已经存在"},
    {ENOTEMPTY, "文件夹不是空的"},
    {ELOOP, "路径中的链接太多或是一个链接"},
    {ENAMETOOLONG, "文件名或路径太长"},
    {EMLINK, "链接或子文件夹的数目超过了上限"},
    {EXDEV, "不能跨越不同的磁盘移动"},
    {EBUSY, "文件或文件夹正被使用（可能是另一个工作站打开着它），请稍后再试"},
    {ETXTBSY, "文件是一个正在运行的程序"},
    {EAGAIN, "资源暂时不可用，请稍后再试"},
    {EINTR, "操作被中断"},
    {EMFILE, "本程序打开的文件太多"},
    {ENFILE, "系统打开的文件太多"},
    {ENOMEM, "内存不足"},
    {ENOBUFS, "系统的缓冲区不足"},
    {ENOLCK, "没有可用的文件锁"},
    {EDEADLK, "文件锁会造成死锁"},
    {EINVAL, "参数无效（文件名或操作不被这个文件系统接受）"},
    {EBADF, "文件没有打开"},
    {ENXIO, "设备或地址不存在"},
    {ENODEV, "设备不存在"},
    {ENOMEDIUM, "驱动器中没有介质"},
    {EMEDIUMTYPE, "介质类型不对"},
    {EOVERFLOW, "文件太大，无法处理"},
    {ESPIPE, "不能在其中定位（是管道）"},
    {EFAULT, "地址无效"},
    {ERANGE, "结果超出了范围"},
    {EILSEQ, "文件名中有这个文件系统不能保存的字符"},
    {ENOSYS, "这个文件系统不支持这个操作"},
    {EOPNOTSUPP, "这个文件系统不支持这个操作"},
    {EUCLEAN, "文件系统需要修复"},
    {EBADMSG, "数据已经损坏"},
    {ENODATA, "没有数据"},
    {ECANCELED, "操作被取消"},
    {kLockTakenOver, "锁已经被另一个工作站接管，本次保存没有做"},
    {kLockTakenWhileAway, "本工作站暂停或文件服务器没有回答期间，锁已经被另一个工作站接管，本次保存没有做"},
    {ENOTCONN, "与文件服务器的连接已经断开"},
    {ESTALE, "文件服务器上的文件或文件夹已经失效（共享被重新挂载或已被删除）"},
    {ETIMEDOUT, "文件服务器在规定的时间内没有回答"},
    {EINPROGRESS, "文件服务器在规定的时间内没有回答，改名已经发出，文件可能已经是新的内容"},
    {EHOSTDOWN, "文件服务器已经关机或不可达"},
    {EHOSTUNREACH, "无法到达文件服务器（网络不通）"},
    {ENETDOWN, "网络已经断开"},
    {ENETUNREACH, "网络不可达"},
    {ENETRESET, "网络连接被重置"},
    {ECONNABORTED, "与文件服务器的连接被中止"},
    {ECONNRESET, "与文件服务器的连接被对方重置"},
    {ECONNREFUSED, "文件服务器拒绝连接"},
    {EPIPE, "与文件服务器的连接已经断开"},
    {ENOLINK, "与文件服务器的连接已经断开"},
    {ECOMM, "与文件服务器通信出错"},
    {EPROTO, "与文件服务器通信的协议出错"},
    {EREMOTEIO, "文件服务器读写出错"},
    {ENOKEY, "访问文件服务器所需的密钥不存在（请重新登录）"},
    {EKEYEXPIRED, "访问文件服务器的凭据已经过期（请重新登录）"},
    {EKEYREJECTED, "文件服务器拒绝了访问凭据"},
    {EKEYREVOKED, "访问文件服务器的凭据已被吊销"},
};

} // namespace

QString diskErrorText(int error) {
    for (const ErrorText& t : kErrorTexts)
        if (t.error == error) return QString::fromUtf8(t.text);
    // An error not met before: its number, the system's words below.
    return QStringLiteral("系统报告了第 %1 号错误\n详细信息：%2")
        .arg(error)
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace text
