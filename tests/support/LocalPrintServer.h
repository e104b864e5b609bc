#pragma once
// A print server of the test's own (the system's cupsd) on a socket in a
// folder of its own (under the temporary folder, or under /tmp where the
// socket's path would be too long there), with these queues: "refuse" takes
// no job (its administrator's reason "正在维修"), "take" takes every job (and
// prints it to /dev/null, the document kept), "held" takes jobs but is
// stopped (the reason given with the stop "纸盒缺纸"), "busy" takes jobs and
// prints each until it is cancelled (its printer then says a stray line,
// "busy: stopped by signal"), "off" a network printer switched off (the
// print system's own IPP printer program, retrying a port of this machine
// nothing listens on); and four that take jobs they cannot print: "class", a
// class of two printers both stopped ("down1": "the toner is empty",
// "down2": out of paper), "fails" whose printer fails ("the printer does not
// answer"), "half" whose printer prints a page and fails ("paper jam on page
// 2"), "auth" whose printer asks for a user name and password. The printers
// of "fails", "half" and "auth" begin a job only once the test lets it go
// (letPrint): the job is processing until then, as under filters that take
// as long as the test wants. Or with no queue at all (no printer set up).
// From its start to its end the print system of the thread that made it
// (the window's thread in a test) asks it.
//
//   testsupport::LocalPrintServer server;
//   ASSERT_TRUE(server.notRunning().isEmpty()) << ...;
//   ... print to "take" ...
//   server.newestJob("take").value("copies")

#include "tests/support/TempFolders.h"

#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>

#include <memory>

namespace testsupport {

class LocalPrintServer {
public:
    enum class Queues { All, None };
    explicit LocalPrintServer(Queues queues = Queues::All);
    ~LocalPrintServer();
    LocalPrintServer(const LocalPrintServer&) = delete;
    LocalPrintServer& operator=(const LocalPrintServer&) = delete;

    // "" when it runs; else why not (no cupsd, no folder for its socket:
    // the test fails saying so; or the program is built without the print
    // system's client library: builtWithout()).
    const QString& notRunning() const { return why_; }
    // The program has no print system's client library: it hands no job to
    // a queue itself, and a test of that skips.
    static bool builtWithout();
    // The server goes away.
    void stop();
    // The server paused (it takes connections and answers nothing), and
    // going on again.
    void pause();
    void resume();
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
    // The server removes `queue` (as an administrator does); false when it
    // did not.
    bool removeQueue(const QString& queue);
    // The printer of "fails", "half" or "auth" begins job `id`.
    void letPrint(int id);
    // Job `id` cancelled on the server (as another program or an
    // administrator does); false when the server did not.
    bool cancel(int id);

private:
    void write(const char* name, const QString& text);
    bool makeServerBin(QString* why);
    QString path() const;
    std::unique_ptr<HeldTemporaryDir> dir_;
    QProcess server_;
    QString socket_, why_;
    int closedPort_ = -1; // a socket bound to a port of this machine that listens to nothing
};

} // namespace testsupport
