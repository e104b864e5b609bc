#include "platform/text/FileSet.h"

#include "platform/text/FileServer.h"
#include "platform/text/FileSteps.h"
#include "platform/text/ReadAhead.h"
#include "platform/text/RegularFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace text {

struct HeldLock;

// A use of a held lock: the FileLock that took it, and every call made under
// it until its step came back on its line. The lock is let go when the last
// use ends.
struct LockUse {
    std::shared_ptr<HeldLock> h;
    bool shared = true;
    ~LockUse();
};

// A lock file this program holds: its folder and descriptor (none where a
// file server in user space linked it; closed when the last holder of the
// record lets it go, never while the beat may write through it), its own
// lines (`head`: up to the beat, with the token of this taking) and where
// its beat stands in them; whether it was found no longer its own, and whose
// lines stood there then.
struct HeldLock {
    QString key;
    QByteArray name;
    QByteArray head;
    int folder = -1;
    int fd = -1;
    qint64 beatAt = 0;
    quint32 beat = 0;
    std::chrono::steady_clock::time_point beaten = std::chrono::steady_clock::now();
    std::thread::id owner;   // the thread whose FileLock holds it (under the locks' mutex)
    std::weak_ptr<LockUse> use; // its uses, while any lives
    std::atomic<bool> lost{false};
    // Its folder lies on a file server reached over a line: it is kept a
    // moment after its last use (FileServerBounds::lockLeaseMs), from its
    // making (`made`) on for at most kLeasesAtMost such moments; whether its
    // calls go through the file server's lines (`shared`); until when it is
    // kept unused (under the locks' mutex).
    bool leasable = false;
    bool shared = true;
    std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> leasedUntil;
    // The removal of the aside name it was made under, still on its way
    // while the first calls under it go out (on a file server): waited for
    // before it is let go.
    std::shared_ptr<StepAhead<int>> asideGoing;
    std::mutex m;
    QByteArray takenBy; // the computer named there when it was lost ("": none known)
    ~HeldLock() {
        steps::closeIfOpen(fd);
        steps::closeIfOpen(folder);
    }
};

namespace {

using steps::Identity;
using steps::self;
using Clock = std::chrono::steady_clock;

// What a lock file can hold: its lines, or another program's few.
constexpr qint64 kMaxLockFileBytes = 64 * 1024;
constexpr int kBeatDigits = 10;
constexpr size_t kLinesRead = 1024;
// How often a lock file's making refused as a missing right is made again.
constexpr int kRefusalsAsRight = 5;

QByteArray beatText(quint32 beat) {
    return QByteArray::number(beat).rightJustified(kBeatDigits, '0');
}

// A token of its own for each taking: two takings never hold the same lines.
QByteArray newToken() {
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

// Where the beat stands in every lock file's lines (the token's line
// padded up to it): a holder's beat written late, into the lines of the desk
// that took its lock over in place, lands on that desk's beat and spoils
// nothing of its own.
constexpr qint64 kBeatAt = 512;

// The lines a lock file holds, and where its beat stands in them.
QByteArray lockLines(const Identity& me, qint64* beatAt = nullptr) {
    QByteArray head = QByteArray::number(me.pid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                      me.host + '\n' + me.start + '\n' + me.boot + '\n' + me.pidSpace + '\n' + newToken();
    if (head.size() < kBeatAt - 1) head += QByteArray(int(kBeatAt - 1 - head.size()), ' ');
    head += '\n';
    if (beatAt) *beatAt = head.size();
    return head + beatText(0) + '\n';
}

// Whether `lines` are those of the taking whose lines up to the beat are
// `head`, at whatever beat.
bool sameTaking(const QByteArray& head, const QByteArray& lines) {
    return lines.size() == head.size() + kBeatDigits + 1 && lines.startsWith(head) && lines.endsWith('\n');
}

bool ownLines(const HeldLock& h, const QByteArray& lines) {
    return sameTaking(h.head, lines);
}

// ---- judging a holder -----------------------------------------------------------

struct Holder {
    int lines = 0; // whole lines
    qint64 pid = 0;
    QByteArray host, start, boot, pidSpace, token;
};

Holder holderOf(const QByteArray& bytes) {
    Holder h;
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0) return h;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    h.lines = int(lines.size());
    h.pid = lines.at(0).toLongLong();
    h.host = lines.value(2);
    h.start = lines.value(3);
    h.boot = lines.value(4);
    h.pidSpace = lines.value(5);
    // An older program's lines end with the beat, without a token.
    if (h.lines > 7) h.token = lines.value(6).trimmed();
    return h;
}

enum class Judged { Alive, Ended, Unknown, Unjudged };

// The holder named by a lock file's lines: a process of this computer is
// judged by itself; `heldHere` says whether this program holds the lock.
Judged judge(const Holder& h, bool heldHere) {
    if (h.lines < 3 || h.pid <= 0) return Judged::Unjudged;
    const Identity me = self();
    bool started = false;
    h.start.toULongLong(&started);
    if (h.lines < 6 || !started || me.boot.isEmpty() || me.pidSpace.isEmpty() || h.host != me.host ||
        h.boot != me.boot || h.pidSpace != me.pidSpace)
        return Judged::Unknown;
    if (h.pid == me.pid) return h.start == me.start && heldHere ? Judged::Alive : Judged::Ended;
    return steps::processRuns(h.pid, h.start) ? Judged::Alive : Judged::Ended;
}

// The holder a lock file's lines name, in words: "工作站 … 上的进程 …".
QString holderText(const QByteArray& lines) {
    const Holder h = holderOf(lines);
    return QStringLiteral("工作站 %1 上的进程 %2").arg(QString::fromUtf8(h.host)).arg(h.pid);
}

// The account that owns the file at `name`, in words: its name where this
// computer knows it, and its number.
QString ownerText(int at, const QByteArray& name) {
    struct stat st {};
    if (::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return QStringLiteral("另一个账户");
    const passwd* pw = ::getpwuid(st.st_uid);
    return pw ? QStringLiteral("账户 %1（%2）").arg(QString::fromLocal8Bit(pw->pw_name)).arg(st.st_uid)
              : QStringLiteral("编号为 %1 的账户").arg(st.st_uid);
}

// ---- what this program holds and has seen ------------------------------------

// A taking another program holds, as this program saw it first with these
// very lines (its token, its beat).
struct Seen {
    QByteArray lines;
    QElapsedTimer since;
};

// A lock file let go whose share was away: the lines it was removed by.
struct LeftBehind {
    QString key;
    QByteArray head;
};

struct Locks {
    std::mutex m;
    std::condition_variable beat; // a lock held anew: the beat looks again
    std::map<QString, std::shared_ptr<HeldLock>> held;
    std::set<QString> breaking; // takeovers under way (their `.break` files)
    // Lock files this program is making or letting go of: its lines stand at
    // the name before the taking is held, and after it is no longer.
    std::multiset<QString> inHand;
    std::map<QString, Seen> seen;
    // Locks let go because they were kept long enough (keepAMoment): until
    // when this program leaves them to a desk that waits for them.
    std::map<QString, Clock::time_point> yielded;
    // Lock files let go whose removal failed (their share away), tried
    // again by the beat every beat (`retryAt`; one try at a time).
    std::vector<LeftBehind> leftBehind;
    std::optional<Clock::time_point> retryAt;
    bool retrying = false;
    bool beating = false;
};

Locks* g_locks = new Locks;
// Locks held, or being let go, by this program.
std::atomic<int> g_standing{0};

// A child made by fork() holds none of its parent's locks.
void forgetLocksInChild() {
    g_locks = new Locks;
    g_standing = 0;
}
const int g_lockForkHandler = ::pthread_atfork(nullptr, nullptr, &forgetLocksInChild);

bool heldHere(const QString& key) {
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    return locks->held.count(key) != 0 || locks->breaking.count(key) != 0 || locks->inHand.count(key) != 0;
}

// While it lives, the lock file `key` is this program's in hand: another
// thread of it that finds its lines judges its holder alive, never one that
// ended (it is being made, or let go of).
class InHand {
public:
    explicit InHand(const QString& key) : locks_(g_locks), key_(key) {
        const std::lock_guard<std::mutex> lock(locks_->m);
        at_ = locks_->inHand.insert(key_);
    }
    ~InHand() {
        const std::lock_guard<std::mutex> lock(locks_->m);
        locks_->inHand.erase(at_);
    }
    InHand(const InHand&) = delete;
    InHand& operator=(const InHand&) = delete;

private:
    Locks* locks_;
    QString key_;
    std::multiset<QString>::iterator at_;
};

// Whether the lock file `key` has held these lines (the same taking, the
// same beat) for the stale bound since this program first saw them: a new
// taking, or a beat, starts the count again. A file's inode says nothing: a
// share may show one inode for successive files at one name.
bool unchangedFor(const QString& key, const QByteArray& lines) {
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    Seen& s = locks->seen[key];
    if (!s.since.isValid() || s.lines != lines) {
        s = Seen{lines, QElapsedTimer()};
        s.since.start();
        return false;
    }
    return s.since.elapsed() >= fileServerBounds().lockStaleMs;
}

void forgetSeen(const QString& key) {
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    locks->seen.erase(key);
}

// ---- the lock file at its name, as its holder finds it ---------------------------

// Reads the lines of the lock file open on `fd`, as the server holds them
// now (another computer's taking or beat, though the share kept this one's
// pages); false with errno.
bool readLines(int fd, QByteArray* lines) {
    readsFromServer(fd);
    char buffer[kLinesRead];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n < 0) return false;
    *lines = QByteArray(buffer, int(n));
    return true;
}

// Reads the lines of a lock file this program made or holds, on `fd`: past
// the pages a mount kept (O_DIRECT), without asking the server the file's
// size first (every taking's lines are of one size, and lines read short
// are never taken for its own). One round trip on such a mount.
bool readOwnLines(int fd, QByteArray* lines) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_DIRECT) == 0 && (faults::directReadsRefused() || !onUserSpaceFileSystem(fd) ||
                                                  ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0)))
        return readLines(fd, lines);
    char buffer[kLinesRead];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n < 0) return false;
    *lines = QByteArray(buffer, int(n));
    return true;
}

