#pragma once
// Waiting for other sessions to queue for a row lock: a race is staged by the
// lock waits the server shows, never by a fixed time.

#include "tests/support/TestDatabase.h"

#include <chrono>
#include <thread>

namespace testsupport {

// Until `n` sessions of the test database wait for a lock; false when they
// have not after half a minute.
inline bool lockWaiters(TestDatabase& db, int n) {
    for (int i = 0; i < 600; ++i) {
        if (db.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                     "and wait_event_type = 'Lock'"))
                .toInt() >= n)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace testsupport
