#pragma once
// Another account at work in a folder it may write, as fast as it can: from
// a thread of its own, the two names `a` and `b` are exchanged in one step
// (renameat2 RENAME_EXCHANGE) over and over; while one of them is missing,
// what stands at the other moves to it. `replant` (optional) runs between
// two swaps, to put back what the program under test replaced. The swapping
// stops when the object ends (or stop() is called).
//
//     testsupport::NameSwapper swapper(file, link);
//     if (!swapper.supported()) GTEST_SKIP() << swapper.why().toStdString();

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
    int swaps() const { return swaps_; }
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
