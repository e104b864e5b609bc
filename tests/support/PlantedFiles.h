#pragma once
// What others may plant in the shared program folder where the program
// expects a file of its own: a FIFO (an ordinary open of it waits for good),
// a link, a folder, a file far larger than its kind; and a guard that tells
// whether a call came back by itself rather than waiting on a FIFO.

#include "tests/support/Waits.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

enum class Planted { Fifo, LinkToFile, LinkToDevice, Folder, Oversized };

inline const char* plantedName(Planted kind) {
    switch (kind) {
    case Planted::Fifo:
        return "a FIFO";
    case Planted::LinkToFile:
        return "a link to a file elsewhere";
    case Planted::LinkToDevice:
        return "a link to /dev/zero";
    case Planted::Folder:
        return "a folder";
    case Planted::Oversized:
        return "a file beyond the size bound";
    }
    return "";
}

// Plants `kind` at `path`. A link to a file points at `target`, which holds
// `targetBytes`; an oversized file is sparse (`bytes` long, no data written).
inline bool plant(Planted kind, const QString& path, const QString& target = QString(),
                  const QByteArray& targetBytes = "elsewhere", qint64 bytes = 0) {
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Planted::Fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Planted::LinkToFile: {
        QFile f(target);
        if (!f.open(QIODevice::WriteOnly) || f.write(targetBytes) != targetBytes.size()) return false;
        f.close();
        return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                QFileDevice::ReadOther) &&
               QFile::link(target, path);
    }
    case Planted::LinkToDevice:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Planted::Folder:
        return QDir().mkpath(path);
    case Planted::Oversized: {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(bytes);
    }
    }
    return false;
}

// Runs `call` on a thread of its own; true when it returned by itself. A
// call still blocked after a generous while (it waits on the FIFO at
// `fifo`) is released, the FIFO opened from the other side and emptied
// until the call comes back, and false.
inline bool returnsByItself(const QString& fifo, const std::function<void()>& call) {
    std::signal(SIGPIPE, SIG_IGN); // a released writer may find no reader
    std::atomic<bool> done{false};
    std::thread worker([&] {
        call();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool byItself = done;
    const QByteArray name = QFile::encodeName(fifo);
    char buffer[4096];
    while (!done) {
        const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) {
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    return byItself;
}

} // namespace testsupport
