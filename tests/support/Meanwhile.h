#pragma once
// Tries made while something else goes on at its own pace: another thread or
// process that swaps names, reads files under their lock, saves them. The
// tries go on until that other has counted enough of its events before and
// during them, never for a number of tries or a time a busy machine may pass
// before the other ran at all. The ceiling of an event's wait only ends a run
// whose other never comes, and the run says so.
//
//     const testsupport::Meanwhile run = testsupport::tryMeanwhile(
//         {.tries = 100, .before = 100, .during = 100}, [&] { return reads.load(); },
//         [&](int i) { save(i); });
//     EXPECT_TRUE(run.met) << run.said();

#include "tests/support/Waits.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// Until `count()` reaches `n`, looked at every millisecond; false when it has
// not within `ms`.
inline bool waitForCount(const std::function<long()>& count, long n, int ms = kEventWaitMs) {
    const QDeadlineTimer deadline(ms);
    while (count() < n) {
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What a run of tries asks: at least `tries` of them, the other's `before`
// events counted before the first, and `during` more from the first try on.
struct MeanwhileAsked {
    int tries = 100;
    long before = 1;
    long during = 100;
};

struct Meanwhile {
    int tries = 0;    // tries made
    long before = 0;  // the other's events counted before the first try
    long during = 0;  // its events from the first try to the end of the last
    bool met = false; // all that was asked came within the ceiling
    MeanwhileAsked asked;

    std::string said() const {
        return "the other counted " + std::to_string(before) + " events before the tries (" +
               std::to_string(asked.before) + " asked) and " + std::to_string(during) + " during " +
               std::to_string(tries) + " tries (" + std::to_string(asked.during) + " asked)" +
               (met ? "" : ", not all within " + std::to_string(kEventWaitMs / 1000) + " s");
    }
};

// Waits until the other's events `count()` reach `asked.before` (it is under
// way), then calls `attempt(i)` for i = 0, 1, ... at least `asked.tries`
// times, and on until the other counted `asked.during` more since the first
// try and `enough()` (when given) holds.
inline Meanwhile tryMeanwhile(const MeanwhileAsked& asked, const std::function<long()>& count,
                              const std::function<void(int)>& attempt,
                              const std::function<bool()>& enough = {}) {
    Meanwhile run;
    run.asked = asked;
    const QDeadlineTimer deadline(kEventWaitMs);
    const bool begun = waitForCount(count, asked.before, int(std::max<qint64>(1, deadline.remainingTime())));
    const long first = count();
    run.before = first;
    for (;;) {
        run.during = count() - first;
        const bool done = run.tries >= asked.tries && run.during >= asked.during && (!enough || enough());
        if (done) {
            run.met = begun;
            break;
        }
        if (deadline.hasExpired()) break;
        attempt(run.tries++);
    }
    return run;
}

} // namespace testsupport
