// Requests and time per call of the program folder on an SFTP mount, and on a
// local folder for comparison. The mount (sshfs, passive) talks to the SFTP
// server program (OpenSSH's sftp-server) through a relay of this program's
// own, which counts the requests the mount sends and holds each answer for a
// given delay (a branch's line: +20 ms per round trip by default), so the
// time of a call at that delay tells its round trips: (time on the mount -
// time locally) / delay.
//
//     build-bench/bench/share_round_trips [delay-ms] [rounds]
//
// Needs sshfs, fusermount3 and /usr/lib/openssh/sftp-server (openssh-server),
// and /dev/fuse; says what is missing otherwise.
#include "common/basEnv.h"
#include "common/basFile.h"
#include "platform/text/FileSet.h"
#include "platform/text/IniFile.h"
#include "platform/text/SharedFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <iterator>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Reads exactly `n` bytes; false at the end or an error.
bool readFully(int fd, char* into, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, into + got, n - got);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

bool writeFully(int fd, const char* from, size_t n) {
    size_t put = 0;
    while (put < n) {
        const ssize_t w = ::write(fd, from + put, n - put);
        if (w <= 0) return false;
        put += size_t(w);
    }
    return true;
}

// One SFTP packet off `fd` (its length, then the packet).
bool nextPacket(int fd, std::vector<char>* packet) {
    unsigned char head[4];
    if (!readFully(fd, reinterpret_cast<char*>(head), 4)) return false;
    const uint32_t size = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
    if (size == 0 || size > (1u << 20)) return false;
    packet->assign(reinterpret_cast<char*>(head), reinterpret_cast<char*>(head) + 4);
    packet->resize(4 + size);
    return readFully(fd, packet->data() + 4, size);
}

