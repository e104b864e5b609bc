#pragma once
// A delaying relay between a benchmark's client and the database server: it
// listens on a loopback TCP port, connects each client to the server's socket
// and holds every chunk of bytes for half the added round-trip time in each
// direction, as a desk in another room would see the server.
//
//   benchstats::DelayProxy proxy("/path/to/socket/dir", 5432, 500); // +0.5 ms per round trip
//   conninfo: "host=127.0.0.1 port=" + proxy.port() ...
//
// or, in front of the server a connection string names:
//   QString dsn = db.conninfo();
//   auto proxy = benchstats::DelayProxy::infront(&dsn, 20000);     // dsn now through it
//
// With a rate (bytes a second, 0: none) it is also a line limited by its
// bandwidth: each way's bytes go one packet after another, each as the line
// has carried the ones before it, then the added time's half; it counts the
// bytes of each way (bytesUp, bytesDown):
//   auto line = benchstats::DelayProxy::infront(&dsn, 30000, 125000); // +30 ms, 1 Mbit/s
//
// Started by the constructor, stopped by the destructor.

#include <QByteArray>
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace benchstats {

class DelayProxy {
public:
    DelayProxy(const QString& socketDir, int serverPort, int addedMicros, qint64 bytesPerSecond = 0)
        : target_(socketDir + QStringLiteral("/.s.PGSQL.") + QString::number(serverPort)),
          half_(addedMicros / 2), rate_(bytesPerSecond) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~DelayProxy() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& t : pumps_)
            t.join();
    }
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int port() const { return port_; }
    // Bytes the clients sent and the server's, since the start or the reset.
    qint64 bytesUp() const { return up_.bytes; }
    qint64 bytesDown() const { return down_.bytes; }
    void resetBytes() { up_.bytes = down_.bytes = 0; }
    qint64 rate() const { return rate_; }

    // A relay in front of the server of `*conninfo` (host='<socket dir>'
    // port='<n>' user='<u>' dbname=<d>), which then names the relay.
    static std::unique_ptr<DelayProxy> infront(QString* conninfo, int addedMicros, qint64 bytesPerSecond = 0) {
        const QRegularExpression field(QStringLiteral("(\\w+)='?([^'\\s]*)'?"));
        QMap<QString, QString> kv;
        for (auto it = field.globalMatch(*conninfo); it.hasNext();) {
            const auto m = it.next();
            kv[m.captured(1)] = m.captured(2);
        }
        auto proxy = std::make_unique<DelayProxy>(
            kv.value(QStringLiteral("host")),
            kv.value(QStringLiteral("port"), QStringLiteral("5432")).toInt(), addedMicros, bytesPerSecond);
        *conninfo = QStringLiteral("host=127.0.0.1 port=%1 user=%2 dbname=%3")
                        .arg(proxy->port())
                        .arg(kv.value(QStringLiteral("user")), kv.value(QStringLiteral("dbname")));
        return proxy;
    }

private:
    using Clock = std::chrono::steady_clock;

    void acceptLoop() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) continue;
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un u{};
            u.sun_family = AF_UNIX;
            const QByteArray path = target_.toLocal8Bit();
            std::strncpy(u.sun_path, path.constData(), sizeof u.sun_path - 1);
            if (::connect(server, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            pumps_.emplace_back([this, client, server] { pump(client, server, up_); });
            pumps_.emplace_back([this, client, server] { pump(server, client, down_); });
        }
    }

    // Moves bytes from `from` to `to`, each chunk no sooner than half the
    // added time after it arrived; a writer thread keeps later chunks moving.
    // The writer sleeps while nothing is due and spins only the last stretch
    // before a chunk's time, so the relay takes no processor time from the
    // client it delays (a network would not).
    // One way of the line, shared by the connections: when it has carried
    // what it was given (its bytes as a rated line carries them).
    struct Way {
        std::mutex m;
        Clock::time_point freeAt;
        std::atomic<qint64> bytes{0};
    };

    // The times `n` bytes that came now leave the way: one per packet.
    void schedule(Way& way, qsizetype n, std::deque<std::pair<Clock::time_point, QByteArray>>& queue,
                  const char* data) {
        const auto now = Clock::now();
        if (rate_ <= 0) {
            queue.emplace_back(now + std::chrono::microseconds(half_), QByteArray(data, n));
            return;
        }
        constexpr qsizetype kPacket = 1448;
        std::lock_guard<std::mutex> lock(way.m);
        for (qsizetype at = 0; at < n; at += kPacket) {
            const qsizetype piece = std::min(kPacket, n - at);
            way.freeAt = std::max(way.freeAt, now) + std::chrono::microseconds(piece * 1000000 / rate_);
            queue.emplace_back(way.freeAt + std::chrono::microseconds(half_), QByteArray(data + at, piece));
        }
    }

    void pump(int from, int to, Way& way) {
        std::deque<std::pair<Clock::time_point, QByteArray>> queue;
        std::mutex m;
        std::condition_variable arrived;
        bool done = false;
        std::thread writer([&] {
            // Wake-ups as asked, not up to 50 µs late (the default slack).
            ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
            for (;;) {
                std::pair<Clock::time_point, QByteArray> next;
                {
                    std::unique_lock<std::mutex> lock(m);
                    arrived.wait(lock, [&] { return done || !queue.empty(); });
                    if (queue.empty()) break;
                    next = std::move(queue.front());
                    queue.pop_front();
                }
                const auto spinFrom = next.first - std::chrono::microseconds(100);
                if (Clock::now() < spinFrom) std::this_thread::sleep_until(spinFrom);
                while (Clock::now() < next.first) {
                }
                qsizetype at = 0;
                while (at < next.second.size()) {
                    const ssize_t n =
                        ::send(to, next.second.constData() + at, next.second.size() - at, MSG_NOSIGNAL);
                    if (n <= 0) return;
                    at += n;
                }
            }
        });
        char buf[65536];
        while (!stop_) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n <= 0) break;
            way.bytes += n;
            {
                std::lock_guard<std::mutex> lock(m);
                schedule(way, n, queue, buf);
            }
            arrived.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        arrived.notify_one();
        writer.join();
        ::shutdown(to, SHUT_WR);
    }

    QString target_;
    int half_;
    qint64 rate_;
    Way up_, down_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> pumps_;
};

} // namespace benchstats
