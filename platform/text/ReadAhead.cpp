/*
 * Reads a step's files on detached threads ahead of time, then hands each result once to
 * readRegularFile on the thread that built the ReadAhead. The object and its threads share one
 * Readings block by shared_ptr: its mutex guards the per-path map, and its condition variable
 * wakes waiters as each reading ends. A thread-local pointer names the innermost live ReadAhead;
 * the constructor pushes it, and the destructor pops it and then waits for readings still running.
 */
#include "platform/text/ReadAhead.h"

#include "platform/text/FileServer.h"
#include "platform/text/RegularFile.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace text {

namespace {

// One file's reading ahead.
struct Reading {
    bool ended = false;
    // Set by take() before any wait, so a second take of the same path returns false even while
    // the first still waits.
    bool taken = false;
    FileFault fault;
    QByteArray bytes;
};

// Each constructor saves the previous value in before_ and the destructor restores it, so nested
// objects unwind in turn.
thread_local ReadAhead* t_current = nullptr;

} // namespace

struct ReadAhead::Readings : AheadSignal {
    explicit Readings(qint64 bound) : limit(bound) {}
    const qint64 limit;
    std::map<QString, Reading> byPath;
};

namespace {

// Each file on a thread of its own, holding only the readings: the object
// may be gone when a reading of a silent share ends.
void startReadings(const std::shared_ptr<ReadAhead::Readings>& readings, const QStringList& paths) {
    for (const QString& path : paths) {
        {
            const std::lock_guard<std::mutex> lock(readings->m);
            // An empty path, or one already listed, starts no thread, so each path has at most one
            // reading.
            if (path.isEmpty() || !readings->byPath.emplace(path, Reading{}).second) continue;
        }
        std::thread([readings, path] {
            QByteArray bytes;
            const FileFault fault = readRegularFile(path, readings->limit, &bytes);
            const std::lock_guard<std::mutex> lock(readings->m);
            // The entry was emplaced before this thread started, so operator[] finds it rather
            // than adding one.
            Reading& r = readings->byPath[path];
            r.fault = fault;
            r.bytes = std::move(bytes);
            r.ended = true;
            readings->ended.notify_all();
        }).detach();
    }
}

} // namespace

CallOutcome<int> waitAhead(const std::shared_ptr<AheadSignal>& signal, std::function<bool()> done) {
    return onServer<int>(true, [signal, done = std::move(done)] {
        std::unique_lock<std::mutex> lock(signal->m);
        quint64 seen = aside::answersSoFar();
        // Besides waking on notify, the wait wakes every 250 ms; when aside::answersSoFar() has
        // moved, aside::answered() counts that for this wait.
        while (!signal->ended.wait_for(lock, std::chrono::milliseconds(250), done)) {
            if (aside::answersSoFar() == seen) continue;
            aside::answered();
            seen = aside::answersSoFar();
        }
        return 0;
    });
}

ReadAhead::ReadAhead(const QStringList& paths, qint64 limit)
    : readings_(std::make_shared<Readings>(limit)), before_(std::exchange(t_current, this)) {
    startReadings(readings_, paths);
}

ReadAhead::~ReadAhead() {
    t_current = before_;
    // Readings not taken end before the step goes on, waited for as a call
    // of the file server is: none outlives the step but one given up.
    const std::shared_ptr<Readings> readings = readings_;
    const auto allEnded = [readings] {
        for (const auto& entry : readings->byPath)
            if (!entry.second.ended) return false;
        return true;
    };
    {
        const std::lock_guard<std::mutex> lock(readings->m);
        if (allEnded()) return;
    }
    waitAhead(readings, allEnded);
}

bool ReadAhead::ended(const QString& path) const {
    const std::lock_guard<std::mutex> lock(readings_->m);
    const auto it = readings_->byPath.find(path);
    return it != readings_->byPath.end() && it->second.ended;
}

bool ReadAhead::take(const QString& path, qint64 limit, QByteArray* bytes, FileFault* fault) {
    // The readings themselves run on other threads, which have none.
    if (!t_current) return false;
    const std::shared_ptr<Readings> readings = t_current->readings_;
    std::unique_lock<std::mutex> lock(readings->m);
    const auto it = readings->byPath.find(path);
    // A different bound, an unknown path or a second take returns false, and the caller reads the
    // file itself.
    if (readings->limit != limit || it == readings->byPath.end() || it->second.taken) return false;
    it->second.taken = true;
    if (!it->second.ended) {
        // Unlocked because waitAhead locks the same mutex to test the predicate.
        lock.unlock();
        const CallOutcome<int> waited = waitAhead(readings, [readings, path] { return readings->byPath[path].ended; });
        // A given-up wait still counts as taken: the caller gets a Failed fault carrying the errno
        // and no bytes.
        if (waited.givenUp) {
            *fault = FileFault::of(FileFault::Failed, waited.givenUp);
            bytes->clear();
            return true;
        }
        // The iterator stays valid across the unlocked wait, since std::map insertions never
        // invalidate iterators.
        lock.lock();
    }
    *fault = it->second.fault;
    *bytes = std::move(it->second.bytes);
    return true;
}

} // namespace text
