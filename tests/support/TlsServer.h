#pragma once
// A PostgreSQL server of the test's own that speaks TLS, as a branch's server
// would: on a free port of 127.0.0.1, with a private CA made by openssl and
// the certificates a server may present (a good one for "localhost", one past
// its dates, one of another CA, one for another name), and a client
// certificate of that CA for the desks' role "desk". Its database "library"
// holds the tables the connect's checks read. What it presents and demands
// is set step by step (`take`): its settings and pg_hba.conf are reloaded,
// and `take` returns once a new session has them. The server stops with the
// object; it lies below ownServersFolder(), so a test stopped half-way has it
// stopped by the fixture. It runs as the postgres account when the test runs
// as root.
//
//   testsupport::TlsServer server;
//   ASSERT_EQ(server.why(), "");
//   server.take({testsupport::TlsServer::Certificate::Expired});
//   g_strDBName = server.conninfo() + " sslmode=verify-full";

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class TlsServer {
public:
    enum class Certificate { Good, Expired, OtherCa, OtherName };
    // What the server presents and demands.
    struct State {
        Certificate certificate = Certificate::Good;
        bool tls = true;                // ssl = on; off, the server takes connections in clear
        bool clientCertificate = false; // the desks' role must show a client certificate
        bool rejectDesk = false;        // a reject line for the desks' role
    };

    TlsServer();
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    // Why the server is not there; "" when it runs.
    QString why() const { return why_; }
    // Makes the server present and demand `state`; false (and why()) when a
    // new session did not come to have it.
    bool take(const State& state);
    // Ends the sessions of the desks' role, as an administrator would, and
    // returns once they are gone; false when they were not ended.
    bool endDeskSessions();

    // The library database as the desks' role: "host=localhost
    // hostaddr=127.0.0.1 port=<port> dbname=library user=desk".
    QString conninfo() const;
    // The private CA's certificate (what a root.crt holds), and a client
    // certificate with its key for the desks' role.
    QString caFile() const { return in("client/ca.crt"); }
    QString clientCertFile() const { return in("client/desk.crt"); }
    QString clientKeyFile() const { return in("client/desk.key"); }
    // A home folder of the test's own for an account's .postgresql/.
    QString home() const { return in("home"); }
    // Puts the CA's certificate where the client library looks by default
    // (home()/.postgresql/root.crt), or takes it away.
    bool placeRootInHome(bool placed) const;

private:
    QString in(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    bool makeCertificates();
    bool startServer();
    bool makeLibrary();
    QString adminConninfo(const QString& dbname) const;

    QTemporaryDir dir_;
    QString why_;
    int port_ = 0;
    int turn_ = 0;
    bool started_ = false;
};

} // namespace testsupport
