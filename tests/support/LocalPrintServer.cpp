/*
 * Runs a private CUPS print server (cupsd) for a test, with its configuration, spool and programs
 * in a folder of the test's own, reached over a Unix socket there. The constructor checks the
 * build and the installed cupsd, writes the configuration and the test printers' scripts, starts
 * cupsd as a child that ends with the test, waits for its socket and points this process's CUPS
 * client at it. Each early return leaves a reason in why_. jobs(), newestJob() and document() read
 * back what was printed; removeQueue() and cancel() send administrator requests; letPrint()
 * releases a gated job; pause(), resume() and stop() act on the server process.
 */
#include "tests/support/LocalPrintServer.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Waits.h"

#if defined(CONSIGN_WITH_CUPS)
#include "platform/print/CupsConnection.h"
#endif

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// A TCP port of this machine that refuses every connection: bound, never
// listened on (-1 when none could be had); its number in `port`.
int closedPort(int* port) {
    // A bound socket that never calls listen() refuses every connection, and while it stays open
    // no other program can take the port. SOCK_CLOEXEC keeps it out of cupsd after exec.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

// Decided at compile time: without CONSIGN_WITH_CUPS every client call below is compiled out.
bool LocalPrintServer::builtWithout() {
#if defined(CONSIGN_WITH_CUPS)
    return false;
#else
    return true;
#endif
}

LocalPrintServer::LocalPrintServer(Queues queues) {
    if (builtWithout()) {
        why_ = QStringLiteral("built without the print system's client library");
        return;
    }
    const QString cupsd =
        QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    if (cupsd.isEmpty()) {
        why_ = QStringLiteral("no print server (cupsd) installed");
        return;
    }
    dir_ = socketFolder(QStringLiteral("print"), QStringLiteral("cups.sock"), &why_);
    int port = 0;
    // The port is taken before dir_ is checked, so closedPort_ is set however construction ends
    // and the destructor closes it.
    closedPort_ = closedPort(&port);
    if (!dir_) return;
    if (closedPort_ < 0) {
        why_ = QStringLiteral("no closed port for the printer that is off: ") +
               QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const QString root = dir_->path();
    // The server's own account reads the spooled jobs when it runs as root.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup);
    // spool, cache, state and tmp are named in cups-files.conf below; go holds the empty files
    // letPrint() makes to release a gated job.
    for (const char* sub : {"spool", "cache", "state", "tmp", "go"})
        QDir(root).mkdir(QString::fromLatin1(sub));
    socket_ = root + QStringLiteral("/cups.sock");
    // As root the server runs as lp:lp. As any other account, the configuration names the test's
    // own account and its primary group instead; a missing passwd or group entry keeps lp.
    QString user = QStringLiteral("lp"), group = QStringLiteral("lp");
    if (::geteuid() != 0) {
        const passwd* pw = ::getpwuid(::geteuid());
        const struct group* gr = pw ? ::getgrgid(pw->pw_gid) : nullptr;
        if (pw) user = QString::fromLocal8Bit(pw->pw_name);
        if (gr) group = QString::fromLocal8Bit(gr->gr_name);
    }
    // The server listens only on the socket in the test's folder, with no authentication and every
    // operation allowed. PreserveJobFiles keeps the spooled documents after printing so
    // document(id) can still find them.
    write("cupsd.conf",
          "Listen " + socket_ +
              "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\nPreserveJobFiles Yes\n"
              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // Fills root/bin, which cups-files.conf names as ServerBin; without the system's programs
    // there is no server to start.
    if (!makeServerBin(&why_)) return;
    // %1 is the test folder for every path, %2 and %3 the account and group chosen above.
    write("cups-files.conf", QStringLiteral("ServerRoot %1\nServerBin %1/bin\nRequestRoot %1/spool\n"
                                            "CacheDir %1/cache\nStateDir %1/state\nTempDir %1/tmp\n"
                                            "ErrorLog %1/error_log\nAccessLog %1/access_log\n"
                                            "PageLog %1/page_log\nPrintcap %1/printcap\nFileDevice Yes\n"
                                            "User %2\nGroup %3\n")
                                 .arg(root, user, group));
    QString printers;
    // Name, state, accepting, printer, and what else the queue says of itself.
    const QString off = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(port);
    // Each row gives the queue name, state, accepting flag, device URI and extra lines. For
    // example, "refuse" is idle but accepts no job; "off" points IPP at the closed port, so any
    // connection is refused. busy, fails, half and auth use the scripts makeServerBin() writes.
    const QString kinds[][5] = {
        {"refuse", "Idle", "No", "file:///dev/null", "StateMessage 正在维修\n"},
        {"take", "Idle", "Yes", "file:///dev/null", ""},
        {"held", "Stopped", "Yes", "file:///dev/null", "StateMessage 纸盒缺纸\n"},
        {"busy", "Idle", "Yes", "busy://printer", ""},
        {"down1", "Stopped", "Yes", "file:///dev/null", "StateMessage the toner is empty\n"},
        {"down2", "Stopped", "Yes", "file:///dev/null", "Reason media-empty-error\n"},
        {"fails", "Idle", "Yes", "fails://printer", ""},
        {"half", "Idle", "Yes", "half://printer", ""},
        {"auth", "Idle", "Yes", "auth://printer", "AuthInfoRequired username,password\n"},
        {"off", "Idle", "Yes", off, ""}};
    for (const auto& q : kinds)
        printers += QStringLiteral("<Printer %1>\nDeviceURI %4\nState %2\nAccepting %3\n%5"
                                   "Shared No\n</Printer>\n")
                        .arg(q[0], q[1], q[2], q[3], q[4]);
    // With any value other than Queues::All both files are written empty, so the server starts
    // with no queue. The class "class" groups down1 and down2, both stopped.
    write("printers.conf", queues == Queues::All ? printers : QString());
    write("classes.conf", queues == Queues::All ? QStringLiteral("<Class class>\nState Idle\nAccepting Yes\n"
                                                                 "Shared No\nPrinter down1\nPrinter down2\n"
                                                                 "</Class>\n")
                                                : QString());
    server_.setProgram(cupsd);
    // -f keeps cupsd in the foreground, so QProcess tracks the real server process and the
    // parent-death signal set by endWithTest reaches it.
    server_.setArguments({"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    server_.setProcessChannelMode(QProcess::ForwardedChannels);
    // Must come before start(), since the modifier runs in the child between fork and exec.
    endWithTest(server_);
    server_.start();
    // Ready once its socket is there (or it ended: its log says why).
    const QDeadlineTimer ready(testsupport::kEventWaitMs);
    // Polls in 20 ms steps until the socket exists, cupsd has exited or kEventWaitMs passed; the
    // check below tells which of these happened.
    while (!QFileInfo::exists(socket_) && server_.state() != QProcess::NotRunning && !ready.hasExpired())
        server_.waitForFinished(20);
    if (!QFileInfo::exists(socket_)) {
        why_ = QStringLiteral("the print server did not start: ") + log();
        return;
    }
#if defined(CONSIGN_WITH_CUPS)
    // From here on, this process's CUPS client calls go to this server; the destructor passes
    // nullptr to restore the default.
    cupsSetServer(socket_.toLocal8Bit().constData());
#endif
}

LocalPrintServer::~LocalPrintServer() {
#if defined(CONSIGN_WITH_CUPS)
    cupsSetServer(nullptr);
#endif
    stop();
    if (closedPort_ >= 0) ::close(closedPort_);
}

QString LocalPrintServer::path() const {
    return dir_ ? dir_->path() : QString();
}

void LocalPrintServer::stop() {
    if (server_.state() == QProcess::NotRunning) return;
    // A stopped process does not act on SIGTERM until it is continued, so a paused server is
    // resumed first; the wait is capped at 30 s.
    resume();
    server_.terminate();
    server_.waitForFinished(30000);
}

void LocalPrintServer::pause() {
    // SIGSTOP freezes the server, so requests sent to it hang until resume().
    if (server_.state() != QProcess::NotRunning) ::kill(pid_t(server_.processId()), SIGSTOP);
}

void LocalPrintServer::resume() {
    if (server_.state() != QProcess::NotRunning) ::kill(pid_t(server_.processId()), SIGCONT);
}

QString LocalPrintServer::log() const {
    QFile f(path() + QStringLiteral("/error_log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

QList<QMap<QString, QString>> LocalPrintServer::jobs(const QString& queue) const {
    QList<QMap<QString, QString>> jobs;
#if defined(CONSIGN_WITH_CUPS)
    print::ServerAddress own;
    own.host = socket_.toLocal8Bit();
    const print::CupsConnection server(own);
    if (!server.http()) return jobs;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    const QByteArray uri = "ipp://localhost/printers/" + queue.toUtf8();
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    // As the jobs' owner: the server shows others no job's name.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    // The response lists every job's attributes in turn: an attribute without a name or outside
    // the job group ends the current job. For two jobs the walk yields job 1's attributes, a
    // separator, then job 2's, which gives two maps; keep() skips empty ones. Values longer than
    // the 2048-byte buffer are cut short.
    ipp_t* response = cupsDoRequest(server.http(), request, "/");
    QMap<QString, QString> job;
    const auto keep = [&] {
        if (!job.isEmpty()) jobs.append(job);
        job.clear();
    };
    for (ipp_attribute_t* a = response ? ippFirstAttribute(response) : nullptr; a;
         a = ippNextAttribute(response)) {
        if (!ippGetName(a) || ippGetGroupTag(a) != IPP_TAG_JOB) {
            keep();
            continue;
        }
        char value[2048];
        ippAttributeString(a, value, sizeof value);
        job[QString::fromUtf8(ippGetName(a))] = QString::fromUtf8(value);
    }
    keep();
    if (response) ippDelete(response);
#endif
    return jobs;
}

QMap<QString, QString> LocalPrintServer::newestJob(const QString& queue) const {
    QMap<QString, QString> newest;
    for (const QMap<QString, QString>& job : jobs(queue))
        if (job.value("job-id").toInt() > newest.value("job-id").toInt()) newest = job;
    return newest;
}

QString LocalPrintServer::document(int id) const {
    // The spooled file of a job's first document: id 7 gives spool/d00007-001.
    return path() + QStringLiteral("/spool/d%1-001").arg(id, 5, 10, QLatin1Char('0'));
}

#if defined(CONSIGN_WITH_CUPS)
namespace {

// An administrator's request `operation` on the object `uri` (named by
// `uriName`) at the server on `socket`: whether it did it.
bool administer(const QString& socket, ipp_op_t operation, const char* uriName, const QByteArray& uri,
                const char* resource) {
    print::ServerAddress own;
    own.host = socket.toLocal8Bit();
    const print::CupsConnection server(own);
    if (!server.http()) return false;
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* response = cupsDoRequest(server.http(), request, resource);
    // Statuses up to IPP_STATUS_OK_EVENTS_COMPLETE are the successful range; any error code or
    // missing response counts as not done.
    const bool done = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    if (response) ippDelete(response);
    return done;
}

} // namespace
#endif

bool LocalPrintServer::removeQueue(const QString& queue) {
#if defined(CONSIGN_WITH_CUPS)
    return administer(socket_, IPP_OP_CUPS_DELETE_PRINTER, "printer-uri",
                      "ipp://localhost/printers/" + queue.toUtf8(), "/admin/");
#else
    Q_UNUSED(queue);
    return false;
#endif
}

bool LocalPrintServer::cancel(int id) {
#if defined(CONSIGN_WITH_CUPS)
    return administer(socket_, IPP_OP_CANCEL_JOB, "job-uri", "ipp://localhost/jobs/" + QByteArray::number(id),
                      "/jobs/");
#else
    Q_UNUSED(id);
    return false;
#endif
}

// The server's programs: the system's, and printers of the test's own
// (backends that fail at once, print a page and fail, ask for a user name
// and password, or print until cancelled), each a script that tells the
// server as a printer would. Owner-only scripts run as the server's own account.
bool LocalPrintServer::makeServerBin(QString* why) {
    QString system;
    // The loop does not stop at a match, so the last candidate holding daemon/cups-exec wins.
    for (const char* candidate : {"/usr/lib/cups", "/usr/libexec/cups", "/usr/local/lib/cups"})
        if (QFileInfo::exists(QLatin1String(candidate) + QStringLiteral("/daemon/cups-exec")))
            system = QLatin1String(candidate);
    const QString bin = path() + QStringLiteral("/bin");
    if (system.isEmpty() || !QDir().mkpath(bin + QStringLiteral("/backend"))) {
        *why = QStringLiteral("no programs of the print server (cups-exec) found");
        return false;
    }
    // Every system subfolder is linked except backend, which gets a folder of its own so the test
    // scripts can sit beside links to the system's backends. The system's ipp backend is not
    // linked, because a script below replaces it.
    for (const QFileInfo& sub : QDir(system).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sub.fileName() != QLatin1String("backend"))
            QFile::link(sub.filePath(), bin + u'/' + sub.fileName());
    for (const QFileInfo& backend : QDir(system + QStringLiteral("/backend")).entryInfoList(QDir::Files))
        if (backend.fileName() != QLatin1String("ipp"))
            QFile::link(backend.filePath(), bin + QStringLiteral("/backend/") + backend.fileName());
    // The job begins once the test let it go (a file named by its number).
    const QByteArray gate =
        "while [ ! -e '" + QFile::encodeName(path()) + "/go/'\"$1\" ]; do sleep 0.05; done\n";
    const QByteArray printers[][2] = {
        {"fails", gate + "echo 'ERROR: the printer does not answer' >&2\nexit 1\n"},
        {"half", gate + "echo 'PAGE: 1 1' >&2\necho 'ERROR: paper jam on page 2' >&2\nexit 1\n"},
        {"auth", gate + "echo 'ATTR: auth-info-required=username,password' >&2\nexit 2\n"},
        // The system's IPP printer program, run as the server itself (an
        // owner-only script): the server's own account may not pass the
        // test's private folder to reach a link.
        {"ipp", "exec '" + QFile::encodeName(system) + "/backend/ipp' \"$@\"\n"},
        // Prints until the job is cancelled (the server then stops it, and
        // it says a stray line), or a day went by.
        {"busy", "sleep 86400 &\ntrap 'kill $! 2>/dev/null; echo \"ERROR: busy: stopped by signal\" >&2; "
                 "exit 1' TERM\n"
                 "wait $!\n"},
    };
    for (const auto& p : printers) {
        QFile script(bin + QStringLiteral("/backend/") + QString::fromLatin1(p[0]));
        // Run with no arguments, a backend is asked to list devices; the header makes each script
        // exit quietly then, so it lists none.
        if (!script.open(QIODevice::WriteOnly) ||
            script.write(QByteArray("#!/bin/sh\n[ $# -eq 0 ] && exit 0\n") + p[1]) < 0 ||
            !script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            *why = QStringLiteral("the test printer %1 could not be written").arg(QString::fromLatin1(p[0]));
            return false;
        }
    }
    return true;
}

void LocalPrintServer::letPrint(int id) {
    // The file is empty: only its existence matters to the gate loop. It is made readable by
    // others as well as its owner.
    QFile go(path() + QStringLiteral("/go/%1").arg(id));
    if (go.open(QIODevice::WriteOnly)) go.close();
    go.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
}

void LocalPrintServer::write(const char* name, const QString& text) {
    // Configuration is written as UTF-8, which keeps the Chinese state messages intact, and left
    // readable and writable by its owner only. A failed open is silent: the server then fails to
    // start, and log() shows why.
    QFile f(path() + u'/' + QLatin1String(name));
    if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace testsupport
