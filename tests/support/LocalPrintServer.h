#pragma once
// A print server of the test's own (the system's cupsd) on a socket in a
// folder of its own, with four queues: "refuse" takes no job, "take" takes
// every job (and prints it to /dev/null, the document kept), "held" takes
// jobs but is stopped, "busy" takes jobs and prints each until it is
// cancelled (its printer takes the connection and never answers); or with
// no queue at all (no printer set up). From its start to its end the print
// system of the thread that made it (the window's thread in a test) asks it.
//
//   testsupport::LocalPrintServer server;
//   if (!server.notRunning().isEmpty()) GTEST_SKIP() << ...;
//   ... print to "take" ...
//   server.newestJob("take").value("copies")

#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class LocalPrintServer {
public:
    enum class Queues { All, None };
    explicit LocalPrintServer(Queues queues = Queues::All);
    ~LocalPrintServer();
    LocalPrintServer(const LocalPrintServer&) = delete;
    LocalPrintServer& operator=(const LocalPrintServer&) = delete;

    // "" when it runs; else why not (no cupsd, or the program is built
    // without the print system's client library: the test then skips).
    const QString& notRunning() const { return why_; }
    // The server goes away.
    void stop();
    // Its error log.
    QString log() const;
    // Its socket's path.
    const QString& socket() const { return socket_; }
    // The newest job of `queue` as the server keeps it: its attributes by
    // name, each value as the server writes it (none when there is no job).
    QMap<QString, QString> newestJob(const QString& queue) const;
    // Every job of `queue` the server keeps (done ones too), the same way,
    // asked on its own socket (whichever server the print system asks).
    QList<QMap<QString, QString>> jobs(const QString& queue) const;
    // The document of job `id` as the server spooled it.
    QString document(int id) const;

private:
    void write(const char* name, const QString& text);
    QTemporaryDir dir_;
    QProcess server_;
    QString socket_, why_;
    int printer_ = -1; // the busy queue's printer: a socket that listens and never answers
};

} // namespace testsupport
