#pragma once
// (Builds with the print system's client library only.) A connection of the
// program's own to the print server, every wait on it bounded: a print
// server that does not answer holds whoever asks no longer than that.
//
// The bound is the server's silence, not the time a request takes: what
// this machine still holds unsent of a request (the kernel's count of the
// socket's unsent bytes) going down is the line carrying it, and the answer
// is awaited kAnswerSeconds (and the client library's own second) from the
// moment the last of it left. So a long
// document over a thin line (or to a server that reads slowly) is waited
// for as long as its bytes keep leaving, and a server that takes nothing
// more, or answers nothing once it has all, is silent after kAnswerSeconds,
// unless its owner knows by other means that the answer is still on its
// way (LineWatch::stillComing).

#include "platform/print/PrintServer.h"

#include <cups/cups.h>

#include <ctime>
#include <functional>

namespace print {

// How often the client library hands a wait on the connection back to the
// program, which then looks at the line.
constexpr double kLineBeatSeconds = 0.25;

// What a connection tells its owner while it waits, and asks of it.
struct LineWatch {
    std::function<void()> heard; // bytes left this machine, or the server's bytes came
    std::function<bool()> stop;  // true: the wait is not wanted any more (it fails at once)
    // Asked at each beat once the server was silent past the bound: true
    // when it is known by other means that what the wait is for is still on
    // its way (the wait goes on).
    std::function<bool()> stillComing;
};

class CupsConnection {
public:
    // Connects within kConnectMs (to the addresses in `addresses` when
    // given: the client library's list for the server's name); each answer
    // is then awaited kAnswerSeconds of silence at most.
    explicit CupsConnection(const ServerAddress& server, http_addrlist_t* addresses = nullptr,
                            LineWatch watch = {});
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    // nullptr when no connection was made.
    http_t* http() const { return http_; }

private:
    static int onBeat(http_t* http, void* self);
    bool goOn();

    http_t* http_ = nullptr;
    LineWatch watch_;
    // Where the line stood at the last beat: the bytes unsent, the client
    // library's last read or write (in seconds), the body's bytes to come.
    long unsent_ = 0;
    time_t activity_ = 0;
    size_t remaining_ = 0;
    qint64 quietSinceMs_ = 0; // the steady clock's milliseconds
};

// The bytes of the socket `fd` not yet taken by the other end (sent and
// not acknowledged, or not sent yet; on a local socket not yet read): -1
// when the kernel does not say.
long unsentBytes(int fd);

} // namespace print
