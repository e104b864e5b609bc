#pragma once
// How the desk's write actions tell their failures apart.
//
// The statements of an action's batches are put in named groups
// (LIB_DB_Group): a failure is told by the group of the statement that
// failed, never by where that statement stands in its batch.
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
// The readers locked by the return: its borrower with the requesters the
// hand-on may test.
inline const QString kReaders = QStringLiteral("readers");
// The hand-on's reads that travel with the return's closing.
inline const QString kHandOnReads = QStringLiteral("hand-on reads");
// The pick-up's three counted updates, sent behind its locked reads.
inline const QString kUpdates = QStringLiteral("updates");
} // namespace stmt

// What a failure in a round of attempts is about.
enum class FailureScope {
    Requester,  // this requester's rows, or the server refused this requester's lending
    Copy,       // the copy's rows (the copy, its loan, the shelf) or the server's date
    Queue,      // the queue: its lock, or a lock not had in time while writing
    Refusal,    // the server refused the copy (no such copy, on loan already)
    Connection, // the connection or the transaction is gone, a deadlock undid the statement, the
                // server refuses every write (it only reads, its disk or resources are exhausted),
                // or a pooler between that the connection string does not name failed it
};
// Told by the failure as its batch took it (LIB_DB_Batch::failure): the
// error's number, the groups of the statement that failed, the session.
FailureScope failureScope(const LIB_DB_Failure& failure);

// What a round of attempts makes of a failure.
enum class AfterFailure {
    PassOver, // the next requester is tried (the attempt undone, logged, the error kept)
    Stop,     // no requester is tried any more: the copy's or the queue's own message
    UndoAll,  // the whole action is undone and the error reported (the hand-on's return)
};
AfterFailure afterFailure(FailureScope scope, bool handOn);

} // namespace desk
