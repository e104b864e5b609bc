#include "platform/text/FileSet.h"

#include "platform/text/FileServer.h"
#include "platform/text/FileSteps.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace text {

// A lock file this program holds: its folder and descriptor (closed when
// the last holder of the record lets it go, never while the beat may write
// through it), and where its beat stands in it.
struct HeldLock {
    QString key;
    QByteArray name;
    int folder = -1;
    int fd = -1;
    qint64 beatAt = 0;
    quint32 beat = 0;
    std::chrono::steady_clock::time_point beaten = std::chrono::steady_clock::now();
    ~HeldLock() {
        steps::closeIfOpen(fd);
        steps::closeIfOpen(folder);
    }
};

namespace {

using steps::unlinkIfStill;
using Clock = std::chrono::steady_clock;

// What a lock file can hold: its lines, or another program's few.
constexpr qint64 kMaxLockFileBytes = 64 * 1024;
constexpr int kBeatDigits = 10;

// ---- who this program is ----------------------------------------------------

QByteArray readSmallFile(const char* path) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

// The start time of the process `pid` (clock ticks since the boot, as
// /proc/<pid>/stat has it); "" when it cannot be read.
QByteArray processStart(qint64 pid) {
    const QByteArray stat =
        readSmallFile(QByteArray("/proc/" + QByteArray::number(pid) + "/stat").constData());
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return QByteArray();
    // After the name: the state is field 3, the start time field 22.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields.at(19) : QByteArray();
}

struct Identity {
    qint64 pid = 0;
    QByteArray host, start, boot, pidSpace;
};

// This process, as its lock files name it (read again in a child of fork).
Identity self() {
    static std::mutex mutex;
    static Identity known;
    const std::lock_guard<std::mutex> lock(mutex);
    if (known.pid != qint64(::getpid())) {
        known.pid = ::getpid();
        known.host = QSysInfo::machineHostName().toUtf8();
        known.start = processStart(known.pid);
        known.boot = readSmallFile("/proc/sys/kernel/random/boot_id").trimmed();
        known.pidSpace = QFile::symLinkTarget(QStringLiteral("/proc/self/ns/pid")).toUtf8();
    }
    return known;
}

QByteArray beatText(quint32 beat) {
    return QByteArray::number(beat).rightJustified(kBeatDigits, '0');
}

// The lines a lock file holds, and where its beat stands in them.
QByteArray lockLines(const Identity& me, qint64* beatAt = nullptr) {
    const QByteArray head = QByteArray::number(me.pid) + '\n' + QCoreApplication::applicationName().toUtf8() +
                            '\n' + me.host + '\n' + me.start + '\n' + me.boot + '\n' + me.pidSpace + '\n';
    if (beatAt) *beatAt = head.size();
    return head + beatText(0) + '\n';
}

// ---- judging a holder -----------------------------------------------------------

struct Holder {
    int lines = 0; // whole lines
    qint64 pid = 0;
    QByteArray host, start, boot, pidSpace;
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
    if (::kill(pid_t(h.pid), 0) != 0 && errno == ESRCH) return Judged::Ended;
    // Another account's process may hide its start (hidepid): it runs.
    const QByteArray start = processStart(h.pid);
    return !start.isEmpty() && start != h.start ? Judged::Ended : Judged::Alive;
}

// ---- what this program holds and has seen ------------------------------------

struct Seen {
    dev_t dev = 0;
    ino_t ino = 0;
    QByteArray lines;
    QElapsedTimer since;
};

struct Locks {
    std::mutex m;
    std::map<QString, std::shared_ptr<HeldLock>> held;
    std::set<QString> breaking; // takeovers under way (their `.break` files)
    std::map<QString, Seen> seen;
    std::vector<QString> leftBehind;
    bool beating = false;
};

Locks* g_locks = new Locks;

// A child made by fork() holds none of its parent's locks.
void forgetLocksInChild() {
    g_locks = new Locks;
}
const int g_lockForkHandler = ::pthread_atfork(nullptr, nullptr, &forgetLocksInChild);

bool heldHere(const QString& key) {
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    return locks->held.count(key) != 0 || locks->breaking.count(key) != 0;
}

// Whether the lock file `key` has stood unchanged (the same file, the same
// lines, the beat too) for the stale bound since this program first saw it so.
bool unchangedFor(const QString& key, const struct stat& st, const QByteArray& lines) {
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    Seen& s = locks->seen[key];
    if (!s.since.isValid() || s.dev != st.st_dev || s.ino != st.st_ino || s.lines != lines) {
        s = Seen{st.st_dev, st.st_ino, lines, QElapsedTimer()};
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

// Renews the beat of every lock held longer than a beat, from a thread of
// its own (a silent server holds it, not the program).
void beatLocks(Locks* locks) {
    for (;;) {
        const int beatMs = std::max(10, fileServerBounds().lockBeatMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(beatMs / 2));
        std::vector<std::shared_ptr<HeldLock>> held;
        {
            const std::lock_guard<std::mutex> lock(locks->m);
            for (const auto& [key, h] : locks->held)
                held.push_back(h);
        }
        for (const std::shared_ptr<HeldLock>& h : held) {
            if (Clock::now() - h->beaten < std::chrono::milliseconds(beatMs)) continue;
            const QByteArray beat = beatText(++h->beat);
            if (::pwrite(h->fd, beat.constData(), size_t(beat.size()), off_t(h->beatAt)) == beat.size())
                h->beaten = Clock::now();
        }
    }
}

void hold(const std::shared_ptr<HeldLock>& h) {
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    locks->held[h->key] = h;
    locks->seen.erase(h->key);
    if (!locks->beating) {
        locks->beating = true;
        std::thread(&beatLocks, locks).detach();
    }
}

// Lets a lock go: no longer beaten, its file removed while it is still the
// one held. One that cannot be removed (its share away) is removed later.
void release(const std::shared_ptr<HeldLock>& h) {
    Locks* locks = g_locks;
    {
        const std::lock_guard<std::mutex> lock(locks->m);
        const auto it = locks->held.find(h->key);
        if (it != locks->held.end() && it->second == h) locks->held.erase(it);
    }
    if (unlinkIfStill(h->folder, h->name, h->fd) || errno == ENOENT) return;
    const std::lock_guard<std::mutex> lock(locks->m);
    locks->leftBehind.push_back(h->key);
}

// ---- making and judging lock files ---------------------------------------------

// A lock file made at `name` in the folder `at`, its lines written first
// (in a file of its own, then linked at the name) and locked on its
// descriptor. The descriptor, or -1 with the errno (EEXIST: the name was
// taken, a refusal as a missing right while it stands too).
int makeLockFile(int at, const QByteArray& name, const QByteArray& lines, int* error) {
    QByteArray own;
    int fd = -1;
    *error = EEXIST;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        own = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::openat(at, own.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        *error = fd < 0 ? contendedError(errno, at, own) : 0;
        if (*error != 0 && *error != EEXIST) return -1;
    }
    if (fd < 0) {
        *error = EAGAIN; // a hundred names taken
        return -1;
    }
    ::flock(fd, LOCK_EX | LOCK_NB); // nobody else has it yet
    if (!steps::writeAll(fd, lines.constData(), lines.size())) {
        *error = errno;
        ::unlinkat(at, own.constData(), 0);
        ::close(fd);
        return -1;
    }
    const bool linked = ::linkat(at, own.constData(), at, name.constData(), 0) == 0;
    const int refused = linked ? 0 : contendedError(errno, at, name);
    ::unlinkat(at, own.constData(), 0);
    aside::answered();
    if (linked) return fd;
    ::close(fd);
    if (refused != EPERM && refused != EOPNOTSUPP && refused != ENOSYS && refused != EXDEV &&
        refused != EMLINK) {
        *error = refused;
        return -1;
    }
    // A file system without hard links: made at the name, then written; a
    // judge meanwhile finds it locked (or its lines not yet whole: held).
    fd = ::openat(at, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = contendedError(errno, at, name);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !steps::writeAll(fd, lines.constData(), lines.size())) {
        // Another program judges it at this very moment, or the disk is full.
        *error = errno == EWOULDBLOCK ? EEXIST : errno;
        unlinkIfStill(at, name, fd);
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class Step { Taken, Held, Again, Fault };

QString notALockFile(const FileFault& fault) {
    return QStringLiteral("它%1，不是锁文件").arg(fault.text());
}

// The file at a lock file's name, opened once and judged on what was
// opened: its descriptor and lines, or the step that follows.
struct Standing {
    int fd = -1;
    struct stat st {};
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
            break;
        default:
            s.step = Step::Fault;
            s.failure = diskErrorText(s.error = error);
        }
        return s;
    }
    FileFault fault;
    if (::fstat(fd, &s.st) != 0) {
        // One removed while it was opened is tried again.
        const int error = errno;
        struct stat now {};
        const bool gone = ::fstatat(at, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        ::close(fd);
        s.step = gone ? Step::Again : Step::Fault;
        if (!gone) s.failure = diskErrorText(s.error = error);
        return s;
    }
    if (!S_ISREG(s.st.st_mode)) {
        fault.kind = FileFault::NotRegular;
    } else if (s.st.st_size > kMaxLockFileBytes) {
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

// Reads the lines of the lock file open on `fd`; false with errno.
bool readLines(int fd, QByteArray* lines) {
    char buffer[512];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    if (n < 0) return false;
    *lines = QByteArray(buffer, int(n));
    return true;
}

// Whether the lock file's holder has ended (or, when it cannot be judged by
// its process, let it stand unchanged past the bound): it may be removed.
bool leftBehindBy(const QString& key, const Standing& s) {
    switch (judge(holderOf(s.lines), heldHere(key))) {
    case Judged::Ended:
        return true;
    case Judged::Unknown:
        return unchangedFor(key, s.st, s.lines);
    default:
        return false;
    }
}

Step takeOver(int at, const QByteArray& name, const QString& key, const QByteArray& judged, QString* failure,
              int* error);

// The file that stands at a lock file's name: held while its holder holds
// it, taken over when it was left behind, a fault when it is no lock file.
Step judgeStanding(int at, const QByteArray& name, const QString& key, QString* failure, int* error) {
    Standing s = openStanding(at, name);
    if (s.fd < 0) {
        *failure = s.failure;
        *error = s.error;
        return s.step;
    }
    // Locked on its descriptor: its holder runs (on this mount); while this
    // program holds it, nobody else here judges it.
    Step step = Step::Held;
    const bool seenLocked =
        !faults::flocksApart() && ::flock(s.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!seenLocked) {
        if (!readLines(s.fd, &s.lines)) {
            step = Step::Fault;
            *failure = diskErrorText(*error = errno);
        } else if (leftBehindBy(key, s)) {
            step = takeOver(at, name, key, s.lines, failure, error);
        }
    }
    ::close(s.fd);
    return step;
}

// Removes the lock file left behind at `name`, under its `.break` lock and
// only while the name still holds the lines judged.
Step takeOver(int at, const QByteArray& name, const QString& key, const QByteArray& judged, QString* failure,
              int* error) {
    const QByteArray breakName = name + ".break";
    const QString breakKey = key + QStringLiteral(".break");
    int made = 0;
    const int fd = makeLockFile(at, breakName, lockLines(self()), &made);
    if (fd < 0) {
        if (made != EEXIST) {
            *failure = diskErrorText(*error = made);
            return Step::Fault;
        }
        // Another program takes it over now, or one that ended while it did.
        Standing b = openStanding(at, breakName);
        if (b.fd < 0) {
            *failure = b.failure;
            *error = b.error;
            return b.step;
        }
        const bool gone = readLines(b.fd, &b.lines) && leftBehindBy(breakKey, b);
        if (gone) {
            unlinkIfStill(at, breakName, b.fd);
            forgetSeen(breakKey);
        }
        ::close(b.fd);
        return gone ? Step::Again : Step::Held;
    }
    {
        const std::lock_guard<std::mutex> lock(g_locks->m);
        g_locks->breaking.insert(breakKey);
    }
    const int now = ::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    QByteArray lines;
    if (now >= 0 && readLines(now, &lines) && lines == judged) ::unlinkat(at, name.constData(), 0);
    if (now >= 0) ::close(now);
    unlinkIfStill(at, breakName, fd);
    ::close(fd);
    {
        const std::lock_guard<std::mutex> lock(g_locks->m);
        g_locks->breaking.erase(breakKey);
    }
    forgetSeen(key);
    return Step::Again;
}

// What taking a lock gave.
struct Taking {
    std::shared_ptr<HeldLock> held;
    bool busy = false;
    QString failure;
    int error = 0;
};

// One attempt: a new lock file, made and locked; or the one that stands
// there judged.
Step tryOnce(int at, const QByteArray& name, const QString& key, Taking* out) {
    if (const int e = faults::beforeFileStep(faults::FileStep::Lock)) {
        out->failure = diskErrorText(out->error = e);
        return Step::Fault;
    }
    auto held = std::make_shared<HeldLock>();
    int made = 0;
    held->fd = makeLockFile(at, name, lockLines(self(), &held->beatAt), &made);
    if (held->fd < 0) {
        if (made == EEXIST) return judgeStanding(at, name, key, &out->failure, &out->error);
        out->failure = diskErrorText(out->error = made);
        return Step::Fault;
    }
    held->key = key;
    held->name = name;
    held->folder = ::fcntl(at, F_DUPFD_CLOEXEC, 0);
    hold(held);
    out->held = std::move(held);
    return Step::Taken;
}

// Takes the lock file `name` in the folder `at` within `timeoutMs`: short
// polls at first (a holder keeps it for a few file writes), less often as
// the wait goes on. A lock file that went away (or was left behind and
// removed) is tried again at once, a bounded number of times.
Taking takeLock(int at, const QByteArray& name, const QString& key, int timeoutMs) {
    removeLockFilesLeftBehind();
    const QDeadlineTimer deadline(timeoutMs);
    int again = 0;
    int pauseMs = 1;
    Taking taking;
    for (;;) {
        if (aside::givenUp()) return taking; // the caller has gone
        const Step step = tryOnce(at, name, key, &taking);
        aside::answered();
        if (step == Step::Taken || step == Step::Fault) return taking;
        if (step == Step::Again && ++again < 100) continue;
        again = 0;
        if (deadline.hasExpired()) {
            taking.busy = true;
            return taking;
        }
        if (step != Step::Held) continue;
        aside::waitingFor(FileWaitFor::Lock);
        QThread::msleep(ulong(std::min<qint64>(pauseMs, std::max<qint64>(1, deadline.remainingTime()))));
        pauseMs = std::min(pauseMs * 2, 50);
    }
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
    const Taking t = folder_.onServer<Taking>(
        [name = name_, key = key_, timeoutMs](int at) { return takeLock(at, name, key, timeoutMs); },
        [](Taking& given) {
            if (given.held) release(given.held);
        });
    if (t.held) {
        held_ = t.held;
        locked_ = true;
        return;
    }
    busy_ = t.busy;
    failure_ = t.failure;
    if (!busy_ && failure_.isEmpty()) failure_ = diskErrorText(t.error ? t.error : EIO);
}

FileLock::~FileLock() {
    // Removed while still locked: nobody takes it for a left-over meanwhile.
    if (held_) aside::cleanUp(folder_.shared(), [h = std::move(held_)] { release(h); });
}

void removeLockFilesLeftBehind() {
    std::vector<QString> keys;
    {
        Locks* locks = g_locks;
        const std::lock_guard<std::mutex> lock(locks->m);
        if (locks->leftBehind.empty()) return;
        keys.swap(locks->leftBehind);
    }
    std::vector<QString> still;
    for (const QString& key : keys) {
        QString n;
        const Folder folder = folderOf(key, &n);
        const QByteArray name = QFile::encodeName(n);
        struct Removed {
            bool kept = false;
            int error = 0;
        };
        // Only while its lines name this very process, and it holds no such lock again.
        const Removed r = folder.onServer<Removed>([name, key](int at) {
            Removed removed;
            Standing s = openStanding(at, name);
            if (s.fd < 0) {
                removed.kept = s.step == Step::Fault && s.error != 0;
                removed.error = s.error;
                return removed;
            }
            const Identity me = self();
            const Holder h = holderOf(readLines(s.fd, &s.lines) ? s.lines : QByteArray());
            if (h.pid == me.pid && h.start == me.start && h.boot == me.boot && !heldHere(key) &&
                !unlinkIfStill(at, name, s.fd) && errno != ENOENT) {
                removed.kept = true;
                removed.error = errno;
            }
            ::close(s.fd);
            return removed;
        });
        if (!folder.ok() ? folder.fault().kind == FileFault::Failed : r.kept) still.push_back(key);
    }
    Locks* locks = g_locks;
    const std::lock_guard<std::mutex> lock(locks->m);
    locks->leftBehind.insert(locks->leftBehind.end(), still.begin(), still.end());
}

} // namespace text
