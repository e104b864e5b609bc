#include "tests/support/SilentPrintServer.h"

#if defined(CONSIGN_WITH_CUPS)
#include <cups/cups.h>
#endif

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

SilentPrintServer::SilentPrintServer()
    : dir_(socketFolder(QStringLiteral("silent"), QStringLiteral("print.sock"), &why_)) {
    if (!dir_) return;
    path_ = dir_->path() + QStringLiteral("/print.sock");
    const QByteArray name = QFile::encodeName(path_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A backlog far above the connections a test makes: each is taken.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 256) != 0)
        why_ = QStringLiteral("the print server's socket: ") + QString::fromLocal8Bit(std::strerror(errno));
}

SilentPrintServer::~SilentPrintServer() {
    stop_ = true;
    if (relay_.joinable()) relay_.join();
#if defined(CONSIGN_WITH_CUPS)
    if (tookOver_) cupsSetServer(before_.constData());
#endif
    if (fd_ >= 0) ::close(fd_);
}

bool SilentPrintServer::takeOver() {
#if defined(CONSIGN_WITH_CUPS)
    if (!tookOver_) {
        before_ = cupsServer();
        if (!before_.startsWith('/')) before_ += ':' + QByteArray::number(ippPort());
    }
    cupsSetServer(path_.toLocal8Bit().constData());
    tookOver_ = true;
    return true;
#else
    return false;
#endif
}

bool SilentPrintServer::asked() const {
    pollfd waiting{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&waiting, 1, 0) > 0;
}

void SilentPrintServer::passOn(const QString& server, int connections, int latencyMs) {
    Rule rule;
    rule.latencyMs = latencyMs;
    start(server, connections, rule);
}

std::vector<std::chrono::steady_clock::time_point> SilentPrintServer::connectionsAt() const {
    const std::lock_guard<std::mutex> lock(madeLock_);
    return made_;
}

void SilentPrintServer::passOn(const QString& server, int operation, qint64 bytes, Catch what) {
    start(server, std::numeric_limits<int>::max(), Rule{operation, bytes, what});
}

void SilentPrintServer::start(const QString& server, int connections, const Rule& rule) {
    stop_ = true;
    if (relay_.joinable()) relay_.join();
    stop_ = false;
    caught_ = false;
    released_ = false;
    relay_ = std::thread(
        [this, server = server.toLocal8Bit(), connections, rule] { relay(server, connections, rule); });
}

namespace {

// A connection to the local socket `path` (-1 when none).
int connectTo(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int to, const char* data, qsizetype n) {
    for (qsizetype sent = 0; sent < n;) {
        const ssize_t w = ::send(to, data + sent, size_t(n - sent), MSG_NOSIGNAL);
        if (w <= 0) return false;
        sent += w;
    }
    return true;
}

bool sendAll(int to, const QByteArray& data) {
    return sendAll(to, data.constData(), data.size());
}

// Holds the relay's one thread `latencyMs` before bytes that came go on: the
// pieces of all its connections go in turn, as over one slow line.
void delay(ssize_t n, int latencyMs) {
    if (n > 0 && latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
}

// Passes what `from` sent on to `to`, `latencyMs` later; false once either
// side closed.
bool forward(int from, int to, int latencyMs) {
    char buffer[1 << 16];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    delay(n, latencyMs);
    return n > 0 && sendAll(to, buffer, n);
}

// The head of the HTTP request that `data` starts with: where its body
// starts, whether the body comes in chunks, and the IPP operation the body
// starts with (-1 while not all of that is there).
struct RequestHead {
    int operation = -1;
    qsizetype body = 0;
    bool chunked = false;
    qsizetype length = -1; // the body's length when given
};

RequestHead headOf(const QByteArray& data) {
    RequestHead head;
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) return head;
    const QByteArray fields = data.left(end).toLower();
    head.chunked = fields.contains("transfer-encoding: chunked");
    const qsizetype length = fields.indexOf("content-length:");
    if (length >= 0)
        head.length =
            fields.mid(length + 15, fields.indexOf("\r\n", length) - length - 15).trimmed().toLongLong();
    head.body = end + 4;
    qsizetype ipp = head.body;
    if (head.chunked) {
        const qsizetype line = data.indexOf("\r\n", ipp);
        if (line < 0) return head;
        ipp = line + 2;
    }
    if (data.size() >= ipp + 4) head.operation = (uchar(data[ipp + 2]) << 8) | uchar(data[ipp + 3]);
    return head;
}

// A client and its server, and where the conversation stands.
struct Pair {
    int client = -1, server = -1;
    enum class Phase { Passing, Deciding, Caught } phase = Phase::Passing;
    QByteArray pending; // the start of a request whose operation is not known yet
    RequestHead head;   // the caught request's
    qint64 passed = 0;  // the bytes of the caught request passed on
    QByteArray stash;   // the caught request's bytes held
    QByteArray tail;    // the caught request's last bytes passed on
    bool holdClient = false, holdServer = false, swallow = false;
    // The client gone, its held request passed on late (at lateAt): the
    // server's answer dropped.
    bool late = false;
    // A held request let go: when its client is gone by then, it goes on
    // all the same and the server's answer is dropped.
    bool letGo = false;
    std::chrono::steady_clock::time_point lateAt;
};

// What the caught request's next bytes `data` become; true once the request
// is caught.
bool caughtData(Pair& p, const QByteArray& data, const SilentPrintServer::Rule& rule) {
    using Catch = SilentPrintServer::Catch;
    if (p.swallow) return true;
    if (p.holdClient) {
        p.stash += data;
        return true;
    }
    const qint64 part =
        rule.what == Catch::HoldAnswer ? data.size() : qMin<qint64>(data.size(), rule.bytes - p.passed);
    sendAll(p.server, data.left(part));
    p.passed += part;
    if (rule.what == Catch::HoldAnswer) {
        p.tail = (p.tail + data).right(7);
        return p.head.chunked ? p.tail == "\r\n0\r\n\r\n"
                              : p.passed >= p.head.body + qMax<qsizetype>(0, p.head.length);
    }
    if (p.passed < rule.bytes) return false;
    p.swallow = rule.what == Catch::Swallow;
    p.holdClient = rule.what == Catch::HoldRequest || rule.what == Catch::HoldTillClosed;
    if (p.holdClient) p.stash = data.mid(part);
    return true;
}

// What a client sent on pair `p`: a request's start held until its operation
// is known; the first request for the rule's operation caught (`caught`
// once it is). False once the pair closed.
bool fromClient(Pair& p, QByteArray data, const SilentPrintServer::Rule& rule, bool& caughtOne,
                std::atomic<bool>& caught) {
    if (p.phase == Pair::Phase::Passing && data.startsWith("POST ")) {
        p.phase = Pair::Phase::Deciding;
        p.pending.clear();
    }
    if (p.phase == Pair::Phase::Deciding) {
        p.pending += data;
        data.clear();
        const RequestHead head = headOf(p.pending);
        if (head.operation >= 0) {
            data.swap(p.pending);
            p.phase = Pair::Phase::Passing;
            if (!caughtOne && head.operation == rule.operation) {
                caughtOne = true;
                p.phase = Pair::Phase::Caught;
                p.head = head;
                p.holdServer = rule.what == SilentPrintServer::Catch::HoldAnswer;
            }
        }
    }
    if (p.phase != Pair::Phase::Caught) return sendAll(p.server, data);
    if (caughtData(p, data, rule)) caught = true;
    return true;
}

} // namespace