// A fault of the folder's descriptor itself: its share went away (and may
// be back, the folder to be walked to again).
bool folderGone(int error) {
    return error == ENOTCONN || error == ESTALE || error == EIO;
}

// What stands at a held lock's name, opened for `flags` (never through a
// link or a pipe), in its folder (walked to again when the share went away
// and came back since the lock was taken). `fd` -1 with `error`.
struct AtName {
    Folder again; // the folder walked to again, when it was
    int at = -1;
    int fd = -1;
    int error = 0;
    ~AtName() { steps::closeIfOpen(fd); }
};

void openAtName(const HeldLock& h, int flags, AtName* out) {
    const int how = flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    out->at = h.folder;
    out->fd = ::openat(out->at, h.name.constData(), how);
    if (out->fd < 0 && folderGone(errno)) {
        QString name;
        out->again = folderOf(h.key, &name);
        if (out->again.ok()) {
            out->at = out->again.descriptor();
            out->fd = ::openat(out->at, h.name.constData(), how);
        }
    }
    out->error = out->fd < 0 ? errno : 0;
}

bool linesAt(int at, const QByteArray& name, QByteArray* lines);
QByteArray asideOf(const QByteArray& name);

// Whose the lines at a lock's name are, as its holder finds them: its own
// (true), or another's: nothing there (ENOENT), a link or a pipe, or another
// taking's lines. False with `error` when the share did not say.
enum class Found { Own, Other, Unread };

Found findAtName(const HeldLock& h, int flags, AtName* at, QByteArray* lines) {
    openAtName(h, flags, at);
    if (at->fd < 0) {
        const int e = at->error;
        // Taken aside by a desk letting its own go late: put back in a few
        // steps (asideOf).
        if (e == ENOENT && linesAt(at->at, asideOf(h.name), lines) && ownLines(h, *lines)) {
            at->error = EAGAIN;
            return Found::Unread;
        }
        return e == ENOENT || e == ELOOP || e == ENXIO || e == EISDIR ? Found::Other : Found::Unread;
    }
    struct stat st {};
    if (steps::statOf(at->fd, &st) != 0) {
        at->error = errno;
        return Found::Unread;
    }
    if (!S_ISREG(st.st_mode)) return Found::Other;
    if (!readOwnLines(at->fd, lines)) {
        at->error = errno;
        return Found::Unread;
    }
    aside::answered();
    return ownLines(h, *lines) ? Found::Own : Found::Other;
}

// The lock is no longer its own: `lines` stood at its name instead.
void markLost(HeldLock& h, const QByteArray& lines) {
    const Holder other = holderOf(lines);
    const Identity me = self();
    const bool mine = other.pid == me.pid && other.host == me.host && other.start == me.start;
    const std::lock_guard<std::mutex> lock(h.m);
    if (!h.lost && !mine && other.lines >= 3) h.takenBy = other.host;
    h.lost = true;
}

// The same, for a save given up while this desk was paused or its file
// server silent, during which the lock was taken over.
QString awayText(HeldLock& h) {
    const std::lock_guard<std::mutex> lock(h.m);
    if (h.takenBy.isEmpty())
        return QStringLiteral("本工作站暂停或文件服务器没有回答期间，锁已经被另一个工作站接管，本次保存没有做");
    return QStringLiteral("本工作站暂停或文件服务器没有回答期间，锁已经被另一个工作站（%1）接管，本次保存没有做")
        .arg(QString::fromUtf8(h.takenBy));
}

QString lostText(HeldLock& h) {
    const std::lock_guard<std::mutex> lock(h.m);
    if (h.takenBy.isEmpty()) return QStringLiteral("锁已经被另一个工作站接管，本次保存没有做");
    return QStringLiteral("锁已经被另一个工作站（%1）接管，本次保存没有做").arg(QString::fromUtf8(h.takenBy));
}

// ---- the beat, taking and letting go ------------------------------------------

// One beat of a held lock: its file read again at its name and, while it is
// still its own, the beat renewed in it; one found another's is lost.
void beatOnce(HeldLock& h) {
    if (faults::beforeFileStep(faults::FileStep::Beat) != 0) return;
    AtName at;
    QByteArray lines;
    switch (findAtName(h, O_RDWR, &at, &lines)) {
    case Found::Own: {
        const QByteArray beat = beatText(h.beat + 1);
        if (faults::beforeFileStep(faults::FileStep::BeatWrite) != 0) break;
        if (::pwrite(at.fd, beat.constData(), size_t(beat.size()), off_t(h.beatAt)) == beat.size()) {
            ++h.beat;
            h.beaten = Clock::now();
        }
        break;
    }
    case Found::Other:
        markLost(h, lines);
        break;
    case Found::Unread: // the share away: beaten again later
        break;
    }
}

void release(const std::shared_ptr<HeldLock>& h);

