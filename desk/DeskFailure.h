#pragma once
// How the desk's write actions tell their failures apart.
//
// The statements of an action's batches are put in named groups
// (LIB_DB_Batch::group, join): a failure is told by the group of the
// statement that failed, never by where that statement stands in its batch.
// In a round of attempts (the hand-on of a returned copy, the find desk's
// lending to the requesters queued) one function, failureScope, decides
// what a failure is about, and afterFailure what the round makes of it.

#include "common/basDBBatch.h"

#include <QString>
#include <QStringList>

namespace desk {

// The groups of the desk's statements that a failure is told by.
namespace stmt {
// A requester's own rows, read under its lock in a lending: the reader with
// its valid cards, the violations, the loans, the reserved arrivals and the
// requester's own request row in the queue.
inline const QString kRequester = QStringLiteral("requester");
// A request queue's lock, and the rows read while it is held.
inline const QString kQueue = QStringLiteral("queue");
// A lending's writes (the loan procedure, the found row, the queue closed up).
inline const QString kWrites = QStringLiteral("writes");
// The worker's workload calls sent with an action's writes: a failure among
// them undoes only itself.
inline const QString kWorkload = QStringLiteral("workload");
// The readers locked by the return: its borrower with the requesters the
// hand-on may test.
inline const QString kReaders = QStringLiteral("readers");
// The hand-on's reads that travel with the return's closing.
inline const QString kHandOnReads = QStringLiteral("hand-on reads");
// The pick-up's three counted updates, sent behind its locked reads.
inline const QString kUpdates = QStringLiteral("updates");
} // namespace stmt

// A database failure as it stood when it happened: the error's number, the
// groups of the statement that failed and the session's state. Taken at
// once (failedNow), so that what decides never rests on the error globals
// of a later step.
struct DeskFailure {
    long number = 0;    // the server's error number (54 a lock not had in time, 60 a deadlock, ...)
    QStringList groups; // of the failed statement; empty when no statement of a batch failed
    bool connected = true;
    bool inTrans = true;
    bool in(const QString& group) const { return groups.contains(group); }
};
// The pending error of a batch that failed, with the session as it is now.
DeskFailure failedNow(const LIB_DB_Batch& batch);

// What a failure in a round of attempts is about.
enum class FailureScope {
    Requester,  // this requester's rows, or the server refused this requester's lending
    Copy,       // the copy's rows (the copy, its loan, the shelf) or the server's date
    Queue,      // the queue: its lock, or a lock not had in time while writing
    Refusal,    // the server refused the copy (no such copy, on loan already)
    Connection, // the connection or the transaction is gone, or a deadlock undid the statement
};
FailureScope failureScope(const DeskFailure& failure);

// What a round of attempts makes of a failure.
enum class AfterFailure {
    PassOver, // the next requester is tried (the attempt undone, logged, the error kept)
    Stop,     // no requester is tried any more: the copy's or the queue's own message
    UndoAll,  // the whole action is undone and the error reported (the hand-on's return)
};
AfterFailure afterFailure(FailureScope scope, bool handOn);

} // namespace desk
