#pragma once
// A folder of the benchmark's own on an SFTP mount: sshfs (passive) talks to
// OpenSSH's sftp-server through a relay of this process, which counts the
// requests the mount sends and holds each answer for a given delay (a
// branch's line), so that the time of a call at that delay tells its round
// trips: (time on the mount - time locally) / delay. While tracing, the relay
// keeps each request with the file it goes to (a handle's file too).
//
// Needs sshfs, fusermount3 and /usr/lib/openssh/sftp-server (openssh-server),
// and /dev/fuse.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sftprelay {

using Clock = std::chrono::steady_clock;

// Reads exactly `n` bytes; false at the end or an error.
inline bool readFully(int fd, char* into, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, into + got, n - got);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

inline bool writeFully(int fd, const char* from, size_t n) {
    size_t put = 0;
    while (put < n) {
        const ssize_t w = ::write(fd, from + put, n - put);
        if (w <= 0) return false;
        put += size_t(w);
    }
    return true;
}

// One SFTP packet off `fd` (its length, then the packet).
inline bool nextPacket(int fd, std::vector<char>* packet) {
    unsigned char head[4];
    if (!readFully(fd, reinterpret_cast<char*>(head), 4)) return false;
    const uint32_t size = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    if (size == 0 || size > (1u << 20)) return false;
    packet->assign(reinterpret_cast<char*>(head), reinterpret_cast<char*>(head) + 4);
    packet->resize(4 + size);
    return readFully(fd, packet->data() + 4, size);
}