// Lets the kept locks whose moment is over go, not waited for (a silent
// server holds the line that lets them go, not the beat), called with the
// locks' mutex held; when the next one's moment is over.
std::optional<Clock::time_point> leasesEnded(Locks* locks) {
    std::optional<Clock::time_point> next;
    const Clock::time_point now = Clock::now();
    for (const auto& [key, h] : locks->held) {
        if (!h->leasedUntil) continue;
        if (*h->leasedUntil > now) {
            if (!next || *h->leasedUntil < *next) next = h->leasedUntil;
            continue;
        }
        h->leasedUntil.reset();
        aside::cleanUpLater(h->shared, [h] { release(h); });
    }
    return next;
}

// Tries the removal of the lock files left behind again once a beat went by
// since the last try (called with the locks' mutex held), not waited for:
// a desk of this computer waits for such a lock file while this program
// runs, however idle it is. When the next try is due.
std::optional<Clock::time_point> leftBehindAgain(Locks* locks, Clock::duration beatEvery) {
    if (locks->leftBehind.empty() && !locks->retrying) locks->retryAt.reset();
    if (locks->leftBehind.empty() || locks->retrying) return std::nullopt;
    const Clock::time_point now = Clock::now();
    if (!locks->retryAt) locks->retryAt = now + beatEvery;
    if (*locks->retryAt > now) return locks->retryAt;
    locks->retrying = true;
    aside::cleanUpLater(true, [locks, beatEvery] {
        removeLockFilesLeftBehind();
        const std::lock_guard<std::mutex> lock(locks->m);
        locks->retrying = false;
        locks->retryAt = Clock::now() + beatEvery;
        locks->beat.notify_all();
    });
    return std::nullopt;
}

// Renews the beat of every lock held longer than a beat, from a thread of
// its own (a silent server holds it, not the program). It wakes when a beat
// is due, and sleeps while no lock is held.
void beatLocks(Locks* locks) {
    std::unique_lock<std::mutex> lock(locks->m);
    for (;;) {
        const auto beatEvery = std::chrono::milliseconds(std::max(10, fileServerBounds().lockBeatMs));
        std::vector<std::shared_ptr<HeldLock>> due;
        std::optional<Clock::time_point> next = leasesEnded(locks);
        if (const auto retry = leftBehindAgain(locks, beatEvery); retry && (!next || *retry < *next))
            next = retry;
        for (const auto& [key, h] : locks->held) {
            if (h->lost) continue;
            const Clock::time_point at = h->beaten + beatEvery;
            if (at <= Clock::now())
                due.push_back(h);
            else if (!next || at < *next)
                next = at;
        }
        if (due.empty()) {
            if (next)
                locks->beat.wait_until(lock, *next);
            else
                locks->beat.wait(lock);
            continue;
        }
        lock.unlock();
        for (const std::shared_ptr<HeldLock>& h : due) {
            beatOnce(*h);
            // Not beaten (its share away): looked at again a beat later.
            if (Clock::now() - h->beaten >= beatEvery) h->beaten = Clock::now();
        }
        due.clear();
        lock.lock();
    }
}

void hold(const std::shared_ptr<HeldLock>& h) {
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    locks->held[h->key] = h;
    locks->seen.erase(h->key);
    ++g_standing;
    if (!locks->beating) {
        locks->beating = true;
        std::thread(&beatLocks, locks).detach();
    }
    locks->beat.notify_all();
}

// The lines of the regular file `name` in `at`, read through an opening of
// its own (closed again); false with errno (ENOENT: none stands there).
bool linesAt(int at, const QByteArray& name, QByteArray* lines) {
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    const bool read = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || (errno = ENXIO, false)) &&
                      readLines(fd, lines);
    const int error = errno;
    ::close(fd);
    errno = error;
    return read;
}

int fenceOff(int at, const QByteArray& lines, QByteArray* left = nullptr);

// The name a lock file is taken aside to while its releaser judges it, and
// under which a desk writes the lines of one it makes before they stand at
// its name: while one desk has it, no other desk makes that lock file or
// takes it aside. A lock file taken aside and found another's is thus put
// back at a name nobody could take meanwhile.
QByteArray asideOf(const QByteArray& name) {
    return '.' + name + ".aside";
}

// How long a release waits for the aside name another desk has (its making
// or its release: a few steps) before it is tried again later.
constexpr int kAsideWaitMs = 2000;

using Mine = std::function<bool(const QByteArray&)>;

// Whether the aside name holds lines `mine` says are the remover's own: its
// own lock file stands aside already, left there by a release or a making
// of its own cut short (its share gone between two steps).
bool ownAside(int at, const QByteArray& asideName, const Mine& mine) {
    QByteArray lines;
    return linesAt(at, asideName, &lines) && mine(lines);
}