// Every passed connection in this one thread: a client and its server.
void SilentPrintServer::relay(const QByteArray& server, int connections, const Rule& rule) {
    std::vector<Pair> pairs;
    bool caughtOne = false, released = false;
    char buffer[1 << 16];
    while (!stop_) {
        if (!released && released_) {
            released = true;
            for (Pair& p : pairs) {
                if (p.holdClient) sendAll(p.server, p.stash);
                p.letGo = p.holdClient;
                p.stash.clear();
                p.holdClient = p.holdServer = false;
                if (!p.swallow) p.phase = Pair::Phase::Passing;
            }
        }
        for (Pair& p : pairs)
            if (p.late && !p.stash.isEmpty() && std::chrono::steady_clock::now() >= p.lateAt) {
                sendAll(p.server, p.stash);
                p.stash.clear();
            }
        std::vector<pollfd> watched;
        if (connections > 0) watched.push_back({fd_, POLLIN, 0});
        for (const Pair& p : pairs) {
            watched.push_back({p.late ? -1 : p.client, short(p.holdClient ? 0 : POLLIN), 0});
            watched.push_back({p.server, short(p.holdServer ? 0 : POLLIN), 0});
        }
        if (::poll(watched.data(), watched.size(), 50) <= 0) continue;
        const size_t watchedPairs = pairs.size();
        size_t i = 0;
        if (connections > 0 && watched[i++].revents) {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            --connections;
            const int to = client >= 0 ? connectTo(server) : -1;
            if (to >= 0) {
                pairs.emplace_back();
                pairs.back().client = client;
                pairs.back().server = to;
                const std::lock_guard<std::mutex> lock(madeLock_);
                made_.push_back(std::chrono::steady_clock::now());
            } else if (client >= 0) {
                ::close(client);
            }
        }
        for (size_t k = 0; k < watchedPairs; ++k, i += 2) {
            Pair& p = pairs[k];
            bool open = true;
            if (watched[i].revents) {
                const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
                delay(n, rule.latencyMs);
                if (n <= 0 && p.holdClient && rule.what == Catch::HoldTillClosed) {
                    // The program gave its request up: it reaches the server a second later.
                    p.holdClient = false;
                    p.late = true;
                    p.lateAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                } else if (n <= 0 && p.holdClient) {
                    // The program gave up on its request held: it goes on once let go.
                    p.late = true;
                    p.lateAt = std::chrono::steady_clock::time_point::max();
                } else if (n <= 0 && p.letGo) {
                    // The program gave up on the request let go: it goes on all the same.
                    p.late = true;
                    p.lateAt = std::chrono::steady_clock::now();
                } else {
                    open = n > 0 && fromClient(p, QByteArray(buffer, n), rule, caughtOne, caught_);
                }
            }
            if (open && watched[i + 1].revents) {
                if (p.swallow || p.late) {
                    open = ::recv(p.server, buffer, sizeof buffer, 0) > 0;
                } else {
                    open = forward(p.server, p.client, rule.latencyMs);
                }
            }
            if (open) continue;
            ::close(p.client);
            ::close(p.server);
            p.client = -1;
        }
        std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
    }
    for (const Pair& p : pairs) {
        ::close(p.client);
        ::close(p.server);
    }
}

} // namespace testsupport
