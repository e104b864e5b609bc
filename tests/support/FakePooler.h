#pragma once
// A stand-in for a connection pooler (pgbouncer) on a server's host, for the
// tests of the program's failover through poolers: a TCP listener on loopback
// speaking the server's protocol as such a pooler speaks it while its server
// is down or only reads. It turns a TLS request down, then, by its way:
//  - RefusesLogIn: answers the log-in with the pooler's FATAL error;
//  - RefusesFirstStatement: takes the log-in (with the server's settings it
//    learnt earlier, when the server was a primary) and answers the first
//    statement with that error;
//  - OnlyReads: takes the log-in the same way and answers every statement,
//    the question whether its server is a standby and only reads as a
//    standby's (a former primary, now a standby).
// Its error's words are pgbouncer's ("server login has been failing, ...").
//
//   testsupport::FakePooler pooler(testsupport::FakePooler::Way::RefusesFirstStatement);
//   "host=127.0.0.1,... port=" + pooler.port() + ",...", then pooler.logIns()

#include "tests/support/Loopback.h"

#include <QByteArray>
#include <QtEndian>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

class FakePooler {
public:
    enum class Way { RefusesLogIn, RefusesFirstStatement, OnlyReads };
    explicit FakePooler(Way way, QByteArray words = "server login has been failing, try again later "
                                                    "(server_login_retry)")
        : way_(way), words_(std::move(words)) {
        listen_ = listenOnLoopback(&port_);
        if (listen_ >= 0) thread_ = std::thread([this] { serve(); });
    }
    ~FakePooler() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }
    FakePooler(const FakePooler&) = delete;
    FakePooler& operator=(const FakePooler&) = delete;

    int port() const { return port_; }
    // The log-ins it was asked for, and took.
    int logIns() const { return logIns_; }
    int taken() const { return taken_; }

private:
    // One connection after the other, each until it closes.
    void serve() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            converse(fd);
            ::close(fd);
        }
    }
    void converse(int fd) {
        QByteArray startup;
        for (;;) { // a TLS or GSS request first: refused ('N')
            if (!readExactly(fd, 4, &startup)) return;
            const quint32 size = qFromBigEndian<quint32>(startup.constData());
            if (size < 8 || size > 10000 || !readExactly(fd, int(size) - 4, &startup)) return;
            const quint32 code = qFromBigEndian<quint32>(startup.constData());
            if (code != 80877103 && code != 80877104) break;
            if (::send(fd, "N", 1, MSG_NOSIGNAL) != 1) return;
        }
        ++logIns_;
        if (way_ == Way::RefusesLogIn) return (void)sendAll(fd, fatal());
        ++taken_;
        QByteArray welcome = message('R', QByteArray(4, '\0'));
        for (const char* const* p : {kStandard, kEncoding, kVersion, kDateStyle, kStandby, kReadOnly})
            welcome += message('S', QByteArray(p[0]) + '\0' + p[1] + '\0');
        welcome += message('K', QByteArray(8, '\1')) + ready();
        if (!sendAll(fd, welcome)) return;
        QByteArray head, body;
        while (readExactly(fd, 5, &head)) {
            const quint32 size = qFromBigEndian<quint32>(head.constData() + 1);
            if (size < 4 || size > 1000000 || !readExactly(fd, int(size) - 4, &body) || head[0] != 'Q')
                return;
            if (way_ == Way::RefusesFirstStatement) return (void)sendAll(fd, fatal());
            if (!sendAll(fd, body.contains("pg_is_in_recovery") ? standbyRow()
                                                                : message('C', raw("SET\0")) + ready()))
                return;
        }
    }
    static QByteArray message(char type, const QByteArray& body) {
        QByteArray m(1, type);
        char size[4];
        qToBigEndian<quint32>(quint32(body.size() + 4), size);
        return m + QByteArray(size, 4) + body;
    }
    static QByteArray ready() { return message('Z', "I"); }
    // A literal's bytes, the zero bytes in it too.
    template <size_t N> static QByteArray raw(const char (&s)[N]) { return QByteArray(s, N - 1); }
    QByteArray fatal() const { return message('E', raw("SFATAL\0VFATAL\0C08P01\0M") + words_ + raw("\0\0")); }
    // A standby's answer to "SELECT pg_is_in_recovery(), current_setting('transaction_read_only')".
    static QByteArray standbyRow() {
        const auto field = [](const char* name, quint32 type) {
            char f[18] = {};
            qToBigEndian<quint32>(type, f + 6);
            qToBigEndian<qint16>(-1, f + 10);
            qToBigEndian<qint32>(-1, f + 12);
            return QByteArray(name) + '\0' + QByteArray(f, 18);
        };
        const auto value = [](const QByteArray& v) {
            char size[4];
            qToBigEndian<quint32>(quint32(v.size()), size);
            return QByteArray(size, 4) + v;
        };
        return message('T', raw("\0\2") + field("pg_is_in_recovery", 16) + field("current_setting", 25)) +
               message('D', raw("\0\2") + value("t") + value("on")) + message('C', raw("SELECT 1\0")) +
               ready();
    }
    bool readExactly(int fd, int n, QByteArray* out) {
        out->resize(n);
        for (int at = 0; at < n;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (stop_) return false;
            if (ready <= 0) continue;
            const ssize_t k = ::recv(fd, out->data() + at, size_t(n - at), 0);
            if (k <= 0) return false;
            at += int(k);
        }
        return true;
    }
    static bool sendAll(int fd, const QByteArray& bytes) {
        return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }

    static constexpr const char* kStandard[2] = {"standard_conforming_strings", "on"};
    static constexpr const char* kEncoding[2] = {"client_encoding", "UTF8"};
    static constexpr const char* kVersion[2] = {"server_version", "15.0"};
    static constexpr const char* kDateStyle[2] = {"DateStyle", "ISO, YMD"};
    // As its server said them at the pooler's first connection: a primary.
    static constexpr const char* kStandby[2] = {"in_hot_standby", "off"};
    static constexpr const char* kReadOnly[2] = {"default_transaction_read_only", "off"};
    Way way_;
    QByteArray words_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> logIns_{0}, taken_{0};
    std::thread thread_;
};

} // namespace testsupport
