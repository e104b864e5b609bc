// A server's certificate looked at again after the client library refused it.

#include "platform/oradb/ServerCertificate.h"

#include "platform/oradb/WaitHook.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <libpq-fe.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace oradb {

namespace {

// What the client library checked a server's certificate with.
struct CheckFiles {
    QString rootCert;
    QString crl;
    QString crlDir;
    // Never below 2: the connection's connect_timeout when positive, else bounds().connectSeconds,
    // either one raised to 2.
    int timeoutSeconds = 10;
    bool sni = true;
};

// The account's home as the client library takes it: $HOME, else the
// password database's.
QString homeFolder() {
    const QByteArray home = qgetenv("HOME");
    if (!home.isEmpty()) return QString::fromLocal8Bit(home);
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // found stays null when the account has no entry; the folder is then empty.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_dir);
    return {};
}

CheckFiles checkFilesOf(PGconn* conn) {
    CheckFiles files;
    files.timeoutSeconds = std::max(2, bounds().connectSeconds);
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        // Empty options count as unset, so the defaults below fill them.
        if (!o->val || !*o->val) continue;
        const QString value = QString::fromUtf8(o->val);
        if (std::strcmp(o->keyword, "sslrootcert") == 0)
            files.rootCert = value;
        else if (std::strcmp(o->keyword, "sslcrl") == 0)
            files.crl = value;
        else if (std::strcmp(o->keyword, "sslcrldir") == 0)
            files.crlDir = value;
        else if (std::strcmp(o->keyword, "sslsni") == 0)
            files.sni = value != QLatin1String("0");
        else if (std::strcmp(o->keyword, "connect_timeout") == 0 && value.toInt() > 0)
            files.timeoutSeconds = std::max(2, value.toInt());
    }
    PQconninfoFree(options);
    const QString folder = homeFolder() + QStringLiteral("/.postgresql/");
    if (files.rootCert.isEmpty()) files.rootCert = folder + QStringLiteral("root.crt");
    // root.crt is named whether or not it exists, so a missing one makes the load in checkOnce
    // fail; root.crl is used only when the connection named no revocation file or folder and the
    // file exists.
    if (files.crl.isEmpty() && files.crlDir.isEmpty() &&
        QFileInfo::exists(folder + QStringLiteral("root.crl")))
        files.crl = folder + QStringLiteral("root.crl");
    return files;
}

// What the check found: the first failure, of which certificate.
struct Seen {
    // X509_V_OK here means nothing noted yet: noteFirstFailure writes only while it holds.
    long error = X509_V_OK;
    QString subject;
    QString issuer;
    QDateTime from;
    QDateTime until;
};

QString nameText(const X509_NAME* name) {
    BIO* out = BIO_new(BIO_s_mem());
    if (!out) return {};
    X509_NAME_print_ex(out, name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    // data points into the BIO's buffer, so the text is copied out before the BIO is freed.
    const long size = BIO_get_mem_data(out, &data);
    const QString text = QString::fromUtf8(data, int(size));
    BIO_free(out);
    return text;
}

QDateTime timeOf(const ASN1_TIME* time) {
    tm parts{};
    // An absent or unreadable time gives an invalid QDateTime; tm counts years from 1900 and
    // months from 0, hence the offsets.
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}

// The verification's callback: notes the first failure and lets the
// handshake go on (what failed is wanted, not the session).
int noteFirstFailure(int ok, X509_STORE_CTX* store) {
    const auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    // The SSL object comes from the store context's ex-data, and Seen from the app data checkOnce
    // set; without either nothing is noted.
    auto* seen = ssl ? static_cast<Seen*>(SSL_get_app_data(ssl)) : nullptr;
    // Returning 1 every time lets verification and the handshake go on past a failure, so the
    // peer's certificate is still there to be asked for; a later failure leaves the first one
    // unchanged.
    if (ok || !seen || seen->error != X509_V_OK) return 1;
    seen->error = X509_STORE_CTX_get_error(store);
    // The current certificate is the one whose check failed, not necessarily the server's own.
    if (const X509* cert = X509_STORE_CTX_get_current_cert(store)) {
        seen->subject = nameText(X509_get_subject_name(cert));
        seen->issuer = nameText(X509_get_issuer_name(cert));
        seen->from = timeOf(X509_get0_notBefore(cert));
        seen->until = timeOf(X509_get0_notAfter(cert));
    }
    return 1;
}

// Whether the host is named by its address (no name to send the server).
bool isAddress(const QString& host) {
    unsigned char address[sizeof(in6_addr)];
    const QByteArray text = host.toLatin1();
    return ::inet_pton(AF_INET, text.constData(), address) == 1 ||
           ::inet_pton(AF_INET6, text.constData(), address) == 1;
}

// A descriptor closed with its holder.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

bool ready(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // Each wait lasts the deadline's remaining time, at most 60 seconds; poll is repeated
        // after an interruption or an early timeout until the deadline itself has passed.
        const int rc = ::poll(&p, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 60000)));
        if (rc > 0) return true;
        if (rc == 0 && deadline.hasExpired()) return false;
        if (rc < 0 && errno != EINTR) return false;
    }
}

