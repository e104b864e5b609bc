#pragma once
// A print server that takes every connection and never answers: a local
// socket in a folder of its own that listens and accepts nothing (the
// system queues the connections, so each is made and then waits for ever).
// From takeOver() on, the print system of the calling thread (the window's
// thread in a test) asks it, as a CUPS_SERVER setting would make it; the
// setting before comes back when the object goes.
//
//   testsupport::SilentPrintServer silent;
//   silent.takeOver();
//   ... 打印 ...
//   EXPECT_TRUE(silent.asked());

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SilentPrintServer {
public:
    SilentPrintServer();
    ~SilentPrintServer();
    SilentPrintServer(const SilentPrintServer&) = delete;
    SilentPrintServer& operator=(const SilentPrintServer&) = delete;

    // "" when it listens; else why not (the test then skips).
    const QString& notListening() const { return why_; }
    // The socket's path, as messages name the server.
    const QString& path() const { return path_; }
    // This thread's print system asks it from now on; false when the
    // program is built without the print system's client library.
    bool takeOver();
    // Whether a connection was made to it so far.
    bool asked() const;

private:
    QTemporaryDir dir_;
    QString path_, why_;
    QByteArray before_;
    bool tookOver_ = false;
    int fd_ = -1;
};

} // namespace testsupport