// The relay: requests from the mount passed on at once and counted, answers
// from the server passed back each `delay` after it came.
class Relay {
public:
    Relay(int fromMount, int toMount, int toServer, int fromServer, std::chrono::milliseconds delay)
        : delay_(delay) {
        threads_.emplace_back([this, fromMount, toServer] {
            std::vector<char> p;
            while (nextPacket(fromMount, &p)) {
                ++requests_;
                if (p.size() > 4) ++byType_[size_t(static_cast<unsigned char>(p[4]))];
                if (tracing_) trace(p);
                if (!writeFully(toServer, p.data(), p.size())) break;
            }
        });
        threads_.emplace_back([this, fromServer] {
            std::vector<char> p;
            while (nextPacket(fromServer, &p)) {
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
    // While set, each request is printed on stderr: its kind and its first
    // strings (a path, an extended request's name and its path).
    void setTracing(bool on) { tracing_ = on; }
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
    static QString typeName(unsigned t) {
        static const char* const names[] = {nullptr, nullptr, nullptr, "OPEN", "CLOSE", "READ", "WRITE",
                                             "LSTAT", "FSTAT", "SETSTAT", "FSETSTAT", "OPENDIR", "READDIR",
                                             "REMOVE", "MKDIR", "RMDIR", "REALPATH", "STAT", "RENAME",
                                             "READLINK", "SYMLINK"};
        return QString::fromLatin1(t < std::size(names) && names[t] ? names[t] : (t == 200 ? "EXTENDED" : "?"));
    }
    static void trace(const std::vector<char>& p) {
        if (p.size() < 9) return;
        const unsigned type = static_cast<unsigned char>(p[4]);
        QString line = typeName(type);
        size_t at = 9;
        const bool handle = type == 4 || type == 5 || type == 6 || type == 8 || type == 10 || type == 12;
        for (int n = 0; n < (type == 200 || type == 18 ? 2 : 1) && at + 4 <= p.size(); ++n) {
            const auto* b = reinterpret_cast<const unsigned char*>(p.data() + at);
            const size_t len = size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3];
            if (at + 4 + len > p.size()) break;
            const QByteArray str(p.data() + at + 4, int(len));
            line += u' ' + (handle ? QStringLiteral("#") + QString::fromLatin1(str.toHex()) : QString::fromUtf8(str));
            at += 4 + len;
        }
        std::fprintf(stderr, "  %s\n", qPrintable(line));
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
    std::vector<std::thread> threads_;
};

pid_t startWith(const QStringList& args, int in, int out) {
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

bool onFuse(const QString& folder) {
    struct statfs fs {};
    return ::statfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_type == 0x65735546;
}

struct Measured {
    double ms = 0;
    double requests = 0;
};

// `call` run `rounds` times on the program folder `folder`: the mean time and
// requests of one.
Measured measure(const QString& folder, const Relay* relay, int rounds, const std::function<void(int)>& call) {
    text::setProgramFolder(folder);
    call(-1); // once first: the folders walked, the files there
    const long before = relay ? relay->requests() : 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        call(i);
    Measured m;
    m.ms = double(t.nsecsElapsed()) / 1e6 / rounds;
    m.requests = relay ? double(relay->requests() - before) / rounds : 0;
    return m;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int delayMs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    const QString sshfs = QStandardPaths::findExecutable("sshfs"),
                  fusermount = QStandardPaths::findExecutable("fusermount3"),
                  server = QStringLiteral("/usr/lib/openssh/sftp-server");
    if (sshfs.isEmpty() || fusermount.isEmpty() || !QFile::exists(server) || ::access("/dev/fuse", R_OK | W_OK)) {
        std::fprintf(stderr, "needs sshfs, fusermount3, %s and /dev/fuse\n", qPrintable(server));
        return 1;
    }
    QTemporaryDir dir;
    const QString shared = dir.filePath("share"), mount = dir.filePath("mount"), local = dir.filePath("local");
    for (const QString& f : {shared, mount, local})
        QDir().mkpath(f);
    int toServer[2], fromServer[2], toMount[2], fromMount[2];
    if (::pipe(toServer) || ::pipe(fromServer) || ::pipe(toMount) || ::pipe(fromMount)) return 1;
    const pid_t sftp = startWith({server}, toServer[0], fromServer[1]);
    const pid_t fuse = startWith({sshfs, "-f", "-o", "passive,auto_unmount", "127.0.0.1:" + shared, mount},
                                 toMount[0], fromMount[1]);
    // Ends with the program: its lines may wait on a pipe whose other end
    // this program holds to its end.
    Relay& relay = *new Relay(fromMount[0], toMount[1], toServer[1], fromServer[0], std::chrono::milliseconds(delayMs));
    for (int i = 0; i < 1000 && !onFuse(mount); ++i)
        QThread::msleep(10);
    if (!onFuse(mount)) {
        std::fprintf(stderr, "the share was not mounted\n");
        return 1;
    }
    const struct {
        const char* what;
        std::function<void(const QString&, int)> call;
    } calls[] = {
        {"INI read (a key)",
         [](const QString& f, int) { text::getPrivateProfileString("S", "K", "", 64, f + "/CFG/LT.ini"); }},
        {"INI write (a key under its lock)",
         [](const QString& f, int i) {
             text::writePrivateProfileString("S", "K", QString::number(i), f + "/CFG/LT.ini");
         }},
        {"10 KB saved under a lock",
         [](const QString& f, int) {
             const text::FileLock lock(text::lockFileFor(f + "/CFG/big.cfg"));
             text::saveWholeFile(f + "/CFG/big.cfg", QByteArray(10240, 'x'));
         }},
        {"a line of the day's log",
         [](const QString& f, int i) {
             g_strPath[4] = f + "/LOG/";
             LIB_WriteLogFile(QStringLiteral("测试"), QStringLiteral("第 %1 行").arg(i));
         }},
    };
    std::printf("| call | local ms | share ms (+%d ms a round trip) | requests | round trips |\n|---|---|---|---|---|\n",
                delayMs);
    const bool trace = qEnvironmentVariableIsSet("SHARE_TRACE");
    for (const auto& c : calls) {
        if (trace) std::fprintf(stderr, "%s, its last round:\n", c.what);
        for (const QString& f : {local, mount})
            QDir().mkpath(f + "/CFG");
        const Measured l = measure(local, nullptr, rounds, [&](int i) { c.call(local, i); });
        const Measured s = measure(mount, &relay, rounds, [&](int i) {
            relay.setTracing(trace && i == rounds - 1);
            c.call(mount, i);
            relay.setTracing(false);
        });
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", c.what, l.ms, s.ms, s.requests, (s.ms - l.ms) / delayMs);
        if (qEnvironmentVariableIsSet("SHARE_KINDS")) std::fprintf(stderr, "%s: %s\n", c.what, qPrintable(relay.kinds()));
    }
    // The day's log is kept open from one line to the next: a line written
    // elsewhere lets the share's go, so that the mount can be taken down.
    g_strPath[4] = local + "/LOG/";
    LIB_WriteLogFile(QStringLiteral("测试"), QStringLiteral("完"));
    text::setProgramFolder(QString());
    QProcess::execute(fusermount, {"-u", mount});
    ::kill(fuse, SIGTERM);
    ::kill(sftp, SIGTERM);
    ::waitpid(fuse, nullptr, 0);
    ::waitpid(sftp, nullptr, 0);
    return 0;
}
