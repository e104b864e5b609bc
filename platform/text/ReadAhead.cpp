#include "platform/text/ReadAhead.h"

#include "platform/text/RegularFile.h"

#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace text {

namespace {

// One file's reading ahead.
struct Reading {
    bool ended = false;
    bool taken = false;
    FileFault fault;
    QByteArray bytes;
};

thread_local ReadAhead* t_current = nullptr;

} // namespace

struct ReadAhead::Readings {
    std::mutex m;
    qint64 limit = 0;
    std::map<QString, Reading> byPath;
};

ReadAhead::ReadAhead(const QStringList& paths, qint64 limit)
    : readings_(std::make_shared<Readings>()), before_(std::exchange(t_current, this)) {
    readings_->limit = limit;
    for (const QString& path : paths) {
        if (path.isEmpty() || !readings_->byPath.emplace(path, Reading{}).second) continue;
        // Each on a thread of its own, holding only the readings: the
        // object may be gone when a reading of a silent share ends.
        std::thread([readings = readings_, path, limit] {
            QByteArray bytes;
            const FileFault fault = readRegularFile(path, limit, &bytes);
            const std::lock_guard<std::mutex> lock(readings->m);
            Reading& r = readings->byPath[path];
            r.fault = fault;
            r.bytes = std::move(bytes);
            r.ended = true;
        }).detach();
    }
}

ReadAhead::~ReadAhead() {
    t_current = before_;
}

bool ReadAhead::ended(const QString& path) const {
    const std::lock_guard<std::mutex> lock(readings_->m);
    const auto it = readings_->byPath.find(path);
    return it != readings_->byPath.end() && it->second.ended;
}

bool ReadAhead::take(const QString& path, qint64 limit, QByteArray* bytes, FileFault* fault) {
    // The readings themselves run on other threads, which have none.
    if (!t_current) return false;
    Readings& readings = *t_current->readings_;
    const std::lock_guard<std::mutex> lock(readings.m);
    if (readings.limit != limit) return false;
    const auto it = readings.byPath.find(path);
    if (it == readings.byPath.end() || !it->second.ended || it->second.taken) return false;
    it->second.taken = true;
    *fault = it->second.fault;
    *bytes = std::move(it->second.bytes);
    return true;
}

} // namespace text
