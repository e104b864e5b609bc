#pragma once
// A statement whose answer keeps the program waiting (a row another desk
// holds, a server that does not answer, a network that went silent), and the
// opening of a connection: after a short moment the database interface calls
// the hook the program installed, again every few tens of milliseconds while
// the answer is still outstanding (whether its bytes come in meanwhile, a
// little at a time over a slow line, or not), and once more when it came. A
// long answer's flow keeps the windows no longer than a silence. The program's
// hook keeps its windows painted, shows the wait cursor and says what the
// program waits for. An answer not whole within the bound of
// Bounds::answerMs from its request has the hook asked whether to wait on,
// whether the server is silent or its bytes still trickle in (told how long
// ago the answer's last bytes came), and again after each further bound;
// giving up cancels the request on the server and closes the connection, so
// the statement fails as on a lost connection (and the worker comes to the
// reconnect question). A list read a page at a time keeps each page's answer
// far within the bound (consign/DayLists.h).
// Without a hook (tests of the logic, the benchmark) a statement waits inside
// the client library as before; the messages sent are the same either way.
//
// The hook is never re-entered: a statement the hook itself runs waits
// without calling it.

#include <QElapsedTimer>
#include <QtGlobal>

struct pg_conn;

namespace oradb {

// The bounds of the waits on the server. Process-wide; the defaults suit a
// desk, tests set them down to a second or two.
struct Bounds {
    // Opening a connection, per server of the connection string (the client
    // library's connect_timeout, at least 2 s).
    int connectSeconds = 10;
    // TCP keep-alives and the user time-out of the connection, on both
    // sides (the server's per-session settings): a flow that went dead ends
    // within idle + interval * count seconds, or the user time-out when
    // something sent stays unacknowledged.
    int keepaliveIdleSeconds = 10;
    int keepaliveIntervalSeconds = 5;
    int keepaliveCount = 3;
    int userTimeoutMs = 30000;
    // The server checks this often, while it works on a statement, whether
    // its client is still there.
    int clientCheckMs = 5000;
    // A transaction that waits for its client this long (the desk is gone:
    // no action keeps one open across a question) is ended by the server.
    int idleInTransactionMs = 30000;
    // An answer not whole this long after its request (its bytes coming
    // meanwhile or not) is put to the hook (the worker), and again after
    // each further such stretch.
    int answerMs = 20000;
    // A transaction's lock waits, when the session sets none of its own.
    int lockTimeoutMs = 15000;
    // Between two attempts to reconnect, at least this long.
    int reconnectPauseMs = 1000;
    // After a reconnect, how long a transaction left in doubt may still be
    // seen in progress (its COMMIT on its way) before the program says it
    // cannot tell yet.
    int doubtSettleMs = 3000;
};
const Bounds& bounds();
void setBounds(const Bounds& b);

// What the program waits for.
enum class WaitFor { Connect, Answer };

// An answer that takes longer than this is a wait the worker should see: the
// hook is called from then on, never before.
constexpr qint64 kWaitShownAfterMs = 200;

class WaitHook {
public:
    virtual ~WaitHook() = default;
    // A wait begins, and has lasted `waitedMs` so far (told before the first
    // waiting() of it).
    virtual void waitingFor(WaitFor what, qint64 waitedMs) {
        Q_UNUSED(what);
        Q_UNUSED(waitedMs);
    }
    // The answer has not come yet.
    virtual void waiting() = 0;
    // The answer came, or the connection broke, after waiting() was called.
    virtual void answered() = 0;
    // The answer has been awaited for `waitedMs` (past the bound) and is not
    // whole; its last bytes came `silentMs` ago (`waitedMs` when none came:
    // the server silent since the request). True to wait on, false to give
    // up.
    virtual bool keepWaiting(qint64 waitedMs, qint64 silentMs) {
        Q_UNUSED(waitedMs);
        Q_UNUSED(silentMs);
        return true;
    }
};

// Installs the hook for every database object of the process (nullptr
// removes it); returns the one installed before.
WaitHook* installWaitHook(WaitHook* hook);

// Whether the hook runs now: a request of the program awaits its answer (or
// a connection is opened) while the hook keeps the windows painted. The
// connection is busy then; what runs inside the hook must not ask it.
bool insideWaitHook();

// Used by the database objects around one request: untilReady() before each
// read of an answer returns once the read will not block, calling the hook
// while it would; the end of the request tells the hook the answer came. When
// the worker gives up, the request is cancelled on the server and the
// connection shut: the read then finds it broken.
class AnswerWait {
public:
    explicit AnswerWait(pg_conn* conn, WaitFor what = WaitFor::Answer);
    ~AnswerWait();
    AnswerWait(const AnswerWait&) = delete;
    AnswerWait& operator=(const AnswerWait&) = delete;
    void untilReady();
    // Returns once the first bytes of the answer have come (or an answer is
    // whole in the client library already, or the connection ended): the
    // server's work and the line's latency lie before that moment, the
    // answer's way over the line after it. Without a hook it waits as the
    // client library's own read would.
    void untilFirstBytes();
    bool active() const { return hook_ != nullptr; }

    // How the answer came, once it is whole: microseconds from the wait's
    // start to its first bytes (-1: not awaited by untilFirstBytes) and to
    // now, and the bytes the connection received over its network by the
    // moment the first ones were seen and after it (-1: not known, as over a
    // local socket).
    struct Arrival {
        qint64 firstUs = -1, wholeUs = 0, bytesBeforeFirst = -1, bytesAfterFirst = -1;
    };
    Arrival arrival() const;

    // Calls the hook while `done` says the work of another thread (the
    // opening of a connection) goes on; returns when it says it ended.
    template <typename Done>
    void whileBusy(Done done) {
        while (!done(hook_ ? kPollMs : -1))
            if (hook_) beat(false);
    }

private:
    static constexpr int kPollMs = 50;
    void call(void (WaitHook::*what)());
    // One beat of a wait that goes on: the hook called once its first moment
    // has passed; with `bounded`, asked at each bound of the wait. False:
    // given up. The next is due kPollMs later (nextBeat_, on clock_).
    bool beat(bool bounded);
    void giveUp();
    // Bytes of the answer came: the server's silence starts again (the
    // answer's bound does not).
    void heard();
    pg_conn* conn_;
    WaitHook* hook_;
    WaitFor what_;
    QElapsedTimer clock_;
    qint64 lastHeard_ = -1; // the answer's last bytes, on clock_ (-1: none came)
    qint64 nextBound_ = 0;  // of the wait, on clock_
    qint64 nextBeat_ = kWaitShownAfterMs;
    bool waited_ = false;
    qint64 firstUs_ = -1;    // the answer's first bytes, on clock_
    qint64 startBytes_ = -1; // the connection's bytes received by the wait's start
    qint64 firstBytes_ = -1; // and by the answer's first bytes
};

// The bytes a TCP connection's socket has received since it opened; -1 for
// a socket of another kind (a local socket: no network between).
qint64 receivedBytes(int socket);

// Whether the last request ended because the worker gave up waiting for its
// answer (only the window's thread, which has the hook, can); reading it
// clears it.
bool takeGivenUp();

} // namespace oradb
