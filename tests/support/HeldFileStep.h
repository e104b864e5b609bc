#pragma once
// A file server gone silent at one step: every call of the program folder
// that comes to the step `held` (platform/text/FileServer.h) waits there
// until the test lets it go (or the object ends); the other steps pass.

#include "platform/text/FileServer.h"

#include <condition_variable>
#include <mutex>

namespace testsupport {

class HeldFileStep {
public:
    explicit HeldFileStep(text::faults::FileStep held) : held_(held) {
        text::faults::setBeforeFileStep([this](text::faults::FileStep step) {
            if (step != held_) return 0;
            std::unique_lock<std::mutex> lock(m_);
            ++reached_;
            cv_.wait(lock, [this] { return released_; });
            return 0;
        });
    }
    ~HeldFileStep() {
        release();
        text::faults::setBeforeFileStep(nullptr);
    }
    HeldFileStep(const HeldFileStep&) = delete;
    HeldFileStep& operator=(const HeldFileStep&) = delete;
    void release() {
        const std::lock_guard<std::mutex> lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    // How many calls came to the step.
    int reached() {
        const std::lock_guard<std::mutex> lock(m_);
        return reached_;
    }

private:
    text::faults::FileStep held_;
    std::mutex m_;
    std::condition_variable cv_;
    int reached_ = 0;
    bool released_ = false;
};

} // namespace testsupport
