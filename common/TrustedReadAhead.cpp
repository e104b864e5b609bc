#include "common/TrustedReadAhead.h"

#include "common/basEnv.h"
#include "platform/text/FileServer.h"
#include "platform/text/ReadAhead.h"

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// One file's judging and reading.
struct Reading {
    bool ended = false;
    bool taken = false;
    int givenUp = 0; // the server was silent while a step waited for it
    TrustedFile judged;
    text::FileFault fault;
    QByteArray bytes;
};

thread_local TrustedReadAhead* t_current = nullptr;

} // namespace

struct TrustedReadAhead::Readings : text::AheadSignal {
    Readings(qint64 bound, bool libs) : limit(bound), libraries(libs) {}
    const qint64 limit;
    const bool libraries;
    std::map<QString, Reading> byFile;
};

namespace {

// Each file on a thread of its own, holding only the readings: the object
// may be gone when a reading of a silent share ends (the file judged is
// closed with the last holder).
void startReadings(const std::shared_ptr<TrustedReadAhead::Readings>& readings, const QStringList& files) {
    // Judged below the program folder of the run, as openTrusted would.
    const QString programFolder = g_strPath[0];
    for (const QString& file : files) {
        {
            const std::lock_guard<std::mutex> lock(readings->m);
            if (file.isEmpty() || !readings->byFile.emplace(file, Reading{}).second) continue;
        }
        std::thread([readings, file, programFolder] {
            TrustedFile judged = openTrusted(file, programFolder);
            QByteArray bytes;
            text::FileFault fault;
            if (judged.ok() && !(readings->libraries && blnLibraryLoaded(judged)))
                fault = judged.read(readings->limit, &bytes);
            const std::lock_guard<std::mutex> lock(readings->m);
            Reading& r = readings->byFile[file];
            r.judged = std::move(judged);
            r.fault = fault;
            r.bytes = std::move(bytes);
            r.ended = true;
            readings->ended.notify_all();
        }).detach();
    }
}

// The reading of `file`, ended or given up on (then `givenUp` says so):
// nullptr when it is not among the readings.
Reading* awaited(const std::shared_ptr<TrustedReadAhead::Readings>& readings, const QString& file) {
    std::unique_lock<std::mutex> lock(readings->m);
    const auto it = readings->byFile.find(file);
    if (it == readings->byFile.end()) return nullptr;
    Reading& r = it->second;
    if (r.ended || r.givenUp) return &r;
    lock.unlock();
    const text::CallOutcome<int> waited = text::waitAhead(readings, [at = &r] { return at->ended; });
    lock.lock();
    if (waited.givenUp && !r.ended) r.givenUp = waited.givenUp;
    return &r;
}

} // namespace

TrustedReadAhead::TrustedReadAhead(const QStringList& files, qint64 limit, bool libraries)
    : readings_(std::make_shared<Readings>(limit, libraries)), before_(std::exchange(t_current, this)) {
    startReadings(readings_, files);
}

TrustedReadAhead::~TrustedReadAhead() {
    t_current = before_;
    const std::shared_ptr<Readings> readings = readings_;
    const auto allEnded = [readings] {
        for (const auto& entry : readings->byFile)
            if (!entry.second.ended && !entry.second.givenUp) return false;
        return true;
    };
    {
        const std::lock_guard<std::mutex> lock(readings->m);
        if (allEnded()) return;
    }
    text::waitAhead(readings, allEnded);
}

bool TrustedReadAhead::ended(const QString& file) const {
    const std::lock_guard<std::mutex> lock(readings_->m);
    const auto it = readings_->byFile.find(file);
    return it != readings_->byFile.end() && it->second.ended;
}

QByteArray TrustedReadAhead::bytes(const QString& file, bool* silent) {
    const Reading* r = awaited(readings_, file);
    const std::lock_guard<std::mutex> lock(readings_->m);
    if (silent) *silent = r && !r->ended;
    return r && r->ended && !r->taken && r->judged.ok() && r->fault.ok() ? r->bytes : QByteArray();
}

bool TrustedReadAhead::take(const QString& file, qint64 limit, TrustedFile* judged, QByteArray* bytes,
                            text::FileFault* fault) {
    // The innermost reading of the file not taken yet, with this bound.
    TrustedReadAhead* ahead = t_current;
    for (; ahead; ahead = ahead->before_) {
        const std::lock_guard<std::mutex> lock(ahead->readings_->m);
        const auto it = ahead->readings_->byFile.find(file);
        if (ahead->readings_->limit == limit && it != ahead->readings_->byFile.end() && !it->second.taken) {
            it->second.taken = true;
            break;
        }
    }
    if (!ahead) return false;
    const std::shared_ptr<Readings> readings = ahead->readings_;
    Reading* r = awaited(readings, file);
    const std::lock_guard<std::mutex> lock(readings->m);
    bytes->clear();
    *fault = text::FileFault();
    if (!r->ended) {
        // Nothing of a reading given up on is used; it ends on its own.
        *judged = TrustedFile::givenUp(file, r->givenUp);
        return true;
    }
    *judged = std::move(r->judged);
    *fault = r->fault;
    *bytes = std::move(r->bytes);
    return true;
}
