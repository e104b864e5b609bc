// What a round of attempts (the hand-on of a returned copy, the find desk's
// lending to the requesters queued) makes of a failure: told by the error's
// number and the group of the statement that failed, never by where that
// statement stands in its batch.

#include "desk/DeskFailure.h"

#include <gtest/gtest.h>

namespace {

using desk::AfterFailure;
using desk::FailureScope;
namespace stmt = desk::stmt;

// One failure as the database layer reports it, paired with the scope it must be classed into and
// what each kind of round must then do.
struct FailureCase {
    const char* what;
    // The server's error number. One number can fall in different scopes: 54 is Requester under
    // the requester group, Queue under the queue or writes group, and Copy with no group.
    long number;
    // The groups of the statement that failed. An empty list stands for statements outside the
    // requester, queue and writes groups, such as the copy's lock or the date read.
    QStringList groups;
    // The session's state at the failure. A lost connection or a missing transaction makes the
    // scope Connection whatever the number.
    bool connected, inTrans;
    FailureScope scope;
    // The expected next step for the hand-on of a returned copy (handOn) and for the find desk's
    // lending (find).
    AfterFailure handOn, find;
};

// Checks the whole path from failure to scope to next step. In every row Requester passes over in
// both rounds, and Queue, Copy and Refusal stop in both. Connection undoes everything in the
// hand-on but stops the find round.
TEST(AttemptFailures, EachFailureIsAboutTheRequesterTheSharedRowsOrTheSession) {
    const QString requester = stmt::kRequester, queue = stmt::kQueue, writes = stmt::kWrites;
    // Short names keep each row of the table to one line.
    const auto passOver = AfterFailure::PassOver, stop = AfterFailure::Stop, undo = AfterFailure::UndoAll;
    // clang-format off
    const FailureCase cases[] = {
        // The locked reads.
        {"lock wait on the requester's own request row", 54, {requester}, true, true, FailureScope::Requester, passOver, passOver},
        {"lock wait on the requester's reader row", 54, {requester}, true, true, FailureScope::Requester, passOver, passOver},
        {"the requester's loans cannot be read", 20000, {requester}, true, true, FailureScope::Requester, passOver, passOver},
        {"deadlock on the requester's rows", 60, {requester}, true, true, FailureScope::Connection, undo, stop},
        {"lock wait on the queue's lock", 54, {queue}, true, true, FailureScope::Queue, stop, stop},
        {"lock wait on the copy", 54, {}, true, true, FailureScope::Copy, stop, stop},
        {"the server's date cannot be read", 20000, {}, true, true, FailureScope::Copy, stop, stop},
        // The writes.
        {"unique violation when the queue closes up", 1, {writes}, true, true, FailureScope::Requester, passOver, passOver},
        {"a check the requester's rows break", 2290, {writes}, true, true, FailureScope::Requester, passOver, passOver},
        {"lock wait while writing", 54, {writes}, true, true, FailureScope::Queue, stop, stop},
        {"statement cancelled while writing", 1013, {writes}, true, true, FailureScope::Queue, stop, stop},
        {"the loan procedure: no such copy", 20001, {writes}, true, true, FailureScope::Refusal, stop, stop},
        {"the loan procedure: on loan already", 20002, {writes}, true, true, FailureScope::Refusal, stop, stop},
        {"deadlock while writing", 60, {writes}, true, true, FailureScope::Connection, undo, stop},
        {"session ended, said by the server", 3113, {writes}, true, true, FailureScope::Connection, undo, stop},
        {"session killed, said by the server", 28, {writes}, true, true, FailureScope::Connection, undo, stop},
        // The server refuses every write alike: no requester is passed over for it.
        {"the server only reads, at the requester's locked read", 16000, {requester}, true, true, FailureScope::Connection, undo, stop},
        {"the server only reads, while writing", 16000, {writes}, true, true, FailureScope::Connection, undo, stop},
        {"the server's disk is full", 1653, {writes}, true, true, FailureScope::Connection, undo, stop},
        {"the server's resources are exhausted", 4031, {requester}, true, true, FailureScope::Connection, undo, stop},
        {"the server's statement time-out at the requester's read", 1013, {requester}, true, true, FailureScope::Requester, passOver, passOver},
        {"a pooler between, not named by the connection string", 444, {requester}, true, true, FailureScope::Connection, undo, stop},
        // The session.
        {"connection lost", 3114, {requester}, false, true, FailureScope::Connection, undo, stop},
        {"the commit refused: no transaction left", 1, {}, true, false, FailureScope::Connection, undo, stop},
    };
    // clang-format on
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        LIB_DB_Failure f;
        // Every case uses the same kind, so only the number, groups and session flags vary between
        // rows.
        f.kind = 1005;
        f.number = c.number;
        f.groups = c.groups;
        f.connected = c.connected;
        f.inTrans = c.inTrans;
        // The scope is computed once and fed to both afterFailure calls. The next step therefore
        // comes from the scope alone, not from the raw failure.
        const FailureScope scope = desk::failureScope(f);
        EXPECT_EQ(scope, c.scope);
        // True selects the hand-on round and false the find desk's round. For example, 60 under
        // writes gives Connection, which means UndoAll here and Stop below.
        EXPECT_EQ(desk::afterFailure(scope, true), c.handOn);
        EXPECT_EQ(desk::afterFailure(scope, false), c.find);
    }
}

} // namespace
