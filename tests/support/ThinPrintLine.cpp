/*
 * Runs the relay on one background thread started by the constructor: a poll loop accepts TCP
 * connections on loopback and pairs each with a new Unix-socket connection to the print server.
 * Bytes from the program are cut into packets, and each packet is stamped with the moment the
 * bottleneck would finish carrying it plus half the latency. Bytes from the server get only the
 * half latency. passDue writes out whatever has come due, and pollMs sizes each poll to the
 * earliest held piece. The destructor sets stop_, joins the thread and restores the print system's
 * server if takeOver changed it.
 */
#include "tests/support/ThinPrintLine.h"

#if defined(CONSIGN_WITH_CUPS)
#include <cups/cups.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

namespace {

using LineClock = std::chrono::steady_clock;

// Bytes held until their time.
struct Piece {
    LineClock::time_point due;
    QByteArray bytes;
};

// One connection through the line.
struct Conversation {
    // client is the accepted TCP socket and server the Unix socket to the print server; -1 in
    // client marks a conversation to be erased.
    int client = -1, server = -1;
    std::deque<Piece> up, down;
    qint64 queued = 0;                // bytes up, taken and not passed on yet
    LineClock::time_point lineFree{}; // when the line has carried what it took so far
};

// Program bytes are cut into pieces of this size, so the bottleneck charges its time packet by
// packet.
constexpr qsizetype kPacket = 1448;

// Resumes after partial sends and retries on EINTR; MSG_NOSIGNAL turns a closed peer into an error
// instead of SIGPIPE.
bool sendWhole(int fd, const QByteArray& bytes) {
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t k = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        at += k;
    }
    return true;
}

// Passes on what is due; false when a side is gone.
bool passDue(Conversation& c) {
    const auto now = LineClock::now();
    while (!c.up.empty() && c.up.front().due <= now) {
        // queued shrinks only here, so it counts bytes taken from the program and still held in
        // the bottleneck.
        if (!sendWhole(c.server, c.up.front().bytes)) return false;
        c.queued -= c.up.front().bytes.size();
        c.up.pop_front();
    }
    while (!c.down.empty() && c.down.front().due <= now) {
        if (!sendWhole(c.client, c.down.front().bytes)) return false;
        c.down.pop_front();
    }
    return true;
}

// Until the next piece is due, 20 ms at most.
int pollMs(const std::vector<Conversation>& talks) {
    auto next = LineClock::now() + std::chrono::milliseconds(20);
    for (const Conversation& c : talks)
        for (const std::deque<Piece>* held : {&c.up, &c.down})
            if (!held->empty()) next = std::min(next, held->front().due);
    // Rounds up, so a piece 3.2 ms away gives 4 and poll does not wake just before it is due; an
    // overdue piece gives 0.
    return int(
        std::max<qint64>(0, std::chrono::ceil<std::chrono::milliseconds>(next - LineClock::now()).count()));
}

void endConversation(Conversation& c) {
    ::close(c.client);
    ::close(c.server);
    c.client = c.server = -1;
}

} // namespace

// Binds loopback port 0 so the kernel picks the port, which getsockname reads back. On failure
// why_ gets the errno text and no thread starts.
ThinPrintLine::ThinPrintLine(const QString& serverSocket, Shape shape)
    : server_(serverSocket.toLocal8Bit()), shape_(shape) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The relay's own socket takes in little: the bytes the bottleneck
    // cannot take wait in the program's socket.
    const int small = 4096;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_ < 0 || ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small) != 0 ||
        ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        why_ = QStringLiteral("the line's socket: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

ThinPrintLine::~ThinPrintLine() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
#if defined(CONSIGN_WITH_CUPS)
    if (tookOver_) cupsSetServer(before_.constData());
#endif
    if (listen_ >= 0) ::close(listen_);
}

