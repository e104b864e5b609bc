#pragma once
// Counts the openings of files while it lives, per file (inotify): each
// opening on a branch's share costs round trips.

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>

#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

class OpeningsCounted {
public:
    explicit OpeningsCounted(const QStringList& paths) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const QString& path : paths) {
            const int wd = fd_ < 0 ? -1 : ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN);
            watched_ = watched_ && wd >= 0;
            byWatch_[wd] = path;
        }
    }
    ~OpeningsCounted() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpeningsCounted(const OpeningsCounted&) = delete;
    OpeningsCounted& operator=(const OpeningsCounted&) = delete;
    bool watched() const { return watched_; }
    // The openings so far of each file opened (each is queued as it happens).
    std::map<QString, int> counts() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++counts_[byWatch_.value(event->wd)];
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        return counts_;
    }
    // The openings so far of `path`.
    int count(const QString& path) {
        const std::map<QString, int> all = counts();
        const auto it = all.find(path);
        return it == all.end() ? 0 : it->second;
    }

private:
    int fd_;
    bool watched_ = true;
    QHash<int, QString> byWatch_;
    std::map<QString, int> counts_;
};

} // namespace testsupport
