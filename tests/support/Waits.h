#pragma once
// How long a test waits for something it has set going: a child's line or
// its exit, a file another program writes, work off the window's thread. The
// wait ends as soon as that happens; the ceiling only ends a wait for
// something that never comes, and leaves room for a machine many times slower
// than a quiet one (a busy machine may take seconds to start a program).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>

#include <algorithm>
#include <functional>

namespace testsupport {

inline constexpr int kEventWaitMs = 120000;

// What one test gives, all together, the programs it runs for long work (a
// database built, loaded or upgraded, a run of many desks). Such a program
// takes several times longer on a busy machine, and a test that CTest ends
// (after 600 s) gets no clean-up: a test waits for them within this, from
// one deadline, and should they run on it fails with the time left to stop
// what it started.
inline constexpr int kProgramsWaitMs = 420000;

// Waits for `child` to end, at most until `deadline`; false when it did not
// start, or ran on (it is killed then).
inline bool waitForExit(QProcess& child, const QDeadlineTimer& deadline) {
    if (child.waitForFinished(int(std::clamp<qint64>(deadline.remainingTime(), 1, kProgramsWaitMs)))) return true;
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(kEventWaitMs);
    }
    return false;
}

// The child's next whole line on its output, without the line end; "" when
// the child ended or the time ran out first.
inline QString nextLineOf(QProcess& child, int ms = kEventWaitMs) {
    const QDeadlineTimer deadline(ms);
    while (!child.canReadLine()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !child.waitForReadyRead(int(left))) return QString();
    }
    return QString::fromUtf8(child.readLine()).trimmed();
}

// Runs the events of this thread until `done` holds; false when the time ran
// out first.
inline bool waitUntil(const std::function<bool()>& done, int ms = kEventWaitMs) {
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Asks `done` every 50 ms until it holds, without running this thread's
// events; false when it has not within the ceiling of an event's wait.
inline bool pollUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(kEventWaitMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// Waits for another program to make the file `path`.
inline bool waitForFile(const QString& path, int ms = kEventWaitMs) {
    return waitUntil([&] { return QFileInfo::exists(path); }, ms);
}

} // namespace testsupport
