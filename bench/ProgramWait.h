#pragma once
// The program's own answer to a statement that keeps it waiting, installed as
// app/main.cpp installs it (ui::DatabaseWait: past 200 ms of waiting for an
// answer the windows are repainted every ~50 ms, keyboard and mouse input
// held until the answer), for the windows a benchmark drives. It also times
// each wait that reached it, from the request's start to its answer: the
// longest is how long one answer held the worker's keys; and the window
// thread's CPU spent inside it (painting while the server works), which grows
// with the wait, not with the desk's own work; and how often the worker was
// asked whether to wait on.

#include "platform/oradb/WaitHook.h"
#include "platform/ui/DatabaseWait.h"
#include "bench/LoopWatch.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace loopwatch {

class ProgramWait : public ui::DatabaseWait {
public:
    ProgramWait() { before_ = oradb::installWaitHook(this); }
    ~ProgramWait() override { oradb::installWaitHook(before_); }
    ProgramWait(const ProgramWait&) = delete;
    ProgramWait& operator=(const ProgramWait&) = delete;

    void waitingFor(oradb::WaitFor what, qint64 waitedMs) override {
        waitedMs_ = waitedMs;
        since_.start();
        const double cpu = threadCpuMs();
        ui::DatabaseWait::waitingFor(what, waitedMs);
        hookCpuMs_ += threadCpuMs() - cpu;
    }
    void waiting() override {
        const double cpu = threadCpuMs();
        ui::DatabaseWait::waiting();
        hookCpuMs_ += threadCpuMs() - cpu;
    }
    void answered() override {
        const double cpu = threadCpuMs();
        ui::DatabaseWait::answered();
        hookCpuMs_ += threadCpuMs() - cpu;
        if (since_.isValid()) longestMs_ = std::max(longestMs_, waitedMs_ + since_.nsecsElapsed() / 1e6);
        since_.invalidate();
    }
    bool keepWaiting(qint64 waitedMs, qint64 silentMs) override {
        ++asked_;
        return ui::DatabaseWait::keepWaiting(waitedMs, silentMs);
    }
    // The longest wait on one answer since the last call.
    double takeLongestMs() { return std::exchange(longestMs_, 0.0); }
    // How often the worker was asked whether to wait on (an answer not
    // whole within the bound) since the last call.
    int takeAsked() { return std::exchange(asked_, 0); }
    // The window thread's CPU inside the hook since the last call.
    double takeHookCpuMs() { return std::exchange(hookCpuMs_, 0.0); }

private:
    oradb::WaitHook* before_ = nullptr;
    QElapsedTimer since_;
    double waitedMs_ = 0;
    double longestMs_ = 0;
    double hookCpuMs_ = 0;
    int asked_ = 0;
};

} // namespace loopwatch