bool ThinPrintLine::takeOver() {
#if defined(CONSIGN_WITH_CUPS)
    if (!tookOver_) {
        // Only the first call saves the setting, so later calls still restore the one from before.
        // A host gets its port appended; a value starting with '/' is a socket path and stays as
        // it is.
        before_ = cupsServer();
        if (!before_.startsWith('/')) before_ += ':' + QByteArray::number(ippPort());
    }
    cupsSetServer(name().toLatin1().constData());
    tookOver_ = true;
    return true;
#else
    return false;
#endif
}

QString ThinPrintLine::name() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

void ThinPrintLine::serve() {
    // E.g. 32000 bytes a second with a 2.0 s queue holds 64000 bytes; a queue of 0 still holds one
    // 1448-byte packet.
    const qint64 capacity = std::max<qint64>(kPacket, qint64(shape_.bytesPerSecond * shape_.queueSeconds));
    const auto half = std::chrono::milliseconds(shape_.latencyMs / 2);
    std::vector<Conversation> talks;
    std::vector<char> buffer(1 << 16);
    while (!stop_) {
        // fds[0] is the listener; conversation i uses fds[2i+1] for its client and fds[2i+2] for
        // its server.
        std::vector<pollfd> fds{{listen_, POLLIN, 0}};
        for (const Conversation& c : talks) {
            // A full bottleneck takes nothing more from the program.
            fds.push_back({c.client, short(c.queued < capacity ? POLLIN : 0), 0});
            fds.push_back({c.server, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), pollMs(talks)) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            Conversation c;
            c.client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            c.server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un u{};
            u.sun_family = AF_UNIX;
            std::strncpy(u.sun_path, server_.constData(), sizeof u.sun_path - 1);
            if (c.client >= 0 && ::connect(c.server, reinterpret_cast<const sockaddr*>(&u), sizeof u) == 0)
                talks.push_back(c);
            else
                endConversation(c);
        }
        const auto now = LineClock::now();
        // A conversation taken just now has nothing to read yet.
        for (size_t i = 0; i < talks.size(); ++i) {
            Conversation& c = talks[i];
            // A conversation accepted after this poll has no fds entries, so it reads as no
            // events.
            const short fromClient = i * 2 + 1 < fds.size() ? fds[i * 2 + 1].revents : 0;
            const short fromServer = i * 2 + 2 < fds.size() ? fds[i * 2 + 2].revents : 0;
            bool gone = false;
            if (fromClient && c.queued < capacity) {
                // Never reads more than the bottleneck has room for, so queued stays within
                // capacity.
                const size_t room = size_t(std::min<qint64>(qint64(buffer.size()), capacity - c.queued));
                const ssize_t n = ::recv(c.client, buffer.data(), room, 0);
                gone = n <= 0;
                for (qsizetype at = 0; n > 0 && at < n; at += kPacket) {
                    const QByteArray piece(buffer.data() + at, std::min<qsizetype>(kPacket, n - at));
                    c.lineFree = std::max(c.lineFree, now);
                    if (shape_.bytesPerSecond > 0)
                        c.lineFree +=
                            std::chrono::microseconds(piece.size() * 1000000 / shape_.bytesPerSecond);
                    c.up.push_back({c.lineFree + half, piece});
                    c.queued += piece.size();
                    up_ += piece.size();
                }
            } else if (fromClient & (POLLHUP | POLLERR)) {
                gone = true;
            }
            if (!gone && fromServer) {
                const ssize_t n = ::recv(c.server, buffer.data(), buffer.size(), 0);
                gone = n <= 0;
                // Each server read is one piece, neither cut nor rated.
                if (n > 0) c.down.push_back({now + half, QByteArray(buffer.data(), n)});
            }
            // A closed side, a failed read or a failed write ends the whole conversation.
            if (gone || !passDue(c)) endConversation(c);
        }
        std::erase_if(talks, [](const Conversation& c) { return c.client < 0; });
    }
    for (Conversation& c : talks)
        endConversation(c);
}

} // namespace testsupport
