#include "platform/print/PrintServer.h"

#if defined(CONSIGN_WITH_CUPS)
#include "platform/print/CupsConnection.h"
#endif

#include <cerrno>
#include <chrono>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

#if defined(CONSIGN_WITH_CUPS)
#include <linux/sockios.h>
#endif

namespace print {

QString ServerAddress::name() const {
    const QString shown = QString::fromLocal8Bit(host);
    return shown.startsWith(u'/') ? shown : QStringLiteral("%1:%2").arg(shown).arg(port);
}

#if defined(CONSIGN_WITH_CUPS)

namespace {
qint64 steadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

long unsentBytes(int fd) {
    int unsent = 0;
    return fd >= 0 && ::ioctl(fd, SIOCOUTQ, &unsent) == 0 ? long(unsent) : -1;
}

CupsConnection::CupsConnection(const ServerAddress& server, http_addrlist_t* addresses, LineWatch watch)
    : http_(httpConnect2(server.host.constData(), server.port, addresses, AF_UNSPEC,
                         http_encryption_t(server.encryption), 1, kConnectMs, nullptr)),
      watch_(std::move(watch)), quietSinceMs_(steadyNowMs()) {
    // Each wait on the connection comes back after a beat, and goes on as
    // long as the line moves (onBeat).
    if (http_) httpSetTimeout(http_, kLineBeatSeconds, &CupsConnection::onBeat, this);
}

CupsConnection::~CupsConnection() {
    if (http_) httpClose(http_);
}

int CupsConnection::onBeat(http_t*, void* self) {
    return static_cast<CupsConnection*>(self)->goOn() ? 1 : 0;
}

// A beat of a wait went by with nothing to read or write: the wait goes on
// while the server was heard from within kAnswerSeconds and the second the
// client library waits of its own before an answer. Heard: the bytes
// unsent went down (the line took them), or the client library read or wrote
// since the last beat (a request begun, the answer's bytes come), which
// starts the count anew.
bool CupsConnection::goOn() {
    const qint64 now = steadyNowMs();
    const long unsent = unsentBytes(httpGetFd(http_));
    const time_t activity = httpGetActivity(http_);
    const size_t remaining = httpGetRemaining(http_);
    const bool left = unsent >= 0 && unsent < unsent_;
    if (left || unsent != unsent_ || activity != activity_ || remaining != remaining_) quietSinceMs_ = now;
    if (left && watch_.heard) watch_.heard();
    unsent_ = unsent;
    activity_ = activity;
    remaining_ = remaining;
    if (watch_.stop && watch_.stop()) return false;
    return now - quietSinceMs_ < qint64(kAnswerSeconds * 1000) + 1000;
}

ServerAddress printServer() {
    ServerAddress server;
    server.host = QByteArray(cupsServer());
    server.port = ippPort();
    server.encryption = int(cupsEncryption());
    return server;
}

namespace {

struct AddressList {
    http_addrlist_t* list = nullptr;
    ~AddressList() {
        if (list) httpAddrFreeList(list);
    }
};

} // namespace

ServerAnswer askServer(const ServerAddress& server) {
    ServerAnswer answer;
    AddressList addresses;
    addresses.list = httpAddrGetList(server.host.constData(), AF_UNSPEC, QByteArray::number(server.port).constData());
    if (!addresses.list) return answer;
    // Whether anything listens there: the client library's own connection
    // does not tell a refusal from a time-out.
    int probe = -1;
    errno = 0;
    const http_addrlist_t* reached = httpAddrConnect2(addresses.list, &probe, kConnectMs, nullptr);
    const int refused = errno;
    if (!reached) {
        answer.kind = refused == ETIMEDOUT ? ServerAnswer::Kind::Silent : ServerAnswer::Kind::Absent;
        return answer;
    }
    ::close(probe);

    const CupsConnection connection(server, addresses.list);
    if (!connection.http()) {
        answer.kind = ServerAnswer::Kind::Silent;
        return answer;
    }
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    // Any answer of the server counts, a refusal too; no answer at all in
    // time is silence, a connection it closed is nobody there.
    if (response || httpGetStatus(connection.http()) != HTTP_STATUS_ERROR) {
        answer.kind = ServerAnswer::Kind::Answered;
    } else {
        answer.kind = httpError(connection.http()) == ETIMEDOUT ? ServerAnswer::Kind::Silent
                                                                : ServerAnswer::Kind::Absent;
    }
    if (response) ippDelete(response);
    return answer;
}

#else

ServerAddress printServer() {
    return {};
}

ServerAnswer askServer(const ServerAddress&) {
    return {};
}

#endif

ServerQuestion::ServerQuestion(const ServerAddress& server)
    : answer_(std::make_shared<ThreadAnswer<ServerAnswer>>()) {
    // Not asked (no thread): said as a server that did not answer, never waited on.
    ThreadAnswer<ServerAnswer>::start(answer_, [server] { return askServer(server); },
                                      {ServerAnswer::Kind::Silent});
}

ServerQuestion::~ServerQuestion() = default;

} // namespace print
