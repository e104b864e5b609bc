#pragma once
// One answer that a thread of its own gives once, for the window's thread to
// wait for a beat at a time. The thread is never joined: it holds a share of
// the answer, ends within the bounds of what it does, and what it gives after
// the waiter went is dropped with the last share.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace print {

template <typename T>
class ThreadAnswer {
public:
    // Runs `work` on a thread of its own, its result the answer of `answer`
    // (which it keeps alive); `notStarted` is the answer when no thread could
    // be started.
    static void start(std::shared_ptr<ThreadAnswer> answer, std::function<T()> work, T notStarted) {
        try {
            std::thread([answer, work = std::move(work)] { answer->give(work()); }).detach();
        } catch (const std::system_error&) {
            answer->give(std::move(notStarted));
        }
    }

    // The first answer given stands: the work may give it before its end.
    void give(T value) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (done_) return;
        value_ = std::move(value);
        done_ = true;
        given_.notify_all();
    }
    // Waits at most `ms` for the answer; true once it is there.
    bool wait(int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return given_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; });
    }
    // The answer (once wait returned true).
    T value() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable given_;
    bool done_ = false;
    T value_{};
};

} // namespace print
