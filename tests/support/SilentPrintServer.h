#pragma once
// A print server that takes every connection and never answers: a local
// socket in a folder of its own (under /tmp where its path would be too long
// under the temporary folder) that listens and accepts nothing (the
// system queues the connections, so each is made and then waits for ever).
// From takeOver() on, the print system of the calling thread (the window's
// thread in a test) asks it, as a CUPS_SERVER setting would make it; the
// setting before comes back when the object goes.
//
//   testsupport::SilentPrintServer silent;
//   silent.takeOver();
//   ... 打印 ...
//   EXPECT_TRUE(silent.asked());
//
// It can also stand in front of a real print server as a relay that answers
// a number of connections and then goes silent: passOn(socket, 2) takes the
// next two connections and passes each on to the server at `socket` both
// ways; the connections after them wait for ever, as above. Or one that
// passes every connection on and catches the first request of one IPP
// operation there, after its first bytes went on:
//
//   silent.passOn(server.socket(), kSendDocument, 490, Catch::Swallow);
//   ... print ...                       // the document's request swallowed
//   silent.passOn(server.socket(), kCreateJob, 0, Catch::HoldRequest);
//   waitUntil([&] { return silent.caught(); }); ... silent.release();
//   silent.passOn(server.socket(), kCreateJob, 0, Catch::HoldTillClosed);
//   ... print ...                       // the job made after the program gave up on it
//
// With a latency (passOn(socket, n, 100)) each piece of bytes is passed on
// that much later, as over a slow line; connectionsAt() tells when each
// passed connection was made.

#include "tests/support/TempFolders.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// IPP operations a relay can catch.
inline constexpr int kCreateJob = 0x0005;
inline constexpr int kSendDocument = 0x0006;

class SilentPrintServer {
public:
    // What becomes of the request caught.
    enum class Catch {
        Swallow,       // the rest of its connection's data, both ways, read and dropped: a line gone dead
        HoldRequest,   // the rest of the request held until release(), then passed on (whole, its
                       // answer dropped, where the program closed its connection meanwhile)
        HoldAnswer,    // the request passed on whole, the server's answer held until release()
        HoldTillClosed // the request held until the program closed its connection, then passed on
                       // whole a second later, as a slow line delivers it: it reaches the server
                       // after the program gave up on it (the answer dropped)
    };

    SilentPrintServer();
    ~SilentPrintServer();
    SilentPrintServer(const SilentPrintServer&) = delete;
    SilentPrintServer& operator=(const SilentPrintServer&) = delete;

    // "" when it listens; else why not (the test then fails).
    const QString& notListening() const { return why_; }
    // The socket's path, as messages name the server.
    const QString& path() const { return path_; }
    // This thread's print system asks it from now on; false when the
    // program is built without the print system's client library.
    bool takeOver();
    // Whether a connection was made to it so far (and not taken by passOn).
    bool asked() const;
    // The next `connections` connections are passed on to the print server
    // listening on the local socket `server`, each piece of bytes
    // `latencyMs` after it came; the ones after wait silent.
    void passOn(const QString& server, int connections, int latencyMs = 0);
    // Every connection is passed on to the print server at `server`; the
    // first request for IPP `operation` is caught once `bytes` of it went
    // on (HoldAnswer: once it went on whole).
    void passOn(const QString& server, int operation, qint64 bytes, Catch what);
    // Whether the request was caught; release() lets a held one go on.
    bool caught() const { return caught_; }
    void release() { released_ = true; }
    // When each connection passed on so far was made, in their order.
    std::vector<std::chrono::steady_clock::time_point> connectionsAt() const;

    struct Rule {
        int operation = 0; // 0: none caught
        qint64 bytes = 0;
        Catch what = Catch::Swallow;
        int latencyMs = 0; // each piece of bytes passed on that much later
    };

private:
    void start(const QString& server, int connections, const Rule& rule);
    void relay(const QByteArray& server, int connections, const Rule& rule);

    QString path_, why_;
    std::unique_ptr<HeldTemporaryDir> dir_;
    QByteArray before_;
    bool tookOver_ = false;
    int fd_ = -1;
    std::thread relay_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> caught_{false};
    std::atomic<bool> released_{false};
    mutable std::mutex madeLock_;
    std::vector<std::chrono::steady_clock::time_point> made_;
};

} // namespace testsupport
