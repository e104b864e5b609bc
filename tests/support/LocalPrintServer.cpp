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

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

LocalPrintServer::LocalPrintServer(Queues queues) {
#if !defined(CONSIGN_WITH_CUPS)
    why_ = QStringLiteral("built without the print system's client library");
    return;
#endif
    const QString cupsd =
        QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    if (cupsd.isEmpty() || !dir_.isValid()) {
        why_ = QStringLiteral("no print server (cupsd) installed");
        return;
    }
    const QString root = dir_.path();
    // The server's own account reads the spooled jobs when it runs as root.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                    QFileDevice::ExeGroup);
    for (const char* sub : {"spool", "cache", "state", "tmp"})
        QDir(root).mkdir(QString::fromLatin1(sub));
    socket_ = root + QStringLiteral("/cups.sock");
    QString user = QStringLiteral("lp"), group = QStringLiteral("lp");
    if (::geteuid() != 0) {
        const passwd* pw = ::getpwuid(::geteuid());
        const struct group* gr = pw ? ::getgrgid(pw->pw_gid) : nullptr;
        if (pw) user = QString::fromLocal8Bit(pw->pw_name);
        if (gr) group = QString::fromLocal8Bit(gr->gr_name);
    }
    write("cupsd.conf",
          "Listen " + socket_ +
              "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\nPreserveJobFiles Yes\n"
              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    write("cups-files.conf", QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                            "StateDir %1/state\nTempDir %1/tmp\nErrorLog %1/error_log\n"
                                            "AccessLog %1/access_log\nPageLog %1/page_log\n"
                                            "Printcap %1/printcap\nFileDevice Yes\nUser %2\nGroup %3\n")
                                 .arg(root, user, group));
    // The busy queue's printer: its connections wait in the socket's queue
    // unanswered, and the print system's backend with them.
    printer_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (printer_ < 0 || ::bind(printer_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(printer_, 16) != 0 ||
        ::getsockname(printer_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        why_ = QStringLiteral("no socket for the busy queue's printer");
        return;
    }
    const QString busy = QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(ntohs(address.sin_port));
    QString printers;
    const QString kinds[][4] = {{"refuse", "Idle", "No", "file:///dev/null"},
                                {"take", "Idle", "Yes", "file:///dev/null"},
                                {"held", "Stopped", "Yes", "file:///dev/null"},
                                {"busy", "Idle", "Yes", busy}};
    for (const auto& q : kinds)
        printers += QStringLiteral("<Printer %1>\nDeviceURI %4\nState %2\nAccepting %3\n"
                                   "Shared No\n</Printer>\n")
                        .arg(q[0], q[1], q[2], q[3]);
    write("printers.conf", queues == Queues::All ? printers : QString());
    server_.setProgram(cupsd);
    server_.setArguments({"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    server_.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithTest(server_);
    server_.start();
    // Ready once its socket is there (or it ended: its log says why).
    const QDeadlineTimer ready(testsupport::kEventWaitMs);
    while (!QFileInfo::exists(socket_) && server_.state() != QProcess::NotRunning && !ready.hasExpired())
        server_.waitForFinished(20);
    if (!QFileInfo::exists(socket_)) {
        why_ = QStringLiteral("the print server did not start: ") + log();
        return;
    }
#if defined(CONSIGN_WITH_CUPS)
    cupsSetServer(socket_.toLocal8Bit().constData());
#endif
}

LocalPrintServer::~LocalPrintServer() {
#if defined(CONSIGN_WITH_CUPS)
    cupsSetServer(nullptr);
#endif
    stop();
    if (printer_ >= 0) ::close(printer_);
}

void LocalPrintServer::stop() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    server_.waitForFinished(30000);
}

QString LocalPrintServer::log() const {
    QFile f(dir_.path() + QStringLiteral("/error_log"));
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
    return dir_.path() + QStringLiteral("/spool/d%1-001").arg(id, 5, 10, QLatin1Char('0'));
}

void LocalPrintServer::write(const char* name, const QString& text) {
    QFile f(dir_.path() + u'/' + QLatin1String(name));
    if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace testsupport
