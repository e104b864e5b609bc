/*
 * Sets up a throw-away PostgreSQL server with TLS for one test, in a folder below
 * ownServersFolder(). The constructor runs its steps in order and stops at the first failure,
 * leaving the reason in why_. makeCertificates builds two CAs and the server and client
 * certificates with the openssl tool. startServer creates and starts a cluster whose superuser is
 * admin, and makeLibrary adds the desk role and a library database. take applies a State through
 * admin sessions over the Unix socket; when the process runs as root, files and server commands go
 * to the postgres account.
 */
#include "tests/support/TlsServer.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/FreePort.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <libpq-fe.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool asRoot() {
    return ::geteuid() == 0;
}

// The bin folder of the last version folder in name order below /usr/lib/postgresql; "" when there
// is none.
QString serverBinaries() {
    const QStringList found =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return found.isEmpty() ? QString()
                           : QStringLiteral("/usr/lib/postgresql/") + found.last() + QStringLiteral("/bin");
}

// Runs a program to its end (as the server's account when `asServer`);
// "" when it succeeded, else its output.
QString runToEnd(const QString& program, const QStringList& args, bool asServer = false) {
    QProcess p;
    p.setWorkingDirectory(QDir::rootPath()); // the server's account may not enter the test's folder
    p.setProcessChannelMode(QProcess::MergedChannels);
    endWithTest(p);
    // Only root can switch to the postgres account; otherwise the command runs as the current
    // user.
    if (asServer && asRoot())
        p.start(QStringLiteral("runuser"), QStringList{"-u", "postgres", "--", program} + args);
    else
        p.start(program, args);
    const bool ended = waitForExit(p, QDeadlineTimer(kEventWaitMs));
    const QString output = QString::fromLocal8Bit(p.readAll()).trimmed();
    // A timeout, crash or nonzero code returns the program's name with its output.
    if (ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    return program + QStringLiteral(" failed: ") +
           (output.isEmpty() ? QStringLiteral("(no output)") : output);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Gives the folder and all below it to the server's account (as root).
void giveToServer(const QString& folder) {
    // Without root, or without a postgres account, nothing changes owner; a failed chown is
    // ignored.
    if (!asRoot()) return;
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) return;
    const auto give = [pw](const QString& path) {
        (void)!::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid);
    };
    give(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        give(it.next());
}

// One statement on a connection of the server's administrator; "" when it ran.
QString execAsAdmin(const QString& conninfo, const QString& sql, QString* value = nullptr) {
    // Each statement opens its own connection, and that connection is closed whatever happened.
    PGconn* conn = PQconnectdb(conninfo.toUtf8().constData());
    QString error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        PGresult* r = PQexec(conn, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r));
        else if (value)
            *value = PQntuples(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
        PQclear(r);
    }
    PQfinish(conn);
    return error;
}

// The names are the file base names that makeCertificates issues in certs/.
const char* certificateName(TlsServer::Certificate c) {
    switch (c) {
    case TlsServer::Certificate::Good:
        return "good";
    case TlsServer::Certificate::Expired:
        return "expired";
    case TlsServer::Certificate::OtherCa:
        return "otherca";
    case TlsServer::Certificate::OtherName:
        return "othername";
    }
    return "good";
}

} // namespace

TlsServer::TlsServer() : dir_(ownServersFolder() + QStringLiteral("/tls-XXXXXX")) {
    if (!dir_.isValid()) {
        why_ = QStringLiteral("no folder for the server");
        return;
    }
    // The server's account walks through to its folders.
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
    for (const char* folder : {"pg", "certs", "client", "home"})
        QDir(dir_.path()).mkdir(QString::fromLatin1(folder));
    // Each step runs only when the one before it succeeded; take records its own failure in why_.
    if (makeCertificates() && startServer() && makeLibrary()) take(State());
}

TlsServer::~TlsServer() {
    if (started_)
        runToEnd(serverBinaries() + QStringLiteral("/pg_ctl"),
                 {"-D", in("pg/data"), "-m", "immediate", "-w", "stop"}, true);
}

