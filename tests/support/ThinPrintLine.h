#pragma once
// A thin line between the program and a print server of the test's own
// (LocalPrintServer): a TCP port on loopback, each connection passed on to
// the server's local socket. What the program sends goes at most
// `bytesPerSecond`, one packet after another, through a bottleneck that
// holds `queueSeconds` of them (a modem's queue), then half of `latencyMs`;
// what the server sends comes back half of `latencyMs` later. Beyond the
// bottleneck's queue the relay takes nothing: the rest waits in the
// program's own socket, unsent, as behind a real line (the relay's socket
// takes in little of its own). With no queue it is a print server that
// reads slowly.
//
//   testsupport::ThinPrintLine line(server.socket(), {32000, 30, 2.0}); // 256 kbit/s, 30 ms, 2 s
//   line.takeOver();                  // this thread's print system asks through it
//   ... print ...
//   line.bytesUp();                   // what the program sent through it

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace testsupport {

class ThinPrintLine {
public:
    struct Shape {
        int bytesPerSecond = 0;
        int latencyMs = 0;
        double queueSeconds = 0; // the bottleneck's queue (0: one packet)
    };
    ThinPrintLine(const QString& serverSocket, Shape shape);
    ~ThinPrintLine();
    ThinPrintLine(const ThinPrintLine&) = delete;
    ThinPrintLine& operator=(const ThinPrintLine&) = delete;

    // "" when it listens; else why not (the test then skips).
    const QString& notListening() const { return why_; }
    // This thread's print system asks the server through the line from now
    // on (the setting before comes back when the object goes); false when
    // the program is built without the print system's client library.
    bool takeOver();
    // The server as the print system and the messages name it.
    QString name() const;
    // The bytes the program sent through the line so far.
    qint64 bytesUp() const { return up_; }

private:
    void serve();

    QByteArray server_;
    Shape shape_;
    QString why_;
    QByteArray before_;
    bool tookOver_ = false;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> up_{0};
    std::thread thread_;
};

} // namespace testsupport
