#pragma once
// Waiting for other sessions to queue for a row lock: a race is staged by the
// lock waits the server shows, never by a fixed time.

#include "common/basDB.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/Waits.h"

#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <future>

namespace testsupport {

inline int lockWaitersNow(TestDatabase& db) {
    return db.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database() "
                                    "and wait_event_type = 'Lock'"))
        .toInt();
}

// Until `n` sessions of the test database wait for a lock; false when they
// have not within the ceiling of an event's wait.
inline bool lockWaiters(TestDatabase& db, int n) {
    return pollUntil([&] { return lockWaitersNow(db) >= n; });
}

// The same while actions that are to queue run: false as soon as `ended`
// says one of them ended before `n` sessions waited (it never queued).
inline bool lockWaiters(TestDatabase& db, int n, const std::function<bool()>& ended) {
    bool queued = false;
    pollUntil([&] {
        queued = lockWaitersNow(db) >= n;
        return queued || ended();
    });
    return queued;
}

// Whether an action run in the background has ended, without waiting.
template <class T> bool endedNow(const std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// A deadlock between the desk's action and another session (the holder),
// staged so that the server undoes the desk's action however busy the
// machine is.
//
// The server looks for a deadlock once in each lock wait, deadlock_timeout
// (a second) after the wait began, and undoes the session that looked; one
// that looked before the cycle closed waits on till its lock time-out. So
// the desk's last wait begins only once the cycle is closed: a third session
// queues first for the row the holder keeps, and heads that row's queue; the
// desk's action takes its own row and queues behind the third session; the
// holder asks for the desk's row; only then the third session leaves the
// queue, and the desk's wait for the holder begins with the cycle closed.
// (Should the desk look in its first wait after the holder asked, it finds
// the cycle through the third session: the same deadlock.) The holder and
// the third session look only after minutes, and the desk's lock waits last
// up to the ceiling of an event's wait instead of its usual time-out.
class StagedDeadlock {
public:
    // `keep` locks the row the holder keeps, `ask` the one the desk's action
    // locks before it (each a SELECT ... FOR UPDATE).
    StagedDeadlock(TestDatabase& db, QString keep, QString ask)
        : db_(db), keep_(std::move(keep)), ask_(std::move(ask)), holderPid_(holder_.backendPid()),
          queuerPid_(queuer_.backendPid()) {}
    ~StagedDeadlock() {
        // A test stopped midway: the third session leaves, and so does the
        // holder's request, should it still wait for the desk's row.
        if (queued_.valid()) leaveQueue();
        if (asked_.valid() && !endedNow(asked_)) cancel(holderCancel_);
        if (asked_.valid()) asked_.wait();
        for (PGcancel* handle : {holderCancel_, queuerCancel_})
            if (handle) PQfreeCancel(handle);
        LIB_DB_Execute(QStringLiteral("reset lock_timeout"));
    }
    StagedDeadlock(const StagedDeadlock&) = delete;
    StagedDeadlock& operator=(const StagedDeadlock&) = delete;

    // The holder keeps its row and the third session waits for it: the
    // desk's action may start.
    bool ready() {
        const QString later = QStringLiteral("set deadlock_timeout = '10min'");
        if (!holder_.exec(later) || !queuer_.exec(later) || !holder_.exec("begin; " + keep_)) return false;
        if (LIB_DB_Execute(QStringLiteral("set lock_timeout = '%1ms'").arg(kEventWaitMs)) != 0) return false;
        // Taken before the sessions' requests run on other threads.
        holderCancel_ = PQgetCancel(holder_.get());
        queuerCancel_ = PQgetCancel(queuer_.get());
        queued_ = std::async(std::launch::async, [this] { return queuer_.exec(keep_); });
        return pollUntil([this] { return waitsForLock(queuerPid_); });
    }
    // Once `desk` (the action started in the background) queues, the holder
    // asks for the desk's row and the third session leaves the queue; false
    // when the desk's action ended before it queued.
    bool close(std::future<int>& desk) {
        if (!lockWaiters(db_, 2, [&] { return endedNow(desk); })) return false;
        asked_ = std::async(std::launch::async, [this] { return holder_.exec(ask_); });
        if (!pollUntil([&] { return endedNow(desk) || waitsForLock(holderPid_); })) return false;
        leaveQueue();
        return true;
    }
    // Whether the holder's request went through (once the desk's action let go).
    bool holderGotTheRow() { return asked_.get(); }
    // The holder lets go of its rows.
    bool release() { return holder_.exec(QStringLiteral("rollback")); }

private:
    bool waitsForLock(int pid) {
        return db_.scalar(QStringLiteral("select count(*) from pg_stat_activity where pid = %1 and "
                                         "wait_event_type = 'Lock'")
                              .arg(pid)) == QLatin1String("1");
    }
    // Cancels the request a session is running (none: nothing happens).
    static void cancel(PGcancel* handle) {
        if (!handle) return;
        char error[256];
        PQcancel(handle, error, sizeof error);
    }
    void leaveQueue() {
        cancel(queuerCancel_);
        queued_.get();
    }

    TestDatabase& db_;
    const QString keep_;
    const QString ask_;
    RawConnection holder_;
    RawConnection queuer_;
    const int holderPid_;
    const int queuerPid_;
    PGcancel* holderCancel_ = nullptr;
    PGcancel* queuerCancel_ = nullptr;
    std::future<bool> queued_;
    std::future<bool> asked_;
};

} // namespace testsupport