bool sendAll(int fd, const char* data, size_t size, const QDeadlineTimer& deadline) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (!ready(fd, POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

// A connection to the address, the protocol's TLS request sent and granted;
// -1 when not.
int tlsGranted(const QString& address, int port, const QDeadlineTimer& deadline) {
    addrinfo hints{};
    // Numeric host and port only: the address comes from the client library's message, so no name
    // is looked up, and a host name there makes the lookup fail and returns -1.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.toLatin1().constData(), QByteArray::number(port).constData(), &hints, &found) !=
        0)
        return -1;
    // Only the first address found is used; the socket does not block, so connect answers
    // EINPROGRESS and is waited for with poll.
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int rc = fd < 0 ? -1 : ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    if (fd < 0) return -1;
    int error = rc == 0 ? 0 : errno;
    // When poll runs out of time the error stays EINPROGRESS, and the request below is not sent.
    if (error == EINPROGRESS && ready(fd, POLLOUT, deadline)) {
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
    // The request's length (8) and its code (1234, 5679).
    static const char kRequest[8] = {0, 0, 0, 8, 0x04, char(0xD2), 0x16, 0x2F};
    char answer = 0;
    // The request goes only over a connection that came up; a single S byte back grants TLS, while
    // any other answer, none, or a failure closes the socket.
    const bool granted = error == 0 && sendAll(fd, kRequest, sizeof kRequest, deadline) &&
                         ready(fd, POLLIN, deadline) && ::recv(fd, &answer, 1, 0) == 1 && answer == 'S';
    if (granted) return fd;
    ::close(fd);
    return -1;
}

// The handshake over the connection, its bytes carried by the program (no
// signal for a connection the server closed); false when it stopped short.
bool shakeHands(SSL* ssl, int fd, const QDeadlineTimer& deadline) {
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!in || !out) {
        BIO_free(in);
        BIO_free(out);
        return false;
    }
    // From here ssl owns both BIOs and frees them with itself; before this they are freed above.
    SSL_set_bio(ssl, in, out);
    for (;;) {
        const int rc = SSL_connect(ssl);
        const int error = SSL_get_error(ssl, rc);
        char* pending = nullptr;
        // What the TLS library wrote is sent on every turn, the successful last one included, then
        // the out BIO is emptied for the next.
        const long size = BIO_get_mem_data(out, &pending);
        if (size > 0 && !sendAll(fd, pending, size_t(size), deadline)) return false;
        (void)BIO_reset(out);
        if (rc == 1) return true;
        // Only a wish to read more goes on; any other stop, or no bytes in time, ends the
        // handshake.
        if (error != SSL_ERROR_WANT_READ || !ready(fd, POLLIN, deadline)) return false;
        char bytes[4096];
        const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
        // Zero bytes means the server closed; EAGAIN or EINTR just loops back to SSL_connect,
        // which asks to read again.
        if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) return false;
        if (n > 0) BIO_write(in, bytes, int(n));
    }
}