// Renames the lock file at `name` aside: false with errno (EEXIST: another
// desk kept the aside name past the wait, or the remover's own lock file
// stands there already).
bool takeAside(int at, const QByteArray& name, const QByteArray& asideName, const Mine& mine) {
    QElapsedTimer waited;
    waited.start();
    for (int pauseMs = 1;; pauseMs = std::min(pauseMs * 2, 20)) {
        if (steps::onceLetGo([&] { return steps::renameNoReplace(at, name, at, asideName); })) return true;
        const int error = errno;
        // A client that says a rename busy may have made it all the same.
        struct stat st {};
        if (error == EBUSY && ::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            return true;
        if (error != EEXIST || waited.elapsed() >= kAsideWaitMs || ownAside(at, asideName, mine)) {
            errno = error;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

// Removes the remover's own lock file from the aside name; false with errno.
bool removeOwnAside(int at, const QByteArray& asideName) {
    return steps::onceLetGo([&] {
        const int fault = faults::beforeFileStep(faults::FileStep::LetGo);
        if (fault == 0 && (::unlinkat(at, asideName.constData(), 0) == 0 || errno == ENOENT)) return true;
        if (fault) errno = fault;
        return false;
    });
}

// Removes what stands at the aside name, holding `lines`, that cannot be put
// back (a lock file stands at the name: made meanwhile against the rule, or
// a copy). The temporary files of the desk they name go first (a late
// rename of its finds nothing; its next look at the name finds another's
// lines); one that cannot be removed keeps the file aside, to be judged
// again. A lock file's lines are then emptied where they stand, so that its
// holder, which reads them through the opening it keeps, finds its lock
// lost; then it is renamed to a name of the remover's own and removed (put
// back when it holds something else by then).
void retireAside(int at, const QByteArray& name, const QByteArray& asideName, const QByteArray& lines) {
    // The same lines at the name: a second name of that lock file (a desk
    // ended between its link and its removal of the aside name), or a copy.
    QByteArray atName;
    const bool copy = linesAt(at, name, &atName) && atName == lines;
    const Holder holder = holderOf(lines);
    const Identity me = self();
    if (!copy && (holder.pid != me.pid || holder.start != me.start || holder.host != me.host) &&
        fenceOff(at, lines) != 0)
        return;
    const int fd = copy ? -1
                        : ::openat(at, asideName.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        struct stat st {};
        QByteArray there;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && linesAt(at, asideName, &there) && there == lines)
            (void)!::ftruncate(fd, 0);
        ::close(fd);
    }
    const QByteArray away = asideName + '.' + newToken();
    if (::renameat(at, asideName.constData(), at, away.constData()) != 0) return;
    QByteArray there;
    if (linesAt(at, away, &there) && !there.isEmpty() && there != lines &&
        steps::renameNoReplace(at, away, at, asideName))
        return;
    steps::onceLetGo([&] { return ::unlinkat(at, away.constData(), 0) == 0; });
}

// Removes the lock file at `name` only while it holds lines `mine` says are
// the remover's own: it is first renamed aside (asideOf), so what is judged
// is what was taken from the name, never a lock file made there meanwhile;
// one that is not the remover's is put back (nobody makes a lock file at the
// name while it is aside; one left aside past the stale bound was put back
// by a desk waiting, and then nothing is; one that cannot be put back goes,
// retireAside). What a holder paused between a
// look and a removal would remove is thus never another's lock file. False
// with errno when the share did not say; true when the name no longer holds
// the remover's lines.
bool removeIfMine(int at, const QByteArray& name, const Mine& mine) {
    const QByteArray asideName = asideOf(name);
    for (int attempt = 0; !takeAside(at, name, asideName, mine); ++attempt) {
        const int error = errno;
        // Its own lock file aside (nothing at the name, or the name another
        // of the same file's): removed there, and the name judged again.
        if (attempt == 0 && (error == ENOENT || error == EEXIST) && ownAside(at, asideName, mine)) {
            if (!removeOwnAside(at, asideName)) return false;
            if (error == ENOENT) return true;
            continue;
        }
        errno = error;
        return error == ENOENT || error == ELOOP || error == ENXIO;
    }
    aside::answered();
    QByteArray lines;
    const int fault = faults::beforeFileStep(faults::FileStep::Aside);
    if (fault != 0 || (!linesAt(at, asideName, &lines) && errno != ENXIO)) {
        // Not read: put back as it was, to be judged again later.
        const int error = fault ? fault : errno;
        steps::renameNoReplace(at, asideName, at, name);
        errno = error;
        return false;
    }
    // Not removed (its share gone meanwhile): let go again later, never
    // taken for gone while it stands aside.
    if (mine(lines)) return removeOwnAside(at, asideName);
    if (!steps::renameNoReplace(at, asideName, at, name) && errno == EEXIST)
        retireAside(at, name, asideName, lines);
    return true;
}

// Removes the lock file at its name while it holds the lines `head` begins
// (a file made by hand, or a link, stays).
bool removeIfStillHolds(int at, const QByteArray& name, const QByteArray& head, bool whole) {
    return removeIfMine(at, name, [&head, whole](const QByteArray& lines) {
        return whole ? lines == head : lines.startsWith(head);
    });
}

// Lets a lock go: no longer beaten, its file removed while it still holds
// this taking's lines (never by its inode), its descriptor closed first (a
// share of Windows' kind removes no file open). One that could not be
// removed (its share away) is removed later; one lost is another's now.
void releaseOnce(const std::shared_ptr<HeldLock>& h) {
    Locks* locks = g_locks;
    const InHand letting(h->key);
    {
        const std::lock_guard<std::mutex> lock(locks->m);
        const auto it = locks->held.find(h->key);
        if (it != locks->held.end() && it->second == h) locks->held.erase(it);
    }
    // Its aside name is free before the lock file is taken aside to it.
    if (const std::shared_ptr<StepAhead<int>> going = std::exchange(h->asideGoing, nullptr)) going->take();
    if (h->lost) return;
    steps::closeIfOpen(h->fd);
    const auto mine = [&h](const QByteArray& lines) { return ownLines(*h, lines); };
    const int fault = faults::beforeFileStep(faults::FileStep::Release);
    if (fault == 0 && removeIfMine(h->folder, h->name, mine)) return;
    if (fault == 0 && folderGone(errno)) {
        // Its share went away and came back: its folder walked to again.
        QString n;
        const Folder again = folderOf(h->key, &n);
        if (again.ok() && removeIfMine(again.descriptor(), h->name, mine)) return;
    }
    const std::lock_guard<std::mutex> lock(locks->m);
    locks->leftBehind.push_back({h->key, h->head});
    locks->beat.notify_all();
}

void release(const std::shared_ptr<HeldLock>& h) {
    releaseOnce(h);
    --g_standing;
}

// ---- making and judging lock files ---------------------------------------------

// Writes `lines` into a file made anew (O_EXCL) at `name` in `at`, with the
// rights the folder gives its group (a desk of any account of the group
// takes the lock over), and closes it; false with `error` (EEXIST: the name
// was taken) and `made` saying whether the file was made (and is to be
// removed).
bool writeNewFile(int at, const QByteArray& name, const QByteArray& lines, int* error, bool* made = nullptr) {
    if (made) *made = false;
    const int fd = ::openat(at, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = contendedError(errno, at, name);
        return false;
    }
    if (made) *made = true;
    steps::giveGroupRights(at, fd, 0666);
    const bool written = steps::writeAll(fd, lines.constData(), lines.size());
    *error = written ? 0 : errno;
    if (::close(fd) != 0 && written && errno != EINTR) *error = errno;
    return *error == 0;
}

// Whether a refused link says the file system makes no hard links.
bool noHardLinks(int refused) {
    return refused == EPERM || refused == EOPNOTSUPP || refused == ENOSYS || refused == EXDEV ||
           refused == EMLINK;
}

// The seconds between two times of the file server's clock.
qint64 secondsBetween(const struct timespec& from, const struct timespec& to) {
    return qint64(to.tv_sec) - qint64(from.tv_sec);
}

// Makes the lock file at `name` where the file system makes no hard links:
// under a folder made beside it for the making (a share's own making of a
// folder is exclusive where its making of a file is not: smbnetfs makes one
// name for two mounts that make it at once), made at the name and written.
// A making folder left by a desk that ended while it made one goes once it
// is older than the stale bound by the server's clock (against `now`, a file
// just made). False with `error` (EEXIST: the name taken, or being made).
bool makeWithoutLink(int at, const QByteArray& name, const QByteArray& lines, const struct stat& now,
                     int* error) {
    const QByteArray making = '.' + name + ".making";
    if (::mkdirat(at, making.constData(), 0700) != 0) {
        *error = contendedError(errno, at, making);
        struct stat st {};
        if (*error == EEXIST && ::fstatat(at, making.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) &&
            secondsBetween(st.st_mtim, now.st_mtim) * 1000 >= fileServerBounds().lockStaleMs)
            ::unlinkat(at, making.constData(), AT_REMOVEDIR);
        return false;
    }
    const bool written = writeNewFile(at, name, lines, error);
    if (!written && *error != EEXIST) ::unlinkat(at, name.constData(), 0);
    ::unlinkat(at, making.constData(), AT_REMOVEDIR);
    return written;
}

// What makeLockFile says when another desk has the aside name (asideOf).
constexpr int kAsideTaken = EALREADY;

// A lock file made: whether it was, the descriptor of its opening (locked;
// -1 where none is kept) and, on a file server, the removal of the aside
// name it was made under, still on its way.
struct MadeLock {
    bool made = false;
    int fd = -1;
    std::shared_ptr<StepAhead<int>> asideGoing;
};

// Removes the aside name a lock file was made under (asideOf).
void removeAsideName(int at, const QByteArray& asideName) {
    steps::onceLetGo([&] { return ::unlinkat(at, asideName.constData(), 0) == 0 || errno == ENOENT; });
}

// Begins the removal of the aside name on a thread of its own, through a
// descriptor of its own of the folder; false when none could be had.
bool beginAsideRemoval(int at, const QByteArray& asideName, MadeLock* out) {
    const int folder = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    if (folder < 0) return false;
    out->asideGoing = std::make_shared<StepAhead<int>>([folder, asideName] {
        const int fault = faults::beforeFileStep(faults::FileStep::MakingAside);
        if (fault == 0) removeAsideName(folder, asideName);
        ::close(folder);
        return fault;
    });
    return true;
}

// A lock file made at `name` in the folder `at`, its lines written first
// (in a file made at the aside name, closed, then linked at the name; where
// the file system makes no hard links, made at the name and then written,
// the aside name kept meanwhile), and read back through an opening of its
// own: a share that lets two mounts make one name at once leaves the lines
// of only one of them there, and a desk whose lines are not there lets go
// (what stands is another's). On a file server (`fileServer`), once the
// server linked it, the aside name goes while the first calls under the lock
// go out; one in user space (whose flock stays in the mount) does not open
// it again (its lines are read again before anything is renamed under it:
// checkGuards). Not made, `error` holds the errno (EEXIST: the name was
// taken, a refusal as a missing right while it stands too; kAsideTaken:
// another desk has the aside name). Every file is closed before it is
// removed (a share of Windows' kind removes no open file).
MadeLock makeLockFile(int at, const QByteArray& name, const QByteArray& lines, int* error, bool fileServer) {
    MadeLock out;
    const QByteArray asideName = asideOf(name);
    bool asideMadeHere = false;
    if (!writeNewFile(at, asideName, lines, error, &asideMadeHere)) {
        if (asideMadeHere) ::unlinkat(at, asideName.constData(), 0);
        if (*error == EEXIST) *error = kAsideTaken;
        return out;
    }
    const bool linked = ::linkat(at, asideName.constData(), at, name.constData(), 0) == 0;
    const int refused = linked ? 0 : contendedError(errno, at, name);
    struct stat asideMade {};
    if (!linked) ::fstatat(at, asideName.constData(), &asideMade, AT_SYMLINK_NOFOLLOW);
    // A file system without hard links: made at the name, then written; a
    // judge meanwhile finds its lines not yet whole, and waits.
    const bool made = linked || (noHardLinks(refused) && makeWithoutLink(at, name, lines, asideMade, error));
    if (!linked && !noHardLinks(refused)) *error = refused;
    // Linked, the name is this file's (a link is made by the server at
    // once, or not at all).
    if (!linked || !fileServer || !beginAsideRemoval(at, asideName, &out)) removeAsideName(at, asideName);
    aside::answered();
    if (!made) return out;
    if (linked && fileServer && onUserSpaceFileSystem(at)) {
        out.made = true;
        return out;
    }
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    QByteArray there;
    if (fd < 0 || (!linked && (!readOwnLines(fd, &there) || there != lines))) {
        *error = fd < 0 && errno != ENOENT ? errno : EEXIST;
        if (fd >= 0) ::close(fd);
        return out;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    out.made = true;
    out.fd = fd;
    return out;
}

enum class Step { Taken, Held, Again, Fault };

QString notALockFile(const FileFault& fault) {
    return QStringLiteral("它%1，不是锁文件").arg(fault.text());
}

// The file at a lock file's name, opened once and judged on what was
// opened: its descriptor and lines, or the step that follows.
struct Standing {
    int fd = -1;
    QByteArray lines;
    Step step = Step::Held;
    QString failure;
    int error = 0;
};

Standing openStanding(int at, const QByteArray& name) {
    Standing s;
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        switch (error) {
        case ENOENT: // gone meanwhile
            s.step = Step::Again;
            break;
        case ELOOP:
            s.step = Step::Fault;
            s.failure = notALockFile(FileFault::of(FileFault::Link));
            break;
        case ENXIO:
            s.step = Step::Fault;
            s.failure = notALockFile(FileFault::of(FileFault::NotRegular));
            break;
        case EACCES:
        case EPERM: // one this account may not read: its holder's
            s.step = Step::Held;
            s.error = error;
            break;
        default:
            s.step = Step::Fault;
            s.failure = diskErrorText(s.error = error);
        }
        return s;
    }
    FileFault fault;
    struct stat st {};
    if (steps::statOf(fd, &st) != 0) {
        // One removed while it was opened is tried again.
        const int error = errno;
        struct stat now {};
        const bool gone = steps::statAt(at, name, &now) != 0 && errno == ENOENT;
        ::close(fd);
        s.step = gone ? Step::Again : Step::Fault;
        if (!gone) s.failure = diskErrorText(s.error = error);
        return s;
    }
    if (!S_ISREG(st.st_mode)) {
        fault.kind = FileFault::NotRegular;
    } else if (st.st_size > kMaxLockFileBytes) {
        fault.kind = FileFault::TooLarge;
        fault.limit = kMaxLockFileBytes;
    }
    if (!fault.ok()) {
        ::close(fd);
        s.step = Step::Fault;
        s.failure = notALockFile(fault);
        return s;
    }
    s.fd = fd;
    return s;
}

// How a holder judged by its lines may lose its lock file: not at all, as
// one known to have ended, or as one that let it stand past the bound.
enum class Left { No, Ended, Stale };

Left leftBehindBy(const QString& key, const Standing& s) {
    switch (judge(holderOf(s.lines), heldHere(key))) {
    case Judged::Ended:
        return Left::Ended;
    case Judged::Unknown:
        return unchangedFor(key, s.lines) ? Left::Stale : Left::No;
    default:
        return Left::No;
    }
}

// What taking a lock gave.
struct Taking {
    std::shared_ptr<HeldLock> held;
    bool busy = false;
    QString failure;
    int error = 0;
    QByteArray tookOver; // the lines of another computer's lock removed on the way
    int refusedAsRight = 0;
    QString unreadable; // the owner of a lock file this account may not read, when one stood
};

Step takeOver(int at, const QByteArray& name, const QString& key, const QByteArray& judged, Taking* out,
              bool* removed);

// The aside name of the lock file `name` (asideOf), which another desk has:
// held while that desk makes the lock file or judges the one it took aside.
// Left behind when its lines stood unchanged past the stale bound (whoever
// they name: a lock taken aside holds its holder's lines, not its
// releaser's, and its holder's beat waits meanwhile) or name a maker known
// to have ended: then put back at the name, to be judged there as any lock
// file is (a lock is thus never removed but by its holder, or taken over in
// place). One that cannot be put back (a lock file stands at the name) goes
// (retireAside).
Step judgeAside(int at, const QByteArray& name, const QString& key, Taking* out) {
    const QByteArray asideName = asideOf(name);
    Standing s = openStanding(at, asideName);
    if (s.fd < 0) {
        out->failure = s.failure;
        out->error = s.error;
        return s.step;
    }
    const bool read = readLines(s.fd, &s.lines);
    ::close(s.fd);
    if (!read) return Step::Held;
    const QString asideKey = key + QStringLiteral(".aside");
    const Holder holder = holderOf(s.lines);
    if (judge(holder, true) != Judged::Ended && !unchangedFor(asideKey, s.lines)) return Step::Held;
    forgetSeen(asideKey);
    if (!steps::renameNoReplace(at, asideName, at, name) && errno == EEXIST) retireAside(at, name, asideName, s.lines);
    return Step::Again;
}

// The file that stands at a lock file's name: held while its holder holds
// it, taken over when it was left behind, a fault when it is no lock file.
Step judgeStanding(int at, const QByteArray& name, const QString& key, Taking* out) {
    Standing s = openStanding(at, name);
    if (s.fd < 0 && s.step == Step::Held) {
        out->unreadable = ownerText(at, name);
        return s.step;
    }
    if (s.fd < 0) {
        out->failure = s.failure;
        out->error = s.error;
        return s.step;
    }
    // Locked on its descriptor: its holder runs (on this mount); while this
    // program holds it, nobody else here judges it.
    Step step = Step::Held;
    const bool seenLocked =
        !faults::flocksApart() && ::flock(s.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!seenLocked) {
        Left left = Left::No;
        if (!readLines(s.fd, &s.lines)) {
            step = Step::Fault;
            out->failure = diskErrorText(out->error = errno);
        } else if ((left = leftBehindBy(key, s)) != Left::No) {
            bool removed = false;
            step = takeOver(at, name, key, s.lines, out, &removed);
            if (removed && left == Left::Stale) out->tookOver = s.lines;
        }
    }
    ::close(s.fd);
    return step;
}

// A lock made or taken: held from now on, its beat renewed.
void holdMade(const std::shared_ptr<HeldLock>& held, int at, const QByteArray& name, const QString& key,
              const QByteArray& lines, bool fileServer) {
    held->key = key;
    held->name = name;
    held->head = lines.left(held->beatAt);
    held->folder = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    held->leasable = fileServer;
    hold(held);
}

// Removes what the holder named by `lines` had made of a save beside the
// lock (its temporary files, by the maker their names carry): a rename of
// one that arrives after the takeover finds nothing to rename. 0, or the
// errno of one that could not be removed (its name in `left`).
int fenceOff(int at, const QByteArray& lines, QByteArray* left) {
    const Holder was = holderOf(lines);
    if (was.lines < 6 || was.start.isEmpty()) return 0; // an older program's lines name no maker
    steps::Identity who;
    who.host = was.host;
    who.boot = was.boot;
    who.pidSpace = was.pidSpace;
    return steps::removeTemporariesOf(at, steps::makerPart(was.pid, was.start, steps::computerTag(who)),
                                      left);
}

// How lines were put at a lock file's name in place of those that stood.
enum class Put { Done, Changed, Refused, Failed };

// Puts a file of `lines` at `name` in place of the one that stands there,
// while that still holds what `was` says: for a lock file this account may
// not write (another account's, made without the rights the folder gives its
// group), which needs only the right to rename in its folder. Made beside
// it first, its lines written, then renamed over the name: the name never
// stands empty. Refused where the folder does not let this account replace
// another's file (a sticky folder); Failed where the share did not (it holds
// the file open), to be tried again.
Put putByRename(int at, const QByteArray& name, const Mine& was, const QByteArray& lines) {
    QByteArray there;
    if (!linesAt(at, name, &there)) return errno == EACCES || errno == EPERM ? Put::Refused : Put::Failed;
    if (!was(there)) return Put::Changed;
    const QByteArray made = asideOf(name) + '.' + newToken();
    int error = 0;
    bool madeHere = false;
    if (writeNewFile(at, made, lines, &error, &madeHere) && steps::renameReplacing(at, made, name))
        return Put::Done;
    if (error == 0) error = errno;
    if (madeHere)
        steps::onceLetGo([&] { return ::unlinkat(at, made.constData(), 0) == 0 || errno == ENOENT; });
    return error == EACCES || error == EPERM ? Put::Refused : Put::Failed;
}

// Puts `lines` at the lock file's name while it holds what `was` says:
// written into the file where it stands (the holder's next look, through
// the opening it keeps or at the name, finds them), or where this account
// may not write it, by a file renamed over it (putByRename).
Put putLines(int at, const QByteArray& name, const Mine& was, const QByteArray& lines) {
    const int fd = ::openat(at, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == EACCES || errno == EPERM ? putByRename(at, name, was, lines) : Put::Changed;
    QByteArray there;
    if (!readLines(fd, &there) || !was(there)) {
        ::close(fd);
        return Put::Changed;
    }
    bool written = ::pwrite(fd, lines.constData(), size_t(lines.size()), 0) == lines.size() &&
                   ::ftruncate(fd, off_t(lines.size())) == 0;
    if (::close(fd) != 0 && errno != EINTR) written = false;
    aside::answered();
    return written ? Put::Done : Put::Failed;
}

// Why a lock file left behind by `judged`'s holder cannot be taken over by
// this account, and what to do.
QString cannotTakeOver(int at, const QByteArray& name, const QString& key, const QByteArray& judged) {
    return QStringLiteral("它的持有者（%1）已经结束或不再更新它，但这个锁文件属于%2，不让本账户写入，"
                          "它所在的文件夹也不让本账户替换它，所以不能接管：请系统管理员删除锁文件 %3，"
                          "并让各工作站的账户同属程序文件夹的组（文件夹对这个组可写并设 setgid）")
        .arg(holderText(judged), ownerText(at, name), QDir::toNativeSeparators(key));
}

// Why a takeover was undone: a temporary file of the holder's could not be
// removed, so a rename of it might still land.
QString notFenced(const QByteArray& judged, const QString& key, const QByteArray& left, int error) {
    const QString folder = QFileInfo(key).path();
    return QStringLiteral("它的持有者（%1）留下的临时文件 %2 不能删除（%3），那次保存可能还会改名到位，"
                          "所以没有接管这个锁：请稍后再试")
        .arg(holderText(judged), QDir::toNativeSeparators(folder + u'/' + QFile::decodeName(left)),
             diskErrorText(error));
}

// Takes the lock file at `name` over where it stands, while it still holds
// the lines judged: this program's lines put there (putLines: the name never
// stands empty for a third program, and the holder's next look finds them),
// read back through an opening of its own; then, before anything is read
// under the lock, the holder's temporary files are removed (fenceOff). One
// that cannot be removed undoes the takeover (the holder's lines put back:
// its late rename may still land) and says so; a lock file this account
// can neither write nor replace is said, with what to do.
Step takeInPlace(int at, const QByteArray& name, const QString& key, const QByteArray& judged, Taking* out) {
    auto held = std::make_shared<HeldLock>();
    const QByteArray own = lockLines(self(), &held->beatAt);
    const QByteArray head = own.left(held->beatAt);
    const Mine judgedThere = [&judged](const QByteArray& l) { return l == judged; };
    switch (putLines(at, name, judgedThere, own)) {
    case Put::Done:
        break;
    case Put::Refused:
        out->failure = cannotTakeOver(at, name, key, judged);
        out->error = EACCES;
        return Step::Fault;
    case Put::Changed:
        return Step::Again;
    case Put::Failed: // judged again after a pause
        return Step::Held;
    }
    QByteArray lines;
    held->fd = ::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // The holder's beat may have come late, onto the beat of these lines.
    if (held->fd < 0 || !readOwnLines(held->fd, &lines) || !sameTaking(head, lines)) return Step::Again;
    QByteArray left;
    if (const int error = fenceOff(at, judged, &left)) {
        steps::closeIfOpen(held->fd);
        const Mine ownThere = [&head](const QByteArray& l) { return sameTaking(head, l); };
        putLines(at, name, ownThere, judged);
        out->failure = notFenced(judged, key, left, error);
        out->error = error;
        return Step::Fault;
    }
    ::flock(held->fd, LOCK_EX | LOCK_NB);
    holdMade(held, at, name, key, own, onFileServer(at));
    out->held = std::move(held);
    return Step::Taken;
}

// Takes the lock file left behind at `name` over, under its `.break` lock
// and only while the name still holds the lines judged.
Step takeOver(int at, const QByteArray& name, const QString& key, const QByteArray& judged, Taking* out,
              bool* removed) {
    const QByteArray breakName = name + ".break";
    const QString breakKey = key + QStringLiteral(".break");
    const QByteArray breakLines = lockLines(self());
    int made = 0;
    int fd = -1;
    {
        // This program's as soon as its lines stand at the name.
        const InHand making(breakKey);
        fd = makeLockFile(at, breakName, breakLines, &made, false).fd;
        if (fd >= 0) {
            const std::lock_guard<std::mutex> lock(g_locks->m);
            g_locks->breaking.insert(breakKey);
        }
    }
    if (fd < 0) {
        if (made == kAsideTaken) return judgeAside(at, breakName, breakKey, out);
        if (made != EEXIST) {
            out->failure = diskErrorText(out->error = made);
            return Step::Fault;
        }
        // Another program takes it over now, or one that ended while it did.
        Standing b = openStanding(at, breakName);
        if (b.fd < 0) {
            out->failure = b.failure;
            out->error = b.error;
            return b.step;
        }
        const bool gone = readLines(b.fd, &b.lines) && leftBehindBy(breakKey, b) != Left::No;
        ::close(b.fd);
        if (gone) {
            removeIfStillHolds(at, breakName, b.lines, true);
            forgetSeen(breakKey);
        }
        return gone ? Step::Again : Step::Held;
    }
    const Step step = takeInPlace(at, name, key, judged, out);
    *removed = step == Step::Taken;
    ::close(fd);
    removeIfStillHolds(at, breakName, breakLines, true);
    {
        const std::lock_guard<std::mutex> lock(g_locks->m);
        g_locks->breaking.erase(breakKey);
    }
    forgetSeen(key);
    return step;
}

// One attempt: a new lock file, made and locked; or the one that stands
// there judged.
Step tryOnce(int at, const QByteArray& name, const QString& key, bool wasHeld, Taking* out) {
    out->unreadable.clear();
    if (const int e = faults::beforeFileStep(faults::FileStep::Lock)) {
        out->failure = diskErrorText(out->error = e);
        return Step::Fault;
    }
    // A lock found held is judged again where it stands, and made only once
    // it is gone: a waiting desk keeps off the aside name, which the holder
    // needs to let it go.
    if (wasHeld) {
        const Step step = judgeStanding(at, name, key, out);
        if (step != Step::Again) return step;
    }
    auto held = std::make_shared<HeldLock>();
    int made = 0;
    const QByteArray lines = lockLines(self(), &held->beatAt);
    const bool fileServer = onFileServer(at);
    {
        // Held as soon as its lines stand at the name.
        const InHand making(key);
        MadeLock m = makeLockFile(at, name, lines, &made, fileServer);
        if (m.made) {
            held->fd = m.fd;
            held->asideGoing = std::move(m.asideGoing);
            holdMade(held, at, name, key, lines, fileServer);
            out->held = std::move(held);
            return Step::Taken;
        }
    }
    // Another desk's lock file or making: a refusal as a missing right
    // is counted again from here.
    if (made == EEXIST || made == kAsideTaken) out->refusedAsRight = 0;
    if (made == EEXIST) return judgeStanding(at, name, key, out);
    if (made == kAsideTaken) return judgeAside(at, name, key, out);
    // A share that says a name taken as a missing right (SFTP), the name
    // gone again when it was looked at (its holder let go at once): the
    // making is tried again, a few times, before it is said.
    if ((made == EPERM || made == EACCES) && ++out->refusedAsRight < kRefusalsAsRight) return Step::Again;
    out->failure = diskErrorText(out->error = made);
    return Step::Fault;
}

// Why a lock file this account may not read (of `owner`) is not judged,
// and what to do.
QString unreadableLock(const QString& key, const QString& owner) {
    return QStringLiteral(
               "这个锁文件属于%1，不让本账户读取，本工作站不能判断它的持有者是否还在：请系统管理员在没有"
               "工作站运行时删除锁文件 %2，并让各工作站的账户同属程序文件夹的组（文件夹对这个组可写并设 "
               "setgid）")
        .arg(owner, QDir::toNativeSeparators(key));
}

// Waits (within `deadline`) while this program leaves the lock `key`, let
// go after it was kept long enough, to a desk that waits for it: such a
// desk looks at it again within its polls' pause and makes it.
void leaveToAWaiter(const QString& key, const QDeadlineTimer& deadline) {
    Clock::time_point until;
    {
        Locks* locks = g_locks;
        const std::lock_guard<std::mutex> lock(locks->m);
        const auto it = locks->yielded.find(key);
        if (it == locks->yielded.end()) return;
        until = it->second;
        locks->yielded.erase(it);
    }
    while (Clock::now() < until && !deadline.hasExpired() && !aside::givenUp()) {
        aside::waitingFor(FileWaitFor::Lock);
        QThread::msleep(10);
    }
}

// Takes the lock file `name` in the folder `at` within `timeoutMs`: short
// polls at first (a holder keeps it for a few file writes), less often as
// the wait goes on. A lock file that went away (or was left behind and
// removed) is tried again at once, a bounded number of times.
Taking takeLock(int at, const QByteArray& name, const QString& key, int timeoutMs) {
    removeLockFilesLeftBehind();
    const QDeadlineTimer deadline(timeoutMs);
    leaveToAWaiter(key, deadline);
    int again = 0;
    int pauseMs = 1;
    Taking taking;
    bool held = false;
    for (;;) {
        if (aside::givenUp()) return taking; // the caller has gone
        const Step step = tryOnce(at, name, key, held, &taking);
        held = step == Step::Held;
        aside::answered();
        if (step == Step::Taken || step == Step::Fault) return taking;
        if (step == Step::Again && ++again < 100) continue;
        again = 0;
        if (deadline.hasExpired()) {
            // One this account may not read cannot be judged: said, with what to do.
            if (step == Step::Held && !taking.unreadable.isEmpty())
                taking.failure = unreadableLock(key, taking.unreadable);
            else
                taking.busy = true;
            return taking;
        }
        if (step != Step::Held) continue;
        aside::waitingFor(FileWaitFor::Lock);
        QThread::msleep(ulong(std::min<qint64>(pauseMs, std::max<qint64>(1, deadline.remainingTime()))));
        pauseMs = std::min(pauseMs * 2, 50);
    }
}

// How many moments (FileServerBounds::lockLeaseMs) a lock is kept at most
// since it was made, however often it is used again meanwhile.
constexpr int kLeasesAtMost = 4;

// Keeps the lock a moment after its last use ended, instead of letting it go:
// where its folder lies on a file server reached over a line, while it is
// still its own, no call of the file server was given up, and it was made
// less than kLeasesAtMost moments ago. False: let it go now.
bool keepAMoment(const std::shared_ptr<HeldLock>& h, bool shared) {
    const int leaseMs = fileServerBounds().lockLeaseMs;
    if (!h->leasable || leaseMs <= 0 || h->lost || fileCallsGivenUp() != 0) return false;
    const Clock::time_point now = Clock::now();
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    if (now - h->made >= std::chrono::milliseconds(qint64(leaseMs) * kLeasesAtMost)) {
        // Kept long enough: a desk that waits for it gets it first.
        locks->yielded[h->key] = now + std::chrono::milliseconds(leaseMs);
        return false;
    }
    const auto it = locks->held.find(h->key);
    if (it == locks->held.end() || it->second != h) return false;
    h->shared = shared;
    h->leasedUntil = now + std::chrono::milliseconds(leaseMs);
    locks->beat.notify_all();
    return true;
}

// A lock of `key` this program keeps unused a moment (keepAMoment), taken
// back for a use of `owner`'s without asking the file server: its lines are
// read again before anything is renamed under it, as those of any lock held
// a while. Null when there is none.
std::shared_ptr<HeldLock> takeBack(const QString& key, const std::shared_ptr<LockUse>& use, std::thread::id owner) {
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    const auto it = locks->held.find(key);
    if (it == locks->held.end() || !it->second->leasedUntil || it->second->lost) return nullptr;
    const std::shared_ptr<HeldLock>& h = it->second;
    h->leasedUntil.reset();
    use->h = h;
    h->use = use;
    h->owner = owner;
    return h;
}

// What the day's log says of a lock taken over from another computer.
QString takeoverNote(const QString& path, const QByteArray& lines) {
    const Holder h = holderOf(lines);
    const QString seconds = QString::number(fileServerBounds().lockStaleMs / 1000.0);
    QString note = QStringLiteral("接管了锁文件 %1：它的持有者（工作站 %2 上的进程 %3）%4 秒内没有更新它")
                       .arg(QDir::toNativeSeparators(path), QString::fromUtf8(h.host))
                       .arg(h.pid)
                       .arg(seconds);
    if (!h.token.isEmpty()) note += QStringLiteral("（锁号 %1）").arg(QString::fromLatin1(h.token));
    return note;
}

} // namespace

FileLock::FileLock(const QString& path, int timeoutMs) {
    QString name;
    folder_ = folderOf(path, &name);
    name_ = QFile::encodeName(name);
    if (!folder_.ok()) {
        failure_ = steps::folderFailure(folder_);
        return;
    }
    key_ = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    auto use = std::make_shared<LockUse>();
    use->shared = folder_.shared();
    if (const std::shared_ptr<HeldLock> kept = takeBack(key_, use, std::this_thread::get_id())) {
        held_ = std::shared_ptr<HeldLock>(use, kept.get());
        locked_ = true;
        return;
    }
    const Taking t = folder_.onServer<Taking>(
        [name = name_, key = key_, timeoutMs](int at) { return takeLock(at, name, key, timeoutMs); },
        [](Taking& given) {
            if (given.held) release(given.held);
        });
    if (!t.tookOver.isEmpty()) reportFileFault(takeoverNote(path, t.tookOver));
    if (t.held) {
        use->h = t.held;
        held_ = std::shared_ptr<HeldLock>(use, t.held.get());
        locked_ = true;
        // The saves this thread makes from now on are made under it.
        const std::lock_guard<std::mutex> lock(g_locks->m);
        t.held->use = use;
        t.held->owner = std::this_thread::get_id();
        return;
    }
    busy_ = t.busy;
    failure_ = t.failure;
    if (!busy_ && failure_.isEmpty()) failure_ = diskErrorText(t.error ? t.error : EIO);
}

FileLock::~FileLock() {
    if (!held_) return;
    {
        // This thread's saves are no longer made under it.
        const std::lock_guard<std::mutex> lock(g_locks->m);
        held_->owner = std::thread::id();
    }
    // Let go once no call made under it is still on its way (LockUse).
    held_.reset();
}

LockUse::~LockUse() {
    if (!h || keepAMoment(h, shared)) return;
    // Removed while still locked: nobody takes it for a left-over meanwhile.
    aside::cleanUp(shared, [h = std::move(h)] { release(h); });
}

QString FileLock::lost() const {
    return held_ && held_->lost ? lostText(*held_) : QString();
}

bool FileLock::onFileServer() const {
    return held_ && held_->leasable;
}

int locksStanding() {
    return g_standing.load();
}

void letKeptLocksGo() {
    std::vector<std::shared_ptr<HeldLock>> kept;
    {
        Locks* locks = g_locks;
        const std::lock_guard<std::mutex> lock(locks->m);
        for (const auto& [key, h] : locks->held)
            if (h->leasedUntil) {
                h->leasedUntil.reset();
                kept.push_back(h);
            }
    }
    for (const std::shared_ptr<HeldLock>& h : kept)
        aside::cleanUp(h->shared, [h] { release(h); });
}

void removeLockFilesLeftBehind() {
    std::vector<LeftBehind> left;
    {
        Locks* locks = g_locks;
        const std::lock_guard<std::mutex> lock(locks->m);
        if (locks->leftBehind.empty()) return;
        left.swap(locks->leftBehind);
    }
    std::vector<LeftBehind> still;
    for (const LeftBehind& l : left) {
        QString n;
        const Folder folder = folderOf(l.key, &n);
        const QByteArray name = QFile::encodeName(n);
        struct Removed {
            bool kept = false;
            int error = 0;
        };
        // Only while it holds the lines of the taking let go.
        const Removed r = folder.onServer<Removed>([name, head = l.head](int at) {
            Removed removed;
            removed.kept = !removeIfStillHolds(at, name, head, false);
            removed.error = removed.kept ? errno : 0;
            return removed;
        });
        if (!folder.ok() ? folder.fault().kind == FileFault::Failed : r.kept) still.push_back(l);
    }
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    locks->leftBehind.insert(locks->leftBehind.end(), still.begin(), still.end());
}

namespace steps {

namespace {
// The guards of the call this line runs, when it runs one for a thread.
thread_local const Guards* t_guards = nullptr;
} // namespace

Guards guardsHere() {
    if (t_guards) return *t_guards;
    Guards guards;
    Locks* locks = g_locks;
    const std::thread::id me = std::this_thread::get_id();
    const std::lock_guard<std::mutex> lock(locks->m);
    for (const auto& [key, h] : locks->held)
        if (h->owner == me)
            if (const std::shared_ptr<LockUse> use = h->use.lock()) guards.emplace_back(use, h.get());
    return guards;
}

UnderGuards::UnderGuards(const Guards& guards) : before_(std::exchange(t_guards, &guards)) {}

UnderGuards::~UnderGuards() {
    t_guards = before_;
}

int checkGuards(const Guards& guards) {
    for (const std::shared_ptr<HeldLock>& h : guards) {
        if (h->lost) return kLockTakenOver;
        if (const int e = faults::beforeFileStep(faults::FileStep::Lock)) return e;
        QElapsedTimer asideFor;
        asideFor.start();
        for (int pauseMs = 1;; pauseMs = std::min(pauseMs * 2, 20)) {
            AtName at;
            QByteArray lines;
            const Found found = findAtName(*h, O_RDONLY, &at, &lines);
            if (found == Found::Own) break;
            if (found == Found::Other) {
                markLost(*h, lines);
                return kLockTakenOver;
            }
            // Its lock file aside a moment: looked at again once put back.
            if (at.error != EAGAIN || asideFor.elapsed() >= kAsideWaitMs) return at.error ? at.error : EIO;
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }
    return 0;
}

QString guardsLost(const Guards& guards) {
    for (const std::shared_ptr<HeldLock>& h : guards)
        if (h->lost) return lostText(*h);
    return QString();
}

QString takenWhileAway(bool shared, const Guards& guards, int givenUp) {
    if (givenUp != ETIMEDOUT || guards.empty()) return QString();
    // Asked though the server seems silent: after a pause of this program
    // it answers at once (a silent one is given up within its bound).
    const aside::EvenIfSilent evenIfSilent;
    const auto checked = onServer<int>(shared, [guards] { return checkGuards(guards); });
    if (checked.givenUp || checked.value != kLockTakenOver) return QString();
    for (const std::shared_ptr<HeldLock>& h : guards)
        if (h->lost) return awayText(*h);
    return QString();
}

} // namespace steps

} // namespace text
