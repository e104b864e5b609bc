#pragma once
// Another account at work in a folder it may write, as fast as it can: from
// a thread of its own, the two names `a` and `b` are exchanged in one step
// (renameat2 RENAME_EXCHANGE) over and over; while one of them is missing,
// what stands at the other moves to it. `replant` (optional) runs between
// two swaps, to put back what the program under test replaced. The swapping
// stops when the object ends (or stop() is called).
//
// The thread may not have run at all when the test's tries are over (a busy
// machine): tries are counted as made while the names moved only by the
// swaps counted meanwhile (tryMeanwhile), never by their number.
//
//     testsupport::NameSwapper swapper(file, link);
//     if (!swapper.supported()) GTEST_SKIP() << swapper.why().toStdString();
//     const testsupport::Meanwhile run = swapper.tryMeanwhile(400, [&](int i) { ... });
//     swapper.stop();
//     EXPECT_TRUE(run.met) << run.said();

#include "tests/support/Meanwhile.h"

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>

namespace testsupport {

class NameSwapper {
public:
    NameSwapper(const QString& a, const QString& b, std::function<void()> replant = {})
        : a_(QFile::encodeName(a)), b_(QFile::encodeName(b)), replant_(std::move(replant)) {
        // Whether the file system exchanges names at all; not counted.
        if (!swapOnce() && errno != ENOENT) {
            why_ = QStringLiteral("this file system exchanges no names: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                if (swapOnce()) ++swaps_;
                if (replant_) replant_();
            }
        });
    }
    ~NameSwapper() { stop(); }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

    bool supported() const { return why_.isEmpty(); }
    QString why() const { return why_; }
    // The swaps the thread has made so far.
    int swaps() const { return swaps_; }
    // `attempt(i)` tried `tries` times at least, and on until the thread had
    // made `tries` swaps before the first try and `tries` more during them,
    // and `enough()` (when given) holds.
    Meanwhile tryMeanwhile(int tries, const std::function<void(int)>& attempt,
                           const std::function<bool()>& enough = {}) const {
        return testsupport::tryMeanwhile(
            {.tries = tries, .before = tries, .during = tries}, [this] { return long(swaps_); }, attempt,
            enough);
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    bool swapOnce() {
        if (::renameat2(AT_FDCWD, a_.constData(), AT_FDCWD, b_.constData(), RENAME_EXCHANGE) == 0) return true;
        if (errno != ENOENT) return false;
        const int missing = errno;
        if (::renameat2(AT_FDCWD, a_.constData(), AT_FDCWD, b_.constData(), RENAME_NOREPLACE) == 0 ||
            ::renameat2(AT_FDCWD, b_.constData(), AT_FDCWD, a_.constData(), RENAME_NOREPLACE) == 0)
            return true;
        errno = missing;
        return false;
    }

    QByteArray a_, b_;
    std::function<void()> replant_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
    QString why_;
};

} // namespace testsupport