inline uint32_t word(const std::vector<char>& p, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(p.data() + at);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// The string at `*at` of `p`, `*at` moved past it; false when it runs beyond.
inline bool nextString(const std::vector<char>& p, size_t* at, QByteArray* out) {
    if (*at + 4 > p.size()) return false;
    const size_t len = word(p, *at);
    if (*at + 4 + len > p.size()) return false;
    *out = QByteArray(p.data() + *at + 4, qsizetype(len));
    *at += 4 + len;
    return true;
}

inline QString typeName(unsigned t) {
    static const char* const names[] = {nullptr, nullptr, nullptr, "OPEN", "CLOSE", "READ", "WRITE",
                                         "LSTAT", "FSTAT", "SETSTAT", "FSETSTAT", "OPENDIR", "READDIR",
                                         "REMOVE", "MKDIR", "RMDIR", "REALPATH", "STAT", "RENAME",
                                         "READLINK", "SYMLINK"};
    return QString::fromLatin1(t < std::size(names) && names[t] ? names[t] : (t == 200 ? "EXTENDED" : "?"));
}

// A request as traced: its kind ("OPEN", "READ", an extended request's
// name), the file it goes to (a handle's: the file or folder it was opened
// for) and, for a rename or a link, the second path.
struct Request {
    QString kind;
    QString path;
    QString other;
    Clock::time_point sent;
};

// The relay: requests from the mount passed on at once and counted, answers
// from the server passed back each `delay` after they came.
class Relay {
public:
    Relay(int fromMount, int toMount, int toServer, int fromServer, std::chrono::milliseconds delay)
        : delay_(delay) {
        threads_.emplace_back([this, fromMount, toServer] {
            std::vector<char> p;
            while (nextPacket(fromMount, &p)) {
                ++requests_;
                if (p.size() > 4) ++byType_[size_t(static_cast<unsigned char>(p[4]))];
                noteOpening(p);
                if (tracing_) trace(p);
                if (!writeFully(toServer, p.data(), p.size())) break;
            }
        });
        threads_.emplace_back([this, fromServer] {
            std::vector<char> p;
            while (nextPacket(fromServer, &p)) {
                noteHandle(p);
                const std::lock_guard<std::mutex> lock(m_);
                answers_.push_back({Clock::now() + delay_, p});
                cv_.notify_one();
            }
            const std::lock_guard<std::mutex> lock(m_);
            ended_ = true;
            cv_.notify_one();
        });
        threads_.emplace_back([this, toMount] {
            std::unique_lock<std::mutex> lock(m_);
            for (;;) {
                cv_.wait(lock, [this] { return ended_ || !answers_.empty(); });
                if (answers_.empty()) return;
                const Answer a = answers_.front();
                answers_.pop_front();
                lock.unlock();
                std::this_thread::sleep_until(a.at);
                writeFully(toMount, a.bytes.data(), a.bytes.size());
                lock.lock();
            }
        });
    }
    ~Relay() {
        for (std::thread& t : threads_)
            t.detach();
    }
    long requests() const { return requests_.load(); }
    // While set, each request is kept (takeTrace).
    void setTracing(bool on) { tracing_ = on; }
    // The requests kept since the last call, in the order sent.
    std::vector<Request> takeTrace() {
        const std::lock_guard<std::mutex> lock(traceM_);
        std::vector<Request> out;
        out.swap(trace_);
        return out;
    }
    // The requests of each SFTP type so far ("OPEN 3 CLOSE 3 ...").
    QString kinds() const {
        QString out;
        for (size_t t = 0; t < byType_.size(); ++t) {
            const long n = byType_[t].load();
            if (n == 0) continue;
            out += QStringLiteral("%1 %2 ").arg(typeName(unsigned(t))).arg(n);
        }
        return out.trimmed();
    }

private:
    static bool byHandle(unsigned type) {
        return type == 4 || type == 5 || type == 6 || type == 8 || type == 10 || type == 12;
    }
    // Request: length, type, id, then its strings. A handle is named by the
    // path it was opened for; an extended request by its name.
    void trace(const std::vector<char>& p) {
        if (p.size() < 9) return;
        const unsigned type = static_cast<unsigned char>(p[4]);
        size_t at = 9;
        QByteArray first, second;
        if (!nextString(p, &at, &first)) return;
        Request r{typeName(type), {}, {}, Clock::now()};
        const std::lock_guard<std::mutex> lock(traceM_);
        if (type == 200) {
            r.kind = QString::fromLatin1(first);
            nextString(p, &at, &second);
            const bool handle = first.startsWith("fsync@") || first.startsWith("fstatvfs@");
            r.path = handle ? handles_.value(second, QStringLiteral("#") + QString::fromLatin1(second.toHex()))
                            : QString::fromUtf8(second);
            if (nextString(p, &at, &second)) r.other = QString::fromUtf8(second);
        } else if (byHandle(type)) {
            r.path = handles_.value(first, QStringLiteral("#") + QString::fromLatin1(first.toHex()));
        } else {
            r.path = QString::fromUtf8(first);
            if ((type == 18 || type == 20) && nextString(p, &at, &second)) r.other = QString::fromUtf8(second);
        }
        trace_.push_back(r);
    }
    // An OPEN or OPENDIR, traced or not: a file kept open from an earlier
    // round is named by its handle too.
    void noteOpening(const std::vector<char>& p) {
        if (p.size() < 9) return;
        const unsigned type = static_cast<unsigned char>(p[4]);
        size_t at = 9;
        QByteArray path;
        if ((type != 3 && type != 11) || !nextString(p, &at, &path)) return;
        const std::lock_guard<std::mutex> lock(traceM_);
        opening_.insert(word(p, 5), QString::fromUtf8(path));
    }
    // An answer HANDLE (102): the handle stands for the path its request
    // opened; a STATUS (101) to an open that failed ends its wait.
    void noteHandle(const std::vector<char>& p) {
        const unsigned type = p.size() < 9 ? 0 : static_cast<unsigned char>(p[4]);
        if (type != 101 && type != 102) return;
        size_t at = 9;
        QByteArray handle;
        if (type == 102 && !nextString(p, &at, &handle)) return;
        const std::lock_guard<std::mutex> lock(traceM_);
        const auto it = opening_.find(word(p, 5));
        if (it == opening_.end()) return;
        if (type == 102) handles_.insert(handle, it.value());
        opening_.erase(it);
    }
    struct Answer {
        Clock::time_point at;
        std::vector<char> bytes;
    };
    std::chrono::milliseconds delay_;
    std::atomic<long> requests_{0};
    std::atomic<bool> tracing_{false};
    std::array<std::atomic<long>, 256> byType_{};
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Answer> answers_;
    bool ended_ = false;
    std::mutex traceM_;
    std::vector<Request> trace_;
    QMap<uint32_t, QString> opening_;
    QMap<QByteArray, QString> handles_;
    std::vector<std::thread> threads_;
};

inline pid_t startWith(const QStringList& args, int in, int out) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        std::vector<QByteArray> bytes;
        for (const QString& a : args)
            bytes.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

inline bool onFuse(const QString& folder) {
    struct statfs fs {};
    return ::statfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_type == 0x65735546;
}

// The folder `shared` mounted at `mount` through a relay holding each answer
// `delay`; taken down with the object.
class Share {
public:
    // The same, the reason said on the standard error.
    static std::unique_ptr<Share> mountOrSay(const QString& shared, const QString& mount,
                                             std::chrono::milliseconds delay) {
        QString why;
        std::unique_ptr<Share> share = Share::mount(shared, mount, delay, &why);
        if (!share) std::fprintf(stderr, "%s\n", qPrintable(why));
        return share;
    }
    // nullptr with the reason in `why` when a tool is missing or the mount failed.
    static std::unique_ptr<Share> mount(const QString& shared, const QString& mount, std::chrono::milliseconds delay,
                                        QString* why) {
        const QString sshfs = QStandardPaths::findExecutable(QStringLiteral("sshfs")),
                      fusermount = QStandardPaths::findExecutable(QStringLiteral("fusermount3")),
                      server = QStringLiteral("/usr/lib/openssh/sftp-server");
        if (sshfs.isEmpty() || fusermount.isEmpty() || !QFile::exists(server) || ::access("/dev/fuse", R_OK | W_OK)) {
            *why = QStringLiteral("needs sshfs, fusermount3, %1 and /dev/fuse").arg(server);
            return nullptr;
        }
        QDir().mkpath(mount);
        int toServer[2], fromServer[2], toMount[2], fromMount[2];
        if (::pipe(toServer) || ::pipe(fromServer) || ::pipe(toMount) || ::pipe(fromMount)) {
            *why = QStringLiteral("no pipes");
            return nullptr;
        }
        std::unique_ptr<Share> s(new Share);
        s->fusermount_ = fusermount;
        s->mount_ = mount;
        s->sftp_ = startWith({server}, toServer[0], fromServer[1]);
        s->fuse_ = startWith({sshfs, "-f", "-o", "passive,auto_unmount", "127.0.0.1:" + shared, mount}, toMount[0],
                             fromMount[1]);
        // Ends with the program: its lines may wait on a pipe whose other end
        // this program holds to its end.
        s->relay_ = new Relay(fromMount[0], toMount[1], toServer[1], fromServer[0], delay);
        for (int i = 0; i < 1000 && !onFuse(mount); ++i)
            QThread::msleep(10);
        if (!onFuse(mount)) {
            *why = QStringLiteral("the share was not mounted");
            return nullptr;
        }
        return s;
    }
    ~Share() {
        // Lazily: a file the process holds open for its run (a loaded
        // add-in's library) does not keep the mount.
        QProcess::execute(fusermount_, {QStringLiteral("-u"), QStringLiteral("-z"), mount_});
        ::kill(fuse_, SIGTERM);
        ::kill(sftp_, SIGTERM);
        ::waitpid(fuse_, nullptr, 0);
        ::waitpid(sftp_, nullptr, 0);
    }
    Relay& relay() { return *relay_; }

private:
    Share() = default;
    QString fusermount_, mount_;
    pid_t sftp_ = -1, fuse_ = -1;
    Relay* relay_ = nullptr;
};

} // namespace sftprelay
