#pragma once
// A file server gone silent at one step: every call of the program folder
// that comes to the step `held` (platform/text/FileServer.h) waits there
// until the test lets it go (or the object ends); the other steps pass. Made
// with EveryFileStep, the server is silent at every step of its calls (those
// on its lines: a file elsewhere is read as ever). A call given up
// meanwhile still runs on its line after the object ended: the state they
// share outlives it.

#include "platform/text/FileServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace testsupport {

struct EveryFileStep {};

// The file server's bounds the tests of a silent share set: a held step is
// given up within a second, and a step that answers is never taken for
// silence even while the machine is busy (a bound of a few hundred
// milliseconds was once passed by a step stalled behind a build).
inline text::FileServerBounds silentShareBounds() {
    text::FileServerBounds b;
    b.answerMs = 1000;
    return b;
}

class HeldFileStep {
public:
    explicit HeldFileStep(text::faults::FileStep held) : HeldFileStep(std::optional(held)) {}
    explicit HeldFileStep(EveryFileStep) : HeldFileStep(std::nullopt) {}
    ~HeldFileStep() {
        release();
        text::faults::setBeforeFileStep(nullptr);
    }
    HeldFileStep(const HeldFileStep&) = delete;
    HeldFileStep& operator=(const HeldFileStep&) = delete;
    void release() {
        const std::lock_guard<std::mutex> lock(state_->m);
        state_->released = true;
        state_->cv.notify_all();
    }
    // How many calls came to the step.
    int reached() {
        const std::lock_guard<std::mutex> lock(state_->m);
        return state_->reached;
    }

private:
    explicit HeldFileStep(std::optional<text::faults::FileStep> held) {
        text::faults::setBeforeFileStep([state = state_, held](text::faults::FileStep step) {
            if (held ? step != *held : text::aside::deadline() == 0) return 0;
            std::unique_lock<std::mutex> lock(state->m);
            ++state->reached;
            state->cv.wait(lock, [&state] { return state->released; });
            return 0;
        });
    }

    struct State {
        std::mutex m;
        std::condition_variable cv;
        int reached = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// How many lock takings `work` began (each makes or judges a lock file: round
// trips on a branch's share).
inline int lockTakingsIn(const std::function<void()>& work) {
    std::atomic<int> takings{0};
    text::faults::setBeforeFileStep([&takings](text::faults::FileStep step) {
        if (step == text::faults::FileStep::Lock) ++takings;
        return 0;
    });
    work();
    text::faults::setBeforeFileStep(nullptr);
    return takings;
}

// `load` started on a thread of its own, given back once it came to take a
// lock (`*cameToLock`: it then goes on to take it) or ended without doing so.
inline std::future<void> startUntilItTakesALock(std::function<void()> load, bool* cameToLock) {
    HeldFileStep taking(text::faults::FileStep::Lock);
    std::future<void> loading = std::async(std::launch::async, std::move(load));
    while (taking.reached() == 0 && loading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        std::this_thread::yield();
    *cameToLock = taking.reached() > 0;
    return loading;
}

} // namespace testsupport
