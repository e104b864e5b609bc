#include "desk/DeskFailure.h"

#include "common/basDBRefusal.h"

namespace desk {

FailureScope failureScope(const LIB_DB_Failure& f) {
    // A deadlock ends the action as a lost session does: whichever row it met,
    // the other desk's transaction holds the rest of them.
    if (!f.connected || !f.inTrans || f.number == 60) return FailureScope::Connection;
    // A server that only reads, or whose disk or resources are exhausted,
    // refuses every requester alike, as a pooler between that the
    // connection string does not name fails any statement: the round ends
    // with its message.
    if (f.number == kErrReadOnly || f.number == kErrDiskFull || f.number == kErrResources ||
        f.number == kErrPoolerNotNamed)
        return FailureScope::Connection;
    if (f.in(stmt::kRequester)) return FailureScope::Requester;
    if (f.in(stmt::kQueue)) return FailureScope::Queue;
    if (!f.in(stmt::kWrites)) return FailureScope::Copy;
    switch (f.number) {
    case 3113: // the connection's end, said by the server
    case 3114:
    case 28:
    case kErrIdleLimit:
        return FailureScope::Connection;
    case 20001: // the loan procedure: no such copy, on loan already
    case 20002:
        return FailureScope::Refusal;
    case 54:   // a lock not had in time while writing: the rows beyond those
    case 1013: // read locked are the queue's, closed up behind the request
        return FailureScope::Queue;
    default: // anything else the server refuses of this requester's writes
        return FailureScope::Requester;
    }
}

AfterFailure afterFailure(FailureScope scope, bool handOn) {
    switch (scope) {
    case FailureScope::Requester:
        return AfterFailure::PassOver;
    case FailureScope::Connection:
        return handOn ? AfterFailure::UndoAll : AfterFailure::Stop;
    case FailureScope::Copy:
    case FailureScope::Queue:
    case FailureScope::Refusal:
        break;
    }
    return AfterFailure::Stop;
}

} // namespace desk
