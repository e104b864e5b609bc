#include "platform/oradb/WaitHook.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <utility>

namespace oradb {

namespace {

WaitHook* s_hook = nullptr;
bool s_inHook = false;
Bounds s_bounds;
// Set by the window's thread, the only one with a hook (and so the only one
// that can give up); a plain flag keeps thread-local storage out of the
// programs, whose linker lays it out under the read-only relocations wrongly
// at some sizes (the program then fails to load).
bool s_givenUp = false;

// While the hook runs: a statement it runs itself waits without it.
struct InsideHook {
    InsideHook() { s_inHook = true; }
    ~InsideHook() { s_inHook = false; }
    InsideHook(const InsideHook&) = delete;
    InsideHook& operator=(const InsideHook&) = delete;
};

// Asks the server to stop the request, from a thread of its own: over a dead
// flow the cancel's own connection may hang until its TCP gives up, and the
// program does not wait for it.
void cancelAside(pg_conn* conn) {
    PGcancel* cancel = PQgetCancel(conn);
    if (!cancel) return;
    std::thread([cancel] {
        char error[256];
        PQcancel(cancel, error, sizeof error);
        PQfreeCancel(cancel);
    }).detach();
}

} // namespace

bool insideWaitHook() { return s_inHook; }

const Bounds& bounds() { return s_bounds; }
void setBounds(const Bounds& b) { s_bounds = b; }

bool takeGivenUp() { return std::exchange(s_givenUp, false); }

WaitHook* installWaitHook(WaitHook* hook) {
    WaitHook* before = s_hook;
    s_hook = hook;
    return before;
}

AnswerWait::AnswerWait(pg_conn* conn, WaitFor what)
    : conn_(conn), hook_(s_inHook ? nullptr : s_hook), what_(what) {
    clock_.start();
    startBytes_ = receivedBytes(conn ? PQsocket(conn) : -1);
    nextBound_ = s_bounds.answerMs;
}

AnswerWait::~AnswerWait() {
    if (waited_) call(&WaitHook::answered);
}

void AnswerWait::call(void (WaitHook::*what)()) {
    const InsideHook inside;
    (hook_->*what)();
}

void AnswerWait::heard() {
    lastHeard_ = clock_.elapsed();
}

bool AnswerWait::beat(bool bounded) {
    if (!waited_ && clock_.elapsed() < kWaitShownAfterMs) return true;
    if (!waited_) {
        waited_ = true;
        const InsideHook inside;
        hook_->waitingFor(what_, clock_.elapsed());
    }
    call(&WaitHook::waiting);
    nextBeat_ = clock_.elapsed() + kPollMs;
    if (!bounded || clock_.elapsed() < nextBound_) return true;
    bool wait = false;
    {
        const InsideHook inside;
        const qint64 waited = clock_.elapsed();
        wait = hook_->keepWaiting(waited, lastHeard_ < 0 ? waited : waited - lastHeard_);
    }
    nextBound_ = clock_.elapsed() + s_bounds.answerMs;
    return wait;
}

// The request is cancelled on the server (its locks and work end there) and
// the connection shut on this side: the client library finds it broken at its
// next read, as after a lost connection.
void AnswerWait::giveUp() {
    s_givenUp = true;
    cancelAside(conn_);
    ::shutdown(PQsocket(conn_), SHUT_RDWR);
}

void AnswerWait::untilReady() {
    if (!hook_) return;
    const int socket = PQsocket(conn_);
    if (socket < 0) return;
    // An answer already in the client library's buffer is taken as it is:
    // reading more input moves the bytes not yet taken to the buffer's
    // start each time, which for the answers of a long batch read one by
    // one would cost their whole size per answer. A broken connection ends
    // the wait: the read then reports it. An answer that comes a little at
    // a time (a slow line) turns the hook as often as silence does: each
    // beat is due kPollMs after the last, whether bytes came meanwhile or
    // not, so the windows are painted while it flows; the bound is of the
    // whole answer, counted from the request however its bytes trickle.
    while (PQisBusy(conn_) && PQconsumeInput(conn_) && PQisBusy(conn_)) {
        if (clock_.elapsed() >= nextBeat_ && !beat(true)) {
            giveUp();
            PQconsumeInput(conn_);
            return;
        }
        const int timeout = static_cast<int>(std::max<qint64>(0, nextBeat_ - clock_.elapsed()));
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0) heard();
    }
}

void AnswerWait::untilFirstBytes() {
    const int socket = PQsocket(conn_);
    if (socket < 0 || !PQisBusy(conn_)) return;
    for (;;) {
        int timeout = -1;
        if (hook_) {
            if (clock_.elapsed() >= nextBeat_ && !beat(true)) {
                giveUp();
                PQconsumeInput(conn_);
                return;
            }
            timeout = static_cast<int>(std::max<qint64>(0, nextBeat_ - clock_.elapsed()));
        }
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeout);
        if (ready > 0) {
            heard();
            firstUs_ = clock_.nsecsElapsed() / 1000;
            firstBytes_ = receivedBytes(socket);
            return;
        }
        if (ready < 0 && errno != EINTR) return;
    }
}

AnswerWait::Arrival AnswerWait::arrival() const {
    Arrival a;
    a.firstUs = firstUs_;
    a.wholeUs = clock_.nsecsElapsed() / 1000;
    if (firstBytes_ < 0) return a;
    if (startBytes_ >= 0 && firstBytes_ >= startBytes_) a.bytesBeforeFirst = firstBytes_ - startBytes_;
    const qint64 now = receivedBytes(PQsocket(conn_));
    if (now >= firstBytes_) a.bytesAfterFirst = now - firstBytes_;
    return a;
}

qint64 receivedBytes(int socket) {
    if (socket < 0) return -1;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < socklen_t(offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received))
        return -1;
    return static_cast<qint64>(info.tcpi_bytes_received);
}

} // namespace oradb
