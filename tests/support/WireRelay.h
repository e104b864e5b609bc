#pragma once
// A relay between a test's clients and the database server: a TCP listener on
// loopback, each client connected to the server's local socket. It counts the
// round trips the server sees (the turns of each conversation: client bytes
// that follow server bytes, or open it), and it can go silent as a network
// that drops every packet: nothing is forwarded either way and new
// connections are taken but never answered, until it speaks again (what
// waited is then passed on).
//
//   testsupport::WireRelay relay;                     // the test database's server
//   auto db = oradb::Database::open(relay.conninfo(), QString());
//   relay.reset(); ... ; EXPECT_EQ(relay.turns(), db->RoundTrips());
//   relay.silence(true); ... relay.silence(false);
//   relay.cutWhenClientSends("SET DateStyle");      // a network that drops there
//   relay.whenClientSends("B599999", [&] { ... });   // while its answer is to come
//
//   testsupport::WireRelay local(testsupport::WireRelay::Listen::LocalSocket);
//   local.stopServerImmediately();                  // as `pg_ctl stop -m immediate` ends its sessions
//   relay.addLatency(60);                            // a line 60 ms a round trip away
//   relay.trickle(2048, 20);                         // the server's bytes, 2 KB each 20 ms
//   relay.limitRate(125000);                         // a line of 1 Mbit/s each way
//   relay.bytesUp(); relay.bytesDown();              // what went each way since the reset
//   relay.bytesPassedDown();                         // the server's bytes passed on to the clients
//
// Latency, trickle and rate hold the bytes in the relay (which goes on
// reading both sides): what a client sends reaches the server half the
// latency later, and what the server sends reaches the client half the
// latency later, at most `bytes` every `everyMs` when trickled; over a line
// of a limited rate each way's bytes go one packet after another, each as
// the line has carried the ones before it. A turn is counted as the client's
// bytes reach the relay.

