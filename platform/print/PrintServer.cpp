#include "platform/print/PrintServer.h"

#if defined(CONSIGN_WITH_CUPS)
#include "platform/print/CupsConnection.h"
#endif

#include <cerrno>

#include <unistd.h>

namespace print {

QString ServerAddress::name() const {
    const QString shown = QString::fromLocal8Bit(host);
    return shown.startsWith(u'/') ? shown : QStringLiteral("%1:%2").arg(shown).arg(port);
}

#if defined(CONSIGN_WITH_CUPS)

CupsConnection::CupsConnection(const ServerAddress& server, http_addrlist_t* addresses)
    : http_(httpConnect2(server.host.constData(), server.port, addresses, AF_UNSPEC,
                         http_encryption_t(server.encryption), 1, kConnectMs, nullptr)) {
    if (http_) httpSetTimeout(http_, kAnswerSeconds, nullptr, nullptr);
}

CupsConnection::~CupsConnection() {
    if (http_) httpClose(http_);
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