bool TlsServer::makeCertificates() {
    const QString certs = in("certs");
    // copy_extensions carries each request's subjectAltName into the certificate, and
    // unique_subject = no lets several certificates share the CN localhost. policy any asks only
    // for a commonName.
    const QByteArray config = QStringLiteral("[req]\ndistinguished_name = dn\n[dn]\n"
                                             "[ca]\ndefault_ca = issuing\n"
                                             "[issuing]\ndatabase = %1/index.txt\nnew_certs_dir = %1\n"
                                             "serial = %1/serial\ndefault_md = sha256\npolicy = any\n"
                                             "copy_extensions = copy\nunique_subject = no\n"
                                             "[any]\ncommonName = supplied\n")
                                  .arg(certs)
                                  .toUtf8();
    if (!writeFile(certs + "/openssl.cnf", config) || !writeFile(certs + "/index.txt", {}) ||
        !writeFile(certs + "/serial", "01\n")) {
        why_ = QStringLiteral("cannot write the CA's files");
        return false;
    }
    // P-256 keys written unencrypted, so the server and the client can load them without a
    // passphrase.
    const QStringList key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    const QString cnf = certs + "/openssl.cnf";
    const auto authority = [&](const QString& name, const QString& cn) {
        return runToEnd("openssl",
                        QStringList{"req", "-config", cnf, "-x509"} + key +
                            QStringList{"-keyout", certs + "/" + name + ".key", "-out",
                                        certs + "/" + name + ".crt", "-days", "3650", "-subj", "/CN=" + cn});
    };
    // A certificate for `cn`, of the CA `ca`, valid between two times.
    const auto issue = [&](const QString& file, const QString& cn, const QString& ca, const char* from,
                           const char* until) {
        // A key and a signing request carrying the name as subjectAltName, then the CA signs it
        // with the given start and end dates.
        QString failed =
            runToEnd("openssl", QStringList{"req", "-config", cnf} + key +
                                    QStringList{"-keyout", file + ".key", "-out", file + ".csr", "-subj",
                                                "/CN=" + cn, "-addext", "subjectAltName=DNS:" + cn});
        if (failed.isEmpty())
            failed = runToEnd("openssl", {"ca", "-batch", "-config", cnf, "-cert", certs + "/" + ca + ".crt",
                                          "-keyfile", certs + "/" + ca + ".key", "-in", file + ".csr", "-out",
                                          file + ".crt", "-startdate", from, "-enddate", until, "-notext"});
        ::chmod(QFile::encodeName(file + ".key").constData(), 0600);
        return failed;
    };
    // Every initialiser runs, even after a failure, and the loop below reports the first one.
    // expired is valid only in January 2020, and othername names a host other than localhost.
    const QString steps[] = {
        authority("ca", "Branch Test CA"),
        authority("other", "Another CA"),
        issue(certs + "/good", "localhost", "ca", "20200101000000Z", "20991231000000Z"),
        issue(certs + "/expired", "localhost", "ca", "20200101000000Z", "20200201000000Z"),
        issue(certs + "/otherca", "localhost", "other", "20200101000000Z", "20991231000000Z"),
        issue(certs + "/othername", "elsewhere.invalid", "ca", "20200101000000Z", "20991231000000Z"),
        issue(in("client/desk"), "desk", "ca", "20200101000000Z", "20991231000000Z"),
    };
    for (const QString& failed : steps)
        if (!failed.isEmpty()) {
            why_ = failed;
            return false;
        }
    QFile::copy(certs + "/ca.crt", caFile());
    return true;
}

bool TlsServer::startServer() {
    const QString bin = serverBinaries();
    // The server runs as postgres, so it must own its data folder and be able to read the 0600
    // keys.
    giveToServer(in("pg"));
    giveToServer(in("certs"));
    why_ = runToEnd(
        bin + "/initdb",
        {"-D", in("pg/data"), "-U", "admin", "--auth=trust", "--encoding=UTF8", "--locale=C", "--no-sync"},
        true);
    if (!why_.isEmpty()) return false;
    const QString conf = in("pg/data/postgresql.conf");
    // Each attempt appends its settings to a fresh copy of this file, so a port that failed does
    // not stay in the configuration.
    QFile::copy(conf, conf + ".initial");
    // A port taken meanwhile by another program: another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freePort();
        QFile f(conf);
        if (!f.open(QIODevice::Append)) break;
        f.write(QStringLiteral("\nlisten_addresses = '127.0.0.1'\nport = %1\nunix_socket_directories = '%2'\n"
                               "fsync = off\nmax_connections = 20\nshared_buffers = 16MB\nssl = on\n"
                               "ssl_cert_file = '%3/good.crt'\nssl_key_file = '%3/good.key'\n"
                               "ssl_ca_file = '%3/ca.crt'\nlog_min_messages = warning\n")
                    .arg(port_)
                    .arg(in("pg"), in("certs"))
                    .toUtf8());
        f.close();
        why_ = runToEnd(bin + "/pg_ctl",
                        {"-D", in("pg/data"), "-l", in("pg/server.log"), "-w", "-t", "120", "start"}, true);
        // started_ follows the pid file, so the destructor still stops a server that came up even
        // though pg_ctl reported a failure.
        started_ = QFile::exists(in("pg/data/postmaster.pid"));
        if (why_.isEmpty()) return true;
        QFile log(in("pg/server.log"));
        // Only a start that failed to bind its port is retried, with up to five ports in all.
        if (!log.open(QIODevice::ReadOnly) || !log.readAll().contains("could not bind")) return false;
        QFile::remove(conf);
        QFile::copy(conf + ".initial", conf);
        // The restored copy belongs to the user that made it, so when running as root it is handed
        // back to postgres before the next start.
        giveToServer(in("pg"));
    }
    return false;
}