// The check of the server's certificate made again; nothing seen when the
// server could not be asked.
std::optional<Seen> checkOnce(const CheckFiles& files, const QString& host, const QString& address,
                              int port) {
    // One deadline covers the connect, the request and the whole handshake.
    const QDeadlineTimer deadline(std::chrono::seconds(files.timeoutSeconds));
    const Socket socket(tlsGranted(address, port, deadline));
    if (socket.fd() < 0) return std::nullopt;
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                                    &SSL_CTX_free);
    if (!context) return std::nullopt;
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, noteFirstFailure);
    // A root certificate file that cannot be loaded gives nothing seen, so the line stays as it
    // was.
    if (SSL_CTX_load_verify_locations(context.get(), QFile::encodeName(files.rootCert).constData(),
                                      nullptr) != 1)
        return std::nullopt;
    if (!files.crl.isEmpty() || !files.crlDir.isEmpty()) {
        X509_STORE* store = SSL_CTX_get_cert_store(context.get());
        const QByteArray crl = QFile::encodeName(files.crl), crlDir = QFile::encodeName(files.crlDir);
        // The revocation checks, of every certificate in the chain, are switched on only when the
        // lists loaded.
        if (X509_STORE_load_locations(store, crl.isEmpty() ? nullptr : crl.constData(),
                                      crlDir.isEmpty() ? nullptr : crlDir.constData()) == 1)
            X509_STORE_set_flags(store, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    }
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), &SSL_free);
    if (!ssl) return std::nullopt;
    Seen seen;
    SSL_set_app_data(ssl.get(), &seen);
    // The server name is sent only for a host given as a name, as the message named it.
    if (files.sni && !isAddress(host)) SSL_set_tlsext_host_name(ssl.get(), host.toUtf8().constData());
    // Its outcome is not needed: with the callback returning 1, whether the server showed a
    // certificate tells whether it was reached.
    shakeHands(ssl.get(), socket.fd(), deadline);
    if (!SSL_get0_peer_certificate(ssl.get())) return std::nullopt;
    return seen;
}

std::optional<Seen> checkAgain(const CheckFiles& files, const QString& host, const QString& address,
                               int port) {
    std::optional<Seen> seen = checkOnce(files, host, address, port);
    ERR_clear_error(); // nothing of this check stays in the thread for the client library's next call
    return seen;
}

QString findingText(const Seen& seen, const CheckFiles& files) {
    const auto when = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); };
    return QStringLiteral(
               ": %1 (certificate \"%2\" issued by \"%3\", valid from %4 until %5 GMT; root certificate "
               "file \"%6\")")
        .arg(QString::fromUtf8(X509_verify_cert_error_string(seen.error)), seen.subject, seen.issuer,
             when(seen.from), when(seen.until), files.rootCert);
}

} // namespace

QString withCertificateFindings(pg_conn* conn, const QString& message) {
    // Groups: host, the address in parentheses if any, and the port; the line must end at
    // certificate verify failed, so a line that already carries findings does not match.
    static const QRegularExpression failedLine(QStringLiteral(
        R"re(^connection to server at "([^"]*)"(?: \(([^)]*)\))?, port (\d+) failed: SSL error: certificate verify failed$)re"));
    // Messages without these words come back untouched and no connection is opened.
    if (!conn || !message.contains(QLatin1String("certificate verify failed"))) return message;
    const CheckFiles files = checkFilesOf(conn);
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const QRegularExpressionMatch m = failedLine.match(line.trimmed());
        if (!m.hasMatch()) continue;
        const QString host = m.captured(1);
        // With no address in parentheses the host is used, and a name there fails the numeric
        // lookup, so such a line is kept.
        const QString address = m.captured(2).isEmpty() ? host : m.captured(2);
        const std::optional<Seen> seen = checkAgain(files, host, address, m.captured(3).toInt());
        // The matched line is trimmed before the findings are appended; the other lines keep their
        // spacing.
        if (seen && seen->error != X509_V_OK) line = line.trimmed() + findingText(*seen, files);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace oradb
