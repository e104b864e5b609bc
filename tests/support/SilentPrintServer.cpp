#include "tests/support/SilentPrintServer.h"

#if defined(CONSIGN_WITH_CUPS)
#include <cups/cups.h>
#endif

#include <cerrno>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

SilentPrintServer::SilentPrintServer() {
    path_ = dir_.path() + QStringLiteral("/print.sock");
    const QByteArray name = path_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!dir_.isValid() || size_t(name.size()) >= sizeof address.sun_path) {
        why_ = QStringLiteral("no folder for the print server's socket");
        return;
    }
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
    stop_ = true;
    if (relay_.joinable()) relay_.join();
    stop_ = false;
    relay_ = std::thread([this, server = server.toLocal8Bit(), connections, latencyMs] {
        relay(server, connections, latencyMs);
    });
}

std::vector<std::chrono::steady_clock::time_point> SilentPrintServer::connectionsAt() const {
    const std::lock_guard<std::mutex> lock(madeLock_);
    return made_;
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

// Passes what `from` sent on to `to`, `latencyMs` later (the relay's one
// thread waits meanwhile: the pieces of all its connections go in turn, as
// over one slow line); false once either side closed.
bool forward(int from, int to, int latencyMs) {
    char buffer[1 << 16];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n > 0 && latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
    for (ssize_t sent = 0; n > 0 && sent < n;) {
        const ssize_t w = ::send(to, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
        if (w <= 0) return false;
        sent += w;
    }
    return n > 0;
}

} // namespace

// Every passed connection in this one thread: a client and its server.
void SilentPrintServer::relay(const QByteArray& server, int connections, int latencyMs) {
    struct Pair {
        int client, server;
    };
    std::vector<Pair> pairs;
    while (!stop_) {
        std::vector<pollfd> watched;
        if (connections > 0) watched.push_back({fd_, POLLIN, 0});
        for (const Pair& p : pairs) {
            watched.push_back({p.client, POLLIN, 0});
            watched.push_back({p.server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), 50) <= 0) continue;
        const size_t watchedPairs = pairs.size();
        size_t i = 0;
        if (connections > 0 && watched[i++].revents) {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            --connections;
            const int to = client >= 0 ? connectTo(server) : -1;
            if (to >= 0) {
                pairs.push_back({client, to});
                const std::lock_guard<std::mutex> lock(madeLock_);
                made_.push_back(std::chrono::steady_clock::now());
            } else if (client >= 0)
                ::close(client);
        }
        for (size_t k = 0; k < watchedPairs; ++k, i += 2) {
            const bool open =
                (!watched[i].revents || forward(pairs[k].client, pairs[k].server, latencyMs)) &&
                (!watched[i + 1].revents || forward(pairs[k].server, pairs[k].client, latencyMs));
            if (open) continue;
            ::close(pairs[k].client);
            ::close(pairs[k].server);
            pairs[k].client = -1;
        }
        std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
    }
    for (const Pair& p : pairs) {
        ::close(p.client);
        ::close(p.server);
    }
}

} // namespace testsupport
