#include "platform/print/PrintServer.h"

#if defined(CONSIGN_WITH_CUPS)
#include "platform/print/CupsConnection.h"
#endif

#include <QHash>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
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

QString strServerAbsent(const QString& server, const QString& why) {
    return QStringLiteral("打印服务器没有回答（%1：%2）").arg(server, why);
}

namespace {

// The servers' last answers, by name. Never destroyed: a question's thread
// may end as the program ends.
struct Answers {
    std::mutex lock;
    QHash<QString, ServerAnswer> byName;
};

Answers& answers() {
    static Answers* const a = new Answers;
    return *a;
}

} // namespace

ServerAnswer lastAnswer(const QString& name) {
    Answers& a = answers();
    const std::lock_guard<std::mutex> lock(a.lock);
    return a.byName.value(name, ServerAnswer{ServerAnswer::Kind::Answered, QString()});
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
// starts the count anew. Past the bound its owner may know better.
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
    if (now - quietSinceMs_ < qint64(kAnswerSeconds * 1000) + 1000) return true;
    return watch_.stillComing && watch_.stillComing();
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

namespace {

ServerAnswer noted(const ServerAddress& server, const ServerAnswer& answer) {
    Answers& a = answers();
    const std::lock_guard<std::mutex> lock(a.lock);
    a.byName.insert(server.name(), answer);
    return answer;
}

// Why nothing answers at `server`, from the connection's errno.
QString strNobodyThere(const ServerAddress& server, int error) {
    // A local socket: nobody there is no server running.
    if (server.host.startsWith('/'))
        return QStringLiteral("本机的打印服务器连接不上，打印服务器可能没有运行");
    switch (error) {
    case ECONNREFUSED:
        return QStringLiteral("连接被拒绝，打印服务器可能没有运行");
    case ENOENT:
        return QStringLiteral("打印服务器的套接字不存在，打印服务器可能没有运行");
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return QStringLiteral("网络上找不到打印服务器所在的计算机");
    default:
        return QStringLiteral("连接不上（%1）").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

ServerAnswer ask(const ServerAddress& server) {
    ServerAnswer answer;
    AddressList addresses;
    addresses.list = httpAddrGetList(server.host.constData(), AF_UNSPEC, QByteArray::number(server.port).constData());
    if (!addresses.list) {
        answer.why = QStringLiteral("找不到打印服务器的地址");
        return answer;
    }
    // Whether anything listens there: the client library's own connection
    // does not tell a refusal from a time-out.
    int probe = -1;
    errno = 0;
    const http_addrlist_t* reached = httpAddrConnect2(addresses.list, &probe, kConnectMs, nullptr);
    const int refused = errno;
    if (!reached) {
        answer.kind = refused == ETIMEDOUT ? ServerAnswer::Kind::Silent : ServerAnswer::Kind::Absent;
        answer.why = strNobodyThere(server, refused);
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
    } else if (httpError(connection.http()) == ETIMEDOUT) {
        answer.kind = ServerAnswer::Kind::Silent;
    } else {
        answer.kind = ServerAnswer::Kind::Absent;
        answer.why = QStringLiteral("连接被打印服务器关闭");
    }
    if (response) ippDelete(response);
    return answer;
}

} // namespace

ServerAnswer askServer(const ServerAddress& server) {
    return noted(server, ask(server));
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
                                      {ServerAnswer::Kind::Silent, QString()});
}

ServerQuestion::~ServerQuestion() = default;

} // namespace print
