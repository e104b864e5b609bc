#pragma once
// Waiting for other sessions to queue for a row lock: a race is staged by the
// lock waits the server shows, never by a fixed time.

#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <QDeadlineTimer>

#include <chrono>
#include <thread>

namespace testsupport {

// Until `n` sessions of the test database wait for a lock; false when they
// have not within the ceiling of an event's wait.
inline bool lockWaiters(TestDatabase& db, int n) {
    const QDeadlineTimer deadline(kEventWaitMs);
    while (db.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                    "and wait_event_type = 'Lock'"))
               .toInt() < n) {
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace testsupport