#include "tests/support/Loopback.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QByteArray>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class WireRelay {
public:
    // Where the clients reach the relay: a TCP port on loopback, or a local
    // socket of its own (as a desk beside its server reaches it: the client
    // library then meets a server's end as it meets it there).
    enum class Listen { Tcp, LocalSocket };
    explicit WireRelay(Listen on = Listen::Tcp) {
        const QRegularExpression field(QStringLiteral("(\\w+)='?([^'\\s]*)'?"));
        for (auto it = field.globalMatch(TestDatabase::instance().conninfo()); it.hasNext();) {
            const auto m = it.next();
            kv_[m.captured(1)] = m.captured(2);
        }
        target_ = kv_.value(QStringLiteral("host")) + QStringLiteral("/.s.PGSQL.") +
                  kv_.value(QStringLiteral("port"), QStringLiteral("5432"));
        if (on == Listen::LocalSocket ? !listenLocally() : !listenOnLoopback()) return;
        thread_ = std::thread([this] { serve(); });
    }
    ~WireRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listen_);
    }
    WireRelay(const WireRelay&) = delete;
    WireRelay& operator=(const WireRelay&) = delete;

    // A connection string to the test database through the relay.
    QString conninfo() const {
        return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
            .arg(local_ ? folder_.path() : QStringLiteral("127.0.0.1"))
            .arg(port_)
            .arg(kv_.value(QStringLiteral("user")), kv_.value(QStringLiteral("dbname")));
    }
    // Turns since the last reset, once the answers of the last one came.
    long turns() const { return turns_; }
    // Bytes the clients sent, and the server's bytes, since the last reset.
    qint64 bytesUp() const { return up_; }
    qint64 bytesDown() const { return down_; }
    // The server's bytes the relay has passed on to the clients (not reset):
    // sent, so a client's socket has them.
    qint64 bytesPassedDown() const { return passedDown_; }
    void reset() {
        turns_ = 0;
        up_ = down_ = 0;
    }
    // Drops the flow (true) or lets it through again (false).
    void silence(bool on) { silent_ = on; }
    // The next time a client sends bytes holding `part`, its connection is
    // closed on both sides instead (nothing of it reaches the server), as a
    // network that drops right then. Fires once.
    void cutWhenClientSends(const QByteArray& part) {
        const std::lock_guard<std::mutex> lock(cutLock_);
        cutAt_ = part;
    }
    // Whether the cut has been made.
    bool cut() const { return cutMade_; }
    // The next time a client sends bytes holding `part`, `act` runs on the
    // relay's thread before they go on: something that happens while the
    // server's answer is still to come. Fires once.
    void whenClientSends(const QByteArray& part, std::function<void()> act) {
        const std::lock_guard<std::mutex> lock(cutLock_);
        whenPart_ = part;
        whenAct_ = std::move(act);
    }
    // Every conversation ends as the server's immediate stop (or a crash)
    // ends it: its server session is gone (what it held open undone), and
    // the client is sent the server's last warning, then the end of the
    // connection. New connections are relayed as before (the server is back
    // at once). Returns once it is done.
    void stopServerImmediately() {
        if (!thread_.joinable()) return;
        stopAll_ = true;
        const auto ceiling = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
        while (stopAll_ && std::chrono::steady_clock::now() < ceiling)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Each round trip `ms` longer (half each way), from the next bytes on.
    void addLatency(int ms) { halfLatencyMs_ = ms / 2; }
    // The server's bytes passed on at most `bytes` every `everyMs` (0 bytes:
    // as they come, and those still held for the trickle at once), as over
    // a slow line.
    void trickle(int bytes, int everyMs) {
        trickleEveryMs_ = everyMs;
        trickleBytes_ = bytes;
        if (bytes <= 0) untrickle_ = true;
    }
    // A line that carries `bytesPerSecond` each way (0: as fast as the
    // bytes come), from the next bytes on.
    void limitRate(int bytesPerSecond) { rate_ = bytesPerSecond; }

private:
    using Clock = std::chrono::steady_clock;
    // Bytes held for one side until their time.
    struct Held {
        Clock::time_point due;
        QByteArray bytes;
    };
    struct Pair {
        int client = -1, server = -1;
        bool serverSpoke = true;
        std::deque<Held> toServer, toClient;
    };

    // Every conversation in one thread: a turn starts when a client speaks
    // after its server did.
    void serve() {
        std::vector<Pair> pairs;
        char buf[1 << 16];
        while (!stop_) {
            std::vector<pollfd> p{{listen_, POLLIN, 0}};
            if (!silent_)
                for (const Pair& c : pairs) {
                    p.push_back({c.client, POLLIN, 0});
                    p.push_back({c.server, POLLIN, 0});
                }
            if (stopAll_) {
                for (const Pair& c : pairs)
                    endAsServerStops(c);
                pairs.clear();
                stopAll_ = false;
            }
            const int ready = ::poll(p.data(), p.size(), pollMs(pairs));
            if (ready > 0 && p[0].revents) pairs.push_back(accepted());
            for (size_t i = 0; ready > 0 && i + 1 < p.size() && !silent_; i += 2) {
                Pair& c = pairs[i / 2];
                bool closed = false;
                if (p[i + 2].revents) {
                    const ssize_t n = ::recv(c.server, buf, sizeof buf, 0);
                    closed = n <= 0;
                    if (!closed) {
                        down_ += n;
                        fromServer(c, QByteArray(buf, n));
                    }
                    c.serverSpoke = true;
                }
                if (!closed && p[i + 1].revents) {
                    const ssize_t n = ::recv(c.client, buf, sizeof buf, 0);
                    if (n > 0 && c.serverSpoke) ++turns_;
                    c.serverSpoke = false;
                    closed = n <= 0 || cutsHere(buf, n);
                    if (!closed) {
                        up_ += n;
                        carry(c.toServer, QByteArray(buf, n), lineUpFree_);
                    }
                }
                if (closed) close(c);
            }
            if (untrickle_.exchange(false))
                for (Pair& c : pairs)
                    for (Held& h : c.toClient)
                        h.due = std::min(h.due, Clock::now() + halfLatency());
            for (Pair& c : pairs)
                if (!silent_ && c.client >= 0 &&
                    !(sendDue(c.toServer, c.server) && sendDue(c.toClient, c.client, &passedDown_)))
                    close(c);
            std::erase_if(pairs, [](const Pair& c) { return c.client < 0; });
        }
        for (Pair& c : pairs)
            close(c);
    }
    std::chrono::milliseconds halfLatency() const { return std::chrono::milliseconds(int(halfLatencyMs_)); }
    // The server's bytes, held for half the latency, and cut into the
    // trickle's pieces each due its interval after the one before.
    void fromServer(Pair& c, const QByteArray& bytes) {
        if (trickleBytes_ <= 0) {
            carry(c.toClient, bytes, lineDownFree_);
            return;
        }
        const int piece = int(trickleBytes_);
        Clock::time_point due = Clock::now() + halfLatency();
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            if (trickleBytes_ > 0 && !c.toClient.empty())
                due = std::max(due, c.toClient.back().due + std::chrono::milliseconds(int(trickleEveryMs_)));
            c.toClient.push_back({due, bytes.mid(at, piece)});
        }
    }
    // Bytes that reached the relay now, held for their way: over a line of
    // a limited rate cut into packets, each carried once the line carried
    // the ones before it (`freeAt`, of the line's way), then half the latency.
    void carry(std::deque<Held>& held, const QByteArray& bytes, Clock::time_point& freeAt) const {
        const qint64 rate = rate_;
        if (rate <= 0) {
            held.push_back({Clock::now() + halfLatency(), bytes});
            return;
        }
        constexpr qsizetype kPacket = 1448;
        for (qsizetype at = 0; at < bytes.size(); at += kPacket) {
            const QByteArray piece = bytes.mid(at, kPacket);
            freeAt = std::max(freeAt, Clock::now()) + std::chrono::microseconds(piece.size() * 1000000 / rate);
            held.push_back({freeAt + halfLatency(), piece});
        }
    }
    // Sends what is due of `held` to `fd`, counted in `sent`; false when it
    // is closed.
    static bool sendDue(std::deque<Held>& held, int fd, std::atomic<qint64>* sent = nullptr) {
        while (!held.empty() && held.front().due <= Clock::now()) {
            if (!sendAll(fd, held.front().bytes.constData(), held.front().bytes.size())) return false;
            if (sent) *sent += held.front().bytes.size();
            held.pop_front();
        }
        return true;
    }
    // Until the next bytes held are due (at most 50 ms).
    static int pollMs(const std::vector<Pair>& pairs) {
        auto next = Clock::now() + std::chrono::milliseconds(50);
        for (const Pair& c : pairs)
            for (const std::deque<Held>* held : {&c.toServer, &c.toClient})
                if (!held->empty()) next = std::min(next, held->front().due);
        return int(std::max<qint64>(0, std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
    }
    static void close(Pair& c) {
        ::close(c.client);
        ::close(c.server);
        c.client = c.server = -1;
    }
    bool listenOnLoopback() {
        listen_ = testsupport::listenOnLoopback(&port_);
        return listen_ >= 0;
    }
    bool listenLocally() {
        local_ = true;
        port_ = 5432;
        listen_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un u{};
        u.sun_family = AF_UNIX;
        const QByteArray path = (folder_.path() + QStringLiteral("/.s.PGSQL.%1").arg(port_)).toLocal8Bit();
        if (!folder_.isValid() || path.size() >= qsizetype(sizeof u.sun_path)) return false;
        std::strncpy(u.sun_path, path.constData(), sizeof u.sun_path - 1);
        return ::bind(listen_, reinterpret_cast<sockaddr*>(&u), sizeof u) == 0 && ::listen(listen_, 16) == 0;
    }
    // The server's side closed, then the client's after the warning a
    // server process sends as an immediate stop ends it.
    static void endAsServerStops(const Pair& c) {
        ::close(c.server);
        QByteArray fields("SWARNING");
        for (const char* f :
             {"VWARNING", "C57P01", "Mterminating connection due to immediate shutdown command", ""})
            fields.append('\0').append(f);
        fields.append('\0');
        const quint32 size = htonl(quint32(fields.size() + 4));
        const QByteArray notice =
            QByteArray("N") + QByteArray(reinterpret_cast<const char*>(&size), 4) + fields;
        sendAll(c.client, notice.constData(), notice.size());
        ::shutdown(c.client, SHUT_RDWR);
        ::close(c.client);
    }
    Pair accepted() {
        Pair c;
        c.client = ::accept(listen_, nullptr, nullptr);
        const int one = 1;
        ::setsockopt(c.client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        c.server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un u{};
        u.sun_family = AF_UNIX;
        const QByteArray path = target_.toLocal8Bit();
        std::strncpy(u.sun_path, path.constData(), sizeof u.sun_path - 1);
        if (::connect(c.server, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
            ::close(c.client);
            ::close(c.server);
            c.client = c.server = -1;
        }
        return c;
    }
    bool cutsHere(const char* data, ssize_t n) {
        std::function<void()> act;
        {
            const std::lock_guard<std::mutex> lock(cutLock_);
            if (!whenPart_.isEmpty() && QByteArray::fromRawData(data, n).indexOf(whenPart_) >= 0) {
                whenPart_.clear();
                act = std::exchange(whenAct_, {});
            }
        }
        if (act) act();
        const std::lock_guard<std::mutex> lock(cutLock_);
        if (cutAt_.isEmpty() || QByteArray::fromRawData(data, n).indexOf(cutAt_) < 0) return false;
        cutAt_.clear();
        cutMade_ = true;
        return true;
    }
    static bool sendAll(int fd, const char* data, ssize_t n) {
        for (ssize_t at = 0; at < n;) {
            const ssize_t k = ::send(fd, data + at, size_t(n - at), MSG_NOSIGNAL);
            if (k <= 0) return false;
            at += k;
        }
        return true;
    }

    QMap<QString, QString> kv_;
    QString target_;
    QTemporaryDir folder_; // of the local socket
    bool local_ = false;
    std::atomic<bool> stopAll_{false};
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<long> turns_{0};
    std::mutex cutLock_;
    QByteArray cutAt_;
    QByteArray whenPart_;
    std::function<void()> whenAct_;
    std::atomic<bool> cutMade_{false};
    std::atomic<int> halfLatencyMs_{0};
    std::atomic<int> trickleBytes_{0}, trickleEveryMs_{0};
    std::atomic<bool> untrickle_{false};
    std::atomic<int> rate_{0};
    std::atomic<qint64> up_{0}, down_{0}, passedDown_{0};
    Clock::time_point lineUpFree_, lineDownFree_; // of the serving thread
    std::thread thread_;
};

} // namespace testsupport
