#pragma once
// Files a step of the program is about to read one after another, read side
// by side at once: on a branch's share each reading waits for the file
// server a few times, so files read in turn cost that many times over, and
// read together about once.
//
// While a ReadAhead lives, the first reading of one of its files by
// readRegularFile (RegularFile.h) on the thread that made it, with the same
// bound, takes what was read ahead: a reading still under way is waited for
// as a call of the file server is (FileServer.h: within its bound, with the
// wait the program shows). Later readings, readings on other threads and
// readings once the object ended read the file as ever. What is taken is
// the file as it stood a moment before; so a step reads ahead only files it
// takes as they stand, never one it compares under a lock before a save.

#include "platform/text/FileServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace text {

struct FileFault;

class ReadAhead {
public:
    // Starts reading every file of `paths` (at most `limit` bytes each).
    ReadAhead(const QStringList& paths, qint64 limit);
    // Waits for the readings still under way, as take() does.
    ~ReadAhead();
    // Whether the reading ahead of `path` has ended.
    bool ended(const QString& path) const;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // For readRegularFile: true, with the bytes or fault read ahead, when
    // the calling thread's ReadAhead reads `path` with `limit` and it was not
    // taken yet.
    static bool take(const QString& path, qint64 limit, QByteArray* bytes, FileFault* fault);

    struct Readings; // what the readings share

private:
    std::shared_ptr<Readings> readings_;
    ReadAhead* before_ = nullptr;
};

// What a thread working ahead of a step shares with the step that waits
// for it: a wait is woken whenever a piece of the work ended.
struct AheadSignal {
    std::mutex m;
    std::condition_variable ended;
};

// Waits until `done` holds (asked under the signal's lock) as a call of the
// file server waits, on a line: the answers the work ahead is given count as
// the wait's own, so it is given up only once the server answered nothing
// for its bound, never while a slow line still brings the work in.
CallOutcome<int> waitAhead(const std::shared_ptr<AheadSignal>& signal, std::function<bool()> done);

// One step of the file server's done on a thread of its own while the
// thread that made the object goes on, and its result taken once, later, by
// that thread (waited for as ReadAhead's readings are). A step that is never
// taken is waited for when the object ends: none outlives it but one given
// up on a silent share. What is taken is what the step found a moment before.
template <typename T> class StepAhead {
public:
    explicit StepAhead(std::function<T()> step) : state_(std::make_shared<State>()) {
        std::thread([state = state_, step = std::move(step)] {
            T value = step();
            const std::lock_guard<std::mutex> lock(state->m);
            state->value = std::move(value);
            state->ended.notify_all();
        }).detach();
    }
    ~StepAhead() {
        if (!taken_) wait();
    }
    StepAhead(const StepAhead&) = delete;
    StepAhead& operator=(const StepAhead&) = delete;

    // The step's result, once; nullopt when it was taken before, or when the
    // wait for it was given up (*givenUp then holds why, as an errno).
    std::optional<T> take(int* givenUp = nullptr) {
        if (taken_) return std::nullopt;
        taken_ = true;
        if (const int error = wait()) {
            if (givenUp) *givenUp = error;
            return std::nullopt;
        }
        const std::lock_guard<std::mutex> lock(state_->m);
        return std::move(state_->value);
    }

private:
    struct State : AheadSignal {
        std::optional<T> value;
    };
    int wait() {
        const std::shared_ptr<State> state = state_;
        {
            const std::lock_guard<std::mutex> lock(state->m);
            if (state->value) return 0;
        }
        return waitAhead(state, [state] { return state->value.has_value(); }).givenUp;
    }
    std::shared_ptr<State> state_;
    bool taken_ = false;
};

} // namespace text
