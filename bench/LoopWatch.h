#pragma once
// How long a window does not answer, and the memory a step takes: a
// zero-interval timer of the event loop notes every turn while the work runs
// (started from the loop), and the longest gap between two turns is the
// longest time the window could not answer; the resident memory of the
// process and its peak come from /proc. While the program's wait hook keeps
// the windows painted during a wait for the server (bench/ProgramWait.h), the
// loop turns inside it but holds the worker's input: the longest gap between
// two turns outside the hook is how long a key (Esc) waited at the most.

#include "platform/oradb/WaitHook.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

namespace loopwatch {

struct Freeze {
    double totalMs = 0, longestMs = 0;
    // The longest gap between two turns that take input (outside the wait
    // hook); the longest wait on one answer that reached the hook.
    double heldMs = 0, answerMs = 0;
    // The CPU time the window's thread spent on the work (its own work, not
    // the server's, nor the time it waited).
    double cpuMs = 0;
    // Of cpuMs, what the thread spent inside the program's wait hook
    // (painting while it waited for the server), when the caller notes it.
    double hookCpuMs = 0;
};

// The CPU time the calling thread has used so far, in ms.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Runs `work` from the event loop and notes the longest gap between two turns
// of the loop while it runs; returns that and the whole time.
inline Freeze watchLoop(const std::function<void()>& work) {
    Freeze f;
    QElapsedTimer total, sinceTurn, sinceInput;
    QTimer turn;
    QEventLoop loop;
    bool running = false;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (running) f.longestMs = std::max(f.longestMs, sinceTurn.nsecsElapsed() / 1e6);
        sinceTurn.restart();
        if (oradb::insideWaitHook()) return;
        if (running) f.heldMs = std::max(f.heldMs, sinceInput.nsecsElapsed() / 1e6);
        sinceInput.restart();
    });
    QTimer::singleShot(0, [&] {
        running = true;
        total.start();
        sinceTurn.start();
        sinceInput.start();
        const double cpu = threadCpuMs();
        work();
        f.cpuMs = threadCpuMs() - cpu;
        f.longestMs = std::max(f.longestMs, sinceTurn.nsecsElapsed() / 1e6);
        f.heldMs = std::max(f.heldMs, sinceInput.nsecsElapsed() / 1e6);
        f.totalMs = total.nsecsElapsed() / 1e6;
        running = false;
        loop.quit();
    });
    turn.start(0);
    loop.exec();
    return f;
}

// A field of /proc/self/status in MB ("VmRSS:" resident now, "VmHWM:" its
// peak since the last resetPeak).
inline double statusMb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

inline void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

} // namespace loopwatch
