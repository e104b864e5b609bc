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

#include <functional>

namespace testsupport {

inline constexpr int kEventWaitMs = 120000;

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

// Waits for another program to make the file `path`.
inline bool waitForFile(const QString& path, int ms = kEventWaitMs) {
    return waitUntil([&] { return QFileInfo::exists(path); }, ms);
}

} // namespace testsupport