QString TlsServer::adminConninfo(const QString& dbname) const {
    // A host starting with '/' makes libpq use the socket in that folder, which pg_hba.conf trusts
    // in every State.
    return QStringLiteral("host=%1 port=%2 user=admin dbname=%3").arg(in("pg")).arg(port_).arg(dbname);
}

bool TlsServer::makeLibrary() {
    // Pairs of the database to connect to and the statement to run, in order, so the role and the
    // database exist before the tables and the grant.
    const QString steps[][2] = {
        {"postgres", "CREATE ROLE desk LOGIN"},
        {"postgres", "CREATE DATABASE library"},
        {"library",
         "CREATE TABLE marc_data (marc03 text); CREATE TABLE marc_idx (marc_idx_cont varchar(60)); "
         "CREATE TABLE max_class_serial (k integer); GRANT SELECT ON ALL TABLES IN SCHEMA public TO desk"},
    };
    for (const auto& step : steps) {
        why_ = execAsAdmin(adminConninfo(step[0]), step[1]);
        if (!why_.isEmpty()) return false;
    }
    return true;
}

bool TlsServer::take(const State& state) {
    if (!started_) return false;
    // The first matching line decides each connection, so the reject and certificate lines for
    // desk come before the general hostssl line.
    QStringList hba{"local all all trust"};
    if (state.rejectDesk) hba << "hostssl all desk 127.0.0.1/32 reject";
    if (state.clientCertificate) hba << "hostssl all desk 127.0.0.1/32 trust clientcert=verify-full";
    hba << "hostssl all all 127.0.0.1/32 trust";
    // Without TLS the server takes what comes in clear.
    if (!state.tls) hba << "host all all 127.0.0.1/32 trust";
    if (!writeFile(in("pg/data/pg_hba.conf"), hba.join('\n').toUtf8() + '\n')) {
        why_ = QStringLiteral("cannot write pg_hba.conf");
        return false;
    }
    // The turn, in a setting every new session shows, tells when the server
    // has reloaded: its certificates and pg_hba.conf go with it.
    ++turn_;
    const QString name = QString::fromLatin1(certificateName(state.certificate));
    const QString turn = QStringLiteral("turn %1 ").arg(turn_);
    // pg_reload_conf only signals the reload, so the prefix check below is what confirms the
    // settings took effect.
    const QString settings[] = {
        QStringLiteral("ALTER SYSTEM SET ssl = %1").arg(state.tls ? "on" : "off"),
        QStringLiteral("ALTER SYSTEM SET ssl_cert_file = '%1/%2.crt'").arg(in("certs"), name),
        QStringLiteral("ALTER SYSTEM SET ssl_key_file = '%1/%2.key'").arg(in("certs"), name),
        QStringLiteral("ALTER SYSTEM SET log_line_prefix = '%m [%p] %1'").arg(turn),
        QStringLiteral("SELECT pg_reload_conf()"),
    };
    for (const QString& sql : settings) {
        why_ = execAsAdmin(adminConninfo("postgres"), sql);
        if (!why_.isEmpty()) return false;
    }
    const bool taken = pollUntil([&] {
        QString prefix;
        return execAsAdmin(adminConninfo("postgres"), "SHOW log_line_prefix", &prefix).isEmpty() &&
               prefix.endsWith(turn);
    });
    if (!taken) why_ = QStringLiteral("the server did not reload its settings");
    return taken;
}

bool TlsServer::endDeskSessions() {
    // Returns false when the terminate statement fails; otherwise it waits until no desk session
    // is left.
    if (!execAsAdmin(adminConninfo("postgres"),
                     "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = 'desk'")
             .isEmpty())
        return false;
    return pollUntil([&] {
        QString left;
        return execAsAdmin(adminConninfo("postgres"),
                           "SELECT count(*) FROM pg_stat_activity WHERE usename = 'desk'", &left)
                   .isEmpty() &&
               left == QLatin1String("0");
    });
}

QString TlsServer::conninfo() const {
    return QStringLiteral("host=localhost hostaddr=127.0.0.1 port=%1 dbname=library user=desk").arg(port_);
}

// libpq reads a root certificate from .postgresql/root.crt in the home folder by default; this
// places it in, or removes it from, the folder home() names.
bool TlsServer::placeRootInHome(bool placed) const {
    const QString folder = home() + QStringLiteral("/.postgresql");
    const QString file = folder + QStringLiteral("/root.crt");
    if (!placed) return !QFile::exists(file) || QFile::remove(file);
    // An existing root.crt is kept as it is.
    return QDir().mkpath(folder) && (QFile::exists(file) || QFile::copy(caFile(), file));
}

} // namespace testsupport
