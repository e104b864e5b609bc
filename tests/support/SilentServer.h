#pragma once
// A server that does not answer, for the tests of the bounded waits: the
// bounds of the database interface set down to a second or two, a backend
// stopped (SIGSTOP) for as long as an object lives, and a wait hook that
// answers the question past the bound as a worker would.
//
//   testsupport::ShortBounds bounds;            // answers awaited 1 s, connects 2 s, ...
//   testsupport::StoppedBackend stopped(db->BackendPid());
//   testsupport::GivingUp hook(2);              // wait on once, then give up
//   oradb::installWaitHook(&hook);

#include "platform/oradb/WaitHook.h"

#include <QList>

#include <csignal>
#include <sys/types.h>

namespace testsupport {

class ShortBounds {
public:
    ShortBounds() : before_(oradb::bounds()) {
        oradb::Bounds b = before_;
        b.answerMs = 1000;
        b.connectSeconds = 2;
        b.idleInTransactionMs = 1000;
        b.doubtSettleMs = 300;
        b.reconnectPauseMs = 300;
        oradb::setBounds(b);
    }
    ~ShortBounds() { oradb::setBounds(before_); }
    ShortBounds(const ShortBounds&) = delete;
    ShortBounds& operator=(const ShortBounds&) = delete;

private:
    oradb::Bounds before_;
};

// The server process `pid` (of this machine) stopped, as a hung server;
// going on again at the object's end or at resume().
class StoppedBackend {
public:
    explicit StoppedBackend(int pid) : pid_(pid) { stopped_ = pid_ > 0 && ::kill(pid_, SIGSTOP) == 0; }
    ~StoppedBackend() { resume(); }
    StoppedBackend(const StoppedBackend&) = delete;
    StoppedBackend& operator=(const StoppedBackend&) = delete;
    bool stopped() const { return stopped_; }
    void resume() {
        if (stopped_) ::kill(pid_, SIGCONT);
        stopped_ = false;
    }

private:
    int pid_;
    bool stopped_ = false;
};

// A worker who waits on past the bound `patience - 1` times, then gives up.
struct GivingUp : oradb::WaitHook {
    explicit GivingUp(int patience) : patience(patience) {}
    void waitingFor(oradb::WaitFor what, qint64) override { told << what; }
    void waiting() override {}
    void answered() override { ++answers; }
    bool keepWaiting(qint64, qint64) override { return ++asked < patience; }
    int patience;
    int asked = 0, answers = 0;
    QList<oradb::WaitFor> told;
};

class HookInstalled {
public:
    explicit HookInstalled(oradb::WaitHook* hook) : before_(oradb::installWaitHook(hook)) {}
    ~HookInstalled() { oradb::installWaitHook(before_); }
    HookInstalled(const HookInstalled&) = delete;
    HookInstalled& operator=(const HookInstalled&) = delete;

private:
    oradb::WaitHook* before_;
};

} // namespace testsupport
